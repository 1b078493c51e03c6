// What a call keeps of its function between calls, and the short way engine
// code calls a native of plain values: a typed native called with
// Frame::Call or Frame::CallNative reads its arguments where they lie and
// leaves them and the value stack as they were; what a call found out about
// a function follows the function when its parameters, its locals or the
// native tables change; and a call whose code changes the native tables
// while it runs still writes its out parameters back.

#include "vm/evaluatorstate.h"
#include "vm/nativebinding.h"
#include "vm/scriptruntime.h"

#include "logcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;
using qetest::LoggedDuring;

namespace
{
	void AddInts(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) + uint32_t(b)); }
	void SubInts(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) - uint32_t(b)); }
	void Positive(int32_t a, BitfieldBool& r) { r = a > 0; }

	constexpr int32_t AddIndex = 3800;
	constexpr int32_t PositiveIndex = 3801;

	class CallPlans : public ::testing::Test, public ScriptFixture
	{
	protected:
		CallPlans()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			i = AddProperty<UIntProperty>(cls, "I");
			add = NewFunction("AddInts", FunctionFlag::Native);
			add->NativeIndex = AddIndex;
			add->NativeArgs = true;
			add->NativeOwner = cls;
			AddProperty<UIntProperty>(add, "A", PropertyFlag::Parm);
			AddProperty<UIntProperty>(add, "B", PropertyFlag::Parm);
			AddProperty<UIntProperty>(add, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			NativeFunctions::RegisterFunctionByIndex(add);
			RegisterVMNativeFunc_3("ScriptTest", "AddInts", &AddInts, AddIndex);
			object = NewObject("Runner");
		}

		UIntProperty* i = nullptr;
		UFunction* add = nullptr;
		UObject* object = nullptr;
	};

	// Frame::Call and Frame::CallNative of a typed native with int
	// parameters: constants, a reference to a variable and a value that does
	// not convert, with the argument count the native takes and with fewer.
	TEST_F(CallPlans, APlainNativeCalledFromEngineCodeLeavesItsArgumentsAndTheStackAlone)
	{
		ValueIn<int32_t>(object, i) = 30;
		struct Row
		{
			const char* Name;
			std::vector<ExpressionValue> Args;
			ExpressionValueType ResultType;
			int32_t Result;
			std::string Logged;
		};
		std::vector<Row> rows;
		rows.push_back({ "two ints", { ExpressionValue::FromInt(40), ExpressionValue::FromInt(2) }, ExpressionValueType::Int, 42, "" });
		rows.push_back({ "a variable", { ExpressionValue::PropertyRef(object->PropertyData.Data, i), ExpressionValue::FromInt(5) }, ExpressionValueType::Int, 35, "" });
		rows.push_back({ "a float converted", { ExpressionValue::FromFloat(2.75f), ExpressionValue::FromInt(1) }, ExpressionValueType::Int, 3, "" });
		rows.push_back({ "one argument of two", { ExpressionValue::FromInt(9) }, ExpressionValueType::Int, 9, "" });
		rows.push_back({ "a text", { ExpressionValue::FromInt(1), ExpressionValue::FromString("text") }, ExpressionValueType::None, 0,
			"Script error: Not an int compatible value" });

		for (bool throughCallNative : { false, true })
		{
			for (Row& row : rows)
			{
				SCOPED_TRACE(std::string(row.Name) + (throughCallNative ? " (CallNative)" : " (Call)"));
				std::vector<ExpressionValue> before = row.Args;
				const int values = Evaluator::ValueCount;
				ExpressionValue result;
				std::vector<std::string> lines = LoggedDuring([&] {
					result = throughCallNative ? Frame::CallNative(add, object, row.Args.data(), row.Args.size()) : Frame::Call(add, object, row.Args.data(), row.Args.size());
				});
				EXPECT_EQ(result.GetType(), row.ResultType);
				if (row.ResultType == ExpressionValueType::Int)
				{
					EXPECT_EQ(result.ToInt(), row.Result);
				}
				EXPECT_FALSE(result.IsReference());
				if (row.Logged.empty())
				{
					EXPECT_TRUE(lines.empty()) << lines.front();
				}
				else
				{
					EXPECT_EQ(std::count(lines.begin(), lines.end(), row.Logged), 1);
				}
				EXPECT_EQ(Evaluator::ValueCount, values);
				EXPECT_TRUE(FrameStack.Count == 0);
				ASSERT_EQ(row.Args.size(), before.size());
				for (size_t k = 0; k < before.size(); k++)
				{
					EXPECT_EQ(row.Args[k].GetType(), before[k].GetType()) << "argument " << k;
					EXPECT_EQ(row.Args[k].IsReference(), before[k].IsReference()) << "argument " << k;
					EXPECT_TRUE(row.Args[k].Equals(before[k])) << "argument " << k;
				}
			}
		}
		EXPECT_EQ(ValueIn<int32_t>(object, i), 30);
	}

	// The native runs on its own frame: what it logs and what it raises name
	// it on the call stack.
	TEST_F(CallPlans, APlainNativeCalledFromEngineCodeRunsOnItsFrame)
	{
		static std::string seen;
		seen.clear();
		NativeFunctions::ReplaceNative(AddIndex, [] {
			RegisterVMNativeFunc_3("ScriptTest", "AddInts", +[](int32_t, int32_t, int32_t& r) {
				seen = Frame::GetCallStack();
				r = 1;
			}, AddIndex);
		});
		ExpressionValue args[2] = { ExpressionValue::FromInt(1), ExpressionValue::FromInt(2) };
		EXPECT_EQ(Frame::Call(add, object, args, 2).ToInt(), 1);
		EXPECT_EQ(seen.rfind("at ScriptTest.AddInts", 0), 0u) << seen;
	}

	// An event name the object disabled: the native is not called.
	TEST_F(CallPlans, ANativeNamedLikeADisabledEventIsNotCalledFromEngineCode)
	{
		ExpressionValue args[2] = { ExpressionValue::FromInt(1), ExpressionValue::FromInt(2) };
		EXPECT_EQ(Frame::Call(add, object, args, 2).ToInt(), 3);
		object->DisableEvent(add->Name);
		EXPECT_TRUE(Frame::Call(add, object, args, 2).IsNone());
		object->EnableEvent(add->Name);
		EXPECT_EQ(Frame::Call(add, object, args, 2).ToInt(), 3);
	}

	// Replaced under its index between two calls, the native's new body runs,
	// called from engine code and from script.
	TEST_F(CallPlans, ANativeReplacedBetweenCallsFromEngineCodeRunsItsNewBody)
	{
		UFunction* run = NewFunction("Run");
		AddProperty<UIntProperty>(run, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(run, Return(Native(AddIndex, { Int(40), Int(2) })));
		ExpressionValue args[2] = { ExpressionValue::FromInt(40), ExpressionValue::FromInt(2) };
		EXPECT_EQ(Frame::Call(add, object, args, 2).ToInt(), 42);
		EXPECT_EQ(CallWith(run, object, {}).ToInt(), 42);
		NativeFunctions::ReplaceNative(AddIndex, [] { RegisterVMNativeFunc_3("ScriptTest", "AddInts", &SubInts, AddIndex); });
		EXPECT_EQ(Frame::Call(add, object, args, 2).ToInt(), 38);
		EXPECT_EQ(CallWith(run, object, {}).ToInt(), 38);
	}

	// A function first called with only int locals, then given a string local
	// (and a larger block): the second call constructs the string instead of
	// taking the zeroed block for it, and its parameters land where the new
	// layout puts them.
	TEST_F(CallPlans, AFunctionsLocalsFollowItsNewLayout)
	{
		UFunction* f = NewFunction("Grows");
		UIntProperty* a = AddProperty<UIntProperty>(f, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(f, Return(Native(AddIndex, { Local(Ref(a)), Int(1) })));
		EXPECT_EQ(CallWith(f, object, { ExpressionValue::FromInt(5) }).ToInt(), 6);
		EXPECT_EQ(CallWith(f, object, { ExpressionValue::FromInt(6) }).ToInt(), 7);

		UStrProperty* s = AddProperty<UStrProperty>(f, "S");
		UIntProperty* b = AddProperty<UIntProperty>(f, "B", PropertyFlag::Parm);
		// (B is declared after the return value, so it is the third parameter.)
		SetCode(f, Let(Local(Ref(s)), IntToString(Local(Ref(a)))) + Let(Local(Ref(s)), IntToString(Local(Ref(b)))) +
			Return(Native(AddIndex, { Local(Ref(a)), Local(Ref(b)) })));
		for (int k = 0; k < 3; k++)
			EXPECT_EQ(CallWith(f, object, { ExpressionValue::FromInt(5), ExpressionValue(), ExpressionValue::FromInt(100 + k) }).ToInt(), 105 + k);
	}

	// Rec(int N, out int C): C = N; if N > 0, a native that registers another
	// native (the tables change), then Rec(N - 1, D) on a local. Each level's
	// plan is made again while the level above runs; every level still writes
	// its own C back.
	TEST_F(CallPlans, OutParametersAreWrittenBackWhenTheTablesChangeDuringTheCall)
	{
		static int registered = 0;
		registered = 0;
		UFunction* grow = NewNative("GrowTables", 0, [](UObject*, ExpressionValue*) {
			NativeFunctions::RegisterNativeFunc(NameString("ScriptTest"), NameString("Other" + std::to_string(registered++)), 0, [](UObject*, ExpressionValue*) {});
		});
		UFunction* positive = NewFunction("Positive", FunctionFlag::Native);
		positive->NativeIndex = PositiveIndex;
		positive->NativeArgs = true;
		positive->NativeOwner = cls;
		AddProperty<UIntProperty>(positive, "A", PropertyFlag::Parm);
		AddProperty<UBoolProperty>(positive, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		NativeFunctions::RegisterFunctionByIndex(positive);
		RegisterVMNativeFunc_2("ScriptTest", "Positive", &Positive, PositiveIndex);
		UFunction* rec = NewFunction("Rec");
		UIntProperty* n = AddProperty<UIntProperty>(rec, "N", PropertyFlag::Parm);
		UIntProperty* c = AddProperty<UIntProperty>(rec, "C", PropertyFlag::Parm | PropertyFlag::OutParm);
		UIntProperty* d = AddProperty<UIntProperty>(rec, "D");
		Program p;
		p.Statements = { Let(Local(Ref(c)), Local(Ref(n))), JumpIfNot(0, Native(PositiveIndex, { Local(Ref(n)) })), Final(Ref(grow), {}),
			Final(Ref(rec), { Native(AddIndex, { Local(Ref(n)), Int(-1) }), Local(Ref(d)) }), Return(Nothing()) };
		p.Statements[1] = JumpIfNot(p.Offset(4), Native(PositiveIndex, { Local(Ref(n)) }));
		SetCode(rec, p.Joined());

		ExpressionValue args[2] = { ExpressionValue::FromInt(3), ExpressionValue::PropertyRef(object->PropertyData.Data, i) };
		std::vector<std::string> lines = LoggedDuring([&] { Frame::Call(rec, object, args, 2); });
		EXPECT_TRUE(lines.empty()) << lines.front();
		EXPECT_EQ(registered, 3);
		EXPECT_EQ(ValueIn<int32_t>(object, i), 3);
	}
}
