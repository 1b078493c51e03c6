/*
 * Builds small save folders on disk, runs SaveCommit over them and compares the whole resulting
 * tree with one of two known states, the old save or the new one. Files are staged or marked for
 * removal first, and Commit then puts them in place through a journal; Recover settles what an
 * interrupted run left behind. Saves are broken off by leaving scope, by conflicting folders, by
 * ending a child run at a chosen step and by a file size limit in a forked child. Two further
 * tests record the disk steps through a watcher, in a list they share and clear before use, to
 * check the order of flushes and renames.
 */
#include "core/diskflush.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/savecommit.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "saveinterrupt.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{
	void WriteRaw(const fs::path& path, const std::string& bytes)
	{
		std::ofstream f(path, std::ios::binary);
		f.write(bytes.data(), std::streamsize(bytes.size()));
	}

	// A file that cannot be opened reads as an empty string, so a missing file and an empty one
	// look alike here. The callers that need to tell them apart compare the tree as well.
	std::string ReadRaw(const fs::path& path)
	{
		std::ifstream f(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}

	// Every entry below the folder, "name" or "folder/name", sorted.
	std::vector<std::string> Tree(const fs::path& folder)
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::recursive_directory_iterator(folder))
			names.push_back(fs::relative(entry.path(), folder).string());
		// Directory iteration has no fixed order, and the results are compared with lists written
		// out in sorted order.
		std::sort(names.begin(), names.end());
		return names;
	}

	// The old save: a level, its information and a file the new save drops;
	// the new one changes the first two, drops the third and adds a slot
	// folder with two files.
	void MakeOldSave(const fs::path& root)
	{
		fs::create_directories(root);
		WriteRaw(root / "Save1.usa", "old level");
		WriteRaw(root / "Info.usa", "old info");
		WriteRaw(root / "Dropped_PA.usa", "old actors");
	}

	// The folder must hold the old save beforehand. Slot1 does not exist at that point, so this
	// covers a staged new folder as well as replaced and removed files. The last argument is the
	// byte count of the text, so "new level" goes with 9, and it has to change along with the
	// text.
	void MakeNewSave(const fs::path& root)
	{
		SaveCommit save(root.string());
		save.StageBytes((root / "Save1.usa").string(), "new level", 9);
		save.StageBytes((root / "Info.usa").string(), "new info", 8);
		save.Remove((root / "Dropped_PA.usa").string());
		save.StageBytes((root / "Slot1" / "Save0.usa").string(), "slot level", 10);
		save.StageBytes((root / "Slot1" / "Save0.bmp").string(), "slot picture", 12);
		save.Commit();
	}

	// Both lists are in the order Tree sorts in and must follow any change to MakeOldSave or
	// MakeNewSave.
	const std::vector<std::string> OldTree = { "Dropped_PA.usa", "Info.usa", "Save1.usa" };
	const std::vector<std::string> NewTree = { "Info.usa", "Save1.usa", "Slot1", "Slot1/Save0.bmp", "Slot1/Save0.usa" };

	// Comparing the full tree also rules out leftovers: a journal or a staged file beside the
	// right contents makes this false.
	bool IsOldSave(const fs::path& root)
	{
		return Tree(root) == OldTree && ReadRaw(root / "Save1.usa") == "old level" && ReadRaw(root / "Info.usa") == "old info" &&
			ReadRaw(root / "Dropped_PA.usa") == "old actors";
	}

	bool IsNewSave(const fs::path& root)
	{
		return Tree(root) == NewTree && ReadRaw(root / "Save1.usa") == "new level" && ReadRaw(root / "Info.usa") == "new info" &&
			ReadRaw(root / "Slot1" / "Save0.usa") == "slot level" && ReadRaw(root / "Slot1" / "Save0.bmp") == "slot picture";
	}

	// The parent test hands its save folder to the child run through this environment variable.
	constexpr const char* FolderVariable = "QE_SAVECOMMIT_FOLDER";
}

TEST(SaveCommit, PutsEveryFileInPlaceAndLeavesNothingElse)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	MakeNewSave(root);
	EXPECT_TRUE(IsNewSave(root)) << ::testing::PrintToString(Tree(root));

	// A second save over the first replaces what it names and keeps the rest.
	SaveCommit again(root.string());
	// Slot1 is already in place by now, so this stages one file into an existing folder, and the
	// picture beside it has to survive.
	again.StageBytes((root / "Slot1" / "Save0.usa").string(), "second", 6);
	again.Commit();
	EXPECT_EQ(ReadRaw(root / "Slot1" / "Save0.usa"), "second");
	EXPECT_EQ(ReadRaw(root / "Slot1" / "Save0.bmp"), "slot picture");
	EXPECT_EQ(Tree(root), NewTree);
}

TEST(SaveCommit, ASaveNotCommittedLeavesTheOldOneWhole)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	{
		// The inner scope destroys the save without a Commit before the tree is checked, so
		// whatever was staged must be gone by then.
		SaveCommit save(root.string());
		save.StageBytes((root / "Save1.usa").string(), "new level", 9);
		save.StageBytes((root / "Slot1" / "Save0.usa").string(), "slot level", 10);
		save.Remove((root / "Dropped_PA.usa").string());
	}
	EXPECT_TRUE(IsOldSave(root)) << ::testing::PrintToString(Tree(root));
}

TEST(SaveCommit, WhatCouldNotBeUndoneIsRefusedBeforeAnythingMoves)
{
	struct Case
	{
		const char* name;
		std::function<void(const fs::path& root, SaveCommit& save)> stage;
		const char* error;
	};
	const std::vector<Case> cases = {
		{ "a folder in a staged file's place", [](const fs::path& root, SaveCommit& save) {
			 // A valid change is staged ahead of the conflicting one in each case. If Commit moved
			 // files before checking them all, Save1.usa would no longer read "old level"
			 // afterwards.
			 save.StageBytes((root / "Save1.usa").string(), "x", 1);
			 save.StageBytes((root / "Info.usa").string(), "y", 1);
			 // The file has to go first, since a folder cannot be created over it. The conflict
			 // arises after staging, so only Commit can notice it.
			 fs::remove(root / "Info.usa");
			 fs::create_directories(root / "Info.usa" / "inner");
		 },
			"a folder is in its place" },
		{ "a folder with files in a new folder's place", [](const fs::path& root, SaveCommit& save) {
			 // Slot1 is staged as a new folder here and only then appears on disk with a file of
			 // its own, which must not be overwritten or merged.
			 save.StageBytes((root / "Save1.usa").string(), "x", 1);
			 save.StageBytes((root / "Slot1" / "Save0.usa").string(), "y", 1);
			 fs::create_directories(root / "Slot1");
			 WriteRaw(root / "Slot1" / "Other", "other");
		 },
			"something else took its place" },
		{ "a folder to remove", [](const fs::path& root, SaveCommit& save) {
			 save.StageBytes((root / "Save1.usa").string(), "x", 1);
			 fs::create_directories(root / "Gone");
			 save.Remove((root / "Gone").string());
		 },
			"it is a folder" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		qetest::ScratchFolder scratch;
		const fs::path root = scratch / "saves";
		MakeOldSave(root);
		{
			SaveCommit save(root.string());
			c.stage(root, save);
			EXPECT_NE(qetest::ErrorMessage([&] { save.Commit(); }).find(c.error), std::string::npos);
		}
		EXPECT_EQ(ReadRaw(root / "Save1.usa"), "old level");
		EXPECT_FALSE(fs::exists(root / SaveCommit::JournalName));
		// The whole old tree cannot be expected here, because the cases themselves add folders or
		// replace Info.usa. Only names that staging would have left are looked for.
		for (const std::string& name : Tree(root))
			EXPECT_FALSE(SaveCommit::IsStagedName(fs::path(name).filename().string())) << name;
	}
}

TEST(SaveCommit, TargetsOutsideTheSaveFolderAreRefused)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	SaveCommit save(root.string());
	// In turn: a sibling of the save folder, a path that climbs out through "..", the folder
	// itself, the journal's own name, and a file two folders deep, where one is the deepest that
	// the other tests stage.
	for (const std::string& target : { (scratch / "elsewhere.usa").string(), (root / ".." / "up.usa").string(), root.string(),
			 (root / SaveCommit::JournalName).string(), (root / "a" / "b" / "deep.usa").string() })
	{
		SCOPED_TRACE(target);
		EXPECT_TRUE(qetest::StartsWith(qetest::ErrorMessage([&] { save.Stage(target); }), "Could not create " + target));
	}
	// The save object is still alive here, so neither opening it nor the refused calls may have
	// created anything, not even the folder "a".
	EXPECT_EQ(Tree(scratch.Path()), std::vector<std::string>({ "saves", "saves/Dropped_PA.usa", "saves/Info.usa", "saves/Save1.usa" }));
}

// One save, ended at the step that the parent test names.
TEST(SaveCommit, DISABLED_OneSaveForTheStepTest)
{
	const char* folder = std::getenv(FolderVariable);
	ASSERT_TRUE(folder);
	ASSERT_TRUE(qetest::EndAtStepFromEnvironment());
	MakeNewSave(folder);
}

TEST(SaveCommit, ASaveEndedAtAnyStepIsOldOrNewAfterARestart)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	// Set before the child runs start, since they inherit the environment of this process.
	setenv(FolderVariable, root.c_str(), 1);
	int oldCount = 0, newCount = 0;
	const int steps = qetest::EndSaveAtEveryStep("SaveCommit.DISABLED_OneSaveForTheStepTest", [&](int step, bool completed) {
		SCOPED_TRACE("ended at step " + std::to_string(step));
		if (!completed)
		{
			// The restart.
			SaveCommit::Recover(root.string());
		}
		// A run that completed gets no Recover call, so it must have removed its journal by
		// itself.
		EXPECT_FALSE(fs::exists(root / SaveCommit::JournalName));
		if (IsOldSave(root))
			oldCount++;
		else if (IsNewSave(root))
			newCount++;
		else
			ADD_FAILURE() << "neither save whole: " << ::testing::PrintToString(Tree(root));
		// The next run needs the old save again. Writing its files alone would not do, as Slot1
		// from a new save would remain.
		fs::remove_all(root);
		MakeOldSave(root);
	});
	unsetenv(FolderVariable);
	// Every step of the save was ended once, and the last run saved whole.
	EXPECT_GE(steps, 10);
	// Lower bounds leave room for steps to be added, yet still fail if the endings all fall on one
	// side of the commit.
	EXPECT_GE(oldCount, 5);
	EXPECT_GE(newCount, 2);
	EXPECT_TRUE(IsOldSave(root) || IsNewSave(root));
}

TEST(SaveCommit, RecoverCompletesACommittedSaveAndCleansAnUncommittedOne)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	// Leftovers of a save never committed: a staged file, a staged folder,
	// a journal being written. A file that only looks like one stays.
	WriteRaw(root / "Save1.usa.qe0123456789abcdef.tmp", "half");
	// A staged folder counts as one in the logged total, whatever it holds: with the two staged
	// files, that makes the 3 expected below.
	fs::create_directories(root / "Slot2.qe00000000000000ff.tmp");
	WriteRaw(root / "Slot2.qe00000000000000ff.tmp" / "Save0.usa", "half");
	fs::create_directories(root / "Slot3");
	WriteRaw(root / "Slot3" / "Save0.usa.qeffffffffffffffff.tmp", "half");
	// There are no hexadecimal digits between ".qe" and ".tmp", so this is not a staged name and
	// both the file and its folder stay.
	WriteRaw(root / "Slot3" / "Save0.usa.qe.tmp", "not ours");
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { SaveCommit::Recover(root.string()); });
	EXPECT_EQ(Tree(root), std::vector<std::string>({ "Dropped_PA.usa", "Info.usa", "Save1.usa", "Slot3", "Slot3/Save0.usa.qe.tmp" }));
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("Removed 3 files of an unfinished save"), std::string::npos) << lines[0];
}

TEST(SaveCommit, ADamagedJournalMovesNothing)
{
	// A well-formed journal is a header line, tab-separated move or remove lines, and a closing
	// "end". The first text lacks only the "end", which is how a half-written journal is told from
	// a whole one.
	const std::vector<std::pair<const char*, std::string>> journals = {
		{ "cut short", "QuorvelSaveCommit 1\nmove\tSave1.usa.qe0123456789abcdef.tmp\tSave1.usa\n" },
		{ "up out of the folder", "QuorvelSaveCommit 1\nmove\tSave1.usa.qe0123456789abcdef.tmp\t../outside.usa\nend\n" },
		{ "absolute", "QuorvelSaveCommit 1\nremove\t/etc/passwd\nend\n" },
		{ "a move from no staged file", "QuorvelSaveCommit 1\nmove\tInfo.usa\tSave1.usa\nend\n" },
		{ "another header", "SomethingElse\nend\n" },
		{ "empty", "" },
	};
	for (const auto& [name, text] : journals)
	{
		SCOPED_TRACE(name);
		qetest::ScratchFolder scratch;
		const fs::path root = scratch / "saves";
		MakeOldSave(root);
		// The staged file really exists, so a journal obeyed by mistake would show: Save1.usa
		// would then read "staged".
		WriteRaw(root / "Save1.usa.qe0123456789abcdef.tmp", "staged");
		WriteRaw(root / SaveCommit::JournalName, text);
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { SaveCommit::Recover(root.string()); });
		EXPECT_TRUE(IsOldSave(root)) << ::testing::PrintToString(Tree(root));
		EXPECT_FALSE(fs::exists(scratch / "outside.usa"));
		ASSERT_FALSE(lines.empty());
		EXPECT_NE(lines[0].find("is damaged"), std::string::npos) << lines[0];
	}
}

namespace
{
	std::vector<std::pair<std::string, std::string>>& Trace()
	{
		static std::vector<std::pair<std::string, std::string>> steps;
		return steps;
	}

	// The watcher is passed as a plain function pointer and cannot capture anything, hence the
	// list behind Trace().
	void RecordStep(const char* step, const std::string& path)
	{
		Trace().emplace_back(step, path);
	}
}

// A whole-file write flushes its temporary before the rename and the folder
// after; the run's log, which nothing a player keeps lives in, is replaced
// whole the same way without either flush.
TEST(WholeFileWrites, FlushedButForTheRunsLog)
{
	qetest::ScratchFolder scratch;
	const std::string path = (scratch / "file.txt").string();
	struct Case
	{
		const char* name;
		std::function<void()> write;
		bool flushed;
	};
	const Case cases[] = {
		{ "WriteAllText", [&] { File::WriteAllText(path, "text"); }, true },
		{ "WriteAllTextUnflushed", [&] { File::WriteAllTextUnflushed(path, "text"); }, false },
		{ "Logger::SaveText", [&] { Logger::Instance().SaveText(path); }, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		qetest::WriteFileBytes(path, "old");
		Trace().clear();
		DiskFlush::SetStepWatcher(&RecordStep);
		c.write();
		DiskFlush::SetStepWatcher(nullptr);
		std::vector<std::string> kinds;
		for (const auto& [step, stepPath] : Trace())
			kinds.push_back(step);
		const std::vector<std::string> expected = c.flushed ? std::vector<std::string>{ "create", "flush", "rename", "flushfolder" } : std::vector<std::string>{ "create", "rename" };
		EXPECT_EQ(kinds, expected);
		EXPECT_NE(qetest::ReadFileBytes(path), "old");
		EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1) << "no temporary is left";
	}
}

TEST(SaveCommit, EveryFileIsFlushedBeforeItsRenameAndItsFolderAfter)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	Trace().clear();
	DiskFlush::SetStepWatcher(&RecordStep);
	MakeNewSave(root);
	DiskFlush::SetStepWatcher(nullptr);
	ASSERT_TRUE(IsNewSave(root));

	const auto& steps = Trace();
	// Returns steps.size() when nothing matches, so a "less than" check on the result also fails
	// for a step that never happened.
	auto indexOf = [&](const std::string& step, const std::string& path, size_t from = 0) {
		for (size_t i = from; i < steps.size(); i++)
		{
			if (steps[i].first == step && steps[i].second == path)
				return i;
		}
		return steps.size();
	};
	const std::string journal = (root / SaveCommit::JournalName).string();
	// A rename is recorded under its destination, so this finds the moment the journal gets its
	// final name.
	const size_t commitPoint = indexOf("rename", journal);
	ASSERT_LT(commitPoint, steps.size());
	// Every staged file, and the staged folder, is flushed before the journal
	// is named; the journal is flushed before it is named too.
	std::set<std::string> created;
	for (size_t i = 0; i < commitPoint; i++)
	{
		if (steps[i].first == "create" || steps[i].first == "mkdir")
			created.insert(steps[i].second);
	}
	ASSERT_GE(created.size(), 5u);
	for (const std::string& path : created)
	{
		// The staged folder carries a temporary name that begins with "Slot1", so it is matched by
		// prefix directly under the root. The files inside it have another parent and count as
		// files.
		const bool folder = fs::path(path).filename().string().rfind("Slot1", 0) == 0 && fs::path(path).parent_path() == root;
		EXPECT_LT(indexOf(folder ? "flushfolder" : "flush", path), commitPoint) << path;
	}
	// Each rename is followed by a flush of its folder.
	int renames = 0;
	for (size_t i = 0; i < steps.size(); i++)
	{
		if (steps[i].first != "rename")
			continue;
		renames++;
		// The search starts after the rename, so an earlier flush of the same folder does not
		// count.
		EXPECT_LT(indexOf("flushfolder", DiskFlush::FolderOf(steps[i].second), i + 1), steps.size()) << steps[i].second;
	}
	EXPECT_EQ(renames, 4); // the journal, two files and the slot folder
	EXPECT_LT(indexOf("unlink", journal), steps.size());
}

TEST(SaveCommit, ACopyThatFillsTheDiskFailsTheSaveAndKeepsTheOldOne)
{
	qetest::ScratchFolder scratch;
	const fs::path root = scratch / "saves";
	MakeOldSave(root);
	const fs::path source = scratch / "big.bin";
	WriteRaw(source, std::string(256 * 1024, 'x'));
	// The limit applies to this process only while it copies: a child.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// By default this signal ends the process. Ignored, it lets the oversized write fail with
		// an error that the save can report.
		signal(SIGXFSZ, SIG_IGN);
		// The limit of 64 KiB holds for each file: the 9 staged bytes fit, the 256 KiB copy does
		// not.
		rlimit limit{ 64 * 1024, 64 * 1024 };
		setrlimit(RLIMIT_FSIZE, &limit);
		// The exit code carries the result to the parent: 0 for the expected error, 2 if the
		// commit went through, 3 for an error with another text.
		int status = 1;
		try
		{
			// Declared inside the try block so that its destructor runs before _exit, which would
			// skip it.
			SaveCommit save(root.string());
			save.StageBytes((root / "Save1.usa").string(), "new level", 9);
			save.StageCopy((root / "Dropped_PA.usa").string(), source.string());
			save.Commit();
			status = 2;
		}
		catch (const std::exception& e)
		{
			status = std::string(e.what()).find("Could not write " + (root / "Dropped_PA.usa").string() + ": File too large") != std::string::npos ? 0 : 3;
		}
		// Leaves at once, so the child neither goes on with the remaining tests nor flushes output
		// buffers copied from the parent.
		_exit(status);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_TRUE(IsOldSave(root)) << ::testing::PrintToString(Tree(root));
}
