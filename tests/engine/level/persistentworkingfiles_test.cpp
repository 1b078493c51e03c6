// The working and committed sets of the second story title's persistent-actor
// files: the file names of a map, and the copies between the sets on a
// scratch save folder.

#include "core/savecommit.h"
#include "level/persistentworkingfiles.h"
#include "package/packagemanager.h"

#include "objectfixture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The working set made the committed one, as a save does: staged, then
	// put in place.
	void CommitWorkingFiles(const PackageManager& packages)
	{
		SaveCommit commit(packages.saveFolder.string());
		PersistentActors::StageWorkingFiles(packages, commit);
		commit.Commit();
	}
}

TEST(PersistentActorFiles, NamesOfAMapsFiles)
{
	objtest::PackageFixture fixture;
	PackageManager& packages = fixture.manager;
	packages.MapExt = "unr";
	packages.SaveExt = "usa";
	packages.saveFolder = "/saves";
	struct NameCase
	{
		const char* map;
		const char* fileName;
		const char* working;
	};
	const NameCase cases[] = {
		{ "Maps/PrivetDr", "PrivetDr.unr", "PrivetDr_pa.usa" },
		{ "..\\Maps\\PrivetDr", "PrivetDr.unr", "PrivetDr_pa.usa" },
		{ "PRIVETDR.UNR", "PRIVETDR.UNR", "PRIVETDR_pa.usa" },
		{ "Sunrise", "Sunrise", "_pa.usa" },
		{ "Lev_Unreal.unr", "Lev_Unreal.unr", "Lev_pa.usa" },
	};
	for (const NameCase& c : cases)
	{
		const std::string fileName = PersistentActors::MapFileName(packages, c.map);
		EXPECT_EQ(fileName, c.fileName) << c.map;
		EXPECT_EQ(PersistentActors::WorkingFilePath(packages, fileName), fs::path("/saves/cache") / c.working) << c.map;
	}
}

TEST(PersistentActorFiles, WorkingAndCommittedSets)
{
	objtest::PackageFixture fixture;
	PackageManager& packages = fixture.manager;
	qetest::ScratchFolder scratch("qe-pa-sets");
	packages.saveFolder = scratch.Path() / "Slot3";
	const fs::path saves = packages.saveFolder;
	const fs::path cache = saves / "cache";
	fs::create_directories(saves / "Sub_pa.usa");
	qetest::WriteFileBytes(saves / "PrivetDr_pa.usa", "privet");
	qetest::WriteFileBytes(saves / "notes_pa.txt", "notes");
	qetest::WriteFileBytes(saves / "X_PA.usa", "x");
	qetest::WriteFileBytes(saves / "Save0.usa", "save");

	// The reset makes the cache folder and copies the set into it.
	PersistentActors::ResetWorkingFiles(packages);
	EXPECT_EQ(qetest::ReadFileBytes(cache / "PrivetDr_pa.usa"), "privet");
	EXPECT_EQ(qetest::ReadFileBytes(cache / "notes_pa.txt"), "notes");
	EXPECT_EQ(qetest::ReadFileBytes(cache / "X_PA.usa"), "x");
	EXPECT_FALSE(fs::exists(cache / "Save0.usa"));
	EXPECT_FALSE(fs::exists(cache / "Sub_pa.usa"));

	// A commit replaces the committed set by the working set.
	fs::remove(cache / "X_PA.usa");
	qetest::WriteFileBytes(cache / "Hog_pa.usa", "hog");
	CommitWorkingFiles(packages);
	EXPECT_FALSE(fs::exists(saves / "X_PA.usa"));
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Hog_pa.usa"), "hog");
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.usa"), "save");

	// A reset from an empty committed set empties the working set.
	for (const fs::path& file : PersistentActors::ListWorkingFiles(saves))
		fs::remove(file);
	PersistentActors::ResetWorkingFiles(packages);
	EXPECT_TRUE(PersistentActors::ListWorkingFiles(cache).empty());
	EXPECT_TRUE(fs::is_directory(cache));

	// A commit without a cache folder empties the committed set.
	qetest::WriteFileBytes(saves / "Old_pa.usa", "old");
	fs::remove_all(cache);
	CommitWorkingFiles(packages);
	EXPECT_TRUE(PersistentActors::ListWorkingFiles(saves).empty());
	EXPECT_FALSE(fs::exists(cache));
}

// What a save left behind: its staged files are no part of either set, and a
// save that a process committed and left unfinished is completed before the
// committed set is copied to the cache, so the working set is that save's.
TEST(PersistentActorFiles, ResetReadsTheSetOfOneWholeSave)
{
	objtest::PackageFixture fixture;
	PackageManager& packages = fixture.manager;
	qetest::ScratchFolder scratch("qe-pa-leftovers");
	packages.saveFolder = scratch.Path() / "Slot1";
	const fs::path saves = packages.saveFolder;
	const fs::path cache = saves / "cache";
	fs::create_directories(cache);
	qetest::WriteFileBytes(saves / "Hog_pa.usa", "old hog");
	qetest::WriteFileBytes(saves / "Gone_pa.usa", "old gone");
	// Staged by a save that was committed: the journal names its moves.
	qetest::WriteFileBytes(saves / "Hog_pa.usa.qe00000000000000a1.tmp", "new hog");
	qetest::WriteFileBytes(saves / "New_pa.usa.qe00000000000000a2.tmp", "new new");
	qetest::WriteFileBytes(saves / SaveCommit::JournalName,
		"QuorvelSaveCommit 1\n"
		"move\tHog_pa.usa.qe00000000000000a1.tmp\tHog_pa.usa\n"
		"move\tNew_pa.usa.qe00000000000000a2.tmp\tNew_pa.usa\n"
		"remove\tGone_pa.usa\n"
		"end\n");
	// Staged by saves never committed, in both sets.
	qetest::WriteFileBytes(saves / "Lost_pa.usa.qe00000000000000b1.tmp", "lost");
	qetest::WriteFileBytes(cache / "Cut_pa.usa.qe00000000000000b2.tmp", "cut");
	EXPECT_TRUE(PersistentActors::ListWorkingFiles(cache).empty());

	PersistentActors::ResetWorkingFiles(packages);
	std::vector<std::string> working;
	for (const fs::path& file : PersistentActors::ListWorkingFiles(cache))
		working.push_back(file.filename().string() + "=" + qetest::ReadFileBytes(file));
	std::sort(working.begin(), working.end());
	EXPECT_EQ(working, (std::vector<std::string>{ "Hog_pa.usa=new hog", "New_pa.usa=new new" }));
	EXPECT_FALSE(fs::exists(saves / "Gone_pa.usa"));
	EXPECT_FALSE(fs::exists(saves / SaveCommit::JournalName));
	for (const fs::path& folder : { saves, cache })
	{
		for (const auto& entry : fs::directory_iterator(folder))
			EXPECT_FALSE(SaveCommit::IsStagedName(entry.path().filename().string())) << entry.path();
	}
}
