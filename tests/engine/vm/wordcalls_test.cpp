// Calls made at once with their results as words: a script function's result
// assigned, tested by a conditional jump and returned gives what the same
// value from engine code gives, whatever its type; a function whose first
// statement returns a call still stops at the recursion limit; and natives
// run on frames the call stack names rightly, deeper than the frames the
// machine keeps for them as well.

#include "vm/evaluatorstate.h"
#include "vm/nativebinding.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;
using qetest::LoggedDuring;

namespace
{
	void AddInts(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) + uint32_t(b)); }
	void Positive(int32_t a, BitfieldBool& r) { r = a > 0; }

	constexpr int32_t AddIndex = 3810;
	constexpr int32_t PositiveIndex = 3811;
	constexpr int32_t DownIndex = 3812;
	constexpr int32_t WhereIndex = 3813;

	// Counts the times the text holds the piece.
	size_t Occurrences(const std::string& text, const std::string& piece)
	{
		size_t count = 0;
		for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
			count++;
		return count;
	}

	class WordCalls : public ::testing::Test, public ScriptFixture
	{
	protected:
		WordCalls()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			i = AddProperty<UIntProperty>(cls, "I");
			f = AddProperty<UFloatProperty>(cls, "F");
			b = AddProperty<UByteProperty>(cls, "B");
			s = AddProperty<UStrProperty>(cls, "S");
			z = AddProperty<UBoolProperty>(cls, "Z");
			add = IntNative<UIntProperty>("AddInts", AddIndex, 2);
			RegisterVMNativeFunc_3("ScriptTest", "AddInts", &AddInts, AddIndex);
			positive = IntNative<UBoolProperty>("Positive", PositiveIndex, 1);
			RegisterVMNativeFunc_2("ScriptTest", "Positive", &Positive, PositiveIndex);
		}

		// A native of int parameters and a result of the property type, filed
		// under the index.
		template<typename Result>
		UFunction* IntNative(const char* name, int32_t index, int parameters)
		{
			UFunction* function = NewFunction(name, FunctionFlag::Native);
			function->NativeIndex = index;
			function->NativeArgs = true;
			function->NativeOwner = cls;
			const char* names[] = { "A", "B" };
			for (int k = 0; k < parameters; k++)
				AddProperty<UIntProperty>(function, names[k], PropertyFlag::Parm);
			AddProperty<Result>(function, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			NativeFunctions::RegisterFunctionByIndex(function);
			return function;
		}

		// Of(A): return <what makes the result from A>, with A and the result
		// of the property types (no result without Result).
		template<typename Parameter, typename Result>
		UFunction* Of(const char* name, Code (*body)(int32_t a))
		{
			UFunction* function = NewFunction(name);
			UProperty* a = AddProperty<Parameter>(function, "A", PropertyFlag::Parm);
			if constexpr (!std::is_void_v<Result>)
				AddProperty<Result>(function, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			SetCode(function, Return(body(Ref(a))));
			return function;
		}

		// A fresh object with I 40, F 2.75, B 200, S "text" and Z false.
		UObject* Runner()
		{
			UObject* object = NewObject("Runner");
			ValueIn<int32_t>(object, i) = 40;
			ValueIn<float>(object, f) = 2.75f;
			ValueIn<uint8_t>(object, b) = 200;
			ValueIn<std::string>(object, s) = "text";
			return object;
		}

		UFunction* Caller(const Code& code)
		{
			UFunction* caller = NewFunction(("Caller" + std::to_string(callers++)).c_str());
			SetCode(caller, code);
			return caller;
		}

		UIntProperty* i = nullptr;
		UFloatProperty* f = nullptr;
		UByteProperty* b = nullptr;
		UStrProperty* s = nullptr;
		UBoolProperty* z = nullptr;
		UFunction* add = nullptr;
		UFunction* positive = nullptr;
		int callers = 0;
	};

	// Each function's result, of each kind, assigned to a variable, returned
	// after another statement, and a bool tested as a condition: as the value
	// the same call from engine code gives would be.
	TEST_F(WordCalls, AResultTakenAsAWordActsAsTheValueFromEngineCodeWould)
	{
		UFunction* intOf = Of<UIntProperty, UIntProperty>("IntOf", [](int32_t a) { return Local(a); });
		UFunction* floatOf = Of<UFloatProperty, UFloatProperty>("FloatOf", [](int32_t a) { return Local(a); });
		UFunction* byteOf = Of<UByteProperty, UByteProperty>("ByteOf", [](int32_t a) { return Local(a); });
		UFunction* stringOf = Of<UIntProperty, UStrProperty>("StringOf", [](int32_t a) { return IntToString(Local(a)); });
		UFunction* boolOf = Of<UIntProperty, UBoolProperty>("BoolOf", [](int32_t a) { return Native(PositiveIndex, { Local(a) }); });
		// (returns the sum of the native as its first statement)
		UFunction* sumOf = Of<UIntProperty, UIntProperty>("SumOf", [](int32_t a) { return Native(AddIndex, { Local(a), Int(-7) }); });
		UFunction* nothingOf = Of<UIntProperty, void>("NothingOf", [](int32_t) { return Nothing(); });

		struct Row
		{
			const char* Name;
			UFunction* Function;
			Code Arg;
			ExpressionValue Value;
			UProperty* Target;
			bool AsCondition;
		};
		std::vector<Row> rows = {
			{ "an int into an int", intOf, Int(7), ExpressionValue::FromInt(7), i, false },
						{ "an int into a float", intOf, Int(-3), ExpressionValue::FromInt(-3), f, false },
			{ "a float into an int", floatOf, Float(2.75f), ExpressionValue::FromFloat(2.75f), i, false },
			{ "a float into a byte", floatOf, Float(300.5f), ExpressionValue::FromFloat(300.5f), b, false },
			{ "a byte into an int", byteOf, Instance(Ref(b)), ExpressionValue::FromByte(200), i, false },
			{ "a string into a string", stringOf, Int(12), ExpressionValue::FromInt(12), s, false },
			{ "a true bool into a bool", boolOf, Int(5), ExpressionValue::FromInt(5), z, true },
			{ "a false bool into a bool", boolOf, Int(-5), ExpressionValue::FromInt(-5), z, true },
			{ "a native's sum into an int", sumOf, Int(10), ExpressionValue::FromInt(10), i, false },
			{ "a native's sum into a float", sumOf, Int(10), ExpressionValue::FromInt(10), f, false },
			{ "no result into an int", nothingOf, Int(1), ExpressionValue::FromInt(1), i, false },
			{ "no result into a string", nothingOf, Int(1), ExpressionValue::FromInt(1), s, false },
		};
		for (Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			UObject* expectedObject = Runner();
			ExpressionValue expected = Frame::Call(row.Function, expectedObject, &row.Value, 1);
			ExpressionValue::PropertyRef(expectedObject->PropertyData.Data, row.Target).Store(expected);

			// Target = Function(Arg).
			UObject* object = Runner();
			UFunction* assign = Caller(Let(Instance(Ref(row.Target)), Final(Ref(row.Function), { row.Arg })) + Return(Nothing()));
			std::vector<std::string> lines = LoggedDuring([&] { CallWith(assign, object, {}); });
			EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines.front());
			EXPECT_TRUE(ExpressionValue::PropertyRef(object->PropertyData.Data, row.Target).Equals(ExpressionValue::PropertyRef(expectedObject->PropertyData.Data, row.Target)))
				<< "the assigned value differs from the call's from engine code";

			// I = 0; return Function(Arg): the return is not the first statement.
			UFunction* late = Caller(Let(Instance(Ref(i)), Int(0)) + Return(Final(Ref(row.Function), { row.Arg })));
			ExpressionValue returned = CallWith(late, Runner(), {});
			ASSERT_EQ(returned.GetType(), expected.GetType());
			EXPECT_TRUE(returned.Equals(expected)) << "the returned value differs from the call's from engine code";

			// if (Function(Arg)) return 1; return 2.
			if (row.AsCondition)
			{
				Program p;
				p.Statements = { JumpIfNot(0, Final(Ref(row.Function), { row.Arg })), Return(Int(1)), Return(Int(2)) };
				p.Statements[0] = JumpIfNot(p.Offset(2), Final(Ref(row.Function), { row.Arg }));
				UFunction* test = Caller(p.Joined());
				EXPECT_EQ(CallWith(test, Runner(), {}).ToInt(), expected.ToBool() ? 1 : 2);
			}
		}
	}

	// Loop(N): return Loop(N), made at once as the function's first statement,
	// still ends at the recursion limit with the machine's stacks as they were.
	TEST_F(WordCalls, AFunctionReturningACallOfItselfStopsAtTheRecursionLimit)
	{
		UFunction* loop = NewFunction("Loop");
		UIntProperty* n = AddProperty<UIntProperty>(loop, "N", PropertyFlag::Parm);
		AddProperty<UIntProperty>(loop, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(loop, Return(Final(Ref(loop), { Local(Ref(n)) })));
		UObject* object = Runner();

		const int values = Evaluator::ValueCount;
		std::string error = qetest::ErrorText([&] { CallWith(loop, object, { ExpressionValue::FromInt(1) }); });
		EXPECT_NE(error.find("Infinite script recursion (250 calls) detected"), std::string::npos) << error;
		EXPECT_EQ(ScriptDepth, 0);
		EXPECT_EQ(FrameStack.Count, 0u);
		EXPECT_EQ(Evaluator::ValueCount, values);
	}

	// Step(N): return Down(N), where the native Down runs Step(N - 1) from
	// engine code until N is 0, and then gives the depth of the call stack:
	// four hundred frames and more, every native named on the call stack, and
	// a native run afterwards at a depth another one ran at is named as
	// itself.
	TEST_F(WordCalls, NativesRunOnFramesTheCallStackNamesAtEveryDepth)
	{
		static UFunction* step;
		static std::string deepest;
		static std::string where;
		deepest.clear();
		where.clear();
		IntNative<UIntProperty>("Down", DownIndex, 1);
		RegisterVMNativeFunc_2("ScriptTest", "Down", +[](UObject* self, int32_t n, int32_t& r) {
			if (n <= 0)
			{
				deepest = Frame::GetCallStack();
				r = int32_t(FrameStack.Count);
				return;
			}
			ExpressionValue arg = ExpressionValue::FromInt(n - 1);
			r = Frame::Call(step, self, &arg, 1).ToInt();
		}, DownIndex);
		IntNative<UIntProperty>("Where", WhereIndex, 1);
		RegisterVMNativeFunc_2("ScriptTest", "Where", +[](int32_t, int32_t& r) {
			where = Frame::GetCallStack();
			r = int32_t(FrameStack.Count);
		}, WhereIndex);

		step = NewFunction("Step");
		UIntProperty* n = AddProperty<UIntProperty>(step, "N", PropertyFlag::Parm);
		AddProperty<UIntProperty>(step, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(step, Return(Native(DownIndex, { Local(Ref(n)) })));
		UObject* object = Runner();

		const int32_t levels = 200;
		const int32_t depth = CallWith(step, object, { ExpressionValue::FromInt(levels) }).ToInt();
		EXPECT_EQ(depth, 2 * (levels + 1)) << "a script frame and a native frame a level";
		EXPECT_EQ(Occurrences(deepest, "ScriptTest.Down"), size_t(levels + 1)) << deepest.substr(0, 200);
		EXPECT_EQ(Occurrences(deepest, "ScriptTest.Step"), size_t(levels + 1));
		EXPECT_EQ(deepest.rfind("at ScriptTest.Down", 0), 0u);
		EXPECT_EQ(FrameStack.Count, 0u);

		// Near(N): return Where(N), at the depth Down ran at before.
		UFunction* near = NewFunction("Near");
		UIntProperty* m = AddProperty<UIntProperty>(near, "N", PropertyFlag::Parm);
		AddProperty<UIntProperty>(near, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(near, Return(Native(WhereIndex, { Local(Ref(m)) })));
		EXPECT_EQ(CallWith(near, object, { ExpressionValue::FromInt(1) }).ToInt(), 2);
		EXPECT_EQ(where.rfind("at ScriptTest.Where", 0), 0u) << where;
		EXPECT_EQ(Occurrences(where, "ScriptTest.Down"), 0u) << where;
		EXPECT_EQ(Occurrences(where, "\r\n"), 1u) << where;
	}
}
