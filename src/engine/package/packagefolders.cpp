// The folders of the game's packages: which file stands for which package
// name, the folders and file names of maps, the folder for saves and the movie
// files. Each folder is listed once, while the manager is constructed;
// afterwards every look-up by name is a map search.
#include "package/packagemanager.h"
#include "package/inifile.h"

#include "core/directory.h"
#include "core/logger.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace
{
	const NameString& CoreSystemSection()
	{
		static const NameString name("Core.System");
		return name;
	}

	// Ini folder entries are written with either separator; both mean "/" here.
	std::string WithForwardSlashes(std::string text)
	{
		std::replace(text.begin(), text.end(), '\\', '/');
		return text;
	}

	std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path)
	{
		if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
			path = path.parent_path();
		return path;
	}

	void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
	{
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
			text.replace(at, what.size(), with);
	}

	// The names of the regular files directly in the folder (symbolic links
	// followed), in byte order, so that the results never depend on the
	// listing's order.
	std::vector<std::string> ListFiles(const std::filesystem::path& folder)
	{
		std::vector<std::string> names = Directory::ListFileNames(folder);
		std::sort(names.begin(), names.end());
		return names;
	}
}

void PackageManager::ScanPackageFolders()
{
	const IniFile& ini = GetSystemIni();

	// Old games number their entries Paths[0] to Paths[15]; the others repeat the key.
	Array<std::string> entries;
	if (launchInfo.GameExecutableName == "Rune" || launchInfo.EngineVersion > 219)
	{
		entries = ini.GetValues(CoreSystemSection(), "Paths");
	}
	else
	{
		for (int i = 0; i < 16; i++)
		{
			std::string value = ini.GetValue(CoreSystemSection(), NameString("Paths[" + std::to_string(i) + "]"));
			if (!value.empty())
				entries.Add(value);
		}
	}

	std::string savePath = WithForwardSlashes(ini.GetValue(CoreSystemSection(), "SavePath"));
	if (savePath.empty())
		saveFolder = userFolder;
	else
		saveFolder = Directory::ResolvePathCase(WithoutTrailingSeparator((userFolder / savePath).lexically_normal()));

	bool hasLangPaths = (IsUnreal227() && launchInfo.MinorPatch > 9) || (IsUnrealTournament469() && launchInfo.MinorPatch > 3);
	if (hasLangPaths)
	{
		for (std::string value : ini.GetValues(CoreSystemSection(), "LangPaths"))
		{
			ReplaceAll(value, "<lang>", Language);
			entries.Add(value);
		}
	}

	const std::string mapPattern = "*." + MapExt;
	for (const std::string& entry : entries)
	{
		std::filesystem::path joined = (systemFolder / WithForwardSlashes(entry)).lexically_normal();
		std::string pattern = joined.filename().string();
		std::filesystem::path folder = Directory::ResolvePathCase(WithoutTrailingSeparator(joined.parent_path()));

		packageFolders.Add(PackageFolderEntry{ entry, folder.string() });
		if (!Directory::IsFolder(folder))
			LogMessage("Game data folder missing: " + folder.string() + " (Paths=" + entry + " in [Core.System])");
		if (pattern == mapPattern)
			mapFolders.Add(folder.string());
		ScanFolder(folder.string(), pattern);
	}

	if (IsKlingonHonorGuard())
	{
		for (const std::string& file : ListFiles(systemFolder))
		{
			if (CaseInsensitiveEquals(Directory::FileNameExtension(file), ".avi"))
				movieFiles[NameString(file)] = Directory::JoinFileName(systemFolder.native(), file);
		}
	}
}

void PackageManager::ScanFolder(const std::string& folder, const std::string& pattern)
{
	if (!Directory::IsFolder(folder))
		return;

	// Beside Name.ext a folder may hold Name.<Language>_ext, which then stands
	// for the package Name.
	std::string extension(Directory::FileNameExtension(pattern));
	// A folder of localisation files (LangPaths=../System/*.<lang>) holds texts,
	// never packages: Botpack.int must not stand for a missing Botpack.u.
	if (CaseInsensitiveEquals(extension, ".int") || CaseInsensitiveEquals(extension, "." + Language))
		return;
	std::string languageExtension = "." + Language + "_" + (extension.empty() || extension[0] != '.' ? extension : extension.substr(1));

	std::vector<NameString> order;
	std::map<NameString, std::string> plainFiles;
	std::map<NameString, std::string> languageFiles;
	for (const std::string& file : ListFiles(folder))
	{
		std::string_view fileExtension = Directory::FileNameExtension(file);
		bool plain = CaseInsensitiveEquals(fileExtension, extension);
		bool localized = CaseInsensitiveEquals(fileExtension, languageExtension);
		if (!plain && !localized)
			continue;

		NameString name(Directory::FileNameStem(file));
		if (!plainFiles.count(name) && !languageFiles.count(name))
			order.push_back(name);
		// Names differing only in letter case (SkyBox.utx and Skybox.utx)
		// stand for one package: the last in byte order is used, whatever
		// order the folder lists them in, and the choice is said.
		std::map<NameString, std::string>& files = plain ? plainFiles : languageFiles;
		std::string path = Directory::JoinFileName(folder, file);
		auto earlier = files.find(name);
		if (earlier != files.end())
		{
			LogMessage("Warning: two files in " + folder + " stand for one package: " + std::filesystem::path(earlier->second).filename().string() + " and " + file + "; using " + file);
			earlier->second = std::move(path);
		}
		else
			files.emplace(name, std::move(path));
	}

	// The two Harry Potter titles keep their English files plain.
	bool languageWins = !(launchInfo.IsHarryPotter() && CaseInsensitiveEquals(Language, "int"));
	for (const NameString& name : order)
	{
		if (packageFiles.count(name))
			continue; // the earliest folder entry wins
		auto localized = languageFiles.find(name);
		auto plain = plainFiles.find(name);
		if (localized != languageFiles.end() && (languageWins || plain == plainFiles.end()))
			packageFiles[name] = localized->second;
		else
			packageFiles[name] = plain->second;
	}
}

void PackageManager::ListMapFiles()
{
	for (const std::string& folder : mapFolders)
	{
		if (!Directory::IsFolder(folder))
			continue;
		for (const std::string& file : ListFiles(folder))
			mapFiles.Add(file);
	}
}

std::string PackageManager::GetFilePath(const std::string& fileName) const
{
	auto it = movieFiles.find(NameString(fileName));
	return it != movieFiles.end() ? it->second : std::string();
}

Array<NameString> PackageManager::GetPackageNames() const
{
	Array<NameString> names;
	names.Reserve(packageFiles.size());
	for (const auto& [name, path] : packageFiles)
		names.Add(name);
	return names;
}
