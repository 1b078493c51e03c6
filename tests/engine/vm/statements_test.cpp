// The statement loop's short ways: an assignment statement stores its value
// straight into a local or instance variable, a conditional jump reads its
// condition in place, and the loop runs plain statements without the general
// evaluation. Each must give what the long way gives: the same conversions,
// the same errors, nothing left on the machine's stacks.

#include "package/objectproperties.h"
#include "vm/evalresult.h"
#include "vm/evaluatorstate.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;

namespace
{
	class Statements : public ::testing::Test, public ScriptFixture
	{
	protected:
		Statements()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			x = AddProperty<UIntProperty>(cls, "X");
			f = AddProperty<UFloatProperty>(cls, "F");
			b = AddProperty<UByteProperty>(cls, "B");
			s = AddProperty<UStrProperty>(cls, "S");
		}

		void ExpectStacksEmpty()
		{
			EXPECT_EQ(Evaluator::ValueCount, 0);
			EXPECT_EQ(Evaluator::NodeCount, 0);
			EXPECT_EQ(Evaluator::ContextCount, 0);
		}

		UIntProperty* x = nullptr;
		UFloatProperty* f = nullptr;
		UByteProperty* b = nullptr;
		UStrProperty* s = nullptr;
	};

	// An assignment statement converts the value to the variable's type, for a
	// local (read back through the return value) and an instance variable
	// alike, and a value of the wrong kind raises the conversion's error.
	TEST_F(Statements, AssignmentsConvertToTheVariablesType)
	{
		struct Case
		{
			const char* what;
			std::function<UProperty*(UStruct*)> add; // the variable's property
			Code value;
			std::function<void(const ExpressionValue&)> check; // of the variable
			const char* error;
		};
		const Case cases[] = {
			{ "Int into Int", [&](UStruct* o) { return AddProperty<UIntProperty>(o, "V"); }, Int(41), [](const ExpressionValue& v) { EXPECT_EQ(v.ToInt(), 41); }, nullptr },
			{ "Float into Int", [&](UStruct* o) { return AddProperty<UIntProperty>(o, "V"); }, Float(2.75f), [](const ExpressionValue& v) { EXPECT_EQ(v.ToInt(), 2); }, nullptr },
			{ "Int into Float", [&](UStruct* o) { return AddProperty<UFloatProperty>(o, "V"); }, Int(7), [](const ExpressionValue& v) { EXPECT_EQ(v.ToFloat(), 7.0f); }, nullptr },
			{ "Float into Float", [&](UStruct* o) { return AddProperty<UFloatProperty>(o, "V"); }, Float(-1.5f), [](const ExpressionValue& v) { EXPECT_EQ(v.ToFloat(), -1.5f); }, nullptr },
			{ "Int 300 into Byte", [&](UStruct* o) { return AddProperty<UByteProperty>(o, "V"); }, Int(300), [](const ExpressionValue& v) { EXPECT_EQ(v.ToByte(), 44); }, nullptr },
			{ "String into String", [&](UStruct* o) { return AddProperty<UStrProperty>(o, "V"); }, Str("a text longer than a short string"), [](const ExpressionValue& v) { EXPECT_EQ(v.ToString(), "a text longer than a short string"); }, nullptr },
			{ "String into Int", [&](UStruct* o) { return AddProperty<UIntProperty>(o, "V"); }, Str("5"), nullptr, "Not an int compatible value" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// Local: V = value; return V.
			UFunction* local = NewFunction("Local");
			UProperty* v = c.add(local);
			UProperty* result = c.add(local);
			result->PropertyFlags = PropertyFlag::Parm | PropertyFlag::ReturnParm;
			Program p;
			p.Statements = { Let(Local(Ref(v)), c.value), Return(Local(Ref(v))) };
			SetCode(local, p.Joined());
			UObject* object = NewObject("Runner");
			ExpressionValue returned;
			std::string message = qetest::ErrorMessage([&] { returned = CallWith(local, object, {}); });

			// Instance: V = value on the class's variable of the same type.
			UProperty* member = c.add(cls);
			UFunction* instance = NewFunction("Instance");
			SetCode(instance, Program{ { Let(Instance(Ref(member)), c.value), Return(Nothing()) } }.Joined());
			UObject* holder = NewObject("Holder");
			std::string instanceMessage = qetest::ErrorMessage([&] { CallWith(instance, holder, {}); });

			if (c.error)
			{
				EXPECT_EQ(message, c.error);
				EXPECT_EQ(instanceMessage, c.error);
			}
			else
			{
				EXPECT_EQ(message, "(no error)");
				EXPECT_EQ(instanceMessage, "(no error)");
				c.check(returned);
				c.check(ExpressionValue::PropertyRef(holder->PropertyData.Data, member));
			}
			ExpectStacksEmpty();
		}
	}

	// An assignment evaluated for its value gives the variable (a reference
	// through which the variable is read); run as a statement it gives
	// nothing. Without an object an instance variable is None and takes
	// nothing.
	TEST_F(Statements, AnAssignmentsValueIsItsVariable)
	{
		UFunction* code = NewFunction("Code");
		SetCode(code, Program{ { Let(Instance(Ref(x)), Int(5)), Let(Instance(Ref(f)), Float(0.5f)) } }.Joined());
		Expression* setX = code->Bytecode->Statements[0];
		Expression* setF = code->Bytecode->Statements[1];
		UObject* object = NewObject("Runner");

		EvalResult kept;
		Frame::Evaluate(kept, setX, object, object, nullptr, 0, true);
		EXPECT_EQ(ValueIn<int32_t>(object, x), 5);
		ASSERT_TRUE(kept.Value.IsReference());
		EXPECT_EQ(kept.Value.GetValuePtr(), &ValueIn<int32_t>(object, x));

		EvalResult dropped;
		Frame::Evaluate(dropped, setF, object, object, nullptr, 0, false);
		EXPECT_EQ(ValueIn<float>(object, f), 0.5f);
		EXPECT_TRUE(dropped.Value.IsNone());
		EXPECT_FALSE(dropped.Value.IsReference());
		EXPECT_EQ(dropped.Kind, EvalResultKind::Next);

		EvalResult none;
		EXPECT_EQ(qetest::ErrorMessage([&] { Frame::Evaluate(none, setX, nullptr, nullptr, nullptr, 0, false); }), "(no error)");
		EXPECT_EQ(ValueIn<int32_t>(object, x), 5);
		ExpectStacksEmpty();
	}

	// A local that does not lie inside the running frame's locals is refused,
	// as the target of an assignment and as its value, and the stacks are
	// left as they were.
	TEST_F(Statements, ALocalOutsideTheLocalsIsRefused)
	{
		UFunction* owner = NewFunction("Owner");
		AddProperty<UIntProperty>(owner, "A");
		UIntProperty* far = AddProperty<UIntProperty>(owner, "Far");
		UIntProperty* near = AddProperty<UIntProperty>(owner, "Near");
		// Near lies at 96 and the frame below has 96 bytes of locals: Far (at
		// 48) fits, Near does not.
		UFunction* code = NewFunction("Code");
		SetCode(code, Program{ { Let(Local(Ref(near)), Int(1)), Let(Local(Ref(far)), Local(Ref(near))), Let(Local(Ref(far)), Int(3)) } }.Joined());
		alignas(8) uint8_t locals[96] = {};
		UObject* object = NewObject("Runner");
		for (uint64_t i = 0; i < 2; i++)
		{
			SCOPED_TRACE(i);
			EvalResult result;
			EXPECT_EQ(qetest::ErrorMessage([&] { Frame::Evaluate(result, code->Bytecode->Statements[i], object, object, locals, sizeof(locals), false); }), "Property offset out of bounds!");
			ExpectStacksEmpty();
		}
		EvalResult result;
		Frame::Evaluate(result, code->Bytecode->Statements[2], object, object, locals, sizeof(locals), false);
		int32_t stored = 0;
		std::memcpy(&stored, locals + far->DataOffset, sizeof(stored));
		EXPECT_EQ(stored, 3);
	}

	// The loop of the machine's benchmark: x = 0; i = 0; while (i < N)
	// { x = x + i; i = i + 1; } return x; through natives of two ints.
	TEST_F(Statements, ALoopOfAssignmentsAndJumpsSums)
	{
		UFunction* add = NewNative("Add", 3801, [](UObject*, ExpressionValue* v) { v[2].Store(ExpressionValue::FromInt(v[0].ToInt() + v[1].ToInt())); });
		AddProperty<UIntProperty>(add, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(add, "B", PropertyFlag::Parm);
		AddProperty<UIntProperty>(add, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		UFunction* less = NewNative("Less", 3802, [](UObject*, ExpressionValue* v) { v[2].Store(ExpressionValue::FromBool(v[0].ToInt() < v[1].ToInt())); });
		AddProperty<UIntProperty>(less, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(less, "B", PropertyFlag::Parm);
		AddProperty<UBoolProperty>(less, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);

		UFunction* loop = NewFunction("Loop");
		UIntProperty* n = AddProperty<UIntProperty>(loop, "N", PropertyFlag::Parm);
		UIntProperty* lx = AddProperty<UIntProperty>(loop, "X");
		UIntProperty* li = AddProperty<UIntProperty>(loop, "I");
		AddProperty<UIntProperty>(loop, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		Program p;
		p.Statements = { Let(Local(Ref(lx)), Int(0)), Let(Local(Ref(li)), Int(0)), Code(), Let(Local(Ref(lx)), Native(3801, { Local(Ref(lx)), Local(Ref(li)) })),
			Let(Local(Ref(li)), Native(3801, { Local(Ref(li)), Int(1) })), Code(), Return(Local(Ref(lx))) };
		p.Statements[2] = JumpIfNot(0, Native(3802, { Local(Ref(li)), Local(Ref(n)) }));
		p.Statements[5] = Jump(0);
		p.Statements[5] = Jump(p.Offset(2));
		p.Statements[2] = JumpIfNot(p.Offset(6), Native(3802, { Local(Ref(li)), Local(Ref(n)) }));
		SetCode(loop, p.Joined());

		UObject* object = NewObject("Runner");
		const std::pair<int32_t, int32_t> cases[] = { { 0, 0 }, { 1, 0 }, { 5, 10 }, { 1000, 499500 }, { -3, 0 } };
		for (const auto& [count, sum] : cases)
		{
			SCOPED_TRACE(count);
			EXPECT_EQ(CallWith(loop, object, { ExpressionValue::FromInt(count) }).ToInt(), sum);
			ExpectStacksEmpty();
		}
	}
}
