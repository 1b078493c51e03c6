// ctest-labels: gamedata
// The level's tick pass over 5000 idle actors of the real Engine.u (Lights:
// no Tick event, no timer, no life span), the frame's whole cost for a level
// of that size: the ticked test, the actor's tick and the list's compaction.
// And the animation advance of 500 looping mesh actors, one frame's worth.

#include "benchcheck.h"
#include "core/gc.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/meshes.h"
#include "package/packagemanager.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
	void BM_TickActors_Idle(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		PackageManager& manager = game->Manager();
		static int levelCount = 0;
		std::string prefix = "Bench" + std::to_string(++levelCount);
		levelbench::Level bench = levelbench::NewLevel(manager, prefix);
		ULevel* level = bench.Model;
		ULevelInfo* info = bench.Info;
		info->bBegunPlay() = true;
		UClass* light = manager.FindClass(NameString("Engine.Light"));
		const int64_t count = state.range(0);
		for (int64_t i = 0; i < count; i++)
			bench.Add(UObject::Cast<UActor>(enginetest::NewTransientObject(manager, light, prefix + "Light" + std::to_string(i))));
		level->SetupRuntimeData(info);

		for (auto _ : state)
			level->TickActors(0.01f, false);
		state.SetItemsProcessed(state.iterations() * count);
		benchmark::DoNotOptimize(level->Actors.Count);
	}
	BENCHMARK(BM_TickActors_Idle)->Arg(5000)->Unit(benchmark::kMicrosecond);

	// One frame's animation advance of looping mesh actors: the actors loop a
	// 30-frame sequence at different phases, each passing its end and a
	// notification (whose function the class lacks) now and then.
	void BM_UpdateAnimation_Looping(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		PackageManager& manager = game->Manager();
		static int runCount = 0;
		std::string prefix = "AnimBench" + std::to_string(++runCount);
		auto* info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.LevelInfo")), prefix + "LevelInfo"));
		info->bBegunPlay() = true;
		info->Level() = info;

		auto* mesh = GC::New<UMesh>(NameString(prefix + "Mesh"), nullptr, ObjectFlags(0));
		mesh->FrameVertexCount = 100;
		MeshSequence walk;
		walk.Name = NameString("Walk");
		walk.FrameTotal = 30;
		walk.Rate = 30.0f;
		MeshNotify step;
		step.Time = 0.5f;
		step.Function = NameString("FootStep");
		walk.Notifies.Add(step);
		mesh->Sequences.Add(walk);

		UClass* decoration = manager.FindClass(NameString("Engine.Decoration"));
		const int64_t count = state.range(0);
		std::vector<UActor*> actors;
		for (int64_t i = 0; i < count; i++)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, decoration, prefix + "Actor" + std::to_string(i)));
			actor->Level() = info;
			actor->Mesh() = mesh;
			actor->LoopAnim(NameString("Walk"), 1.0f, 0.0f, 0.0f);
			actor->AnimFrame() = float(i % 29) / 30.0f;
			actors.push_back(actor);
		}

		for (auto _ : state)
		{
			for (UActor* actor : actors)
				actor->UpdateAnimation(1.0f / 60.0f);
		}
		state.SetItemsProcessed(state.iterations() * count);
		benchmark::DoNotOptimize(actors.front()->AnimFrame());
	}
	BENCHMARK(BM_UpdateAnimation_Looping)->Arg(500)->Unit(benchmark::kMicrosecond);
}
