// Property data blocks built from layouts that change after their first
// block, and from struct values whose members are strings and arrays: what
// the block building takes from the layout must be taken again each time.

#include "core/gc.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
	template<typename P>
	P* AddProperty(UStruct* layout, const char* name, uint64_t offset, int32_t arrayDimension = 1)
	{
		P* property = GC::New<P>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->ArrayDimension = arrayDimension;
		layout->Properties.Add(property);
		return property;
	}

	// Longer than any small-string buffer, so that copies are real copies.
	const std::string LongText = "a default text that is too long for a small string";

	template<typename T>
	T& ValueAt(PropertyDataBlock& block, uint64_t offset)
	{
		return *reinterpret_cast<T*>(static_cast<uint8_t*>(block.Data) + offset);
	}

	UObject* NewObject(UClass* cls)
	{
		UObject* object = GC::New<UObject>(NameString("Instance"), cls, ObjectFlags(0));
		object->PropertyData.Init(cls);
		return object;
	}
}

TEST(PropertyBlocks, EveryBlockFollowsTheLayoutOfItsOwnTime)
{
	// Thing: Count int @0, size 4; its defaults and an object built.
	UClass* thing = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
	AddProperty<UIntProperty>(thing, "Count", 0);
	thing->StructSize = 4;
	thing->Alignment = 4;
	thing->PropertyData.Init(thing);
	thing->SetIntPropertyByName("Count", 5);
	UObject* first = NewObject(thing);
	EXPECT_EQ(first->PropertyData.Size, 4u);
	EXPECT_EQ(first->GetIntPropertyByName("Count"), 5);

	// The layout grows by a string: the next blocks build it, copy it from
	// the defaults and keep their own copy.
	AddProperty<UStrProperty>(thing, "Label", 8);
	thing->StructSize = 40;
	thing->Alignment = 8;
	thing->PropertyData.Init(thing);
	EXPECT_EQ(ValueAt<std::string>(thing->PropertyData, 8), "");
	thing->SetIntPropertyByName("Count", 6);
	thing->SetStringPropertyByName("Label", LongText);
	UObject* second = NewObject(thing);
	EXPECT_EQ(second->PropertyData.Size, 40u);
	EXPECT_EQ(second->GetIntPropertyByName("Count"), 6);
	EXPECT_EQ(ValueAt<std::string>(second->PropertyData, 8), LongText);
	EXPECT_NE(ValueAt<std::string>(second->PropertyData, 8).data(), ValueAt<std::string>(thing->PropertyData, 8).data());

	// The plain Count is swapped in place for a string: the list keeps its
	// storage and its length, and the new value is built as a string, not
	// copied as bytes.
	// (Blocks never destroy their values: the defaults' long text is let go
	// first, so that the new defaults' block does not drop its only copy.)
	std::string().swap(ValueAt<std::string>(thing->PropertyData, 8));
	UStrProperty* name = GC::New<UStrProperty>(NameString("Name"), nullptr, ObjectFlags(0));
	name->DataOffset = 40;
	UProperty** storage = thing->Properties.begin();
	thing->Properties[0] = name;
	ASSERT_EQ(thing->Properties.begin(), storage);
	ASSERT_EQ(thing->Properties.Count, 2u);
	thing->StructSize = 72;
	thing->PropertyData.Init(thing);
	thing->SetStringPropertyByName("Name", LongText + " (name)");
	UObject* third = NewObject(thing);
	EXPECT_EQ(ValueAt<std::string>(third->PropertyData, 40), LongText + " (name)");
	EXPECT_NE(ValueAt<std::string>(third->PropertyData, 40).data(), ValueAt<std::string>(thing->PropertyData, 40).data());
	third->SetStringPropertyByName("Name", "changed");
	EXPECT_EQ(ValueAt<std::string>(thing->PropertyData, 40), LongText + " (name)");

	// A value moved out of the block is caught at the next block, whatever
	// blocks came before.
	thing->Properties[1]->DataOffset = 48;
	EXPECT_EQ(qetest::ErrorMessage([&] { NewObject(thing); }), "Property offset out of bounds!: Thing.Label, 32 bytes at offset 48 in a block of 72 bytes");
}

TEST(PropertyBlocks, StructValuesWithStringsAndArraysAreCopiedMemberByMember)
{
	// Entry: Text string @0, Values int array @32; size 64.
	UStruct* entry = GC::New<UStruct>(NameString("Entry"), nullptr, ObjectFlags(0));
	AddProperty<UStrProperty>(entry, "Text", 0);
	UArrayProperty* values = AddProperty<UArrayProperty>(entry, "Values", 32);
	values->Inner = GC::New<UIntProperty>(NameString("Values"), nullptr, ObjectFlags(0));
	entry->StructSize = 32 + sizeof(ScriptArray);
	entry->Alignment = 8;
	ASSERT_EQ(entry->StructSize, 64u);

	// Holder: Id int @0, Entries[2] of Entry @8; size 136. Its subclass adds a
	// string past the base's block.
	UClass* holder = GC::New<UClass>(NameString("Holder"), nullptr, ObjectFlags(0));
	AddProperty<UIntProperty>(holder, "Id", 0);
	UStructProperty* entries = AddProperty<UStructProperty>(holder, "Entries", 8, 2);
	entries->Struct = entry;
	holder->StructSize = 136;
	holder->Alignment = 8;
	holder->PropertyData.Init(holder);

	auto text = [](PropertyDataBlock& block, int element) -> std::string& { return ValueAt<std::string>(block, 8 + 64 * element); };
	auto array = [](PropertyDataBlock& block, int element) -> ScriptArray& { return ValueAt<ScriptArray>(block, 8 + 64 * element + 32); };
	auto arrayValues = [](ScriptArray& a) {
		std::vector<int32_t> result;
		for (uint64_t i = 0; i < a.Count; i++)
			result.push_back(*static_cast<int32_t*>(a.Element(i)));
		return result;
	};

	// Fresh defaults: every member built empty, with its element type.
	for (int element = 0; element < 2; element++)
	{
		EXPECT_EQ(text(holder->PropertyData, element), "");
		EXPECT_EQ(array(holder->PropertyData, element).Count, 0u);
		EXPECT_EQ(array(holder->PropertyData, element).ElementProperty, values->Inner);
	}
	text(holder->PropertyData, 1) = LongText;
	array(holder->PropertyData, 1).SetSize(3);
	for (int32_t i = 0; i < 3; i++)
		*static_cast<int32_t*>(array(holder->PropertyData, 1).Element(uint64_t(i))) = 10 + i;

	UClass* sub = GC::New<UClass>(NameString("SubHolder"), holder, ObjectFlags(0));
	sub->Properties = holder->Properties;
	AddProperty<UStrProperty>(sub, "Note", 136);
	sub->StructSize = 168;
	sub->Alignment = 8;
	sub->PropertyData.Init(sub);

	struct Case
	{
		const char* what;
		std::function<PropertyDataBlock&()> make;
	};
	// The subclass's defaults come last: its object copies them as they were made.
	std::vector<Case> cases = {
		{ "an object of the class", [&]() -> PropertyDataBlock& { return NewObject(holder)->PropertyData; } },
		{ "an object of the subclass", [&]() -> PropertyDataBlock& { return NewObject(sub)->PropertyData; } },
		{ "the subclass's defaults", [&]() -> PropertyDataBlock& { return sub->PropertyData; } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PropertyDataBlock& block = c.make();
		EXPECT_EQ(text(block, 0), "");
		EXPECT_EQ(array(block, 0).Count, 0u);
		EXPECT_EQ(text(block, 1), LongText);
		EXPECT_NE(text(block, 1).data(), text(holder->PropertyData, 1).data());
		EXPECT_EQ(arrayValues(array(block, 1)), (std::vector<int32_t>{ 10, 11, 12 }));
		EXPECT_NE(array(block, 1).Data, array(holder->PropertyData, 1).Data);
		if (block.Size > 136)
		{
			EXPECT_EQ(ValueAt<std::string>(block, 136), "");
		}

		// Its own values: the defaults stay as they were.
		text(block, 1) = "changed";
		*static_cast<int32_t*>(array(block, 1).Element(0)) = 99;
		array(block, 1).SetSize(1);
		EXPECT_EQ(text(holder->PropertyData, 1), LongText);
		EXPECT_EQ(arrayValues(array(holder->PropertyData, 1)), (std::vector<int32_t>{ 10, 11, 12 }));
	}
}

TEST(PropertyBlocks, ValueSizesAndStridesOfEveryType)
{
	struct Case
	{
		const char* type;
		UProperty* property;
		size_t size;
	};
	auto make = [](auto* property) -> UProperty* { return property; };
	NameString name("Value");
	ObjectFlags flags = 0;
	std::vector<Case> cases = {
		{ "Property", make(GC::New<UPropertyT<int32_t>>(name, nullptr, flags)), 4 },
		{ "ByteProperty", make(GC::New<UByteProperty>(name, nullptr, flags)), 1 },
		{ "IntProperty", make(GC::New<UIntProperty>(name, nullptr, flags)), 4 },
		{ "BoolProperty", make(GC::New<UBoolProperty>(name, nullptr, flags)), 4 },
		{ "FloatProperty", make(GC::New<UFloatProperty>(name, nullptr, flags)), 4 },
		{ "NameProperty", make(GC::New<UNameProperty>(name, nullptr, flags)), sizeof(NameString) },
		{ "StrProperty", make(GC::New<UStrProperty>(name, nullptr, flags)), sizeof(std::string) },
		{ "StringProperty", make(GC::New<UStringProperty>(name, nullptr, flags)), sizeof(std::string) },
		{ "PointerProperty", make(GC::New<UPointerProperty>(name, nullptr, flags)), sizeof(void*) },
		{ "ObjectProperty", make(GC::New<UObjectProperty>(name, nullptr, flags)), sizeof(UObject*) },
		{ "ClassProperty", make(GC::New<UClassProperty>(name, nullptr, flags)), sizeof(UObject*) },
		{ "ArrayProperty", make(GC::New<UArrayProperty>(name, nullptr, flags)), sizeof(ScriptArray) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.type);
		EXPECT_EQ(c.property->Size(), c.size);
		EXPECT_EQ(c.property->ElementSize(), c.size);
		EXPECT_EQ(c.property->GetElementStride(), c.size);
	}

	// A struct value's size and stride are its struct's, as they are now.
	UStruct* layout = GC::New<UStruct>(NameString("Wide"), nullptr, ObjectFlags(0));
	UStructProperty* value = GC::New<UStructProperty>(name, nullptr, flags);
	value->Struct = layout;
	layout->StructSize = 12;
	layout->Alignment = 8;
	EXPECT_EQ(value->ElementSize(), 12u);
	EXPECT_EQ(value->GetElementStride(), 16u);
	layout->StructSize = 20;
	layout->Alignment = 4;
	EXPECT_EQ(value->ElementSize(), 20u);
	EXPECT_EQ(value->GetElementStride(), 20u);
}

TEST(PropertyBlocks, PlainArraysAreCheckedWholeAndTakeTheDefaults)
{
	// Values: int[dimension] at offset in a block of 16 bytes. Every element
	// must lie in the block, and in the defaults an object's block is built from.
	struct Case
	{
		uint64_t Offset;
		int32_t Dimension;
		const char* Error;
	};
	const Case cases[] = {
		{ 4, 3, "(no error)" },
		{ 0, 4, "(no error)" },
		{ 8, 3, "Property offset out of bounds!: Thing.Values, 12 bytes at offset 8 in a block of 16 bytes" },
		{ 0, 5, "Property offset out of bounds!: Thing.Values, 20 bytes at offset 0 in a block of 16 bytes" },
		{ 16, 1, "Property offset out of bounds!: Thing.Values, 4 bytes at offset 16 in a block of 16 bytes" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Error);
		UClass* thing = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
		UIntProperty* values = AddProperty<UIntProperty>(thing, "Values", c.Offset, c.Dimension);
		thing->StructSize = 16;
		thing->Alignment = 4;
		EXPECT_EQ(qetest::ErrorMessage([&] { thing->PropertyData.Init(thing); }), c.Error);
		if (std::string(c.Error) != "(no error)")
			continue;

		for (int32_t i = 0; i < c.Dimension; i++)
			ValueAt<int32_t>(thing->PropertyData, c.Offset + uint64_t(i) * 4) = 100 + i;
		UObject* object = NewObject(thing);
		for (int32_t i = 0; i < c.Dimension; i++)
			EXPECT_EQ(ValueAt<int32_t>(object->PropertyData, c.Offset + uint64_t(i) * 4), 100 + i) << i;

		// The layout grows past its defaults and the array moves to straddle
		// their end: the next object's block is caught, not read past the defaults.
		thing->StructSize = 32;
		values->DataOffset = 12;
		EXPECT_EQ(qetest::ErrorMessage([&] { NewObject(thing); }),
			"Property offset out of bounds!: Thing.Values, " + std::to_string(4 * c.Dimension) + " bytes at offset 12 in a block of 16 bytes");
	}
}

TEST(PropertyBlocks, BlocksOfEverySizeAndAlignmentStartClean)
{
	// Blocks of pool sizes and past them, of small and large alignments: each
	// lies at its alignment and starts as zero bytes past what its defaults
	// cover, also when it takes the place of a block just given back dirty.
	struct Case
	{
		uint64_t Size;
		uint64_t Alignment;
	};
	const Case cases[] = { { 0, 0 }, { 1, 1 }, { 4, 4 }, { 16, 8 }, { 17, 8 }, { 28, 8 }, { 32, 16 }, { 33, 16 }, { 496, 8 }, { 504, 8 },
		{ 520, 8 }, { 40, 32 }, { 64, 64 }, { 100, 4096 } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Size) + " bytes aligned to " + std::to_string(c.Alignment));
		UClass* thing = GC::New<UClass>(NameString("Thing"), nullptr, ObjectFlags(0));
		thing->Properties = Array<UProperty*>();
		thing->StructSize = c.Size;
		thing->Alignment = c.Alignment;
		thing->PropertyData.Init(thing);
		ASSERT_NE(thing->PropertyData.Data, nullptr);
		std::memset(thing->PropertyData.Data, 0x5A, size_t(c.Size));

		// The layout grows by eight bytes past its defaults.
		thing->StructSize = c.Size + 8;
		UObject* object = GC::New<UObject>(NameString("Instance"), thing, ObjectFlags(0));
		for (int round = 0; round < 3; round++)
		{
			object->PropertyData.Init(thing);
			PropertyDataBlock& block = object->PropertyData;
			ASSERT_NE(block.Data, nullptr);
			EXPECT_EQ(block.Size, c.Size + 8);
			EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data) % std::max<uint64_t>(c.Alignment, 1), 0u);
			const uint8_t* bytes = static_cast<const uint8_t*>(block.Data);
			uint64_t wrong = 0;
			for (uint64_t i = 0; i < block.Size; i++)
				wrong += bytes[i] != (i < c.Size ? 0x5A : 0) ? 1 : 0;
			EXPECT_EQ(wrong, 0u) << "round " << round;
			std::memset(block.Data, 0xEE, block.Size);
		}
		object->PropertyData.FreeBuffer();
		thing->PropertyData.FreeBuffer();
	}
}

TEST(PropertyBlocks, OwnBlocksTakeTheBaseExtentAndBuildTheRestFresh)
{
	// Base: Count int @0, size 8 (or as the case says). Derived lays out
	// Count, then Label string @8, then Flags int @40 and Pair int[Dimension]
	// @44, size 56: its own block copies the base's defaults over the base's
	// size, builds the string and zeroes the rest, also in a block given back
	// dirty just before.
	struct Case
	{
		uint64_t BaseSize;
		int32_t Dimension;
		uint64_t PairOffset;
		const char* Error;
	};
	const Case cases[] = {
		{ 8, 2, 44, "(no error)" },
		// An array dimension of 0 or less stands for one value.
		{ 8, 0, 44, "(no error)" },
		{ 8, -3, 44, "(no error)" },
		// The base's block is as large as the derived one: every value comes
		// from it, the string copied.
		{ 56, 2, 44, "(no error)" },
		// The base's block is larger still: only the derived size is copied.
		{ 96, 2, 44, "(no error)" },
		{ 8, 4, 44, "Property offset out of bounds!: Derived.Pair, 16 bytes at offset 44 in a block of 56 bytes" },
		{ 8, 1, 56, "Property offset out of bounds!: Derived.Pair, 4 bytes at offset 56 in a block of 56 bytes" },
		{ 8, 1, uint64_t(-1), "Property offset out of bounds!: Derived.Pair, 4 bytes at offset -1 in a block of 56 bytes" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.BaseSize) + " bytes of base, " + c.Error);
		UStruct* base = GC::New<UStruct>(NameString("Base"), nullptr, ObjectFlags(0));
		UIntProperty* count = AddProperty<UIntProperty>(base, "Count", 0);
		base->StructSize = c.BaseSize;
		base->Alignment = 8;
		base->PropertyData.Init(base);
		std::memset(base->PropertyData.Data, 0x5A, size_t(c.BaseSize));
		ValueAt<int32_t>(base->PropertyData, 0) = 7;
		if (c.BaseSize >= 40)
			new (static_cast<uint8_t*>(base->PropertyData.Data) + 8) std::string(LongText);

		UStruct* derived = GC::New<UStruct>(NameString("Derived"), nullptr, ObjectFlags(0));
		derived->BaseStruct = base;
		derived->Properties.Add(count);
		UStrProperty* label = AddProperty<UStrProperty>(derived, "Label", 8);
		AddProperty<UIntProperty>(derived, "Flags", 40);
		AddProperty<UIntProperty>(derived, "Pair", c.PairOffset, c.Dimension);
		derived->StructSize = 56;
		derived->Alignment = 8;

		// A dirty block of the same size given back just before.
		{
			UStruct* scratch = GC::New<UStruct>(NameString("Scratch"), nullptr, ObjectFlags(0));
			scratch->StructSize = 56;
			scratch->Alignment = 8;
			scratch->PropertyData.Init(scratch);
			std::memset(scratch->PropertyData.Data, 0xEE, 56);
			scratch->PropertyData.FreeBuffer();
		}

		EXPECT_EQ(qetest::ErrorMessage([&] { derived->PropertyData.Init(derived); }), c.Error);
		if (std::string(c.Error) == "(no error)")
		{
			PropertyDataBlock& block = derived->PropertyData;
			ASSERT_EQ(block.Size, 56u);
			EXPECT_EQ(ValueAt<int32_t>(block, 0), 7);
			const uint8_t* bytes = static_cast<const uint8_t*>(block.Data);
			if (c.BaseSize >= 56)
			{
				EXPECT_EQ(ValueAt<std::string>(block, 8), LongText);
				EXPECT_NE(ValueAt<std::string>(block, 8).data(), ValueAt<std::string>(base->PropertyData, 8).data());
				for (uint64_t i = 40; i < 56; i++)
					EXPECT_EQ(bytes[i], 0x5A) << i;
				std::string().swap(ValueAt<std::string>(base->PropertyData, 8));
			}
			else
			{
				EXPECT_EQ(ValueAt<std::string>(block, 8), "");
				for (uint64_t i = 4; i < 8; i++)
					EXPECT_EQ(bytes[i], 0x5A) << i;
				for (uint64_t i = 40; i < 56; i++)
					EXPECT_EQ(bytes[i], 0) << i;
			}

			// An object's block of the derived struct copies it, the string
			// its own copy.
			label->DestroyValues(static_cast<uint8_t*>(block.Data) + 8);
			new (static_cast<uint8_t*>(block.Data) + 8) std::string(LongText + " (derived)");
			ValueAt<int32_t>(block, 40) = 9;
			PropertyDataBlock object;
			object.Init(derived);
			EXPECT_EQ(ValueAt<int32_t>(object, 0), 7);
			EXPECT_EQ(ValueAt<int32_t>(object, 40), 9);
			EXPECT_EQ(ValueAt<std::string>(object, 8), LongText + " (derived)");
			EXPECT_NE(ValueAt<std::string>(object, 8).data(), ValueAt<std::string>(block, 8).data());
			label->DestroyValues(static_cast<uint8_t*>(object.Data) + 8);
			label->DestroyValues(static_cast<uint8_t*>(block.Data) + 8);
			object.FreeBuffer();
		}
		else
		{
			// A failed block is left empty.
			EXPECT_EQ(derived->PropertyData.Data, nullptr);
			EXPECT_EQ(derived->PropertyData.Size, 0u);
		}
		derived->PropertyData.FreeBuffer();
		base->PropertyData.FreeBuffer();
	}
}

TEST(PropertyBlocks, StructsOfPlainMembersTakeTheirDefaultsAndOthersAreBuiltMemberByMember)
{
	// Holder: Id int @0, Spots[2] of a struct @8 (size 48, with room to
	// spare), Tail int @104; size 112. The struct's members change from case to case:
	// plain ones are taken with the block's bytes, anything else is built
	// member by member, with the member checks it always had.
	struct Member
	{
		const char* Name;
		uint64_t Offset;
		int32_t Dimension;
		bool Text;
	};
	struct Case
	{
		const char* What;
		std::vector<Member> Members;
		const char* Error;
	};
	const Case cases[] = {
		{ "plain members", { { "X", 0, 1, false }, { "Y", 4, 1, false }, { "Z", 8, 1, false } }, "(no error)" },
		{ "a plain member array filling the struct", { { "V", 0, 12, false } }, "(no error)" },
		{ "no members", {}, "(no error)" },
		{ "a string amid plain members", { { "X", 0, 1, false }, { "Label", 8, 1, true }, { "Z", 40, 1, false } }, "(no error)" },
		// Of dimension 0 a member holds no value: it may lie at the struct's end.
		{ "a member of dimension 0 at the end", { { "X", 0, 1, false }, { "None", 48, 0, false } }, "(no error)" },
		{ "a plain member past the end", { { "X", 0, 1, false }, { "Far", 48, 1, false } }, "Member Far lies outside struct Spot" },
		{ "a plain member array running past the end", { { "V", 4, 12, false } }, "Member V lies outside struct Spot" },
		{ "a string running past the end after a plain member", { { "X", 0, 1, false }, { "Label", 24, 1, true } }, "Member Label lies outside struct Spot" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		UStruct* spot = GC::New<UStruct>(NameString("Spot"), nullptr, ObjectFlags(0));
		std::vector<UProperty*> members;
		for (const Member& m : c.Members)
		{
			if (m.Text)
				members.push_back(AddProperty<UStrProperty>(spot, m.Name, m.Offset, m.Dimension));
			else
				members.push_back(AddProperty<UIntProperty>(spot, m.Name, m.Offset, m.Dimension));
		}
		spot->StructSize = 48;
		spot->Alignment = 8;

		UClass* holder = GC::New<UClass>(NameString("Holder"), nullptr, ObjectFlags(0));
		AddProperty<UIntProperty>(holder, "Id", 0);
		UStructProperty* spots = AddProperty<UStructProperty>(holder, "Spots", 8, 2);
		spots->Struct = spot;
		AddProperty<UIntProperty>(holder, "Tail", 104);
		holder->StructSize = 112;
		holder->Alignment = 8;

		EXPECT_EQ(qetest::ErrorMessage([&] { holder->PropertyData.Init(holder); }), c.Error);
		if (std::string(c.Error) != "(no error)")
		{
			EXPECT_EQ(holder->PropertyData.Data, nullptr);
			continue;
		}

		// Fresh defaults: all zero, strings empty.
		PropertyDataBlock& defaults = holder->PropertyData;
		const uint8_t* bytes = static_cast<const uint8_t*>(defaults.Data);
		for (uint64_t element = 0; element < 2; element++)
		{
			for (size_t i = 0; i < members.size(); i++)
			{
				uint64_t at = 8 + 48 * element + c.Members[i].Offset;
				if (c.Members[i].Text)
				{
					EXPECT_EQ(ValueAt<std::string>(defaults, at), "");
					continue;
				}
				for (uint64_t b = 0; b < 4 * uint64_t(std::max(c.Members[i].Dimension, 0)); b++)
					EXPECT_EQ(bytes[at + b], 0) << c.Members[i].Name << " byte " << b;
			}
		}

		// Defaults with a value in every plain word and a long text in every
		// string: an object copies them all, the texts as its own copies.
		for (uint64_t element = 0; element < 2; element++)
		{
			for (size_t i = 0; i < members.size(); i++)
			{
				uint64_t at = 8 + 48 * element + c.Members[i].Offset;
				if (c.Members[i].Text)
					ValueAt<std::string>(defaults, at) = LongText;
				else
				{
					for (int32_t d = 0; d < c.Members[i].Dimension; d++)
						ValueAt<int32_t>(defaults, at + 4 * uint64_t(d)) = int32_t(100 * element + 10 * i + uint64_t(d) + 1);
				}
			}
		}
		ValueAt<int32_t>(defaults, 0) = 5;
		ValueAt<int32_t>(defaults, 104) = 6;
		UObject* object = NewObject(holder);
		PropertyDataBlock& block = object->PropertyData;
		EXPECT_EQ(ValueAt<int32_t>(block, 0), 5);
		EXPECT_EQ(ValueAt<int32_t>(block, 104), 6);
		for (uint64_t element = 0; element < 2; element++)
		{
			EXPECT_TRUE(spots->Equals(static_cast<uint8_t*>(block.Data) + 8 + 48 * element, static_cast<uint8_t*>(defaults.Data) + 8 + 48 * element))
				<< "element " << element;
			for (size_t i = 0; i < members.size(); i++)
			{
				uint64_t at = 8 + 48 * element + c.Members[i].Offset;
				if (c.Members[i].Text)
				{
					EXPECT_EQ(ValueAt<std::string>(block, at), LongText);
					EXPECT_NE(ValueAt<std::string>(block, at).data(), ValueAt<std::string>(defaults, at).data());
					ValueAt<std::string>(block, at) = "changed";
					EXPECT_EQ(ValueAt<std::string>(defaults, at), LongText);
				}
				else
				{
					for (int32_t d = 0; d < c.Members[i].Dimension; d++)
						EXPECT_EQ(ValueAt<int32_t>(block, at + 4 * uint64_t(d)), int32_t(100 * element + 10 * i + uint64_t(d) + 1));
				}
			}
		}
		spots->DestroyValues(static_cast<uint8_t*>(block.Data) + 8);
		spots->DestroyValues(static_cast<uint8_t*>(defaults.Data) + 8);
		block.FreeBuffer();
		defaults.FreeBuffer();
	}
}
