#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tokens of the theme's stylesheet language: the token grammar of CSS cut
// down to what the theme needs. Numbers have no sign and no exponent ("-5" is
// a "-" delimiter and the number 5); "#" or "@" without a name after them is
// passed over; a name may hold escapes (a backslash and up to six hex digits
// give one byte, the low 8 bits of the value).

enum class StyleTokenType : int
{
	EndOfText = 0,
	Identifier = 1,
	AtKeyword = 2,
	String = 3,
	BadString = 4,
	Hash = 5,
	Number = 6,
	Percentage = 7,
	Dimension = 8,
	Url = 9,
	BadUrl = 10,
	CommentOpen = 11, // "<!--"
	CommentClose = 12, // "-->"
	Colon = 13,
	Semicolon = 14,
	OpenBrace = 15,
	CloseBrace = 16,
	OpenParen = 17,
	CloseParen = 18,
	OpenBracket = 19,
	CloseBracket = 20,
	Whitespace = 21,
	Comment = 22,
	Function = 23, // a name directly followed by "("
	Includes = 24, // "~="
	DashMatch = 25, // "|="
	Delimiter = 26 // any other single character
};

struct StyleToken
{
	StyleTokenType type = StyleTokenType::EndOfText;
	// The name, the unescaped string, the URL, the digits as written or the
	// delimiter character; empty for most punctuation.
	std::string text;
	// The unit of a dimension.
	std::string unit;
	// Where the token starts in the text.
	int64_t position = 0;

	bool IsDelimiter(char c) const { return type == StyleTokenType::Delimiter && text.size() == 1 && text[0] == c; }
};

class StylesheetTokenizer
{
public:
	explicit StylesheetTokenizer(std::string text) : Text(std::move(text)) {}

	// Reads one raw token at the position and moves past it.
	void ReadToken(StyleToken& token);

	// Reads a token. Merging makes a comment a whitespace token (text " ")
	// and lets a whitespace token swallow the whitespace and comments right
	// after it; skipping reads on while the token is whitespace.
	void NextToken(StyleToken& token, bool skipWhitespace, bool mergeWhitespace);

	// Reads a declaration's value from the current token on: the tokens up to
	// a ";" outside any block, a "}" that closes the block the value is in,
	// or the end of the text. Trailing whitespace and a trailing
	// "! important" are removed; the flag tells whether the latter was there.
	// On return the current token is the one that ended the value.
	std::vector<StyleToken> ReadDeclarationValue(StyleToken& current, bool& important);

	int64_t GetPosition() const { return (int64_t)Pos; }

private:
	bool AtEnd(size_t pos) const { return pos >= Text.size(); }
	unsigned char At(size_t pos) const { return pos < Text.size() ? (unsigned char)Text[pos] : 0; }
	size_t Remaining(size_t pos) const { return pos < Text.size() ? Text.size() - pos : 0; }

	static bool IsWhitespace(unsigned char c);
	static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
	static bool IsHexDigit(unsigned char c);
	static bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

	// Whether an escape starts at the position (a backslash not at the end
	// and not before CR, LF, tab or FF).
	bool IsEscapeAt(size_t pos) const;
	bool IsNameStartAt(size_t pos) const;
	bool IsNameCharAt(size_t pos) const;
	// Whether a name starts at the position: "-" and a name-start character,
	// or a name-start character.
	bool IsNameAt(size_t pos) const;
	// Reads name characters from the position on; returns the position after.
	size_t ReadNameChars(size_t pos, std::string& name) const;
	// Reads one escape at the position (which must start one).
	size_t ReadEscape(size_t pos, std::string& out) const;

	// The steps of ReadToken, each at the position of the current character.
	void ReadOther(size_t pos, StyleToken& token);
	bool ReadNumber(size_t pos, StyleToken& token);
	bool ReadUrl(size_t pos, StyleToken& token);
	// Reads a quoted string whose quote is at the position. Returns false for
	// a bad string; "next" is where reading goes on in either case.
	bool ReadString(size_t pos, std::string& out, size_t& next) const;

	std::string Text;
	size_t Pos = 0;
};
