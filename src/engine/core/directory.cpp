#include "core/directory.h"
#include "core/namestring.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
#include <unistd.h>
#include <utility>

namespace
{
	// The error names the system's reason when there is one.
	[[noreturn]] void ThrowCreateError(const std::string& path, int error = 0)
	{
		std::string message = "Could not create directory for path " + path;
		if (error != 0)
			message += ": " + std::generic_category().message(error);
		throw std::runtime_error(message);
	}

	int MakeFolder(const std::string& path)
	{
		// A trailing separator names the same folder; left in place it would
		// make the second attempt below see the folder its parent step made.
		std::string name = path;
		while (name.size() > 1 && name.back() == '/')
			name.pop_back();
		return mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
	}

	// A folder that cannot be listed raises the error a directory iterator raises.
	[[noreturn]] void ThrowListingError(const std::string& folder)
	{
		std::error_code error(errno, std::generic_category());
		throw std::filesystem::filesystem_error("directory iterator cannot open directory", std::filesystem::path(folder), error);
	}

	// Calls visit(name, type) for each entry of the folder in listing order,
	// "." and ".." left out, until it returns false; the type is a dirent
	// DT_ value. The entries are read in blocks into a buffer on the stack: a
	// listing takes no memory from the heap.
	template<typename Visit>
	void ReadEntries(const std::string& folder, Visit&& visit)
	{
		int listing = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (listing < 0)
			ThrowListingError(folder);
		struct Closer
		{
			int listing;
			~Closer() { close(listing); }
		} owner{ listing };
		alignas(dirent64) char buffer[8192];
		while (true)
		{
			ssize_t filled = getdents64(listing, buffer, sizeof(buffer));
			if (filled <= 0)
				return; // the end, or an error that ends the listing as readdir's does
			for (ssize_t at = 0; at < filled;)
			{
				const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
				at += entry->d_reclen;
				std::string_view name(entry->d_name);
				if (name == "." || name == "..")
					continue;
				if (!visit(name, entry->d_type))
					return;
			}
		}
	}

	// What a LookScope keeps on its thread: stat's answer for each path asked
	// after, and each folder's entries with their types.
	struct PathStatus
	{
		int Error = 0; // 0, or the errno of the failed stat
		mode_t Mode = 0;
	};
	using FolderEntries = std::vector<std::pair<std::string, unsigned char>>;
	struct Looks
	{
		std::unordered_map<std::string, PathStatus> Statuses;
		std::unordered_map<std::string, FolderEntries> Listings;
	};
	// The tables exist while a scope is open only. Both variables are plain
	// values with nothing to destroy: the thread's own variables are gone
	// before the program's statics at exit, and a static that owns an Engine
	// still makes folders and writes the log when it is destroyed.
	thread_local int lookScopes = 0;
	thread_local Looks* openLooks = nullptr;

	PathStatus StatusOf(const std::string& path)
	{
		if (openLooks)
		{
			auto kept = openLooks->Statuses.find(path);
			if (kept != openLooks->Statuses.end())
				return kept->second;
		}
		struct stat status;
		PathStatus result;
		if (stat(path.c_str(), &status) == 0)
			result.Mode = status.st_mode;
		else
			result.Error = errno;
		if (openLooks)
			openLooks->Statuses.emplace(path, result);
		return result;
	}

	// ReadEntries, through the listing kept for the folder inside a LookScope.
	// A folder that cannot be listed raises each time and is not kept.
	template<typename Visit>
	void ForEachEntry(const std::string& folder, Visit&& visit)
	{
		if (!openLooks)
		{
			ReadEntries(folder, visit);
			return;
		}
		auto kept = openLooks->Listings.find(folder);
		if (kept == openLooks->Listings.end())
		{
			FolderEntries entries;
			ReadEntries(folder, [&](std::string_view name, unsigned char type) {
				entries.emplace_back(std::string(name), type);
				return true;
			});
			kept = openLooks->Listings.emplace(folder, std::move(entries)).first;
		}
		// The elements stay where they are when the map grows.
		const FolderEntries& entries = kept->second;
		for (const auto& [name, type] : entries)
		{
			if (!visit(std::string_view(name), type))
				return;
		}
	}

	// The first entry of the folder (in listing order) whose name equals the
	// wanted one in any letter case, or an empty text.
	std::string FindEntryInAnyCase(const std::string& folder, std::string_view wanted)
	{
		std::string found;
		ForEachEntry(folder, [&](std::string_view name, unsigned char) {
			if (!CaseInsensitiveEquals(name, wanted))
				return true;
			found = name;
			return false;
		});
		return found;
	}

	// Whether the path's text spells each component once, as a walk over its
	// components spells it: no empty, "." or ".." component and no separator
	// at the end.
	bool IsPlainPathText(std::string_view text)
	{
		if (text.empty() || text.back() == '/')
			return false;
		for (size_t start = 0; start <= text.size();)
		{
			size_t slash = text.find('/', start);
			if (slash == std::string_view::npos)
				slash = text.size();
			std::string_view component = text.substr(start, slash - start);
			if ((component.empty() && start != 0) || component == "." || component == "..")
				return false;
			start = slash + 1;
		}
		return true;
	}
}

void Directory::CreateRecursive(const std::string& path)
{
	ForgetLooks();
	int error = MakeFolder(path);
	if (error == 0 || error == EEXIST)
		return; // also when a file of that name exists
	if (error != ENOENT)
		ThrowCreateError(path, error);

	std::string parent;
	try
	{
		std::string trimmed = path;
		while (trimmed.size() > 1 && trimmed.back() == '/')
			trimmed.pop_back();
		parent = std::filesystem::path(trimmed).parent_path().string();
	}
	catch (...)
	{
		ThrowCreateError(path);
	}
	if (parent.empty() || parent == path)
		ThrowCreateError(path);

	CreateRecursive(parent);
	error = MakeFolder(path);
	if (error != 0)
		ThrowCreateError(path, error);
}

std::filesystem::path Directory::ResolvePathCase(const std::filesystem::path& path)
{
	if (path.empty())
		return path;
	if (StatusOf(path.native()).Error == 0)
		return path;

	// A plainly spelled path in a folder that exists: only its last component
	// is looked for, by the path's text.
	const std::string& text = path.native();
	const size_t slash = text.rfind('/');
	if (slash != std::string::npos && slash > 0 && IsPlainPathText(text))
	{
		std::string folder = text.substr(0, slash);
		if (StatusOf(folder).Error == 0)
		{
			std::string found = FindEntryInAnyCase(folder, std::string_view(text).substr(slash + 1));
			return found.empty() ? path : std::filesystem::path(JoinFileName(folder, found));
		}
	}

	// When the folder exists as spelled, so does every folder on the way to
	// it: only the last component is looked for.
	const bool folderExists = path.has_parent_path() && path.has_relative_path() && Exists(path.parent_path());
	std::filesystem::path result;
	bool allMatched = true;
	const auto last = std::prev(path.end());
	for (auto it = path.begin(); it != path.end(); ++it)
	{
		const std::filesystem::path& component = *it;
		std::filesystem::path candidate = result / component;
		if (allMatched && (!folderExists || it == last) && !Exists(candidate))
		{
			// The first component of a relative path is looked for in the current folder.
			std::string found = FindEntryInAnyCase(result.empty() ? std::string(".") : result.native(), component.native());
			if (!found.empty())
				candidate = result / found;
			allMatched = !found.empty();
		}
		result = std::move(candidate);
	}
	return result;
}

std::vector<std::string> Directory::ListFileNames(const std::filesystem::path& folder)
{
	std::vector<std::string> names;
	ForEachEntry(folder.native(), [&](std::string_view name, unsigned char type) {
		bool regular = type == DT_REG;
		if (type == DT_LNK || type == DT_UNKNOWN)
		{
			// The type of what a link points at, or of an entry the listing left untyped.
			PathStatus status = StatusOf(JoinFileName(folder.native(), name));
			regular = status.Error == 0 && S_ISREG(status.Mode);
		}
		if (regular)
			names.emplace_back(name);
		return true;
	});
	return names;
}

std::string_view Directory::FileNameExtension(std::string_view name)
{
	if (name == "." || name == "..")
		return {};
	size_t dot = name.rfind('.');
	return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

std::string_view Directory::FileNameStem(std::string_view name)
{
	return name.substr(0, name.size() - FileNameExtension(name).size());
}

std::string Directory::JoinFileName(const std::string& folder, std::string_view name)
{
	std::string joined;
	joined.reserve(folder.size() + 1 + name.size());
	joined.append(folder);
	if (!folder.empty() && folder.back() != '/')
		joined.push_back('/');
	joined.append(name);
	return joined;
}

bool Directory::Exists(const std::filesystem::path& path)
{
	return StatusOf(path.native()).Error == 0;
}

bool Directory::IsFolder(const std::filesystem::path& path)
{
	PathStatus status = StatusOf(path.native());
	if (status.Error != 0 && status.Error != ENOENT && status.Error != ENOTDIR)
		throw std::filesystem::filesystem_error("status", path, std::error_code(status.Error, std::generic_category()));
	return status.Error == 0 && S_ISDIR(status.Mode);
}

bool Directory::IsRegularFile(const std::filesystem::path& path)
{
	PathStatus status = StatusOf(path.native());
	return status.Error == 0 && S_ISREG(status.Mode);
}

Directory::LookScope::LookScope()
{
	if (lookScopes == 0)
		openLooks = new Looks();
	lookScopes++;
}

Directory::LookScope::~LookScope()
{
	if (--lookScopes == 0)
	{
		delete openLooks;
		openLooks = nullptr;
	}
}

void Directory::ForgetLooks()
{
	if (!openLooks)
		return;
	openLooks->Statuses.clear();
	openLooks->Listings.clear();
}
