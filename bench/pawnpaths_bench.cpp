// ctest-labels: gamedata
// The pawn's route search and destination choice on a path network of 200
// navigation points (a 20 x 10 grid 350 units apart, each point joined to its
// neighbours both ways) in a walled room of the tests' fixtures, all of the
// real Engine.u (the game data's Engine.u; skipped without it). Targets:
// SearchPath between opposite corners within 200 us, actorReachable of a
// point about 1000 units away within 150 us, AIPickRandomDestination and
// FindRandomDest over the whole network within 5 ms; and the story titles'
// FindPath across the network within 5 ms and 10,000 of their sight tests
// within 10 ms.
#include "benchcheck.h"
#include "harrypotter/hpcollisionnatives.h"

#include "realworld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
	constexpr int Columns = 20;
	constexpr int Rows = 10;
	constexpr float Spacing = 350.0f;
	constexpr float Standing = -1000.0f + 39.0f + 1.0f;

	struct Network
	{
		Network()
		{
			World.Level->Model = World.Model;
			leveltest::BspBuilder(World.Model).AddRoom(vec3(-3600.0f, -1800.0f, -1000.0f), vec3(3600.0f, 1800.0f, 1000.0f), true);
			World.Model->ZoneList.Resize(2);
			World.Model->ZoneList[1].ZoneActor = World.Info;
			for (BspNode& node : World.Model->Nodes)
				node.Zones[0] = node.Zones[1] = 1;
			World.Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
			World.Info->bWaterZone() = false;
			World.Info->bPainZone() = false;
			region.Zone = World.Info;
			region.ZoneNumber = 1;

			UNavigationPoint* tail = nullptr;
			for (int row = 0; row < Rows; row++)
			{
				for (int col = 0; col < Columns; col++)
				{
					const vec3 location(-3325.0f + Spacing * float(col), -1575.0f + Spacing * float(row), Standing);
					auto* point = World.Spawn<UNavigationPoint>(World.Class("PathNode"), location, 17.0f, 39.0f, false);
					point->Region<PointRegion>() = region;
					for (int i = 0; i < 16; i++)
						point->Paths()[i] = point->upstreamPaths()[i] = point->PrunedPaths()[i] = -1;
					point->nextNavigationPoint() = nullptr;
					if (tail)
						tail->nextNavigationPoint() = point;
					else
						World.Info->NavigationPointList() = point;
					tail = point;
					Points.push_back(point);
				}
			}
			for (int row = 0; row < Rows; row++)
			{
				for (int col = 0; col < Columns; col++)
				{
					if (col + 1 < Columns)
					{
						Link(At(row, col), At(row, col + 1));
						Link(At(row, col + 1), At(row, col));
					}
					if (row + 1 < Rows)
					{
						Link(At(row, col), At(row + 1, col));
						Link(At(row + 1, col), At(row, col));
					}
				}
			}
		}

		UNavigationPoint* At(int row, int col) { return Points[size_t(row * Columns + col)]; }

		void Link(UNavigationPoint* from, UNavigationPoint* to)
		{
			ReachSpec spec;
			spec.Start = from;
			spec.End = to;
			spec.Distance = int32_t(Spacing);
			spec.CollisionRadius = 40;
			spec.CollisionHeight = 80;
			const int32_t index = int32_t(World.Level->PathLinks.Count);
			World.Level->PathLinks.Add(spec);
			Append(from->Paths(), index);
			Append(to->upstreamPaths(), index);
		}

		static void Append(PropertyArray<int32_t, 16>& list, int32_t index)
		{
			for (int i = 0; i < 16; i++)
			{
				if (list[i] < 0)
				{
					list[i] = index;
					return;
				}
			}
		}

		UPawn* Walker(const vec3& location)
		{
			auto* pawn = World.Spawn<UPawn>(World.Class("Pawn"), location, 17.0f, 39.0f);
			pawn->bCollideWorld() = true;
			pawn->Region<PointRegion>() = region;
			pawn->FootRegion<PointRegion>() = region;
			pawn->Physics() = 1;
			pawn->MaxStepHeight() = 25.0f;
			pawn->BaseEyeHeight() = 27.0f;
			pawn->bCanSwim() = false;
			pawn->bIsPlayer() = false;
			pawn->ReducedDamageType() = NameString("None");
			return pawn;
		}

		leveltest::RealWorld World;
		PointRegion region;
		std::vector<UNavigationPoint*> Points;
	};

	bool Ready(benchmark::State& state)
	{
		leveltest::StartSharedGame();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			qebench::NoGameData(state, "the game data's Engine.u could not be loaded");
			return false;
		}
		return true;
	}

	void SearchPathAcross(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		UPawn* pawn = network.Walker(network.At(0, 0)->Location() + vec3(20.0f, 20.0f, 0.0f));
		pawn->MarkEndPoints();
		UNavigationPoint* goal = network.At(Rows - 1, Columns - 1);
		size_t length = 0;
		for (auto _ : state)
		{
			NavRoute route = pawn->SearchPath(goal, 1000);
			length = route.Points.size();
			benchmark::DoNotOptimize(route.Cost);
		}
		state.counters["points"] = double(length);
	}

	void ActorReachableFar(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		// The goal 990 units along the row; the check of the reach specs
		// walks the whole list.
		UNavigationPoint* goal = network.At(4, 8);
		UPawn* pawn = network.Walker(goal->Location() - vec3(990.0f, 0.0f, 0.0f));
		bool reached = false;
		for (auto _ : state)
		{
			reached = pawn->ActorReachable(goal, true);
			benchmark::DoNotOptimize(reached);
		}
		state.counters["reached"] = reached ? 1.0 : 0.0;
	}

	void AIPickRandomDestinationAll(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		UPawn* pawn = network.Walker(network.At(5, 10)->Location() + vec3(20.0f, 20.0f, 0.0f));
		vec3 dest;
		for (auto _ : state)
		{
			pawn->AIPickRandomDestination(0.0f, 1000.0f, 0, 360.0f, 0, 360.0f, 0, 1.0f, dest);
			benchmark::DoNotOptimize(dest);
		}
		state.counters["found"] = dest == vec3(0.0f) ? 0.0 : 1.0;
	}

	void FindRandomDestAll(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		UPawn* pawn = network.Walker(network.At(5, 10)->Location() + vec3(20.0f, 20.0f, 0.0f));
		size_t reached = 0;
		for (auto _ : state)
		{
			// As the native runs it: the marks cleared first.
			pawn->ClearPaths();
			benchmark::DoNotOptimize(pawn->FindRandomDest());
		}
		for (UNavigationPoint* point : network.Points)
			reached += point->bEndPoint() ? 1 : 0;
		state.counters["reached"] = double(reached);
	}
}

namespace
{
	// The depth-first search from one corner for the name of the opposite
	// one: the whole network is walked. The search goes at most 100 points
	// deep, and on this grid it ends without the goal (found 0); the walk is
	// the work, counted as searches.
	void StoryFindPathAcross(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		UPawn* pawn = network.Walker(network.At(0, 0)->Location() + vec3(20.0f, 20.0f, 0.0f));
		const NameString goal = network.At(Rows - 1, Columns - 1)->Name;
		UNavigationPoint* found = nullptr;
		for (auto _ : state)
		{
			found = HPCollisionNatives::FindPath(pawn, network.At(0, 0), goal);
			benchmark::DoNotOptimize(found);
		}
		state.counters["found"] = found ? 1.0 : 0.0;
		qebench::Work(state, "searches", double(state.iterations()));
	}

	// 10,000 sight tests of a creature toward 100 pawns around it, near and
	// far, CanSee and LineOfSightTo taken in turn.
	void StoryCheckSight10000(benchmark::State& state)
	{
		if (!Ready(state))
			return;
		Network network;
		UPawn* seer = network.Walker(vec3(0.0f, 0.0f, Standing));
		seer->SightRadius() = 5000.0f;
		seer->PeripheralVision() = -1.0f;
		std::vector<UPawn*> others;
		for (int i = 0; i < 100; i++)
		{
			const float angle = float(i) * 0.0628f;
			const float distance = 200.0f + 30.0f * float(i);
			UPawn* other = network.Walker(vec3(std::cos(angle) * distance, std::sin(angle) * distance * 0.5f, Standing));
			other->Visibility() = 128;
			others.push_back(other);
		}
		int seen = 0;
		for (auto _ : state)
		{
			seen = 0;
			for (int i = 0; i < 10000; i++)
				seen += HPCollisionNatives::CheckSight(seer, others[size_t(i % 100)], (i & 1) != 0) ? 1 : 0;
			benchmark::DoNotOptimize(seen);
		}
		state.counters["seen"] = double(seen);
	}
}

BENCHMARK(SearchPathAcross)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoryFindPathAcross)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoryCheckSight10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ActorReachableFar)->Unit(benchmark::kMicrosecond);
BENCHMARK(AIPickRandomDestinationAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindRandomDestAll)->Unit(benchmark::kMicrosecond);
