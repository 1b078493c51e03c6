/*
 * Times interning a name that is already known against finding the same string in a
 * std::unordered_map. Both cases walk the same 4096 generated names in order, and fill their table
 * before the timed loop starts.
 */
#include "core/namestring.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
	std::vector<std::string> MakeNames(int count)
	{
		std::vector<std::string> names;
		for (int i = 0; i < count; i++)
			names.push_back("ScriptProperty" + std::to_string(i * 7919));
		return names;
	}

	void InternKnownName(benchmark::State& state)
	{
		auto names = MakeNames(4096);
		for (const auto& n : names)
			NameString::Intern(n);
		size_t i = 0;
		for (auto _ : state)
		{
			// The mask wraps the index because 4096 is a power of two: 4097 & 4095 is 1. Another
			// count needs another mask.
			benchmark::DoNotOptimize(NameString::Intern(names[i & 4095]));
			i++;
		}
		qebench::Work(state, "names", double(state.iterations()));
	}
	BENCHMARK(InternKnownName);

	void UnorderedMapFind(benchmark::State& state)
	{
		auto names = MakeNames(4096);
		std::unordered_map<std::string, int> map;
		for (int i = 0; i < 4096; i++)
			map[names[i]] = i;
		size_t i = 0;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(map.find(names[i & 4095]));
			i++;
		}
		qebench::Work(state, "names", double(state.iterations()));
	}
	BENCHMARK(UnorderedMapFind);
}
