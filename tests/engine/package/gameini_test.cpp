// The game's ini files through the PackageManager, on small game folders: which
// file each ini comes from, names of ini files, the engine values, further ini
// files, and what a save writes where.
#include "package/packagemanager.h"

#include "errorcapture.h"
#include "gamefolderfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::string_literals;
using pkgtest::GameFolderFixture;
using qetest::ErrorMessage;

namespace
{
	namespace fs = std::filesystem;

	// A marker section that tells which file an ini came from.
	std::string Source(const std::string& name)
	{
		// The text opens its own section, so it can follow CoreSystemSection or stand alone as a
		// whole file. Source("Game") gives "[Test]\nSource=Game\n", and a test then asks for
		// Test/Source to learn which file was loaded.
		return "[Test]\nSource=" + name + "\n";
	}

	// Sets the file's modification time well into the past, so that a rewrite
	// shows whatever the file system's time resolution.
	fs::file_time_type Age(const fs::path& path)
	{
		fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(48);
		fs::last_write_time(path, old);
		// Returns the time as the file system stored it, which may be rounded from the one set, so
		// that a later comparison for equality sets one stored value against another.
		return fs::last_write_time(path);
	}

	// Each row puts only its listed files on disk, and the marker tells which one won. For the
	// system ini the order is QE-Fixture.ini, Fixture.ini, Default.ini; for the user ini it is
	// QE-User.ini, User.ini, DefUser.ini. The third and fourth rows have no defaults at all, so a
	// file found earlier in the order makes the later ones unnecessary.
	TEST(GameIni, SourcesArePreferredInOrderAndFoundInAnyLetterCase)
	{
		struct Case
		{
			const char* what;
			std::vector<std::pair<std::string, std::string>> files; // System/<name> -> Source value
			std::string systemSource;
			std::string userSource;
			// False just for the rows whose system ini is the QE- file. Default.ini counts as the
			// game's own, like Fixture.ini.
			bool systemIniFromGame;
		};
		const std::vector<Case> cases = {
			{ "only the defaults", { { "Default.ini", "Default" }, { "DefUser.ini", "DefUser" } }, "Default", "DefUser", true },
			{ "the game's own files", { { "Default.ini", "Default" }, { "Fixture.ini", "Game" }, { "DefUser.ini", "DefUser" }, { "User.ini", "User" } }, "Game", "User", true },
			{ "the overrides", { { "Fixture.ini", "Game" }, { "QE-Fixture.ini", "Override" }, { "User.ini", "User" }, { "QE-User.ini", "UserOverride" } }, "Override", "UserOverride", false },
			{ "other letter case on disk", { { "fixture.INI", "Game" }, { "user.ini", "User" } }, "Game", "User", true },
			{ "overrides in other letter case", { { "DEFAULT.INI", "Default" }, { "qe-fixture.ini", "Override" }, { "defuser.ini", "DefUser" }, { "Qe-User.Ini", "UserOverride" } }, "Override", "UserOverride", false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// A fresh folder for each row, as a file left over from an earlier row could win in a
			// later one.
			GameFolderFixture game;
			// Every file gets the [Core.System] section, because which of them becomes the system
			// ini, and so has to supply the paths, differs from row to row.
			for (const auto& [name, source] : c.files)
				game.Write("System/" + name, pkgtest::CoreSystemSection + Source(source));
			PackageManager manager(game.Launch("Fixture", 469));
			EXPECT_EQ(manager.GetIniValue("System", "Test", "Source"), c.systemSource);
			EXPECT_EQ(manager.GetIniValue("user", "Test", "Source"), c.userSource);
			EXPECT_EQ(manager.systemIniFromGame, c.systemIniFromGame);
		}
	}

	// The manager is built inside the lambda, so the error leaves its constructor and arrives as
	// the text compared. Each folder lacks exactly one file, which pins the message to that file's
	// full path.
	TEST(GameIni, MissingLastFallbackRaisesWhileConstructing)
	{
		GameFolderFixture noDefault;
		noDefault.Write("System/DefUser.ini", "");
		EXPECT_EQ(ErrorMessage([&] { PackageManager manager(noDefault.Launch("Fixture", 469)); }),
			"Could not open " + (noDefault.System() / "Default.ini").string());

		// Default.ini needs its [Core.System] text here: construction has to get past the system
		// ini for the missing user ini to be what is reported.
		GameFolderFixture noDefUser;
		noDefUser.Write("System/Default.ini", pkgtest::CoreSystemSection);
		EXPECT_EQ(ErrorMessage([&] { PackageManager manager(noDefUser.Launch("Fixture", 469)); }),
			"Could not open " + (noDefUser.System() / "DefUser.ini").string());
	}

	// A key with nothing after the "=" counts as not set: the second row ends at unr, usa and int
	// just like the row with no text. The last row shows that section and key names match in any
	// letter case, and that each value falls back by itself, since only SaveExt is absent there
	// and only it becomes "usa".
	TEST(GameIni, EngineValuesAndTheirDefaults)
	{
		struct Case
		{
			std::string text;
			std::string mapExt, saveExt, language;
		};
		const std::vector<Case> cases = {
			{ "[URL]\nMapExt=dx\nSaveExt=dxs\n[Engine.Engine]\nLanguage=det\n", "dx", "dxs", "det" },
			{ "[URL]\nMapExt=\nSaveExt=\n[Engine.Engine]\nLanguage=\n", "unr", "usa", "int" },
			{ "", "unr", "usa", "int" },
			{ "[url]\nmapext=unr2\n[ENGINE.ENGINE]\nlanguage=frt\n", "unr2", "usa", "frt" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text);
			GameFolderFixture game;
			game.WriteDefaults(c.text);
			PackageManager manager(game.Launch("Fixture", 469));
			EXPECT_EQ(manager.MapExt, c.mapExt);
			EXPECT_EQ(manager.SaveExt, c.saveExt);
			EXPECT_EQ(manager.Language, c.language);
		}
	}

	// The checks compare addresses, not contents. Two spellings that led to two objects would each
	// hold their own changes, so every spelling must reach the one kept object.
	TEST(GameIni, IniNamesIgnoreCaseAndTheGameIdNamesTheSystemIni)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// A file that a look-up by the name "SYSTEM" must not reach.
		game.Write("System/SYSTEM.ini", Source("wrong"));
		PackageManager manager(game.Launch("Fixture", 469));
		IniFile* system = &manager.GetSystemIni();
		IniFile* user = &manager.GetUserIni();
		EXPECT_NE(system, user);
		for (const char* name : { "System", "system", "SYSTEM", "Fixture", "fixture" })
			EXPECT_EQ(&manager.GetIniFile(name), system) << name;
		for (const char* name : { "user", "User", "USER" })
			EXPECT_EQ(&manager.GetIniFile(name), user) << name;
	}

	// For this game id the system ini is System.ini and its override QE-System.ini, which leaves
	// the id itself free to name an ordinary further ini. The two marker values tell the files
	// apart.
	TEST(GameIni, UndyingNamesItsSystemIniSystem)
	{
		GameFolderFixture game;
		game.Write("System/System.ini", pkgtest::CoreSystemSection + Source("System"));
		game.Write("System/Undying.ini", Source("Undying"));
		game.Write("System/DefUser.ini", "");
		PackageManager manager(game.Launch("Undying", 420));
		EXPECT_EQ(manager.GetIniValue("System", "Test", "Source"), "System");
		EXPECT_EQ(manager.iniFiles.count(NameString("System")), 1u);
		// The game id names no kept file here: its own Undying.ini is loaded.
		EXPECT_EQ(manager.GetIniValue("Undying", "Test", "Source"), "Undying");

		// Undying.ini has been loaded by now but nothing in it was changed, so the save must write
		// the system override and leave that file's bytes as they are.
		manager.SetIniValue("System", "Test", "Saved", "1");
		manager.SaveIniFiles();
		EXPECT_TRUE(game.Exists("System/QE-System.ini"));
		EXPECT_FALSE(game.Exists("System/QE-Undying.ini"));
		EXPECT_EQ(game.Read("System/Undying.ini"), Source("Undying"));
	}

	// Neither folder gets a User.ini or DefUser.ini, so construction must do without them. The
	// outcome differs by game: for Unreal 200 no user entry is kept and only a copy falls back to
	// the system ini, while for the other two ids "user" is the system ini object itself.
	TEST(GameIni, OldGamesHaveNoUserIniOfTheirOwn)
	{
		{
			GameFolderFixture game;
			game.Write("System/Unreal.ini", pkgtest::CoreSystemSection + Source("Unreal"));
			PackageManager manager(game.Launch("Unreal", 200));
			EXPECT_EQ(manager.iniFiles.count(NameString("User")), 0u);
			// Unreal.ini is the only ini in this folder, so the copy can only have been made from
			// the system ini.
			std::unique_ptr<IniFile> copy = manager.CopyIniFile("user");
			EXPECT_EQ(copy->GetValue("Test", "Source"), "Unreal");
			// Without a User.ini, asking for the user ini itself fails.
			EXPECT_EQ(ErrorMessage([&] { manager.GetUserIni(); }), "Could not open " + (game.System() / "User.ini").string());
		}
		for (const char* id : { "Klingons", "Khg" })
		{
			SCOPED_TRACE(id);
			GameFolderFixture game;
			game.Write("System/"s + id + ".ini", pkgtest::CoreSystemSection + Source(id));
			PackageManager manager(game.Launch(id, 219));
			EXPECT_EQ(&manager.GetIniFile("user"), &manager.GetSystemIni());
			EXPECT_EQ(manager.CopyIniFile("user")->GetValue("Test", "Source"), id);
		}
	}

	// A change to the copy must neither show in the manager's values nor mark the kept ini as
	// modified.
	TEST(GameIni, CopiesAreTheCallersOwn)
	{
		GameFolderFixture game;
		game.WriteDefaults("[URL]\nMapExt=unr\n");
		PackageManager manager(game.Launch("Fixture", 469));
		std::unique_ptr<IniFile> copy = manager.CopyIniFile("System");
		copy->SetValue("URL", "MapExt", "changed", 0);
		EXPECT_EQ(manager.GetIniValue("System", "URL", "MapExt"), "unr");
		EXPECT_FALSE(manager.GetSystemIni().IsModified());
	}

	// Only a user value is set, yet both override files must appear: a system ini that came from
	// the game is written out by the first save as well. The inner scope ends the first manager,
	// so what the second one reports was read from disk.
	TEST(GameIni, FirstSaveWritesOverridesAndLeavesTheGamesFilesAlone)
	{
		GameFolderFixture game;
		game.WriteDefaults("[URL]\nMapExt=unr\n");
		// Taken before any manager exists, so that a write during construction would show as well
		// as one during the save.
		const std::string defaultIni = game.Read("System/Default.ini");
		const std::string defUserIni = game.Read("System/DefUser.ini");
		{
			PackageManager manager(game.Launch("Fixture", 469));
			EXPECT_TRUE(manager.systemIniFromGame);
			// This equality is why the override files are looked for below System further down.
			EXPECT_EQ(manager.userFolder, manager.systemFolder);
			manager.SetIniValue("user", "Engine.Input", "F1", "Jump");
			manager.SaveIniFiles();
		}
		EXPECT_EQ(game.Read("System/Default.ini"), defaultIni);
		EXPECT_EQ(game.Read("System/DefUser.ini"), defUserIni);
		ASSERT_TRUE(game.Exists("System/QE-Fixture.ini"));
		ASSERT_TRUE(game.Exists("System/QE-User.ini"));

		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_FALSE(manager.systemIniFromGame);
		EXPECT_EQ(manager.GetIniValue("user", "Engine.Input", "F1"), "Jump");
		// The test never set this value. Since the override is now the system ini, finding it
		// there shows that the first save carried over unchanged values too.
		EXPECT_EQ(manager.GetIniValue("System", "URL", "MapExt"), "unr");
	}

	// The file is edited on disk while the manager still holds its own state, so the second save
	// has to work from the file's present text and not simply write out what it has in memory.
	TEST(GameIni, LaterSavesMergeAndASaveWithNothingSetWritesNothing)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		PackageManager manager(game.Launch("Fixture", 469));
		manager.SetIniValue("user", "Engine.Input", "F1", "Jump");
		manager.SaveIniFiles();

		// A line of the user's own survives the next save of a changed value: it merges.
		const std::string userIni = "System/QE-User.ini";
		game.Write(userIni, "; kept\n" + game.Read(userIni));
		manager.SetIniValue("user", "Engine.Input", "F1", "Duck");
		manager.SaveIniFiles();
		// F1 goes from Jump to Duck in its old place, with no second F1 line, and the added
		// comment stays on top.
		EXPECT_EQ(game.Read(userIni), "; kept\n[Engine.Input]\nF1=Duck\n\n");

		fs::file_time_type systemTime = Age(game.System() / "QE-Fixture.ini");
		fs::file_time_type userTime = Age(game.System() / "QE-User.ini");
		// Covers two states: a manager whose changes are already saved, which must no longer count
		// as modified, and a new one that has just loaded the override files.
		manager.SaveIniFiles();
		PackageManager again(game.Launch("Fixture", 469));
		again.SaveIniFiles();
		EXPECT_EQ(fs::last_write_time(game.System() / "QE-Fixture.ini"), systemTime);
		EXPECT_EQ(fs::last_write_time(game.System() / "QE-User.ini"), userTime);
	}

	// Unlike the system and user inis, a further ini has no QE- override: its changes go back into
	// the file it was loaded from.
	TEST(GameIni, FurtherIniFilesLoadOnDemandAndMergeIntoTheirOwnFile)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// The CRLF line ends are deliberate. After the save the changed line ends in a bare LF,
		// while its neighbours still have CRLF.
		game.Write("System/MyMod.ini", "; the mod's settings\r\n[MyMod.Settings]\r\nSpeed=1\r\nName=Fast\r\n");
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(manager.GetIniValue("mymod", "MyMod.Settings", "Name"), "Fast");
		EXPECT_EQ(&manager.GetIniFile("MYMOD"), &manager.GetIniFile("MyMod"));
		EXPECT_EQ(manager.GetIniValues("MyMod", "MyMod.Settings", "Speed").Count, 1u);

		manager.SetIniValue("MyMod", "MyMod.Settings", "Speed", "2");
		manager.SaveIniFiles();
		// Only the changed line is rewritten; the others keep their bytes.
		EXPECT_EQ(game.Read("System/MyMod.ini"), "; the mod's settings\r\n[MyMod.Settings]\r\nSpeed=2\nName=Fast\r\n");
		EXPECT_FALSE(game.Exists("System/QE-MyMod.ini"));
	}

	TEST(GameIni, AnIniThatDoesNotExistYetIsCreatedByItsFirstSave)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		{
			PackageManager manager(game.Launch("Fixture", 469));
			// Asking for a value of a file that is not there raises nothing and gives the caller's
			// default. The save that follows must not turn that question into an empty file.
			EXPECT_EQ(manager.GetIniValue("NewMod", "NewMod.Config", "Level", "default"), "default");
			manager.SaveIniFiles();
			EXPECT_FALSE(game.Exists("System/NewMod.ini")); // nothing set, nothing written

			manager.SetIniValue("NewMod", "NewMod.Config", "Level", "3");
			manager.SaveIniFiles();
			EXPECT_EQ(game.Read("System/NewMod.ini"), "[NewMod.Config]\nLevel=3\n\n");
		}
		PackageManager manager(game.Launch("Fixture", 469));
		EXPECT_EQ(manager.GetIniValue("NewMod", "NewMod.Config", "Level"), "3");
	}

	// A name is refused for a path separator of either kind, for two dots in a row even inside a
	// word, as in "a..b", and for a null character.
	TEST(GameIni, OnlyPlainNamesNameIniFiles)
	{
		GameFolderFixture game;
		game.WriteDefaults();
		// Files that the unsafe names would reach.
		game.Write("Evil.ini", Source("outside"));
		game.Write("System/Sub/Evil.ini", Source("below"));
		PackageManager manager(game.Launch("Fixture", 469));
		// Counted after construction, so the comparison after the loop shows whether a refused
		// name left an entry behind.
		size_t kept = manager.iniFiles.size();
		// The s suffix matters for the name with the null character: as a std::string it keeps all
		// five characters, where a plain C string would end after "Ev".
		for (const std::string& name : { "../Evil"s, "Sub/Evil"s, "Sub\\Evil"s, ".."s, "a..b"s, "Ev\0il"s, "/tmp/Evil"s })
		{
			SCOPED_TRACE(name);
			EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { manager.GetIniFile(NameString(name)); }), "Invalid ini file name"));
			EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { manager.SetIniValue(NameString(name), "Test", "Source", "x"); }), "Invalid ini file name"));
		}
		EXPECT_EQ(manager.iniFiles.size(), kept);
		manager.SaveIniFiles();
		EXPECT_EQ(game.Read("Evil.ini"), Source("outside"));
	}
}
