// A script call's parameters of plain kinds are written straight into the
// callee's locals: each must hold what storing the argument through a
// reference to the parameter gives, whatever the argument's own type.

#include "package/objectproperties.h"
#include "vm/scriptruntime.h"

#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;

namespace
{
	class Parameters : public ::testing::Test, public ScriptFixture
	{
	protected:
		Parameters()
		{
			InstallScriptRuntime();
			held[0] = AddProperty<UByteProperty>(cls, "HeldByte");
			held[1] = AddProperty<UIntProperty>(cls, "HeldInt");
			held[2] = AddProperty<UFloatProperty>(cls, "HeldFloat");
			held[3] = AddProperty<UObjectProperty>(cls, "HeldObject");
			held[4] = AddProperty<UBoolProperty>(cls, "HeldBool");

			// Keep(byte B, int I, float F, object O, bool Z): each parameter
			// copied to the instance variable of its kind.
			keep = NewFunction("Keep");
			UProperty* parms[5] = { AddProperty<UByteProperty>(keep, "B", PropertyFlag::Parm), AddProperty<UIntProperty>(keep, "I", PropertyFlag::Parm),
				AddProperty<UFloatProperty>(keep, "F", PropertyFlag::Parm), AddProperty<UObjectProperty>(keep, "O", PropertyFlag::Parm),
				AddProperty<UBoolProperty>(keep, "Z", PropertyFlag::Parm) };
			Program p;
			for (int i = 0; i < 5; i++)
				p.Statements.push_back(Let(Instance(Ref(held[i])), Local(Ref(parms[i]))));
			p.Statements.push_back(Return(Nothing()));
			SetCode(keep, p.Joined());
		}

		UProperty* held[5] = {};
		UFunction* keep = nullptr;
	};

	// Every argument of a row goes to each of the five parameters in turn; the
	// callee's copy must match the same argument stored through a reference.
	TEST_F(Parameters, PlainParametersHoldWhatAReferenceStoreGives)
	{
		UObject* runner = NewObject("Runner");
		UObject* expected = NewObject("Expected");
		UObject* target = NewObject("Target");
		int32_t variable = 77;
		UIntProperty* variableOwner = objtest::NewProperty<UIntProperty>("Variable", 0);

		std::vector<std::pair<std::string, ExpressionValue>> arguments;
		arguments.emplace_back("int 300", ExpressionValue::FromInt(300));
		arguments.emplace_back("int -1", ExpressionValue::FromInt(-1));
		arguments.emplace_back("byte 200", ExpressionValue::FromByte(200));
		arguments.emplace_back("float 2.75", ExpressionValue::FromFloat(2.75f));
		arguments.emplace_back("float -3.5", ExpressionValue::FromFloat(-3.5f));
		arguments.emplace_back("bool true", ExpressionValue::FromBool(true));
		arguments.emplace_back("object", ExpressionValue::FromObject(target));
		arguments.emplace_back("None", ExpressionValue());
		arguments.emplace_back("int reference", ExpressionValue(ExpressionValue::ReferenceTo{}, &variable, variableOwner, ExpressionValueType::Int, 1));

		int compared = 0;
		int refused = 0;
		for (auto& [label, argument] : arguments)
		{
			for (int parm = 0; parm < 5; parm++)
			{
				SCOPED_TRACE(label + " as parameter " + std::to_string(parm));
				std::memset(runner->PropertyData.Data, 0, size_t(runner->PropertyData.Size));
				std::memset(expected->PropertyData.Data, 0, size_t(expected->PropertyData.Size));

				bool storeThrew = false;
				try
				{
					ExpressionValue::PropertyRef(expected->PropertyData.Data, held[parm]).Store(argument);
				}
				catch (const std::exception&)
				{
					storeThrew = true;
				}

				ExpressionValue args[5];
				args[parm] = argument;
				if (storeThrew)
				{
					EXPECT_ANY_THROW(Frame::Call(keep, runner, args, 5));
					refused++;
					continue;
				}
				Frame::Call(keep, runner, args, 5);
				EXPECT_EQ(ValueIn<uint8_t>(runner, held[0]), ValueIn<uint8_t>(expected, held[0]));
				EXPECT_EQ(ValueIn<int32_t>(runner, held[1]), ValueIn<int32_t>(expected, held[1]));
				EXPECT_EQ(ValueIn<float>(runner, held[2]), ValueIn<float>(expected, held[2]));
				EXPECT_EQ(ValueIn<UObject*>(runner, held[3]), ValueIn<UObject*>(expected, held[3]));
				EXPECT_EQ(ValueIn<uint32_t>(runner, held[4]) & 1, ValueIn<uint32_t>(expected, held[4]) & 1);
				compared++;
			}
		}
		// Every pair was checked, most of them by value (an object is no
		// number, nor a number an object).
		EXPECT_EQ(compared + refused, int(arguments.size()) * 5);
		EXPECT_GE(compared, 25);
		// The reference argument is read, not written.
		EXPECT_EQ(variable, 77);
	}
}
