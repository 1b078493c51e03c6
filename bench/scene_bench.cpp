// ctest-labels: gamedata
// One view of the scene on real maps: the set-up (the walk of the level's BSP
// against the coverage buffer) and the drawing of what it gathered, on the
// device that draws nothing, 1024 x 768 with a field of view of 90 degrees.
// The view points are those of the scene checks: each player start of Entry
// (loaded by the engine with a stand-in Botpack) and points 4 units in front
// of every 16th node polygon of DM-Fetid's level model. Each iteration draws
// from every view point once; the counters give the times of single views.
// Target: p95 of a view at most 4 ms.
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "gamedata.h"
#include "scenebench.h"
#include "scenerealfixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
	void BM_SceneView(benchmark::State& state)
	{
		scenebench::SceneLevel selected;
		if (!scenebench::SelectSceneLevel(state, selected))
			return;
		scenebench::SceneRun* scene = selected.Run;
		const std::vector<scenereal::ScenePoint>& points = *selected.Points;
		SceneView& view = scene->Renderer->View;

		std::vector<double> milliseconds;
		int64_t opaque = 0;
		for (auto _ : state)
		{
			for (const scenereal::ScenePoint& point : points)
			{
				const auto start = std::chrono::steady_clock::now();
				scenereal::SetupAt(view, point);
				view.DrawWorld();
				const auto end = std::chrono::steady_clock::now();
				milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
				opaque += int64_t(view.OpaqueSurfaces.Count);
			}
			benchmark::DoNotOptimize(view.OpaqueSurfaces.Data);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
		state.counters["views"] = double(points.size());
		// What a view gathered, so that a walk that finds nothing shows.
		state.counters["opaque_per_view"] = milliseconds.empty() ? 0.0 : double(opaque) / double(milliseconds.size());
		scenebench::SetViewTimeCounters(state, milliseconds);
	}
	// 0: Entry from its player starts; 1: DM-Fetid in front of its node polygons.
	BENCHMARK(BM_SceneView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}
