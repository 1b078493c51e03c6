#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A save of one or more files that goes into place at one point.
//
// Each file of the new save is staged: written whole under a name of its own
// beside its target ("<target>.qe<hex>.tmp"), or, for a folder that the save
// makes, inside a staged folder beside it that the commit gives the folder's
// name. Commit flushes every staged file and folder, writes the journal (the
// moves and removals that put the save in place), flushes it and gives it its
// name in the save's root folder: that rename is the commit point. The moves
// and removals follow, each folder flushed after them, then the journal goes.
//
// A process ended before the commit point leaves staged files only, which the
// next Recover deletes: the old save is there whole, and a new slot's folder
// is not there at all. Ended after it, the next Recover finds the journal and
// completes the moves and removals: the new save is there whole.
//
// What a commit could not undo or redo is refused before the journal is
// written: a target that is a folder, a staged folder whose target is a
// folder that holds files, a target outside the root.
class SaveCommit
{
public:
	// Every target lies inside root (the save folder), where the journal is.
	explicit SaveCommit(std::string root);
	// Not committed: deletes what was staged.
	~SaveCommit();

	SaveCommit(const SaveCommit&) = delete;
	SaveCommit& operator=(const SaveCommit&) = delete;

	// The path to write target's new content to: made here, new and empty.
	// Raises "Could not create " + target when it can't be made, or when the
	// target can't take a file (a folder, outside the root). Staging a target
	// again gives the path staged for it before.
	std::string Stage(const std::string& target);
	// Stage, with the bytes written.
	void StageBytes(const std::string& target, const void* data, size_t size);
	// Stage, with a copy of source. A copy that fails (a full disk) raises
	// "Could not write " + target + ": " + the reason.
	void StageCopy(const std::string& target, const std::string& source);
	// The file at target goes when the save goes into place (none there:
	// nothing to do).
	void Remove(const std::string& target);
	// True when target is staged or to be removed.
	bool Holds(const std::string& target) const;

	// Flushes what was staged, writes the journal and puts the save in place.
	// A failure before the commit point leaves the old save as it was, deletes
	// what was staged and passes the error on; after it (a rename the system
	// refuses), the journal stays for the next Recover and the error says so.
	void Commit();
	bool Committed() const { return committed; }

	// At start-up and before a save into root: a save that a process
	// committed and left unfinished is completed; what a save left staged
	// and uncommitted is deleted (temporary files of root and of its folders
	// one level down, staged folders, a journal never named). Logs what it
	// did; never raises. With a leftover suffix, plain files whose names end
	// in it (letter case aside) go too: the temporary files of another
	// writer that saves into the folder.
	static void Recover(const std::string& root, const std::string& leftoverSuffix = std::string());
	// Before the first stage of a save: makes root when it is missing (one
	// level; "Could not create the save folder " + root on failure), then
	// Recover.
	static void PrepareRoot(const std::string& root);

	// True for the names that staged and temporary files and folders take.
	static bool IsStagedName(const std::string& fileName);

	// The journal's name in the root.
	static const char* const JournalName;

private:
	struct Move
	{
		std::string Staged; // path written
		std::string Target;
		bool Folder = false; // a staged folder taking a new folder's name
	};

	std::string Relative(const std::string& path) const;
	const Move* StagedFolderFor(const std::string& folder) const;
	void DeleteStaged();

	std::string root;
	std::vector<Move> moves;
	std::vector<std::string> removals;
	bool committed = false;
};
