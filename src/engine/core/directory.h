#pragma once

#include <filesystem>
#include <string>

class Directory
{
public:
	// Creates the folder and every missing parent. Raises std::runtime_error
	// "Could not create directory for path " + path (without call stacks).
	static void CreateRecursive(const std::string& path);

	// The folder of the running program, ending with a path separator.
	static std::string ExeFolder();

	// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
	// ~/.local/share; created when missing.
	static std::filesystem::path LocalAppDataFolder();

	// The path with the letter case of each component taken from the disk, when
	// the path as given does not exist. After the first component that matches
	// nothing on disk, the rest keeps the spelling given.
	static std::filesystem::path ResolvePathCase(const std::filesystem::path& path);
};
