/*
 * Splits stylesheet text into tokens and gathers the tokens of a declaration's value. ReadToken
 * picks a reader by the first character and falls back to ReadOther for names, strings and single
 * characters; NextToken adds the merging and skipping of whitespace, and ReadDeclarationValue
 * builds on NextToken. The position is the only state that changes between calls. The helpers that
 * work on a passed position leave it alone until they have recognised a token, so after a failed
 * attempt another reader can start at the same character.
 */
#include "widgets/core/stylesheettokenizer.h"

namespace
{
	bool EqualsIgnoreCase(const std::string& a, const char* b)
	{
		size_t i = 0;
		for (; i < a.size() && b[i]; i++)
		{
			char x = a[i];
			char y = b[i];
			if (x >= 'A' && x <= 'Z')
				x = (char)(x - 'A' + 'a');
			if (y >= 'A' && y <= 'Z')
				y = (char)(y - 'A' + 'a');
			if (x != y)
				return false;
		}
		// Both must end together, so a mere prefix such as "import" does not match "important".
		return i == a.size() && b[i] == 0;
	}

	char ToLower(unsigned char c)
	{
		return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : (char)c;
	}

	void DropTrailingWhitespace(std::vector<StyleToken>& tokens)
	{
		while (!tokens.empty() && tokens.back().type == StyleTokenType::Whitespace)
			tokens.pop_back();
	}
}

bool StylesheetTokenizer::IsWhitespace(unsigned char c)
{
	return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool StylesheetTokenizer::IsHexDigit(unsigned char c)
{
	return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StylesheetTokenizer::IsEscapeAt(size_t pos) const
{
	if (At(pos) != '\\' || Remaining(pos) < 2)
		return false;
	unsigned char next = At(pos + 1);
	return next != '\r' && next != '\n' && next != '\t' && next != '\f';
}

bool StylesheetTokenizer::IsNameStartAt(size_t pos) const
{
	if (AtEnd(pos))
		return false;
	unsigned char c = At(pos);
	return c == '_' || IsLetter(c) || c >= 0xB2 || IsEscapeAt(pos);
}

// Unlike the first character of a name, later ones may be digits or dashes. An escape counts too,
// through the name-start test.
bool StylesheetTokenizer::IsNameCharAt(size_t pos) const
{
	if (AtEnd(pos))
		return false;
	unsigned char c = At(pos);
	return IsNameStartAt(pos) || IsDigit(c) || c == '-';
}

// A lone "-" or the first dash of "--accent" starts no name, since a name-start character has to
// follow the dash. The second dash does start one, so that text reads as a "-" delimiter and the
// identifier "-accent".
bool StylesheetTokenizer::IsNameAt(size_t pos) const
{
	if (Remaining(pos) >= 2 && At(pos) == '-')
		return IsNameStartAt(pos + 1);
	return IsNameStartAt(pos);
}

size_t StylesheetTokenizer::ReadEscape(size_t pos, std::string& out) const
{
	size_t p = pos + 1;
	if (IsHexDigit(At(p)) && !AtEnd(p))
	{
		uint32_t value = 0;
		// Six digits fill at most 24 bits, so the value cannot overflow. As an example, \41 gives
		// 0x41, the letter A, and \100041 gives the same byte because only the low 8 bits are
		// kept.
		for (int count = 0; count < 6 && !AtEnd(p) && IsHexDigit(At(p)); count++, p++)
		{
			unsigned char c = At(p);
			uint32_t digit = IsDigit(c) ? c - '0' : (uint32_t)(ToLower(c) - 'a' + 10);
			value = value * 16 + digit;
		}
		out.push_back((char)(value & 0xFF));
		if (At(p) == '\r' && Remaining(p) >= 2 && At(p + 1) == '\n')
			p += 2;
		else if (!AtEnd(p) && (At(p) == '\r' || At(p) == '\n' || At(p) == '\t' || At(p) == '\f'))
			p++;
		return p;
	}
	// Any other character stands for itself. The caller has made sure through IsEscapeAt that
	// there is one after the backslash.
	out.push_back((char)At(p));
	return p + 1;
}

size_t StylesheetTokenizer::ReadNameChars(size_t pos, std::string& name) const
{
	while (IsNameCharAt(pos))
	{
		// The escape has to be tested first: a backslash that starts one also passes as a name
		// character and would otherwise be copied into the name.
		if (IsEscapeAt(pos))
		{
			pos = ReadEscape(pos, name);
		}
		else
		{
			name.push_back((char)At(pos));
			pos++;
		}
	}
	return pos;
}

// Appends the unescaped text to "out" as it goes, so after a failure "out" holds the part read so
// far and the callers drop it. "next" is set on each way out.
bool StylesheetTokenizer::ReadString(size_t pos, std::string& out, size_t& next) const
{
	unsigned char quote = At(pos);
	size_t p = pos + 1;
	while (true)
	{
		if (AtEnd(p))
		{
			next = p;
			return false;
		}
		unsigned char c = At(p);
		if (c == quote)
		{
			next = p + 1;
			return true;
		}
		// An unescaped line feed ends the string as bad. It is consumed with it, so reading goes
		// on at the start of the next line.
		if (c == '\n')
		{
			next = p + 1;
			return false;
		}
		if (c == '\r' && Remaining(p) >= 2 && At(p + 1) == '\n')
		{
			next = p + 2;
			return false;
		}
		if (c != '\\')
		{
			out.push_back((char)c);
			p++;
			continue;
		}

		// An escape.
		if (AtEnd(p + 1))
		{
			// A backslash as the last character: stepping over it reaches the end of the text,
			// where the next pass reports a bad string.
			p++;
			continue;
		}
		unsigned char e = At(p + 1);
		if (e == '\r' && Remaining(p + 1) >= 2 && At(p + 2) == '\n')
		{
			out.push_back('\n');
			p += 3;
		}
		else if (e == '\n' || e == '\f')
		{
			out.push_back('\n');
			p += 2;
		}
		else if (IsLetter(e) || IsDigit(e))
		{
			// Letters and digits read as digits of base 16 ("a" to "z" being
			// 10 to 35), however many there are. Only the low 8 bits of the
			// value are kept, so a long run cannot overflow.
			p++;
			uint32_t low = 0;
			// Tells a run of zeros from a run whose low 8 bits merely come out as zero. With \00
			// each digit is 0 and the byte 0xFD is stored; with \100 the value goes 1, 16, 256,
			// which is cut to 0, and a zero byte is stored.
			bool zero = true;
			while (!AtEnd(p) && (IsLetter(At(p)) || IsDigit(At(p))))
			{
				unsigned char d = At(p);
				uint32_t digit = IsDigit(d) ? d - '0' : (uint32_t)(ToLower(d) - 'a' + 10);
				low = (low * 16 + digit) & 0xFF;
				if (digit != 0)
					zero = false;
				p++;
			}
			if (!AtEnd(p) && (At(p) == ' ' || At(p) == '\t'))
				p++;
			out.push_back((char)(zero ? 0xFD : low));
		}
		else
		{
			// Here an escaped quote enters the string without ending it.
			out.push_back((char)e);
			p += 2;
		}
	}
}

// Accepts digits with at most one dot, so "1.2.3" reads as 1.2 and then .3. What follows directly
// decides the kind: "50%" is a percentage, "13px" a dimension with the unit "px", and "3-4" begins
// with the plain number 3, since "-4" starts no name. Without a digit it returns false and touches
// neither the token nor the position.
bool StylesheetTokenizer::ReadNumber(size_t pos, StyleToken& token)
{
	size_t p = pos;
	bool dot = false;
	int digits = 0;
	while (!AtEnd(p))
	{
		unsigned char c = At(p);
		if (IsDigit(c))
			digits++;
		else if (c == '.' && !dot)
			dot = true;
		else
			break;
		p++;
	}
	if (digits == 0)
		return false;

	token.text = Text.substr(pos, p - pos);
	if (At(p) == '%' && !AtEnd(p))
	{
		token.type = StyleTokenType::Percentage;
		p++;
	}
	else if (IsNameAt(p))
	{
		token.type = StyleTokenType::Dimension;
		if (At(p) == '-')
		{
			token.unit.push_back('-');
			p++;
		}
		p = ReadNameChars(p, token.unit);
	}
	else
	{
		token.type = StyleTokenType::Number;
	}
	Pos = p;
	return true;
}

// Reads the whole of url(...) as one token, quoted or not. On false the position has not moved,
// and the caller reads the same text again as an ordinary name, which makes "url(" a function
// token.
bool StylesheetTokenizer::ReadUrl(size_t pos, StyleToken& token)
{
	// Five characters is the shortest form, "url()", which gives an empty URL.
	if (Remaining(pos) < 5 || ToLower(At(pos)) != 'u' || ToLower(At(pos + 1)) != 'r' || ToLower(At(pos + 2)) != 'l' || At(pos + 3) != '(')
		return false;

	size_t p = pos + 4;
	while (!AtEnd(p) && IsWhitespace(At(p)))
		p++;
	if (AtEnd(p))
		return false;

	std::string url;
	unsigned char c = At(p);
	if (c == '"' || c == '\'')
	{
		size_t next = p;
		if (!ReadString(p, url, next))
			return false;
		p = next;
	}
	else if (c != ')')
	{
		while (true)
		{
			if (AtEnd(p))
				return false;
			c = At(p);
			if (c == ' ' || c == '\t' || c == ')')
				break;
			if (c == '\n' || c == '\r')
				return false;
			if (c == '\\')
			{
				if (AtEnd(p + 1))
					return false;
				if (At(p + 1) == '\n')
				{
					url.push_back('\n');
					p += 2;
				}
				else if (At(p + 1) == '\r' && Remaining(p + 1) >= 2 && At(p + 2) == '\n')
				{
					url.push_back('\n');
					p += 3;
				}
				else
				{
					url.push_back('?');
					p += 2;
				}
				continue;
			}
			url.push_back((char)c);
			p++;
		}
	}

	// An unquoted URL stops at the first space or tab, so only whitespace may stand between it and
	// the ")". With "url(a b)" the "b" makes the read fail.
	while (!AtEnd(p) && IsWhitespace(At(p)))
		p++;
	if (AtEnd(p) || At(p) != ')')
		return false;

	token.type = StyleTokenType::Url;
	token.text = std::move(url);
	Pos = p + 1;
	return true;
}

void StylesheetTokenizer::ReadOther(size_t pos, StyleToken& token)
{
	// Set again because the callers for "#" and "@" pass the position after the one the token was
	// started with.
	token.position = (int64_t)pos;
	if (AtEnd(pos))
	{
		token.type = StyleTokenType::EndOfText;
		Pos = pos;
		return;
	}

	unsigned char c = At(pos);
	if ((c == '|' || c == '~') && Remaining(pos) >= 2 && At(pos + 1) == '=')
	{
		token.type = c == '|' ? StyleTokenType::DashMatch : StyleTokenType::Includes;
		Pos = pos + 2;
		return;
	}

	// Names come before the single characters at the end, so the dash in "-accent" becomes part of
	// the identifier instead of a delimiter.
	if (IsNameAt(pos))
	{
		size_t p = pos;
		if (At(p) == '-')
		{
			token.text.push_back('-');
			p++;
		}
		p = ReadNameChars(p, token.text);
		// The "(" must follow directly and is consumed with the name, so a function token has no
		// separate opening parenthesis after it.
		if (!AtEnd(p) && At(p) == '(')
		{
			token.type = StyleTokenType::Function;
			Pos = p + 1;
		}
		else
		{
			token.type = StyleTokenType::Identifier;
			Pos = p;
		}
		return;
	}

	if (c == '"' || c == '\'')
	{
		size_t next = pos;
		std::string text;
		if (ReadString(pos, text, next))
		{
			token.type = StyleTokenType::String;
			token.text = std::move(text);
		}
		else
		{
			token.type = StyleTokenType::BadString;
		}
		Pos = next;
		return;
	}

	// The fallback takes exactly one character, so reading moves on whatever the text holds.
	token.type = StyleTokenType::Delimiter;
	token.text = std::string(1, (char)c);
	Pos = pos + 1;
}

void StylesheetTokenizer::ReadToken(StyleToken& token)
{
	token = StyleToken();
	token.position = (int64_t)Pos;
	if (AtEnd(Pos))
	{
		// The position stays at the end, so further calls keep returning this token.
		token.type = StyleTokenType::EndOfText;
		return;
	}

	unsigned char c = At(Pos);
	if (IsWhitespace(c))
	{
		while (!AtEnd(Pos) && IsWhitespace(At(Pos)))
			Pos++;
		token.type = StyleTokenType::Whitespace;
		return;
	}

	switch (c)
	{
	case '#':
		// Name characters are enough here, not a name start, so that a colour such as #3060c0 can
		// begin with a digit.
		if (IsNameCharAt(Pos + 1))
		{
			token.type = StyleTokenType::Hash;
			Pos = ReadNameChars(Pos + 1, token.text);
		}
		else
		{
			// No name: the "#" is passed over.
			ReadOther(Pos + 1, token);
		}
		return;
	case '(': token.type = StyleTokenType::OpenParen; Pos++; return;
	case ')': token.type = StyleTokenType::CloseParen; Pos++; return;
	case '[': token.type = StyleTokenType::OpenBracket; Pos++; return;
	case ']': token.type = StyleTokenType::CloseBracket; Pos++; return;
	case '{': token.type = StyleTokenType::OpenBrace; Pos++; return;
	case '}': token.type = StyleTokenType::CloseBrace; Pos++; return;
	case ':': token.type = StyleTokenType::Colon; Pos++; return;
	case ';': token.type = StyleTokenType::Semicolon; Pos++; return;
	case '-':
		if (Remaining(Pos) >= 3 && At(Pos + 1) == '-' && At(Pos + 2) == '>')
		{
			token.type = StyleTokenType::CommentClose;
			Pos += 3;
			return;
		}
		break;
	case '/':
		if (Remaining(Pos) >= 4 && At(Pos + 1) == '*')
		{
			size_t end = Text.find("*/", Pos + 2);
			if (end != std::string::npos)
			{
				token.type = StyleTokenType::Comment;
				Pos = end + 2;
				return;
			}
		}
		break;
	case '<':
		// compare() shortens the range at the end of the text, so fewer than four remaining
		// characters simply do not match.
		if (Text.compare(Pos, 4, "<!--") == 0)
		{
			token.type = StyleTokenType::CommentOpen;
			Pos += 4;
			return;
		}
		break;
	case '@':
		if (IsNameAt(Pos + 1))
		{
			size_t p = Pos + 1;
			if (At(p) == '-')
			{
				token.text.push_back('-');
				p++;
			}
			token.type = StyleTokenType::AtKeyword;
			Pos = ReadNameChars(p, token.text);
		}
		else
		{
			// No name: the "@" is passed over.
			ReadOther(Pos + 1, token);
		}
		return;
	case 'u':
	case 'U':
		if (ReadUrl(Pos, token))
			return;
		break;
	default:
		// A dot without digits is not a number: in ".dark" the read fails and the dot becomes a
		// delimiter before the identifier.
		if (c == '.' || IsDigit(c))
		{
			if (ReadNumber(Pos, token))
				return;
		}
		break;
	}
	ReadOther(Pos, token);
}

void StylesheetTokenizer::NextToken(StyleToken& token, bool skipWhitespace, bool mergeWhitespace)
{
	while (true)
	{
		ReadToken(token);
		if (mergeWhitespace)
		{
			if (token.type == StyleTokenType::Comment)
			{
				token.type = StyleTokenType::Whitespace;
				token.text = " ";
			}
			if (token.type == StyleTokenType::Whitespace)
			{
				while (true)
				{
					// Looks one token ahead. The position is saved before each read and restored
					// once a token is neither whitespace nor a comment, so that token is read
					// again by the next call.
					size_t saved = Pos;
					StyleToken next;
					ReadToken(next);
					if (next.type == StyleTokenType::Whitespace)
						continue;
					if (next.type == StyleTokenType::Comment)
					{
						token.text = " ";
						continue;
					}
					Pos = saved;
					break;
				}
			}
		}
		if (skipWhitespace && token.type == StyleTokenType::Whitespace)
			continue;
		return;
	}
}

// The caller must already have read the first token into "current". Whitespace before the value is
// skipped, while whitespace inside it stays as single merged tokens.
std::vector<StyleToken> StylesheetTokenizer::ReadDeclarationValue(StyleToken& current, bool& important)
{
	important = false;
	if (current.type == StyleTokenType::Whitespace)
		NextToken(current, true, true);

	std::vector<StyleToken> tokens;
	int depth = 0;
	while (current.type != StyleTokenType::EndOfText)
	{
		if (current.type == StyleTokenType::Semicolon && depth <= 0)
			break;
		if (current.type == StyleTokenType::OpenBrace)
		{
			depth++;
		}
		else if (current.type == StyleTokenType::CloseBrace)
		{
			depth--;
			if (depth <= 0)
				break;
		}
		tokens.push_back(current);
		NextToken(current, false, true);
	}

	DropTrailingWhitespace(tokens);
	size_t n = tokens.size();
	if (n >= 2 && tokens[n - 1].type == StyleTokenType::Identifier && EqualsIgnoreCase(tokens[n - 1].text, "important"))
	{
		// Looks back over at most one whitespace token, which is enough because merging leaves no
		// two in a row. For "red ! important" the five tokens are red, space, "!", space,
		// important: the search moves from index 3 to 2, finds the "!", cuts the list to two
		// tokens and then drops the space, leaving red.
		size_t bang = n - 2;
		if (tokens[bang].type == StyleTokenType::Whitespace && bang > 0)
			bang--;
		if (tokens[bang].IsDelimiter('!'))
		{
			tokens.resize(bang);
			important = true;
			DropTrailingWhitespace(tokens);
		}
	}
	return tokens;
}
