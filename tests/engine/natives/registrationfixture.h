#pragma once

// What the registration tests of the native groups share: the launch records
// of the games whose registrations they compare, and a fixture that starts
// and ends each test with empty native tables and no running game.

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"

#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace natives_test
{
	struct LaunchRecord
	{
		const char* Label;
		const char* GameId;
		int32_t EngineVersion;
		int32_t MajorPatch;
		int32_t MinorPatch;
	};

	// One launch of each kind the native groups tell apart.
	inline constexpr LaunchRecord LaunchRecords[] = {
		{ "Unreal Tournament 469d", "UnrealTournament", 469, 469, 4 },
		{ "Unreal 226b", "Unreal", 226, 226, 2 },
		{ "Unreal 227i", "Unreal", 227, 227, 9 },
		{ "Unreal 227k", "Unreal", 227, 227, 11 },
		{ "Deus Ex 1112fm", "DeusEx", 500, 1112, 0 },
		{ "Harry Potter 1", "HP", 500, 433, 0 },
		{ "Harry Potter 2", "Game", 500, 433, 0 },
		{ "Klingon Honor Guard (engine 219)", "Khg", 219, 219, 0 },
		{ "Nerf Arena Blast", "Nerf", 300, 300, 0 },
	};

	inline GameLaunchInfo LaunchOf(const LaunchRecord& record)
	{
		GameLaunchInfo info;
		info.GameExecutableName = record.GameId;
		info.EngineVersion = record.EngineVersion;
		info.MajorPatch = record.MajorPatch;
		info.MinorPatch = record.MinorPatch;
		return info;
	}

	// Each test starts and ends with empty native tables and no running game;
	// RegisterFor runs the group's registrar with a record as the running game.
	template <void (*Registrar)()>
	class RegistrationFixture : public ::testing::Test
	{
	protected:
		void SetUp() override { ClearRegistrations(); }
		void TearDown() override
		{
			SetRunningGame(nullptr);
			ClearRegistrations();
		}

		static void RegisterFor(const GameLaunchInfo& game)
		{
			ClearRegistrations();
			SetRunningGame(&game);
			Registrar();
		}
	};
}
