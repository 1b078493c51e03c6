// Dynamic arrays, fixed arrays and maps: their descriptions, their values in
// packages (and the refusal of damaged counts), comparison, copies, marking and
// text forms.

#include "core/errors.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/packagelimits.h"
#include "package/scriptarray.h"

#include "errorcapture.h"
#include "memorygrowth.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;
using qetest::ErrorText;

namespace
{
	UArrayProperty* NewArray(UProperty* inner, const char* name = "Values", uint64_t offset = 0, int32_t arrayDimension = 1)
	{
		auto* property = NewProperty<UArrayProperty>(name, offset, arrayDimension);
		property->Inner = inner;
		return property;
	}

	UFixedArrayProperty* NewFixedArray(UProperty* inner, int32_t count)
	{
		auto* property = NewProperty<UFixedArrayProperty>("Fixed");
		property->Inner = inner;
		property->Count = count;
		return property;
	}

	UMapProperty* NewMap(UProperty* key, UProperty* value)
	{
		auto* property = NewProperty<UMapProperty>("Lookup");
		property->Key = key;
		property->Value = value;
		return property;
	}

	ScriptArray& ArrayOf(const Value& value)
	{
		return value.As<ScriptArray>();
	}

	ScriptMap& MapOf(const Value& value)
	{
		return value.As<ScriptMap>();
	}

	void SetInts(ScriptArray& array, std::vector<int32_t> values)
	{
		array.SetSize(int64_t(values.size()));
		for (size_t i = 0; i < values.size(); i++)
			*static_cast<int32_t*>(array.Element(i)) = values[i];
	}

	std::vector<int32_t> Ints(const ScriptArray& array)
	{
		std::vector<int32_t> values;
		for (uint64_t i = 0; i < array.Count; i++)
			values.push_back(*static_cast<int32_t*>(array.Element(i)));
		return values;
	}

	Bytes IntBytes(std::initializer_list<int32_t> values)
	{
		Bytes bytes;
		for (int32_t v : values)
			AppendRaw(bytes, v);
		return bytes;
	}

	// A stored string of a version 69 package: compact length with the
	// terminating zero, the bytes, the zero.
	void AppendString(Bytes& bytes, const std::string& text)
	{
		AppendIndex(bytes, int64_t(text.size()) + 1);
		bytes.insert(bytes.end(), text.begin(), text.end());
		bytes.push_back(0);
	}

	// A map entry part holding a copy of the source value.
	template<typename T>
	MapEntryPart Part(UProperty* property, T source)
	{
		return ScriptMap::NewPart(property, &source);
	}
}

/////////////////////////////////////////////////////////////////////////////
// Descriptions

TEST(ContainerProperties, DescriptionsLoadAndSaveTheirInnerProperties)
{
	struct Case
	{
		const char* what;
		std::function<UProperty*()> make;
		std::function<Bytes(int32_t, int32_t)> tail; // after the description, given two property references
		std::function<void(UProperty*, UProperty*, UProperty*)> check;
	};
	const Case cases[] = {
		{ "dynamic array", [] { return NewProperty<UArrayProperty>("A"); },
			[](int32_t a, int32_t) { Bytes b; AppendIndex(b, a); return b; },
			[](UProperty* p, UProperty* a, UProperty*) { EXPECT_EQ(static_cast<UArrayProperty*>(p)->Inner, a); } },
		{ "fixed array", [] { return NewProperty<UFixedArrayProperty>("F"); },
			[](int32_t a, int32_t) { Bytes b; AppendIndex(b, a); AppendRaw<int32_t>(b, 6); return b; },
			[](UProperty* p, UProperty* a, UProperty*) {
				auto* fixed = static_cast<UFixedArrayProperty*>(p);
				EXPECT_EQ(fixed->Inner, a);
				EXPECT_EQ(fixed->Count, 6);
				EXPECT_EQ(fixed->Size(), 24u);
			} },
		{ "map", [] { return NewProperty<UMapProperty>("M"); },
			[](int32_t a, int32_t b) { Bytes bytes; AppendIndex(bytes, a); AppendIndex(bytes, b); return bytes; },
			[](UProperty* p, UProperty* a, UProperty* b) {
				EXPECT_EQ(static_cast<UMapProperty*>(p)->Key, a);
				EXPECT_EQ(static_cast<UMapProperty*>(p)->Value, b);
			} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* first = NewProperty<UIntProperty>("First");
		auto* second = NewProperty<UStrProperty>("Second");
		int32_t firstRef = fixture.Export(first);
		int32_t secondRef = fixture.Export(second);
		UProperty* property = c.make();

		Bytes bytes = PropertyDescription();
		Append(bytes, c.tail(firstRef, secondRef));
		auto stream = fixture.Stream(bytes);
		property->Load(stream.get());
		EXPECT_TRUE(stream->IsEnd());
		c.check(property, first, second);

		auto writer = fixture.Writer();
		Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->Save(&out); });
		Bytes expected = PropertyDescription();
		Append(expected, c.tail(writer->GetObjectRef(first), writer->GetObjectRef(second)));
		EXPECT_EQ(saved, expected);

		// A reference to an object that is no property is refused.
		UObject* thing = GC::New<UObject>(NameString("Thing"), nullptr, ObjectFlags(0));
		int32_t thingRef = fixture.Export(thing);
		Bytes wrong = PropertyDescription();
		Append(wrong, c.tail(thingRef, thingRef));
		auto wrongStream = fixture.Stream(wrong);
		EXPECT_EQ(ErrorMessage([&] { c.make()->Load(wrongStream.get()); }), "Could not cast object Thing (class None) to class UProperty");
	}
}

TEST(ContainerProperties, FixedArrayDescriptionsRefuseCountsThatCannotBeLaidOut)
{
	struct Case
	{
		const char* what;
		int32_t innerDimension;
		int32_t count;
		const char* error; // start of the message
	};
	const Case cases[] = {
		{ "no elements", 1, 0, nullptr },
		{ "the largest size that fits", 1, std::numeric_limits<int32_t>::max() / 4, nullptr },
		{ "a negative count", 1, -1, "Negative fixed array count -1" },
		{ "the most negative count", 1, std::numeric_limits<int32_t>::min(), "Negative fixed array count" },
		{ "a count whose size does not fit", 1, std::numeric_limits<int32_t>::max() / 4 + 1, "Fixed array property Fixed is too large" },
		{ "a huge inner static array", std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), "Fixed array property Fixed is too large" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* inner = NewProperty<UIntProperty>("Inner", 0, c.innerDimension);
		int32_t innerRef = fixture.Export(inner);
		auto* property = NewProperty<UFixedArrayProperty>("Fixed");

		Bytes bytes = PropertyDescription();
		AppendIndex(bytes, innerRef);
		AppendRaw<int32_t>(bytes, c.count);
		auto stream = fixture.Stream(bytes);
		if (!c.error)
		{
			property->Load(stream.get());
			EXPECT_EQ(property->Size(), uint64_t(c.count) * 4 * uint64_t(c.innerDimension));
			continue;
		}
		std::string text = ErrorText([&] { property->Load(stream.get()); });
		EXPECT_TRUE(qetest::StartsWith(text, c.error)) << text;
		// Raised through ThrowError: the message carries the call stack.
		EXPECT_NE(text.find('\n'), std::string::npos);
	}
}

TEST(ContainerProperties, FixedArraySizeIsCheckedBeforeAnyElementIsTouched)
{
	// The inner property grows after the fixed array was loaded (it loads later).
	auto* inner = NewProperty<UIntProperty>("Inner");
	auto* property = NewFixedArray(inner, 1 << 20);
	EXPECT_EQ(property->Size(), 4u << 20);
	inner->ArrayDimension = 1 << 20;

	alignas(8) uint8_t small[16] = {};
	EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { property->Size(); }), "Fixed array property Fixed is too large"));
	EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { property->Construct(small); }), "Fixed array property Fixed is too large"));
	EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { property->Equals(small, small); }), "Fixed array property Fixed is too large"));
}

TEST(ContainerProperties, ContainersOfThemselvesAreRefused)
{
	PackageFixture fixture;

	// A dynamic array of itself, read from data that opens a level per byte.
	auto* array = NewArray(nullptr);
	array->Inner = array;
	Value value(array);
	auto stream = fixture.Stream(Bytes(100000, 1));
	EXPECT_EQ(ErrorMessage([&] { array->LoadStructMemberValue(value.Get(), stream.get()); }), "Dynamic array Values nests more than 64 levels deep");

	// A fixed array of itself has no size.
	auto* fixed = NewFixedArray(nullptr, 2);
	fixed->Inner = fixed;
	EXPECT_EQ(ErrorMessage([&] { fixed->Size(); }), "Fixed array Fixed nests more than 64 levels deep");
	EXPECT_EQ(ErrorMessage([&] { fixed->Alignment(); }), "Fixed array Fixed nests more than 64 levels deep");

	// Nor does one whose stored description names itself as its element.
	auto* loaded = NewProperty<UFixedArrayProperty>("Fixed");
	int32_t ref = fixture.Export(loaded);
	Bytes bytes = PropertyDescription();
	AppendIndex(bytes, ref);
	AppendRaw<int32_t>(bytes, 1);
	auto description = fixture.Stream(bytes);
	EXPECT_EQ(ErrorMessage([&] { loaded->Load(description.get()); }), "Fixed array Fixed nests more than 64 levels deep");
}

/////////////////////////////////////////////////////////////////////////////
// Dynamic arrays

TEST(ContainerProperties, DynamicArraysLoadACountAndTheirElementsAndSaveTheSame)
{
	struct Case
	{
		const char* what;
		std::function<UProperty*()> inner;
		Bytes bytes;
		std::function<void(const ScriptArray&)> check;
	};
	auto ints = [] { return NewProperty<UIntProperty>("Values"); };
	Bytes threeInts = { 3 };
	Append(threeInts, IntBytes({ 10, -20, 30 }));
	Bytes strings = { 2 };
	AppendString(strings, "ab");
	AppendString(strings, "");
	Bytes vectors = { 2 };
	for (float f : { 1.f, 2.f, 3.f, 4.f, 5.f, 6.f })
		AppendRaw(vectors, f);
	Bytes nested = { 2, 1, 7, 0 };

	const Case cases[] = {
		{ "three ints: a compact 3 and twelve bytes", ints, threeInts,
			[](const ScriptArray& a) { EXPECT_EQ(Ints(a), (std::vector<int32_t>{ 10, -20, 30 })); } },
		{ "empty: the single byte 0", ints, Bytes{ 0 }, [](const ScriptArray& a) { EXPECT_EQ(a.Count, 0u); } },
		{ "strings", [] { return NewProperty<UStrProperty>("Names"); }, strings,
			[](const ScriptArray& a) {
				ASSERT_EQ(a.Count, 2u);
				EXPECT_EQ(*static_cast<std::string*>(a.Element(0)), "ab");
				EXPECT_EQ(*static_cast<std::string*>(a.Element(1)), "");
			} },
		{ "structs, each its members' raw forms", [] {
				auto* inner = NewProperty<UStructProperty>("Points");
				inner->Struct = NewVectorStruct();
				return inner;
			}, vectors,
			[](const ScriptArray& a) {
				ASSERT_EQ(a.Count, 2u);
				EXPECT_EQ(static_cast<float*>(a.Element(1))[2], 6.f);
			} },
		{ "arrays of arrays", [] { return NewArray(NewProperty<UByteProperty>("Inner"), "Rows"); }, nested,
			[](const ScriptArray& a) {
				ASSERT_EQ(a.Count, 2u);
				auto* row0 = static_cast<ScriptArray*>(a.Element(0));
				auto* row1 = static_cast<ScriptArray*>(a.Element(1));
				ASSERT_EQ(row0->Count, 1u);
				EXPECT_EQ(*static_cast<uint8_t*>(row0->Element(0)), 7);
				EXPECT_EQ(row1->Count, 0u);
			} },
	};
	for (const Case& c : cases)
	{
		for (bool tagged : { true, false })
		{
			SCOPED_TRACE(std::string(c.what) + (tagged ? " (tagged)" : " (struct member)"));
			PackageFixture fixture;
			auto* property = NewArray(c.inner());
			Value value(property);
			// What the array held before is replaced.
			ArrayOf(value).SetSize(5);

			auto stream = fixture.Stream(c.bytes);
			PropertyTag tag;
			tag.Type = PropertyTagType::Array;
			tag.Size = int32_t(c.bytes.size());
			if (tagged)
				property->LoadValue(value.Get(), stream.get(), tag);
			else
				property->LoadStructMemberValue(value.Get(), stream.get());
			EXPECT_TRUE(stream->IsEnd());
			c.check(ArrayOf(value));
			EXPECT_EQ(property->ValueToString(value.Get()), "array");

			PropertyTag saveTag;
			property->SaveHeader(value.Get(), saveTag);
			EXPECT_EQ(saveTag.Type, PropertyTagType::Array);
			auto writer = fixture.Writer();
			Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) {
				if (tagged)
					property->SaveValue(value.Get(), &out);
				else
					property->SaveStructMemberValue(value.Get(), &out);
			});
			EXPECT_EQ(saved, c.bytes);
		}
	}
}

TEST(ContainerProperties, DynamicArrayCountsBeyondTheDataAreRefusedBeforeAllocating)
{
	struct Case
	{
		const char* what;
		int64_t count;
		int extraBytes;
		const char* error; // start of the message
	};
	const Case cases[] = {
		{ "exactly the bytes left", 3, 3, nullptr },
		{ "one more than the bytes left", 4, 3, "Dynamic array count 4 exceeds the 3 bytes left in TestPackage" },
		{ "any count with no bytes left", 1, 0, "Dynamic array count 1 exceeds the 0 bytes left in TestPackage" },
		{ "a negative count", -1, 8, "Negative dynamic array count -1 in TestPackage" },
		{ "the most negative count", -int64_t(std::numeric_limits<int32_t>::max()), 8, "Negative dynamic array count" },
		{ "the largest count", std::numeric_limits<int32_t>::max(), 8, "Dynamic array count 2147483647 exceeds" },
	};
	for (const Case& c : cases)
	{
		for (bool tagged : { true, false })
		{
			SCOPED_TRACE(std::string(c.what) + (tagged ? " (tagged)" : " (struct member)"));
			PackageFixture fixture;
			auto* property = NewArray(NewProperty<UByteProperty>("Values"));
			Value value(property);
			ArrayOf(value).SetSize(2);

			Bytes bytes;
			AppendIndex(bytes, c.count);
			for (int i = 0; i < c.extraBytes; i++)
				bytes.push_back(uint8_t(i + 1));
			auto stream = fixture.Stream(bytes);
			PropertyTag tag;
			tag.Type = PropertyTagType::Array;
			auto load = [&] {
				if (tagged)
					property->LoadValue(value.Get(), stream.get(), tag);
				else
					property->LoadStructMemberValue(value.Get(), stream.get());
			};
			if (!c.error)
			{
				load();
				EXPECT_TRUE(stream->IsEnd());
				EXPECT_EQ(ArrayOf(value).Count, uint64_t(c.count));
				continue;
			}
			std::string text = ErrorText(load);
			EXPECT_TRUE(qetest::StartsWith(text, c.error)) << text;
			EXPECT_NE(text.find('\n'), std::string::npos) << "raised without ThrowError";
			// Nothing was allocated or changed for the refused count.
			EXPECT_EQ(ArrayOf(value).Count, 2u);
			EXPECT_EQ(ArrayOf(value).Capacity, 2u);
		}
	}
}

namespace
{
	// A struct property over a struct laid out by hand from the members.
	UStructProperty* NewStructElement(const char* name, std::initializer_list<UProperty*> members, uint64_t size, uint64_t alignment = 8)
	{
		UStruct* layout = NewStruct(name);
		StructLayout built(layout);
		for (UProperty* member : members)
			built.AddOwn(member);
		built.Size(size, alignment);
		auto* element = NewProperty<UStructProperty>("Values");
		element->Struct = layout;
		return element;
	}
}

// A count is weighed against the bytes left at each element's least, what the
// element's read takes at the fewest (a struct: every element of every
// member). Five elements in their smallest form load from exactly that many
// bytes, and the same count with a byte less is refused before anything is
// set up. Elements that can never be read are refused whatever is left.
TEST(ContainerProperties, DynamicArrayCountsAreWeighedAtTheLeastTheirElementsTake)
{
	struct Case
	{
		const char* what;
		std::function<UProperty*()> element;
		uint64_t least; // UProperty::Unreadable: refused at any count
	};
	constexpr uint64_t text = sizeof(std::string);
	const Case cases[] = {
		{ "bytes", [] { return NewProperty<UByteProperty>("Values"); }, 1 },
		{ "ints", [] { return NewProperty<UIntProperty>("Values"); }, 4 },
		{ "bools", [] { return NewProperty<UBoolProperty>("Values"); }, 1 },
		{ "floats", [] { return NewProperty<UFloatProperty>("Values"); }, 4 },
		{ "names", [] { return NewProperty<UNameProperty>("Values"); }, 1 },
		{ "strings", [] { return NewProperty<UStrProperty>("Values"); }, 1 },
		{ "object references", [] { return NewProperty<UObjectProperty>("Values"); }, 1 },
		{ "pointers", [] { return NewProperty<UPointerProperty>("Values"); }, 4 },
		{ "arrays", [] { return NewArray(NewProperty<UIntProperty>("Inner"), "Rows"); }, 1 },
		{ "structs of an int, three bytes and a string",
			[] {
				return NewStructElement("Mixed",
					{ NewProperty<UIntProperty>("X", 0), NewProperty<UByteProperty>("B", 4, 3), NewProperty<UStrProperty>("S", 8) }, 8 + text);
			},
			4 + 3 + 1 },
		{ "structs of two vectors",
			[] {
				auto* a = NewProperty<UStructProperty>("A", 0);
				a->Struct = NewVectorStruct();
				auto* b = NewProperty<UStructProperty>("B", 12);
				b->Struct = a->Struct;
				return NewStructElement("Pair", { a, b }, 24, 4);
			},
			24 },
		// Its own array counts only its count: an element is weighed as it loads.
		{ "structs holding an array of themselves and four strings",
			[] {
				UStruct* nest = NewStruct("Nest");
				auto* self = NewProperty<UStructProperty>("Rows");
				self->Struct = nest;
				StructLayout(nest).AddOwn(NewArray(self, "Rows")).AddOwn(NewProperty<UStrProperty>("Labels", sizeof(ScriptArray), 4)).Size(sizeof(ScriptArray) + 4 * text, 8);
				auto* element = NewProperty<UStructProperty>("Values");
				element->Struct = nest;
				return element;
			},
			1 + 4 },
		{ "raw strings", [] { return NewProperty<UStringProperty>("Values"); }, UProperty::Unreadable },
		{ "fixed arrays", [] { return NewFixedArray(NewProperty<UIntProperty>("Inner"), 2); }, UProperty::Unreadable },
		{ "maps", [] { return NewMap(NewProperty<UIntProperty>("Key"), NewProperty<UIntProperty>("Value")); }, UProperty::Unreadable },
		{ "structs without members", [] { return NewStructElement("Empty", {}, 0); }, UProperty::Unreadable },
		{ "structs with a raw string",
			[] { return NewStructElement("Raw", { NewProperty<UIntProperty>("X", 0), NewProperty<UStringProperty>("S", 8) }, 8 + text); },
			UProperty::Unreadable },
	};
	constexpr int64_t count = 5;
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* property = NewArray(c.element());
		auto refusedBeforeSetUp = [&](const Bytes& bytes) {
			Value value(property);
			ArrayOf(value).SetSize(2);
			auto stream = fixture.Stream(bytes);
			std::string error = ErrorText([&] { property->LoadStructMemberValue(value.Get(), stream.get()); });
			EXPECT_NE(error.find('\n'), std::string::npos) << "raised without ThrowError: " << error;
			EXPECT_EQ(ArrayOf(value).Count, 2u);
			EXPECT_EQ(ArrayOf(value).Capacity, 2u);
			EXPECT_EQ(stream->ArrayMemoryTaken(), 0u);
			return error.substr(0, error.find('\n'));
		};
		if (c.least == UProperty::Unreadable)
		{
			Bytes bytes;
			AppendIndex(bytes, count);
			bytes.resize(bytes.size() + 4096, 0);
			EXPECT_EQ(refusedBeforeSetUp(bytes), "Dynamic array Values in TestPackage claims 5 elements of a type that can't be read from object data");
			checked++;
			continue;
		}

		// Zero bytes are the smallest form of every element: a zero number,
		// name index, reference or count, an empty string.
		Bytes saved;
		AppendIndex(saved, count);
		saved.resize(saved.size() + size_t(count * c.least), 0);
		Value read(property);
		auto stream = fixture.Stream(saved);
		EXPECT_EQ(ErrorText([&] { property->LoadStructMemberValue(read.Get(), stream.get()); }), "(no error)");
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(ArrayOf(read).Count, uint64_t(count));

		const Bytes cut(saved.begin(), saved.end() - 1);
		std::string expected = "Dynamic array count 5 exceeds the " + std::to_string(count * c.least - 1) + " bytes left in TestPackage";
		if (c.least > 1)
			expected += ", at " + std::to_string(c.least) + " bytes or more an element";
		EXPECT_EQ(refusedBeforeSetUp(cut), expected);
		checked++;
	}
	EXPECT_EQ(checked, int(std::size(cases)));
}

// A struct that holds itself inline comes only from a damaged layout: its
// least stops where it meets itself, and an array of it fails cleanly as its
// elements are set up.
TEST(ContainerProperties, AStructHoldingItselfInlineIsWeighedWithoutEnd)
{
	PackageFixture fixture;
	UStruct* loop = NewStruct("Loop");
	auto* self = NewProperty<UStructProperty>("Self", 4);
	self->Struct = loop;
	StructLayout(loop).AddOwn(NewProperty<UIntProperty>("X", 0)).AddOwn(self).Size(64, 4);
	auto* element = NewProperty<UStructProperty>("Values");
	element->Struct = loop;
	EXPECT_EQ(element->LeastStoredBytes(), 4u);

	auto* property = NewArray(element);
	Value value(property);
	Bytes bytes = { 2 };
	bytes.resize(64, 0);
	auto stream = fixture.Stream(bytes);
	std::string error = ErrorText([&] { property->LoadStructMemberValue(value.Get(), stream.get()); });
	EXPECT_TRUE(qetest::StartsWith(error, "Member Self lies outside struct Loop")) << error;
	EXPECT_EQ(ArrayOf(value).Count, 0u);
	EXPECT_EQ(stream->ArrayMemoryTaken(), 0u);
}

namespace
{
	// A struct of 1 MiB: a member of 32,768 strings. Each string is set up
	// in its element (so a set-up array takes its memory at once) and reads
	// from a single zero byte when empty.
	constexpr int32_t WideLabels = 32768;
	constexpr uint64_t WideSize = uint64_t(WideLabels) * sizeof(std::string);
	static_assert(WideSize == 1 << 20);

	UStructProperty* NewWideStructElement()
	{
		UStruct* wide = NewStruct("Wide");
		StructLayout(wide).AddOwn(NewProperty<UStrProperty>("Labels", 0, WideLabels)).Size(WideSize, alignof(std::string));
		auto* inner = NewProperty<UStructProperty>("Values");
		inner->Struct = wide;
		return inner;
	}

	// A count, then stored bytes: empty strings, but for the last one, "end"
	// when the bytes hold whole elements.
	Bytes WideArrayBytes(int64_t count, uint64_t stored)
	{
		Bytes bytes;
		AppendIndex(bytes, count);
		bytes.resize(bytes.size() + stored, 0);
		if (stored > 0 && stored % WideLabels == 0)
		{
			bytes.pop_back();
			AppendString(bytes, "end");
		}
		return bytes;
	}
}

// The elements of a dynamic array are all set up before the first is read,
// so the count is weighed first against the bytes left, at the least that
// an element takes: each of the 1 MiB struct's strings one byte, 32,768 bytes
// an element. A short object that claims many wide structs is refused at
// once, with nothing allocated; an array stored whole loads. (Stored whole,
// such elements take 32 bytes of memory a byte, within the 64 a byte that
// the arrays' budget gives a file.)
TEST(ContainerProperties, WideStructArraysAreWeighedBeforeAnyElementIsSetUp)
{
	struct Case
	{
		const char* what;
		int64_t count;
		uint64_t stored; // bytes after the count
		const char* error; // the message's first line; null: loads
	};
	const Case cases[] = {
		{ "512 elements of 1 MiB claimed by 514 bytes", 512, 512,
			"Dynamic array count 512 exceeds the 512 bytes left in TestPackage, at 32768 bytes or more an element" },
		{ "65 MiB with 65 bytes left", 65, 65, "Dynamic array count 65 exceeds the 65 bytes left in TestPackage, at 32768 bytes or more an element" },
		{ "64 MiB with 64 bytes left", 64, 64, "Dynamic array count 64 exceeds the 64 bytes left in TestPackage, at 32768 bytes or more an element" },
		{ "three elements claimed, two stored whole", 3, 2 * WideLabels,
			"Dynamic array count 3 exceeds the 65540 bytes left in TestPackage, at 32768 bytes or more an element" },
		{ "three elements stored whole", 3, 3 * WideLabels, nullptr },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* property = NewArray(NewWideStructElement());
		Value value(property);
		ArrayOf(value).SetSize(2);
		const Bytes bytes = WideArrayBytes(c.count, c.stored);
		auto stream = fixture.Stream(bytes);

		auto load = [&] { return ErrorText([&] { property->LoadStructMemberValue(value.Get(), stream.get()); }); };
		// The first error of the process reads the symbols for its call
		// stack: that memory is not the claim's.
		ErrorText([] { ThrowError("An error before the measure"); });
		std::string text;
		const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] { text = load(); });
		if (!c.error)
		{
			EXPECT_EQ(text, "(no error)");
			EXPECT_TRUE(stream->IsEnd());
			ASSERT_EQ(ArrayOf(value).Count, 3u);
			const auto* labels = static_cast<const std::string*>(ArrayOf(value).Element(2));
			EXPECT_EQ(labels[0], "");
			EXPECT_EQ(labels[WideLabels - 1], "end");
			checked++;
			continue;
		}
		EXPECT_EQ(text.substr(0, text.find('\n')), c.error);
		EXPECT_NE(text.find('\n'), std::string::npos) << "raised without ThrowError";
		// Refused before anything was set up.
		EXPECT_EQ(ArrayOf(value).Count, 2u);
		EXPECT_EQ(ArrayOf(value).Capacity, 2u);
		EXPECT_EQ(stream->ArrayMemoryTaken(), 0u);
		checked++;
		if (!growth)
			GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory a refused claim takes cannot be measured";
		EXPECT_LT(*growth, int64_t(16) << 20);
	}
	EXPECT_EQ(checked, 5);
}

// An array nested in an element of another array draws on the same budget
// as the outer one. A 1 MiB struct holds a dynamic array of itself and
// 32,767 strings, 32,768 bytes an element at the least; 63 elements are
// claimed at each level with one count byte each, and behind the last lie
// the 63 x 32,768 bytes that such a count is weighed against. Those bytes
// pay for three levels of the budget, however deep the claims go (two
// levels are set up whole, then the data ends); what was set up is freed as
// the error passes. The struct's array comes first in its layout, so each
// level's count is the next byte; its strings fill the rest of the 1 MiB
// and are set up with each element.
TEST(ContainerProperties, NestedArraysShareOneBudget)
{
	constexpr int32_t labels = WideLabels - 1;
	int checked = 0;
	for (int levels : { 2, 20, 64 })
	{
		SCOPED_TRACE(std::to_string(levels) + " levels");
		PackageFixture fixture;
		UStruct* nest = NewStruct("Nest");
		auto* element = NewProperty<UStructProperty>("Rows");
		element->Struct = nest;
		UArrayProperty* rows = NewArray(element, "Rows");
		StructLayout(nest).AddOwn(rows).AddOwn(NewProperty<UStrProperty>("Labels", sizeof(ScriptArray), labels)).Size(WideSize, alignof(std::string));
		ASSERT_EQ(nest->StructSize, uint64_t(1) << 20);
		ASSERT_EQ(element->LeastStoredBytes(), uint64_t(WideLabels));

		Value value(rows);
		Bytes bytes(size_t(levels), 63);
		bytes.resize(bytes.size() + 63 * size_t(WideLabels), 0);
		auto stream = fixture.Stream(bytes);
		const uint64_t budget = PackageLimits::ArrayMemoryFor(bytes.size());
		ASSERT_GE(budget, 3 * 63 * WideSize);
		ASSERT_LT(budget, 4 * 63 * WideSize);
		// The first error of the process reads the symbols for its call
		// stack: that memory is not the claim's.
		ErrorText([] { ThrowError("An error before the measure"); });
		std::string text;
		const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] { text = ErrorText([&] { rows->LoadStructMemberValue(value.Get(), stream.get()); }); });
		EXPECT_NE(text.find('\n'), std::string::npos) << "raised without ThrowError";
		if (levels > 3)
			EXPECT_TRUE(qetest::StartsWith(text, "Dynamic array Rows of object Test in TestPackage claims 63 elements of 1048576 bytes")) << text;
		else
			EXPECT_TRUE(qetest::StartsWith(text, "Unexpected end of file")) << text;
		// What was set up went back, and so did its memory.
		EXPECT_EQ(ArrayOf(value).Count, 0u);
		EXPECT_EQ(ArrayOf(value).Capacity, 0u);
		EXPECT_EQ(stream->ArrayMemoryTaken(), 0u);
		EXPECT_EQ(stream->GetArrayMemory().Used(), 0u);
		checked++;
		if (!growth)
			GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory a refused claim takes cannot be measured";
		std::cout << levels << " levels: peak growth " << *growth << " bytes, budget " << budget << " bytes\n";
#ifdef __SANITIZE_ADDRESS__
		// The address sanitizer's shadow of what was set up, an eighth of it.
		const uint64_t allowance = budget / 8 + (32u << 20);
#else
		const uint64_t allowance = 16u << 20;
#endif
		EXPECT_LT(*growth, int64_t(budget + allowance));
	}
	EXPECT_EQ(checked, 3);
}

// The writer's densest arrays (elements of a byte or two that take 32 in
// memory: empty strings, a length and a terminator; empty inner arrays, a
// count) load back whole through the memory budget.
TEST(ContainerProperties, TheWritersDensestArraysLoadBackThroughTheBudget)
{
	// Twice what the budget's base holds: the bytes pay for the rest.
	const uint64_t count = 4000000;
	struct Case
	{
		const char* what;
		std::function<UProperty*()> inner;
	};
	const Case cases[] = {
		{ "empty strings", [] { return NewProperty<UStrProperty>("Names"); } },
		{ "empty inner arrays", [] { return NewArray(NewProperty<UByteProperty>("Inner"), "Rows"); } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* property = NewArray(c.inner());
		Value written(property);
		ArrayOf(written).SetSize(int64_t(count));
		auto writer = fixture.Writer();
		const Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveStructMemberValue(written.Get(), &out); });
		ASSERT_LE(saved.size(), 2 * count + 8) << "a byte or two an element";

		Value read(property);
		auto stream = fixture.Stream(saved);
		EXPECT_EQ(ErrorText([&] { property->LoadStructMemberValue(read.Get(), stream.get()); }), "(no error)");
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(ArrayOf(read).Count, count);
	}
}

TEST(ContainerProperties, TaggedValuesOfAnotherTypeAreRefused)
{
	struct Case
	{
		const char* what;
		std::function<UProperty*()> make;
		int32_t wrongType;
		const char* error;
	};
	const Case cases[] = {
		{ "dynamic array", [] { return NewArray(NewProperty<UIntProperty>("I")); }, PropertyTagType::FixedArray,
			"Property value does not match property type!: property Values holds a value of tag type 15 where tag type 9 belongs" },
		{ "fixed array", [] { return NewFixedArray(NewProperty<UIntProperty>("I"), 2); }, PropertyTagType::Array,
			"Property value does not match property type!: property Fixed holds a value of tag type 9 where tag type 15 belongs" },
		{ "map", [] { return NewMap(NewProperty<UIntProperty>("K"), NewProperty<UIntProperty>("V")); }, PropertyTagType::Array,
			"Property value does not match property type!: property Lookup holds a value of tag type 9 where tag type 14 belongs" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		UProperty* property = c.make();
		Value value(property);
		auto stream = fixture.Stream(Bytes{ 1, 0, 0, 0, 0, 0, 0, 0 });
		PropertyTag tag;
		tag.Type = c.wrongType;
		tag.Size = 8;
		EXPECT_EQ(ErrorMessage([&] { property->LoadValue(value.Get(), stream.get(), tag); }), c.error);
		EXPECT_EQ(stream->GetPosition(), 0u);
	}
}

TEST(ContainerProperties, DynamicArraysCompareByLengthForOrder)
{
	struct Case
	{
		std::vector<int32_t> a, b;
		bool equal, aLess, bLess;
	};
	const Case cases[] = {
		{ { 1, 2 }, { 1, 2 }, true, false, false },
		{ { 1, 2 }, { 2, 1 }, false, false, false },
		{ { 9 }, { 1, 1 }, false, true, false },
		{ {}, {}, true, false, false },
		{ {}, { 0 }, false, true, false },
	};
	auto* property = NewArray(NewProperty<UIntProperty>("Values"));
	for (const Case& c : cases)
	{
		Value a(property), b(property);
		SetInts(ArrayOf(a), c.a);
		SetInts(ArrayOf(b), c.b);
		EXPECT_EQ(property->Equals(a.Get(), b.Get()), c.equal);
		EXPECT_EQ(property->LessThan(a.Get(), b.Get()), c.aLess);
		EXPECT_EQ(property->LessThan(b.Get(), a.Get()), c.bLess);
	}
}

TEST(ContainerProperties, DynamicArrayCopiesAreDeep)
{
	auto* property = NewArray(NewArray(NewProperty<UStrProperty>("Text"), "Row"), "Rows");
	Value source(property);
	ArrayOf(source).SetSize(2);
	auto* row = static_cast<ScriptArray*>(ArrayOf(source).Element(1));
	row->SetSize(1);
	*static_cast<std::string*>(row->Element(0)) = std::string(64, 'x');

	Value assigned(property);
	ArrayOf(assigned).SetSize(7);
	property->CopyAssign(assigned.Get(), source.Get());
	EXPECT_TRUE(property->Equals(assigned.Get(), source.Get()));

	alignas(8) uint8_t raw[sizeof(ScriptArray)];
	property->CopyConstruct(raw, source.Get());
	EXPECT_TRUE(property->Equals(raw, source.Get()));

	*static_cast<std::string*>(row->Element(0)) = "changed";
	EXPECT_FALSE(property->Equals(assigned.Get(), source.Get()));
	EXPECT_FALSE(property->Equals(raw, source.Get()));
	EXPECT_TRUE(property->Equals(raw, assigned.Get()));
	property->Destroy(raw);
}

TEST(ContainerProperties, MarkingReachesTheElements)
{
	PackageFixture fixture;
	UClass* cls = NewClass("Thing", {}, 0);
	UObject* first = NewObjectOf(cls, "First");
	UObject* second = NewObjectOf(cls, "Second");
	UObject* key = NewObjectOf(cls, "Key");

	{
		SCOPED_TRACE("dynamic array");
		auto* property = NewArray(NewProperty<UObjectProperty>("Refs"));
		Value value(property);
		ArrayOf(value).SetSize(3);
		*static_cast<UObject**>(ArrayOf(value).Element(0)) = first;
		*static_cast<UObject**>(ArrayOf(value).Element(2)) = second;
		MarkScope marks;
		marks.head = property->MarkValues(nullptr, value.Get());
		EXPECT_EQ(marks.Marked(), (std::vector<GCObject*>{ second, first }));
	}
	{
		SCOPED_TRACE("fixed array");
		auto* property = NewFixedArray(NewProperty<UObjectProperty>("Refs"), 3);
		Value value(property);
		value.As<UObject*>(8) = first;
		value.As<UObject*>(16) = second;
		MarkScope marks;
		marks.head = property->MarkValue(nullptr, value.Get());
		EXPECT_EQ(marks.Marked(), (std::vector<GCObject*>{ second, first }));
	}
	{
		SCOPED_TRACE("map: values, not keys");
		auto* refs = NewProperty<UObjectProperty>("Refs");
		auto* property = NewMap(refs, refs);
		Value value(property);
		MapOf(value).Entries.Add(MapEntry{ Part<UObject*>(refs, key), Part<UObject*>(refs, first) });
		MapOf(value).Entries.Add(MapEntry{ Part<UObject*>(refs, key), MapEntryPart{} });
		MarkScope marks;
		marks.head = property->MarkValue(nullptr, value.Get());
		EXPECT_EQ(marks.Marked(), (std::vector<GCObject*>{ first }));
	}
}

TEST(ContainerProperties, DynamicArrayExportTextHasALinePerElement)
{
	struct Case
	{
		const char* what;
		std::vector<int32_t> values;
		bool withDefaults;
		std::vector<int32_t> defaults;
		int index;
		const char* expected;
		const char* error;
	};
	const Case cases[] = {
		{ "without defaults: the elements that are not zero", { 0, 5, 7 }, false, {}, 0, "P.Values=5\r\nP.Values=7\r\n", nullptr },
		{ "elements equal to the defaults' are left out", { 0, 5, 7 }, true, { 1, 5, 7 }, 0, "P.Values=0\r\n", nullptr },
		{ "elements past the defaults compare with zero", { 4, 0, 7 }, true, { 4 }, 0, "P.Values=7\r\n", nullptr },
		{ "the second element of the property", { 3 }, false, {}, 1, "P.Values=3\r\n", nullptr },
		{ "an empty array", {}, true, { 1 }, 0, "", nullptr },
		{ "an element past the end", { 3 }, true, {}, 2, "", "UArrayProperty::GetExportText index out of bounds" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		auto* property = NewArray(NewProperty<UIntProperty>("Values"), "Values", 0, 2);
		UClass* cls = NewClass("Thing", { property }, 2 * sizeof(ScriptArray));
		UObject* object = NewObjectOf(cls, "Thing1");
		UObject* defaults = NewObjectOf(cls, "Defaults");
		if (c.index >= 0 && c.index < 2)
			SetInts(ValueIn<ScriptArray>(object, property, c.index), c.values);
		if (c.withDefaults && c.index >= 0 && c.index < 2)
			SetInts(ValueIn<ScriptArray>(defaults, property, c.index), c.defaults);

		std::string out = "before;";
		auto run = [&] { property->GetExportText(out, "P.", object, c.withDefaults ? defaults : nullptr, c.index); };
		if (c.error)
		{
			EXPECT_EQ(ErrorMessage(run), c.error);
			continue;
		}
		run();
		EXPECT_EQ(out, std::string("before;") + c.expected);
	}
}

/////////////////////////////////////////////////////////////////////////////
// Fixed arrays

TEST(ContainerProperties, TaggedFixedArraysAndMapsAreSkipped)
{
	struct Case
	{
		const char* what;
		int32_t size;
		size_t available;
		const char* error;
	};
	const Case cases[] = {
		{ "forty bytes", 40, 44, nullptr },
		{ "nothing", 0, 4, nullptr },
		{ "all that is left", 44, 44, nullptr },
		{ "more than is left", 45, 44, "ObjectStream::Skip: Unexpected end of file in TestPackage (45 bytes at offset 0 of the 44 bytes of object Test)" },
		{ "a negative size", -1, 44, "ObjectStream::Skip: Unexpected end of file in TestPackage (-1 bytes at offset 0 of the 44 bytes of object Test)" },
	};
	for (bool map : { false, true })
	{
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.what) + (map ? " (map)" : " (fixed array)"));
			PackageFixture fixture;
			auto* ints = NewProperty<UIntProperty>("I");
			UProperty* property = map ? static_cast<UProperty*>(NewMap(ints, ints)) : NewFixedArray(ints, 3);
			Value value(property);
			if (map)
				MapOf(value).Entries.Add(MapEntry{ Part<int32_t>(ints, 1), Part<int32_t>(ints, 2) });
			else
				value.As<int32_t>(4) = 9;

			auto stream = fixture.Stream(Bytes(c.available, 0xAB));
			PropertyTag tag;
			tag.Type = map ? PropertyTagType::Map : PropertyTagType::FixedArray;
			tag.Size = c.size;
			if (c.error)
			{
				EXPECT_EQ(ErrorMessage([&] { property->LoadValue(value.Get(), stream.get(), tag); }), c.error);
			}
			else
			{
				property->LoadValue(value.Get(), stream.get(), tag);
				EXPECT_EQ(stream->GetPosition(), uint64_t(c.size));
			}
			// The value keeps what it had.
			if (map)
			{
				EXPECT_EQ(MapOf(value).Entries.Count, 1u);
			}
			else
			{
				EXPECT_EQ(value.As<int32_t>(4), 9);
			}

			// There is no raw form to read.
			EXPECT_EQ(ErrorMessage([&] { property->LoadStructMemberValue(value.Get(), stream.get()); }),
				std::string("Unsupported struct member type: ") + (map ? "Lookup" : "Fixed"));
		}
	}
}

TEST(ContainerProperties, FixedArrayLayout)
{
	struct Case
	{
		const char* what;
		std::function<UProperty*()> inner;
		int32_t count;
		size_t size;
		size_t alignment;
	};
	const Case cases[] = {
		{ "five ints", [] { return NewProperty<UIntProperty>("I"); }, 5, 20, 4 },
		{ "three vectors", [] {
				auto* v = NewProperty<UStructProperty>("V");
				v->Struct = NewVectorStruct();
				return v;
			}, 3, 36, 4 },
		{ "two static arrays of three bytes", [] { return NewProperty<UByteProperty>("B", 0, 3); }, 2, 6, 1 },
		{ "two strings", [] { return NewProperty<UStrProperty>("S"); }, 2, 2 * sizeof(std::string), alignof(std::string) },
		{ "count 0", [] { return NewProperty<UIntProperty>("I"); }, 0, 0, 4 },
		{ "no inner property", [] { return nullptr; }, 4, 0, 1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		auto* property = NewFixedArray(c.inner(), c.count);
		EXPECT_EQ(property->Size(), c.size);
		EXPECT_EQ(property->Alignment(), c.alignment);
		EXPECT_EQ(property->ValueKind, ValueKind::None);
	}

	// Count 0: equal to any other, less than none.
	auto* empty = NewFixedArray(NewProperty<UIntProperty>("I"), 0);
	int32_t a = 1, b = 2;
	EXPECT_TRUE(empty->Equals(&a, &b));
	EXPECT_FALSE(empty->LessThan(&a, &b));
}

TEST(ContainerProperties, FixedArrayValuesCoverEveryElement)
{
	PackageFixture fixture;
	auto* inner = NewProperty<UStrProperty>("S");
	auto* property = NewFixedArray(inner, 3);
	auto text = [](const Value& v, int i) -> std::string& { return v.As<std::string>(uint64_t(i) * sizeof(std::string)); };

	Value a(property);
	text(a, 0) = std::string(40, 'a');
	text(a, 2) = "c";
	Value b(property);
	property->CopyAssign(b.Get(), a.Get());
	EXPECT_TRUE(property->Equals(a.Get(), b.Get()));
	text(b, 2) = "b";
	EXPECT_FALSE(property->Equals(a.Get(), b.Get()));
	EXPECT_TRUE(property->LessThan(b.Get(), a.Get()));
	EXPECT_FALSE(property->LessThan(a.Get(), b.Get()));
	EXPECT_EQ(property->ValueToString(a.Get()), "fixed array");

	alignas(8) uint8_t raw[3 * sizeof(std::string)];
	property->CopyConstruct(raw, a.Get());
	EXPECT_TRUE(property->Equals(raw, a.Get()));
	property->Destroy(raw);

	PropertyTag tag;
	property->SaveHeader(a.Get(), tag);
	EXPECT_EQ(tag.Type, PropertyTagType::FixedArray);

	// Saved: every element, inner static-array elements included, one after another.
	auto* ints = NewProperty<UIntProperty>("I", 0, 2);
	auto* grid = NewFixedArray(ints, 2);
	Value g(grid);
	for (int i = 0; i < 4; i++)
		g.As<int32_t>(uint64_t(i) * 4) = 10 + i;
	auto writer = fixture.Writer();
	Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) { grid->SaveValue(g.Get(), &out); });
	EXPECT_EQ(saved, IntBytes({ 10, 11, 12, 13 }));
}

/////////////////////////////////////////////////////////////////////////////
// Maps

TEST(ContainerProperties, MapsCannotBeSaved)
{
	PackageFixture fixture;
	auto* ints = NewProperty<UIntProperty>("I");
	auto* property = NewMap(ints, ints);
	Value value(property);
	PropertyTag tag;
	EXPECT_EQ(ErrorMessage([&] { property->SaveHeader(value.Get(), tag); }), "UMapProperty::SaveHeader not implemented");
	auto writer = fixture.Writer();
	EXPECT_EQ(ErrorMessage([&] { fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); }); }),
		"UMapProperty::SaveValue not implemented");
}

TEST(ContainerProperties, MapCopiesAndComparisonsGoEntryByEntry)
{
	auto* names = NewProperty<UStrProperty>("Name");
	auto* ints = NewProperty<UIntProperty>("Count");
	auto* property = NewMap(names, ints);

	Value source(property);
	MapOf(source).Entries.Add(MapEntry{ Part<std::string>(names, std::string(50, 'k')), Part<int32_t>(ints, 3) });
	// A part with a property but no data is built fresh in a copy; one without
	// a property stays empty.
	MapOf(source).Entries.Add(MapEntry{ MapEntryPart{ names, nullptr }, MapEntryPart{} });

	Value copy(property);
	MapOf(copy).Entries.Add(MapEntry{ Part<int32_t>(ints, 1), Part<int32_t>(ints, 1) });
	property->CopyAssign(copy.Get(), source.Get());
	ScriptMap& map = MapOf(copy);
	ASSERT_EQ(map.Entries.Count, 2u);
	EXPECT_NE(map.Entries[0].Key.Data, MapOf(source).Entries[0].Key.Data);
	EXPECT_EQ(*static_cast<std::string*>(map.Entries[0].Key.Data), std::string(50, 'k'));
	EXPECT_EQ(*static_cast<int32_t*>(map.Entries[0].Value.Data), 3);
	EXPECT_EQ(map.Entries[1].Key.Property, names);
	ASSERT_NE(map.Entries[1].Key.Data, nullptr);
	EXPECT_EQ(*static_cast<std::string*>(map.Entries[1].Key.Data), "");
	EXPECT_EQ(map.Entries[1].Value.Property, nullptr);
	EXPECT_EQ(map.Entries[1].Value.Data, nullptr);

	// The freshly built key has data where the source's has none: not equal.
	EXPECT_FALSE(property->Equals(copy.Get(), source.Get()));
	ScriptMap::FreePart(MapOf(copy).Entries[1].Key);
	EXPECT_TRUE(property->Equals(copy.Get(), source.Get()));
	*static_cast<int32_t*>(map.Entries[0].Value.Data) = 4;
	EXPECT_FALSE(property->Equals(copy.Get(), source.Get()));

	// Assigning a map to itself keeps it.
	property->CopyAssign(copy.Get(), copy.Get());
	EXPECT_EQ(MapOf(copy).Entries.Count, 2u);

	// Order is by entry count alone.
	Value shorter(property);
	MapOf(shorter).Entries.Add(MapEntry{ Part<std::string>(names, "zzz"), Part<int32_t>(ints, 99) });

	alignas(8) uint8_t raw[sizeof(ScriptMap)];
	property->CopyConstruct(raw, shorter.Get());
	EXPECT_TRUE(property->Equals(raw, shorter.Get()));
	property->Destroy(raw);
	EXPECT_TRUE(property->LessThan(shorter.Get(), source.Get()));
	EXPECT_FALSE(property->LessThan(source.Get(), shorter.Get()));
	EXPECT_FALSE(property->LessThan(copy.Get(), source.Get()));
	EXPECT_EQ(property->ValueToString(source.Get()), "map");
	EXPECT_FALSE(property->IsDefaultValue(source.Get()));
}

TEST(ContainerProperties, TextFormsIgnoreTheContents)
{
	auto* ints = NewProperty<UIntProperty>("I");
	struct Case
	{
		const char* what;
		UProperty* property;
		const char* text;
	};
	const Case cases[] = {
		{ "dynamic array", NewArray(ints), "array" },
		{ "fixed array", NewFixedArray(ints, 2), "fixed array" },
		{ "map", NewMap(ints, ints), "map" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Value value(c.property);
		EXPECT_EQ(c.property->ValueToString(value.Get()), c.text);
		// Text never sets a container.
		c.property->SetValueFromString(value.Get(), "(1,2)");
		Value fresh(c.property);
		EXPECT_TRUE(c.property->Equals(value.Get(), fresh.Get()));
		EXPECT_FALSE(c.property->IsDefaultValue(value.Get()));
	}
}
