// ctest-labels: gamedata
// A save ended at each of its steps in turn, as a crash, a kill or a power cut
// ends it, on a scratch copy of the real game: each save runs in a process of
// its own that ends itself at the step, and a new process then starts over the
// same save folder and loads the slot as the game loads it. The slot is the
// old save whole or the new one whole every time (a new slot: whole or not
// there), and the last run saves whole. A trace of a slot's save shows each
// file flushed before it takes its place and its folder flushed after.

#include "app/engine.h"
#include "core/diskflush.h"
#include "core/savecommit.h"
#include "deusex/deusexclasses.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "logcapture.h"
#include "saveinterrupt.h"
#include "savesgame.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using savestest::PlayDeusExWithSaveInfoFixture;
	using savestest::SavesGame;

	// What the parent tells the runs it starts.
	constexpr const char* FolderVariable = "QE_SAVESTEP_FOLDER";  // the save folder
	constexpr const char* SlotVariable = "QE_SAVESTEP_SLOT";      // the slot saved
	constexpr const char* GameVariable = "QE_SAVESTEP_GAME";      // "deusex" or "ut"
	constexpr const char* ResultVariable = "QE_SAVESTEP_RESULT";  // a restart's findings
	constexpr const char* RestartVariable = "QE_SAVESTEP_RESTART"; // set in a restart

	std::string Environment(const char* name)
	{
		const char* value = std::getenv(name);
		return value ? value : "";
	}

	// The text of the first of the descriptions that the file holds, or
	// "none". (The fixture's save-information class is not one a package can
	// import, so the file's bytes are searched.)
	std::string DescriptionIn(const fs::path& file)
	{
		const std::string bytes = qetest::ReadFileBytes(file);
		for (const char* description : { "New save", "Old save" })
		{
			if (bytes.find(description) != std::string::npos)
				return description;
		}
		return "none";
	}

	// Every entry below the folder, sorted.
	std::vector<std::string> Tree(const fs::path& folder)
	{
		std::vector<std::string> names;
		std::error_code ec;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ec))
			names.push_back(entry.path().lexically_relative(folder).string());
		std::sort(names.begin(), names.end());
		return names;
	}

	void CopyFolder(const fs::path& from, const fs::path& to)
	{
		fs::remove_all(to);
		fs::copy(from, to, fs::copy_options::recursive);
	}

	// The engine of a run: Entry with a player, and for Deus Ex the save
	// information fixture; its save folder the parent's.
	struct RunGame
	{
		RunGame(const fs::path& realFolder, bool deusEx, const fs::path& saveFolder) : game(realFolder)
		{
			Engine& engine = *game.engine;
			engine.LoginPlayer();
			EXPECT_NE(engine.Viewport->Actor(), nullptr);
			if (deusEx)
			{
				EXPECT_NE(PlayDeusExWithSaveInfoFixture(engine), nullptr);
			}
			engine.Packages->saveFolder = saveFolder;
		}
		SavesGame game;
	};
}

// One run that the parent tests start, over the parent's save folder: with
// the restart variable, a start after the save was ended (the save folder
// recovered as the start-up does, the slot listed and loaded as the game
// does, what it found written to the result file); without it, the new save,
// ended at the step the parent names.
TEST(SaveCommitsReal, DISABLED_OneRunForTheStepTest)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	const fs::path saveFolder = Environment(FolderVariable);
	ASSERT_FALSE(saveFolder.empty());
	const int32_t slot = std::atoi(Environment(SlotVariable).c_str());
	const bool deusEx = Environment(GameVariable) == "deusex";
	RunGame run(realFolder, deusEx, saveFolder);
	ASSERT_FALSE(::testing::Test::HasFailure());
	Engine& engine = *run.game.engine;

	if (!Environment(RestartVariable).empty())
	{
		// The start-up: what an ended save left is completed or cleaned,
		// then the slots are listed. The user ini lists the old save's map:
		// the ended run never wrote its own.
		engine.Packages->RecoverSaveFolder();
		if (!deusEx)
			engine.Packages->SetIniValue("User", "SaveGame", NameString("MapName" + std::to_string(slot)), "Entry");
		std::string listed = "absent";
		std::string loaded = "absent";
		std::string map;
		if (deusEx)
		{
			const std::string slotName = "Save000" + std::to_string(slot);
			engine.Packages->RefreshSaveInfo(slotName);
			if (Package* info = engine.Packages->FindSaveInfoPackage(NameString(slotName)))
				listed = DescriptionIn(info->GetPath());
		}
		if (engine.LoadSavedMap(URL("?load=" + std::to_string(slot))))
		{
			loaded = engine.LevelInfo->Title();
			map = engine.LevelInfo->LevelURL.Map;
		}
		qetest::WriteFileBytes(Environment(ResultVariable), listed + "\n" + loaded + "\n" + map + "\n");
		return;
	}

	if (!deusEx)
	{
		// The new save is made on the old one's level, loaded from its slot,
		// as the map of another name.
		ASSERT_TRUE(engine.LoadSavedMap(URL("?load=" + std::to_string(slot))));
		engine.LevelInfo->LevelURL.Map = "DeckTwo";
	}
	engine.LevelInfo->Title() = "New save";
	ASSERT_TRUE(qetest::EndAtStepFromEnvironment());
	engine.SaveGame(slot, "New save");
	// The save's steps alone are counted: the engine's end writes its log.
	DiskFlush::SetStepWatcher(nullptr);
}

namespace
{
	// What a restart found: the description the slot is listed with (Deus
	// Ex), the title of the level it loaded and the map name the load gave
	// it; "absent" where there was none.
	struct Found
	{
		std::string Listed;
		std::string Loaded;
		std::string Map;
	};

	Found Restart(const fs::path& result)
	{
		fs::remove(result);
		const int status = qetest::RunTestInNewProcess("SaveCommitsReal.DISABLED_OneRunForTheStepTest", RestartVariable, "1");
		EXPECT_EQ(status, 0) << "the restart's run failed";
		Found found;
		const std::string text = fs::exists(result) ? qetest::ReadFileBytes(result) : std::string();
		std::vector<std::string> lines;
		size_t start = 0;
		while (start < text.size())
		{
			const size_t end = text.find('\n', start);
			lines.push_back(text.substr(start, end - start));
			start = end == std::string::npos ? text.size() : end + 1;
		}
		EXPECT_EQ(lines.size(), 3u) << text;
		if (lines.size() == 3)
			found = { lines[0], lines[1], lines[2] };
		return found;
	}

	struct Tally
	{
		int steps = 0;
		int old = 0;
		int fresh = 0;
		int absent = 0;
	};

	// The save of the step runs ended at every step over the old save
	// folder, each followed by a restart that judges the slot.
	Tally EndAtEveryStep(const fs::path& saveFolder, const fs::path& oldFolder, const fs::path& result, bool deusEx, int32_t slot,
		const std::function<void(const Found& found, Tally& tally)>& judge)
	{
		setenv(FolderVariable, saveFolder.c_str(), 1);
		setenv(SlotVariable, std::to_string(slot).c_str(), 1);
		setenv(GameVariable, deusEx ? "deusex" : "ut", 1);
		setenv(ResultVariable, result.c_str(), 1);
		Tally tally;
		CopyFolder(oldFolder, saveFolder);
		tally.steps = qetest::EndSaveAtEveryStep("SaveCommitsReal.DISABLED_OneRunForTheStepTest", [&](int step, bool completed) {
			SCOPED_TRACE("ended at step " + std::to_string(step) + (completed ? " (completed)" : ""));
			const Found found = Restart(result);
			judge(found, tally);
			// Nothing the save staged is left, nor its journal.
			for (const std::string& name : Tree(saveFolder))
			{
				EXPECT_FALSE(SaveCommit::IsStagedName(fs::path(name).filename().string())) << name;
				EXPECT_NE(fs::path(name).filename(), SaveCommit::JournalName);
			}
			if (completed)
			{
				EXPECT_EQ(found.Loaded, "New save") << "the last run saves whole";
			}
			CopyFolder(oldFolder, saveFolder);
		});
		for (const char* name : { FolderVariable, SlotVariable, GameVariable, ResultVariable })
			unsetenv(name);
		return tally;
	}
}

// A Deus Ex slot that holds a save (its level under another map's name, which
// the new save drops), and a new slot: after a restart the slot is listed
// with the description of the save it loads, the old one or the new one.
TEST(SaveCommitsReal, ADeusExSlotEndedAtEveryStepIsOldOrNewAfterARestart)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchFolder scratch;
	const fs::path saveFolder = scratch / "Save";
	const fs::path oldFolder = scratch / "OldSave";
	{
		RunGame run(realFolder, true, saveFolder);
		ASSERT_FALSE(::testing::Test::HasFailure());
		Engine& engine = *run.game.engine;
		engine.LevelInfo->Title() = "Old save";
		engine.SaveGame(3, "Old save");
	}
	// The slot's level as a map of another name left it.
	fs::rename(saveFolder / "Save0003" / "Entry.usa", saveFolder / "Save0003" / "DeckTwo.usa");
	ASSERT_EQ(Tree(saveFolder), (std::vector<std::string>{ "Save0003", "Save0003/DeckTwo.usa", "Save0003/SaveInfo.usa" }));
	CopyFolder(saveFolder, oldFolder);
	const std::vector<std::string> newTree = { "Save0003", "Save0003/Entry.usa", "Save0003/SaveInfo.usa" };

	const Tally held = EndAtEveryStep(saveFolder, oldFolder, scratch / "result", true, 3, [&](const Found& found, Tally& tally) {
		EXPECT_EQ(found.Listed, found.Loaded) << "the slot is listed as one save and loads another";
		const std::vector<std::string> tree = Tree(saveFolder);
		if (found.Loaded == "Old save")
		{
			tally.old++;
			EXPECT_EQ(tree, (std::vector<std::string>{ "Save0003", "Save0003/DeckTwo.usa", "Save0003/SaveInfo.usa" }));
			EXPECT_TRUE(qetest::ReadFileBytes(saveFolder / "Save0003" / "DeckTwo.usa") == qetest::ReadFileBytes(oldFolder / "Save0003" / "DeckTwo.usa"));
		}
		else if (found.Loaded == "New save")
		{
			tally.fresh++;
			EXPECT_EQ(tree, newTree) << "the slot holds one level";
		}
		else
			ADD_FAILURE() << "the slot loads " << found.Loaded << ", listed as " << found.Listed;
	});
	std::printf("A held Deus Ex slot's save has %d steps: ended at each, %d restarts found the old save, %d the new one\n", held.steps, held.old, held.fresh);
	EXPECT_GE(held.steps, 5);
	EXPECT_GE(held.old, 3);
	EXPECT_GE(held.fresh, 2);

	// A new slot: whole or not there.
	const Tally added = EndAtEveryStep(saveFolder, oldFolder, scratch / "result", true, 5, [&](const Found& found, Tally& tally) {
		EXPECT_EQ(found.Listed, found.Loaded);
		const std::vector<std::string> tree = Tree(saveFolder / "Save0005");
		if (found.Loaded == "absent")
		{
			tally.absent++;
			EXPECT_FALSE(fs::exists(saveFolder / "Save0005"));
		}
		else if (found.Loaded == "New save")
		{
			tally.fresh++;
			EXPECT_EQ(tree, (std::vector<std::string>{ "Entry.usa", "SaveInfo.usa" }));
		}
		else
			ADD_FAILURE() << "the new slot loads " << found.Loaded;
		// The slot beside it is untouched.
		EXPECT_TRUE(qetest::ReadFileBytes(saveFolder / "Save0003" / "SaveInfo.usa") == qetest::ReadFileBytes(oldFolder / "Save0003" / "SaveInfo.usa"));
	});
	std::printf("A new Deus Ex slot's save has %d steps: ended at each, %d restarts found no slot, %d the new one\n", added.steps, added.absent, added.fresh);
	EXPECT_GE(added.steps, 5);
	EXPECT_GE(added.absent, 3);
	EXPECT_GE(added.fresh, 1);
}

// Another game's save: after a restart the slot loads its level with the map
// name of the same save, the old one or the new one, whatever the user ini
// that the ended run could not write lists for it.
TEST(SaveCommitsReal, AGamesSaveEndedAtEveryStepLoadsWithItsOwnMapName)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchFolder scratch;
	const fs::path saveFolder = scratch / "Save";
	const fs::path oldFolder = scratch / "OldSave";
	{
		RunGame run(realFolder, false, saveFolder);
		ASSERT_FALSE(::testing::Test::HasFailure());
		Engine& engine = *run.game.engine;
		engine.LevelInfo->Title() = "Old save";
		engine.SaveGame(2, "");
	}
	ASSERT_EQ(Tree(saveFolder), (std::vector<std::string>{ "Save2.usa" }));
	CopyFolder(saveFolder, oldFolder);

	const Tally tally = EndAtEveryStep(saveFolder, oldFolder, scratch / "result", false, 2, [&](const Found& found, Tally& t) {
		EXPECT_EQ(Tree(saveFolder), (std::vector<std::string>{ "Save2.usa" }));
		if (found.Loaded == "Old save")
		{
			t.old++;
			EXPECT_EQ(found.Map, "Entry");
		}
		else if (found.Loaded == "New save")
		{
			t.fresh++;
			EXPECT_EQ(found.Map, "DeckTwo") << "the new save loads with the old save's map name";
		}
		else
			ADD_FAILURE() << "the slot loads " << found.Loaded;
	});
	std::printf("A game's save has %d steps: ended at each, %d restarts found the old save, %d the new one\n", tally.steps, tally.old, tally.fresh);
	EXPECT_GE(tally.steps, 3);
	EXPECT_GE(tally.old, 2);
	EXPECT_GE(tally.fresh, 1);
}

namespace
{
	struct TracedStep
	{
		std::string Step;
		std::string Path;
	};

	std::vector<TracedStep>& Trace()
	{
		static std::vector<TracedStep> steps;
		return steps;
	}

	void TraceStep(const char* step, const std::string& path)
	{
		Trace().push_back({ step, path });
	}

	bool IsBeside(const std::string& staged, const std::string& target)
	{
		return staged.starts_with(target + ".qe") && SaveCommit::IsStagedName(fs::path(staged).filename().string());
	}
}

// Every rename that puts a file or a new slot's folder in place follows the
// flush of what it moves (a staged file, a staged folder), and is followed by
// the flush of the folder it is in; every file made (those inside a staged
// folder too) is flushed before the first rename, the journal's.
TEST(SaveCommitsReal, ASlotsSaveFlushesEachFileBeforeItsRenameAndItsFolderAfter)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchFolder scratch;
	const fs::path saveFolder = scratch / "Save";
	RunGame run(realFolder, true, saveFolder);
	ASSERT_FALSE(::testing::Test::HasFailure());
	Engine& engine = *run.game.engine;
	engine.SaveGame(3, "Old save");

	for (const int32_t slot : { 3, 4 })
	{
		SCOPED_TRACE(slot == 3 ? "a held slot" : "a new slot");
		Trace().clear();
		DiskFlush::SetStepWatcher(&TraceStep);
		engine.SaveGame(slot, "New save");
		DiskFlush::SetStepWatcher(nullptr);
		const std::vector<TracedStep> steps = Trace();

		int renames = 0;
		size_t firstRename = steps.size();
		for (size_t i = 0; i < steps.size(); i++)
		{
			if (steps[i].Step != "rename")
				continue;
			firstRename = std::min(firstRename, i);
			renames++;
			const std::string& target = steps[i].Path;
			SCOPED_TRACE("the rename of " + target);
			const bool flushedBefore = std::any_of(steps.begin(), steps.begin() + ptrdiff_t(i), [&](const TracedStep& s) {
				return (s.Step == "flush" || s.Step == "flushfolder") && IsBeside(s.Path, target);
			});
			EXPECT_TRUE(flushedBefore);
			const bool folderAfter = std::any_of(steps.begin() + ptrdiff_t(i) + 1, steps.end(), [&](const TracedStep& s) {
				return s.Step == "flushfolder" && s.Path == DiskFlush::FolderOf(target);
			});
			EXPECT_TRUE(folderAfter);
		}
		// The journal, the level and the save information (a new slot: its
		// folder, with both inside).
		EXPECT_EQ(renames, slot == 3 ? 3 : 2);
		for (size_t i = 0; i < firstRename; i++)
		{
			// A name claimed for a staged folder is made a folder.
			if (steps[i].Step != "create" || std::any_of(steps.begin() + ptrdiff_t(i) + 1, steps.begin() + ptrdiff_t(firstRename),
												  [&](const TracedStep& s) { return s.Step == "unlink" && s.Path == steps[i].Path; }))
				continue;
			SCOPED_TRACE("the file made at " + steps[i].Path);
			EXPECT_TRUE(std::any_of(steps.begin() + ptrdiff_t(i) + 1, steps.begin() + ptrdiff_t(firstRename),
				[&](const TracedStep& s) { return s.Step == "flush" && s.Path == steps[i].Path; }));
		}
		EXPECT_EQ(DescriptionIn(saveFolder / ("Save000" + std::to_string(slot)) / "SaveInfo.usa"), "New save");
	}
}
