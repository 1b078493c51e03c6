// ctest-labels: gamedata
// The package manager over the real game folder (a scratch copy of it): the
// whole construction (ini files, localisation files, the folder scan), and
// the look-ups by name that follow, which are map searches and must not touch
// the file system.
#include "benchcheck.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "gamelaunch.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
	// A copy of the game data's Unreal Tournament folder that the manager may
	// write into (packages linked, ini and int files copied, the user's data
	// folder pointed into it); null when the game data is absent.
	enginetest::RealGame* Scratch()
	{
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		return game.get();
	}

	// One manager for the look-ups, through the engine's native classes, with
	// Engine open and Engine.Actor loaded: the native functions that loading
	// Core registers are process-wide.
	PackageManager* LookupManager()
	{
		static PackageManager* manager = [] {
			PackageManager* m = &Scratch()->Start();
			PackageManager::InstallNativeClassRegistrar(nullptr);
			m->FindClass(NameString("Engine.Actor"));
			return m;
		}();
		return manager;
	}

	// The whole construction, as at the start of the engine.
	void BM_ConstructManager(benchmark::State& state)
	{
		if (!Scratch())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		for (auto _ : state)
		{
			PackageManager manager(enginetest::UT469dLaunch(Scratch()->GameFolder()));
			benchmark::DoNotOptimize(manager.packageFiles.size());
		}
		qebench::Work(state, "managers", double(state.iterations()));
	}
	BENCHMARK(BM_ConstructManager)->Unit(benchmark::kMillisecond);

	// An open package asked for again, in two spellings.
	void BM_GetOpenPackage(benchmark::State& state)
	{
		if (!Scratch())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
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
		if (!Scratch())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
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
