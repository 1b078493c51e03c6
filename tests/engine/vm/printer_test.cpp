// The one-line text of parsed script code that script call stacks show.

#include "vm/expression.h"
#include "vm/expressionarena.h"
#include "vm/expressionprinter.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "objectfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace objtest;

namespace
{
	// Nodes come from the one shared arena, so no test deletes them. A test fills in only the
	// fields its row is about; the rest keep what a new node starts with, and several rows print
	// just that.
	template<typename T>
	T* Node()
	{
		return ExpressionArena::Get().New<T>();
	}

	// Fits the node types whose Value is another expression. Passing one call's result to the next
	// builds nested nodes, as in intToFloat(byteToInt(Health)).
	template<typename T>
	T* WithValue(Expression* value)
	{
		T* node = Node<T>();
		node->Value = value;
		return node;
	}

	IntConstExpression* Int(int32_t value)
	{
		auto* node = Node<IntConstExpression>();
		node->Value = value;
		return node;
	}

	// Takes null as well, which prints as "Null".
	std::string Text(Expression* expr)
	{
		return Frame::GetDisassembly(expr);
	}

	class Printing : public ::testing::Test
	{
	protected:
		// The property has a name but no owner, offset or value, since the printer shows variables
		// by name and reads no object.
		UIntProperty* health = GC::New<UIntProperty>(NameString("Health"), nullptr, ObjectFlags(0));
	};

	// The expected texts pin the exact output. A missing property, member or struct type prints as
	// "(null)", a missing sub-expression as "Null", and script's own null object as "null"; the
	// three must stay distinct.
	TEST_F(Printing, EveryRowOfTheTable)
	{
		auto* local = Node<LocalVariableExpression>();
		local->Property = health;
		auto* defaultVar = Node<DefaultVariableExpression>();
		defaultVar->Property = health;
		// Property stays unset here, so the row shows that the "default." prefix is still written
		// before "(null)".
		auto* nullDefault = Node<DefaultVariableExpression>();
		auto* returnNothing = WithValue<ReturnExpression>(Node<NothingExpression>());
		auto* let = Node<LetExpression>();
		let->Target = local;
		let->Value = Int(3);
		auto* element = Node<ArrayElementExpression>();
		element->Base = local;
		element->Index = Node<IntOneExpression>();
		auto* fl = Node<FloatConstExpression>();
		fl->Value = 0.5f;
		auto* vector = Node<VectorConstExpression>();
		vector->Value = vec3(1.0f, -2.0f, 0.25f);
		auto* rotation = Node<RotationConstExpression>();
		rotation->Value = Rotator(0, -1, 2);
		auto* byte = Node<ByteConstExpression>();
		byte->Value = 255;
		auto* text = Node<StringConstExpression>();
		// The quotes and the line break inside the string come out as they are, without escapes,
		// so the printed text can itself span two lines.
		text->Value = "say \"hi\"\n";
		auto* noName = Node<NameConstExpression>();
		// This object has a name but no class and prints "class=None". An object constant without
		// any object is a separate row and prints "null".
		auto* classless = Node<ObjectConstExpression>();
		classless->Value = GC::New<UObject>(NameString("Rock"), nullptr, ObjectFlags(0));
		auto* context = Node<ContextExpression>();
		context->ObjectExpr = Node<SelfExpression>();
		context->MemberExpr = local;
		auto* classContext = Node<ClassContextExpression>();
		classContext->ObjectExpr = Node<NoObjectExpression>();
		classContext->MemberExpr = local;
		// Only the class expression is set. The other three operands stay null and print "Null",
		// while the NoObject node given as the class prints "null".
		auto* newObject = Node<NewExpression>();
		newObject->ClassExpr = Node<NoObjectExpression>();
		auto* nested = WithValue<IntToFloatExpression>(WithValue<ByteToIntExpression>(local));
		// No function is registered under 3000, so the index becomes part of the name. This
		// fixture does not clear the native tables, so the index must differ from the 3001 that
		// the next test registers.
		auto* unknownNative = Node<NativeFunctionExpression>();
		unknownNative->NativeIndex = 3000;
		unknownNative->Args.Add(Int(1));
		unknownNative->Args.Add(Node<TrueExpression>());
		auto* negativeNative = Node<NativeFunctionExpression>();
		negativeNative->NativeIndex = -5;
		auto* virtualCall = Node<VirtualFunctionExpression>();
		virtualCall->FunctionName = NameString("Touch");
		auto* finalCall = Node<FinalFunctionExpression>();
		finalCall->Args.Add(Node<IntZeroExpression>());
		auto* construct = Node<ConstructExpression>();
		construct->StructType = GC::New<UStruct>(NameString("Plane"), nullptr, ObjectFlags(0));
		// An entry with a property prints as "Health: 2"; one with a null property prints its
		// value alone, "3". The commas go between entries in both cases.
		auto* constructWith = Node<ConstructExpression>();
		constructWith->Entries.Add(ConstructEntry{ health, Int(2) });
		constructWith->Entries.Add(ConstructEntry{ nullptr, Int(3) });
		auto* member = Node<StructMemberExpression>();
		member->Value = local;
		// Right stays null, so the operator is still printed, followed by "Null".
		auto* cmp = Node<StructCmpNeExpression>();
		cmp->Left = local;
		auto* unknown2b = WithValue<Unknown0x2bExpression>(Int(4));
		// The call node is shared with a row of its own, as local is with many rows. Printing must
		// therefore leave the nodes unchanged.
		auto* iterator = WithValue<IteratorExpression>(virtualCall);

		const std::pair<Expression*, std::string> cases[] = {
			{ nullptr, "Null" },
			{ local, "Health" },
			{ Node<LocalVariableExpression>(), "(null)" },
			{ defaultVar, "default.Health" },
			{ nullDefault, "default.(null)" },
			{ Node<ReturnExpression>(), "return" },
			{ returnNothing, "return nothing" },
			{ WithValue<SwitchExpression>(local), "switch (Health)" },
			{ Node<JumpExpression>(), "jump" },
			{ Node<StopExpression>(), "stop" },
			{ Node<CaseExpression>(), "case Null:" },
			{ WithValue<CaseExpression>(Int(2)), "case 2:" },
			{ Node<LabelTableExpression>(), "label table" },
			{ let, "Health = 3" },
			{ element, "Health[1]" },
			{ newObject, "new(parent: Null, name: Null, flags: Null, class: null)" },
			{ classContext, "class<null.Health>" },
			{ context, "this.Health" },
			{ Node<Unknown0x15Expression>(), "unknown(0x15)" },
			{ unknown2b, "unknown(0x2b, 4)" },
			{ WithValue<Unknown0x46Expression>(Int(4)), "unknown(0x46, 4)" },
			{ Int(-1), "4294967295" },
			{ fl, "0.500000" },
			{ vector, "{ 1.000000, -2.000000, 0.250000 }" },
			{ rotation, "{ 0, -1, 2 }" },
			{ byte, "255" },
			{ text, "\"say \"hi\"\n\"" },
			{ noName, "None" },
			{ classless, "{ name=\"Rock\", class=None }" },
			{ Node<ObjectConstExpression>(), "null" },
			{ Node<UnicodeStringConstExpression>(), "unicode string" },
			{ nested, "intToFloat(byteToInt(Health))" },
			{ WithValue<DynArrayToIntExpression>(local), "dynarrayToInt(Health)" },
			{ unknownNative, "UnknownNative3000(1, true)" },
			{ negativeNative, "UnknownNative-5()" },
			{ virtualCall, "Touch()" },
			{ finalCall, "(null)(0)" },
			{ construct, "construct Plane()" },
			{ constructWith, "construct (null)(Health: 2, 3)" },
			{ member, "Health.(null)" },
			{ cmp, "Health != Null" },
			{ iterator, "iterator(Touch())" },
			{ Node<FunctionArgumentsExpression>(), "function arguments" },
		};
		// EXPECT_EQ lets the loop go on after a mismatch, so one run shows each row that differs.
		for (const auto& [expr, expected] : cases)
			EXPECT_EQ(Text(expr), expected);
	}

	// The node holds only an index; the printed name comes from the function registered under that
	// index.
	TEST_F(Printing, NativeCallsPrintTheNameOfTheLoadedFunction)
	{
		UFunction* add = GC::New<UFunction>(NameString("Add_IntInt"), nullptr, ObjectFlags(0));
		add->FunctionFlags = FunctionFlag::Native;
		add->NativeIndex = 3001;
		add->NativeOwner = GC::New<UStruct>(NameString("Object"), nullptr, ObjectFlags(0));
		NativeFunctions::RegisterFunctionByIndex(add);
		auto* call = Node<NativeFunctionExpression>();
		call->NativeIndex = 3001;
		call->Args.Add(Int(1));
		call->Args.Add(Int(2));
		EXPECT_EQ(Text(call), "Add_IntInt(1, 2)");
		// The same node with an index that has no function goes back to the made-up name and keeps
		// its arguments. The name must be looked up at each print and not remembered in the node.
		call->NativeIndex = 3002;
		EXPECT_EQ(Text(call), "UnknownNative3002(1, 2)");
	}

	// Value is left null, so the joined text ends in "Null".
	TEST_F(Printing, PiecesReachTheSinkInOrder)
	{
		auto* let = Node<LetExpression>();
		let->Target = Node<SelfExpression>();
		std::vector<std::string> pieces;
		PrintPrettyExpression::Print([&](const std::string& piece) { pieces.push_back(piece); }, let);
		std::string joined;
		for (const std::string& piece : pieces)
			joined += piece;
		EXPECT_EQ(joined, "this = Null");
		// The text arrives in more than one piece, so a sink has to append what it gets and cannot
		// take a single call for the whole line.
		EXPECT_GT(pieces.size(), 1u);
	}
}
