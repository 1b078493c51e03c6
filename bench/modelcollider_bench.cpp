// ctest-labels: gamedata
// Collision against DM-Fetid's level model through its collider, the model
// taken from the map as the level tests take it: lines of 2000 units and a
// player-sized box swept 500 units from the player starts, and box checks at
// points inside the level's bounds.
#include "benchcheck.h"
#include "level/modelcollider.h"

#include "level/actor.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "realgame.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
	// LoadFetid puts a unit direction in End, not a point. The trace benchmarks multiply it by
	// their length and add Start.
	struct Segment
	{
		vec3 Start;
		vec3 End;
	};

	struct Fetid
	{
		leveltest::FetidMap Map;
		UModel* Level = nullptr;
		// From the player starts in directions spread over the lower
		// hemisphere and the horizon, unit length.
		std::vector<Segment> Directions;
		std::vector<vec3> Points;
	};

	// The map is opened on the first call and kept until the program ends, so the benchmarks share
	// one load. A failure is kept as null too and is not tried again.
	Fetid* LoadFetid()
	{
		static std::unique_ptr<Fetid> fetid = []() -> std::unique_ptr<Fetid>
		{
			auto data = std::make_unique<Fetid>();
			data->Map.Open();
			if (!data->Map.Game || !data->Map.Game->Started())
				return nullptr;
			data->Level = data->Map.Level;
			const std::vector<UActor*>& starts = data->Map.Starts;
			if (!data->Level || data->Level->Nodes.Count == 0 || starts.empty())
				return nullptr;

			// A fixed seed gives the same directions and points on each run, so timings can be
			// compared. The points draw from the same generator after the directions, so changing
			// the 16 below moves them too.
			std::mt19937 random(5489);
			std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
			for (UActor* start : starts)
			{
				const vec3& at = *static_cast<vec3*>(start->PropertyValueRefByName(NameString("Location")));
				for (int i = 0; i < 16; i++)
				{
					// The z part lies between -0.8 and 0, so no line goes up. Draws of 0.6, 0 and
					// 1 give (0.6, 0, -0.8), which already has length 1.
					vec3 d(unit(random), unit(random), -std::abs(unit(random)) * 0.8f);
					float length = d.Length();
					// Too short to give a steady direction when divided by its length, so a start
					// may add fewer than 16.
					if (length < 0.1f)
						continue;
					data->Directions.push_back({ at, d / length });
				}
			}
			data->Points = leveltest::RandomPointsInBounds(data->Level, random, 1024);
			return data;
		}();
		return fetid.get();
	}

	// A null return means the case has already been reported as lacking game data, and the caller
	// must leave before its timed loop.
	Fetid* Require(benchmark::State& state)
	{
		Fetid* fetid = LoadFetid();
		if (!fetid)
			qebench::NoGameData(state, "DM-Fetid could not be opened");
		return fetid;
	}

	// Target: 300,000 lines a second.
	void BM_ColliderLine2000(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		ModelCollider level(fetid->Level);
		size_t i = 0;
		uint64_t hits = 0;
		for (auto _ : state)
		{
			const Segment& s = fetid->Directions[i++ % fetid->Directions.size()];
			TraceHit hit;
			// Trace takes the end before the start and returns true when the way is clear. The
			// zero extent makes this a line.
			bool clear = ModelCollider::Trace(hit, level, s.Start + s.End * 2000.0f, s.Start, vec3());
			hits += !clear;
			benchmark::DoNotOptimize(hit);
		}
		// Averaged over the iterations, this is the share of lines that hit something, from 0 to
		// 1.
		state.counters["hit"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		state.counters["traces/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		qebench::Work(state, "lines", double(state.iterations()));
	}
	BENCHMARK(BM_ColliderLine2000);

	// Target: 50,000 boxes a second.
	void BM_ColliderBox500(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		ModelCollider level(fetid->Level);
		size_t i = 0;
		uint64_t hits = 0;
		for (auto _ : state)
		{
			const Segment& s = fetid->Directions[i++ % fetid->Directions.size()];
			TraceHit hit;
			bool clear = ModelCollider::Trace(hit, level, s.Start + s.End * 500.0f, s.Start, vec3(17.0f, 17.0f, 39.0f));
			hits += !clear;
			benchmark::DoNotOptimize(hit);
		}
		state.counters["hit"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		state.counters["traces/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		qebench::Work(state, "boxes", double(state.iterations()));
	}
	BENCHMARK(BM_ColliderBox500);

	void BM_ColliderBoxCheck(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		ModelCollider level(fetid->Level);
		size_t i = 0;
		uint64_t solid = 0;
		for (auto _ : state)
		{
			TraceHit hit;
			// True means the box fits at the point, so solid counts the points where it does not.
			bool empty = ModelCollider::CheckPoint(hit, level, fetid->Points[i++ % fetid->Points.size()], vec3(17.0f, 17.0f, 39.0f));
			solid += !empty;
			benchmark::DoNotOptimize(hit);
		}
		state.counters["solid"] = benchmark::Counter(double(solid), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "boxes", double(state.iterations()));
	}
	BENCHMARK(BM_ColliderBoxCheck);

	void BM_FastLineCheck2000(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		size_t i = 0;
		uint64_t clear = 0;
		for (auto _ : state)
		{
			const Segment& s = fetid->Directions[i++ % fetid->Directions.size()];
			// Goes to the model itself instead of a ModelCollider, on the same lines as
			// BM_ColliderLine2000. The start comes first here, and true means clear.
			bool result = fetid->Level->FastLineCheck(s.Start, s.Start + s.End * 2000.0f);
			clear += result;
			benchmark::DoNotOptimize(result);
		}
		state.counters["clear"] = benchmark::Counter(double(clear), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "lines", double(state.iterations()));
	}
	BENCHMARK(BM_FastLineCheck2000);
}
