// Reading a script property through its bound accessor against plain memory:
// the x of Actor.Location summed over 1,000 actors, 100,000 times over (10^8
// reads per run), through UActor::Location, through the block pointer without
// the check, and from a plain array of vectors.
#include "core/gc.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "level/actor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
	constexpr int ActorCount = 1000;
	constexpr int Passes = 100000;
	constexpr uint64_t LocationOffset = 16;

	// Actors whose 64-byte blocks hold a vector at LocationOffset, bound as the
	// binding pass would bind Actor.Location.
	std::vector<UActor*> MakeActors()
	{
		UClass* cls = GC::New<UClass>(NameString("BindingBenchActor"), nullptr, ObjectFlags(0));
		cls->StructSize = 64;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		PropOffsets_Actor.Location = PropertyOffset{ LocationOffset, 1 };

		std::vector<UActor*> actors;
		for (int i = 0; i < ActorCount; i++)
		{
			UActor* actor = GC::New<UActor>(NameString("BindingBenchActor"), cls, ObjectFlags(0));
			actor->PropertyData.Init(cls);
			actor->Location() = vec3(float(i), 0.0f, 0.0f);
			actors.push_back(actor);
		}
		return actors;
	}

	const std::vector<UActor*>& Actors()
	{
		static const std::vector<UActor*> actors = MakeActors();
		return actors;
	}

	void BM_BoundAccessor(benchmark::State& state)
	{
		const std::vector<UActor*>& actors = Actors();
		for (auto _ : state)
		{
			float sum = 0.0f;
			for (UActor* actor : actors)
				sum += actor->Location().x;
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
	}
	BENCHMARK(BM_BoundAccessor)->Iterations(Passes);

	// The same reads from the same blocks at a known offset, without the check.
	void BM_BlockPointer(benchmark::State& state)
	{
		const std::vector<UActor*>& actors = Actors();
		for (auto _ : state)
		{
			float sum = 0.0f;
			for (UActor* actor : actors)
				sum += reinterpret_cast<const vec3*>(static_cast<const uint8_t*>(actor->PropertyData.Data) + LocationOffset)->x;
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
	}
	BENCHMARK(BM_BlockPointer)->Iterations(Passes);

	void BM_PlainArray(benchmark::State& state)
	{
		std::vector<vec3> locations;
		for (int i = 0; i < ActorCount; i++)
			locations.push_back(vec3(float(i), 0.0f, 0.0f));
		for (auto _ : state)
		{
			float sum = 0.0f;
			for (const vec3& location : locations)
				sum += location.x;
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
	}
	BENCHMARK(BM_PlainArray)->Iterations(Passes);
}
