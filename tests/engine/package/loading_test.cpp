// ctest-labels: gamedata
// The script packages of the game data loaded whole, through the engine's
// native classes and script runtime: the classes, their layouts, their script
// code and their defaults, checked against the package files' own bytes.
#include "package/objectstream.h"
#include "level/levelinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/logger.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "level/actors.h"
#include "gamedata.h"
#include "gamepackagefiles.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>

using namespace pkgtest;

namespace
{
	using PackageLoad = enginetest::ScriptPackageLoad;

	// One manager for the whole program: the native-function table is
	// process-wide, as in the engine, where one manager lives for the run.
	struct LoadedGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<PackageLoad> Loads;            // the script packages that load
		std::map<std::string, std::string> Skipped; // package -> the absent package it needs
		std::vector<std::string> LogLines;
	};

	LoadedGame* Game = nullptr;

	class GameLoading : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The manager writes into its game folder (the user folder test):
			// give it a copy whose packages link to the data.
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			Game = new LoadedGame;
			Game->Real = std::move(real);
			InstallLevelSubsystem();
			PackageManager& manager = Game->Real->Start();
			enginetest::ScriptPackages packages = enginetest::LoadScriptPackages(manager, Game->Real->GameFolder());
			Game->Loads = std::move(packages.Loads);
			Game->Skipped = std::move(packages.Skipped);
			Game->LogLines = std::move(packages.LogLines);
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}

		PackageManager& Manager() { return Game->Real->Manager(); }

		Package* Loaded(const std::string& name)
		{
			for (const PackageLoad& load : Game->Loads)
			{
				if (load.Name == name)
					return load.Loaded;
			}
			return nullptr;
		}

		// Every object of every package that loaded, with its package.
		template<typename T, typename F>
		void ForEachLoaded(F&& visit)
		{
			for (const PackageLoad& load : Game->Loads)
			{
				if (!load.Loaded)
					continue;
				for (UObject* object : load.Loaded->objects)
				{
					if (T* t = UObject::TryCast<T>(object))
						visit(load.Loaded, t);
				}
			}
		}
	};

	TEST_F(GameLoading, ScriptPackagesLoadWhole)
	{
		// The packages the game data lacks are skipped, and so is every package
		// that needs one of them; the rest must load.
		for (const char* absent : { "Botpack", "UnrealShare", "UnrealI", "UMenu" })
			EXPECT_FALSE(Manager().HasPackage(absent)) << absent;
		for (const char* present : { "Core", "Engine", "Fire", "IpDrv", "UWindow", "UBrowser" })
			EXPECT_EQ(Game->Skipped.count(present), 0u) << present << " was skipped";

		for (const PackageLoad& load : Game->Loads)
		{
			SCOPED_TRACE(load.Name);
			EXPECT_EQ(load.Error, "");
			if (!load.Loaded)
				continue;
			for (uint64_t i = 0; i < load.Loaded->objects.size(); i++)
			{
				UObject* object = load.Loaded->objects[i];
				ASSERT_NE(object, nullptr) << "export " << i << " was not created";
				EXPECT_EQ(object->PendingLoad, nullptr) << object->Name.ToString() << " was not loaded";
				EXPECT_EQ(object->Package, load.Loaded);
				EXPECT_EQ(object->ExportIndex, int32_t(i));
			}
		}
		EXPECT_NE(Loaded("Core"), nullptr);
		EXPECT_NE(Loaded("Engine"), nullptr);
		EXPECT_EQ(Manager().loadDepth, 0);
		EXPECT_TRUE(Manager().pendingLoads.IsEmpty());

		for (const std::string& line : Game->LogLines)
			EXPECT_EQ(line.find("Attempted to assign native index"), std::string::npos) << line;
		for (const PackageLoad& load : Game->Loads)
			EXPECT_EQ(load.Error.find("Attempted to assign native index"), std::string::npos) << load.Error;
	}

	TEST_F(GameLoading, ObjectHasTheLayoutOfThe469Releases)
	{
		Package* core = Loaded("Core");
		ASSERT_NE(core, nullptr);
		UClass* object = core->GetUClass("Object");
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->Alignment, 8u);
		EXPECT_EQ(object->StructSize, 80u);
		const std::pair<const char*, uint64_t> offsets[] = {
			{ "ObjectInternal", 0 }, { "Outer", 48 }, { "ObjectFlags", 56 }, { "Name", 60 }, { "Class", 72 }
		};
		for (const auto& [name, offset] : offsets)
		{
			SCOPED_TRACE(name);
			UProperty* property = object->GetProperty(name);
			ASSERT_NE(property, nullptr);
			EXPECT_EQ(property->DataOffset, offset);
		}
		EXPECT_EQ(object->GetProperty("ObjectInternal")->ArrayDimension, 6);
		EXPECT_NE(UObject::TryCast<UPointerProperty>(object->GetProperty("ObjectInternal")), nullptr);
	}

	// Reads the part of an export's data that a struct's Load reads before its
	// script, by the file layout: [the tagged list's "None" unless a class], super
	// field, next, script text, children, friendly name, line, text position,
	// then the stored script size and the script bytes.
	struct StoredScript
	{
		int32_t Size = 0;
		Bytes Raw;
		std::string Problem;
	};

	StoredScript ReadStoredScript(Package* package, UStruct* s, const Bytes& file)
	{
		StoredScript out;
		const ExportTableEntry& entry = package->exports[uint64_t(s->ExportIndex)];
		uint64_t pos = uint64_t(entry.SerialOffset);
		uint64_t end = pos + uint64_t(entry.SerialSize);
		if (entry.SerialSize <= 0 || end > file.size())
		{
			out.Problem = "no export data";
			return out;
		}
		auto readIndex = [&]() -> int64_t {
			if (pos >= end)
				throw std::runtime_error("past the export's end");
			uint8_t b0 = file[pos++];
			int64_t value = b0 & 0x3F;
			if (b0 & 0x40)
			{
				int shift = 6;
				for (int i = 0; i < 4; i++)
				{
					if (pos >= end)
						throw std::runtime_error("past the export's end");
					uint8_t b = file[pos++];
					value |= int64_t(b & 0x7F) << shift;
					shift += 7;
					if (!(b & 0x80))
						break;
				}
			}
			return (b0 & 0x80) ? -value : value;
		};
		auto readInt32 = [&]() -> int32_t {
			if (pos + 4 > end)
				throw std::runtime_error("past the export's end");
			int32_t v;
			std::memcpy(&v, file.data() + pos, 4);
			pos += 4;
			return v;
		};
		try
		{
			if (!UObject::TryCast<UClass>(s))
			{
				int64_t none = readIndex();
				if (package->GetName(int32_t(none)) != "None")
				{
					out.Problem = "has stored properties";
					return out;
				}
			}
			for (int i = 0; i < 5; i++)
				readIndex();
			readInt32();
			readInt32();
			out.Size = readInt32();
			uint64_t rawLength = s->RawScript.Count;
			if (pos + rawLength > end)
			{
				out.Problem = "raw script runs past the export's end";
				return out;
			}
			out.Raw.assign(file.begin() + long(pos), file.begin() + long(pos + rawLength));
		}
		catch (const std::exception& e)
		{
			out.Problem = e.what();
		}
		return out;
	}

	TEST_F(GameLoading, ScriptCodeMatchesTheStoredScript)
	{
		std::map<Package*, Bytes> files;
		size_t structs = 0;
		size_t withScript = 0;
		ForEachLoaded<UStruct>([&](Package* package, UStruct* s) {
			// Exports without data (the synthetic classes of native classes, and the
			// empty placeholders some packages hold) have no stored script.
			if (s->Flags & ObjectFlag::HasStateFrame || package->exports[uint64_t(s->ExportIndex)].SerialSize <= 0)
				return;
			Bytes& file = files[package];
			if (file.empty())
				file = ReadFile(package->GetPath());
			StoredScript stored = ReadStoredScript(package, s, file);
			std::string what = package->GetPackageName().ToString() + "." + s->Name.ToString();
			if (!stored.Problem.empty())
			{
				ADD_FAILURE() << what << ": " << stored.Problem;
				return;
			}
			structs++;
			if (stored.Size > 0)
				withScript++;
			EXPECT_EQ(int64_t(s->Code.Count), int64_t(stored.Size)) << what;
			// References widen to four bytes in memory, so the stored bytes are never more.
			EXPECT_LE(s->RawScript.Count, s->Code.Count) << what;
			bool same = stored.Raw.size() == s->RawScript.Count &&
				std::equal(stored.Raw.begin(), stored.Raw.end(), s->RawScript.Data);
			EXPECT_TRUE(same) << what << ": the raw script differs from the file's bytes";
		});
		std::cout << "checked the script of " << structs << " structs, " << withScript << " of them with script code\n";
		EXPECT_GT(structs, 1000u);
		EXPECT_GT(withScript, 500u);
	}

	TEST_F(GameLoading, PropertiesLieInsideTheirStructs)
	{
		size_t checked = 0;
		ForEachLoaded<UStruct>([&](Package* package, UStruct* s) {
			if (s->NativeArgs)
				return;
			for (uint64_t i = 0; i < s->Properties.Count; i++)
			{
				UProperty* p = s->Properties[i];
				uint64_t end = p->DataOffset + p->Size() + uint64_t(p->ArrayDimension - 1) * p->GetElementStride();
				EXPECT_LE(end, s->StructSize) << package->GetPackageName().ToString() << "." << s->Name.ToString() << "." << p->Name.ToString();
				EXPECT_EQ(p->DataOffset % p->Alignment(), 0u) << s->Name.ToString() << "." << p->Name.ToString();
				EXPECT_GE(s->Alignment, p->Alignment()) << s->Name.ToString() << "." << p->Name.ToString();
				checked++;
			}
		});
		EXPECT_GT(checked, 10000u);
	}

	TEST_F(GameLoading, ActorLayout)
	{
		Package* engine = Loaded("Engine");
		ASSERT_NE(engine, nullptr);
		UClass* actor = engine->GetUClass("Actor");
		ASSERT_NE(actor, nullptr);

		UStructProperty* location = UObject::TryCast<UStructProperty>(actor->GetProperty("Location"));
		ASSERT_NE(location, nullptr);
		ASSERT_NE(location->Struct, nullptr);
		EXPECT_EQ(location->Struct->Name, NameString("Vector"));
		EXPECT_EQ(location->ValueKind, ValueKind::Vector);
		EXPECT_EQ(location->Size(), 12u);

		// Bools in a row share 32-bit words: masks 1, 2, 4, ... in declaration order.
		size_t bools = 0;
		std::set<uint64_t> words;
		uint64_t wordOffset = 0;
		uint32_t expectedMask = 0;
		UProperty* previous = nullptr;
		for (uint64_t i = 0; i < actor->Properties.Count; i++)
		{
			UProperty* p = actor->Properties[i];
			UBoolProperty* b = UObject::TryCast<UBoolProperty>(p);
			if (!b)
			{
				previous = p;
				continue;
			}
			bools++;
			words.insert(b->DataOffset);
			bool continues = UObject::TryCast<UBoolProperty>(previous) && b->DataOffset == wordOffset;
			if (!continues)
			{
				EXPECT_EQ(b->BitMask, 1u) << b->Name.ToString() << " starts a word";
				wordOffset = b->DataOffset;
				expectedMask = 1;
			}
			EXPECT_EQ(b->BitMask, expectedMask) << b->Name.ToString();
			expectedMask <<= 1;
			previous = p;
		}
		EXPECT_GT(bools, 40u);
		EXPECT_LT(words.size() * 4, bools) << "bools do not share words";
	}

	TEST_F(GameLoading, DefaultValuesConvertToText)
	{
		size_t values = 0;
		ForEachLoaded<UClass>([&](Package* package, UClass* cls) {
			if (cls->PropertyData.Struct != cls)
			{
				ADD_FAILURE() << package->GetPackageName().ToString() << "." << cls->Name.ToString() << " has no defaults laid out by itself";
				return;
			}
			for (uint64_t i = 0; i < cls->Properties.Count; i++)
			{
				UProperty* p = cls->Properties[i];
				for (int32_t e = 0; e < p->ArrayDimension; e++)
				{
					try
					{
						void* value = cls->PropertyData.ValueRef(p->DataOffset + uint64_t(e) * p->GetElementStride(), p->Size());
						p->ValueToString(value);
						values++;
					}
					catch (const std::exception& ex)
					{
						ADD_FAILURE() << package->GetPackageName().ToString() << "." << cls->Name.ToString() << "." << p->Name.ToString()
									  << "[" << e << "]: " << FirstLine(ex);
					}
				}
			}
		});
		EXPECT_GT(values, 10000u);
	}

	TEST_F(GameLoading, NewObjectMakesTheNativeTypeOfTheNearestRegisteredClass)
	{
		Package* transient = Manager().GetPackage("Transient", NameString());
		size_t classes = 0;
		ForEachLoaded<UClass>([&](Package* package, UClass* cls) {
			std::string what = package->GetPackageName().ToString() + "." + cls->Name.ToString();
			const NativeClassEntry* nearest = nullptr;
			for (UClass* c = cls; c && !nearest; c = c->SuperClass())
			{
				auto it = Manager().nativeClasses.find(c->Name);
				if (it != Manager().nativeClasses.end())
					nearest = &it->second;
			}
			ASSERT_NE(nearest, nullptr) << what << " has no registered class in its chain";
			try
			{
				UObject* object = transient->NewObject(NameString("QeProbe"), cls, 0, true);
				UObject* reference = nearest->Factory(NameString("QeReference"), cls, 0);
				// The class allocator takes its class argument as the new class's base
				// class (classes are made by their package, not by NewObject), so a
				// "new" class has no class of its own.
				if (nearest->Name != "Class")
				{
					EXPECT_EQ(object->Class, cls) << what;
				}
				EXPECT_EQ(object->Package, transient) << what;
				EXPECT_TRUE(typeid(*object) == typeid(*reference)) << what << " was not made by the factory of " << nearest->Name.ToString();
				EXPECT_EQ(object->GetObjectPropertyByName("Class"), cls) << what;
				classes++;
			}
			catch (const std::exception& e)
			{
				ADD_FAILURE() << what << ": " << FirstLine(e);
			}
		});
		EXPECT_GT(classes, 300u);

		// A few whose native types are known: a class without a native class of its
		// own gets its nearest ancestor's.
		Package* engine = Loaded("Engine");
		ASSERT_NE(engine, nullptr);
		EXPECT_NE(UObject::TryCast<UPlayerPawn>(transient->NewObject("QeCamera", engine->GetUClass("Camera"), 0, false)), nullptr);
		EXPECT_NE(UObject::TryCast<ULevelInfo>(transient->NewObject("QeLevelInfo", engine->GetUClass("LevelInfo"), 0, false)), nullptr);
		UObject* plain = transient->NewObject("QeObject", Loaded("Core")->GetUClass("Object"), 0, false);
		EXPECT_TRUE(typeid(*plain) == typeid(UObject));
	}
}
