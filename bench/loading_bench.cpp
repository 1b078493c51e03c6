// ctest-labels: gamedata
// Loading whole packages: the real Core and Engine packages through the
// engine's native classes, and a package of 50,000 small objects that refer to
// each other, drained from the pending-load stack.
#include "benchcheck.h"
#include "package/objectstream.h"
#include "core/file.h"
#include "core/gc.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "package/properties.h"
#include "package/ufield.h"
#include "native/nativeclasses.h"
#include "vm/nativefunctions.h"
#include "vm/backgroundparse.h"
#include "vm/expressionarena.h"
#include "vm/scriptruntime.h"

#include "gamelaunch.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

// Reads two object references, the way most objects refer to others.
class UQeBenchLinker : public UObject
{
	QE_NATIVE_CLASS(UQeBenchLinker)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override
	{
		Class->LoadNow();
		PropertyData.Init(Class);
		First = stream->ReadObjectRef();
		Second = stream->ReadObjectRef();
	}

	UObject* First = nullptr;
	UObject* Second = nullptr;
};

namespace
{
	// A copy of the game data's Unreal Tournament folder that the manager may
	// write into; empty when the game data is absent.
	std::filesystem::path GameFolder()
	{
		static std::unique_ptr<enginetest::RealGame> scratch = enginetest::RealGame::FromGameData();
		return scratch ? scratch->GameFolder() : std::filesystem::path();
	}

	// The bytes the general allocator has handed out and not taken back.
	uint64_t MallocBytesInUse()
	{
		struct mallinfo2 info = mallinfo2();
		return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
	}

	// Core.u and Engine.u loaded whole by a new manager each time, as at the
	// start of the engine.
	void BM_LoadCoreAndEngine(benchmark::State& state)
	{
		std::filesystem::path game = GameFolder();
		std::error_code ec;
		if (!std::filesystem::exists(game / "System" / "Core.u", ec) || !std::filesystem::exists(game / "System" / "Engine.u", ec))
		{
			qebench::NoGameData(state, "no game data under " + game.string());
			return;
		}
		InstallScriptRuntime();
		InstallNativeSubsystem();
		InstallNativeClasses();

		uint64_t exports = 0;
		// The nodes go to the program's arena or, parsed in the background,
		// to the parsing thread's.
		auto arenaBytes = [] { return ExpressionArena::Get().BytesUsed() + BackgroundParse::ArenaBytesUsed(); };
		uint64_t arenaBefore = arenaBytes();
		uint64_t heapBefore = GC::GetStats().ByteTotal;
		uint64_t mallocBefore = MallocBytesInUse();
		struct rusage usageBefore = {};
		getrusage(RUSAGE_THREAD, &usageBefore);
		for (auto _ : state)
		{
			// The native functions of the previous manager's packages hold their
			// indices process-wide: one engine loads its packages once.
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			PackageManager manager(enginetest::UT469dLaunch(game));
			manager.AddPackageFile("Core", (game / "System" / "Core.u").string());
			manager.AddPackageFile("Engine", (game / "System" / "Engine.u").string());
			for (const char* name : { "Core", "Engine" })
			{
				Package* package = manager.GetPackage(name, NameString());
				package->LoadAllObjects();
				exports += package->exports.Count;
			}
		}
		struct rusage usageAfter = {};
		getrusage(RUSAGE_THREAD, &usageAfter);
		state.counters["exports/s"] = benchmark::Counter(double(exports), benchmark::Counter::kIsRate);
		// The page faults the loading thread took itself: each is a page of new
		// memory that nothing brought in ahead (a large page counts once).
		state.counters["thread_faults/load"] = double(usageAfter.ru_minflt - usageBefore.ru_minflt) / double(state.iterations());
		// The script nodes one load leaves in the expression arenas.
		state.counters["arena_bytes/load"] = double(arenaBytes() - arenaBefore) / double(state.iterations());
		// The object heap never frees: every load takes this much new memory.
		state.counters["heap_bytes/load"] = double(GC::GetStats().ByteTotal - heapBefore) / double(state.iterations());
		// What the general allocator still holds after each load's manager has
		// gone: the loaded objects' own buffers, new memory of every load too.
		state.counters["malloc_bytes/load"] = (double(MallocBytesInUse()) - double(mallocBefore)) / double(state.iterations());
	}
	BENCHMARK(BM_LoadCoreAndEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

	// What the load is measured against: the bytes of Core.u and Engine.u read
	// whole, as a plain file read.
	void BM_ReadCoreAndEngineBytes(benchmark::State& state)
	{
		std::filesystem::path game = GameFolder();
		std::error_code ec;
		if (!std::filesystem::exists(game / "System" / "Core.u", ec) || !std::filesystem::exists(game / "System" / "Engine.u", ec))
		{
			qebench::NoGameData(state, "no game data under " + game.string());
			return;
		}
		int64_t bytes = 0;
		for (auto _ : state)
		{
			for (const char* name : { "Core.u", "Engine.u" })
			{
				Array<uint8_t> data = File::ReadAllBytes((game / "System" / name).string());
				bytes += int64_t(data.Count);
				benchmark::DoNotOptimize(data.Data);
			}
		}
		state.SetBytesProcessed(bytes);
	}
	BENCHMARK(BM_ReadCoreAndEngineBytes)->Unit(benchmark::kMillisecond);

	// The manager alone, as the engine makes it at start: the ini files, the
	// localisation, the package folders and the user folder.
	void BM_NewPackageManager(benchmark::State& state)
	{
		std::filesystem::path game = GameFolder();
		std::error_code ec;
		if (!std::filesystem::exists(game / "System" / "Core.u", ec))
		{
			qebench::NoGameData(state, "no game data under " + game.string());
			return;
		}
		InstallScriptRuntime();
		InstallNativeSubsystem();
		InstallNativeClasses();
		GameLaunchInfo launch = enginetest::UT469dLaunch(game);
		for (auto _ : state)
		{
			PackageManager manager(launch);
			benchmark::DoNotOptimize(&manager);
		}
		qebench::Work(state, "managers", double(state.iterations()));
	}
	BENCHMARK(BM_NewPackageManager)->Unit(benchmark::kMicrosecond);

	// A package file written the long way: header, names, exports with their
	// data, no imports.
	class FixtureFile
	{
	public:
		void U8(uint8_t v) { bytes.push_back(v); }
		void I32(int32_t v)
		{
			for (int i = 0; i < 4; i++)
				bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
		}
		void Index(int32_t value)
		{
			uint32_t m = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
			uint8_t first = uint8_t((m & 0x3F) | (value < 0 ? 0x80 : 0) | (m >= 0x40 ? 0x40 : 0));
			bytes.push_back(first);
			for (m >>= 6; m > 0; m >>= 7)
				bytes.push_back(uint8_t((m & 0x7F) | (m >= 0x80 ? 0x80 : 0)));
		}
		void Patch(size_t at, int32_t v)
		{
			for (int i = 0; i < 4; i++)
				bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
		}

		std::vector<uint8_t> bytes;
	};

	// Export 1 is the class QeBenchLinker; exports 2 ... count + 1 are its
	// objects, each referring to the next one and to one far away.
	std::vector<uint8_t> BuildLinkerPackage(int32_t count)
	{
		FixtureFile f;
		f.I32(int32_t(0x9E2A83C1u));
		f.U8(69);
		f.U8(0);
		f.U8(0);
		f.U8(0);
		f.I32(1); // flags
		const size_t tableFields = f.bytes.size();
		for (int i = 0; i < 6; i++)
			f.I32(0);
		for (int i = 0; i < 16; i++)
			f.U8(uint8_t(i));
		f.I32(0); // generations

		// Object data first.
		std::vector<int32_t> offsets;
		std::vector<int32_t> sizes;
		for (int32_t i = 0; i < count; i++)
		{
			offsets.push_back(int32_t(f.bytes.size()));
			size_t start = f.bytes.size();
			int32_t next = i + 1 < count ? i + 3 : 0;
			int32_t far = int32_t((int64_t(i) * 7919) % count) + 2;
			f.Index(next);
			f.Index(far);
			sizes.push_back(int32_t(f.bytes.size() - start));
		}

		int32_t nameOffset = int32_t(f.bytes.size());
		std::vector<std::string> names = { "QeBenchLinker" };
		for (int32_t i = 0; i < count; i++)
			names.push_back("QeLinked" + std::to_string(i));
		for (const std::string& name : names)
		{
			f.Index(int32_t(name.size()) + 1);
			for (char c : name)
				f.U8(uint8_t(c));
			f.U8(0);
			f.I32(0x00070010);
		}

		int32_t exportOffset = int32_t(f.bytes.size());
		// The class: class 0, super 0, outer 0, name 0, flags, no data.
		f.Index(0);
		f.Index(0);
		f.I32(0);
		f.Index(0);
		f.I32(0x00070001);
		f.Index(0);
		for (int32_t i = 0; i < count; i++)
		{
			f.Index(1);
			f.Index(0);
			f.I32(0);
			f.Index(i + 1);
			f.I32(0x00070004);
			f.Index(sizes[size_t(i)]);
			f.Index(offsets[size_t(i)]);
		}

		f.Patch(tableFields, int32_t(names.size()));
		f.Patch(tableFields + 4, nameOffset);
		f.Patch(tableFields + 8, count + 1);
		f.Patch(tableFields + 12, exportOffset);
		f.Patch(tableFields + 16, 0);
		f.Patch(tableFields + 20, int32_t(f.bytes.size()));
		return f.bytes;
	}

	// A package "Core" without a file holding the class Object (with the
	// properties Outer, Class, Name and ObjectFlags) and the class Class.
	void AddHandMadeCore(PackageManager& manager)
	{
		Package* core = NewPackageFromStrings(&manager, "Core", "");
		UClass* object = AllocNativeObject<UClass>(NameString("Object"), nullptr, 0);
		object->Properties = Array<UProperty*>();
		uint64_t offset = 0;
		auto add = [&](UProperty* p) {
			offset = (offset + p->Alignment() - 1) / p->Alignment() * p->Alignment();
			p->DataOffset = offset;
			offset += p->Size();
			object->Properties.Add(p);
		};
		add(AllocNativeObject<UPointerProperty>(NameString("Outer"), nullptr, 0));
		add(AllocNativeObject<UPointerProperty>(NameString("Class"), nullptr, 0));
		add(AllocNativeObject<UNameProperty>(NameString("Name"), nullptr, 0));
		add(AllocNativeObject<UIntProperty>(NameString("ObjectFlags"), nullptr, 0));
		object->StructSize = offset;
		object->Alignment = 8;
		object->PropertyData.Init(object);
		UClass* cls = AllocNativeObject<UClass>(NameString("Class"), object, 0);
		cls->Properties = object->Properties;
		cls->StructSize = object->StructSize;
		cls->Alignment = object->Alignment;

		for (UClass* c : { object, cls })
		{
			core->names.Add(NameTableEntry{ c->Name, 0 });
			core->nameMap[c->Name] = int32_t(core->names.Count - 1);
			ExportTableEntry e;
			e.ObjectName = int32_t(core->names.Count - 1);
			core->exports.Add(e);
			core->objects.push_back(c);
		}
		auto root = std::make_unique<GCRoot>();
		root->Link();
		root->Object = core;
		manager.packages[core->GetPackageName()] = std::move(root);
	}

	// Every object created and loaded from one look-up: the first object's load
	// queues the objects it refers to, their loads queue more, last in first out.
	void BM_DrainPendingLoads(benchmark::State& state)
	{
		const int32_t count = 50000;
		std::filesystem::path path = std::filesystem::temp_directory_path() / ("qe-loading-bench-" + std::to_string(getpid()) + ".u");
		{
			std::vector<uint8_t> bytes = BuildLinkerPackage(count);
			std::ofstream file(path, std::ios::binary | std::ios::trunc);
			file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
		}
		// Only the bench's own classes: a hand-made Core and the linker.
		PackageManager::InstallNativeClassRegistrar(nullptr);

		uint64_t heapBefore = GC::GetStats().ByteTotal;
		uint64_t mallocBefore = MallocBytesInUse();
		for (auto _ : state)
		{
			PackageManager manager(enginetest::UT469dLaunch(GameFolder()));
			AddHandMadeCore(manager);
			manager.RegisterNativeClass<UObject>("Core", "Object", NameString());
			manager.RegisterNativeClass<UQeBenchLinker>("QeBench", "QeBenchLinker", "Object");
			manager.AddPackageFile("QeBench", path.string());
			Package* package = manager.GetPackage("QeBench", NameString());
			UObject* first = package->GetObjectByRef(2);
			benchmark::DoNotOptimize(first);
			if (package->objects.back() == nullptr || package->objects.back()->PendingLoad || !manager.pendingLoads.IsEmpty())
			{
				state.SkipWithError("the drain left objects unloaded");
				break;
			}
		}
		std::filesystem::remove(path);
		state.SetItemsProcessed(int64_t(state.iterations()) * count);
		state.counters["heap_bytes/load"] = double(GC::GetStats().ByteTotal - heapBefore) / double(state.iterations());
		// What the general allocator still holds after each drain's manager
		// has gone: the package's tables, new memory of every drain too.
		state.counters["malloc_bytes/load"] = (double(MallocBytesInUse()) - double(mallocBefore)) / double(state.iterations());
	}
	BENCHMARK(BM_DrainPendingLoads)->Unit(benchmark::kMillisecond);
}
