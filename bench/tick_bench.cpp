// The level's tick pass over 5000 idle actors of the real Engine.u (Lights:
// no Tick event, no timer, no life span), the frame's whole cost for a level
// of that size: the ticked test, the actor's tick and the list's compaction.
// And the animation advance of 500 looping mesh actors, one frame's worth.

#include "core/gc.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/meshes.h"
#include "package/packagemanager.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	struct Game
	{
		std::unique_ptr<enginetest::RealGame> real;

		static Game* Get()
		{
			static std::unique_ptr<Game> game = [] {
				auto made = std::make_unique<Game>();
				made->real = enginetest::RealGame::FromGameData();
				if (!made->real)
					return std::unique_ptr<Game>();
				InstallLevelSubsystem();
				InstallPropertyOffsetBinding();
				made->real->TryStart();
				InstallLevelScriptRuntime();
				return made->real->Started() ? std::move(made) : std::unique_ptr<Game>();
			}();
			return game.get();
		}

		PackageManager& Manager() { return real->Manager(); }
	};

	void BM_TickActors_Idle(benchmark::State& state)
	{
		Game* game = Game::Get();
		if (!game)
		{
			state.SkipWithError(("the real game could not be started: " + qetest::GameDataMissingReason()).c_str());
			return;
		}
		PackageManager& manager = game->Manager();
		static int levelCount = 0;
		std::string prefix = "Bench" + std::to_string(++levelCount);
		auto* level = UObject::Cast<ULevel>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.Level")), prefix + "Level"));
		auto* info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.LevelInfo")), prefix + "LevelInfo"));
		info->bBegunPlay() = true;
		info->Level() = info;
		info->XLevel() = level;
		UClass* light = manager.FindClass(NameString("Engine.Light"));
		const int64_t count = state.range(0);
		for (int64_t i = 0; i < count; i++)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, light, prefix + "Light" + std::to_string(i)));
			actor->Level() = info;
			actor->XLevel() = level;
			actor->LevelIndex = int32_t(i);
			level->Actors.Add(actor);
		}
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
		Game* game = Game::Get();
		if (!game)
		{
			state.SkipWithError(("the real game could not be started: " + qetest::GameDataMissingReason()).c_str());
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
