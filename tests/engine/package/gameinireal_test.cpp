// ctest-labels: gamedata
// The PackageManager's ini files on a scratch copy of the real Unreal
// Tournament folder: engine values as an outside reader sees them in the
// game's ini, the override files a save writes, and the game's own ini files
// left byte for byte as they were.
#include "package/packagemanager.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "scratch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	std::string Quoted(const fs::path& path)
	{
		return "'" + path.string() + "'";
	}

	// The value of section/key as awk reads it from the file (CR removed).
	std::string AwkValue(const fs::path& file, const std::string& section, const std::string& key)
	{
		std::string program = "{ sub(/\\r$/, \"\") } "
			"/^\\[/ { inSection = ($0 == \"[" + section + "]\") ; next } "
			"inSection && index($0, \"" + key + "=\") == 1 { print substr($0, " + std::to_string(key.size() + 2) + "); exit }";
		qetest::CommandResult result = qetest::RunCommand("awk '" + program + "' " + Quoted(file), "");
		EXPECT_EQ(result.status, 0);
		if (!result.output.empty() && result.output.back() == '\n')
			result.output.pop_back();
		return result.output;
	}

	std::string Sha1(const fs::path& file)
	{
		qetest::CommandResult result = qetest::RunCommand("sha1sum " + Quoted(file), "");
		EXPECT_EQ(result.status, 0);
		return result.output.substr(0, 40);
	}

	TEST(GameIniReal, EngineValuesAreWhatTheGamesIniSays)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
		// The data has no UnrealTournament.ini: the system ini is Default.ini.
		fs::path defaultIni = game.SystemFolder() / "Default.ini";
		EXPECT_TRUE(manager.systemIniFromGame);
		std::string mapExt = AwkValue(defaultIni, "URL", "MapExt");
		std::string saveExt = AwkValue(defaultIni, "URL", "SaveExt");
		std::string language = AwkValue(defaultIni, "Engine.Engine", "Language");
		ASSERT_FALSE(mapExt.empty());
		EXPECT_EQ(manager.MapExt, mapExt);
		EXPECT_EQ(manager.SaveExt, saveExt);
		EXPECT_EQ(manager.Language, language);
		EXPECT_EQ(manager.GetIniValue("System", "Engine.Engine", "Console"), AwkValue(defaultIni, "Engine.Engine", "Console"));
		EXPECT_EQ(manager.GetIniValue("user", "Engine.Input", "Escape"), AwkValue(game.SystemFolder() / "DefUser.ini", "Engine.Input", "Escape"));
	}

	TEST(GameIniReal, SavesGoToTheOverrideFilesOnly)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		fs::path defaultIni = game.SystemFolder() / "Default.ini";
		fs::path defUserIni = game.SystemFolder() / "DefUser.ini";
		const std::string defaultSha1 = Sha1(defaultIni);
		const std::string defUserSha1 = Sha1(defUserIni);

		fs::path systemOverride;
		fs::path userOverride;
		{
			PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
			systemOverride = manager.userFolder / "QE-UnrealTournament.ini";
			userOverride = manager.userFolder / "QE-User.ini";
			manager.SetIniValue("user", "Engine.Input", "F1", "Jump");
			manager.SetIniValue("System", "URL", "Name", "Tester");
			manager.SaveIniFiles();
		}
		ASSERT_TRUE(fs::exists(systemOverride));
		ASSERT_TRUE(fs::exists(userOverride));
		EXPECT_EQ(Sha1(defaultIni), defaultSha1);
		EXPECT_EQ(Sha1(defUserIni), defUserSha1);
		EXPECT_EQ(AwkValue(userOverride, "Engine.Input", "F1"), "Jump");

		// Read back by the next start; a save with nothing set writes nothing.
		fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(48);
		fs::last_write_time(systemOverride, old);
		fs::last_write_time(userOverride, old);
		fs::file_time_type systemTime = fs::last_write_time(systemOverride);
		fs::file_time_type userTime = fs::last_write_time(userOverride);
		{
			PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
			EXPECT_FALSE(manager.systemIniFromGame);
			EXPECT_EQ(manager.GetIniValue("user", "Engine.Input", "F1"), "Jump");
			EXPECT_EQ(manager.GetIniValue("System", "URL", "Name"), "Tester");
			EXPECT_EQ(manager.MapExt, AwkValue(defaultIni, "URL", "MapExt"));
			manager.SaveIniFiles();
		}
		EXPECT_EQ(fs::last_write_time(systemOverride), systemTime);
		EXPECT_EQ(fs::last_write_time(userOverride), userTime);
		EXPECT_EQ(Sha1(defaultIni), defaultSha1);
		EXPECT_EQ(Sha1(defUserIni), defUserSha1);
	}
}
