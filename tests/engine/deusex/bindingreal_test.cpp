// ctest-labels: gamedata
// The binding pass of a Deus Ex game over a scratch copy of the real game,
// whose Core declares Deus Ex's Object: without the Deus Ex packages the pass
// binds every other block as the game's own record does and then fails on
// ConSys, the package of the Deus Ex block's first table; with the stand-in
// packages written beside it every name binds, and a class left out fills its
// table with 0xFF bytes (one the engine makes natively finds no name).
#include "deusex/deusexinstall.h"
#include "native/propertybinding.h"

#include "deusex/propertyoffsets_deusex.h"
#include "deusex/windows.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "level/propertyoffsets_actor.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"
#include "package/ufield.h"
#include "vm/vminstall.h"

#include "deusexpackages.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	PropertyOffset& BoundMemberOf(const BoundTable& table, size_t index)
	{
		return *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table.Table) + table.Members[index].Offset);
	}

	// Every member of every table back to {all ones, 1}.
	void UnbindAllTables()
	{
		for (const BoundTable* table : BoundTables())
		{
			for (size_t i = 0; i < table->MemberCount; i++)
				BoundMemberOf(*table, i) = PropertyOffset();
		}
	}

	bool TableFilledWithFF(const BoundTable& table)
	{
		const uint8_t* bytes = static_cast<const uint8_t*>(table.Table);
		for (size_t i = 0; i < table.TableSize; i++)
		{
			if (bytes[i] != 0xFF)
				return false;
		}
		return true;
	}

	void InstallTheBindingPass()
	{
		InstallVmSubsystem();
		InstallGameNatives();
		InstallNativeSubsystem();
		InstallNativeClasses();
		InstallLevelSubsystem();
		InstallDeusExSubsystem();
		InstallPropertyOffsetBinding();
	}

	// "Class.member" of every member outside the Deus Ex block that holds an
	// offset.
	std::set<std::string> BoundMembersOfTheOtherBlocks()
	{
		std::set<std::string> bound;
		for (const BoundTable* table : BoundTables())
		{
			if (table->Condition == TableCondition::DeusEx)
				continue;
			for (size_t i = 0; i < table->MemberCount; i++)
			{
				if (BoundMemberOf(*table, i).DataOffset != ~uint64_t(0))
					bound.insert(std::string(table->ClassName) + "." + table->Members[i].Name);
			}
		}
		return bound;
	}
}

TEST(DeusExBindingReal, WithoutTheDeusExPackagesThePassFailsOnConSysAfterTheOtherBlocks)
{
	QE_REQUIRE_GAMEDATA(game);
	InstallTheBindingPass();
	qetest::ScratchGameFolder scratch(game);

	// The game as it is, under its own record: the other blocks' members
	// that its packages declare.
	UnbindAllTables();
	auto ut = std::make_unique<PackageManager>(enginetest::UT469dLaunch(scratch.GameFolder()));
	std::set<std::string> boundForTheGame = BoundMembersOfTheOtherBlocks();
	const uint64_t outerForTheGame = PropOffsets_Object.Outer.DataOffset;
	std::string missing = ut->GetMissingPackageMessage(NameString("ConSys"), NameString());
	missing = missing.substr(0, missing.find('\n'));

	UnbindAllTables();
	enginetest::WriteDeusExCore(scratch.GameFolder());
	std::string error = qetest::ErrorMessage([&] { PackageManager deusEx(enginetest::DeusEx1112fmLaunch(scratch.GameFolder())); });
	EXPECT_NE(missing.find("ConSys"), std::string::npos) << missing;
	EXPECT_EQ(error, missing);
	// Every other block bound the same names before (the Deus Ex-only members
	// of Actor and Pawn are looked for and not found), on Deus Ex's Object.
	EXPECT_EQ(BoundMembersOfTheOtherBlocks(), boundForTheGame);
	EXPECT_GT(boundForTheGame.size(), 500u);
	EXPECT_TRUE(boundForTheGame.count("Actor.Location"));
	EXPECT_EQ(outerForTheGame, 48u);
	EXPECT_EQ(PropOffsets_Object.Outer.DataOffset, 24u);
	EXPECT_EQ(PropOffsets_Actor.BindName.DataOffset, ~uint64_t(0));
	size_t deusExMembers = 0;
	for (const BoundTable* table : BoundTables())
	{
		if (table->Condition != TableCondition::DeusEx)
			continue;
		for (size_t i = 0; i < table->MemberCount; i++)
		{
			const PropertyOffset& member = BoundMemberOf(*table, i);
			EXPECT_TRUE(member.DataOffset == ~uint64_t(0) && member.BitfieldMask == 1) << table->ClassName << "." << table->Members[i].Name;
			deusExMembers++;
		}
	}
	EXPECT_EQ(deusExMembers, 1293u);
	UnbindAllTables();
}

TEST(DeusExBindingReal, TheStandInPackagesBindEveryNameAndALeftOutClassFillsItsTable)
{
	QE_REQUIRE_GAMEDATA(game);
	InstallTheBindingPass();
	qetest::ScratchGameFolder scratch(game);
	// Two classes without a native class of the engine's, and one with.
	const std::set<std::string> leftOut = { "SkillManager", "DeusExLog" };
	const char* const nativeLeftOut = "ScaleWindow";
	std::set<std::string> written = leftOut;
	written.insert(nativeLeftOut);
	enginetest::WriteDeusExStandIns(scratch.GameFolder(), written);
	enginetest::WriteDeusExCore(scratch.GameFolder());
	UnbindAllTables();
	PackageManager manager(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));

	size_t bound = 0;
	size_t leftOutMembers = 0;
	size_t leftOutTables = 0;
	for (const BoundTable* table : BoundTables())
	{
		if (table->Condition != TableCondition::DeusEx)
			continue;
		SCOPED_TRACE(table->ClassName);
		if (leftOut.count(table->ClassName))
		{
			EXPECT_TRUE(TableFilledWithFF(*table));
			leftOutMembers += table->MemberCount;
			leftOutTables++;
			continue;
		}
		UClass* cls = manager.GetPackage(NameString(table->Package))->GetUClass(NameString(table->ClassName));
		ASSERT_TRUE(cls);
		if (std::strcmp(table->ClassName, nativeLeftOut) == 0)
		{
			// Its package still makes the native class, without the script's
			// properties: no name is found.
			for (size_t i = 0; i < table->MemberCount; i++)
				EXPECT_EQ(BoundMemberOf(*table, i).DataOffset, ~uint64_t(0)) << table->Members[i].Name;
			leftOutMembers += table->MemberCount;
			leftOutTables++;
			continue;
		}
		for (size_t i = 0; i < table->MemberCount; i++)
		{
			const PropertyOffset& member = BoundMemberOf(*table, i);
			PropertyOffsetAndMask expected = cls->GetPropertyDataOffset(NameString(table->Members[i].Name));
			ASSERT_GE(expected.Offset, 0) << table->Members[i].Name;
			EXPECT_EQ(member.DataOffset, uint64_t(expected.Offset)) << table->Members[i].Name;
			EXPECT_EQ(member.BitfieldMask, expected.BitMask) << table->Members[i].Name;
			EXPECT_LT(member.DataOffset, cls->StructSize) << table->Members[i].Name;
			bound++;
		}
	}
	EXPECT_EQ(leftOutTables, 3u);
	EXPECT_EQ(bound, 1293u - leftOutMembers);
	// The window properties come after Deus Ex's 56 bytes of Object.
	EXPECT_EQ(PropOffsets_Object.Outer.DataOffset, 24u);
	EXPECT_GE(PropOffsets_Window.parentOwner.DataOffset, 56u);
	UnbindAllTables();
}

// A scroll area of the stand-in packages builds its parts from the classes
// the package manager finds by path: the clip window, the two managers with
// their scales, and the down, left, right and up buttons, in that order.
TEST(DeusExBindingReal, AScrollAreaBuildsItsPartsFromTheExtensionClasses)
{
	QE_REQUIRE_GAMEDATA(game);
	InstallTheBindingPass();
	InstallLevelScriptRuntime();
	qetest::ScratchGameFolder scratch(game);
	enginetest::WriteDeusExStandIns(scratch.GameFolder());
	enginetest::WriteDeusExCore(scratch.GameFolder());
	UnbindAllTables();
	PackageManager manager(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));
	Package* extension = manager.GetPackage(NameString("Extension"));
	Package* transient = manager.GetPackage(NameString("Transient"));
	UWindow* parent = UObject::Cast<UWindow>(transient->NewObject(NameString("Parent"), extension->GetUClass(NameString("Window")), ObjectFlags(0), true));
	UScrollAreaWindow* area = UObject::Cast<UScrollAreaWindow>(parent->NewChild(extension->GetUClass(NameString("ScrollAreaWindow"))));
	ASSERT_TRUE(area);

	std::vector<std::string> children;
	for (UWindow* child = UObject::TryCast<UWindow>(area->firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
	{
		children.push_back(child->Class->Name.ToString());
		EXPECT_TRUE(child->bIsVisible());
	}
	EXPECT_EQ(children, (std::vector<std::string>{ "ClipWindow", "ScaleManagerWindow", "ScaleManagerWindow", "ButtonWindow", "ButtonWindow", "ButtonWindow",
		"ButtonWindow" }));
	UWindow* first = UObject::TryCast<UWindow>(area->firstChild());
	EXPECT_EQ(area->ClipWindow(), first);
	std::vector<UObject*> parts;
	for (UObject* child = area->ClipWindow(); child; child = UObject::Cast<UWindow>(child)->nextSibling())
		parts.push_back(child);
	ASSERT_EQ(parts.size(), 7u);
	EXPECT_EQ(parts[1], area->hScaleMgr());
	EXPECT_EQ(parts[2], area->vScaleMgr());
	EXPECT_EQ(parts[3], area->DownButton());
	EXPECT_EQ(parts[4], area->LeftButton());
	EXPECT_EQ(parts[5], area->RightButton());
	EXPECT_EQ(parts[6], area->UpButton());
	UScaleManagerWindow* horizontal = area->ScaleManagerPart(false);
	UScaleManagerWindow* vertical = area->ScaleManagerPart(true);
	ASSERT_TRUE(horizontal && vertical);
	EXPECT_EQ(horizontal->Scale(), area->hScale());
	EXPECT_EQ(vertical->Scale(), area->vScale());
	EXPECT_EQ(horizontal->firstChild(), area->hScale());
	EXPECT_EQ(area->ScalePart(false)->orientation(), 0);
	EXPECT_EQ(area->ScalePart(true)->orientation(), 1);
	EXPECT_FALSE(area->ClipPart()->bForceChildWidth());
	EXPECT_FALSE(area->ClipPart()->bForceChildHeight());
	UnbindAllTables();
}
