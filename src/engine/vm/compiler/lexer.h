#pragma once

#include "vm/compiler/sourceposition.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class ScriptTokenKind : int32_t
{
	EndOfText = 0,
	Error = 1,
	Identifier = 2, // every keyword too: keywords are not reserved
	BoolLiteral = 3,
	IntegerLiteral = 4,
	FloatLiteral = 5,
	NameLiteral = 6,
	StringLiteral = 7,
	NoneLiteral = 8,
	Operator = 9
};

// One token of script source. Text is UTF-8: the word, number or operator as
// written, the decoded contents of a name or string literal, the lower-case
// word of a bool or none literal, the message of an Error token, and empty at
// the end of the text.
struct ScriptToken
{
	ScriptTokenKind Kind = ScriptTokenKind::EndOfText;
	std::string Text;
	SourcePosition Position;
};

// Splits the script source of one class into tokens. Each byte of the source is
// one character (bytes are widened, not decoded). Blanks, line breaks, comments
// and directive lines are skipped; problems come back as Error tokens, never as
// exceptions, and the lexer never reads past the end of the text.
class ScriptLexer
{
public:
	ScriptLexer(std::string_view source, int32_t sourceIndex);

	// The next token. After EndOfText every call gives EndOfText again; after an
	// "Unexpected character" error the position stays where it was.
	ScriptToken NextToken();

	std::u32string Text;
	int32_t SourceIndex = 0;
	size_t Pos = 0;
	size_t LineStart = 0; // the position just after the last counted line break
	int32_t Line = 1;

private:
	bool AtEnd(size_t pos) const { return pos >= Text.size(); }
	char32_t At(size_t pos) const { return pos < Text.size() ? Text[pos] : 0; }
	SourcePosition PositionAt(size_t pos) const;
	ScriptToken MakeToken(ScriptTokenKind kind, size_t start, std::u32string_view text) const;
	ScriptToken MakeError(const char* message, size_t pos) const;

	bool IsLineBreak(size_t pos) const;
	void ConsumeLineBreak();
	void SkipBlanks();
	bool SkipComment();
	bool TryDirective();
	bool MatchDirectiveEnd(bool takesIdentifier);

	bool ReadKeywordLiteral(const char* word, ScriptTokenKind kind, ScriptToken& token);
	bool ReadFloat(ScriptToken& token);
	bool ReadInteger(ScriptToken& token);
	bool ReadName(ScriptToken& token);
	bool ReadString(ScriptToken& token);
	bool ReadOperator(ScriptToken& token);
	bool ReadIdentifier(ScriptToken& token);
};
