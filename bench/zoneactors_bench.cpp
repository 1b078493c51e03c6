// ctest-labels: gamedata
// A foreach ZoneActors loop over a level of 2000 actors of the real Engine.u
// in two zones (every other actor in the looped one, every tenth a Pawn):
// the native's call as the script machine makes it, the hand-over of its
// iterator and every step of the loop. Target: within 50 microseconds.

#include "benchcheck.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "natives/nativesinstall.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	void InstallNatives()
	{
		InstallNativesSubsystem();
		InstallGameNatives();
	}

	void BM_ZoneActors(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame(InstallNatives);
		const NativeFunc* zoneActors = NativeFunctions::FindNative(308);
		if (!game || !zoneActors || !*zoneActors)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		PackageManager& manager = game->Manager();
		levelbench::Level bench = levelbench::NewLevel(manager, "BenchZones");
		bench.Add(bench.Info);
		UClass* zoneClass = manager.FindClass(NameString("Engine.ZoneInfo"));
		UClass* light = manager.FindClass(NameString("Engine.Light"));
		UClass* pawn = manager.FindClass(NameString("Engine.Pawn"));
		auto* looped = UObject::Cast<UZoneInfo>(enginetest::NewTransientObject(manager, zoneClass, "BenchZoneA"));
		auto* other = UObject::Cast<UZoneInfo>(enginetest::NewTransientObject(manager, zoneClass, "BenchZoneB"));
		bench.Add(looped);
		bench.Add(other);
		const int64_t count = state.range(0);
		for (int64_t i = 0; i < count; i++)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, i % 10 == 0 ? pawn : light, "BenchZoneActor" + std::to_string(i)));
			actor->Region<PointRegion>().Zone = i % 2 == 0 ? looped : other;
			bench.Add(actor);
		}

		std::vector<ExpressionValue> values{ ExpressionValue::FromObject(manager.FindClass(NameString("Engine.Actor"))), ExpressionValue::FromObject(nullptr) };
		int64_t steps = 0;
		for (auto _ : state)
		{
			(*zoneActors)(looped, values.data());
			std::unique_ptr<Iterator> loop(PendingIterator);
			PendingIterator = nullptr;
			while (loop->Next())
				steps++;
		}
		state.SetItemsProcessed(state.iterations() * count);
		benchmark::DoNotOptimize(steps);
	}
	BENCHMARK(BM_ZoneActors)->Arg(2000)->Unit(benchmark::kMicrosecond);
}
