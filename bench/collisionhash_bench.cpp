// ctest-labels: gamedata
// The collision hash: traces among 1000 actors (alone, and with DM-Fetid's
// level model as the world, taken from the map as the level tests take it),
// and sphere queries among 5000 actors against testing every actor.
#include "benchcheck.h"
#include "level/collisionhash.h"

#include "level/actor.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "actorfixture.h"
#include "bspfixture.h"
#include "realgame.h"
#include "realmap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
	struct Segment
	{
		vec3 Start;
		vec3 End;
	};

	// Actors of player size and larger, spread through a box.
	struct Crowd
	{
		// The fixed seed gives every run of one build the same crowd. Each actor goes into both
		// Hash and List, so a query of the hash can be compared with a walk over the list.
		Crowd(int count, const vec3& low, const vec3& high, uint32_t seed)
		{
			std::mt19937 random(seed);
			std::uniform_real_distribution<float> x(low.x, high.x), y(low.y, high.y), z(low.z, high.z);
			std::uniform_real_distribution<float> size(10.0f, 60.0f);
			for (int i = 0; i < count; i++)
			{
				UActor* actor = Actors.New("Crowd" + std::to_string(i), vec3(x(random), y(random), z(random)), size(random), size(random));
				Hash.AddActor(actor);
				List.push_back(actor);
			}
		}

		// Declared before Hash and List, so it is destroyed after them and the actors' fixture
		// outlasts the pointers to them.
		leveltest::ActorFixture Actors;
		CollisionHash Hash;
		std::vector<UActor*> List;
	};

	// Segments of the given length from points in the box in directions
	// spread over the sphere.
	std::vector<Segment> Segments(const vec3& low, const vec3& high, float length, uint32_t seed)
	{
		std::mt19937 random(seed);
		std::uniform_real_distribution<float> x(low.x, high.x), y(low.y, high.y), z(low.z, high.z);
		std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
		std::vector<Segment> segments;
		// Counts accepted segments, not attempts, so the result always holds 1024 however many
		// directions are rejected.
		while (segments.size() < 1024)
		{
			vec3 d(unit(random), unit(random), unit(random));
			float norm = d.Length();
			// A near-zero vector has no dependable direction and would make the division below
			// blow up.
			if (norm < 0.1f)
				continue;
			vec3 start(x(random), y(random), z(random));
			// Scales the direction to the exact length: d = (0.3, 0, 0.4) has norm 0.5, so for
			// length 1000 the factor is 2000 and the offset (600, 0, 800). Only the start is sure
			// to lie in the box.
			segments.push_back({ start, start + d * (length / norm) });
		}
		return segments;
	}

	// 1000 actors in a 4096 x 4096 x 1024 room's worth of space; lines of
	// 1000 units among them.
	void BM_TraceHits1000Actors(benchmark::State& state)
	{
		const vec3 low(-2048.0f, -2048.0f, -512.0f);
		const vec3 high(2048.0f, 2048.0f, 512.0f);
		Crowd crowd(1000, low, high, 26);
		std::vector<Segment> segments = Segments(low, high, 1000.0f, 5489);
		// The argument 17 passes 34 and 17 as the two extents of the trace, and 0 passes zero for
		// both.
		float extent = float(state.range(0));
		size_t i = 0;
		uint64_t hits = 0;
		for (auto _ : state)
		{
			// Wraps after the last segment, so the trace after number 1024 uses segment 0 again
			// and any iteration count works.
			const Segment& s = segments[i++ % segments.size()];
			TraceHitList list = crowd.Hash.TraceHits(s.Start, s.End, extent * 2.0f, extent, true, true, false);
			hits += list.Count();
			benchmark::DoNotOptimize(list.begin());
		}
		// kAvgIterations divides the total by the iterations, which makes this the mean number of
		// hits in one trace.
		state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "traces", double(state.iterations()));
	}
	BENCHMARK(BM_TraceHits1000Actors)->Arg(0)->Arg(17)->Unit(benchmark::kMicrosecond);

	// Game comes first so that it is destroyed last, after the crowd whose hash was given the
	// map's level model.
	struct FetidCrowd
	{
		std::unique_ptr<enginetest::RealGame> Game;
		std::unique_ptr<Crowd> Actors;
		std::vector<Segment> Lines;
	};

	FetidCrowd* LoadFetidCrowd()
	{
		// The lambda runs once, and its outcome, null included, is kept. Both extents therefore
		// trace the same crowd and the map is opened only once.
		static std::unique_ptr<FetidCrowd> fetid = []() -> std::unique_ptr<FetidCrowd>
		{
			auto data = std::make_unique<FetidCrowd>();
			data->Game = enginetest::RealGame::FromGameData();
			if (!data->Game || !leveltest::StartGameForMaps(*data->Game))
				return nullptr;
			Package* map = data->Game->Manager().FindMapPackage("DM-Fetid");
			UModel* level = leveltest::LevelModel(leveltest::LoadModels(map));
			if (!level || level->Nodes.Count == 0)
				return nullptr;
			// The bounds start from a real point, not from zero, which would pull the origin into
			// the box: points with x from 100 to 300 would give a low of 0.
			vec3 low = level->Points[0];
			vec3 high = low;
			for (const vec3& p : level->Points)
			{
				low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
				high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
			}
			// Count and seeds match BM_TraceHits1000Actors, but the box is the level's bounds.
			// Nothing tests whether an actor or a line start lies in open space.
			data->Actors = std::make_unique<Crowd>(1000, low, high, 26);
			// The level model goes straight to the hash, with null as the second argument, since
			// no ULevel is made here.
			data->Actors->Hash.Init(leveltest::NewActor("QeLevelInfoStandIn"), nullptr, level);
			data->Lines = Segments(low, high, 1000.0f, 5489);
			return data;
		}();
		return fetid.get();
	}

	// The same among DM-Fetid's geometry: actors and the level traced.
	void BM_TraceHits1000ActorsFetid(benchmark::State& state)
	{
		FetidCrowd* fetid = LoadFetidCrowd();
		if (!fetid)
		{
			qebench::NoGameData(state, "DM-Fetid could not be opened");
			return;
		}
		float extent = float(state.range(0));
		size_t i = 0;
		uint64_t hits = 0;
		for (auto _ : state)
		{
			const Segment& s = fetid->Lines[i++ % fetid->Lines.size()];
			// The extents and flags are those of BM_TraceHits1000Actors, so the differences come
			// from the level and the size of its box.
			TraceHitList list = fetid->Actors->Hash.TraceHits(s.Start, s.End, extent * 2.0f, extent, true, true, false);
			hits += list.Count();
			benchmark::DoNotOptimize(list.begin());
		}
		state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
		qebench::Work(state, "traces", double(state.iterations()));
	}
	BENCHMARK(BM_TraceHits1000ActorsFetid)->Arg(0)->Arg(17)->Unit(benchmark::kMicrosecond);

	// 5000 actors through a 16384 x 16384 x 4096 level's worth of space;
	// spheres of radius 500 among them.
	struct RadiusSetup
	{
		// Both radius benchmarks build their own setup from these fixed seeds, so they query the
		// same crowd at the same centers.
		RadiusSetup() : Actors(5000, vec3(-8192.0f, -8192.0f, -2048.0f), vec3(8192.0f, 8192.0f, 2048.0f), 26)
		{
			std::mt19937 random(5489);
			std::uniform_real_distribution<float> xy(-8192.0f, 8192.0f), z(-2048.0f, 2048.0f);
			for (int i = 0; i < 1024; i++)
				Centers.push_back(vec3(xy(random), xy(random), z(random)));
		}

		Crowd Actors;
		std::vector<vec3> Centers;
	};

	// A sphere of radius 500 fills about 5.2e8 of the 1.1e12 cubic units, so away from the edges
	// it holds about 2.4 of the 5000 actor positions.
	void BM_RadiusActors5000(benchmark::State& state)
	{
		RadiusSetup setup;
		size_t i = 0;
		uint64_t found = 0;
		for (auto _ : state)
		{
			// The result array is built inside the timed loop, as in the brute force version, so
			// both times include filling it.
			Array<UActor*> actors = setup.Actors.Hash.RadiusActors(setup.Centers[i++ % setup.Centers.size()], 500.0f);
			found += actors.Count;
			benchmark::DoNotOptimize(actors.Data);
		}
		state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(BM_RadiusActors5000)->Unit(benchmark::kMicrosecond);

	// The same answer by testing every actor.
	void BM_RadiusActors5000BruteForce(benchmark::State& state)
	{
		RadiusSetup setup;
		size_t i = 0;
		uint64_t found = 0;
		for (auto _ : state)
		{
			const vec3& center = setup.Centers[i++ % setup.Centers.size()];
			Array<UActor*> actors;
			for (UActor* actor : setup.Actors.List)
			{
				// Runs 5000 times an iteration, wherever the center lies; this is the cost the
				// hash is measured against.
				if (CollisionHash::TestSphere(center, 500.0f, actor))
					actors.Add(actor);
			}
			found += actors.Count;
			benchmark::DoNotOptimize(actors.Data);
		}
		// Comparable with the counter of BM_RadiusActors5000 over whole rounds of the 1024
		// centers; a partial round can shift the mean a little.
		state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(BM_RadiusActors5000BruteForce)->Unit(benchmark::kMicrosecond);
}
