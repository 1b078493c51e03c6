// Script functions called from script with variables and constants as their
// arguments: a function of byte, int and float parameters gets its arguments
// read where they lie, and must give what a call of the same function with
// the same values from engine code gives: for arguments of the parameters'
// own types and of others, for omitted arguments, and for parameters of the
// other kinds. A function named like a disabled event is not called.

#include "vm/scriptruntime.h"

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
	class PlainCalls : public ::testing::Test, public ScriptFixture
	{
	protected:
		PlainCalls()
		{
			InstallScriptRuntime();
			i = AddProperty<UIntProperty>(cls, "I");
			f = AddProperty<UFloatProperty>(cls, "F");
			b = AddProperty<UByteProperty>(cls, "B");
			s = AddProperty<UStrProperty>(cls, "S");
		}

		// Function(A, B, C) of the three property types, returning the
		// parameter at pick, as its return value's type.
		template<typename A, typename B, typename C, typename Result>
		UFunction* Picker(const char* name, int pick)
		{
			UFunction* function = NewFunction(name);
			UProperty* parms[3] = { AddProperty<A>(function, "A", PropertyFlag::Parm), AddProperty<B>(function, "B", PropertyFlag::Parm),
				AddProperty<C>(function, "C", PropertyFlag::Parm) };
			AddProperty<Result>(function, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			SetCode(function, Return(Local(Ref(parms[pick]))));
			return function;
		}

		// A fresh object with I 40, F 2.75, B 200 and S "12".
		UObject* Runner()
		{
			UObject* object = NewObject("Runner");
			ValueIn<int32_t>(object, i) = 40;
			ValueIn<float>(object, f) = 2.75f;
			ValueIn<uint8_t>(object, b) = 200;
			ValueIn<std::string>(object, s) = "12";
			return object;
		}

		UIntProperty* i = nullptr;
		UFloatProperty* f = nullptr;
		UByteProperty* b = nullptr;
		UStrProperty* s = nullptr;
		int runs = 0;
	};

	TEST_F(PlainCalls, AScriptCallFromScriptGivesWhatTheSameCallFromEngineCodeGives)
	{
		UFunction* intPick = Picker<UIntProperty, UIntProperty, UIntProperty, UIntProperty>("IntPick", 1);
		UFunction* bytePick = Picker<UByteProperty, UByteProperty, UByteProperty, UByteProperty>("BytePick", 0);
		UFunction* floatPick = Picker<UIntProperty, UFloatProperty, UByteProperty, UFloatProperty>("FloatPick", 1);
		UFunction* lastPick = Picker<UIntProperty, UFloatProperty, UByteProperty, UByteProperty>("LastPick", 2);
		UFunction* stringPick = Picker<UIntProperty, UIntProperty, UStrProperty, UStrProperty>("StringPick", 2);
		UFunction* boolPick = Picker<UBoolProperty, UIntProperty, UIntProperty, UIntProperty>("BoolPick", 1);

		// One row per call: the function, the script arguments, and the same
		// arguments as values for the call from engine code.
		struct Row
		{
			const char* Name;
			UFunction* Function;
			std::vector<Code> Args;
			std::vector<ExpressionValue> Values;
		};
		UObject* values = Runner();
		auto ref = [&](UProperty* property) { return ExpressionValue::PropertyRef(values->PropertyData.Data, property); };
		std::vector<Row> rows = {
			{ "ints", intPick, { Int(1), Int(2), Int(3) }, { ExpressionValue::FromInt(1), ExpressionValue::FromInt(2), ExpressionValue::FromInt(3) } },
			{ "int variables", intPick, { Instance(Ref(i)), Instance(Ref(i)), Int(3) }, { ref(i), ref(i), ExpressionValue::FromInt(3) } },
			{ "a float for an int", intPick, { Int(1), Instance(Ref(f)), Int(3) }, { ExpressionValue::FromInt(1), ref(f), ExpressionValue::FromInt(3) } },
			{ "a byte for an int", intPick, { Int(1), Instance(Ref(b)), Int(3) }, { ExpressionValue::FromInt(1), ref(b), ExpressionValue::FromInt(3) } },
			{ "an int for a byte", bytePick, { Int(300), Int(2), Int(3) }, { ExpressionValue::FromInt(300), ExpressionValue::FromInt(2), ExpressionValue::FromInt(3) } },
			{ "a byte variable", bytePick, { Instance(Ref(b)), Int(2), Int(3) }, { ref(b), ExpressionValue::FromInt(2), ExpressionValue::FromInt(3) } },
			{ "a float variable", floatPick, { Int(1), Instance(Ref(f)), Int(3) }, { ExpressionValue::FromInt(1), ref(f), ExpressionValue::FromInt(3) } },
			{ "a float constant", floatPick, { Int(1), Float(-0.5f), Int(3) }, { ExpressionValue::FromInt(1), ExpressionValue::FromFloat(-0.5f), ExpressionValue::FromInt(3) } },
			{ "an int for a float", floatPick, { Int(1), Int(7), Int(3) }, { ExpressionValue::FromInt(1), ExpressionValue::FromInt(7), ExpressionValue::FromInt(3) } },
			{ "an omitted byte", lastPick, { Int(1), Float(2.0f) }, { ExpressionValue::FromInt(1), ExpressionValue::FromFloat(2.0f) } },
			{ "no arguments", lastPick, {}, {} },
			{ "an omitted string", stringPick, { Int(1), Int(2) }, { ExpressionValue::FromInt(1), ExpressionValue::FromInt(2) } },
			{ "a string variable", stringPick, { Int(1), Int(2), Instance(Ref(s)) }, { ExpressionValue::FromInt(1), ExpressionValue::FromInt(2), ref(s) } },
			{ "a bool parameter", boolPick, { True(), Int(2), Int(3) }, { ExpressionValue::FromBool(true), ExpressionValue::FromInt(2), ExpressionValue::FromInt(3) } },
		};
		for (Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			ExpressionValue expected = Frame::Call(row.Function, values, row.Values.data(), row.Values.size());

			UFunction* caller = NewFunction(("Caller" + std::to_string(runs++)).c_str());
			Code call = Code{ 28 } + I32(Ref(row.Function));
			for (const Code& arg : row.Args)
				call = call + arg;
			SetCode(caller, Return(call + Code{ 22 }));
			UObject* object = Runner();
			ExpressionValue result;
			std::vector<std::string> lines = LoggedDuring([&] { result = CallWith(caller, object, {}); });
			EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines.front());
			ASSERT_EQ(result.GetType(), expected.GetType());
			EXPECT_TRUE(result.Equals(expected)) << "the result differs from the call from engine code";
		}
	}

	TEST_F(PlainCalls, AFunctionNamedLikeADisabledEventIsNotCalled)
	{
		// Count(int A): X = A; return X. Caller: I = Count(5); return Count(I).
		UFunction* count = NewFunction("Count");
		UIntProperty* a = AddProperty<UIntProperty>(count, "A", PropertyFlag::Parm);
		UIntProperty* x = AddProperty<UIntProperty>(count, "X");
		AddProperty<UIntProperty>(count, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(count, Let(Local(Ref(x)), Local(Ref(a))) + Return(Local(Ref(x))));
		UFunction* caller = NewFunction("Caller");
		SetCode(caller, Let(Instance(Ref(i)), Final(Ref(count), { Int(5) })) + Return(Final(Ref(count), { Instance(Ref(i)) })));

		UObject* object = Runner();
		EXPECT_EQ(CallWith(caller, object, {}).ToInt(), 5);
		EXPECT_EQ(ValueIn<int32_t>(object, i), 5);

		object->DisableEvent(count->Name);
		ValueIn<int32_t>(object, i) = 40;
		ExpressionValue result = CallWith(caller, object, {});
		EXPECT_TRUE(result.IsNone()) << "a disabled function gives None";
		EXPECT_EQ(ValueIn<int32_t>(object, i), 0) << "and None stored into an int is 0";
	}
}
