// The game's ini files: the system ini, the user ini and the further ini files
// that script classes name, and the engine values read from them. The engine
// never writes the game's own system and user ini: it writes override files
// of its own ("QE-" + ini name + ".ini", "QE-User.ini") into the user folder
// and prefers them at the next start.
#include "package/packagemanager.h"

#include "core/directory.h"
#include "core/errors.h"
#include "core/namestring.h"
#include "package/plainfilename.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// Undying names its system ini "System"; every other game after its executable.
	std::string IniNameOf(const GameLaunchInfo& launchInfo)
	{
		return launchInfo.GameExecutableName == "Undying" ? std::string("System") : launchInfo.GameExecutableName;
	}

	// The file in the folder, spelled as on disk where it exists in another case.
	fs::path FileIn(const fs::path& folder, const std::string& fileName)
	{
		return Directory::ResolvePathCase(folder / fileName);
	}

	bool CanOpenForReading(const fs::path& path)
	{
		std::error_code ec;
		if (!fs::is_regular_file(path, ec))
			return false;
		std::ifstream probe(path, std::ios::binary);
		return probe.is_open();
	}

	// The names in the folders that the start-up probes for ini files, each
	// folder listed once: a file whose name no entry matches in any letter
	// case is not there, which FileIn would find out only by walking the path.
	class FolderNames
	{
	public:
		// False only when the folder could be listed and holds no entry of the
		// plain file name in any letter case.
		bool MayHold(const fs::path& folder, const std::string& fileName)
		{
			if (folder.empty() || !IsPlainFileName(fileName))
				return true;
			const std::vector<std::string>* names = Listing(folder);
			if (!names)
				return true;
			for (const std::string& name : *names)
			{
				if (CaseInsensitiveEquals(name, fileName))
					return true;
			}
			return false;
		}

	private:
		// The folder's entry names, or null when it can't be listed.
		const std::vector<std::string>* Listing(const fs::path& folder)
		{
			for (const Listed& listed : listings)
			{
				if (listed.folder == folder)
					return listed.readable ? &listed.names : nullptr;
			}
			Listed listed{ folder, {}, false };
			std::error_code ec;
			for (fs::directory_iterator entries(folder, ec); !ec && entries != fs::directory_iterator(); entries.increment(ec))
				listed.names.push_back(entries->path().filename().string());
			listed.readable = !ec;
			listings.push_back(std::move(listed));
			return listings.back().readable ? &listings.back().names : nullptr;
		}

		struct Listed
		{
			fs::path folder;
			std::vector<std::string> names;
			bool readable;
		};
		std::vector<Listed> listings;
	};

	// The file in the folder (as FileIn spells it) into path when it can be
	// opened for reading.
	bool FindReadable(FolderNames& names, const fs::path& folder, const std::string& fileName, fs::path& path)
	{
		if (!names.MayHold(folder, fileName))
			return false;
		path = FileIn(folder, fileName);
		return CanOpenForReading(path);
	}

	std::unique_ptr<IniFile> LoadIni(const fs::path& path)
	{
		return std::make_unique<IniFile>(path.string());
	}

	// Further ini files live beside the game's own in the System folder. When
	// the user folder is another folder (the System folder can't be written), a
	// copy there is read in preference, and saves go there.
	fs::path FurtherIniPath(const PackageManager& manager, const std::string& name)
	{
		const fs::path& folder = manager.userFolder.empty() ? manager.systemFolder : manager.userFolder;
		return FileIn(folder, name + ".ini");
	}
}

void PackageManager::LoadIniFiles()
{
	std::string iniName = IniNameOf(launchInfo);
	FolderNames names;
	fs::path systemSource;
	if (!FindReadable(names, userFolder, "QE-" + iniName + ".ini", systemSource))
	{
		systemIniFromGame = true;
		if (!FindReadable(names, systemFolder, iniName + ".ini", systemSource))
			systemSource = FileIn(systemFolder, "Default.ini");
	}
	std::unique_ptr<IniFile> systemIni = LoadIni(systemSource);
	iniFiles[NameString(iniName)] = std::move(systemIni);

	if (launchInfo.EngineVersion > 219)
	{
		fs::path userSource;
		if (!FindReadable(names, userFolder, "QE-User.ini", userSource) && !FindReadable(names, systemFolder, "User.ini", userSource))
			userSource = FileIn(systemFolder, "DefUser.ini");
		std::unique_ptr<IniFile> userIni = LoadIni(userSource);
		iniFiles[NameString("User")] = std::move(userIni);
	}
}

void PackageManager::LoadEngineValues()
{
	// Read where the system ini is kept: reading changes nothing in it.
	const IniFile& ini = GetSystemIni();
	MapExt = ini.GetValue("URL", "MapExt", "unr", 0);
	SaveExt = ini.GetValue("URL", "SaveExt", "usa", 0);
	Language = ini.GetValue("Engine.Engine", "Language", "int", 0);
}

IniFile& PackageManager::GetSystemIni()
{
	// Every configuration value of a class is read through here.
	if (systemIniKey.IsNone())
		systemIniKey = NameString(IniNameOf(launchInfo));
	const NameString key = systemIniKey;
	auto kept = iniFiles.find(key);
	if (kept != iniFiles.end())
		return *kept->second;
	std::string iniName = IniNameOf(launchInfo);
	std::unique_ptr<IniFile> ini = LoadIni(FileIn(systemFolder, iniName + ".ini"));
	IniFile& result = *ini;
	iniFiles[key] = std::move(ini);
	return result;
}

IniFile& PackageManager::GetUserIni()
{
	// Klingon Honor Guard keeps its user settings in its system ini.
	std::string name = IsKlingonHonorGuard() ? launchInfo.GameExecutableName : std::string("User");
	NameString key(name);
	auto kept = iniFiles.find(key);
	if (kept != iniFiles.end())
		return *kept->second;
	std::unique_ptr<IniFile> ini = LoadIni(FileIn(systemFolder, name + ".ini"));
	IniFile& result = *ini;
	iniFiles[key] = std::move(ini);
	return result;
}

IniFile& PackageManager::GetIniFile(const NameString& iniName)
{
	if (iniName == "user")
		return GetUserIni();
	if (iniName == "System")
		return GetSystemIni();
	auto kept = iniFiles.find(iniName);
	if (kept != iniFiles.end())
		return *kept->second;

	std::string name = iniName.ToString();
	if (!IsPlainFileName(name))
		ThrowError("Invalid ini file name '" + name + "': only a plain file name can name an ini file");

	fs::path preferred = FurtherIniPath(*this, name);
	fs::path own = FileIn(systemFolder, name + ".ini");
	std::unique_ptr<IniFile> ini;
	if (CanOpenForReading(preferred))
		ini = LoadIni(preferred);
	else if (CanOpenForReading(own))
		ini = LoadIni(own);
	else
		ini = std::make_unique<IniFile>(); // a mod's ini that its first save creates
	IniFile& result = *ini;
	iniFiles[iniName] = std::move(ini);
	return result;
}

std::string PackageManager::GetIniValue(const NameString& iniName, const NameString& section, const NameString& key, const std::string& defaultValue, int index)
{
	return GetIniFile(iniName).GetValue(section, key, defaultValue, index);
}

Array<std::string> PackageManager::GetIniValues(const NameString& iniName, const NameString& section, const NameString& key, const Array<std::string>& defaultValues)
{
	return GetIniFile(iniName).GetValues(section, key, defaultValues);
}

bool PackageManager::SetIniValue(const NameString& iniName, const NameString& section, const NameString& key, const std::string& value, int index)
{
	return GetIniFile(iniName).SetValue(section, key, value, index);
}

bool PackageManager::SetIniValues(const NameString& iniName, const NameString& section, const NameString& key, const Array<std::string>& values)
{
	return GetIniFile(iniName).SetValues(section, key, values);
}

std::unique_ptr<IniFile> PackageManager::CopyIniFile(const NameString& iniName)
{
	if (iniName == "user")
	{
		if (IsKlingonHonorGuard() || launchInfo.EngineVersion < 220)
		{
			// These games have no user ini of their own: the system ini stands in.
			auto kept = iniFiles.find(NameString(launchInfo.GameExecutableName));
			if (kept != iniFiles.end())
				return std::make_unique<IniFile>(*kept->second);
			return CopySystemIniFile();
		}
		return std::make_unique<IniFile>(GetUserIni());
	}
	if (iniName == "System")
		return CopySystemIniFile();
	return std::make_unique<IniFile>(GetIniFile(iniName));
}

std::unique_ptr<IniFile> PackageManager::CopySystemIniFile()
{
	return std::make_unique<IniFile>(GetSystemIni());
}

void PackageManager::SaveIniFiles()
{
	// The system ini is kept under the ini name, which is the game id except
	// for Undying ("System"); its Undying.ini is a further ini of its own.
	NameString systemIniName(IniNameOf(launchInfo));
	for (auto& [name, ini] : iniFiles)
	{
		std::string spelling = name.ToString();
		if (name == systemIniName || name == "System" || name == "User")
		{
			std::string overrideName = name == "User" ? std::string("QE-User.ini") : "QE-" + spelling + ".ini";
			if (!userFolder.empty() && !fs::exists(userFolder))
				Directory::CreateRecursive(userFolder.string());
			ini->SaveAs(FileIn(userFolder, overrideName).string());
			continue;
		}

		std::string target = FurtherIniPath(*this, spelling).string();
		if (ini->FileName() == target)
			ini->Save();
		else if (ini->IsModified())
			ini->SaveAs(target); // written anew: a new file, or a copy in the user folder
	}
}
