// ctest-labels: gamedata
// Traces through DM-Fetid's level model, taken from the map as the level
// tests take it: lines of 2000 units (whether blocked, and every hit), a
// player-sized box swept 500 units, and the region of a point.
#include "benchcheck.h"
#include "allocationcount.h"
#include "level/modeltracer.h"

#include "level/actor.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "bspfixture.h"
#include "realgame.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
	// Direction has unit length; the distance is passed to the tracer on its own.
	struct Segment
	{
		dvec3 Start;
		dvec3 Direction;
	};

	struct Fetid
	{
		leveltest::FetidMap Map;
		UModel* Level = nullptr;
		UActor* World = nullptr;
		// From the player starts in directions spread over the lower
		// hemisphere and the horizon, where players look and fall.
		std::vector<Segment> Segments;
		// Points inside the level's bounds.
		std::vector<vec3> Points;
	};

	Fetid* LoadFetid()
	{
		// The initialiser runs once, on the first call, and its result is shared by the
		// benchmarks, a null from a failed load included.
		static std::unique_ptr<Fetid> fetid = []() -> std::unique_ptr<Fetid>
		{
			auto data = std::make_unique<Fetid>();
			data->Map.Open();
			if (!data->Map.Game || !data->Map.Game->Started())
				return nullptr;
			data->Level = data->Map.Level;
			const std::vector<UActor*>& starts = data->Map.Starts;
			// The benchmarks take indexes modulo the size of Segments, so a map without player
			// starts is turned away here.
			if (!data->Level || data->Level->Nodes.Count == 0 || starts.empty())
				return nullptr;
			data->World = data->Map.World;

			// Seeded with a constant so that runs trace the same lines. RandomPointsInBounds
			// carries on with this generator, so the points depend on how many directions were
			// drawn before.
			std::mt19937 random(5489);
			std::uniform_real_distribution<double> unit(-1.0, 1.0);
			for (UActor* start : starts)
			{
				const vec3& at = *static_cast<vec3*>(start->PropertyValueRefByName(NameString("Location")));
				for (int i = 0; i < 16; i++)
				{
					// The horizontal parts range from -1 to 1, z from -0.8 to 0. Draws of 0.3, 0.4
					// and 0 have length 0.5 and become (0.6, 0.8, 0).
					dvec3 d(unit(random), unit(random), -std::abs(unit(random)) * 0.8);
					double length = std::sqrt(dot(d, d));
					// Rejected before the division; the draw is not repeated.
					if (length < 0.1)
						continue;
					data->Segments.push_back({ dvec3(at.x, at.y, at.z), d / length });
				}
			}

			data->Points = leveltest::RandomPointsInBounds(data->Level, random, 1024);
			return data;
		}();
		return fetid.get();
	}

	Fetid* Require(benchmark::State& state)
	{
		Fetid* fetid = LoadFetid();
		if (!fetid)
			qebench::NoGameData(state, "DM-Fetid could not be opened");
		return fetid;
	}

	void BM_LineBlocked2000(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		size_t i = 0;
		uint64_t blocked = 0;
		uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			const Segment& s = fetid->Segments[i++ % fetid->Segments.size()];
			bool hit = ModelTracer::LineBlocked(fetid->World, fetid->Level, s.Start, 0, s.Direction, 2000, false);
			blocked += hit;
			benchmark::DoNotOptimize(hit);
		}
		// The right side of an assignment is evaluated first, so the count is read before counters
		// makes room for the new entry. Divided by the iterations, it gives the allocations per
		// line.
		state.counters["allocs"] = benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
		state.counters["blocked"] = benchmark::Counter(double(blocked), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "lines", double(state.iterations()));
	}
	BENCHMARK(BM_LineBlocked2000);

	void BM_LineTrace2000(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		size_t i = 0;
		uint64_t hits = 0;
		uint64_t overflowing = 0;
		uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			const Segment& s = fetid->Segments[i++ % fetid->Segments.size()];
			// The list is made and destroyed inside the loop, so any memory it takes counts
			// towards both the time and allocs.
			TraceHitList list = ModelTracer::LineTrace(fetid->World, fetid->Level, s.Start, 0, s.Direction, 2000, false);
			hits += list.Count();
			// Counts the traces with more hits than the list holds inline. Read over16 beside
			// allocs to see whether allocations come with long lists.
			overflowing += list.Count() > TraceHitList::InlineCapacity;
			benchmark::DoNotOptimize(list.begin());
		}
		state.counters["allocs"] = benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
		state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		state.counters["over16"] = benchmark::Counter(double(overflowing), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "lines", double(state.iterations()));
	}
	BENCHMARK(BM_LineTrace2000);

	void BM_BoxTrace500(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		size_t i = 0;
		uint64_t hits = 0;
		uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			const Segment& s = fetid->Segments[i++ % fetid->Segments.size()];
			// Walks the same segments as the line cases but only 500 units along, with the box's
			// extent as an extra argument.
			TraceHitList list = ModelTracer::BoxTrace(fetid->World, fetid->Level, s.Start, 0, s.Direction, 500, dvec3(17, 17, 39), false);
			hits += list.Count();
			benchmark::DoNotOptimize(list.begin());
		}
		state.counters["allocs"] = benchmark::Counter(double(AllocationCount() - before), benchmark::Counter::kAvgIterations);
		state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "boxes", double(state.iterations()));
	}
	BENCHMARK(BM_BoxTrace500);

	void BM_FindRegion(benchmark::State& state)
	{
		Fetid* fetid = Require(state);
		if (!fetid)
			return;
		size_t i = 0;
		for (auto _ : state)
		{
			// Only the look-up is timed; the points were drawn at load time and repeat once the
			// list is used up.
			PointRegion region = fetid->Level->FindRegion(fetid->Points[i++ % fetid->Points.size()], nullptr);
			benchmark::DoNotOptimize(region);
		}
		qebench::Work(state, "points", double(state.iterations()));
	}
	BENCHMARK(BM_FindRegion);
}
