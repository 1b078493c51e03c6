// The physics of one 60 fps frame: 64 pawns walking about and 16 projectiles
// flying across a walled room of the tests' fixtures, all of the real
// Engine.u (the game data's Engine.u; skipped without it). Target: 2 ms per
// frame. And 200 AI pawns walking in the same room on the Harry Potter
// titles' physics against the standard walking (target: at most twice its
// cost).
#include "harrypotter/harrypotterinstall.h"
#include "level/storyhooks.h"

#include "realworld.h"
#include "runninggamescope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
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
		leveltest::StartSharedGame();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			state.SkipWithError("the game data's Engine.u is needed");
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
	// One frame of 200 walkers, on the standard walking or (story) on the
	// titles' own.
	void WalkingFrame(benchmark::State& state, bool story)
	{
		leveltest::StartSharedGame();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			state.SkipWithError("the game data's Engine.u is needed");
			return;
		}
		StoryPhysicsHooks* saved = GetStoryPhysicsHooks();
		InstallHarryPotterSubsystem();
		{
			qetest::AlteredGameScope title(story ? "HP" : nullptr);
			Arena arena(200, 0);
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
		InstallStoryPhysicsHooks(saved);
	}

	void StandardWalkingFrame(benchmark::State& state)
	{
		WalkingFrame(state, false);
	}

	void StoryWalkingFrame(benchmark::State& state)
	{
		WalkingFrame(state, true);
	}
}

BENCHMARK(StandardWalkingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoryWalkingFrame)->Unit(benchmark::kMicrosecond);
