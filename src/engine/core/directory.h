#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

	// The names of the regular files directly in the folder (symbolic links
	// followed), in listing order. A folder that cannot be listed raises the
	// std::filesystem::filesystem_error of a directory iterator.
	static std::vector<std::string> ListFileNames(const std::filesystem::path& folder);

	// The extension of a file name as std::filesystem::path::extension gives
	// it ("" without a dot, or with its only dot first), and the name before it.
	static std::string_view FileNameExtension(std::string_view name);
	static std::string_view FileNameStem(std::string_view name);

	// The folder and a file name in it joined as std::filesystem::path's
	// operator/ joins them: one "/" between them unless the folder is empty or
	// already ends with one.
	static std::string JoinFileName(const std::string& folder, std::string_view name);
};
