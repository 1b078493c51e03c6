// ctest-labels: gamedata
// The second story title's save on an Engine over a scratch copy of the real
// game: the level's file, the persistent-actor set and the thumbnail go into
// the slot together. A save ended at each of its steps in turn (in a process
// of its own) leaves, after a restart, the old save whole or the new one
// whole; a save whose copies fill the disk fails, keeps the old save and
// tells the player.
#include "app/engine.h"
#include "core/savecommit.h"
#include "harrypotter/storysave.h"
#include "level/actors.h"
#include "level/persistentworkingfiles.h"
#include "package/packagemanager.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "logcapture.h"
#include "newprocess.h"
#include "runninggamescope.h"
#include "saveinterrupt.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The save folder the parent test keeps, which its runs save into.
	constexpr const char* FolderVariable = "QE_TEST_STORY_SAVE_FOLDER";
	constexpr const char* OldTitle = "QeOldSaveTitle";
	constexpr const char* NewTitle = "QeNewSaveTitle";

	// The files of one folder (not below it), name to content; a folder
	// shows as "<folder>".
	std::map<std::string, std::string> FilesOf(const fs::path& folder)
	{
		std::map<std::string, std::string> files;
		for (const auto& entry : fs::directory_iterator(folder))
		{
			const std::string name = entry.path().filename().string();
			files[name] = entry.is_directory() ? "<folder>" : qetest::ReadFileBytes(entry.path());
		}
		return files;
	}

	// The persistent-actor files of the old save and of the new working set.
	const std::map<std::string, std::string> OldSet = { { "Gone_pa.usa", "old gone" }, { "Hog_pa.usa", "old hog" } };
	const std::map<std::string, std::string> NewSet = { { "Hog_pa.usa", "new hog" }, { "New_pa.usa", std::string(96 * 1024, 'n') } };

	void WriteFiles(const fs::path& folder, const std::map<std::string, std::string>& files)
	{
		fs::create_directories(folder);
		for (const auto& [name, bytes] : files)
			qetest::WriteFileBytes(folder / name, bytes);
	}

	// An Engine over a scratch copy run as the second title, Entry loaded,
	// its save folder the one the parent test names when there is one.
	class StorySaveCommitReal : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto folder = qetest::UnrealTournamentFolder();
			if (!folder)
				QE_GAMEDATA_UNAVAILABLE();
			game = std::make_unique<enginetest::EngineOnScratchGame>(*folder, enginetest::EntryGameOptions());
			engine = game->engine.get();
			engine->LaunchInfo.GameExecutableName = "Game";
			second = std::make_unique<qetest::AlteredGameScope>("Game");
			if (const char* shared = std::getenv(FolderVariable))
				engine->Packages->saveFolder = shared;
			engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
			ASSERT_NE(engine->LevelInfo, nullptr);
			saves = engine->Packages->saveFolder;
		}

		void TearDown() override
		{
			if (game)
				game->engine.reset();
			second.reset();
			game.reset();
		}

		// The level's title (which the level's file carries) and the level's
		// thumbnail that a save copies.
		void PrepareSave(const char* title, const std::string& picture)
		{
			engine->LevelInfo->SetStringPropertyByName(NameString("Title"), title);
			const fs::path thumbnails = engine->Packages->systemFolder / "Thumbnails";
			fs::create_directories(thumbnails);
			qetest::WriteFileBytes(thumbnails / (engine->LevelInfo->LevelEnterText() + ".bmp"), picture);
		}

		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		std::unique_ptr<qetest::AlteredGameScope> second;
		Engine* engine = nullptr;
		fs::path saves;
	};
}

// One save of the new working set, run by the test below in a process of its
// own and ended at the step it names.
TEST_F(StorySaveCommitReal, DISABLED_OneSaveForTheStepTest)
{
	ASSERT_NE(std::getenv(FolderVariable), nullptr) << "run by StorySaveCommitReal.ASaveEndedAtAnyStepIsOldOrNewAfterARestart";
	PrepareSave(NewTitle, "new picture");
	ASSERT_TRUE(qetest::EndAtStepFromEnvironment());
	StorySave::SaveGame(0, "");
	EXPECT_TRUE(engine->PendingPlayerMessages.empty()) << engine->PendingPlayerMessages.front();
}

TEST_F(StorySaveCommitReal, ASaveEndedAtAnyStepIsOldOrNewAfterARestart)
{
	// The old save: its level, its set of persistent actors and its picture.
	WriteFiles(saves / "cache", OldSet);
	PrepareSave(OldTitle, "old picture");
	StorySave::SaveGame(0, "");
	ASSERT_TRUE(engine->PendingPlayerMessages.empty()) << engine->PendingPlayerMessages.front();
	const std::map<std::string, std::string> oldSave = FilesOf(saves);
	const std::string oldLevel = oldSave.count("Save0.usa") ? oldSave.at("Save0.usa") : std::string();
	ASSERT_NE(oldLevel.find(OldTitle), std::string::npos);
	ASSERT_EQ(oldSave.size(), 5u) << ::testing::PrintToString(oldSave);
	const qetest::ScratchFolder kept("qe-story-old-save");
	fs::copy(saves, kept / "save", fs::copy_options::recursive);

	// The game played on: the working set changed, one map's file dropped.
	auto playOn = [&] {
		fs::remove_all(saves);
		fs::copy(kept / "save", saves, fs::copy_options::recursive);
		fs::remove_all(saves / "cache");
		WriteFiles(saves / "cache", NewSet);
	};
	playOn();

	setenv(FolderVariable, saves.c_str(), 1);
	int oldCount = 0;
	int newCount = 0;
	std::vector<std::string> newLevels;
	const int steps = qetest::EndSaveAtEveryStep("StorySaveCommitReal.DISABLED_OneSaveForTheStepTest", [&](int step, bool completed) {
		SCOPED_TRACE("ended at step " + std::to_string(step));
		// The restart: the game's start makes the working set the committed one.
		PersistentActors::ResetWorkingFiles(*engine->Packages);
		std::map<std::string, std::string> files = FilesOf(saves);
		const std::map<std::string, std::string> cache = FilesOf(saves / "cache");
		const std::string level = files.count("Save0.usa") ? files.at("Save0.usa") : std::string();
		const std::string picture = files.count("Save0.bmp") ? files.at("Save0.bmp") : std::string();
		std::map<std::string, std::string> set;
		for (const fs::path& file : PersistentActors::ListWorkingFiles(saves))
			set[file.filename().string()] = files.at(file.filename().string());
		const bool whole = files.size() == 3 + set.size() && files.count("cache") && cache == set;
		if (whole && level == oldLevel && set == OldSet && picture == "old picture")
			oldCount++;
		else if (whole && level.find(NewTitle) != std::string::npos && set == NewSet && picture == "new picture")
		{
			newCount++;
			newLevels.push_back(level);
		}
		else
		{
			for (auto& [name, bytes] : files)
				bytes = bytes.size() > 40 ? std::to_string(bytes.size()) + " bytes" : bytes;
			ADD_FAILURE() << "neither save whole: " << ::testing::PrintToString(files);
		}
		EXPECT_TRUE(!completed || newCount > 0) << "the last run saves whole";
		playOn();
	});
	unsetenv(FolderVariable);
	std::printf("The save took %d steps: %d ended with the old save, %d with the new one\n", steps, oldCount, newCount);
	// Each step ended once: the level's file, three staged copies, the
	// journal and four moves and a removal at least.
	EXPECT_GE(steps, 10);
	EXPECT_EQ(oldCount + newCount, steps + 1);
	EXPECT_GE(oldCount, 5);
	EXPECT_GE(newCount, 2);
	// The new level's file of a run ended after the commit point is the one a
	// whole run writes.
	for (const std::string& level : newLevels)
		EXPECT_EQ(level.size(), newLevels.back().size());
}

namespace
{
	constexpr const char* FullDiskVariable = "QE_TEST_STORY_SAVE_FULL_DISK";
}

// A save whose files may not pass 64 KiB, as on a disk that fills: the run of
// the test below, in a process of its own so that the limit is its alone.
TEST_F(StorySaveCommitReal, DISABLED_ASaveOnAFullDisk)
{
	ASSERT_NE(std::getenv(FullDiskVariable), nullptr) << "run by StorySaveCommitReal.ACopyThatFillsTheDiskFailsTheSave";
	PrepareSave(NewTitle, "new picture");
	signal(SIGXFSZ, SIG_IGN);
	rlimit limit{ 64 * 1024, 64 * 1024 };
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
	std::vector<std::string> lines = qetest::LoggedDuring([&] { StorySave::SaveGame(0, ""); });
	ASSERT_EQ(engine->PendingPlayerMessages.size(), 1u);
	const std::string told = engine->PendingPlayerMessages[0];
	const std::string reason = "Could not write " + (saves / "New_pa.usa").string() + ": File too large";
	EXPECT_EQ(told, "Could not save game: " + reason);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not save the game in " + saves.string() + ": " + reason), lines.end())
		<< ::testing::PrintToString(lines);
	qetest::WriteFileBytes(std::getenv(FullDiskVariable), told);
}

TEST_F(StorySaveCommitReal, ACopyThatFillsTheDiskFailsTheSave)
{
	WriteFiles(saves / "cache", OldSet);
	PrepareSave(OldTitle, "old picture");
	StorySave::SaveGame(0, "");
	ASSERT_TRUE(engine->PendingPlayerMessages.empty()) << engine->PendingPlayerMessages.front();
	const std::map<std::string, std::string> oldSave = FilesOf(saves);
	ASSERT_LT(oldSave.at("Save0.usa").size(), 64u * 1024) << "the level's file itself fits under the limit";
	fs::remove_all(saves / "cache");
	WriteFiles(saves / "cache", NewSet);

	const qetest::ScratchFolder out("qe-story-full-disk");
	setenv(FolderVariable, saves.c_str(), 1);
	const int status = qetest::RunTestInNewProcess("StorySaveCommitReal.DISABLED_ASaveOnAFullDisk", FullDiskVariable, (out / "told").string());
	unsetenv(FolderVariable);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(qetest::ReadFileBytes(out / "told"), "Could not save game: Could not write " + (saves / "New_pa.usa").string() + ": File too large");

	// The old save byte for byte: its level, its set, its picture; nothing
	// staged is left, and the working set is the one the game played.
	std::map<std::string, std::string> after = FilesOf(saves);
	EXPECT_EQ(after.at("cache"), "<folder>");
	EXPECT_EQ(FilesOf(saves / "cache"), NewSet);
	EXPECT_TRUE(after == oldSave) << "the old save changed";
}
