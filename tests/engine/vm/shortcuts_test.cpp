// The machine's short ways through common code: variables, constants and
// calls whose arguments are all variables or constants are taken up without
// visits through the node stack, natives keep what they found in the native
// tables between calls, and the locals of plain kinds are left as the zeroed
// block gives them. Each must behave as the long way does.

#include "package/objectproperties.h"
#include "vm/bytecode.h"
#include "vm/evaluatorstate.h"
#include "vm/scriptruntime.h"

#include "logcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;

namespace
{
	class Shortcuts : public ::testing::Test, public ScriptFixture
	{
	protected:
		Shortcuts()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			x = AddProperty<UIntProperty>(cls, "X");
		}

		// A native of two int parameters and an int result.
		UFunction* TwoIntNative(const char* name, int32_t index, NativeFunc body)
		{
			UFunction* native = NewNative(name, index, std::move(body));
			AddProperty<UIntProperty>(native, "A", PropertyFlag::Parm);
			AddProperty<UIntProperty>(native, "B", PropertyFlag::Parm);
			AddProperty<UIntProperty>(native, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			return native;
		}

		UIntProperty* x = nullptr;
	};

	// A call whose arguments are a local and a constant, as the value of an
	// assignment, the condition of a jump and the value of a return: the native
	// sees the call node as CurrentStatement, gets both values in order, and
	// the statement around it acts on the result.
	TEST_F(Shortcuts, LeafArgumentCallsSeeTheCallNodeAndTheirValues)
	{
		std::vector<Expression*> seen;
		std::vector<std::pair<int32_t, int32_t>> arguments;
		TwoIntNative("Sub", 3701, [&](UObject*, ExpressionValue* v) {
			seen.push_back(CurrentStatement);
			arguments.emplace_back(v[0].ToInt(), v[1].ToInt());
			v[2].Store(ExpressionValue::FromInt(v[0].ToInt() - v[1].ToInt()));
		});
		UFunction* less = NewNative("Less", 3703, [&](UObject*, ExpressionValue* v) {
			seen.push_back(CurrentStatement);
			arguments.emplace_back(v[0].ToInt(), v[1].ToInt());
			v[2].Store(ExpressionValue::FromBool(v[0].ToInt() < v[1].ToInt()));
		});
		AddProperty<UIntProperty>(less, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(less, "B", PropertyFlag::Parm);
		AddProperty<UBoolProperty>(less, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);

		// F(int A): X = Sub(A, 2); if (Less(A, 10)) X = -1; return Sub(A, 1).
		UFunction* f = NewFunction("F");
		UIntProperty* a = AddProperty<UIntProperty>(f, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		Program p;
		p.Statements = { Let(Instance(Ref(x)), Native(3701, { Local(Ref(a)), Int(2) })), JumpIfNot(0, Native(3703, { Local(Ref(a)), Int(10) })),
			Let(Instance(Ref(x)), Int(-1)), Return(Native(3701, { Local(Ref(a)), Int(1) })) };
		p.Statements[1] = JumpIfNot(p.Offset(3), Native(3703, { Local(Ref(a)), Int(10) }));
		SetCode(f, p.Joined());

		struct Case
		{
			int32_t A;
			int32_t X;		// -1 when A is below 10, else A - 2
			int32_t Result; // A - 1
		};
		const Case cases[] = { { 10, 8, 9 }, { 9, -1, 8 }, { 0, -1, -1 } };
		UObject* object = NewObject("Runner");
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.A);
			seen.clear();
			arguments.clear();
			EXPECT_EQ(CallWith(f, object, { ExpressionValue::FromInt(c.A) }).ToInt(), c.Result);
			EXPECT_EQ(ValueIn<int32_t>(object, x), c.X);
			EXPECT_EQ(arguments, (std::vector<std::pair<int32_t, int32_t>>{ { c.A, 2 }, { c.A, 10 }, { c.A, 1 } }));

			const Array<Expression*>& statements = f->Bytecode->Statements;
			ASSERT_EQ(seen.size(), 3u);
			EXPECT_EQ(seen[0], static_cast<LetExpression*>(statements[0])->Value);
			EXPECT_EQ(seen[1], static_cast<JumpIfNotExpression*>(statements[1])->Condition);
			EXPECT_EQ(seen[2], static_cast<ReturnExpression*>(statements[3])->Value);
		}
		EXPECT_EQ(Evaluator::ValueCount, 0);
		EXPECT_EQ(Evaluator::NodeCount, 0);
		EXPECT_EQ(Evaluator::ContextCount, 0);
	}

	// What a native found in the tables is not kept past a change of them: a
	// body that replaces another under the same index runs from the next call
	// on, and a function whose native is gone fails as unknown.
	TEST_F(Shortcuts, ANativeReplacedBetweenCallsRunsItsNewBody)
	{
		UFunction* native = TwoIntNative("Combine", 3702, [](UObject*, ExpressionValue* v) { v[2].Store(ExpressionValue::FromInt(v[0].ToInt() + v[1].ToInt())); });
		UFunction* f = NewFunction("F");
		AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(f, Return(Native(3702, { Int(6), Int(3) })));
		UObject* object = NewObject("Runner");

		EXPECT_EQ(CallWith(f, object, {}).ToInt(), 9);
		EXPECT_EQ(CallWith(native, object, { ExpressionValue::FromInt(6), ExpressionValue::FromInt(3) }).ToInt(), 9);
		NativeFunctions::ReplaceNative(3702, [&] {
			NativeFunctions::RegisterNativeFunc(cls->Name, native->Name, 3702, [](UObject*, ExpressionValue* v) { v[2].Store(ExpressionValue::FromInt(v[0].ToInt() * v[1].ToInt())); });
		});
		EXPECT_EQ(CallWith(f, object, {}).ToInt(), 18);
		EXPECT_EQ(CallWith(native, object, { ExpressionValue::FromInt(6), ExpressionValue::FromInt(3) }).ToInt(), 18);

		NativeFunctions::ClearNativeTables();
		ExpressionValue result;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { result = CallWith(native, object, { ExpressionValue::FromInt(6), ExpressionValue::FromInt(3) }); });
		EXPECT_TRUE(result.IsNone());
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unknown native function ScriptTest.Combine"), 1);
	}

	// The locals of a call come from the area the call before used: ints,
	// floats, bools and object references still start at zero, and a
	// parameter without an argument at its type's default.
	TEST_F(Shortcuts, PlainLocalsStartAtZeroWhereAnotherCallLeftValues)
	{
		// Dirty(): I = -1, every bit of the first local set.
		UFunction* dirty = NewFunction("Dirty");
		UIntProperty* i = AddProperty<UIntProperty>(dirty, "I");
		SetCode(dirty, Let(Local(Ref(i)), Int(-1)) + Return(Nothing()));

		// Read(P): P lies where I lay; it is returned.
		auto reader = [&](const char* name, auto makeProperty, uint32_t flags) {
			UFunction* f = NewFunction(name);
			UProperty* property = makeProperty(f, flags);
			SetCode(f, Return(Local(Ref(property))));
			return f;
		};
		UFunction* readInt = reader("ReadInt", [&](UFunction* f, uint32_t flags) { return AddProperty<UIntProperty>(f, "P", flags); }, PropertyFlag::Parm | PropertyFlag::OptionalParm);
		UFunction* readFloat = reader("ReadFloat", [&](UFunction* f, uint32_t flags) { return AddProperty<UFloatProperty>(f, "P", flags); }, 0);
		UFunction* readBool = reader("ReadBool", [&](UFunction* f, uint32_t flags) { return AddProperty<UBoolProperty>(f, "P", flags); }, PropertyFlag::Parm | PropertyFlag::OptionalParm);
		UFunction* readObject = reader("ReadObject", [&](UFunction* f, uint32_t flags) { return AddProperty<UObjectProperty>(f, "P", flags); }, 0);

		UObject* object = NewObject("Runner");
		for (int round = 0; round < 2; round++)
		{
			CallWith(dirty, object, {});
			EXPECT_EQ(CallWith(readInt, object, {}).ToInt(), 0);
			CallWith(dirty, object, {});
			EXPECT_EQ(CallWith(readFloat, object, {}).ToFloat(), 0.0f);
			CallWith(dirty, object, {});
			EXPECT_FALSE(CallWith(readBool, object, {}).ToBool());
			CallWith(dirty, object, {});
			EXPECT_EQ(CallWith(readObject, object, {}).ToObject(), nullptr);
		}
		// An argument still reaches the parameter.
		EXPECT_EQ(CallWith(readInt, object, { ExpressionValue::FromInt(41) }).ToInt(), 41);
	}
}
