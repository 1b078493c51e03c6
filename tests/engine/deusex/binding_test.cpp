// The binding of the Deus Ex packages' property tables, over packages made in
// memory: the four Deus Ex packages hold the stand-in classes of the test
// support, laid out by hand; the other blocks' packages are empty.
#include "deusex/deusexinstall.h"
#include "native/propertybinding.h"

#include "deusex/propertyoffsets_deusex.h"
#include "level/levelinstall.h"
#include "level/propertyoffsets_actor.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/propertyoffset.h"
#include "package/uproperty.h"
#include "package/ufield.h"

#include "deusexpackages.h"
#include "errorcapture.h"
#include "gamelaunch.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <fstream>
#include <functional>
#include <vector>
#include <set>
#include <string>

namespace
{
	using qetest::ErrorMessage;

	PropertyOffset& Member(const BoundTable& table, size_t index)
	{
		return *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table.Table) + table.Members[index].Offset);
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

	bool AllInitial(const BoundTable& table)
	{
		for (size_t i = 0; i < table.MemberCount; i++)
		{
			if (!IsInitial(Member(table, i)))
				return false;
		}
		return true;
	}

	bool IsDeusExPackage(const std::string& package)
	{
		return package == "Extension" || package == "DeusEx" || package == "DeusExText" || package == "ConSys";
	}

	const BoundTable& Table(const char* className)
	{
		for (const BoundTable* table : BoundTables())
		{
			if (table->Condition == TableCondition::DeusEx && std::strcmp(table->ClassName, className) == 0)
				return *table;
		}
		throw std::runtime_error(std::string("no Deus Ex table for ") + className);
	}

	// The process-wide tables start every test unbound.
	void ResetTables()
	{
		for (const BoundTable* table : BoundTables())
		{
			for (size_t i = 0; i < table->MemberCount; i++)
				Member(*table, i) = PropertyOffset();
		}
		std::memset(&PropOffsets_ExtensionObject, 0, sizeof(PropOffsets_ExtensionObject));
	}

	// A game folder with an empty System folder and a manager over it, whose
	// packages the test makes in memory.
	class MemoryGame
	{
	public:
		explicit MemoryGame(GameLaunchInfo launch)
		{
			std::filesystem::create_directories(folder / "System");
			std::ofstream(folder / "System" / "Default.ini") << "[Engine.Engine]\r\n";
			std::ofstream(folder / "System" / "DefUser.ini") << "[Engine.Input]\r\n";
			launch.GameFolder = folder.Path().string();
			this->launch = launch;
		}

		// Makes the manager; its construction runs the binding pass. The
		// error's first line, or "(no error)".
		std::string Start()
		{
			return ErrorMessage([&] { manager = std::make_unique<PackageManager>(launch); });
		}

		// The packages, made before the pass by the binder installed here.
		void Offer(std::function<void(MemoryGame&)> make)
		{
			maker = std::move(make);
			Current() = this;
			PackageManager::InstallPropertyOffsetBinder([](PackageManager& m) {
				MemoryGame* game = Current();
				game->building = &m;
				game->maker(*game);
				BindPropertyOffsets(m);
			});
		}

		Package* Open(const char* name)
		{
			Package* package = NewPackageFromStrings(building, name, "");
			package->version = 69;
			package->names.Clear();
			NameIn(package, NameString());
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = package;
			building->packages[package->GetPackageName()] = std::move(root);
			return package;
		}

		// Lays the stand-in classes of a package out by hand: the base's
		// properties first, then the class's own, 8 bytes each, with runs of
		// bools sharing a word bit by bit.
		void AddClasses(Package* package, const std::vector<enginetest::StandInClass>& classes)
		{
			for (const enginetest::StandInClass& declared : classes)
			{
				UClass* base = nullptr;
				std::string baseName = declared.Base.substr(declared.Base.find('.') + 1);
				if (auto known = made.find(baseName); known != made.end())
					base = known->second;
				UClass* cls = GC::New<UClass>(NameString(declared.Name), nullptr, ObjectFlags(0));
				cls->Package = package;
				cls->SuperField = base;
				cls->BaseStruct = base;
				uint64_t size = 0;
				if (base)
				{
					cls->Properties = base->Properties;
					size = base->StructSize;
				}
				uint32_t bit = 0;
				for (const enginetest::StandInProperty& own : declared.Properties)
				{
					if (cls->GetPropertyDataOffset(NameString(own.Name)).Offset >= 0)
						continue;
					bool isBool = own.Type == "BoolProperty";
					UProperty* property = isBool ? static_cast<UProperty*>(GC::New<UBoolProperty>(NameString(own.Name), nullptr, ObjectFlags(0)))
												 : static_cast<UProperty*>(GC::New<UIntProperty>(NameString(own.Name), nullptr, ObjectFlags(0)));
					if (isBool && bit != 0 && bit < 32)
					{
						property->DataOffset = size - 8;
						property->BitMask = 1u << bit++;
					}
					else
					{
						property->DataOffset = size;
						property->BitMask = 1;
						size += 8;
						bit = isBool ? 1 : 0;
					}
					cls->Properties.Add(property);
				}
				cls->StructSize = size;
				cls->Alignment = 8;
				cls->PropertyData.Init(cls);
				ExportTableEntry entry;
				entry.ObjectName = NameIn(package, cls->Name);
				entry.ClassRef = 0;
				package->exports.Add(entry);
				package->objects.resize(package->exports.Count, nullptr);
				package->objects.back() = cls;
				made[declared.Name] = cls;
			}
		}

		// The empty packages of the other blocks, and the four Deus Ex ones
		// without the classes left out.
		void OfferStandIns(const std::set<std::string>& leftOut)
		{
			Offer([leftOut](MemoryGame& game) {
				game.OpenAll({ "Core", "Engine", "Fire", "IpDrv" });
				for (const enginetest::StandInPackage& package : enginetest::DeusExStandInPackages())
				{
					std::vector<enginetest::StandInClass> kept;
					for (const enginetest::StandInClass& cls : package.Classes)
					{
						if (!leftOut.count(cls.Name))
							kept.push_back(cls);
					}
					game.AddClasses(game.Open(package.Name.c_str()), kept);
				}
			});
		}

		void OpenAll(std::initializer_list<const char*> names)
		{
			for (const char* name : names)
				Open(name);
		}

		UClass* Class(const std::string& name) const
		{
			auto found = made.find(name);
			return found == made.end() ? nullptr : found->second;
		}

		std::string MissingPackage(const char* name) const
		{
			std::string message = manager->GetMissingPackageMessage(NameString(name), NameString());
			return message.substr(0, message.find('\n'));
		}

		qetest::ScratchFolder folder;
		GameLaunchInfo launch;
		std::unique_ptr<PackageManager> manager;

	private:
		static MemoryGame*& Current()
		{
			static MemoryGame* game = nullptr;
			return game;
		}

		static int32_t NameIn(Package* package, const NameString& name)
		{
			for (uint64_t i = 0; i < package->names.Count; i++)
			{
				if (package->names[i].Name == name)
					return int32_t(i);
			}
			package->names.Add(NameTableEntry{ name, 0 });
			return int32_t(package->names.Count - 1);
		}

		std::function<void(MemoryGame&)> maker;
		PackageManager* building = nullptr;
		std::map<std::string, UClass*> made;
	};

	class DeusExBinding : public ::testing::Test
	{
	protected:
		// The tables of the subsystems below take part in the pass; no native
		// class is registered, so the packages hold only what the test makes.
		static void SetUpTestSuite()
		{
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
		}

		void SetUp() override { ResetTables(); }
		void TearDown() override
		{
			ResetTables();
			PackageManager::InstallPropertyOffsetBinder(nullptr);
		}
	};
}

// 81 tables of 1,293 names, bound for Deus Ex only and after every other
// table, with the per-package totals of the game's four packages.
TEST_F(DeusExBinding, CountsAndPassOrder)
{
	std::map<std::string, std::pair<int, size_t>> perPackage;
	int tables = 0;
	size_t members = 0;
	bool seenDeusEx = false;
	std::set<std::string> classes;
	for (const BoundTable* table : BoundTables())
	{
		bool deusEx = table->Condition == TableCondition::DeusEx;
		EXPECT_EQ(deusEx, IsDeusExPackage(table->Package)) << table->ClassName;
		// Every other table comes before the first Deus Ex one.
		EXPECT_TRUE(deusEx || !seenDeusEx) << table->ClassName;
		seenDeusEx = seenDeusEx || deusEx;
		if (!deusEx)
			continue;
		tables++;
		members += table->MemberCount;
		perPackage[table->Package].first++;
		perPackage[table->Package].second += table->MemberCount;
		EXPECT_TRUE(classes.insert(table->ClassName).second) << table->ClassName;
		EXPECT_EQ(table->TableSize, table->MemberCount ? table->MemberCount * sizeof(PropertyOffset) : sizeof(PropOffsets_ExtensionObject)) << table->ClassName;
		for (size_t i = 0; i < table->MemberCount; i++)
		{
			EXPECT_EQ(table->Members[i].Offset, i * sizeof(PropertyOffset)) << table->Members[i].Name;
			EXPECT_EQ(table->Members[i].Condition, MemberCondition::EveryGame) << table->Members[i].Name;
		}
	}
	EXPECT_EQ(tables, 81);
	EXPECT_EQ(members, 1293u);
	EXPECT_EQ(perPackage["Extension"], std::make_pair(34, size_t(555)));
	EXPECT_EQ(perPackage["DeusEx"], std::make_pair(15, size_t(564)));
	EXPECT_EQ(perPackage["ConSys"], std::make_pair(31, size_t(156)));
	EXPECT_EQ(perPackage["DeusExText"], std::make_pair(1, size_t(18)));
	// The first table of the block, whose package the pass asks for first.
	EXPECT_STREQ(Table("ConEvent").Package, "ConSys");
	EXPECT_EQ(Table("ExtensionObject").MemberCount, 0u);
}

// Without the Deus Ex packages the pass fails on ConSys (the package of the
// block's first table) after the other blocks have bound.
TEST_F(DeusExBinding, MissingPackagesNameConSysAfterTheOtherBlocks)
{
	MemoryGame game(enginetest::DeusEx1112fmLaunch({}));
	game.Offer([](MemoryGame& g) { g.OpenAll({ "Core", "Engine", "Fire", "IpDrv" }); });
	std::string error = game.Start();
	ASSERT_FALSE(game.manager);
	MemoryGame reader(enginetest::UT469dLaunch({}));
	reader.Offer([](MemoryGame& g) { g.OpenAll({ "Core", "Engine", "Fire", "IpDrv" }); });
	ASSERT_EQ(reader.Start(), "(no error)");
	EXPECT_EQ(error, reader.MissingPackage("ConSys"));
	// The Engine tables were reached: their classes are missing, so 0xFF.
	EXPECT_EQ(PropOffsets_Actor.Location.DataOffset, ~uint64_t(0));
	EXPECT_EQ(PropOffsets_Actor.Location.BitfieldMask, 0xFFFFFFFFu);
	for (const BoundTable* table : BoundTables())
	{
		if (table->Condition == TableCondition::DeusEx)
		{
			EXPECT_TRUE(AllInitial(*table)) << table->ClassName;
		}
	}
}

// With the stand-in packages every name of every table binds to its class's
// property of that name; a class left out fills its table with 0xFF bytes
// and the rest bind all the same.
TEST_F(DeusExBinding, StandInPackagesBindEveryName)
{
	struct Case
	{
		const char* label;
		std::set<std::string> leftOut;
	};
	const Case cases[] = {
		{ "every class", {} },
		{ "no ScaleWindow, no DeusExSaveInfo", { "ScaleWindow", "DeusExSaveInfo" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		ResetTables();
		MemoryGame game(enginetest::DeusEx1112fmLaunch({}));
		game.OfferStandIns(c.leftOut);
		ASSERT_EQ(game.Start(), "(no error)");
		size_t bound = 0;
		for (const BoundTable* table : BoundTables())
		{
			if (table->Condition != TableCondition::DeusEx)
				continue;
			SCOPED_TRACE(table->ClassName);
			if (c.leftOut.count(table->ClassName))
			{
				EXPECT_TRUE(AllBytesFF(*table));
				continue;
			}
			UClass* cls = game.Class(table->ClassName);
			ASSERT_TRUE(cls);
			for (size_t i = 0; i < table->MemberCount; i++)
			{
				const PropertyOffset& member = Member(*table, i);
				PropertyOffsetAndMask expected = cls->GetPropertyDataOffset(NameString(table->Members[i].Name));
				ASSERT_GE(expected.Offset, 0) << table->Members[i].Name;
				EXPECT_EQ(member.DataOffset, uint64_t(expected.Offset)) << table->Members[i].Name;
				EXPECT_EQ(member.BitfieldMask, expected.BitMask) << table->Members[i].Name;
				EXPECT_LT(member.DataOffset, cls->StructSize) << table->Members[i].Name;
				bound++;
			}
		}
		size_t leftOutMembers = 0;
		for (const std::string& name : c.leftOut)
			leftOutMembers += Table(name.c_str()).MemberCount;
		EXPECT_EQ(bound, 1293u - leftOutMembers);
		// Bools sharing a word keep their own bits; the inherited Window
		// properties bind in the derived classes' tables' classes as well.
		EXPECT_NE(PropOffsets_Window.bIsVisible.BitfieldMask, PropOffsets_Window.bIsSensitive.BitfieldMask);
		EXPECT_EQ(PropOffsets_Window.bIsVisible.DataOffset, PropOffsets_Window.bIsSensitive.DataOffset);
		EXPECT_EQ(game.Class("RootWindow")->GetPropertyDataOffset(NameString("parentOwner")).Offset, int64_t(PropOffsets_Window.parentOwner.DataOffset));
		EXPECT_NE(PropOffsets_RootWindow.FocusWindow.DataOffset, PropOffsets_Window.parentOwner.DataOffset);
		// Level's Deus Ex-only Actor members bind in Deus Ex (its empty
		// Engine here has no Actor: all 0xFF).
		EXPECT_EQ(PropOffsets_Actor.BindName.DataOffset, ~uint64_t(0));
	}
}

// ExtensionObject's table has no member: present or absent, the class binds
// nothing and changes nothing.
TEST_F(DeusExBinding, ExtensionObjectBindsNothing)
{
	for (bool present : { true, false })
	{
		SCOPED_TRACE(present ? "present" : "absent");
		ResetTables();
		std::set<std::string> leftOut;
		if (!present)
			leftOut.insert("ExtensionObject");
		MemoryGame game(enginetest::DeusEx1112fmLaunch({}));
		game.OfferStandIns(leftOut);
		ASSERT_EQ(game.Start(), "(no error)");
		EXPECT_EQ(sizeof(PropOffsets_ExtensionObject), 1u);
		EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&PropOffsets_ExtensionObject), present ? 0 : 0xFF);
		// The classes under it are made all the same (their base is then none).
		EXPECT_FALSE(IsInitial(PropOffsets_Window.parentOwner));
		EXPECT_FALSE(IsInitial(PropOffsets_GC.Canvas));
	}
}

// A game id that differs from "DeusEx" in letter case or length asks for
// none of the four packages: every member keeps {all ones, 1}.
TEST_F(DeusExBinding, OtherGameIdsAskForNoPackage)
{
	for (const char* id : { "deusex", "DeusEx ", "DeusE", "UnrealTournament" })
	{
		SCOPED_TRACE(id);
		ResetTables();
		GameLaunchInfo launch = enginetest::DeusEx1112fmLaunch({});
		launch.GameExecutableName = id;
		MemoryGame game(launch);
		game.Offer([](MemoryGame& g) { g.OpenAll({ "Core", "Engine", "Fire", "IpDrv" }); });
		EXPECT_EQ(game.Start(), "(no error)");
		for (const BoundTable* table : BoundTables())
		{
			if (table->Condition == TableCondition::DeusEx)
			{
				EXPECT_TRUE(AllInitial(*table)) << table->ClassName;
			}
		}
		EXPECT_EQ(PropOffsets_Actor.Location.DataOffset, ~uint64_t(0));
	}
}
