/*
 * Turns the bytes of one script source into tokens, one per NextToken call. The constructor blanks
 * directive lines and widens the text; NextToken then skips line breaks, blanks and comments and
 * tries its readers in a fixed order until one accepts. A reader that declines leaves Pos alone,
 * so the next one starts at the same character. Pos, Line and LineStart are the shared state and
 * must move together, because token positions are worked out from them. Problems come back as
 * Error tokens, which also count as accepted.
 */
#include "vm/compiler/lexer.h"

#include "vm/compiler/textconv.h"

#include <array>
#include <cstring>

namespace
{
	constexpr char32_t LF = 10;
	constexpr char32_t CR = 13;
	// Ends a line comment, but IsLineBreak does not count it as a line break.
	constexpr char32_t NEL = 133;
	constexpr char32_t LS = 8232;
	constexpr char32_t PS = 8233;

	// Tab, vertical tab, form feed and space. Line breaks are left out because they have to go
	// through ConsumeLineBreak to be counted.
	bool IsBlank(char32_t c) { return c == 9 || c == 11 || c == 12 || c == 32; }
	bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
	bool IsHexDigit(char32_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
	bool IsIdentifierStart(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
	bool IsIdentifierChar(char32_t c) { return IsIdentifierStart(c) || IsDigit(c); }
	char32_t ToLowerAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

	// Expects a character that passed IsHexDigit; whatever isn't a digit or a lowercase letter is
	// taken as 'A' to 'F'. 'b' gives 11.
	uint32_t HexValue(char32_t c)
	{
		if (IsDigit(c))
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		return c - 'A' + 10;
	}

	// Longer operators come before their prefixes; there is no ">>" (the parser
	// builds the right shifts from ">" tokens). "$=" and "@=" are the string
	// assignments that Object declares as operators.
	constexpr std::array<const char*, 51> Operators = {
		"::", "++", "--", "&&", "||", "->", "==", "!=", "~=", "<=", ">=", "+=", "-=", "*=", "/=", "%=", "&=",
		"|=", "^=", "$=", "@=", "<<=", "<<", "**", "^^", "{", "}", "[", "]", "(", ")", ".", ",", ":", ";", "$",
		"@", "+", "-", "*", "/", "%", "&", "|", "^", "!", "~", "=", "<", ">", "?"
	};

	// Lines whose first character other than spaces and tabs is "#" hold
	// compile directives; they become spaces, keeping their line breaks so that
	// line numbers stay the same.
	std::string BlankDirectiveLines(std::string_view source)
	{
		std::string bytes(source);
		size_t n = bytes.size();
		size_t i = 0;
		while (i < n)
		{
			size_t j = i;
			while (j < n && (bytes[j] == ' ' || bytes[j] == '\t'))
				j++;
			if (j < n && bytes[j] == '#')
			{
				// Overwriting byte for byte keeps the length too, so offsets into the text don't
				// move.
				while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
					bytes[j++] = ' ';
			}
			while (j < n && bytes[j] != '\r' && bytes[j] != '\n')
				j++;
			if (j < n)
				j++;
			i = j;
		}
		return bytes;
	}
}

// The source view is only read here; the lexer goes on with its own converted text.
ScriptLexer::ScriptLexer(std::string_view source, int32_t sourceIndex)
	: Text(Latin1ToUtf32(BlankDirectiveLines(source))), SourceIndex(sourceIndex)
{
}

SourcePosition ScriptLexer::PositionAt(size_t pos) const
{
	// Columns count from 0. The result is right only for a pos on the current line, so a reader
	// that may pass a line break takes its start position first.
	return SourcePosition{ SourceIndex, Line, (int32_t)(pos - LineStart) };
}

ScriptToken ScriptLexer::MakeToken(ScriptTokenKind kind, size_t start, std::u32string_view text) const
{
	return ScriptToken{ kind, Utf32ToUtf8(text), PositionAt(start) };
}

ScriptToken ScriptLexer::MakeError(const char* message, size_t pos) const
{
	return ScriptToken{ ScriptTokenKind::Error, message, PositionAt(pos) };
}

bool ScriptLexer::IsLineBreak(size_t pos) const
{
	if (AtEnd(pos))
		return false;
	char32_t c = Text[pos];
	return c == LF || c == CR || c == LS || c == PS;
}

void ScriptLexer::ConsumeLineBreak()
{
	char32_t c = Text[Pos];
	// CR followed by LF is one break of two characters, so Line goes up once.
	if (c == LF || (c == CR && At(Pos + 1) == LF))
	{
		Pos += (c == CR) ? 2 : 1;
		Line++;
		LineStart = Pos;
	}
	else
	{
		// A lone CR (and LS, PS) ends a line without starting a new one.
		Pos++;
	}
}

void ScriptLexer::SkipBlanks()
{
	while (!AtEnd(Pos) && IsBlank(Text[Pos]))
		Pos++;
}

bool ScriptLexer::SkipComment()
{
	if (At(Pos) != '/')
		return false;
	if (At(Pos + 1) == '/')
	{
		Pos += 2;
		while (!AtEnd(Pos) && !IsLineBreak(Pos) && Text[Pos] != NEL)
			Pos++;
		// Stops in front of the line break, leaving it to NextToken, which counts the line and
		// looks for a directive after it.
		return true;
	}
	if (At(Pos + 1) == '*')
	{
		Pos += 2;
		while (!AtEnd(Pos))
		{
			if (Text[Pos] == '*' && At(Pos + 1) == '/')
			{
				Pos += 2;
				return true;
			}
			if (Text[Pos] == LF)
			{
				Pos++;
				Line++;
				LineStart = Pos;
			}
			else
			{
				Pos++;
			}
		}
		return true; // an unclosed block comment runs to the end
	}
	return false;
}

// Pos moves only on success. With an identifier, the line may hold just that name and a "//"
// comment, and must end in a line break; otherwise the rest of the line is accepted whatever it
// holds, even at the end of the text.
bool ScriptLexer::MatchDirectiveEnd(bool takesIdentifier)
{
	size_t p = Pos;
	if (takesIdentifier)
	{
		while (!AtEnd(p) && IsBlank(Text[p]))
			p++;
		if (!IsIdentifierStart(At(p)))
			return false;
		while (IsIdentifierChar(At(p)))
			p++;
		while (!AtEnd(p) && IsBlank(Text[p]))
			p++;
		if (At(p) == '/' && At(p + 1) == '/')
		{
			while (!AtEnd(p) && !IsLineBreak(p) && Text[p] != NEL)
				p++;
		}
		if (!IsLineBreak(p))
			return false;
		Pos = p;
		ConsumeLineBreak();
		return true;
	}

	// The rest of the line and its line break.
	while (!AtEnd(p) && !IsLineBreak(p))
		p++;
	Pos = p;
	if (!AtEnd(Pos))
		ConsumeLineBreak();
	return true;
}

bool ScriptLexer::TryDirective()
{
	struct Directive
	{
		const char* Keyword;
		bool TakesIdentifier;
	};
	// The conditional directives are skipped with the rest of their line; no
	// condition is ever evaluated, so the lines between them are always read.
	static const Directive directives[] = {
		{ "define", true }, { "undef", true }, { "if", false }, { "elif", false }, { "else", false },
		{ "endif", false }, { "line", false }, { "error", true }, { "warning", true }, { "region", false },
		{ "endregion", false }, { "pragma", false }
	};

	// Pos is on the "#". The constructor has already blanked such lines when only spaces or tabs
	// come first, so what is left for this is a "#" behind, for example, a form feed.
	size_t start = Pos;
	size_t p = Pos + 1;
	while (!AtEnd(p) && IsBlank(Text[p]))
		p++;
	for (const Directive& directive : directives)
	{
		size_t length = strlen(directive.Keyword);
		bool match = true;
		for (size_t i = 0; i < length && match; i++)
			match = At(p + i) == (char32_t)directive.Keyword[i];
		if (!match)
			continue;
		Pos = p + length;
		if (MatchDirectiveEnd(directive.TakesIdentifier))
			return true;
		// The first keyword that matches decides; if the rest of its line doesn't fit, no other is
		// tried.
		Pos = start;
		return false;
	}
	return false;
}

ScriptToken ScriptLexer::NextToken()
{
	for (;;)
	{
		if (AtEnd(Pos))
			break;
		if (IsLineBreak(Pos))
		{
			ConsumeLineBreak();
			// If the directive is refused, going back here lets the loop skip the blanks again and
			// reach the "#" as text. No reader accepts it, so it ends in an Error token.
			size_t afterBreak = Pos;
			SkipBlanks();
			if (At(Pos) == '#' && !TryDirective())
				Pos = afterBreak; // read as ordinary text
			continue;
		}
		if (IsBlank(Text[Pos]))
		{
			SkipBlanks();
			continue;
		}
		if (SkipComment())
			continue;
		break;
	}

	if (AtEnd(Pos))
		return ScriptToken{ ScriptTokenKind::EndOfText, std::string(), PositionAt(Pos) };

	ScriptToken token;
	// The order matters. Keyword literals come before identifiers, which would take "true" as
	// well. Floats come before integers, which would cut "1.5" after the 1, and before operators,
	// which would take the dot of ".5".
	if (ReadKeywordLiteral("true", ScriptTokenKind::BoolLiteral, token) ||
		ReadKeywordLiteral("false", ScriptTokenKind::BoolLiteral, token) ||
		ReadKeywordLiteral("none", ScriptTokenKind::NoneLiteral, token) ||
		ReadFloat(token) || ReadInteger(token) || ReadName(token) || ReadString(token) ||
		ReadOperator(token) || ReadIdentifier(token))
	{
		return token;
	}
	// Pos stays on the character, so calling again gives the same error.
	return MakeError("Unexpected character", Pos);
}

// Case is ignored by lowering the text alone, so word must be lowercase; the token carries word,
// making "TRUE" into "true". A following identifier character refuses the match, which leaves
// "trueish" to ReadIdentifier.
bool ScriptLexer::ReadKeywordLiteral(const char* word, ScriptTokenKind kind, ScriptToken& token)
{
	size_t length = strlen(word);
	for (size_t i = 0; i < length; i++)
	{
		if (ToLowerAscii(At(Pos + i)) != (char32_t)word[i])
			return false;
	}
	if (IsIdentifierChar(At(Pos + length)))
		return false;
	token = ScriptToken{ kind, word, PositionAt(Pos) };
	Pos += length;
	return true;
}

bool ScriptLexer::ReadFloat(ScriptToken& token)
{
	size_t p = Pos;
	if (!IsDigit(At(p)) && At(p) != '.')
		return false;

	size_t digits = 0;
	while (IsDigit(At(p)))
	{
		p++;
		digits++;
	}
	bool hasDot = false;
	if (At(p) == '.')
	{
		hasDot = true;
		p++;
		while (IsDigit(At(p)))
		{
			p++;
			digits++;
		}
	}
	// A dot without digits on either side is left for ReadOperator; "1." and ".5" both pass.
	if (digits == 0)
		return false;

	bool hasExponent = false;
	if (At(p) == 'e' || At(p) == 'E')
	{
		size_t q = p + 1;
		if (At(q) == '+' || At(q) == '-')
			q++;
		// An exponent without digits refuses the whole number, so "1e" becomes the integer 1 and
		// the identifier e.
		if (!IsDigit(At(q)))
			return false;
		while (IsDigit(At(q)))
			q++;
		p = q;
		hasExponent = true;
	}

	bool hasSuffix = false;
	char32_t c = At(p);
	if (c == 'F' || c == 'f' || c == 'D' || c == 'd' || c == 'M' || c == 'm')
	{
		p++;
		hasSuffix = true;
	}

	// Plain digits belong to ReadInteger. One of the three marks is enough: "5f" is a float, and
	// its suffix stays in the token text.
	if (!hasDot && !hasExponent && !hasSuffix)
		return false;
	token = MakeToken(ScriptTokenKind::FloatLiteral, Pos, std::u32string_view(Text).substr(Pos, p - Pos));
	Pos = p;
	return true;
}

bool ScriptLexer::ReadInteger(ScriptToken& token)
{
	size_t p = Pos;
	// Only a lowercase x starts a hex number. No range is checked here, and the suffixes u, l, ul
	// and lu in either case stay in the token text.
	if (At(p) == '0' && At(p + 1) == 'x')
	{
		p += 2;
		if (!IsHexDigit(At(p)))
			return false;
		while (IsHexDigit(At(p)))
			p++;
	}
	else if (IsDigit(At(p)))
	{
		while (IsDigit(At(p)))
			p++;
	}
	else
	{
		return false;
	}

	if (At(p) == 'U' || At(p) == 'u')
	{
		p++;
		if (At(p) == 'L' || At(p) == 'l')
			p++;
	}
	else if (At(p) == 'L' || At(p) == 'l')
	{
		p++;
		if (At(p) == 'U' || At(p) == 'u')
			p++;
	}
	token = MakeToken(ScriptTokenKind::IntegerLiteral, Pos, std::u32string_view(Text).substr(Pos, p - Pos));
	Pos = p;
	return true;
}

bool ScriptLexer::ReadName(ScriptToken& token)
{
	if (At(Pos) != '\'')
		return false;

	// Taken before the scan, since a line feed inside the quotes changes Line and LineStart.
	SourcePosition start = PositionAt(Pos);
	std::u32string name;
	size_t p = Pos + 1;
	for (;;)
	{
		if (AtEnd(p))
		{
			Pos = p;
			token = MakeError("Unexpected end of file", Pos);
			return true;
		}
		char32_t c = Text[p];
		if (c == '\'')
		{
			// A doubled quote stands for one: 'it''s' gives it's.
			if (At(p + 1) == '\'')
			{
				name.push_back('\'');
				p += 2;
				continue;
			}
			p++;
			break;
		}
		name.push_back(c);
		p++;
		if (c == LF)
		{
			// Keep the following lines numbered right.
			Line++;
			LineStart = p;
		}
	}
	Pos = p;
	token = ScriptToken{ ScriptTokenKind::NameLiteral, Utf32ToUtf8(name), start };
	return true;
}

bool ScriptLexer::ReadString(ScriptToken& token)
{
	if (At(Pos) != '"')
		return false;

	SourcePosition start = PositionAt(Pos);
	std::u32string value;
	Pos++;
	for (;;)
	{
		if (AtEnd(Pos))
		{
			token = MakeError("Unexpected end of file", Pos);
			return true;
		}
		char32_t c = Text[Pos];
		if (c == '"')
		{
			Pos++;
			token = ScriptToken{ ScriptTokenKind::StringLiteral, Utf32ToUtf8(value), start };
			return true;
		}
		// Strings can't span lines. The break is consumed before the error is made, so after an LF
		// the error is at column 0 of the next line.
		if (IsLineBreak(Pos))
		{
			ConsumeLineBreak();
			token = MakeError("Unexpected newline", Pos);
			return true;
		}
		if (c != '\\')
		{
			value.push_back(c);
			Pos++;
			continue;
		}

		// An escape needs its letter and at least one character after it.
		if (Pos + 2 >= Text.size())
		{
			Pos = Text.size();
			token = MakeError("Unexpected end of file", Pos);
			return true;
		}
		char32_t letter = Text[Pos + 1];
		switch (letter)
		{
		case 'x':
		{
			Pos += 2;
			uint32_t code = 0;
			int digits = 0;
			while (IsHexDigit(At(Pos)))
			{
				// Takes all hex digits that follow but adds up only four, so code can't overflow
				// and a fifth digit is still noticed as an error. "\x41" gives 4 * 16 + 1 = 65,
				// the letter A.
				if (digits < 4)
					code = code * 16 + HexValue(Text[Pos]);
				digits++;
				Pos++;
			}
			if (digits < 1 || digits > 4)
			{
				token = MakeError("Invalid hex escape", Pos);
				return true;
			}
			value.push_back((char32_t)code);
			continue;
		}
		case '\'':
		case '"':
		case '\\':
			value.push_back(letter);
			break;
		case '0': value.push_back(0); break;
		case 'a': value.push_back(7); break;
		case 'b': value.push_back(8); break;
		case 'f': value.push_back(12); break;
		case 'n': value.push_back(10); break;
		case 'r': value.push_back(13); break;
		case 't': value.push_back(9); break;
		case 'v': value.push_back(11); break;
		default:
			// Not an escape: the backslash stays and the character after it is
			// read again as an ordinary one.
			value.push_back('\\');
			// Steps over the backslash alone and skips the Pos += 2 below, so "\q" yields both
			// characters.
			Pos++;
			continue;
		}
		Pos += 2;
	}
}

bool ScriptLexer::ReadOperator(ScriptToken& token)
{
	// The first match wins, so the table's order makes "<<=" one token. ">>" comes out as two ">"
	// tokens.
	for (const char* op : Operators)
	{
		size_t length = strlen(op);
		bool match = true;
		for (size_t i = 0; i < length && match; i++)
			match = At(Pos + i) == (char32_t)op[i];
		if (match)
		{
			token = ScriptToken{ ScriptTokenKind::Operator, op, PositionAt(Pos) };
			Pos += length;
			return true;
		}
	}
	return false;
}

bool ScriptLexer::ReadIdentifier(ScriptToken& token)
{
	if (!IsIdentifierStart(At(Pos)))
		return false;
	size_t p = Pos + 1;
	while (IsIdentifierChar(At(p)))
		p++;
	token = MakeToken(ScriptTokenKind::Identifier, Pos, std::u32string_view(Text).substr(Pos, p - Pos));
	Pos = p;
	return true;
}
