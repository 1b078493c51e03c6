#pragma once

#include <filesystem>
#include <string>
#include <vector>

class Directory
{
public:
	// Creates the folder and every missing parent. Raises std::runtime_error
	// "Could not create directory for path " + the folder that could not be
	// made, then ": " and the system's reason when there is one (without call
	// stacks).
	static void CreateRecursive(const std::string& path);

	// The folder of the running program, ending with a path separator.
	static std::string ExeFolder();

	// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
	// ~/.local/share; created when missing. Raises std::runtime_error that
	// names the folder, the reason and the advice to set XDG_DATA_HOME
	// (without call stacks): "The data folder <path> can't be made:
	// Permission denied. Set XDG_DATA_HOME to ...".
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

	// Whether the path names something, or a regular file (links followed), as
	// std::filesystem's exists and is_regular_file answer with an error code:
	// no error is raised.
	static bool Exists(const std::filesystem::path& path);
	static bool IsRegularFile(const std::filesystem::path& path);
	// Whether the path names a folder (links followed). A missing path, or one
	// through a file, is none; other errors are raised as
	// std::filesystem::is_directory raises them.
	static bool IsFolder(const std::filesystem::path& path);

	// While one of these lives on a thread, that thread's looks through the
	// functions above (a path's status, a folder's listing) are made once per
	// path and kept: a start that asks after the same few folders and files
	// again and again then asks the system once each. Meant for a short stretch
	// in which the program itself changes nothing that it looks at; a folder
	// made by CreateRecursive, or ForgetLooks, voids what was kept. Scopes nest;
	// the outermost one's end forgets.
	class LookScope
	{
	public:
		LookScope();
		~LookScope();
		LookScope(const LookScope&) = delete;
		LookScope& operator=(const LookScope&) = delete;
	};

	// Voids the looks kept on this thread, for code that changes the file
	// system inside a LookScope.
	static void ForgetLooks();
};
