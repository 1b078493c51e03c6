#pragma once

#include "vm/compiler/ast.h"
#include "vm/compiler/lexer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The stop set of the expression parser: while the current token is one of
// these operators, no further infix operator is taken.
enum OperatorTerminators : uint32_t
{
	TermSemicolon = 1,
	TermRightParen = 2,
	TermRightBracket = 4,
	TermColon = 8,
	TermComma = 16,
	TermRightBrace = 32,
	TermLeftBrace = 64
};

// A recursive-descent parser of one script source into the syntax tree of the
// one class it declares. One token of lookahead, backtracking through saved
// states, and no recovery: the first error throws ParseException. Keywords are
// identifiers that spell them, in any letter case.
//
// Nesting (parentheses, blocks, type arguments, array initialisers) is bounded,
// so a hostile source gives a syntax error rather than exhausting the stack.
class ScriptParser
{
public:
	ScriptParser(std::string_view source, int32_t sourceIndex);

	std::shared_ptr<AstCompilationUnit> Parse();

	// How deep constructs may nest.
	static constexpr int MaxNesting = 256;

private:
	// A modifier word of a declaration, the flag it sets and the message when
	// it is given twice.
	struct Modifier
	{
		const char* Keyword;
		bool* Flag;
		const char* Repeated;
	};

	// Reads "public" or "private" into the access (raising when one was given
	// already); false for any other token.
	bool ReadAccessModifier(AstAccess& access, bool& accessGiven);
	// Reads the modifier word of the list at the token, setting its flag
	// (raising when it is set already); false for any other token.
	bool ReadFlagModifier(const Modifier* modifiers, size_t count);

	struct ParserState
	{
		size_t Pos;
		size_t LineStart;
		int32_t Line;
		ScriptToken Token;
	};

	// Counts one level of nesting for its lifetime.
	class NestingGuard
	{
	public:
		explicit NestingGuard(ScriptParser* parser);
		~NestingGuard() { parser->depth--; }
		NestingGuard(const NestingGuard&) = delete;
		NestingGuard& operator=(const NestingGuard&) = delete;

	private:
		ScriptParser* parser;
	};

	// ---- core
	void ReadToken();
	bool IsIdentifier() const { return token.Kind == ScriptTokenKind::Identifier; }
	bool IsNameLiteral() const { return token.Kind == ScriptTokenKind::NameLiteral; }
	bool IsKeyword(std::string_view keyword) const;
	bool IsOperator(std::string_view op) const;
	bool IsBuiltinTypeKeyword() const;
	bool IsAssignmentOperator() const;
	ParserState SaveState() const;
	void RestoreState(const ParserState& state);
	void GetPosition(AstNode* node) const { node->Position = token.Position; }
	[[noreturn]] void ThrowError(const std::string& message) const;
	void Require(bool condition, const char* message) const;
	int32_t ReadInt32() const;

	// Makes a node owned by the unit, positioned at the current token.
	template<typename T>
	T* Create()
	{
		auto node = std::make_unique<T>();
		T* result = node.get();
		GetPosition(result);
		unit->Nodes.push_back(std::move(node));
		return result;
	}

	// ---- declarations
	AstClassDeclaration* ParseClass();
	// The flag of the class modifier at the token that is one keyword setting
	// one flag; null for any other token.
	bool AstClassDeclaration::*ClassFlagKeyword();
	AstNode* ParseClassMember();
	AstStateDeclaration* ParseState(bool isAuto, bool isSimulated);
	AstFieldDeclaration* ParseField();
	AstConstantDeclaration* ParseConstant();
	AstEnumDeclaration* ParseEnum();
	AstStructDeclaration* ParseStruct();
	AstReplicationDeclaration* ParseReplication();
	AstMethodDeclaration* ParseMethod();
	void ParseParameterList(std::string_view closing, std::vector<AstMethodFixedParameter*>& parameters);
	AstName* ParseType();
	AstIdentifierName* ParseQualifiedName();
	AstTypeParameterList* ParseTypeParameterList();
	void ParseArraySize(int32_t& size, AstExpression*& countOf);
	AstArrayInitializer* ParseArrayInitializer();

	// ---- expressions
	AstExpression* ParseExpression(uint32_t terminators);
	AstExpression* ParseBinaryExpression(int minPrecedence, AstExpression* left, uint32_t terminators);
	AstExpression* ParseUnaryExpression();
	AstExpression* ParsePrimaryExpression();
	AstExpression* ParseVectorLiteral(LiteralKind kind);
	int GetOperatorPrecedence();
	AstBinaryExpression* CreateBinaryExpression();
	AstAssignmentExpression* CreateAssignment(const std::string& op);
	AstLiteral* CreateLiteral();
	bool IsTerminator(uint32_t terminators) const;

	// ---- statements
	AstBlockStatement* ParseBlock(bool stateBody);
	AstStatement* ParseStatement();
	AstIfStatement* ParseIfStatement();
	AstWhileStatement* ParseWhileStatement();
	AstDoStatement* ParseDoStatement();
	AstForStatement* ParseForStatement();
	AstSwitchStatement* ParseSwitchStatement();
	AstGotoStatement* ParseGotoStatement();
	AstConstantDeclarationStatement* ParseConstStatement();
	AstLocalVariableDeclaration* ParseLocalVariableDeclaration(AstName* type);
	AstIgnoreEventsDeclaration* ParseIgnores();

	ScriptLexer lexer;
	ScriptToken token;
	std::shared_ptr<AstCompilationUnit> unitPtr;
	AstCompilationUnit* unit = nullptr;
	int depth = 0;
};
