#include "core/errors.h"
#include "vm/frame.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace
{
	// The cost of one raised and caught error: the text, the native stack walk
	// with its symbol and line look-ups, and the throw itself.
	void RaiseAndCatch(benchmark::State& state)
	{
		for (auto _ : state)
		{
			try
			{
				ThrowError("Benchmark error");
			}
			catch (const std::runtime_error& error)
			{
				benchmark::DoNotOptimize(error.what());
			}
		}
	}

	// While a script runs: the script stack is added and only three native
	// frames are looked up.
	void RaiseAndCatchWhileScriptRuns(benchmark::State& state)
	{
		Frame frame(nullptr, nullptr, 0, false, nullptr);
		FrameStackEntry entry(&frame);
		RaiseAndCatch(state);
	}
}

BENCHMARK(RaiseAndCatch);
BENCHMARK(RaiseAndCatchWhileScriptRuns);
