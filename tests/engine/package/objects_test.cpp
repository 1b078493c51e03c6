#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/logger.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace pkgtest;

// Native classes of the tests' own.
class UQeBase : public UObject
{
	QE_NATIVE_CLASS(UQeBase)
public:
	using UObject::UObject;
};

// Loads itself from one object reference and records the order of loads.
class UQeLoader : public UObject
{
	QE_NATIVE_CLASS(UQeLoader)
public:
	using UObject::UObject;

	struct Entry
	{
		std::string Name;
		UObject* Referenced;
		bool ReferencedWasPending;
	};
	static std::vector<Entry> Log;

	void Load(ObjectStream* stream) override
	{
		Class->LoadNow();
		PropertyData.Init(Class);
		UObject* other = stream->ReadObject<UObject>();
		Log.push_back({ Name.ToString(), other, other && other->PendingLoad != nullptr });
	}
};
std::vector<UQeLoader::Entry> UQeLoader::Log;

// Loads itself from object references up to the end of its data; the order of
// loads goes to a log of its own.
class UQeLister : public UObject
{
	QE_NATIVE_CLASS(UQeLister)
public:
	using UObject::UObject;

	static std::vector<UQeLister*> LoadOrder;

	void Load(ObjectStream* stream) override
	{
		Class->LoadNow();
		PropertyData.Init(Class);
		LoadOrder.push_back(this);
		while (!stream->IsEnd())
			Listed.push_back(stream->ReadObjectRef());
	}

	std::vector<UObject*> Listed;
};
std::vector<UQeLister*> UQeLister::LoadOrder;

namespace
{
	// A package "Core" made by hand: the classes Object (with the properties Outer,
	// Class, Name, ObjectFlags and QeHealth = 100 by default) and Class, both
	// already created, and open in the manager.
	struct HandCore
	{
		Package* Core = nullptr;
		UClass* ObjectClass = nullptr;
		UClass* ClassClass = nullptr;
	};

	// A class whose block layout is its base's (or the Object layout for the root).
	UClass* MakeClass(const char* name, UClass* base)
	{
		UClass* cls = AllocNativeObject<UClass>(NameString(name), base, 0);
		if (base)
		{
			cls->Properties = base->Properties;
			cls->StructSize = base->StructSize;
			cls->Alignment = base->Alignment;
		}
		else
		{
			// Laid out by hand, whatever the class constructor made for "Object".
			cls->Properties = Array<UProperty*>();
			AddProperty<UPointerProperty>(cls, "Outer", 0);
			AddProperty<UPointerProperty>(cls, "Class", 8);
			AddProperty<UNameProperty>(cls, "Name", 16);
			AddProperty<UIntProperty>(cls, "ObjectFlags", 24);
			AddProperty<UIntProperty>(cls, "QeHealth", 28);
			cls->StructSize = 32;
			cls->Alignment = 8;
		}
		cls->PropertyData.Init(cls);
		return cls;
	}

	void AddRoot(PackageManager& manager, Package* package)
	{
		auto root = std::make_unique<GCRoot>();
		root->Link();
		root->Object = package;
		manager.packages[package->GetPackageName()] = std::move(root);
	}

	void AddExport(Package* package, const char* name, int32_t classRef, UObject* object)
	{
		NameString n(name);
		package->names.Add(NameTableEntry{ n, 0 });
		package->nameMap[n] = int32_t(package->names.Count - 1);
		ExportTableEntry e;
		e.ClassRef = classRef;
		e.ObjectName = int32_t(package->names.Count - 1);
		package->exports.Add(e);
		package->objects.push_back(object);
	}

	HandCore MakeCore(PackageManager& manager)
	{
		HandCore core;
		core.Core = NewPackageFromStrings(&manager, "Core", "");
		core.ObjectClass = MakeClass("Object", nullptr);
		*static_cast<int32_t*>(core.ObjectClass->PropertyValueRefByName("QeHealth")) = 100;
		core.ClassClass = MakeClass("Class", core.ObjectClass);
		AddExport(core.Core, "Object", 0, core.ObjectClass);
		AddExport(core.Core, "Class", 0, core.ClassClass);
		AddRoot(manager, core.Core);
		return core;
	}

	class PackageObjects : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder scratch{ "qe-pkgobjects" };
		PackageManager manager{ UT469() };
		HandCore core = MakeCore(manager);

		Package* OpenFile(const Bytes& bytes, const std::string& name)
		{
			std::filesystem::path path = scratch / (name + ".u");
			WriteFile(path, bytes);
			return NewPackage(&manager, NameString(name), path.string());
		}
	};

	TEST_F(PackageObjects, NewObjectUsesTheNearestRegisteredClass)
	{
		manager.RegisterNativeClass<UObject>("Core", "Object", NameString());
		manager.RegisterNativeClass<UQeBase>("QeGame", "QeBase", "Object");
		UClass* base = MakeClass("QeBase", core.ObjectClass);
		UClass* sub = MakeClass("QeSub", base);
		UClass* subSub = MakeClass("QeSubSub", sub);
		Package* game = NewPackageFromStrings(&manager, "QeGameObjects", "");

		// The factory of QeBase makes the object and receives the most derived class.
		UObject* thing = game->NewObject("QeThing", subSub, 0x5, false);
		EXPECT_NE(UObject::TryCast<UQeBase>(thing), nullptr);
		EXPECT_EQ(thing->Class, subSub);
		EXPECT_EQ(thing->Name, NameString("QeThing"));
		EXPECT_EQ(thing->Flags, 0x5u);
		EXPECT_EQ(thing->Package, game);
		EXPECT_EQ(thing->PendingLoad, nullptr);
		EXPECT_EQ(thing->PropertyData.Data, nullptr);
		// Not an export of the package.
		EXPECT_EQ(game->exports.Count, 0u);
		EXPECT_TRUE(game->objects.empty());

		// A class of another spelling or package uses the registered entry too.
		UClass* lookalike = MakeClass("qebase", core.ObjectClass);
		EXPECT_NE(UObject::TryCast<UQeBase>(game->NewObject("QeLook", lookalike, 0, false)), nullptr);

		// Unregistered all the way up to Object: a plain UObject.
		UClass* plain = MakeClass("QePlain", core.ObjectClass);
		UObject* p = game->NewObject("QePlainThing", plain, 0, false);
		EXPECT_EQ(UObject::TryCast<UQeBase>(p), nullptr);
		EXPECT_EQ(p->Class, plain);

		// With initialisation: the class defaults, then Class, Name and ObjectFlags.
		UObject* init = game->NewObject("QeInit", sub, 0x42, true);
		EXPECT_EQ(init->PropertyData.Struct, sub);
		EXPECT_EQ(init->GetIntPropertyByName("QeHealth"), 100);
		EXPECT_EQ(init->GetIntPropertyByName("ObjectFlags"), 0x42);
		EXPECT_EQ(init->GetObjectPropertyByName("Class"), sub);
		EXPECT_EQ(*static_cast<NameString*>(init->PropertyValueRefByName("Name")), NameString("QeInit"));
	}

	TEST_F(PackageObjects, NewObjectErrors)
	{
		Package* game = NewPackageFromStrings(&manager, "QeGameErrors", "");
		EXPECT_ERROR_LINE(game->NewObject("QeX", nullptr, 0, false), "Package.NewObject called with a null objclass!");
		// No registered class in the chain: the message names the object, not the class.
		UClass* orphan = MakeClass("QeOrphanClass", nullptr);
		UClass* orphanChild = MakeClass("QeOrphanChild", orphan);
		EXPECT_ERROR_LINE(game->NewObject("QeOrphanObject", orphanChild, 0, false), "Could not find the native class for QeOrphanObject");
	}

	TEST_F(PackageObjects, NewObjectFollowsRegistrationsMadeAfterLookUps)
	{
		manager.RegisterNativeClass<UObject>("Core", "Object", NameString());
		UClass* lateBase = MakeClass("QeLateBase", core.ObjectClass);
		UClass* lateSub = MakeClass("QeLateSub", lateBase);
		Package* game = NewPackageFromStrings(&manager, "QeGameLate", "");

		// Nothing registered below Object yet: a plain object, for the class and
		// its base alike.
		EXPECT_EQ(UObject::TryCast<UQeBase>(game->NewObject("QeEarly", lateSub, 0, false)), nullptr);
		EXPECT_EQ(UObject::TryCast<UQeBase>(game->NewObject("QeEarlyBase", lateBase, 0, false)), nullptr);

		// The base registered once the package is open: found two steps up.
		manager.RegisterNativeClass<UQeBase>("QeGameLate", "QeLateBase", "Object");
		UObject* later = game->NewObject("QeLater", lateSub, 0, false);
		EXPECT_NE(UObject::TryCast<UQeBase>(later), nullptr);
		EXPECT_EQ(later->Class, lateSub);

		// Registered again with another factory: the new one makes the objects.
		manager.RegisterNativeClass<UObject>("QeGameLate", "QeLateBase", "Object");
		EXPECT_EQ(UObject::TryCast<UQeBase>(game->NewObject("QeLatest", lateSub, 0, false)), nullptr);

		// The class itself registered: found at the first step.
		manager.RegisterNativeClass<UQeBase>("QeGameLate", "QeLateSub", "QeLateBase");
		EXPECT_NE(UObject::TryCast<UQeBase>(game->NewObject("QeOwn", lateSub, 0, false)), nullptr);
		EXPECT_EQ(UObject::TryCast<UQeBase>(game->NewObject("QeOwnBase", lateBase, 0, false)), nullptr);
	}

	TEST_F(PackageObjects, NewObjectTellsManyClassesApart)
	{
		// Many classes, every other one registered, made in turns: each class
		// name keeps its own answer however the look-ups interleave.
		manager.RegisterNativeClass<UObject>("Core", "Object", NameString());
		constexpr int Count = 600;
		std::vector<UClass*> classes;
		for (int i = 0; i < Count; i++)
		{
			std::string className = "QeMany" + std::to_string(i);
			if (i % 2 == 0)
				manager.RegisterNativeClass<UQeBase>("QeGameMany", NameString(className), "Object");
			classes.push_back(MakeClass(className.c_str(), core.ObjectClass));
		}
		Package* game = NewPackageFromStrings(&manager, "QeGameMany", "");
		int mismatches = 0;
		for (int round = 0; round < 3; round++)
		{
			for (int step = 0; step < Count; step++)
			{
				int i = (step * 7 + round * 131) % Count;
				UObject* made = game->NewObject("QeManyThing", classes[size_t(i)], 0, false);
				bool registered = UObject::TryCast<UQeBase>(made) != nullptr;
				if (registered != (i % 2 == 0) || made->Class != classes[size_t(i)])
					mismatches++;
			}
		}
		EXPECT_EQ(mismatches, 0);
	}

	TEST_F(PackageObjects, RegisteringTwiceKeepsTheSecond)
	{
		manager.RegisterNativeClass<UObject>("Core", "QeTwice", "Object");
		manager.RegisterNativeClass<UQeBase>("QeOther", "qetwice", NameString());
		ASSERT_EQ(manager.nativeClasses.count(NameString("QeTwice")), 1u);
		const NativeClassEntry& entry = manager.nativeClasses.at(NameString("QeTwice"));
		EXPECT_EQ(entry.Package, NameString("QeOther"));
		EXPECT_TRUE(entry.Super.IsNone());
		UClass* twice = MakeClass("QeTwice", nullptr);
		UObject* made = entry.Factory(NameString("QeMade"), twice, 3);
		EXPECT_NE(UObject::TryCast<UQeBase>(made), nullptr);
		EXPECT_EQ(made->Class, twice);
		EXPECT_EQ(made->Flags, 3u);
		// A factory called without a class makes an object without one.
		UObject* bare = entry.Factory(NameString(), nullptr, 0);
		EXPECT_EQ(bare->Class, nullptr);
	}

	TEST_F(PackageObjects, TransientGetsSyntheticClassExports)
	{
		manager.RegisterNativeClass<UObject>("Transient", "QeTransA", NameString());
		manager.RegisterNativeClass<UQeBase>("Transient", "QeTransB", "QeTransA");
		manager.RegisterNativeClass<UQeBase>("QeElsewhere", "QeTransC", NameString());

		Package* transient = NewPackageFromStrings(&manager, "Transient", "");
		EXPECT_TRUE(transient->path.empty());
		EXPECT_TRUE(transient->fileName.empty());
		EXPECT_TRUE(transient->extension.empty());
		EXPECT_EQ(transient->version, 0);
		ASSERT_EQ(transient->exports.Count, 2u);
		ASSERT_EQ(transient->objects.size(), 2u);
		EXPECT_EQ(transient->names.Count, 2u);

		const ExportTableEntry& a = transient->exports[0];
		EXPECT_EQ(transient->GetName(a.ObjectName), NameString("QeTransA"));
		EXPECT_EQ(a.ClassRef, 0);
		EXPECT_EQ(a.SuperRef, 0);
		EXPECT_EQ(a.OuterRef, 0);
		EXPECT_EQ(a.ObjectFlags, 0x04000000);
		EXPECT_EQ(a.SerialSize, 0);
		EXPECT_EQ(a.SerialOffset, 0);
		// B comes after A in the registry's order and finds A as its super class.
		const ExportTableEntry& b = transient->exports[1];
		EXPECT_EQ(transient->GetName(b.ObjectName), NameString("QeTransB"));
		EXPECT_EQ(b.SuperRef, 1);
		EXPECT_EQ(transient->names[1].Flags, 0);
		EXPECT_EQ(transient->nameMap.at(NameString("QeTransB")), 1);

		// The synthetic class is created like any class export.
		UClass* b2 = transient->GetUClass("QeTransB");
		ASSERT_NE(b2, nullptr);
		EXPECT_EQ(b2->SuperClass(), transient->objects[0]);
		EXPECT_EQ(b2->Class, core.ClassClass);
	}

	TEST_F(PackageObjects, PackageFileGainsMissingRegisteredClasses)
	{
		manager.RegisterNativeClass<UQeBase>("QeGame", "QeExisting", NameString());
		manager.RegisterNativeClass<UQeBase>("QeGame", "QeMissing", "QeExisting");
		manager.RegisterNativeClass<UQeBase>("QeGame", "QeNoSuper", NameString());
		manager.RegisterNativeClass<UQeBase>("QeGame", "QeLostSuper", "QeNotInFile");

		Fixture f;
		f.Names = { "Core", "QeExisting", "Class", "QeNoSuper" };
		FixtureExport existing;
		existing.Name = 1;
		existing.Flags = 0x00070001;
		f.Exports = { existing };
		Package* game = OpenFile(f.Build(), "QeGame");

		ASSERT_EQ(game->exports.Count, 4u);
		EXPECT_EQ(game->objects.size(), 4u);
		EXPECT_EQ(game->names.Count, 6u); // QeNoSuper was there already
		for (uint64_t i = 1; i < 4; i++)
		{
			const ExportTableEntry& e = game->exports[i];
			EXPECT_EQ(e.ClassRef, 0);
			EXPECT_EQ(e.OuterRef, 0);
			EXPECT_EQ(e.ObjectFlags, 0x04000000);
			EXPECT_EQ(e.SerialSize, 0);
			EXPECT_EQ(e.SerialOffset, 0);
		}
		int32_t missing = game->FindObjectReference("Class", "QeMissing", NameString(), false);
		int32_t noSuper = game->FindObjectReference("Class", "QeNoSuper", NameString(), false);
		int32_t lost = game->FindObjectReference("Class", "QeLostSuper", NameString(), false);
		ASSERT_GT(missing, 1);
		EXPECT_EQ(game->exports[uint64_t(missing - 1)].SuperRef, 1);
		EXPECT_EQ(game->exports[uint64_t(noSuper - 1)].SuperRef, 0);
		EXPECT_EQ(game->exports[uint64_t(noSuper - 1)].ObjectName, 3);
		EXPECT_EQ(game->exports[uint64_t(lost - 1)].SuperRef, 0);

		// GetUClass creates and loads the synthetic class: its super class is the
		// file's class, whose own super class defaults to Core's Object.
		UClass* cls = game->GetUClass("QeMissing");
		ASSERT_NE(cls, nullptr);
		EXPECT_EQ(cls->Name, NameString("QeMissing"));
		EXPECT_EQ(cls->Flags, 0x04000000u);
		EXPECT_EQ(cls->Package, game);
		EXPECT_EQ(cls->ExportIndex, missing - 1);
		EXPECT_EQ(cls->PendingLoad, nullptr);
		EXPECT_EQ(cls->Class, core.ClassClass);
		UClass* super = cls->SuperClass();
		ASSERT_NE(super, nullptr);
		EXPECT_EQ(super->Name, NameString("QeExisting"));
		EXPECT_EQ(super->SuperClass(), core.ObjectClass);
		EXPECT_EQ(super, game->objects[0]);
		EXPECT_TRUE(manager.pendingLoads.IsEmpty());
		EXPECT_EQ(manager.loadDepth, 0);
		// Its defaults were built from Object's.
		EXPECT_EQ(cls->GetIntPropertyByName("QeHealth"), 100);
		EXPECT_EQ(cls->GetIntPropertyByName("ObjectFlags"), 0x04000000);

		// Opening a file that has them all adds nothing more.
		EXPECT_EQ(game->GetUClass("QeExisting"), super);
	}

	TEST_F(PackageObjects, FailingConstructorLeavesTheHeapAsItWas)
	{
		manager.RegisterNativeClass<UQeBase>("QeBroken", "QeBrokenClass", NameString());
		// Tables that read, but whose export names a name the table lacks: the
		// synthetic-export step fails after the tables were allocated.
		Fixture f;
		f.Names = { "Core" };
		FixtureExport e;
		e.Name = 7;
		f.Exports = { e };
		std::filesystem::path broken = scratch / "QeBroken.u";
		WriteFile(broken, f.Build());
		std::filesystem::path notPackage = scratch / "QeText.u";
		WriteFile(notPackage, Bytes{ 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!' });

		struct Case
		{
			std::string name;
			std::string path;
			std::string error;
		};
		const Case cases[] = {
			{ "QeText", notPackage.string(), "Not an unreal package file: QeText (" + notPackage.string() + ")" },
			{ "QeBroken", broken.string(), "Name index out of bounds!: QeBroken (index 7, 1 names)" },
			{ "QeAbsent", (scratch / "QeAbsent.u").string(), "Could not open " + (scratch / "QeAbsent.u").string() },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			GCStats before = GC::GetStats();
			GCBlock* first = GC::FirstBlock();
			EXPECT_ERROR_LINE(NewPackageFromPath(&manager, c.name, c.path), c.error);
			EXPECT_ERROR_LINE(NewPackageFromStrings(&manager, c.name.c_str(), c.path.c_str()), c.error);
			GCStats after = GC::GetStats();
			EXPECT_EQ(after.ObjectCount, before.ObjectCount);
			EXPECT_EQ(after.ByteTotal, before.ByteTotal);
			EXPECT_EQ(GC::FirstBlock(), first);
		}

		// A package that opens adds one block.
		GCStats before = GC::GetStats();
		Package* empty = NewPackageFromStrings(&manager, "QeEmpty", "");
		EXPECT_EQ(GC::GetStats().ObjectCount, before.ObjectCount + 1);
		EXPECT_EQ(GC::FirstBlock()->Object(), empty);
	}

	TEST_F(PackageObjects, ExportsLoadLastQueuedFirst)
	{
		manager.RegisterNativeClass<UQeLoader>("QeLoaders", "QeLoaderClass", NameString());
		// Exports: the class, A referring to B, B referring to A.
		Fixture f;
		f.Names = { "QeLoaderClass", "QeA", "QeB" };
		FixtureExport cls;
		cls.Name = 0;
		FixtureExport a;
		a.ClassRef = 1;
		a.Name = 1;
		a.Flags = 0x11;
		a.Data = { 0x03 };
		FixtureExport b;
		b.ClassRef = 1;
		b.Name = 2;
		b.Data = { 0x02 };
		f.Exports = { cls, a, b };
		Package* game = OpenFile(f.Build(), "QeLoaders");

		UQeLoader::Log.clear();
		UObject* first = game->GetObjectByRef(2);
		ASSERT_NE(first, nullptr);
		EXPECT_NE(UObject::TryCast<UQeLoader>(first), nullptr);
		EXPECT_EQ(first->PendingLoad, nullptr);
		EXPECT_EQ(first->Flags, 0x11u);
		EXPECT_EQ(first->ExportIndex, 1);
		UObject* second = game->objects[2];
		ASSERT_NE(second, nullptr);

		// A loaded first and met B, which was created but not loaded yet; B loaded
		// after A finished, and found A.
		ASSERT_EQ(UQeLoader::Log.size(), 2u);
		EXPECT_EQ(UQeLoader::Log[0].Name, "QeA");
		EXPECT_EQ(UQeLoader::Log[0].Referenced, second);
		EXPECT_TRUE(UQeLoader::Log[0].ReferencedWasPending);
		EXPECT_EQ(UQeLoader::Log[1].Name, "QeB");
		EXPECT_EQ(UQeLoader::Log[1].Referenced, first);
		EXPECT_FALSE(UQeLoader::Log[1].ReferencedWasPending);
		EXPECT_TRUE(manager.pendingLoads.IsEmpty());
		EXPECT_EQ(manager.loadDepth, 0);
		// The loaded object got its outer (none) through its block.
		EXPECT_EQ(first->GetObjectPropertyByName("Outer"), nullptr);

		// Later look-ups return the same objects without loading again.
		EXPECT_EQ(game->GetObjectByRef(3), second);
		game->LoadAllObjects();
		EXPECT_EQ(UQeLoader::Log.size(), 2u);
		EXPECT_ERROR_LINE(game->GetObjectByRef(4), "Invalid object reference: 4 in QeLoaders, which has 3 exports");

		// Marking puts every created object on the mark list.
		GCBlock* head = game->MarkReferences(nullptr);
		int marked = 0;
		for (GCBlock* block = head; block; block = block->MarkNext)
			marked++;
		EXPECT_EQ(marked, 3);
	}

	TEST_F(PackageObjects, ManyQueuedObjectsLoadLastQueuedFirst)
	{
		// One object lists 3000 others, which list nothing: all of them are
		// queued while it loads, far more than the queue held before, and load
		// after it, the last listed first. A second package's object queued
		// from the middle of the first package's queue loads among them.
		manager.RegisterNativeClass<UQeLister>("QeListers", "QeListerClass", NameString());
		manager.RegisterNativeClass<UQeLister>("QeOthers", "QeOtherClass", NameString());
		Fixture otherFile;
		otherFile.Names = { "QeOtherClass", "QeOtherItem" };
		FixtureExport otherClass;
		otherClass.Name = 0;
		FixtureExport otherItem;
		otherItem.ClassRef = 1;
		otherItem.Name = 1;
		otherItem.Data = { 0x00 };
		otherFile.Exports = { otherClass, otherItem };
		Package* others = OpenFile(otherFile.Build(), "QeOthers");
		AddRoot(manager, others);

		const int32_t count = 3000;
		Fixture f;
		f.Names = { "QeListerClass", "QeListerHead", "QeOthers", "QeOtherItem", "QeOtherClass", "Class" };
		FixtureExport cls;
		cls.Name = 0;
		FixtureExport head;
		head.ClassRef = 1;
		head.Name = 1;
		f.Exports = { cls, head };
		for (int32_t i = 0; i < count; i++)
		{
			f.Names.push_back("QeListed" + std::to_string(i));
			FixtureExport item;
			item.ClassRef = 1;
			item.Name = int32_t(f.Names.size() - 1);
			item.Data = { 0x00 };
			f.Exports.push_back(item);
			uint8_t ref[5];
			int length = EncodeCompactIndex(i + 3, ref);
			head.Data.insert(head.Data.end(), ref, ref + length);
			if (i == count / 2)
				head.Data.push_back(0x81); // the import QeOtherItem: -1
		}
		f.Exports[1] = head;
		// QeOthers.QeOtherItem, of the class QeOtherClass.
		f.Imports = { { 2, 4, -2, 3 }, { 2, 5, 0, 2 } };
		Package* game = OpenFile(f.Build(), "QeListers");
		AddRoot(manager, game);

		UQeLister::LoadOrder.clear();
		auto* first = UObject::Cast<UQeLister>(game->GetObjectByRef(2));
		ASSERT_NE(first, nullptr);
		EXPECT_TRUE(manager.pendingLoads.IsEmpty());
		EXPECT_EQ(manager.loadDepth, 0);
		ASSERT_EQ(first->Listed.size(), size_t(count) + 1);
		ASSERT_EQ(UQeLister::LoadOrder.size(), size_t(count) + 2);
		EXPECT_EQ(UQeLister::LoadOrder[0], first);
		// The listed objects in reverse order of listing.
		for (size_t i = 0; i < first->Listed.size(); i++)
		{
			UObject* listed = first->Listed[first->Listed.size() - 1 - i];
			ASSERT_EQ(UQeLister::LoadOrder[i + 1], listed) << i;
			ASSERT_EQ(listed->PendingLoad, nullptr);
		}
		EXPECT_EQ(first->Listed[size_t(count / 2) + 1], others->objects[1]);
		EXPECT_EQ(first->Listed[0], game->objects[2]);
		EXPECT_EQ(first->Listed.back(), game->objects.back());
	}

	TEST_F(PackageObjects, ExportWithoutItsClassFails)
	{
		// An export whose class is an import that its package (Core) lacks.
		Fixture f;
		f.Names = { "QeNowhere", "Package", "Class", "QeKind", "QeOrphan", "Core" };
		FixtureExport orphan;
		orphan.ClassRef = -1;
		orphan.Name = 4;
		f.Exports = { orphan };
		f.Imports = { { 5, 2, -2, 3 }, { 5, 1, 0, 5 } };
		Package* game = OpenFile(f.Build(), "QeOrphans");
		EXPECT_ERROR_LINE(game->GetObjectByRef(1), "Could not find the object class for QeOrphan");
		EXPECT_EQ(manager.loadDepth, 0);
		EXPECT_EQ(game->objects[0], nullptr);
	}

	TEST_F(PackageObjects, ImportsResolveThroughTheirPackage)
	{
		// UnrealShare holds QeShared (of class QeKind); UnrealI, open too, does not.
		UClass* kind = MakeClass("QeKind", core.ObjectClass);
		UObject* shared = AllocNativeObject<UObject>(NameString("QeShared"), kind, 0);
		Package* share = NewPackageFromStrings(&manager, "UnrealShare", "");
		AddExport(share, "QeShared", 2, shared);
		AddExport(share, "QeKind", 0, kind);
		AddRoot(manager, share);
		AddRoot(manager, NewPackageFromStrings(&manager, "UnrealI", ""));
		AddRoot(manager, NewPackageFromStrings(&manager, "QeNowhere", ""));

		Fixture f;
		f.Names = { "Core", "Package", "UnrealI", "QeKind", "QeShared", "QeNowhere", "QeGroup", "QeMissing" };
		f.Imports = {
			{ 0, 1, 0, 2 },  // -1: package UnrealI
			{ 0, 3, -1, 4 }, // -2: UnrealI.QeShared
			{ 0, 1, 0, 5 },  // -3: package QeNowhere
			{ 0, 1, -3, 6 }, // -4: QeNowhere.QeGroup
			{ 0, 3, -4, 7 }, // -5: QeNowhere.QeGroup.QeMissing
			{ 0, 3, -1, 7 }, // -6: UnrealI.QeMissing
		};
		Package* game = OpenFile(f.Build(), "QeImporter");

		EXPECT_EQ(game->GetObjectByRef(-1), nullptr); // a package import
		EXPECT_EQ(game->GetObjectByRef(-2), shared);

		size_t linesBefore = Logger::Instance().GetLines().size();
		for (int i = 0; i < 3; i++)
		{
			EXPECT_EQ(game->GetObjectByRef(-5), nullptr);
			EXPECT_EQ(game->GetObjectByRef(-6), nullptr);
		}
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		std::vector<std::string> added;
		auto it = lines.begin();
		std::advance(it, linesBefore);
		for (; it != lines.end(); ++it)
			added.push_back(it->Text);
		EXPECT_EQ(added, (std::vector<std::string>{
							 "Package QeImporter imports QeKind QeNowhere.QeGroup.QeMissing, which QeNowhere does not contain",
							 "Package QeImporter imports QeKind UnrealI.QeMissing, which UnrealI does not contain",
						 }));
	}

	TEST_F(PackageObjects, FindObjectReferenceByGroup)
	{
		// QeItem lies in group QeInner, which lies in group QeOuter.
		Fixture f;
		f.Names = { "Core", "Package", "QeOuter", "QeInner", "QeItem", "Class" };
		FixtureExport outer;
		outer.ClassRef = -1;
		outer.Name = 2;
		FixtureExport inner;
		inner.ClassRef = -1;
		inner.OuterRef = 1;
		inner.Name = 3;
		FixtureExport item;
		item.ClassRef = 0;
		item.OuterRef = 2;
		item.Name = 4;
		FixtureExport top;
		top.ClassRef = 0;
		top.Name = 3;
		f.Exports = { outer, inner, item, top };
		f.Imports = { { 0, 1, 0, 1 } }; // an import named "Package" of class Package
		Package* game = OpenFile(f.Build(), "QeGroups");

		EXPECT_EQ(game->FindObjectReference("Class", "QeItem", "QeInner.QeOuter", false), 3);
		EXPECT_EQ(game->FindObjectReference("Class", "qeitem", "qeinner.qeouter", false), 3);
		EXPECT_EQ(game->FindObjectReference("Class", "QeItem", "QeOuter.QeInner", false), 0);
		// The whole path, not a part of it or more.
		for (const char* group : { "QeInner", "QeInner.", "QeInner.QeOute", "QeInner.QeOuterX", "QeInner.QeOuter.QeItem", "QeInnerQeOuter", "QeInner_QeOuter" })
			EXPECT_EQ(game->FindObjectReference("Class", "QeItem", group, false), 0) << group;
		EXPECT_EQ(game->FindObjectReference("Class", "QeItem", NameString(), false), 0);
		EXPECT_EQ(game->FindObjectReference("Class", "QeItem", NameString(), true), 3);
		// QeInner the group has a class import not named "Class"; the top-level
		// QeInner is a class.
		EXPECT_EQ(game->FindObjectReference("Class", "QeInner", NameString(), true), 4);
		EXPECT_EQ(game->FindObjectReference("Class", "QeNothing", NameString(), true), 0);

		// A damaged outer chain: out of the table, and a cycle.
		// A group that differs from the first outer on still has the whole
		// chain walked, and raises its errors.
		game->exports[1].OuterRef = 9;
		EXPECT_ERROR_LINE(game->FindObjectReference("Class", "QeItem", "QeElsewhere.QeOuter", false), "Export table entry out of bounds!: QeGroups (reference 9, 4 exports)");
		game->exports[1].OuterRef = 1;
		game->exports[2].OuterRef = 9;
		EXPECT_ERROR_LINE(game->FindObjectReference("Class", "QeItem", NameString(), false), "Export table entry out of bounds!: QeGroups (reference 9, 4 exports)");
		game->exports[2].OuterRef = 2;
		game->exports[1].OuterRef = 2;
		EXPECT_ERROR_LINE(game->FindObjectReference("Class", "QeItem", NameString(), false), "Circular outer chain in package: QeGroups");
		EXPECT_ERROR_LINE(game->FindObjectReference("Class", "QeItem", "QeInner.QeInner", false), "Circular outer chain in package: QeGroups");
	}

	TEST_F(PackageObjects, FindObjectReferenceFollowsTheTableAsItGrows)
	{
		Package* package = core.Core;
		AddExport(package, "QeTwin", 0, nullptr);
		AddExport(package, "QETWIN", 0, nullptr);
		// Of two exports of one name, the first in the table answers.
		EXPECT_EQ(package->FindObjectReference("Class", "qetwin", NameString(), true), 3);
		EXPECT_EQ(package->FindObjectReference("Class", "QeLate", NameString(), true), 0);

		// Exports added after a look-up, by the table or by a new native class,
		// are found by the next one.
		AddExport(package, "QeLate", 0, nullptr);
		EXPECT_EQ(package->FindObjectReference("Class", "QeLate", NameString(), true), 5);
		EXPECT_EQ(package->FindObjectReference("Class", "QeTwin", NameString(), true), 3);

		// An export whose name lies outside the name table: a look-up whose
		// export comes before it answers, any other raises there.
		ExportTableEntry bad;
		bad.ObjectName = 999;
		package->exports.Add(bad);
		package->objects.push_back(nullptr);
		AddExport(package, "QeAfter", 0, nullptr);
		EXPECT_EQ(package->FindObjectReference("Class", "QeTwin", NameString(), true), 3);
		EXPECT_ERROR_LINE(package->FindObjectReference("Class", "QeAfter", NameString(), true), "Name index out of bounds!: Core (index 999, 6 names)");
		EXPECT_ERROR_LINE(package->FindObjectReference("Class", "QeMissing", NameString(), true), "Name index out of bounds!: Core (index 999, 6 names)");

		// A native class the file lacks finds the one added just before it as
		// its super class (enough classes that the name index keeps up).
		manager.RegisterNativeClass<UQeBase>("QeGrown", "QeGrownParent", NameString());
		manager.RegisterNativeClass<UQeBase>("QeGrown", "QeGrownChild", "QeGrownParent");
		for (const char* filler : { "QeGrownA", "QeGrownB", "QeGrownC", "QeGrownD", "QeGrownE" })
			manager.RegisterNativeClass<UQeBase>("QeGrown", filler, "QeGrownChild");
		Fixture f;
		f.Names = { "Core" };
		Package* grown = OpenFile(f.Build(), "QeGrown");
		int32_t parent = grown->FindObjectReference("Class", "QeGrownParent", NameString(), false);
		int32_t child = grown->FindObjectReference("Class", "QeGrownChild", NameString(), false);
		ASSERT_GT(parent, 0);
		ASSERT_GT(child, 0);
		EXPECT_EQ(grown->exports[uint64_t(child - 1)].SuperRef, parent);
		EXPECT_EQ(grown->exports[uint64_t(grown->FindObjectReference("Class", "QeGrownE", NameString(), false) - 1)].SuperRef, child);
	}

	// Many native classes the file lacks, each the super class of the next:
	// every one is added once, found by any spelling of its name, and names
	// the one before it as its super class.
	TEST_F(PackageObjects, ManyNativeClassesAreAddedAndFoundByName)
	{
		const int count = 300;
		std::vector<std::string> names;
		for (int i = 0; i < count; i++)
			names.push_back("QeMany" + std::to_string(i));
		manager.RegisterNativeClass<UQeBase>("QeMany", NameString(names[0]), NameString());
		for (int i = 1; i < count; i++)
			manager.RegisterNativeClass<UQeBase>("QeMany", NameString(names[size_t(i)]), NameString(names[size_t(i - 1)]));
		Fixture f;
		f.Names = { "Core" };
		Package* many = OpenFile(f.Build(), "QeMany");
		ASSERT_EQ(many->exports.Count, uint64_t(count));
		std::vector<int32_t> refs;
		for (int i = 0; i < count; i++)
		{
			std::string upper = names[size_t(i)];
			for (char& c : upper)
				c = char(std::toupper(static_cast<unsigned char>(c)));
			int32_t ref = many->FindObjectReference("Class", NameString(upper), NameString(), false);
			ASSERT_GT(ref, 0) << names[size_t(i)];
			EXPECT_EQ(many->GetName(many->exports[uint64_t(ref - 1)].ObjectName), NameString(names[size_t(i)]));
			refs.push_back(ref);
		}
		EXPECT_EQ(std::set<int32_t>(refs.begin(), refs.end()).size(), size_t(count));
		for (int i = 1; i < count; i++)
			EXPECT_EQ(many->exports[uint64_t(refs[size_t(i)] - 1)].SuperRef, refs[size_t(i - 1)]) << names[size_t(i)];
		EXPECT_EQ(many->FindObjectReference("Class", "QeMany300", NameString(), false), 0);
	}

	TEST_F(PackageObjects, ReferenceCyclesEndInAnError)
	{
		manager.RegisterNativeClass<UQeBase>("QeCycles", "QeCycleClass", NameString());
		// Two objects that are each other's outer, and two classes that are each
		// other's super class.
		Fixture f;
		f.Names = { "QeCycleClass", "QeA", "QeB", "QeC", "QeD" };
		FixtureExport cls;
		cls.Name = 0;
		FixtureExport a;
		a.ClassRef = 1;
		a.OuterRef = 3;
		a.Name = 1;
		FixtureExport b;
		b.ClassRef = 1;
		b.OuterRef = 2;
		b.Name = 2;
		FixtureExport c;
		c.SuperRef = 5;
		c.Name = 3;
		FixtureExport d;
		d.SuperRef = 4;
		d.Name = 4;
		f.Exports = { cls, a, b, c, d };
		Package* game = OpenFile(f.Build(), "QeCycles");
		EXPECT_ERROR_LINE(game->GetObjectByRef(2), "Circular object reference: QeA is needed to create itself in package: QeCycles");
		EXPECT_ERROR_LINE(game->GetObjectByRef(4), "Circular object reference: QeC is needed to create itself in package: QeCycles");
		EXPECT_EQ(manager.loadDepth, 0);
	}
}
