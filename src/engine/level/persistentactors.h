#pragma once

#include <filesystem>
#include <vector>

class PackageManager;

// The second Harry Potter title's persistent-actor files ("_pa." in the
// name): the working set in the save folder's "cache" folder, the committed
// set in the save folder itself, which belongs to the last saved game.
namespace PersistentActors
{
	// The save folder joined with "cache".
	std::filesystem::path CacheFolder(const PackageManager& packages);
	// The regular files directly in the folder whose lower-cased names hold
	// "_pa.", in listing order; none when the folder can't be opened. An
	// error while stepping through the listing raises.
	std::vector<std::filesystem::path> ListWorkingFiles(const std::filesystem::path& folder);
	// Makes the committed set a copy of the working set: deletes the save
	// folder's files of the set and copies the cache folder's into it,
	// replacing files of the same name. Errors are ignored; a missing cache
	// folder copies nothing.
	void CommitWorkingFiles(const PackageManager& packages);
	// Makes the working set a copy of the committed set: deletes the cache
	// folder's files of the set, creates the folder and copies the save
	// folder's into it, replacing files of the same name. Errors are ignored.
	void ResetWorkingFiles(const PackageManager& packages);
}
