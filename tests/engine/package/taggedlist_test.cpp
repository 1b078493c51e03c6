// The tagged property list and the state-frame record that begin every
// object's data, read from fixtures built byte by byte.

#include "core/eventnames.h"
#include "core/file.h"
#include "core/logger.h"
#include "package/properties.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "scratch.h"
#include "vm/bytecode.h"
#include "vm/expression.h"
#include "vm/expressionarena.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"

#include "runninggamescope.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using qetest::ErrorText;
using qetest::StartsWith;

using qetest::RunningGameScope;

using qetest::LoggedDuring;

namespace
{
	using Bytes = std::vector<uint8_t>;

	// Takes ints so that tests can mix values above 0x7F, characters and name indices without
	// casts. Each value is cut to its low byte.
	void Append(Bytes& bytes, std::initializer_list<int> values)
	{
		for (int value : values)
			bytes.push_back(static_cast<uint8_t>(value));
	}

	// Writes the machine's own byte order. The tags spelled out by hand, such as { 0x22, 9, 0, 0,
	// 0 }, put the low byte first, so the two agree on a little-endian machine.
	void AppendInt32(Bytes& bytes, int32_t value)
	{
		uint8_t raw[4];
		std::memcpy(raw, &value, 4);
		bytes.insert(bytes.end(), raw, raw + 4);
	}

	void AppendUInt64(Bytes& bytes, uint64_t value)
	{
		uint8_t raw[8];
		std::memcpy(raw, &value, 8);
		bytes.insert(bytes.end(), raw, raw + 8);
	}

	void AppendFloat(Bytes& bytes, float value)
	{
		uint8_t raw[4];
		std::memcpy(raw, &value, 4);
		bytes.insert(bytes.end(), raw, raw + 4);
	}

	// A package without a file whose name table and exports the tests fill.
	class PackageFixture
	{
	public:
		// The manager is built before the body runs, which is why LaunchInfo is static: it needs
		// nothing from the half-built fixture.
		PackageFixture() : manager(LaunchInfo())
		{
			InstallScriptRuntime();
			package = NewPackageFromStrings(&manager, "TestPackage", "");
			package->version = 69;
			package->names.Clear();
			// None has to be the first name. A tagged list ends with the name None, and the tests
			// write that end as the single byte 0, the compact form of index 0.
			Name("None");
		}

		static GameLaunchInfo LaunchInfo()
		{
			GameLaunchInfo info;
			info.GameExecutableName = "UnrealTournament";
			info.MajorPatch = 469;
			info.MinorPatch = 4;
			return info;
		}

		// The index of a name in the package's name table, added when new.
		uint8_t Name(const char* text)
		{
			// NameString compares without regard to case, so "values" finds the entry that
			// "Values" made and no second one is added.
			NameString name(text);
			for (uint64_t i = 0; i < package->names.Count; i++)
			{
				if (package->names[i].Name == name)
					return static_cast<uint8_t>(i);
			}
			package->names.Add(NameTableEntry{ name, 0 });
			// Tests put this byte straight into a list as a compact index, which holds for indices
			// up to 63. From 64 on the index takes a second byte and has to be encoded in full.
			return static_cast<uint8_t>(package->names.Count - 1);
		}

		// Makes the object export r of the package and returns r.
		uint8_t Export(UObject* object)
		{
			// Keeps exports and objects the same length, so that a reference to the new export
			// finds this object already in place and nothing is loaded from the package, which has
			// no file.
			object->Package = package;
			package->exports.Add(ExportTableEntry{});
			package->objects.resize(package->exports.Count, nullptr);
			package->objects.back() = object;
			// The count after the addition is the reference, since export references start at 1:
			// the first object exported gets 1, and 0 is left to mean none.
			return static_cast<uint8_t>(package->exports.Count);
		}

		std::shared_ptr<ObjectStream> Stream(const Bytes& bytes)
		{
			// The stream gets a copy of its own, so a test may change or clear its bytes
			// afterwards.
			auto data = std::make_unique<uint8_t[]>(bytes.size());
			// The data pointer of an empty vector may be null, and memcpy must not be given null
			// even for no bytes.
			if (!bytes.empty())
				std::memcpy(data.get(), bytes.data(), bytes.size());
			return std::make_shared<ObjectStream>(package, std::move(data), 0, static_cast<int32_t>(bytes.size()), NameString("Test"), nullptr);
		}

		// What the writes leave in a file, through a writer of this package.
		Bytes Save(PackageWriter& writer, const std::function<void(ObjectStreamWriter&)>& write)
		{
			qetest::ScratchFolder folder;
			std::string path = (folder / "out.bin").string();
			{
				// The inner block ends the writer's life before the file is read back. Read while
				// the writer still holds it, the file might lack its last bytes.
				ObjectStreamWriter stream(&writer, File::CreateAlways(path));
				write(stream);
			}
			Array<uint8_t> bytes = File::ReadAllBytes(path);
			return Bytes(bytes.begin(), bytes.end());
		}

		Bytes SaveObject(UObject* object)
		{
			PackageWriter writer(package);
			// Gives the empty name, which is None, the first index of the writer's name table. The
			// end of the saved list is then the byte 0 that the tests expect.
			writer.GetNameIndex(NameString());
			return Save(writer, [&](ObjectStreamWriter& stream) { object->Save(&stream); });
		}

		PackageManager manager;
		Package* package = nullptr;
	};

	// A class laid out by hand: the three native properties that every object
	// has, and one of each kind of value.
	class ThingClass
	{
	public:
		// One more than 65536, so that 65536, the smallest index here that needs the four-byte
		// form, is still a valid element, while 65537 is the first one out of range.
		static constexpr int32_t ValueCount = 65537;

		ThingClass()
		{
			cls = GC::New<UClass>(NameString("Thing"), nullptr, 0);
			// Class, Name and ObjectFlags are the properties that UObject::Load fills in by
			// itself. They are marked native, which keeps them out of what is saved.
			Add(classRef = GC::New<UPointerProperty>(NameString("Class"), nullptr, 0), 0, PropertyFlag::Native);
			Add(name = GC::New<UNameProperty>(NameString("Name"), nullptr, 0), 8, PropertyFlag::Native);
			Add(flags = GC::New<UIntProperty>(NameString("ObjectFlags"), nullptr, 0), 16, PropertyFlag::Native);
			Add(count = GC::New<UIntProperty>(NameString("Count"), nullptr, 0), 20);
			Add(speed = GC::New<UFloatProperty>(NameString("Speed"), nullptr, 0), 24);
			Add(a = GC::New<UBoolProperty>(NameString("bA"), nullptr, 0), 28);
			Add(b = GC::New<UBoolProperty>(NameString("bB"), nullptr, 0), 28);
			// Both bools lie in the word at offset 28, so bB needs a bit of its own. Without this,
			// setting one would change the other.
			b->BitMask = 2;
			Add(level = GC::New<UByteProperty>(NameString("Level"), nullptr, 0), 32);
			Add(tag = GC::New<UNameProperty>(NameString("Tag"), nullptr, 0), 36);
			// The string has the 32 bytes from 48 up to Values at 80, and 48 keeps it aligned to
			// 8.
			Add(title = GC::New<UStrProperty>(NameString("Title"), nullptr, 0), 48);
			Add(values = GC::New<UIntProperty>(NameString("Values"), nullptr, 0), 80);
			values->ArrayDimension = ValueCount;
			cls->Alignment = 8;
			// Values starts at 80 and takes 4 * 65537 = 262148 bytes, which ends at 262228. The
			// last 4 bytes pad the size to 262232, a multiple of the alignment 8.
			cls->StructSize = 80 + 4 * uint64_t(ValueCount) + 4;
			// Has to follow the layout above: the block is made from the class's size and
			// properties. The defaults can be set once it exists.
			cls->PropertyData.Init(cls);

			// Class defaults that differ from the properties' own defaults.
			Int(cls->PropertyData, count) = 7;
			a->SetBool(Value(cls->PropertyData, a), true);
		}

		UObject* NewObject(const char* objectName)
		{
			UObject* object = GC::New<UObject>(NameString(objectName), cls, 0x00080000);
			// The block starts from the class defaults, so a new object has Count 7 and bA true
			// before a single tag is read.
			object->PropertyData.Init(cls);
			return object;
		}

		// The address is the block's start plus the property's offset plus index strides: element
		// 5 of Values lies at 80 + 5 * 4 = 100. Neither the index nor the type is checked, so the
		// caller must keep to the layout.
		static void* Value(PropertyDataBlock& block, UProperty* property, int index = 0)
		{
			return static_cast<uint8_t*>(block.Data) + property->DataOffset + uint64_t(index) * property->GetElementStride();
		}
		static int32_t& Int(PropertyDataBlock& block, UProperty* property, int index = 0) { return *static_cast<int32_t*>(Value(block, property, index)); }
		static float& Float(PropertyDataBlock& block, UProperty* property) { return *static_cast<float*>(Value(block, property)); }
		static NameString& Name(PropertyDataBlock& block, UProperty* property) { return *static_cast<NameString*>(Value(block, property)); }
		static std::string& Str(PropertyDataBlock& block, UProperty* property) { return *static_cast<std::string*>(Value(block, property)); }
		// Goes through the property instead of a plain pointer, because the value is one bit of a
		// word that another bool shares.
		bool Bool(PropertyDataBlock& block, UBoolProperty* property) { return property->GetBool(Value(block, property)); }

		// Every element of every property equal in the two blocks.
		bool SameValues(PropertyDataBlock& x, PropertyDataBlock& y, bool withNative)
		{
			for (UProperty* property : cls->Properties)
			{
				// Class, Name and ObjectFlags identify an object, so two objects with the same
				// saved values may still differ in them.
				if (!withNative && (property->PropertyFlags & PropertyFlag::Native))
					continue;
				for (int i = 0; i < property->ArrayDimension; i++)
				{
					// Each property compares its own kind of value. A comparison of the raw blocks
					// would also compare the padding and the insides of the std::string.
					if (!property->Equals(Value(x, property, i), Value(y, property, i)))
						return false;
				}
			}
			return true;
		}

		UClass* cls = nullptr;
		UPointerProperty* classRef = nullptr;
		UNameProperty* name = nullptr;
		UIntProperty* flags = nullptr;
		UIntProperty* count = nullptr;
		UFloatProperty* speed = nullptr;
		UBoolProperty* a = nullptr;
		UBoolProperty* b = nullptr;
		UByteProperty* level = nullptr;
		UNameProperty* tag = nullptr;
		UStrProperty* title = nullptr;
		UIntProperty* values = nullptr;

	private:
		// Appends in the order of the calls and replaces the property's flags. The class must
		// already exist.
		void Add(UProperty* property, uint64_t offset, uint32_t propertyFlags = 0)
		{
			property->DataOffset = offset;
			property->PropertyFlags = propertyFlags;
			cls->Properties.Add(property);
		}
	};
}

/////////////////////////////////////////////////////////////////////////////
// Tag layout

TEST(TaggedList, TagLayoutsPlaceTheValueInTheirElement)
{
	// Each header form at the very end of the data, and followed by further
	// tags, so that the whole longest header would fit in what remains.
	struct Case
	{
		const char* what;
		// In the type byte that comes first, the low four bits are the kind, the next three the
		// size code, and the top bit says that an array index follows. 0xD2 is 1 101 0010 in
		// binary: an int (2) with size code 5 and an index.
		std::initializer_list<int> tag; // after the name
		int32_t index;
	};
	// Size bytes come before the array index and have their low byte first; the index has its high
	// byte first. Below 0x80 the index is one byte. Top bits 10 mean two bytes, so 81 00 is 0x0100
	// = 256. Top bits 11 mean four bytes, so C0 01 00 00 is 0x10000 = 65536.
	const Case cases[] = {
		{ "0x22: int, size code 2, no array index", { 0x22 }, 0 },
		{ "0xA2 with index 05", { 0xA2, 0x05 }, 5 },
		{ "0xA2 with index 7F", { 0xA2, 0x7F }, 127 },
		{ "0xA2 with index 81 00", { 0xA2, 0x81, 0x00 }, 256 },
		{ "0xA2 with index BF FF", { 0xA2, 0xBF, 0xFF }, 0x3FFF },
		{ "0xA2 with index C0 01 00 00", { 0xA2, 0xC0, 0x01, 0x00, 0x00 }, 65536 },
		{ "size code 5 with one size byte", { 0xD2, 0x04, 0x03 }, 3 },
		{ "size code 6 with two size bytes", { 0xE2, 0x04, 0x00, 0x7F }, 127 },
		{ "size code 6 with a two-byte index", { 0xE2, 0x04, 0x00, 0x81, 0x00 }, 256 },
		{ "size code 7 with four size bytes", { 0xF2, 0x04, 0x00, 0x00, 0x00, 0x81, 0x00 }, 256 },
		{ "size code 7 with a four-byte index", { 0xF2, 0x04, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00 }, 65536 },
	};
	for (const Case& c : cases)
	{
		for (bool atEnd : { false, true })
		{
			SCOPED_TRACE(std::string(c.what) + (atEnd ? " at the end" : " with tags after it"));
			PackageFixture fixture;
			ThingClass thing;
			UObject* object = thing.NewObject("Thing1");

			Bytes bytes;
			if (!atEnd)
			{
				// Four tags for the same property: each overwrites the one before, so Count ends
				// at 103.
				for (int32_t i = 0; i < 4; i++)
				{
					Append(bytes, { fixture.Name("Count"), 0x22 });
					AppendInt32(bytes, 100 + i);
				}
			}
			Append(bytes, { fixture.Name("Values") });
			Append(bytes, c.tag);
			AppendInt32(bytes, 0x1234567);
			if (!atEnd)
			{
				// 0x24 is a float (4) with size code 2, which stands for four value bytes.
				Append(bytes, { fixture.Name("Speed"), 0x24 });
				AppendFloat(bytes, 2.5f);
				// 0x5D is a string (13) with size code 5, so a size byte follows. The size 5
				// covers the length byte 4 and the four characters, the zero among them.
				Append(bytes, { fixture.Name("Title"), 0x5D, 0x05, 0x04, 'a', 'b', 'c', 0 });
			}
			Append(bytes, { 0 });
			auto stream = fixture.Stream(bytes);
			object->PropertyData.LoadTagged(stream.get());

			// A header read one byte too long or too short would leave the stream somewhere else
			// than at its end.
			EXPECT_TRUE(stream->IsEnd());
			// These are the indices that the cases aim at, so an index decoded in the wrong form
			// is likely to show up as a value in another case's element.
			for (int i : { 0, 3, 5, 127, 256, 0x3FFF, 65536 })
				EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.values, i), i == c.index ? 0x1234567 : 0) << "element " << i;
			// Without the extra tags Count keeps the class default 7.
			EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), atEnd ? 7 : 103);
			EXPECT_EQ(ThingClass::Float(object->PropertyData, thing.speed), atEnd ? 0.0f : 2.5f);
			EXPECT_EQ(ThingClass::Str(object->PropertyData, thing.title), atEnd ? "" : "abc");
		}
	}
}

TEST(TaggedList, NegativeSizeFailsWithBytesAfterTheTag)
{
	// The size check holds whether or not the rest of the list follows.
	PackageFixture fixture;
	ThingClass thing;
	UObject* object = thing.NewObject("Thing1");

	Bytes bytes;
	// 0x72 is an int with size code 7 and no index, so four size bytes follow: FA FF FF FF is -6.
	Append(bytes, { fixture.Name("Missing"), 0x72, 0xFA, 0xFF, 0xFF, 0xFF });
	// Leaves plenty of bytes behind the bad tag. The error can then come from the negative size
	// alone and not from data that has run out.
	for (int i = 0; i < 4; i++)
	{
		Append(bytes, { fixture.Name("Count"), 0x22 });
		AppendInt32(bytes, i);
	}
	Append(bytes, { 0 });
	auto stream = fixture.Stream(bytes);
	EXPECT_TRUE(StartsWith(ErrorText([&] { object->PropertyData.LoadTagged(stream.get()); }), "Unexpected end of file"));
}

TEST(TaggedList, BoolTagsCarryTheValueInTheArrayFlagAndHaveNoValueBytes)
{
	PackageFixture fixture;
	ThingClass thing;
	UObject* object = thing.NewObject("Thing1");
	// Both bools start as the opposite of what their tags say, so each tag has to change its bit
	// to pass.
	ASSERT_TRUE(thing.Bool(object->PropertyData, thing.a));
	ASSERT_FALSE(thing.Bool(object->PropertyData, thing.b));

	// 0xD3: bool true with one size byte; 0x53: bool false with one size byte.
	Bytes bytes;
	// In 0xD3, 1 101 0011 in binary, the kind is bool (3) and the top bit is the value true, not
	// the sign of an array index. The size byte 0 is the end of the tag.
	Append(bytes, { fixture.Name("bB"), 0xD3, 0x00 });
	Append(bytes, { fixture.Name("bA"), 0x53, 0x00 });
	Append(bytes, { 0 });
	auto stream = fixture.Stream(bytes);
	object->PropertyData.LoadTagged(stream.get());

	EXPECT_TRUE(stream->IsEnd());
	// The two bits share a word, so this also shows that loading one leaves the other alone.
	EXPECT_FALSE(thing.Bool(object->PropertyData, thing.a));
	EXPECT_TRUE(thing.Bool(object->PropertyData, thing.b));
}

TEST(TaggedList, UnknownTagsAreSkippedByTheirSize)
{
	struct Case
	{
		const char* what;
		const char* name;
		std::initializer_list<int> rest; // after the name; the struct name index is filled in below
		bool structTag;
		const char* logged;
	};
	// In a struct tag (kind 10, as in 0x2A) the index of the struct's name stands between the type
	// byte and the value, and the size does not count it. A skip that forgot it would end one byte
	// early.
	const Case cases[] = {
		{ "struct tag naming an int property", "Count", { 0x2A, -1, 0x11, 0x22, 0x33, 0x44 }, true, "Skipping unknown property Count" },
		{ "unknown bool skips nothing", "bMissing", { 0xD3, 0x00 }, false, "Skipping unknown property bMissing" },
		{ "unknown int with size code 2 skips 4", "Missing", { 0x22, 0x11, 0x22, 0x33, 0x44 }, false, "Skipping unknown property Missing" },
		{ "unknown string with size byte 3", "Missing", { 0x57, 0x03, 'a', 'b', 0 }, false, "Skipping unknown property Missing" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		ThingClass thing;
		UObject* object = thing.NewObject("Thing1");

		Bytes bytes;
		Append(bytes, { fixture.Name(c.name) });
		// The index of Vector is known once the fixture exists, so the case marks its place with
		// -1, a value that no byte of a tag has.
		for (int value : c.rest)
			bytes.push_back(static_cast<uint8_t>(value == -1 ? fixture.Name("Vector") : value));
		// Speed loads correctly only if the skip before it ended exactly at the next tag.
		Append(bytes, { fixture.Name("Speed"), 0x24 });
		AppendFloat(bytes, 2.5f);
		Append(bytes, { 0 });
		auto stream = fixture.Stream(bytes);

		std::vector<std::string> lines = LoggedDuring([&] { object->PropertyData.LoadTagged(stream.get()); });

		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(lines, std::vector<std::string>{ c.logged });
		// The struct tag bears the name of an int property, and its four bytes must not land in
		// that int.
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), 7);
		EXPECT_EQ(ThingClass::Float(object->PropertyData, thing.speed), 2.5f);
	}
}

TEST(TaggedList, LongLayoutsFindTheLastPropertyOfEachNameForEveryTag)
{
	// Crowd: ints P0..P39 at 4 * i, then P5 and P7 once more at 160 and 164.
	// Many tags in a long layout: the last property of a name takes the value
	// for every one of them, as for the first few.
	PackageFixture fixture;
	UClass* crowd = GC::New<UClass>(NameString("Crowd"), nullptr, 0);
	auto add = [&](const std::string& name, uint64_t offset) {
		UIntProperty* property = GC::New<UIntProperty>(NameString(name), nullptr, 0);
		property->DataOffset = offset;
		crowd->Properties.Add(property);
	};
	for (int i = 0; i < 40; i++)
		add("P" + std::to_string(i), uint64_t(4 * i));
	// These two become properties 40 and 41. They hide the earlier P5 and P7, which must stay at
	// 0.
	add("P5", 160);
	add("P7", 164);
	// 42 ints of 4 bytes each.
	crowd->StructSize = 168;
	crowd->Alignment = 4;
	crowd->PropertyData.Init(crowd);
	UObject* object = GC::New<UObject>(NameString("Crowd1"), crowd, 0);
	object->PropertyData.Init(crowd);

	Bytes bytes;
	auto intTag = [&](const char* name, int32_t value) {
		Append(bytes, { fixture.Name(name), 0x22 });
		AppendInt32(bytes, value);
	};
	// The value is 100 times the length of the name plus the code of its second character. P39
	// gives 300 + 51 = 351, P5 gives 200 + 53 = 253. P5 comes twice to show that a repeated
	// look-up finds the same property.
	for (const char* name : { "P39", "P5", "P0", "P7", "P12", "P5" })
		intTag(name, int32_t(std::strlen(name)) * 100 + name[1]);
	intTag("Nobody", 1);
	// A struct tag passes over the int properties of its name.
	Append(bytes, { fixture.Name("P7"), 0x2A, fixture.Name("Vector"), 0x11, 0x22, 0x33, 0x44 });
	// Comes after the struct tag that found no match, and replaces the 255 from the first P7 tag.
	intTag("P7", 77);
	// Names match without regard to case, so this sets P20.
	intTag("p20", 20);
	Append(bytes, { 0 });
	auto stream = fixture.Stream(bytes);
	std::vector<std::string> lines = LoggedDuring([&] { object->PropertyData.LoadTagged(stream.get()); });

	EXPECT_TRUE(stream->IsEnd());
	EXPECT_EQ(lines, (std::vector<std::string>{ "Skipping unknown property Nobody", "Skipping unknown property P7" }));
	// Elements that are not named below stay 0, among them 5 and 7, the first properties called P5
	// and P7.
	std::vector<int32_t> expected(42, 0);
	expected[39] = 351;
	expected[0] = 248;
	expected[12] = 349;
	expected[20] = 20;
	expected[40] = 253;
	expected[41] = 77;
	for (uint64_t i = 0; i < 42; i++)
		EXPECT_EQ(ThingClass::Int(object->PropertyData, crowd->Properties[i]), expected[i]) << "property " << i;
}

namespace
{
	// An int whose load also loads another object's list, as a value that
	// loads the object it refers to does.
	class NestingIntProperty : public UIntProperty
	{
	public:
		using UIntProperty::UIntProperty;

		void LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag) override
		{
			// The int is read first, so the outer stream already stands behind the value when the
			// nested list is loaded. With no nested function set, this is a plain int property.
			UIntProperty::LoadValue(value, stream, tag);
			if (nested)
				nested();
		}

		std::function<void()> nested;
	};
}

// Guards any look-up state that is kept between tags: a nested load of the same class must not
// move or overwrite what the outer load goes on with.
TEST(TaggedList, ListLoadedInsideAnotherOneLeavesTheOuterListsLookUpsAlone)
{
	// Crowd: ints P0..P39 at 4 * i, then Link at 160, whose value loads the
	// list of a second object of the class; the inner list names properties
	// the outer one's look-ups have passed already.
	PackageFixture fixture;
	UClass* crowd = GC::New<UClass>(NameString("Crowd"), nullptr, 0);
	for (int i = 0; i < 40; i++)
	{
		UIntProperty* property = GC::New<UIntProperty>(NameString("P" + std::to_string(i)), nullptr, 0);
		property->DataOffset = uint64_t(4 * i);
		crowd->Properties.Add(property);
	}
	NestingIntProperty* link = GC::New<NestingIntProperty>(NameString("Link"), nullptr, 0);
	link->DataOffset = 160;
	crowd->Properties.Add(link);
	crowd->StructSize = 164;
	crowd->Alignment = 4;
	crowd->PropertyData.Init(crowd);
	UObject* outer = GC::New<UObject>(NameString("Crowd1"), crowd, 0);
	UObject* inner = GC::New<UObject>(NameString("Crowd2"), crowd, 0);
	outer->PropertyData.Init(crowd);
	inner->PropertyData.Init(crowd);

	auto intTag = [&](Bytes& bytes, const char* name, int32_t value) {
		Append(bytes, { fixture.Name(name), 0x22 });
		AppendInt32(bytes, value);
	};
	Bytes innerBytes;
	// The value is 1000 plus the code of the name's third character: 1054 for P36, 1053 for P35
	// and 1049 for P31. The outer list's values for the same names are their own numbers, so a
	// mix-up shows.
	for (const char* name : { "P36", "P35", "P31" })
		intTag(innerBytes, name, 1000 + name[2]);
	Append(innerBytes, { 0 });
	Bytes outerBytes;
	// P30 comes before Link, so the outer list has begun its look-ups when the inner one starts.
	// The inner list then touches P31 and P35, which the outer list still has to find.
	intTag(outerBytes, "P30", 30);
	intTag(outerBytes, "Link", 1);
	// Turns the two digits of the name into its number: P31 gives 10 * 3 + 1 = 31.
	for (const char* name : { "P31", "P35", "P38" })
		intTag(outerBytes, name, 10 * (name[1] - '0') + (name[2] - '0'));
	Append(outerBytes, { 0 });
	auto innerStream = fixture.Stream(innerBytes);
	auto outerStream = fixture.Stream(outerBytes);
	bool loadedInner = false;
	link->nested = [&] {
		// The inner stream can be read through once, so a second call must not load from it again.
		if (!loadedInner)
		{
			loadedInner = true;
			inner->PropertyData.LoadTagged(innerStream.get());
		}
	};

	std::vector<std::string> lines = LoggedDuring([&] { outer->PropertyData.LoadTagged(outerStream.get()); });

	EXPECT_TRUE(outerStream->IsEnd());
	EXPECT_TRUE(innerStream->IsEnd());
	// Nothing logged means that each tag of both lists found its property.
	EXPECT_EQ(lines, std::vector<std::string>{});
	for (auto [index, value] : std::vector<std::pair<int, int32_t>>{ { 30, 30 }, { 31, 31 }, { 35, 35 }, { 38, 38 }, { 40, 1 } })
		EXPECT_EQ(ThingClass::Int(outer->PropertyData, crowd->Properties[uint64_t(index)]), value) << "outer property " << index;
	// P38 is set in the outer object alone, so a 38 here would mean that a value went into the
	// wrong block.
	for (auto [index, value] : std::vector<std::pair<int, int32_t>>{ { 31, 1049 }, { 35, 1053 }, { 36, 1054 }, { 38, 0 } })
		EXPECT_EQ(ThingClass::Int(inner->PropertyData, crowd->Properties[uint64_t(index)]), value) << "inner property " << index;
}

TEST(TaggedList, TagsOfOneNameInARowEachFindTheirProperty)
{
	// The elements of an array come in tags of one name after another; a tag
	// of that name of another kind, or a name that names nothing, is looked
	// up again each time.
	PackageFixture fixture;
	ThingClass thing;
	UObject* object = thing.NewObject("Thing1");

	Bytes bytes;
	auto element = [&](const char* name, int index, int32_t value) {
		Append(bytes, { fixture.Name(name), 0xA2 });
		// Below 0x80 the index is one byte. Otherwise the high byte comes first, marked with 0x80:
		// 300 is 0x12C and becomes 81 2C. This form reaches up to 0x3FFF.
		if (index < 0x80)
			Append(bytes, { index });
		else
			Append(bytes, { 0x80 | (index >> 8), index & 0xFF });
		AppendInt32(bytes, value);
	};
	element("Values", 0, 10);
	element("values", 1, 11);
	element("Values", 300, 12);
	// A struct tag passes over the int array, and the next int tag finds it again.
	Append(bytes, { fixture.Name("Values"), 0x2A, fixture.Name("Vector"), 1, 2, 3, 4 });
	element("Values", 2, 13);
	// A tag of another name breaks the row, so the next Values tag has to find its property anew.
	Append(bytes, { fixture.Name("Count"), 0x22 });
	AppendInt32(bytes, 5);
	element("Values", 3, 14);
	// Two tags in a row with an unknown name. Both must be logged, so a failed look-up may not
	// pass silently the second time.
	element("Nobody", 0, 1);
	element("Nobody", 1, 2);
	element("Values", 4, 15);
	Append(bytes, { 0 });
	auto stream = fixture.Stream(bytes);
	std::vector<std::string> lines = LoggedDuring([&] { object->PropertyData.LoadTagged(stream.get()); });

	EXPECT_TRUE(stream->IsEnd());
	EXPECT_EQ(lines, (std::vector<std::string>{ "Skipping unknown property Values", "Skipping unknown property Nobody", "Skipping unknown property Nobody" }));
	// Elements 5, 299 and 301 are next to ones that were set, and catch an index that is off by
	// one.
	const std::pair<int, int32_t> expected[] = { { 0, 10 }, { 1, 11 }, { 2, 13 }, { 3, 14 }, { 4, 15 }, { 5, 0 }, { 299, 0 }, { 300, 12 }, { 301, 0 } };
	for (const auto& [index, value] : expected)
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.values, index), value) << "element " << index;
	EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), 5);

	// An element out of range in a later tag of the name is refused as in the first.
	PackageFixture second;
	UObject* other = thing.NewObject("Thing2");
	bytes.clear();
	// The first tag is valid and loads. The one that fails then follows a tag of the same name,
	// where a shortcut for repeated names could miss the range check.
	Append(bytes, { second.Name("Values"), 0xA2, 0x01 });
	AppendInt32(bytes, 1);
	// C0 01 00 01 is index 65537, equal to the dimension and so the first one out of range.
	Append(bytes, { second.Name("Values"), 0xA2, 0xC0, 0x01, 0x00, 0x01 });
	AppendInt32(bytes, 2);
	Append(bytes, { 0 });
	auto bad = second.Stream(bytes);
	EXPECT_EQ(qetest::ErrorMessage([&] { other->PropertyData.LoadTagged(bad.get()); }),
		"Array property is out of bounds!: element 65537 of property Values, which has 65537");
}

TEST(TaggedList, TagThatBeginsAsTheOneBeforeReadsWhatFollowsItsTypeByte)
{
	// Two tags in a row begin with the same name and type byte; what follows
	// differs and is read anew: a struct name, an array index of another
	// length, or a size.
	PackageFixture fixture;
	// The cases below are spelled in bytes, so the name indices are fetched first. The single
	// fixture keeps them valid for all the cases.
	uint8_t values = fixture.Name("Values");
	uint8_t nobody = fixture.Name("Nobody");
	// The bytes come in by value and are returned with the int added, so that a case can be built
	// in one expression.
	auto withInt = [](Bytes bytes, int32_t value) {
		AppendInt32(bytes, value);
		return bytes;
	};
	auto join = [](Bytes first, const Bytes& second) {
		first.insert(first.end(), second.begin(), second.end());
		return first;
	};
	struct Case
	{
		const char* what;
		Bytes pair;
		std::vector<std::string> logged;
		int32_t values5;
		int32_t values300;
	};
	// If the second tag reused what was read for the first, the list would go wrong. In the last
	// pair, a size of 2 in place of 6 would leave four bytes of 9 to be read as tags. In the
	// middle pair, 81 2C is element 300.
	const Case cases[] = {
		{ "struct tags of other struct names",
			join(Bytes{ values, 0x2A, fixture.Name("Vector"), 1, 2, 3, 4 }, Bytes{ values, 0x2A, fixture.Name("Rotator"), 5, 6, 7, 8 }),
			{ "Skipping unknown property Values", "Skipping unknown property Values" }, 0, 0 },
		{ "array indices of one byte and of two", join(withInt(Bytes{ values, 0xA2, 5 }, 50), withInt(Bytes{ values, 0xA2, 0x81, 0x2C }, 3000)), {}, 50,
			3000 },
		{ "sizes in a byte of their own", join(Bytes{ nobody, 0x52, 2, 9, 9 }, Bytes{ nobody, 0x52, 6, 9, 9, 9, 9, 9, 9 }),
			{ "Skipping unknown property Nobody", "Skipping unknown property Nobody" }, 0, 0 },
	};
	ThingClass thing;
	for (const Case& c : cases)
	{
		// A tag before the pair and bytes to spare after it, so that both
		// tags are read where the list goes on.
		Bytes bytes = join(withInt(Bytes{ fixture.Name("Count"), 0x22 }, 1), c.pair);
		// Three tags of six bytes leave 18 bytes behind the pair, before the end of the list. The
		// last speed, 3.5, is the one that stays.
		for (float speed : { 1.5f, 2.5f, 3.5f })
		{
			Append(bytes, { fixture.Name("Speed"), 0x24 });
			AppendFloat(bytes, speed);
		}
		Append(bytes, { 0 });
		UObject* object = thing.NewObject("Thing1");
		auto stream = fixture.Stream(bytes);
		std::vector<std::string> lines = LoggedDuring([&] { object->PropertyData.LoadTagged(stream.get()); });

		EXPECT_TRUE(stream->IsEnd()) << c.what;
		EXPECT_EQ(lines, c.logged) << c.what;
		// Element 5 is set by the middle case alone; in the struct case it shows that the bytes of
		// the skipped tags were not stored.
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.values, 5), c.values5) << c.what;
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.values, 300), c.values300) << c.what;
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), 1) << c.what;
		EXPECT_EQ(ThingClass::Float(object->PropertyData, thing.speed), 3.5f) << c.what;
	}
}

TEST(TaggedList, NamesOfEveryIndexLengthAnywhereInTheList)
{
	// Tag names of one, two and five bytes, read with bytes to spare after
	// them and as the last bytes of the data; an index past the name table
	// fails alike in both places.
	struct Case
	{
		const char* what;
		int32_t fill; // names added before Count, so that its index takes more bytes
		bool lastTagIsBool;
	};
	const Case cases[] = {
		{ "one-byte index", 0, false },
		{ "two-byte index", 100, false },
		{ "two-byte index of the last tag, a bool with no value bytes", 100, true },
	};
	// Writes a compact index: the first byte holds the sign in 0x80, a mark for more bytes in 0x40
	// and the low six bits. Each further byte holds seven bits, with 0x80 as the mark for more.
	// 101 becomes 65 01: 0x40 plus 37, then 101 >> 6 = 1.
	auto compact = [](Bytes& bytes, int32_t value) {
		uint32_t magnitude = uint32_t(value < 0 ? -value : value);
		bytes.push_back(uint8_t((value < 0 ? 0x80 : 0) | (magnitude >= 0x40 ? 0x40 : 0) | (magnitude & 0x3F)));
		magnitude >>= 6;
		while (magnitude != 0)
		{
			bytes.push_back(uint8_t((magnitude >= 0x80 ? 0x80 : 0) | (magnitude & 0x7F)));
			magnitude >>= 7;
		}
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		ThingClass thing;
		UObject* object = thing.NewObject("Thing1");
		for (int32_t i = 0; i < c.fill; i++)
			fixture.Name(("Filler" + std::to_string(i)).c_str());
		int32_t count = int32_t(fixture.package->names.Count);
		// Added directly and not through Name, which returns a single byte. With 100 fillers after
		// None, Count has index 101 and bB has 102, and both need two bytes.
		fixture.package->names.Add(NameTableEntry{ NameString("Count"), 0 });
		int32_t flag = int32_t(fixture.package->names.Count);
		fixture.package->names.Add(NameTableEntry{ NameString("bB"), 0 });

		Bytes bytes;
		compact(bytes, count);
		Append(bytes, { 0x22 });
		AppendInt32(bytes, 42);
		if (c.lastTagIsBool)
		{
			compact(bytes, flag);
			// 0x83 is a bool that is true with size code 0: no size byte and no value byte follow,
			// so the next byte is already the name that ends the list.
			Append(bytes, { 0x83 });
		}
		Append(bytes, { 0 });
		auto stream = fixture.Stream(bytes);
		object->PropertyData.LoadTagged(stream.get());
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), 42);
		// bB starts as false and turns true just where its tag was written.
		EXPECT_EQ(thing.Bool(object->PropertyData, thing.b), c.lastTagIsBool);
	}

	// A name index past the table: first, after a tag, with room after it and at the very end.
	for (int32_t index : { 5000, 70000000 })
	{
		// The bad index is tried as the first name and as a later one, because a list may read the
		// two along different paths.
		for (bool first : { true, false })
		{
			for (bool atEnd : { false, true })
			{
				SCOPED_TRACE("index " + std::to_string(index) + (first ? " first" : " after a tag") + (atEnd ? " at the end" : ""));
				PackageFixture fixture;
				ThingClass thing;
				UObject* object = thing.NewObject("Thing1");
				Bytes bytes;
				if (!first)
				{
					Append(bytes, { fixture.Name("Count"), 0x22 });
					AppendInt32(bytes, 1);
				}
				compact(bytes, index);
				// At the end, the bytes of the index are the last ones. The error must still name
				// the index, not the missing type byte.
				if (!atEnd)
				{
					Append(bytes, { 0x22 });
					AppendInt32(bytes, 1);
					Append(bytes, { 0 });
				}
				// The count in the message is taken after the bytes are built: 1 when the bad
				// index comes first, and 2 when Count was added before it.
				std::string expected = "Name index out of bounds!: TestPackage (index " + std::to_string(index) + ", " +
					std::to_string(fixture.package->names.Count) + " names)";
				auto stream = fixture.Stream(bytes);
				EXPECT_EQ(qetest::ErrorMessage([&] { object->PropertyData.LoadTagged(stream.get()); }), expected);
			}
		}
	}
}

TEST(TaggedList, CommentTextOfConversationCommentsIsSkippedSilently)
{
	PackageFixture fixture;
	UClass* cls = GC::New<UClass>(NameString("ConEventComment"), nullptr, 0);
	// The property is a string as in ThingClass, whose tags have kind 13, while the tag below has
	// kind 7. Name and class match, but the value does not fit the property.
	UStrProperty* text = GC::New<UStrProperty>(NameString("commentText"), nullptr, 0);
	cls->Properties.Add(text);
	cls->Alignment = 8;
	cls->StructSize = sizeof(std::string);
	cls->PropertyData.Init(cls);
	PropertyDataBlock block;
	block.Init(cls);

	Bytes bytes;
	// 0x57 has size code 5, so the size byte 3 tells how many bytes to pass over.
	Append(bytes, { fixture.Name("CommentText"), 0x57, 0x03, 'a', 'b', 0 });
	Append(bytes, { fixture.Name("Unknown"), 0x57, 0x03, 'c', 'd', 0 });
	Append(bytes, { 0 });
	auto stream = fixture.Stream(bytes);
	std::vector<std::string> lines = LoggedDuring([&] { block.LoadTagged(stream.get()); });

	EXPECT_TRUE(stream->IsEnd());
	// The second tag has the same form and is logged, so the silence belongs to that one name and
	// not to string tags of this class.
	EXPECT_EQ(lines, std::vector<std::string>{ "Skipping unknown property Unknown" });
	EXPECT_EQ(*static_cast<std::string*>(block.Data), "");
}

TEST(TaggedList, ListOfOnlyNoneLeavesTheBlockAsInitMadeIt)
{
	PackageFixture fixture;
	ThingClass thing;
	PropertyDataBlock loaded;
	loaded.Init(thing.cls);
	PropertyDataBlock fresh;
	fresh.Init(thing.cls);

	auto stream = fixture.Stream({ 0 });
	loaded.LoadTagged(stream.get());

	EXPECT_TRUE(stream->IsEnd());
	// The native properties are compared too: LoadTagged by itself sets no class, name or flags,
	// which is the work of UObject::Load.
	EXPECT_TRUE(thing.SameValues(loaded, fresh, true));
	// These blocks belong to no object, so the test ends their values by hand, the std::string of
	// Title among them.
	for (UProperty* property : thing.cls->Properties)
		property->DestroyValues(ThingClass::Value(loaded, property));
	for (UProperty* property : thing.cls->Properties)
		property->DestroyValues(ThingClass::Value(fresh, property));
}

TEST(TaggedList, BadTagsEndInAnError)
{
	struct Case
	{
		const char* what;
		const char* name;
		std::initializer_list<int> rest;
		const char* error;
	};
	// Count has a single element, so index 1 is already past it. C0 02 00 00 is 131072, beyond the
	// 65537 elements of Values. The unknown value claims 9 bytes where 3 are left.
	const Case cases[] = {
		{ "array index equal to the array dimension", "Count", { 0xA2, 0x01, 1, 0, 0, 0 }, "Array property is out of bounds!" },
		{ "array index far beyond it", "Values", { 0xA2, 0xC0, 0x02, 0x00, 0x00, 1, 0, 0, 0 }, "Array property is out of bounds!" },
		// A size of -6 would skip back to the start of the tag and read it again forever.
		{ "negative size of an unknown value", "Missing", { 0x72, 0xFA, 0xFF, 0xFF, 0xFF }, "Unexpected end of file" },
		{ "negative size of a known value", "Count", { 0x72, 0xFC, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0 }, "Unexpected end of file" },
		{ "unknown value larger than the data", "Missing", { 0x52, 0x09, 1, 2, 3 }, "ObjectStream::Skip: Unexpected end of file in TestPackage" },
		{ "list without its None", "Count", { 0x22, 1, 0, 0, 0 }, "Unexpected end of file" },
		{ "tag cut inside its array index", "Values", { 0xA2, 0xC0, 0x01 }, "Unexpected end of file" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		ThingClass thing;
		UObject* object = thing.NewObject("Thing1");

		Bytes bytes;
		Append(bytes, { fixture.Name(c.name) });
		Append(bytes, c.rest);
		auto stream = fixture.Stream(bytes);

		std::string error = ErrorText([&] { object->PropertyData.LoadTagged(stream.get()); });
		// Compares the beginning of the text, since an error may go on with details such as the
		// element and the property.
		EXPECT_TRUE(StartsWith(error, c.error)) << error;
	}
}

TEST(TaggedList, ObjectLoadInitialisesTheBlockAndSetsClassNameAndFlags)
{
	PackageFixture fixture;
	ThingClass thing;
	// Made without NewObject, which would already build the property block. The test needs it
	// missing, so that Load has to create it.
	UObject* object = GC::New<UObject>(NameString("Loaded"), thing.cls, 0x00080004);
	ASSERT_EQ(object->PropertyData.Data, nullptr);

	Bytes bytes;
	// The four bytes from 9 on are the value, and the last 0 ends the list.
	Append(bytes, { fixture.Name("Count"), 0x22, 9, 0, 0, 0, 0 });
	auto stream = fixture.Stream(bytes);
	object->Load(stream.get());

	EXPECT_EQ(object->PropertyData.Struct, thing.cls);
	EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.count), 9);
	// The list does not mention bA, so true shows that Load filled the block from the class
	// defaults before it read the tags.
	EXPECT_TRUE(thing.Bool(object->PropertyData, thing.a)); // from the class defaults
	EXPECT_EQ(*static_cast<UClass**>(ThingClass::Value(object->PropertyData, thing.classRef)), thing.cls);
	EXPECT_EQ(ThingClass::Name(object->PropertyData, thing.name), NameString("Loaded"));
	EXPECT_EQ(ThingClass::Int(object->PropertyData, thing.flags), 0x00080004);
}

TEST(TaggedList, ObjectLoadSetsTheFirstIdentityPropertyOfEachNameWhereverItLies)
{
	// The identity properties anywhere in the layout, "Name" twice, or one of
	// them missing.
	struct Case
	{
		const char* what;
		std::vector<const char*> layout;
		const char* error;
	};
	const Case cases[] = {
		{ "after other properties, with a second Name", { "Count", "ObjectFlags", "Name", "Class", "Name" }, nullptr },
		{ "in the usual order", { "Class", "Name", "ObjectFlags", "Count" }, nullptr },
		{ "without Name", { "Class", "Count", "ObjectFlags" }, "Object Property 'Loaded.Name' not found" },
		{ "without Class", { "Name", "ObjectFlags" }, "Object Property 'Loaded.Class' not found" },
		{ "without ObjectFlags", { "Name", "Class" }, "Object Property 'Loaded.ObjectFlags' not found" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		UClass* cls = GC::New<UClass>(NameString("Identity"), nullptr, 0);
		std::vector<UProperty*> properties;
		uint64_t offset = 0;
		for (const char* name : c.layout)
		{
			UProperty* property = nullptr;
			if (std::string(name) == "Class")
				property = GC::New<UPointerProperty>(NameString(name), nullptr, 0);
			else if (std::string(name) == "Name")
				property = GC::New<UNameProperty>(NameString(name), nullptr, 0);
			else
				property = GC::New<UIntProperty>(NameString(name), nullptr, 0);
			property->DataOffset = offset;
			// Eight bytes for each property, whatever its kind, keep the pointers aligned.
			offset += 8;
			cls->Properties.Add(property);
			properties.push_back(property);
		}
		cls->Alignment = 8;
		cls->StructSize = offset;
		cls->PropertyData.Init(cls);

		UObject* object = GC::New<UObject>(NameString("Loaded"), cls, 0x00080004);
		auto stream = fixture.Stream({ 0 });
		std::string error = qetest::ErrorMessage([&] { object->Load(stream.get()); });
		// Finds a value by the property's place in the layout and not by its name, because one
		// case has two properties called Name.
		auto value = [&](size_t i) { return static_cast<uint8_t*>(object->PropertyData.Data) + properties[i]->DataOffset; };
		if (c.error)
		{
			EXPECT_EQ(error, c.error);
			// What comes before the missing one in the order Class, Name, flags is set.
			for (size_t i = 0; i < properties.size(); i++)
			{
				// In the layout without Class no property matches, and the loop checks nothing.
				if (properties[i]->Name == NameString("Class"))
				{
					EXPECT_EQ(*reinterpret_cast<UClass**>(value(i)), cls);
				}
			}
			continue;
		}
		ASSERT_EQ(error, "(no error)");
		// The first Name property takes the object's name. A later one must keep the empty
		// default, and this flag tells the two apart.
		bool nameSeen = false;
		for (size_t i = 0; i < properties.size(); i++)
		{
			SCOPED_TRACE(c.layout[i]);
			const NameString& name = properties[i]->Name;
			if (name == NameString("Class"))
			{
				EXPECT_EQ(*reinterpret_cast<UClass**>(value(i)), cls);
			}
			else if (name == NameString("Name"))
			{
				EXPECT_EQ(*reinterpret_cast<NameString*>(value(i)), nameSeen ? NameString() : NameString("Loaded"));
				nameSeen = true;
			}
			else if (name == NameString("ObjectFlags"))
			{
				EXPECT_EQ(*reinterpret_cast<int32_t*>(value(i)), 0x00080004);
			}
			else
			{
				EXPECT_EQ(*reinterpret_cast<int32_t*>(value(i)), 0);
			}
		}
	}
}

/////////////////////////////////////////////////////////////////////////////
// Saving

TEST(TaggedList, ObjectEqualToItsDefaultsSavesOnlyNone)
{
	PackageFixture fixture;
	ThingClass thing;
	UObject* object = thing.NewObject("Thing1");
	// Count 7 and bA true are not zero, yet they are left out: a value is compared with the class
	// default, not with zero.
	EXPECT_EQ(fixture.SaveObject(object), Bytes{ 0 });
}

TEST(TaggedList, SaveThenLoadGivesBackEveryValue)
{
	PackageFixture fixture;
	ThingClass thing;
	UObject* saved = thing.NewObject("Saved");
	PropertyDataBlock& block = saved->PropertyData;
	ThingClass::Int(block, thing.count) = 0; // differs from the class default 7
	ThingClass::Float(block, thing.speed) = -1.5f;
	thing.a->SetBool(ThingClass::Value(block, thing.a), false);
	thing.b->SetBool(ThingClass::Value(block, thing.b), true);
	*static_cast<uint8_t*>(ThingClass::Value(block, thing.level)) = 200;
	ThingClass::Name(block, thing.tag) = NameString("Hello");
	ThingClass::Str(block, thing.title) = "A title";
	// These are the edges of the array index forms: 127 and 128 between one and two bytes, 16383
	// and 16384 between two and four, and 65536 as the last element. Each holds its index plus
	// one, so a shifted element shows.
	for (int i : { 1, 127, 128, 200, 16383, 16384, 20000, 65536 })
		ThingClass::Int(block, thing.values, i) = i + 1;

	// The writer is made here and not by SaveObject, because its name table is needed after the
	// save.
	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	Bytes bytes = fixture.Save(writer, [&](ObjectStreamWriter& stream) { saved->Save(&stream); });

	// The loading package knows the names that the save wrote.
	fixture.package->names = writer.names;
	UObject* loaded = GC::New<UObject>(NameString("Loaded"), thing.cls, 0);
	auto stream = fixture.Stream(bytes);
	loaded->Load(stream.get());

	EXPECT_TRUE(stream->IsEnd());
	// Native values are left out, since the objects are called Saved and Loaded and have different
	// flags.
	EXPECT_TRUE(thing.SameValues(loaded->PropertyData, saved->PropertyData, false));
	// A zero has to be written when the class default is 7; had it been dropped, 7 would come back
	// here.
	EXPECT_EQ(ThingClass::Int(loaded->PropertyData, thing.count), 0);
	EXPECT_EQ(ThingClass::Str(loaded->PropertyData, thing.title), "A title");
	EXPECT_EQ(ThingClass::Int(loaded->PropertyData, thing.values, 65536), 65537);
}

TEST(TaggedList, NativeAndTransientPropertiesAreNotSaved)
{
	PackageFixture fixture;
	ThingClass thing;
	// Set before the object is changed and saved. Count and ObjectFlags both get values that
	// differ from their defaults, so it is their property flags alone that keep them out of the
	// list.
	thing.count->PropertyFlags = PropertyFlag::Transient;
	UObject* object = thing.NewObject("Thing1");
	ThingClass::Int(object->PropertyData, thing.count) = 100;
	ThingClass::Int(object->PropertyData, thing.flags) = 100;

	EXPECT_EQ(fixture.SaveObject(object), Bytes{ 0 });
}

/////////////////////////////////////////////////////////////////////////////
// State-frame record

namespace
{
	// A class without properties, a state, and state code with a parsed
	// statement map, all exports of the fixture package.
	class StateFixture : public PackageFixture
	{
	public:
		StateFixture()
		{
			cls = GC::New<UClass>(NameString("Mover"), nullptr, 0);
			cls->PropertyData.Init(cls);
			state = GC::New<UState>(NameString("Walking"), nullptr, 0);
			code = GC::New<UFunction>(NameString("WalkingCode"), nullptr, 0);
			auto bytecode = std::make_shared<Bytecode>();
			// Pairs of a code offset and a statement index. Offsets 10 and 31 share statement 1,
			// so a save has to choose between them. Offset 40 has -1: an expression inside a
			// statement, where code cannot resume.
			for (auto [offset, statement] : { std::pair{ 4, 0 }, { 10, 1 }, { 25, 2 }, { 31, 1 }, { 40, -1 } })
			{
				Expression* node = ExpressionArena::Get().New<NothingExpression>();
				node->StatementIndex = statement;
				bytecode->OffsetMap[uint16_t(offset)] = node;
			}
			code->Bytecode = bytecode;
			// The order sets the references that the tests rely on: the state is export 1, the
			// code 2 and the rock 3.
			stateRef = Export(state);
			codeRef = Export(code);
			rock = GC::New<UObject>(NameString("Rock"), nullptr, 0);
			rockRef = Export(rock);
			// Ties native index 501 to latent action 5. A file stores the native index and a frame
			// holds the action, so a load turns 501 into 5 and a save turns 5 into 501.
			NativeFunctions::RegisterLatentAction(501, 5);
		}

		UObject* NewMover()
		{
			// The HasStateFrame flag makes the object's data begin with a state-frame record,
			// before the property list.
			UObject* object = GC::New<UObject>(NameString("Mover1"), cls, ObjectFlag::HasStateFrame);
			Export(object);
			return object;
		}

		// The record, then an empty property list.
		Bytes Record(int function, int stateRef, uint64_t eventBits, int32_t latent, std::initializer_list<int> codeOffset)
		{
			Bytes bytes;
			// Both references are small enough to be whole compact indices in one byte.
			Append(bytes, { function, stateRef });
			AppendUInt64(bytes, eventBits);
			AppendInt32(bytes, latent);
			// May be empty: a record whose function reference is 0 has no code offset, and the
			// property list follows at once.
			Append(bytes, codeOffset);
			Append(bytes, { 0 });
			return bytes;
		}

		void Load(UObject* object, const Bytes& bytes)
		{
			auto stream = Stream(bytes);
			object->Load(stream.get());
			// Checked for each record loaded, so a field that is read too long or left unread
			// fails the test even when the frame looks right.
			EXPECT_TRUE(stream->IsEnd());
		}

		UClass* cls = nullptr;
		UState* state = nullptr;
		UFunction* code = nullptr;
		UObject* rock = nullptr;
		uint8_t stateRef = 0;
		uint8_t codeRef = 0;
		uint8_t rockRef = 0;
	};

	constexpr uint64_t AllEvents = ~uint64_t(0);
}

TEST(StateFrame, NotStartedStateCodeLoadsHaltedAtItsStartAndSavesBackAsNotStarted)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();
	// The code offset 0x81 is the compact form of -1: the sign bit and the magnitude 1. It marks
	// state code that has not started.
	fixture.Load(object, fixture.Record(fixture.stateRef, fixture.stateRef, AllEvents, 0, { 0x81 }));

	ASSERT_TRUE(object->StateFrame);
	EXPECT_EQ(object->StateFrame->Func, fixture.state);
	EXPECT_EQ(object->StateFrame->StateFunc, fixture.state);
	EXPECT_EQ(object->StateFrame->NextStatement, 0);
	// Latent action 1 is the halted state. The record's own latent index was 0, so the 1 comes
	// from the offset -1.
	EXPECT_EQ(object->StateFrame->LatentAction, 1);
	EXPECT_EQ(object->StateFrame->IsState, 1);
	EXPECT_EQ(object->GetStateName(), NameString("Walking"));
	EXPECT_TRUE(object->DisabledEvents.empty());

	// Saved: the state twice, all events, latent action 0 and code offset -1.
	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	Bytes bytes = fixture.Save(writer, [&](ObjectStreamWriter& stream) { object->Save(&stream); });
	Bytes expected{ 1, 1 };
	AppendUInt64(expected, AllEvents);
	AppendInt32(expected, 0);
	Append(expected, { 0x81, 0 });
	EXPECT_EQ(bytes, expected);
	// The state is named twice in the record but added to the writer once, which is why both
	// references are 1.
	ASSERT_EQ(writer.objects.Count, 1u);
	EXPECT_EQ(writer.objects[0], fixture.state);
}

TEST(StateFrame, StartedCodeResumesAtTheStatementOfItsOffset)
{
	struct Case
	{
		const char* what;
		const char* game;
		// Compact bytes of the offset. 59 80 08 gives 25 from the first byte, nothing from the
		// second and 8 << 13 = 65536 from the third. The sum is 65561, whose low 16 bits are 25
		// again.
		std::initializer_list<int> codeOffset;
		int32_t latentIndex;
		int64_t statement; // -1: no frame
		int32_t latentAction;
		// True where the frame keeps the state from the record as its StateFunc; otherwise
		// StateFunc is the function itself.
		bool savedState;
		std::vector<std::string> logged;
	};
	const std::string outOfBounds = "UObject::Load encountered out of bounds latent action index";
	const std::string noStatement = "UObject::Load could not find statement index";
	const Case cases[] = {
		{ "offset 25 waiting in native 501", "UnrealTournament", { 25 }, 501, 2, 5, false, {} },
		{ "only the low 16 bits of the offset count", "UnrealTournament", { 0x59, 0x80, 0x08 }, 501, 2, 5, false, {} },
		{ "second title keeps the saved state", "Game", { 25 }, 501, 2, 5, true, {} },
		{ "not waiting", "UnrealTournament", { 10 }, 0, 1, 0, false, {} },
		{ "latent index beyond the table", "UnrealTournament", { 25 }, 99999, 2, 0, false, { outOfBounds } },
		{ "negative latent index", "UnrealTournament", { 25 }, -1, 2, 0, false, { outOfBounds } },
		{ "offset of a nested expression", "UnrealTournament", { 40 }, 501, -1, 0, false, { noStatement } },
		{ "offset of no expression", "UnrealTournament", { 7 }, 501, -1, 0, false, { noStatement } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		StateFixture fixture;
		// The running game decides which StateFunc the load gives the frame, so it is set before
		// the load and for this case alone.
		RunningGameScope game(c.game);
		UObject* object = fixture.NewMover();
		Bytes bytes = fixture.Record(fixture.codeRef, fixture.stateRef, AllEvents, c.latentIndex, c.codeOffset);

		std::vector<std::string> lines = LoggedDuring([&] { fixture.Load(object, bytes); });

		EXPECT_EQ(lines, c.logged);
		if (c.statement < 0)
		{
			// Without a statement to resume at, no frame is made, though the record itself is read
			// to its end.
			EXPECT_FALSE(object->StateFrame);
			continue;
		}
		ASSERT_TRUE(object->StateFrame);
		EXPECT_EQ(object->StateFrame->Func, fixture.code);
		EXPECT_EQ(object->StateFrame->StateFunc, c.savedState ? static_cast<UStruct*>(fixture.state) : fixture.code);
		EXPECT_EQ(object->StateFrame->NextStatement, c.statement);
		EXPECT_EQ(object->StateFrame->LatentAction, c.latentAction);
		EXPECT_EQ(object->StateFrame->IsState, 1);
	}
}

// A stored frame whose code is a native's (its locals native values, not a
// block the code could write) is refused with the script error.
TEST(StateFrame, CodeWhoseLocalsAreNativeValuesIsRefused)
{
	StateFixture fixture;
	fixture.code->FunctionFlags = FunctionFlag::Native;
	// Set together with the native flag: the load must refuse this code before a frame is built on
	// it.
	fixture.code->NativeArgs = true;
	UObject* object = fixture.NewMover();
	auto stream = fixture.Stream(fixture.Record(fixture.codeRef, fixture.stateRef, AllEvents, 0, { 10 }));

	std::string error = ErrorText([&] { object->Load(stream.get()); });
	EXPECT_NE(error.find("Script function WalkingCode has native values in place of script locals"), std::string::npos) << error;
	// The error leaves the object without a frame, not with a half-made one.
	EXPECT_FALSE(object->StateFrame);
}

TEST(StateFrame, SaveWritesTheFirstOffsetOfTheStatementAndTheNativeOfTheLatentAction)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();
	// The frame stands at statement 1 of the code and belongs to the state, so the record has to
	// name two different objects.
	object->StateFrame = std::make_shared<Frame>(object, fixture.code, 1, true, fixture.state);
	object->StateFrame->SetLatentAction(5);

	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	Bytes bytes = fixture.Save(writer, [&](ObjectStreamWriter& stream) { object->Save(&stream); });

	// The code is export 1 and the state export 2 of the written package.
	Bytes expected{ 1, 2 };
	AppendUInt64(expected, AllEvents);
	AppendInt32(expected, 501);
	// Statement 1 begins at offset 10 and appears again at 31, and the smaller offset is written.
	// The 0 after it ends the property list.
	Append(expected, { 10, 0 });
	EXPECT_EQ(bytes, expected);
}

TEST(StateFrame, ObjectWithoutFrameSavesAnEmptyRecord)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();

	PackageWriter writer(fixture.package);
	writer.GetNameIndex(NameString());
	Bytes bytes = fixture.Save(writer, [&](ObjectStreamWriter& stream) { object->Save(&stream); });

	// With no function there is no code offset, so the record is the two references, the event
	// bits and the latent index. The last byte is the list's end. The event bits are all set,
	// meaning that no event is disabled.
	Bytes expected{ 0, 0 };
	AppendUInt64(expected, AllEvents);
	AppendInt32(expected, 0);
	Append(expected, { 0 });
	EXPECT_EQ(bytes, expected);
}

TEST(StateFrame, StateWithoutFunctionIsLoggedAndReadsNoCodeOffset)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();
	// The byte after the latent index is the end of the property list. If a code offset were read
	// here, it would use up that byte and the list would have no end.
	Bytes bytes = fixture.Record(0, fixture.stateRef, AllEvents, 0, {});

	std::vector<std::string> lines = LoggedDuring([&] { fixture.Load(object, bytes); });

	EXPECT_EQ(lines, std::vector<std::string>{ "UObject::Load encountered object with a state object but no function" });
	EXPECT_FALSE(object->StateFrame);
}

TEST(StateFrame, FunctionWithoutStateReadsTheOffsetAndMakesNoFrame)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();
	// A function reference alone is enough for the code offset to be in the data. Left unread, the
	// 25 would be taken for the first tag's name.
	std::vector<std::string> lines = LoggedDuring([&] { fixture.Load(object, fixture.Record(fixture.codeRef, 0, AllEvents, 0, { 25 })); });
	EXPECT_TRUE(lines.empty());
	EXPECT_FALSE(object->StateFrame);
}

TEST(StateFrame, ClearEventBitsDisableTheirEventsInTheLoadedState)
{
	struct Case
	{
		const char* what;
		uint64_t bits;
		std::set<NameString> disabled;
	};
	// A clear bit disables its event, and bits 0, 36 and 63 belong to Spawned, Tick and All. A
	// record with no bit set is the exception: it disables nothing instead of everything.
	const Case cases[] = {
		{ "all bits zero disable nothing", 0, {} },
		{ "all bits set disable nothing", AllEvents, {} },
		{ "bit 0 clear disables Spawned", AllEvents & ~uint64_t(1), { NameString("Spawned") } },
		{ "bits 36 and 63 clear", AllEvents & ~(uint64_t(1) << 36) & ~(uint64_t(1) << 63), { NameString("Tick"), NameString("All") } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		StateFixture fixture;
		UObject* object = fixture.NewMover();
		fixture.Load(object, fixture.Record(fixture.stateRef, fixture.stateRef, c.bits, 0, { 0x81 }));

		if (c.disabled.empty())
		{
			EXPECT_TRUE(object->DisabledEvents.empty());
			continue;
		}
		// Disabled events are kept by the name of the state they belong to, and one state was
		// loaded.
		ASSERT_EQ(object->DisabledEvents.size(), 1u);
		EXPECT_EQ(object->DisabledEvents.begin()->first, NameString("Walking"));
		EXPECT_EQ(object->DisabledEvents.begin()->second, c.disabled);

		// Saved again, the same bits come back.
		PackageWriter writer(fixture.package);
		writer.GetNameIndex(NameString());
		Bytes bytes = fixture.Save(writer, [&](ObjectStreamWriter& stream) { object->Save(&stream); });
		ASSERT_GE(bytes.size(), 10u);
		uint64_t saved = 0;
		// The event bits come after the two references of one byte each.
		std::memcpy(&saved, bytes.data() + 2, 8);
		EXPECT_EQ(saved, c.bits);
	}
}

TEST(StateFrame, ReferencesOfTheWrongKindRaiseTheCastError)
{
	StateFixture fixture;
	UObject* object = fixture.NewMover();
	// The rock is a plain object, so it already fails as the function, before the state reference
	// matters.
	std::string error = ErrorText([&] { fixture.Load(object, fixture.Record(fixture.rockRef, 0, AllEvents, 0, { 0 })); });
	EXPECT_TRUE(StartsWith(error, "Could not cast object Rock (class None) to class UStruct")) << error;

	// The function reference is valid here and passes its cast. The same object then fails as the
	// state, because a function is not a state.
	error = ErrorText([&] { fixture.Load(object, fixture.Record(fixture.codeRef, fixture.codeRef, AllEvents, 0, { 0 })); });
	EXPECT_TRUE(StartsWith(error, "Could not cast object WalkingCode (class None) to class UState")) << error;
}

TEST(StateFrame, HaltedFrameOfTheHarryPotterTitlesStaysHalted)
{
	struct Case
	{
		const char* game;
		int32_t expected;
	};
	// The game name is matched with its case: "HP" keeps the halt, while "hp" behaves like the
	// other games.
	for (const Case& c : { Case{ "HP", 1 }, Case{ "Game", 1 }, Case{ "hp", 3 }, Case{ "UnrealTournament", 3 } })
	{
		SCOPED_TRACE(c.game);
		RunningGameScope game(c.game);
		Frame frame(nullptr, nullptr, 0, true, nullptr);
		frame.SetLatentAction(1);
		// Tries to replace the halt with another latent action. Where the halt holds, the action
		// stays 1; elsewhere it becomes 3.
		frame.SetLatentAction(3);
		EXPECT_EQ(frame.LatentAction, c.expected);
		// Halting works from either value, so the frame ends at 1 in each game.
		frame.SetLatentAction(1);
		EXPECT_EQ(frame.LatentAction, 1);
	}
}
