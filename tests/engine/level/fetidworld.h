#pragma once

// Test suites on DM-Fetid taken apart (its level model and player starts,
// export by export) in the one started game of the program, with a fresh
// RealWorld of real actors for every test. The objects the map's parts refer
// to stay unloaded: their classes (Botpack's) are not in the data, and a later
// load of an Engine class would try them again.

#include "app/engineinstall.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"

#include "gamedata.h"
#include "realmap.h"
#include "realworld.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace leveltest
{
	class FetidWorldTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallEngineSubsystems();
			InstallGameNatives();
			InstallPropertyOffsetBinding();
			Fetid = new FetidMap;
			Fetid->Open();
			if (Fetid->Game && Fetid->Game->Started())
			{
				Fetid->Game->Manager().pendingLoads.Clear();
				InstallLevelScriptRuntime();
				// The walled rooms of RealWorld live in the same game.
				SharedGame() = std::move(Fetid->Game);
			}
		}

		static void TearDownTestSuite()
		{
			Fetid->Close();
			delete Fetid;
			Fetid = nullptr;
			StopSharedGame();
			InstallGameNativeRegistrars(nullptr);
		}

		void SetUp() override
		{
			auto& game = SharedGame();
			if (!game)
			{
				if (!qetest::UnrealTournamentFolder())
					QE_GAMEDATA_UNAVAILABLE();
				FAIL() << "the game did not start";
			}
			ASSERT_TRUE(game->Started()) << game->Error();
			world = std::make_unique<RealWorld>();
		}

		static inline FetidMap* Fetid = nullptr;
		std::unique_ptr<RealWorld> world;
	};
}
