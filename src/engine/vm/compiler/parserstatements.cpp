// The statement grammar: blocks, state bodies and every statement form. The
// token current when a statement node is made gives the line that the debug
// information reports for it.
#include "vm/compiler/parser.h"

// Reads from "{" through the matching "}". Nested blocks come through ParseStatement, which passes
// false for stateBody, so "ignores" and functions are recognised only at the top level of a state.
AstBlockStatement* ScriptParser::ParseBlock(bool stateBody)
{
	Require(IsOperator("{"), "{ expected");
	ReadToken();
	AstBlockStatement* block = Create<AstBlockStatement>();
	while (!IsOperator("}"))
	{
		if (stateBody && IsKeyword("ignores"))
		{
			block->Ignores.push_back(ParseIgnores());
		}
		else if (stateBody && (IsKeyword("function") || IsKeyword("event") || IsKeyword("singular") ||
			IsKeyword("simulated") || IsKeyword("exec")))
		{
			// Unless the word is a variable being assigned, a function of the
			// state starts here.
			ParserState state = SaveState();
			ReadToken();
			bool assigned = IsAssignmentOperator();
			// Both parsers below expect the keyword itself as the current token, so the look ahead
			// is undone first. "event = x;" is then read as a statement and "event Touch()" as a
			// function.
			RestoreState(state);
			if (assigned)
				block->Statements.push_back(ParseStatement());
			else
				block->Functions.push_back(ParseMethod());
		}
		else
		{
			block->Statements.push_back(ParseStatement());
		}
	}
	ReadToken();
	return block;
}

// Picks the form from the first token and reads through the statement's end, so the caller finds
// the first token of the next statement current.
AstStatement* ScriptParser::ParseStatement()
{
	NestingGuard guard(this);
	if (IsOperator("{"))
		return ParseBlock(false);

	if (IsOperator(";"))
	{
		// The semicolon is passed before the node is made, so the node takes the line of the token
		// that follows. The same holds for break and continue below.
		ReadToken();
		return Create<AstEmptyStatement>();
	}

	if (IsKeyword("const"))
		return ParseConstStatement();
	if (IsKeyword("if"))
		return ParseIfStatement();
	if (IsKeyword("switch"))
		return ParseSwitchStatement();
	if (IsKeyword("while"))
		return ParseWhileStatement();
	if (IsKeyword("do"))
		return ParseDoStatement();
	if (IsKeyword("for"))
		return ParseForStatement();

	if (IsKeyword("foreach"))
	{
		ReadToken();
		AstForeachStatement* statement = Create<AstForeachStatement>();
		// Nothing is required after the iterator because the token that ended it starts the body:
		// "{" opens a block and ";" is an empty statement.
		statement->Iterator = ParseExpression(TermSemicolon | TermLeftBrace);
		statement->Body = ParseStatement();
		return statement;
	}

	if (IsKeyword("break") || IsKeyword("continue"))
	{
		bool isBreak = IsKeyword("break");
		ReadToken();
		Require(IsOperator(";"), "; expected");
		ReadToken();
		if (isBreak)
			return Create<AstBreakStatement>();
		return Create<AstContinueStatement>();
	}

	if (IsKeyword("goto"))
		return ParseGotoStatement();

	if (IsKeyword("return"))
	{
		// A return sits at its keyword: where its value starts on a later line,
		// the keyword's line is the one the packages record.
		AstReturnStatement* statement = Create<AstReturnStatement>();
		ReadToken();
		if (!IsOperator(";"))
		{
			statement->Expression = ParseExpression(TermSemicolon);
			Require(IsOperator(";"), "; expected");
		}
		ReadToken();
		return statement;
	}

	if (IsKeyword("local"))
	{
		ReadToken();
		// The type is read before the node is made, so the line is that of the first variable
		// name. The declaration parser leaves the ";" unread, as the for statement uses it too.
		AstName* type = ParseType();
		AstVariableDeclarationStatement* statement = Create<AstVariableDeclarationStatement>();
		statement->Declaration = ParseLocalVariableDeclaration(type);
		Require(IsOperator(";"), "; expected");
		ReadToken();
		return statement;
	}

	// A label and an expression can both start with an identifier, so one more token is read to
	// look for ":". "Begin:" gives a statement holding only the name, and the code after it is
	// parsed as separate statements. Without the ":" the state goes back and the identifier begins
	// the expression.
	ParserState state = SaveState();
	if (IsIdentifier())
	{
		std::string label = token.Text;
		ReadToken();
		if (IsOperator(":"))
		{
			ReadToken();
			AstLabeledStatement* statement = Create<AstLabeledStatement>();
			statement->Label = label;
			return statement;
		}
		RestoreState(state);
	}
	AstExpressionStatement* statement = Create<AstExpressionStatement>();
	statement->Expression = ParseExpression(TermSemicolon);
	Require(IsOperator(";"), "; expected");
	ReadToken();
	return statement;
}

// An "else if" continues the loop rather than nesting a call, so that a long
// chain of them is no deep nesting.
AstIfStatement* ScriptParser::ParseIfStatement()
{
	// Each round starts with an "if" current, and Else links the chain while first stays the
	// result. An "else" goes to the nearest "if": in if (a) if (b) x; else y; the parse of the
	// inner statement takes it before the outer one looks.
	AstIfStatement* first = nullptr;
	AstIfStatement* previous = nullptr;
	for (;;)
	{
		ReadToken();
		AstIfStatement* statement = Create<AstIfStatement>();
		if (previous)
			previous->Else = statement;
		else
			first = statement;
		Require(IsOperator("("), "( expected");
		ReadToken();
		statement->Condition = ParseExpression(TermRightParen);
		Require(IsOperator(")"), ") expected");
		ReadToken();
		statement->Then = ParseStatement();
		if (!IsKeyword("else"))
			return first;
		ReadToken();
		if (!IsKeyword("if"))
		{
			statement->Else = ParseStatement();
			return first;
		}
		previous = statement;
	}
}

AstWhileStatement* ScriptParser::ParseWhileStatement()
{
	ReadToken();
	AstWhileStatement* statement = Create<AstWhileStatement>();
	Require(IsOperator("("), "( expected");
	ReadToken();
	statement->Condition = ParseExpression(TermRightParen);
	Require(IsOperator(")"), ") expected");
	ReadToken();
	statement->Body = ParseStatement();
	return statement;
}

AstDoStatement* ScriptParser::ParseDoStatement()
{
	ReadToken();
	AstDoStatement* statement = Create<AstDoStatement>();
	statement->Body = ParseStatement();
	bool isUntil = IsKeyword("until");
	Require(isUntil || IsKeyword("while"), "while or until expected");
	// The condition is stored as written, not negated; this flag tells which way the loop tests
	// it.
	statement->Until = isUntil;
	ReadToken();
	Require(IsOperator("("), "( expected");
	ReadToken();
	statement->Condition = ParseExpression(TermRightParen);
	Require(IsOperator(")"), ") expected");
	// No ";" is asked for after the ")", so one written there is read as an empty statement of its
	// own.
	ReadToken();
	return statement;
}

AstForStatement* ScriptParser::ParseForStatement()
{
	ReadToken();
	AstForStatement* statement = Create<AstForStatement>();
	Require(IsOperator("("), "( expected");
	ReadToken();

	if (!IsOperator(";"))
	{
		if (IsBuiltinTypeKeyword() || IsIdentifier())
		{
			// Only the token after the type shows whether this is a declaration. In "int i = 0" an
			// identifier follows; in "i = 0" the "i" is tried as a type, "=" follows, and the
			// state goes back to read an expression.
			ParserState state = SaveState();
			AstName* type = ParseType();
			if (IsIdentifier())
			{
				statement->Declaration = ParseLocalVariableDeclaration(type);
				Require(IsOperator(";"), "; expected");
			}
			else
			{
				RestoreState(state);
			}
		}
		if (!statement->Declaration)
		{
			for (;;)
			{
				statement->Init.push_back(ParseExpression(TermSemicolon | TermComma));
				if (IsOperator(";"))
					break;
				Require(IsOperator(","), ", or ; expected");
				ReadToken();
			}
		}
	}
	// An empty first part, a declaration and a list all stop with ";" current, so it is passed
	// once here. The condition and the updates work alike: either may be empty, and the closing
	// token is read after it.
	ReadToken();

	if (!IsOperator(";"))
	{
		statement->Condition = ParseExpression(TermSemicolon);
		Require(IsOperator(";"), "; expected");
	}
	ReadToken();

	if (!IsOperator(")"))
	{
		for (;;)
		{
			statement->Update.push_back(ParseExpression(TermRightParen | TermComma));
			if (IsOperator(")"))
				break;
			Require(IsOperator(","), ", or ) expected");
			ReadToken();
		}
	}
	ReadToken();

	statement->Body = ParseStatement();
	return statement;
}

AstSwitchStatement* ScriptParser::ParseSwitchStatement()
{
	ReadToken();
	AstSwitchStatement* statement = Create<AstSwitchStatement>();
	Require(IsOperator("("), "( expected");
	ReadToken();
	statement->Expression = ParseExpression(TermRightParen);
	Require(IsOperator(")"), ") expected");
	ReadToken();
	Require(IsOperator("{"), "{ expected");
	ReadToken();

	// This is the section being filled; it joins Sections only when the next one starts or the
	// switch ends. case 1: case 2: A; case 3: B; gives one section with labels 1 and 2 and
	// statement A, then one with label 3 and B.
	AstSwitchSection* section = nullptr;
	while (!IsOperator("}"))
	{
		AstSwitchLabel* label = nullptr;
		if (IsKeyword("case"))
		{
			ReadToken();
			label = Create<AstSwitchLabel>();
			label->Value = ParseExpression(TermColon);
			Require(IsOperator(":"), ": expected");
			ReadToken();
		}
		else if (IsKeyword("default"))
		{
			ReadToken();
			Require(IsOperator(":"), ": expected");
			ReadToken();
			// A default label is one with no Value set.
			label = Create<AstSwitchLabel>();
		}

		if (label)
		{
			// Labels in a row share one section; a label after statements
			// starts the next.
			if (section && !section->Statements.empty())
			{
				statement->Sections.push_back(section);
				section = nullptr;
			}
			if (!section)
				section = Create<AstSwitchSection>();
			section->Labels.push_back(label);
		}
		else
		{
			if (!section)
				ThrowError("expected case or default");
			section->Statements.push_back(ParseStatement());
		}
	}
	ReadToken();
	// No later label pushes the last section, so it is added here; an empty switch has none.
	if (section)
		statement->Sections.push_back(section);
	return statement;
}

// State code goes to a label given as a name ('Begin'); a function jumps to
// a label of its own code given as a plain word.
AstGotoStatement* ScriptParser::ParseGotoStatement()
{
	ReadToken();
	AstGotoStatement* statement = Create<AstGotoStatement>();
	if (IsOperator("("))
	{
		ReadToken();
		Require(IsNameLiteral(), "name expected");
		statement->Label = token.Text;
		ReadToken();
		Require(IsOperator(")"), ") expected");
	}
	else
	{
		Require(IsNameLiteral() || IsIdentifier(), "name expected");
		statement->Label = token.Text;
	}
	// Both forms stop on their last token, the ")" or the label itself, and this read passes it.
	ReadToken();
	Require(IsOperator(";"), "; expected");
	ReadToken();
	return statement;
}

AstConstantDeclarationStatement* ScriptParser::ParseConstStatement()
{
	ReadToken();
	AstConstantDeclarationStatement* statement = Create<AstConstantDeclarationStatement>();
	// A name and "=" right after "const" is the class constant's form inside
	// a function: no type.
	ParserState state = SaveState();
	bool typed = true;
	if (IsIdentifier())
	{
		ReadToken();
		typed = !IsOperator("=");
		// The name or type is read again below, so the state goes back either way. "const X = 5;"
		// leaves Type unset, while "const int X = 5;" reads one.
		RestoreState(state);
	}
	if (typed)
		statement->Type = ParseType();
	for (;;)
	{
		Require(IsIdentifier(), "identifier expected");
		AstLocalConstantDeclarator* declarator = Create<AstLocalConstantDeclarator>();
		declarator->Name = token.Text;
		ReadToken();
		if (IsOperator("="))
		{
			ReadToken();
			// The comma ends a value, so const A = 1, B = 2; gives two declarators.
			declarator->Value = ParseExpression(TermSemicolon | TermComma);
		}
		statement->Declarators.push_back(declarator);
		if (IsOperator(","))
		{
			ReadToken();
			continue;
		}
		Require(IsOperator(";"), "; expected");
		ReadToken();
		return statement;
	}
}

// Reads the names after a type the caller has parsed already, and leaves the token after the last
// one unread. The type is shared by the list, while an array size or initial value belongs to the
// name it follows.
AstLocalVariableDeclaration* ScriptParser::ParseLocalVariableDeclaration(AstName* type)
{
	AstLocalVariableDeclaration* declaration = Create<AstLocalVariableDeclaration>();
	declaration->Type = type;
	for (;;)
	{
		Require(IsIdentifier(), "identifier expected");
		AstLocalVariableDeclarator* declarator = Create<AstLocalVariableDeclarator>();
		declarator->Name = token.Text;
		ReadToken();
		if (IsOperator("["))
			ParseArraySize(declarator->ArraySize, declarator->ArrayCountOf);
		if (IsOperator("="))
		{
			ReadToken();
			if (IsOperator("{"))
				declarator->ArrayInitializer = ParseArrayInitializer();
			else
				declarator->Initializer = ParseExpression(TermSemicolon | TermComma);
		}
		declaration->Declarators.push_back(declarator);
		if (!IsOperator(","))
			return declaration;
		ReadToken();
	}
}

// Unlike the variable declaration, this passes the ";" itself, since ParseBlock goes straight on
// to the next item.
AstIgnoreEventsDeclaration* ScriptParser::ParseIgnores()
{
	ReadToken();
	AstIgnoreEventsDeclaration* declaration = Create<AstIgnoreEventsDeclaration>();
	for (;;)
	{
		Require(IsIdentifier(), "identifier expected");
		declaration->Names.push_back(token.Text);
		ReadToken();
		if (IsOperator(","))
		{
			ReadToken();
			continue;
		}
		Require(IsOperator(";"), "; expected");
		ReadToken();
		return declaration;
	}
}
