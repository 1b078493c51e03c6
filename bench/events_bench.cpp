// ctest-labels: gamedata
// The cost of raising a script event that is not delivered, on actors of the
// real Engine.u: the mask test (an actor without a Tick, a state that ignores
// the event), the begun-play rule, and the handler look-up that finds none.
// The arguments are empty, as for most events raised every frame; the counter
// "allocs_per_call" counts heap allocations inside the timed loop (operator
// new is replaced in this program) and must stay 0.

#include "benchcheck.h"
#include "allocationcount.h"
#include "level/actors.h"
#include "level/scriptevents.h"
#include "package/packagemanager.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
	// The real game, started once for the program, with the level's runtime.
	class Game
	{
	public:
		static Game* Get()
		{
			static std::unique_ptr<Game> game = [] {
				enginetest::RealGame* real = levelbench::StartedGame();
				return real ? std::unique_ptr<Game>(new Game(*real)) : nullptr;
			}();
			return game.get();
		}

		PackageManager& Manager() { return real->Manager(); }
		UClass* Class(const char* name) { return Manager().FindClass(NameString(name)); }

		// An actor of the class whose LevelInfo has (or has not) begun play.
		UActor* NewActor(UClass* cls, bool begunPlay)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(Manager(), cls, "Actor" + std::to_string(++count)));
			auto* level = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(Manager(), Class("Engine.LevelInfo"), "Level" + std::to_string(++count)));
			level->bBegunPlay() = begunPlay;
			actor->Level() = level;
			return actor;
		}

	private:
		explicit Game(enginetest::RealGame& game) : real(&game) {}

		enginetest::RealGame* real;
		int count = 0;
	};

	template<typename Raise>
	void Run(benchmark::State& state, Raise&& raise)
	{
		uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			ExpressionValue result = raise();
			benchmark::DoNotOptimize(result);
		}
		state.counters["allocs_per_call"] = benchmark::Counter(double(AllocationCount() - before) / double(state.iterations() ? state.iterations() : 1));
	}

	bool Skip(benchmark::State& state, Game* game)
	{
		if (game)
			return false;
		qebench::NoGameData(state, "the real game could not be started");
		return true;
	}

	// Tick on a Light, whose class probes no Tick: the skip of nearly every
	// actor every frame.
	void BM_CallEvent_ClassMaskSkip(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (Skip(state, game))
			return;
		UActor* light = game->NewActor(game->Class("Engine.Light"), true);
		Run(state, [&] { return CallEvent(light, EventName::Tick); });
		qebench::Work(state, "events", double(state.iterations()));
	}
	BENCHMARK(BM_CallEvent_ClassMaskSkip);

	// Bump on a player pawn in PlayerWalking, which ignores it.
	void BM_CallEvent_StateMaskSkip(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (Skip(state, game))
			return;
		UClass* playerClass = game->Class("Engine.PlayerPawn");
		UActor* pawn = game->NewActor(playerClass, true);
		UState* walking = playerClass->States.at(NameString("PlayerWalking"));
		pawn->StateFrame = ScriptRuntime::Get().NewFrame(pawn, walking, 0, true, walking);
		Run(state, [&] { return CallEvent(pawn, EventName::Bump); });
		qebench::Work(state, "events", double(state.iterations()));
	}
	BENCHMARK(BM_CallEvent_StateMaskSkip);

	// Falling, which the player pawn's class probes, before play has begun.
	void BM_CallEvent_PlayNotBegunSkip(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (Skip(state, game))
			return;
		UActor* pawn = game->NewActor(game->Class("Engine.PlayerPawn"), false);
		Run(state, [&] { return CallEvent(pawn, EventName::Falling); });
		qebench::Work(state, "events", double(state.iterations()));
	}
	BENCHMARK(BM_CallEvent_PlayNotBegunSkip);

	// KeyType (no mask bit) on a playing pawn: the handler look-up through the
	// class chain finds none.
	void BM_CallEvent_NoHandler(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (Skip(state, game))
			return;
		UActor* pawn = game->NewActor(game->Class("Engine.PlayerPawn"), true);
		Run(state, [&] { return CallEvent(pawn, EventName::KeyType); });
		qebench::Work(state, "events", double(state.iterations()));
	}
	BENCHMARK(BM_CallEvent_NoHandler);

	// A name outside the event table that no class of the chain handles.
	void BM_CallEventByName_NoHandler(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (Skip(state, game))
			return;
		UActor* pawn = game->NewActor(game->Class("Engine.PlayerPawn"), true);
		NameString name("PostPostBeginPlay");
		Run(state, [&] { return CallEventByName(pawn, name); });
		qebench::Work(state, "events", double(state.iterations()));
	}
	BENCHMARK(BM_CallEventByName_NoHandler);
}
