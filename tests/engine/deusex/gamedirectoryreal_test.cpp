// ctest-labels: gamedata
// The game directory's save descriptions on a scratch copy of the real game
// with the stand-in Deus Ex packages: the save folders present when the
// manager starts are listed with their descriptions, and a folder entered
// again after a save shows what was written, not what was read before.
#include "deusex/deusexclasses.h"
#include "deusex/deusexinstall.h"
#include "level/levelinstall.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "vm/vminstall.h"

#include "deusexpackages.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "nativecalls.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
	namespace fs = std::filesystem;
	using EV = ExpressionValue;

	// "SaveInfo." + the save extension.
	std::string SaveInfoFile(const PackageManager& manager)
	{
		return "SaveInfo." + (manager.SaveExt.starts_with(".") ? manager.SaveExt.substr(1) : manager.SaveExt);
	}

	// Writes "SaveInfo." + the save extension into the save folder of the
	// number, holding "MyDeusExSaveInfo" with the description.
	void WriteSaveInfo(PackageManager& manager, int32_t number, const std::string& folderName, const std::string& description)
	{
		UClass* infoClass = manager.GetPackage(NameString("DeusEx"))->GetUClass(NameString("DeusExSaveInfo"));
		ASSERT_TRUE(infoClass);
		Package* package = NewPackageFromStrings(&manager, "SaveInfo", "");
		package->version = manager.GetPackage(NameString("Engine"))->version;
		UObject* info = package->NewObject(NameString("MyDeusExSaveInfo"), infoClass, ObjectFlags(0x00080000 | 0x00000001 | 0x00000004), true);
		info->SetIntPropertyByName(NameString("DirectoryIndex"), number);
		info->SetStringPropertyByName(NameString("Description"), description);
		const fs::path folder = manager.saveFolder / folderName;
		fs::create_directories(folder);
		PackageWriter writer(package);
		writer.Save(nullptr, (folder / SaveInfoFile(manager)).string());
	}

	std::string Description(UObject* info)
	{
		return info ? *static_cast<std::string*>(info->PropertyValueRefByName(NameString("Description"))) : std::string("None");
	}
}

TEST(GameDirectoryReal, SavesAreListedWithTheirDescriptions)
{
	QE_REQUIRE_GAMEDATA(game);
	InstallVmSubsystem();
	InstallGameNatives();
	InstallNativeSubsystem();
	InstallNativeClasses();
	InstallLevelSubsystem();
	InstallDeusExSubsystem();
	InstallPropertyOffsetBinding();
	qetest::ScratchGameFolder scratch(game);
	enginetest::WriteDeusExStandIns(scratch.GameFolder());
	enginetest::WriteDeusExCore(scratch.GameFolder());
	{
		PackageManager writing(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));
		WriteSaveInfo(writing, 5, "Save0005", "Hong Kong, the canals");
		// The folder in another letter case is found all the same.
		WriteSaveInfo(writing, 12, "save0012", "Paris");
	}

	PackageManager manager(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));
	UClass* directoryClass = manager.GetPackage(NameString("DeusEx"))->GetUClass(NameString("GameDirectory"));
	ASSERT_TRUE(directoryClass);
	UObject* directory = manager.GetPackage(NameString("Transient"))->NewObject(NameString("Directory"), directoryClass, ObjectFlags(0), true);
	auto saveInfo = [&](int32_t number) { return nativetest::CallNative(3088, directory, EV::FromInt(number), EV::FromObject(directory))[1].ToObject(); };

	nativetest::CallNative(3086, directory, EV::FromByte(1));
	nativetest::CallNative(3080, directory);
	int listed = 0;
	for (const auto& [number, description] : { std::pair{ 5, "Hong Kong, the canals" }, std::pair{ 12, "Paris" } })
	{
		UObject* info = saveInfo(number);
		ASSERT_TRUE(UObject::TryCast<UDXSaveInfo>(info)) << number;
		EXPECT_EQ(Description(info), description);
		EXPECT_EQ(info->GetIntPropertyByName(NameString("DirectoryIndex")), number);
		listed++;
	}
	EXPECT_EQ(listed, 2);
	EXPECT_EQ(saveInfo(6), nullptr);
	EXPECT_EQ(nativetest::CallNative(3081, directory, EV::FromInt(0))[0].ToInt(), 1);

	// Only the save type looks.
	nativetest::CallNative(3086, directory, EV::FromByte(2));
	EXPECT_EQ(saveInfo(5), nullptr);
	nativetest::CallNative(3086, directory, EV::FromByte(1));

	// Written during the run: listed once the folder is entered again, and
	// a folder written over shows the new description.
	UObject* before = saveInfo(5);
	WriteSaveInfo(manager, 5, "Save0005", "Hong Kong, the market");
	WriteSaveInfo(manager, 7, "Save0007", "Battery Park");
	EXPECT_EQ(saveInfo(7), nullptr);
	manager.RefreshSaveInfo("Save0005");
	manager.RefreshSaveInfo("Save0007");
	EXPECT_EQ(Description(saveInfo(5)), "Hong Kong, the market");
	EXPECT_NE(saveInfo(5), before);
	EXPECT_EQ(Description(before), "Hong Kong, the canals") << "an object read before stays as it was";
	EXPECT_EQ(Description(saveInfo(7)), "Battery Park");

	// A folder whose description is gone leaves the table.
	ASSERT_TRUE(fs::remove(manager.saveFolder / "Save0007" / SaveInfoFile(manager)));
	manager.RefreshSaveInfo("Save0007");
	EXPECT_EQ(saveInfo(7), nullptr);
}
