// The expression grammar: precedence climbing over a fixed table, prefix
// operators, primary forms and their postfix chains.
#include "vm/compiler/parser.h"

// Tells whether the current token is one of the operators whose bits are set: TermRightParen |
// TermComma stops at ")" and "," but not at ";". The kind is tested first because the table
// compares text alone, and a string literal can hold the same text.
bool ScriptParser::IsTerminator(uint32_t terminators) const
{
	if (token.Kind != ScriptTokenKind::Operator)
		return false;
	static const struct
	{
		uint32_t Bit;
		const char* Op;
	} table[] = {
		{ TermSemicolon, ";" }, { TermRightParen, ")" }, { TermRightBracket, "]" }, { TermColon, ":" },
		{ TermComma, "," }, { TermRightBrace, "}" }, { TermLeftBrace, "{" }
	};
	for (const auto& entry : table)
	{
		if ((terminators & entry.Bit) && token.Text == entry.Op)
			return true;
	}
	return false;
}

AstExpression* ScriptParser::ParseExpression(uint32_t terminators)
{
	return ParseBinaryExpression(0, ParseUnaryExpression(), terminators);
}

// Extends left with the operators that follow, as long as they rank at least minPrecedence. In a +
// b * c the "+" ranks 12 and the "*" after b ranks 13, so the recursive call makes b * c the right
// side. In a - b - c the second "-" ranks no higher than the first, so a - b becomes left and the
// loop goes on, which groups equal ranks from the left.
AstExpression* ScriptParser::ParseBinaryExpression(int minPrecedence, AstExpression* left, uint32_t terminators)
{
	for (;;)
	{
		if (IsTerminator(terminators))
			return left;
		int precedence = GetOperatorPrecedence();
		if (precedence < minPrecedence)
			return left;

		// This must run while the operator is current, because the node is picked from that token.
		// The one ReadToken after it then passes the rest of the operator.
		AstBinaryExpression* node = CreateBinaryExpression();
		ReadToken();
		AstExpression* right = ParseUnaryExpression();
		// The raised minimum makes the inner call leave operators of this rank or lower to this
		// loop. It grows with each nested call and ranks end at 13, so this recursion stays
		// shallow.
		if (GetOperatorPrecedence() > precedence)
			right = ParseBinaryExpression(precedence + 1, right, terminators);
		node->Left = left;
		node->Right = right;
		left = node;
	}
}

// Ranks the current token as a binary operator, a higher number binding tighter; -1 means it is
// none, which ends the loop in ParseBinaryExpression. An operator ranked here needs a node in
// CreateBinaryExpression too, or it ends in a syntax error.
int ScriptParser::GetOperatorPrecedence()
{
	if (token.Kind == ScriptTokenKind::Operator)
	{
		const std::string& op = token.Text;
		if (op == "*" || op == "/" || op == "%" || op == "**")
			return 13;
		if (op == "+" || op == "-" || op == "$" || op == "@")
			return 12;
		if (op == "<<")
			return 11;
		if (op == ">")
		{
			// ">>" and ">>>" shift, ">>=" assigns; the lexer gives single ">".
			ParserState state = SaveState();
			// op refers to token.Text, so after this read it holds the next token's text; the
			// branch returns without using it again.
			ReadToken();
			int precedence = IsOperator(">") ? 11 : IsOperator(">=") ? 1 : 10;
			RestoreState(state);
			return precedence;
		}
		if (op == "<" || op == "<=" || op == ">=")
			return 10;
		if (op == "==" || op == "!=" || op == "~=")
			return 9;
		if (op == "&")
			return 8;
		if (op == "^" || op == "^^")
			return 7;
		if (op == "|")
			return 6;
		if (op == "&&")
			return 5;
		if (op == "||")
			return 4;
		if (op == "?")
			return 2;
		if (IsAssignmentOperator())
			return 1;
		return -1;
	}
	if (IsKeyword("dot") || IsKeyword("cross"))
		return 12;
	if (IsKeyword("is") || IsKeyword("as"))
		return 10;
	return -1;
}

// Makes the node for the current operator, with both sides left for ParseBinaryExpression to fill
// in. On return the current token is the last one of the operator, such as the third ">" of ">>>"
// or the ">=" of ">>=".
AstBinaryExpression* ScriptParser::CreateBinaryExpression()
{
	if (IsOperator("*"))
		return Create<AstMultiplicationExpression>();
	if (IsOperator("/"))
		return Create<AstDivisionExpression>();
	if (IsOperator("%"))
		return Create<AstRemainderExpression>();
	if (IsOperator("+"))
		return Create<AstAdditionExpression>();
	if (IsOperator("-"))
		return Create<AstSubtractionExpression>();
	if (IsOperator("$"))
		return Create<AstStringConcatExpression>();
	if (IsOperator("@"))
		return Create<AstStringSpaceConcatExpression>();
	if (IsOperator("<<"))
		return Create<AstShiftLeftExpression>();
	if (IsOperator("<"))
		return Create<AstLessExpression>();
	if (IsOperator(">"))
	{
		ParserState first = SaveState();
		ReadToken();
		if (IsOperator(">"))
		{
			// A failed look for a third ">" must go back to the second one only. Going back to the
			// first would leave the second ">" where the caller expects the right operand.
			ParserState second = SaveState();
			ReadToken();
			if (IsOperator(">"))
				return Create<AstUnsignedShiftRightExpression>();
			RestoreState(second);
			return Create<AstShiftRightExpression>();
		}
		// The token holds only ">=" here, so the full operator text is passed instead of
		// token.Text.
		if (IsOperator(">="))
			return CreateAssignment(">>=");
		RestoreState(first);
		return Create<AstGreaterExpression>();
	}
	if (IsOperator("<="))
		return Create<AstLessEqualExpression>();
	if (IsOperator(">="))
		return Create<AstGreaterEqualExpression>();
	if (IsKeyword("is"))
		return Create<AstIsExpression>();
	if (IsKeyword("as"))
		return Create<AstAsExpression>();
	if (IsOperator("=="))
		return Create<AstEqualExpression>();
	if (IsOperator("!="))
		return Create<AstNotEqualExpression>();
	if (IsOperator("~="))
		return Create<AstCaseInsensitiveEqualExpression>();
	if (IsOperator("&"))
		return Create<AstLogicalAndExpression>();
	if (IsOperator("^"))
		return Create<AstLogicalXorExpression>();
	if (IsOperator("^^"))
		return Create<AstLogicalXorXorExpression>();
	if (IsOperator("|"))
		return Create<AstLogicalOrExpression>();
	if (IsOperator("&&"))
		return Create<AstConditionalAndExpression>();
	if (IsOperator("||"))
		return Create<AstConditionalOrExpression>();
	if (IsAssignmentOperator())
		return CreateAssignment(token.Text);
	if (IsKeyword("dot"))
		return Create<AstDotProductExpression>();
	if (IsKeyword("cross"))
		return Create<AstCrossProductExpression>();
	if (IsOperator("**"))
		return Create<AstExponentiationExpression>();
	// "?" is ranked but has no node.
	ThrowError("syntax error");
}

AstAssignmentExpression* ScriptParser::CreateAssignment(const std::string& op)
{
	AstAssignmentExpression* node = Create<AstAssignmentExpression>();
	node->Operator = op;
	return node;
}

AstLiteral* ScriptParser::CreateLiteral()
{
	AstLiteral* literal = Create<AstLiteral>();
	literal->Kind = LiteralKind::None;
	return literal;
}

// Prefix operators recurse into this method and not into the binary parser, so they bind tighter
// than binary operators: -a * b is (-a) * b. Postfix forms are read by ParsePrimaryExpression and
// bind tighter still: -a.b is -(a.b).
AstExpression* ScriptParser::ParseUnaryExpression()
{
	// Parentheses, indexes, arguments and prefix operators all come back through this method, so
	// one guard, held until return, covers their nesting.
	NestingGuard guard(this);
	AstUnaryExpression* node = nullptr;
	if (IsOperator("+"))
	{
		ReadToken();
		node = Create<AstUnaryPlusExpression>();
	}
	else if (IsOperator("-"))
	{
		ReadToken();
		node = Create<AstUnaryMinusExpression>();
	}
	else if (IsOperator("!"))
	{
		ReadToken();
		node = Create<AstUnaryLogicalNotExpression>();
	}
	else if (IsOperator("~"))
	{
		ReadToken();
		node = Create<AstUnaryBitwiseComplementExpression>();
	}
	else if (IsOperator("++"))
	{
		ReadToken();
		node = Create<AstUnaryPreIncrementExpression>();
	}
	else if (IsOperator("--"))
	{
		ReadToken();
		node = Create<AstUnaryPreDecrementExpression>();
	}
	else
	{
		return ParsePrimaryExpression();
	}
	node->Operand = ParseUnaryExpression();
	return node;
}

// vect(x, y, z) or rot(p, y, r) with number components, each with an optional
// minus sign. The current token is the "(".
AstExpression* ScriptParser::ParseVectorLiteral(LiteralKind kind)
{
	ReadToken();
	AstLiteral* literal = CreateLiteral();
	// The components are joined without spaces into one text: vect(1, -2.5, 3) gives "1,-2.5,3".
	// Only literal numbers are accepted, so a variable or a sum ends in an error.
	for (int i = 0; i < 3; i++)
	{
		if (i > 0)
		{
			Require(IsOperator(","), ", expected");
			ReadToken();
			literal->Text += ",";
		}
		if (IsOperator("-"))
		{
			literal->Text += "-";
			ReadToken();
		}
		Require(token.Kind == ScriptTokenKind::IntegerLiteral || token.Kind == ScriptTokenKind::FloatLiteral, "number expected");
		literal->Text += token.Text;
		ReadToken();
	}
	Require(IsOperator(")"), ") expected");
	ReadToken();
	literal->Kind = kind;
	return literal;
}

// Reads one primary form, then wraps it in the postfix forms that follow. Branches copy a token's
// text, or note which word it was, before they read on, since ReadToken replaces the token.
AstExpression* ScriptParser::ParsePrimaryExpression()
{
	AstExpression* expression = nullptr;
	bool isVect = IsKeyword("vect");
	if (isVect || IsKeyword("rot"))
	{
		ParserState state = SaveState();
		ReadToken();
		if (IsOperator("("))
			expression = ParseVectorLiteral(isVect ? LiteralKind::Vector : LiteralKind::Rotator);
		else
			RestoreState(state); // an ordinary name
	}

	// A vector or rotator literal is complete already. The empty branch skips the other forms but
	// still lets the postfix loop run, as in vect(1,2,3).X.
	if (expression)
	{
	}
	else if (IsKeyword("super"))
	{
		ReadToken();
		expression = Create<AstBaseAccess>();
	}
	else if (IsKeyword("new"))
	{
		ReadToken();
		AstNewExpression* node = Create<AstNewExpression>();
		if (IsOperator("("))
		{
			ReadToken();
			while (!IsOperator(")"))
			{
				if (!IsOperator(",") && !IsOperator(")"))
					node->Arguments.push_back(ParseBinaryExpression(0, ParseUnaryExpression(), TermRightParen | TermComma));
				if (IsOperator(","))
					ReadToken();
				else
					Require(IsOperator(")"), ", or ) expected");
			}
			ReadToken();
		}
		node->ClassType = ParseType();
		expression = node;
	}
	else if (IsKeyword("typeof") || IsKeyword("sizeof"))
	{
		bool isTypeof = IsKeyword("typeof");
		ReadToken();
		Require(IsOperator("("), "( expected");
		ReadToken();
		if (isTypeof)
		{
			AstTypeofExpression* node = Create<AstTypeofExpression>();
			node->Type = ParseType();
			expression = node;
		}
		else
		{
			AstSizeofExpression* node = Create<AstSizeofExpression>();
			node->Type = ParseType();
			expression = node;
		}
		Require(IsOperator(")"), ") expected");
		ReadToken();
	}
	else if (IsIdentifier())
	{
		std::string name = token.Text;
		ReadToken();
		// A name literal right after an identifier makes the pair an object reference: in
		// Texture'Wall' the identifier becomes ClassName and the literal's text ObjectName.
		// Otherwise the identifier stands as a simple name.
		if (IsNameLiteral())
		{
			std::string objectName = token.Text;
			ReadToken();
			AstNamedObject* node = Create<AstNamedObject>();
			node->ClassName = name;
			node->ObjectName = objectName;
			expression = node;
		}
		else
		{
			AstSimpleName* node = Create<AstSimpleName>();
			node->Name = name;
			expression = node;
		}
	}
	else if (token.Kind == ScriptTokenKind::BoolLiteral || token.Kind == ScriptTokenKind::IntegerLiteral ||
		token.Kind == ScriptTokenKind::FloatLiteral || token.Kind == ScriptTokenKind::NameLiteral ||
		token.Kind == ScriptTokenKind::StringLiteral || token.Kind == ScriptTokenKind::NoneLiteral)
	{
		AstLiteral* literal = Create<AstLiteral>();
		switch (token.Kind)
		{
		case ScriptTokenKind::BoolLiteral: literal->Kind = LiteralKind::Bool; break;
		case ScriptTokenKind::IntegerLiteral: literal->Kind = LiteralKind::Int; break;
		case ScriptTokenKind::FloatLiteral: literal->Kind = LiteralKind::Float; break;
		case ScriptTokenKind::NameLiteral: literal->Kind = LiteralKind::Name; break;
		case ScriptTokenKind::StringLiteral: literal->Kind = LiteralKind::String; break;
		// Only NoneLiteral gets here, as the condition above admits just these six kinds.
		default: literal->Kind = LiteralKind::None; break;
		}
		literal->Text = token.Text;
		ReadToken();
		expression = literal;
	}
	else if (IsOperator("("))
	{
		ReadToken();
		AstParenthesizedExpression* node = Create<AstParenthesizedExpression>();
		node->Inner = ParseExpression(TermRightParen);
		Require(IsOperator(")"), ") expected");
		ReadToken();
		expression = node;
	}
	else
	{
		ThrowError("syntax error");
	}

	// Each round makes the expression so far the inner part of a new node, so a.b[1]++ is an
	// increment around an element access around a member access. The first token that starts no
	// postfix form ends the chain and stays unread.
	for (;;)
	{
		if (IsOperator("["))
		{
			ReadToken();
			AstElementAccess* node = Create<AstElementAccess>();
			node->Expression = expression;
			while (!IsOperator("]"))
			{
				node->Indexes.push_back(ParseBinaryExpression(0, ParseUnaryExpression(), TermRightBracket | TermComma));
				if (IsOperator(","))
					ReadToken();
				else
					Require(IsOperator("]"), ", or ] expected");
			}
			ReadToken();
			expression = node;
		}
		else if (IsOperator("++") || IsOperator("--"))
		{
			bool increment = IsOperator("++");
			ReadToken();
			AstUnaryExpression* node;
			if (increment)
				node = Create<AstPostIncrementExpression>();
			else
				node = Create<AstPostDecrementExpression>();
			node->Operand = expression;
			expression = node;
		}
		else if (IsOperator("."))
		{
			ReadToken();
			Require(IsIdentifier(), "identifier expected");
			std::string member = token.Text;
			ReadToken();
			AstMemberAccess* node = Create<AstMemberAccess>();
			node->Expression = expression;
			node->MemberName = member;
			expression = node;
		}
		else if (IsOperator("("))
		{
			ReadToken();
			AstInvocationExpression* node = Create<AstInvocationExpression>();
			node->Callee = expression;
			while (!IsOperator(")"))
			{
				AstInvocationArgument* argument = Create<AstInvocationArgument>();
				// An argument left empty still gets its node, without an expression, so later ones
				// keep their place: f(a,,b) gives three arguments. Nothing is added after a last
				// comma: f(a,) gives one.
				if (!IsOperator(",") && !IsOperator(")"))
					argument->Expression = ParseBinaryExpression(0, ParseUnaryExpression(), TermRightParen | TermComma);
				node->Arguments.push_back(argument);
				if (IsOperator(","))
					ReadToken();
				else
					Require(IsOperator(")"), ", or ) expected");
			}
			ReadToken();
			expression = node;
		}
		else
		{
			return expression;
		}
	}
}
