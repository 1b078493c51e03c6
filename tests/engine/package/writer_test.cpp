// The output stream of object saves and the tables that its names and object
// references build, checked against the byte layout of package files.

#include "core/file.h"
#include "package/properties.h"
#include "package/propertytag.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "scratch.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using qetest::ErrorText;
using qetest::StartsWith;

namespace
{
	using Bytes = std::vector<uint8_t>;

	GameLaunchInfo UnrealTournament469()
	{
		GameLaunchInfo info;
		info.GameExecutableName = "UnrealTournament";
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		return info;
	}

	// A package to write ("MyLevel"), the packages it references, and a class
	// "Thing" of package "Engine" whose objects have an "Outer".
	class WriterFixture
	{
	public:
		// The writer reads classes, packages and outers from live objects, so the fixture builds
		// by hand what loading would supply. Only the package "MyLevel" is to be written; objects
		// of the others end up as imports.
		WriterFixture() : manager(UnrealTournament469())
		{
			package = NewPackageFromStrings(&manager, "MyLevel", "");
			package->version = 69;
			core = NewPackageFromStrings(&manager, "Core", "");
			engine = NewPackageFromStrings(&manager, "Engine", "");
			props = NewPackageFromStrings(&manager, "Props", "");

			classClass = GC::New<UClass>(NameString("Class"), nullptr, 0);
			// The class of classes is its own class. An import entry stores the name and package
			// of its object's class, so a class that is imported needs this link to be entered as
			// a "Class" of "Core".
			classClass->Class = classClass;
			classClass->Package = core;

			thingClass = GC::New<UClass>(NameString("Thing"), nullptr, 0);
			thingClass->Class = classClass;
			thingClass->Package = engine;
			UPointerProperty* outer = GC::New<UPointerProperty>(NameString("Outer"), nullptr, 0);
			thingClass->Properties.Add(outer);
			// The size covers one 8-byte pointer, the property "Outer". SetOuter depends on this
			// layout: it writes the pointer at the very start of the property data.
			thingClass->Alignment = 8;
			thingClass->StructSize = 8;
			thingClass->PropertyData.Init(thingClass);
		}

		UObject* NewThing(const char* name, Package* owner, UObject* outer = nullptr, ObjectFlags flags = 0x00080000)
		{
			UObject* object = GC::New<UObject>(NameString(name), thingClass, flags);
			object->Package = owner;
			// The property data has to exist before SetOuter writes into it. The package is also
			// set by hand, because it decides whether a reference becomes an export, an import or
			// none.
			object->PropertyData.Init(thingClass);
			SetOuter(object, outer);
			return object;
		}

		// Valid only for objects whose property data was initialised from thingClass, as the cast
		// takes the start of the data for the outer pointer. Called again it replaces the outer,
		// which is how a loop of outers can be made after both objects exist.
		static void SetOuter(UObject* object, UObject* outer)
		{
			*static_cast<UObject**>(object->PropertyData.Data) = outer;
		}

		// The fixture makes no package of this name itself; the lookup relies on the manager
		// holding one.
		Package* Transient()
		{
			return static_cast<Package*>(manager.packages[NameString("Transient")]->Object);
		}

		// The packages are made with a pointer to this manager, so it has to live as long as they
		// are used.
		PackageManager manager;
		Package* package = nullptr;
		Package* core = nullptr;
		Package* engine = nullptr;
		Package* props = nullptr;
		UClass* classClass = nullptr;
		UClass* thingClass = nullptr;
	};

	// What a writer of the package writes to a file.
	Bytes Written(PackageWriter& writer, const std::function<void(ObjectStreamWriter&)>& write, const std::function<void(ObjectStreamWriter&)>& afterward = nullptr)
	{
		qetest::ScratchFolder folder;
		std::string path = (folder / "out.bin").string();
		{
			// The inner scope destroys the stream before the file is read back, so the bytes
			// compared are those of a finished file. The writer belongs to the caller and keeps
			// its name and object tables, so a second call with the same writer continues with the
			// indices of the first.
			ObjectStreamWriter stream(&writer, File::CreateAlways(path));
			write(stream);
			if (afterward)
				afterward(stream);
		}
		Array<uint8_t> bytes = File::ReadAllBytes(path);
		return Bytes(bytes.begin(), bytes.end());
	}

	// The values count up and wrap after 0xFF: with first 0x10, byte 239 is 0xFF and byte 240 is
	// 0x00. Neighbouring bytes differ, so a dropped or shifted byte shows in a comparison.
	Bytes Pattern(size_t size, uint8_t first = 0)
	{
		Bytes bytes(size);
		for (size_t i = 0; i < size; i++)
			bytes[i] = static_cast<uint8_t>(first + i);
		return bytes;
	}

	Bytes Concat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& part : parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	}
}

/////////////////////////////////////////////////////////////////////////////
// Primitive forms

TEST(Writer, WriteIndexWritesTheCompactForm)
{
	struct Case
	{
		int32_t value;
		Bytes bytes;
	};
	// The first byte holds the sign (0x80), a continuation bit (0x40) and the low six bits of the
	// magnitude; later bytes hold seven bits and a continuation bit (0x80). 65561 has low six bits
	// 0x19, giving 0x59; the remaining 1024 has seven zero bits, giving 0x80, and then 8. The
	// pairs 63/64 and 8191/8192 lie on either side of a change in length.
	const Case cases[] = {
		{ 0, { 0x00 } },
		{ 1, { 0x01 } },
		{ 63, { 0x3F } },
		{ -1, { 0x81 } },
		{ -63, { 0xBF } },
		{ 64, { 0x40, 0x01 } },
		{ -64, { 0xC0, 0x01 } },
		{ 8191, { 0x7F, 0x7F } },
		{ 8192, { 0x40, 0x80, 0x01 } },
		{ 65561, { 0x59, 0x80, 0x08 } },
		{ std::numeric_limits<int32_t>::max(), { 0x7F, 0xFF, 0xFF, 0xFF, 0x0F } },
		{ -std::numeric_limits<int32_t>::max(), { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F } },
	};
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	for (const Case& c : cases)
		EXPECT_EQ(Written(writer, [&](ObjectStreamWriter& s) { s.WriteIndex(c.value); }), c.bytes) << c.value;
}

TEST(Writer, WriteStringUsesTheFormOfThePackageVersion)
{
	struct Case
	{
		int32_t version;
		std::string text;
		Bytes bytes;
	};
	// With its terminator the length is 101, which no longer fits in six bits: 101 is 64 + 37, so
	// the length takes the two bytes 0x65 (0x40 + 37) and 0x01.
	const std::string hundred(100, 'x');
	// Versions 63 and 64 stand on the two sides of the change: from 64 on a length comes first. It
	// counts the terminator, so the empty string has length 1, not 0.
	const Case cases[] = {
		{ 69, "ab", { 0x03, 'a', 'b', 0 } },
		{ 69, "", { 0x01, 0 } },
		{ 64, "ab", { 0x03, 'a', 'b', 0 } },
		{ 63, "ab", { 'a', 'b', 0 } },
		{ 60, "", { 0 } },
		{ 69, hundred, Concat({ { 0x65, 0x01 }, Bytes(100, 'x'), { 0 } }) },
	};
	for (const Case& c : cases)
	{
		WriterFixture fixture;
		fixture.package->version = c.version;
		PackageWriter writer(fixture.package);
		EXPECT_EQ(writer.GetVersion(), c.version);
		EXPECT_EQ(Written(writer, [&](ObjectStreamWriter& s) { s.WriteString(c.text); }), c.bytes) << c.version << " \"" << c.text << "\"";
	}
}


// A text holding a zero byte (script's Chr(0) makes one) reads back up to
// that byte at every version. The writer stores just that much, so that the
// data after the string reads in place: without a length field (before 64)
// the rest of the text would be read as the next value.
TEST(Writer, AStringIsStoredUpToItsFirstZeroByteSoTheDataAfterItReadsInPlace)
{
	// The explicit size 5 is needed: built from the literal alone, the string would end at the
	// zero and hold just "ab".
	const std::string text("ab\0cd", 5);
	// Four different bytes, stored lowest first as 78 56 34 12, so that a read starting even one
	// byte off gives another number.
	constexpr int32_t after = 0x12345678;
	// Counts the passes that ran to their end, so that the test can't succeed with versions left
	// out.
	int checked = 0;
	for (int32_t version : { 61, 63, 64, 69 })
	{
		SCOPED_TRACE(version);
		WriterFixture fixture;
		fixture.package->version = version;
		PackageWriter writer(fixture.package);
		const Bytes bytes = Written(writer, [&](ObjectStreamWriter& s) {
			s.WriteString(text);
			s.WriteInt32(after);
		});
		// The length is 3, "ab" and its terminator, and not the 6 that the whole text would need.
		// A length of 6 followed by three bytes would make a reader run into the number.
		const Bytes expected = version >= 64 ? Bytes{ 0x03, 'a', 'b', 0, 0x78, 0x56, 0x34, 0x12 } : Bytes{ 'a', 'b', 0, 0x78, 0x56, 0x34, 0x12 };
		EXPECT_EQ(bytes, expected);

		// The stream takes ownership of its buffer, so it gets a copy and the vector stays usable.
		auto data = std::make_unique<uint8_t[]>(bytes.size());
		std::memcpy(data.get(), bytes.data(), bytes.size());
		ObjectStream stream(fixture.package, std::move(data), 0, int32_t(bytes.size()), NameString("Sign"), nullptr);
		EXPECT_EQ(stream.ReadString(), "ab");
		EXPECT_EQ(stream.ReadInt32(), after);
		EXPECT_TRUE(stream.IsEnd());
		checked++;
	}
	EXPECT_EQ(checked, 4);
}

namespace
{
	// A string as a package stores it: from version 64 on a length that
	// counts the terminator, negative for the UTF-16 form (two bytes a code
	// unit, lowest first), then the units and a zero unit. Before 64 there is
	// no length and only the 8-bit form: the string ends at its first zero
	// byte, so only the units before that can be stored.
	Bytes StoredString(const std::u16string& units, int32_t version, bool wide)
	{
		Bytes bytes;
		std::u16string stored = units;
		// Without a zero, find returns npos and substr keeps the whole text.
		if (version < 64)
			stored = stored.substr(0, stored.find(u'\0'));
		if (version >= 64)
		{
			// Five bytes are enough for any length: 6 bits in the first and 7 in each of the other
			// four make 34, more than the 31 of a positive int32_t.
			uint8_t index[5];
			// For "abcd" this is 5, stored as -5 in the UTF-16 form; for the empty text it is 1 or
			// -1. Zeros inside the text count as units like the others.
			const int32_t length = int32_t(stored.size() + 1);
			const int size = EncodeCompactIndex(wide ? -length : length, index);
			bytes.insert(bytes.end(), index, index + size);
		}
		for (char16_t unit : stored + u'\0')
		{
			// The 8-bit form keeps just the low byte of a unit. The texts stored here hold only
			// ASCII and zeros, so nothing is lost.
			bytes.push_back(uint8_t(unit));
			if (wide)
				bytes.push_back(uint8_t(unit >> 8));
		}
		return bytes;
	}

	// Reads a string and the Int32 after it from the bytes, which must hold
	// nothing else; the string's text.
	std::string ReadStringAndAfter(Package* package, const Bytes& bytes, int32_t after)
	{
		auto data = std::make_unique<uint8_t[]>(bytes.size());
		std::memcpy(data.get(), bytes.data(), bytes.size());
		ObjectStream stream(package, std::move(data), 0, int32_t(bytes.size()), NameString("Sign"), nullptr);
		// The string has to be read first, as the number is found at the position where the string
		// leaves the stream. A failed check here is reported with the case named by the caller's
		// trace.
		std::string text = stream.ReadString();
		EXPECT_EQ(stream.ReadInt32(), after);
		EXPECT_TRUE(stream.IsEnd());
		return text;
	}
}

// Both forms of a stored string, 8-bit and UTF-16, read up to their first
// zero, and the data after the stored length reads in place. What is read is
// what a save writes back: written again it reads the same, and writing the
// text with its zero (as the game held it) stores the same bytes.
TEST(Writer, BothStringFormsReadUpToTheirFirstZeroAndWriteBackAsTheyRead)
{
	struct Case
	{
		const char* name;
		std::u16string units;
		std::string read;
	};
	// Texts with zeros give their size, or they would end at the first one. "abc" with a zero is 4
	// units, so from version 64 on its length is 5 and two zeros follow the letters; the reader
	// must step over the second by the length.
	const Case cases[] = {
		{ "a zero in the middle", std::u16string(u"ab\0cd", 5), "ab" },
		{ "a zero at the end", std::u16string(u"abc\0", 4), "abc" },
		{ "zeros only", std::u16string(u"\0\0\0", 3), "" },
		{ "no zero", u"abcd", "abcd" },
		{ "empty", u"", "" },
	};
	constexpr int32_t after = 0x12345678;
	int checked = 0;
	for (int32_t version : { 61, 63, 64, 69 })
	{
		for (bool wide : { false, true })
		{
			// Without a length field there is no sign to mark the UTF-16 form, so these versions
			// have just the 8-bit one.
			if (wide && version < 64)
				continue;
			for (const Case& c : cases)
			{
				SCOPED_TRACE(std::string(c.name) + (wide ? ", UTF-16" : ", 8-bit") + ", version " + std::to_string(version));
				WriterFixture fixture;
				fixture.package->version = version;
				Bytes stored = StoredString(c.units, version, wide);
				const Bytes afterBytes = { 0x78, 0x56, 0x34, 0x12 };
				stored.insert(stored.end(), afterBytes.begin(), afterBytes.end());
				const std::string text = ReadStringAndAfter(fixture.package, stored, after);
				EXPECT_EQ(text, c.read);

				PackageWriter writer(fixture.package);
				const Bytes saved = Written(writer, [&](ObjectStreamWriter& s) {
					s.WriteString(text);
					s.WriteInt32(after);
				});
				// The saved bytes are compared by reading them, not with the stored ones, which
				// may differ. At version 69 "ab\0cd" is stored with length 6, but the "ab" read
				// from it is written with length 3.
				EXPECT_EQ(ReadStringAndAfter(fixture.package, saved, after), text);

				// The text with its zeros still inside, unlike the one that was read. WriteString
				// has to cut it to the same bytes.
				std::string held;
				for (char16_t unit : c.units)
					held.push_back(char(unit));
				const Bytes savedAsHeld = Written(writer, [&](ObjectStreamWriter& s) {
					s.WriteString(held);
					s.WriteInt32(after);
				});
				EXPECT_EQ(savedAsHeld, saved);
				checked++;
			}
		}
	}
	// Versions 61 and 63 run five cases in one form, 10 in all; versions 64 and 69 run them in two
	// forms, 20 in all.
	EXPECT_EQ(checked, 30);
}

// The length field the reader takes is at most 1,048,576, terminator
// included; a longer string is refused naming the object and the property
// being written. Packages before version 64 store no length and take any.
TEST(Writer, StringsPastTheReadersLengthAreRefused)
{
	struct Case
	{
		int32_t version;
		size_t length;
		bool written;
	};
	// The lengths leave out the terminator: 1048575 and its zero make exactly the limit of
	// 1048576, and one more byte passes it. Version 63 takes that longer text because it has no
	// length to store.
	const Case cases[] = {
		{ 69, 1048575, true },
		{ 69, 1048576, false },
		{ 64, 4194304, false },
		{ 63, 1048576, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.length));
		WriterFixture fixture;
		fixture.package->version = c.version;
		PackageWriter writer(fixture.package);
		// The error message takes the object's name and class from here. It is set by hand, as the
		// test writes a property without saving a whole object.
		writer.savingObject = fixture.NewThing("Sign", fixture.package);
		const std::string text(c.length, 't');
		Bytes bytes;
		std::string error = ErrorText([&] {
			bytes = Written(writer, [&](ObjectStreamWriter& s) {
				// Opening the property gives the message its name "Words". The value is buffered
				// until EndProperty, so a text that is written has the property's tag in front of
				// it.
				s.BeginProperty(NameString("Words"));
				s.WriteString(text);
				PropertyTag tag;
				tag.Type = PropertyTagType::Str;
				s.EndProperty(tag);
			});
		});
		if (c.written)
		{
			EXPECT_EQ(error, "(no error)");
			// The value ends in the length field (when there is one), the text and its terminator.
			const Bytes field = c.version >= 64 ? Bytes{ 0x40, 0x80, 0x80, 0x01 } : Bytes{};
			// The check is strict because a tag comes before the value. It also keeps the iterator
			// below from being moved to before the first byte.
			ASSERT_GT(bytes.size(), field.size() + c.length + 1);
			const auto value = bytes.end() - int64_t(field.size() + c.length + 1);
			// The length 1048576 is 2 to the power of 20: its low 6 + 7 + 7 bits are zero and
			// leave just the continuation bits 0x40, 0x80, 0x80, and the last byte holds the 1.
			EXPECT_EQ(Bytes(value, value + int64_t(field.size())), field);
			EXPECT_EQ(bytes.back(), 0);
			EXPECT_EQ(size_t(std::count(value + int64_t(field.size()), bytes.end() - 1, 't')), c.length);
		}
		else
		{
			EXPECT_TRUE(StartsWith(error, "Could not save property Words of object Sign (class Thing): its text of " + std::to_string(c.length) +
				" bytes is longer than the 1048575 bytes that a package string can hold"))
				<< error;
		}
	}
}
TEST(Writer, NamesEnterTheNameTableOnceInFirstUseOrder)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	// The default name is asked for first and so takes index 0, which leaves 1 for "Alpha" and 2
	// for "Beta".
	EXPECT_EQ(writer.GetNameIndex(NameString()), 0);
	Bytes bytes = Written(writer, [](ObjectStreamWriter& s) {
		s.WriteName(NameString("Alpha"));
		s.WriteName(NameString("Beta"));
		s.WriteName(NameString("ALPHA"));
		s.WriteName(NameString());
	});

	// "ALPHA" gets index 1 again: names are matched without regard to case, and the table keeps
	// the spelling that came first.
	EXPECT_EQ(bytes, (Bytes{ 1, 2, 1, 0 }));
	ASSERT_EQ(writer.names.Count, 3u);
	EXPECT_EQ(writer.names[1].Name.ToString(), "Alpha");
	EXPECT_EQ(writer.names[2].Name.ToString(), "Beta");
	for (const NameTableEntry& entry : writer.names)
		EXPECT_EQ(entry.Flags, 0x00070010);
}

/////////////////////////////////////////////////////////////////////////////
// Tagged properties

TEST(Writer, EndPropertyWritesTheTagBeforeTheBufferedValue)
{
	struct Case
	{
		const char* what;
		int32_t type;
		int32_t arrayIndex;
		uint8_t boolValue;
		size_t valueSize;
		Bytes tag; // after the name index, before the value
	};
	// Name indices: "Prop" 1, "Vector" 2.
	const Case cases[] = {
		{ "bool true", 3, 0, 1, 0, { 0xD3, 0x00 } },
		{ "bool false", 3, 0, 0, 0, { 0x53, 0x00 } },
		{ "bool element keeps no array index", 3, 3, 1, 0, { 0xD3, 0x00 } },
		{ "int", 2, 0, 0, 4, { 0x22 } },
		{ "int element 3", 2, 3, 0, 4, { 0xA2, 0x03 } },
		{ "byte", 1, 0, 0, 1, { 0x01 } },
		{ "two bytes", 7, 0, 0, 2, { 0x17 } },
		{ "struct of 12 bytes", 10, 0, 0, 12, { 0x3A, 0x02 } },
		{ "struct of 16 bytes", 10, 0, 0, 16, { 0x4A, 0x02 } },
		{ "struct of 13 bytes", 10, 0, 0, 13, { 0x5A, 0x02, 0x0D } },
		{ "empty value", 7, 0, 0, 0, { 0x57, 0x00 } },
		{ "255 bytes", 7, 0, 0, 255, { 0x57, 0xFF } },
		{ "300 bytes", 7, 0, 0, 300, { 0x67, 0x2C, 0x01 } },
		{ "65535 bytes", 7, 0, 0, 65535, { 0x67, 0xFF, 0xFF } },
		{ "70000 bytes", 7, 0, 0, 70000, { 0x77, 0x70, 0x11, 0x01, 0x00 } },
		{ "element 127", 2, 127, 0, 4, { 0xA2, 0x7F } },
		{ "element 128", 2, 128, 0, 4, { 0xA2, 0x80, 0x80 } },
		{ "element 200", 2, 200, 0, 4, { 0xA2, 0x80, 0xC8 } },
		{ "element 16383", 2, 16383, 0, 4, { 0xA2, 0xBF, 0xFF } },
		{ "element 16384", 2, 16384, 0, 4, { 0xA2, 0xC0, 0x00, 0x40, 0x00 } },
		{ "element 20000", 2, 20000, 0, 4, { 0xA2, 0xC0, 0x00, 0x4E, 0x20 } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		WriterFixture fixture;
		PackageWriter writer(fixture.package);
		// The order of these calls fixes the indices that the expected bytes contain.
		writer.GetNameIndex(NameString());
		writer.GetNameIndex(NameString("Prop"));
		writer.GetNameIndex(NameString("Vector"));

		Bytes value = Pattern(c.valueSize, 0x10);
		PropertyTag tag;
		tag.Type = c.type;
		tag.ArrayIndex = c.arrayIndex;
		tag.BoolValue = c.boolValue;
		if (c.type == 10)
			tag.StructName = NameString("Vector");
		Bytes bytes = Written(writer, [&](ObjectStreamWriter& s) {
			s.BeginProperty(NameString("Prop"));
			s.WriteBytes(value.data(), value.size());
			s.EndProperty(tag);
		});

		EXPECT_EQ(bytes, Concat({ { 0x01 }, c.tag, value }));
		// The caller leaves the size unset; EndProperty fills it in from the number of bytes
		// buffered.
		EXPECT_EQ(tag.Size, static_cast<int32_t>(c.valueSize));
	}
}

TEST(Writer, PropertyValuesCollectPieceByPieceAndTheBufferIsReused)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());

	Bytes bytes = Written(writer, [&](ObjectStreamWriter& s) {
		s.WriteUInt8(0xEE);
		PropertyTag first;
		first.Type = 7;
		s.BeginProperty(NameString("Long"));
		Bytes long1 = Pattern(40, 0x40);
		for (uint8_t byte : long1)
			s.WriteUInt8(byte);
		// A name inside a value goes into the name table at once but its index goes into the
		// buffer. "Long" already has index 1 by then, so "Inside" is 2 and "Short" is 3.
		s.WriteName(NameString("Inside"));
		s.EndProperty(first);

		PropertyTag second;
		second.Type = 2;
		s.BeginProperty(NameString("Short"));
		s.WriteInt32(0x04030201);
		s.EndProperty(second);
		s.WriteUInt8(0xDD);
	});

	// The first value is 41 bytes, 40 from the pattern and one for the name index. The second tag,
	// 0x22, stands for 4 bytes of type 2, so nothing of the first value is left in the buffer.
	// 0xEE and 0xDD, written outside a property, keep their places around both.
	Bytes expected = Concat({ { 0xEE, 0x01, 0x57, 41 }, Pattern(40, 0x40), { 0x02 }, { 0x03, 0x22, 0x01, 0x02, 0x03, 0x04, 0xDD } });
	EXPECT_EQ(bytes, expected);
}

TEST(Writer, PropertiesOpenAndCloseInTurn)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	std::string twice;
	std::string unopened;
	Written(writer, [&](ObjectStreamWriter& s) {
		PropertyTag tag;
		// This comes first, while no property is open. The error leaves the stream usable, and the
		// property "A" opened next is what makes "B" fail.
		unopened = ErrorText([&] { s.EndProperty(tag); });
		s.BeginProperty(NameString("A"));
		twice = ErrorText([&] { s.BeginProperty(NameString("B")); });
	});
	EXPECT_TRUE(StartsWith(twice, "BeginProperty called inside BeginProperty")) << twice;
	EXPECT_TRUE(StartsWith(unopened, "EndProperty called without BeginProperty")) << unopened;
}

/////////////////////////////////////////////////////////////////////////////
// Skip offsets

TEST(Writer, SkipOffsetHoldsTheAbsolutePositionAfterTheSkippedData)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	int64_t endOfSkipped = 0;
	Bytes bytes = Written(writer, [&](ObjectStreamWriter& s) {
		Bytes header = Pattern(6);
		s.WriteBytes(header.data(), header.size());
		s.BeginSkipOffset();
		// Six bytes of header and the four that BeginSkipOffset reserves for the offset.
		EXPECT_EQ(s.Tell(), 10);
		Bytes skipped = Pattern(10, 0x80);
		s.WriteBytes(skipped.data(), skipped.size());
		s.EndSkipOffset();
		// EndSkipOffset goes back to fill in the reserved bytes and must then return to the end: 6
		// + 4 + 10 is 20, and the 0x55 lands there instead of over the skipped data.
		endOfSkipped = s.Tell();
		s.WriteUInt8(0x55);
	});

	EXPECT_EQ(endOfSkipped, 20);
	EXPECT_EQ(bytes, Concat({ Pattern(6), { 20, 0, 0, 0 }, Pattern(10, 0x80), { 0x55 } }));
}

TEST(Writer, UnfinishedSkipOffsetLeavesMinusOne)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	Bytes bytes = Written(writer, [](ObjectStreamWriter& s) { s.BeginSkipOffset(); });
	// BeginSkipOffset writes -1 as a placeholder, and EndSkipOffset is what replaces it.
	EXPECT_EQ(bytes, (Bytes{ 0xFF, 0xFF, 0xFF, 0xFF }));
}

/////////////////////////////////////////////////////////////////////////////
// Object references

TEST(Writer, ObjectsThatAreNotSavedAreReferencedAsNone)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	EXPECT_EQ(writer.GetObjectRef(nullptr), 0);
	EXPECT_EQ(writer.GetObjectRef(fixture.NewThing("Temp", fixture.Transient())), 0);
	EXPECT_EQ(writer.GetObjectRef(fixture.NewThing("Both", fixture.package, nullptr, 0x00300000)), 0);
	// Refused objects leave no trace in these tables; not even their class was entered as an
	// import.
	EXPECT_EQ(writer.exports.Count, 0u);
	EXPECT_EQ(writer.imports.Count, 0u);

	// One of the two flags alone does not keep an object out.
	EXPECT_EQ(writer.GetObjectRef(fixture.NewThing("One", fixture.package, nullptr, 0x00100000)), 1);
}

TEST(Writer, OuterInThePackageBecomesAnExportBeforeItsObject)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	UObject* group = fixture.NewThing("Group", fixture.package);
	UObject* inner = fixture.NewThing("Inner", fixture.package, group, 0x00080004);

	// A reference to an export is its table index plus one. Asking for the inner object enters its
	// outer first, so the group is 1 and the inner object 2, and asking again returns the same
	// numbers.
	EXPECT_EQ(writer.GetObjectRef(inner), 2);
	EXPECT_EQ(writer.GetObjectRef(group), 1);
	EXPECT_EQ(writer.GetObjectRef(inner), 2);

	ASSERT_EQ(writer.exports.Count, 2u);
	ASSERT_EQ(writer.objects.Count, 2u);
	EXPECT_EQ(writer.objects[0], group);
	EXPECT_EQ(writer.objects[1], inner);
	const ExportTableEntry& entry = writer.exports[1];
	EXPECT_EQ(entry.OuterRef, 1);
	EXPECT_EQ(entry.SuperRef, 0);
	EXPECT_EQ(writer.names[uint64_t(entry.ObjectName)].Name, NameString("Inner"));
	EXPECT_EQ(entry.ObjectFlags, 0x00080004);
	// A reference just enters the object in the tables. Size and offset stay zero, since no data
	// of the object has been written.
	EXPECT_EQ(entry.SerialSize, 0);
	EXPECT_EQ(entry.SerialOffset, 0);
	EXPECT_EQ(writer.exports[0].OuterRef, 0);

	// The class "Thing" of package "Engine" is an import, entered before both.
	ASSERT_LT(entry.ClassRef, 0);
	// A reference to an import is negative, the index plus one with its sign turned: -1 is entry
	// 0, -2 is entry 1.
	const ImportTableEntry& cls = writer.imports[uint64_t(-entry.ClassRef - 1)];
	EXPECT_EQ(writer.names[uint64_t(cls.ObjectName)].Name, NameString("Thing"));
	EXPECT_EQ(writer.names[uint64_t(cls.ClassName)].Name, NameString("Class"));
	EXPECT_EQ(writer.names[uint64_t(cls.ClassPackage)].Name, NameString("Core"));
	EXPECT_EQ(writer.exports[0].ClassRef, entry.ClassRef);
}

TEST(Writer, ImportWithoutGroupFollowsTheImportOfItsPackage)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	UObject* rock = fixture.NewThing("Rock", fixture.props);
	UObject* stone = fixture.NewThing("Stone", fixture.props);

	int32_t rockRef = writer.GetObjectRef(rock);
	uint64_t importsAfterRock = writer.imports.Count;
	// Guards the indices below: the counts are unsigned, so subtracting 2 from a smaller one would
	// wrap to a huge index.
	ASSERT_GE(importsAfterRock, 2u);
	// The object is entered last, after its class and its package, so its reference is minus the
	// count. The test works from the count because the class adds imports of its own.
	EXPECT_EQ(rockRef, -int32_t(importsAfterRock));

	auto nameOf = [&](int32_t index) { return writer.names[uint64_t(index)].Name; };
	// Both entries are copied, because the later call for "Stone" adds an import and the table may
	// move its elements.
	const ImportTableEntry rockEntry = writer.imports[importsAfterRock - 1];
	const ImportTableEntry packageEntry = writer.imports[importsAfterRock - 2];
	EXPECT_EQ(rockEntry.OuterRef, -int32_t(importsAfterRock - 1));
	EXPECT_EQ(nameOf(rockEntry.ObjectName), NameString("Rock"));
	EXPECT_EQ(nameOf(rockEntry.ClassName), NameString("Thing"));
	EXPECT_EQ(nameOf(rockEntry.ClassPackage), NameString("Engine"));
	EXPECT_EQ(nameOf(packageEntry.ClassPackage), NameString("Core"));
	EXPECT_EQ(nameOf(packageEntry.ClassName), NameString("Package"));
	EXPECT_EQ(packageEntry.OuterRef, 0);
	EXPECT_EQ(nameOf(packageEntry.ObjectName), NameString("Props"));

	// A second object of the package shares its package import.
	EXPECT_EQ(writer.GetObjectRef(stone), -int32_t(importsAfterRock + 1));
	EXPECT_EQ(writer.imports[importsAfterRock].OuterRef, rockEntry.OuterRef);
	EXPECT_EQ(writer.exports.Count, 0u);
}

TEST(Writer, ImportInAGroupHasTheGroupAsOuter)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	UObject* pile = fixture.NewThing("Pile", fixture.props);
	UObject* rock = fixture.NewThing("Rock", fixture.props, pile);

	int32_t rockRef = writer.GetObjectRef(rock);
	int32_t pileRef = writer.GetObjectRef(pile);
	// Asking for the rock alone has already entered the pile, directly before it. Import
	// references count downward, so the later entry is one lower.
	EXPECT_EQ(rockRef, pileRef - 1);
	EXPECT_EQ(writer.imports[uint64_t(-rockRef - 1)].OuterRef, pileRef);
}

TEST(Writer, ClassExportReferencesItsSuperClass)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	UClass* myThing = GC::New<UClass>(NameString("MyThing"), fixture.thingClass, 0);
	myThing->Class = fixture.classClass;
	myThing->Package = fixture.package;

	int32_t ref = writer.GetObjectRef(myThing);
	ASSERT_EQ(ref, 1);
	const ExportTableEntry entry = writer.exports[0];
	// A class is recognised by its zero class reference, so "Class" itself is not referenced here.
	// The super class belongs to "Engine" and is therefore an import with a negative reference.
	EXPECT_EQ(entry.ClassRef, 0);
	EXPECT_EQ(entry.SuperRef, writer.GetObjectRef(fixture.thingClass));
	EXPECT_LT(entry.SuperRef, 0);
}

TEST(Writer, OuterChainThatLoopsEndsInAnError)
{
	WriterFixture fixture;
	PackageWriter writer(fixture.package);
	UObject* a = fixture.NewThing("A", fixture.package);
	UObject* b = fixture.NewThing("B", fixture.package, a);
	// Closes the loop A, B, A. Outers are entered before their objects, so without a limit on
	// depth the search for an outermost object would not end.
	WriterFixture::SetOuter(a, b);

	std::string error = ErrorText([&] { writer.GetObjectRef(a); });
	EXPECT_TRUE(StartsWith(error, "Could not save object A (class Thing): its outers and classes nest more than 1024 deep")) << error;
}
