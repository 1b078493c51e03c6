// The package manager over the real game folder (a scratch copy of it): the
// whole construction (ini files, localisation files, the folder scan), and
// the look-ups by name that follow, which are map searches and must not touch
// the file system.
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/objectproperties.h"
#include "core/properties.h"
#include "core/ufield.h"
#include "vm/scriptruntime.h"

#include "gamedata.h"
#include "scratchgame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	// A copy of the game data's Unreal Tournament folder that the manager may
	// write into (packages linked, ini and int files copied, the user's data
	// folder pointed into it); not ready when the game data is absent.
	class ScratchGame
	{
	public:
		ScratchGame()
		{
			if (auto real = qetest::UnrealTournamentFolder())
				folder = std::make_unique<qetest::ScratchGameFolder>(*real);
		}

		bool Ready() const { return folder != nullptr; }
		fs::path Game() const { return folder->GameFolder(); }

		GameLaunchInfo LaunchInfo() const
		{
			GameLaunchInfo info;
			info.EngineVersion = 469;
			info.MajorPatch = 469;
			info.MinorPatch = 4;
			info.VersionText = "469d";
			info.GameName = "Unreal Tournament";
			info.GameExecutableName = "UnrealTournament";
			info.GameFolder = Game().string();
			return info;
		}

	private:
		std::unique_ptr<qetest::ScratchGameFolder> folder;
	};

	ScratchGame& Scratch()
	{
		static ScratchGame game;
		return game;
	}

	// The object model's classes and, as plain objects, the classes that the
	// script packages leave to the engine: enough to load Core's and Engine's
	// script classes without the engine's own class table.
	void RegisterObjectModel(PackageManager& m)
	{
		NameString core("Core");
		m.RegisterNativeClass<UObject>(core, "Object", NameString());
		m.RegisterNativeClass<UField>(core, "Field", "Object");
		m.RegisterNativeClass<UConst>(core, "Const", "Field");
		m.RegisterNativeClass<UEnum>(core, "Enum", "Field");
		m.RegisterNativeClass<UStruct>(core, "Struct", "Field");
		m.RegisterNativeClass<UFunction>(core, "Function", "Struct");
		m.RegisterNativeClass<UState>(core, "State", "Struct");
		m.RegisterNativeClass<UClass>(core, "Class", "State");
		m.RegisterNativeClass<UPointerProperty>(core, "PointerProperty", "Property");
		m.RegisterNativeClass<UByteProperty>(core, "ByteProperty", "Property");
		m.RegisterNativeClass<UObjectProperty>(core, "ObjectProperty", "Property");
		m.RegisterNativeClass<UClassProperty>(core, "ClassProperty", "ObjectProperty");
		m.RegisterNativeClass<UFixedArrayProperty>(core, "FixedArrayProperty", "Property");
		m.RegisterNativeClass<UArrayProperty>(core, "ArrayProperty", "Property");
		m.RegisterNativeClass<UMapProperty>(core, "MapProperty", "Property");
		m.RegisterNativeClass<UStructProperty>(core, "StructProperty", "Property");
		m.RegisterNativeClass<UIntProperty>(core, "IntProperty", "Property");
		m.RegisterNativeClass<UBoolProperty>(core, "BoolProperty", "Property");
		m.RegisterNativeClass<UFloatProperty>(core, "FloatProperty", "Property");
		m.RegisterNativeClass<UNameProperty>(core, "NameProperty", "Property");
		m.RegisterNativeClass<UStrProperty>(core, "StrProperty", "Property");
		m.RegisterNativeClass<UStringProperty>(core, "StringProperty", "Property");
		m.RegisterNativeClass<UTextBuffer>(core, "TextBuffer", "Object");
		const std::pair<const char*, const char*> intrinsic[] = {
			{ "Core", "Subsystem" }, { "Core", "Language" }, { "Engine", "Primitive" }, { "Engine", "Mesh" }, { "Engine", "Model" },
			{ "Engine", "Animation" }, { "Engine", "Font" }, { "Engine", "Level" }, { "Engine", "Music" }, { "Engine", "Sound" },
			{ "Engine", "Client" }, { "Engine", "Viewport" }, { "Engine", "NetConnection" }, { "Engine", "NetDriver" },
			{ "Engine", "RenderBase" }, { "Engine", "RenderDevice" }, { "Engine", "AudioSubsystem" },
		};
		for (const auto& [package, name] : intrinsic)
			m.RegisterNativeClass<UObject>(NameString(package), NameString(name), "Object");
	}

	// One manager for the look-ups, with Engine open and Engine.Actor loaded:
	// the native functions that loading Core registers are process-wide.
	PackageManager* LookupManager()
	{
		static std::unique_ptr<PackageManager> manager = [] {
			InstallScriptRuntime();
			PackageManager::InstallNativeClassRegistrar(RegisterObjectModel);
			auto m = std::make_unique<PackageManager>(Scratch().LaunchInfo());
			PackageManager::InstallNativeClassRegistrar(nullptr);
			m->FindClass(NameString("Engine.Actor"));
			return m;
		}();
		return manager.get();
	}

	// The whole construction, as at the start of the engine.
	void BM_ConstructManager(benchmark::State& state)
	{
		if (!Scratch().Ready())
		{
			state.SkipWithError("no game data (set QE_GAMEDATA)");
			return;
		}
		for (auto _ : state)
		{
			PackageManager manager(Scratch().LaunchInfo());
			benchmark::DoNotOptimize(manager.packageFiles.size());
		}
	}
	BENCHMARK(BM_ConstructManager)->Unit(benchmark::kMillisecond);

	// An open package asked for again, in two spellings.
	void BM_GetOpenPackage(benchmark::State& state)
	{
		if (!Scratch().Ready())
		{
			state.SkipWithError("no game data (set QE_GAMEDATA)");
			return;
		}
		PackageManager* manager = LookupManager();
		const NameString names[] = { NameString("Engine"), NameString("ENGINE"), NameString("Core") };
		for (auto _ : state)
		{
			for (const NameString& name : names)
				benchmark::DoNotOptimize(manager->GetPackage(name));
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * 3);
	}
	BENCHMARK(BM_GetOpenPackage);

	// A loaded class found again by its Package.Class name.
	void BM_FindLoadedClass(benchmark::State& state)
	{
		if (!Scratch().Ready())
		{
			state.SkipWithError("no game data (set QE_GAMEDATA)");
			return;
		}
		PackageManager* manager = LookupManager();
		const NameString name("Engine.Actor");
		if (!manager->FindClass(name))
		{
			state.SkipWithError("Engine.Actor did not load");
			return;
		}
		for (auto _ : state)
			benchmark::DoNotOptimize(manager->FindClass(name));
		state.SetItemsProcessed(int64_t(state.iterations()));
	}
	BENCHMARK(BM_FindLoadedClass);
}
