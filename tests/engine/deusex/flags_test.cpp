// The flag store of Deus Ex (script class FlagBase) over the stand-in classes
// in memory, with an Extension package whose class exports are those classes:
// the census of its 25 natives, each flag type set, read and deleted through
// the native table, the bucket chains under collisions and expiration, the
// iterations while flags come and go, a missing flag class, and chains and
// tables that a save or a script damaged.
#include "deusex/deusexinstall.h"
#include "deusex/deusexregistrars.h"
#include "deusex/flags.h"

#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/nativefunctions.h"
#include "vm/vminstall.h"

#include "deusexclassesinmemory.h"
#include "errorcapture.h"
#include "gamelaunch.h"
#include "nativecalls.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::Values;
	using EV = ExpressionValue;

	EV Name(const char* text) { return EV::FromName(NameString(text)); }

	class FlagStore : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallVmSubsystem();
			InstallLevelScriptRuntime();
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
			InstallNativeClasses();
		}

		void SetUp() override
		{
			enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(folder.Path());
			manager = std::move(deusEx.Manager);
			classes = std::move(deusEx.Classes);

			// The package Extension without a file: its exports are the native
			// classes registered under it, whose slots take the stand-ins.
			extension = NewPackageFromStrings(manager.get(), "Extension", "");
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = extension;
			manager->packages[NameString("Extension")] = std::move(root);
			for (uint64_t i = 0; i < extension->exports.Count; i++)
			{
				auto found = classes.find(extension->GetName(extension->exports[i].ObjectName).ToString());
				if (found != classes.end())
					extension->objects[i] = found->second;
			}
			store = NewStore();
			// The test program installs no game registrars: the store's own
			// natives are entered alone.
			NativeFunctions::ClearNativeTables();
			RegisterFlagBaseNatives();
		}

		UFlagBase* NewStore()
		{
			return UObject::Cast<UFlagBase>(manager->GetTransientPackage()->NewObject(NameString("FlagBase"), classes.at("FlagBase"), ObjectFlags(0x4000), true));
		}

		// Renames the class export so that FindClass no longer finds it, or
		// gives it its name back. The name table grows each time, so the
		// package indexes its exports again.
		void HideClass(const char* name, bool hidden)
		{
			for (uint64_t i = 0; i < extension->exports.Count; i++)
			{
				ExportTableEntry& entry = extension->exports[i];
				std::string current = extension->GetName(entry.ObjectName).ToString();
				if (current == name || current == std::string(name) + "Hidden")
				{
					extension->names.Add(NameTableEntry{ NameString(hidden ? std::string(name) + "Hidden" : std::string(name)), 0 });
					entry.ObjectName = int32_t(extension->names.Count - 1);
				}
			}
		}

		// Names of one bucket, "<prefix><n>" for the first n that fall into it.
		// A new name enters two texts into the name table (its folded text and
		// its spelling), so the folded indices of new names would keep one
		// parity: each name tried is also entered in lower case, a third text.
		static std::vector<std::string> NamesOfBucket(int32_t bucket, size_t count, const std::string& prefix = "SAME")
		{
			std::vector<std::string> names;
			for (int n = 0; names.size() < count; n++)
			{
				if (n > 100000)
				{
					ADD_FAILURE() << "no names of bucket " << bucket;
					break;
				}
				std::string name = prefix + std::to_string(n);
				std::string lower = name;
				for (char& c : lower)
					c = char(std::tolower(static_cast<unsigned char>(c)));
				NameString::Intern(name);
				NameString::Intern(lower);
				if (UFlagBase::BucketOf(NameString(name)) == bucket)
					names.push_back(name);
			}
			return names;
		}

		bool SetInt(const std::string& name, int32_t value, int32_t expiration)
		{
			return CallNative(1102, store, EV::FromName(NameString(name)), EV::FromInt(value), EV(), EV::FromInt(expiration), EV::FromBool(false))[4].ToBool();
		}

		bool Check(const std::string& name, uint8_t type)
		{
			return CallNative(1120, store, EV::FromName(NameString(name)), EV::FromByte(type), EV::FromBool(false))[2].ToBool();
		}

		int32_t Iterate(std::optional<uint8_t> filter = std::nullopt)
		{
			return CallNative(1126, store, filter ? EV::FromByte(*filter) : EV(), EV::FromInt(0))[1].ToInt();
		}

		// The next name of the iteration, "" at its end (the out name None).
		std::string Next(int32_t handle)
		{
			Values out = CallNative(1127, store, EV::FromInt(handle), Name("Junk"), EV::FromBool(true));
			EXPECT_EQ(out[2].ToBool(), !out[1].ToName().IsNone());
			return out[1].ToName().IsNone() ? "" : out[1].ToName().ToString();
		}

		std::vector<std::string> Drain(int32_t handle)
		{
			std::vector<std::string> names;
			for (std::string name = Next(handle); !name.empty() && names.size() < 1000; name = Next(handle))
				names.push_back(name);
			return names;
		}

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		Package* extension = nullptr;
		UFlagBase* store = nullptr;
	};
}

TEST_F(FlagStore, Census)
{
	std::map<int32_t, std::string> entered;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		entered[index] = cls.ToString() + "." + function.ToString();
	});
	NativeFunctions::ClearNativeTables();
	RegisterFlagBaseNatives();
	NativeFunctions::SetRegistrationObserver({});

	const std::map<int32_t, std::string> expected = { { 1100, "SetBool" }, { 1101, "SetByte" }, { 1102, "SetInt" }, { 1103, "SetFloat" },
		{ 1104, "SetName" }, { 1105, "SetVector" }, { 1106, "SetRotator" }, { 1110, "GetBool" }, { 1111, "GetByte" }, { 1112, "GetInt" },
		{ 1113, "GetFloat" }, { 1114, "GetName" }, { 1115, "GetVector" }, { 1116, "GetRotator" }, { 1120, "CheckFlag" }, { 1121, "DeleteFlag" },
		{ 1122, "SetExpiration" }, { 1123, "GetExpiration" }, { 1124, "DeleteExpiredFlags" }, { 1125, "SetDefaultExpiration" },
		{ 1126, "CreateIterator" }, { 1127, "GetNextFlagName" }, { 1128, "GetNextFlag" }, { 1129, "DestroyIterator" }, { 1130, "DeleteAllFlags" } };
	std::map<int32_t, std::string> withClass;
	for (const auto& [index, name] : expected)
		withClass[index] = "FlagBase." + name;
	EXPECT_EQ(entered, withClass);

	// Unreal Tournament binds none of them.
	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters({ "FlagBase" });
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

TEST_F(FlagStore, EachTypeSetsReadsAndDeletes)
{
	struct Case
	{
		uint8_t Type;
		int32_t SetIndex;
		EV Value;
		EV Zero;
		std::function<bool(const EV&, const EV&)> Same;
	};
	auto ints = [](const EV& a, const EV& b) { return a.ToInt() == b.ToInt(); };
	const std::vector<Case> cases = {
		{ 0, 1100, EV::FromBool(true), EV::FromBool(false), [](const EV& a, const EV& b) { return a.ToBool() == b.ToBool(); } },
		{ 1, 1101, EV::FromByte(200), EV::FromByte(0), ints },
		{ 2, 1102, EV::FromInt(-70000), EV::FromInt(0), ints },
		{ 3, 1103, EV::FromFloat(2.5f), EV::FromFloat(0.0f), [](const EV& a, const EV& b) { return a.ToFloat() == b.ToFloat(); } },
		{ 4, 1104, Name("Paris"), EV::FromName(NameString()), [](const EV& a, const EV& b) { return a.ToName() == b.ToName(); } },
		{ 5, 1105, EV::FromVector(vec3(1.0f, -2.0f, 3.5f)), EV::FromVector(vec3(0.0f, 0.0f, 0.0f)),
			[](const EV& a, const EV& b) { return a.ToVector().x == b.ToVector().x && a.ToVector().y == b.ToVector().y && a.ToVector().z == b.ToVector().z; } },
		{ 6, 1106, EV::FromRotator(Rotator(10, -20, 30)), EV::FromRotator(Rotator(0, 0, 0)),
			[](const EV& a, const EV& b) { return a.ToRotator().Pitch == b.ToRotator().Pitch && a.ToRotator().Yaw == b.ToRotator().Yaw && a.ToRotator().Roll == b.ToRotator().Roll; } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.Type));
		const int32_t getIndex = c.SetIndex + 10;
		EXPECT_TRUE(CallNative(c.SetIndex, store, Name("M01_Story"), c.Value, EV(), EV(), EV::FromBool(false))[4].ToBool());
		// Read back under the name in other letter case, as the one type only.
		EXPECT_TRUE(c.Same(CallNative(getIndex, store, Name("m01_STORY"), c.Zero)[1], c.Value));
		for (uint8_t other = 0; other < 7; other++)
			EXPECT_EQ(Check("M01_story", other), other == c.Type) << int(other);
		// The flag object: in Transient, named after the flag, linked in its bucket.
		UFlag* flag = store->FindFlag(NameString("M01_Story"), c.Type);
		ASSERT_NE(flag, nullptr);
		EXPECT_EQ(flag->Package, manager->GetTransientPackage());
		EXPECT_EQ(flag->Name.ToString(), "M01_Story");
		EXPECT_EQ(flag->FlagBase(), store);
		EXPECT_EQ(flag->flagHash(), UFlagBase::BucketOf(NameString("M01_Story")));

		EXPECT_TRUE(CallNative(1121, store, Name("M01_STORY"), EV::FromByte(c.Type), EV::FromBool(false))[2].ToBool());
		EXPECT_TRUE(c.Same(CallNative(getIndex, store, Name("M01_Story"), c.Value)[1], c.Zero));
		EXPECT_FALSE(CallNative(1121, store, Name("M01_Story"), EV::FromByte(c.Type), EV::FromBool(true))[2].ToBool());
	}
}

TEST_F(FlagStore, EdgeCases)
{
	struct Case
	{
		const char* What;
		std::function<void()> Run;
	};
	const std::vector<Case> cases = {
		{ "one name under two types", [&] {
			 SetInt("Both", 7, 0);
			 EXPECT_FALSE(CallNative(1110, store, Name("Both"), EV::FromBool(true))[1].ToBool());
			 EXPECT_EQ(CallNative(1112, store, Name("BOTH"), EV::FromInt(0))[1].ToInt(), 7);
			 EXPECT_FALSE(Check("Both", 0));
			 EXPECT_TRUE(Check("Both", 2));
		 } },
		{ "add if missing false", [&] {
			 EXPECT_FALSE(CallNative(1100, store, Name("Absent"), EV::FromBool(true), EV::FromBool(false), EV(), EV::FromBool(true))[4].ToBool());
			 EXPECT_FALSE(Check("Absent", 0));
			 CallNative(1100, store, Name("Absent"), EV::FromBool(false), EV(), EV(), EV::FromBool(false));
			 EXPECT_TRUE(CallNative(1100, store, Name("Absent"), EV::FromBool(true), EV::FromBool(false), EV(), EV::FromBool(false))[4].ToBool());
			 EXPECT_TRUE(CallNative(1110, store, Name("Absent"), EV::FromBool(false))[1].ToBool());
		 } },
		{ "a set without expiration takes the default", [&] {
			 CallNative(1125, store, EV::FromInt(5));
			 SetInt("Expiring", 1, 3);
			 EXPECT_EQ(CallNative(1123, store, Name("Expiring"), EV::FromByte(2), EV::FromInt(0))[2].ToInt(), 3);
			 CallNative(1102, store, Name("Expiring"), EV::FromInt(2), EV(), EV(), EV::FromBool(false));
			 EXPECT_EQ(CallNative(1123, store, Name("Expiring"), EV::FromByte(2), EV::FromInt(0))[2].ToInt(), 5);
			 // A new default leaves the flags as they are.
			 CallNative(1125, store, EV::FromInt(9));
			 EXPECT_EQ(CallNative(1123, store, Name("Expiring"), EV::FromByte(2), EV::FromInt(0))[2].ToInt(), 5);
		 } },
		{ "expiration per type", [&] {
			 CallNative(1100, store, Name("Typed"), EV::FromBool(true), EV(), EV::FromInt(7), EV::FromBool(false));
			 SetInt("Typed", 1, 9);
			 EXPECT_EQ(CallNative(1123, store, Name("Typed"), EV::FromByte(2), EV::FromInt(-1))[2].ToInt(), 9);
			 EXPECT_EQ(CallNative(1123, store, Name("Typed"), EV::FromByte(0), EV::FromInt(-1))[2].ToInt(), 7);
			 EXPECT_EQ(CallNative(1123, store, Name("Typed"), EV::FromByte(3), EV::FromInt(-1))[2].ToInt(), 0);
			 CallNative(1122, store, Name("Typed"), EV::FromByte(0), EV::FromInt(11));
			 EXPECT_EQ(CallNative(1123, store, Name("Typed"), EV::FromByte(0), EV::FromInt(-1))[2].ToInt(), 11);
			 CallNative(1122, store, Name("NotThere"), EV::FromByte(0), EV::FromInt(11));
			 EXPECT_FALSE(Check("NotThere", 0));
		 } },
		{ "delete all, then a new object", [&] {
			 SetInt("Gone", 1, 0);
			 UFlag* before = store->FindFlag(NameString("Gone"), 2);
			 CallNative(1130, store);
			 EXPECT_EQ(CallNative(1112, store, Name("Gone"), EV::FromInt(-1))[1].ToInt(), 0);
			 for (int32_t bucket = 0; bucket < UFlagBase::BucketCount; bucket++)
				 EXPECT_EQ(store->hashTable()[bucket], nullptr);
			 SetInt("Gone", 2, 0);
			 UFlag* after = store->FindFlag(NameString("Gone"), 2);
			 EXPECT_NE(after, nullptr);
			 EXPECT_NE(after, before);
		 } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		store = NewStore();
		c.Run();
	}
}

TEST_F(FlagStore, CollidingNamesAndExpiration)
{
	const int32_t bucket = 17;
	std::vector<std::string> names = NamesOfBucket(bucket, 13);
	// Set in order, so the chain runs newest first: 12 11 ... 0.
	const std::vector<int32_t> expirations = { 1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 3, 3, 3 };
	for (size_t i = 0; i < names.size(); i++)
		ASSERT_TRUE(SetInt(names[i], int32_t(i), expirations[i]));
	for (size_t i = 0; i < names.size(); i++)
		EXPECT_EQ(CallNative(1112, store, EV::FromName(NameString(names[i])), EV::FromInt(-1))[1].ToInt(), int32_t(i));

	// Runs of 1 inside the chain and at its end go, one between two others
	// too; the flags of other expirations stay.
	CallNative(1124, store, EV::FromInt(1));
	std::vector<std::string> left;
	for (UObject* at = store->hashTable()[bucket]; at; at = UObject::Cast<UFlag>(at)->nextFlag())
		left.push_back(UObject::Cast<UFlag>(at)->FlagName().ToString());
	EXPECT_EQ(left, (std::vector<std::string>{ names[12], names[11], names[10], names[9], names[7], names[3] }));
	EXPECT_FALSE(Check(names[0], 2)) << "the look-ups follow the chain";
	EXPECT_FALSE(Check(names[8], 2));
	EXPECT_TRUE(Check(names[7], 2));

	// A run at the head.
	CallNative(1124, store, EV::FromInt(3));
	left.clear();
	for (UObject* at = store->hashTable()[bucket]; at; at = UObject::Cast<UFlag>(at)->nextFlag())
		left.push_back(UObject::Cast<UFlag>(at)->FlagName().ToString());
	EXPECT_EQ(left, (std::vector<std::string>{ names[9], names[7], names[3] }));

	// Deleting the head keeps the rest reachable.
	EXPECT_TRUE(CallNative(1121, store, EV::FromName(NameString(names[9])), EV::FromByte(2), EV::FromBool(false))[2].ToBool());
	EXPECT_TRUE(Check(names[7], 2));
	EXPECT_TRUE(Check(names[3], 2));
	EXPECT_FALSE(CallNative(1121, store, EV::FromName(NameString(names[9])), EV::FromByte(2), EV::FromBool(false))[2].ToBool());
	// And one inside the chain.
	SetInt(names[0], 0, 4);
	SetInt(names[1], 1, 4);
	EXPECT_TRUE(CallNative(1121, store, EV::FromName(NameString(names[0])), EV::FromByte(2), EV::FromBool(false))[2].ToBool());
	EXPECT_TRUE(Check(names[1], 2));
	EXPECT_TRUE(Check(names[3], 2));
	EXPECT_FALSE(Check(names[0], 2));
}

TEST_F(FlagStore, Iterations)
{
	// Handles count on, never reused.
	EXPECT_EQ(Iterate(), 1);
	EXPECT_EQ(Iterate(), 2);
	CallNative(1129, store, EV::FromInt(2));
	CallNative(1129, store, EV::FromInt(99));
	EXPECT_EQ(Iterate(), 3);
	// Handle 1 saw an empty store; an unknown one answers false with None.
	EXPECT_EQ(Next(1), "");
	EXPECT_EQ(Next(2), "");
	EXPECT_EQ(Next(42), "");

	std::vector<std::string> low = NamesOfBucket(3, 2, "LOW");
	std::vector<std::string> high = NamesOfBucket(40, 2, "HIGH");
	SetInt(low[0], 1, 0);
	CallNative(1100, store, EV::FromName(NameString(low[1])), EV::FromBool(true), EV(), EV(), EV::FromBool(false));
	SetInt(high[0], 1, 0);
	CallNative(1100, store, EV::FromName(NameString(high[1])), EV::FromBool(true), EV(), EV(), EV::FromBool(false));

	// Bucket by bucket, newest first; every flag once.
	int32_t all = Iterate();
	EXPECT_EQ(Drain(all), (std::vector<std::string>{ low[1], low[0], high[1], high[0] }));
	// Finished: false and None, again and again.
	EXPECT_EQ(Next(all), "");
	EXPECT_EQ(Next(all), "");

	// A filter returns only its type; GetNextFlag gives the type too.
	int32_t bools = Iterate(0);
	Values first = CallNative(1128, store, EV::FromInt(bools), Name("Junk"), EV::FromByte(77), EV::FromBool(false));
	EXPECT_TRUE(first[3].ToBool());
	EXPECT_EQ(first[1].ToName().ToString(), low[1]);
	EXPECT_EQ(first[2].ToInt(), 0);
	EXPECT_EQ(Drain(bools), (std::vector<std::string>{ high[1] }));
	Values end = CallNative(1128, store, EV::FromInt(bools), Name("Junk"), EV::FromByte(77), EV::FromBool(true));
	EXPECT_FALSE(end[3].ToBool());
	EXPECT_TRUE(end[1].ToName().IsNone());
	EXPECT_EQ(end[2].ToInt(), 77);

	// While a walk is in bucket 3: a flag added there or before is not
	// returned, one added to a later bucket is; one deleted ahead is not.
	int32_t walk = Iterate();
	EXPECT_EQ(Next(walk), low[1]);
	SetInt(NamesOfBucket(3, 3, "LOW")[2], 1, 0);
	SetInt(NamesOfBucket(1, 1, "EARLY")[0], 1, 0);
	std::string later = NamesOfBucket(50, 1, "LATE")[0];
	SetInt(later, 1, 0);
	CallNative(1121, store, EV::FromName(NameString(high[0])), EV::FromByte(2), EV::FromBool(false));
	EXPECT_EQ(Drain(walk), (std::vector<std::string>{ low[0], high[1], later }));

	// A flag unlinked after the walk passed its predecessor is still returned.
	int32_t held = Iterate();
	EXPECT_EQ(Next(held), NamesOfBucket(1, 1, "EARLY")[0]);
	CallNative(1130, store);
	EXPECT_EQ(Next(held), "");
	SetInt(low[0], 1, 0);
	SetInt(low[1], 1, 0);
	int32_t inside = Iterate();
	EXPECT_EQ(Next(inside), low[1]);
	CallNative(1121, store, EV::FromName(NameString(low[0])), EV::FromByte(2), EV::FromBool(false));
	EXPECT_EQ(Next(inside), low[0]);
	EXPECT_EQ(Next(inside), "");

	// Past the largest int the handles start again at 1, passing over those
	// still open (1 is; 2 was destroyed).
	store->nextIteratorId = std::numeric_limits<int32_t>::max();
	EXPECT_EQ(Iterate(), std::numeric_limits<int32_t>::max());
	EXPECT_EQ(Iterate(), 2);
	EXPECT_EQ(store->nextIteratorId, 3);
}

TEST_F(FlagStore, MissingFlagClassIsLookedUpAgain)
{
	HideClass("FlagInt", true);
	std::string error = qetest::ErrorText([&] { SetInt("Lost", 1, 0); });
	EXPECT_EQ(error, "Could not find class Extension.FlagInt");
	EXPECT_FALSE(Check("Lost", 2));
	for (int32_t bucket = 0; bucket < UFlagBase::BucketCount; bucket++)
		EXPECT_EQ(store->hashTable()[bucket], nullptr);
	// The other types still come.
	EXPECT_TRUE(CallNative(1100, store, Name("Lost"), EV::FromBool(true), EV(), EV(), EV::FromBool(false))[4].ToBool());

	HideClass("FlagInt", false);
	EXPECT_TRUE(SetInt("Lost", 1, 0));
	EXPECT_EQ(CallNative(1112, store, Name("Lost"), EV::FromInt(0))[1].ToInt(), 1);
	ASSERT_GE(store->flagClassCache.size(), 3u);
	EXPECT_EQ(store->flagClassCache[2], classes.at("FlagInt"));
}

TEST_F(FlagStore, DamagedChainsAndTables)
{
	// A chain that runs in a circle raises in every walk instead of hanging.
	// The store walks a bucket for its look-ups when it first looks there
	// (a store loaded from a save) and when the bucket's head is not the one
	// it knows; deletions, expiration and iterations walk every time.
	std::vector<std::string> names = NamesOfBucket(9, 3, "LOOP");
	SetInt(names[0], 1, 0);
	SetInt(names[1], 1, 0);
	UFlag* oldest = store->FindFlag(NameString(names[0]), 2);
	oldest->nextFlag() = store->hashTable()[9];
	UFlagBase* loaded = NewStore();
	for (int32_t bucket = 0; bucket < UFlagBase::BucketCount; bucket++)
		loaded->hashTable()[bucket] = store->hashTable()[bucket];
	const std::string circle = "The flag chain of bucket 9 runs in a circle";
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1120, loaded, EV::FromName(NameString(names[2])), EV::FromByte(2), EV::FromBool(false)); }), circle);
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1121, store, EV::FromName(NameString(names[2])), EV::FromByte(2), EV::FromBool(false)); }), circle);
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1124, store, EV::FromInt(5)); }), circle);
	int32_t handle = Iterate(4);
	EXPECT_EQ(qetest::ErrorMessage([&] { Next(handle); }), circle);
	UObject* head = store->hashTable()[9];
	store->hashTable()[9] = oldest;
	EXPECT_EQ(qetest::ErrorMessage([&] { Check(names[2], 2); }), circle) << "a head changed behind the store's back";
	store->hashTable()[9] = head;

	// A chain through an object that is no flag raises the cast error.
	oldest->nextFlag() = store;
	std::string notFlag = qetest::ErrorMessage([&] { CallNative(1120, loaded, EV::FromName(NameString(names[2])), EV::FromByte(2), EV::FromBool(false)); });
	EXPECT_TRUE(notFlag.starts_with("Could not cast object FlagBase")) << notFlag;

	// A hashTable of fewer than 64 elements is not indexed past its end.
	UProperty* table = nullptr;
	for (uint64_t i = 0; i < classes.at("FlagBase")->Properties.Count; i++)
	{
		if (classes.at("FlagBase")->Properties[i]->Name == NameString("hashTable"))
			table = classes.at("FlagBase")->Properties[i];
	}
	ASSERT_NE(table, nullptr);
	UFlagBase* shortStore = NewStore();
	table->ArrayDimension = 8;
	std::string error = qetest::ErrorMessage([&] { CallNative(1110, shortStore, Name("Any"), EV::FromBool(false)); });
	table->ArrayDimension = 64;
	EXPECT_TRUE(error.starts_with("FlagBase.hashTable of ")) << error;

	// Self of another class.
	EXPECT_TRUE(qetest::ErrorMessage([&] { CallNative(1130, oldest); }).starts_with("Could not cast object")) << qetest::ErrorMessage([&] { CallNative(1130, oldest); });
}

// A store read from a file holds the chains of the run that wrote it, by
// that run's name indices. Its first use links every flag into the bucket
// of its name in this run: the flags that meet in a bucket keep the order
// of the old buckets, a second flag of a name and type is left out, and
// setting a flag changes it.
TEST_F(FlagStore, AStoreOfAnotherRunIsLinkedByThisRunsNames)
{
	std::vector<std::string> same = NamesOfBucket(5, 3, "RUN");
	std::vector<std::string> other = NamesOfBucket(9, 1, "RUNOTHER");
	for (int i = 0; i < 3; i++)
		ASSERT_TRUE(SetInt(same[i], 10 + i, 0));
	ASSERT_TRUE(store->SetFlag<UFlagByte>(NameString(other[0]), 4, std::nullopt, 0));
	UFlagBase* spare = NewStore();
	ASSERT_TRUE(spare->SetFlag<UFlagInt>(NameString(same[0]), 99, std::nullopt, 0));
	auto flag = [](UFlagBase* owner, const std::string& name, uint8_t type) { return owner->FindFlag(NameString(name), type); };
	UFlag* second = flag(spare, same[0], FlagType::Int);

	// Buckets 40: same 2, other 0; 41: same 0, same 1; 42: the second flag of same 0.
	UFlagBase* loaded = NewStore();
	auto* raw = static_cast<UObject**>(loaded->PropertyValueRefByName(NameString("hashTable")));
	raw[40] = flag(store, same[2], FlagType::Int);
	flag(store, same[2], FlagType::Int)->nextFlag() = flag(store, other[0], FlagType::Byte);
	flag(store, other[0], FlagType::Byte)->nextFlag() = nullptr;
	raw[41] = flag(store, same[0], FlagType::Int);
	flag(store, same[0], FlagType::Int)->nextFlag() = flag(store, same[1], FlagType::Int);
	flag(store, same[1], FlagType::Int)->nextFlag() = nullptr;
	raw[42] = second;
	second->nextFlag() = nullptr;

	store = loaded;
	EXPECT_EQ(CallNative(1112, store, Name(same[0].c_str()), EV::FromInt(0))[1].ToInt(), 10);
	EXPECT_EQ(Drain(Iterate()), (std::vector<std::string>{ same[2], same[0], same[1], other[0] }));
	for (int32_t bucket : { 40, 41, 42 })
		EXPECT_EQ(raw[bucket], nullptr) << bucket;
	EXPECT_EQ(raw[5], flag(store, same[2], FlagType::Int));
	EXPECT_EQ(flag(store, same[2], FlagType::Int)->flagHash(), 5);
	EXPECT_EQ(flag(store, other[0], FlagType::Byte)->flagHash(), 9);
	EXPECT_EQ(CallNative(1111, store, Name(other[0].c_str()), EV::FromByte(0))[1].ToByte(), 4);

	ASSERT_TRUE(SetInt(same[1], 77, 0));
	EXPECT_EQ(CallNative(1112, store, Name(same[1].c_str()), EV::FromInt(0))[1].ToInt(), 77);
	EXPECT_EQ(Drain(Iterate()).size(), 4u);
}
