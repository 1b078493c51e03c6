/*
 * Times filling the engine's Array one element at a time against std::vector doing the same, with
 * ints and with strings. Each iteration starts from an empty container with nothing reserved, so
 * growing and freeing the storage are part of the time.
 */
#include "core/array.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
	void ArrayAddInt(benchmark::State& state)
	{
		for (auto _ : state)
		{
			Array<int> a;
			for (int i = 0; i < state.range(0); i++)
				a.Add(i);
			benchmark::DoNotOptimize(a.Data);
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(ArrayAddInt)->Arg(16)->Arg(4096);

	void VectorPushBackInt(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::vector<int> v;
			for (int i = 0; i < state.range(0); i++)
				v.push_back(i);
			benchmark::DoNotOptimize(v.data());
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(VectorPushBackInt)->Arg(16)->Arg(4096);

	// The five-character text fits the inline buffer of the common std::string implementations, so
	// the cost lies in building and moving strings, not in a heap block for each.
	void ArrayAddString(benchmark::State& state)
	{
		for (auto _ : state)
		{
			Array<std::string> a;
			for (int i = 0; i < state.range(0); i++)
				a.Add(std::string("value"));
			benchmark::DoNotOptimize(a.Data);
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(ArrayAddString)->Arg(16)->Arg(4096);

	void VectorPushBackString(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::vector<std::string> v;
			for (int i = 0; i < state.range(0); i++)
				v.push_back(std::string("value"));
			benchmark::DoNotOptimize(v.data());
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(VectorPushBackString)->Arg(16)->Arg(4096);
}
