#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qetest
{
	// The folder of real game data: $QE_GAMEDATA, else ../shared/gamedata beside
	// the project. Empty when it is absent or does not hold the expected files
	// (checked once per process against UnrealTournament.sha256); the reason is
	// then in GameDataMissingReason().
	std::optional<std::filesystem::path> GameDataFolder();
	const std::string& GameDataMissingReason();

	// The Unreal Tournament folder inside the game data.
	std::optional<std::filesystem::path> UnrealTournamentFolder();
}

// Skips the current test with the reason when the game data is absent.
#define QE_REQUIRE_GAMEDATA(var)                                                          \
	auto var##_opt = ::qetest::UnrealTournamentFolder();                                   \
	if (!var##_opt)                                                                         \
		GTEST_SKIP() << "game data not available: " << ::qetest::GameDataMissingReason(); \
	const std::filesystem::path var = *var##_opt
