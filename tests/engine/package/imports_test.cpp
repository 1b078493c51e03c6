// Imports resolved across packages through the manager, the order in which
// created objects load, and damaged reference chains (cycles through outers,
// classes, super classes and imports, within a package and across packages).
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/logger.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace pkgtest;

// Reads object references until its data ends and records, in load order, what
// each reference was when it was read.
class UQeLinker : public UObject
{
	QE_NATIVE_CLASS(UQeLinker)
public:
	using UObject::UObject;

	struct Seen
	{
		UObject* Object;
		bool WasPending;
	};
	struct Entry
	{
		std::string Name;
		std::vector<Seen> References;
	};
	static std::vector<Entry> Log;

	void Load(ObjectStream* stream) override
	{
		Class->LoadNow();
		PropertyData.Init(Class);
		Entry entry{ Name.ToString(), {} };
		while (!stream->IsEnd())
		{
			UObject* other = stream->ReadObjectRef();
			entry.References.push_back({ other, other && other->PendingLoad != nullptr });
		}
		Log.push_back(std::move(entry));
	}
};
std::vector<UQeLinker::Entry> UQeLinker::Log;

namespace
{
	// A package "Core" without a file, holding the classes Object (with the
	// properties Outer, Class, Name and ObjectFlags) and Class, already created.
	UClass* MakeObjectClass()
	{
		UClass* cls = AllocNativeObject<UClass>(NameString("Object"), nullptr, 0);
		// Laid out by hand, whatever the class constructor made.
		cls->Properties = Array<UProperty*>();
		const std::pair<const char*, uint64_t> pointers[] = { { "Outer", 0 }, { "Class", 8 } };
		for (const auto& [name, offset] : pointers)
		{
			UPointerProperty* p = AllocNativeObject<UPointerProperty>(NameString(name), nullptr, 0);
			p->DataOffset = offset;
			cls->Properties.Add(p);
		}
		UNameProperty* n = AllocNativeObject<UNameProperty>(NameString("Name"), nullptr, 0);
		n->DataOffset = 16;
		cls->Properties.Add(n);
		UIntProperty* f = AllocNativeObject<UIntProperty>(NameString("ObjectFlags"), nullptr, 0);
		f->DataOffset = 24;
		cls->Properties.Add(f);
		cls->StructSize = 28;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		return cls;
	}

	void AddExport(Package* package, const char* name, UObject* object)
	{
		NameString n(name);
		package->names.Add(NameTableEntry{ n, 0 });
		package->nameMap[n] = int32_t(package->names.Count - 1);
		ExportTableEntry e;
		e.ObjectName = int32_t(package->names.Count - 1);
		package->exports.Add(e);
		package->objects.push_back(object);
	}

	void AddRoot(PackageManager& manager, Package* package)
	{
		auto root = std::make_unique<GCRoot>();
		root->Link();
		root->Object = package;
		manager.packages[package->GetPackageName()] = std::move(root);
	}

	UClass* MakeCore(PackageManager& manager)
	{
		Package* core = NewPackageFromStrings(&manager, "Core", "");
		UClass* object = MakeObjectClass();
		UClass* cls = AllocNativeObject<UClass>(NameString("Class"), object, 0);
		cls->Properties = object->Properties;
		cls->StructSize = object->StructSize;
		cls->Alignment = object->Alignment;
		AddExport(core, "Object", object);
		AddExport(core, "Class", cls);
		AddRoot(manager, core);
		manager.RegisterNativeClass<UObject>("Core", "Object", NameString());
		return object;
	}

	// The log lines added since the mark.
	std::vector<std::string> LinesSince(size_t mark)
	{
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		std::vector<std::string> added;
		auto it = lines.begin();
		std::advance(it, std::min(mark, lines.size()));
		for (; it != lines.end(); ++it)
			added.push_back(it->Text);
		return added;
	}

	size_t LineMark() { return Logger::Instance().GetLines().size(); }

	// Builds the tables of a fixture by name: names are entered on first use.
	struct Tables
	{
		Fixture F;

		int32_t Name(const std::string& text)
		{
			for (size_t i = 0; i < F.Names.size(); i++)
			{
				if (F.Names[i] == text)
					return int32_t(i);
			}
			F.Names.push_back(text);
			return int32_t(F.Names.size() - 1);
		}

		// An import of a top-level package; returns its reference.
		int32_t ImportPackage(const std::string& package)
		{
			F.Imports.push_back({ Name("Core"), Name("Package"), 0, Name(package) });
			return -int32_t(F.Imports.size());
		}

		// An import of an object of class className inside outer (an import reference).
		int32_t Import(const std::string& className, int32_t outer, const std::string& objectName)
		{
			F.Imports.push_back({ Name("Core"), Name(className), outer, Name(objectName) });
			return -int32_t(F.Imports.size());
		}

		int32_t Export(const std::string& objectName, int32_t classRef, int32_t superRef = 0, int32_t outerRef = 0, Bytes data = {})
		{
			FixtureExport e;
			e.ClassRef = classRef;
			e.SuperRef = superRef;
			e.OuterRef = outerRef;
			e.Name = Name(objectName);
			e.Data = std::move(data);
			F.Exports.push_back(e);
			return int32_t(F.Exports.size());
		}
	};

	// Object references as they are stored in export data: compact indices.
	Bytes Refs(std::initializer_list<int32_t> refs)
	{
		Bytes out;
		for (int32_t r : refs)
			PutIndex(out, r);
		return out;
	}

	class PackageImports : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder scratch{ "qe-pkgimports" };
		PackageManager manager{ UT469() };
		UClass* objectClass = MakeCore(manager);

		// Writes the package file and makes it the manager's file for the name.
		void AddFile(const std::string& name, const Fixture& f)
		{
			std::filesystem::path path = scratch / (name + ".u");
			WriteFile(path, f.Build());
			manager.AddPackageFile(NameString(name), path.string());
		}

		// The package "QeGame": the class QeLinker, whose objects are UQeLinker.
		void AddGame()
		{
			manager.RegisterNativeClass<UQeLinker>("QeGame", "QeLinker", "Object");
			Tables t;
			t.Export("QeLinker", 0);
			AddFile("QeGame", t.F);
		}
	};

	TEST_F(PackageImports, GetPackageOpensEachPackageOnce)
	{
		AddGame();
		Package* game = manager.GetPackage("QeGame", NameString());
		ASSERT_NE(game, nullptr);
		EXPECT_EQ(game->GetPackageName(), NameString("QeGame"));
		// Any letter case finds the same package; the file is not read again.
		std::filesystem::remove(scratch / "QeGame.u");
		EXPECT_EQ(manager.GetPackage("QEGAME", NameString()), game);
		EXPECT_EQ(manager.GetPackage("qegame", "QeSomeone"), game);
		ASSERT_EQ(manager.packages.count(NameString("QeGame")), 1u);
		EXPECT_EQ(manager.packages.at(NameString("qeGAME"))->Object, game);
		// The package stays reachable through its root.
		bool rooted = false;
		for (GCRoot* root = GCRoot::RootHead; root; root = root->Next)
			rooted = rooted || root->Object == game;
		EXPECT_TRUE(rooted);

		// The package made by the constructor is there without a file.
		Package* transient = manager.GetPackage("Transient", NameString());
		EXPECT_TRUE(transient->GetPath().empty());
	}

	TEST_F(PackageImports, MissingAndBrokenPackages)
	{
		EXPECT_ERROR_LINE(manager.GetPackage("QeAbsent", NameString()), "Could not find package 'QeAbsent'.");
		EXPECT_ERROR_LINE(manager.GetPackage("QeAbsent", "QeMod"), "Could not find package 'QeAbsent' (needed by package 'QeMod').");
		EXPECT_FALSE(manager.HasPackage("QeAbsent"));

		// A file that is no package fails with the package's own error, leaves the
		// name unopened, and the next call tries again.
		std::filesystem::path path = scratch / "QeBroken.u";
		WriteFile(path, Bytes{ 'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e', '!', '!', '!' });
		manager.AddPackageFile("QeBroken", path.string());
		EXPECT_TRUE(manager.HasPackage("QeBroken"));
		EXPECT_ERROR_LINE(manager.GetPackage("QeBroken", NameString()), "Not an unreal package file: QeBroken (" + path.string() + ")");
		EXPECT_EQ(manager.packages.at(NameString("QeBroken"))->Object, nullptr);
		Tables t;
		t.Export("QeThing", t.Import("Object", t.ImportPackage("Core"), "Object"));
		WriteFile(path, t.F.Build());
		Package* repaired = manager.GetPackage("QeBroken", NameString());
		ASSERT_NE(repaired, nullptr);
		EXPECT_EQ(repaired->exports.Count, 1u);

		// An import from a package the game lacks raises the same error, naming
		// the importer; nothing is left half-loaded.
		Tables mod;
		int32_t absent = mod.Import("Object", mod.ImportPackage("QeAbsent"), "QeThing");
		AddFile("QeMod", mod.F);
		Package* modPackage = manager.GetPackage("QeMod", NameString());
		EXPECT_ERROR_LINE(modPackage->GetObjectByRef(absent), "Could not find package 'QeAbsent' (needed by package 'QeMod').");
		EXPECT_EQ(manager.loadDepth, 0);
		EXPECT_TRUE(manager.pendingLoads.IsEmpty());
	}

	TEST_F(PackageImports, ReferencesLoadLastQueuedFirstAcrossPackages)
	{
		AddGame();
		// QeOther.QeD, of class QeGame.QeLinker.
		Tables other;
		int32_t linkerInOther = other.Import("Class", other.ImportPackage("QeGame"), "QeLinker");
		other.Export("QeD", linkerInOther, 0, 0, Refs({ 0 }));
		AddFile("QeOther", other.F);

		// QeMod: A refers to B then C; B refers to QeOther.QeD; C refers to A.
		Tables mod;
		int32_t linker = mod.Import("Class", mod.ImportPackage("QeGame"), "QeLinker");
		int32_t d = mod.Import("QeLinker", mod.ImportPackage("QeOther"), "QeD");
		int32_t a = mod.Export("QeA", linker, 0, 0, Refs({ 2, 3 }));
		int32_t b = mod.Export("QeB", linker, 0, 0, Refs({ d }));
		int32_t c = mod.Export("QeC", linker, 0, 0, Refs({ 1 }));
		ASSERT_EQ(a, 1);
		ASSERT_EQ(b, 2);
		ASSERT_EQ(c, 3);
		AddFile("QeMod", mod.F);

		UQeLinker::Log.clear();
		Package* modPackage = manager.GetPackage("QeMod", NameString());
		UObject* objA = modPackage->GetObjectByRef(a);
		ASSERT_NE(UObject::TryCast<UQeLinker>(objA), nullptr);
		EXPECT_EQ(objA->PendingLoad, nullptr);
		EXPECT_EQ(manager.loadDepth, 0);
		EXPECT_TRUE(manager.pendingLoads.IsEmpty());

		// A loads first and meets B and C created but not loaded; C, queued last,
		// loads next and finds A loaded; then B, which meets D of another package
		// created on that reference; then D.
		UObject* objB = modPackage->objects[1];
		UObject* objC = modPackage->objects[2];
		Package* otherPackage = manager.GetPackage("QeOther", NameString());
		ASSERT_EQ(otherPackage->objects.size(), 1u);
		UObject* objD = otherPackage->objects[0];
		ASSERT_NE(objD, nullptr);
		EXPECT_EQ(objD->Package, otherPackage);

		std::vector<std::string> order;
		for (const UQeLinker::Entry& e : UQeLinker::Log)
			order.push_back(e.Name);
		ASSERT_EQ(order, (std::vector<std::string>{ "QeA", "QeC", "QeB", "QeD" }));
		const auto& log = UQeLinker::Log;
		ASSERT_EQ(log[0].References.size(), 2u);
		EXPECT_EQ(log[0].References[0].Object, objB);
		EXPECT_TRUE(log[0].References[0].WasPending);
		EXPECT_EQ(log[0].References[1].Object, objC);
		EXPECT_TRUE(log[0].References[1].WasPending);
		ASSERT_EQ(log[1].References.size(), 1u);
		EXPECT_EQ(log[1].References[0].Object, objA);
		EXPECT_FALSE(log[1].References[0].WasPending);
		ASSERT_EQ(log[2].References.size(), 1u);
		EXPECT_EQ(log[2].References[0].Object, objD);
		EXPECT_TRUE(log[2].References[0].WasPending);
		ASSERT_EQ(log[3].References.size(), 1u);
		EXPECT_EQ(log[3].References[0].Object, nullptr);

		// The import resolves to the same object afterwards, and nothing loads again.
		EXPECT_EQ(modPackage->GetObjectByRef(d), objD);
		modPackage->LoadAllObjects();
		EXPECT_EQ(UQeLinker::Log.size(), 4u);
	}

	TEST_F(PackageImports, UnrealIAndUnrealShareStandInForEachOther)
	{
		// Each holds one object; QeMod looks for each in the other package.
		for (const char* holder : { "UnrealI", "UnrealShare" })
		{
			Tables t;
			t.Export(std::string("QeIn") + holder, t.Import("Class", t.ImportPackage("Core"), "Object"));
			AddFile(holder, t.F);
		}
		Tables mod;
		int32_t inShareAskedInI = mod.Import("Object", mod.ImportPackage("UnrealI"), "QeInUnrealShare");
		int32_t inIAskedInShare = mod.Import("Object", mod.ImportPackage("UnrealShare"), "QeInUnrealI");
		int32_t inNeither = mod.Import("Object", -1, "QeInNeither");
		AddFile("QeMod", mod.F);
		Package* modPackage = manager.GetPackage("QeMod", NameString());

		UObject* a = modPackage->GetObjectByRef(inShareAskedInI);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->Package, manager.GetPackage("UnrealShare", NameString()));
		EXPECT_EQ(a->Name, NameString("QeInUnrealShare"));
		UObject* b = modPackage->GetObjectByRef(inIAskedInShare);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->Package, manager.GetPackage("UnrealI", NameString()));

		// Absent from both: the line names the package the import asked for.
		size_t mark = LineMark();
		EXPECT_EQ(modPackage->GetObjectByRef(inNeither), nullptr);
		EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{ "Package QeMod imports Object UnrealI.QeInNeither, which UnrealI does not contain" }));
	}

	TEST_F(PackageImports, StandInThatTheGameLacksIsNotAsked)
	{
		Tables share;
		share.Export("QeShared", share.Import("Class", share.ImportPackage("Core"), "Object"));
		AddFile("UnrealShare", share.F);
		Tables mod;
		int32_t missing = mod.Import("Object", mod.ImportPackage("UnrealShare"), "QeGone");
		AddFile("QeModNoI", mod.F);

		size_t mark = LineMark();
		EXPECT_EQ(manager.GetPackage("QeModNoI", NameString())->GetObjectByRef(missing), nullptr);
		EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{ "Package QeModNoI imports Object UnrealShare.QeGone, which UnrealShare does not contain" }));
		EXPECT_FALSE(manager.HasPackage("UnrealI"));
	}

	TEST_F(PackageImports, MissingImportIsLoggedOncePerImporterAndObject)
	{
		AddGame();
		// Two importers of the same missing object in a group, and one of a second
		// missing object.
		for (const char* importer : { "QeModOne", "QeModTwo" })
		{
			Tables t;
			int32_t game = t.ImportPackage("QeGame");
			t.Import("QeLinker", t.Import("Package", game, "QeGroup"), "QeAbsent");
			t.Import("QeLinker", game, "QeAlsoAbsent");
			AddFile(importer, t.F);
		}
		size_t mark = LineMark();
		for (int round = 0; round < 3; round++)
		{
			for (const char* importer : { "QeModOne", "QeModTwo" })
			{
				Package* p = manager.GetPackage(importer, NameString());
				EXPECT_EQ(p->GetObjectByRef(-3), nullptr);
				EXPECT_EQ(p->GetObjectByRef(-4), nullptr);
			}
		}
		EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{
										 "Package QeModOne imports QeLinker QeGame.QeGroup.QeAbsent, which QeGame does not contain",
										 "Package QeModOne imports QeLinker QeGame.QeAlsoAbsent, which QeGame does not contain",
										 "Package QeModTwo imports QeLinker QeGame.QeGroup.QeAbsent, which QeGame does not contain",
										 "Package QeModTwo imports QeLinker QeGame.QeAlsoAbsent, which QeGame does not contain",
									 }));
	}

	// Damaged reference chains: each ends in an error, never in a hang or a stack
	// overflow, and leaves the manager ready for the next look-up.
	struct CycleCase
	{
		const char* label;
		std::function<void(Tables&, Tables&)> build; // the package "QeCycle" and a second one, "QeCycleTwo"
		int32_t ref;                                  // looked up in QeCycle
		const char* error;
	};

	TEST_F(PackageImports, ReferenceCyclesEndInAnError)
	{
		auto objectImport = [](Tables& t) { return t.Import("Class", t.ImportPackage("Core"), "Object"); };
		const CycleCase cases[] = {
			{ "an export whose class is itself",
				[](Tables& t, Tables&) { t.Export("QeSelfClass", 1); }, 1,
				"Circular object reference: QeSelfClass is needed to create itself in package: QeCycle" },
			{ "a class whose super class is itself",
				[](Tables& t, Tables&) { t.Export("QeSelfSuper", 0, 1); }, 1,
				"Circular object reference: QeSelfSuper is needed to create itself in package: QeCycle" },
			{ "two classes each other's super class",
				[](Tables& t, Tables&) {
					t.Export("QeSuperA", 0, 2);
					t.Export("QeSuperB", 0, 1);
				},
				2, "Circular object reference: QeSuperB is needed to create itself in package: QeCycle" },
			{ "an object of a class that derives from itself",
				[](Tables& t, Tables&) {
					t.Export("QeLoopClass", 0, 1);
					t.Export("QeLoopObject", 1);
				},
				2, "Circular object reference: QeLoopClass is needed to create itself in package: QeCycle" },
			{ "an object that is its own outer",
				[&](Tables& t, Tables&) { t.Export("QeSelfOuter", objectImport(t), 0, 1); }, 1,
				"Circular object reference: QeSelfOuter is needed to create itself in package: QeCycle" },
			{ "three objects whose outers form a ring",
				[&](Tables& t, Tables&) {
					int32_t cls = objectImport(t);
					t.Export("QeRingA", cls, 0, 3);
					t.Export("QeRingB", cls, 0, 1);
					t.Export("QeRingC", cls, 0, 2);
				},
				1, "Circular object reference: QeRingA is needed to create itself in package: QeCycle" },
			{ "an import whose outer chain loops",
				[](Tables& t, Tables&) {
					// -1 lies in -2, -2 in -3, -3 in -2.
					t.F.Imports = { { t.Name("Core"), t.Name("Object"), -2, t.Name("QeX") },
						{ t.Name("Core"), t.Name("Package"), -3, t.Name("QeG") },
						{ t.Name("Core"), t.Name("Package"), -2, t.Name("QeH") } };
				},
				-1, "Circular outer chain in package: QeCycle" },
			{ "an export whose class is an import with a looping outer chain",
				[](Tables& t, Tables&) {
					t.F.Imports = { { t.Name("Core"), t.Name("Class"), -2, t.Name("QeX") },
						{ t.Name("Core"), t.Name("Package"), -2, t.Name("QeG") } };
					t.Export("QeOfLoopedClass", -1);
				},
				1, "Circular outer chain in package: QeCycle" },
			{ "two packages whose classes are each other's super class",
				[](Tables& t, Tables& two) {
					t.Export("QeCrossA", 0, t.Import("Class", t.ImportPackage("QeCycleTwo"), "QeCrossB"));
					two.Export("QeCrossB", 0, two.Import("Class", two.ImportPackage("QeCycle"), "QeCrossA"));
				},
				1, "Circular object reference: QeCrossA is needed to create itself in package: QeCycle" },
			{ "an object whose class lies in another package and derives from that object",
				[](Tables& t, Tables& two) {
					t.Export("QeHome", t.Import("Class", t.ImportPackage("QeCycleTwo"), "QeAway"));
					// Matching QeHome as an "Object" asks for QeHome's class again.
					two.Export("QeAway", 0, two.Import("Object", two.ImportPackage("QeCycle"), "QeHome"));
				},
				1, "Circular object reference: QeAway is needed to create itself in package: QeCycleTwo" },
			{ "a chain of outers deeper than any real package",
				[&](Tables& t, Tables&) {
					int32_t cls = objectImport(t);
					for (int i = 0; i < 2000; i++)
						t.Export("QeDeep" + std::to_string(i), cls, 0, i);
				},
				// The class import resolves once and is kept, so the bound is met
				// in the chain of outers itself.
				2000, "Object references nested too deeply in package: QeCycle" },
		};

		for (const CycleCase& c : cases)
		{
			SCOPED_TRACE(c.label);
			// A fresh manager per case: the packages of a case are opened once.
			PackageManager m(UT469());
			MakeCore(m);
			Tables one;
			Tables two;
			c.build(one, two);
			std::filesystem::path path1 = scratch / "QeCycle.u";
			std::filesystem::path path2 = scratch / "QeCycleTwo.u";
			WriteFile(path1, one.F.Build());
			WriteFile(path2, two.F.Build());
			m.AddPackageFile("QeCycle", path1.string());
			m.AddPackageFile("QeCycleTwo", path2.string());
			Package* p = m.GetPackage("QeCycle", NameString());
			EXPECT_ERROR_LINE(p->GetObjectByRef(c.ref), c.error);
			EXPECT_EQ(m.loadDepth, 0);
			// Asking again gives the same error: no half-made object stays behind.
			EXPECT_ERROR_LINE(p->GetObjectByRef(c.ref), c.error);
		}
	}

	TEST_F(PackageImports, CoreClassesReachedAgainThroughTheClassOfAClass)
	{
		// Creating Struct creates its super classes down to Object; Object's class
		// is Class, whose super classes lead back to Struct, still in creation.
		// That is no cycle: Struct is made there, once, and its own creation
		// finds it made.
		Tables t;
		int32_t object = t.Export("Object", 0);
		int32_t field = t.Export("Field", 0, object);
		int32_t structRef = t.Export("Struct", 0, field);
		int32_t state = t.Export("State", 0, structRef);
		int32_t cls = t.Export("Class", 0, state);
		std::filesystem::path path = scratch / "Core.u";
		WriteFile(path, t.F.Build());
		PackageManager m(UT469());
		m.AddPackageFile("Core", path.string());
		Package* core = m.GetPackage("Core", NameString());

		UClass* s = UObject::Cast<UClass>(core->GetObjectByRef(structRef));
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->Name, NameString("Struct"));
		EXPECT_EQ(m.loadDepth, 0);
		const char* chain[] = { "Struct", "Field", "Object" };
		UClass* c = s;
		for (const char* name : chain)
		{
			ASSERT_NE(c, nullptr);
			EXPECT_EQ(c->Name, NameString(name));
			c = c->SuperClass();
		}
		EXPECT_EQ(c, nullptr);
		for (int32_t r = object; r <= cls; r++)
		{
			SCOPED_TRACE(r);
			UObject* o = core->objects[uint64_t(r - 1)];
			ASSERT_NE(o, nullptr);
			EXPECT_EQ(core->GetObjectByRef(r), o);
			EXPECT_EQ(o->Class, core->objects[uint64_t(cls - 1)]);
			EXPECT_EQ(o->PendingLoad, nullptr);
		}
	}

	TEST_F(PackageImports, DeepChainLoadsInTableOrder)
	{
		// The chain that is too deep to follow from its far end loads when the
		// exports are created in table order, each outer already there.
		AddGame();
		Tables t;
		int32_t cls = t.Import("Class", t.ImportPackage("QeGame"), "QeLinker");
		for (int i = 0; i < 2000; i++)
			t.Export("QeDeep" + std::to_string(i), cls, 0, i, Refs({ 0 }));
		AddFile("QeDeep", t.F);
		Package* p = manager.GetPackage("QeDeep", NameString());
		p->LoadAllObjects();
		for (size_t i = 0; i < 2000; i++)
		{
			ASSERT_NE(p->objects[i], nullptr);
			ASSERT_EQ(p->objects[i]->PendingLoad, nullptr);
		}
		EXPECT_EQ(p->objects[1999]->GetObjectPropertyByName("Outer"), p->objects[1998]);
		EXPECT_EQ(p->objects[0]->GetObjectPropertyByName("Outer"), nullptr);
	}

	TEST_F(PackageImports, ClassChainThatLoopsInMemoryEndsInAnError)
	{
		// Two classes linked as each other's base after creation (a damaged class
		// record can do this): neither creating an object of them nor matching an
		// export against them may walk forever.
		UClass* a = AllocNativeObject<UClass>(NameString("QeLoopA"), objectClass, 0);
		UClass* b = AllocNativeObject<UClass>(NameString("QeLoopB"), a, 0);
		a->BaseStruct = b;
		Package* transient = manager.GetPackage("Transient", NameString());
		EXPECT_ERROR_LINE(transient->NewObject("QeLooped", b, 0, false), "Circular super class chain of class QeLoopB");

		Tables t;
		t.Export("QeLoopB", 0);
		t.Export("QeMember", 1);
		AddFile("QeLoops", t.F);
		Package* p = manager.GetPackage("QeLoops", NameString());
		p->objects[0] = b;
		EXPECT_ERROR_LINE(p->FindObjectReference("QeSomething", "QeMember", NameString(), false), "Circular super class chain of class QeLoopB");
	}
}
