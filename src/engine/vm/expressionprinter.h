/*
 * Declares the visitor that renders expression trees as text, together with its two static entry
 * points. Callers use Print with a sink of their own or ToString for a finished string; both end
 * in the Visit overload that the node selects by its own type. The sink is the only state, and
 * each nested node works with a copy of it, so a sink has to reach its result by reference or
 * pointer. The private helpers hold the text patterns that many node types share.
 */
#pragma once

#include "vm/expression.h"

#include <functional>
#include <string>

// Prints one tree of parsed script code as one line of source-like text for
// script call stacks: operators as calls of their native functions,
// conversions as named calls, control flow as short keywords. The text goes to
// a sink piece by piece; printing changes nothing and never fails on a tree
// (a null child prints "Null", a null object "(null)" or "null").
class PrintPrettyExpression final : public ExpressionVisitor
{
public:
	using SinkFunction = std::function<void(const std::string&)>;

	// The sink must hold a callable, since calling an empty std::function throws
	// std::bad_function_call. It is taken by value and moved, so a temporary lambda is not copied
	// here.
	explicit PrintPrettyExpression(SinkFunction sink) : Sink(std::move(sink)) {}

	// Creates a printer of its own for the call, so it needs no instance and can be entered again
	// from within a Visit. A null expression is allowed.
	static void Print(SinkFunction sink, Expression* expr);
	// The whole text of a tree.
	static std::string ToString(Expression* expr);

	// Each overload prints one node type and its operands, and does not change the node. Print
	// creates objects of this class, so every Visit that the base declares pure virtual must be
	// overridden here; a new pure one in ExpressionVisitor stops the build until a text is chosen
	// for it. The override keyword likewise rejects an overload whose parameter type has drifted
	// from the base.
	void Visit(ConstructExpression* expr) override;
	void Visit(FunctionArgumentsExpression* expr) override;
	void Visit(NativeFunctionExpression* expr) override;
	void Visit(GlobalFunctionExpression* expr) override;
	void Visit(FinalFunctionExpression* expr) override;
	void Visit(VirtualFunctionExpression* expr) override;
	void Visit(DynArrayToIntExpression* expr) override;
	void Visit(StringToNameExpression* expr) override;
	void Visit(RotatorToStringExpression* expr) override;
	void Visit(VectorToStringExpression* expr) override;
	void Visit(NameToStringExpression* expr) override;
	void Visit(ObjectToStringExpression* expr) override;
	void Visit(FloatToStringExpression* expr) override;
	void Visit(BoolToStringExpression* expr) override;
	void Visit(IntToStringExpression* expr) override;
	void Visit(ByteToStringExpression* expr) override;
	void Visit(RotatorToBoolExpression* expr) override;
	void Visit(VectorToRotatorExpression* expr) override;
	void Visit(VectorToBoolExpression* expr) override;
	void Visit(StringToRotatorExpression* expr) override;
	void Visit(StringToVectorExpression* expr) override;
	void Visit(StringToFloatExpression* expr) override;
	void Visit(StringToBoolExpression* expr) override;
	void Visit(StringToIntExpression* expr) override;
	void Visit(StringToByteExpression* expr) override;
	void Visit(NameToBoolExpression* expr) override;
	void Visit(ObjectToBoolExpression* expr) override;
	void Visit(Unknown0x46Expression* expr) override;
	void Visit(FloatToBoolExpression* expr) override;
	void Visit(FloatToIntExpression* expr) override;
	void Visit(FloatToByteExpression* expr) override;
	void Visit(BoolToFloatExpression* expr) override;
	void Visit(BoolToIntExpression* expr) override;
	void Visit(BoolToByteExpression* expr) override;
	void Visit(IntToFloatExpression* expr) override;
	void Visit(IntToBoolExpression* expr) override;
	void Visit(IntToByteExpression* expr) override;
	void Visit(ByteToFloatExpression* expr) override;
	void Visit(ByteToBoolExpression* expr) override;
	void Visit(ByteToIntExpression* expr) override;
	void Visit(RotatorToVectorExpression* expr) override;
	void Visit(StructMemberExpression* expr) override;
	void Visit(UnicodeStringConstExpression* expr) override;
	void Visit(StructCmpNeExpression* expr) override;
	void Visit(StructCmpEqExpression* expr) override;
	void Visit(IteratorNextExpression* expr) override;
	void Visit(IteratorPopExpression* expr) override;
	void Visit(IteratorExpression* expr) override;
	void Visit(DynamicCastExpression* expr) override;
	void Visit(BoolVariableExpression* expr) override;
	void Visit(IntConstByteExpression* expr) override;
	void Visit(Unknown0x2bExpression* expr) override;
	void Visit(NoObjectExpression* expr) override;
	void Visit(NativeParmExpression* expr) override;
	void Visit(FalseExpression* expr) override;
	void Visit(TrueExpression* expr) override;
	void Visit(IntOneExpression* expr) override;
	void Visit(IntZeroExpression* expr) override;
	void Visit(ByteConstExpression* expr) override;
	void Visit(VectorConstExpression* expr) override;
	void Visit(RotationConstExpression* expr) override;
	void Visit(NameConstExpression* expr) override;
	void Visit(ObjectConstExpression* expr) override;
	void Visit(StringConstExpression* expr) override;
	void Visit(FloatConstExpression* expr) override;
	void Visit(IntConstExpression* expr) override;
	void Visit(ArrayElementExpression* expr) override;
	void Visit(ContextExpression* expr) override;
	void Visit(SkipExpression* expr) override;
	void Visit(SelfExpression* expr) override;
	void Visit(Unknown0x15Expression* expr) override;
	void Visit(LetBoolExpression* expr) override;
	void Visit(MetaCastExpression* expr) override;
	void Visit(ClassContextExpression* expr) override;
	void Visit(NewExpression* expr) override;
	void Visit(DynArrayElementExpression* expr) override;
	void Visit(LetExpression* expr) override;
	void Visit(EatStringExpression* expr) override;
	void Visit(GotoLabelExpression* expr) override;
	void Visit(LabelTableExpression* expr) override;
	void Visit(NothingExpression* expr) override;
	void Visit(CaseExpression* expr) override;
	void Visit(AssertExpression* expr) override;
	void Visit(StopExpression* expr) override;
	void Visit(JumpIfNotExpression* expr) override;
	void Visit(JumpExpression* expr) override;
	void Visit(SwitchExpression* expr) override;
	void Visit(ReturnExpression* expr) override;
	void Visit(DefaultVariableExpression* expr) override;
	void Visit(InstanceVariableExpression* expr) override;
	void Visit(LocalVariableExpression* expr) override;

	// Receives the pieces in reading order. A piece may be a single bracket or a whole constant,
	// so a sink must not take one call for one expression.
	SinkFunction Sink;

private:
	// Goes through Print instead of calling the operand directly, which gives it the null handling
	// there. Sink is copied, not moved, because the calling Visit usually still has text to send
	// after the operand.
	void Child(Expression* expr) { Print(Sink, expr); }
	// The opening text includes its bracket, as in "skip(", and the method adds only the closing
	// one.
	void Conversion(const char* opening, Expression* value);
	// Prints brackets even around an empty list, so a call without arguments still reads as a
	// call.
	void ArgumentList(const Array<Expression*>& args);
};
