// The script parser: class headers and members, expressions and statements,
// the tree it builds and the syntax errors it reports.
#include "vm/compiler/exceptions.h"
#include "vm/compiler/parser.h"
#include "vm/compiler/scriptcompiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// ---- Rendering trees as text ------------------------------------------

	std::string RenderType(AstName* type)
	{
		// A missing type prints as "-", so a constant declared without one can be told from a
		// typed one in the expected text.
		if (!type)
			return "-";
		if (auto* keyword = dynamic_cast<AstKeywordType*>(type))
			return keyword->Keyword;
		if (auto* cls = dynamic_cast<AstClassName*>(type))
			return "class<" + cls->ClassArgument + ">";
		if (auto* object = dynamic_cast<AstObjectName*>(type))
			return object->ClassName + "'" + object->ObjectName + "'";
		// Whatever is left is taken to be an identifier name, and the cast is used without a
		// check, so a new kind of AstName needs its own branch above this line.
		auto* name = dynamic_cast<AstIdentifierName*>(type);
		// The qualifier is itself a name, so the recursion prints the outermost part first:
		// Engine.Actor.EDrawType comes out in source order.
		std::string text = name->Qualifier ? RenderType(name->Qualifier) + "." : std::string();
		text += name->Identifier;
		if (name->TypeParameters)
		{
			text += "<";
			for (size_t i = 0; i < name->TypeParameters->Parameters.size(); i++)
			{
				AstTypeParameter* parameter = name->TypeParameters->Parameters[i];
				// A type argument holds either a type or a number. The number gets a "#", so
				// array<actor,4> prints as array<actor,#4> and can't be mistaken for a type named
				// 4.
				text += (i ? "," : "") + (parameter->Type ? RenderType(parameter->Type) : "#" + parameter->Count);
			}
			text += ">";
		}
		return text;
	}

	// Turns an expression tree into prefix text that shows how operators were grouped: a + b * c
	// becomes Addition(a, Multiplication(b, c)). A visit method replaces the whole of text, so
	// children are rendered through the static Render, which gives each its own renderer; visiting
	// a child with this same object would overwrite the parent's text.
	class ExpressionRenderer : public AstExpressionVisitor
	{
	public:
		virtual ~ExpressionRenderer() = default;

		// Renders one node with a renderer of its own. A null expression gives "-", which is how
		// an omitted call argument, an absent loop condition or a constant without a value shows
		// up in the expected strings.
		static std::string Render(AstExpression* expression)
		{
			if (!expression)
				return "-";
			ExpressionRenderer renderer;
			expression->Accept(static_cast<AstExpressionVisitor*>(&renderer));
			return renderer.text;
		}

	private:
		// Left is printed before right whatever the operator, so associativity can be read from
		// the nesting: a - b - c gives Subtraction(Subtraction(a, b), c).
		void Binary(const char* name, AstBinaryExpression* node)
		{
			text = std::string(name) + "(" + Render(node->Left) + ", " + Render(node->Right) + ")";
		}
		void Unary(const char* name, AstUnaryExpression* node) { text = std::string(name) + "(" + Render(node->Operand) + ")"; }

		// One node type serves plain and compound assignment, so the operator text is joined to
		// the name: x >>= 2 prints as Assignment>>=(x, 2).
		void VisitAssignment(AstAssignmentExpression* node) override
		{
			text = "Assignment" + node->Operator + "(" + Render(node->Left) + ", " + Render(node->Right) + ")";
		}
		void VisitConditionalOr(AstConditionalOrExpression* node) override { Binary("ConditionalOr", node); }
		void VisitConditionalAnd(AstConditionalAndExpression* node) override { Binary("ConditionalAnd", node); }
		void VisitLogicalXorXor(AstLogicalXorXorExpression* node) override { Binary("LogicalXorXor", node); }
		void VisitLogicalXor(AstLogicalXorExpression* node) override { Binary("LogicalXor", node); }
		void VisitLogicalOr(AstLogicalOrExpression* node) override { Binary("LogicalOr", node); }
		void VisitLogicalAnd(AstLogicalAndExpression* node) override { Binary("LogicalAnd", node); }
		void VisitCaseInsensitiveEqual(AstCaseInsensitiveEqualExpression* node) override { Binary("CaseInsensitiveEqual", node); }
		void VisitNotEqual(AstNotEqualExpression* node) override { Binary("NotEqual", node); }
		void VisitEqual(AstEqualExpression* node) override { Binary("Equal", node); }
		void VisitAs(AstAsExpression* node) override { Binary("As", node); }
		void VisitIs(AstIsExpression* node) override { Binary("Is", node); }
		void VisitGreaterEqual(AstGreaterEqualExpression* node) override { Binary("GreaterEqual", node); }
		void VisitLessEqual(AstLessEqualExpression* node) override { Binary("LessEqual", node); }
		void VisitGreater(AstGreaterExpression* node) override { Binary("Greater", node); }
		void VisitLess(AstLessExpression* node) override { Binary("Less", node); }
		void VisitUnsignedShiftRight(AstUnsignedShiftRightExpression* node) override { Binary("UnsignedShiftRight", node); }
		void VisitShiftRight(AstShiftRightExpression* node) override { Binary("ShiftRight", node); }
		void VisitShiftLeft(AstShiftLeftExpression* node) override { Binary("ShiftLeft", node); }
		void VisitCrossProduct(AstCrossProductExpression* node) override { Binary("CrossProduct", node); }
		void VisitDotProduct(AstDotProductExpression* node) override { Binary("DotProduct", node); }
		void VisitStringSpaceConcat(AstStringSpaceConcatExpression* node) override { Binary("StringSpaceConcat", node); }
		void VisitStringConcat(AstStringConcatExpression* node) override { Binary("StringConcat", node); }
		void VisitSubtraction(AstSubtractionExpression* node) override { Binary("Subtraction", node); }
		void VisitAddition(AstAdditionExpression* node) override { Binary("Addition", node); }
		void VisitRemainder(AstRemainderExpression* node) override { Binary("Remainder", node); }
		void VisitDivision(AstDivisionExpression* node) override { Binary("Division", node); }
		void VisitExponentiation(AstExponentiationExpression* node) override { Binary("Exponentiation", node); }
		void VisitMultiplication(AstMultiplicationExpression* node) override { Binary("Multiplication", node); }
		void VisitUnaryPreDecrement(AstUnaryPreDecrementExpression* node) override { Unary("PreDecrement", node); }
		void VisitUnaryPreIncrement(AstUnaryPreIncrementExpression* node) override { Unary("PreIncrement", node); }
		void VisitUnaryBitwiseComplement(AstUnaryBitwiseComplementExpression* node) override { Unary("Complement", node); }
		void VisitUnaryLogicalNot(AstUnaryLogicalNotExpression* node) override { Unary("Not", node); }
		void VisitUnaryMinus(AstUnaryMinusExpression* node) override { Unary("Minus", node); }
		void VisitUnaryPlus(AstUnaryPlusExpression* node) override { Unary("Plus", node); }
		void VisitPostDecrement(AstPostDecrementExpression* node) override { Unary("PostDecrement", node); }
		void VisitPostIncrement(AstPostIncrementExpression* node) override { Unary("PostIncrement", node); }
		void VisitSizeof(AstSizeofExpression* node) override { text = "Sizeof(" + RenderType(node->Type) + ")"; }
		void VisitTypeof(AstTypeofExpression* node) override { text = "Typeof(" + RenderType(node->Type) + ")"; }
		// Written parentheses stay in the tree as a node, so grouping that the source spelled out
		// differs from grouping that precedence gave.
		void VisitParenthesized(AstParenthesizedExpression* node) override { text = "Paren(" + Render(node->Inner) + ")"; }
		void VisitNew(AstNewExpression* node) override
		{
			text = "New(" + RenderType(node->ClassType) + ";";
			// The separator before the first argument is a space, so an empty list ends in ";)"
			// and one argument gives "; a)".
			for (size_t i = 0; i < node->Arguments.size(); i++)
				text += (i ? ", " : " ") + Render(node->Arguments[i]);
			text += ")";
		}
		void VisitMemberAccess(AstMemberAccess* node) override
		{
			text = "Member(" + Render(node->Expression) + ", " + node->MemberName + ")";
		}
		// No class is printed here, because super(Pawn) parses as a call whose callee is this
		// node: Call(super; Pawn).
		void VisitBaseAccess(AstBaseAccess*) override { text = "super"; }
		void VisitElementAccess(AstElementAccess* node) override
		{
			text = "Index(" + Render(node->Expression) + ";";
			for (size_t i = 0; i < node->Indexes.size(); i++)
				text += (i ? ", " : " ") + Render(node->Indexes[i]);
			text += ")";
		}
		void VisitInvocation(AstInvocationExpression* node) override
		{
			// An argument is a wrapper whose Expression may be null. That keeps the place of an
			// omitted argument: f(a,,b) prints as Call(f; a, -, b).
			text = "Call(" + Render(node->Callee) + ";";
			for (size_t i = 0; i < node->Arguments.size(); i++)
				text += (i ? ", " : " ") + Render(node->Arguments[i]->Expression);
			text += ")";
		}
		void VisitNamedObject(AstNamedObject* node) override { text = node->ClassName + "'" + node->ObjectName + "'"; }
		void VisitSimpleName(AstSimpleName* node) override { text = node->Name; }
		void VisitLiteral(AstLiteral* node) override
		{
			// The kinds written with quotes or a keyword get them back, so the name 'N', the
			// string "N" and the plain word N give three different texts. Numbers, booleans and
			// None take the default branch and print the text the parser stored, such as 0x1F or
			// none.
			switch (node->Kind)
			{
			case LiteralKind::Name: text = "'" + node->Text + "'"; break;
			case LiteralKind::String: text = "\"" + node->Text + "\""; break;
			case LiteralKind::Vector: text = "vect(" + node->Text + ")"; break;
			case LiteralKind::Rotator: text = "rot(" + node->Text + ")"; break;
			default: text = node->Text; break;
			}
		}

		std::string text;
	};

	std::string RenderExpression(AstExpression* expression) { return ExpressionRenderer::Render(expression); }

	// The position suffix used in the expected strings. Lines count from 1 and columns from 0, so
	// the first character of a source is @1:0.
	std::string At(AstNode* node)
	{
		return "@" + std::to_string(node->Position.Line) + ":" + std::to_string(node->Position.Column);
	}

	// Declared ahead because lists, blocks and loops render statements that may contain lists,
	// blocks and loops again.
	std::string RenderStatement(AstStatement* statement);

	// Joins with single spaces and gives an empty string for no statements, which is why an empty
	// block prints with a space before its brace, as in "{@4:9 }".
	std::string RenderStatements(const std::vector<AstStatement*>& statements)
	{
		std::string text;
		for (size_t i = 0; i < statements.size(); i++)
			text += (i ? " " : "") + RenderStatement(statements[i]);
		return text;
	}

	// Shared by local statements and by for loops that declare their variable. The type comes
	// first, then each declarator with its own position: "local int i, j[2];" gives int@4:10
	// i@4:10 j@4:13[2].
	std::string RenderLocals(AstLocalVariableDeclaration* declaration)
	{
		std::string text = RenderType(declaration->Type) + At(declaration);
		for (AstLocalVariableDeclarator* declarator : declaration->Declarators)
		{
			text += " " + declarator->Name + At(declarator);
			// A size of 0 means that no number was given, so nothing is printed. A size written as
			// ArrayCount(...) leaves the number at 0 and is printed from its own field below.
			if (declarator->ArraySize)
				text += "[" + std::to_string(declarator->ArraySize) + "]";
			if (declarator->ArrayCountOf)
				text += "[ArrayCount(" + RenderExpression(declarator->ArrayCountOf) + ")]";
			if (declarator->Initializer)
				text += "=" + RenderExpression(declarator->Initializer);
			// Just the number of top-level elements is shown; what is inside them has to be
			// checked on the tree, as the Fields test does.
			if (declarator->ArrayInitializer)
				text += "={" + std::to_string(declarator->ArrayInitializer->Elements.size()) + "}";
		}
		return text;
	}

	// The statement counterpart of ExpressionRenderer, with the position added after each node's
	// name, so one expected string checks both the shape of the tree and where its nodes sit.
	// Expressions inside are printed without positions; those have a test of their own.
	class StatementRenderer : public AstStatementVisitor
	{
	public:
		virtual ~StatementRenderer() = default;
		std::string text;

	private:
		void VisitReturn(AstReturnStatement* node) override { text = "Return" + At(node) + "(" + RenderExpression(node->Expression) + ")"; }
		void VisitGoto(AstGotoStatement* node) override { text = "Goto" + At(node) + "(" + node->Label + ")"; }
		void VisitContinue(AstContinueStatement* node) override { text = "Continue" + At(node); }
		void VisitBreak(AstBreakStatement* node) override { text = "Break" + At(node); }
		void VisitForeach(AstForeachStatement* node) override
		{
			text = "Foreach" + At(node) + "(" + RenderExpression(node->Iterator) + "; " + RenderStatement(node->Body) + ")";
		}
		void VisitFor(AstForStatement* node) override
		{
			// A for loop starts with either a declaration or a list of expressions, and the two
			// print in the same place. An absent condition prints as "-", so "for (;;)" with a
			// break as body gives For@4:4(; -;; Break@6:0).
			text = "For" + At(node) + "(";
			if (node->Declaration)
				text += "local " + RenderLocals(node->Declaration);
			for (size_t i = 0; i < node->Init.size(); i++)
				text += (i ? ", " : "") + RenderExpression(node->Init[i]);
			text += "; " + RenderExpression(node->Condition) + ";";
			for (size_t i = 0; i < node->Update.size(); i++)
				text += (i ? ", " : " ") + RenderExpression(node->Update[i]);
			text += "; " + RenderStatement(node->Body) + ")";
		}
		void VisitDo(AstDoStatement* node) override
		{
			// The loop keyword is kept in the text because "while" and "until" share this node and
			// differ only in its Until flag.
			text = "Do" + At(node) + "(" + RenderStatement(node->Body) + "; " + (node->Until ? "until " : "while ") +
				RenderExpression(node->Condition) + ")";
		}
		void VisitWhile(AstWhileStatement* node) override
		{
			text = "While" + At(node) + "(" + RenderExpression(node->Condition) + "; " + RenderStatement(node->Body) + ")";
		}
		void VisitSwitch(AstSwitchStatement* node) override
		{
			text = "Switch" + At(node) + "(" + RenderExpression(node->Expression) + ";";
			// A section is a run of labels followed by the statements they share. Labels print
			// before the colon and statements after it, so "case 1:" directly followed by "case
			// 2:" must give one section with two labels.
			for (AstSwitchSection* section : node->Sections)
			{
				text += " [" + At(section);
				for (AstSwitchLabel* label : section->Labels)
					text += " " + (label->Value ? "case " + RenderExpression(label->Value) : std::string("default")) + At(label);
				text += ":";
				// The space is added only when statements follow, so a section without any ends in
				// ":]".
				if (!section->Statements.empty())
					text += " " + RenderStatements(section->Statements);
				text += "]";
			}
			text += ")";
		}
		void VisitIf(AstIfStatement* node) override
		{
			// An "else if" appears as another If in the Else place, without a block around it; a
			// missing else prints as "-".
			text = "If" + At(node) + "(" + RenderExpression(node->Condition) + "; " + RenderStatement(node->Then) + "; " +
				(node->Else ? RenderStatement(node->Else) : std::string("-")) + ")";
		}
		void VisitExpressionStatement(AstExpressionStatement* node) override
		{
			text = "Expr" + At(node) + "(" + RenderExpression(node->Expression) + ")";
		}
		void VisitEmptyStatement(AstEmptyStatement* node) override { text = "Empty" + At(node); }
		void VisitBlock(AstBlockStatement* node) override { text = "{" + At(node) + " " + RenderStatements(node->Statements) + "}"; }
		void VisitVariableDeclarationStatement(AstVariableDeclarationStatement* node) override
		{
			text = "Local" + At(node) + "(" + RenderLocals(node->Declaration) + ")";
		}
		void VisitConstantDeclarationStatement(AstConstantDeclarationStatement* node) override
		{
			// The type is null for the form "const Height = 18;" and then prints as "-". A
			// declarator without a value prints "=-", which shows that the parser accepts "const
			// int K = 1, L;".
			text = "Const" + At(node) + "(" + RenderType(node->Type);
			for (AstLocalConstantDeclarator* declarator : node->Declarators)
				text += " " + declarator->Name + At(declarator) + "=" + RenderExpression(declarator->Value);
			text += ")";
		}
		void VisitLabeledStatement(AstLabeledStatement* node) override { text = "Label" + At(node) + "(" + node->Label + ")"; }
	};

	std::string RenderStatement(AstStatement* statement)
	{
		if (!statement)
			return "-";
		// Each statement gets a new renderer for the same reason as in expressions: visiting
		// replaces text, and nested statements are rendered while the outer one is being built.
		StatementRenderer renderer;
		statement->Accept(static_cast<AstStatementVisitor*>(&renderer));
		return renderer.text;
	}

	// ---- Parsing helpers --------------------------------------------------------

	std::shared_ptr<AstCompilationUnit> Parse(const std::string& source)
	{
		// The number passed with the source is 0, and the positions compared below have 0 as their
		// first field too.
		ScriptParser parser(source, 0);
		return parser.Parse();
	}

	// "message@line:column" of the syntax error; "no error" when it parses.
	std::string ErrorOf(const std::string& source)
	{
		// Only ParseException becomes text. Any other exception leaves this function and fails the
		// test that called it.
		try
		{
			Parse(source);
		}
		catch (const ParseException& e)
		{
			return std::string(e.what()) + "@" + std::to_string(e.Position.Line) + ":" + std::to_string(e.Position.Column);
		}
		return "no error";
	}

	// Fetches a class member as the declaration type the test expects. A wrong index or type is
	// recorded as a failure and gives null, so callers that go on to use the result check it first
	// where that matters.
	template<typename T>
	T* Member(const std::shared_ptr<AstCompilationUnit>& unit, size_t index)
	{
		EXPECT_LT(index, unit->Class->Members.size());
		// EXPECT_LT records the failure but does not stop, so the bound is tested again before the
		// vector is read. ASSERT can't be used here, as it needs a function that returns void.
		if (index >= unit->Class->Members.size())
			return nullptr;
		T* member = dynamic_cast<T*>(unit->Class->Members[index]);
		EXPECT_NE(member, nullptr);
		return member;
	}

	// The body of a function F whose body is the given text, rendered.
	std::string Body(const std::string& body)
	{
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A;\nfunction F()\n{\n" + body + "\n}\n");
		auto* method = Member<AstMethodDeclaration>(unit, 0);
		return method ? RenderStatements(method->Body->Statements) : std::string();
	}

	// The expression of a one-statement body.
	std::string Expr(const std::string& expression)
	{
		// The ";" is added here, so cases are written without one. Everything stays on one line
		// with the body starting at column 24.
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A; function F() { " + expression + "; }");
		auto* method = Member<AstMethodDeclaration>(unit, 0);
		// A fixed text instead of a crash: when the source splits into two statements or is no
		// expression, the comparison fails with a readable reason.
		if (!method || method->Body->Statements.size() != 1)
			return "not one statement";
		auto* statement = dynamic_cast<AstExpressionStatement*>(method->Body->Statements[0]);
		return statement ? RenderExpression(statement->Expression) : "not an expression";
	}

	// A source and the exact text ErrorOf must give for it, position included; "no error" is
	// allowed as well, for sources just inside a limit.
	struct ErrorCase
	{
		const char* Source;
		const char* Error;
	};

	void CheckErrors(const ErrorCase* cases, size_t count)
	{
		for (size_t i = 0; i < count; i++)
		{
			// The cases share one EXPECT_EQ, so the trace is what names the source that failed.
			SCOPED_TRACE(cases[i].Source);
			EXPECT_EQ(ErrorOf(cases[i].Source), cases[i].Error);
		}
	}

	// ---- Class header and members ---------------------------------------------

	TEST(ScriptParser, ClassHeader)
	{
		// Mixes spellings on purpose: keywords in any case, "Expands" for "extends", and
		// "intrinsic" after "Native". Repeating a flag in the header is accepted, as "Abstract"
		// and "abstract" show, while field and method modifiers raise an error when repeated.
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"Class Foo Expands Engine.Actor Native NativeReplication Abstract NoExport SafeReplace Transient "
			"PerObjectConfig Config(User) intrinsic abstract;");
		AstClassDeclaration* decl = unit->Class;
		ASSERT_NE(decl, nullptr);
		EXPECT_EQ(decl->Name, "Foo");
		EXPECT_EQ(RenderType(decl->BaseClass), "Engine.Actor");
		EXPECT_TRUE(decl->Native && decl->NativeReplication && decl->Abstract && decl->NoExport && decl->SafeReplace &&
			decl->Transient && decl->PerObjectConfig && decl->Config);
		EXPECT_EQ(decl->ConfigName, "User");
		// The class sits at its name: "class" takes columns 0 to 4, so the name starts at column
		// 6.
		EXPECT_EQ(decl->Position, (SourcePosition{ 0, 1, 6 }));
		EXPECT_TRUE(decl->Members.empty());
		// The class declaration is the first node made.
		EXPECT_EQ(unit->Nodes.front().get(), decl);

		// "config" without parentheses sets the flag and leaves the name empty, so code that reads
		// ConfigName must look at the flag to tell this from a class without config.
		std::shared_ptr<AstCompilationUnit> bare = Parse("class Bar config;");
		EXPECT_TRUE(bare->Class->Config);
		EXPECT_EQ(bare->Class->ConfigName, "");
		EXPECT_EQ(bare->Class->BaseClass, nullptr);
	}

	TEST(ScriptParser, ClassHeaderErrors)
	{
		// An error sits at the token the parser was looking at when it gave up, which may be one
		// past the cause. In "class A extends B extends C;" the second "extends" starts at column
		// 18 and has already been taken, so the error is at C, column 26. The end of the text
		// counts as a token too: "class A" fails at column 7.
		const ErrorCase cases[] = {
			{ "klass A;", "class expected@1:0" },
			{ "class ;", "identifier expected@1:6" },
			{ "class A extends B extends C;", "base class already specified@1:26" },
			{ "class A config(;", "identifer expected@1:15" },
			{ "class A config(B;", "identifer expected@1:16" },
			{ "class A final;", "; expected@1:8" },
			{ "class A", "; expected@1:7" },
			{ "class A extends;", "identifier expected@1:15" },
			{ "class A; `", "syntax error@1:9" },
		};
		CheckErrors(cases, std::size(cases));
	}

	TEST(ScriptParser, DefaultPropertiesAreNeverRead)
	{
		// Reading stops at the keyword, so neither the unclosed string nor the stray ` after it is
		// turned into tokens. Were the block scanned, either would raise an error. The second
		// source shows the spelling with a leading underscore, again in mixed case.
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A;\nvar int X;\ndefaultproperties\n{\n X=\"never ` read\n}\n`");
		EXPECT_EQ(unit->Class->Members.size(), 1u);
		EXPECT_EQ(ErrorOf("class A; _DefaultProperties { ` }"), "no error");
		// The one token after the keyword is still read.
		EXPECT_EQ(ErrorOf("class A; defaultproperties `"), "syntax error@1:27");
	}

	TEST(ScriptParser, Fields)
	{
		// One member to a line after the class header, so member i stands on line i + 2. Keep that
		// when adding lines, as both the indexes and the expected positions depend on it.
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"class A;\n"
			"var() config int X, Y[4];\n"
			"var(Display) private const localized travel transient editconst export globalconfig input native float Z = 1.5;\n"
			"var enum EKind { K_A, K_B = 3 } Kind;\n"
			"var struct SPoint extends Base { var int PX; var enum EInner { I_A } Inner; } Point;\n"
			"enum ELone { L_A, };\n"
			"var class<Actor> C;\n"
			"var Engine.Actor.EDrawType D;\n"
			"var Texture'Foo' T;\n"
			"var Map<int, string> M;\n"
			"var int Arr = { 1, { 2 }, };\n"
			"var const array<actor,4> Touching;\n"
			"var Factory Factories[ArrayCount(ListFactories)], Single;\n");

		auto* xy = Member<AstFieldDeclaration>(unit, 0);
		ASSERT_NE(xy, nullptr);
		// Empty parentheses after "var" are accepted and give an empty category.
		EXPECT_EQ(xy->Category, "");
		EXPECT_TRUE(xy->Config);
		EXPECT_FALSE(xy->Const);
		EXPECT_EQ(RenderType(xy->Type), "int");
		ASSERT_EQ(xy->Declarators.size(), 2u);
		EXPECT_EQ(xy->Declarators[0]->Name, "X");
		// Without brackets the size stays 0 rather than 1.
		EXPECT_EQ(xy->Declarators[0]->ArraySize, 0);
		EXPECT_EQ(xy->Declarators[1]->Name, "Y");
		EXPECT_EQ(xy->Declarators[1]->ArraySize, 4);
		// A field sits at the first token after "var" and its category, here "config" at column 6.
		// A declarator of a field sits at its own name: X is at 17, the comma at 18 and Y at 20.
		EXPECT_EQ(xy->Position, (SourcePosition{ 0, 2, 6 }));
		EXPECT_EQ(xy->Declarators[1]->Position, (SourcePosition{ 0, 2, 20 }));

		auto* z = Member<AstFieldDeclaration>(unit, 1);
		ASSERT_NE(z, nullptr);
		EXPECT_EQ(z->Category, "Display");
		EXPECT_EQ(z->Access, AstAccess::Private);
		EXPECT_TRUE(z->Const && z->Localized && z->Travel && z->Transient && z->EditConst && z->Export &&
			z->GlobalConfig && z->Input && z->Native);
		EXPECT_EQ(RenderExpression(z->Declarators[0]->Initializer), "1.5");

		auto* kind = Member<AstFieldDeclaration>(unit, 2);
		ASSERT_NE(kind, nullptr);
		ASSERT_NE(kind->InlineEnum, nullptr);
		EXPECT_EQ(kind->InlineEnum->Name, "EKind");
		ASSERT_EQ(kind->InlineEnum->Values.size(), 2u);
		EXPECT_EQ(kind->InlineEnum->Values[1]->Name, "K_B");
		EXPECT_EQ(RenderExpression(kind->InlineEnum->Values[1]->Value), "3");
		// An enum or struct declared in place is held by InlineEnum or InlineStruct, and Type
		// stays null. Code that uses a field's type has to look at those first.
		EXPECT_EQ(kind->Type, nullptr);
		EXPECT_EQ(kind->Declarators[0]->Name, "Kind");

		auto* point = Member<AstFieldDeclaration>(unit, 3);
		ASSERT_NE(point, nullptr);
		ASSERT_NE(point->InlineStruct, nullptr);
		EXPECT_EQ(point->InlineStruct->Name, "SPoint");
		EXPECT_EQ(RenderType(point->InlineStruct->BaseStruct), "Base");
		EXPECT_EQ(point->InlineStruct->Members.size(), 2u);

		// An enum at class level also becomes a field declaration, just without declarators. The
		// comma after L_A adds no empty value.
		auto* lone = Member<AstFieldDeclaration>(unit, 4);
		ASSERT_NE(lone, nullptr);
		EXPECT_EQ(lone->InlineEnum->Values.size(), 1u);
		EXPECT_TRUE(lone->Declarators.empty());

		EXPECT_EQ(RenderType(Member<AstFieldDeclaration>(unit, 5)->Type), "class<Actor>");
		EXPECT_EQ(RenderType(Member<AstFieldDeclaration>(unit, 6)->Type), "Engine.Actor.EDrawType");
		EXPECT_EQ(RenderType(Member<AstFieldDeclaration>(unit, 7)->Type), "Texture'Foo'");
		EXPECT_EQ(RenderType(Member<AstFieldDeclaration>(unit, 8)->Type), "Map<int,string>");

		// The element "{ 2 }" is held as a nested initializer and the 1 before it as an
		// expression. The trailing comma adds no third element.
		AstArrayInitializer* array = Member<AstFieldDeclaration>(unit, 9)->Declarators[0]->ArrayInitializer;
		ASSERT_NE(array, nullptr);
		ASSERT_EQ(array->Elements.size(), 2u);
		EXPECT_EQ(RenderExpression(array->Elements[0]->Expression), "1");
		ASSERT_NE(array->Elements[1]->Nested, nullptr);
		EXPECT_EQ(array->Elements[1]->Nested->Elements.size(), 1u);

		// The 4 is kept as a number argument, not as a type, hence the "#".
		EXPECT_EQ(RenderType(Member<AstFieldDeclaration>(unit, 10)->Type), "array<actor,#4>");
		auto* factories = Member<AstFieldDeclaration>(unit, 11);
		ASSERT_EQ(factories->Declarators.size(), 2u);
		// ArrayCount(...) can't be worked out by the parser, so the expression is kept and the
		// size left at 0. It belongs to its own declarator alone: Single, in the same declaration,
		// has none.
		EXPECT_EQ(factories->Declarators[0]->ArraySize, 0);
		EXPECT_EQ(RenderExpression(factories->Declarators[0]->ArrayCountOf), "ListFactories");
		EXPECT_EQ(factories->Declarators[1]->ArrayCountOf, nullptr);

		// "{}" gives an initializer with no elements, not a null pointer, so it still differs from
		// a variable without one.
		std::shared_ptr<AstCompilationUnit> empty = Parse("class A; var int E = {};");
		EXPECT_TRUE(Member<AstFieldDeclaration>(empty, 0)->Declarators[0]->ArrayInitializer->Elements.empty());
	}

	TEST(ScriptParser, FieldErrors)
	{
		// A repeated modifier is reported at the second one: in "var const const int X;" the words
		// start at columns 13 and 19, and the error is at 19. Some different words clash as well:
		// "native" with "intrinsic", and "public" with "private", where the message names the
		// later word. Inside a struct each member needs its own "var", "struct" or "enum", so a
		// bare "int X;" is refused.
		const ErrorCase cases[] = {
			{ "class A; struct S { int X; };", "var, struct or enum expected@1:20" },
			{ "class A; var(Cat int X;", ") expected@1:17" },
			{ "class A; var int X, ;", "identifier expected@1:20" },
			{ "class A; var int X Y;", ", or ; expected@1:19" },
			{ "class A; var int X[Y];", "integer expected@1:19" },
			{ "class A; var int X[4;", "] expected@1:20" },
			{ "class A; var int X[ArrayCount Y];", "( expected@1:30" },
			{ "class A; var int X[ArrayCount(Y];", ") expected@1:31" },
			{ "class A; var int X[ArrayCount(Y)) Z;", "] expected@1:32" },
			// A number is a type argument only after a type.
			{ "class A; var array<4> X;", "identifier expected@1:18" },
			{ "class A; var const const int X;", "const already specified@1:19" },
			{ "class A; var config Config int X;", "config already specified@1:20" },
			{ "class A; var input input int X;", "input already specified@1:19" },
			{ "class A; var private public int X;", "public already specified@1:21" },
			{ "class A; var public private int X;", "private already specified@1:20" },
			{ "class A; var native intrinsic int X;", "intrinsic already specified@1:20" },
			{ "class A; var 5 X;", "name expected@1:13" },
			{ "class A; var class<1> X;", "identifier or > expected@1:19" },
			{ "class A; var class<A.B> X;", "> expected@1:20" },
			{ "class A; var int X = { 1 2 };", ", or } expected@1:25" },
			{ "class A; enum E A };", "{ expected@1:16" },
			{ "class A; enum ;", "identifier or { expected@1:14" },
			{ "class A; enum E { A B };", "{ or , expected@1:20" },
			{ "class A; enum E { 1 };", "identifier expected@1:18" },
			{ "class A; struct { var int X; };", "identifier expected@1:16" },
			{ "class A; struct S var int X; };", "{ expected@1:18" },
		};
		CheckErrors(cases, std::size(cases));
	}

	TEST(ScriptParser, ConstantsAndReplication)
	{
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"class A;\n"
			"const Max = 10, Name = 'Foo';\n"
			"replication\n{\n"
			"  reliable if (Role == ROLE_Authority) Health, Score;\n"
			"  unreliable if (bNetOwner) Fire;\n"
			"}\n");
		auto* constants = Member<AstConstantDeclaration>(unit, 0);
		ASSERT_NE(constants, nullptr);
		ASSERT_EQ(constants->Declarators.size(), 2u);
		EXPECT_EQ(constants->Declarators[0]->Name, "Max");
		EXPECT_EQ(RenderExpression(constants->Declarators[0]->Value), "10");
		// A constant declarator sits at the "," or ";" after its value.
		EXPECT_EQ(constants->Declarators[0]->Position, (SourcePosition{ 0, 2, 14 }));
		EXPECT_EQ(RenderExpression(constants->Declarators[1]->Value), "'Foo'");

		auto* replication = Member<AstReplicationDeclaration>(unit, 1);
		ASSERT_NE(replication, nullptr);
		ASSERT_EQ(replication->Rules.size(), 2u);
		// Reliable and Unreliable are separate flags, so both are checked on the first rule.
		EXPECT_TRUE(replication->Rules[0]->Reliable);
		EXPECT_FALSE(replication->Rules[0]->Unreliable);
		EXPECT_EQ(RenderExpression(replication->Rules[0]->Condition), "Equal(Role, ROLE_Authority)");
		EXPECT_EQ(replication->Rules[0]->Names, (std::vector<std::string>{ "Health", "Score" }));
		EXPECT_TRUE(replication->Rules[1]->Unreliable);
		// A rule sits at the "(" after its "if": "unreliable" starts at column 2, "if" at 13 and
		// "(" at 16.
		EXPECT_EQ(replication->Rules[1]->Position, (SourcePosition{ 0, 6, 16 }));

		// A missing token is reported at whatever stands in its place: "const X 5;" wants "=" and
		// finds the 5 at column 17. For "const X = 5" that is the end of the text, column 20. The
		// condition's parentheses belong to the rule's syntax, so "if x" is refused before any
		// expression is read.
		const ErrorCase cases[] = {
			{ "class A; const X 5;", "= expected@1:17" },
			{ "class A; const X = 5", ", or ; expected@1:20" },
			{ "class A; replication { reliable (x) y; }", "if expected@1:32" },
			{ "class A; replication { sometimes if (x) y; }", "reliable or unreliable expected@1:23" },
			{ "class A; replication { reliable if x) y; }", "( expected@1:35" },
			{ "class A; replication { reliable if (x) y z; }", ", or ; expected@1:41" },
			{ "class A; replication { reliable if (x) ; }", "identifier expected@1:39" },
			{ "class A; replication reliable", "{ expected@1:21" },
		};
		CheckErrors(cases, std::size(cases));
	}

	TEST(ScriptParser, Methods)
	{
		// One method to a line after the header, so method i stands on line i + 2. Between them
		// they cover the kinds of method: plain, event, the three operator forms, with and without
		// a body, numbered and unnumbered natives.
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"class A;\n"
			"function Tick(float DeltaTime);\n"
			"native(1234) static final function int Max(int A, int B);\n"
			"simulated event Actor Find(out optional coerce skip ref name N, int Arr[8], int);\n"
			"native(129) static final preoperator bool ! ( bool A );\n"
			"native(196) static final operator(16) int >>> ( int A, int B );\n"
			"native static final postoperator byte ++ ( out byte A );\n"
			"static final operator(22) vector dot ( vector A, vector B ) { return A; }\n"
			"private exec function class<Actor> C();\n"
			"intrinsic() function name N();\n"
			"native static final function array<RegistryInfo> List(string L[ArrayCount(Config.Names)], int k);\n");

		auto* tick = Member<AstMethodDeclaration>(unit, 0);
		ASSERT_NE(tick, nullptr);
		EXPECT_EQ(tick->Name, "Tick");
		// Without a return type the parser supplies "void", so ReturnType is not null. Having no
		// token of its own, it sits at the function's name, column 9.
		EXPECT_EQ(RenderType(tick->ReturnType), "void");
		EXPECT_EQ(tick->ReturnType->Position, (SourcePosition{ 0, 2, 9 }));
		EXPECT_EQ(tick->Body, nullptr);
		ASSERT_EQ(tick->Parameters.size(), 1u);
		EXPECT_EQ(tick->Parameters[0]->Name, "DeltaTime");
		// The method itself sits at its first token, here "function" at column 0, unlike a class,
		// which sits at its name.
		EXPECT_EQ(tick->Position, (SourcePosition{ 0, 2, 0 }));

		auto* max = Member<AstMethodDeclaration>(unit, 1);
		EXPECT_TRUE(max->Native && max->Static && max->Final);
		EXPECT_EQ(max->NativeIndex, 1234);
		EXPECT_EQ(RenderType(max->ReturnType), "int");

		auto* find = Member<AstMethodDeclaration>(unit, 2);
		EXPECT_TRUE(find->Simulated && find->Event);
		EXPECT_EQ(RenderType(find->ReturnType), "Actor");
		ASSERT_EQ(find->Parameters.size(), 3u);
		AstMethodFixedParameter* n = find->Parameters[0];
		EXPECT_TRUE(n->Out && n->Optional && n->Coerce && n->Skip && n->Ref);
		EXPECT_EQ(RenderType(n->Type), "name");
		// A parameter sits at its first modifier: "Find" covers columns 22 to 25, "(" is at 26 and
		// "out" at 27.
		EXPECT_EQ(n->Position, (SourcePosition{ 0, 4, 27 }));
		EXPECT_EQ(find->Parameters[1]->ArraySize, 8);
		// A parameter may be declared by type alone; its name is then empty.
		EXPECT_EQ(find->Parameters[2]->Name, "");

		auto* notOp = Member<AstMethodDeclaration>(unit, 3);
		EXPECT_TRUE(notOp->PreOperator);
		EXPECT_EQ(notOp->Name, "!");
		EXPECT_EQ(notOp->NativeIndex, 129);

		auto* shift = Member<AstMethodDeclaration>(unit, 4);
		// The number in "operator(16)" is the precedence and the one in "native(196)" the native
		// index; the two must not be mixed up. The three ">" signs have to come out as a single
		// name.
		EXPECT_TRUE(shift->Operator);
		EXPECT_EQ(shift->OperatorPrecedence, 16);
		EXPECT_EQ(shift->Name, ">>>");

		auto* inc = Member<AstMethodDeclaration>(unit, 5);
		EXPECT_TRUE(inc->PostOperator && inc->Native);
		// "native" without a number leaves the index at 0, so Native has to be read from the flag
		// and not from the index.
		EXPECT_EQ(inc->NativeIndex, 0);
		EXPECT_EQ(inc->Name, "++");

		auto* dot = Member<AstMethodDeclaration>(unit, 6);
		EXPECT_EQ(dot->Name, "dot");
		// Body is null for a declaration that ends in ";", as with Tick above, and set when braces
		// follow.
		ASSERT_NE(dot->Body, nullptr);
		EXPECT_EQ(dot->Body->Statements.size(), 1u);

		auto* c = Member<AstMethodDeclaration>(unit, 7);
		EXPECT_EQ(c->Access, AstAccess::Private);
		EXPECT_TRUE(c->Exec);
		EXPECT_EQ(RenderType(c->ReturnType), "class<Actor>");

		auto* named = Member<AstMethodDeclaration>(unit, 8);
		EXPECT_EQ(RenderType(named->ReturnType), "name");
		// "intrinsic" sets the same flag as "native", and its parentheses may be empty.
		EXPECT_TRUE(named->Native);

		auto* list = Member<AstMethodDeclaration>(unit, 9);
		EXPECT_EQ(list->Name, "List");
		// "array" followed by type arguments is the return type; the name is the word after it.
		EXPECT_EQ(RenderType(list->ReturnType), "array<RegistryInfo>");
		ASSERT_EQ(list->Parameters.size(), 2u);
		EXPECT_EQ(list->Parameters[0]->ArraySize, 0);
		EXPECT_EQ(RenderExpression(list->Parameters[0]->ArrayCountOf), "Member(Config, Names)");
	}

	TEST(ScriptParser, MethodErrors)
	{
		// Where a construct can be read in more than one way, the error shows which reading was
		// left. "function array<int F();" never closes its type arguments, so a name is expected
		// at the "<" in column 23. In "function Obj'Foo' O();" Obj is taken as the function's
		// name, and "(" is expected right after it, at column 21. An error at "already specified"
		// again sits at the repeated word.
		const ErrorCase cases[] = {
			{ "class A; final final function F();", "final already specified@1:15" },
			{ "class A; static singular static function F();", "static already specified@1:25" },
			{ "class A; simulated simulated function F();", "simulated already specified@1:19" },
			{ "class A; exec latent iterator exec function F();", "exec already specified@1:30" },
			{ "class A; public private function F();", "private already specified@1:16" },
			{ "class A; native(1) native function F();", "intrinsic already specified@1:19" },
			{ "class A; native(12 function F();", ") specified@1:19" },
			{ "class A; operator 12) int + (int A);", "( specified@1:18" },
			{ "class A; operator(12 int + (int A);", ") specified@1:21" },
			{ "class A; static int F();", "function, event or operator expected@1:16" },
			{ "class A; preoperator int (int A);", "operator name expected@1:25" },
			{ "class A; function F() foo", "{ or ; expected@1:22" },
			{ "class A; function F;", "( expected@1:19" },
			{ "class A; function ();", "identifier expected@1:18" },
			{ "class A; function F(int A int B);", ", expected@1:26" },
			{ "class A; function F(int A[x]);", "integer expected@1:26" },
			{ "class A; function F(int A[2);", "] expected@1:27" },
			{ "class A; function array<int F();", "identifier expected@1:23" },
			{ "class A; function F(int A[ArrayCount()]);", "syntax error@1:37" },
			{ "class A; state(x) S {}", ") expected@1:15" },
			{ "class A; function Obj'Foo' O();", "( expected@1:21" },
			{ "class A; state S foo", "{ or ; expected@1:17" },
			{ "class A; auto state ;", "identifier expected@1:20" },
			// The prefixes of a state are taken once each: a second "auto"
			// sends the member to the function parser.
			{ "class A; auto auto state S;", "function, event or operator expected@1:9" },
		};
		CheckErrors(cases, std::size(cases));
	}

	TEST(ScriptParser, States)
	{
		// The state's body mixes declarations and code: the ignores list, two functions, two
		// assignments whose targets are words that could also begin a function, and a label with a
		// statement after it.
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"class A;\n"
			"simulated auto state() Idle extends Base.Waiting\n"
			"{\n"
			"  ignores Bump, Touch;\n"
			"  function Timer() {}\n"
			"  simulated event Tick(float D);\n"
			"  event += 1;\n"
			"  exec = 2;\n"
			"Begin:\n"
			"  Sleep(1);\n"
			"}\n"
			"state Other;\n");
		auto* idle = Member<AstStateDeclaration>(unit, 0);
		ASSERT_NE(idle, nullptr);
		EXPECT_TRUE(idle->Auto && idle->Simulated);
		EXPECT_EQ(idle->Name, "Idle");
		EXPECT_EQ(RenderType(idle->BaseState), "Base.Waiting");
		// A state sits at the token after "state", which here is the "(" at column 20 rather than
		// the name.
		EXPECT_EQ(idle->Position, (SourcePosition{ 0, 2, 20 }));
		ASSERT_NE(idle->Body, nullptr);
		ASSERT_EQ(idle->Body->Ignores.size(), 1u);
		EXPECT_EQ(idle->Body->Ignores[0]->Names, (std::vector<std::string>{ "Bump", "Touch" }));
		// The ignores list sits at its first name, column 10, and not at the keyword in column 2.
		EXPECT_EQ(idle->Body->Ignores[0]->Position, (SourcePosition{ 0, 4, 10 }));
		ASSERT_EQ(idle->Body->Functions.size(), 2u);
		EXPECT_EQ(idle->Body->Functions[0]->Name, "Timer");
		EXPECT_TRUE(idle->Body->Functions[1]->Simulated);
		EXPECT_EQ(RenderStatements(idle->Body->Statements),
			"Expr@7:2(Assignment+=(event, 1)) Expr@8:2(Assignment=(exec, 2)) Label@10:2(Begin) Expr@10:2(Call(Sleep; 1))");

		auto* other = Member<AstStateDeclaration>(unit, 1);
		// A state that ends in ";" has no body at all, which differs from one with empty braces.
		EXPECT_EQ(other->Body, nullptr);
		EXPECT_FALSE(other->Auto);

		// A modifier other than those five can't start a function in a state.
		EXPECT_EQ(ErrorOf("class A; state S { final function F(); }"), "; expected@1:25");
		EXPECT_EQ(ErrorOf("class A; state S { ignores ; }"), "identifier expected@1:27");
		EXPECT_EQ(ErrorOf("class A; state S { ignores A B; }"), "; expected@1:29");
	}

	// ---- Expressions -----------------------------------------------------------------

	TEST(ScriptParser, Expressions)
	{
		// The nesting fixes precedence and associativity. Operators of one level group from the
		// left, assignment included: a = b = c is (a = b) = c. Multiplication binds tighter than
		// shifts, shifts tighter than "<", that tighter than "==", then "&&" before "||"; "&"
		// binds tighter than "^", and "^" tighter than "|". Postfix binds tighter than prefix, so
		// -a.b[1]++ negates the incremented element. "a > > b" is still a shift, since its signs
		// are joined from separate tokens.
		const std::pair<const char*, const char*> cases[] = {
			{ "a = b = c", "Assignment=(Assignment=(a, b), c)" },
			{ "a + b * c", "Addition(a, Multiplication(b, c))" },
			{ "a * b + c", "Addition(Multiplication(a, b), c)" },
			{ "a - b - c", "Subtraction(Subtraction(a, b), c)" },
			{ "a >> b * c", "ShiftRight(a, Multiplication(b, c))" },
			{ "a >>> b", "UnsignedShiftRight(a, b)" },
			{ "a > > b", "ShiftRight(a, b)" },
			{ "x >>= 2", "Assignment>>=(x, 2)" },
			{ "a > b", "Greater(a, b)" },
			{ "a << b < c", "Less(ShiftLeft(a, b), c)" },
			{ "a < b == c <= d", "Equal(Less(a, b), LessEqual(c, d))" },
			{ "a >= b != c ~= d", "CaseInsensitiveEqual(NotEqual(GreaterEqual(a, b), c), d)" },
			{ "!a && b || c", "ConditionalOr(ConditionalAnd(Not(a), b), c)" },
			{ "a | b ^ c & d", "LogicalOr(a, LogicalXor(b, LogicalAnd(c, d)))" },
			{ "a ^^ b", "LogicalXorXor(a, b)" },
			{ "a $ b @ c", "StringSpaceConcat(StringConcat(a, b), c)" },
			{ "a dot b cross c ** d", "CrossProduct(DotProduct(a, b), Exponentiation(c, d))" },
			{ "a / b % c", "Remainder(Division(a, b), c)" },
			{ "a Is b As c", "As(Is(a, b), c)" },
			{ "a += b -= c *= d /= e", "Assignment/=(Assignment*=(Assignment-=(Assignment+=(a, b), c), d), e)" },
			{ "a %= b <<= c &= d ^= e |= f", "Assignment|=(Assignment^=(Assignment&=(Assignment<<=(Assignment%=(a, b), c), d), e), f)" },
			{ "a $= b $ c @= d @ e", "Assignment@=(Assignment$=(a, StringConcat(b, c)), StringSpaceConcat(d, e))" },
			{ "-a.b[1]++", "Minus(PostIncrement(Index(Member(a, b); 1)))" },
			{ "+~--++x--", "Plus(Complement(PreDecrement(PreIncrement(PostDecrement(x)))))" },
			{ "(a + b) * c", "Multiplication(Paren(Addition(a, b)), c)" },
			{ "vect(1, -2, 3.5)", "vect(1,-2,3.5)" },
			{ "Rot(0,-16384,0)", "rot(0,-16384,0)" },
			{ "vect = 1", "Assignment=(vect, 1)" },
			{ "f(a,,b)", "Call(f; a, -, b)" },
			{ "f(,)", "Call(f; -)" },
			{ "f()", "Call(f;)" },
			{ "new(a,,b) class'C'", "New(class'C'; a, b)" },
			{ "new class<Actor>", "New(class<Actor>;)" },
			{ "new(Outer) WindowClass", "New(WindowClass; Outer)" },
			{ "Class'Name'", "Class'Name'" },
			{ "Sound'Ambient.Wind'.Duration", "Member(Sound'Ambient.Wind', Duration)" },
			{ "super(Pawn).Touch(Other)", "Call(Member(Call(super; Pawn), Touch); Other)" },
			{ "Super.Tick(1)", "Call(Member(super, Tick); 1)" },
			{ "typeof(int) + sizeof(Engine.Actor)", "Addition(Typeof(int), Sizeof(Engine.Actor))" },
			{ "a[1, 2][3]", "Index(Index(a; 1, 2); 3)" },
			{ "x = true || None == 'N' $ \"s\" $ 0x1F $ .5", "Assignment=(x, ConditionalOr(true, Equal(none, StringConcat(StringConcat(StringConcat('N', \"s\"), 0x1F), .5))))" },
		};
		// Omitted arguments differ by construct: a call keeps the hole, as in f(a,,b), while
		// new(a,,b) drops it and has two arguments. f(,) gives one omitted argument, not two.
		// "vect" starts a vector only before "(", so "vect = 1" assigns to a variable of that
		// name.
		for (const auto& [source, expected] : cases)
			EXPECT_EQ(Expr(source), expected) << source;
	}

	TEST(ScriptParser, ExpressionErrors)
	{
		// The statement in these sources starts at column 24. There is no conditional operator, so
		// "?" is a syntax error at 26. A rotator needs three numbers: rot(1, 2) fails at the ")"
		// in column 32. Unlike "> >", "$ =" with a space between is not joined to "$=", so the "="
		// at column 28 has no left side of its own.
		const ErrorCase cases[] = {
			{ "class A; function F() { a ? b : c; }", "syntax error@1:26" },
			{ "class A; function F() { a = ; }", "syntax error@1:28" },
			{ "class A; function F() { rot(1, 2); }", ", expected@1:32" },
			{ "class A; function F() { vect(1, a, 3); }", "number expected@1:32" },
			{ "class A; function F() { vect(1, 2, 3; }", ") expected@1:36" },
			{ "class A; function F() { f(a b); }", ", or ) expected@1:28" },
			{ "class A; function F() { new(a b) C; }", ", or ) expected@1:30" },
			{ "class A; function F() { a[1 2]; }", ", or ] expected@1:28" },
			{ "class A; function F() { a.; }", "identifier expected@1:26" },
			{ "class A; function F() { (a; }", ") expected@1:26" },
			{ "class A; function F() { typeof int; }", "( expected@1:31" },
			{ "class A; function F() { sizeof(int; }", ") expected@1:34" },
			{ "class A; function F() { a $ = b; }", "syntax error@1:28" },
		};
		CheckErrors(cases, std::size(cases));
	}

	TEST(ScriptParser, ExpressionPositions)
	{
		// The body starts at column 24, so x is at 24, "=" at 26, ">>" at 30, ">>>" at 35, ">>="
		// at 41 and Foo at 45. The checks below depend on this spacing.
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A; function F() { x = a >> b >>> c >>= Foo(1)++; }");
		auto* statement = dynamic_cast<AstExpressionStatement*>(Member<AstMethodDeclaration>(unit, 0)->Body->Statements[0]);
		ASSERT_NE(statement, nullptr);
		// Assignment>>=(Assignment=(x, UnsignedShiftRight(ShiftRight(a, b), c)), PostIncrement(Call(Foo; 1)))
		auto* shiftAssign = dynamic_cast<AstAssignmentExpression*>(statement->Expression);
		ASSERT_NE(shiftAssign, nullptr);
		EXPECT_EQ(shiftAssign->Operator, ">>=");
		// ">>=" is read as ">" at 41 and ">=" at 42, and a node with a joined operator sits at the
		// last of its tokens.
		EXPECT_EQ(shiftAssign->Position.Column, 42); // the ">=" token
		auto* assign = dynamic_cast<AstAssignmentExpression*>(shiftAssign->Left);
		ASSERT_NE(assign, nullptr);
		EXPECT_EQ(assign->Position.Column, 26);
		// A name sits at the token after it.
		EXPECT_EQ(assign->Left->Position.Column, 26);
		auto* unsignedShift = dynamic_cast<AstUnsignedShiftRightExpression*>(assign->Right);
		ASSERT_NE(unsignedShift, nullptr);
		EXPECT_EQ(unsignedShift->Position.Column, 37); // the third ">"
		auto* shift = dynamic_cast<AstShiftRightExpression*>(unsignedShift->Left);
		ASSERT_NE(shift, nullptr);
		EXPECT_EQ(shift->Position.Column, 31); // the second ">"
		// A postfix operator sits at the token after it, a call at the token
		// after "(".
		auto* post = dynamic_cast<AstPostIncrementExpression*>(shiftAssign->Right);
		ASSERT_NE(post, nullptr);
		EXPECT_EQ(post->Position.Column, 53);
		EXPECT_EQ(post->Operand->Position.Column, 49);
		// Foo ends at 47, so the name sits at the "(" in 48, the call at the 1 in 49, and the
		// increment at the ";" in 53.
		EXPECT_EQ(dynamic_cast<AstInvocationExpression*>(post->Operand)->Callee->Position.Column, 48);
	}

	// ---- Statements -------------------------------------------------------------------

	TEST(ScriptParser, Statements)
	{
		// Where a statement sits depends on its kind. If, while, for, foreach, switch, do and goto
		// sit at the token after the keyword, so "while (" gives column 6. An expression statement
		// sits at its first token and a return at its keyword. A break, a continue and an empty
		// statement sit after their ";", often on the next line: ";;" gives @4:1 and then @5:0. A
		// block sits at the token after "{", and a label at the token after ":".
		const std::pair<const char*, const char*> cases[] = {
			{ "local int i, j[2];\nlocal Actor A;",
				"Local@4:10(int@4:10 i@4:10 j@4:13[2]) Local@5:12(Actor@5:12 A@5:12)" },
			{ "const int K = 1, L;", "Const@4:6(int K@4:10=1 L@4:17=-)" },
			// The class constant's form, without a type.
			{ "const Height = 18;", "Const@4:6(- Height@4:6=18)" },
			{ "if (a)\n  b();\nelse\n  c();", "If@4:3(a; Expr@5:2(Call(b;)); Expr@7:2(Call(c;)))" },
			{ "if (a) { }", "If@4:3(a; {@4:9 }; -)" },
			{ "while (i < 10)\n  i++;", "While@4:6(Less(i, 10); Expr@5:2(PostIncrement(i)))" },
			{ "do\n  i++;\nuntil (i > 3)", "Do@5:2(Expr@5:2(PostIncrement(i)); until Greater(i, 3))" },
			{ "do { } while (x);", "Do@4:3({@4:5 }; while x) Empty@5:0" },
			{ "for (;;)\n  break;\nx;", "For@4:4(; -;; Break@6:0) Expr@6:0(x)" },
			{ "for (i = 0, j = 1; i < 10; i++, j--)\n  continue;",
				"For@4:4(Assignment=(i, 0), Assignment=(j, 1); Less(i, 10); PostIncrement(i), PostDecrement(j); Continue@6:0)" },
			{ "for (int i = 0; i < 3; i++) ;", "For@4:4(local int@4:9 i@4:9=0; Less(i, 3); PostIncrement(i); Empty@5:0)" },
			{ "for (Engine.Actor.X = 0; ; )\n;", "For@4:4(Assignment=(Member(Member(Engine, Actor), X), 0); -;; Empty@6:0)" },
			{ "foreach AllActors(class'Pawn', P)\n  P.Touch(Self);",
				"Foreach@4:8(Call(AllActors; class'Pawn', P); Expr@5:2(Call(Member(P, Touch); Self)))" },
			{ "foreach Things { }", "Foreach@4:8(Things; {@4:17 })" },
			{ "goto 'Begin';\ngoto('End');", "Goto@4:5(Begin) Goto@5:4(End)" },
			// A function's own labels are plain words.
			{ "goto Next;\nNext:", "Goto@4:5(Next) Label@6:0(Next)" },
			// A return sits at its keyword, also where its value starts on a
			// later line.
			{ "return;\nreturn a + 1;\nreturn\n  b;", "Return@4:0(-) Return@5:0(Addition(a, 1)) Return@6:0(b)" },
			{ "Begin:\n  Sleep(1);", "Label@5:2(Begin) Expr@5:2(Call(Sleep; 1))" },
			{ ";;", "Empty@4:1 Empty@5:0" },
			{ "{ a; { b; } }", "{@4:2 Expr@4:2(a) {@4:7 Expr@4:7(b)}}" },
			{ "switch (x)\n{\ncase 1:\ncase 2:\n  a();\n  break;\ndefault:\n  b();\n}",
				"Switch@4:7(x; [@7:0 case 1@6:5 case 2@7:5: Expr@8:2(Call(a;)) Break@10:0] [@11:2 default@11:2: Expr@11:2(Call(b;))])" },
			{ "switch (x) { }", "Switch@4:7(x;)" },
			{ "switch (x) { case 1: }", "Switch@4:7(x; [@4:21 case 1@4:18:])" },
		};
		for (const auto& [source, expected] : cases)
			EXPECT_EQ(Body(source), expected) << source;
	}

	TEST(ScriptParser, StatementErrors)
	{
		// In a switch, statements need a label first, so a() is refused at column 37. A for loop
		// that begins with a type is held to declaration syntax: after the comma in "int i = 0, ;"
		// a further name is expected, at column 40. A body cut off by the end of the text gives a
		// plain "syntax error" at the end, column 29, since the parser looks for another statement
		// there.
		const ErrorCase cases[] = {
			{ "class A; function F() { switch (x) { a(); } }", "expected case or default@1:37" },
			{ "class A; function F() { switch (x) { case 1 } }", ": expected@1:44" },
			{ "class A; function F() { switch (x) { default } }", ": expected@1:45" },
			{ "class A; function F() { switch x { } }", "( expected@1:31" },
			{ "class A; function F() { switch (x) case }", "{ expected@1:35" },
			{ "class A; function F() { if a; }", "( expected@1:27" },
			{ "class A; function F() { if (a; }", ") expected@1:29" },
			{ "class A; function F() { while (a b; }", ") expected@1:33" },
			{ "class A; function F() { do a; (b); }", "while or until expected@1:30" },
			{ "class A; function F() { break }", "; expected@1:30" },
			{ "class A; function F() { return a b; }", "; expected@1:33" },
			{ "class A; function F() { goto 5; }", "name expected@1:29" },
			{ "class A; function F() { goto ('Begin'; }", ") expected@1:37" },
			{ "class A; function F() { goto 'Begin' }", "; expected@1:37" },
			{ "class A; function F() { local int; }", "identifier expected@1:33" },
			{ "class A; function F() { local int a b; }", "; expected@1:36" },
			{ "class A; function F() { local int a[b]; }", "integer expected@1:36" },
			{ "class A; function F() { local int a[1; }", "] expected@1:37" },
			{ "class A; function F() { const int ; }", "identifier expected@1:34" },
			{ "class A; function F() { const int a b; }", "; expected@1:36" },
			{ "class A; function F() { for (i = 0 j; ; ) ; }", ", or ; expected@1:35" },
			{ "class A; function F() { for (int i = 0, ; ; ) ; }", "identifier expected@1:40" },
			{ "class A; function F() { for (int i ; i < 1 ) ; }", "; expected@1:43" },
			{ "class A; function F() { for ( ; ; i++ j) ; }", ", or ) expected@1:38" },
			{ "class A; function F() { a(); ", "syntax error@1:29" },
			{ "class A; function F() { a }", "; expected@1:26" },
		};
		CheckErrors(cases, std::size(cases));
	}

	// ---- The tree and the parser's limits ----------------------------------------------

	// Names every declaration operation called.
	class NameRecorder : public AstNameVisitor
	{
	public:
		virtual ~NameRecorder() = default;
		// Grows with each visit and is not reset, so an expected string covers everything visited
		// since the recorder was made. A node that calls no operation leaves it unchanged.
		std::string Called;
		void VisitState(AstStateDeclaration*) override { Called += "State "; }
		void VisitMethod(AstMethodDeclaration*) override { Called += "Method "; }
		void VisitField(AstFieldDeclaration*) override { Called += "Field "; }
		void VisitConstant(AstConstantDeclaration*) override { Called += "Constant "; }
		void VisitEnumValue(AstEnumValueDeclaration*) override { Called += "EnumValue "; }
		void VisitEnum(AstEnumDeclaration*) override { Called += "Enum "; }
		void VisitStruct(AstStructDeclaration*) override { Called += "Struct "; }
		void VisitClass(AstClassDeclaration*) override { Called += "Class "; }
	};

	TEST(ScriptParser, OnlyNamedDeclarationsVisitTheirOperation)
	{
		std::shared_ptr<AstCompilationUnit> unit = Parse(
			"class A; var enum E { V } X; struct S { var int Y; }; const C = 1; replication { reliable if (a) b; }\n"
			"function F(); state T;");
		NameRecorder recorder;
		unit->Class->Accept(&recorder);
		// There are six members but five new names: the replication block between the constant and
		// the function adds nothing. The struct counts as a Field here, because at class level it
		// is held by a field declaration.
		for (AstNode* member : unit->Class->Members)
			member->Accept(&recorder);
		auto* field = dynamic_cast<AstFieldDeclaration*>(unit->Class->Members[0]);
		field->InlineEnum->Accept(&recorder);
		field->InlineEnum->Values[0]->Accept(&recorder);
		// A declarator calls no operation, so nothing stands between EnumValue and Struct in the
		// expected text.
		field->Declarators[0]->Accept(&recorder);
		auto* structField = dynamic_cast<AstFieldDeclaration*>(unit->Class->Members[1]);
		ASSERT_NE(structField, nullptr);
		ASSERT_NE(structField->InlineStruct, nullptr);
		structField->InlineStruct->Accept(&recorder);
		EXPECT_EQ(recorder.Called, "Class Field Field Constant Method State Enum EnumValue Struct ");

		// Two more kinds without an operation of their own, made directly instead of parsed. The
		// text must be the same as before them.
		AstKeywordType keyword;
		keyword.Accept(&recorder);
		AstReplicationDeclaration replication;
		replication.Accept(&recorder);
		EXPECT_EQ(recorder.Called, "Class Field Field Constant Method State Enum EnumValue Struct ");
	}

	TEST(ScriptParser, TheUnitOwnsEveryNodeItMadeOnce)
	{
		// The for loop first tries "a < b" as a type with type arguments, which
		// no ">" closes, then as a local declaration, and takes both back: the
		// nodes made on the way stay in the unit, in no tree.
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A; function F() { for (a < b; ; ) ; }");
		auto* method = Member<AstMethodDeclaration>(unit, 0);
		ASSERT_NE(method, nullptr);
		// The tree must show no trace of the failed attempts: a and b end up as simple names in a
		// comparison. The loop sits at its "(" in column 28, and the empty body after its ";", at
		// the "}" in column 42.
		EXPECT_EQ(RenderStatements(method->Body->Statements), "For@1:28(Less(a, b); -;; Empty@1:42)");

		std::vector<AstNode*> seen;
		size_t lists = 0;
		size_t names = 0;
		for (const auto& node : unit->Nodes)
		{
			// A node listed twice would be destroyed twice when the unit goes away, since the list
			// owns its nodes.
			EXPECT_EQ(std::count(seen.begin(), seen.end(), node.get()), 0);
			seen.push_back(node.get());
			// The comparison gives true or false and adds 1 or 0.
			lists += dynamic_cast<AstTypeParameterList*>(node.get()) != nullptr;
			names += dynamic_cast<AstIdentifierName*>(node.get()) != nullptr;
		}
		// The finished tree has no type arguments and no identifier names, so what is counted here
		// can only come from the attempts that were taken back. A change that parses the loop in
		// another order may well change these counts.
		EXPECT_EQ(lists, 1u);
		EXPECT_EQ(names, 2u);
	}

	TEST(ScriptParser, NumbersBeyondThirtyTwoBitsAreSyntaxErrors)
	{
		// The largest number accepted is 2147483647; one more is out of range, and so is a number
		// of twenty digits that would not fit 64 bits either. The error sits at the number itself,
		// and the last row pins the accepted side of the limit.
		const ErrorCase cases[] = {
			{ "class A; native(2147483648) function F();", "integer out of range@1:16" },
			{ "class A; operator(99999999999999999999) int + (int A, int B);", "integer out of range@1:18" },
			{ "class A; var int X[4294967296];", "integer out of range@1:19" },
			{ "class A; function F(int X[3000000000]);", "integer out of range@1:26" },
			{ "class A; function F() { local int X[3000000000]; }", "integer out of range@1:36" },
			{ "class A; native(2147483647) function F();", "no error" },
		};
		CheckErrors(cases, std::size(cases));
		// A hex or suffixed number reads its leading decimal digits.
		std::shared_ptr<AstCompilationUnit> unit = Parse("class A; var int X[0x10], Y[12u];");
		// Reading stops at the first character that is no decimal digit: "0x10" gives 0 and "12u"
		// gives 12.
		auto* field = Member<AstFieldDeclaration>(unit, 0);
		EXPECT_EQ(field->Declarators[0]->ArraySize, 0);
		EXPECT_EQ(field->Declarators[1]->ArraySize, 12);
	}

	TEST(ScriptParser, NestingIsBounded)
	{
		auto repeat = [](const std::string& text, int count) {
			std::string result;
			for (int i = 0; i < count; i++)
				result += text;
			return result;
		};
		// Far beyond any nesting the parser accepts. With one level of recursion for each and no
		// bound, it could run out of stack and end the whole test program instead of failing a
		// test.
		const int deep = 100000;
		// One source for each construct that can contain itself: parentheses, prefix operators,
		// calls, indexes, blocks, if bodies, array initializers, type arguments and structs. Some
		// are left unclosed, like the last one, which does no harm because the bound is reached
		// before the end. A new recursive construct in the parser should get a line here.
		const std::string sources[] = {
			"class A; function F() { x = " + repeat("(", deep) + "1" + repeat(")", deep) + "; }",
			"class A; function F() { x = " + repeat("-", deep) + "1; }",
			"class A; function F() { x = " + repeat("f(", deep) + repeat(")", deep) + "; }",
			"class A; function F() { x = a" + repeat("[a", deep) + repeat("]", deep) + "; }",
			"class A; function F() " + repeat("{", deep) + repeat("}", deep),
			"class A; function F() { " + repeat("if (a) ", deep) + "b; }",
			"class A; var int X = " + repeat("{", deep) + repeat("}", deep) + ";",
			"class A; var A" + repeat("<A", deep) + repeat(">", deep) + " X;",
			"class A; " + repeat("struct S { var ", deep) + "int X;",
		};
		for (const std::string& source : sources)
		{
			// These sources are at least a hundred thousand characters long, so only their
			// beginning goes into the trace.
			SCOPED_TRACE(source.substr(0, 40));
			// The 17 characters are the message and the "@". The position is left out, as it
			// depends on how many levels each construct is allowed.
			EXPECT_EQ(ErrorOf(source).substr(0, 17), "nesting too deep@");
		}

		// A chain of "else if" is no nesting, however long.
		std::string chain = "class A; function F() { if (a) b(); ";
		// Each round adds another If in the Else place of the one before. The result is a chain of
		// 5001 links that the nesting bound must not count.
		for (int i = 0; i < 5000; i++)
			chain += "else if (a) b(); ";
		chain += "else c(); }";
		EXPECT_EQ(ErrorOf(chain), "no error");
		ScriptCompiler chainCompiler;
		chainCompiler.AddSource(chain, "Chain");
		// The compiler has to get through the long chain as well, not just the parser.
		ASSERT_TRUE(chainCompiler.Compile());
		// Three entries for each of the 5001 ifs, the first one included, and two more for the
		// rest of the function: 15005 in all.
		EXPECT_EQ(chainCompiler.TakeDebugInfo(0)->Find(NameString("F"))->Entries.size(), 5001u * 3 + 2);
		// "else if" puts the second If directly in the Else place, while "else { if ... }" keeps
		// the block around it. The text shows both forms side by side.
		EXPECT_EQ(Body("if (a) b(); else if (c) d(); else { if (e) f(); }"),
			"If@4:3(a; Expr@4:7(Call(b;)); If@4:20(c; Expr@4:24(Call(d;)); {@4:36 If@4:39(e; Expr@4:43(Call(f;)); -)}))");

		// Nesting below the bound parses.
		const int shallow = 200;
		// With the sources above this places the bound somewhere between 200 and 100000 levels,
		// for parentheses and for blocks alike.
		EXPECT_EQ(ErrorOf("class A; function F() { x = " + repeat("(", shallow) + "1" + repeat(")", shallow) + "; }"), "no error");
		EXPECT_EQ(ErrorOf("class A; function F() " + repeat("{", shallow) + repeat("}", shallow)), "no error");

		// Through the compiler it is an error message of the source.
		ScriptCompiler compiler;
		compiler.AddSource("class A;\nfunction F()\n{\n\tx = " + repeat("(", deep) + "1" + repeat(")", deep) + ";\n}\n", "Deep");
		// The parser's exception must not leave Compile: it returns false and the error is found
		// in the messages.
		EXPECT_FALSE(compiler.Compile());
		// Exactly one message is expected, since the first syntax error ends the source. It gives
		// the name passed to AddSource and the line, 4 for the assignment, but no column.
		ASSERT_EQ(compiler.GetMessages().size(), 1u);
		EXPECT_EQ(compiler.GetMessages()[0].ToString(), "Deep(4): error: nesting too deep");
	}
}
