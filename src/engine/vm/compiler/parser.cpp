// The parser's core and the grammar of the class header and class members.
#include "vm/compiler/parser.h"

#include "vm/compiler/exceptions.h"

#include <cstdint>
#include <iterator>

namespace
{
	// Folds only A to Z in text, so lowerKeyword must already be lower case: "Class" matches
	// "class", but a keyword passed as "Class" would match nothing.
	bool IsAsciiLetterFoldedEqual(std::string_view text, std::string_view lowerKeyword)
	{
		// Besides rejecting early, this keeps lowerKeyword[i] in range in the loop below.
		if (text.size() != lowerKeyword.size())
			return false;
		for (size_t i = 0; i < text.size(); i++)
		{
			char c = text[i];
			if (c >= 'A' && c <= 'Z')
				c = (char)(c - 'A' + 'a');
			if (c != lowerKeyword[i])
				return false;
		}
		return true;
	}
}

ScriptParser::ScriptParser(std::string_view source, int32_t sourceIndex) : lexer(source, sourceIndex)
{
}

ScriptParser::NestingGuard::NestingGuard(ScriptParser* parser) : parser(parser)
{
	// Tested before the increment on purpose: when the constructor throws, the destructor does not
	// run, so the count stays balanced. With depth starting at 0, 256 levels may be open at once
	// and opening the 257th is an error.
	if (parser->depth >= MaxNesting)
		parser->ThrowError("nesting too deep");
	parser->depth++;
}

// Sets up the unit before parsing, because Create hands each node to it; the tree's raw pointers
// live only as long as the returned unit. The first ReadToken loads the lookahead that ParseClass
// expects. The lexer is not rewound, so a second call would carry on where the first stopped.
std::shared_ptr<AstCompilationUnit> ScriptParser::Parse()
{
	unitPtr = std::make_shared<AstCompilationUnit>();
	unit = unitPtr.get();
	ReadToken();
	unit->Class = ParseClass();
	return unitPtr;
}

// Each parse function is entered with its first token already in `token` and leaves with the token
// after its construct there. Error tokens are turned into exceptions here, so the grammar code
// need not test for them; this also holds while looking ahead, where a bad token throws instead of
// causing a backtrack.
void ScriptParser::ReadToken()
{
	// Stored before the test, so that ThrowError reports the position of the bad token itself.
	token = lexer.NextToken();
	if (token.Kind == ScriptTokenKind::Error)
		ThrowError("syntax error");
}

// Only an identifier token can match: a string literal containing "class" is not the keyword.
// Since keywords are not reserved, the same token also passes IsIdentifier, so the order in which
// callers test the two decides its meaning.
bool ScriptParser::IsKeyword(std::string_view keyword) const
{
	if (token.Kind != ScriptTokenKind::Identifier || token.Text.size() > 50)
		return false;
	return IsAsciiLetterFoldedEqual(token.Text, keyword);
}

// Compares the whole operator, so "=" does not match a "==" token.
bool ScriptParser::IsOperator(std::string_view op) const
{
	return token.Kind == ScriptTokenKind::Operator && token.Text == op;
}

// Type words that need no lookup. "class" is absent because ParseType gives it its own syntax, and
// any other type word, such as "name", goes through as an ordinary identifier.
bool ScriptParser::IsBuiltinTypeKeyword() const
{
	for (const char* keyword : { "bool", "byte", "float", "int", "object", "string", "void" })
	{
		if (IsKeyword(keyword))
			return true;
	}
	return false;
}

bool ScriptParser::IsAssignmentOperator() const
{
	for (const char* op : { "=", "*=", "/=", "%=", "+=", "-=", "<<=", "&=", "^=", "|=", "$=", "@=" })
	{
		if (IsOperator(op))
			return true;
	}
	return false;
}

// Captures the token along with the lexer's place, because the lexer already stands past the
// current token. The line counters must travel with Pos, or tokens read again after a restore
// would get the line and column of the later text.
ScriptParser::ParserState ScriptParser::SaveState() const
{
	return ParserState{ lexer.Pos, lexer.LineStart, lexer.Line, token };
}

// Rewinds the reading only. Nodes created since the save stay in the unit's list, unreferenced by
// the tree, and are freed with it.
void ScriptParser::RestoreState(const ParserState& state)
{
	lexer.Pos = state.Pos;
	lexer.LineStart = state.LineStart;
	lexer.Line = state.Line;
	token = state.Token;
}

// Reports the current token's position, so a check made before reading on points at the offending
// token.
void ScriptParser::ThrowError(const std::string& message) const
{
	throw ParseException(message, token.Position.SourceIndex, token.Position.Line, token.Position.Column);
}

// Tests without consuming: a caller that required a token still has to call ReadToken to move past
// it.
void ScriptParser::Require(bool condition, const char* message) const
{
	if (!condition)
		ThrowError(message);
}

// The decimal value of the current integer literal: its leading digits (a hex
// literal therefore reads as 0). A value beyond 32 bits is a syntax error.
int32_t ScriptParser::ReadInt32() const
{
	// Wider than the result so the range test can follow each digit. Before a step the value is at
	// most 2147483647, so the product fits easily; for 2147483648 the last step gives 214748364 *
	// 10 + 8, which is over the limit and throws.
	int64_t value = 0;
	for (char c : token.Text)
	{
		if (c < '0' || c > '9')
			break;
		value = value * 10 + (c - '0');
		if (value > INT32_MAX)
			ThrowError("integer out of range");
	}
	return (int32_t)value;
}

namespace
{
	// The class modifiers that are one keyword setting one flag.
	struct ClassFlagEntry
	{
		const char* Keyword;
		// A pointer to member, so one constant table serves any declaration; ParseClass applies it
		// with decl->*flag.
		bool AstClassDeclaration::*Flag;
	};

	// "native" and "intrinsic" are synonyms that share a flag. Unlike the modifiers of fields and
	// methods, these carry no message for repetition, and giving one twice is accepted.
	const ClassFlagEntry ClassFlagKeywords[] = {
		{ "native", &AstClassDeclaration::Native },
		{ "intrinsic", &AstClassDeclaration::Native },
		{ "nativereplication", &AstClassDeclaration::NativeReplication },
		{ "abstract", &AstClassDeclaration::Abstract },
		{ "noexport", &AstClassDeclaration::NoExport },
		{ "safereplace", &AstClassDeclaration::SafeReplace },
		{ "transient", &AstClassDeclaration::Transient },
		{ "perobjectconfig", &AstClassDeclaration::PerObjectConfig },
	};
}

// Looks at the token without consuming it; ParseClass reads past the word once it has the flag.
bool AstClassDeclaration::*ScriptParser::ClassFlagKeyword()
{
	for (const ClassFlagEntry& entry : ClassFlagKeywords)
	{
		if (IsKeyword(entry.Keyword))
			return entry.Flag;
	}
	return nullptr;
}

// accessGiven is tracked apart from access, since the access value alone cannot tell a default
// from an explicit word. Any second word is refused, so "public private" raises "private already
// specified".
bool ScriptParser::ReadAccessModifier(AstAccess& access, bool& accessGiven)
{
	if (!IsKeyword("public") && !IsKeyword("private"))
		return false;
	// Remembered now, because the ReadToken below replaces the token.
	bool isPrivate = IsKeyword("private");
	if (accessGiven)
		ThrowError(isPrivate ? "private already specified" : "public already specified");
	accessGiven = true;
	access = isPrivate ? AstAccess::Private : AstAccess::Public;
	ReadToken();
	return true;
}

// Takes at most one word per call, so callers loop until it returns false, which allows modifiers
// in any order. The flag itself records that the word was seen, so it must start out false; two
// words sharing a flag also exclude each other, as "native intrinsic" does on a field.
bool ScriptParser::ReadFlagModifier(const Modifier* modifiers, size_t count)
{
	for (size_t i = 0; i < count; i++)
	{
		if (!IsKeyword(modifiers[i].Keyword))
			continue;
		if (*modifiers[i].Flag)
			ThrowError(modifiers[i].Repeated);
		*modifiers[i].Flag = true;
		ReadToken();
		return true;
	}
	return false;
}

// Reads the header, "class Name" and its modifiers in any order up to ";", and then the members.
// The end of the text inside the header matches no modifier and so raises "; expected".
AstClassDeclaration* ScriptParser::ParseClass()
{
	Require(IsKeyword("class"), "class expected");
	ReadToken();
	AstClassDeclaration* decl = Create<AstClassDeclaration>();
	Require(IsIdentifier(), "identifier expected");
	decl->Name = token.Text;
	ReadToken();

	while (!IsOperator(";"))
	{
		if (IsKeyword("extends") || IsKeyword("expands"))
		{
			ReadToken();
			if (decl->BaseClass)
				ThrowError("base class already specified");
			decl->BaseClass = ParseQualifiedName();
		}
		else if (bool AstClassDeclaration::*flag = ClassFlagKeyword())
		{
			ReadToken();
			decl->*flag = true;
		}
		else if (IsKeyword("config"))
		{
			// The file name in parentheses is optional: "config" alone sets only the flag, while
			// "config(User)" also stores "User" as ConfigName.
			ReadToken();
			decl->Config = true;
			if (IsOperator("("))
			{
				ReadToken();
				Require(IsIdentifier(), "identifer expected");
				decl->ConfigName = token.Text;
				ReadToken();
				Require(IsOperator(")"), "identifer expected");
				ReadToken();
			}
		}
		else
		{
			ThrowError("; expected");
		}
	}
	ReadToken();

	// Ends because ParseClassMember either consumes at least one token or throws.
	while (token.Kind != ScriptTokenKind::EndOfText && !IsKeyword("defaultproperties") && !IsKeyword("_defaultproperties"))
		decl->Members.push_back(ParseClassMember());

	// The default properties are not script code: nothing after them is read.
	ReadToken();
	if (IsKeyword("defaultproperties") || IsKeyword("_defaultproperties"))
	{
		while (token.Kind != ScriptTokenKind::EndOfText)
			ReadToken();
	}
	return decl;
}

// Picks the member's grammar from its leading words. "simulated" may begin a state or a method, so
// the modifiers are read ahead until the deciding word is visible.
AstNode* ScriptParser::ParseClassMember()
{
	ParserState state = SaveState();
	bool isAuto = false;
	bool isSimulated = false;
	for (;;)
	{
		if (IsKeyword("auto") && !isAuto)
			isAuto = true;
		else if (IsKeyword("simulated") && !isSimulated)
			isSimulated = true;
		else
			break;
		ReadToken();
	}
	if (IsKeyword("state"))
		return ParseState(isAuto, isSimulated);

	// Not a state: go back so that ParseMethod reads "simulated" itself and sets the flag on its
	// own node. An "auto" before anything but a state is then rejected there, as it is no method
	// modifier.
	RestoreState(state);
	if (IsKeyword("var") || IsKeyword("enum") || IsKeyword("struct"))
		return ParseField();
	if (IsKeyword("const"))
		return ParseConstant();
	if (IsKeyword("replication"))
		return ParseReplication();
	return ParseMethod();
}

// Accepts "state Name", an optional empty "()" before the name, an optional base state, and either
// a body or ";". The two flags come from ParseClassMember, which has already consumed those words.
AstStateDeclaration* ScriptParser::ParseState(bool isAuto, bool isSimulated)
{
	Require(IsKeyword("state"), "state expected");
	ReadToken();
	AstStateDeclaration* decl = Create<AstStateDeclaration>();
	if (IsOperator("("))
	{
		ReadToken();
		Require(IsOperator(")"), ") expected");
		ReadToken();
	}
	decl->Auto = isAuto;
	decl->Simulated = isSimulated;
	Require(IsIdentifier(), "identifier expected");
	decl->Name = token.Text;
	ReadToken();
	if (IsKeyword("extends"))
	{
		ReadToken();
		decl->BaseState = ParseQualifiedName();
	}
	if (IsOperator("{"))
	{
		// Entered with "{" as the current token. Nothing is read afterwards, so ParseBlock has to
		// consume the closing "}" itself.
		decl->Body = ParseBlock(true);
	}
	else
	{
		Require(IsOperator(";"), "{ or ; expected");
		ReadToken();
	}
	return decl;
}

// Handles variables as well as bare enum and struct declarations, which share one node type. It
// also parses the members of a struct, so structs nest through ParseStruct, whose guard bounds the
// recursion.
AstFieldDeclaration* ScriptParser::ParseField()
{
	std::string category;
	if (IsKeyword("var"))
	{
		ReadToken();
		if (IsOperator("("))
		{
			ReadToken();
			if (IsIdentifier())
			{
				category = token.Text;
				ReadToken();
			}
			Require(IsOperator(")"), ") expected");
			ReadToken();
		}
	}
	else
	{
		Require(IsKeyword("enum") || IsKeyword("struct"), "var, struct or enum expected");
	}

	AstFieldDeclaration* decl = Create<AstFieldDeclaration>();
	decl->Category = category;

	bool accessGiven = false;
	// The entries point into the node. That stays valid while the unit's node list grows, because
	// each node is allocated separately and only its owning pointer moves.
	Modifier modifiers[] = {
		{ "const", &decl->Const, "const already specified" },
		{ "localized", &decl->Localized, "localized already specified" },
		{ "travel", &decl->Travel, "travel already specified" },
		{ "transient", &decl->Transient, "transient already specified" },
		{ "editconst", &decl->EditConst, "editconst already specified" },
		{ "export", &decl->Export, "export already specified" },
		{ "config", &decl->Config, "config already specified" },
		{ "globalconfig", &decl->GlobalConfig, "globalconfig already specified" },
		{ "input", &decl->Input, "input already specified" },
		{ "native", &decl->Native, "intrinsic already specified" },
		{ "intrinsic", &decl->Native, "intrinsic already specified" },
	};
	for (;;)
	{
		if (ReadAccessModifier(decl->Access, accessGiven))
			continue;
		if (!ReadFlagModifier(modifiers, std::size(modifiers)))
			break;
	}

	if (IsKeyword("enum") || IsKeyword("struct"))
	{
		if (IsKeyword("enum"))
			decl->InlineEnum = ParseEnum();
		else
			decl->InlineStruct = ParseStruct();
		// A ";" here means the type is declared without a variable, leaving Declarators empty.
		// Otherwise, as in "var enum E { A, B } X;", variables of the inline type follow.
		if (IsOperator(";"))
		{
			ReadToken();
			return decl;
		}
	}
	else
	{
		decl->Type = ParseType();
	}

	AstVariableDeclarator* declarator = Create<AstVariableDeclarator>();
	Require(IsIdentifier(), "identifier expected");
	declarator->Name = token.Text;
	ReadToken();
	decl->Declarators.push_back(declarator);

	// Each pass finishes the latest declarator and, after a comma, starts the next. For "A[4], B =
	// 2;" the first pass gives A size 4 and creates B, and the second gives B its initializer and
	// stops at ";".
	for (;;)
	{
		if (IsOperator("["))
			ParseArraySize(declarator->ArraySize, declarator->ArrayCountOf);
		if (IsOperator("="))
		{
			ReadToken();
			// A brace selects the array form, which is not an expression. In the other form the
			// comma is a terminator, so that it separates variables.
			if (IsOperator("{"))
				declarator->ArrayInitializer = ParseArrayInitializer();
			else
				declarator->Initializer = ParseExpression(TermSemicolon | TermComma);
		}
		if (IsOperator(";"))
			break;
		Require(IsOperator(","), ", or ; expected");
		ReadToken();
		Require(IsIdentifier(), "identifier expected");
		declarator = Create<AstVariableDeclarator>();
		declarator->Name = token.Text;
		decl->Declarators.push_back(declarator);
		ReadToken();
	}
	ReadToken();
	return decl;
}

// One "const" may declare several names, as in "const A = 1, B = 2;". Each needs a value, and all
// end up in the same declaration node.
AstConstantDeclaration* ScriptParser::ParseConstant()
{
	Require(IsKeyword("const"), "const expected");
	ReadToken();
	AstConstantDeclaration* decl = Create<AstConstantDeclaration>();
	for (;;)
	{
		Require(IsIdentifier(), "identifier expected");
		std::string name = token.Text;
		ReadToken();
		Require(IsOperator("="), "= expected");
		ReadToken();
		AstExpression* value = ParseExpression(TermSemicolon | TermComma);
		AstConstantDeclarator* declarator = Create<AstConstantDeclarator>();
		declarator->Name = name;
		declarator->Value = value;
		decl->Declarators.push_back(declarator);
		if (IsOperator(";"))
		{
			ReadToken();
			return decl;
		}
		Require(IsOperator(","), ", or ; expected");
		ReadToken();
	}
}

// The name is optional, which lets a variable use an unnamed inline enum. An empty list is
// accepted, and so is a comma after the last value: in "{ A, B, }" the loop test meets "}" right
// after that comma.
AstEnumDeclaration* ScriptParser::ParseEnum()
{
	Require(IsKeyword("enum"), "enum expected");
	ReadToken();
	AstEnumDeclaration* decl = Create<AstEnumDeclaration>();
	if (IsIdentifier())
	{
		decl->Name = token.Text;
		ReadToken();
		Require(IsOperator("{"), "{ expected");
	}
	else
	{
		Require(IsOperator("{"), "identifier or { expected");
	}
	ReadToken();

	while (!IsOperator("}"))
	{
		AstEnumValueDeclaration* value = Create<AstEnumValueDeclaration>();
		Require(IsIdentifier(), "identifier expected");
		value->Name = token.Text;
		ReadToken();
		if (IsOperator("="))
		{
			ReadToken();
			// Both terminators are needed: a value's expression may be followed by another value
			// or by the end of the list.
			value->Value = ParseExpression(TermComma | TermRightBrace);
		}
		if (IsOperator(","))
			ReadToken();
		else
			Require(IsOperator("}"), "{ or , expected");
		decl->Values.push_back(value);
	}
	ReadToken();
	return decl;
}

// The guard is needed because a member may be an inline struct, which comes back here through
// ParseField.
AstStructDeclaration* ScriptParser::ParseStruct()
{
	NestingGuard guard(this);
	Require(IsKeyword("struct"), "struct expected");
	ReadToken();
	AstStructDeclaration* decl = Create<AstStructDeclaration>();
	Require(IsIdentifier(), "identifier expected");
	decl->Name = token.Text;
	ReadToken();
	if (IsKeyword("extends"))
	{
		ReadToken();
		decl->BaseStruct = ParseQualifiedName();
	}
	Require(IsOperator("{"), "{ expected");
	ReadToken();
	// At the end of the text ParseField throws, so a missing "}" cannot keep this loop running.
	while (!IsOperator("}"))
		decl->Members.push_back(ParseField());
	ReadToken();
	return decl;
}

// Reads rules such as "reliable if (Cond) A, B;", each with one condition and at least one name.
// An empty block is allowed.
AstReplicationDeclaration* ScriptParser::ParseReplication()
{
	Require(IsKeyword("replication"), "replication expected");
	ReadToken();
	AstReplicationDeclaration* decl = Create<AstReplicationDeclaration>();
	Require(IsOperator("{"), "{ expected");
	ReadToken();
	for (;;)
	{
		if (IsOperator("}"))
		{
			ReadToken();
			return decl;
		}
		bool reliable = IsKeyword("reliable");
		bool unreliable = IsKeyword("unreliable");
		Require(reliable || unreliable, "reliable or unreliable expected");
		ReadToken();
		Require(IsKeyword("if"), "if expected");
		ReadToken();
		AstReplicationRule* rule = Create<AstReplicationRule>();
		rule->Reliable = reliable;
		rule->Unreliable = unreliable;
		Require(IsOperator("("), "( expected");
		ReadToken();
		rule->Condition = ParseExpression(TermRightParen);
		Require(IsOperator(")"), ") expected");
		// Starts each pass on a separator, the ")" of the condition at first and a "," later,
		// which is why the closing parenthesis was checked but not consumed above.
		for (;;)
		{
			ReadToken();
			Require(IsIdentifier(), "identifier expected");
			rule->Names.push_back(token.Text);
			ReadToken();
			if (IsOperator(";"))
				break;
			Require(IsOperator(","), ", or ; expected");
		}
		ReadToken();
		decl->Rules.push_back(rule);
	}
}

// Works in four steps: modifiers, the kind of method, return type with name, then parameters and
// body. Operators need an explicit return type and may have a symbol for a name; functions and
// events may omit the type.
AstMethodDeclaration* ScriptParser::ParseMethod()
{
	AstMethodDeclaration* decl = Create<AstMethodDeclaration>();

	bool accessGiven = false;
	Modifier modifiers[] = {
		{ "singular", &decl->Singular, "singular already specified" },
		{ "simulated", &decl->Simulated, "simulated already specified" },
		{ "final", &decl->Final, "final already specified" },
		{ "latent", &decl->Latent, "latent already specified" },
		{ "iterator", &decl->Iterator, "iterator already specified" },
		{ "static", &decl->Static, "static already specified" },
		{ "exec", &decl->Exec, "exec already specified" },
	};
	for (;;)
	{
		if (ReadAccessModifier(decl->Access, accessGiven))
			continue;
		// Kept out of the modifier table because an optional index may follow: "native(123)" sets
		// NativeIndex to 123, while "native" and "native()" leave it at its default.
		if (IsKeyword("native") || IsKeyword("intrinsic"))
		{
			if (decl->Native)
				ThrowError("intrinsic already specified");
			decl->Native = true;
			ReadToken();
			if (IsOperator("("))
			{
				ReadToken();
				if (token.Kind == ScriptTokenKind::IntegerLiteral)
				{
					decl->NativeIndex = ReadInt32();
					ReadToken();
				}
				Require(IsOperator(")"), ") specified");
				ReadToken();
			}
			continue;
		}
		if (!ReadFlagModifier(modifiers, std::size(modifiers)))
			break;
	}

	bool isOperator = false;
	if (IsKeyword("event"))
	{
		decl->Event = true;
	}
	else if (IsKeyword("function"))
	{
	}
	else if (IsKeyword("operator"))
	{
		decl->Operator = true;
		isOperator = true;
		ReadToken();
		Require(IsOperator("("), "( specified");
		ReadToken();
		if (token.Kind == ScriptTokenKind::IntegerLiteral)
		{
			decl->OperatorPrecedence = ReadInt32();
			ReadToken();
		}
		Require(IsOperator(")"), ") specified");
	}
	else if (IsKeyword("preoperator"))
	{
		decl->PreOperator = true;
		isOperator = true;
	}
	else if (IsKeyword("postoperator"))
	{
		decl->PostOperator = true;
		isOperator = true;
	}
	else
	{
		ThrowError("function, event or operator expected");
	}
	// Leaves the kind behind. For "operator(20)" the current token is the ")", for the other kinds
	// the keyword itself, so one read suits every branch.
	ReadToken();

	if (isOperator)
	{
		decl->ReturnType = ParseType();
		if (IsIdentifier())
		{
			decl->Name = token.Text;
			ReadToken();
		}
		else
		{
			// A symbol may arrive as several operator tokens, so they are joined up to the "("
			// that opens the parameters. If the name is missing, that "(" stops the loop at once
			// and the empty name is reported below.
			while (token.Kind == ScriptTokenKind::Operator && !IsOperator("("))
			{
				decl->Name += token.Text;
				ReadToken();
			}
		}
		if (decl->Name.empty())
			ThrowError("operator name expected");
	}
	else
	{
		// The return type is optional, so one more token decides. In "function Foo(" the word is
		// followed by "(" and is the name; in "function Actor Foo(" it is followed by another word
		// and is the type.
		ParserState state = SaveState();
		bool hasReturnType = false;
		if (IsKeyword("class") || IsBuiltinTypeKeyword())
		{
			hasReturnType = true;
		}
		else if (IsIdentifier())
		{
			// A name then a name, or a name with type arguments (array<...>),
			// is a return type.
			ReadToken();
			hasReturnType = IsIdentifier() || IsOperator("<");
			RestoreState(state);
		}
		if (hasReturnType)
		{
			decl->ReturnType = ParseType();
		}
		else
		{
			// Gives the method a ReturnType node even when the source names none, just as if
			// "void" had been written.
			AstKeywordType* implicitVoid = Create<AstKeywordType>();
			implicitVoid->Keyword = "void";
			decl->ReturnType = implicitVoid;
		}
		Require(IsIdentifier(), "identifier expected");
		decl->Name = token.Text;
		ReadToken();
	}

	Require(IsOperator("("), "( expected");
	ReadToken();
	ParseParameterList(")", decl->Parameters);

	if (IsOperator("{"))
	{
		decl->Body = ParseBlock(false);
	}
	else if (IsOperator(";"))
	{
		ReadToken();
	}
	else
	{
		ThrowError("{ or ; expected");
	}
	return decl;
}

// Expects the opening token to be consumed already and consumes the closing one. Parameter names
// are optional, modifiers may repeat without error, and a comma before the closing token is
// accepted. At the end of the text ParseType throws, which ends the loop.
void ScriptParser::ParseParameterList(std::string_view closing, std::vector<AstMethodFixedParameter*>& parameters)
{
	while (!IsOperator(closing))
	{
		AstMethodFixedParameter* parameter = Create<AstMethodFixedParameter>();
		for (;;)
		{
			if (IsKeyword("ref"))
				parameter->Ref = true;
			else if (IsKeyword("out"))
				parameter->Out = true;
			else if (IsKeyword("optional"))
				parameter->Optional = true;
			else if (IsKeyword("coerce"))
				parameter->Coerce = true;
			else if (IsKeyword("skip"))
				parameter->Skip = true;
			else
				break;
			ReadToken();
		}
		parameter->Type = ParseType();
		if (IsIdentifier())
		{
			parameter->Name = token.Text;
			ReadToken();
		}
		if (IsOperator("["))
			ParseArraySize(parameter->ArraySize, parameter->ArrayCountOf);
		parameters.push_back(parameter);
		if (IsOperator(closing))
			continue;
		Require(IsOperator(","), ", expected");
		ReadToken();
	}
	ReadToken();
}

// Yields one of four forms: a builtin keyword, "class" with an optional argument, an object
// reference such as Texture'Foo', or a possibly qualified name. The guard bounds nested type
// arguments, which recurse through ParseQualifiedName and ParseTypeParameterList.
AstName* ScriptParser::ParseType()
{
	NestingGuard guard(this);
	if (IsBuiltinTypeKeyword())
	{
		AstKeywordType* type = Create<AstKeywordType>();
		type->Keyword = token.Text;
		ReadToken();
		return type;
	}

	if (IsKeyword("class"))
	{
		AstClassName* type = Create<AstClassName>();
		ReadToken();
		// class'Foo' is an object reference, not a class type, so it becomes the same node as
		// other references, with "class" as its ClassName.
		if (IsNameLiteral())
		{
			AstObjectName* object = Create<AstObjectName>();
			object->ClassName = "class";
			object->ObjectName = token.Text;
			ReadToken();
			return object;
		}
		if (IsOperator("<"))
		{
			ReadToken();
			if (IsIdentifier())
			{
				type->ClassArgument = token.Text;
				ReadToken();
				Require(IsOperator(">"), "> expected");
			}
			else
			{
				// "class<>" is accepted and leaves ClassArgument unset.
				Require(IsOperator(">"), "identifier or > expected");
			}
			ReadToken();
		}
		return type;
	}

	Require(IsIdentifier(), "name expected");
	// A word followed by a name literal is an object reference. ParseQualifiedName needs to start
	// on the word itself, so the state is kept for going back.
	ParserState state = SaveState();
	std::string text = token.Text;
	ReadToken();
	if (IsNameLiteral())
	{
		AstObjectName* object = Create<AstObjectName>();
		object->ClassName = text;
		object->ObjectName = token.Text;
		ReadToken();
		return object;
	}
	RestoreState(state);
	return ParseQualifiedName();
}

// Returns the last part, linked backwards: for "A.B.C" the result is C, whose Qualifier is B,
// whose Qualifier is A. Each part may have its own type arguments.
AstIdentifierName* ScriptParser::ParseQualifiedName()
{
	AstIdentifierName* previous = nullptr;
	for (;;)
	{
		Require(IsIdentifier(), "identifier expected");
		AstIdentifierName* name = Create<AstIdentifierName>();
		name->Identifier = token.Text;
		name->Qualifier = previous;
		ReadToken();
		name->TypeParameters = ParseTypeParameterList();
		if (!IsOperator("."))
			return name;
		ReadToken();
		previous = name;
	}
}

// Returns null with the "<" still current when what follows is no argument list. This matters for
// operator declarations: in "operator(24) Vec <(" the "<" after the type is the operator's name,
// and ParseMethod must find it untouched.
AstTypeParameterList* ScriptParser::ParseTypeParameterList()
{
	if (!IsOperator("<"))
		return nullptr;

	ParserState state = SaveState();
	ReadToken();
	AstTypeParameterList* list = Create<AstTypeParameterList>();
	for (;;)
	{
		AstTypeParameter* parameter = Create<AstTypeParameter>();
		// A number is accepted only after the first argument, as in "array<int, 4>", and is kept
		// as text. A leading number means this is no argument list.
		if (!list->Parameters.empty() && token.Kind == ScriptTokenKind::IntegerLiteral)
		{
			parameter->Count = token.Text;
			ReadToken();
		}
		else if (IsBuiltinTypeKeyword() || IsIdentifier())
		{
			parameter->Type = ParseType();
		}
		else
		{
			RestoreState(state);
			return nullptr;
		}
		list->Parameters.push_back(parameter);
		if (!IsOperator(","))
			break;
		ReadToken();
	}
	if (IsOperator(">"))
	{
		ReadToken();
		return list;
	}
	RestoreState(state);
	return nullptr;
}

// The size of an array declaration, from its "[" to past its "]": a number, or
// ArrayCount(...) of another array.
void ScriptParser::ParseArraySize(int32_t& size, AstExpression*& countOf)
{
	ReadToken();
	if (IsKeyword("arraycount"))
	{
		ReadToken();
		Require(IsOperator("("), "( expected");
		ReadToken();
		countOf = ParseExpression(TermRightParen);
		Require(IsOperator(")"), ") expected");
		ReadToken();
	}
	else
	{
		Require(token.Kind == ScriptTokenKind::IntegerLiteral, "integer expected");
		size = ReadInt32();
		ReadToken();
	}
	Require(IsOperator("]"), "] expected");
	ReadToken();
}

// Elements may be expressions or nested lists, as in "{ { 1, 2 }, { 3, 4 } }", with the guard
// bounding the recursion. "{}" gives no elements, and a comma before the closing brace is accepted
// because the loop tests for "}" after reading it.
AstArrayInitializer* ScriptParser::ParseArrayInitializer()
{
	NestingGuard guard(this);
	Require(IsOperator("{"), "{ expected");
	ReadToken();
	AstArrayInitializer* initializer = Create<AstArrayInitializer>();
	if (!IsOperator("}"))
	{
		do
		{
			AstArrayVariableInitializer* element = Create<AstArrayVariableInitializer>();
			if (IsOperator("{"))
				element->Nested = ParseArrayInitializer();
			else
				element->Expression = ParseExpression(TermComma | TermRightBrace);
			initializer->Elements.push_back(element);
			if (IsOperator(","))
				ReadToken();
			else
				Require(IsOperator("}"), ", or } expected");
		} while (!IsOperator("}"));
	}
	ReadToken();
	return initializer;
}
