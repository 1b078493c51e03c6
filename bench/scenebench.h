#pragma once

// What the benchmarks of the scene on real maps share: the real maps with a
// renderer over the device that draws nothing, opened once per process, and
// the per-view time counters.

#include "benchcheck.h"
#include "level/level.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"

#include "gamedata.h"
#include "scenerealfixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace scenebench
{
	struct SceneRun
	{
		std::unique_ptr<scenereal::SceneRealWorld> World;
		NullRenderDevice Device;
		std::unique_ptr<RenderSubsystem> Renderer;
		std::unique_ptr<scenereal::SceneRealHost> Host;
	};

	// The real maps and a renderer on them; null (with the reason printed)
	// without the game data or when the levels can't be made.
	inline std::unique_ptr<SceneRun> OpenSceneRun()
	{
		auto real = qetest::UnrealTournamentFolder();
		if (!real)
			return nullptr;
		auto run = std::make_unique<SceneRun>();
		std::string error;
		run->World = scenereal::SceneRealWorld::Open(*real, error);
		if (!run->World)
		{
			std::fprintf(stderr, "the scene's levels could not be made: %s\n", error.c_str());
			return nullptr;
		}
		// DM-Fetid's light and zone actors, unloaded by its model-only load,
		// take their class defaults, so that its surfaces can be lit.
		scenereal::GiveUnloadedActorsClassDefaults(run->World->Fetid->Model);
		run->Renderer = std::make_unique<RenderSubsystem>(&run->Device);
		run->Host = std::make_unique<scenereal::SceneRealHost>(*run->World, run->Renderer.get());
		return run;
	}

	// The run shared by the benchmarks of one program, opened on first use.
	inline SceneRun* SharedSceneRun()
	{
		static std::unique_ptr<SceneRun> run = OpenSceneRun();
		return run.get();
	}

	// The level of the benchmark's argument (0: Entry from its player
	// starts, 1: DM-Fetid in front of its node polygons) with its view points.
	struct SceneLevel
	{
		SceneRun* Run = nullptr;
		ULevel* Level = nullptr;
		const std::vector<scenereal::ScenePoint>* Points = nullptr;
	};

	// Picks the level for the benchmark and makes it the host's; false, with
	// the benchmark skipped, without the real maps or without view points.
	inline bool SelectSceneLevel(benchmark::State& state, SceneLevel& out)
	{
		out.Run = SharedSceneRun();
		if (!out.Run)
		{
			qebench::NoGameData(state, "the real maps could not be opened");
			return false;
		}
		const bool fetid = state.range(0) != 0;
		out.Level = fetid ? out.Run->World->Fetid : out.Run->World->Entry;
		out.Points = fetid ? &out.Run->World->FetidViews : &out.Run->World->EntryViews;
		if (out.Points->empty())
		{
			state.SkipWithError("no view points");
			return false;
		}
		out.Run->Host->Level = out.Level;
		return true;
	}

	// The value at the fraction of the sorted values (nearest rank).
	inline double Percentile(std::vector<double> values, double fraction)
	{
		if (values.empty())
			return 0.0;
		std::sort(values.begin(), values.end());
		size_t index = size_t(fraction * double(values.size() - 1) + 0.5);
		return values[std::min(index, values.size() - 1)];
	}

	// The median, p95 and longest of the views' times, in milliseconds.
	inline void SetViewTimeCounters(benchmark::State& state, const std::vector<double>& milliseconds)
	{
		state.counters["p50_ms"] = Percentile(milliseconds, 0.50);
		state.counters["p95_ms"] = Percentile(milliseconds, 0.95);
		state.counters["max_ms"] = Percentile(milliseconds, 1.0);
	}
}
