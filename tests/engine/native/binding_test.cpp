#include "native/propertybinding.h"

#include "app/engineinstall.h"
#include "audio/propertyoffsets_audio.h"
#include "package/objectproperties.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"
#include "level/actors.h"
#include "level/propertyoffsets_227.h"
#include "package/lazypropertytable.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "../package/objectfixture.h"
#include "errorcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using objtest::NewClass;
	using objtest::NewProperty;
	using qetest::ErrorMessage;

	const std::string OutOfBounds = "Property offset out of bounds!";

	const BoundTable& Table(const char* className)
	{
		for (const BoundTable* table : BoundTables())
		{
			if (std::string(table->ClassName) == className)
				return *table;
		}
		throw std::runtime_error(std::string("no table for ") + className);
	}

	PropertyOffset& Member(const BoundTable& table, const char* name)
	{
		for (size_t i = 0; i < table.MemberCount; i++)
		{
			if (std::string(table.Members[i].Name) == name)
				return *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table.Table) + table.Members[i].Offset);
		}
		throw std::runtime_error(std::string("no member ") + name);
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

	bool IsInitial(const PropertyOffset& member)
	{
		return member.DataOffset == ~uint64_t(0) && member.BitfieldMask == 1;
	}

	bool AllInitial(const BoundTable& table)
	{
		for (size_t i = 0; i < table.MemberCount; i++)
		{
			if (!IsInitial(Member(table, table.Members[i].Name)))
				return false;
		}
		return true;
	}

	// The tables are process-wide: every test starts and ends with them unbound.
	void ResetTables()
	{
		for (const BoundTable* table : BoundTables())
		{
			for (size_t i = 0; i < table->MemberCount; i++)
				Member(*table, table->Members[i].Name) = PropertyOffset();
		}
	}

	GameLaunchInfo Launch(const char* gameId, int32_t major, int32_t minor)
	{
		GameLaunchInfo info;
		info.GameExecutableName = gameId;
		info.EngineVersion = major;
		info.MajorPatch = major;
		info.MinorPatch = minor;
		return info;
	}

	// A game folder with an empty System folder and a manager over it, whose
	// packages a test makes in memory (no file behind them).
	class FixtureGame
	{
	public:
		explicit FixtureGame(GameLaunchInfo info, const std::vector<std::string>& systemFiles = {})
		{
			std::filesystem::create_directories(folder / "System");
			// The ini files name no package folders: every package is one the test opens.
			std::ofstream(folder / "System" / "Default.ini") << "[Engine.Engine]\r\n";
			std::ofstream(folder / "System" / "DefUser.ini") << "[Engine.Input]\r\n";
			for (const std::string& file : systemFiles)
				std::ofstream(folder / "System" / file) << "x";
			info.GameFolder = folder.Path().string();
			manager = std::make_unique<PackageManager>(info);
		}

		Package* Open(const char* name)
		{
			Package* package = NewPackageFromStrings(manager.get(), name, "");
			package->version = 69;
			package->names.Clear();
			NameIn(package, NameString());
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = package;
			manager->packages[package->GetPackageName()] = std::move(root);
			return package;
		}

		// Opens each package, empty.
		void OpenAll(std::initializer_list<const char*> names)
		{
			for (const char* name : names)
				Open(name);
		}

		// A class laid out by hand (every DataOffset and BitMask as given), as an
		// export of class "Class" of the package.
		UClass* AddClass(Package* package, const char* name, std::initializer_list<UProperty*> properties, uint64_t blockSize)
		{
			// Made under another name: a class made as "Object" brings the
			// intrinsic properties of the running game along.
			UClass* cls = NewClass("QeFixtureClass", properties, blockSize);
			cls->Name = NameString(name);
			cls->Package = package;
			ExportTableEntry entry;
			entry.ObjectName = NameIn(package, cls->Name);
			entry.ClassRef = 0;
			package->exports.Add(entry);
			package->objects.resize(package->exports.Count, nullptr);
			package->objects.back() = cls;
			return cls;
		}

		void Bind() { BindPropertyOffsets(*manager); }

		// The message of the missing-package error, as ErrorMessage gives it.
		std::string MissingPackage(const char* name) const
		{
			std::string message = manager->GetMissingPackageMessage(NameString(name), NameString());
			return message.substr(0, message.find('\n'));
		}

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;

	private:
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
	};

	template<typename T>
	T* NewBoolProperty(const char* name, uint64_t offset, uint32_t mask)
	{
		T* property = NewProperty<T>(name, offset);
		property->BitMask = mask;
		return property;
	}

	UProperty* VectorProperty(const char* name, uint64_t offset)
	{
		UStructProperty* property = NewProperty<UStructProperty>(name, offset);
		property->Struct = objtest::NewVectorStruct();
		return property;
	}

	// An object of the native class T whose block is laid out by the class.
	template<typename T>
	T* NewObjectOf(UClass* cls)
	{
		T* object = GC::New<T>(NameString("Probe"), cls, ObjectFlags(0));
		object->PropertyData.Init(cls);
		return object;
	}

	class Binding : public ::testing::Test
	{
	protected:
		// Every subsystem's tables take part in the pass.
		static void SetUpTestSuite() { InstallEngineSubsystems(); }
		void SetUp() override { ResetTables(); }
		void TearDown() override
		{
			ResetTables();
			PackageManager::InstallPropertyOffsetBinder(nullptr);
		}
	};

	// Engine.Actor with four properties, as the fixtures below lay it out.
	UClass* AddActor(FixtureGame& game, Package* engine)
	{
		return game.AddClass(engine, "Actor",
			{
				NewProperty<UFloatProperty>("DrawScale", 0),
				// Spelled in another letter case than the table's member.
				VectorProperty("location", 4),
				NewBoolProperty<UBoolProperty>("bHidden", 16, 0x4),
				NewBoolProperty<UBoolProperty>("bNoDelete", 16, 0x8),
				NewBoolProperty<UBoolProperty>("bNetNotify", 20, 0x1),
				NewProperty<UNameProperty>("BindName", 24),
			},
			32);
	}

	// A class found copies its property's offset and mask by name; a name the
	// class lacks gets {all ones, 1}; a class the package lacks gets its whole
	// table filled with 0xFF bytes, and the table before it keeps its values.
	TEST_F(Binding, ClassesAndNamesFoundAndMissing)
	{
		FixtureGame game(Launch("UnrealTournament", 469, 4));
		game.OpenAll({ "Core", "Fire", "IpDrv" });
		Package* engine = game.Open("Engine");
		AddActor(game, engine);
		game.Bind();

		const PropertyOffset& location = PropOffsets_Actor.Location;
		EXPECT_EQ(location.DataOffset, 4u);
		EXPECT_EQ(location.BitfieldMask, 1u);
		EXPECT_EQ(PropOffsets_Actor.DrawScale.DataOffset, 0u);
		EXPECT_EQ(PropOffsets_Actor.bHidden.DataOffset, 16u);
		EXPECT_EQ(PropOffsets_Actor.bHidden.BitfieldMask, 0x4u);
		EXPECT_EQ(PropOffsets_Actor.bNoDelete.BitfieldMask, 0x8u);
		EXPECT_TRUE(IsInitial(PropOffsets_Actor.Mesh));
		EXPECT_TRUE(IsInitial(PropOffsets_Actor.bAlwaysTick));

		// Pawn comes right before Actor in the pass; LevelInfo right after it.
		EXPECT_TRUE(AllBytesFF(Table("Pawn")));
		EXPECT_TRUE(AllBytesFF(Table("LevelInfo")));
		EXPECT_EQ(PropOffsets_Pawn.Health.DataOffset, ~uint64_t(0));
		EXPECT_EQ(PropOffsets_Pawn.Health.BitfieldMask, 0xFFFFFFFFu);
		EXPECT_TRUE(AllBytesFF(Table("Object")));
		EXPECT_TRUE(AllBytesFF(Table("FireTexture")));
		EXPECT_TRUE(AllBytesFF(Table("TcpLink")));
		// No RMusicPlayer.u: filled without asking for the package.
		EXPECT_TRUE(AllBytesFF(Table("RMusic_Player")));
		// Blocks of other games keep the initial value.
		EXPECT_TRUE(AllInitial(Table("PathNodeIterator")));
		EXPECT_TRUE(AllInitial(Table("XEmitter")));
		EXPECT_TRUE(AllInitial(Table("AnimationNotify")));
	}

	// The members with a condition of their own are looked up only in their
	// games; every other member is looked up in every game.
	TEST_F(Binding, MemberConditions)
	{
		struct Case
		{
			const char* gameId;
			int32_t major;
			int32_t minor;
			bool objectInternal;
			bool objectIndex;
			bool unreal227Member;
			bool deusExMember;
		};
		const Case cases[] = {
			{ "UnrealTournament", 469, 4, true, false, false, false },
			{ "Unreal", 227, 11, false, true, true, false },
			{ "Unreal", 227, 10, true, false, true, false },
			{ "Unreal", 226, 11, true, false, false, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.gameId) + " " + std::to_string(c.major) + " " + std::to_string(c.minor));
			ResetTables();
			FixtureGame game(Launch(c.gameId, c.major, c.minor));
			game.OpenAll({ "Fire", "IpDrv", "UPak", "Emitter" });
			Package* core = game.Open("Core");
			game.AddClass(core, "Object",
				{
					NewProperty<UPointerProperty>("ObjectInternal", 0),
					NewProperty<UIntProperty>("ObjectIndex", 8),
					NewProperty<UObjectProperty>("ObjectArchetype", 16),
					NewProperty<UObjectProperty>("Outer", 24),
				},
				32);
			AddActor(game, game.Open("Engine"));
			game.Bind();

			EXPECT_EQ(PropOffsets_Object.Outer.DataOffset, 24u);
			EXPECT_EQ(!IsInitial(PropOffsets_Object.ObjectInternal), c.objectInternal);
			EXPECT_EQ(!IsInitial(PropOffsets_Object.ObjectIndex), c.objectIndex);
			EXPECT_EQ(!IsInitial(PropOffsets_Object.ObjectArchetype), c.objectIndex);
			EXPECT_EQ(!IsInitial(PropOffsets_Actor.bNetNotify), c.unreal227Member);
			EXPECT_EQ(!IsInitial(PropOffsets_Actor.BindName), c.deusExMember);
			EXPECT_EQ(PropOffsets_Actor.Location.DataOffset, 4u);
		}
	}

	// Which packages the pass asks for, and in which order: each case offers the
	// packages listed and expects the missing-package error for the first one
	// asked for that is not there (or no error).
	TEST_F(Binding, PackagesAskedForByGame)
	{
		struct Case
		{
			const char* gameId;
			int32_t major;
			std::vector<const char*> packages;
			const char* missing; // null: the pass succeeds
		};
		const Case cases[] = {
			{ "UnrealTournament", 469, {}, "Core" },
			{ "UnrealTournament", 469, { "Core" }, "Engine" },
			{ "UnrealTournament", 469, { "Core", "Engine" }, "Fire" },
			{ "UnrealTournament", 469, { "Core", "Engine", "Fire" }, "IpDrv" },
			{ "UnrealTournament", 469, { "Core", "Engine", "Fire", "IpDrv" }, nullptr },
			// The second Harry Potter title never asks for IpDrv.
			{ "Game", 469, { "Core", "Engine", "Fire" }, nullptr },
			{ "HP", 469, { "Core", "Engine", "Fire" }, "IpDrv" },
			// Unreal asks for UPak; only 227 asks for Emitter.
			{ "Unreal", 226, { "Core", "Engine", "Fire", "IpDrv" }, "UPak" },
			{ "Unreal", 226, { "Core", "Engine", "Fire", "IpDrv", "UPak" }, nullptr },
			{ "Unreal", 227, { "Core", "Engine", "Fire", "IpDrv", "UPak" }, "Emitter" },
			{ "Unreal", 227, { "Core", "Engine", "Fire", "IpDrv", "UPak", "Emitter" }, nullptr },
			// Game ids compare with letter case.
			{ "unreal", 227, { "Core", "Engine", "Fire", "IpDrv" }, nullptr },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.gameId) + " offering " + std::to_string(c.packages.size()) + " packages");
			ResetTables();
			FixtureGame game(Launch(c.gameId, c.major, 4));
			for (const char* name : c.packages)
				game.Open(name);
			std::string expected = c.missing ? game.MissingPackage(c.missing) : "(no error)";
			EXPECT_EQ(ErrorMessage([&] { game.Bind(); }), expected);
		}
	}

	// A missing package ends the pass: the tables bound before it keep their
	// values, the later ones keep the initial value.
	TEST_F(Binding, MissingPackageStopsThePass)
	{
		FixtureGame game(Launch("Game", 469, 4));
		game.Open("Core");
		AddActor(game, game.Open("Engine"));
		EXPECT_EQ(ErrorMessage([&] { game.Bind(); }), game.MissingPackage("Fire"));
		EXPECT_EQ(PropOffsets_Actor.Location.DataOffset, 4u);
		// LevelSummary is the last Engine table before the Fire tables.
		EXPECT_TRUE(AllBytesFF(Table("LevelSummary")));
		EXPECT_TRUE(AllInitial(Table("FractalTexture")));
		EXPECT_TRUE(AllInitial(Table("ScriptedTexture")));
		EXPECT_TRUE(AllInitial(Table("RMusic_Player")));
	}

	// RMusicPlayer.u in the System folder (any letter case, any kind of entry)
	// makes the pass bind RMusic_Player from its package; without it the table
	// is all 0xFF bytes and the package is not asked for.
	TEST_F(Binding, MusicPlayerFile)
	{
		const char* others[] = { "Core", "Engine", "Fire", "IpDrv" };
		{
			SCOPED_TRACE("no file, no package");
			FixtureGame game(Launch("UnrealTournament", 469, 4));
			for (const char* name : others)
				game.Open(name);
			EXPECT_EQ(ErrorMessage([&] { game.Bind(); }), "(no error)");
			EXPECT_TRUE(AllBytesFF(Table("RMusic_Player")));
		}
		{
			SCOPED_TRACE("file, no package");
			ResetTables();
			FixtureGame game(Launch("UnrealTournament", 469, 4), { "rmusicplayer.U" });
			for (const char* name : others)
				game.Open(name);
			EXPECT_EQ(ErrorMessage([&] { game.Bind(); }), game.MissingPackage("RMusicPlayer"));
		}
		{
			SCOPED_TRACE("a folder of that name, package without the class");
			ResetTables();
			FixtureGame game(Launch("UnrealTournament", 469, 4));
			std::filesystem::create_directories(game.folder / "System" / "RMusicPlayer.u");
			for (const char* name : others)
				game.Open(name);
			game.Open("RMusicPlayer");
			game.Bind();
			EXPECT_TRUE(AllBytesFF(Table("RMusic_Player")));
		}
		{
			SCOPED_TRACE("file and class");
			ResetTables();
			FixtureGame game(Launch("UnrealTournament", 469, 4), { "RMusicPlayer.u" });
			for (const char* name : others)
				game.Open(name);
			game.AddClass(game.Open("RMusicPlayer"), "RMusic_Player", { NewProperty<UFloatProperty>("RMusic_Volume", 8) }, 16);
			game.Bind();
			EXPECT_EQ(PropOffsets_RMusic_Player.RMusic_Volume.DataOffset, 8u);
			EXPECT_TRUE(IsInitial(PropOffsets_RMusic_Player.nextEvent));
		}
	}

	// The manager's last constructor step runs the installed binder.
	TEST_F(Binding, InitPropertyOffsetsRunsTheInstalledBinder)
	{
		FixtureGame game(Launch("UnrealTournament", 469, 4));
		game.OpenAll({ "Core", "Engine", "Fire", "IpDrv" });
		game.manager->InitPropertyOffsets();
		EXPECT_TRUE(AllInitial(Table("Actor")));
		InstallPropertyOffsetBinding();
		game.manager->InitPropertyOffsets();
		EXPECT_TRUE(AllBytesFF(Table("Actor")));
	}

	// Accessors reach the values at the bound offsets; every unbound, missing or
	// out-of-block offset raises instead.
	TEST_F(Binding, Accessors)
	{
		FixtureGame game(Launch("UnrealTournament", 469, 4));
		game.OpenAll({ "Core", "Fire", "IpDrv" });
		UClass* actorClass = AddActor(game, game.Open("Engine"));
		game.Bind();

		UActor* actor = NewObjectOf<UActor>(actorClass);
		actor->Location() = vec3(1.0f, 2.0f, 3.0f);
		actor->DrawScale() = 0.5f;
		EXPECT_EQ(objtest::ValueIn<vec3>(actor, actorClass->Properties[1]), vec3(1.0f, 2.0f, 3.0f));
		EXPECT_EQ(objtest::ValueIn<float>(actor, actorClass->Properties[0]), 0.5f);
		actor->bNoDelete() = true;
		EXPECT_TRUE(actor->bNoDelete());
		EXPECT_FALSE(actor->bHidden());
		EXPECT_EQ(objtest::ValueIn<uint32_t>(actor, actorClass->Properties[2]), 0x8u);

		// Missing name, missing class, a member of another game, an object of
		// another class whose block is too small.
		EXPECT_EQ(ErrorMessage([&] { actor->Mesh(); }), OutOfBounds);
		EXPECT_EQ(ErrorMessage([&] { actor->bAlwaysTick(); }), OutOfBounds);
		UPawn* pawn = NewObjectOf<UPawn>(actorClass);
		EXPECT_EQ(ErrorMessage([&] { pawn->Health(); }), OutOfBounds);
		EXPECT_EQ(ErrorMessage([&] { pawn->Location(); }), "(no error)");
		EXPECT_EQ(ErrorMessage([&] { actor->bNetNotify<bool>() = true; }), OutOfBounds);
		EXPECT_EQ(ErrorMessage([&] { actor->BlendAnimLast<float>(); }), OutOfBounds);

		UClass* small = NewClass("Small", { NewProperty<UIntProperty>("Tiny", 0) }, 8);
		UActor* other = NewObjectOf<UActor>(small);
		EXPECT_EQ(ErrorMessage([&] { other->bHidden(); }), OutOfBounds);

		// An empty block fails for every offset, 0 included.
		UActor* empty = GC::New<UActor>(NameString("Empty"), actorClass, ObjectFlags(0));
		EXPECT_EQ(ErrorMessage([&] { empty->DrawScale(); }), OutOfBounds);
	}

	// The whole value must lie in the block: a value that starts inside it but
	// runs past its end raises too; one that ends exactly at the end does not.
	TEST_F(Binding, ValueStraddlingTheBlockEnd)
	{
		struct Case
		{
			uint64_t blockSize;
			uint64_t offset;
			bool inside;
		};
		const Case cases[] = {
			{ 16, 4, true },
			{ 16, 8, false },
			{ 16, 12, false },
			{ 16, 16, false },
			{ 8, 0, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("block " + std::to_string(c.blockSize) + ", offset " + std::to_string(c.offset));
			UClass* cls = NewClass("Straddle", { NewProperty<UIntProperty>("Filler", 0) }, c.blockSize);
			UActor* actor = NewObjectOf<UActor>(cls);
			PropertyOffset offset{ c.offset, 1 };
			std::string expected = c.inside ? "(no error)" : OutOfBounds;
			EXPECT_EQ(ErrorMessage([&] { PropertyRef<vec3>(actor, offset); }), expected);
			// A 4-byte value at the same offset fits whenever it starts 4 bytes
			// before the end.
			bool wordFits = c.offset + 4 <= c.blockSize;
			EXPECT_EQ(ErrorMessage([&] { PropertyBool(actor, offset); }), wordFits ? "(no error)" : OutOfBounds);
		}
	}

	// Setting or clearing one bool leaves the other bits of its word alone;
	// assigning one BitfieldBool to another copies the value, not the place.
	TEST_F(Binding, BitfieldBool)
	{
		uint32_t word = 0xA5A5A5A5u;
		uint32_t other = 0;
		BitfieldBool bit1(&word, 0x2);
		BitfieldBool bit0(&word, 0x1);
		EXPECT_FALSE(bit1);
		EXPECT_TRUE(bit0);
		bit1 = true;
		EXPECT_EQ(word, 0xA5A5A5A7u);
		bit0 = false;
		EXPECT_EQ(word, 0xA5A5A5A6u);
		bit0 = false;
		EXPECT_EQ(word, 0xA5A5A5A6u);

		BitfieldBool high(&other, 0x80000000u);
		high = bit1;
		EXPECT_EQ(other, 0x80000000u);
		EXPECT_EQ(high.Word(), &other);
		high = bit0;
		EXPECT_EQ(other, 0u);
		EXPECT_EQ(word, 0xA5A5A5A6u);
	}

	// A table bound on first use: a missing class or (strictly looked up)
	// property raises the table's own message and leaves it unbound, so the next
	// use binds again; once bound it is not bound again.
	TEST_F(Binding, LazilyBoundTable)
	{
		struct ExtraActorProperties
		{
			PropertyOffset Location;
			PropertyOffset bHidden;
			PropertyOffset Missing;
		};
		FixtureGame game(Launch("HP", 469, 4));
		Package* engine = game.Open("Engine");
		int binds = 0;
		bool strict = true;
		auto bind = [&](ExtraActorProperties& table) {
			binds++;
			UClass* cls = FindClassOrThrow(*game.manager, "Engine.Actor", "HP1: Engine.Actor class not found");
			table.Location = FindPropertyOffsetStrict(cls, "Location", "HP1: ");
			table.bHidden = FindPropertyOffsetStrict(cls, "bHidden", "HP1: ");
			table.Missing = strict ? FindPropertyOffsetStrict(cls, "Missing", "HP1: ") : FindPropertyOffset(cls, "Missing");
		};
		LazyPropertyTable<ExtraActorProperties> lazy;

		EXPECT_EQ(ErrorMessage([&] { lazy.Get(bind); }), "HP1: Engine.Actor class not found");
		EXPECT_FALSE(lazy.IsBound());
		AddActor(game, engine);
		EXPECT_EQ(ErrorMessage([&] { lazy.Get(bind); }), "HP1: property Missing not found in Actor");
		EXPECT_FALSE(lazy.IsBound());

		strict = false;
		const ExtraActorProperties& table = lazy.Get(bind);
		EXPECT_TRUE(lazy.IsBound());
		EXPECT_EQ(table.Location.DataOffset, 4u);
		EXPECT_EQ(table.bHidden.BitfieldMask, 0x4u);
		EXPECT_TRUE(IsInitial(table.Missing));
		lazy.Get(bind);
		EXPECT_EQ(binds, 3);
	}
}
