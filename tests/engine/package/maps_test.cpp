// ctest-labels: gamedata
// Maps by the name in a travel URL, saves by slot and the Deus Ex
// save-information scan: on a scratch copy of the real game folder, and on
// small game folders whose package files are built byte by byte.
#include "gamelaunch.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/logger.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "gamefolderfixture.h"
#include "packagefixture.h"
#include "scratch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <list>
#include <string>

namespace fs = std::filesystem;
using namespace pkgtest;

namespace
{
	// A package with one export and nothing else.
	Bytes SmallPackage(const std::string& exportName = "Level")
	{
		Fixture fixture;
		fixture.Names = { "None", exportName };
		FixtureExport level;
		level.Name = 1;
		level.Data = { 0 };
		fixture.Exports = { level };
		return fixture.Build();
	}

	// The save information of Deus Ex: the object MyDeusExSaveInfo of class
	// DeusEx.DeusExSaveInfo, with an empty property list.
	Bytes SaveInfoPackage()
	{
		Fixture fixture;
		fixture.Names = { "None", "Core", "Package", "Class", "DeusEx", "DeusExSaveInfo", "MyDeusExSaveInfo" };
		fixture.Imports = {
			FixtureImport{ 1, 2, 0, 4 },  // Core.Package DeusEx
			FixtureImport{ 1, 3, -1, 5 }, // Core.Class DeusEx.DeusExSaveInfo
		};
		FixtureExport info;
		info.ClassRef = -2;
		info.Name = 6;
		info.Flags = 0x4;
		info.Data = { 0 };
		fixture.Exports = { info };
		return fixture.Build();
	}

	void WritePackage(const fs::path& path, const Bytes& bytes)
	{
		fs::create_directories(path.parent_path());
		WriteFile(path, bytes);
	}

	std::string ExportName(Package* package, uint64_t index)
	{
		return package->GetName(package->exports[index].ObjectName).ToString();
	}

	// The log lines written since the object was made.
	class LogSince
	{
	public:
		LogSince() : mark(Logger::Instance().GetLines().size()) {}
		std::vector<std::string> Lines() const
		{
			std::list<LogMessageLine> lines = Logger::Instance().GetLines();
			std::vector<std::string> texts;
			size_t index = 0;
			for (const LogMessageLine& line : lines)
			{
				if (index++ >= mark)
					texts.push_back(line.Text);
			}
			return texts;
		}

	private:
		size_t mark;
	};

	TEST(MapsReal, AMapNameFindsTheFileByItsSpellingOnDisk)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
		fs::path fetid = game.GameFolder() / "Maps" / "DM-Fetid.unr";

		for (const char* name : { "dm-fetid", "DM-Fetid", "DM-FETID.UNR", "Maps/dm-fetid.unr" })
		{
			SCOPED_TRACE(name);
			Package* map = manager.FindMapPackage(name);
			ASSERT_NE(map, nullptr);
			EXPECT_EQ(map->GetPackageName().ToString(), "DM-Fetid");
			EXPECT_EQ(map->GetPath(), fetid.string());
			EXPECT_GT(map->exports.Count, 100u);
		}

		// Maps stay out of the package map: each call reads the file again.
		EXPECT_NE(manager.FindMapPackage("DM-Fetid"), manager.FindMapPackage("DM-Fetid"));
		EXPECT_EQ(manager.packages.count(NameString("DM-Fetid")), 0u);
	}

	TEST(MapsReal, AMissingMapTellsWhereTheEngineLooked)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
		ASSERT_EQ(manager.mapFolders.Count, 1u);
		// The only map folder is the game's Maps folder, which is listed once.
		EXPECT_EQ(qetest::ErrorMessage([&] { manager.FindMapPackage("DM-Nowhere"); }), "Could not find map 'DM-Nowhere.unr'. Looked in:");
		std::string text = qetest::ErrorText([&] { manager.FindMapPackage("DM-Nowhere"); });
		EXPECT_TRUE(qetest::StartsWith(text, "Could not find map 'DM-Nowhere.unr'. Looked in:\n  " + (game.GameFolder() / "Maps").string() + "\n"))
			<< text;
	}

	TEST(MapsReal, SaveInformationIsOnlyScannedForDeusEx)
	{
		QE_REQUIRE_GAMEDATA(real);
		qetest::ScratchGameFolder game(real);
		WritePackage(game.GameFolder() / "Save" / "Save0001" / "SaveInfo.usa", SaveInfoPackage());
		PackageManager manager(enginetest::UT469dLaunch(game.GameFolder()));
		EXPECT_TRUE(manager.saveInfoPackages.empty());
		EXPECT_EQ(manager.FindSaveInfoPackage("Save0001"), nullptr);
	}

	// A game folder with the given map folders (Paths entries) and MapExt unr.
	class MapFolders : public ::testing::Test
	{
	protected:
		PackageManager& Manager(const std::vector<std::string>& mapPaths)
		{
			std::string ini = "[Core.System]\nSavePath=../Save\nPaths=../System/*.u\n";
			for (const std::string& path : mapPaths)
				ini += "Paths=" + path + "\n";
			ini += "\n[URL]\nMapExt=unr\nSaveExt=usa\n";
			fixture.Write("System/Default.ini", ini);
			fixture.Write("System/DefUser.ini", "[Engine.Input]\nF1=\n");
			manager = std::make_unique<PackageManager>(fixture.Launch("UnrealTournament", 469, 469, 4));
			return *manager;
		}

		fs::path Game() const { return fixture.Game(); }

		GameFolderFixture fixture;
		std::unique_ptr<PackageManager> manager;
	};

	TEST_F(MapFolders, TheSpellingOnDiskNamesThePackage)
	{
		WritePackage(Game() / "Maps" / "dm-deck16.UNR", SmallPackage());
		PackageManager& m = Manager({ "../Maps/*.unr" });
		Package* map = m.FindMapPackage("DM-Deck16");
		EXPECT_EQ(map->GetPackageName().ToString(), "dm-deck16");
		EXPECT_EQ(map->GetPath(), (Game() / "Maps" / "dm-deck16.UNR").string());
		EXPECT_EQ(ExportName(map, 0), "Level");
	}

	TEST_F(MapFolders, TheFirstMapFolderThatHoldsTheFileWins)
	{
		WritePackage(Game() / "Maps" / "Arena.unr", SmallPackage("First"));
		WritePackage(Game() / "MoreMaps" / "Arena.unr", SmallPackage("Second"));
		WritePackage(Game() / "MoreMaps" / "Only.unr", SmallPackage("Third"));
		PackageManager& m = Manager({ "../Maps/*.unr", "../MoreMaps/*.unr" });
		EXPECT_EQ(ExportName(m.FindMapPackage("arena"), 0), "First");
		EXPECT_EQ(ExportName(m.FindMapPackage("Only"), 0), "Third");
	}

	TEST_F(MapFolders, ARelativeNameFallsBackBelowTheMapsFolder)
	{
		WritePackage(Game() / "Maps" / "Maps" / "Sub" / "Level.unr", SmallPackage());
		PackageManager& m = Manager({ "../Levels/*.unr" });
		Package* map = m.FindMapPackage("Maps/Sub/Level.unr");
		EXPECT_EQ(map->GetPackageName().ToString(), "Level");
		EXPECT_EQ(map->GetPath(), (Game() / "Maps" / "Maps" / "Sub" / "Level.unr").string());
		// Without extension, and with the other separator and another letter case.
		EXPECT_EQ(m.FindMapPackage("maps\\sub\\level")->GetPath(), (Game() / "Maps" / "Maps" / "Sub" / "Level.unr").string());
	}

	TEST_F(MapFolders, AnAbsoluteNameIsUsedWhenNoMapFolderHoldsTheFile)
	{
		qetest::ScratchFolder elsewhere("qe-maps-elsewhere");
		WritePackage(elsewhere / "Outside.unr", SmallPackage("Outside"));
		WritePackage(elsewhere / "Arena.unr", SmallPackage("Outside"));
		WritePackage(Game() / "Maps" / "Arena.unr", SmallPackage("Inside"));
		PackageManager& m = Manager({ "../Maps/*.unr" });
		EXPECT_EQ(m.FindMapPackage((elsewhere / "Outside").string())->GetPath(), (elsewhere / "Outside.unr").string());
		EXPECT_EQ(ExportName(m.FindMapPackage((elsewhere / "Arena.unr").string()), 0), "Inside");
	}

	TEST_F(MapFolders, AMissingMapListsTheFoldersLookedIn)
	{
		struct Case
		{
			std::vector<std::string> paths;
			std::vector<std::string> listed;
		};
		const Case cases[] = {
			// The fallback, the Maps folder, is one of the map folders.
			{ { "../Maps/*.unr", "../MoreMaps/*.unr" }, { "Maps", "MoreMaps" } },
			// It is neither: it comes last.
			{ { "../Levels/*.unr", "../MoreMaps/*.unr" }, { "Levels", "MoreMaps", "Maps" } },
			// A pattern of another letter case names no map folder.
			{ { "../Levels/*.UNR" }, { "Maps" } },
		};
		for (const Case& c : cases)
		{
			std::string expected = "Could not find map 'Nowhere.unr'. Looked in:";
			for (const std::string& folder : c.listed)
				expected += "\n  " + (Game() / folder).string();
			PackageManager& m = Manager(c.paths);
			std::string text = qetest::ErrorText([&] { m.FindMapPackage("Nowhere"); });
			EXPECT_TRUE(qetest::StartsWith(text, expected + "\n")) << text;
		}
	}

	class Saves : public MapFolders
	{
	};

	TEST_F(Saves, ASlotOpensItsSaveFileOrNothing)
	{
		WritePackage(Game() / "Save" / "Save0.usa", SmallPackage("Zero"));
		WritePackage(Game() / "Save" / "SAVE12.USA", SmallPackage("Twelve"));
		PackageManager& m = Manager({ "../Maps/*.unr" });

		Package* zero = m.OpenSavePackage(0);
		ASSERT_NE(zero, nullptr);
		EXPECT_EQ(zero->GetPackageName().ToString(), "Save0");
		EXPECT_EQ(ExportName(zero, 0), "Zero");
		// The spelling on disk.
		Package* twelve = m.OpenSavePackage(12);
		ASSERT_NE(twelve, nullptr);
		EXPECT_EQ(twelve->GetPath(), (Game() / "Save" / "SAVE12.USA").string());
		EXPECT_EQ(m.OpenSavePackage(3), nullptr);
		EXPECT_EQ(m.OpenSavePackage(4294967295u), nullptr);
		// A file name whose extension is not the save extension gets it.
		EXPECT_EQ(m.OpenSaveFile("Save0.bak")->GetPath(), (Game() / "Save" / "Save0.usa").string());
	}

	// Deus Ex with its save extension DXS and a save folder the test fills.
	class DeusExSaves : public ::testing::Test
	{
	protected:
		std::unique_ptr<PackageManager> Start()
		{
			fixture.Write("System/Default.ini", "[Core.System]\nSavePath=../Save\nPaths=../System/*.u\n\n[URL]\nMapExt=dx\nSaveExt=DXS\n");
			fixture.Write("System/DefUser.ini", "[Engine.Input]\nF1=\n");
			return std::make_unique<PackageManager>(fixture.Launch("DeusEx", 1112));
		}

		fs::path SaveFolder() const { return fixture.Game() / "Save"; }

		GameFolderFixture fixture;
	};

	TEST_F(DeusExSaves, EverySaveFolderWithItsInformationFileIsOpened)
	{
		WritePackage(SaveFolder() / "Save0003" / "SaveInfo.DXS", SaveInfoPackage());
		WritePackage(SaveFolder() / "QuickSave" / "saveinfo.dxs", SaveInfoPackage());
		fs::create_directories(SaveFolder() / "Save0004");
		// Neither a folder nor a link stands for the file.
		fs::create_directories(SaveFolder() / "Save0005" / "SaveInfo.DXS");
		WritePackage(SaveFolder() / "Elsewhere" / "Info.DXS", SaveInfoPackage());
		fs::create_directories(SaveFolder() / "Save0006");
		fs::create_symlink(SaveFolder() / "Elsewhere" / "Info.DXS", SaveFolder() / "Save0006" / "SaveInfo.DXS");
		// A file beside the folders is no save.
		WritePackage(SaveFolder() / "SaveInfo.DXS", SaveInfoPackage());

		std::unique_ptr<PackageManager> manager = Start();
		EXPECT_EQ(manager->saveInfoPackages.size(), 2u);
		for (const char* name : { "Save0003", "save0003", "QUICKSAVE" })
		{
			SCOPED_TRACE(name);
			Package* info = manager->FindSaveInfoPackage(name);
			ASSERT_NE(info, nullptr);
			ASSERT_EQ(info->exports.Count, 1u);
			EXPECT_EQ(ExportName(info, 0), "MyDeusExSaveInfo");
			EXPECT_EQ(info->GetName(info->GetImport(info->exports[0].ClassRef)->ObjectName).ToString(), "DeusExSaveInfo");
		}
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0003")->GetPackageName().ToString(), "Save0003");
		for (const char* name : { "Save0004", "Save0005", "Save0006", "Elsewhere", "Save0007" })
			EXPECT_EQ(manager->FindSaveInfoPackage(name), nullptr) << name;
	}

	// A save made during the run enters its folder again: the package read
	// before is replaced by one of the file written, a folder in another
	// letter case is found, and a folder without the file leaves the table.
	TEST_F(DeusExSaves, ASaveRefreshesItsFolderInTheTable)
	{
		WritePackage(SaveFolder() / "Save0003" / "SaveInfo.DXS", SaveInfoPackage());
		std::unique_ptr<PackageManager> manager = Start();
		Package* before = manager->FindSaveInfoPackage("Save0003");
		ASSERT_NE(before, nullptr);

		manager->RefreshSaveInfo("Save0003");
		Package* after = manager->FindSaveInfoPackage("Save0003");
		ASSERT_NE(after, nullptr);
		EXPECT_NE(after, before);
		EXPECT_EQ(after->GetPath(), (SaveFolder() / "Save0003" / "SaveInfo.DXS").string());

		WritePackage(SaveFolder() / "save0009" / "saveinfo.dxs", SaveInfoPackage());
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0009"), nullptr);
		manager->RefreshSaveInfo("Save0009");
		ASSERT_NE(manager->FindSaveInfoPackage("Save0009"), nullptr);
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0009")->GetPath(), (SaveFolder() / "save0009" / "saveinfo.dxs").string());
		EXPECT_EQ(ExportName(manager->FindSaveInfoPackage("Save0009"), 0), "MyDeusExSaveInfo");

		fs::remove(SaveFolder() / "Save0003" / "SaveInfo.DXS");
		manager->RefreshSaveInfo("Save0003");
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0003"), nullptr);
		WritePackage(SaveFolder() / "Save0004" / "SaveInfo.DXS", Bytes{ 'n', 'o', 't' });
		LogSince log;
		manager->RefreshSaveInfo("Save0004");
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0004"), nullptr);
		EXPECT_FALSE(log.Lines().empty());
		EXPECT_EQ(manager->saveInfoPackages.size(), 1u);
	}

	// What a save ended midway left is dealt with at the start, before the
	// slots are listed: a save committed and left unfinished is completed
	// (its slot listed), what an uncommitted one staged and the temporary
	// files of a lone package's save go; nothing else is touched.
	TEST_F(DeusExSaves, WhatAnEndedSaveLeftIsCompletedOrCleanedBeforeTheSlotsAreListed)
	{
		WritePackage(SaveFolder() / "Save0003" / "SaveInfo.DXS", SaveInfoPackage());
		// Committed: a new slot's staged folder that the journal names.
		WritePackage(SaveFolder() / "Save0002.qe00000000000000aa.tmp" / "SaveInfo.DXS", SaveInfoPackage());
		fixture.Write("Save/SaveCommit.journal", "QuorvelSaveCommit 1\nmove\tSave0002.qe00000000000000aa.tmp\tSave0002\nend\n");
		// Not committed: a staged folder and a staged file.
		WritePackage(SaveFolder() / "Save0007.qe00000000000000bb.tmp" / "SaveInfo.DXS", SaveInfoPackage());
		WritePackage(SaveFolder() / "Save0003" / "SaveInfo.DXS.qe00000000000000cc.tmp", SaveInfoPackage());
		// A lone package's temporary files, and files that only look alike.
		WritePackage(SaveFolder() / "Save0003" / "Level.DXS.tmp", SaveInfoPackage());
		WritePackage(SaveFolder() / "Save4.dxs.tmp", SaveInfoPackage());
		fixture.Write("Save/Save0003/Notes.txt.tmp", "kept");
		fixture.Write("Save/Save0003/DXS.tmp", "kept");
		fs::create_directories(SaveFolder() / "Folder.DXS.tmp");

		std::unique_ptr<PackageManager> manager = Start();
		std::vector<std::string> left;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SaveFolder()))
			left.push_back(entry.path().lexically_relative(SaveFolder()).string());
		std::sort(left.begin(), left.end());
		EXPECT_EQ(left, (std::vector<std::string>{ "Folder.DXS.tmp", "Save0002", "Save0002/SaveInfo.DXS", "Save0003", "Save0003/DXS.tmp",
							"Save0003/Notes.txt.tmp", "Save0003/SaveInfo.DXS" }));
		EXPECT_EQ(manager->saveInfoPackages.size(), 2u);
		EXPECT_NE(manager->FindSaveInfoPackage("Save0002"), nullptr);
		EXPECT_NE(manager->FindSaveInfoPackage("Save0003"), nullptr);
	}

	TEST_F(DeusExSaves, AMissingSaveFolderGivesNoSaves)
	{
		fs::remove_all(SaveFolder());
		std::unique_ptr<PackageManager> manager;
		ASSERT_NO_THROW(manager = Start());
		EXPECT_TRUE(manager->saveInfoPackages.empty());
		EXPECT_EQ(manager->OpenSavePackage(0), nullptr);
	}

	TEST_F(DeusExSaves, AnInformationFileThatCannotBeReadIsLoggedAndSkipped)
	{
		WritePackage(SaveFolder() / "Save0001" / "SaveInfo.DXS", SaveInfoPackage());
		WritePackage(SaveFolder() / "Save0002" / "SaveInfo.DXS", Bytes{ 'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e' });
		Bytes truncated = SaveInfoPackage();
		truncated.resize(20);
		WritePackage(SaveFolder() / "Save0003" / "SaveInfo.DXS", truncated);
		fs::path unreadable = SaveFolder() / "Save0004" / "SaveInfo.DXS";
		WritePackage(unreadable, SaveInfoPackage());
		fs::permissions(unreadable, fs::perms::none);

		LogSince log;
		std::unique_ptr<PackageManager> manager;
		ASSERT_NO_THROW(manager = Start());
		EXPECT_NE(manager->FindSaveInfoPackage("Save0001"), nullptr);
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0002"), nullptr);
		EXPECT_EQ(manager->FindSaveInfoPackage("Save0003"), nullptr);

		std::vector<std::string> lines = log.Lines();
		auto logged = [&](const std::string& folder) {
			std::string prefix = "Skipped the save information " + (SaveFolder() / folder / "SaveInfo.DXS").string() + ": ";
			for (const std::string& line : lines)
			{
				if (qetest::StartsWith(line, prefix))
					return line.substr(prefix.size());
			}
			return std::string("(not logged)");
		};
		EXPECT_EQ(logged("Save0002"), "Not an unreal package file: Save0002 (" + (SaveFolder() / "Save0002" / "SaveInfo.DXS").string() + ")");
		EXPECT_NE(logged("Save0003"), "(not logged)");
		// Root reads what it likes: the unreadable file then opens.
		if (manager->FindSaveInfoPackage("Save0004") == nullptr)
		{
			EXPECT_EQ(logged("Save0004"), "Could not open " + unreadable.string());
		}
		fs::permissions(unreadable, fs::perms::owner_all);
	}
}
