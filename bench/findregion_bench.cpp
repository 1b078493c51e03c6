// ctest-labels: gamedata
// The region of a point in DM-Fetid's level model, the model loaded alone as
// the level tests load it (empty stand-ins for the packages the data lacks,
// no actors): a fixed set of points drawn evenly from the box that holds the
// model's points, and the points just in front of node polygons from which
// the scene checks look. Reported as points a second; target: 2 M a second.
#include "benchcheck.h"
#include "level/model.h"
#include "package/packagemanager.h"

#include "realgame.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
	struct FetidModel
	{
		std::unique_ptr<enginetest::RealGame> Game;
		UModel* Level = nullptr;
		std::vector<vec3> InBounds;
		std::vector<vec3> NearPolygons;
	};

	FetidModel* LoadFetidModel()
	{
		static std::unique_ptr<FetidModel> fetid = []() -> std::unique_ptr<FetidModel> {
			auto data = std::make_unique<FetidModel>();
			data->Game = enginetest::RealGame::FromGameData();
			if (!data->Game || !leveltest::StartGameForMaps(*data->Game))
				return nullptr;
			data->Level = leveltest::LevelModel(leveltest::LoadModels(data->Game->Manager().FindMapPackage("DM-Fetid")));
			// What the model refers to stays unloaded.
			data->Game->Manager().pendingLoads.Clear();
			if (!data->Level || data->Level->Nodes.Count == 0)
				return nullptr;

			std::mt19937 random(5489);
			data->InBounds = leveltest::RandomPointsInBounds(data->Level, random, 4096);
			UModel* model = data->Level;
			for (uint64_t i = 0; i < model->Nodes.Count; i++)
			{
				const BspNode& node = model->Nodes[i];
				if (node.VertexCount < 3 || uint64_t(node.VertexPool) + node.VertexCount > model->Verts.Count)
					continue;
				vec3 centre(0.0f);
				for (int v = 0; v < node.VertexCount; v++)
					centre += model->Points[uint64_t(model->Verts[uint64_t(node.VertexPool) + uint64_t(v)].Vertex)];
				centre *= 1.0f / float(node.VertexCount);
				data->NearPolygons.push_back(centre + vec3(node.Plane[0], node.Plane[1], node.Plane[2]) * 4.0f);
			}
			return data;
		}();
		return fetid.get();
	}

	void RunFindRegion(benchmark::State& state, const std::vector<vec3> FetidModel::*points)
	{
		FetidModel* fetid = LoadFetidModel();
		if (!fetid)
		{
			qebench::NoGameData(state, "DM-Fetid could not be opened");
			return;
		}
		const std::vector<vec3>& set = fetid->*points;
		for (auto _ : state)
		{
			for (const vec3& point : set)
			{
				PointRegion region = fetid->Level->FindRegion(point);
				benchmark::DoNotOptimize(region);
			}
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.size()));
		state.counters["points"] = double(set.size());
	}

	void BM_FindRegionInBounds(benchmark::State& state)
	{
		RunFindRegion(state, &FetidModel::InBounds);
		qebench::Work(state, "points", double(state.iterations()));
	}
	BENCHMARK(BM_FindRegionInBounds);

	void BM_FindRegionNearPolygons(benchmark::State& state)
	{
		RunFindRegion(state, &FetidModel::NearPolygons);
		qebench::Work(state, "points", double(state.iterations()));
	}
	BENCHMARK(BM_FindRegionNearPolygons);
}
