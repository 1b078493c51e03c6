// ctest-labels: gamedata
// Light maps on real maps, at the scene checks' view points: each player
// start of Entry (loaded by the engine with a stand-in Botpack) and points 4
// units in front of every 16th node polygon of DM-Fetid's level model, seen
// 1024 x 768 with a field of view of 90 degrees on the device that draws
// nothing.
//
// A frame here is what the scene benchmark times (the set-up and the drawing
// of what it gathered) after the level's light pass, with the light map of
// every surface of the opaque and sorted lists taken with the zone on its
// visible side.
// - BM_LightMapsFirstFrame: each view from an empty light-map cache.
//   Target: 250 ms a view.
// - BM_LightMapsSteadyFrame: each view with the cache warm, so only maps that
//   a changing light reaches are built again. Target: within 1 ms of the
//   scene benchmark's figure.
// - BM_LightMapTexels: one light of light effect 0 added to the largest of
//   DM-Fetid's light maps whose static lights it is one of, moved in front of
//   the map's middle by half its radius (the light effect's intensities and
//   the colour added per texel). Target: 20 M texels a second.
// Entry's model has no light maps. DM-Fetid's light and zone actors, which
// its model-only load leaves unloaded, take their class defaults.
#include "benchcheck.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/model.h"
#include "render/levelrenderdata.h"
#include "render/lightmaps.h"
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
	// One frame at the view point: the light pass, the set-up, the drawing,
	// and the light map of every gathered surface. Answers the texels of the
	// maps it was given.
	int64_t LightMapFrame(scenebench::SceneRun& scene, ULevel* level, const scenereal::ScenePoint& point)
	{
		SceneView& view = scene.Renderer->View;
		LevelRenderData& data = LevelRenderData::Of(level);
		scene.Host->View = point;
		data.UpdateLights(level);
		scenereal::SetupAt(view, point);
		view.DrawWorld();
		int64_t texels = 0;
		for (const scenereal::ViewSurface& surface : scenereal::ViewSurfaces(view, level->Model))
		{
			const TextureInfo info = data.GetSurfaceLightMap(*surface.Surface, scene.Host->GetZoneInfo(surface.Zone), level->Model);
			texels += int64_t(info.USize) * info.VSize * (info.NumMips != 0);
		}
		return texels;
	}

	// Times the frames at every view point of the level; a cold run empties
	// the light-map cache before each view (outside the timing).
	void RunLightMapFrames(benchmark::State& state, bool cold)
	{
		scenebench::SceneLevel selected;
		if (!scenebench::SelectSceneLevel(state, selected))
			return;
		scenebench::SceneRun* scene = selected.Run;
		ULevel* level = selected.Level;
		const std::vector<scenereal::ScenePoint>& points = *selected.Points;
		LevelRenderData& data = LevelRenderData::Of(level);
		data.Reset(level);
		// The warm run starts with every view's maps in the cache.
		if (!cold)
		{
			for (const scenereal::ScenePoint& point : points)
				LightMapFrame(*scene, level, point);
		}

		std::vector<double> milliseconds;
		int64_t texels = 0;
		int64_t updated = 0;
		for (auto _ : state)
		{
			for (const scenereal::ScenePoint& point : points)
			{
				if (cold)
					data.LightMapCache.clear();
				scene->Renderer->LightMapsUpdated = 0;
				const auto start = std::chrono::steady_clock::now();
				texels += LightMapFrame(*scene, level, point);
				const auto end = std::chrono::steady_clock::now();
				milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
				updated += scene->Renderer->LightMapsUpdated;
			}
			benchmark::DoNotOptimize(data.LightMapCache.size());
		}
		const double views = double(std::max<size_t>(milliseconds.size(), 1));
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
		state.counters["views"] = double(points.size());
		// What a view asked for and built, so that a frame that lights nothing shows.
		state.counters["texels_per_view"] = double(texels) / views;
		state.counters["built_per_view"] = double(updated) / views;
		scenebench::SetViewTimeCounters(state, milliseconds);
	}

	void BM_LightMapsFirstFrame(benchmark::State& state)
	{
		RunLightMapFrames(state, true);
		qebench::Work(state, "frames", double(state.iterations()));
	}
	// 0: Entry from its player starts; 1: DM-Fetid in front of its node polygons.
	BENCHMARK(BM_LightMapsFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_LightMapsSteadyFrame(benchmark::State& state)
	{
		RunLightMapFrames(state, false);
		qebench::Work(state, "frames", double(state.iterations()));
	}
	BENCHMARK(BM_LightMapsSteadyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	// The largest light map of the model that one of its own static lights of
	// light effect 0 lights, and that light.
	struct LightMapTexelCase
	{
		int32_t Entry = -1;
		SurfaceFacet Facet;
		vec3 Center;
		UActor* Light = nullptr;
		int64_t Texels = 0;
	};

	LightMapTexelCase FindLightMapTexelCase(UModel* model)
	{
		LightMapTexelCase best;
		for (const BspSurface& surface : model->Surfaces)
		{
			const LightMapEntry* entry = UsableLightMapEntry(model, surface.LightMap);
			if (!entry || entry->LightActors < 0)
				continue;
			if (surface.Base < 0 || uint64_t(surface.Base) >= model->Points.Count)
				continue;
			const int32_t vectors[3] = { surface.TextureU, surface.TextureV, surface.Normal };
			if (std::any_of(std::begin(vectors), std::end(vectors), [&](int32_t v) { return v < 0 || uint64_t(v) >= model->Vectors.Count; }))
				continue;
			const int64_t texels = int64_t(entry->SizeU) * entry->SizeV;
			if (texels <= best.Texels)
				continue;
			for (uint64_t i = uint64_t(entry->LightActors); i < model->Lights.Count && model->Lights[i]; i++)
			{
				UActor* light = model->Lights[i];
				if (light->LightEffect() != 0 || light->LightType() == 0 || light->LightBrightness() == 0)
					continue;
				best.Entry = surface.LightMap;
				best.Facet.Origin = model->Points[uint64_t(surface.Base)];
				best.Facet.XAxis = model->Vectors[uint64_t(surface.TextureU)];
				best.Facet.YAxis = model->Vectors[uint64_t(surface.TextureV)];
				best.Facet.ZAxis = model->Vectors[uint64_t(surface.Normal)];
				best.Center = surface.LightMapCenter;
				best.Light = light;
				best.Texels = texels;
				break;
			}
		}
		return best;
	}

	void BM_LightMapTexels(benchmark::State& state)
	{
		scenebench::SceneRun* scene = scenebench::SharedSceneRun();
		if (!scene)
		{
			qebench::NoGameData(state, "the real maps could not be opened");
			return;
		}
		ULevel* level = scene->World->Fetid;
		scene->Host->Level = level;
		const LightMapTexelCase lit = FindLightMapTexelCase(level->Model);
		if (!lit.Light)
		{
			state.SkipWithError("no light map of DM-Fetid is lit by a light of effect 0");
			return;
		}
		const vec3 lightWas = lit.Light->Location();
		const float normalLength = length(lit.Facet.ZAxis);
		const vec3 normal = normalLength > 0.0f ? lit.Facet.ZAxis * (1.0f / normalLength) : vec3(0.0f);
		lit.Light->Location() = lit.Center + normal * (0.5f * lit.Light->LightRadiusInUnits());
		LightMapWorkspace& work = LevelRenderData::Of(level).Workspace;
		work.Setup(level->Model, lit.Facet, lit.Entry);
		work.Shadow.SetFull(level->Model, lit.Entry);
		std::fill(work.Colors.Data, work.Colors.Data + lit.Texels, vec3(0.0f));
		for (auto _ : state)
		{
			work.AddLight(lit.Light);
			benchmark::DoNotOptimize(work.Colors.Data);
			benchmark::ClobberMemory();
		}
		float litSum = 0.0f;
		for (int64_t i = 0; i < lit.Texels; i++)
			litSum += work.Intensities[uint64_t(i)];
		lit.Light->Location() = lightWas;
		state.SetItemsProcessed(int64_t(state.iterations()) * lit.Texels);
		state.counters["texels"] = double(lit.Texels);
		// The light's mean intensity over the map, so that a light that misses it shows.
		state.counters["mean_intensity"] = double(litSum) / double(lit.Texels);
	}
	BENCHMARK(BM_LightMapTexels);
}
