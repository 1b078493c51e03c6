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

#include "../package/packagefixture.h"
#include "deusexpackages.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// DeusExText.u laid out byte by byte: the class DeusExTextParser under
	// Core.Object declaring the properties of its bound table, each a
	// property export of Core.IntProperty (Core.BoolProperty for
	// bParagraphStarted) chained from the class's children.
	pkgtest::Bytes ByteBuiltDeusExText(const std::vector<std::string>& properties)
	{
		using namespace pkgtest;
		Fixture text;
		text.Names = { "None", "Core", "Package", "Class", "Object", "IntProperty", "BoolProperty", "DeusExTextParser" };
		const int32_t core = 1, package = 2, classWord = 3, object = 4, intProperty = 5, boolProperty = 6, parser = 7;
		text.Imports = {
			{ core, package, 0, core },
			{ core, classWord, -1, object },
			{ core, classWord, -1, intProperty },
			{ core, classWord, -1, boolProperty },
		};
		FixtureExport cls;
		cls.SuperRef = -2;
		cls.Name = parser;
		cls.Data = ClassRecord(-2, 0, properties.empty() ? 0 : 2, parser);
		text.Exports.push_back(cls);
		for (size_t i = 0; i < properties.size(); i++)
		{
			text.Names.push_back(properties[i]);
			FixtureExport property;
			property.ClassRef = properties[i] == "bParagraphStarted" ? -4 : -3;
			property.OuterRef = 1;
			property.Name = int32_t(text.Names.size() - 1);
			PutIndex(property.Data, 0); // no tagged values
			PutIndex(property.Data, 0); // super field
			PutIndex(property.Data, i + 1 < properties.size() ? int64_t(i + 3) : 0); // next: the following export
			PutI32(property.Data, 1); // array dimension
			PutI32(property.Data, 0); // property flags
			PutIndex(property.Data, 0); // category: None
			text.Exports.push_back(property);
		}
		return text.Build();
	}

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
				// The alliance structs and the dynamic array are written as ints.
				const bool asInt = own.Type == "StructProperty" || own.Type == "ArrayProperty";
				EXPECT_EQ(property->Class->Name.ToString(), asInt ? std::string("IntProperty") : own.Type);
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
	EXPECT_EQ(FindByName(pawnExt, "BindName")->ValueKind, ValueKind::String);

	// The byte-built DeusExText in place of the written one reads back the
	// same way: the class with every name of its table, the bool a bool.
	std::vector<std::string> parserNames;
	for (const enginetest::StandInPackage& package : enginetest::DeusExStandInPackages())
	{
		for (const enginetest::StandInClass& cls : package.Classes)
		{
			if (cls.Name == "DeusExTextParser")
			{
				for (const enginetest::StandInProperty& property : cls.Properties)
					parserNames.push_back(property.Name);
			}
		}
	}
	ASSERT_EQ(parserNames.size(), 18u);
	pkgtest::WriteFile(scratch.SystemFolder() / "DeusExText.u", ByteBuiltDeusExText(parserNames));
	{
		PackageManager reader(enginetest::UT469dLaunch(scratch.GameFolder()));
		UClass* parser = reader.GetPackage("DeusExText")->GetUClass("DeusExTextParser");
		ASSERT_TRUE(parser);
		EXPECT_EQ(parser->SuperClass()->Name.ToString(), "Object");
		int found = 0;
		for (const std::string& name : parserNames)
		{
			UProperty* property = FindByName(parser, name);
			ASSERT_TRUE(property) << name;
			EXPECT_EQ(property->ValueKind, name == "bParagraphStarted" ? ValueKind::Bool : ValueKind::Int) << name;
			EXPECT_LT(property->DataOffset, parser->StructSize) << name;
			found++;
		}
		EXPECT_EQ(found, 18);
	}

	// The conversation text package holds the mission list object.
	UObject* missions = manager.GetPackage("DeusExConText")->GetUObject(NameString("ConversationMissionList"), NameString("ConMissionList"));
	ASSERT_TRUE(missions);
	EXPECT_EQ(missions->Class->Package->GetPackageName().ToString(), "ConSys");
	EXPECT_EQ(missions->GetObjectPropertyByName(NameString("missions")), nullptr);
}
