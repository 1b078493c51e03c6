#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The folder where a game's saves and settings are kept: a folder of the
// install's own under the user's data folder when that already exists or when
// the game's System folder can't be written, else the System folder itself.
// Never raises: every failure is logged and ends in the System folder.
std::filesystem::path ChooseUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder);

// The install's own folder: <data folder>/Tarnwick/<GameFolderKey>/<last
// component of the System folder>. Raises when the data folder can't be had.
std::filesystem::path OwnUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder);

// The name of an install's own folder: the last component of the absolute game
// folder (characters that can't be in a file name replaced by "_", "Game" when
// there is none), "-" and eight hexadecimal digits of an FNV-1a hash of the
// whole path. Letter case is folded in the hash only for the components that a
// case-insensitive file system looks up without regard to case, so two folders
// that differ only in case on a case-sensitive disk get different keys. Raises
// the file-system error of "absolute" when the path can't be made absolute.
std::string GameFolderKey(const std::filesystem::path& gameFolder);

// True when a new file can be created and written in the folder. The test
// creates a file of a unique name beginning "Tarnwick-write-test" exclusively
// and without following links, writes one byte, and removes it again.
bool CanWriteIntoFolder(const std::filesystem::path& folder);

// Replaces the write test (for tests: the root user can write anywhere); an
// empty function restores CanWriteIntoFolder.
using FolderWriteTest = std::function<bool(const std::filesystem::path& folder)>;
void SetFolderWriteTest(FolderWriteTest test);

// True when the entry name in the folder is found by the file system whatever
// its letter case (a case-insensitive mount or folder); false when the entry is
// missing or the lookup respects case.
bool LooksUpWithoutCase(const std::filesystem::path& folder, const std::string& name);
