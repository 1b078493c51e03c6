// ctest-labels: gamedata
// The stand-in packages of the Deus Ex classes, written into a scratch copy
// of the real game and read back through its Core and Engine: every class in
// its tree, with its properties under their names, types and dimensions, and
// the mission list object of the conversation text package.
#include "native/nativeinstall.h"

#include "native/nativeclasses.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/vminstall.h"

#include "deusexpackages.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	UProperty* FindByName(UClass* cls, const std::string& name)
	{
		NameString wanted(name);
		for (UProperty* property : cls->Properties)
		{
			if (property->Name == wanted)
				return property;
		}
		return nullptr;
	}
}

TEST(DeusExStandInPackagesReal, ClassesAndPropertiesReadBack)
{
	QE_REQUIRE_GAMEDATA(game);
	qetest::ScratchGameFolder scratch(game);
	InstallVmSubsystem();
	InstallGameNatives();
	InstallNativeSubsystem();
	InstallNativeClasses();
	enginetest::WriteDeusExStandIns(scratch.GameFolder());

	PackageManager manager(enginetest::UT469dLaunch(scratch.GameFolder()));
	int classes = 0;
	int properties = 0;
	for (const enginetest::StandInPackage& package : enginetest::DeusExStandInPackages())
	{
		Package* loaded = manager.GetPackage(NameString(package.Name));
		for (const enginetest::StandInClass& declared : package.Classes)
		{
			SCOPED_TRACE(package.Name + "." + declared.Name);
			UClass* cls = loaded->GetUClass(NameString(declared.Name));
			ASSERT_TRUE(cls);
			ASSERT_TRUE(cls->SuperClass());
			std::string base = declared.Base.substr(declared.Base.find('.') + 1);
			EXPECT_EQ(cls->SuperClass()->Name.ToString(), base);
			if (declared.Base.find('.') != std::string::npos)
			{
				EXPECT_EQ(cls->SuperClass()->Package->GetPackageName().ToString(), declared.Base.substr(0, declared.Base.find('.')));
			}
			for (const enginetest::StandInProperty& own : declared.Properties)
			{
				SCOPED_TRACE(own.Name);
				UProperty* property = FindByName(cls, own.Name);
				ASSERT_TRUE(property);
				// A name the real base already has keeps the base's property.
				if (FindByName(cls->SuperClass(), own.Name))
					continue;
				EXPECT_EQ(property->Class->Name.ToString(), own.Type);
				EXPECT_EQ(property->ArrayDimension, own.ArrayDimension);
				EXPECT_LT(property->DataOffset, cls->StructSize);
				properties++;
			}
			classes++;
		}
	}
	// The 81 bound classes and the three bases they need (ConObject,
	// ConLight, ConEventEnd), with every name of the tables and the Deus Ex
	// members of Actor and Pawn.
	EXPECT_EQ(classes, 84);
	EXPECT_GT(properties, 1293);

	// The window tree's links are object references; PlayerPawnExt's actor
	// list holds 32 records of 16 bytes, under the real PlayerPawn.
	UClass* root = manager.GetPackage("Extension")->GetUClass("RootWindow");
	ASSERT_TRUE(root);
	EXPECT_EQ(FindByName(root, "parentOwner")->ValueKind, ValueKind::Object);
	EXPECT_EQ(FindByName(root, "bIsVisible")->ValueKind, ValueKind::Bool);
	EXPECT_EQ(FindByName(root, "X")->ValueKind, ValueKind::Float);
	EXPECT_EQ(FindByName(root, "winHAlign")->ValueKind, ValueKind::Byte);
	UClass* pawnExt = manager.GetPackage("Extension")->GetUClass("PlayerPawnExt");
	ASSERT_TRUE(pawnExt);
	EXPECT_EQ(FindByName(pawnExt, "actorList")->ArrayDimension, 512);
	EXPECT_TRUE(FindByName(pawnExt, "Player"));
	EXPECT_EQ(FindByName(pawnExt, "BindName")->ValueKind, ValueKind::Name);

	// The conversation text package holds the mission list object.
	UObject* missions = manager.GetPackage("DeusExConText")->GetUObject(NameString("ConversationMissionList"), NameString("ConMissionList"));
	ASSERT_TRUE(missions);
	EXPECT_EQ(missions->Class->Package->GetPackageName().ToString(), "ConSys");
	EXPECT_EQ(missions->GetObjectPropertyByName(NameString("missions")), nullptr);
}
