// ctest-labels: gamedata
// Localised texts and Object= records from the real Unreal Tournament files
// (on a scratch copy of the game folder), checked against what awk reads from
// the same files.
#include "package/packagemanager.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "scratch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// awk's reading of section/key: the first value, CR removed, one pair of
	// enclosing double quotes removed.
	std::string AwkLocalized(const fs::path& file, const std::string& section, const std::string& key)
	{
		std::string program = "{ sub(/\\r$/, \"\") } "
			"/^\\[/ { inSection = ($0 == \"[" + section + "]\") ; next } "
			"inSection && index($0, \"" + key + "=\") == 1 { v = substr($0, " + std::to_string(key.size() + 2) + "); "
			"if (length(v) >= 2 && v ~ /^\".*\"$/) v = substr(v, 2, length(v) - 2); print v; exit }";
		qetest::CommandResult result = qetest::RunCommand("awk '" + program + "' '" + file.string() + "'", "");
		EXPECT_EQ(result.status, 0);
		if (!result.output.empty() && result.output.back() == '\n')
			result.output.pop_back();
		return result.output;
	}

	TEST(LocalizationReal, TextsAreWhatTheIntFilesSay)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
		ASSERT_EQ(manager.Language, "int");
		fs::path engineInt = game.SystemFolder() / "Engine.int";

		std::string gameName = AwkLocalized(engineInt, "GameInfo", "GameName");
		ASSERT_FALSE(gameName.empty());
		EXPECT_EQ(manager.Localize("Engine", "GameInfo", "GameName", 0), gameName);
		// A quoted value with spaces and a leading blank inside the quotes.
		EXPECT_EQ(manager.Localize("Engine", "GameInfo", "LeftMessage", 0), AwkLocalized(engineInt, "GameInfo", "LeftMessage"));
		EXPECT_EQ(manager.Localize("engine", "gameinfo", "gamename", 0), gameName);
	}

	TEST(LocalizationReal, ObjectRecordsOfTheIntFiles)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));

		// The names of the Object= records whose MetaClass is a TournamentGameInfo,
		// in file order (only Botpack.int has them).
		qetest::CommandResult result = qetest::RunCommand(
			"awk '/^Object=/ && /MetaClass=([^,)]*\\.)?TournamentGameInfo[,)]/ { s = $0; sub(/^Object=\\(Name=/, \"\", s); sub(/,.*/, \"\", s); print s }' '" +
				(game.SystemFolder() / "Botpack.int").string() + "'",
			"");
		ASSERT_EQ(result.status, 0);
		std::vector<std::string> expected;
		std::istringstream lines(result.output);
		for (std::string line; std::getline(lines, line);)
			expected.push_back(line);
		ASSERT_FALSE(expected.empty());

		std::vector<std::string> names;
		for (const IntObjectDesc& record : manager.GetIntObjects("Botpack.TournamentGameInfo"))
			names.push_back(record.Name.ToString());
		EXPECT_EQ(names, expected);
	}
}
