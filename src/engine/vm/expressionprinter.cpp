/*
 * Turns a tree of script expressions into text by a recursive walk. Print starts a printer for a
 * node, the node calls back the Visit overload for its own type, and that overload sends literal
 * pieces to Sink and hands its operands to Child, which enters Print again. The pieces reach the
 * sink strictly from left to right, so each Visit must emit and descend in reading order. Nodes
 * with a single operand share Conversion and the calls share ArgumentList, so brackets and commas
 * come out alike everywhere. A missing operand is caught in Print, which is why the Visit methods
 * pass operands on without checking them.
 */
#include "vm/expressionprinter.h"

#include "core/numbertext.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/uproperty.h"
#include "vm/nativefunctions.h"

namespace
{
	// The name of an object as first entered in the name table; "(null)" for
	// none.
	std::string NameOf(const UObject* object)
	{
		// Visit methods for variables, struct members and final calls pass their pointers here
		// unchecked, so the null test must stay: a default variable without a property prints
		// "default.(null)".
		return object ? object->Name.ToString() : std::string("(null)");
	}
}

// Every node, nested ones included, gets a printer of its own. The null test sits here rather than
// in the Visit methods because a null node cannot dispatch; it covers the root and all operands
// that come through Child.
void PrintPrettyExpression::Print(SinkFunction sink, Expression* expr)
{
	// The sink was taken by value and is moved on, so only the copy made by the caller, for
	// instance in Child, costs anything.
	PrintPrettyExpression printer(std::move(sink));
	if (expr)
		expr->Visit(&printer);
	else
		printer.Sink("Null");
}

// Collects the pieces in one string. A null tree gives "Null", not an empty string.
std::string PrintPrettyExpression::ToString(Expression* expr)
{
	// The lambda holds this string by reference. That matters because Child copies the sink for
	// each nested node: all copies still append to the same text, while a sink keeping its state
	// by value would lose what the nested copies gathered.
	std::string text;
	Print([&](const std::string& piece) { text += piece; }, expr);
	return text;
}

// The opening text must bring its own bracket, as only the closing one is added here. That lets
// callers put more in front of the operand: "unknown(0x46, " with an operand printed as 1 gives
// "unknown(0x46, 1)".
void PrintPrettyExpression::Conversion(const char* opening, Expression* value)
{
	Sink(opening);
	Child(value);
	Sink(")");
}

// Prints the bracketed list that follows a function name. No arguments give "()", and a null
// argument still takes its place, as in "(1, Null)", so positions stay readable.
void PrintPrettyExpression::ArgumentList(const Array<Expression*>& args)
{
	Sink("(");
	for (uint64_t i = 0; i < args.Count; i++)
	{
		// The separator goes before each argument but the first, so none trails the last one.
		if (i > 0)
			Sink(", ");
		Child(args[i]);
	}
	Sink(")");
}

// Prints the struct name and its entries, such as "construct Size(Width: 1, Height: 2)". The type
// may be null, which gives "construct (null)(".
void PrintPrettyExpression::Visit(ConstructExpression* expr)
{
	Sink("construct " + NameOf(expr->StructType) + "(");
	for (uint64_t i = 0; i < expr->Entries.Count; i++)
	{
		if (i > 0)
			Sink(", ");
		const ConstructEntry& entry = expr->Entries[i];
		// An entry that names no property prints as its bare value, without a label.
		if (entry.Property)
			Sink(entry.Property->Name.ToString() + ": ");
		Child(entry.Value);
	}
	Sink(")");
}

void PrintPrettyExpression::Visit(FunctionArgumentsExpression*) { Sink("function arguments"); }

// The node holds only a table index, so the name has to be looked up. Operators take the same path
// and therefore read as calls, name first and operands in brackets.
void PrintPrettyExpression::Visit(NativeFunctionExpression* expr)
{
	const Array<UFunction*>& table = NativeFunctions::FunctionTable();
	UFunction* function = nullptr;
	// The sign is tested before the cast: a negative index turned into uint64_t would become a
	// huge number, and the later message would no longer follow from a plain range check. With a
	// table of 500 entries, 499 is looked up, while -1 and 500 leave the function null.
	if (expr->NativeIndex >= 0 && uint64_t(expr->NativeIndex) < table.Count)
		function = table[uint64_t(expr->NativeIndex)];
	// An index out of range and an empty table slot end the same way. Index 700 without a function
	// prints "UnknownNative700" and then its arguments, so the call stays traceable.
	if (function)
		Sink(function->Name.ToString());
	else
		Sink("UnknownNative" + std::to_string(expr->NativeIndex));
	ArgumentList(expr->Args);
}

// The node carries a name rather than a function object, so nothing is resolved here and the text
// does not tell which implementation would run.
void PrintPrettyExpression::Visit(GlobalFunctionExpression* expr)
{
	Sink(expr->FunctionName.ToString());
	ArgumentList(expr->Args);
}

// Here the node points at the function itself, so the name comes from that object and a null
// pointer prints "(null)" before the arguments.
void PrintPrettyExpression::Visit(FinalFunctionExpression* expr)
{
	Sink(NameOf(expr->CalledFunction));
	ArgumentList(expr->Args);
}

void PrintPrettyExpression::Visit(VirtualFunctionExpression* expr)
{
	Sink(expr->FunctionName.ToString());
	ArgumentList(expr->Args);
}

void PrintPrettyExpression::Visit(DynArrayToIntExpression* expr) { Conversion("dynarrayToInt(", expr->Value); }
void PrintPrettyExpression::Visit(StringToNameExpression* expr) { Conversion("stringToName(", expr->Value); }
void PrintPrettyExpression::Visit(RotatorToStringExpression* expr) { Conversion("rotatorToString(", expr->Value); }
void PrintPrettyExpression::Visit(VectorToStringExpression* expr) { Conversion("vectorToString(", expr->Value); }
void PrintPrettyExpression::Visit(NameToStringExpression* expr) { Conversion("nameToString(", expr->Value); }
void PrintPrettyExpression::Visit(ObjectToStringExpression* expr) { Conversion("objectToString(", expr->Value); }
void PrintPrettyExpression::Visit(FloatToStringExpression* expr) { Conversion("floatToString(", expr->Value); }
void PrintPrettyExpression::Visit(BoolToStringExpression* expr) { Conversion("boolToString(", expr->Value); }
void PrintPrettyExpression::Visit(IntToStringExpression* expr) { Conversion("intToString(", expr->Value); }
void PrintPrettyExpression::Visit(ByteToStringExpression* expr) { Conversion("byteToString(", expr->Value); }
void PrintPrettyExpression::Visit(RotatorToBoolExpression* expr) { Conversion("rotatorToBool(", expr->Value); }
void PrintPrettyExpression::Visit(VectorToRotatorExpression* expr) { Conversion("vectorToRotator(", expr->Value); }
void PrintPrettyExpression::Visit(VectorToBoolExpression* expr) { Conversion("vectorToBool(", expr->Value); }
void PrintPrettyExpression::Visit(StringToRotatorExpression* expr) { Conversion("stringToRotator(", expr->Value); }
void PrintPrettyExpression::Visit(StringToVectorExpression* expr) { Conversion("stringToVector(", expr->Value); }
void PrintPrettyExpression::Visit(StringToFloatExpression* expr) { Conversion("stringToFloat(", expr->Value); }
void PrintPrettyExpression::Visit(StringToBoolExpression* expr) { Conversion("stringToBool(", expr->Value); }
void PrintPrettyExpression::Visit(StringToIntExpression* expr) { Conversion("stringToInt(", expr->Value); }
void PrintPrettyExpression::Visit(StringToByteExpression* expr) { Conversion("stringToByte(", expr->Value); }
void PrintPrettyExpression::Visit(NameToBoolExpression* expr) { Conversion("nameToBool(", expr->Value); }
void PrintPrettyExpression::Visit(ObjectToBoolExpression* expr) { Conversion("objectToBool(", expr->Value); }
void PrintPrettyExpression::Visit(Unknown0x46Expression* expr) { Conversion("unknown(0x46, ", expr->Value); }
void PrintPrettyExpression::Visit(FloatToBoolExpression* expr) { Conversion("floatToBool(", expr->Value); }
void PrintPrettyExpression::Visit(FloatToIntExpression* expr) { Conversion("floatToInt(", expr->Value); }
void PrintPrettyExpression::Visit(FloatToByteExpression* expr) { Conversion("floatToByte(", expr->Value); }
void PrintPrettyExpression::Visit(BoolToFloatExpression* expr) { Conversion("boolToFloat(", expr->Value); }
void PrintPrettyExpression::Visit(BoolToIntExpression* expr) { Conversion("boolToInt(", expr->Value); }
void PrintPrettyExpression::Visit(BoolToByteExpression* expr) { Conversion("boolToByte(", expr->Value); }
void PrintPrettyExpression::Visit(IntToFloatExpression* expr) { Conversion("intToFloat(", expr->Value); }
void PrintPrettyExpression::Visit(IntToBoolExpression* expr) { Conversion("intToBool(", expr->Value); }
void PrintPrettyExpression::Visit(IntToByteExpression* expr) { Conversion("intToByte(", expr->Value); }
void PrintPrettyExpression::Visit(ByteToFloatExpression* expr) { Conversion("byteToFloat(", expr->Value); }
void PrintPrettyExpression::Visit(ByteToBoolExpression* expr) { Conversion("byteToBool(", expr->Value); }
void PrintPrettyExpression::Visit(ByteToIntExpression* expr) { Conversion("byteToInt(", expr->Value); }
void PrintPrettyExpression::Visit(RotatorToVectorExpression* expr) { Conversion("rotatorToVector(", expr->Value); }

// The struct comes first and the member after the dot, so nested members read outwards to inwards,
// as in "Outer.Inner.X".
void PrintPrettyExpression::Visit(StructMemberExpression* expr)
{
	Child(expr->Value);
	Sink("." + NameOf(expr->Property));
}

void PrintPrettyExpression::Visit(UnicodeStringConstExpression*) { Sink("unicode string"); }

void PrintPrettyExpression::Visit(StructCmpNeExpression* expr)
{
	Child(expr->Left);
	Sink(" != ");
	Child(expr->Right);
}

void PrintPrettyExpression::Visit(StructCmpEqExpression* expr)
{
	Child(expr->Left);
	Sink(" == ");
	Child(expr->Right);
}

void PrintPrettyExpression::Visit(IteratorNextExpression*) { Sink("iterator next"); }
void PrintPrettyExpression::Visit(IteratorPopExpression*) { Sink("iterator pop"); }
void PrintPrettyExpression::Visit(IteratorExpression* expr) { Conversion("iterator(", expr->Value); }
void PrintPrettyExpression::Visit(DynamicCastExpression* expr) { Conversion("dynamic cast(", expr->Value); }
// A wrapper that leaves no trace in the text: only the inner variable is printed.
void PrintPrettyExpression::Visit(BoolVariableExpression* expr) { Child(expr->Value); }
void PrintPrettyExpression::Visit(IntConstByteExpression* expr) { Sink(std::to_string(expr->Value)); }
void PrintPrettyExpression::Visit(Unknown0x2bExpression* expr) { Conversion("unknown(0x2b, ", expr->Value); }
void PrintPrettyExpression::Visit(NoObjectExpression*) { Sink("null"); }

void PrintPrettyExpression::Visit(NativeParmExpression* expr) { Sink(NameOf(expr->Property)); }
void PrintPrettyExpression::Visit(FalseExpression*) { Sink("false"); }
void PrintPrettyExpression::Visit(TrueExpression*) { Sink("true"); }
void PrintPrettyExpression::Visit(IntOneExpression*) { Sink("1"); }
void PrintPrettyExpression::Visit(IntZeroExpression*) { Sink("0"); }
// std::to_string gives decimal digits even for a narrow integer type, so a value of 65 prints as
// "65" and not as a character.
void PrintPrettyExpression::Visit(ByteConstExpression* expr) { Sink(std::to_string(expr->Value)); }

void PrintPrettyExpression::Visit(VectorConstExpression* expr)
{
	Sink("{ " + FixedText(expr->Value.x) + ", " + FixedText(expr->Value.y) + ", " + FixedText(expr->Value.z) + " }");
}

void PrintPrettyExpression::Visit(RotationConstExpression* expr)
{
	// Pitch, yaw, roll is the fixed order, and no labels are printed, so a reader has to know it.
	Sink("{ " + std::to_string(expr->Value.Pitch) + ", " + std::to_string(expr->Value.Yaw) + ", " + std::to_string(expr->Value.Roll) + " }");
}

void PrintPrettyExpression::Visit(NameConstExpression* expr) { Sink(expr->Value.ToString()); }

void PrintPrettyExpression::Visit(ObjectConstExpression* expr)
{
	// Tested here because the object is dereferenced below for both its name and its class. The
	// text "null" matches the one for NoObjectExpression.
	if (!expr->Value)
	{
		Sink("null");
		return;
	}
	Sink("{ name=\"" + expr->Value->Name.ToString() + "\", class=" + expr->Value->GetClassName().ToString() + " }");
}

// The text goes out verbatim between the quotes, with no escaping of characters inside it.
void PrintPrettyExpression::Visit(StringConstExpression* expr) { Sink("\"" + expr->Value + "\""); }
void PrintPrettyExpression::Visit(FloatConstExpression* expr) { Sink(FixedText(expr->Value)); }
// The cast makes the output unsigned: a constant of -1 prints as 4294967295.
void PrintPrettyExpression::Visit(IntConstExpression* expr) { Sink(std::to_string(uint32_t(expr->Value))); }

// Base and index are full expressions of their own, so an index may itself print as a call or
// another element, as in "Items[Slots[0]]".
void PrintPrettyExpression::Visit(ArrayElementExpression* expr)
{
	Child(expr->Base);
	Sink("[");
	Child(expr->Index);
	Sink("]");
}

// Both sides are expressions, unlike StructMemberExpression, where the right side is a property
// name. A chain such as "this.Owner.Health" comes from contexts nested in one another.
void PrintPrettyExpression::Visit(ContextExpression* expr)
{
	Child(expr->ObjectExpr);
	Sink(".");
	Child(expr->MemberExpr);
}

void PrintPrettyExpression::Visit(SkipExpression* expr) { Conversion("skip(", expr->Value); }
void PrintPrettyExpression::Visit(SelfExpression*) { Sink("this"); }
void PrintPrettyExpression::Visit(Unknown0x15Expression*) { Sink("unknown(0x15)"); }

void PrintPrettyExpression::Visit(LetBoolExpression* expr)
{
	Child(expr->Target);
	Sink(" = ");
	Child(expr->Value);
}

void PrintPrettyExpression::Visit(MetaCastExpression* expr) { Conversion("meta cast(", expr->Value); }

// The angle brackets enclose object and member together, which sets the result apart from an
// ordinary context: "class<X.Y>" against "X.Y".
void PrintPrettyExpression::Visit(ClassContextExpression* expr)
{
	Sink("class<");
	Child(expr->ObjectExpr);
	Sink(".");
	Child(expr->MemberExpr);
	Sink(">");
}

// All four operands are printed with their labels even when absent, so an omitted name shows as
// "name: Null" and the order stays fixed.
void PrintPrettyExpression::Visit(NewExpression* expr)
{
	Sink("new(parent: ");
	Child(expr->ParentExpr);
	Sink(", name: ");
	Child(expr->NameExpr);
	Sink(", flags: ");
	Child(expr->FlagsExpr);
	Sink(", class: ");
	Child(expr->ClassExpr);
	Sink(")");
}

void PrintPrettyExpression::Visit(DynArrayElementExpression* expr)
{
	Child(expr->Base);
	Sink("[");
	Child(expr->Index);
	Sink("]");
}

void PrintPrettyExpression::Visit(LetExpression* expr)
{
	Child(expr->Target);
	Sink(" = ");
	Child(expr->Value);
}

void PrintPrettyExpression::Visit(EatStringExpression* expr) { Conversion("eat string(", expr->Value); }

void PrintPrettyExpression::Visit(GotoLabelExpression* expr)
{
	Sink("goto ");
	Child(expr->Label);
}

void PrintPrettyExpression::Visit(LabelTableExpression*) { Sink("label table"); }
void PrintPrettyExpression::Visit(NothingExpression*) { Sink("nothing"); }

// A case node without a value prints "case Null:".
void PrintPrettyExpression::Visit(CaseExpression* expr)
{
	Sink("case ");
	Child(expr->Value);
	Sink(":");
}

void PrintPrettyExpression::Visit(AssertExpression* expr) { Conversion("assert(", expr->Condition); }
void PrintPrettyExpression::Visit(StopExpression*) { Sink("stop"); }
// The condition is printed as stored, not negated: the jump is taken when it fails, so the code
// that follows runs when it holds, which is what "if" says. The jump target is not printed.
void PrintPrettyExpression::Visit(JumpIfNotExpression* expr) { Conversion("if (", expr->Condition); }
void PrintPrettyExpression::Visit(JumpExpression*) { Sink("jump"); }
void PrintPrettyExpression::Visit(SwitchExpression* expr) { Conversion("switch (", expr->Value); }

void PrintPrettyExpression::Visit(ReturnExpression* expr)
{
	Sink("return");
	// This null test is needed in addition to the one in Print: without it a plain return would
	// read "return Null".
	if (expr->Value)
	{
		Sink(" ");
		Child(expr->Value);
	}
}

// The prefix tells a read of the default value from a read of the instance variable, which prints
// the same property name alone.
void PrintPrettyExpression::Visit(DefaultVariableExpression* expr) { Sink("default." + NameOf(expr->Property)); }
void PrintPrettyExpression::Visit(InstanceVariableExpression* expr) { Sink(NameOf(expr->Property)); }
void PrintPrettyExpression::Visit(LocalVariableExpression* expr) { Sink(NameOf(expr->Property)); }
