/*
 * Turns stylesheet tokens into a colour with components as fractions of 1. ParseStyleColor chooses
 * the notation from the first token that is not whitespace, then pulls the remaining ones through
 * a ColorReader, which keeps its own position. The colour is assembled in a local, and the
 * caller's colour and index are written only once the whole notation has parsed. Numbers go
 * through StyleNumberValue, except the integer components, which are read digit by digit.
 */
#include "widgets/core/stylesheetcolor.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace
{
	// Only the first string is folded, and only its ASCII letters, so the second must be given in
	// lower case.
	bool EqualsIgnoreCase(const std::string& a, const char* b)
	{
		size_t i = 0;
		for (; i < a.size() && b[i]; i++)
		{
			char x = a[i];
			if (x >= 'A' && x <= 'Z')
				x = (char)(x - 'A' + 'a');
			if (x != b[i])
				return false;
		}
		return i == a.size() && b[i] == 0;
	}

	int HexValue(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		// Lets ParseHash tell a bad character from the digit 0.
		return -1;
	}

	// The digits before any ".", as an integer limited to 255.
	int IntegerComponent(const std::string& text)
	{
		int value = 0;
		for (char c : text)
		{
			if (c < '0' || c > '9')
				break;
			// Limiting at every digit keeps a long number from overflowing: "999" goes 9, 99, 255,
			// and further digits leave it at 255. "12.7" stops at the point with 12, and a leading
			// sign gives 0.
			value = std::min(value * 10 + (c - '0'), 255);
		}
		return value;
	}

	class ColorReader
	{
	public:
		ColorReader(const std::vector<StyleToken>& tokens, size_t index) : Tokens(tokens), Index(index) {}

		// The next token that is not whitespace, or null at the end.
		const StyleToken* Next()
		{
			while (Index < Tokens.size() && Tokens[Index].type == StyleTokenType::Whitespace)
				Index++;
			if (Index >= Tokens.size())
				return nullptr;
			return &Tokens[Index++];
		}

		// The token is consumed even when the test fails; ParseStyleColor then returns without
		// storing the position.
		bool Expect(bool (*test)(const StyleToken&))
		{
			const StyleToken* token = Next();
			return token && test(*token);
		}

		size_t GetIndex() const { return Index; }

	private:
		// Held by reference, so the vector must outlive the reader and the token pointers that
		// Next returns.
		const std::vector<StyleToken>& Tokens;
		size_t Index;
	};

	bool IsComma(const StyleToken& t) { return t.IsDelimiter(','); }
	bool IsCloseParen(const StyleToken& t) { return t.type == StyleTokenType::CloseParen; }

	// A colour component of rgb, or of the first three of rgba.
	bool ReadChannel(ColorReader& reader, bool rgba, float& channel)
	{
		const StyleToken* token = reader.Next();
		if (!token)
			return false;
		if (token->type == StyleTokenType::Number)
		{
			channel = IntegerComponent(token->text) / 255.0f;
			return true;
		}
		if (token->type == StyleTokenType::Percentage)
		{
			// In rgb the percentage is cut to a whole step of 255: 50 becomes 127.5, then 127, and
			// is stored as 127 / 255.
			double percent = StyleNumberValue(token->text);
			if (rgba)
				channel = (float)std::clamp(percent, 0.0, 1.0);
			else
				channel = (int)(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0) / 255.0f;
			return true;
		}
		return false;
	}

	bool ReadAlpha(ColorReader& reader, float& alpha)
	{
		const StyleToken* token = reader.Next();
		if (!token)
			return false;
		if (token->type == StyleTokenType::Number)
		{
			alpha = (float)StyleNumberValue(token->text);
			return true;
		}
		if (token->type == StyleTokenType::Percentage)
		{
			alpha = (float)std::clamp(StyleNumberValue(token->text) / 100.0, 0.0, 1.0);
			return true;
		}
		return false;
	}

	bool ParseHash(const std::string& text, Colorf& color)
	{
		size_t n = text.size();
		if (n != 3 && n != 4 && n != 6 && n != 8)
			return false;
		int digits[8] = {};
		for (size_t i = 0; i < n; i++)
		{
			digits[i] = HexValue(text[i]);
			if (digits[i] < 0)
				return false;
		}
		// Three or six digits leave alpha at 255, which is opaque.
		int channels[4] = { 0, 0, 0, 255 };
		if (n <= 4)
		{
			// Multiplying by 17 doubles the digit, as 8 * 17 = 136 = 0x88, so f reaches the full
			// 255.
			for (size_t i = 0; i < n; i++)
				channels[i] = digits[i] * 17;
		}
		else
		{
			for (size_t i = 0; i < n / 2; i++)
				channels[i] = digits[i * 2] * 16 + digits[i * 2 + 1];
		}
		color = Colorf(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f);
		return true;
	}
}

double StyleNumberValue(const std::string& text)
{
	// Created once and kept for the life of the process. Text that does not start with a number
	// reads as 0.
	static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	return strtod_l(text.c_str(), nullptr, cLocale);
}

bool ParseStyleColor(const std::vector<StyleToken>& tokens, size_t& index, Colorf& color)
{
	ColorReader reader(tokens, index);
	const StyleToken* token = reader.Next();
	if (!token)
		return false;

	Colorf result;
	if (token->type == StyleTokenType::Identifier && EqualsIgnoreCase(token->text, "transparent"))
	{
		result = Colorf::transparent();
	}
	else if (token->type == StyleTokenType::Hash)
	{
		if (!ParseHash(token->text, result))
			return false;
	}
	else if (token->type == StyleTokenType::Function && (EqualsIgnoreCase(token->text, "rgb") || EqualsIgnoreCase(token->text, "rgba")))
	{
		bool rgba = EqualsIgnoreCase(token->text, "rgba");
		if (!ReadChannel(reader, rgba, result.r) || !reader.Expect(IsComma))
			return false;
		if (!ReadChannel(reader, rgba, result.g) || !reader.Expect(IsComma))
			return false;
		if (!ReadChannel(reader, rgba, result.b))
			return false;
		// Final for rgb; for rgba ReadAlpha overwrites it.
		result.a = 1.0f;
		if (rgba && (!reader.Expect(IsComma) || !ReadAlpha(reader, result.a)))
			return false;
		if (!reader.Expect(IsCloseParen))
			return false;
	}
	else
	{
		return false;
	}

	color = result;
	// The reader skips whitespace only in front of a token, so whitespace behind the colour is
	// left for the caller.
	index = reader.GetIndex();
	return true;
}
