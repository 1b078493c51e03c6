// ctest-labels: gamedata
// The second story title's persistent actors on the real entry map (a
// scratch copy of the game with a stand-in Botpack, the titles' properties
// declared as the packages load): "savepactors" of 500 persistent actors,
// one file written whole, and the load of that file onto the same actors.
#include "benchcheck.h"
#include "app/engine.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/persistentactors.h"
#include "package/packagemanager.h"

#include "engineonscratchgame.h"
#include "gamelaunch.h"
#include "standinbotpack.h"
#include "storygame.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
	constexpr int ActorCount = 500;

	struct PersistentWorld
	{
		std::unique_ptr<enginetest::StoryGame> declarations;
		std::unique_ptr<Engine> engine;
		std::filesystem::path file;
	};

	// The engine with Entry loaded and 500 persistent actors spawned into it;
	// null when the game data is absent.
	PersistentWorld* World()
	{
		static std::unique_ptr<PersistentWorld> world = []() -> std::unique_ptr<PersistentWorld> {
			auto made = std::make_unique<PersistentWorld>();
			made->declarations = std::make_unique<enginetest::StoryGame>();
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack->push_back({ "QePaThing", "Info" });
			enginetest::EngineOnScratchGame* game = enginetest::BenchmarkScratchGame(options);
			if (!game)
				return nullptr;
			made->engine = std::make_unique<Engine>(enginetest::UT469dLaunch(game->scratch.GameFolder()));
			Engine& engine = *made->engine;
			engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
			UClass* thing = engine.Packages->FindClass(NameString("Botpack.QePaThing"));
			thing->ClassFlags &= ~uint32_t(1);
			thing->SetBoolPropertyByName(NameString("bPersistent"), true);
			for (int i = 0; i < ActorCount; i++)
			{
				const vec3 at(float(i % 25) * 40.0f, float(i / 25) * 40.0f, 0.0f);
				if (UActor* actor = engine.LevelInfo->Spawn(thing, nullptr, nullptr, &at, nullptr))
					actor->DrawScale() = 1.0f + float(i) * 0.01f;
			}
			made->file = PersistentActors::WorkingFilePath(*engine.Packages, "Entry.unr");
			return made;
		}();
		return world.get();
	}

	void BM_SavePersistentActors(benchmark::State& state)
	{
		PersistentWorld* world = World();
		if (!world)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		for (auto _ : state)
			PersistentActors::SavePersistentActors(world->engine->Level, "Entry");
		state.counters["actors"] = ActorCount;
		state.counters["file_bytes"] = double(std::filesystem::file_size(world->file));
	}
	BENCHMARK(BM_SavePersistentActors)->Unit(benchmark::kMillisecond);

	void BM_LoadPersistentActors(benchmark::State& state)
	{
		PersistentWorld* world = World();
		if (!world)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		PersistentActors::SavePersistentActors(world->engine->Level, "Entry");
		for (auto _ : state)
			world->engine->Level->LoadPersistentActors("Entry");
		state.counters["actors"] = ActorCount;
	}
	BENCHMARK(BM_LoadPersistentActors)->Unit(benchmark::kMillisecond);
}
