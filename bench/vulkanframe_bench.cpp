// ctest-labels: gamedata display
// One frame of a real map at 640 x 480 through the Vulkan device on Mesa's
// software driver: Entry (loaded by the engine with a stand-in Botpack) and
// DM-Fetid's level model alone, each from its player starts. The frame's CPU
// time is split into the scene (the renderer's own work), the light maps
// built for the view, the recording inside the device's draw calls and the
// submission with its wait (Lock and Unlock). A first pass over the views,
// not timed, uploads the textures and builds the light maps; its light-map
// time is reported as "lightmaps_cold_ms".
// Target: CPU at most 8 ms p95 a frame for each map ("p95_ms"). On the
// software driver the submission's wait is the drawing itself, so the frame's
// time without it is reported too ("engine_p95_ms").
// Needs a display (run under Xvfb) and the game data: without either it skips
// with a message.

#include "benchcheck.h"
#include "level/level.h"

#include "gamedata.h"
#include "probeframe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	renderprobe::ProbeWorld* SharedWorld()
	{
		static std::unique_ptr<renderprobe::ProbeWorld> world = []() -> std::unique_ptr<renderprobe::ProbeWorld> {
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return nullptr;
			std::string error;
			auto opened = renderprobe::ProbeWorld::Open(*real, error);
			if (!opened)
				std::fprintf(stderr, "the maps could not be loaded: %s\n", error.c_str());
			return opened;
		}();
		return world.get();
	}

	void BM_VulkanFrame(benchmark::State& state)
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
		{
			qebench::Skip(state, "no display: the Vulkan device needs a window (run under Xvfb)");
			return;
		}
		renderprobe::ProbeWorld* world = SharedWorld();
		if (!world)
		{
			qebench::NoGameData(state, "the real maps could not be opened");
			return;
		}
		const bool fetid = state.range(0) != 0;
		ULevel* level = fetid ? world->World->Fetid : world->World->Entry;
		const std::vector<scenereal::ScenePoint>& points = fetid ? world->FetidStarts : world->EntryStarts;
		if (points.empty())
		{
			state.SkipWithError("the map has no player start");
			return;
		}
		std::unique_ptr<renderprobe::VulkanProbe> probe;
		try
		{
			probe = std::make_unique<renderprobe::VulkanProbe>(*world, 640, 480, false);
		}
		catch (const std::exception& e)
		{
			state.SkipWithError(e.what());
			return;
		}

		double coldLightMaps = 0.0;
		for (const scenereal::ScenePoint& point : points)
			coldLightMaps += probe->DrawFrame(level, point).LightMaps;

		std::vector<double> totals, engine, scene, lightMaps, recording, submission;
		int64_t surfaces = 0;
		for (auto _ : state)
		{
			double iteration = 0.0;
			for (const scenereal::ScenePoint& point : points)
			{
				const renderprobe::FrameSplit split = probe->DrawFrame(level, point);
				totals.push_back(split.Total());
				engine.push_back(split.Scene + split.LightMaps + split.Recording);
				scene.push_back(split.Scene);
				lightMaps.push_back(split.LightMaps);
				recording.push_back(split.Recording);
				submission.push_back(split.Submission);
				surfaces += split.Surfaces;
				iteration += split.Total();
			}
			state.SetIterationTime(iteration / 1000.0);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
		state.counters["views"] = double(points.size());
		state.counters["surfaces_per_frame"] = totals.empty() ? 0.0 : double(surfaces) / double(totals.size());
		state.counters["p50_ms"] = renderprobe::Percentile(totals, 0.50);
		state.counters["p95_ms"] = renderprobe::Percentile(totals, 0.95);
		state.counters["engine_p95_ms"] = renderprobe::Percentile(engine, 0.95);
		state.counters["scene_p95_ms"] = renderprobe::Percentile(scene, 0.95);
		state.counters["lightmaps_p95_ms"] = renderprobe::Percentile(lightMaps, 0.95);
		state.counters["recording_p95_ms"] = renderprobe::Percentile(recording, 0.95);
		state.counters["submission_p95_ms"] = renderprobe::Percentile(submission, 0.95);
		state.counters["lightmaps_cold_ms"] = coldLightMaps / double(points.size());
	}
	// 0: Entry; 1: DM-Fetid's level model. Every frame waits for the software
	// driver: a fixed number of passes keeps the run short.
	BENCHMARK(BM_VulkanFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
}
