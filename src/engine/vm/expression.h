/*
 * Turns script bytecode into a tree of small typed nodes and sends each node to a visitor
 * operation that knows its exact class. A call through an Expression pointer reads Kind, casts to
 * the matching node class and picks the visitor overload for it; a call on a pointer of the exact
 * class goes to that overload directly. Neither path goes down into child nodes, so a visitor that
 * wants the whole tree must call Visit on the child pointers itself. A new node class needs a name
 * in the forward list, a visitor operation, a definition with its own number and a case in the
 * switch at the end.
 */
#pragma once

#include "core/array.h"
#include "core/namestring.h"
#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <string>

// The nodes hold these only by pointer, so their names are enough here; code that follows such a
// pointer must include the header that defines the class.
class UObject;
class UProperty;
class UClass;
class UFunction;
class UStruct;
// Named this early because Expression::Visit takes a pointer to it. Its definition has to wait
// until the node classes are named, since its operations take pointers to them.
class ExpressionVisitor;

// Parsed script code: one node class per kind of expression, 91 in all, with
// fixed kind numbers 0 to 90. The evaluator dispatches on Kind; the printer
// walks the classes through ExpressionVisitor. Nodes are made only by the
// bytecode reader, in the expression arena, and live until the program ends;
// an Expression* field points to another node and does not own it. Only the
// entry lists and the two string constants are owned storage; the argument
// list of a call that the reader made is a view of an arena block.
//
// Nodes carry no table of virtual functions: Kind alone tells the class. The
// fields of the base end three bytes short of its size, and a node class
// declares its byte and 16-bit fields first so that they fill those bytes:
// fresh memory is dear while packages load, and these nodes are smaller by
// a third or more.
// The largest extent a variable node keeps of its property.
inline constexpr uint64_t MaxKeptExtent = UINT16_MAX;

// The jump target of a node whose target statement was never looked up.
inline constexpr int32_t UnresolvedTarget = INT32_MIN;

// StatementIndex takes bytes 0 to 3 and Kind byte 4; the alignment of 4 rounds the size up to 8,
// which leaves bytes 5, 6 and 7. Where the ABI lets a derived class use the tail of its base, a
// uint8_t declared first lands at 5 and a uint16_t at 6. A virtual function here would add a table
// pointer to every node and undo that.
class Expression
{
public:
	// Calls the visitor's operation for the node's class, found by Kind.
	inline void Visit(ExpressionVisitor* visitor);

	// The position in its Bytecode's statement list of a top-level statement;
	// -1 for a nested node.
	int32_t StatementIndex = -1;
	// The node's class (0 to 90).
	uint8_t Kind = 0;

protected:
	// Each node class passes its own KindNumber, so Kind and the real class agree from
	// construction on. Kind stays a public, writable field: changing it later would make Visit
	// cast the node to a class it is not.
	explicit Expression(uint8_t kind) : Kind(kind) {}
	// Copying is protected so that a node cannot be copied as a bare Expression, which would keep
	// Kind but lose the fields that Kind promises. Node classes can still be copied as themselves,
	// and such a copy takes over StatementIndex too.
	Expression(const Expression&) = default;
	Expression& operator=(const Expression&) = default;
	// A node is destroyed as its own class (the arena's finaliser records
	// know it), never through a base pointer.
	~Expression() = default;
};

// A label of state code and the code offset it marks.
struct LabelEntry
{
	// NameString has no initialiser here, so a fresh entry starts with whatever its default
	// construction gives.
	NameString LabelName;
	// Signed and 32 bits wide, while the jump nodes keep 16-bit unsigned offsets. A jump offset of
	// 40000 compares correctly with 40000 here, as it is promoted to int first; copying the other
	// way would cut values above 65535.
	int32_t Offset = 0;
};

// A byte pair of the old function-arguments form (the first is never 0).
struct FunctionArgumentsEntry
{
	// Holds one byte's value in an int, so 0 to 255 for an entry that was read. The default 0
	// marks an entry not yet filled, as a read one has a nonzero First.
	int32_t First = 0;
	int32_t Second = 0;
};

// A member initialiser of a struct construction.
struct ConstructEntry
{
	// The two pointers form a pair: the member to set and the expression that gives its value.
	// Both are borrowed, so entries can be copied or dropped without freeing anything.
	UProperty* Property = nullptr;
	Expression* Value = nullptr;
};


// The visitor's operations need these names, and the node classes need the finished visitor
// because their inline Visit bodies call it. Naming the classes first, then defining the visitor,
// then the nodes, is what breaks that circle.
class LocalVariableExpression;
class InstanceVariableExpression;
class DefaultVariableExpression;
class ReturnExpression;
class SwitchExpression;
class JumpExpression;
class JumpIfNotExpression;
class StopExpression;
class AssertExpression;
class CaseExpression;
class NothingExpression;
class LabelTableExpression;
class GotoLabelExpression;
class EatStringExpression;
class LetExpression;
class DynArrayElementExpression;
class NewExpression;
class ClassContextExpression;
class MetaCastExpression;
class LetBoolExpression;
class Unknown0x15Expression;
class SelfExpression;
class SkipExpression;
class ContextExpression;
class ArrayElementExpression;
class IntConstExpression;
class FloatConstExpression;
class StringConstExpression;
class ObjectConstExpression;
class NameConstExpression;
class RotationConstExpression;
class VectorConstExpression;
class ByteConstExpression;
class IntZeroExpression;
class IntOneExpression;
class TrueExpression;
class FalseExpression;
class NativeParmExpression;
class NoObjectExpression;
class Unknown0x2bExpression;
class IntConstByteExpression;
class BoolVariableExpression;
class DynamicCastExpression;
class IteratorExpression;
class IteratorPopExpression;
class IteratorNextExpression;
class StructCmpEqExpression;
class StructCmpNeExpression;
class UnicodeStringConstExpression;
class StructMemberExpression;
class RotatorToVectorExpression;
class ByteToIntExpression;
class ByteToBoolExpression;
class ByteToFloatExpression;
class IntToByteExpression;
class IntToBoolExpression;
class IntToFloatExpression;
class BoolToByteExpression;
class BoolToIntExpression;
class BoolToFloatExpression;
class FloatToByteExpression;
class FloatToIntExpression;
class FloatToBoolExpression;
class Unknown0x46Expression;
class ObjectToBoolExpression;
class NameToBoolExpression;
class StringToByteExpression;
class StringToIntExpression;
class StringToBoolExpression;
class StringToFloatExpression;
class StringToVectorExpression;
class StringToRotatorExpression;
class VectorToBoolExpression;
class VectorToRotatorExpression;
class RotatorToBoolExpression;
class ByteToStringExpression;
class IntToStringExpression;
class BoolToStringExpression;
class FloatToStringExpression;
class ObjectToStringExpression;
class NameToStringExpression;
class VectorToStringExpression;
class RotatorToStringExpression;
class StringToNameExpression;
class DynArrayToIntExpression;
class VirtualFunctionExpression;
class FinalFunctionExpression;
class GlobalFunctionExpression;
class NativeFunctionExpression;
class FunctionArgumentsExpression;
class ConstructExpression;

// One operation per node class, from kind 90 down to kind 0.
class ExpressionVisitor
{
public:

	// The operations are overloads told apart only by parameter type, so the static type of the
	// pointer passed in decides which one runs. All are pure: a visitor that misses one stays
	// abstract and cannot be created, which makes the compiler point out each visitor to extend
	// when a node class is added. Their order sets the layout of the virtual table, so code using
	// this class has to be rebuilt together after a change.
	virtual void Visit(ConstructExpression* expr) = 0;
	virtual void Visit(FunctionArgumentsExpression* expr) = 0;
	virtual void Visit(NativeFunctionExpression* expr) = 0;
	virtual void Visit(GlobalFunctionExpression* expr) = 0;
	virtual void Visit(FinalFunctionExpression* expr) = 0;
	virtual void Visit(VirtualFunctionExpression* expr) = 0;
	virtual void Visit(DynArrayToIntExpression* expr) = 0;
	virtual void Visit(StringToNameExpression* expr) = 0;
	virtual void Visit(RotatorToStringExpression* expr) = 0;
	virtual void Visit(VectorToStringExpression* expr) = 0;
	virtual void Visit(NameToStringExpression* expr) = 0;
	virtual void Visit(ObjectToStringExpression* expr) = 0;
	virtual void Visit(FloatToStringExpression* expr) = 0;
	virtual void Visit(BoolToStringExpression* expr) = 0;
	virtual void Visit(IntToStringExpression* expr) = 0;
	virtual void Visit(ByteToStringExpression* expr) = 0;
	virtual void Visit(RotatorToBoolExpression* expr) = 0;
	virtual void Visit(VectorToRotatorExpression* expr) = 0;
	virtual void Visit(VectorToBoolExpression* expr) = 0;
	virtual void Visit(StringToRotatorExpression* expr) = 0;
	virtual void Visit(StringToVectorExpression* expr) = 0;
	virtual void Visit(StringToFloatExpression* expr) = 0;
	virtual void Visit(StringToBoolExpression* expr) = 0;
	virtual void Visit(StringToIntExpression* expr) = 0;
	virtual void Visit(StringToByteExpression* expr) = 0;
	virtual void Visit(NameToBoolExpression* expr) = 0;
	virtual void Visit(ObjectToBoolExpression* expr) = 0;
	virtual void Visit(Unknown0x46Expression* expr) = 0;
	virtual void Visit(FloatToBoolExpression* expr) = 0;
	virtual void Visit(FloatToIntExpression* expr) = 0;
	virtual void Visit(FloatToByteExpression* expr) = 0;
	virtual void Visit(BoolToFloatExpression* expr) = 0;
	virtual void Visit(BoolToIntExpression* expr) = 0;
	virtual void Visit(BoolToByteExpression* expr) = 0;
	virtual void Visit(IntToFloatExpression* expr) = 0;
	virtual void Visit(IntToBoolExpression* expr) = 0;
	virtual void Visit(IntToByteExpression* expr) = 0;
	virtual void Visit(ByteToFloatExpression* expr) = 0;
	virtual void Visit(ByteToBoolExpression* expr) = 0;
	virtual void Visit(ByteToIntExpression* expr) = 0;
	virtual void Visit(RotatorToVectorExpression* expr) = 0;
	virtual void Visit(StructMemberExpression* expr) = 0;
	virtual void Visit(UnicodeStringConstExpression* expr) = 0;
	virtual void Visit(StructCmpNeExpression* expr) = 0;
	virtual void Visit(StructCmpEqExpression* expr) = 0;
	virtual void Visit(IteratorNextExpression* expr) = 0;
	virtual void Visit(IteratorPopExpression* expr) = 0;
	virtual void Visit(IteratorExpression* expr) = 0;
	virtual void Visit(DynamicCastExpression* expr) = 0;
	virtual void Visit(BoolVariableExpression* expr) = 0;
	virtual void Visit(IntConstByteExpression* expr) = 0;
	virtual void Visit(Unknown0x2bExpression* expr) = 0;
	virtual void Visit(NoObjectExpression* expr) = 0;
	virtual void Visit(NativeParmExpression* expr) = 0;
	virtual void Visit(FalseExpression* expr) = 0;
	virtual void Visit(TrueExpression* expr) = 0;
	virtual void Visit(IntOneExpression* expr) = 0;
	virtual void Visit(IntZeroExpression* expr) = 0;
	virtual void Visit(ByteConstExpression* expr) = 0;
	virtual void Visit(VectorConstExpression* expr) = 0;
	virtual void Visit(RotationConstExpression* expr) = 0;
	virtual void Visit(NameConstExpression* expr) = 0;
	virtual void Visit(ObjectConstExpression* expr) = 0;
	virtual void Visit(StringConstExpression* expr) = 0;
	virtual void Visit(FloatConstExpression* expr) = 0;
	virtual void Visit(IntConstExpression* expr) = 0;
	virtual void Visit(ArrayElementExpression* expr) = 0;
	virtual void Visit(ContextExpression* expr) = 0;
	virtual void Visit(SkipExpression* expr) = 0;
	virtual void Visit(SelfExpression* expr) = 0;
	virtual void Visit(Unknown0x15Expression* expr) = 0;
	virtual void Visit(LetBoolExpression* expr) = 0;
	virtual void Visit(MetaCastExpression* expr) = 0;
	virtual void Visit(ClassContextExpression* expr) = 0;
	virtual void Visit(NewExpression* expr) = 0;
	virtual void Visit(DynArrayElementExpression* expr) = 0;
	virtual void Visit(LetExpression* expr) = 0;
	virtual void Visit(EatStringExpression* expr) = 0;
	virtual void Visit(GotoLabelExpression* expr) = 0;
	virtual void Visit(LabelTableExpression* expr) = 0;
	virtual void Visit(NothingExpression* expr) = 0;
	virtual void Visit(CaseExpression* expr) = 0;
	virtual void Visit(AssertExpression* expr) = 0;
	virtual void Visit(StopExpression* expr) = 0;
	virtual void Visit(JumpIfNotExpression* expr) = 0;
	virtual void Visit(JumpExpression* expr) = 0;
	virtual void Visit(SwitchExpression* expr) = 0;
	virtual void Visit(ReturnExpression* expr) = 0;
	virtual void Visit(DefaultVariableExpression* expr) = 0;
	virtual void Visit(InstanceVariableExpression* expr) = 0;
	virtual void Visit(LocalVariableExpression* expr) = 0;

protected:
	// Protected and not virtual: a visitor cannot be deleted through an ExpressionVisitor pointer,
	// so whoever creates one destroys it as its own class. Visit only borrows the visitor for the
	// length of the call.
	~ExpressionVisitor() = default;
};

// With the packing described at Expression, PropertyValueType sits at byte 5, PropertyExtent at 6,
// and the two pointers at 8 and 16, giving 24 bytes on a 64-bit platform. Declaring a pointer
// first would push the small fields behind the pointers and grow the node to 32.
class LocalVariableExpression final : public Expression
{
public:
	// A static constant takes no room in the node and can serve as a case label. The number has to
	// be unique among the node classes, or the switch in Expression::Visit stops compiling.
	static constexpr uint8_t KindNumber = 0;
	LocalVariableExpression() : Expression(KindNumber) {}
	// Hides Expression::Visit for callers that hold the exact class. Since the type of this is
	// already known, the right overload is chosen at compile time and Kind is not read. The other
	// node classes repeat this same line because each needs its own type for this.
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// What the machine found of Property on the first run (the value type of
	// its variables and the bytes its elements cover), kept for the property
	// it was found for. An extent past MaxKeptExtent is not kept (and
	// LaidOutProperty stays null): such a variable is looked at every time.
	uint8_t PropertyValueType = 0;
	// Sixteen bits are why large extents are turned away: 65535 still fits, while 65536 would be
	// stored as 0 and pass for an empty variable.
	uint16_t PropertyExtent = 0;
	// Borrowed. Pointing it at another property needs no clearing of the kept values, because
	// LaidOutProperty then no longer equals it.
	UProperty* Property = nullptr;
	// The key to the two kept values: they mean something only while this equals Property. Null,
	// the starting state, matches no property that has been set, so the zeros in the other fields
	// are not taken for a real finding. It should be written together with them.
	UProperty* LaidOutProperty = nullptr;
};

// Has the same fields as LocalVariableExpression but is an unrelated type with its own kind. Code
// that serves both must check Kind and cast to the right one, or be a template over the node
// class; neither can be cast to the other.
class InstanceVariableExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 1;
	InstanceVariableExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// What the machine found of Property on the first run (the value type of
	// its variables and the bytes its elements cover), kept for the property
	// it was found for. An extent past MaxKeptExtent is not kept (and
	// LaidOutProperty stays null): such a variable is looked at every time.
	uint8_t PropertyValueType = 0;
	// Must be tested against MaxKeptExtent before it is stored, since an assignment to 16 bits
	// cuts the upper bits without a word.
	uint16_t PropertyExtent = 0;
	UProperty* Property = nullptr;
	// Compare with Property before using PropertyValueType or PropertyExtent, as in
	// LocalVariableExpression.
	UProperty* LaidOutProperty = nullptr;
};

// Unlike the local and instance variable nodes, it has no fields for the value type and extent, so
// these have to be taken from Property each time they are needed.
class DefaultVariableExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 2;
	DefaultVariableExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UProperty* Property = nullptr;
};

class ReturnExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 3;
	ReturnExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Null in a fresh node. Calling Visit through a null pointer is undefined, because it reads
	// Kind first, so code that may meet an unfilled child has to test for it.
	Expression* Value = nullptr;
};

// Holds only the value being switched on and no list of its cases. Each case is a CaseExpression,
// a separate node with a code offset of its own, so the two are not linked by pointers.
class SwitchExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 4;
	SwitchExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// One byte, so sizes up to 255 fit. It is declared before the pointer to use a spare byte of
	// the base, which keeps the node at 16 bytes on a 64-bit platform with that packing.
	uint8_t ValueSize = 0;
	Expression* Value = nullptr;
};

// Keeps the target in two forms: the code offset and the statement index found from it. They have
// to be changed together, as nothing here recomputes the index when Offset is set.
class JumpExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 5;
	JumpExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// An offset into the code, not an index of statements. Being 16 bits, it reaches up to 65535.
	uint16_t Offset = 0;
	// The index of the statement at Offset, found once when the code is read
	// (-1 when none begins there); UnresolvedTarget for a node made otherwise.
	int32_t TargetStatement = UnresolvedTarget;
};

// Adds a condition to the two target fields of JumpExpression. TargetStatement has the same three
// states: 0 or more is an index, -1 means the lookup found no statement, and INT32_MIN means no
// lookup was made. A plain test for a negative value joins the last two, so code that wants to
// look the target up itself must compare with UnresolvedTarget.
class JumpIfNotExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 6;
	JumpIfNotExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	uint16_t Offset = 0;
	// As for JumpExpression.
	int32_t TargetStatement = UnresolvedTarget;
	// A nested node, so its StatementIndex is -1; only the jump itself can stand in the statement
	// list.
	Expression* Condition = nullptr;
};

// Has no fields, so Kind carries all its meaning and the node is no larger than the base, 8 bytes.
// The same is true of the other nodes without fields, such as NothingExpression and
// SelfExpression.
class StopExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 7;
	StopExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

class AssertExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 8;
	AssertExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Sixteen bits, so line numbers up to 65535 fit. It is placed before Condition to fill the
	// spare bytes of the base.
	uint16_t SourceLine = 0;
	Expression* Condition = nullptr;
};

// A node of its own rather than an entry in the SwitchExpression, so code that handles it has to
// get the switched value from elsewhere.
class CaseExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 9;
	CaseExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// A code offset like that of a jump, but without a resolved statement index beside it. Code
	// that wants the statement there has to look it up by offset.
	uint16_t NextOffset = 0;
	Expression* Value = nullptr;
};

// An explicit node for an absent expression. It can be visited like any other, which a null
// pointer cannot.
class NothingExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 10;
	NothingExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

class LabelTableExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 11;
	LabelTableExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Owned by the node, so its destructor has to run for the list to be released. The entries
	// give code offsets, not statement indices, so reaching a label still needs a lookup.
	Array<LabelEntry> Labels;
};

class GotoLabelExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 12;
	GotoLabelExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// An expression and not a stored name: the label is known only once this child has been
	// evaluated, so it cannot be matched against a LabelTableExpression when the code is read.
	Expression* Label = nullptr;
};

// Wraps one expression and records nothing else about it, so the kind alone sets this node apart
// from evaluating Value directly.
class EatStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 13;
	EatStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// LetBoolExpression has the same two fields under another kind. Code that treats assignments as a
// group must handle both kinds.
class LetExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 14;
	LetExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Target and Value have the same type, so the compiler does not notice when they are swapped;
	// assign them by name.
	Expression* Target = nullptr;
	Expression* Value = nullptr;
};

// Has the same fields as ArrayElementExpression, and only the kind tells the two apart. Code
// shared by both should take Index and Base as arguments, since the classes cannot be cast to each
// other.
class DynArrayElementExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 15;
	DynArrayElementExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Index is declared before Base. Both are plain Expression pointers, so code relying on the
	// order of the fields can swap them without an error.
	Expression* Index = nullptr;
	Expression* Base = nullptr;
};

// Four child pointers of one type follow the base, 40 bytes on a 64-bit platform. All start null,
// so a fresh node has no children until they are filled in.
class NewExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 16;
	NewExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* ParentExpr = nullptr;
	Expression* NameExpr = nullptr;
	Expression* FlagsExpr = nullptr;
	Expression* ClassExpr = nullptr;
};

// Same fields as ContextExpression, under a separate kind. A walk over the tree has to visit two
// children here, ObjectExpr and MemberExpr.
class ClassContextExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 17;
	ClassContextExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// The two operands fill the base's spare bytes exactly, at 5 and at 6 to 7, so the pointers
	// begin at 8. Swapping their order would put the 16-bit one at 6 and leave no room for the
	// byte before 8.
	uint8_t Operand8 = 0;
	uint16_t Operand16 = 0;
	Expression* ObjectExpr = nullptr;
	Expression* MemberExpr = nullptr;
};

// CastClass is a borrowed class object fixed when the node is filled, while Value is a child node.
// A visitor should call Visit on Value only, as CastClass is not an Expression.
class MetaCastExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 18;
	MetaCastExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UClass* CastClass = nullptr;
	Expression* Value = nullptr;
};

// A kind apart from LetExpression although the fields are equal, so the machine can tell a bool
// assignment from the others without looking at the target.
class LetBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 19;
	LetBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Target = nullptr;
	Expression* Value = nullptr;
};

// The number in the name is not the node's kind: 0x15 is 21, but KindNumber is 20, and kind 21
// belongs to SelfExpression. Kinds must be taken from KindNumber and never from the names.
class Unknown0x15Expression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 20;
	Unknown0x15Expression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class SelfExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 21;
	SelfExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// Operand16 belongs to this node and not to the nested expression; Value can be visited without
// it.
class SkipExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 22;
	SkipExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	uint16_t Operand16 = 0;
	Expression* Value = nullptr;
};

// Keeps the object and the member as two children. MemberExpr does not point back to this node, so
// a visitor that needs the object while it handles the member has to carry it along itself.
class ContextExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 23;
	ContextExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	uint8_t Operand8 = 0;
	uint16_t Operand16 = 0;
	Expression* ObjectExpr = nullptr;
	Expression* MemberExpr = nullptr;
};

// Kind 24, while DynArrayElementExpression is 15: the two element nodes are not neighbours, so a
// range test on Kind cannot catch both.
class ArrayElementExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 24;
	ArrayElementExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Index = nullptr;
	Expression* Base = nullptr;
};

// Value begins at byte 8, since the three spare bytes of the base cannot hold an int; the node
// takes 12 bytes.
class IntConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 25;
	IntConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Covers the full signed 32-bit range. The values 0 and 1 and single-byte values also have
	// smaller nodes of their own, so code looking for an integer constant has to consider
	// IntZeroExpression, IntOneExpression and IntConstByteExpression as well.
	int32_t Value = 0;
};

class FloatConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 26;
	FloatConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Printing it so that it reads back as the same float takes up to nine significant digits.
	float Value = 0.0f;
};

class StringConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 27;
	StringConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// The string may hold heap storage, so the node's destructor must run; giving back the node's
	// bytes alone would leak a long text. Its length is stored, so use size() if the text could
	// contain a zero character.
	std::string Value;
};

// Holds a pointer to an object, where null is the starting value. NoObjectExpression is the
// separate node that carries no pointer at all, so code looking for an object constant may have to
// handle both.
class ObjectConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 28;
	ObjectConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UObject* Value = nullptr;
};

class NameConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 29;
	NameConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	NameString Value;
};

// The type of Value is Rotator, although the class name says Rotation.
class RotationConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 30;
	RotationConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Has no initialiser here, unlike the number constants, so an unfilled node holds whatever
	// Rotator's default construction leaves.
	Rotator Value;
};

class VectorConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 31;
	VectorConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// As with Rotator above, the starting value is left to vec3's default construction.
	vec3 Value;
};

class ByteConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 32;
	ByteConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Lies in a spare byte of the base, so the node stays at 8 bytes. uint8_t is a character type
	// to C++ streams: writing 65 directly prints A, so convert it to int before printing.
	uint8_t Value = 0;
};

// The value is implied by the kind, so there is no Value field to read; a visitor supplies the 0
// itself.
class IntZeroExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 33;
	IntZeroExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// Like IntZeroExpression, saves the 4-byte constant by giving the value a kind of its own: 8 bytes
// rather than the 12 of IntConstExpression.
class IntOneExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 34;
	IntOneExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// True and false are two kinds and not one node with a flag, so the value is settled by which
// visitor operation is called.
class TrueExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 35;
	TrueExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

class FalseExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 36;
	FalseExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// Names a property but is declared apart from the variable nodes, with no child and no kept
// layout.
class NativeParmExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 37;
	NativeParmExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Typed as UObject, unlike the UProperty pointers in the other nodes, so code that needs a
	// property has to check and cast it first.
	UObject* Property = nullptr;
};

class NoObjectExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 38;
	NoObjectExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// As with Unknown0x15Expression, the name and kind differ: 0x2b is 43, while KindNumber is 39.
class Unknown0x2bExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 39;
	Unknown0x2bExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Sits beside Value and takes no extra room, as byte 5 of the base's tail is free.
	uint8_t Operand8 = 0;
	Expression* Value = nullptr;
};

// Stores its number in one byte, so it can hold 0 to 255; anything outside, such as -1 or 256,
// needs an IntConstExpression. It differs from ByteConstExpression by kind alone, and mixing up
// the two changes the type of the constant, not its number.
class IntConstByteExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 40;
	IntConstByteExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	uint8_t Value = 0;
};

// Holds no property itself, unlike the local and instance variable nodes; whatever identifies the
// variable is in the nested node, so code that needs the property has to look inside Value.
class BoolVariableExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 41;
	BoolVariableExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Same fields as MetaCastExpression, with its own kind. The class and the value are kept apart, so
// whether the cast succeeds is not known from the node and has to be found each time it runs.
class DynamicCastExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 42;
	DynamicCastExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UClass* CastClass = nullptr;
	Expression* Value = nullptr;
};

// The loop is not nested here: Value is the only child, and the body is not reachable from this
// node. IteratorNextExpression and IteratorPopExpression are separate nodes without any link back.
class IteratorExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 43;
	IteratorExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// A bare code offset, without the resolved index that the jump nodes keep beside theirs.
	uint16_t EndOffset = 0;
	Expression* Value = nullptr;
};

// Carries no data, so which iterator it refers to must follow from the machine's state when it
// runs.
class IteratorPopExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 44;
	IteratorPopExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// As with IteratorPopExpression, the iterator is not named in the node and nothing here points to
// the matching IteratorExpression.
class IteratorNextExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 45;
	IteratorNextExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }
};

// StructType is stored because neither child pointer tells which struct is being compared. The
// struct belongs to others and is not visited; only Left and Right are child nodes.
class StructCmpEqExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 46;
	StructCmpEqExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UStruct* StructType = nullptr;
	Expression* Left = nullptr;
	Expression* Right = nullptr;
};

// Repeats the fields of StructCmpEqExpression, so one helper that takes the type and both sides
// can serve both, with the result inverted for this kind.
class StructCmpNeExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 47;
	StructCmpNeExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	UStruct* StructType = nullptr;
	Expression* Left = nullptr;
	Expression* Right = nullptr;
};

// Kind 48, far from StringConstExpression at 27, and with another character type, so the two need
// separate handling wherever text constants are read.
class UnicodeStringConstExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 48;
	UnicodeStringConstExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Counts 16-bit units, not characters: in UTF-16 a character above U+FFFF takes two units and
	// makes size() 2. Like StringConstExpression, the node has to be destroyed properly to release
	// the text.
	std::u16string Value;
};

class StructMemberExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 49;
	StructMemberExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// Property names the member and Value the expression it is taken from. Nothing is kept of the
	// member's layout, so it has to be read from Property.
	UProperty* Property = nullptr;
	Expression* Value = nullptr;
};

// From here to DynArrayToIntExpression, kinds 50 to 84, the 35 classes have one shape: a single
// child called Value. They store neither source nor result type, so the kind alone says what is
// converted, and the child's type is not checked here. Equal layout does not make them
// interchangeable; each has to be cast to its own class.
class RotatorToVectorExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 50;
	RotatorToVectorExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Kinds 51 to 53 convert from byte, 54 to 56 from int, 57 to 59 from bool and 60 to 62 from float.
// Code that tests such ranges depends on these numbers staying as they are.
class ByteToIntExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 51;
	ByteToIntExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class ByteToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 52;
	ByteToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class ByteToFloatExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 53;
	ByteToFloatExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// A narrowing conversion: a plain C++ cast to uint8_t keeps the low eight bits, so 300 becomes 44.
// The node records nothing about such loss.
class IntToByteExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 54;
	IntToByteExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class IntToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 55;
	IntToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// A float holds 24 significant bits, so large integers may change: 16777217 becomes 16777216.
class IntToFloatExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 56;
	IntToFloatExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// The first of three conversions whose source is bool; what number a true value yields is decided
// by the evaluator and not stored here.
class BoolToByteExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 57;
	BoolToByteExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class BoolToIntExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 58;
	BoolToIntExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class BoolToFloatExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 59;
	BoolToFloatExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Drops both the fraction and the range. In C++ a direct cast from a float outside the target's
// range is undefined, so the code that carries this out cannot count on wrapping as it can for
// integers.
class FloatToByteExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 60;
	FloatToByteExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// The same limit applies here: 2.9f cast to int32_t gives 2, but 3e9f lies above 2147483647 and
// has no defined result.
class FloatToIntExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 61;
	FloatToIntExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class FloatToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 62;
	FloatToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Stands between the float and object conversions in number. 0x46 is 70, which is the kind of
// StringToVectorExpression, while this node's kind is 63.
class Unknown0x46Expression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 63;
	Unknown0x46Expression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Together with NameToBoolExpression it breaks the grouping by source: each of these two sources
// has just one conversion here, and their conversions to string come much later, at 79 and 80.
class ObjectToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 64;
	ObjectToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class NameToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 65;
	NameToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Kinds 66 to 71 convert from string, but StringToNameExpression, also from string, is 83. A range
// test for string sources that stops at 71 misses it.
class StringToByteExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 66;
	StringToByteExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class StringToIntExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 67;
	StringToIntExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class StringToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 68;
	StringToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class StringToFloatExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 69;
	StringToFloatExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class StringToVectorExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 70;
	StringToVectorExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// A string source can fail to describe a rotator; the node has no place for an error or a
// fallback, so that case is left to whoever evaluates it.
class StringToRotatorExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 71;
	StringToRotatorExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Vector sources have two neighbouring kinds, 72 and 73; VectorToStringExpression is 81.
class VectorToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 72;
	VectorToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class VectorToRotatorExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 73;
	VectorToRotatorExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Rotator sources are spread over three places: 50 to vector, 74 to bool and 82 to string.
class RotatorToBoolExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 74;
	RotatorToBoolExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Kinds 75 to 82 are the conversions with a string result, one for each of eight source types. The
// result is made when the node is evaluated; unlike StringConstExpression, the node owns no text.
class ByteToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 75;
	ByteToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class IntToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 76;
	IntToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class BoolToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 77;
	BoolToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class FloatToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 78;
	FloatToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class ObjectToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 79;
	ObjectToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class NameToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 80;
	NameToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class VectorToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 81;
	VectorToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

class RotatorToStringExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 82;
	RotatorToStringExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Follows the conversions to string in number but goes the other way, so a test for a string
// result has to end at 82.
class StringToNameExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 83;
	StringToNameExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// The last of the one-child conversions. The child stands for an array and not for a single value,
// so evaluating it like the other conversion sources cannot be assumed to work.
class DynArrayToIntExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 84;
	DynArrayToIntExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Expression* Value = nullptr;
};

// Refers to the function by name, so the function itself has to be found when the call is handled.
// FinalFunctionExpression holds the function and needs no such search.
class VirtualFunctionExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 85;
	VirtualFunctionExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	NameString FunctionName;
	// The list holds pointers to nodes in call order; the argument nodes are not owned. A walk
	// over the tree has to visit each of them, since Visit on the call does not.
	Array<Expression*> Args;
};

// With that packing, WordsRefusedAt lies at bytes 6 and 7 and CalledFunction starts at 8, so the
// note costs no room. Comparing it with the current stamp works only if that is cut to 16 bits
// too: a stamp of 65541 is kept as 5.
class FinalFunctionExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 86;
	FinalFunctionExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// The machine's note that the call cannot read its arguments as words
	// (the low bits of the call tables' stamp when it found so; 0 never).
	uint16_t WordsRefusedAt = 0;
	// Already settled, in contrast to the name in the virtual and global call nodes. It is
	// borrowed and is not a child node, so a visitor does not descend into the called function.
	UFunction* CalledFunction = nullptr;
	Array<Expression*> Args;
};

// Same fields as VirtualFunctionExpression. The separate kind is what tells the machine to search
// for the name in another way, so the two must not be folded into one.
class GlobalFunctionExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 87;
	GlobalFunctionExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	NameString FunctionName;
	Array<Expression*> Args;
};

class NativeFunctionExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 88;
	NativeFunctionExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// As for FinalFunctionExpression.
	uint16_t WordsRefusedAt = 0;
	// A number in place of a name or a function pointer. It takes 32 bits and does not fit the
	// base's spare bytes, so it follows WordsRefusedAt at byte 8.
	int32_t NativeIndex = 0;
	Array<Expression*> Args;
};

// Holds pairs of numbers and no child expressions, so a walk over the tree ends here. It is not
// the argument list of a call; the call nodes keep theirs in Args.
class FunctionArgumentsExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 89;
	FunctionArgumentsExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	Array<FunctionArgumentsEntry> Entries;
};

class ConstructExpression final : public Expression
{
public:
	static constexpr uint8_t KindNumber = 90;
	ConstructExpression() : Expression(KindNumber) {}
	void Visit(ExpressionVisitor* visitor) { visitor->Visit(this); }

	// The struct being built, borrowed. Each entry's Property names one of the members to set, and
	// members without an entry are not mentioned in the node.
	UStruct* StructType = nullptr;
	// The children are inside the entries, so a visitor has to loop over the list and visit each
	// Value; an empty list gives no children.
	Array<ConstructEntry> Entries;
};

// Defined down here because a static_cast from Expression to a node class needs the full
// definition of that class to know the relation. It is inline so that several source files can
// include the header without defining the function twice.
inline void Expression::Visit(ExpressionVisitor* visitor)
{
	// Using the KindNumber constants rather than bare numbers keeps cases and classes in step, and
	// two classes with one number become a duplicate label that the compiler rejects. For a node
	// with Kind 14 the LetExpression case is taken, the pointer is cast to LetExpression, and that
	// type selects the visitor's overload. The cast itself checks nothing: it relies on Kind
	// having been set by the node's own constructor.
	switch (Kind)
	{
	case LocalVariableExpression::KindNumber: visitor->Visit(static_cast<LocalVariableExpression*>(this)); return;
	case InstanceVariableExpression::KindNumber: visitor->Visit(static_cast<InstanceVariableExpression*>(this)); return;
	case DefaultVariableExpression::KindNumber: visitor->Visit(static_cast<DefaultVariableExpression*>(this)); return;
	case ReturnExpression::KindNumber: visitor->Visit(static_cast<ReturnExpression*>(this)); return;
	case SwitchExpression::KindNumber: visitor->Visit(static_cast<SwitchExpression*>(this)); return;
	case JumpExpression::KindNumber: visitor->Visit(static_cast<JumpExpression*>(this)); return;
	case JumpIfNotExpression::KindNumber: visitor->Visit(static_cast<JumpIfNotExpression*>(this)); return;
	case StopExpression::KindNumber: visitor->Visit(static_cast<StopExpression*>(this)); return;
	case AssertExpression::KindNumber: visitor->Visit(static_cast<AssertExpression*>(this)); return;
	case CaseExpression::KindNumber: visitor->Visit(static_cast<CaseExpression*>(this)); return;
	case NothingExpression::KindNumber: visitor->Visit(static_cast<NothingExpression*>(this)); return;
	case LabelTableExpression::KindNumber: visitor->Visit(static_cast<LabelTableExpression*>(this)); return;
	case GotoLabelExpression::KindNumber: visitor->Visit(static_cast<GotoLabelExpression*>(this)); return;
	case EatStringExpression::KindNumber: visitor->Visit(static_cast<EatStringExpression*>(this)); return;
	case LetExpression::KindNumber: visitor->Visit(static_cast<LetExpression*>(this)); return;
	case DynArrayElementExpression::KindNumber: visitor->Visit(static_cast<DynArrayElementExpression*>(this)); return;
	case NewExpression::KindNumber: visitor->Visit(static_cast<NewExpression*>(this)); return;
	case ClassContextExpression::KindNumber: visitor->Visit(static_cast<ClassContextExpression*>(this)); return;
	case MetaCastExpression::KindNumber: visitor->Visit(static_cast<MetaCastExpression*>(this)); return;
	case LetBoolExpression::KindNumber: visitor->Visit(static_cast<LetBoolExpression*>(this)); return;
	case Unknown0x15Expression::KindNumber: visitor->Visit(static_cast<Unknown0x15Expression*>(this)); return;
	case SelfExpression::KindNumber: visitor->Visit(static_cast<SelfExpression*>(this)); return;
	case SkipExpression::KindNumber: visitor->Visit(static_cast<SkipExpression*>(this)); return;
	case ContextExpression::KindNumber: visitor->Visit(static_cast<ContextExpression*>(this)); return;
	case ArrayElementExpression::KindNumber: visitor->Visit(static_cast<ArrayElementExpression*>(this)); return;
	case IntConstExpression::KindNumber: visitor->Visit(static_cast<IntConstExpression*>(this)); return;
	case FloatConstExpression::KindNumber: visitor->Visit(static_cast<FloatConstExpression*>(this)); return;
	case StringConstExpression::KindNumber: visitor->Visit(static_cast<StringConstExpression*>(this)); return;
	case ObjectConstExpression::KindNumber: visitor->Visit(static_cast<ObjectConstExpression*>(this)); return;
	case NameConstExpression::KindNumber: visitor->Visit(static_cast<NameConstExpression*>(this)); return;
	case RotationConstExpression::KindNumber: visitor->Visit(static_cast<RotationConstExpression*>(this)); return;
	case VectorConstExpression::KindNumber: visitor->Visit(static_cast<VectorConstExpression*>(this)); return;
	case ByteConstExpression::KindNumber: visitor->Visit(static_cast<ByteConstExpression*>(this)); return;
	case IntZeroExpression::KindNumber: visitor->Visit(static_cast<IntZeroExpression*>(this)); return;
	case IntOneExpression::KindNumber: visitor->Visit(static_cast<IntOneExpression*>(this)); return;
	case TrueExpression::KindNumber: visitor->Visit(static_cast<TrueExpression*>(this)); return;
	case FalseExpression::KindNumber: visitor->Visit(static_cast<FalseExpression*>(this)); return;
	case NativeParmExpression::KindNumber: visitor->Visit(static_cast<NativeParmExpression*>(this)); return;
	case NoObjectExpression::KindNumber: visitor->Visit(static_cast<NoObjectExpression*>(this)); return;
	case Unknown0x2bExpression::KindNumber: visitor->Visit(static_cast<Unknown0x2bExpression*>(this)); return;
	case IntConstByteExpression::KindNumber: visitor->Visit(static_cast<IntConstByteExpression*>(this)); return;
	case BoolVariableExpression::KindNumber: visitor->Visit(static_cast<BoolVariableExpression*>(this)); return;
	case DynamicCastExpression::KindNumber: visitor->Visit(static_cast<DynamicCastExpression*>(this)); return;
	case IteratorExpression::KindNumber: visitor->Visit(static_cast<IteratorExpression*>(this)); return;
	case IteratorPopExpression::KindNumber: visitor->Visit(static_cast<IteratorPopExpression*>(this)); return;
	case IteratorNextExpression::KindNumber: visitor->Visit(static_cast<IteratorNextExpression*>(this)); return;
	case StructCmpEqExpression::KindNumber: visitor->Visit(static_cast<StructCmpEqExpression*>(this)); return;
	case StructCmpNeExpression::KindNumber: visitor->Visit(static_cast<StructCmpNeExpression*>(this)); return;
	case UnicodeStringConstExpression::KindNumber: visitor->Visit(static_cast<UnicodeStringConstExpression*>(this)); return;
	case StructMemberExpression::KindNumber: visitor->Visit(static_cast<StructMemberExpression*>(this)); return;
	case RotatorToVectorExpression::KindNumber: visitor->Visit(static_cast<RotatorToVectorExpression*>(this)); return;
	case ByteToIntExpression::KindNumber: visitor->Visit(static_cast<ByteToIntExpression*>(this)); return;
	case ByteToBoolExpression::KindNumber: visitor->Visit(static_cast<ByteToBoolExpression*>(this)); return;
	case ByteToFloatExpression::KindNumber: visitor->Visit(static_cast<ByteToFloatExpression*>(this)); return;
	case IntToByteExpression::KindNumber: visitor->Visit(static_cast<IntToByteExpression*>(this)); return;
	case IntToBoolExpression::KindNumber: visitor->Visit(static_cast<IntToBoolExpression*>(this)); return;
	case IntToFloatExpression::KindNumber: visitor->Visit(static_cast<IntToFloatExpression*>(this)); return;
	case BoolToByteExpression::KindNumber: visitor->Visit(static_cast<BoolToByteExpression*>(this)); return;
	case BoolToIntExpression::KindNumber: visitor->Visit(static_cast<BoolToIntExpression*>(this)); return;
	case BoolToFloatExpression::KindNumber: visitor->Visit(static_cast<BoolToFloatExpression*>(this)); return;
	case FloatToByteExpression::KindNumber: visitor->Visit(static_cast<FloatToByteExpression*>(this)); return;
	case FloatToIntExpression::KindNumber: visitor->Visit(static_cast<FloatToIntExpression*>(this)); return;
	case FloatToBoolExpression::KindNumber: visitor->Visit(static_cast<FloatToBoolExpression*>(this)); return;
	case Unknown0x46Expression::KindNumber: visitor->Visit(static_cast<Unknown0x46Expression*>(this)); return;
	case ObjectToBoolExpression::KindNumber: visitor->Visit(static_cast<ObjectToBoolExpression*>(this)); return;
	case NameToBoolExpression::KindNumber: visitor->Visit(static_cast<NameToBoolExpression*>(this)); return;
	case StringToByteExpression::KindNumber: visitor->Visit(static_cast<StringToByteExpression*>(this)); return;
	case StringToIntExpression::KindNumber: visitor->Visit(static_cast<StringToIntExpression*>(this)); return;
	case StringToBoolExpression::KindNumber: visitor->Visit(static_cast<StringToBoolExpression*>(this)); return;
	case StringToFloatExpression::KindNumber: visitor->Visit(static_cast<StringToFloatExpression*>(this)); return;
	case StringToVectorExpression::KindNumber: visitor->Visit(static_cast<StringToVectorExpression*>(this)); return;
	case StringToRotatorExpression::KindNumber: visitor->Visit(static_cast<StringToRotatorExpression*>(this)); return;
	case VectorToBoolExpression::KindNumber: visitor->Visit(static_cast<VectorToBoolExpression*>(this)); return;
	case VectorToRotatorExpression::KindNumber: visitor->Visit(static_cast<VectorToRotatorExpression*>(this)); return;
	case RotatorToBoolExpression::KindNumber: visitor->Visit(static_cast<RotatorToBoolExpression*>(this)); return;
	case ByteToStringExpression::KindNumber: visitor->Visit(static_cast<ByteToStringExpression*>(this)); return;
	case IntToStringExpression::KindNumber: visitor->Visit(static_cast<IntToStringExpression*>(this)); return;
	case BoolToStringExpression::KindNumber: visitor->Visit(static_cast<BoolToStringExpression*>(this)); return;
	case FloatToStringExpression::KindNumber: visitor->Visit(static_cast<FloatToStringExpression*>(this)); return;
	case ObjectToStringExpression::KindNumber: visitor->Visit(static_cast<ObjectToStringExpression*>(this)); return;
	case NameToStringExpression::KindNumber: visitor->Visit(static_cast<NameToStringExpression*>(this)); return;
	case VectorToStringExpression::KindNumber: visitor->Visit(static_cast<VectorToStringExpression*>(this)); return;
	case RotatorToStringExpression::KindNumber: visitor->Visit(static_cast<RotatorToStringExpression*>(this)); return;
	case StringToNameExpression::KindNumber: visitor->Visit(static_cast<StringToNameExpression*>(this)); return;
	case DynArrayToIntExpression::KindNumber: visitor->Visit(static_cast<DynArrayToIntExpression*>(this)); return;
	case VirtualFunctionExpression::KindNumber: visitor->Visit(static_cast<VirtualFunctionExpression*>(this)); return;
	case FinalFunctionExpression::KindNumber: visitor->Visit(static_cast<FinalFunctionExpression*>(this)); return;
	case GlobalFunctionExpression::KindNumber: visitor->Visit(static_cast<GlobalFunctionExpression*>(this)); return;
	case NativeFunctionExpression::KindNumber: visitor->Visit(static_cast<NativeFunctionExpression*>(this)); return;
	case FunctionArgumentsExpression::KindNumber: visitor->Visit(static_cast<FunctionArgumentsExpression*>(this)); return;
	case ConstructExpression::KindNumber: visitor->Visit(static_cast<ConstructExpression*>(this)); return;
	// Kinds 91 to 255 fit in the byte but belong to no class, so such a node is passed over
	// without a call or an error. A node class added without a case here ends up the same way when
	// visited through an Expression pointer, while a call on its own type still works.
	default: return;
	}
}
