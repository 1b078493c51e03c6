#include "core/errors.h"
#include "vm/frame.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>

namespace
{
	// The error of a load a few calls below the one that catches it, as an
	// export's load fails inside the loader.
	// Read at run time, so that the compiler doesn't take the recursion for
	// one that never ends.
	std::atomic<bool> raiseAtTheBottom{ true };

	[[gnu::noinline]] void FailLoad(int depth)
	{
		if (depth > 0)
			FailLoad(depth - 1);
		else if (raiseAtTheBottom)
			ThrowError("Benchmark error");
		benchmark::ClobberMemory();
	}

	// The cost of loads that fail one by one and are dropped, as the loader
	// drops an export that fails: the error is raised, caught, given the
	// failed object's name and raised again, and caught for good; its text is
	// never read. Counted per error.
	void RaiseAndCatchLoadErrors(benchmark::State& state)
	{
		constexpr int errorsPerRound = 1000;
		for (auto _ : state)
		{
			for (int i = 0; i < errorsPerRound; i++)
			{
				try
				{
					try
					{
						FailLoad(4);
					}
					catch (const RaisedError& error)
					{
						throw error.WithMessage(error.Message() + " (while loading Class Benchmark.Object)");
					}
				}
				catch (const std::runtime_error& error)
				{
					benchmark::DoNotOptimize(&error);
				}
			}
		}
		state.SetItemsProcessed(state.iterations() * errorsPerRound);
	}

	// The same for errors raised under a PlainErrorsScope, which keep no
	// stacks: what the throws and catches cost alone.
	void RaiseAndCatchPlainLoadErrors(benchmark::State& state)
	{
		PlainErrorsScope plain;
		RaiseAndCatchLoadErrors(state);
		qebench::Work(state, "errors", double(state.iterations()));
	}

	// The cost of one raised and caught error whose text is read: the text,
	// the native stack walk with its symbol and line look-ups, and the throw
	// itself.
	void RaiseCatchAndRead(benchmark::State& state)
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
		qebench::Work(state, "errors", double(state.iterations()));
	}

	// While a script runs: the script stack is added and only three native
	// frames are looked up.
	void RaiseCatchAndReadWhileScriptRuns(benchmark::State& state)
	{
		Frame frame(nullptr, nullptr, 0, false, nullptr);
		FrameStackEntry entry(&frame);
		RaiseCatchAndRead(state);
		qebench::Work(state, "errors", double(state.iterations()));
	}
}

BENCHMARK(RaiseAndCatchLoadErrors);
BENCHMARK(RaiseAndCatchPlainLoadErrors);
BENCHMARK(RaiseCatchAndRead);
BENCHMARK(RaiseCatchAndReadWhileScriptRuns);
