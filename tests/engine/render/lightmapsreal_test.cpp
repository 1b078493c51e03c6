// ctest-labels: gamedata
// Light maps on real maps, at the scene checks' view points: Entry loaded by
// the engine (from each player start; its model has no light maps) and
// DM-Fetid's level model alone (from points just in front of its node
// polygons; its light-map entries and light bits are the map's own, its light
// and zone actors, which the model-only load leaves unloaded, take their class
// defaults here). At each view the light pass runs, the view is set up, and every
// surface of the opaque and sorted lists takes its light map with the zone
// on its visible side: each is one mip of four floats per texel, the entry's
// size, every texel finite in [0, 1] with alpha 1. A second frame at the same
// view rebuilds only the maps that a light changing this frame reaches; every
// other map keeps its pixels.

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "render/actordrawing.h"
#include "render/levelrenderdata.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "gamedata.h"
#include "recordingrenderdevice.h"
#include "scenerealfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	using scenereal::ScenePoint;

	// How much the checks of one level saw.
	struct LightMapRealTally
	{
		int Views = 0;
		// Light-map requests of the first frames, those that answered a map,
		// and their texels.
		int64_t Requests = 0;
		int64_t Maps = 0;
		int64_t Texels = 0;
		// Distinct maps (by cache record) of the level.
		std::set<const void*> Distinct;
		// Maps whose texels are not all the same: lit by more than ambient.
		int64_t Varied = 0;
		// Second frames: maps asked for, rebuilt ones (each reached by a light
		// that changed in that pass), kept ones and their texels compared.
		int64_t SecondMaps = 0;
		int64_t Rebuilt = 0;
		int64_t Kept = 0;
		int64_t KeptTexels = 0;
		int64_t LightMapsUpdated = 0;
	};

	std::unique_ptr<scenereal::SceneRealWorld> LightMapWorld;
	std::string LightMapWorldError;

	struct LightMapRealRenderer
	{
		explicit LightMapRealRenderer(scenereal::SceneRealWorld& world) : Renderer(&Device), Host(world, &Renderer) {}

		qetest::RecordingRenderDevice Device;
		RenderSubsystem Renderer;
		scenereal::SceneRealHost Host;
	};
	std::unique_ptr<LightMapRealRenderer> LightMapDrawing;

	// The pixels of a map as they were after a frame.
	std::vector<uint8_t> LightMapRealPixels(const TextureInfo& info)
	{
		const TextureMip& mip = info.Mips[0];
		return std::vector<uint8_t>(mip.Data.Data, mip.Data.Data + mip.Data.Count);
	}

	class LightMapsReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (real)
				LightMapWorld = scenereal::SceneRealWorld::Open(*real, LightMapWorldError);
			if (LightMapWorld)
				LightMapDrawing = std::make_unique<LightMapRealRenderer>(*LightMapWorld);
		}

		static void TearDownTestSuite()
		{
			LightMapDrawing.reset();
			LightMapWorld.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(LightMapWorld && LightMapDrawing) << LightMapWorldError;
			renderer = &LightMapDrawing->Renderer;
			host = &LightMapDrawing->Host;
		}

		// Whether a light that changed in this light pass reaches the
		// surface: one of its entry's static lights, or a light of the tree
		// around its sphere that the map takes as dynamic.
		static bool ChangingLightReaches(LevelRenderData& data, UModel* model, const BspSurface& surface)
		{
			const LightMapEntry& entry = model->LightMaps[uint64_t(surface.LightMap)];
			if (entry.LightActors >= 0)
			{
				for (uint64_t i = uint64_t(entry.LightActors); i < model->Lights.Count && model->Lights[i]; i++)
				{
					if (model->Lights[i]->LightCache.LastChangeFrame == data.LightFrame)
						return true;
				}
			}
			const bool specialLit = (surface.PolyFlags & PolyFlags::SpecialLit) != 0;
			data.Lights.Query(surface.LightMapCenter, surface.LightMapRadius);
			for (UActor* light : data.Lights.Found)
			{
				if (light->bStatic() || light->bNoDelete() || bool(light->bSpecialLit()) != specialLit)
					continue;
				if (light->LightCache.LastChangeFrame == data.LightFrame)
					return true;
			}
			return false;
		}

		// Checks one light map of the first frame, or that the surface has
		// no usable entry when it answered none.
		static void CheckMap(const TextureInfo& info, UModel* model, const BspSurface& surface, LightMapRealTally& tally)
		{
			tally.Requests++;
			if (info.NumMips == 0)
			{
				// Only a surface without a usable entry has no light map.
				EXPECT_TRUE(surface.LightMap < 0 || uint64_t(surface.LightMap) >= model->LightMaps.Count || model->LightMaps[uint64_t(surface.LightMap)].SizeU <= 0 ||
							model->LightMaps[uint64_t(surface.LightMap)].SizeV <= 0)
					<< "surface with light map " << surface.LightMap << " answered none";
				return;
			}
			ASSERT_GE(surface.LightMap, 0);
			ASSERT_LT(uint64_t(surface.LightMap), model->LightMaps.Count);
			const LightMapEntry& entry = model->LightMaps[uint64_t(surface.LightMap)];
			EXPECT_EQ(int(info.Format), 53);
			EXPECT_EQ(info.NumMips, 1);
			ASSERT_NE(info.Mips, nullptr);
			EXPECT_EQ(info.USize, entry.SizeU);
			EXPECT_EQ(info.VSize, entry.SizeV);
			EXPECT_EQ(int64_t(info.USize) * info.VSize, int64_t(entry.SizeU) * entry.SizeV);
			EXPECT_EQ(info.UScale, entry.ScaleU);
			EXPECT_EQ(info.VScale, entry.ScaleV);
			const TextureMip& mip = info.Mips[0];
			EXPECT_EQ(mip.Width, info.USize);
			EXPECT_EQ(mip.Height, info.VSize);
			const uint64_t texels = uint64_t(info.USize) * uint64_t(info.VSize);
			ASSERT_EQ(mip.Data.Count, texels * 16);

			int64_t bad = 0;
			bool varied = false;
			float first[4];
			std::memcpy(first, mip.Data.Data, sizeof(first));
			for (uint64_t i = 0; i < texels; i++)
			{
				float texel[4];
				std::memcpy(texel, mip.Data.Data + i * 16, sizeof(texel));
				for (int c = 0; c < 3; c++)
					bad += !(std::isfinite(texel[c]) && texel[c] >= 0.0f && texel[c] <= 1.0f);
				bad += texel[3] != 1.0f;
				varied = varied || std::memcmp(texel, first, sizeof(texel)) != 0;
			}
			EXPECT_EQ(bad, 0) << "light map " << surface.LightMap << " (" << info.USize << " x " << info.VSize << ") has texels outside [0, 1] or alpha not 1";
			tally.Maps++;
			tally.Texels += int64_t(texels);
			if (tally.Distinct.insert(info.CacheKey).second)
				tally.Varied += varied;
		}

		// Two frames at one view point.
		void CheckViewPoint(ULevel* level, const ScenePoint& point, LightMapRealTally& tally)
		{
			SCOPED_TRACE(point.Label);
			host->Level = level;
			host->View = point;
			SceneView& view = renderer->View;
			UModel* model = level->Model;
			LevelRenderData& data = LevelRenderData::Of(level);

			// The first frame: a light pass, the set-up, every surface's map.
			data.UpdateLights(level);
			scenereal::SetupAt(view, point);
			const std::vector<scenereal::ViewSurface> surfaces = scenereal::ViewSurfaces(view, model);
			std::map<const void*, std::vector<uint8_t>> firstPixels;
			for (const scenereal::ViewSurface& surface : surfaces)
			{
				const TextureInfo info = data.GetSurfaceLightMap(*surface.Surface, host->GetZoneInfo(surface.Zone), model);
				CheckMap(info, model, *surface.Surface, tally);
				if (info.NumMips != 0)
					firstPixels[info.CacheKey] = LightMapRealPixels(info);
			}
			// Pixels as the frame left them: a map asked for twice in one frame
			// is built once.
			for (auto& [key, pixels] : firstPixels)
			{
				const LightMapRecord* record = static_cast<const LightMapRecord*>(key);
				pixels.assign(record->Mip.Data.Data, record->Mip.Data.Data + record->Mip.Data.Count);
			}

			// The second frame at the same view: a new light pass, the same set-up.
			if (betweenFrames)
				betweenFrames(surfaces);
			renderer->LightMapsUpdated = 0;
			data.UpdateLights(level);
			scenereal::SetupAt(view, point);
			const std::vector<scenereal::ViewSurface> again = scenereal::ViewSurfaces(view, model);
			EXPECT_EQ(again.size(), surfaces.size());
			std::map<const void*, bool> rebuilt;
			int64_t changedCalls = 0;
			for (const scenereal::ViewSurface& surface : again)
			{
				const TextureInfo info = data.GetSurfaceLightMap(*surface.Surface, host->GetZoneInfo(surface.Zone), model);
				if (info.NumMips == 0)
					continue;
				tally.SecondMaps++;
				EXPECT_TRUE(firstPixels.count(info.CacheKey)) << "the second frame asked for a map the first did not";
				if (info.bRealtimeChanged)
				{
					changedCalls++;
					rebuilt[info.CacheKey] = true;
					EXPECT_TRUE(ChangingLightReaches(data, model, *surface.Surface))
						<< "light map " << surface.Surface->LightMap << " was rebuilt with no light changing this frame";
				}
			}
			EXPECT_EQ(renderer->LightMapsUpdated, changedCalls);
			tally.LightMapsUpdated += renderer->LightMapsUpdated;
			tally.Rebuilt += int64_t(rebuilt.size());
			for (const auto& [key, pixels] : firstPixels)
			{
				if (rebuilt.count(key))
					continue;
				const LightMapRecord* record = static_cast<const LightMapRecord*>(key);
				const std::vector<uint8_t> now(record->Mip.Data.Data, record->Mip.Data.Data + record->Mip.Data.Count);
				EXPECT_TRUE(now == pixels) << "a light map no changing light reaches changed";
				tally.Kept++;
				tally.KeptTexels += int64_t(pixels.size() / 16);
			}
			tally.Views++;
		}

		static void Report(const char* name, const LightMapRealTally& tally)
		{
			std::printf("%s: %d views, %lld light-map requests gave %lld maps (%zu distinct, %lld lit beyond one colour) of %lld texels; second frames: %lld maps, "
						"%lld rebuilt by changing lights (%lld updates), %lld kept with %lld texels unchanged\n",
				name, tally.Views, (long long)tally.Requests, (long long)tally.Maps, tally.Distinct.size(), (long long)tally.Varied, (long long)tally.Texels,
				(long long)tally.SecondMaps, (long long)tally.Rebuilt, (long long)tally.LightMapsUpdated, (long long)tally.Kept, (long long)tally.KeptTexels);
		}

		RenderSubsystem* renderer = nullptr;
		scenereal::SceneRealHost* host = nullptr;
		// What changes between the two frames of a view, given the surfaces
		// of the first; nothing when empty.
		std::function<void(const std::vector<scenereal::ViewSurface>&)> betweenFrames;
		scenereal::CollectingDrawSteps steps;
	};

	// Entry's model has no light-map entries: every surface it shows answers
	// the empty description, from every start, in both frames.
	TEST_F(LightMapsReal, EntryFromEachPlayerStart)
	{
		ASSERT_FALSE(LightMapWorld->EntryViews.empty());
		ASSERT_EQ(LightMapWorld->Entry->Model->LightMaps.Count, 0u);
		LevelRenderData::Of(LightMapWorld->Entry).Reset(LightMapWorld->Entry);
		LightMapRealTally tally;
		for (const ScenePoint& point : LightMapWorld->EntryViews)
			CheckViewPoint(LightMapWorld->Entry, point, tally);
		Report("Entry", tally);
		EXPECT_EQ(tally.Views, int(LightMapWorld->EntryViews.size()));
		EXPECT_GE(tally.Requests, int64_t(tally.Views));
		EXPECT_EQ(tally.Maps, 0);
		EXPECT_EQ(tally.SecondMaps, 0);
	}

	TEST_F(LightMapsReal, FetidFromInFrontOfItsNodePolygons)
	{
		ASSERT_GE(LightMapWorld->FetidViews.size(), 100u);
		// The light and zone actors that the model-only load leaves unloaded
		// take their class defaults.
		const int64_t unloaded = scenereal::GiveUnloadedActorsClassDefaults(LightMapWorld->Fetid->Model);
		EXPECT_GT(unloaded, 0);
		LevelRenderData::Of(LightMapWorld->Fetid).Reset(LightMapWorld->Fetid);
		LightMapRealTally tally;
		for (const ScenePoint& point : LightMapWorld->FetidViews)
			CheckViewPoint(LightMapWorld->Fetid, point, tally);
		Report("DM-Fetid", tally);
		EXPECT_EQ(tally.Views, int(LightMapWorld->FetidViews.size()));
		// Every surface of the map has a light map, and every view shows one;
		// the shadow bits and falloff make most of them more than one colour.
		EXPECT_EQ(tally.Maps, tally.Requests);
		EXPECT_GE(tally.Maps, int64_t(tally.Views));
		EXPECT_GE(tally.Distinct.size(), 100u);
		EXPECT_GE(tally.Texels, 10000);
		EXPECT_GT(tally.Varied, 0);
		EXPECT_EQ(tally.SecondMaps, tally.Maps);
		// The level has no actors, so no light of its tree changes: nothing is
		// rebuilt.
		EXPECT_EQ(tally.Rebuilt, 0);
		EXPECT_GT(tally.Kept, 0);
	}

	// A static light whose hue changes between the frames is a changing
	// light: the maps of the surfaces whose runs hold it are rebuilt in the
	// second frame, every other map keeps its pixels.
	TEST_F(LightMapsReal, FetidRebuildsTheMapsOfAStaticLightThatChanged)
	{
		UModel* model = LightMapWorld->Fetid->Model;
		scenereal::GiveUnloadedActorsClassDefaults(model);
		LevelRenderData::Of(LightMapWorld->Fetid).Reset(LightMapWorld->Fetid);
		int changedLights = 0;
		betweenFrames = [&](const std::vector<scenereal::ViewSurface>& surfaces) {
			// The first static light of the first surface that has one.
			for (const scenereal::ViewSurface& surface : surfaces)
			{
				const int32_t index = surface.Surface->LightMap;
				if (index < 0 || uint64_t(index) >= model->LightMaps.Count)
					continue;
				const int32_t first = model->LightMaps[uint64_t(index)].LightActors;
				if (first < 0 || uint64_t(first) >= model->Lights.Count || !model->Lights[uint64_t(first)])
					continue;
				model->Lights[uint64_t(first)]->LightHue() += 1;
				changedLights++;
				return;
			}
		};
		LightMapRealTally tally;
		for (const ScenePoint& point : LightMapWorld->FetidViews)
			CheckViewPoint(LightMapWorld->Fetid, point, tally);
		betweenFrames = nullptr;
		Report("DM-Fetid with a light changing", tally);
		EXPECT_GE(changedLights, tally.Views / 2);
		EXPECT_GE(tally.Rebuilt, changedLights);
		EXPECT_EQ(tally.LightMapsUpdated, tally.Rebuilt);
		EXPECT_GT(tally.Kept, 0);
	}

	// The drawn world: with the render library's own drawing steps, every BSP
	// surface the views draw reaches the device as one DrawSurface call, and
	// the renderer's SurfacesDrawn counts exactly those.
	TEST_F(LightMapsReal, SurfacesDrawnCountsTheDeviceSurfaceCalls)
	{
		scenereal::GiveUnloadedActorsClassDefaults(LightMapWorld->Fetid->Model);
		InstallActorDrawing();
		struct Level
		{
			ULevel* Map;
			const std::vector<ScenePoint>* Views;
		};
		int views = 0;
		int64_t drawn = 0;
		for (const Level& level : { Level{ LightMapWorld->Entry, &LightMapWorld->EntryViews }, Level{ LightMapWorld->Fetid, &LightMapWorld->FetidViews } })
		{
			LevelRenderData::Of(level.Map).Reset(level.Map);
			for (const ScenePoint& point : *level.Views)
			{
				host->Level = level.Map;
				host->View = point;
				LevelRenderData::Of(level.Map).UpdateLights(level.Map);
				SceneView& view = renderer->View;
				scenereal::SetupAt(view, point);
				LightMapDrawing->Device.Clear();
				renderer->SurfacesDrawn = 0;
				view.DrawWorld();
				int64_t calls = 0;
				for (const auto& call : LightMapDrawing->Device.Log)
					calls += call.Name == "DrawSurface" ? 1 : 0;
				EXPECT_EQ(int64_t(renderer->SurfacesDrawn), calls) << "view " << views;
				drawn += calls;
				views++;
			}
		}
		std::printf("surfaces drawn: %lld over %d views\n", static_cast<long long>(drawn), views);
		EXPECT_GE(views, 100);
		EXPECT_GE(drawn, int64_t(views));
	}
}
