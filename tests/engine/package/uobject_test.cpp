/*
 * Checks how property values are laid out, defaulted, looked up and loaded, using classes built by
 * hand instead of read from game data. A class gets its property list, size and alignment first,
 * then PropertyData.Init builds its defaults block from its base's. An object's Init then copies
 * from its class, so base, class and object must be initialised in that order. Tests write through
 * the by-name accessors and compare with the bytes at known offsets, or match error texts exactly.
 * The later tests attach PendingLoad records to objects and let LoadNow turn them into loaded
 * ones.
 */
#include "core/errors.h"
#include "core/gc.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "scratch.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Appends to the layout's list only. StructSize and Alignment stay as they are, so the caller
	// must set both, and must do so before Init allocates the block. The order of calls is the
	// order of the list, which tests rely on when they index Properties directly.
	template<typename P>
	P* AddProperty(UStruct* layout, const char* name, uint64_t offset, uint32_t bitMask = 1, uint32_t flags = 0)
	{
		P* property = GC::New<P>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->BitMask = bitMask;
		property->PropertyFlags = flags;
		layout->Properties.Add(property);
		return property;
	}

	// Longer than any small-string buffer, so that copies are real copies.
	const std::string LongTag = "a default tag that does not fit a small string";

	// Two classes laid out by hand the way a class load lays them out, each
	// with its defaults built in its own block:
	//   Actor: Health int @0, bHidden and bStatic share the word @4, Tag @8; size 40.
	//   Pawn: Actor's, then Inventory pointer @40, Score int (travel) @48,
	//   Team byte @52, Speed float @56, PlayerName @64, Owner @96, Label name @104; size 112.
	struct ActorClasses
	{
		UClass* actor = nullptr;
		UClass* pawn = nullptr;

		// Actor's defaults have to be in place before Pawn's Init, because that call copies them.
		// Setting Health to 100 after it would leave Pawn at 0.
		ActorClasses()
		{
			actor = GC::New<UClass>(NameString("Actor"), nullptr, ObjectFlags(0));
			AddProperty<UIntProperty>(actor, "Health", 0);
			AddProperty<UBoolProperty>(actor, "bHidden", 4, 1);
			// Same offset as bHidden but mask 2, so the word at 4 reads 2 with only bStatic set, 1
			// with only bHidden, and 3 with both.
			AddProperty<UBoolProperty>(actor, "bStatic", 4, 2);
			AddProperty<UStrProperty>(actor, "Tag", 8);
			// Tag starts at 8 and so has the 32 bytes up to 40 to hold its std::string; PlayerName
			// has the same room from 64 to 96.
			actor->StructSize = 40;
			actor->Alignment = 8;
			actor->PropertyData.Init(actor);
			actor->SetIntPropertyByName("Health", 100);
			actor->SetBoolPropertyByName("bStatic", true);
			actor->SetStringPropertyByName("Tag", LongTag);

			pawn = GC::New<UClass>(NameString("Pawn"), actor, ObjectFlags(0));
			// The list holds pointers, so both classes share the inherited property objects, and
			// indices 0 to 3 mean the same property in either one.
			pawn->Properties = actor->Properties;
			AddProperty<UPointerProperty>(pawn, "Inventory", 40);
			// The mask of 1 is just the default spelled out, needed to reach the flags argument
			// after it.
			AddProperty<UIntProperty>(pawn, "Score", 48, 1, PropertyFlag::Travel);
			AddProperty<UByteProperty>(pawn, "Team", 52);
			AddProperty<UFloatProperty>(pawn, "Speed", 56);
			AddProperty<UStrProperty>(pawn, "PlayerName", 64);
			AddProperty<UPointerProperty>(pawn, "Owner", 96);
			AddProperty<UNameProperty>(pawn, "Label", 104);
			pawn->StructSize = 112;
			pawn->Alignment = 8;
			pawn->PropertyData.Init(pawn);
		}

		// The object takes the class defaults as they stand at this call. A test that wants a
		// changed default in the object must change the class first.
		UObject* NewPawn(const char* name)
		{
			UObject* object = GC::New<UObject>(NameString(name), pawn, ObjectFlags(0));
			object->PropertyData.Init(pawn);
			return object;
		}
	};

	// Reads the block's bytes without the accessors, so that a setter and getter wrong in the same
	// way cannot hide each other. The offset is not checked, and T must be a type that can be
	// copied bytewise; strings go through StringAt instead.
	template<typename T>
	T Raw(UObject* object, uint64_t offset)
	{
		T value;
		std::memcpy(&value, static_cast<uint8_t*>(object->PropertyData.Data) + offset, sizeof(T));
		return value;
	}

	// Gives the live string inside the block, not a copy. The offset must be that of a string
	// property of a built block, such as 8 or 64 in Pawn, since otherwise no std::string exists
	// there.
	std::string& StringAt(UObject* object, uint64_t offset)
	{
		return *reinterpret_cast<std::string*>(static_cast<uint8_t*>(object->PropertyData.Data) + offset);
	}
}

// Follows the values down three levels: Health comes from Actor's defaults, Score and PlayerName
// from Pawn's. The last part changes the object and checks that neither class block has moved with
// it.
TEST(PropertyBlocks, DefaultsFlowFromBaseClassToClassToObject)
{
	ActorClasses classes;
	UClass* pawn = classes.pawn;

	// The class's own block: inherited values copied from the base's defaults,
	// new ones constructed with their own defaults.
	EXPECT_EQ(pawn->PropertyData.Struct, pawn);
	EXPECT_EQ(pawn->PropertyData.Size, 112u);
	EXPECT_EQ(pawn->GetIntPropertyByName("Health"), 100);
	EXPECT_TRUE(pawn->GetBoolPropertyByName("bStatic"));
	EXPECT_FALSE(pawn->GetBoolPropertyByName("bHidden"));
	EXPECT_EQ(StringAt(pawn, 8), LongTag);
	EXPECT_NE(&StringAt(pawn, 8), &StringAt(classes.actor, 8));
	EXPECT_EQ(pawn->GetIntPropertyByName("Score"), 0);
	EXPECT_EQ(StringAt(pawn, 64), "");

	// Changed after the class block was built but before the object exists, so the object must
	// start with 7 and not with the 0 the property was constructed with.
	pawn->SetIntPropertyByName("Score", 7);
	pawn->SetStringPropertyByName("PlayerName", "Nobody");
	UObject* player = classes.NewPawn("Player1");
	EXPECT_EQ(player->PropertyData.Struct, pawn);
	EXPECT_EQ(player->PropertyData.Size, 112u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(player->PropertyData.Data) % 8, 0u);
	EXPECT_TRUE(pawn->PropertyData.Struct->ValuesEqual(player->PropertyData.Data, pawn->PropertyData.Data));
	EXPECT_EQ(player->GetIntPropertyByName("Health"), 100);
	EXPECT_EQ(player->GetIntPropertyByName("Score"), 7);
	EXPECT_EQ(StringAt(player, 64), "Nobody");

	// Copies, not shared values: changing the object leaves the defaults alone.
	player->SetStringPropertyByName("Tag", "mine");
	player->SetBoolPropertyByName("bHidden", true);
	EXPECT_EQ(StringAt(pawn, 8), LongTag);
	EXPECT_EQ(StringAt(classes.actor, 8), LongTag);
	EXPECT_FALSE(pawn->GetBoolPropertyByName("bHidden"));
	// Tag and bHidden now differ from the defaults, so the comparison that held right after
	// creation must fail.
	EXPECT_FALSE(pawn->ValuesEqual(player->PropertyData.Data, pawn->PropertyData.Data));
}

// Each case breaks the layout in another way and expects Init to name the struct, the property,
// the bytes wanted and the size of the block that was too small. Init throws before a lambda
// reaches its return, so the returned pointer is not used.
TEST(PropertyBlocks, InitRaisesForValuesOutsideTheBlockAndLeavesItEmpty)
{
	struct Case
	{
		const char* what;
		std::function<PropertyDataBlock*()> setUp;
		const char* error;
	};
	std::vector<Case> cases = {
		{ "a property at the struct's size", [] {
			 ActorClasses classes;
			 UClass* cls = GC::New<UClass>(NameString("Broken"), classes.actor, ObjectFlags(0));
			 cls->Properties = classes.actor->Properties;
			 // The first offset past the end: 40 + 4 = 44, in a block of 40 bytes.
			 AddProperty<UIntProperty>(cls, "Beyond", 40);
			 cls->StructSize = 40;
			 cls->Alignment = 8;
			 cls->PropertyData.Init(cls);
			 return &cls->PropertyData;
		 },
			"Property offset out of bounds!: Broken.Beyond, 4 bytes at offset 40 in a block of 40 bytes" },
		{ "a value that runs past the end", [] {
			 UClass* cls = GC::New<UClass>(NameString("Short"), nullptr, ObjectFlags(0));
			 // Starts inside the block but ends outside it, 2 + 4 = 6 against 4 bytes, so checking
			 // the start offset alone would let it through.
			 AddProperty<UIntProperty>(cls, "Straddles", 2);
			 cls->StructSize = 4;
			 cls->PropertyData.Init(cls);
			 return &cls->PropertyData;
		 },
			"Property offset out of bounds!: Short.Straddles, 4 bytes at offset 2 in a block of 4 bytes" },
		{ "an object of a class whose defaults were never built", [] {
			 ActorClasses classes;
			 UClass* cls = GC::New<UClass>(NameString("Unbuilt"), classes.actor, ObjectFlags(0));
			 cls->Properties = classes.actor->Properties;
			 cls->StructSize = 40;
			 UObject* object = GC::New<UObject>(NameString("Orphan"), cls, ObjectFlags(0));
			 // Health would fit the object's own 40 bytes. What fails is the source: the class
			 // never had its Init, so its defaults block has 0 bytes, and that is the size the
			 // message gives.
			 object->PropertyData.Init(cls);
			 return &object->PropertyData;
		 },
			"Property offset out of bounds!: Unbuilt.Health, 4 bytes at offset 0 in a block of 0 bytes" },
		{ "an object whose class grew after its defaults were built", [] {
			 // The long Tag is copied before the failing property: it must be
			 // destroyed again (the sanitizer build would see it leak).
			 ActorClasses classes;
			 AddProperty<UIntProperty>(classes.pawn, "Late", 112);
			 // The object's block would be 116 bytes and has room for 112 + 4. The class's
			 // defaults were built at 112 bytes, though, so the copy has nothing to read there and
			 // the message names 112.
			 classes.pawn->StructSize = 116;
			 UObject* object = GC::New<UObject>(NameString("Late"), classes.pawn, ObjectFlags(0));
			 object->PropertyData.Init(classes.pawn);
			 return &object->PropertyData;
		 },
			"Property offset out of bounds!: Pawn.Late, 4 bytes at offset 112 in a block of 112 bytes" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		EXPECT_EQ(qetest::ErrorMessage([&] { c.setUp(); }), c.error);
	}

	// The block that failed is empty, so later accesses fail cleanly.
	UClass* cls = GC::New<UClass>(NameString("Short"), nullptr, ObjectFlags(0));
	AddProperty<UIntProperty>(cls, "Straddles", 2);
	cls->StructSize = 4;
	EXPECT_ANY_THROW(cls->PropertyData.Init(cls));
	EXPECT_EQ(cls->PropertyData.Data, nullptr);
	EXPECT_EQ(cls->PropertyData.Size, 0u);
	// With no block the lookup by name finds nothing, so the error is a missing property and not
	// an offset out of bounds, even though Straddles is still in the class's list.
	EXPECT_EQ(qetest::ErrorMessage([&] { cls->GetIntPropertyByName("Straddles"); }), "Object Property 'Short.Straddles' not found");
}

// An offset is valid when it and the bytes wanted after it fit the block. The optional second
// argument is the number of bytes; without it the message leaves the byte count out.
TEST(PropertyBlocks, ValueRefChecksTheOffsetUnsigned)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");
	PropertyDataBlock& block = player->PropertyData;
	uint8_t* data = static_cast<uint8_t*>(block.Data);

	EXPECT_EQ(block.ValueRef(0), data);
	// Offset 111, the last valid one in a block of 112 bytes.
	EXPECT_EQ(block.ValueRef(block.Size - 1), data + block.Size - 1);
	EXPECT_EQ(qetest::ErrorMessage([&] { block.ValueRef(block.Size); }), "Property offset out of bounds!: offset 112 in a block of 112 bytes");
	// Converted to unsigned this is the largest possible offset. A signed comparison would take it
	// for less than 112, and adding a length to it would wrap round to a small number. The message
	// still prints it as -1.
	EXPECT_EQ(qetest::ErrorMessage([&] { block.ValueRef(uint64_t(-1)); }), "Property offset out of bounds!: offset -1 in a block of 112 bytes");
	// One byte too many: 112 - 3 = 109, and 109 + 4 = 113.
	EXPECT_EQ(qetest::ErrorMessage([&] { block.ValueRef(block.Size - 3, 4); }), "Property offset out of bounds!: 4 bytes at offset 109 in a block of 112 bytes");

	PropertyDataBlock empty;
	EXPECT_EQ(qetest::ErrorMessage([&] { empty.ValueRef(0); }), "Property offset out of bounds!: offset 0 in a block of 0 bytes");
}

// A new struct has size 0, so Init has nothing to hold, yet it must succeed and still record the
// struct. Any access, even at offset 0, is out of bounds.
TEST(PropertyBlocks, ZeroSizedStructGetsAnEmptyBlock)
{
	UStruct* nothing = GC::New<UStruct>(NameString("Nothing"), nullptr, ObjectFlags(0));
	UObject* object = GC::New<UObject>(NameString("Empty"), nullptr, ObjectFlags(0));
	nothing->PropertyData.Init(nothing);
	object->PropertyData.Init(nothing);
	EXPECT_EQ(object->PropertyData.Size, 0u);
	EXPECT_EQ(object->PropertyData.Struct, nothing);
	EXPECT_EQ(qetest::ErrorMessage([&] { object->PropertyData.ValueRef(0); }), "Property offset out of bounds!: offset 0 in a block of 0 bytes");
}

// Looking up a missing name raises, except in HasProperty and GetPropertyDataOffset, which report
// the absence in their result. Names match whatever their case.
TEST(ObjectProperties, LookUpByName)
{
	ActorClasses classes;
	UObject* foo = classes.NewPawn("Foo");

	EXPECT_EQ(qetest::ErrorMessage([&] { foo->GetProperty("Bar"); }), "Object Property 'Foo.Bar' not found");
	EXPECT_EQ(qetest::ErrorMessage([&] { foo->GetIntPropertyByName("Bar"); }), "Object Property 'Foo.Bar' not found");
	EXPECT_EQ(qetest::ErrorMessage([&] { foo->PropertyValueRefByName("Bar"); }), "Object Property 'Foo.Bar' not found");
	EXPECT_FALSE(foo->HasProperty("Bar"));
	PropertyOffsetAndMask absent = foo->GetPropertyDataOffset("Bar");
	// An offset of -1 marks a missing property, since 0 is a valid offset. Callers have to test it
	// before using it; the mask still reads 1, so it tells them nothing.
	EXPECT_EQ(absent.Offset, -1);
	EXPECT_EQ(absent.BitMask, 1u);

	EXPECT_TRUE(foo->HasProperty("HEALTH"));
	// Index 2 follows from the order in which ActorClasses adds them: Health 0, bHidden 1, bStatic
	// 2, Tag 3.
	EXPECT_EQ(foo->GetProperty("bstatic"), classes.actor->Properties[2]);
	PropertyOffsetAndMask flag = foo->GetPropertyDataOffset("bStatic");
	EXPECT_EQ(flag.Offset, 4);
	EXPECT_EQ(flag.BitMask, 2u);
	EXPECT_EQ(foo->PropertyValueRefByName("Tag"), static_cast<uint8_t*>(foo->PropertyData.Data) + 8);

	// An object whose block is not built yet has no properties at all.
	UObject* unloaded = GC::New<UObject>(NameString("Unloaded"), classes.pawn, ObjectFlags(0));
	// The class does have Health; the lookup still fails because an object without a block has no
	// value to offer.
	EXPECT_EQ(qetest::ErrorMessage([&] { unloaded->GetProperty("Health"); }), "Object Property 'Unloaded.Health' not found");
	EXPECT_EQ(unloaded->GetPropertyDataOffset("Health").Offset, -1);
}

// The two names differ only in case and so count as the same. Only the slot at offset 0 may
// change; the 0 at offset 4 shows that the second property was left alone.
TEST(ObjectProperties, FirstOfTwoSameNamedPropertiesWins)
{
	UClass* cls = GC::New<UClass>(NameString("Twice"), nullptr, ObjectFlags(0));
	UProperty* first = AddProperty<UIntProperty>(cls, "Dup", 0);
	AddProperty<UIntProperty>(cls, "DUP", 4);
	cls->StructSize = 8;
	cls->Alignment = 4;
	cls->PropertyData.Init(cls);

	cls->SetIntPropertyByName("dup", 5);
	EXPECT_EQ(Raw<int32_t>(cls, 0), 5);
	EXPECT_EQ(Raw<int32_t>(cls, 4), 0);
	EXPECT_EQ(cls->GetPropertyDataOffset("Dup").Offset, 0);
	// A class has a lookup of its own besides the one every object has. The qualified call reaches
	// the object's version, the next line the class's, and both must pick the first.
	EXPECT_EQ(cls->UObject::GetProperty("Dup"), first);
	EXPECT_EQ(cls->GetProperty("Dup"), first);
}

// The lookup reads the class's current list while the object's block keeps its old 112 bytes, so a
// property added later is found but has no storage. Reads, writes and text access must all raise
// then, with the same message.
TEST(ObjectProperties, AccessOutsideTheBlockRaises)
{
	ActorClasses classes;
	UObject* foo = classes.NewPawn("Foo");
	// A property added to the struct after the block was built lies beyond it.
	AddProperty<UIntProperty>(classes.pawn, "Added", 112);
	// 110 + 4 = 114, so the first two bytes lie inside the block and the last two beyond it.
	AddProperty<UIntProperty>(classes.pawn, "Straddling", 110);

	for (const char* name : { "Added", "Straddling" })
	{
		SCOPED_TRACE(name);
		// The comparison goes through std::string to compare the text; two const char pointers
		// would be compared by address.
		std::string error = std::string("Property offset out of bounds!: 4 bytes at offset ") + (name == std::string("Added") ? "112" : "110") +
			" in a block of 112 bytes";
		EXPECT_EQ(qetest::ErrorMessage([&] { foo->GetIntPropertyByName(name); }), error);
		EXPECT_EQ(qetest::ErrorMessage([&] { foo->SetIntPropertyByName(name, 1); }), error);
		EXPECT_EQ(qetest::ErrorMessage([&] { foo->PropertyValueRefByName(name); }), error);
		EXPECT_EQ(qetest::ErrorMessage([&] { foo->GetPropertyAsString(name); }), error);
		EXPECT_EQ(qetest::ErrorMessage([&] { foo->SetPropertyFromString(name, "3"); }), error);
	}
	// A value that starts inside the block but would run past its end.
	AddProperty<UPointerProperty>(classes.pawn, "Tail", 108);
	EXPECT_EQ(qetest::ErrorMessage([&] { foo->GetObjectPropertyByName("Tail"); }), "Property offset out of bounds!: 8 bytes at offset 108 in a block of 112 bytes");
}

TEST(ObjectProperties, TypedAccessByName)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");

	// Bools share their word: each setter touches only its own bit.
	player->SetBoolPropertyByName("bHidden", true);
	// bStatic was already on by default, so the word goes from 2 to 3. Clearing bStatic next takes
	// away the 2 and leaves 1.
	EXPECT_EQ(Raw<uint32_t>(player, 4), 3u);
	player->SetBoolPropertyByName("bStatic", false);
	EXPECT_EQ(Raw<uint32_t>(player, 4), 1u);
	EXPECT_TRUE(player->GetBoolPropertyByName("bHidden"));
	EXPECT_FALSE(player->GetBoolPropertyByName("bStatic"));

	player->SetIntPropertyByName("Score", -12345);
	EXPECT_EQ(Raw<int32_t>(player, 48), -12345);
	EXPECT_EQ(player->GetIntPropertyByName("Score"), -12345);

	// Written as a raw byte, so only the getter is under test here. 200 is above 127 and would
	// come back negative if the byte were read as signed.
	static_cast<uint8_t*>(player->PropertyData.Data)[52] = 200;
	EXPECT_EQ(player->GetBytePropertyByName("Team"), 200);

	player->SetFloatPropertyByName("Speed", 440.5f);
	EXPECT_EQ(Raw<float>(player, 56), 440.5f);

	player->SetNamePropertyByName("Label", NameString("Leader"));
	EXPECT_EQ(Raw<NameString>(player, 104), NameString("leader"));

	int marker = 0;
	player->SetPointerPropertyByName("Inventory", &marker);
	EXPECT_EQ(Raw<void*>(player, 40), &marker);

	player->SetObjectPropertyByName("Owner", classes.pawn);
	EXPECT_EQ(player->GetObjectPropertyByName("Owner"), classes.pawn);
	EXPECT_EQ(Raw<UObject*>(player, 96), classes.pawn);

	player->SetStringPropertyByName("PlayerName", LongTag + " and more");
	EXPECT_EQ(StringAt(player, 64), LongTag + " and more");
	// Handing the stored string back to its own setter keeps it.
	std::string& stored = StringAt(player, 64);
	// The argument refers to the very string being overwritten, so a setter that cleared the old
	// value before copying would lose the text.
	player->SetStringPropertyByName("PlayerName", stored);
	EXPECT_EQ(StringAt(player, 64), LongTag + " and more");
}

// Text is converted according to the property's type, so a bool reads and writes as True or False
// and changes one bit of the word it shares. The final 1 is bHidden alone.
TEST(ObjectProperties, TextAccessGoesThroughThePropertyType)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");
	player->SetPropertyFromString("Health", "42");
	EXPECT_EQ(player->GetIntPropertyByName("Health"), 42);
	EXPECT_EQ(player->GetPropertyAsString("health"), "42");
	player->SetPropertyFromString("bHidden", "True");
	EXPECT_TRUE(player->GetBoolPropertyByName("bHidden"));
	EXPECT_EQ(player->GetPropertyAsString("bStatic"), "True") << "the text of one bool leaves its neighbour alone";
	player->SetPropertyFromString("bStatic", "False");
	EXPECT_EQ(Raw<uint32_t>(player, 4), 1u);
	EXPECT_EQ(qetest::ErrorMessage([&] { player->GetPropertyAsString("Nope"); }), "Object Property 'Player1.Nope' not found");
}

// IsA starts at the object's class and climbs the base classes, comparing names without regard to
// case.
TEST(ObjectIdentity, ClassNamesAndIsA)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");
	UObject* classless = GC::New<UObject>(NameString("Classless"), nullptr, ObjectFlags(0));

	EXPECT_EQ(player->GetClassName(), NameString("Pawn"));
	EXPECT_EQ(classless->GetClassName().ToString(), "None");

	struct Case
	{
		UObject* object;
		const char* name;
		bool expected;
	};
	// Pawn as an object is not an Actor: its base class does not count, only the class it is an
	// instance of. A classless object reports the class name None, yet is not a None either.
	for (Case c : { Case{ player, "Actor", true }, Case{ player, "actor", true }, Case{ player, "Pawn", true }, Case{ player, "Inventory", false },
			 Case{ player, "None", false }, Case{ classes.pawn, "Actor", false }, Case{ classless, "Actor", false }, Case{ classless, "None", false } })
	{
		SCOPED_TRACE(c.object->Name.ToString() + " IsA " + c.name);
		EXPECT_EQ(c.object->IsA(c.name), c.expected);
	}

	// A base chain that loops (only hostile data makes one) still ends.
	for (int length : { 1, 2, 3 })
	{
		SCOPED_TRACE("loop of " + std::to_string(length));
		std::vector<UClass*> ring;
		for (int i = 0; i < length; i++)
			ring.push_back(GC::New<UClass>(NameString("Ring" + std::to_string(i)), nullptr, ObjectFlags(0)));
		// Links each class to the next and the last to the first. A length of 1 makes the class
		// its own base; a length of 3 gives 0, 1, 2 and back to 0.
		for (int i = 0; i < length; i++)
			ring[i]->BaseStruct = ring[(i + 1) % length];
		UObject* looped = GC::New<UObject>(NameString("Looped"), ring[0], ObjectFlags(0));
		EXPECT_FALSE(looped->IsA("Actor"));
		// The last member is the farthest from the start, so the guard against loops must not stop
		// the walk before each class has been seen once.
		EXPECT_TRUE(looped->IsA(("Ring" + std::to_string(length - 1)).c_str()));
	}
}

// Score qualifies by its Travel flag, Inventory by its name alone, as it is added without flags.
// The result keeps the order of the property list.
TEST(ObjectIdentity, TravelPropertiesAreFlaggedOrNamedInventory)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");
	Array<UProperty*> travel = player->GetTravelProperties();
	ASSERT_EQ(travel.Count, 2u);
	EXPECT_EQ(travel[0]->Name, NameString("Inventory"));
	EXPECT_EQ(travel[1]->Name, NameString("Score"));

	UObject* classless = GC::New<UObject>(NameString("Classless"), nullptr, ObjectFlags(0));
	EXPECT_EQ(classless->GetTravelProperties().Count, 0u);
}

// The low bit of the header is 1 on a block not yet marked and 0 once it is. MarkReferences takes
// the head of the list of marked blocks, links newly marked ones in front through MarkNext, and
// returns the new head.
TEST(ObjectIdentity, MarkReferencesMarksTheClass)
{
	ActorClasses classes;
	UObject* player = classes.NewPawn("Player1");
	GCBlock* classBlock = GCBlock::FromObject(classes.pawn);
	ASSERT_EQ(classBlock->Header & 1, 1u);

	GCBlock* head = player->MarkReferences(nullptr);
	EXPECT_EQ(head, classBlock);
	EXPECT_EQ(classBlock->Header & 1, 0u);
	// The list was empty before, so nothing follows the class. Its base, Actor, is not linked by
	// this call either.
	EXPECT_EQ(classBlock->MarkNext, nullptr);
	EXPECT_EQ(player->MarkReferences(head), head) << "a marked class is not linked twice";

	UObject* classless = GC::New<UObject>(NameString("Classless"), nullptr, ObjectFlags(0));
	// Without a class there is nothing to mark, so the head passed in comes back unchanged.
	EXPECT_EQ(classless->MarkReferences(nullptr), nullptr);
}

TEST(ReflectionClasses, NewStructsAndClasses)
{
	UStruct* plain = GC::New<UStruct>(NameString("Plain"), nullptr, ObjectFlags(0));
	EXPECT_EQ(plain->Alignment, 1u);
	EXPECT_EQ(plain->StructSize, 0u);
	EXPECT_EQ(plain->BaseStruct, nullptr);
	EXPECT_FALSE(plain->NativeArgs);

	UClass* object = GC::New<UClass>(NameString("ConfiguredBase"), nullptr, ObjectFlags(ObjectFlag::Native));
	EXPECT_EQ(object->Class, nullptr);
	EXPECT_EQ(object->Flags, ObjectFlag::Native);
	EXPECT_EQ(object->SuperClass(), nullptr);
	// Set before Derived is created, because the flags are copied while the new class is being
	// constructed.
	object->ClassFlags = ClassFlag::Config | ClassFlag::Abstract;

	UClass* derived = GC::New<UClass>(NameString("Derived"), object, ObjectFlags(0));
	EXPECT_EQ(derived->BaseStruct, object);
	EXPECT_EQ(derived->SuperClass(), object);
	EXPECT_EQ(derived->ClassFlags, ClassFlag::Config | ClassFlag::Abstract) << "a class starts with its base's class flags";

	UState* state = GC::New<UState>(NameString("Walking"), nullptr, ObjectFlags(0), plain);
	EXPECT_EQ(state->BaseStruct, plain);
	UClass* onStruct = GC::New<UClass>(NameString("OnState"), nullptr, ObjectFlags(0));
	// BaseStruct may hold any struct, a state included; SuperClass has to check that it really is
	// a class before returning it.
	onStruct->BaseStruct = state;
	EXPECT_EQ(onStruct->SuperClass(), nullptr) << "a base that is no class is no super class";
}

TEST(ReflectionClasses, ClassGetPropertyFindsInheritedOnesByFoldedName)
{
	ActorClasses classes;
	EXPECT_EQ(classes.pawn->GetProperty("health"), classes.actor->Properties[0]);
	EXPECT_EQ(classes.pawn->GetProperty("PLAYERNAME")->DataOffset, 64u);
	// The message says Class Property, unlike the Object Property of the general lookup, which
	// shows that the class's own version answered.
	EXPECT_EQ(qetest::ErrorMessage([&] { classes.pawn->GetProperty("Nope"); }), "Class Property 'Pawn.Nope' not found");

	// A class whose defaults are not built yet answers from its own list.
	UClass* unbuilt = GC::New<UClass>(NameString("Unbuilt"), classes.actor, ObjectFlags(0));
	unbuilt->Properties = classes.actor->Properties;
	EXPECT_EQ(unbuilt->GetProperty("Tag"), classes.actor->Properties[3]);
}

// Two blocks are equal by value, not by bytes: A and B hold separate copies of the long Tag and
// still match.
TEST(ReflectionClasses, StructValuesEqualComparesEveryProperty)
{
	ActorClasses classes;
	UObject* a = classes.NewPawn("A");
	UObject* b = classes.NewPawn("B");
	UClass* pawn = classes.pawn;
	EXPECT_TRUE(pawn->ValuesEqual(a->PropertyData.Data, b->PropertyData.Data));

	struct Change
	{
		const char* what;
		std::function<void(UObject*)> apply;
	};
	// Each change goes to a fresh pawn, so a single property differs. The second bool fails a
	// comparison that looks at one bit of the word only, and Label, the last in the list, one that
	// stops too early.
	std::vector<Change> changes = {
		{ "an int", [](UObject* o) { o->SetIntPropertyByName("Health", 1); } },
		{ "the second bool of a word", [](UObject* o) { o->SetBoolPropertyByName("bStatic", false); } },
		{ "a string", [](UObject* o) { o->SetStringPropertyByName("PlayerName", "x"); } },
		{ "the last property", [](UObject* o) { o->SetNamePropertyByName("Label", NameString("Other")); } },
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.what);
		UObject* changed = classes.NewPawn("Changed");
		change.apply(changed);
		EXPECT_FALSE(pawn->ValuesEqual(a->PropertyData.Data, changed->PropertyData.Data));
		EXPECT_FALSE(pawn->ValuesEqual(changed->PropertyData.Data, a->PropertyData.Data));
	}
}

namespace
{
	GameLaunchInfo UnrealTournament469()
	{
		GameLaunchInfo info;
		info.EngineVersion = 469;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.GameName = "Unreal Tournament";
		info.GameExecutableName = "UnrealTournament";
		return info;
	}

	// A package without tables whose exports the tests enter by hand; export
	// data comes from a scratch file of raw bytes.
	struct PackageFixture
	{
		PackageManager manager{ UnrealTournament469() };
		qetest::ScratchFolder folder{ "qe-objects" };
		// Borrowed: the fixture does not delete it.
		Package* package = nullptr;

		explicit PackageFixture(const char* name) { package = NewPackageFromStrings(&manager, name, ""); }

		// Both lists grow together so that the returned index fits either one. An offset of -1
		// with size 0 stands for an export without data.
		int32_t AddExport(int32_t serialOffset, int32_t serialSize)
		{
			ExportTableEntry entry;
			entry.SerialOffset = serialOffset;
			entry.SerialSize = serialSize;
			package->exports.Add(entry);
			package->objects.push_back(nullptr);
			return int32_t(package->exports.Count - 1);
		}

		void SetData(const std::string& bytes)
		{
			std::filesystem::path path = folder / "Data.u";
			// Binary mode keeps the bytes exact on platforms that translate line ends. The stream
			// is a temporary, so the file is written and closed before anything can read it.
			std::ofstream(path, std::ios::binary) << bytes;
			package->path = path.string();
		}

		// Only attaches the record that LoadNow works from. The object's own Class or BaseStruct
		// is not touched and must be set by the test.
		void Pend(UObject* object, int32_t exportIndex, UClass* cls, UObject* outer)
		{
			object->PendingLoad = std::make_unique<PendingLoad>(PendingLoad{ package, exportIndex, object->Name, cls, outer });
		}
	};

	// An object whose Load reads one int into "Value" and asks to be loaded
	// again from inside its own load.
	class LoadableObject : public UObject
	{
		QE_NATIVE_CLASS(ULoadableObject)
	public:
		using UObject::UObject;

		void Load(ObjectStream* stream) override
		{
			Loads++;
			// The block must exist before the value can be stored, since an object without one has
			// no properties.
			PropertyData.Init(Class);
			SetIntPropertyByName("Value", stream->ReadInt32());
			LoadNow();
			// Throws only after the value is stored, so a test can see what a failed load leaves
			// behind.
			if (FailAfterRead)
				ThrowError("Cannot load " + Name.ToString());
		}

		int Loads = 0;
		bool FailAfterRead = false;
	};

	// The class record's own properties, the way every class has them:
	// Outer @0, ObjectFlags @8, Name @12, Class @24, then Health @32; size 36.
	UClass* NewRootClass(const char* name)
	{
		UClass* root = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
		AddProperty<UPointerProperty>(root, "Outer", 0);
		AddProperty<UIntProperty>(root, "ObjectFlags", 8);
		AddProperty<UNameProperty>(root, "Name", 12);
		AddProperty<UPointerProperty>(root, "Class", 24);
		AddProperty<UIntProperty>(root, "Health", 32);
		root->StructSize = 36;
		root->Alignment = 8;
		root->PropertyData.Init(root);
		root->SetIntPropertyByName("Health", 100);
		return root;
	}
}

// The package comes from the class, not from the object, whose own Package these tests leave
// unset.
TEST(ObjectIdentity, QualifiedClassNameJoinsPackageAndClass)
{
	PackageFixture engine("Engine");
	UClass* actor = GC::New<UClass>(NameString("Actor"), nullptr, ObjectFlags(0));
	actor->Package = engine.package;
	UObject* placed = GC::New<UObject>(NameString("Actor0"), actor, ObjectFlags(0));
	EXPECT_EQ(placed->GetQualifiedClassName().ToString(), "Engine.Actor");

	// A class that no package holds is named by its class name alone.
	UClass* loose = GC::New<UClass>(NameString("Loose"), nullptr, ObjectFlags(0));
	UObject* looseObject = GC::New<UObject>(NameString("Loose0"), loose, ObjectFlags(0));
	EXPECT_EQ(looseObject->GetQualifiedClassName().ToString(), "Loose");

	UObject* classless = GC::New<UObject>(NameString("Classless"), nullptr, ObjectFlags(0));
	EXPECT_EQ(classless->GetQualifiedClassName().ToString(), "None");
}

TEST(LoadNow, ExportWithDataRunsLoadOnceThenSetsOuter)
{
	PackageFixture fixture("Loadables");
	// Three bytes of padding, then 42 at offset 3 and 7 at offset 7, each as a little-endian int.
	// The explicit length of 4 is needed because a plain literal would end at its first zero byte.
	fixture.SetData(std::string("pad") + std::string("\x2A\x00\x00\x00", 4) + std::string("\x07\x00\x00\x00", 4));
	int32_t first = fixture.AddExport(3, 4);
	int32_t second = fixture.AddExport(7, 4);

	UClass* cls = GC::New<UClass>(NameString("Loadable"), nullptr, ObjectFlags(0));
	AddProperty<UPointerProperty>(cls, "Outer", 0);
	AddProperty<UIntProperty>(cls, "Value", 8);
	cls->StructSize = 12;
	cls->Alignment = 8;
	cls->PropertyData.Init(cls);
	UObject* outer = GC::New<UObject>(NameString("Group"), nullptr, ObjectFlags(0));

	LoadableObject* thing = GC::New<LoadableObject>(NameString("Thing"), cls, ObjectFlags(0));
	fixture.Pend(thing, first, cls, outer);
	thing->LoadNow();
	EXPECT_EQ(thing->Loads, 1) << "the load reached again from inside Load returns at once";
	EXPECT_EQ(thing->PendingLoad, nullptr);
	EXPECT_EQ(thing->GetIntPropertyByName("Value"), 42);
	EXPECT_EQ(thing->GetObjectPropertyByName("Outer"), outer);

	// A different value from the 42 in the file, so a second load would show by overwriting it.
	thing->SetIntPropertyByName("Value", 5);
	thing->LoadNow();
	EXPECT_EQ(thing->Loads, 1) << "a loaded object is not loaded again";
	EXPECT_EQ(thing->GetIntPropertyByName("Value"), 5);

	// An error of Load passes on; the record is gone and the values read stay.
	LoadableObject* broken = GC::New<LoadableObject>(NameString("Broken"), cls, ObjectFlags(0));
	broken->FailAfterRead = true;
	fixture.Pend(broken, second, cls, outer);
	EXPECT_EQ(qetest::ErrorMessage([&] { broken->LoadNow(); }), "Cannot load Broken");
	EXPECT_EQ(broken->PendingLoad, nullptr);
	EXPECT_EQ(broken->GetIntPropertyByName("Value"), 7);
	// Outer is filled in after Load returns, so the error skipped it, while the 7 read before the
	// error is still there.
	EXPECT_EQ(broken->GetObjectPropertyByName("Outer"), nullptr);
	// This is the text ErrorMessage gives when nothing is thrown. The record went with the first
	// attempt, so a failed load is not tried again.
	EXPECT_EQ(qetest::ErrorMessage([&] { broken->LoadNow(); }), "(no error)");
	EXPECT_EQ(broken->Loads, 1);
}

// With no data to read, a class takes over its base's property list, size, alignment and defaults,
// then gets its own Outer, ObjectFlags, Name and Class. Health at 100 must travel from Root
// through Mid to Leaf.
TEST(LoadNow, ClassExportWithoutDataTakesItsBaseLayoutAndDefaults)
{
	PackageFixture fixture("Classes");
	UClass* root = NewRootClass("Root");
	UClass* meta = GC::New<UClass>(NameString("Class"), nullptr, ObjectFlags(0));
	UObject* outer = GC::New<UObject>(NameString("Outermost"), nullptr, ObjectFlags(0));

	// Leaf's base Mid is not loaded yet: loading Leaf loads Mid first.
	UClass* mid = GC::New<UClass>(NameString("Mid"), root, ObjectFlags(ObjectFlag::Native));
	mid->Class = meta;
	fixture.Pend(mid, fixture.AddExport(-1, 0), root, outer);
	// The extra flag makes Leaf's flags differ from Mid's, so a value merely inherited in
	// ObjectFlags would be noticed.
	UClass* leaf = GC::New<UClass>(NameString("Leaf"), mid, ObjectFlags(ObjectFlag::Native | 0x4));
	leaf->Class = meta;
	fixture.Pend(leaf, fixture.AddExport(-1, 0), mid, nullptr);

	leaf->LoadNow();
	for (UClass* cls : { mid, leaf })
	{
		SCOPED_TRACE(cls->Name.ToString());
		EXPECT_EQ(cls->PendingLoad, nullptr);
		ASSERT_EQ(cls->Properties.Count, root->Properties.Count);
		for (uint64_t i = 0; i < root->Properties.Count; i++)
			EXPECT_EQ(cls->Properties[i], root->Properties[i]);
		EXPECT_EQ(cls->StructSize, 36u);
		EXPECT_EQ(cls->Alignment, 8u);
		EXPECT_EQ(cls->PropertyData.Struct, cls);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(cls->PropertyData.Data) % 8, 0u);
		EXPECT_EQ(cls->GetIntPropertyByName("Health"), 100);
		// Comes from the object's own Class pointer. The pending record names the base there
		// instead, Root for Mid and Mid for Leaf.
		EXPECT_EQ(cls->GetObjectPropertyByName("Class"), meta);
		// Compared as text because names that differ only in case count as equal.
		EXPECT_EQ(Raw<NameString>(cls, 12).ToString(), cls->Name.ToString());
		EXPECT_EQ(uint32_t(cls->GetIntPropertyByName("ObjectFlags")), cls->Flags);
	}
	EXPECT_EQ(mid->GetObjectPropertyByName("Outer"), outer);
	EXPECT_EQ(leaf->GetObjectPropertyByName("Outer"), nullptr);
}

TEST(LoadNow, EmptyExportEdgeCases)
{
	PackageFixture fixture("Edges");

	// A struct based on itself asks for its own load from inside it: that returns at once.
	UStruct* selfBased = GC::New<UStruct>(NameString("SelfBased"), nullptr, ObjectFlags(0));
	selfBased->BaseStruct = selfBased;
	fixture.Pend(selfBased, fixture.AddExport(-1, 0), nullptr, nullptr);
	selfBased->LoadNow();
	EXPECT_EQ(selfBased->PendingLoad, nullptr);
	EXPECT_EQ(selfBased->Properties.Count, 0u);

	// An object that is no struct has nothing to build.
	UObject* plain = GC::New<UObject>(NameString("Plain"), nullptr, ObjectFlags(0));
	fixture.Pend(plain, fixture.AddExport(-1, 0), nullptr, nullptr);
	plain->LoadNow();
	EXPECT_EQ(plain->PendingLoad, nullptr);
	EXPECT_EQ(plain->PropertyData.Data, nullptr);

	// A class whose layout lacks "Outer" fails, and is not loaded again.
	UClass* bareBase = GC::New<UClass>(NameString("BareBase"), nullptr, ObjectFlags(0));
	// The layout taken from this base has no Outer, so the load fails when it comes to store that
	// value. The record must be gone even so.
	AddProperty<UIntProperty>(bareBase, "Health", 0);
	bareBase->StructSize = 4;
	bareBase->Alignment = 4;
	bareBase->PropertyData.Init(bareBase);
	UClass* bare = GC::New<UClass>(NameString("Bare"), bareBase, ObjectFlags(0));
	fixture.Pend(bare, fixture.AddExport(-1, 0), bareBase, nullptr);
	EXPECT_EQ(qetest::ErrorMessage([&] { bare->LoadNow(); }), "Object Property 'Bare.Outer' not found");
	EXPECT_EQ(bare->PendingLoad, nullptr);
	EXPECT_EQ(qetest::ErrorMessage([&] { bare->LoadNow(); }), "(no error)");
}

// A block freed and laid out again is handed out zeroed, at the struct's
// alignment, and never overlaps a block still in use: for the small sizes that
// are kept for reuse, at the edge of those sizes, and for the large and
// strongly aligned ones.
TEST(PropertyBlocks, ReusedBuffersStartZeroedAligned)
{
	struct Case
	{
		uint64_t size;
		uint32_t alignment;
	};
	// The sizes 512 and 513 sit on either side of a boundary, and the last two cases ask for
	// alignments larger than usual, up to a block that must start on a multiple of 4096.
	for (Case c : { Case{ 1, 1 }, Case{ 16, 8 }, Case{ 17, 4 }, Case{ 512, 16 }, Case{ 513, 8 }, Case{ 64, 32 }, Case{ 4096, 4096 } })
	{
		SCOPED_TRACE("size " + std::to_string(c.size) + ", alignment " + std::to_string(c.alignment));
		UStruct* layout = GC::New<UStruct>(NameString("Reused"), nullptr, ObjectFlags(0));
		layout->StructSize = c.size;
		layout->Alignment = c.alignment;

		PropertyDataBlock first;
		first.Init(layout);
		// Dirties the memory before it is freed, so that a buffer handed out again without being
		// zeroed shows up in the count below.
		std::memset(first.Data, 0xAB, size_t(c.size));
		first.FreeBuffer();
		EXPECT_EQ(first.Data, nullptr);

		// Two blocks are taken after one was freed: one may get the old memory back, but then the
		// other must not get it too.
		PropertyDataBlock second;
		PropertyDataBlock third;
		second.Init(layout);
		third.Init(layout);
		for (PropertyDataBlock* block : { &second, &third })
		{
			ASSERT_NE(block->Data, nullptr);
			EXPECT_EQ(block->Size, c.size);
			// Even a struct with alignment 1 gets a block aligned for a pointer, hence the larger
			// of the two values.
			EXPECT_EQ(reinterpret_cast<uintptr_t>(block->Data) % std::max<uint32_t>(c.alignment, sizeof(void*)), 0u);
			const auto* bytes = static_cast<const uint8_t*>(block->Data);
			EXPECT_EQ(std::count(bytes, bytes + c.size, 0), int64_t(c.size));
		}
		auto start = [](const PropertyDataBlock& b) { return reinterpret_cast<uintptr_t>(b.Data); };
		// Either block may come first in memory. Ending exactly where the other starts is allowed,
		// as the end is one past the last byte.
		EXPECT_TRUE(start(second) + c.size <= start(third) || start(third) + c.size <= start(second));

		// Both in use: writing one leaves the other as it was.
		std::memset(second.Data, 0xCD, size_t(c.size));
		const auto* bytes = static_cast<const uint8_t*>(third.Data);
		EXPECT_EQ(std::count(bytes, bytes + c.size, 0), int64_t(c.size));
	}
}
