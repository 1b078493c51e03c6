#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class PackageManager;
class SaveCommit;

// The persistent-actor files of the second Harry Potter title come in two
// sets of one file per map ("_pa." in the name): the working set in the save
// folder's "cache" folder, which the map load reads and "savepactors"
// writes, and the committed set in the save folder itself, which belongs to
// the last saved game.
namespace PersistentActors
{
	// The save folder joined with "cache".
	std::filesystem::path CacheFolder(const PackageManager& packages);
	// The map's file name: what follows the last '\\' or '/', with "." and the
	// map extension appended unless the lowered name holds the lowered
	// extension anywhere (so "Sunrise" stays as it is for "unr").
	std::string MapFileName(const PackageManager& packages, const std::string& mapName);
	// The working file of a map file name: the cache folder joined with the
	// base name + "_pa." + the save extension. The base name ends one
	// character before the first occurrence of the map extension's letters
	// (in any case); it is the whole name when they don't occur or start it.
	std::filesystem::path WorkingFilePath(const PackageManager& packages, const std::string& mapFileName);
	// The map file by the System ini's [Core.System] Paths values whose last
	// part is "*." + the map extension: the folder of each joined with the
	// name, letter case resolved on disk; empty when none is a file.
	std::filesystem::path FindMapFile(PackageManager& packages, const std::string& mapFileName);

	// What a persistent-actor file records of its map file: the low 32 bits
	// of the size and the last-write time in whole seconds since 1970; -1 and
	// 0 when the file is not found.
	struct MapFileStats
	{
		int32_t Size = -1;
		int64_t Time = 0;
	};
	MapFileStats GetMapFileStats(PackageManager& packages, const std::string& mapFileName);

	// The regular files directly in the folder whose lower-cased names hold
	// "_pa.", in listing order; none when the folder can't be opened. What a
	// save left staged (a temporary name) is no file of the set. An error
	// while stepping through the listing raises.
	std::vector<std::filesystem::path> ListWorkingFiles(const std::filesystem::path& folder);
	// Makes the working set a copy of the committed set: first completes or
	// cleans a save that a process left unfinished in the save folder, so
	// that the set copied is one save's whole; then deletes the cache
	// folder's files of the set, creates the folder and copies the save
	// folder's files of the set into it. Errors are ignored.
	void ResetWorkingFiles(const PackageManager& packages);
	// Puts into the save's commit what makes the committed set a copy of the
	// working set: each file of the cache folder's set copied to the save
	// folder under its own name, and each file of the save folder's set that
	// the working set lacks removed. A missing cache folder stages no copy,
	// so the committed set ends empty. A copy that fails (a full disk)
	// raises, and the commit then leaves the old set as it was.
	void StageWorkingFiles(const PackageManager& packages, SaveCommit& commit);
}
