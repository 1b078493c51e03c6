// One call of a typed native through its body, as a native call makes it: a
// free function (int, int, int&) bound with RegisterVMNativeFunc_3, called
// through the NativeFunc of the table on a frame of three values (two Ints and
// the Int result slot). Beside it, the same function called directly.
#include "vm/nativebinding.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
	void MaxOf(int32_t a, int32_t b, int32_t& result)
	{
		result = a > b ? a : b;
	}

	void BM_NativeCallThroughBinding(benchmark::State& state)
	{
		NativeFunctions::ClearNativeTables();
		RegisterVMNativeFunc_3<int32_t, int32_t, int32_t&>("Object", "Max", &MaxOf, 250);
		const NativeFunc& body = *NativeFunctions::FindNative(250);

		std::vector<ExpressionValue> values{ ExpressionValue::FromInt(3), ExpressionValue::FromInt(0), ExpressionValue::FromInt(0) };
		int32_t& second = ExpressionValue::ToIntRef(values[1]);
		int32_t& result = ExpressionValue::ToIntRef(values[2]);
		int32_t i = 0;
		for (auto _ : state)
		{
			second = i++ & 7;
			body(nullptr, values.data());
			benchmark::DoNotOptimize(result);
		}
		NativeFunctions::ClearNativeTables();
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_NativeCallThroughBinding);

	void BM_DirectCall(benchmark::State& state)
	{
		void (*volatile function)(int32_t, int32_t, int32_t&) = &MaxOf;
		int32_t result = 0;
		int32_t i = 0;
		for (auto _ : state)
		{
			function(3, i++ & 7, result);
			benchmark::DoNotOptimize(result);
		}
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_DirectCall);
}
