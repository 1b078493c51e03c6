// Object's operators as a script native call runs them: the body registered
// under the native index (RegisterObjectNatives with Unreal Tournament 469 as
// the running game) called on a frame of values, the result slot last. The
// counter "allocs_per_call" counts heap allocations inside the timed loop
// (operator new is replaced in this program): the int and vector operators
// must make none; the string concatenation makes its result text.

#include "allocationcount.h"
#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// The natives of Object registered for Unreal Tournament 469 for the
	// length of one benchmark.
	class RegisteredObjectNatives
	{
	public:
		RegisteredObjectNatives()
		{
			game.GameExecutableName = "UnrealTournament";
			game.EngineVersion = 469;
			game.MajorPatch = 469;
			game.MinorPatch = 4;
			SetRunningGame(&game);
			NativeFunctions::ClearNativeTables();
			RegisterObjectNatives();
		}
		~RegisteredObjectNatives()
		{
			NativeFunctions::ClearNativeTables();
			SetRunningGame(nullptr);
		}

	private:
		GameLaunchInfo game;
	};

	// Calls the native of the index on the values, timed, with the allocation
	// count per call as a counter.
	void RunNative(benchmark::State& state, int32_t index, std::vector<ExpressionValue>& values)
	{
		const NativeFunc* body = NativeFunctions::FindNative(index);
		if (!body || !*body)
		{
			state.SkipWithError("no native registered at this index");
			return;
		}
		uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			(*body)(nullptr, values.data());
			benchmark::DoNotOptimize(values.data());
			benchmark::ClobberMemory();
		}
		uint64_t made = AllocationCount() - before;
		state.counters["allocs_per_call"] = benchmark::Counter(double(made) / double(state.iterations() ? state.iterations() : 1));
	}

	void BM_Add_IntInt(benchmark::State& state)
	{
		RegisteredObjectNatives natives;
		std::vector<ExpressionValue> values{ ExpressionValue::FromInt(2147483000), ExpressionValue::FromInt(12345), ExpressionValue::FromInt(0) };
		RunNative(state, 146, values);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_Add_IntInt);

	void BM_Multiply_VectorFloat(benchmark::State& state)
	{
		RegisteredObjectNatives natives;
		std::vector<ExpressionValue> values{ ExpressionValue::FromVector(vec3(1.5f, -2.0f, 3.25f)), ExpressionValue::FromFloat(0.75f), ExpressionValue::FromVector(vec3()) };
		RunNative(state, 212, values);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_Multiply_VectorFloat);

	// Operands of 24 and 40 characters, beyond the short-string buffer.
	void BM_Concat_StrStr(benchmark::State& state)
	{
		RegisteredObjectNatives natives;
		std::vector<ExpressionValue> values{ ExpressionValue::FromString("Player joined the game: "), ExpressionValue::FromString("Somebody With A Rather Long Player Name"), ExpressionValue::FromString("") };
		RunNative(state, 112, values);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_Concat_StrStr);
}
