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

	// True when $QE_REQUIRE_GAMEDATA is set to a value other than "0" (CI sets
	// it): missing or changed game data then fails the tests that need it.
	bool GameDataRequired();
}

// Ends the current test because the game data is not available: a skip with
// the reason, or a failure with the reason where the data is required.
#define QE_GAMEDATA_UNAVAILABLE()                                                                       \
	do                                                                                                  \
	{                                                                                                   \
		if (::qetest::GameDataRequired())                                                               \
			GTEST_FAIL() << "game data required but not available: " << ::qetest::GameDataMissingReason(); \
		else                                                                                            \
			GTEST_SKIP() << "game data not available: " << ::qetest::GameDataMissingReason();           \
	} while (false)

// The Unreal Tournament folder as `var`, or the current test ends as above.
#define QE_REQUIRE_GAMEDATA(var)                        \
	auto var##_opt = ::qetest::UnrealTournamentFolder(); \
	if (!var##_opt)                                       \
		QE_GAMEDATA_UNAVAILABLE();                        \
	const std::filesystem::path var = *var##_opt
