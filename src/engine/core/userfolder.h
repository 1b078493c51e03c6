#pragma once

#include <filesystem>
#include <string>

// The folder where a game's saves and settings are kept: the game's own System
// folder when it can be written, else a folder of the game's own under the
// user's data folder. Never raises: every failure is logged and ends in the
// System folder.
std::filesystem::path ChooseUserFolder(const std::filesystem::path& gameFolder, const std::filesystem::path& systemFolder);

// The name of an install's own folder: the last component of the absolute game
// folder (characters that can't be in a file name replaced by "_", "Game" when
// there is none), "-" and eight hexadecimal digits of a hash of the whole path
// that ignores ASCII letter case. Raises the file-system error of "absolute"
// when the path can't be made absolute.
std::string GameFolderKey(const std::filesystem::path& gameFolder);
