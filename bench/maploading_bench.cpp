// ctest-labels: gamedata
// Loading the real entry map through the Engine (a scratch copy of the game
// with a stand-in Botpack): warm, with the engine's packages open and the map
// loaded before, and cold, the first load of a freshly made engine.
#include "benchcheck.h"
#include "app/engine.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	// The scratch game with Console=Engine.Console and the stand-in Botpack;
	// null when the game data is absent.
	enginetest::EngineOnScratchGame* Game()
	{
		return enginetest::BenchmarkScratchGame(enginetest::EntryGameOptions());
	}

	void BM_LoadEntryWarm(benchmark::State& state)
	{
		if (!Game())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		Engine engine(enginetest::UT469dLaunch(Game()->scratch.GameFolder()));
		URL url("Entry");
		engine.LoadMap(url, {});
		double loaded = 0;
		for (auto _ : state)
		{
			engine.LoadMap(url, {});
			loaded += engine.GameInfo != nullptr;
			benchmark::DoNotOptimize(engine.GameInfo);
		}
		qebench::Work(state, "maps", loaded);
	}
	BENCHMARK(BM_LoadEntryWarm)->Unit(benchmark::kMillisecond);

	void BM_LoadEntryCold(benchmark::State& state)
	{
		if (!Game())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		URL url("Entry");
		double loaded = 0;
		for (auto _ : state)
		{
			state.PauseTiming();
			auto engine = std::make_unique<Engine>(enginetest::UT469dLaunch(Game()->scratch.GameFolder()));
			state.ResumeTiming();
			engine->LoadMap(url, {});
			loaded += engine->GameInfo != nullptr;
			benchmark::DoNotOptimize(engine->GameInfo);
			state.PauseTiming();
			engine.reset();
			state.ResumeTiming();
		}
		qebench::Work(state, "maps", loaded);
	}
	BENCHMARK(BM_LoadEntryCold)->Unit(benchmark::kMillisecond);
}
