/*
 * Declares three abstract interfaces for walking declarations, statements and expressions, with
 * one pure virtual operation for each node class named above them. A caller hands its visitor to a
 * node's Accept, the node calls back the matching operation, and that operation decides whether to
 * go on to the node's children. Nothing here descends by itself, so an implementation passes
 * nested bodies on, as FunctionDebugInfoBuilder does for blocks and loops. The interfaces hold no
 * state; whatever a walk has to remember lives in the implementing class.
 */
#pragma once

// The three ways of walking a script syntax tree. A node's Accept calls the one
// operation of the visitor that belongs to its class, passing itself. Visitors
// are never deleted through these interfaces.

class AstStateDeclaration;
// The operations take pointers, so forward declarations are enough here; code that reads a node's
// members needs the full class definitions.
class AstMethodDeclaration;
class AstFieldDeclaration;
class AstConstantDeclaration;
class AstEnumValueDeclaration;
class AstEnumDeclaration;
class AstStructDeclaration;
class AstClassDeclaration;

class AstReturnStatement;
class AstGotoStatement;
class AstContinueStatement;
class AstBreakStatement;
class AstForeachStatement;
class AstForStatement;
class AstDoStatement;
class AstWhileStatement;
class AstSwitchStatement;
class AstIfStatement;
class AstExpressionStatement;
class AstEmptyStatement;
class AstBlockStatement;
class AstVariableDeclarationStatement;
class AstConstantDeclarationStatement;
class AstLabeledStatement;

class AstAssignmentExpression;
class AstConditionalOrExpression;
class AstConditionalAndExpression;
class AstLogicalXorXorExpression;
class AstLogicalXorExpression;
class AstLogicalOrExpression;
class AstLogicalAndExpression;
class AstCaseInsensitiveEqualExpression;
class AstNotEqualExpression;
class AstEqualExpression;
class AstAsExpression;
class AstIsExpression;
class AstGreaterEqualExpression;
class AstLessEqualExpression;
class AstGreaterExpression;
class AstLessExpression;
class AstUnsignedShiftRightExpression;
class AstShiftRightExpression;
class AstShiftLeftExpression;
class AstCrossProductExpression;
class AstDotProductExpression;
class AstStringSpaceConcatExpression;
class AstStringConcatExpression;
class AstSubtractionExpression;
class AstAdditionExpression;
class AstRemainderExpression;
class AstDivisionExpression;
class AstExponentiationExpression;
class AstMultiplicationExpression;
class AstUnaryPreDecrementExpression;
class AstUnaryPreIncrementExpression;
class AstUnaryBitwiseComplementExpression;
class AstUnaryLogicalNotExpression;
class AstUnaryMinusExpression;
class AstUnaryPlusExpression;
class AstSizeofExpression;
class AstParenthesizedExpression;
class AstTypeofExpression;
class AstNewExpression;
class AstPostDecrementExpression;
class AstPostIncrementExpression;
class AstMemberAccess;
class AstBaseAccess;
class AstElementAccess;
class AstInvocationExpression;
class AstNamedObject;
class AstSimpleName;
class AstLiteral;

// The named declarations of a class: only they call a visitor operation.
class AstNameVisitor
{
public:
	virtual void VisitState(AstStateDeclaration* node) = 0;
	// Can be reached without Accept: ClassDebugInfoBuilder::VisitState calls it directly for a
	// state's functions. That builder tells them from functions of the class by the state prefix
	// it holds at the time.
	virtual void VisitMethod(AstMethodDeclaration* node) = 0;
	virtual void VisitField(AstFieldDeclaration* node) = 0;
	virtual void VisitConstant(AstConstantDeclaration* node) = 0;
	virtual void VisitEnumValue(AstEnumValueDeclaration* node) = 0;
	virtual void VisitEnum(AstEnumDeclaration* node) = 0;
	virtual void VisitStruct(AstStructDeclaration* node) = 0;
	// BuildClassDebugInfo goes over a class's members without calling Accept on the class itself,
	// so an implementation can't count on this operation running first.
	virtual void VisitClass(AstClassDeclaration* node) = 0;

protected:
	// Protected and not virtual, so deleting through an AstNameVisitor pointer does not compile. A
	// derived class that is to be deleted through a base pointer of its own needs a virtual
	// destructor there.
	~AstNameVisitor() = default;
};

// Walks the code of a function or a state. Since the operations are pure, a new statement class
// needs an operation here and an override, even an empty one, in each concrete visitor. A visitor
// that lacks one stays abstract and can't be created, which turns a forgotten case into a build
// error.
class AstStatementVisitor
{
public:
	virtual void VisitReturn(AstReturnStatement* node) = 0;
	virtual void VisitGoto(AstGotoStatement* node) = 0;
	// The node comes without its surroundings. A visitor that needs the enclosing loop must track
	// it, as FunctionDebugInfoBuilder does with a stack it fills around loop bodies.
	virtual void VisitContinue(AstContinueStatement* node) = 0;
	virtual void VisitBreak(AstBreakStatement* node) = 0;
	virtual void VisitForeach(AstForeachStatement* node) = 0;
	virtual void VisitFor(AstForStatement* node) = 0;
	virtual void VisitDo(AstDoStatement* node) = 0;
	virtual void VisitWhile(AstWhileStatement* node) = 0;
	// Sections and labels have no operation in this interface, so an implementation loops over
	// them itself and sends the statements inside through Accept.
	virtual void VisitSwitch(AstSwitchStatement* node) = 0;
	virtual void VisitIf(AstIfStatement* node) = 0;
	virtual void VisitExpressionStatement(AstExpressionStatement* node) = 0;
	virtual void VisitEmptyStatement(AstEmptyStatement* node) = 0;
	virtual void VisitBlock(AstBlockStatement* node) = 0;
	virtual void VisitVariableDeclarationStatement(AstVariableDeclarationStatement* node) = 0;
	virtual void VisitConstantDeclarationStatement(AstConstantDeclarationStatement* node) = 0;
	virtual void VisitLabeledStatement(AstLabeledStatement* node) = 0;

protected:
	~AstStatementVisitor() = default;
};

// Kept apart from the statement walk, so a visitor that needs statements alone does not have to
// define the operators. Operators such as addition and subtraction arrive through different
// operations, so the call itself already tells them apart.
class AstExpressionVisitor
{
public:
	virtual void VisitAssignment(AstAssignmentExpression* node) = 0;
	virtual void VisitConditionalOr(AstConditionalOrExpression* node) = 0;
	virtual void VisitConditionalAnd(AstConditionalAndExpression* node) = 0;
	virtual void VisitLogicalXorXor(AstLogicalXorXorExpression* node) = 0;
	virtual void VisitLogicalXor(AstLogicalXorExpression* node) = 0;
	virtual void VisitLogicalOr(AstLogicalOrExpression* node) = 0;
	virtual void VisitLogicalAnd(AstLogicalAndExpression* node) = 0;
	virtual void VisitCaseInsensitiveEqual(AstCaseInsensitiveEqualExpression* node) = 0;
	virtual void VisitNotEqual(AstNotEqualExpression* node) = 0;
	virtual void VisitEqual(AstEqualExpression* node) = 0;
	virtual void VisitAs(AstAsExpression* node) = 0;
	virtual void VisitIs(AstIsExpression* node) = 0;
	virtual void VisitGreaterEqual(AstGreaterEqualExpression* node) = 0;
	virtual void VisitLessEqual(AstLessEqualExpression* node) = 0;
	virtual void VisitGreater(AstGreaterExpression* node) = 0;
	virtual void VisitLess(AstLessExpression* node) = 0;
	// The lexer makes no ">>" token; the parser builds the right shifts from ">" tokens, so which
	// shift is meant is settled before a visitor sees the node.
	virtual void VisitUnsignedShiftRight(AstUnsignedShiftRightExpression* node) = 0;
	virtual void VisitShiftRight(AstShiftRightExpression* node) = 0;
	virtual void VisitShiftLeft(AstShiftLeftExpression* node) = 0;
	virtual void VisitCrossProduct(AstCrossProductExpression* node) = 0;
	virtual void VisitDotProduct(AstDotProductExpression* node) = 0;
	virtual void VisitStringSpaceConcat(AstStringSpaceConcatExpression* node) = 0;
	virtual void VisitStringConcat(AstStringConcatExpression* node) = 0;
	virtual void VisitSubtraction(AstSubtractionExpression* node) = 0;
	virtual void VisitAddition(AstAdditionExpression* node) = 0;
	virtual void VisitRemainder(AstRemainderExpression* node) = 0;
	virtual void VisitDivision(AstDivisionExpression* node) = 0;
	virtual void VisitExponentiation(AstExponentiationExpression* node) = 0;
	virtual void VisitMultiplication(AstMultiplicationExpression* node) = 0;
	virtual void VisitUnaryPreDecrement(AstUnaryPreDecrementExpression* node) = 0;
	virtual void VisitUnaryPreIncrement(AstUnaryPreIncrementExpression* node) = 0;
	virtual void VisitUnaryBitwiseComplement(AstUnaryBitwiseComplementExpression* node) = 0;
	virtual void VisitUnaryLogicalNot(AstUnaryLogicalNotExpression* node) = 0;
	virtual void VisitUnaryMinus(AstUnaryMinusExpression* node) = 0;
	virtual void VisitUnaryPlus(AstUnaryPlusExpression* node) = 0;
	virtual void VisitSizeof(AstSizeofExpression* node) = 0;
	virtual void VisitParenthesized(AstParenthesizedExpression* node) = 0;
	virtual void VisitTypeof(AstTypeofExpression* node) = 0;
	virtual void VisitNew(AstNewExpression* node) = 0;
	virtual void VisitPostDecrement(AstPostDecrementExpression* node) = 0;
	virtual void VisitPostIncrement(AstPostIncrementExpression* node) = 0;
	virtual void VisitMemberAccess(AstMemberAccess* node) = 0;
	virtual void VisitBaseAccess(AstBaseAccess* node) = 0;
	virtual void VisitElementAccess(AstElementAccess* node) = 0;
	virtual void VisitInvocation(AstInvocationExpression* node) = 0;
	virtual void VisitNamedObject(AstNamedObject* node) = 0;
	virtual void VisitSimpleName(AstSimpleName* node) = 0;
	// One operation serves literals of different kinds, while the lexer tells bool, none, integer,
	// float, name and string apart. An implementation that needs the kind has to get it from the
	// node.
	virtual void VisitLiteral(AstLiteral* node) = 0;

protected:
	~AstExpressionVisitor() = default;
};
