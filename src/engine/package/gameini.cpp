// The game's ini files: the system ini, the user ini and the further ini files
// that script classes name, and the engine values read from them. The engine
// never writes the game's own system and user ini: it writes override files
// of its own ("QE-" + ini name + ".ini", "QE-User.ini") into the user folder
// and prefers them at the next start.
#include "package/packagemanager.h"

#include "core/directory.h"
#include "core/errors.h"
#include "package/plainfilename.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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
		if (!Directory::IsRegularFile(path))
			return false;
		std::ifstream probe(path, std::ios::binary);
		return probe.is_open();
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
	fs::path systemSource = FileIn(userFolder, "QE-" + iniName + ".ini");
	if (!CanOpenForReading(systemSource))
	{
		systemIniFromGame = true;
		systemSource = FileIn(systemFolder, iniName + ".ini");
		if (!CanOpenForReading(systemSource))
			systemSource = FileIn(systemFolder, "Default.ini");
	}
	std::unique_ptr<IniFile> systemIni = LoadIni(systemSource);
	iniFiles[NameString(iniName)] = std::move(systemIni);

	if (launchInfo.EngineVersion > 219)
	{
		fs::path userSource = FileIn(userFolder, "QE-User.ini");
		if (!CanOpenForReading(userSource))
		{
			userSource = FileIn(systemFolder, "User.ini");
			if (!CanOpenForReading(userSource))
				userSource = FileIn(systemFolder, "DefUser.ini");
		}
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
