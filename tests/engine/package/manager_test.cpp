// The package manager built over small game folders made here, for games we
// have no data for: which folders the ini's Paths and LangPaths name, which
// file stands for which package name, the map folders and files, the folder
// for saves, the movie files, the user folder and letter case on disk.
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "core/userfolder.h"
#include "errorcapture.h"
#include "packagefixture.h"
#include "scratch.h"

#include "environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// A game folder of our own: Game/System with the game's ini and an empty
	// DefUser.ini, and whatever files a test adds.
	class GameFolder
	{
	public:
		// Makes Game and System in one call and writes no ini, so a test can also build a manager
		// over a folder that lacks one.
		GameFolder() : scratch("qe-manager") { fs::create_directories(Game() / "System"); }

		fs::path Game() const { return scratch.Path() / "Game"; }
		fs::path System() const { return Game() / "System"; }

		// Writes a text file below the game folder, making its folders.
		void Write(const std::string& relative, const std::string& text = {}) const
		{
			// A relative path that began with a slash would replace the game folder in this join,
			// so tests give paths without one.
			fs::path path = Game() / relative;
			// An ofstream makes no folders and its state isn't checked here, so without this step
			// a file in a new folder would silently not be written.
			fs::create_directories(path.parent_path());
			std::ofstream(path, std::ios::binary) << text;
		}

		// A package file of one name and nothing else, byte by byte.
		void WritePackage(const std::string& relative) const
		{
			// One name is enough for tests that look the file up, and for those that go on to open
			// it with GetPackage.
			pkgtest::Fixture fixture;
			fixture.Names = { "None" };
			fs::path path = Game() / relative;
			fs::create_directories(path.parent_path());
			pkgtest::WriteFile(path, fixture.Build());
		}

		// The exe must be the one given to Launch, because the manager reads System/<exe>.ini. A
		// second call for the same exe replaces the text.
		void WriteIni(const std::string& exe, const std::string& text) const
		{
			Write("System/" + exe + ".ini", text);
			Write("System/DefUser.ini");
		}

		// Gives the plain string that the manager's folder and file strings are compared with,
		// letter for letter, so the spelling must be the one on disk.
		std::string Path(const std::string& relative) const { return (Game() / relative).string(); }

	private:
		// Every path above is derived from this folder. Tests declare their GameFolder before the
		// manager, so the manager is destroyed first.
		qetest::ScratchFolder scratch;
	};

	// Engine version and patch numbers are separate arguments because different rules go by them:
	// the form of Paths is tested by the first, the reading of LangPaths by the other two. The
	// folder is passed on as spelled, even when the disk spells it otherwise.
	GameLaunchInfo Launch(const std::string& exe, int32_t engineVersion, int32_t major, int32_t minor, const fs::path& folder)
	{
		GameLaunchInfo info;
		info.EngineVersion = engineVersion;
		info.MajorPatch = major;
		info.MinorPatch = minor;
		info.GameExecutableName = exe;
		info.GameName = exe;
		info.GameFolder = folder.string();
		return info;
	}

	// Lists the entries in the order the folders are searched. Backslashes stay as the ini has
	// them, while <lang> is already replaced by the language.
	std::vector<std::string> Entries(const PackageManager& manager)
	{
		std::vector<std::string> entries;
		for (const PackageFolderEntry& entry : manager.packageFolders)
			entries.push_back(entry.pathsEntry);
		return entries;
	}

	// Copies the engine's array into a vector so that EXPECT_EQ can compare it with a literal list
	// and print both.
	std::vector<std::string> Strings(const Array<std::string>& items)
	{
		return std::vector<std::string>(items.begin(), items.end());
	}

	// The file that stands for the package name, or "" when none does.
	std::string FileOf(const PackageManager& manager, const char* name)
	{
		// Looks in the manager's table instead of calling GetPackage, so a name without a file
		// gives "" and no error, and no package is opened. NameString ignores letter case, so any
		// spelling finds the entry.
		auto it = manager.packageFiles.find(NameString(name));
		return it == manager.packageFiles.end() ? std::string() : it->second;
	}

	// The lines logged while the object lives.
	class LogCapture
	{
	public:
		// Remembers how many lines exist already. The object must therefore be made before the
		// manager whose construction is to be observed.
		LogCapture() : mark(Logger::Instance().GetLines().size()) {}
		std::vector<std::string> Lines() const
		{
			std::list<LogMessageLine> all = Logger::Instance().GetLines();
			auto it = all.begin();
			// With a mark of 10 and 12 lines in the log, the last 2 are returned. Should the log
			// have shrunk to 4 lines, the min stops at the end and the result is empty; advancing
			// past the end would be undefined.
			std::advance(it, std::min(mark, all.size()));
			std::vector<std::string> lines;
			for (; it != all.end(); ++it)
				lines.push_back(it->Text);
			return lines;
		}

	private:
		// The number of lines logged before this object was made, which is the index of the first
		// line that belongs to it.
		size_t mark;
	};

	using DataHome = qetest::ScopedDataHome;

	// Holds both forms at once, so a game that read the wrong one, or both, would show it. The
	// numbers jump from 1 to 15 to test a gap, and 16 and 17 lie beyond the last number that
	// counts.
	const char* const NumberedAndRepeatedPaths =
		"[Core.System]\n"
		"Paths[0]=../OldA/*.u\n"
		"Paths[1]=../OldB/*.u\n"
		"Paths[15]=../OldC/*.u\n"
		"Paths[16]=../OldD/*.u\n"
		"Paths[17]=../OldE/*.u\n"
		"Paths=../NewA/*.u\n"
		"Paths=../NewB/*.u\n";

	struct PathsFormCase
	{
		const char* Label;
		const char* Exe;
		int32_t EngineVersion;
		// True when the Paths[n] lines are expected to be read, false when the repeated Paths
		// lines are.
		bool Numbered;
	};

	TEST(PackageFolders, OldGamesNumberTheirPathsUpToFifteenOthersRepeatTheKey)
	{
		// 219 and 220 stand on either side of the limit. Rune's 107 is below it, yet Rune repeats
		// the key, so the executable name has to outweigh the version.
		const PathsFormCase cases[] = {
			{ "Unreal 200", "Unreal", 200, true },
			{ "Klingon Honor Guard 219", "Klingons", 219, true },
			{ "Rune, whatever its version", "Rune", 107, false },
			{ "engine version 220", "Unreal", 220, false },
			{ "Unreal Tournament 436", "UnrealTournament", 436, false },
		};
		for (const PathsFormCase& c : cases)
		{
			SCOPED_TRACE(c.Label);
			GameFolder game;
			game.WriteIni(c.Exe, NumberedAndRepeatedPaths);
			// Of the folders the ini names, just OldA and NewA are made. The others must still
			// appear among the entries, as a missing folder doesn't remove its entry.
			game.WritePackage("OldA/First.u");
			game.WritePackage("NewA/Second.u");
			PackageManager manager(Launch(c.Exe, c.EngineVersion, c.EngineVersion, 0, game.Game()));

			if (c.Numbered)
			{
				// The gap after 1 doesn't end the reading, since 15 is still found, and 16 and 17
				// are left out.
				EXPECT_EQ(Entries(manager), (std::vector<std::string>{ "../OldA/*.u", "../OldB/*.u", "../OldC/*.u" }));
				EXPECT_EQ(FileOf(manager, "First"), game.Path("OldA/First.u"));
				EXPECT_EQ(FileOf(manager, "Second"), "");
			}
			else
			{
				EXPECT_EQ(Entries(manager), (std::vector<std::string>{ "../NewA/*.u", "../NewB/*.u" }));
				EXPECT_EQ(FileOf(manager, "First"), "");
				EXPECT_EQ(FileOf(manager, "Second"), game.Path("NewA/Second.u"));
			}
			// An ASSERT, because the next line indexes the first folder and would read past an
			// empty array if the test went on.
			ASSERT_GE(manager.packageFolders.Count, 1u);
			EXPECT_EQ(manager.packageFolders[0].folder, game.Path(c.Numbered ? "OldA" : "NewA"));
		}
	}

	struct LangPathsCase
	{
		const char* Label;
		const char* Exe;
		int32_t Major;
		int32_t Minor;
		// Whether this game is expected to read its LangPaths lines at all.
		bool Read;
	};

	TEST(PackageFolders, LangPathsAddLanguageFoldersAfterPathsForTheGamesThatHaveThem)
	{
		// Each game that reads them is paired with a near miss: 469 with minor 4 against 3, and
		// 227 with 10 against 9. A 436 with minor 4 and a Deus Ex with minor 10 show that the
		// minor number alone doesn't decide.
		const LangPathsCase cases[] = {
			{ "Unreal Tournament 469d", "UnrealTournament", 469, 4, true },
			{ "Unreal Tournament 469c", "UnrealTournament", 469, 3, false },
			{ "ut-bin-x64 469d", "ut-bin-x64", 469, 4, true },
			{ "Unreal Tournament 436", "UnrealTournament", 436, 4, false },
			{ "Unreal 227j", "Unreal", 227, 10, true },
			{ "Unreal 227i", "Unreal", 227, 9, false },
			{ "Deus Ex", "DeusEx", 1112, 10, false },
		};
		for (const LangPathsCase& c : cases)
		{
			SCOPED_TRACE(c.Label);
			GameFolder game;
			// LangPaths first in the file: the Paths entries still come first.
			game.WriteIni(c.Exe,
				"[Engine.Engine]\nLanguage=est\n"
				"[Core.System]\n"
				"LangPaths=../SystemLocalized/<lang>/*.u\n"
				"LangPaths=../<lang>/<lang>/*.<lang>\n"
				"Paths=../System/*.u\n");
			// Shared lies in a Paths folder and a LangPaths folder, so it shows which is searched
			// first. Estonian lies in the language folder alone, so it shows whether that folder
			// is searched at all.
			game.WritePackage("System/Shared.u");
			game.WritePackage("SystemLocalized/est/Shared.u");
			game.WritePackage("SystemLocalized/est/Estonian.u");
			game.Write("est/est/Texts.est", "[Public]\n");
			// The engine version is the same for all cases, which leaves the executable and the
			// patch numbers to make the difference.
			PackageManager manager(Launch(c.Exe, 436, c.Major, c.Minor, game.Game()));

			EXPECT_EQ(FileOf(manager, "Shared"), game.Path("System/Shared.u"));
			// Localisation files stand for no package, whatever folder lists them.
			EXPECT_EQ(FileOf(manager, "Texts"), "");
			if (c.Read)
			{
				EXPECT_EQ(Entries(manager), (std::vector<std::string>{ "../System/*.u", "../SystemLocalized/est/*.u", "../est/est/*.est" }));
				ASSERT_EQ(manager.packageFolders.Count, 3u);
				EXPECT_EQ(manager.packageFolders[1].folder, game.Path("SystemLocalized/est"));
				EXPECT_EQ(FileOf(manager, "Estonian"), game.Path("SystemLocalized/est/Estonian.u"));
			}
			else
			{
				EXPECT_EQ(Entries(manager), (std::vector<std::string>{ "../System/*.u" }));
				EXPECT_EQ(FileOf(manager, "Estonian"), "");
			}
		}
	}

	struct VariantCase
	{
		const char* Label;
		const char* Exe;
		const char* Language;
		const char* Menu;     // the file that stands for Menu
		const char* Only;     // the file that stands for Only ("" for none)
	};

	TEST(PackageFolders, ALanguageVariantBesideThePlainFileStandsForTheName)
	{
		// The same English setting gives Menu.int_utx in Unreal but the plain Menu.utx in the two
		// Harry Potter titles, in either letter case. German still prefers its variant there, so
		// the exception concerns English and not variants as such.
		const VariantCase cases[] = {
			{ "German", "UnrealTournament", "det", "Menu.det_utx", "Only.det_utx" },
			{ "English, Unreal", "Unreal", "int", "Menu.int_utx", "" },
			{ "English, first Harry Potter title", "HP", "int", "Menu.utx", "" },
			{ "English in capitals, second Harry Potter title", "Game", "INT", "Menu.utx", "" },
			{ "German, first Harry Potter title", "HP", "det", "Menu.det_utx", "Only.det_utx" },
		};
		for (const VariantCase& c : cases)
		{
			SCOPED_TRACE(c.Label);
			GameFolder game;
			game.WriteIni(c.Exe, std::string("[Engine.Engine]\nLanguage=") + c.Language + "\n[Core.System]\nPaths=../Textures/*.utx\n");
			// All four files are present in every case, so the choice depends on language and game
			// alone. Only has a German file and no plain one, and so stands for nothing in
			// English.
			for (const char* file : { "Menu.utx", "Menu.det_utx", "Menu.int_utx", "Only.det_utx" })
				game.WritePackage(std::string("Textures/") + file);
			PackageManager manager(Launch(c.Exe, 436, 436, 0, game.Game()));

			EXPECT_EQ(FileOf(manager, "Menu"), game.Path(std::string("Textures/") + c.Menu));
			// An empty Only is turned into an empty string before the folder is put in front;
			// otherwise the expected value would be the Textures folder itself.
			EXPECT_EQ(FileOf(manager, "Only"), *c.Only ? game.Path(std::string("Textures/") + c.Only) : std::string());
		}
	}

	TEST(PackageFolders, TheFirstFolderWinsANameInAnyLetterCase)
	{
		GameFolder game;
		game.WriteIni("UnrealTournament",
			"[Core.System]\n"
			"Paths=../First/*.u\n"
			"Paths=..\\Second\\*.U\n");
		// Engine exists in both folders with different spellings, so a comparison by exact case
		// would keep two packages. Extra is in the second folder alone and proves that folder was
		// read too, its *.U matching a file ending in .u.
		game.WritePackage("First/ENGINE.U");
		game.WritePackage("Second/Engine.u");
		game.WritePackage("Second/Extra.u");
		PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));

		EXPECT_EQ(FileOf(manager, "engine"), game.Path("First/ENGINE.U"));
		// An entry written with backslashes names the same folder; it is kept as written.
		EXPECT_EQ(FileOf(manager, "Extra"), game.Path("Second/Extra.u"));
		ASSERT_EQ(manager.packageFolders.Count, 2u);
		EXPECT_EQ(manager.packageFolders[1].pathsEntry, "..\\Second\\*.U");
		EXPECT_EQ(manager.packageFolders[1].folder, game.Path("Second"));

		// Both spellings must give the same object, and its path is spelled as on disk, not as
		// asked for.
		Package* package = manager.GetPackage(NameString("Engine"));
		EXPECT_EQ(package, manager.GetPackage(NameString("ENGINE")));
		EXPECT_EQ(package->GetPath(), game.Path("First/ENGINE.U"));
	}

	// Two spellings of one name in a folder stand for one package: the last
	// in byte order, whichever order the files were made (and so listed) in,
	// with one warning naming both. A language variant of another spelling
	// is no clash.
	TEST(PackageFolders, TwoSpellingsOfANameInAFolderPickOneAndWarn)
	{
		struct SpellingCase
		{
			std::vector<const char*> Files; // in the order they are made
			const char* Used;
			// The end of each expected warning, in the order logged; the part naming the folder is
			// added in the comparison below.
			std::vector<std::string> Warnings;
		};
		// Capitals come before small letters in byte order, so SkyBox sorts before Skybox, and
		// skybox after both. Files are compared in that order, each later one replacing the one
		// before with a warning, so three spellings give two warnings.
		const SpellingCase cases[] = {
			{ { "SkyBox.utx", "Skybox.utx" }, "Skybox.utx", { "SkyBox.utx and Skybox.utx; using Skybox.utx" } },
			{ { "Skybox.utx", "SkyBox.utx" }, "Skybox.utx", { "SkyBox.utx and Skybox.utx; using Skybox.utx" } },
			{ { "skybox.UTX", "SKYBOX.utx", "SkyBox.utx" }, "skybox.UTX",
				{ "SKYBOX.utx and SkyBox.utx; using SkyBox.utx", "SkyBox.utx and skybox.UTX; using skybox.UTX" } },
			{ { "SkyBox.utx", "Skybox.int_utx" }, "Skybox.int_utx", {} },
		};
		for (const SpellingCase& c : cases)
		{
			SCOPED_TRACE(c.Files.front());
			GameFolder game;
			// The ini sets no Language, yet the last case expects the int variant to win, so int
			// is the language when none is named.
			game.WriteIni("UnrealTournament", "[Core.System]\nPaths=../Textures/*.utx\n");
			for (const char* file : c.Files)
				game.WritePackage(std::string("Textures/") + file);
			LogCapture log;
			PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));

			EXPECT_EQ(FileOf(manager, "SKYBOX"), game.Path(std::string("Textures/") + c.Used));
			std::vector<std::string> warnings;
			for (const std::string& line : log.Lines())
			{
				if (line.find("Warning: two files") != std::string::npos)
					warnings.push_back(line);
			}
			// Has to stop the test on a mismatch, because the loop below uses the same index for
			// both lists.
			ASSERT_EQ(warnings.size(), c.Warnings.size());
			for (size_t i = 0; i < warnings.size(); i++)
				EXPECT_EQ(warnings[i], "Warning: two files in " + game.Path("Textures") + " stand for one package: " + c.Warnings[i]);
		}
	}

	// An entry names the System folder joined with it and made lexically
	// normal, however it is spelled: dot and dot-dot components, doubled
	// separators, backslashes, a way out of the game folder and back.
	TEST(PackageFolders, EntriesOfAnySpellingNameTheNormalFolder)
	{
		const std::pair<const char*, const char*> cases[] = {
			{ "../Pkgs/*.u", "Pkgs" },
			{ "..\\Pkgs\\*.u", "Pkgs" },
			{ "Sub/*.u", "System/Sub" },
			{ "./Sub/*.u", "System/Sub" },
			{ "../Pkgs/./*.u", "Pkgs" },
			{ "../Pkgs//*.u", "Pkgs" },
			{ "../System/../Pkgs/*.u", "Pkgs" },
			{ "../../Game/Pkgs/*.u", "Pkgs" },
			{ "../Pkgs/Deep/*.u", "Pkgs/Deep" },
			{ "../Pkgs/Deep/../*.u", "Pkgs" },
		};
		for (const auto& [entry, folder] : cases)
		{
			SCOPED_TRACE(entry);
			GameFolder game;
			game.WriteIni("UnrealTournament", std::string("[Core.System]\nPaths=") + entry + "\n");
			game.WritePackage(std::string(folder) + "/Thing.u");
			PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));
			ASSERT_EQ(manager.packageFolders.Count, 1u);
			EXPECT_EQ(manager.packageFolders[0].folder, game.Path(folder));
			EXPECT_EQ(FileOf(manager, "Thing"), game.Path(std::string(folder) + "/Thing.u"));
		}
	}

	TEST(PackageFolders, MapFoldersSavesAndMissingFolders)
	{
		GameFolder game;
		// MoreMaps is not created, and Capitals differs from MapExt just in letter case. Each
		// tests one limit of what counts as a map folder.
		game.WriteIni("UnrealTournament",
			"[URL]\nMapExt=unr\n"
			"[Core.System]\n"
			"SavePath=..\\Save\n"
			"Paths=../Maps/*.unr\n"
			"Paths=../MoreMaps/*.unr\n"
			"Paths=../Capitals/*.UNR\n");
		game.WritePackage("Maps/DM-One.unr");
		game.Write("Maps/Notes.txt", "not a map");
		game.WritePackage("Capitals/DM-Two.UNR");
		LogCapture log;
		PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));

		// Only an exact "*." + MapExt names a map folder, missing or not.
		EXPECT_EQ(Strings(manager.mapFolders), (std::vector<std::string>{ game.Path("Maps"), game.Path("MoreMaps") }));
		// Map files are listed by bare name whatever their extension, so Notes.txt appears here
		// although it stands for no package below.
		EXPECT_EQ(Strings(manager.mapFiles), (std::vector<std::string>{ "DM-One.unr", "Notes.txt" }));
		EXPECT_EQ(FileOf(manager, "DM-One"), game.Path("Maps/DM-One.unr"));
		// The capital entry isn't a map folder, but it is still searched for packages.
		EXPECT_EQ(FileOf(manager, "DM-Two"), game.Path("Capitals/DM-Two.UNR"));
		EXPECT_EQ(FileOf(manager, "Notes"), "");
		// SavePath is taken relative to System like the Paths entries, backslash included, so
		// ..\Save lands beside System.
		EXPECT_EQ(manager.saveFolder, game.Game() / "Save");

		std::vector<std::string> missing;
		for (const std::string& line : log.Lines())
		{
			if (qetest::StartsWith(line, "Game data folder missing: "))
				missing.push_back(line);
		}
		// The comparison covers the whole list, so a second report of the same folder, or one for
		// a folder that exists, would fail it.
		EXPECT_EQ(missing, (std::vector<std::string>{ "Game data folder missing: " + game.Path("MoreMaps") + " (Paths=../MoreMaps/*.unr in [Core.System])" }));

		std::string folders = "  " + game.Path("Maps") + "   (Paths=../Maps/*.unr)\n" +
			"  " + game.Path("MoreMaps") + "   (Paths=../MoreMaps/*.unr)   <- folder does not exist\n" +
			"  " + game.Path("Capitals") + "   (Paths=../Capitals/*.UNR)\n";
		std::string lookedIn = ".\nPackages are looked up by name in the folders listed as Paths= under [Core.System] in the game's ini:\n" + folders +
			"Check that the game is fully installed in " + game.Game().string() + " (System, Maps, Textures, Sounds, Music).";
		EXPECT_EQ(manager.GetMissingPackageMessage(NameString("Botpack"), NameString("MyMod")), "Could not find package 'Botpack' (needed by package 'MyMod')" + lookedIn);
		// An empty second name drops the "needed by" part and leaves the rest of the message
		// unchanged.
		EXPECT_EQ(manager.GetMissingPackageMessage(NameString("Botpack"), NameString()), "Could not find package 'Botpack'" + lookedIn);
		std::string error = qetest::ErrorText([&] { manager.GetPackage(NameString("Botpack")); });
		// The error text goes on after the message, so just its start is compared. The added line
		// break makes sure the message ends where expected.
		EXPECT_TRUE(qetest::StartsWith(error, "Could not find package 'Botpack'" + lookedIn + "\n")) << error;
	}

	TEST(PackageFolders, AnIniWithoutPackageFoldersIsNamedInTheError)
	{
		// A damaged ini: Core.u is there, but nothing says where to look.
		GameFolder game;
		game.WriteIni("UnrealTournament", "[Core.System]\nSavePath=..\\Save\n");
		game.WritePackage("System/Core.u");
		// Construction succeeds without any package folder; the error comes when a package is
		// asked for. Core.u in System isn't found, because no folder is searched that the ini
		// doesn't list.
		PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));
		EXPECT_EQ(manager.packageFolders.Count, 0u);
		std::string expected = "Could not find package 'Core'.\n"
			"The game's ini lists no package folders: there is no Paths= under [Core.System] in " + game.Path("System/UnrealTournament.ini") + "; the file may be damaged.\n"
			"Check that the game is fully installed in " + game.Game().string() + " (System, Maps, Textures, Sounds, Music).";
		EXPECT_EQ(manager.GetMissingPackageMessage(NameString("Core"), NameString()), expected);
		std::string error = qetest::ErrorText([&] { manager.GetPackage(NameString("Core")); });
		EXPECT_TRUE(qetest::StartsWith(error, expected + "\n")) << error;
	}

	TEST(PackageFolders, NoSavePathKeepsSavesInTheUserFolder)
	{
		GameFolder game;
		game.WriteIni("UnrealTournament", "[Core.System]\nPaths=../System/*.u\n");
		PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game()));
		// With no SavePath, both folders must be the same one, wherever the user folder was
		// placed.
		EXPECT_EQ(manager.saveFolder, manager.userFolder);
	}

	TEST(PackageFolders, KlingonHonorGuardFindsItsMoviesByNameInAnyCase)
	{
		for (const char* exe : { "Klingons", "Khg", "Unreal" })
		{
			SCOPED_TRACE(exe);
			GameFolder game;
			// Version 219 reads the numbered form, so a plain Paths= line would leave these games
			// without a folder.
			game.WriteIni(exe, "[Core.System]\nPaths[0]=../System/*.u\n");
			game.Write("System/breakdn.avi", "movie");
			game.Write("System/Readme.txt", "text");
			PackageManager manager(Launch(exe, 219, 219, 0, game.Game()));

			// Unreal runs with the same version and files, so the movie lookup must depend on the
			// executable name.
			bool isKlingonHonorGuard = std::string(exe) != "Unreal";
			EXPECT_EQ(manager.GetFilePath("BREAKDN.AVI"), isKlingonHonorGuard ? game.Path("System/breakdn.avi") : std::string());
			// Readme.txt lies beside the movie and is not found even for Klingon Honor Guard, so
			// the lookup covers movies and not every file in the folder.
			EXPECT_EQ(manager.GetFilePath("Readme.txt"), "");
		}
	}

	TEST(PackageManagerConstruction, AGameFolderSpelledInAnotherCaseResolvesOnDisk)
	{
		GameFolder game;
		// On disk: Game/system and Game/Textures; the record and the ini say otherwise.
		fs::rename(game.System(), game.Game() / "system");
		// WriteIni isn't used here because it writes below System, which would be a second folder
		// next to system on a case-sensitive disk.
		game.Write("system/UnrealTournament.ini", "[Core.System]\nPaths=../textures/*.utx\n");
		game.Write("system/DefUser.ini");
		game.WritePackage("Textures/Logo.utx");
		fs::path spelledOtherwise = game.Game().parent_path() / "GAME";
		PackageManager manager(Launch("UnrealTournament", 436, 436, 0, spelledOtherwise));

		// The manager is given GAME, which doesn't exist under that spelling, and must report the
		// folders as the disk spells them. The package paths below are built on this result.
		EXPECT_EQ(manager.systemFolder, game.Game() / "system");
		ASSERT_EQ(manager.packageFolders.Count, 1u);
		EXPECT_EQ(manager.packageFolders[0].folder, game.Path("Textures"));
		EXPECT_EQ(FileOf(manager, "Logo"), game.Path("Textures/Logo.utx"));
		EXPECT_NE(manager.GetPackage(NameString("logo")), nullptr);

		// The package of the engine's own objects has no file.
		Package* transient = manager.GetPackage(NameString("Transient"));
		EXPECT_EQ(transient->GetPath(), "");
	}

	TEST(PackageManagerConstruction, AFailedConstructionLeavesNoRootsOrLaunchRecordBehind)
	{
		GameFolder game; // no ini at all
		// Removing a file that isn't there raises no error, so this holds whether or not the
		// fixture wrote one.
		fs::remove(game.System() / "DefUser.ini");
		GCRoot* rootsBefore = GCRoot::RootHead;
		// A destructor doesn't run for an object whose constructor throws. Whatever the manager
		// had registered by then must be undone by members already built or by the constructor
		// itself.
		std::string error = qetest::ErrorMessage([&] { PackageManager manager(Launch("UnrealTournament", 436, 436, 0, game.Game())); });
		EXPECT_TRUE(qetest::StartsWith(error, "Could not open ")) << error;
		// The root list is shared by the whole process, so a root left by the failed manager would
		// still be linked after its memory is gone.
		EXPECT_EQ(GCRoot::RootHead, rootsBefore);
		EXPECT_EQ(RunningGame().GameExecutableName, "");
	}

	TEST(UserFolder, AWritableSystemFolderIsTheUserFolderForEveryGame)
	{
		for (const char* exe : { "HP", "Game", "UnrealTournament", "DeusEx" })
		{
			SCOPED_TRACE(exe);
			GameFolder game;
			game.WriteIni(exe, "[Core.System]\nPaths=../System/*.u\n");
			PackageManager manager(Launch(exe, 436, 436, 0, game.Game()));
			EXPECT_EQ(manager.userFolder, game.System());
			// Finding out whether the folder can be written must leave no trial file among the
			// game's files.
			EXPECT_FALSE(fs::exists(game.System() / "Tarnwick-write-test.tmp"));
		}
	}

	TEST(UserFolder, ASystemFolderThatCantBeWrittenSendsSavesToTheDataFolder)
	{
		// The tests run as root, who can write anywhere: the write test is
		// replaced by one that fails.
		SetFolderWriteTest([](const fs::path&) { return false; });
		for (const char* exe : { "HP", "UnrealTournament" })
		{
			SCOPED_TRACE(exe);
			GameFolder game;
			game.WriteIni(exe, "[Core.System]\nPaths=../System/*.u\n");
			qetest::ScratchFolder data("qe-datahome");
			// Redirects the data folder for this turn of the loop, so the manager doesn't write to
			// the real one of whoever runs the tests.
			DataHome home(data.Path());
			LogCapture log;
			PackageManager manager(Launch(exe, 436, 436, 0, game.Game()));

			// The key is made from the game folder's path, so each install gets its own folder
			// below the shared data folder.
			fs::path own = data.Path() / "Tarnwick" / GameFolderKey(game.Game()) / "System";
			EXPECT_EQ(manager.userFolder, own);
			EXPECT_TRUE(fs::is_directory(own));
			std::vector<std::string> lines = log.Lines();
			// Searches all the lines instead of expecting one, as building a whole manager may log
			// others.
			EXPECT_NE(std::find(lines.begin(), lines.end(), "Saves and settings are kept in " + own.string() + ", not in the game folder"), lines.end());
		}
		// The replaced write test is process-wide and would affect later tests, so it is taken
		// back with an empty function.
		SetFolderWriteTest({});
	}

	TEST(UserFolder, WithoutAFolderOfItsOwnTheSystemFolderIsUsedAfterAll)
	{
		struct Case
		{
			const char* Label;
			const char* DataHome; // relative to the scratch folder
			const char* Logged;
		};
		// In the first case the data folder would lie below a plain file, so it can't exist. In
		// the second it exists, but a file occupies the name of the folder to be made in it. The
		// log line tells the two apart.
		const Case cases[] = {
			{ "the data folder can't be had", "file/below", "No folder of the player's own: " },
			{ "the folder of its own can't be made", "home", "The game folder can't be written and " },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			qetest::ScratchFolder data("qe-datahome");
			std::ofstream(data.Path() / "file") << "a file where a folder would go";
			fs::create_directories(data.Path() / "home");
			std::ofstream(data.Path() / "home" / "Tarnwick") << "a file where a folder would go";
			DataHome home(data.Path() / c.DataHome);

			fs::path system = data.Path() / "Game" / "System";
			fs::create_directories(system);
			SetFolderWriteTest([](const fs::path&) { return false; });
			LogCapture log;
			// Called without a manager, so the log holds just what this choice writes and exactly
			// one line can be expected.
			EXPECT_EQ(ChooseUserFolder(data.Path() / "Game", system), system);
			// Taken back before the checks, since a failing ASSERT leaves the test at once and
			// would skip a later reset.
			SetFolderWriteTest({});
			std::vector<std::string> lines = log.Lines();
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_TRUE(qetest::StartsWith(lines[0], c.Logged)) << lines[0];
		}
	}

	TEST(UserFolder, AnInstallsKeyKeepsCaseOnACaseSensitiveDisk)
	{
		// FNV-1a of the path as written, worked out apart from the engine.
		EXPECT_EQ(GameFolderKey("/games/hp/"), "hp-1433b2d6");
		EXPECT_EQ(GameFolderKey("/games/HP"), "HP-f4833256");
		// The readable part is the last folder name, but the hash covers the folders above it too.
		// Two installs both called hp therefore get different keys when a parent differs, even by
		// letter case alone.
		EXPECT_EQ(GameFolderKey("/GAMES/hp/"), "hp-aef93436");
		EXPECT_EQ(GameFolderKey("/games/hp2"), "hp2-b1629cec");
		// Colon, bar and backslash each become an underscore in the readable part, so it can serve
		// as a folder name.
		EXPECT_TRUE(qetest::StartsWith(GameFolderKey("/games/a:b|c\\d"), "a_b_c_d-"));
		// The root has no last name, so Game stands in. Its hash is one FNV-1a step: 0x811c9dc5
		// xor 0x2f is 0x811c9dea, and that times 0x01000193, cut to 32 bits, is 0x2a0c975e.
		EXPECT_EQ(GameFolderKey("/"), "Game-2a0c975e");
	}
}
