// The working and committed sets of the second story title's persistent-actor
// files: the file names of a map, and the copies between the sets on a
// scratch save folder.

#include "level/persistentworkingfiles.h"
#include "package/packagemanager.h"

#include "objectfixture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
	namespace fs = std::filesystem;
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
	PersistentActors::CommitWorkingFiles(packages);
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
	PersistentActors::CommitWorkingFiles(packages);
	EXPECT_TRUE(PersistentActors::ListWorkingFiles(saves).empty());
	EXPECT_FALSE(fs::exists(cache));
}
