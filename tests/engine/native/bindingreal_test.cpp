// ctest-labels: gamedata
#include "native/propertybinding.h"
#include "app/engineinstall.h"

#include "app/propertyoffsets_app.h"
#include "render/propertyoffsets_render.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "level/actors.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <bit>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// One manager over a scratch copy of the game for the whole binary: the
	// natives of Core register their indices process-wide.
	std::unique_ptr<enginetest::RealGame> Game;

	PropertyOffset& Member(const BoundTable& table, const BoundMember& member)
	{
		return *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table.Table) + member.Offset);
	}

	bool IsInitial(const PropertyOffset& member)
	{
		return member.DataOffset == ~uint64_t(0) && member.BitfieldMask == 1;
	}

	bool AllBytesFF(const BoundTable& table)
	{
		const uint8_t* bytes = static_cast<const uint8_t*>(table.Table);
		for (size_t i = 0; i < table.TableSize; i++)
		{
			if (bytes[i] != 0xFF)
				return false;
		}
		return true;
	}

	// The property of that name in the class's layout, found by walking the list
	// here rather than through the object model's look-up.
	UProperty* FindByName(UClass* cls, const char* name)
	{
		NameString wanted(name);
		for (UProperty* property : cls->Properties)
		{
			if (property->Name == wanted)
				return property;
		}
		return nullptr;
	}

	// The property that lies at a bound member's place.
	UProperty* FindByPlace(UClass* cls, const PropertyOffset& member)
	{
		for (UProperty* property : cls->Properties)
		{
			if (property->DataOffset == member.DataOffset && property->BitMask == member.BitfieldMask)
				return property;
		}
		return nullptr;
	}

	uint64_t Extent(UProperty* property)
	{
		return uint64_t(property->ArrayDimension - 1) * property->GetElementStride() + property->Size();
	}

	UClass* FindClass(const char* package, const char* name)
	{
		return UObject::TryCast<UClass>(Game->Manager().GetPackage(NameString(package))->GetUObject(NameString("Class"), NameString(name)));
	}

	class BindingReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (!Game)
				return;
			InstallEngineSubsystems();
			InstallPropertyOffsetBinding();
			Game->TryStart();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << "the manager could not be made: " << (Game ? Game->Error() : "");
		}
	};

	// After the manager's construction every table holds what the game's
	// classes give: the tables of other games' blocks keep the initial value,
	// a class the data lacks fills its table with 0xFF bytes, a name the class
	// lacks keeps {all ones, 1}, and every other member holds its property's
	// offset and mask, inside the class's default block, with the value kind
	// and size its accessor takes.
	TEST_F(BindingReal, EveryTableAsTheDataGivesIt)
	{
		std::vector<std::string> missingClasses;
		std::map<std::string, int> absentNames;
		int boundMembers = 0;
		for (const BoundTable* table : BoundTables())
		{
			std::string tableName = std::string(table->Package) + "." + table->ClassName;
			SCOPED_TRACE(tableName);
			switch (table->Condition)
			{
			case TableCondition::Unreal:
			case TableCondition::Unreal227:
			case TableCondition::DeusEx:
				for (size_t i = 0; i < table->MemberCount; i++)
					EXPECT_TRUE(IsInitial(Member(*table, table->Members[i]))) << table->Members[i].Name;
				continue;
			case TableCondition::MusicPlayerFile:
				// The data has no RMusicPlayer.u.
				EXPECT_TRUE(AllBytesFF(*table));
				continue;
			case TableCondition::EveryGame:
			case TableCondition::NotSecondHarryPotter:
				break;
			}

			UClass* cls = FindClass(table->Package, table->ClassName);
			if (!cls)
			{
				missingClasses.push_back(tableName);
				EXPECT_TRUE(AllBytesFF(*table));
				continue;
			}

			const uint64_t blockSize = cls->PropertyData.Size;
			std::map<uint64_t, uint32_t> boolWords;
			for (size_t i = 0; i < table->MemberCount; i++)
			{
				const BoundMember& member = table->Members[i];
				const PropertyOffset& bound = Member(*table, member);
				SCOPED_TRACE(member.Name);
				UProperty* property = FindByName(cls, member.Name);
				if (member.Condition != MemberCondition::EveryGame && member.Condition != MemberCondition::NotUnreal227Patch11)
				{
					EXPECT_TRUE(IsInitial(bound));
					continue;
				}
				if (!property)
				{
					absentNames[tableName]++;
					EXPECT_TRUE(IsInitial(bound));
					continue;
				}

				boundMembers++;
				EXPECT_EQ(bound.DataOffset, property->DataOffset);
				EXPECT_EQ(bound.BitfieldMask, property->BitMask);
				EXPECT_LT(bound.DataOffset, blockSize);
				EXPECT_LE(bound.DataOffset + Extent(property), blockSize);
				if (property->ValueKind == ValueKind::Bool)
				{
					EXPECT_EQ(std::popcount(bound.BitfieldMask), 1);
					// The bools of one word in one table have distinct bits.
					uint32_t& seen = boolWords[bound.DataOffset];
					EXPECT_EQ(seen & bound.BitfieldMask, 0u);
					seen |= bound.BitfieldMask;
				}
				else
				{
					EXPECT_EQ(bound.BitfieldMask, 1u);
				}
				if (member.ValueKind != UnfixedKind)
				{
					EXPECT_EQ(property->ValueKind, member.ValueKind);
					EXPECT_EQ(Extent(property), member.ValueSize);
				}
			}
		}

		std::cout << boundMembers << " members bound\n";
		for (const std::string& name : missingClasses)
			std::cout << "class missing from the data: " << name << "\n";
		if (missingClasses.empty())
			std::cout << "every class bound for this game is in the data\n";
		for (const auto& [table, count] : absentNames)
			std::cout << table << ": " << count << " names the class lacks\n";
		// Of 1935 members, the Unreal 227, Deus Ex and music player ones stay
		// unbound, as do the names that Unreal Tournament's classes lack.
		EXPECT_GT(boundMembers, 1400);
	}

	// The types engine code relies on, checked against the property that lies
	// at each bound place.
	TEST_F(BindingReal, BoundPlacesHoldTheExpectedTypes)
	{
		struct Case
		{
			const char* package;
			const char* className;
			const PropertyOffset* member;
			const char* propertyClass;
			const char* structName;
		};
		const Case cases[] = {
			{ "Engine", "Actor", &PropOffsets_Actor.Location, "StructProperty", "Vector" },
			{ "Engine", "Actor", &PropOffsets_Actor.Rotation, "StructProperty", "Rotator" },
			{ "Engine", "Actor", &PropOffsets_Actor.bHidden, "BoolProperty", nullptr },
			{ "Engine", "Actor", &PropOffsets_Actor.DrawScale, "FloatProperty", nullptr },
			{ "Engine", "LevelInfo", &PropOffsets_LevelInfo.TimeSeconds, "FloatProperty", nullptr },
			{ "Engine", "Canvas", &PropOffsets_Canvas.DrawColor, "StructProperty", "Color" },
			{ "Engine", "Pawn", &PropOffsets_Pawn.Health, "IntProperty", nullptr },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.className) + " " + c.propertyClass);
			UClass* cls = FindClass(c.package, c.className);
			ASSERT_NE(cls, nullptr);
			UProperty* property = FindByPlace(cls, *c.member);
			ASSERT_NE(property, nullptr);
			EXPECT_EQ(property->GetClassName().ToString(), c.propertyClass);
			if (c.structName)
			{
				auto* structProperty = UObject::TryCast<UStructProperty>(property);
				ASSERT_NE(structProperty, nullptr);
				EXPECT_EQ(structProperty->Struct->Name.ToString(), c.structName);
			}
		}
	}

	// Accessors and the object model's access by name reach the same values in
	// an actor made from the game's class.
	TEST_F(BindingReal, AccessorsOnAnActorOfTheGame)
	{
		UClass* actorClass = FindClass("Engine", "Actor");
		ASSERT_NE(actorClass, nullptr);
		Package* transient = Game->Manager().GetPackage(NameString("Transient"));
		UActor* actor = UObject::Cast<UActor>(transient->NewObject(NameString("BindingProbe"), actorClass, ObjectFlags(0), true));
		ASSERT_NE(actor, nullptr);

		// The class defaults came along.
		EXPECT_EQ(actor->DrawScale(), 1.0f);
		EXPECT_EQ(actor->DrawScale(), std::stof(actor->GetPropertyAsString("DrawScale")));
		EXPECT_EQ(actor->Role(), actor->GetBytePropertyByName("Role"));
		EXPECT_EQ(actor->Level(), actor->GetObjectPropertyByName("Level"));

		actor->Location() = vec3(10.0f, -20.0f, 30.5f);
		EXPECT_EQ(*static_cast<vec3*>(actor->PropertyValueRefByName("Location")), vec3(10.0f, -20.0f, 30.5f));
		actor->SetIntPropertyByName("LatentInt", 1234);
		EXPECT_EQ(actor->LatentInt(), 1234);

		// Setting one bool changes its bit only.
		uint32_t* word = actor->bHidden().Word();
		uint32_t before = *word;
		actor->bHidden() = !actor->bHidden();
		EXPECT_EQ(*word ^ before, PropOffsets_Actor.bHidden.BitfieldMask);
		EXPECT_EQ(bool(actor->bHidden()), actor->GetBoolPropertyByName("bHidden"));

		// A name Unreal Tournament's Actor lacks, and a Deus Ex member.
		EXPECT_THROW(actor->BlendAnimSequence<NameString>(), std::runtime_error);
		EXPECT_THROW(actor->bOwned<bool>(), std::runtime_error);
	}
}
