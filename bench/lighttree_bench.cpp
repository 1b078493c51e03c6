// The light tree of one frame: the light pass over a level of 500 lights
// (the tree rebuilt) and 1,000 sphere queries of actor size. Target: 0.5 ms
// for the build and the queries together.
#include "render/levelrenderdata.h"
#include "render/lights.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
	constexpr int BenchLightCount = 500;
	constexpr int BenchQueryCount = 1000;

	// A level of lights scattered over a map-sized space (8000 x 8000 x 2000
	// units) with radii of 225 to 1025 units, and the query points, all from
	// a fixed seed. The lights' script properties live in small blocks of
	// this benchmark's own layout.
	class LightTreeScene
	{
	public:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t DrawScaleOffset = 12;
		static constexpr uint64_t LightBytesOffset = 16;
		static constexpr uint64_t BlockSize = 32;

		LightTreeScene()
		{
			saved = PropOffsets_Actor;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.LightRadius = { LightBytesOffset + 0, 1 };
			PropOffsets_Actor.LightType = { LightBytesOffset + 1, 1 };
			PropOffsets_Actor.LightEffect = { LightBytesOffset + 2, 1 };
			PropOffsets_Actor.LightBrightness = { LightBytesOffset + 3, 1 };
			PropOffsets_Actor.LightPeriod = { LightBytesOffset + 4, 1 };

			Level = GC::New<ULevel>(NameString("LightTreeBenchLevel"), nullptr, ObjectFlags(0));
			std::mt19937 random(500u);
			std::uniform_real_distribution<float> across(-4000.0f, 4000.0f);
			std::uniform_real_distribution<float> up(-1000.0f, 1000.0f);
			std::uniform_int_distribution<int> radius(8, 40);
			for (int i = 0; i < BenchLightCount; i++)
			{
				UActor* light = GC::New<UActor>(NameString("BenchLight" + std::to_string(i)), nullptr, ObjectFlags(0));
				light->PropertyData.Data = std::calloc(1, BlockSize);
				light->PropertyData.Size = BlockSize;
				light->Location() = vec3(across(random), across(random), up(random));
				light->DrawScale() = 1.0f;
				light->LightType() = 1;
				light->LightBrightness() = 128;
				light->LightRadius() = uint8_t(radius(random));
				Level->Actors.Add(light);
			}
			for (int i = 0; i < BenchQueryCount; i++)
				Points.push_back(vec3(across(random), across(random), up(random)));
		}

		~LightTreeScene()
		{
			for (UActor* light : Level->Actors)
				light->PropertyData.FreeBuffer();
			PropOffsets_Actor = saved;
		}

		LightTreeScene(const LightTreeScene&) = delete;
		LightTreeScene& operator=(const LightTreeScene&) = delete;

		// The queries of one frame; returns how many lights they found.
		uint64_t RunQueries(LightTree& tree) const
		{
			uint64_t found = 0;
			for (const vec3& point : Points)
			{
				tree.Query(point, QueryRadius);
				found += tree.Found.Size();
			}
			return found;
		}

		ULevel* Level = nullptr;
		std::vector<vec3> Points;
		// The largest half extent of a player's render box.
		static constexpr float QueryRadius = 40.0f;

	private:
		PropertyOffsets_Actor saved;
	};

	// The light pass with its tree build, then the frame's queries.
	void BM_LightTreeBuildAndQueries(benchmark::State& state)
	{
		LightTreeScene scene;
		LevelRenderData& data = LevelRenderData::Of(scene.Level);
		uint64_t found = 0;
		for (auto _ : state)
		{
			data.UpdateLights(scene.Level);
			found = scene.RunQueries(data.Lights);
			benchmark::DoNotOptimize(found);
		}
		state.counters["nodes"] = static_cast<double>(data.Lights.Nodes.Size());
		state.counters["found_per_query"] = static_cast<double>(found) / BenchQueryCount;
	}
	BENCHMARK(BM_LightTreeBuildAndQueries)->Unit(benchmark::kMicrosecond);

	// The two halves apart: the light pass with the build alone, and the
	// queries alone on a built tree.
	void BM_LightTreeBuild(benchmark::State& state)
	{
		LightTreeScene scene;
		LevelRenderData& data = LevelRenderData::Of(scene.Level);
		for (auto _ : state)
		{
			data.UpdateLights(scene.Level);
			benchmark::DoNotOptimize(data.Lights.Root);
		}
		qebench::Work(state, "builds", double(state.iterations()));
	}
	BENCHMARK(BM_LightTreeBuild)->Unit(benchmark::kMicrosecond);

	void BM_LightTreeQueries(benchmark::State& state)
	{
		LightTreeScene scene;
		LevelRenderData& data = LevelRenderData::Of(scene.Level);
		data.UpdateLights(scene.Level);
		for (auto _ : state)
			benchmark::DoNotOptimize(scene.RunQueries(data.Lights));
		qebench::Work(state, "queries", double(state.iterations()));
	}
	BENCHMARK(BM_LightTreeQueries)->Unit(benchmark::kMicrosecond);
}
