#include "standinbotpack.h"

#include "core/logger.h"
#include "gamelaunch.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/ufield.h"

namespace enginetest
{
	void WriteStandInBotpack(const std::filesystem::path& gameFolder, const std::vector<std::pair<std::string, std::string>>& classes)
	{
		WriteStandInPackage(gameFolder, "Botpack", classes);
	}

	void WriteStandInPackage(const std::filesystem::path& gameFolder, const std::string& packageName, const std::vector<std::pair<std::string, std::string>>& classes)
	{
		PackageManager manager(UT469dLaunch(gameFolder));
		Package* engine = manager.GetPackage("Engine");
		Package* standIn = NewPackageFromStrings(&manager, packageName.c_str(), "");
		standIn->version = engine->version;
		for (const auto& [name, baseName] : classes)
		{
			UClass* base = engine->GetUClass(NameString(baseName));
			if (!base)
				ThrowError("No class Engine." + baseName + " for the stand-in " + packageName);
			// Public, standalone, loaded for edit as a compiled class is.
			UClass* cls = GC::New<UClass>(NameString(name), base->Class, 0x00080000 | 0x00000001 | 0x00000004);
			cls->Package = standIn;
			cls->SuperField = base;
			cls->BaseStruct = base;
			cls->FriendlyName = NameString(name);
			cls->Properties = base->Properties;
			cls->Alignment = base->Alignment;
			cls->StructSize = base->StructSize;
			cls->ClassFlags = base->ClassFlags;
			cls->PropertyData.Init(cls);
		}
		PackageWriter writer(standIn);
		writer.Save(nullptr, (gameFolder / "System" / (packageName + ".u")).string());
	}

	std::vector<std::pair<std::string, std::string>> EntryMapBotpackClasses()
	{
		return { { "SpectatorCam", "Keypoint" }, { "UTIntro", "GameInfo" }, { "TMale1", "PlayerPawn" } };
	}

	std::vector<std::pair<std::string, std::string>> RunBotpackClasses()
	{
		auto classes = EntryMapBotpackClasses();
		classes.emplace_back("TMale2", "PlayerPawn");
		return classes;
	}
}
