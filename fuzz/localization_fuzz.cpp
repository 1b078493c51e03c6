// libFuzzer entry point over the localisation files: the input is the file
// Fuzz.int in the System folder of a game folder of this process. The package
// manager reads the language's files (its Object= records filed by class);
// then every key of every section is localised through the manager, the
// records of every class they name are asked for, and every value is read as
// an Object= record. Built and run by tools/fuzz.

#include "fuzzsupport.h"

#include "package/inifile.h"
#include "package/localization.h"
#include "package/packagemanager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <stdlib.h>

namespace
{
	// A game folder with an ini of its own and nothing else: the manager reads
	// the ini, the localisation files and the (empty) package folders.
	PackageManager& Manager(const std::filesystem::path& gameFolder)
	{
		static PackageManager* manager = [&] {
			std::filesystem::create_directories(gameFolder / "System");
			std::ofstream ini(gameFolder / "System" / "Default.ini");
			ini << "[URL]\nMapExt=unr\n[Engine.Engine]\nLanguage=int\n[Core.System]\nPaths=../System/*.u\n";
			ini.close();
			std::ofstream(gameFolder / "System" / "DefUser.ini") << "[Engine.Input]\n";
			std::filesystem::create_directories(gameFolder / "DataHome");
			setenv("XDG_DATA_HOME", (gameFolder / "DataHome").c_str(), 1);
			GameLaunchInfo info;
			info.GameExecutableName = "UnrealTournament";
			info.GameName = "Unreal Tournament";
			info.EngineVersion = 469;
			info.MajorPatch = 469;
			info.MinorPatch = 4;
			info.GameFolder = gameFolder.string();
			return new PackageManager(info);
		}();
		return *manager;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static fuzz::ScratchFile folderMarker("Game.marker");
	static std::filesystem::path gameFolder = std::filesystem::path(folderMarker.Path()).parent_path() / "Game";
	PackageManager& manager = Manager(gameFolder);
	fuzz::LogScope log;

	std::filesystem::path file = gameFolder / "System" / "Fuzz.int";
	{
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
	}

	manager.localizationFiles.clear();
	manager.intObjects.clear();
	manager.LoadLocalization();

	auto found = manager.localizationFiles.find(NameString("Fuzz.int"));
	if (found == manager.localizationFiles.end())
		return 0;
	std::shared_ptr<IniFile> ini = found->second;
	for (const IniSection& section : ini->Sections())
	{
		for (const IniKey& key : section.keys)
		{
			for (int index = 0; index <= int(key.values.Count); index++)
				manager.Localize("Fuzz", NameString(section.name), NameString(key.name), index);
			for (const std::string& value : key.values)
			{
				for (const auto& [field, text] : ParseParenthesizedKeyValues(value))
					manager.GetIntObjects(NameString(text));
			}
		}
	}
	for (auto& [language, byClass] : manager.intObjects)
	{
		for (auto& [className, records] : byClass)
			manager.GetIntObjects(className);
	}
	return 0;
}
