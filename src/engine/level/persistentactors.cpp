// The second Harry Potter title's persistent actors, kept per map while the
// player is elsewhere, and their files: the working set that the game writes
// while it runs and the committed set that a save makes of it. Reading them
// back into a level comes later; until then a level has nothing to read back.

#include "level/persistentactors.h"

#include "level/model.h"
#include "package/packagemanager.h"

#include <cctype>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

fs::path PersistentActors::CacheFolder(const PackageManager& packages)
{
	return packages.saveFolder / "cache";
}

std::vector<fs::path> PersistentActors::ListWorkingFiles(const fs::path& folder)
{
	std::vector<fs::path> files;
	std::error_code ec;
	fs::directory_iterator it(folder, ec);
	if (ec)
		return files;
	for (; it != fs::directory_iterator(); )
	{
		std::error_code statusError;
		if (it->is_regular_file(statusError))
		{
			std::string name = it->path().filename().string();
			for (char& c : name)
				c = char(std::tolower(static_cast<unsigned char>(c)));
			if (name.find("_pa.") != std::string::npos)
				files.push_back(it->path());
		}
		it.increment(ec);
		if (ec)
			throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
	}
	return files;
}

void PersistentActors::CommitWorkingFiles(const PackageManager& packages)
{
	std::error_code ec;
	for (const fs::path& file : ListWorkingFiles(packages.saveFolder))
		fs::remove(file, ec);
	for (const fs::path& file : ListWorkingFiles(CacheFolder(packages)))
		fs::copy_file(file, packages.saveFolder / file.filename(), fs::copy_options::overwrite_existing, ec);
}

void PersistentActors::ResetWorkingFiles(const PackageManager& packages)
{
	std::error_code ec;
	const fs::path cache = CacheFolder(packages);
	for (const fs::path& file : ListWorkingFiles(cache))
		fs::remove(file, ec);
	fs::create_directories(cache, ec);
	for (const fs::path& file : ListWorkingFiles(packages.saveFolder))
		fs::copy_file(file, cache / file.filename(), fs::copy_options::overwrite_existing, ec);
}

void ULevelBase::LoadPersistentActors(const std::string& mapName)
{
	(void)mapName;
}
