// The script machine's speed: simple statements per second on an
// x = x + i loop run through Frame::Call, and the cost of one native call
// with two ints through the typed binding.
#include "vm/nativebinding.h"
#include "vm/scriptruntime.h"

#include "scriptfixture.h"

#include <benchmark/benchmark.h>

using namespace scripttest;

namespace
{
	void AddInts(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) + uint32_t(b)); }
	void LessInts(int32_t a, int32_t b, BitfieldBool& r) { r = a < b; }

	constexpr int32_t AddIndex = 3146;
	constexpr int32_t LessIndex = 3150;

	// Object.Add_IntInt and Less_IntInt under indices of their own, and
	// Loop(int N): x = 0; i = 0; while (i < N) { x = x + i; i = i + 1; } return x.
	struct LoopScript : ScriptFixture
	{
		LoopScript()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			auto native = [&](const char* name, int32_t index, bool boolResult) {
				UFunction* f = NewFunction(name, FunctionFlag::Native);
				f->NativeIndex = index;
				f->NativeArgs = true;
				f->NativeOwner = cls;
				AddProperty<UIntProperty>(f, "A", PropertyFlag::Parm);
				AddProperty<UIntProperty>(f, "B", PropertyFlag::Parm);
				if (boolResult)
					AddProperty<UBoolProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
				else
					AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
				NativeFunctions::RegisterFunctionByIndex(f);
				return f;
			};
			add = native("Add_IntInt", AddIndex, false);
			native("Less_IntInt", LessIndex, true);
			RegisterVMNativeFunc_3("ScriptTest", "Add_IntInt", &AddInts, AddIndex);
			RegisterVMNativeFunc_3("ScriptTest", "Less_IntInt", &LessInts, LessIndex);

			loop = NewFunction("Loop");
			UIntProperty* n = AddProperty<UIntProperty>(loop, "N", PropertyFlag::Parm);
			UIntProperty* x = AddProperty<UIntProperty>(loop, "X");
			UIntProperty* i = AddProperty<UIntProperty>(loop, "I");
			AddProperty<UIntProperty>(loop, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			Program p;
			p.Statements = { Let(Local(Ref(x)), Int(0)), Let(Local(Ref(i)), Int(0)), Code(),
				Let(Local(Ref(x)), Native(AddIndex, { Local(Ref(x)), Local(Ref(i)) })),
				Let(Local(Ref(i)), Native(AddIndex, { Local(Ref(i)), Int(1) })), Jump(0), Return(Local(Ref(x))) };
			p.Statements[2] = JumpIfNot(0, Native(LessIndex, { Local(Ref(i)), Local(Ref(n)) }));
			p.Statements[5] = Jump(p.Offset(2));
			p.Statements[2] = JumpIfNot(p.Offset(6), Native(LessIndex, { Local(Ref(i)), Local(Ref(n)) }));
			SetCode(loop, p.Joined());
			object = NewObject("Runner");
		}

		UFunction* loop = nullptr;
		UFunction* add = nullptr;
		UObject* object = nullptr;
	};

	void BM_LoopStatements(benchmark::State& state)
	{
		LoopScript script;
		const int32_t n = 100000;
		ExpressionValue count = ExpressionValue::FromInt(n);
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(script.loop, script.object, &count, 1).ToInt());
		// Three statements a pass (the test, x = x + i, i = i + 1, and the jump).
		state.counters["statements_per_second"] = benchmark::Counter(double(n) * 4.0 * double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_LoopStatements)->Unit(benchmark::kMillisecond);

	void BM_TwoIntNativeCall(benchmark::State& state)
	{
		LoopScript script;
		ExpressionValue args[2] = { ExpressionValue::FromInt(20), ExpressionValue::FromInt(22) };
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(script.add, script.object, args, 2).ToInt());
	}
	BENCHMARK(BM_TwoIntNativeCall);
}
