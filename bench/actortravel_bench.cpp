// A player's travel text with 50 carried items: writing it before the level
// changes and re-creating the items from it afterwards (target: 1 ms for both).

#include "level/actortravel.h"

#include "travelclasses.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
	// A pawn whose Inventory chain holds 50 items, each with its own ammo.
	struct CarryingPawn
	{
		CarryingPawn()
		{
			pawn = classes.NewHero("Hero0");
			pawn->SetIntPropertyByName("Health", 100);
			pawn->SetStringPropertyByName("Nick", "Big Al");
			UObject* previous = pawn;
			for (int i = 0; i < 50; i++)
			{
				UObject* item = classes.NewBlaster(("Blaster" + std::to_string(i)).c_str(), i);
				previous->SetObjectPropertyByName("Inventory", item);
				previous = item;
			}
			arrived = classes.NewHero("Hero1");
		}

		traveltest::TravelClasses classes;
		UActor* pawn = nullptr;
		UActor* arrived = nullptr;
	};

	void BM_TravelCollectAndAccept(benchmark::State& state)
	{
		CarryingPawn world;
		double arrived = 0;
		for (auto _ : state)
		{
			std::string text = ActorTravelInfo::Collect(world.pawn, true);
			Array<UObject*> objects = ActorTravelInfo::Accept(world.arrived, text, &world.classes.manager);
			if (objects.Count != 51)
				qebench::Fail(state, "the items did not all arrive");
			arrived += double(objects.Count);
			benchmark::DoNotOptimize(objects.Data);
		}
		qebench::Work(state, "objects", arrived);
	}
	BENCHMARK(BM_TravelCollectAndAccept)->Unit(benchmark::kMicrosecond);
}
