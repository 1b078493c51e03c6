#pragma once

#include <string>

// What makes a written file last: its data flushed to the disk before it takes
// an old file's place, and its folder flushed after the rename, so that a power
// cut leaves the old file or the new one, never an empty one.
//
// Every step that changes what a folder holds on the roads that replace files
// (a file made, a rename, a link, an unlink, a folder made or removed, a
// flush) is told to the step watcher when one is set: the tests end a save at
// each step in turn, and trace the order of the flushes.
namespace DiskFlush
{
	// Flushes an open file's data (fsync): "Could not flush " + path on failure.
	void FlushFile(int fd, const std::string& path);
	// Opens the file and flushes it.
	void FlushFile(const std::string& path);
	// Flushes the folder's entries (the names that renames and new files gave).
	void FlushFolder(const std::string& folder);
	// The folder of a path ("." when it names none).
	std::string FolderOf(const std::string& path);

	// Steps: "create", "rename", "link", "unlink", "mkdir", "rmdir", "flush",
	// "flushfolder". A watcher runs before the step is taken.
	using StepWatcher = void (*)(const char* step, const std::string& path);
	void SetStepWatcher(StepWatcher watcher);
	void Step(const char* step, const std::string& path);

	// A process-wide switch for the tests' own fixture writers, which may skip
	// the flushes; every road of the engine flushes.
	void SetFlushing(bool on);
	bool Flushing();
}
