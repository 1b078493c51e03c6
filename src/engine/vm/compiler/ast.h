#pragma once

#include "vm/compiler/astvisitors.h"
#include "vm/compiler/sourceposition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The syntax tree of one script source, as written: names are strings and
// nothing is resolved. Every node belongs to the AstCompilationUnit of its
// source, which owns all of them in one list; links between nodes never own.

class AstNode
{
public:
	virtual ~AstNode() = default;
	// Only the named declarations call their visitor operation.
	virtual void Accept(AstNameVisitor*) {}

	SourcePosition Position;
};

// ---- Names of types ------------------------------------------------------

class AstName : public AstNode
{
};

// A built-in type keyword, or the implicit "void" return type.
class AstKeywordType : public AstName
{
public:
	std::string Keyword;
};

// The type "class", with the class between "<" and ">" when one is given.
class AstClassName : public AstName
{
public:
	std::string ClassArgument;
};

// A type argument, or after the first a number (the 4 of array<Actor,4>):
// then Type is null and Count holds the number as written.
class AstTypeParameter : public AstNode
{
public:
	AstName* Type = nullptr;
	std::string Count;
};

class AstTypeParameterList : public AstNode
{
public:
	std::vector<AstTypeParameter*> Parameters;
};

// One segment of a dotted name; the segment before the dot is its qualifier.
class AstIdentifierName : public AstName
{
public:
	AstIdentifierName* Qualifier = nullptr;
	std::string Identifier;
	AstTypeParameterList* TypeParameters = nullptr;
};

// An object reference written Class'Object'.
class AstObjectName : public AstName
{
public:
	std::string ClassName;
	std::string ObjectName;
};

// ---- Expressions ----------------------------------------------------------

enum class LiteralKind : int32_t
{
	Bool = 0,
	Int = 1,
	Float = 2,
	Name = 3,
	String = 4,
	None = 5,
	Vector = 6,
	Rotator = 7
};

class AstExpression : public AstNode
{
public:
	using AstNode::Accept;
	virtual void Accept(AstExpressionVisitor* visitor) = 0;
};

class AstUnaryExpression : public AstExpression
{
public:
	AstExpression* Operand = nullptr;
};

class AstBinaryExpression : public AstExpression
{
public:
	AstExpression* Left = nullptr;
	AstExpression* Right = nullptr;
};

#define QE_AST_EXPRESSION_ACCEPT(Operation) \
	using AstNode::Accept; \
	void Accept(AstExpressionVisitor* visitor) override { visitor->Visit##Operation(this); }

class AstLiteral : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Literal)
	LiteralKind Kind = LiteralKind::None;
	std::string Text; // for vectors and rotators the three numbers joined by ","
};

class AstSimpleName : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(SimpleName)
	std::string Name;
};

class AstNamedObject : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(NamedObject)
	std::string ClassName;
	std::string ObjectName;
};

// An argument of a call; no expression when the argument is left out.
class AstInvocationArgument : public AstNode
{
public:
	AstExpression* Expression = nullptr;
};

class AstInvocationExpression : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Invocation)
	AstExpression* Callee = nullptr;
	std::vector<AstInvocationArgument*> Arguments;
};

class AstElementAccess : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(ElementAccess)
	AstExpression* Expression = nullptr;
	std::vector<AstExpression*> Indexes;
};

// "super"; the parser leaves both members empty.
class AstBaseAccess : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(BaseAccess)
	std::string ClassName;
	std::vector<std::string> Names;
};

class AstMemberAccess : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(MemberAccess)
	AstExpression* Expression = nullptr;
	std::string MemberName;
};

class AstNewExpression : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(New)
	AstName* ClassType = nullptr;
	std::vector<AstExpression*> Arguments;
};

class AstTypeofExpression : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Typeof)
	AstName* Type = nullptr;
};

class AstSizeofExpression : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Sizeof)
	AstName* Type = nullptr;
};

class AstParenthesizedExpression : public AstExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Parenthesized)
	AstExpression* Inner = nullptr;
};

#define QE_AST_UNARY(Name, Operation) \
	class Name : public AstUnaryExpression \
	{ \
	public: \
		QE_AST_EXPRESSION_ACCEPT(Operation) \
	};

QE_AST_UNARY(AstUnaryPlusExpression, UnaryPlus)
QE_AST_UNARY(AstUnaryMinusExpression, UnaryMinus)
QE_AST_UNARY(AstUnaryLogicalNotExpression, UnaryLogicalNot)
QE_AST_UNARY(AstUnaryBitwiseComplementExpression, UnaryBitwiseComplement)
QE_AST_UNARY(AstUnaryPreIncrementExpression, UnaryPreIncrement)
QE_AST_UNARY(AstUnaryPreDecrementExpression, UnaryPreDecrement)
QE_AST_UNARY(AstPostIncrementExpression, PostIncrement)
QE_AST_UNARY(AstPostDecrementExpression, PostDecrement)

#define QE_AST_BINARY(Operation) \
	class Ast##Operation##Expression : public AstBinaryExpression \
	{ \
	public: \
		QE_AST_EXPRESSION_ACCEPT(Operation) \
	};

QE_AST_BINARY(Multiplication)
QE_AST_BINARY(Division)
QE_AST_BINARY(Remainder)
QE_AST_BINARY(Exponentiation)
QE_AST_BINARY(Addition)
QE_AST_BINARY(Subtraction)
QE_AST_BINARY(StringConcat)
QE_AST_BINARY(StringSpaceConcat)
QE_AST_BINARY(DotProduct)
QE_AST_BINARY(CrossProduct)
QE_AST_BINARY(ShiftLeft)
QE_AST_BINARY(ShiftRight)
QE_AST_BINARY(UnsignedShiftRight)
QE_AST_BINARY(Less)
QE_AST_BINARY(Greater)
QE_AST_BINARY(LessEqual)
QE_AST_BINARY(GreaterEqual)
QE_AST_BINARY(Is)
QE_AST_BINARY(As)
QE_AST_BINARY(Equal)
QE_AST_BINARY(NotEqual)
QE_AST_BINARY(CaseInsensitiveEqual)
QE_AST_BINARY(LogicalAnd)
QE_AST_BINARY(LogicalXor)
QE_AST_BINARY(LogicalXorXor)
QE_AST_BINARY(LogicalOr)
QE_AST_BINARY(ConditionalAnd)
QE_AST_BINARY(ConditionalOr)

#undef QE_AST_BINARY
#undef QE_AST_UNARY

// "=" and the compound forms ("+=", ">>=" and the others).
class AstAssignmentExpression : public AstBinaryExpression
{
public:
	QE_AST_EXPRESSION_ACCEPT(Assignment)
	std::string Operator;
};

#undef QE_AST_EXPRESSION_ACCEPT

// ---- Statements -------------------------------------------------------------

class AstStatement : public AstNode
{
public:
	using AstNode::Accept;
	virtual void Accept(AstStatementVisitor* visitor) = 0;
};

class AstEmbeddedStatement : public AstStatement
{
};

class AstDeclarationStatement : public AstStatement
{
};

class AstSelectionStatement : public AstEmbeddedStatement
{
};

class AstIterationStatement : public AstEmbeddedStatement
{
};

class AstJumpStatement : public AstEmbeddedStatement
{
};

class AstMethodDeclaration;
class AstIgnoreEventsDeclaration;
class AstArrayInitializer;

#define QE_AST_STATEMENT_ACCEPT(Operation) \
	using AstNode::Accept; \
	void Accept(AstStatementVisitor* visitor) override { visitor->Visit##Operation(this); }

// A block. In a state body it also collects the functions declared there and
// the "ignores" lists.
class AstBlockStatement : public AstEmbeddedStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Block)
	std::vector<AstStatement*> Statements;
	std::vector<AstMethodDeclaration*> Functions;
	std::vector<AstIgnoreEventsDeclaration*> Ignores;
};

class AstEmptyStatement : public AstEmbeddedStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(EmptyStatement)
};

class AstExpressionStatement : public AstEmbeddedStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(ExpressionStatement)
	AstExpression* Expression = nullptr;
};

// A label stands alone in its statement list; the statement it labels follows.
class AstLabeledStatement : public AstStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(LabeledStatement)
	std::string Label;
};

class AstLocalVariableDeclarator : public AstNode
{
public:
	std::string Name;
	int32_t ArraySize = 0;
	AstExpression* ArrayCountOf = nullptr; // the array of an ArrayCount(...) size
	AstExpression* Initializer = nullptr;
	AstArrayInitializer* ArrayInitializer = nullptr;
};

class AstLocalVariableDeclaration : public AstNode
{
public:
	AstName* Type = nullptr;
	std::vector<AstLocalVariableDeclarator*> Declarators;
};

class AstLocalConstantDeclarator : public AstNode
{
public:
	std::string Name;
	AstExpression* Value = nullptr;
};

class AstVariableDeclarationStatement : public AstDeclarationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(VariableDeclarationStatement)
	AstLocalVariableDeclaration* Declaration = nullptr;
};

class AstConstantDeclarationStatement : public AstDeclarationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(ConstantDeclarationStatement)
	AstName* Type = nullptr; // null for "const Name = value;"
	std::vector<AstLocalConstantDeclarator*> Declarators;
};

class AstIfStatement : public AstSelectionStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(If)
	AstExpression* Condition = nullptr;
	AstStatement* Then = nullptr;
	AstStatement* Else = nullptr;
};

// A case label, or "default" when there is no value.
class AstSwitchLabel : public AstNode
{
public:
	AstExpression* Value = nullptr;
};

// Labels that share their statements.
class AstSwitchSection : public AstNode
{
public:
	std::vector<AstSwitchLabel*> Labels;
	std::vector<AstStatement*> Statements;
};

class AstSwitchStatement : public AstSelectionStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Switch)
	AstExpression* Expression = nullptr;
	std::vector<AstSwitchSection*> Sections;
};

class AstWhileStatement : public AstIterationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(While)
	AstExpression* Condition = nullptr;
	AstStatement* Body = nullptr;
};

class AstDoStatement : public AstIterationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Do)
	AstStatement* Body = nullptr;
	AstExpression* Condition = nullptr;
	bool Until = false; // closed with "until" rather than "while"
};

class AstForStatement : public AstIterationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(For)
	AstLocalVariableDeclaration* Declaration = nullptr;
	std::vector<AstExpression*> Init;
	AstExpression* Condition = nullptr;
	std::vector<AstExpression*> Update;
	AstStatement* Body = nullptr;
};

class AstForeachStatement : public AstIterationStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Foreach)
	AstExpression* Iterator = nullptr;
	AstStatement* Body = nullptr;
};

class AstBreakStatement : public AstJumpStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Break)
};

class AstContinueStatement : public AstJumpStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Continue)
};

class AstGotoStatement : public AstJumpStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Goto)
	std::string Label;
};

class AstReturnStatement : public AstJumpStatement
{
public:
	QE_AST_STATEMENT_ACCEPT(Return)
	AstExpression* Expression = nullptr;
};

#undef QE_AST_STATEMENT_ACCEPT

// ---- Declarations ------------------------------------------------------------

class AstNameDeclaration : public AstNode
{
};

class AstArrayVariableInitializer : public AstNode
{
public:
	AstExpression* Expression = nullptr;
	AstArrayInitializer* Nested = nullptr;
};

class AstArrayInitializer : public AstNode
{
public:
	std::vector<AstArrayVariableInitializer*> Elements;
};

class AstClassDeclaration : public AstNameDeclaration
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitClass(this); }

	bool Abstract = false;
	bool Native = false; // "native" or "intrinsic"
	bool Transient = false;
	bool Config = false;
	std::string ConfigName;
	bool PerObjectConfig = false;
	bool NativeReplication = false;
	bool NoExport = false;
	bool SafeReplace = false;
	std::string Name;
	AstIdentifierName* BaseClass = nullptr;
	std::vector<AstNode*> Members;
};

class AstStructDeclaration : public AstNameDeclaration
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitStruct(this); }

	std::string Name;
	AstIdentifierName* BaseStruct = nullptr;
	std::vector<AstNode*> Members;
};

class AstEnumValueDeclaration : public AstNode
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitEnumValue(this); }

	std::string Name;
	AstExpression* Value = nullptr;
};

class AstEnumDeclaration : public AstNameDeclaration
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitEnum(this); }

	std::string Name; // empty when anonymous
	std::vector<AstEnumValueDeclaration*> Values;
};

class AstConstantDeclarator : public AstNode
{
public:
	std::string Name;
	AstExpression* Value = nullptr;
};

class AstConstantDeclaration : public AstNode
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitConstant(this); }

	std::vector<AstConstantDeclarator*> Declarators;
};

class AstVariableDeclarator : public AstNode
{
public:
	std::string Name;
	// 0 when not an array, and when the size is given as ArrayCount(...) of
	// another array: ArrayCountOf is then that array.
	int32_t ArraySize = 0;
	AstExpression* ArrayCountOf = nullptr;
	AstExpression* Initializer = nullptr;
	AstArrayInitializer* ArrayInitializer = nullptr;
};

enum class AstAccess : int32_t
{
	Public = 0,
	Private = 1
};

class AstFieldDeclaration : public AstNode
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitField(this); }

	std::string Category; // between the parentheses after "var"
	bool Const = false;
	bool Localized = false;
	bool Native = false;
	bool Travel = false;
	bool Transient = false;
	bool EditConst = false;
	bool Export = false;
	bool Config = false;
	bool GlobalConfig = false;
	bool Input = false;
	AstAccess Access = AstAccess::Public;
	AstEnumDeclaration* InlineEnum = nullptr;
	AstStructDeclaration* InlineStruct = nullptr;
	AstName* Type = nullptr;
	std::vector<AstVariableDeclarator*> Declarators;
};

class AstMethodParameter : public AstNode
{
};

class AstMethodFixedParameter : public AstMethodParameter
{
public:
	bool Ref = false;
	bool Out = false;
	bool Optional = false;
	bool Coerce = false;
	bool Skip = false;
	AstName* Type = nullptr;
	std::string Name; // may be empty
	int32_t ArraySize = 0;
	AstExpression* ArrayCountOf = nullptr; // the array of an ArrayCount(...) size
};

// A function, event or operator.
class AstMethodDeclaration : public AstNode
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitMethod(this); }

	bool Static = false;
	bool Event = false;
	bool Native = false;
	bool Exec = false;
	bool Singular = false;
	bool Simulated = false;
	bool Final = false;
	bool Latent = false;
	bool Iterator = false;
	bool Operator = false;
	bool PreOperator = false;
	bool PostOperator = false;
	int32_t OperatorPrecedence = 0;
	int32_t NativeIndex = 0;
	AstAccess Access = AstAccess::Public;
	AstName* ReturnType = nullptr;
	std::string Name;
	std::vector<AstMethodFixedParameter*> Parameters;
	AstBlockStatement* Body = nullptr;
};

class AstIgnoreEventsDeclaration : public AstNode
{
public:
	std::vector<std::string> Names;
};

class AstStateDeclaration : public AstNode
{
public:
	void Accept(AstNameVisitor* visitor) override { visitor->VisitState(this); }

	AstIdentifierName* BaseState = nullptr;
	bool Auto = false;
	bool Simulated = false;
	std::string Name;
	AstBlockStatement* Body = nullptr;
};

class AstReplicationRule : public AstNode
{
public:
	bool Reliable = false;
	bool Unreliable = false;
	AstExpression* Condition = nullptr;
	std::vector<std::string> Names;
};

class AstReplicationDeclaration : public AstNode
{
public:
	std::vector<AstReplicationRule*> Rules;
};

// ---- The unit ------------------------------------------------------------------

// The tree of one source: its class declaration and every node made while
// parsing it, in the order they were made (nodes that backtracking abandoned
// included).
class AstCompilationUnit
{
public:
	AstClassDeclaration* Class = nullptr;
	std::vector<std::unique_ptr<AstNode>> Nodes;
};
