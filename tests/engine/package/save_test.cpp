// Saving whole packages: the file a save writes (header, object data, name,
// export and import tables), read back through the package reader and checked
// byte by byte against the file layout; which objects a save keeps; the
// temporary file, the ".old" copy and the tables a package takes over; what
// a failing save leaves behind; and the deepest chains of outers a save takes,
// which the reader follows back.

#include "core/diskflush.h"
#include "core/file.h"
#include "core/savecommit.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/referencenesting.h"
#include "package/nativeclass.h"

#include "errorcapture.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using pkgtest::Bytes;
using qetest::ErrorMessage;
using qetest::StartsWith;

// An object that runs a test's action when it is saved: a save that fails in
// the middle, or a file system that changes under a save.
class UQeSaveHook : public UObject
{
	QE_NATIVE_CLASS(UQeSaveHook)
public:
	using UObject::UObject;

	void Save(ObjectStreamWriter* stream) override
	{
		UObject::Save(stream);
		if (OnSave)
			OnSave();
	}

	std::function<void()> OnSave;
};

// An object whose load reads its tagged values and nothing else.
class UQeTaggedReader : public UObject
{
	QE_NATIVE_CLASS(UQeTaggedReader)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override
	{
		PropertyData.Init(Class);
		PropertyData.LoadTagged(stream);
	}
};

namespace
{
	namespace fs = std::filesystem;

	constexpr ObjectFlags Kept = 0x00080000;

	template<typename T>
	T* NewProperty(const char* name, uint64_t offset, int32_t arrayDimension = 1)
	{
		T* property = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		property->DataOffset = offset;
		property->ArrayDimension = arrayDimension;
		return property;
	}

	UStruct* NewStruct(const char* name, std::initializer_list<UProperty*> members, uint64_t size)
	{
		UStruct* layout = GC::New<UStruct>(NameString(name), nullptr, ObjectFlags(0));
		for (UProperty* member : members)
			layout->Properties.Add(member);
		layout->StructSize = size;
		layout->Alignment = 4;
		return layout;
	}

	// The package "MyLevel" to save (version 69, no file), and the class
	// "Gadget" of package "Engine" whose objects it holds:
	//   Outer  object, native (never saved), offset 0
	//   Link   object, offset 8
	//   bFlag  bool, offset 16
	//   Spot   struct Vector (X, Y, Z floats: 12 bytes), offset 20
	//   Odd    struct OddStruct (X, Y, Z floats and byte B: 13 bytes saved), offset 32
	//   Counts int[20001], offset 48
	class SaveFixture
	{
	public:
		SaveFixture() : manager(pkgtest::UT469())
		{
			package = NewPackage("MyLevel");
			package->version = 69;
			package->licensee = 3;
			package->packageFlags = 0x00000011;
			for (int i = 0; i < 16; i++)
				package->guid[i] = uint8_t(0xA0 + i);
			core = NewPackage("Core");
			engine = NewPackage("Engine");
			props = NewPackage("Props");

			classClass = GC::New<UClass>(NameString("Class"), nullptr, 0);
			classClass->Class = classClass;
			classClass->Package = core;

			UStruct* vector = NewStruct("Vector",
				{ NewProperty<UFloatProperty>("X", 0), NewProperty<UFloatProperty>("Y", 4), NewProperty<UFloatProperty>("Z", 8) }, 12);
			UStruct* odd = NewStruct("OddStruct",
				{ NewProperty<UFloatProperty>("X", 0), NewProperty<UFloatProperty>("Y", 4), NewProperty<UFloatProperty>("Z", 8),
					NewProperty<UByteProperty>("B", 12) },
				16);

			outer = NewProperty<UObjectProperty>("Outer", 0);
			outer->PropertyFlags = PropertyFlag::Native;
			link = NewProperty<UObjectProperty>("Link", 8);
			flag = NewProperty<UBoolProperty>("bFlag", 16);
			spot = NewProperty<UStructProperty>("Spot", 20);
			spot->Struct = vector;
			oddValue = NewProperty<UStructProperty>("Odd", 32);
			oddValue->Struct = odd;
			counts = NewProperty<UIntProperty>("Counts", 48, 20001);

			gadget = GC::New<UClass>(NameString("Gadget"), nullptr, 0);
			gadget->Class = classClass;
			gadget->Package = engine;
			for (UProperty* property : std::initializer_list<UProperty*>{ outer, link, flag, spot, oddValue, counts })
				gadget->Properties.Add(property);
			gadget->Alignment = 8;
			gadget->StructSize = 48 + 4 * 20001 + 4;
			gadget->PropertyData.Init(gadget);
		}

		Package* NewPackage(const char* name)
		{
			return NewPackageFromStrings(&manager, name, "");
		}

		template<typename T = UObject>
		T* NewGadget(const char* name, Package* owner, ObjectFlags flags = Kept, UObject* outerObject = nullptr)
		{
			T* object = GC::New<T>(NameString(name), gadget, flags);
			object->Package = owner;
			object->PropertyData.Init(gadget);
			Value<UObject*>(object, outer) = outerObject;
			return object;
		}

		template<typename T>
		static T& Value(UObject* object, UProperty* property, int index = 0)
		{
			return *reinterpret_cast<T*>(static_cast<uint8_t*>(object->PropertyData.Data) + property->DataOffset + uint64_t(index) * property->GetElementStride());
		}

		// The file at path, opened by the package reader (tables only).
		Package* ReadBack(const fs::path& path)
		{
			return NewPackageFromPath(&manager, "ReadBack", path.string());
		}

		PackageManager manager;
		Package* package = nullptr;
		Package* core = nullptr;
		Package* engine = nullptr;
		Package* props = nullptr;
		UClass* classClass = nullptr;
		UClass* gadget = nullptr;
		UObjectProperty* outer = nullptr;
		UObjectProperty* link = nullptr;
		UBoolProperty* flag = nullptr;
		UStructProperty* spot = nullptr;
		UStructProperty* oddValue = nullptr;
		UIntProperty* counts = nullptr;
	};

	int32_t Int32At(const Bytes& bytes, size_t at)
	{
		int32_t value;
		std::memcpy(&value, bytes.data() + at, 4);
		return value;
	}

	Bytes Slice(const Bytes& bytes, int64_t from, int64_t count)
	{
		return Bytes(bytes.begin() + from, bytes.begin() + from + count);
	}

	template<typename T>
	Bytes Raw(T value)
	{
		Bytes bytes(sizeof(T));
		std::memcpy(bytes.data(), &value, sizeof(T));
		return bytes;
	}

	Bytes Concat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& part : parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	}

	int32_t NameIndex(Package* package, const char* name)
	{
		auto it = package->nameMap.find(NameString(name));
		EXPECT_NE(it, package->nameMap.end()) << name;
		return it == package->nameMap.end() ? -1 : it->second;
	}

	std::string ExportName(Package* package, uint64_t index)
	{
		return package->GetName(package->exports[index].ObjectName).ToString();
	}

	std::vector<std::string> ExportNames(Package* package)
	{
		std::vector<std::string> names;
		for (uint64_t i = 0; i < package->exports.Count; i++)
			names.push_back(ExportName(package, i));
		return names;
	}
}

/////////////////////////////////////////////////////////////////////////////
// The file

TEST(Save, HeaderHasTheFormOfThePackageVersion)
{
	struct Case
	{
		int32_t version;
		int64_t headerSize;
	};
	for (const Case& c : { Case{ 69, 64 }, Case{ 68, 64 }, Case{ 66, 44 }, Case{ 61, 44 } })
	{
		SCOPED_TRACE(c.version);
		SaveFixture fixture;
		fixture.package->version = c.version;
		fixture.NewGadget("Thing", fixture.package);
		qetest::ScratchFolder folder;
		fs::path path = folder / "MyLevel.unr";
		fixture.package->Save(nullptr, path.string());

		Bytes bytes = pkgtest::ReadFile(path);
		Package* back = fixture.ReadBack(path);
		EXPECT_EQ(back->GetVersion(), c.version);
		EXPECT_EQ(back->licensee, 3);
		EXPECT_EQ(back->packageFlags, 0x11);
		ASSERT_GT(back->names.Count, 0u);
		EXPECT_EQ(back->names[0].Name.ToString(), "None");
		for (const NameTableEntry& entry : back->names)
			EXPECT_EQ(entry.Flags, 0x00070010);

		// The object data follows the header directly, the name table the data.
		ASSERT_EQ(back->exports.Count, 1u);
		const ExportTableEntry& thing = back->exports[0];
		EXPECT_EQ(thing.SerialOffset, c.headerSize);
		EXPECT_GT(thing.SerialSize, 0);
		EXPECT_EQ(Int32At(bytes, 16), thing.SerialOffset + thing.SerialSize);

		if (c.version >= 68)
		{
			EXPECT_EQ(Slice(bytes, 36, 16), Bytes(fixture.package->guid, fixture.package->guid + 16));
			EXPECT_EQ(Int32At(bytes, 52), 1);
			EXPECT_EQ(Int32At(bytes, 56), 1);
			EXPECT_EQ(Int32At(bytes, 60), int32_t(back->names.Count));
		}
		else
		{
			EXPECT_EQ(Int32At(bytes, 36), 0);
			EXPECT_EQ(Int32At(bytes, 40), 0);
		}
	}
}

TEST(Save, TaggedValuesAreWrittenInTheirTagForms)
{
	SaveFixture fixture;
	UObject* thing = fixture.NewGadget("Thing", fixture.package);
	SaveFixture::Value<uint32_t>(thing, fixture.flag) = 1;
	float spot[3] = { 1.0f, 2.0f, 3.0f };
	std::memcpy(&SaveFixture::Value<uint8_t>(thing, fixture.spot), spot, 12);
	float odd[3] = { 4.0f, 5.0f, 6.0f };
	std::memcpy(&SaveFixture::Value<uint8_t>(thing, fixture.oddValue), odd, 12);
	(&SaveFixture::Value<uint8_t>(thing, fixture.oddValue))[12] = 7;
	SaveFixture::Value<int32_t>(thing, fixture.counts, 200) = 0x11223344;
	SaveFixture::Value<int32_t>(thing, fixture.counts, 20000) = -5;

	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fixture.package->Save(nullptr, path.string());

	Package* back = fixture.ReadBack(path);
	ASSERT_EQ(back->exports.Count, 1u);
	auto index = [&](const char* name) { return pkgtest::Compact(NameIndex(back, name)); };
	Bytes floats = Concat({ Raw(1.0f), Raw(2.0f), Raw(3.0f) });
	Bytes expected = Concat({
		index("bFlag"), { 0xD3, 0x00 },
		index("Spot"), { 0x3A }, index("Vector"), floats,
		index("Odd"), { 0x5A }, index("OddStruct"), { 0x0D }, Raw(4.0f), Raw(5.0f), Raw(6.0f), { 0x07 },
		index("Counts"), { 0xA2, 0x80, 0xC8 }, Raw<int32_t>(0x11223344),
		index("Counts"), { 0xA2, 0xC0, 0x00, 0x4E, 0x20 }, Raw<int32_t>(-5),
		{ 0x00 },
	});
	const ExportTableEntry entry = back->exports[0];
	ASSERT_EQ(entry.SerialSize, int32_t(expected.size()));
	EXPECT_EQ(Slice(pkgtest::ReadFile(path), entry.SerialOffset, entry.SerialSize), expected);

	// The reader takes the same values back.
	UObject* copy = fixture.NewGadget("Copy", fixture.package);
	auto stream = back->OpenObjectStream(0, NameString("Thing"), fixture.gadget);
	copy->PropertyData.LoadTagged(stream.get());
	EXPECT_TRUE(fixture.gadget->ValuesEqual(copy->PropertyData.Data, thing->PropertyData.Data));
}

TEST(Save, OldFileAppearsOnlyOnTheSecondSave)
{
	SaveFixture fixture;
	UObject* thing = fixture.NewGadget("Thing", fixture.package);
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";

	fixture.package->Save(nullptr, path.string());
	Bytes first = pkgtest::ReadFile(path);
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.old"));
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.tmp"));

	SaveFixture::Value<int32_t>(thing, fixture.counts, 1) = 42;
	fixture.package->Save(nullptr, path.string());
	Bytes second = pkgtest::ReadFile(path);
	EXPECT_NE(second, first);
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), first);
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.tmp"));

	// A third save replaces the ".old" file.
	fixture.package->Save(nullptr, path.string());
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), second);
}

// Game folders may hold links to read-only data: a save replaces the link and
// never writes through it.
TEST(Save, SaveOverALinkReplacesTheLink)
{
	SaveFixture fixture;
	fixture.NewGadget("Thing", fixture.package);
	qetest::ScratchFolder folder;
	Bytes original = { 'o', 'r', 'i', 'g' };
	pkgtest::WriteFile(folder / "real.unr", original);
	fs::path path = folder / "MyLevel.unr";
	fs::create_symlink(folder / "real.unr", path);

	fixture.package->Save(nullptr, path.string());

	EXPECT_EQ(pkgtest::ReadFile(folder / "real.unr"), original);
	EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
	EXPECT_EQ(fixture.ReadBack(path)->exports.Count, 1u);
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), original);
}

/////////////////////////////////////////////////////////////////////////////
// Which objects are saved, and in which order

TEST(Save, RootOrEveryKeptObjectIsSaved)
{
	SaveFixture fixture;
	UObject* group = fixture.NewGadget("Group", fixture.package, 0);
	UObject* inner = fixture.NewGadget("Inner", fixture.package, Kept, group);
	fixture.NewGadget("Loose", fixture.package);
	fixture.NewGadget("Unkept", fixture.package, 0);
	fixture.NewGadget("Elsewhere", fixture.props);
	UObject* transient = fixture.NewGadget("Temp", static_cast<Package*>(fixture.manager.packages[NameString("Transient")]->Object));
	UObject* excluded = fixture.NewGadget("Excluded", fixture.package, Kept | 0x00300000);
	SaveFixture::Value<UObject*>(inner, fixture.link) = transient;
	qetest::ScratchFolder folder;

	// From the root: the outer, not referenced before, is written first.
	fs::path rootPath = folder / "Root.unr";
	fixture.package->Save(inner, rootPath.string());
	Package* back = fixture.ReadBack(rootPath);
	ASSERT_EQ(ExportNames(back), (std::vector<std::string>{ "Group", "Inner" }));
	EXPECT_EQ(back->exports[0].OuterRef, 0);
	EXPECT_EQ(back->exports[1].OuterRef, 1);
	EXPECT_EQ(back->exports[1].ObjectFlags, int32_t(Kept));
	EXPECT_LT(back->exports[0].SerialOffset, back->exports[1].SerialOffset);
	// The link to an object of the package "Transient" is written as none.
	auto stream = back->OpenObjectStream(1, NameString("Inner"), fixture.gadget);
	EXPECT_EQ(stream->ReadName(), NameString("Link"));
	EXPECT_EQ(stream->ReadUInt8(), 0x05);
	EXPECT_EQ(stream->ReadIndex(), 0);

	// Without a root: every kept object of the package, with what it needs.
	fs::path allPath = folder / "All.unr";
	fixture.package->Save(nullptr, allPath.string());
	std::vector<std::string> names = ExportNames(fixture.ReadBack(allPath));
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "Group", "Inner", "Loose" }));

	// A root object that is not to be saved leaves an empty package.
	fs::path excludedPath = folder / "Excluded.unr";
	fixture.package->Save(excluded, excludedPath.string());
	Package* empty = fixture.ReadBack(excludedPath);
	EXPECT_EQ(empty->exports.Count, 0u);
	EXPECT_EQ(empty->imports.Count, 0u);
	ASSERT_EQ(empty->names.Count, 1u);
	EXPECT_EQ(empty->names[0].Name.ToString(), "None");
}

TEST(Save, ObjectsReachedWhileSavingJoinTheTables)
{
	SaveFixture fixture;
	UObject* first = fixture.NewGadget("First", fixture.package);
	UObject* second = fixture.NewGadget("Second", fixture.package, 0);
	UObject* pile = fixture.NewGadget("Pile", fixture.props, 0);
	UObject* rock = fixture.NewGadget("Rock", fixture.props, 0);
	UObject* pebble = fixture.NewGadget("Pebble", fixture.props, 0, pile);
	SaveFixture::Value<UObject*>(first, fixture.link) = second;
	SaveFixture::Value<UObject*>(second, fixture.link) = rock;
	SaveFixture::Value<int32_t>(second, fixture.counts, 0) = 9;
	SaveFixture::Value<UObject*>(rock, fixture.link) = pebble;

	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fixture.package->Save(first, path.string());
	Package* back = fixture.ReadBack(path);

	// Second became an export while First was saved, and was saved in turn.
	ASSERT_EQ(ExportNames(back), (std::vector<std::string>{ "First", "Second" }));
	EXPECT_GT(back->exports[1].SerialSize, 0);
	EXPECT_GT(back->exports[1].SerialOffset, back->exports[0].SerialOffset);

	// Imports: the class Class (the class of Gadget), Gadget (the class of
	// both exports), Rock. A package's import comes before the first import of
	// its objects; Rock's link is not followed (objects of other packages are
	// not saved).
	auto name = [&](int32_t index) { return back->GetName(index).ToString(); };
	ASSERT_EQ(back->imports.Count, 6u);
	struct Expected
	{
		const char* classPackage;
		const char* className;
		int32_t outer;
		const char* name;
	};
	const Expected expected[] = {
		{ "Core", "Package", 0, "Core" },
		{ "Core", "Class", -1, "Class" },
		{ "Core", "Package", 0, "Engine" },
		{ "Core", "Class", -3, "Gadget" },
		{ "Core", "Package", 0, "Props" },
		{ "Engine", "Gadget", -5, "Rock" },
	};
	for (size_t i = 0; i < 6; i++)
	{
		SCOPED_TRACE(i);
		const ImportTableEntry& entry = back->imports[i];
		EXPECT_EQ(name(entry.ClassPackage), expected[i].classPackage);
		EXPECT_EQ(name(entry.ClassName), expected[i].className);
		EXPECT_EQ(entry.OuterRef, expected[i].outer);
		EXPECT_EQ(name(entry.ObjectName), expected[i].name);
	}
	EXPECT_EQ(back->exports[0].ClassRef, -4);
	EXPECT_EQ(back->exports[1].ClassRef, -4);

	// Second's data: Link to import 6, then Counts[0].
	auto stream = back->OpenObjectStream(1, NameString("Second"), fixture.gadget);
	EXPECT_EQ(stream->ReadName(), NameString("Link"));
	EXPECT_EQ(stream->ReadUInt8(), 0x05);
	EXPECT_EQ(stream->ReadIndex(), -6);
	EXPECT_EQ(stream->ReadName(), NameString("Counts"));
	EXPECT_EQ(stream->ReadUInt8(), 0x22);
	EXPECT_EQ(stream->ReadInt32(), 9);
	EXPECT_TRUE(stream->ReadName().IsNone());
}

/////////////////////////////////////////////////////////////////////////////
// Saving over the package's own file

TEST(Save, SavedOverItsOwnFileThePackageTakesTheTables)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fixture.package->path = path.string();
	UObject* group = fixture.NewGadget("Group", fixture.package, 0);
	UObject* inner = fixture.NewGadget("Inner", fixture.package, Kept, group);
	SaveFixture::Value<int32_t>(inner, fixture.counts, 5) = 55;

	fixture.package->Save(nullptr);

	Package* back = fixture.ReadBack(path);
	Package* package = fixture.package;
	ASSERT_EQ(package->exports.Count, back->exports.Count);
	ASSERT_EQ(package->names.Count, back->names.Count);
	ASSERT_EQ(package->imports.Count, back->imports.Count);
	for (uint64_t i = 0; i < back->names.Count; i++)
	{
		EXPECT_EQ(package->names[i].Name.ToString(), back->names[i].Name.ToString());
		EXPECT_EQ(package->nameMap.at(back->names[i].Name), int32_t(i));
	}
	for (uint64_t i = 0; i < back->exports.Count; i++)
	{
		EXPECT_EQ(package->exports[i].SerialOffset, back->exports[i].SerialOffset);
		EXPECT_EQ(package->exports[i].SerialSize, back->exports[i].SerialSize);
		EXPECT_EQ(package->exports[i].OuterRef, back->exports[i].OuterRef);
	}
	ASSERT_EQ(package->objects.size(), 2u);
	EXPECT_EQ(package->objects[0], group);
	EXPECT_EQ(package->objects[1], inner);
	EXPECT_EQ(inner->ExportIndex, 1);
	EXPECT_EQ(package->GetObjectByRef(2), inner);

	// Its references now lead into the new file.
	UObject* copy = fixture.NewGadget("Copy", fixture.package, 0);
	auto stream = package->OpenObjectStream(inner->ExportIndex, inner->Name, fixture.gadget);
	copy->PropertyData.LoadTagged(stream.get());
	EXPECT_EQ(SaveFixture::Value<int32_t>(copy, fixture.counts, 5), 55);

	// A save elsewhere leaves the tables as they are.
	fixture.NewGadget("Later", fixture.package);
	fixture.package->Save(nullptr, (folder / "Elsewhere.unr").string());
	EXPECT_EQ(package->exports.Count, 2u);
	EXPECT_EQ(fixture.ReadBack(folder / "Elsewhere.unr")->exports.Count, 3u);

	// Saved over its file again, from the tables it took.
	Bytes before = pkgtest::ReadFile(path);
	fixture.package->Save(nullptr);
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), before);
	EXPECT_EQ(ExportNames(fixture.ReadBack(path)), (std::vector<std::string>{ "Group", "Inner", "Later" }));
	EXPECT_EQ(package->exports.Count, 3u);
}

// A save over the package's own file gives the package new tables: an object
// still waiting to load reads its data through those, not where the data lay
// when the object was made.
TEST(Save, ObjectsWaitingToLoadReadTheTablesOfASaveOverTheirFile)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fixture.package->path = path.string();
	UObject* group = fixture.NewGadget("Group", fixture.package);
	UObject* inner = fixture.NewGadget("Inner", fixture.package, Kept, group);
	SaveFixture::Value<int32_t>(inner, fixture.counts, 5) = 55;
	fixture.package->Save(nullptr);
	const ExportTableEntry before = fixture.package->exports[1];

	// A second object of Inner's export waits to load, while a save inside a
	// load (which leaves the queue as it is) writes a larger Group, moving
	// Inner's data on in the next file.
	auto* waiting = fixture.NewGadget<UQeTaggedReader>("Waiting", fixture.package, 0);
	waiting->PendingLoad = std::make_unique<PendingLoad>(
		PendingLoad{ fixture.package, 1, waiting->Name, fixture.gadget, nullptr });
	fixture.manager.pendingLoads.Add(waiting);
	SaveFixture::Value<int32_t>(group, fixture.counts, 7) = 77;
	{
		LoadDepthScope depth(&fixture.manager);
		fixture.package->Save(nullptr);
	}
	ASSERT_NE(waiting->PendingLoad, nullptr);
	ASSERT_EQ(ExportName(fixture.package, 1), "Inner");
	ASSERT_NE(fixture.package->exports[1].SerialOffset, before.SerialOffset);

	fixture.manager.LoadPendingObjects();
	EXPECT_EQ(waiting->PendingLoad, nullptr);
	EXPECT_EQ(SaveFixture::Value<int32_t>(waiting, fixture.counts, 5), 55);
	EXPECT_EQ(SaveFixture::Value<int32_t>(waiting, fixture.counts, 7), 0);
}

/////////////////////////////////////////////////////////////////////////////
// Failures

TEST(Save, RootOfAnotherPackageIsRefused)
{
	SaveFixture fixture;
	UObject* rock = fixture.NewGadget("Rock", fixture.props);
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	EXPECT_EQ(ErrorMessage([&] { fixture.package->Save(rock, path.string()); }), "Object does not belong to this package");
	EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(Save, PackageWithoutAFileNeedsAPath)
{
	SaveFixture fixture;
	EXPECT_EQ(ErrorMessage([&] { fixture.package->Save(nullptr); }), "Package MyLevel has no file to save to");
}

TEST(Save, TemporaryFileThatCannotBeCreatedChangesNothing)
{
	SaveFixture fixture;
	fixture.NewGadget("Thing", fixture.package);
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	Bytes old = { 'o', 'l', 'd' };
	pkgtest::WriteFile(path, old);
	fs::create_directory(folder / "MyLevel.unr.tmp");

	EXPECT_EQ(ErrorMessage([&] { fixture.package->Save(nullptr, path.string()); }), "Could not create " + path.string() + ".tmp");
	EXPECT_EQ(pkgtest::ReadFile(path), old);
	EXPECT_TRUE(fs::is_directory(folder / "MyLevel.unr.tmp"));
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.old"));
}

TEST(Save, FailingObjectSaveLeavesTheOldFileAndTables)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fixture.package->path = path.string();
	fixture.NewGadget("Thing", fixture.package);
	fixture.package->Save(nullptr);
	Bytes old = pkgtest::ReadFile(path);

	UQeSaveHook* broken = fixture.NewGadget<UQeSaveHook>("Broken", fixture.package);
	broken->OnSave = [] { ThrowError("Broken object"); };
	EXPECT_EQ(ErrorMessage([&] { fixture.package->Save(nullptr); }), "Broken object");
	broken->OnSave = nullptr;
	broken->Flags = 0;

	EXPECT_EQ(pkgtest::ReadFile(path), old);
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.tmp"));
	EXPECT_EQ(fixture.package->exports.Count, 1u);
	EXPECT_EQ(ExportName(fixture.package, 0), "Thing");
}

// The old file stays in place until the new one replaces it in one step: when
// that last step fails, the old file is still there. The step is made to fail
// by an object whose save deletes the temporary file (the writer goes on
// writing to the open, now nameless file), so that there is nothing to move
// into place. A read-only folder would not do: the tests may run as root.
TEST(Save, FailingFinalRenameKeepsTheOldFile)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fs::path temp = folder / "MyLevel.unr.tmp";
	fixture.NewGadget("Thing", fixture.package);
	fixture.package->Save(nullptr, path.string());
	Bytes old = pkgtest::ReadFile(path);

	UQeSaveHook* hook = fixture.NewGadget<UQeSaveHook>("Hook", fixture.package);
	hook->OnSave = [&] { fs::remove(temp); };
	std::string error = ErrorMessage([&] { fixture.package->Save(nullptr, path.string()); });
	hook->OnSave = nullptr;
	hook->Flags = 0;

	EXPECT_NE(error.find("rename"), std::string::npos) << error;
	ASSERT_TRUE(fs::is_regular_file(path));
	EXPECT_EQ(pkgtest::ReadFile(path), old);
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), old);
}

/////////////////////////////////////////////////////////////////////////////
// A save in two steps: files that stand together are all written before any
// replaces its old file

// The first step writes the temporary file only: the file at the path and the
// package's tables stay until Replace, which gives what Save gives. A writer
// dropped before Replace deletes its temporary file.
TEST(Save, WrittenFileWaitsForReplaceAndIsDeletedWithoutIt)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	fs::path path = folder / "MyLevel.unr";
	fs::path temp = folder / "MyLevel.unr.tmp";
	fixture.package->path = path.string();
	UObject* thing = fixture.NewGadget("Thing", fixture.package);
	fixture.package->Save(nullptr);
	const Bytes old = pkgtest::ReadFile(path);
	const uint64_t exports = fixture.package->exports.Count;

	fixture.NewGadget("Added", fixture.package);
	SaveFixture::Value<int32_t>(thing, fixture.counts, 1) = 42;
	{
		std::unique_ptr<PackageWriter> writer = fixture.package->WriteTemporary(nullptr);
		EXPECT_EQ(writer->TargetPath(), path.string());
		EXPECT_EQ(writer->TemporaryPath(), temp.string());
		EXPECT_EQ(pkgtest::ReadFile(path), old);
		EXPECT_EQ(ExportNames(fixture.ReadBack(temp)), (std::vector<std::string>{ "Thing", "Added" }));
		EXPECT_EQ(fixture.package->exports.Count, exports);
	}
	EXPECT_FALSE(fs::exists(temp));
	EXPECT_EQ(pkgtest::ReadFile(path), old);
	EXPECT_EQ(fixture.package->exports.Count, exports);

	std::unique_ptr<PackageWriter> writer = fixture.package->WriteTemporary(nullptr);
	const Bytes written = pkgtest::ReadFile(temp);
	writer->Replace();
	EXPECT_FALSE(fs::exists(temp));
	EXPECT_EQ(pkgtest::ReadFile(path), written);
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), old);
	EXPECT_EQ(ExportNames(fixture.package), (std::vector<std::string>{ "Thing", "Added" }));
	// Its tables lead into the new file: it can't be put back.
	EXPECT_EQ(ErrorMessage([&] { writer->UndoReplace(); }), "The save of package MyLevel can't be undone");
	EXPECT_EQ(pkgtest::ReadFile(path), written);
}

// Undone, a replaced file is the one that was there (from its ".old" copy),
// or, where there was none, no file; what is at a temporary path that the
// writer could not make stays.
TEST(Save, UndoneReplaceLeavesThePathAsItWas)
{
	SaveFixture fixture;
	fixture.NewGadget("Thing", fixture.package);
	qetest::ScratchFolder folder;
	const Bytes old = { 'o', 'l', 'd' };
	pkgtest::WriteFile(folder / "Kept.unr", old);
	int checked = 0;
	for (const char* name : { "Kept.unr", "New.unr" })
	{
		SCOPED_TRACE(name);
		const fs::path path = folder / name;
		const bool existed = fs::exists(path);
		std::unique_ptr<PackageWriter> writer = fixture.package->WriteTemporary(nullptr, path.string());
		writer->Replace();
		ASSERT_EQ(fixture.ReadBack(path)->exports.Count, 1u);
		writer->UndoReplace();
		if (existed)
			EXPECT_EQ(pkgtest::ReadFile(path), old);
		else
			EXPECT_FALSE(fs::exists(path));
		EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
		checked++;
	}
	EXPECT_EQ(checked, 2);

	const fs::path blocked = folder / "Kept.unr.tmp";
	fs::create_directory(blocked);
	pkgtest::WriteFile(blocked / "inside", old);
	EXPECT_EQ(ErrorMessage([&] { fixture.package->WriteTemporary(nullptr, (folder / "Kept.unr").string()); }), "Could not create " + blocked.string());
	EXPECT_EQ(pkgtest::ReadFile(blocked / "inside"), old);
	EXPECT_EQ(pkgtest::ReadFile(folder / "Kept.unr"), old);
}

namespace
{
	struct Traced
	{
		std::string Step;
		std::string Path;
	};

	std::vector<Traced>& SaveSteps()
	{
		static std::vector<Traced> steps;
		return steps;
	}

	void RecordSaveStep(const char* step, const std::string& path)
	{
		SaveSteps().push_back({ step, path });
	}

	size_t StepIndex(const std::vector<Traced>& steps, const std::string& step, const std::string& path)
	{
		for (size_t i = 0; i < steps.size(); i++)
		{
			if (steps[i].Step == step && steps[i].Path == path)
				return i;
		}
		return steps.size();
	}
}

// A lone package's save: its temporary file reaches the disk before it takes
// the old file's place, and the folder after (a power cut leaves one of the
// two files whole); the old file is kept as its ".old" link before the rename.
TEST(Save, ALonePackagesFileIsFlushedBeforeItsRenameAndItsFolderAfter)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	const fs::path path = folder / "MyLevel.unr";
	fixture.NewGadget("Thing", fixture.package);
	fixture.package->Save(nullptr, path.string());

	SaveSteps().clear();
	DiskFlush::SetStepWatcher(&RecordSaveStep);
	fixture.package->Save(nullptr, path.string());
	DiskFlush::SetStepWatcher(nullptr);
	const std::vector<Traced> steps = SaveSteps();
	const std::string temp = path.string() + ".tmp";
	const size_t created = StepIndex(steps, "create", temp);
	const size_t flushed = StepIndex(steps, "flush", temp);
	const size_t kept = StepIndex(steps, "link", path.string() + ".old");
	const size_t renamed = StepIndex(steps, "rename", path.string());
	const size_t folderFlushed = StepIndex(steps, "flushfolder", folder.Path().string());
	ASSERT_LT(renamed, steps.size());
	EXPECT_LT(created, flushed);
	EXPECT_LT(flushed, renamed);
	EXPECT_LT(kept, renamed);
	EXPECT_LT(renamed, folderFlushed);
	EXPECT_LT(folderFlushed, steps.size());
	EXPECT_EQ(pkgtest::ReadFile(folder / "MyLevel.unr.old"), pkgtest::ReadFile(path));
}

// A save of several files: the package written into a path that a commit
// staged leaves the file at its target and the package's tables as they were
// until the commit puts it in place; then the package, saved over its own
// file, takes over the written tables. A commit dropped before its point
// leaves both, and deletes the staged file.
TEST(Save, AStagedFileTakesItsPlaceAndTheTablesAtTheCommit)
{
	SaveFixture fixture;
	qetest::ScratchFolder folder;
	const fs::path path = folder / "MyLevel.unr";
	fixture.package->path = path.string();
	UObject* thing = fixture.NewGadget("Thing", fixture.package);
	fixture.package->Save(nullptr);
	fs::remove(folder / "MyLevel.unr.old");
	const Bytes old = pkgtest::ReadFile(path);
	fixture.NewGadget("Added", fixture.package);
	SaveFixture::Value<int32_t>(thing, fixture.counts, 1) = 42;

	{
		SaveCommit dropped(folder.Path().string());
		std::unique_ptr<PackageWriter> writer = fixture.package->WriteStaged(nullptr, path.string(), dropped.Stage(path.string()));
		EXPECT_EQ(ExportNames(fixture.ReadBack(writer->TemporaryPath())), (std::vector<std::string>{ "Thing", "Added" }));
		EXPECT_EQ(ExportNames(fixture.package), (std::vector<std::string>{ "Thing" }));
	}
	EXPECT_EQ(pkgtest::ReadFile(path), old);
	EXPECT_EQ(ExportNames(fixture.package), (std::vector<std::string>{ "Thing" }));
	std::vector<std::string> left;
	for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
		left.push_back(entry.path().filename().string());
	EXPECT_EQ(left, (std::vector<std::string>{ "MyLevel.unr" }));

	SaveCommit commit(folder.Path().string());
	std::unique_ptr<PackageWriter> writer = fixture.package->WriteStaged(nullptr, path.string(), commit.Stage(path.string()));
	const Bytes written = pkgtest::ReadFile(writer->TemporaryPath());
	writer->BeforeCommit();
	commit.Commit();
	EXPECT_EQ(pkgtest::ReadFile(path), written);
	EXPECT_EQ(ExportNames(fixture.package), (std::vector<std::string>{ "Thing" }));
	writer->AfterCommit();
	EXPECT_EQ(ExportNames(fixture.package), (std::vector<std::string>{ "Thing", "Added" }));
	EXPECT_FALSE(fs::exists(folder / "MyLevel.unr.old"));
	// The tables lead into the new file: the package saves it again alike.
	fixture.package->Save(nullptr, (folder / "Again.unr").string());
	EXPECT_EQ(pkgtest::ReadFile(folder / "Again.unr"), written);
}

/////////////////////////////////////////////////////////////////////////////
// Chains the reader can follow

namespace
{
	using namespace ReferenceNesting;

	// Core (no file) with its classes Object and Class made, as the running
	// game has them, and a package "QeChain" to save: a holder whose Next is
	// the innermost of a chain of links, each the outer of the next. The
	// links are of Core's Object (an import of the file) or of a class of the
	// file on Object (an export). The reader makes the holder first; its load
	// looks up Next, which makes the whole chain at once.
	class ChainFixture
	{
	public:
		ChainFixture() : manager(pkgtest::UT469())
		{
			core = NewPackageFromStrings(&manager, "Core", "");
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = core;
			manager.packages[NameString("Core")] = std::move(root);
			manager.RegisterNativeClass<UObject>("Core", "Object", NameString());

			objectClass = AllocNativeObject<UClass>(NameString("Object"), nullptr, 0);
			objectClass->Properties = Array<UProperty*>();
			outer = Native(NewProperty<UObjectProperty>("Outer", 0));
			for (UProperty* property : std::initializer_list<UProperty*>{ outer, Native(NewProperty<UObjectProperty>("Class", 8)),
					 Native(NewProperty<UNameProperty>("Name", 16)), Native(NewProperty<UIntProperty>("ObjectFlags", 24)) })
				objectClass->Properties.Add(property);
			next = NewProperty<UObjectProperty>("Next", 32);
			objectClass->Properties.Add(next);
			objectClass->StructSize = 40;
			objectClass->Alignment = 8;
			objectClass->PropertyData.Init(objectClass);
			classClass = AllocNativeObject<UClass>(NameString("Class"), objectClass, 0);
			for (UClass* cls : { objectClass, classClass })
			{
				cls->Class = classClass;
				cls->Package = core;
				core->names.Add(NameTableEntry{ cls->Name, 0 });
				core->nameMap[cls->Name] = int32_t(core->names.Count - 1);
				ExportTableEntry entry;
				entry.ObjectName = int32_t(core->names.Count - 1);
				core->exports.Add(entry);
				cls->ExportIndex = int32_t(core->objects.size());
				core->objects.push_back(cls);
			}

			package = NewPackageFromStrings(&manager, "QeChain", "");
			package->version = 69;
		}

		template<typename T>
		static T* Native(T* property)
		{
			property->PropertyFlags = PropertyFlag::Native;
			return property;
		}

		// A class of QeChain on Core's Object.
		UClass* ChainClass()
		{
			UClass* cls = AllocNativeObject<UClass>(NameString("QeLink"), objectClass, 0);
			cls->Class = classClass;
			cls->Package = package;
			cls->FriendlyName = cls->Name;
			cls->Properties = objectClass->Properties;
			cls->StructSize = objectClass->StructSize;
			cls->Alignment = objectClass->Alignment;
			cls->PropertyData.Init(cls);
			return cls;
		}

		UObject* New(const std::string& name, UClass* cls, UObject* outerObject)
		{
			UObject* object = package->NewObject(NameString(name), cls, 0, true);
			SaveFixture::Value<UObject*>(object, outer) = outerObject;
			return object;
		}

		PackageManager manager;
		Package* core = nullptr;
		Package* package = nullptr;
		UClass* objectClass = nullptr;
		UClass* classClass = nullptr;
		UObjectProperty* outer = nullptr;
		UObjectProperty* next = nullptr;
	};

	// What the reader needs to make the innermost of that many links, each
	// of a class whose look-up needs classNesting.
	constexpr int ChainNesting(int links, int classNesting)
	{
		int need = NoObject;
		for (int k = 0; k < links; k++)
			need = MakeObject(classNesting, need);
		return need;
	}

	// The longest chain the holder's load can look up.
	constexpr int DeepestChain(int classNesting)
	{
		int links = 0;
		while (Fits(LoadsHeld, ChainNesting(links + 1, classNesting)))
			links++;
		return links;
	}

	// Core's Object, made before anything loads, resolved through the import.
	constexpr int ImportedClass = ResolveImport(CoreClass);
	// A class of the file, made from its super class Object.
	constexpr int ExportedClass = MakeClass(ResolveImport(CoreClass));
	static_assert(DeepestChain(ImportedClass) == 253);
	static_assert(DeepestChain(ExportedClass) == 252);

	int OuterCount(UObject* object)
	{
		static const NameString outerName("Outer");
		int count = 0;
		for (UObject* o = object->GetObjectPropertyByName(outerName); o && count < 1000; o = o->GetObjectPropertyByName(outerName))
			count++;
		return count;
	}
}

// The deepest chain the writer takes saves and loads back whole, with every
// outer; one link more is refused, naming the link, and the file stays as it
// was. A class of the file costs the reader more to make than an imported
// one: its chain is one link shorter.
TEST(Save, TheDeepestChainTheReaderFollowsSavesAndLoadsBack)
{
	struct Case
	{
		const char* label;
		bool classOfTheFile;
		int deepest;
	};
	const Case cases[] = {
		{ "links of an imported class", false, DeepestChain(ImportedClass) },
		{ "links of a class of the file", true, DeepestChain(ExportedClass) },
	};
	int loaded = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		ChainFixture fixture;
		UClass* linkClass = c.classOfTheFile ? fixture.ChainClass() : fixture.objectClass;
		std::vector<UObject*> links;
		for (int k = 0; k <= c.deepest; k++)
			links.push_back(fixture.New("Link" + std::to_string(k), linkClass, links.empty() ? nullptr : links.back()));
		UObject* holder = fixture.New("Holder", fixture.objectClass, nullptr);
		qetest::ScratchFolder folder;
		const fs::path path = folder / "QeChain.u";

		SaveFixture::Value<UObject*>(holder, fixture.next) = links[size_t(c.deepest - 1)];
		ASSERT_EQ(ErrorMessage([&] { fixture.package->Save(holder, path.string()); }), "(no error)");
		const Bytes saved = pkgtest::ReadFile(path);

		// One more link: refused where the chain passes the bound.
		SaveFixture::Value<UObject*>(holder, fixture.next) = links[size_t(c.deepest)];
		const std::string error = ErrorMessage([&] { fixture.package->Save(holder, path.string()); });
		EXPECT_TRUE(StartsWith(error, "Could not save object Link" + std::to_string(c.deepest) + " (class " + linkClass->Name.ToString() +
			"), referenced by property Next of object Holder (class Object): its outers and classes nest " +
			std::to_string(ChainNesting(c.deepest + 1, c.classOfTheFile ? ExportedClass : ImportedClass)) + " deep, past the 255 that a package can load"))
			<< error;
		EXPECT_EQ(pkgtest::ReadFile(path), saved);
		EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

		// The reader makes the holder, and its load the chain.
		Package* back = NewPackageFromPath(&fixture.manager, "QeChainBack", path.string());
		ASSERT_GE(back->exports.Count, uint64_t(c.deepest + 1));
		ASSERT_EQ(ExportName(back, 0), "Holder");
		UObject* readHolder = back->GetObjectByRef(1);
		ASSERT_NE(readHolder, nullptr);
		EXPECT_EQ(fixture.manager.loadDepth, 0);
		UObject* innermost = readHolder->GetObjectPropertyByName(NameString("Next"));
		ASSERT_NE(innermost, nullptr);
		EXPECT_EQ(innermost->Package, back);
		EXPECT_EQ(innermost->Name.ToString(), "Link" + std::to_string(c.deepest - 1));
		EXPECT_EQ(innermost->Class->Name, linkClass->Name);
		EXPECT_EQ(OuterCount(innermost), c.deepest - 1);
		loaded++;
	}
	EXPECT_EQ(loaded, 2);
}

namespace
{
	// A package file QeClasses with the class QeDeep on QeBase on Core's
	// Object: made there from nothing, QeDeep nests that chain.
	fs::path WriteClassPackage(const fs::path& folder)
	{
		pkgtest::Fixture f;
		f.Names = { "None", "Core", "Package", "Class", "Object", "QeBase", "QeDeep" };
		f.Imports = { { 1, 2, 0, 1 }, { 1, 3, -1, 4 } };
		f.Exports = { { 0, -2, 0, 5, 0, {} }, { 0, 1, 0, 6, 0, {} } };
		const fs::path path = folder / "QeClasses.u";
		pkgtest::WriteFile(path, f.Build());
		return path;
	}

	// QeDeep as its import resolves it in a process that has not made it:
	// made in QeClasses from its super class, made there from Core's Object.
	constexpr int UnmadeDeepClass = ResolveImport(MakeClass(MakeClass(ResolveImport(CoreClass))));
	// The chain of the test below: the outermost link of class QeDeep, the
	// others of Core's Object.
	constexpr int MixedChainNesting(int links)
	{
		int need = MakeObject(UnmadeDeepClass, NoObject);
		for (int k = 1; k < links; k++)
			need = MakeObject(ImportedClass, need);
		return need;
	}
	constexpr int DeepestMixedChain()
	{
		int links = 1;
		while (Fits(LoadsHeld, MixedChainNesting(links + 1)))
			links++;
		return links;
	}
	static_assert(DeepestMixedChain() == 250);
}

// An import whose class a new process has not made yet: its resolving makes
// the class, and its super class, in their package, nested on the chain that
// reached it. The writer counts that making: the deepest chain it takes,
// whose outermost link is the first object of that class the reader meets,
// loads in a process that has made nothing of that package, with every
// level the reader has; one level more is refused by the reader.
TEST(Save, AnImportThatMustMakeItsClassNestsTheMakingOnTheChain)
{
	qetest::ScratchFolder folder;
	const fs::path classes = WriteClassPackage(folder.Path());
	const fs::path path = folder / "QeChain.u";
	const int deepest = DeepestMixedChain();
	{
		ChainFixture fixture;
		fixture.manager.AddPackageFile(NameString("QeClasses"), classes.string());
		UClass* deep = fixture.manager.GetPackage(NameString("QeClasses"), NameString())->GetUClass(NameString("QeDeep"));
		ASSERT_NE(deep, nullptr);
		std::vector<UObject*> links;
		for (int k = 0; k <= deepest; k++)
			links.push_back(fixture.New("Link" + std::to_string(k), k == 0 ? deep : fixture.objectClass, links.empty() ? nullptr : links.back()));
		UObject* holder = fixture.New("Holder", fixture.objectClass, nullptr);

		SaveFixture::Value<UObject*>(holder, fixture.next) = links[size_t(deepest)];
		const std::string error = ErrorMessage([&] { fixture.package->Save(holder, path.string()); });
		EXPECT_NE(error.find("its outers and classes nest " + std::to_string(MixedChainNesting(deepest + 1)) + " deep"), std::string::npos) << error;
		EXPECT_FALSE(fs::exists(path));

		SaveFixture::Value<UObject*>(holder, fixture.next) = links[size_t(deepest - 1)];
		ASSERT_EQ(ErrorMessage([&] { fixture.package->Save(holder, path.string()); }), "(no error)");
	}

	// A user package imports the holder: looked up through it, the chain is
	// looked up one level deeper than by the holder's own package.
	pkgtest::Fixture user;
	user.Names = { "None", "Core", "Package", "Object", "QeChain", "Holder" };
	user.Imports = { { 1, 2, 0, 4 }, { 1, 3, -1, 5 } };
	const fs::path userPath = folder / "QeUser.u";
	pkgtest::WriteFile(userPath, user.Build());

	for (bool throughUser : { false, true })
	{
		SCOPED_TRACE(throughUser ? "through an import" : "by its own package");
		ChainFixture fixture;
		fixture.manager.AddPackageFile(NameString("QeClasses"), classes.string());
		fixture.manager.AddPackageFile(NameString("QeUser"), userPath.string());
		Package* back = NewPackageFromPath(&fixture.manager, "QeChain", path.string());
		auto root = std::make_unique<GCRoot>();
		root->Link();
		root->Object = back;
		fixture.manager.packages[NameString("QeChain")] = std::move(root);
		ASSERT_EQ(ExportName(back, 0), "Holder");
		if (throughUser)
		{
			Package* userPackage = fixture.manager.GetPackage(NameString("QeUser"), NameString());
			const std::string error = ErrorMessage([&] { userPackage->GetObjectByRef(-2); });
			EXPECT_NE(error.find("Object references nested too deeply in package: "), std::string::npos) << error;
			continue;
		}
		UObject* holder = back->GetObjectByRef(1);
		ASSERT_NE(holder, nullptr);
		UObject* innermost = holder->GetObjectPropertyByName(NameString("Next"));
		ASSERT_NE(innermost, nullptr);
		EXPECT_EQ(OuterCount(innermost), deepest - 1);
		UObject* outermost = innermost;
		while (UObject* o = outermost->GetObjectPropertyByName(NameString("Outer")))
			outermost = o;
		EXPECT_EQ(outermost->Class->Name, NameString("QeDeep"));
	}
}
