// Maps and saved games: packages opened from a path each time they are asked
// for, never entered in the manager's package map. A map is found by the name
// in a travel URL, a save by its slot, and Deus Ex keeps one save-information
// package in each save folder, which its save natives read.
#include "package/packagemanager.h"
#include "package/package.h"

#include "core/directory.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/savecommit.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// Map names come from URLs written with either separator; both mean "/" here.
	std::string WithForwardSlashes(std::string text)
	{
		std::replace(text.begin(), text.end(), '\\', '/');
		return text;
	}

	// The extension with its leading dot ("unr" and ".unr" give ".unr").
	std::string DottedExtension(const std::string& extension)
	{
		return !extension.empty() && extension[0] == '.' ? extension : "." + extension;
	}

	std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path)
	{
		if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
			path = path.parent_path();
		return path;
	}

	bool SameFolder(const fs::path& a, const fs::path& b)
	{
		return WithoutTrailingSeparator(a.lexically_normal()) == WithoutTrailingSeparator(b.lexically_normal());
	}

	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}
}

Package* PackageManager::FindMapPackage(const std::string& mapName)
{
	std::string name = WithForwardSlashes(mapName);

	fs::path fileName = fs::path(name).filename();
	if (!fileName.has_extension())
		fileName += DottedExtension(MapExt);

	// The spelling on disk, as the folder scan listed it.
	for (const std::string& mapFile : mapFiles)
	{
		if (CaseInsensitiveEquals(mapFile, fileName.string()))
			fileName = mapFile;
	}
	std::string packageName = fileName.stem().string();

	for (const std::string& folder : mapFolders)
	{
		fs::path path = fs::path(folder) / fileName;
		if (fs::exists(path))
			return NewPackageFromPath(this, packageName, path.string());
	}

	// Below the game's Maps folder (an absolute name stands for itself).
	fs::path fallback = (gameFolder / "Maps" / name).lexically_normal();
	if (!fallback.has_extension())
		fallback += DottedExtension(MapExt);
	fallback = Directory::ResolvePathCase(fallback);
	if (fs::exists(fallback))
		return NewPackageFromPath(this, packageName, fallback.string());

	std::string message = "Could not find map '" + fileName.string() + "'. Looked in:";
	fs::path fallbackFolder = fallback.parent_path();
	bool fallbackListed = false;
	for (const std::string& folder : mapFolders)
	{
		message += "\n  " + folder;
		fallbackListed = fallbackListed || SameFolder(folder, fallbackFolder);
	}
	if (!fallbackListed)
		message += "\n  " + fallbackFolder.string();
	ThrowError(message);
}

Package* PackageManager::OpenSavePackage(uint32_t slot)
{
	return OpenSaveFile("Save" + std::to_string(slot) + DottedExtension(SaveExt));
}

Package* PackageManager::OpenSaveFile(const std::string& fileName)
{
	const fs::path path = SaveFilePath(fileName);
	return path.empty() ? nullptr : NewPackageFromPath(this, path.stem().string(), path.string());
}

fs::path PackageManager::SaveFilePath(const std::string& fileName) const
{
	fs::path path = saveFolder / fileName;
	path.replace_extension(DottedExtension(SaveExt));
	path = Directory::ResolvePathCase(path);
	return fs::exists(path) ? path : fs::path();
}

void PackageManager::RecoverSaveFolder()
{
	std::error_code ec;
	if (saveFolder.empty() || !fs::is_directory(saveFolder, ec))
		return;
	// A lone package's save leaves "<name>." + SaveExt + ".tmp" when it is
	// ended while writing it.
	SaveCommit::Recover(saveFolder.string(), DottedExtension(SaveExt) + ".tmp");
	// What the looks of a scope kept may be gone.
	Directory::ForgetLooks();
}

void PackageManager::ScanSaveInfos()
{
	// No save folder yet (a game never saved) means no saves, and a save folder
	// that can't be listed must not keep the game from starting either.
	std::vector<fs::path> folders;
	std::error_code ec;
	if (!fs::is_directory(saveFolder, ec))
		return;
	try
	{
		for (const fs::directory_entry& entry : fs::directory_iterator(saveFolder))
		{
			std::error_code entryError;
			// A save's staged folder is no slot.
			if (entry.is_directory(entryError) && !SaveCommit::IsStagedName(entry.path().filename().string()))
				folders.push_back(entry.path());
		}
	}
	catch (const fs::filesystem_error& e)
	{
		LogMessage("Could not list the save folder " + saveFolder.string() + ": " + e.what());
		return;
	}
	// A later folder whose name differs only in case replaces an earlier one:
	// the order must not depend on the listing's.
	std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
		return a.filename().native() < b.filename().native();
	});

	std::string infoFileName = "SaveInfo" + DottedExtension(SaveExt);
	for (const fs::path& folder : folders)
	{
		fs::path candidate = Directory::ResolvePathCase(folder / infoFileName);
		// A plain file only: not a folder, and not a link to somewhere else.
		std::error_code statusError;
		if (fs::symlink_status(candidate, statusError).type() != fs::file_type::regular)
			continue;

		std::string saveName = folder.filename().string();
		try
		{
			saveInfoPackages[NameString(saveName)] = NewPackageFromPath(this, saveName, candidate.string());
		}
		catch (const std::exception& e)
		{
			LogMessage("Skipped the save information " + candidate.string() + ": " + FirstLine(ErrorMessageOf(e)));
		}
	}
}

Package* PackageManager::FindSaveInfoPackage(const NameString& saveFolderName) const
{
	auto it = saveInfoPackages.find(saveFolderName);
	return it != saveInfoPackages.end() ? it->second : nullptr;
}

void PackageManager::RefreshSaveInfo(const std::string& saveFolderName)
{
	const NameString key(saveFolderName);
	if (auto it = saveInfoPackages.find(key); it != saveInfoPackages.end())
	{
		UnloadPackage(it->second);
		saveInfoPackages.erase(it);
	}

	const fs::path folder = Directory::ResolvePathCase(saveFolder / saveFolderName);
	const fs::path candidate = Directory::ResolvePathCase(folder / ("SaveInfo" + DottedExtension(SaveExt)));
	std::error_code statusError;
	if (fs::symlink_status(candidate, statusError).type() != fs::file_type::regular)
		return;
	try
	{
		saveInfoPackages[key] = NewPackageFromPath(this, folder.filename().string(), candidate.string());
	}
	catch (const std::exception& e)
	{
		LogMessage("Skipped the save information " + candidate.string() + ": " + FirstLine(ErrorMessageOf(e)));
	}
}
