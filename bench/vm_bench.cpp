// ctest-labels: gamedata
// The script machine's speed: simple statements per second on an
// x = x + i loop run through Frame::Call, the cost of one native call with
// two ints through the typed binding, of one script-to-script call, and calls
// a second of a real function of Engine.u (GameInfo.GetIntOption, which runs
// ParseOption, GrabOption and GetKeyValue in script over the string natives).
#include "benchcheck.h"
#include "core/logger.h"
#include "package/package.h"
#include "vm/nativebinding.h"
#include "vm/scriptruntime.h"

#include "optionnatives.h"
#include "realgame.h"
#include "scriptfixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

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

			// Sum(int A, int B): return A + B, called by Caller: x = Sum(i, 1).
			sum = NewFunction("Sum");
			UIntProperty* a = AddProperty<UIntProperty>(sum, "A", PropertyFlag::Parm);
			UIntProperty* b = AddProperty<UIntProperty>(sum, "B", PropertyFlag::Parm);
			AddProperty<UIntProperty>(sum, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			SetCode(sum, Return(Native(AddIndex, { Local(Ref(a)), Local(Ref(b)) })));

			// N(int N): i = 0; while (i < N) { x = <value of x and i>, as many
			// times as asked; i = i + 1; } return x.
			auto countingLoop = [&](const char* name, int valuesPerPass, auto valueOf) {
				UFunction* f = NewFunction(name);
				UIntProperty* fn = AddProperty<UIntProperty>(f, "N", PropertyFlag::Parm);
				UIntProperty* fx = AddProperty<UIntProperty>(f, "X");
				UIntProperty* fi = AddProperty<UIntProperty>(f, "I");
				AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
				Program c;
				// (the test's target is set once the loop's length is known; its
				// size does not depend on it)
				c.Statements = { Let(Local(Ref(fi)), Int(0)), JumpIfNot(0, Native(LessIndex, { Local(Ref(fi)), Local(Ref(fn)) })) };
				for (int k = 0; k < valuesPerPass; k++)
					c.Statements.push_back(Let(Local(Ref(fx)), valueOf(fx, fi)));
				c.Statements.push_back(Let(Local(Ref(fi)), Native(AddIndex, { Local(Ref(fi)), Int(1) })));
				const size_t jump = c.Statements.size();
				c.Statements.push_back(Jump(c.Offset(1)));
				c.Statements.push_back(Return(Local(Ref(fx))));
				c.Statements[1] = JumpIfNot(c.Offset(jump + 1), Native(LessIndex, { Local(Ref(fi)), Local(Ref(fn)) }));
				SetCode(f, c.Joined());
				return f;
			};
			caller = countingLoop("Caller", 1, [&](UIntProperty*, UIntProperty* i) { return Final(Ref(sum), { Local(Ref(i)), Int(1) }); });
			// The same loop with the call of Sum replaced by the native it
			// runs: x = i + 1.
			nativeCaller = countingLoop("NativeCaller", 1, [&](UIntProperty*, UIntProperty* i) { return Native(AddIndex, { Local(Ref(i)), Int(1) }); });
			// The same loop with eight calls a pass, x = Sum(x, i) each, so that
			// the loop's own statements weigh an eighth as much on each call.
			unrolledCaller = countingLoop("UnrolledCaller", UnrolledCalls,
				[&](UIntProperty* x, UIntProperty* i) { return Final(Ref(sum), { Local(Ref(x)), Local(Ref(i)) }); });
			object = NewObject("Runner");
		}

		UFunction* loop = nullptr;
		UFunction* add = nullptr;
		UFunction* sum = nullptr;
		UFunction* caller = nullptr;
		UFunction* nativeCaller = nullptr;
		UFunction* unrolledCaller = nullptr;
		static constexpr int UnrolledCalls = 8;
		UObject* object = nullptr;
	};

	void BM_LoopStatements(benchmark::State& state)
	{
		LoopScript script;
		const int32_t n = 100000;
		ExpressionValue count = ExpressionValue::FromInt(n);
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(script.loop, script.object, &count, 1).ToInt());
		// Four statements a pass (the test, x = x + i, i = i + 1, and the jump).
		state.counters["statements_per_second"] = benchmark::Counter(double(n) * 4.0 * double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_LoopStatements)->Unit(benchmark::kMillisecond);

	void BM_TwoIntNativeCall(benchmark::State& state)
	{
		LoopScript script;
		ExpressionValue args[2] = { ExpressionValue::FromInt(20), ExpressionValue::FromInt(22) };
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(script.add, script.object, args, 2).ToInt());
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_TwoIntNativeCall);

	// Runs a counting loop of the script ten thousand times a pass; the time
	// of one call is its share of the pass.
	void RunCallLoop(benchmark::State& state, UFunction* function, UObject* object, int callsPerPass)
	{
		const int32_t n = 10000;
		ExpressionValue count = ExpressionValue::FromInt(n);
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(function, object, &count, 1).ToInt());
		const double calls = double(n) * callsPerPass * double(state.iterations());
		state.counters["calls_per_second"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
		state.counters["seconds_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	// A script function of two ints returning their sum, called from script:
	// the time of one call with its share of the loop around it.
	void BM_ScriptCall(benchmark::State& state)
	{
		LoopScript script;
		RunCallLoop(state, script.caller, script.object, 1);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_ScriptCall)->Unit(benchmark::kMicrosecond);

	// BM_ScriptCall's loop with the call replaced by a native of the same
	// shape: the difference of the two per-call times is the script call's
	// own cost.
	void BM_ScriptCallLoopWithNative(benchmark::State& state)
	{
		LoopScript script;
		RunCallLoop(state, script.nativeCaller, script.object, 1);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_ScriptCallLoopWithNative)->Unit(benchmark::kMicrosecond);

	// BM_ScriptCall with eight calls a pass of the loop: the time of one call
	// statement, x = Sum(x, i), with an eighth of the loop's test, step and jump.
	void BM_ScriptCallUnrolled(benchmark::State& state)
	{
		LoopScript script;
		RunCallLoop(state, script.unrolledCaller, script.object, LoopScript::UnrolledCalls);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_ScriptCallUnrolled)->Unit(benchmark::kMicrosecond);

	struct RealEngine
	{
		std::unique_ptr<enginetest::RealGame> Game;
		UClass* Object = nullptr;
		UClass* GameInfo = nullptr;
		UFunction* GetIntOption = nullptr;
		Array<UFunction*> Functions;
	};

	// Engine.u loaded once for the program; null without the game data.
	RealEngine* LoadRealEngine()
	{
		static std::unique_ptr<RealEngine> engine;
		static bool tried = false;
		if (!tried)
		{
			tried = true;
			std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
			if (!game)
				return nullptr;
			InstallScriptRuntime();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			engine = std::make_unique<RealEngine>();
			PackageManager& manager = game->Start();
			engine->Object = manager.GetPackage(NameString("Core"), NameString())->GetUClass("Object");
			engine->GameInfo = manager.GetPackage(NameString("Engine"), NameString())->GetUClass("GameInfo");
			engine->GetIntOption = engine->GameInfo ? engine->GameInfo->ClassFunctions[NameString("GetIntOption")] : nullptr;
			engine->Functions = NativeFunctions::FunctionTable();
			engine->Game = std::move(game);
		}
		return engine.get();
	}

	void BM_RealGetIntOption(benchmark::State& state)
	{
		RealEngine* engine = LoadRealEngine();
		if (!engine || !engine->GetIntOption)
		{
			qebench::NoGameData(state, "the game data could not be loaded");
			return;
		}
		// The tables as the loaded packages and these natives make them (the
		// other benchmarks replace them with their own).
		NativeFunctions::ClearNativeTables();
		NativeFunctions::FunctionTable() = engine->Functions;
		enginetest::BindOptionNatives(engine->Object);

		const std::string url = "?Name=Player?Class=Botpack.TMale1?Team=1?Skin=Soldier?Face=Blake?Voice=Male1?Skill=3";
		ExpressionValue args[3] = { ExpressionValue::FromString(std::string(url)), ExpressionValue::FromString("Skill"), ExpressionValue::FromInt(0) };
		// The function must work before it is timed.
		if (Frame::Call(engine->GetIntOption, engine->GameInfo, args, 3).ToInt() != 3)
		{
			state.SkipWithError("GameInfo.GetIntOption did not find Skill=3");
			return;
		}
		for (auto _ : state)
			benchmark::DoNotOptimize(Frame::Call(engine->GetIntOption, engine->GameInfo, args, 3).ToInt());
		state.counters["calls_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_RealGetIntOption)->Unit(benchmark::kMicrosecond);
}
