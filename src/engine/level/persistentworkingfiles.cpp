// The working and committed sets of the persistent-actor files of the
// second Harry Potter title: the file names of a map, the map file whose size
// and time a file records, and the copies from one set to the other.

#include "level/persistentworkingfiles.h"

#include "core/directory.h"
#include "core/namestring.h"
#include "core/savecommit.h"
#include "package/packagemanager.h"

#include <cctype>
#include <chrono>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	std::string StringToLower(std::string text)
	{
		// std::tolower is undefined for negative values other than EOF, which a plain char above
		// 127 can be; hence the cast.
		for (char& c : text)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}
}

fs::path PersistentActors::CacheFolder(const PackageManager& packages)
{
	return packages.saveFolder / "cache";
}

// With the extension "unr", "Maps\Entry" becomes "Entry.unr", and "Entry.unr" stays as it is.
std::string PersistentActors::MapFileName(const PackageManager& packages, const std::string& mapName)
{
	std::string name = mapName;
	const size_t separator = name.find_last_of("\\/");
	if (separator != std::string::npos)
		name = name.substr(separator + 1);
	if (StringToLower(name).find(StringToLower(packages.MapExt)) == std::string::npos)
		name += "." + packages.MapExt;
	return name;
}

fs::path PersistentActors::WorkingFilePath(const PackageManager& packages, const std::string& mapFileName)
{
	std::string base = mapFileName;
	const std::string extension = StringToLower(packages.MapExt);
	if (!extension.empty())
	{
		const size_t at = StringToLower(mapFileName).find(extension);
		// One less than the match also drops the dot: in "Entry.unr" the letters start at 6, so
		// the first five characters stay. The test for more than 0 keeps the unsigned subtraction
		// from wrapping.
		if (at != std::string::npos && at > 0)
			base = mapFileName.substr(0, at - 1);
	}
	return CacheFolder(packages) / (base + "_pa." + packages.SaveExt);
}

fs::path PersistentActors::FindMapFile(PackageManager& packages, const std::string& mapFileName)
{
	const std::string pattern = "*." + packages.MapExt;
	const Array<std::string> values = packages.GetIniValues(NameString("System"), NameString("Core.System"), NameString("Paths"));
	for (const std::string& value : values)
	{
		std::string path = value;
		// One kind of separator makes the last part easy to find. The path is turned to forward
		// slashes afterwards, which std::filesystem splits on every platform.
		for (char& c : path)
		{
			if (c == '/')
				c = '\\';
		}
		const size_t last = path.find_last_of('\\');
		const std::string component = last == std::string::npos ? path : path.substr(last + 1);
		if (!CaseInsensitiveEquals(component, pattern))
			continue;
		for (char& c : path)
		{
			if (c == '\\')
				c = '/';
		}
		const fs::path folder = (packages.systemFolder / fs::path(path)).lexically_normal().parent_path();
		const fs::path file = Directory::ResolvePathCase(folder / mapFileName);
		std::error_code ec;
		// The first folder that has the file wins. With the error code, a path that can't be
		// examined counts as missing and the search goes on.
		if (fs::exists(file, ec) && !fs::is_directory(file, ec))
			return file;
	}
	return {};
}

PersistentActors::MapFileStats PersistentActors::GetMapFileStats(PackageManager& packages, const std::string& mapFileName)
{
	MapFileStats stats;
	const fs::path file = FindMapFile(packages, mapFileName);
	if (file.empty())
		return stats;
	std::error_code ec;
	const uintmax_t size = fs::file_size(file, ec);
	if (ec)
		return stats;
	// A size above INT32_MAX turns negative: 3000000000 is kept as -1294967296.
	stats.Size = int32_t(uint32_t(size & 0xFFFFFFFFu));
	const fs::file_time_type time = fs::last_write_time(file, ec);
	if (!ec)
	{
		// The file clock's epoch differs between platforms; the system clock counts from 1970. If
		// the time can't be read, Time stays 0 while Size is kept.
		const auto system = std::chrono::file_clock::to_sys(time);
		stats.Time = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
	}
	return stats;
}

// The list is complete before it is returned, so callers can delete or copy files without
// disturbing a running listing.
std::vector<fs::path> PersistentActors::ListWorkingFiles(const fs::path& folder)
{
	std::vector<fs::path> files;
	std::error_code ec;
	fs::directory_iterator it(folder, ec);
	if (ec)
		return files;
	for (; it != fs::directory_iterator(); )
	{
		// Kept apart from the listing's own error: a file whose status can't be read is just
		// skipped.
		std::error_code statusError;
		if (it->is_regular_file(statusError))
		{
			const std::string name = it->path().filename().string();
			if (StringToLower(name).find("_pa.") != std::string::npos && !SaveCommit::IsStagedName(name))
				files.push_back(it->path());
		}
		it.increment(ec);
		// A shortened list must not pass for a whole one: StageWorkingFiles would remove the
		// committed files of the maps it lacks.
		if (ec)
			throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
	}
	return files;
}

void PersistentActors::ResetWorkingFiles(const PackageManager& packages)
{
	SaveCommit::Recover(packages.saveFolder.string());
	const fs::path cache = CacheFolder(packages);
	std::error_code ec;
	// Deleting first matters for a map without a committed file: overwriting alone would leave its
	// working file behind.
	for (const fs::path& file : ListWorkingFiles(cache))
		fs::remove(file, ec);
	fs::create_directories(cache, ec);
	for (const fs::path& file : ListWorkingFiles(packages.saveFolder))
		fs::copy_file(file, cache / file.filename(), fs::copy_options::overwrite_existing, ec);
}

void PersistentActors::StageWorkingFiles(const PackageManager& packages, SaveCommit& commit)
{
	const fs::path saves = packages.saveFolder;
	std::set<std::string> names;
	for (const fs::path& file : ListWorkingFiles(CacheFolder(packages)))
	{
		const std::string name = file.filename().string();
		commit.StageCopy((saves / name).string(), file.string());
		names.insert(name);
	}
	for (const fs::path& file : ListWorkingFiles(saves))
	{
		// With A and B committed and only A in the working set, A is staged as a copy and B is
		// removed.
		if (!names.count(file.filename().string()))
			commit.Remove(file.string());
	}
}
