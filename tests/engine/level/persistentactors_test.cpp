// The second story title's persistent-actor files on a class laid out by
// hand: the property block byte for byte, its size codes and element
// indices, the reader's refusals and what the writer vouches for.

#include "core/logger.h"
#include "level/persistentactors.h"
#include "level/actor.h"
#include "package/objectproperties.h"
#include "package/scriptarray.h"

#include "logcapture.h"
#include "memorygrowth.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;
	using objtest::Bytes;

	template<typename P>
	P* AddProperty(UStruct* layout, const char* name, uint64_t offset, uint32_t flags = 0, int dimension = 1)
	{
		P* property = GC::New<P>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->PropertyFlags = flags;
		property->ArrayDimension = dimension;
		layout->Properties.Add(property);
		return property;
	}

	// The file's String: byte length, UTF-16LE units, a zero unit (ASCII here).
	void AppendString(Bytes& bytes, const std::string& text)
	{
		objtest::AppendRaw<int32_t>(bytes, int32_t(text.size() * 2 + 2));
		for (char c : text)
			objtest::Append(bytes, { static_cast<uint8_t>(c), 0 });
		objtest::Append(bytes, { 0, 0 });
	}

	// Pkg.Keeper: one property per tag type and the ones never written.
	//   @0 bLit bool, @4 Shade byte, @8 Count int, @12 Speed float,
	//   @16 Target object, @24 Label name, @32 Title string,
	//   @64 Items array of bytes, @96 Spot Vector struct, @108 Marks int[2],
	//   @116 Hidden int (transient), @120 Raw pointer, @128 the identity
	//   (native), @152 Spots array of Vector structs.
	class KeeperClass : public objtest::PackageFixture
	{
	public:
		KeeperClass()
		{
			pkg = OpenPackage("Pkg");
			manager.RegisterNativeClass<UObject>(NameString("Core"), NameString("Object"), NameString());
			UClass* base = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			base->StructSize = 0;
			base->Alignment = 8;

			vector = GC::New<UStruct>(NameString("Vector"), nullptr, ObjectFlags(0));
			AddProperty<UFloatProperty>(vector, "X", 0);
			AddProperty<UFloatProperty>(vector, "Y", 4);
			AddProperty<UFloatProperty>(vector, "Z", 8);
			vector->StructSize = 12;
			vector->Alignment = 4;

			keeper = GC::New<UClass>(NameString("Keeper"), base, ObjectFlags(0));
			AddProperty<UBoolProperty>(keeper, "bLit", 0);
			AddProperty<UByteProperty>(keeper, "Shade", 4);
			AddProperty<UIntProperty>(keeper, "Count", 8);
			AddProperty<UFloatProperty>(keeper, "Speed", 12);
			AddProperty<UObjectProperty>(keeper, "Target", 16);
			AddProperty<UNameProperty>(keeper, "Label", 24);
			AddProperty<UStrProperty>(keeper, "Title", 32);
			auto* items = AddProperty<UArrayProperty>(keeper, "Items", 64);
			items->Inner = GC::New<UByteProperty>(NameString("Items"), nullptr, ObjectFlags(0));
			auto* spot = AddProperty<UStructProperty>(keeper, "Spot", 96);
			spot->Struct = vector;
			AddProperty<UIntProperty>(keeper, "Marks", 108, 0, 2);
			AddProperty<UIntProperty>(keeper, "Hidden", 116, PropertyFlag::Transient);
			AddProperty<UPointerProperty>(keeper, "Raw", 120);
			AddProperty<UPointerProperty>(keeper, "Class", 128, PropertyFlag::Native);
			AddProperty<UNameProperty>(keeper, "Name", 136, PropertyFlag::Native);
			AddProperty<UIntProperty>(keeper, "ObjectFlags", 144, PropertyFlag::Native);
			auto* spots = AddProperty<UArrayProperty>(keeper, "Spots", 152);
			auto* inner = GC::New<UStructProperty>(NameString("Spots"), nullptr, ObjectFlags(0));
			inner->Struct = vector;
			spots->Inner = inner;
			keeper->StructSize = 184;
			keeper->Alignment = 8;
			keeper->PropertyData.Init(keeper);
			ExportTo(pkg, keeper);
		}

		UActor* NewKeeper(const char* name)
		{
			UActor* object = GC::New<UActor>(NameString(name), keeper, ObjectFlags(0));
			object->PropertyData.Init(keeper);
			object->Package = pkg;
			return object;
		}

		template<typename T>
		static T& At(UObject* object, uint64_t offset)
		{
			return *reinterpret_cast<T*>(static_cast<uint8_t*>(object->PropertyData.Data) + offset);
		}

		static void Fill(UObject* object)
		{
			object->SetBoolPropertyByName(NameString("bLit"), true);
			At<uint8_t>(object, 4) = 7;
			At<int32_t>(object, 8) = -2;
			At<float>(object, 12) = 1.5f;
			At<NameString>(object, 24) = NameString("Gate");
			At<std::string>(object, 32) = "H\xC3\xA9llo";
			ScriptArray& items = At<ScriptArray>(object, 64);
			items.SetSize(2);
			*static_cast<uint8_t*>(items.Element(0)) = 5;
			*static_cast<uint8_t*>(items.Element(1)) = 6;
			At<float>(object, 96) = 1.0f;
			At<float>(object, 100) = 2.0f;
			At<float>(object, 104) = 3.0f;
			At<int32_t>(object, 108) = 10;
			At<int32_t>(object, 112) = 20;
			At<int32_t>(object, 116) = 99;
			ScriptArray& spots = At<ScriptArray>(object, 152);
			spots.SetSize(2);
			for (int i = 0; i < 6; i++)
				static_cast<float*>(spots.Element(uint64_t(i / 3)))[i % 3] = float(4 + i);
		}

		static Bytes Block(UObject* object)
		{
			PersistentActorWriter writer;
			writer.WriteProperties(object);
			return writer.Bytes;
		}

		Package* pkg = nullptr;
		UStruct* vector = nullptr;
		UClass* keeper = nullptr;
	};

	// The block of a filled Keeper, built from the file's tables.
	Bytes FilledBlock()
	{
		Bytes b;
		AppendString(b, "bLit");
		objtest::Append(b, { 0x83 | 0x50, 0 }); // bool true, size code 5, size 0
		AppendString(b, "Shade");
		objtest::Append(b, { 0x01, 7 });
		AppendString(b, "Count");
		objtest::Append(b, { 0x22 });
		objtest::AppendRaw<int32_t>(b, -2);
		AppendString(b, "Speed");
		objtest::Append(b, { 0x24 });
		objtest::AppendRaw<float>(b, 1.5f);
		AppendString(b, "Target");
		objtest::Append(b, { 0x55, 0 });
		AppendString(b, "Label");
		objtest::Append(b, { 0x56, 14 });
		AppendString(b, "Gate");
		AppendString(b, "Title");
		objtest::Append(b, { 0x5D, 7, 6, 'H', 0xE9, 'l', 'l', 'o', 0 });
		AppendString(b, "Items");
		objtest::Append(b, { 0x59, 3, 2, 5, 6 });
		AppendString(b, "Spot");
		objtest::Append(b, { 0x3A });
		AppendString(b, "Vector");
		objtest::AppendRaw<float>(b, 1.0f);
		objtest::AppendRaw<float>(b, 2.0f);
		objtest::AppendRaw<float>(b, 3.0f);
		AppendString(b, "Marks");
		objtest::Append(b, { 0x22 });
		objtest::AppendRaw<int32_t>(b, 10);
		AppendString(b, "Marks");
		objtest::Append(b, { 0xA2, 1 });
		objtest::AppendRaw<int32_t>(b, 20);
		AppendString(b, "Spots");
		objtest::Append(b, { 0x59, 25, 2 });
		for (int i = 0; i < 6; i++)
			objtest::AppendRaw<float>(b, float(4 + i));
		AppendString(b, "None");
		return b;
	}

	bool Holds(const Bytes& bytes, const Bytes& part)
	{
		return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
	}

	bool ReadBlock(const Bytes& bytes, UObject* object)
	{
		PersistentActorReader reader(bytes, 0);
		return reader.ReadProperties(object);
	}
}

TEST(PersistentActorFile, WritesTheBlockByteForByteAndReadsItBack)
{
	KeeperClass classes;
	UActor* source = classes.NewKeeper("Keeper0");
	KeeperClass::Fill(source);
	const Bytes block = KeeperClass::Block(source);
	EXPECT_EQ(block, FilledBlock());

	// Every stored value comes back; the reference and the transient value
	// are left as they were.
	UActor* target = classes.NewKeeper("Keeper1");
	KeeperClass::At<UObject*>(target, 16) = target;
	KeeperClass::At<int32_t>(target, 116) = 5;
	ASSERT_TRUE(ReadBlock(block, target));
	EXPECT_TRUE(target->GetBoolPropertyByName(NameString("bLit")));
	EXPECT_EQ(KeeperClass::At<uint8_t>(target, 4), 7);
	EXPECT_EQ(KeeperClass::At<int32_t>(target, 8), -2);
	EXPECT_EQ(KeeperClass::At<float>(target, 12), 1.5f);
	EXPECT_EQ(KeeperClass::At<UObject*>(target, 16), target);
	EXPECT_EQ(KeeperClass::At<NameString>(target, 24).ToString(), "Gate");
	EXPECT_EQ(KeeperClass::At<std::string>(target, 32), "H\xC3\xA9llo");
	const ScriptArray& items = KeeperClass::At<ScriptArray>(target, 64);
	ASSERT_EQ(items.Count, 2u);
	EXPECT_EQ(*static_cast<uint8_t*>(items.Element(1)), 6);
	EXPECT_EQ(KeeperClass::At<float>(target, 104), 3.0f);
	EXPECT_EQ(KeeperClass::At<int32_t>(target, 112), 20);
	EXPECT_EQ(KeeperClass::At<int32_t>(target, 116), 5);
	const ScriptArray& spots = KeeperClass::At<ScriptArray>(target, 152);
	ASSERT_EQ(spots.Count, 2u);
	EXPECT_EQ(static_cast<float*>(spots.Element(1))[2], 9.0f);

	// A text beyond Latin-1 (and beyond the 16-bit plane) goes as UTF-16 units.
	KeeperClass::At<std::string>(source, 32) = "\xE2\x82\xAC\xF0\x9F\x98\x80";
	const Bytes wide = KeeperClass::Block(source);
	Bytes title;
	AppendString(title, "Title");
	objtest::Append(title, { 0x5D, 9, 0x84, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0, 0 });
	EXPECT_TRUE(Holds(wide, title));
	ASSERT_TRUE(ReadBlock(wide, target));
	EXPECT_EQ(KeeperClass::At<std::string>(target, 32), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(PersistentActorFile, SizeCodesAndElementIndices)
{
	KeeperClass classes;
	UActor* keeper = classes.NewKeeper("Keeper0");
	struct SizeCase
	{
		const char* property;
		size_t textLength; // Title's length, or Items' count
		int32_t size;
		Bytes field; // info byte and size field
	};
	const SizeCase cases[] = {
		{ "Title", 0, 1, { 0x0D } },
		{ "Items", 1, 2, { 0x19 } },
		{ "Title", 2, 4, { 0x2D } },
		{ "Title", 10, 12, { 0x3D } },
		{ "Title", 14, 16, { 0x4D } },
		{ "Target", 0, 0, { 0x55, 0 } },
		{ "Title", 252, 255, { 0x5D, 0xFF } },
		{ "Title", 253, 256, { 0x6D, 0x00, 0x01 } },
		{ "Title", 65531, 65535, { 0x6D, 0xFF, 0xFF } },
		{ "Title", 65532, 65536, { 0x7D, 0x00, 0x00, 0x01, 0x00 } },
	};
	for (const SizeCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.size));
		KeeperClass::At<std::string>(keeper, 32) = std::string(std::string(c.property) == "Title" ? c.textLength : 3, 'q');
		KeeperClass::At<ScriptArray>(keeper, 64).SetSize(std::string(c.property) == "Items" ? int64_t(c.textLength) : 0);
		Bytes tag;
		AppendString(tag, c.property);
		objtest::Append(tag, c.field);
		const Bytes block = KeeperClass::Block(keeper);
		const auto at = std::search(block.begin(), block.end(), tag.begin(), tag.end());
		ASSERT_NE(at, block.end());
		// The size counts the payload up to the next tag's name.
		PersistentActorReader reader(block, size_t(at - block.begin()));
		PersistentPropertyTag read;
		ASSERT_TRUE(reader.ReadTag(read));
		EXPECT_EQ(read.Size, c.size);
		reader.Skip(read.Size);
		PersistentPropertyTag next;
		reader.ReadTag(next);
		EXPECT_FALSE(reader.Failed());
		EXPECT_TRUE(next.Name.empty() || next.Name == "Items" || next.Name == "Spot" || next.Name == "Label") << next.Name;
	}

	struct IndexCase
	{
		int32_t index;
		Bytes bytes;
	};
	const IndexCase indices[] = {
		{ 127, { 0x7F } },
		{ 128, { 0x80, 0x80 } },
		{ 16383, { 0xBF, 0xFF } },
		{ 16384, { 0xC0, 0x00, 0x40, 0x00 } },
	};
	for (const IndexCase& c : indices)
	{
		PersistentActorWriter writer;
		PersistentPropertyTag tag;
		tag.Name = "Marks";
		tag.Type = 2;
		tag.Size = 4;
		tag.Bit7 = true;
		tag.ElementIndex = c.index;
		writer.WriteTag(tag);
		Bytes expected;
		AppendString(expected, "Marks");
		objtest::Append(expected, { 0xA2 });
		objtest::Append(expected, c.bytes);
		EXPECT_EQ(writer.Bytes, expected) << c.index;
		PersistentActorReader reader(writer.Bytes, 0);
		PersistentPropertyTag read;
		ASSERT_TRUE(reader.ReadTag(read));
		EXPECT_EQ(read.ElementIndex, c.index);
		EXPECT_EQ(reader.Remaining(), 0u);
	}
}

TEST(PersistentActorFile, ReaderRefusals)
{
	KeeperClass classes;
	UActor* keeper = classes.NewKeeper("Keeper0");

	// Tags it can't apply are logged and stepped over; the next tag reads.
	Bytes b;
	AppendString(b, "Missing");
	objtest::Append(b, { 0x56, 14 });
	AppendString(b, "Gone");
	AppendString(b, "Count");
	objtest::Append(b, { 0x24 });
	objtest::AppendRaw<float>(b, 2.0f);
	AppendString(b, "Marks");
	objtest::Append(b, { 0xA2, 2 });
	objtest::AppendRaw<int32_t>(b, 1);
	AppendString(b, "Hidden");
	objtest::Append(b, { 0x22 });
	objtest::AppendRaw<int32_t>(b, 1);
	AppendString(b, "Spot");
	objtest::Append(b, { 0x3A });
	AppendString(b, "Rotator");
	objtest::AppendRaw<float>(b, 1.0f);
	objtest::AppendRaw<float>(b, 2.0f);
	objtest::AppendRaw<float>(b, 3.0f);
	AppendString(b, "Shade");
	objtest::Append(b, { 0x01, 9 });
	AppendString(b, "None");
	bool read = false;
	const std::vector<std::string> lines = qetest::LoggedDuring([&] { read = ReadBlock(b, keeper); });
	EXPECT_TRUE(read);
	EXPECT_EQ(lines, (std::vector<std::string>{ "Property Missing of Keeper not found", "Type mismatch in Count of Keeper", "Array bounds in Marks of Keeper",
		"Property Hidden of Keeper is native or transient", "Property Spot of Keeper struct type mismatch" }));
	EXPECT_EQ(KeeperClass::At<uint8_t>(keeper, 4), 9);
	EXPECT_EQ(KeeperClass::At<int32_t>(keeper, 8), 0);

	struct Refusal
	{
		const char* what;
		Bytes payload; // after the Items tag (code 7, size 0x7FFFFFFF)
	};
	Bytes tooMany;
	objtest::AppendIndex(tooMany, 1048577);
	Bytes unfit;
	objtest::AppendIndex(unfit, 1000);
	objtest::Append(unfit, { 1, 2, 3 });
	Bytes negative;
	objtest::AppendIndex(negative, -1);
	const Refusal refusals[] = { { "a count above 1,048,576", tooMany }, { "elements that can't fit", unfit }, { "a negative count", negative } };
	for (const Refusal& r : refusals)
	{
		Bytes block;
		AppendString(block, "Items");
		objtest::Append(block, { 0x79 });
		objtest::AppendRaw<int32_t>(block, int32_t(r.payload.size()));
		objtest::Append(block, r.payload);
		AppendString(block, "None");
		EXPECT_FALSE(ReadBlock(block, keeper)) << r.what;
		EXPECT_EQ(KeeperClass::At<ScriptArray>(keeper, 64).Count, 0u) << r.what << ": nothing allocated";
	}

	// However often such tags come, in one block or in the blocks of one
	// file, each is told once for its class, its name and the reason; the
	// next file tells them again.
	Bytes many;
	for (int i = 0; i < 5000; i++)
	{
		AppendString(many, i % 2 ? "Missing" : "Gone");
		objtest::Append(many, { 0x03 });
	}
	AppendString(many, "Marks");
	objtest::Append(many, { 0xA2, 2 });
	objtest::AppendRaw<int32_t>(many, 1);
	AppendString(many, "None");
	const Bytes twice = [&] {
		Bytes both = many;
		both.insert(both.end(), many.begin(), many.end());
		return both;
	}();
	const std::vector<std::string> once = { "Property Gone of Keeper not found", "Property Missing of Keeper not found", "Array bounds in Marks of Keeper" };
	for (int file = 0; file < 2; file++)
	{
		PersistentActorReader reader(twice, 0);
		std::vector<std::string> told = qetest::LoggedDuring([&] {
			EXPECT_TRUE(reader.ReadProperties(keeper));
			EXPECT_TRUE(reader.ReadProperties(classes.NewKeeper("Keeper1")));
		});
		EXPECT_EQ(told, once) << "file " << file;
		EXPECT_EQ(reader.Remaining(), 0u);
	}

	// A lone surrogate is no text: the read fails instead of storing one.
	Bytes lone;
	AppendString(lone, "Title");
	objtest::Append(lone, { 0x5D, 5 });
	objtest::AppendIndex(lone, -2);
	objtest::Append(lone, { 0x00, 0xD8, 0, 0 });
	AppendString(lone, "None");
	KeeperClass::At<std::string>(keeper, 32) = "kept";
	EXPECT_FALSE(ReadBlock(lone, keeper));
	EXPECT_EQ(KeeperClass::At<std::string>(keeper, 32), "kept");

	// A block cut short fails; reads past the end stay failed.
	Bytes cut = FilledBlock();
	cut.resize(cut.size() - 6);
	EXPECT_FALSE(ReadBlock(cut, keeper));
	PersistentActorReader reader(cut, cut.size() - 2);
	EXPECT_EQ(reader.ReadInt32(), 0);
	EXPECT_TRUE(reader.Failed());
	EXPECT_EQ(reader.ReadByte(), 0);
	EXPECT_EQ(reader.Position(), cut.size() - 2);
}

TEST(PersistentActorFile, TagsThatCantBeAppliedAreToldUpToTheCapThenCounted)
{
	KeeperClass classes;
	UActor* first = classes.NewKeeper("Keeper0");
	UActor* second = classes.NewKeeper("Keeper1");
	const size_t cap = PersistentActorReader::MaxToldLines;
	ASSERT_LT(cap, 3000u);
	auto appendUnknown = [](Bytes& block, const std::string& name) {
		AppendString(block, name);
		objtest::Append(block, { 0x03 });
	};

	// Two blocks of one file. The first: a name past the longest a line
	// holds ("x" and 200 two-byte characters), a known int, 3,000 distinct
	// names the class lacks, an element past the end of Marks, and a known
	// byte.
	Bytes file;
	const std::string longName = "x" + [] {
		std::string e;
		for (int i = 0; i < 200; i++)
			e += "\xC3\xA9";
		return e;
	}();
	objtest::AppendRaw<int32_t>(file, 2 * 201 + 2);
	objtest::Append(file, { 'x', 0 });
	for (int i = 0; i < 200; i++)
		objtest::Append(file, { 0xE9, 0 });
	objtest::Append(file, { 0, 0, 0x03 });
	AppendString(file, "Count");
	objtest::Append(file, { 0x22 });
	objtest::AppendRaw<int32_t>(file, 41);
	for (int i = 0; i < 3000; i++)
		appendUnknown(file, "Gone" + std::to_string(i));
	AppendString(file, "Marks");
	objtest::Append(file, { 0xA2, 2 });
	objtest::AppendRaw<int32_t>(file, 1);
	AppendString(file, "Shade");
	objtest::Append(file, { 0x01, 9 });
	AppendString(file, "None");
	const size_t secondAt = file.size();
	// The second: 2,000 more names, a name told already (not counted), one
	// past the cap met again (counted again: its line is not kept), and a
	// known string.
	for (int i = 0; i < 2000; i++)
		appendUnknown(file, "Lost" + std::to_string(i));
	appendUnknown(file, "Gone3");
	appendUnknown(file, "Gone2000");
	AppendString(file, "Title");
	objtest::Append(file, { 0x2D, 3, 'o', 'k', 0 });
	AppendString(file, "None");

	std::vector<std::string> expected = { "Property x" + longName.substr(1, 254) + "... of Keeper not found" };
	for (size_t i = 0; i + 1 < cap; i++)
		expected.push_back("Property Gone" + std::to_string(i) + " of Keeper not found");
	const size_t untold = (3000 - (cap - 1)) + 1 + 2000 + 1;
	expected.push_back("... and " + std::to_string(untold) + " more tags of this file that can't be applied");
	for (int round = 0; round < 2; round++)
	{
		SCOPED_TRACE("file read " + std::to_string(round + 1));
		PersistentActorReader reader(file, 0);
		const std::vector<std::string> lines = qetest::LoggedDuring([&] {
			EXPECT_TRUE(reader.ReadProperties(first));
			EXPECT_EQ(reader.Position(), secondAt);
			EXPECT_TRUE(reader.ReadProperties(second));
			reader.TellUntold();
			reader.TellUntold();
		});
		EXPECT_EQ(lines, expected);
		EXPECT_EQ(reader.Remaining(), 0u);
		EXPECT_EQ(KeeperClass::At<int32_t>(first, 8), 41);
		EXPECT_EQ(KeeperClass::At<uint8_t>(first, 4), 9);
		EXPECT_EQ(KeeperClass::At<std::string>(second, 32), "ok");
		KeeperClass::At<int32_t>(first, 8) = 0;
	}

	// Blocks of 100,000 names the class lacks, each of its own, and of
	// 100,000 of the shortest tags (the name "A" of one unit and no zero, a
	// bool: 7 bytes): the read keeps no line past the cap, and grows by
	// less than twice the block.
	Bytes distinct;
	for (int i = 0; i < 100000; i++)
		appendUnknown(distinct, "N" + std::to_string(1000000 + i));
	AppendString(distinct, "None");
	Bytes shortest;
	for (int i = 0; i < 100000; i++)
		objtest::Append(shortest, { 2, 0, 0, 0, 'A', 0, 0x03 });
	AppendString(shortest, "None");
	for (const Bytes* block : { &distinct, &shortest })
	{
		SCOPED_TRACE("a block of " + std::to_string(block->size()) + " bytes");
		PersistentActorReader reader(*block, 0);
		const size_t linesBefore = Logger::Instance().LineCount();
		bool read = false;
		const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] {
			read = reader.ReadProperties(first);
			reader.TellUntold();
		});
		ASSERT_TRUE(growth.has_value()) << "/proc/self/clear_refs can't be written here";
		EXPECT_TRUE(read);
		EXPECT_EQ(reader.Remaining(), 0u);
		EXPECT_EQ(Logger::Instance().LineCount() - linesBefore, block == &distinct ? cap + 1 : 1);
		EXPECT_LT(*growth, int64_t(2 * block->size()));
	}
}

namespace
{
	// Pkg.Holder: dynamic arrays whose elements take no bytes in the file.
	//   @0 Refs array of objects, @32 Nested array of arrays of objects,
	//   @64 Pairs array of Pair structs (two objects), @96 Wides array of
	//   Wide structs (64 objects, 512 bytes each).
	class HolderClass : public objtest::PackageFixture
	{
	public:
		HolderClass()
		{
			pkg = OpenPackage("Pkg");
			manager.RegisterNativeClass<UObject>(NameString("Core"), NameString("Object"), NameString());
			UClass* base = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			base->StructSize = 0;
			base->Alignment = 8;
			UStruct* pair = GC::New<UStruct>(NameString("Pair"), nullptr, ObjectFlags(0));
			AddProperty<UObjectProperty>(pair, "A", 0);
			AddProperty<UObjectProperty>(pair, "B", 8);
			pair->StructSize = 16;
			pair->Alignment = 8;

			holder = GC::New<UClass>(NameString("Holder"), base, ObjectFlags(0));
			auto* refs = AddProperty<UArrayProperty>(holder, "Refs", 0);
			refs->Inner = GC::New<UObjectProperty>(NameString("Refs"), nullptr, ObjectFlags(0));
			auto* nested = AddProperty<UArrayProperty>(holder, "Nested", 32);
			auto* inner = GC::New<UArrayProperty>(NameString("Nested"), nullptr, ObjectFlags(0));
			inner->Inner = GC::New<UObjectProperty>(NameString("Nested"), nullptr, ObjectFlags(0));
			nested->Inner = inner;
			auto* pairs = AddProperty<UArrayProperty>(holder, "Pairs", 64);
			auto* pairProperty = GC::New<UStructProperty>(NameString("Pairs"), nullptr, ObjectFlags(0));
			pairProperty->Struct = pair;
			pairs->Inner = pairProperty;
			UStruct* wide = GC::New<UStruct>(NameString("Wide"), nullptr, ObjectFlags(0));
			for (int i = 0; i < 64; i++)
				AddProperty<UObjectProperty>(wide, ("R" + std::to_string(i)).c_str(), uint64_t(i) * 8);
			wide->StructSize = 512;
			wide->Alignment = 8;
			auto* wides = AddProperty<UArrayProperty>(holder, "Wides", 96);
			auto* wideProperty = GC::New<UStructProperty>(NameString("Wides"), nullptr, ObjectFlags(0));
			wideProperty->Struct = wide;
			wides->Inner = wideProperty;
			holder->StructSize = 128;
			holder->Alignment = 8;
			holder->PropertyData.Init(holder);
			ExportTo(pkg, holder);
		}

		UActor* NewHolder(const char* name = "Holder0")
		{
			UActor* object = GC::New<UActor>(NameString(name), holder, ObjectFlags(0));
			object->PropertyData.Init(holder);
			object->Package = pkg;
			return object;
		}

		Package* pkg = nullptr;
		UClass* holder = nullptr;
	};

	// A tag of the array property (size code 7) with the counts as its payload.
	void AppendArrayTag(Bytes& bytes, const char* name, const std::vector<int32_t>& counts)
	{
		Bytes payload;
		for (int32_t count : counts)
			objtest::AppendIndex(payload, count);
		AppendString(bytes, name);
		objtest::Append(bytes, { 0x79 });
		objtest::AppendRaw<int32_t>(bytes, int32_t(payload.size()));
		objtest::Append(bytes, payload);
	}

	// The counts of a holder's arrays (Nested: each inner array's).
	struct HolderCounts
	{
		uint64_t refs = 0;
		uint64_t pairs = 0;
		std::vector<uint64_t> nested;
		uint64_t wides = 0;
	};

	void SetCounts(UObject* holder, const HolderCounts& counts)
	{
		KeeperClass::At<ScriptArray>(holder, 0).SetSize(int64_t(counts.refs));
		KeeperClass::At<ScriptArray>(holder, 64).SetSize(int64_t(counts.pairs));
		KeeperClass::At<ScriptArray>(holder, 96).SetSize(int64_t(counts.wides));
		ScriptArray& nested = KeeperClass::At<ScriptArray>(holder, 32);
		nested.SetSize(int64_t(counts.nested.size()));
		for (size_t i = 0; i < counts.nested.size(); i++)
			static_cast<ScriptArray*>(nested.Element(i))->SetSize(int64_t(counts.nested[i]));
	}

	HolderCounts CountsOf(UObject* holder)
	{
		HolderCounts counts;
		counts.refs = KeeperClass::At<ScriptArray>(holder, 0).Count;
		counts.pairs = KeeperClass::At<ScriptArray>(holder, 64).Count;
		counts.wides = KeeperClass::At<ScriptArray>(holder, 96).Count;
		const ScriptArray& nested = KeeperClass::At<ScriptArray>(holder, 32);
		for (uint64_t i = 0; i < nested.Count; i++)
			counts.nested.push_back(static_cast<const ScriptArray*>(nested.Element(i))->Count);
		return counts;
	}

	bool operator==(const HolderCounts& a, const HolderCounts& b)
	{
		return a.refs == b.refs && a.pairs == b.pairs && a.nested == b.nested && a.wides == b.wides;
	}

	std::ostream& operator<<(std::ostream& out, const HolderCounts& c)
	{
		out << "refs " << c.refs << ", pairs " << c.pairs << ", wides " << c.wides << ", nested {";
		for (uint64_t n : c.nested)
			out << " " << n;
		return out << " }";
	}
}

// Crafted blocks whose arrays would take far more memory than their bytes:
// refused before any array is set up, the process barely growing, the log
// naming the property and why.
TEST(PersistentActorFile, ArrayClaimsAreBoundedByTheirMemory)
{
	if (!qetest::PeakMemoryGrowth([] {}))
		GTEST_SKIP() << "/proc/self/clear_refs can't be written here: the growth of a refusal can't be measured";
	HolderClass classes;
	UActor* holder = classes.NewHolder();
	struct Crafted
	{
		const char* what;
		const char* property;
		PersistentArrayRefusal refusal;
		Bytes block;
	};
	const int32_t most = PersistentActorReader::MaxArrayCount;
	std::vector<Crafted> crafted;
	// 39 bytes: the most structs of 64 references one array may hold
	// (512 MiB of them).
	Bytes wide;
	AppendArrayTag(wide, "Wides", { most });
	crafted.push_back({ "a tag of a million wide structs", "Wides", PersistentArrayRefusal::Memory, wide });
	// About 2 KB: each tag claims 8 MiB of references; the ninth passes the
	// budget.
	Bytes refs;
	for (int i = 0; i < 110; i++)
		AppendArrayTag(refs, "Refs", { most });
	crafted.push_back({ "110 tags of a million references", "Refs", PersistentArrayRefusal::Memory, refs });
	// Inner arrays take one byte each for their count, and then claim a
	// million references each.
	std::vector<int32_t> counts = { 400 };
	counts.insert(counts.end(), 400, most);
	Bytes nested;
	AppendArrayTag(nested, "Nested", counts);
	crafted.push_back({ "400 inner arrays of a million", "Nested", PersistentArrayRefusal::Memory, nested });
	// A fair tag first, then claims past the budget: the fair one is not
	// set up either.
	Bytes after;
	AppendArrayTag(after, "Pairs", { 3 });
	for (int i = 0; i < 9; i++)
		AppendArrayTag(after, "Refs", { most });
	crafted.push_back({ "a fair tag before the claims", "Refs", PersistentArrayRefusal::Memory, after });
	// One element past the most an array may hold fails the actor.
	Bytes over;
	AppendArrayTag(over, "Refs", { most + 1 });
	crafted.push_back({ "a count past the most", "Refs", PersistentArrayRefusal::Count, over });

	for (Crafted& c : crafted)
	{
		AppendString(c.block, "None");
		PersistentActorReader reader(c.block, 0);
		bool read = true;
		std::vector<std::string> lines;
		const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] { lines = qetest::LoggedDuring([&] { read = reader.ReadProperties(holder); }); });
		ASSERT_TRUE(growth.has_value()) << c.what;
		EXPECT_FALSE(read) << c.what;
		EXPECT_EQ(reader.Refusal(), c.refusal) << c.what;
		EXPECT_EQ(reader.RefusedProperty(), c.property) << c.what;
		EXPECT_LT(*growth, 16 << 20) << c.what << ": the refusal set up what the file claims";
		EXPECT_EQ(reader.ArrayMemoryLeft(), PackageLimits::ArrayMemoryFor(c.block.size())) << c.what;
		EXPECT_EQ(CountsOf(holder), HolderCounts()) << c.what << ": nothing set up";
		ASSERT_FALSE(lines.empty()) << c.what;
		EXPECT_EQ(lines.back(), std::string("Property ") + c.property + " of Holder holds " + reader.RefusalText()) << c.what;
		EXPECT_NE(lines.back().find(c.refusal == PersistentArrayRefusal::Count ? "1048577 elements" : "of memory"), std::string::npos) << lines.back();
	}

	// Arrays as a real file holds them read whole, each element paid for at
	// its size in memory: a reference 8 bytes, a pair 16, an inner array its
	// header and its own references.
	Bytes fair;
	AppendArrayTag(fair, "Refs", { 5000 });
	AppendArrayTag(fair, "Pairs", { 300 });
	AppendArrayTag(fair, "Nested", { 3, 0, 2, 7 });
	AppendString(fair, "None");
	PersistentActorReader reader(fair, 0);
	EXPECT_TRUE(reader.ReadProperties(holder));
	EXPECT_EQ(reader.Refusal(), PersistentArrayRefusal::None);
	EXPECT_EQ(PackageLimits::ArrayMemoryFor(fair.size()) - reader.ArrayMemoryLeft(), 5000u * 8 + 300u * 16 + 3 * sizeof(ScriptArray) + 9u * 8);
	EXPECT_EQ(CountsOf(holder), (HolderCounts { 5000, 300, { 0, 2, 7 }, 0 }));
}

// What the writer makes of actors with large arrays (far more than a few
// bytes of file could pay for) reads back whole, with one reader for all the
// actors of a file, as long as the file's budget holds them.
TEST(PersistentActorFile, LargeArraysRoundTrip)
{
	HolderClass classes;
	const uint64_t most = uint64_t(PersistentActorReader::MaxArrayCount);
	struct Case
	{
		const char* what;
		int actors;
		HolderCounts counts;
	};
	const Case cases[] = {
		{ "200,000 references", 1, { 200000, 0, {}, 0 } },
		{ "an array as large as one may be", 1, { most, 0, {}, 0 } },
		{ "the most references and the most pairs", 1, { most, most, {}, 0 } },
		{ "three inner arrays of 400,000", 1, { 0, 0, { 400000, 400000, 400000 }, 0 } },
		{ "100,000 structs of 64 references", 1, { 0, 0, {}, 100000 } },
		{ "11 actors of 200,000 references", 11, { 200000, 0, {}, 0 } },
	};
	for (const Case& c : cases)
	{
		PersistentActorWriter writer;
		for (int i = 0; i < c.actors; i++)
		{
			UActor* source = classes.NewHolder();
			SetCounts(source, c.counts);
			writer.WriteProperties(source);
		}

		PersistentActorReader reader(writer.Bytes, 0);
		for (int i = 0; i < c.actors; i++)
		{
			UActor* target = classes.NewHolder();
			ASSERT_TRUE(reader.ReadProperties(target)) << c.what << ", actor " << i << " (" << writer.Bytes.size() << " bytes): " << reader.RefusalText();
			EXPECT_EQ(CountsOf(target), c.counts) << c.what << ", actor " << i;
		}
		EXPECT_EQ(reader.Refusal(), PersistentArrayRefusal::None) << c.what;
		EXPECT_EQ(reader.Position(), writer.Bytes.size()) << c.what;
		EXPECT_TRUE(writer.SureToReadBack()) << c.what;
	}

	// The largest block the budget lets one file hold: the most references
	// and pairs, and as many wide structs as the memory left allows, read
	// back whole; one wide struct more is refused.
	auto wideWriter = [&](uint64_t wides) {
		UActor* source = classes.NewHolder();
		SetCounts(source, { most, most, {}, wides });
		PersistentActorWriter writer;
		writer.WriteProperties(source);
		return writer;
	};
	auto wideBlock = [&](uint64_t wides) { return wideWriter(wides).Bytes; };
	const uint64_t taken = most * 8 + most * 16;
	const uint64_t widest = (PackageLimits::ArrayMemoryFor(wideBlock(1 << 16).size()) - taken) / 512;
	const std::vector<uint8_t> largest = wideBlock(widest);
	ASSERT_EQ(PackageLimits::ArrayMemoryFor(largest.size()), PackageLimits::ArrayMemoryFor(wideBlock(1 << 16).size()));
	{
		PersistentActorReader reader(largest, 0);
		UActor* target = classes.NewHolder();
		ASSERT_TRUE(reader.ReadProperties(target)) << reader.RefusalText();
		EXPECT_EQ(CountsOf(target), (HolderCounts { most, most, {}, widest }));
		EXPECT_LT(reader.ArrayMemoryLeft(), 512u);
		EXPECT_TRUE(wideWriter(widest).SureToReadBack());
		const PersistentActorWriter overWriter = wideWriter(widest + 1);
		EXPECT_FALSE(overWriter.SureToReadBack());
		const std::vector<uint8_t>& over = overWriter.Bytes;
		PersistentActorReader refusing(over, 0);
		EXPECT_FALSE(refusing.ReadProperties(classes.NewHolder()));
		EXPECT_EQ(refusing.Refusal(), PersistentArrayRefusal::Memory);
	}

	// A count past the most one array holds is written as it is, and fails
	// the actor that holds it.
	UActor* source = classes.NewHolder();
	SetCounts(source, { most + 1, 0, {}, 0 });
	PersistentActorWriter writer;
	writer.WriteProperties(source);
	EXPECT_FALSE(writer.SureToReadBack());
	PersistentActorReader reader(writer.Bytes, 0);
	UActor* target = classes.NewHolder();
	EXPECT_FALSE(reader.ReadProperties(target));
	EXPECT_EQ(reader.Refusal(), PersistentArrayRefusal::Count);
	EXPECT_EQ(CountsOf(target), HolderCounts());
}

TEST(PersistentActorFile, FindsTheStoredLocationOnACopy)
{
	KeeperClass classes;
	// The class's Spot stands in for Location: rename it for this test.
	UProperty* spot = classes.keeper->Properties[8];
	ASSERT_EQ(spot->Name, NameString("Spot"));
	spot->Name = NameString("Location");
	UActor* keeper = classes.NewKeeper("Keeper0");
	KeeperClass::Fill(keeper);
	const Bytes block = KeeperClass::Block(keeper);
	PersistentActorReader reader(block, 0);
	vec3 location;
	ASSERT_TRUE(reader.FindLocation(classes.keeper, location));
	EXPECT_EQ(location.x, 1.0f);
	EXPECT_EQ(location.z, 3.0f);
	EXPECT_EQ(reader.Position(), 0u);
	spot->Name = NameString("Spot");
	EXPECT_FALSE(reader.FindLocation(classes.keeper, location));
}

// The writer vouches for a file as it writes it only when every tag reads
// back as the property it was written from. A class whose names clash (or a
// property named as the end of a block) leaves the file to the reader's
// walk, which knows whether it reads back.
TEST(PersistentActorFile, TheWriterVouchesOnlyForTagsThatReadAsWritten)
{
	struct Case
	{
		const char* what;
		const char* property; // renamed to the name, none for the class as it is
		const char* name;
		bool readsBack;
	};
	const Case cases[] = {
		{ "the class as it is", nullptr, nullptr, true },
		// Read against the int Count: a type mismatch, skipped by its size.
		{ "a float named as the int before it", "Speed", "Count", true },
		// Read as Items' bytes: the block goes astray.
		{ "an array of structs named as the array of bytes before it", "Spots", "Items", false },
		{ "a property named None", "Shade", "None", false },
	};
	for (const Case& c : cases)
	{
		KeeperClass classes;
		if (c.property)
		{
			for (UProperty* property : classes.keeper->Properties)
			{
				if (property->Name == NameString(c.property))
					property->Name = NameString(c.name);
			}
		}
		UActor* keeper = classes.NewKeeper("Keeper0");
		KeeperClass::Fill(keeper);
		PersistentActorWriter writer;
		writer.WriteFileHeader("Map.unr", {}, 1);
		writer.WriteActor(keeper);
		writer.WriteString("EOF");
		EXPECT_EQ(writer.SureToReadBack(), c.property == nullptr) << c.what;
		const std::string problem = PersistentActors::CheckReadsBack(writer.Bytes, { keeper });
		EXPECT_EQ(problem.empty(), c.readsBack) << c.what << ": " << problem;
	}
}
