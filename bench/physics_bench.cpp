// ctest-labels: gamedata
// The physics of one 60 fps frame: 64 pawns walking about and 16 projectiles
// flying across a walled room of the tests' fixtures, all of the real
// Engine.u (the game data's Engine.u; skipped without it). Target: 2 ms per
// frame. And 200 AI pawns walking on DM-Fetid's floors for 60 s on the Harry
// Potter titles' physics against the standard walking (target: at most twice
// its cost), allocating nothing in the steady state.
#include "benchcheck.h"
#include "benchpasses.h"
#include "allocationcount.h"
#include "harrypotter/harrypotterinstall.h"
#include "level/modelcollider.h"
#include "level/storyhooks.h"
#include "native/propertybinding.h"

#include "realmap.h"
#include "realworld.h"
#include "runninggamescope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
	// DM-Fetid's level model taken apart once, its game the program's shared
	// game (the room below lives in it too), and the places where a pawn
	// stands on its floors: spread over the level's bounds, clear of its
	// geometry, a walkable floor within 300 units below.
	struct FetidFloors
	{
		leveltest::FetidMap Map;
		std::vector<vec3> Places;
	};

	FetidFloors* LoadFetidFloors()
	{
		static std::unique_ptr<FetidFloors> fetid = []() -> std::unique_ptr<FetidFloors> {
			InstallPropertyOffsetBinding();
			auto data = std::make_unique<FetidFloors>();
			data->Map.Open();
			if (!data->Map.Game || !data->Map.Game->Started() || !data->Map.Level)
				return nullptr;
			data->Map.Game->Manager().pendingLoads.Clear();
			InstallLevelScriptRuntime();
			leveltest::SharedGame() = std::move(data->Map.Game);

			UModel* model = data->Map.Level;
			ModelCollider collider(model);
			const vec3 extent(17.0f, 17.0f, 39.0f);
			std::mt19937 random(61);
			for (const vec3& point : leveltest::RandomPointsInBounds(model, random, 20000))
			{
				TraceHit overlap;
				if (model->FindRegion(point, nullptr).ZoneNumber == 0 || !ModelCollider::CheckPoint(overlap, collider, point, extent))
					continue;
				TraceHit floor;
				if (ModelCollider::Trace(floor, collider, point - vec3(0.0f, 0.0f, 300.0f), point, extent) || floor.Normal.z < 0.7f)
					continue;
				data->Places.push_back(floor.Location + vec3(0.0f, 0.0f, 2.0f));
			}
			return data;
		}();
		return fetid.get();
	}

	struct Arena
	{
		explicit Arena(int walkers = 64, int shots = 16)
		{
			World.Level->Model = World.Model;
			leveltest::BspBuilder(World.Model).AddRoom(vec3(-2000.0f, -2000.0f, -1000.0f), vec3(2000.0f, 2000.0f, 1000.0f), true);
			World.Model->ZoneList.Resize(2);
			World.Model->ZoneList[1].ZoneActor = World.Info;
			for (BspNode& node : World.Model->Nodes)
				node.Zones[0] = node.Zones[1] = 1;
			World.Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
			World.Info->ZoneGroundFriction() = 8.0f;
			World.Info->ZoneFluidFriction() = 1.2f;
			World.Info->ZoneVelocity() = vec3(0.0f);
			World.Info->ZoneTerminalVelocity() = 2500.0f;
			World.Info->bWaterZone() = false;

			// Walkers turn round at walls, shots fly back.
			UClass* walker = World.Derived("Pawn", "BenchWalker");
			World.Handle(walker, "HitWall", [](UObject* self, UObject*) {
				auto* pawn = UObject::Cast<UActor>(self);
				pawn->Acceleration() = vec3(0.0f) - pawn->Acceleration();
				return ExpressionValue();
			});
			UClass* shot = World.Derived("Projectile", "BenchShot");
			World.Handle(shot, "HitWall", [](UObject* self, UObject*) {
				auto* projectile = UObject::Cast<UActor>(self);
				projectile->Velocity() = vec3(0.0f) - projectile->Velocity();
				return ExpressionValue();
			});

			std::mt19937 random(28);
			std::uniform_real_distribution<float> place(-1800.0f, 1800.0f);
			std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
			PointRegion region;
			region.Zone = World.Info;
			region.ZoneNumber = 1;
			for (int i = 0; i < walkers; i++)
			{
				auto* pawn = World.Spawn<UPawn>(walker, vec3(place(random), place(random), -1000.0f + 40.0f), 17.0f, 39.0f);
				pawn->bCollideWorld() = true;
				pawn->bBlockActors() = true;
				pawn->Physics() = 1;
				pawn->GroundSpeed() = 400.0f;
				pawn->DesiredSpeed() = 1.0f;
				pawn->AccelRate() = 2000.0f;
				pawn->MaxStepHeight() = 25.0f;
				pawn->bCanJump() = false;
				float a = turn(random);
				pawn->Acceleration() = vec3(std::cos(a), std::sin(a), 0.0f) * 2000.0f;
				pawn->Region<PointRegion>() = region;
				pawn->FootRegion<PointRegion>() = region;
				pawn->HeadRegion<PointRegion>() = region;
				Actors.push_back(pawn);
			}
			for (int i = 0; i < shots; i++)
			{
				auto* projectile = World.Spawn<UProjectile>(shot, vec3(place(random), place(random), place(random) * 0.5f), 5.0f, 5.0f);
				projectile->bCollideWorld() = true;
				projectile->Physics() = 6;
				projectile->MaxSpeed() = 3000.0f;
				projectile->bBounce() = false;
				float a = turn(random);
				projectile->Velocity() = vec3(std::cos(a), std::sin(a), 0.0f) * 1500.0f;
				projectile->Region<PointRegion>() = region;
				Actors.push_back(projectile);
			}
		}

		leveltest::RealWorld World;
		std::vector<UActor*> Actors;
	};

	void PhysicsFrame(benchmark::State& state)
	{
		LoadFetidFloors();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			qebench::NoGameData(state, "the game data's Engine.u could not be loaded");
			return;
		}
		Arena arena;
		for (auto _ : state)
		{
			for (UActor* actor : arena.Actors)
				actor->TickPhysics(1.0f / 60.0f);
			arena.World.Log->clear();
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(arena.Actors.size()));
		size_t walking = 0;
		for (UActor* actor : arena.Actors)
			walking += actor->Physics() == 1;
		state.counters["walking"] = double(walking);
	}
}

BENCHMARK(PhysicsFrame)->Unit(benchmark::kMicrosecond);

namespace
{
	// 200 AI pawns walking for 60 s at 60 Hz on DM-Fetid's floors, on the
	// standard walking or (story) on the titles' own; each iteration is one
	// frame. They raise no script events: every 2 s each takes a new heading.
	// After a first second, the frames allocate nothing.
	void FetidWalking(benchmark::State& state, bool story)
	{
		constexpr int Pawns = 200;
		FetidFloors* fetid = LoadFetidFloors();
		auto& game = leveltest::SharedGame();
		if (!fetid || !game || !game->Started() || fetid->Places.size() < size_t(Pawns))
		{
			qebench::NoGameData(state, "DM-Fetid or the game data's Engine.u could not be loaded");
			return;
		}
		StoryPhysicsHooks* saved = GetStoryPhysicsHooks();
		InstallHarryPotterSubsystem();
		{
			qetest::AlteredGameScope title(story ? "HP" : nullptr);
			leveltest::RealWorld world;
			UModel* model = fetid->Map.Level;
			world.Level->Model = model;
			world.Level->Collision.Init(world.Info, world.Level, model);
			for (ZoneEntry& zone : model->ZoneList)
				zone.ZoneActor = world.Info;
			world.Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
			world.Info->ZoneGroundFriction() = 8.0f;
			world.Info->ZoneFluidFriction() = 1.2f;
			world.Info->ZoneVelocity() = vec3(0.0f);
			world.Info->ZoneTerminalVelocity() = 2500.0f;
			world.Info->bWaterZone() = false;

			UClass* walker = world.Derived("Pawn", "BenchFetidWalker");
			walker->ProbeEventMask = 0;
			std::mt19937 random(28);
			std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
			std::vector<UPawn*> pawns;
			const size_t stride = fetid->Places.size() / size_t(Pawns);
			for (int i = 0; i < Pawns; i++)
			{
				const vec3 at = fetid->Places[size_t(i) * stride];
				auto* pawn = world.Spawn<UPawn>(walker, at, 17.0f, 39.0f);
				pawn->bCollideWorld() = true;
				// They pass through each other: one standing on another's head
				// would be carried along by it.
				pawn->bBlockActors() = false;
				pawn->Physics() = 1;
				pawn->Role() = 4;
				pawn->GroundSpeed() = 400.0f;
				pawn->DesiredSpeed() = 1.0f;
				pawn->AccelRate() = 2000.0f;
				pawn->MaxStepHeight() = 25.0f;
				pawn->MinHitWall() = -0.5f;
				pawn->Mass() = 100.0f;
				pawn->bCanJump() = false;
				pawn->MoveTimer() = 1e9f;
				const PointRegion region = model->FindRegion(at, world.Info);
				pawn->Region<PointRegion>() = region;
				pawn->FootRegion<PointRegion>() = region;
				pawn->HeadRegion<PointRegion>() = region;
				pawns.push_back(pawn);
			}
			int frame = 0;
			auto step = [&] {
				if (frame++ % 120 == 0)
				{
					for (UPawn* pawn : pawns)
					{
						const float a = turn(random);
						pawn->Acceleration() = vec3(std::cos(a), std::sin(a), 0.0f) * 2000.0f;
					}
				}
				for (UPawn* pawn : pawns)
				{
					if (!pawn->bDeleteMe())
						pawn->TickPhysics(1.0f / 60.0f);
				}
			};
			for (int i = 0; i < 60; i++)
				step();
			const uint64_t before = AllocationCount();
			for (auto _ : state)
				step();
			const uint64_t allocations = AllocationCount() - before;
			const int64_t ticks = int64_t(state.iterations()) * Pawns;
			state.SetItemsProcessed(ticks);
			size_t walking = 0;
			for (UPawn* pawn : pawns)
				walking += pawn->Physics() == 1;
			state.counters["walking"] = double(walking);
			state.counters["allocations per tick"] = double(allocations) / double(std::max<int64_t>(ticks, 1));
			if (story && allocations != 0)
				state.SkipWithError(("the titles' walking allocated in the steady state: " + std::to_string(allocations)).c_str());
		}
		InstallStoryPhysicsHooks(saved);
	}
}

// One 60 s run at 60 Hz each: the titles' walking should cost at most twice
// the standard walking. As a test, 4 s each: the sanitizer build takes
// minutes for the full run, and the steady state's allocations show as well.
BENCHMARK_CAPTURE(FetidWalking, standard, false)->Iterations(qebench::FixedPasses(3600, 240))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FetidWalking, story, true)->Iterations(qebench::FixedPasses(3600, 240))->Unit(benchmark::kMicrosecond);
