// The level's tick pass over 5000 idle actors of the real Engine.u (Lights:
// no Tick event, no timer, no life span), the frame's whole cost for a level
// of that size: the ticked test, the actor's tick and the list's compaction.

#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
}
