// Classes (the intrinsic properties of "Object" per game, the class record and
// its defaults) and the records of functions, states, constants, enumerations
// and text buffers, read from bytes built by hand and written back.

#include "package/objectproperties.h"
#include "package/properties.h"
#include "core/runninggame.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "objectfixture.h"

#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;

using qetest::RunningGameScope;

namespace
{
	// In the record, Class is written as a compact object reference and the two values as raw
	// 32-bit integers, so an entry with a small reference takes 1 + 4 + 4 = 9 bytes.
	struct Dependency
	{
		int32_t Class;
		int32_t Value1;
		int32_t Value2;
	};

	// The fields of a class record (struct, state and class parts).
	struct ClassRecord
	{
		int32_t Super = 0;
		int32_t Children = 0;
		uint64_t ProbeMask = 0;
		// Written for versions up to 61; from 62 on ClassBytes skips it and writes StoredObjectRef
		// and ConfigName instead. A test that sets all three can therefore serve both layouts.
		int32_t LegacyInt = 0;
		uint32_t ClassFlags = 0;
		std::vector<Dependency> Dependencies;
		// Plain numbers that are never resolved against a name table, so a test may use values far
		// beyond the names it has registered.
		std::vector<int32_t> NameIndices;
		int32_t StoredObjectRef = 0;
		int32_t ConfigName = 0;
		Bytes Defaults = { 0 }; // an empty tagged list
	};

	class Classes : public ::testing::Test, public PackageFixture
	{
	protected:
		// The runtime has to be in place before a test body runs: native functions are laid out
		// with ScriptRuntime::Get().ScriptValueSize().
		Classes() { InstallScriptRuntime(); }

		// A struct record without script. A class's record has no tagged list of
		// its own at the start (its defaults come last).
		Bytes StructBytes(int32_t super, int32_t children, bool taggedList = true)
		{
			// The order is fixed by the reader: the end of an empty tagged list, super, two null
			// references, first child, friendly name, then three raw integers. The last of these
			// is 0, so no script bytes follow and a derived record can append its own fields
			// directly.
			Bytes bytes;
			if (taggedList)
				AppendIndex(bytes, 0);
			AppendIndex(bytes, super);
			AppendIndex(bytes, 0);
			AppendIndex(bytes, 0);
			AppendIndex(bytes, children);
			AppendIndex(bytes, Name("Friendly"));
			AppendRaw<int32_t>(bytes, 1);
			AppendRaw<int32_t>(bytes, 2);
			AppendRaw<int32_t>(bytes, 0);
			return bytes;
		}

		Bytes StateBytes(int32_t super, int32_t children, uint64_t probe, uint64_t ignored, uint16_t labelOffset, uint32_t stateFlags, bool taggedList = true)
		{
			// The state part adds 8 + 8 + 2 + 4 = 22 bytes of fixed width after the struct part.
			// No compact indices are used here, so its length does not depend on the values.
			Bytes bytes = StructBytes(super, children, taggedList);
			AppendRaw<uint64_t>(bytes, probe);
			AppendRaw<uint64_t>(bytes, ignored);
			AppendRaw<uint16_t>(bytes, labelOffset);
			AppendRaw<uint32_t>(bytes, stateFlags);
			return bytes;
		}

		Bytes ClassBytes(const ClassRecord& record)
		{
			// False leaves out the leading tagged list, because a class keeps its list for the
			// end. The ignored mask is filled with ones, and label offset and state flags are 0,
			// as the class tests don't look at them.
			Bytes bytes = StateBytes(record.Super, record.Children, record.ProbeMask, ~uint64_t(0), 0, 0, false);
			// Versions up to 61 have one extra integer here, before the flags. Writing it for 62
			// would shift every later field by four bytes.
			if (package->version <= 61)
				AppendRaw<int32_t>(bytes, record.LegacyInt);
			AppendRaw<uint32_t>(bytes, record.ClassFlags);
			// The class GUID as sixteen distinct bytes, 0xA0 to 0xAF, so a lost, shifted or
			// reordered byte shows up when its first and last elements are checked.
			for (int i = 0; i < 16; i++)
				bytes.push_back(uint8_t(0xA0 + i));
			AppendIndex(bytes, int64_t(record.Dependencies.size()));
			for (const Dependency& dependency : record.Dependencies)
			{
				AppendIndex(bytes, dependency.Class);
				AppendRaw<int32_t>(bytes, dependency.Value1);
				AppendRaw<int32_t>(bytes, dependency.Value2);
			}
			AppendIndex(bytes, int64_t(record.NameIndices.size()));
			for (int32_t index : record.NameIndices)
				AppendIndex(bytes, index);
			// These two fields sit between the name indices and the defaults and exist from
			// version 62 on; together with LegacyInt above, every version writes exactly one of
			// the two variants.
			if (package->version >= 62)
			{
				AppendIndex(bytes, record.StoredObjectRef);
				AppendIndex(bytes, record.ConfigName);
			}
			Append(bytes, record.Defaults);
			return bytes;
		}

		// Chains the fields through Next, exports them and returns the reference
		// of the first.
		int32_t Children(const std::vector<UField*>& children)
		{
			// An empty list returns 0, the null reference, which stands for a struct without
			// children.
			int32_t first = 0;
			for (size_t i = 0; i < children.size(); i++)
			{
				// Only the first reference goes into the record. The loader reaches the others
				// through Next, which is set here on the live objects, so the order of the vector
				// is the order of declaration. The last child's Next is left as it was.
				int32_t ref = Export(children[i]);
				if (i == 0)
					first = ref;
				if (i + 1 < children.size())
					children[i]->Next = children[i + 1];
			}
			return first;
		}

		// Loads the object from the bytes; the stream must be used up.
		void LoadFrom(UObject* object, const Bytes& bytes)
		{
			auto stream = Stream(bytes);
			object->Load(stream.get());
			// Catches a loader that reads too little, which would otherwise pass unnoticed when
			// the fields it did read are right. Tests that expect a failing load call Load
			// themselves, since the stream then stops midway.
			EXPECT_TRUE(stream->IsEnd()) << "read " << stream->GetPosition() << " of " << bytes.size();
		}

		// Saves the object through a writer of the given version, then loads the
		// bytes into the copy, through a package whose tables are the writer's.
		Bytes RoundTrip(UObject* original, UObject* copy, int32_t version)
		{
			// The version is switched on the shared package for the time of the save, because the
			// writer is created from that package, and then put back so that later records in the
			// same test keep the version they were set up for.
			int32_t loadedVersion = package->version;
			package->version = version;
			auto writer = Writer();
			Bytes saved = Save(*writer, [&](ObjectStreamWriter& out) { original->Save(&out); });
			package->version = loadedVersion;

			// The saved bytes hold indices into the writer's tables, not the fixture's. Giving the
			// copy's package the same names, exports and objects makes every index resolve to the
			// very object that was saved, so tests can compare pointers.
			Package* copyPackage = NewPackageFromStrings(&manager, "RoundTrip", "");
			// The reader must take the same version branches as the writer did, or the fields
			// would be read at the wrong places.
			copyPackage->version = version;
			copyPackage->names = writer->names;
			copyPackage->exports = writer->exports;
			copyPackage->objects.assign(writer->objects.begin(), writer->objects.end());
			// The buffer has one spare byte, but the stream is given saved.size() as its length,
			// so the end check still refers to the saved bytes alone.
			auto data = std::make_unique<uint8_t[]>(saved.size() + 1);
			std::copy(saved.begin(), saved.end(), data.get());
			ObjectStream stream(copyPackage, std::move(data), 0, int32_t(saved.size()), copy->Name, nullptr);
			copy->Load(&stream);
			EXPECT_TRUE(stream.IsEnd()) << "read " << stream.GetPosition() << " of " << saved.size();

			// A look-up through the copy's package claims the objects for it.
			for (UObject* object : writer->objects)
				object->Package = package;
			return saved;
		}
	};

	/////////////////////////////////////////////////////////////////////////

	struct IntrinsicProperty
	{
		const char* Name;
		const char* Type;
		int32_t ArrayDimension;
		uint64_t Offset;
	};

	// One running game and the layout it must give "Object"; Size is the whole block, including
	// any padding between the properties.
	struct IntrinsicCase
	{
		const char* GameId;
		int32_t MajorPatch;
		int32_t MinorPatch;
		std::vector<IntrinsicProperty> Properties;
		uint64_t Size;
	};

	std::string TypeOf(UProperty* property)
	{
		// Class is asked before object because a class property is also an object property: in the
		// other order "Class" would be reported as "object".
		if (UObject::TryCast<UClassProperty>(property))
			return "class";
		if (UObject::TryCast<UObjectProperty>(property))
			return "object";
		if (UObject::TryCast<UPointerProperty>(property))
			return "pointer";
		if (UObject::TryCast<UIntProperty>(property))
			return "int";
		if (UObject::TryCast<UNameProperty>(property))
			return "name";
		return "other";
	}

	TEST_F(Classes, IntrinsicPropertiesOfObject)
	{
		// Six 4-byte integers fill bytes 0 to 23, so Outer starts at 24 and ObjectFlags at 32.
		// Class is aligned to 8, starts at 48 and ends the block at 56.
		std::vector<IntrinsicProperty> usual = {
			{ "ObjectInternal", "int", 6, 0 }, { "Outer", "object", 1, 24 }, { "ObjectFlags", "int", 1, 32 }, { "Name", "name", 1, 36 }, { "Class", "class", 1, 48 }
		};
		// The same five properties, but the six internal entries are 8-byte pointers: 48 bytes
		// instead of 24. Everything after them moves by 24, and the block grows from 56 to 80.
		std::vector<IntrinsicProperty> ut469 = {
			{ "ObjectInternal", "pointer", 6, 0 }, { "Outer", "object", 1, 48 }, { "ObjectFlags", "int", 1, 56 }, { "Name", "name", 1, 60 }, { "Class", "class", 1, 72 }
		};
		// A single 4-byte index comes first and is padded to 8 for Outer. A second object
		// reference follows, and Class at 40 ends the block at 48.
		std::vector<IntrinsicProperty> unreal227k = {
			{ "ObjectIndex", "int", 1, 0 }, { "Outer", "object", 1, 8 }, { "ObjectArchetype", "object", 1, 16 },
			{ "ObjectFlags", "int", 1, 24 }, { "Name", "name", 1, 28 }, { "Class", "class", 1, 40 }
		};
		// The patch numbers sit on both sides of the switches: 436 against 469, and 227 with minor
		// patch 10 against 11. The other two ids with 469 must give the same layout as
		// "UnrealTournament".
		std::vector<IntrinsicCase> cases = {
			{ "DeusEx", 0, 0, usual, 56 },
			{ "UnrealTournament", 436, 0, usual, 56 },
			{ "UnrealTournament", 469, 4, ut469, 80 },
			{ "ut-bin-x64", 469, 1, ut469, 80 },
			{ "ut-amd64", 469, 3, ut469, 80 },
			{ "Unreal", 227, 11, unreal227k, 48 },
			{ "Unreal", 227, 10, usual, 56 },
			{ "HP", 0, 0, usual, 56 },
		};
		for (const IntrinsicCase& c : cases)
		{
			SCOPED_TRACE(std::string(c.GameId) + " " + std::to_string(c.MajorPatch) + "/" + std::to_string(c.MinorPatch));
			// The scope must be opened before the class is made, since the intrinsic layout is
			// chosen from the running game when "Object" is constructed.
			RunningGameScope game(c.GameId, c.MajorPatch, c.MinorPatch);
			UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			EXPECT_EQ(object->StructSize, c.Size);
			EXPECT_EQ(object->Alignment, 8u);
			// Stops the test on a wrong count, as the loop below indexes Properties by the
			// expected number.
			ASSERT_EQ(object->Properties.Count, c.Properties.size());
			for (size_t i = 0; i < c.Properties.size(); i++)
			{
				UProperty* property = object->Properties[i];
				EXPECT_EQ(property->Name, NameString(c.Properties[i].Name)) << i;
				EXPECT_EQ(TypeOf(property), c.Properties[i].Type) << i;
				EXPECT_EQ(property->ArrayDimension, c.Properties[i].ArrayDimension) << i;
				EXPECT_EQ(property->DataOffset, c.Properties[i].Offset) << i;
				EXPECT_EQ(property->Flags, ObjectFlag::Native) << i;
				EXPECT_EQ(property->Class, nullptr) << i;
			}
			EXPECT_EQ(UObject::Cast<UClassProperty>(object->Properties.Last())->MetaClass, nullptr);
			// Other classes have none.
			EXPECT_EQ(GC::New<UClass>(NameString("Actor"), object, ObjectFlags(0))->Properties.Count, 0u);
		}
	}

	TEST_F(Classes, StoredObjectMustMatchItsIntrinsicLayout)
	{
		// Each load gets a new chain, because loading a class writes offsets into the property
		// objects and the two loads below run under different games.
		auto children = [&]() {
			return Children({ NewProperty<UPointerProperty>("ObjectInternal", 0, 6), NewProperty<UObjectProperty>("Outer"),
				NewProperty<UIntProperty>("ObjectFlags"), NewProperty<UNameProperty>("Name"), NewProperty<UClassProperty>("Class") });
		};

		// Unreal Tournament 469 declares the pointer form.
		UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0x10));
		ClassRecord record;
		record.Children = children();
		LoadFrom(object, ClassBytes(record));
		// No game is chosen here, so the fixture's own applies. Its layout agrees with the stored
		// one: six pointers take 48 bytes, and Class at 72 ends the block at 80.
		EXPECT_EQ(object->StructSize, 80u);
		ASSERT_EQ(object->Properties.Count, 5u);
		// The stored declarations replace the intrinsic ones.
		EXPECT_EQ(object->Properties[0], object->Children);
		EXPECT_EQ(object->Properties[4]->DataOffset, 72u);
		// Loading also fills the class's own default data with its identity: Class points to the
		// class itself, and Name and ObjectFlags repeat what it was constructed with.
		EXPECT_EQ(object->GetObjectPropertyByName("Class"), object);
		EXPECT_EQ(*static_cast<NameString*>(object->PropertyValueRefByName("Name")), NameString("Object"));
		EXPECT_EQ(object->GetIntPropertyByName("ObjectFlags"), 0x10);

		// Elsewhere the intrinsic block is 56 bytes long.
		RunningGameScope game("DeusEx");
		UClass* other = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
		// The same five declarations are now compared with integers in place of pointers. 6 * 8 -
		// 6 * 4 = 24 bytes is the whole difference between 80 and 56; count and alignment agree,
		// so it is the size that gives the mismatch away.
		record.Children = children();
		auto stream = Stream(ClassBytes(record));
		EXPECT_EQ(ErrorMessage([&] { other->Load(stream.get()); }),
			"UObject unexpected size! Object (class None): the running game lays it out in 56 bytes (5 properties, alignment 8), the package declares 80 "
			"bytes (5 properties, alignment 8)");
	}

	TEST_F(Classes, ClassRecordByVersion)
	{
		// The two versions on either side of the change in the class record: 61 is the last with
		// LegacyInt, 62 the first with StoredObjectRef and ConfigName.
		for (int32_t version : { 61, 62 })
		{
			SCOPED_TRACE(version);
			package->version = version;
			RunningGameScope game("DeusEx");
			UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			// A value unlike the one in the record, so the test can tell flags taken over from the
			// base apart from flags that were loaded.
			object->ClassFlags = 0x4;
			Export(object);

			UClass* other = GC::New<UClass>(NameString("Other"), object, ObjectFlags(0));
			UIntProperty* health = NewProperty<UIntProperty>("Health");
			UState* idle = GC::New<UState>(NameString("Idle"), nullptr, ObjectFlags(0));
			// The two names differ in case alone. Names compare without regard to case, so both
			// functions compete for one entry in the class's table.
			UFunction* first = GC::New<UFunction>(NameString("Tick"), nullptr, ObjectFlags(0));
			UFunction* second = GC::New<UFunction>(NameString("tick"), nullptr, ObjectFlags(0));

			ClassRecord record;
			record.Super = Export(object);
			record.Children = Children({ health, idle, first, second });
			record.LegacyInt = 1234;
			record.ClassFlags = 0x21;
			record.Dependencies = { { Export(other), 5, -6 } };
			// 3 fits into one byte of the compact form and 300 needs two, so both lengths are
			// read.
			record.NameIndices = { 3, 300 };
			record.StoredObjectRef = -3;
			record.ConfigName = Name("User");
			record.Defaults.clear();
			// One tagged value: the property's name, the byte 0x22, then the integer in four raw
			// bytes. The index 0 closes the list.
			AppendIndex(record.Defaults, Name("Health"));
			Append(record.Defaults, { 0x22 });
			AppendRaw<int32_t>(record.Defaults, 5);
			AppendIndex(record.Defaults, 0);

			UClass* thing = GC::New<UClass>(NameString("Thing"), object, ObjectFlags(0x1));
			// The base's class flags, from construction on.
			EXPECT_EQ(thing->ClassFlags, 0x4u);
			Export(thing);
			LoadFrom(thing, ClassBytes(record));

			// The stored flags replace the inherited ones; merging them would give 0x4 | 0x21 =
			// 0x25.
			EXPECT_EQ(thing->ClassFlags, 0x21u);
			EXPECT_EQ(thing->ClassGuid[0], 0xA0);
			EXPECT_EQ(thing->ClassGuid[15], 0xAF);
			ASSERT_EQ(thing->Dependencies.Count, 1u);
			EXPECT_EQ(thing->Dependencies[0].Class, other);
			EXPECT_EQ(thing->Dependencies[0].Value1, 5);
			EXPECT_EQ(thing->Dependencies[0].Value2, -6);
			ASSERT_EQ(thing->StoredNameIndices.Count, 2u);
			EXPECT_EQ(thing->StoredNameIndices[1], 300);
			if (version == 61)
			{
				EXPECT_EQ(thing->LegacyInt, 1234);
				// Loading a version 61 record adds 0x80004 to the object's flags: 0x1 from
				// construction becomes 0x80005. From 62 on the flags stay as they were.
				EXPECT_EQ(thing->Flags, 0x80005u);
				EXPECT_EQ(thing->StoredObjectRef, 0);
				EXPECT_TRUE(thing->ConfigName.IsNone());
			}
			else
			{
				EXPECT_EQ(thing->LegacyInt, 0);
				EXPECT_EQ(thing->Flags, 0x1u);
				EXPECT_EQ(thing->StoredObjectRef, -3);
				EXPECT_EQ(thing->ConfigName, NameString("User"));
			}

			// The defaults: inherited layout first, the stored value, then the identity.
			EXPECT_EQ(health->DataOffset, 56u);
			EXPECT_EQ(thing->PropertyData.Struct, thing);
			EXPECT_EQ(thing->GetIntPropertyByName("Health"), 5);
			EXPECT_EQ(thing->GetObjectPropertyByName("Class"), thing);
			// The default must show the flags as they are after loading, so for version 61 it
			// includes the bits added there. Filling in the identity before those bits are set
			// would leave 0x1 here.
			EXPECT_EQ(thing->GetIntPropertyByName("ObjectFlags"), int32_t(thing->Flags));

			// States and functions by name; the later "tick" replaces "Tick".
			ASSERT_EQ(thing->States.size(), 1u);
			EXPECT_EQ(thing->States.at(NameString("Idle")), idle);
			ASSERT_EQ(thing->ClassFunctions.size(), 1u);
			EXPECT_EQ(thing->ClassFunctions.at(NameString("TICK")), second);
			EXPECT_EQ(thing->FindFunction(NameString("Tick")), second);
			// Loading the class also tells each state in its chain which struct contains it; the
			// state was created without any link to the class.
			EXPECT_EQ(idle->OuterStruct, thing);
		}
	}

	TEST_F(Classes, DependencyMustBeAClass)
	{
		UClass* thing = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
		ClassRecord record;
		// The reference itself is valid but leads to a property, so the failure comes from the
		// type check and not from the look-up.
		record.Dependencies = { { Export(NewProperty<UIntProperty>("NotAClass")), 0, 0 } };
		auto stream = Stream(ClassBytes(record));
		EXPECT_EQ(ErrorMessage([&] { thing->Load(stream.get()); }), "Could not cast object NotAClass (class None) to class UClass");

		// A record cut short.
		Bytes cut = ClassBytes(ClassRecord{});
		// From version 62 on, an empty record ends in three one-byte zeros: object reference,
		// config name and the end of the defaults. Dropping them leaves the name count as the last
		// byte, and the next read runs past the end.
		cut.resize(cut.size() - 3);
		stream = Stream(cut);
		EXPECT_EQ(ErrorMessage([&] { GC::New<UClass>(NameString("Cut"), nullptr, ObjectFlags(0))->Load(stream.get()); }), "Unexpected end of file");
	}

	TEST_F(Classes, GetProperty)
	{
		RunningGameScope game("DeusEx");
		UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
		Export(object);
		UIntProperty* health = NewProperty<UIntProperty>("Health");
		ClassRecord record;
		record.Super = Export(object);
		record.Children = Children({ health });
		UClass* thing = GC::New<UClass>(NameString("Thing"), object, ObjectFlags(0));
		LoadFrom(thing, ClassBytes(record));

		EXPECT_EQ(thing->GetProperty(NameString("HEALTH")), health);
		// The look-up covers inherited properties too: index 1 of the base is "Outer", and the
		// very same property object is returned, not a copy for the derived class.
		EXPECT_EQ(thing->GetProperty(NameString("outer")), object->Properties[1]);
		// A missing property is an error and not a null result, and the message gives the class
		// and the name as asked for.
		EXPECT_EQ(ErrorMessage([&] { thing->GetProperty(NameString("Speed")); }), "Class Property 'Thing.Speed' not found");
	}

	TEST_F(Classes, ClassRoundTrips)
	{
		RunningGameScope game("DeusEx");
		package->version = 62;
		UClass* object = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
		Export(object);
		UIntProperty* health = NewProperty<UIntProperty>("Health");
		ClassRecord record;
		record.Super = Export(object);
		record.Children = Children({ health });
		record.ClassFlags = 0x4;
		record.Dependencies = { { Export(object), 7, 8 } };
		record.NameIndices = { 1, 2000 };
		record.StoredObjectRef = 9;
		record.ConfigName = Name("Game");
		record.Defaults.clear();
		AppendIndex(record.Defaults, Name("Health"));
		Append(record.Defaults, { 0x22 });
		AppendRaw<int32_t>(record.Defaults, 77);
		AppendIndex(record.Defaults, 0);
		UClass* thing = GC::New<UClass>(NameString("Thing"), object, ObjectFlags(0));
		Export(thing);
		LoadFrom(thing, ClassBytes(record));

		// The class is loaded once, as version 62, and saved in both forms. Saving as 61 therefore
		// has to drop fields the object does hold.
		for (int32_t version : { 62, 61 })
		{
			SCOPED_TRACE(version);
			UClass* copy = GC::New<UClass>(NameString("Thing"), object, ObjectFlags(0));
			RoundTrip(thing, copy, version);
			EXPECT_EQ(copy->ClassFlags, 0x4u);
			EXPECT_EQ(std::vector<uint8_t>(copy->ClassGuid, copy->ClassGuid + 16), std::vector<uint8_t>(thing->ClassGuid, thing->ClassGuid + 16));
			ASSERT_EQ(copy->Dependencies.Count, 1u);
			EXPECT_EQ(copy->Dependencies[0].Class, object);
			EXPECT_EQ(copy->Dependencies[0].Value2, 8);
			ASSERT_EQ(copy->StoredNameIndices.Count, 2u);
			EXPECT_EQ(copy->StoredNameIndices[1], 2000);
			// The stored default survives because the tagged list is written again from the
			// class's property data; a copy without it would show 0.
			EXPECT_EQ(copy->GetIntPropertyByName("Health"), 77);
			EXPECT_EQ(copy->FriendlyName, NameString("Friendly"));
			if (version == 62)
			{
				EXPECT_EQ(copy->StoredObjectRef, 9);
				EXPECT_EQ(copy->ConfigName, NameString("Game"));
				EXPECT_EQ(copy->Flags, 0u);
			}
			else
			{
				// Written as LegacyInt 0 without the two later fields.
				EXPECT_EQ(copy->LegacyInt, 0);
				EXPECT_EQ(copy->StoredObjectRef, 0);
				EXPECT_TRUE(copy->ConfigName.IsNone());
				EXPECT_EQ(copy->Flags, 0x80004u);
			}
		}
	}

	/////////////////////////////////////////////////////////////////////////

	TEST_F(Classes, FunctionFieldWidths)
	{
		struct Case
		{
			int32_t Version;
			uint32_t Flags;
			size_t Bytes;
		};
		// Before 64 the fields take 2 + 2 + 1 + 1 + 2 + 4 = 12 bytes. From 64 on, parameter size,
		// parameter count and return offset are gone, which leaves 2 + 1 + 4 = 7. Flag 0x40 adds a
		// 2-byte offset at the end in both forms.
		for (const Case& c : { Case{ 63, 0x0, 12 }, Case{ 63, 0x40, 14 }, Case{ 64, 0x0, 7 }, Case{ 64, 0x40, 9 } })
		{
			SCOPED_TRACE(std::to_string(c.Version) + " " + std::to_string(c.Flags));
			package->version = c.Version;
			Bytes fields;
			if (c.Version < 64)
				AppendRaw<uint16_t>(fields, 24);
			AppendRaw<uint16_t>(fields, 0x1234);
			if (c.Version < 64)
				fields.push_back(3);
			fields.push_back(16);
			if (c.Version < 64)
				AppendRaw<uint16_t>(fields, 20);
			AppendRaw<uint32_t>(fields, c.Flags);
			if (c.Flags & 0x40)
				AppendRaw<uint16_t>(fields, 0xBEEF);
			// Checks the bytes built by hand against the table, since the length is used again
			// below to cut the tail from the saved record.
			ASSERT_EQ(fields.size(), c.Bytes);

			UFunction* function = GC::New<UFunction>(NameString("Act"), nullptr, ObjectFlags(0));
			Bytes bytes = StructBytes(0, 0);
			Append(bytes, fields);
			LoadFrom(function, bytes);
			EXPECT_EQ(function->NativeIndex, 0x1234);
			EXPECT_EQ(function->OperatorPrecedence, 16);
			EXPECT_EQ(function->FunctionFlags, c.Flags);
			// The loader leaves the fields missing from the newer form at 0; it does not work them
			// out from the children, of which there are none here.
			EXPECT_EQ(function->ParamsSize, c.Version < 64 ? 24 : 0);
			EXPECT_EQ(function->NumParams, c.Version < 64 ? 3 : 0);
			EXPECT_EQ(function->ReturnValueOffset, c.Version < 64 ? 20 : 0);
			EXPECT_EQ(function->RepOffset, (c.Flags & 0x40) ? 0xBEEF : 0);

			UFunction* copy = GC::New<UFunction>(NameString("Act"), nullptr, ObjectFlags(0));
			Bytes saved = RoundTrip(function, copy, c.Version);
			// The function's fields close the record, so its last c.Bytes bytes must equal the
			// input. The struct part before them is left out, as its name indices depend on the
			// writer's own table.
			EXPECT_EQ(Bytes(saved.end() - int64_t(c.Bytes), saved.end()), fields);
		}
	}

	TEST_F(Classes, NativeFunctionParametersAreScriptValues)
	{
		UFunction* function = GC::New<UFunction>(NameString("Native"), nullptr, ObjectFlags(0));
		// Two bytes and a string would have different sizes in an ordinary struct. In a native
		// function each parameter takes one script value, whatever its type.
		Bytes bytes = StructBytes(0, Children({ NewProperty<UByteProperty>("A"), NewProperty<UByteProperty>("B"), NewProperty<UStrProperty>("C") }));
		AppendRaw<uint16_t>(bytes, 0);
		bytes.push_back(0);
		// 0x400 marks the function as native. Flag 0x40 is not set, so no replication offset
		// follows the flags.
		AppendRaw<uint32_t>(bytes, 0x400);
		LoadFrom(function, bytes);

		uint64_t valueSize = ScriptRuntime::Get().ScriptValueSize();
		// With a size of 0 the comparison of StructSize below could hold without proving anything.
		EXPECT_GT(valueSize, 0u);
		EXPECT_TRUE(function->NativeArgs);
		EXPECT_EQ(function->Alignment, 8u);
		EXPECT_EQ(function->StructSize, 3 * valueSize);
	}

	TEST_F(Classes, StateRecord)
	{
		UState* base = GC::New<UState>(NameString("Base"), nullptr, ObjectFlags(0));
		UFunction* inherited = GC::New<UFunction>(NameString("Touch"), nullptr, ObjectFlags(0));
		LoadFrom(base, StateBytes(0, Children({ inherited }), 0, 0, 0, 0));

		UFunction* first = GC::New<UFunction>(NameString("Timer"), nullptr, ObjectFlags(0));
		UFunction* second = GC::New<UFunction>(NameString("Timer"), nullptr, ObjectFlags(0));
		UState* state = GC::New<UState>(NameString("Walking"), nullptr, ObjectFlags(0));
		Export(state);
		// The masks have bits in both 32-bit halves and differ from each other, so cutting them
		// short or swapping them would be noticed. The integer between the two functions checks
		// that the walk along the chain passes over other kinds of field.
		LoadFrom(state, StateBytes(Export(base), Children({ first, NewProperty<UIntProperty>("Local"), second }), 0x8000000000000001ull, 0xFFFF0000FFFF0000ull, 0x1234, 0x2));

		EXPECT_EQ(state->ProbeEventMask, 0x8000000000000001ull);
		EXPECT_EQ(state->IgnoredEventMask, 0xFFFF0000FFFF0000ull);
		EXPECT_EQ(state->LabelTableOffset, 0x1234);
		EXPECT_EQ(state->StateFlags, 0x2u);
		// Both functions are called "Timer", so one entry remains, and the later one in the chain
		// wins. "Local" gets no entry.
		ASSERT_EQ(state->Functions.size(), 1u);
		EXPECT_EQ(state->Functions.at(NameString("Timer")), second);
		// Not declared in this state, so the search goes on to its base, again without regard to
		// case. A name that no state in the chain declares gives null, unlike GetProperty, which
		// raises an error.
		EXPECT_EQ(state->FindFunction(NameString("touch")), inherited);
		EXPECT_EQ(state->FindFunction(NameString("Bump")), nullptr);

		UState* copy = GC::New<UState>(NameString("Walking"), nullptr, ObjectFlags(0));
		RoundTrip(state, copy, 69);
		EXPECT_EQ(copy->ProbeEventMask, state->ProbeEventMask);
		EXPECT_EQ(copy->IgnoredEventMask, state->IgnoredEventMask);
		EXPECT_EQ(copy->LabelTableOffset, 0x1234);
		EXPECT_EQ(copy->StateFlags, 0x2u);
		// The super reference leads back to the same object, not to a second "Base", since
		// RoundTrip shares the object table.
		EXPECT_EQ(copy->BaseStruct, base);
		EXPECT_EQ(copy->Functions.at(NameString("Timer")), second);
	}

	TEST_F(Classes, ConstantsAndEnumerations)
	{
		for (int32_t version : { 63, 69 })
		{
			SCOPED_TRACE(version);
			package->version = version;
			UConst* constant = GC::New<UConst>(NameString("MaxSpeed"), nullptr, ObjectFlags(0));
			// An empty tagged list and two null references, one byte each, come before the
			// constant's own data.
			Bytes bytes = { 0, 0, 0 };
			if (version >= 64)
				AppendIndex(bytes, 6);
			// From version 64 on, a length comes before the text and counts the zero byte: five
			// characters and one zero give 6. Before that, the zero byte alone marks the end.
			Append(bytes, { '4', '0', '0', '.', '5', 0 });
			LoadFrom(constant, bytes);
			EXPECT_EQ(constant->Value, "400.5");
			UConst* constantCopy = GC::New<UConst>(NameString("MaxSpeed"), nullptr, ObjectFlags(0));
			RoundTrip(constant, constantCopy, version);
			EXPECT_EQ(constantCopy->Value, "400.5");
		}

		UEnum* colours = GC::New<UEnum>(NameString("EColour"), nullptr, ObjectFlags(0));
		Bytes bytes = { 0, 0, 0 };
		AppendIndex(bytes, 3);
		for (const char* name : { "Red", "Green", "Blue" })
			AppendIndex(bytes, Name(name));
		LoadFrom(colours, bytes);
		ASSERT_EQ(colours->Names.Count, 3u);
		EXPECT_EQ(colours->Names[2].ToString(), "Blue");
		UEnum* coloursCopy = GC::New<UEnum>(NameString("EColour"), nullptr, ObjectFlags(0));
		RoundTrip(colours, coloursCopy, 69);
		ASSERT_EQ(coloursCopy->Names.Count, 3u);
		EXPECT_EQ(coloursCopy->Names[1], NameString("Green"));

		// No names: a single compact zero each way.
		UEnum* empty = GC::New<UEnum>(NameString("ENothing"), nullptr, ObjectFlags(0));
		// The three leading zeros and a count of 0. The saved bytes are compared in full further
		// down, which works because this record holds no names whose indices could change.
		LoadFrom(empty, { 0, 0, 0, 0 });
		EXPECT_EQ(empty->Names.Count, 0u);
		UEnum* emptyCopy = GC::New<UEnum>(NameString("ENothing"), nullptr, ObjectFlags(0));
		Bytes saved = RoundTrip(empty, emptyCopy, 69);
		EXPECT_EQ(saved, Bytes({ 0, 0, 0, 0 }));
	}

	TEST_F(Classes, TextBuffers)
	{
		// Stored starts with the compact length, followed by as many bytes of text as the case
		// supplies. At most one zero byte is taken off the end.
		struct Case
		{
			const char* What;
			Bytes Stored; // after Pos and Top
			std::string Text;
		};
		std::vector<Case> cases = {
			{ "one zero byte", { 1, 0 }, "" },
			{ "text and its zero byte", { 4, 'a', 'b', 'c', 0 }, "abc" },
			{ "no zero byte at the end", { 3, 'a', 'b', 'c' }, "abc" },
			{ "only the last zero byte goes", { 3, 'a', 0, 0 }, std::string("a\0", 2) },
			{ "length 0 reads nothing", { 0 }, "kept" },
			{ "a negative length reads nothing", { 0x81 }, "kept" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			UTextBuffer* buffer = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
			// Text present before the load tells "nothing was read" apart from "an empty text was
			// read": length 0 must keep it, length 1 with a zero byte must clear it.
			buffer->Text = "kept";
			Bytes bytes = { 0 };
			AppendRaw<int32_t>(bytes, 11);
			AppendRaw<int32_t>(bytes, -12);
			Append(bytes, c.Stored);
			LoadFrom(buffer, bytes);
			EXPECT_EQ(buffer->Pos, 11);
			EXPECT_EQ(buffer->Top, -12);
			EXPECT_EQ(buffer->Text, c.Text);
		}

		// Saved with its length plus one and a zero byte.
		UTextBuffer* empty = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
		UTextBuffer* copy = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
		copy->Text = "old";
		Bytes saved = RoundTrip(empty, copy, 69);
		// An empty text is saved as length 1 and a zero byte, not as length 0. Length 0 would
		// leave the old text of the loading buffer in place, and the copy below would still hold
		// "old".
		EXPECT_EQ(Bytes(saved.end() - 2, saved.end()), Bytes({ 1, 0 }));
		EXPECT_EQ(copy->Text, "");

		UTextBuffer* text = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
		text->Text = "class A;";
		text->Pos = 3;
		copy = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
		RoundTrip(text, copy, 69);
		EXPECT_EQ(copy->Text, "class A;");
		EXPECT_EQ(copy->Pos, 3);

		// A length beyond the data: the text cannot be read, which is logged
		// once and is no error; it stays empty.
		UTextBuffer* cut = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
		cut->Text = "old";
		// One byte for the empty tagged list, Pos 7, Top 0, then a length of 10 with a single byte
		// of text behind it.
		Bytes bytes = { 0, 7, 0, 0, 0, 0, 0, 0, 0, 10, 'a' };
		auto stream = Stream(bytes);
		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			EXPECT_EQ(ErrorMessage([&] { cut->Load(stream.get()); }), "(no error)");
			// A second call on a buffer already marked unreadable must stay silent; the log
			// compared below holds the first reason alone.
			cut->SetUnreadable("again");
		});
		EXPECT_TRUE(cut->Unreadable);
		EXPECT_EQ(cut->Text, "");
		// The stored 7 had been read before the text failed, so marking the buffer unreadable also
		// resets the position and does not leave it pointing into an empty text.
		EXPECT_EQ(cut->Pos, 0);
		EXPECT_EQ(logged, std::vector<std::string>({ "The script text ScriptText could not be read (Unexpected end of file); its class loads without source text" }));
	}
}
