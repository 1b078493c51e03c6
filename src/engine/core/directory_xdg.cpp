#include "core/directory.h"
#include "core/errors.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
	// The error names the folder, why it can't be had, and what the player
	// can do about it; nothing else.
	[[noreturn]] void ThrowDataFolderError(const std::string& reason)
	{
		throw std::runtime_error(reason + ". Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.");
	}

	std::string SystemReason(int error)
	{
		return std::generic_category().message(error);
	}

	std::string HomeFolder()
	{
		const char* home = std::getenv("HOME");
		if (home && home[0] == '/')
			return home;

		long size = sysconf(_SC_GETPW_R_SIZE_MAX);
		std::vector<char> buffer(size > 0 ? (size_t)size : 16384);
		struct passwd entry;
		struct passwd* found = nullptr;
		while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
			buffer.resize(buffer.size() * 2);
		if (!found || !found->pw_dir || found->pw_dir[0] != '/')
			return {};
		return found->pw_dir;
	}
}

std::string Directory::ExeFolder()
{
	std::vector<char> buffer(4096);
	while (true)
	{
		ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
		if (length <= 0)
			ThrowError("GetModuleFileName failed!");
		if ((size_t)length < buffer.size())
		{
			std::string file(buffer.data(), (size_t)length);
			size_t slash = file.rfind('/');
			if (slash == std::string::npos)
				ThrowError("GetModuleFileName failed!");
			return file.substr(0, slash + 1);
		}
		buffer.resize(buffer.size() * 2);
	}
}

// The per-user data folder of the XDG base directories: $XDG_DATA_HOME when
// it is an absolute path (a relative one is to be ignored), else
// $HOME/.local/share. A missing folder is created, its last component
// private to the user.
std::filesystem::path Directory::LocalAppDataFolder()
{
	std::string folder;
	const char* dataHome = std::getenv("XDG_DATA_HOME");
	if (dataHome && dataHome[0] == '/')
	{
		folder = dataHome;
	}
	else
	{
		std::string home = HomeFolder();
		if (home.empty())
			ThrowDataFolderError("There is no data folder: HOME is not set, and the user has no home folder in the password database");
		if (home.back() != '/')
			home += '/';
		folder = home + ".local/share";
	}

	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
	{
		std::filesystem::path parent = std::filesystem::path(folder).parent_path();
		std::error_code ec;
		if (!parent.empty())
			std::filesystem::create_directories(parent, ec);
		if (ec)
			ThrowDataFolderError("The data folder " + folder + " can't be made: " + SystemReason(ec.value()));
		if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		{
			int error = errno;
			ThrowDataFolderError("The data folder " + folder + " can't be made: " + SystemReason(error));
		}
		if (stat(folder.c_str(), &st) != 0)
		{
			int error = errno;
			ThrowDataFolderError("The data folder " + folder + " can't be read: " + SystemReason(error));
		}
	}
	if (!S_ISDIR(st.st_mode))
		ThrowDataFolderError("The data folder " + folder + " is a file, not a folder");
	return folder;
}
