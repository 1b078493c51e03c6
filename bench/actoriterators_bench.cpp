// ctest-labels: gamedata
// A foreach AllActors loop over a level of 4000 actors of the real Engine.u
// (Lights, with every tenth a Pawn): the native's call as the script machine
// makes it, the hand-over of its iterator and every step of the loop.

#include "benchcheck.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "natives/nativesinstall.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// The natives' subsystem and the game's natives, installed as the game starts.
	void InstallNatives()
	{
		InstallNativesSubsystem();
		InstallGameNatives();
	}

	void BM_AllActors(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame(InstallNatives);
		const NativeFunc* allActors = NativeFunctions::FindNative(304);
		if (!game || !allActors || !*allActors)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		PackageManager& manager = game->Manager();
		static int levelCount = 0;
		std::string prefix = "BenchIter" + std::to_string(++levelCount);
		levelbench::Level bench = levelbench::NewLevel(manager, prefix);
		ULevel* level = bench.Model;
		ULevelInfo* info = bench.Info;
		bench.Add(info);
		UClass* light = manager.FindClass(NameString("Engine.Light"));
		UClass* pawn = manager.FindClass(NameString("Engine.Pawn"));
		const int64_t count = state.range(0);
		for (int64_t i = 1; i < count; i++)
			bench.Add(UObject::Cast<UActor>(enginetest::NewTransientObject(manager, i % 10 == 0 ? pawn : light, prefix + "Actor" + std::to_string(i))));
		level->SetupRuntimeData(info);

		std::vector<ExpressionValue> values{ ExpressionValue::FromObject(pawn), ExpressionValue::FromObject(nullptr), ExpressionValue() };
		int64_t steps = 0;
		for (auto _ : state)
		{
			(*allActors)(info, values.data());
			std::unique_ptr<Iterator> loop(PendingIterator);
			PendingIterator = nullptr;
			while (loop->Next())
				steps++;
		}
		state.SetItemsProcessed(state.iterations() * count);
		benchmark::DoNotOptimize(steps);
	}
	BENCHMARK(BM_AllActors)->Arg(4000)->Unit(benchmark::kMicrosecond);
}
