// ctest-labels: gamedata
// The swept move: a pawn of player size walking to and fro in a walled room
// among 200 actors of the real Engine.u (the game data's Engine.u; skipped
// without it), with and without actors in its way.
#include "benchcheck.h"
#include "realworld.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
	struct Room
	{
		Room(bool crowded)
		{
			leveltest::BspBuilder(World.Model).AddRoom(vec3(-2000.0f), vec3(2000.0f), true);
			std::mt19937 random(27);
			std::uniform_real_distribution<float> place(-1800.0f, 1800.0f);
			for (int i = 0; i < 200; i++)
			{
				UActor* actor = World.Spawn("Decoration", vec3(place(random), place(random), place(random)), 20.0f, 20.0f);
				actor->bBlockActors() = true;
			}
			Walker = World.Spawn("Pawn", vec3(0.0f, 0.0f, 0.0f), 17.0f, 39.0f);
			Walker->bCollideWorld() = true;
			Walker->bBlockActors() = true;
			Walker->bBlockPlayers() = true;
			if (crowded)
			{
				// A post ahead: every forward move stops one unit short of it
				// (contact at x = 9) and bumps it.
				UActor* post = World.Spawn("Decoration", vec3(36.0f, 0.0f, 0.0f), 10.0f, 40.0f);
				post->bBlockActors() = true;
			}
		}

		leveltest::RealWorld World;
		UActor* Walker = nullptr;
	};

	void TryMove(benchmark::State& state)
	{
		leveltest::StartSharedGame();
		auto& game = leveltest::SharedGame();
		if (!game || !game->Started())
		{
			qebench::NoGameData(state, "the game data's Engine.u could not be loaded");
			return;
		}
		Room room(state.range(0) != 0);
		// About 12 units per move: 600 units/s at 50 frames a second; with
		// the post a shorter way back, so that the walker meets it again.
		const vec3 ahead(12.0f, 0.0f, 0.0f);
		const vec3 back(state.range(0) != 0 ? -11.0f : -12.0f, 0.0f, 0.0f);
		bool forward = true;
		for (auto _ : state)
		{
			CollisionHit hit = room.Walker->TryMove(forward ? ahead : back, false, true);
			benchmark::DoNotOptimize(hit);
			forward = !forward;
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["x"] = room.Walker->Location().x;
	}
}

BENCHMARK(TryMove)->ArgName("blocked")->Arg(0)->Arg(1);
