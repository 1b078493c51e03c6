#pragma once

#include "core/color.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Deus Ex's text mark-up: plain text runs and tags in angle brackets, read one
// piece at a time. Texts come from the game's packages: every step stays inside
// the text whatever its bytes, and a malformed tag becomes plain text.
namespace TextMarkup
{
	// The codes a piece leaves in the parser's lastTag.
	enum TagCode : uint8_t
	{
		PlainText = 0,
		FileTag = 1,
		EmailTag = 2,
		CommentTag = 7,
		CommentEndTag = 8,
		PlayerNameTag = 9,
		PlayerFirstNameTag = 10,
		ColorTag = 15,
		ParagraphTag = 18,
		BoldTag = 19,
		BoldEndTag = 20,
		UnderlineTag = 21,
		UnderlineEndTag = 22,
		ItalicTag = 23,
		ItalicEndTag = 24,
		JustifyTag = 30,
	};

	// The tokenising steps. Each reads from pos and advances it only as it
	// says.

	// Advances past blanks, tabs, carriage returns and line feeds; true when
	// a character follows.
	bool SkipWhitespace(std::string_view text, size_t& pos);
	// Advances past the literal when the text goes on with it.
	bool MatchLiteral(std::string_view text, size_t& pos, std::string_view literal);
	// Letters and "/" into name, then past one "=" if there is one; true when
	// the name is not empty and the text goes on.
	bool ReadTagName(std::string_view text, size_t& pos, std::string& name);
	// After any blanks, the characters up to the next "<", trailing blanks,
	// carriage returns and line feeds removed; true when that is not empty and
	// a "<" ends it.
	bool ReadPlainText(std::string_view text, size_t& pos, std::string& out);
	// The characters up to the stop character, which stays; true when it was
	// reached.
	bool ReadUntil(std::string_view text, size_t& pos, char stop, std::string& out);
	// A run of decimal digits into target, keeping the low 8 bits of the
	// number however long it is; false without a digit.
	bool ReadNumber(std::string_view text, size_t& pos, uint8_t& target);
	// "r,g,b" into target's R, G and B, A becoming 255; the parts read before
	// a failing one stay written.
	bool ReadColor(std::string_view text, size_t& pos, Color& target);
	// Five fields, the first four each ended by ",", the fifth by ">", which
	// stays; stops at the first that fails.
	bool ReadEmailFields(std::string_view text, size_t& pos, std::string* const (&targets)[5]);

	// The parser's values that a piece reads and writes.
	struct PieceFields
	{
		uint8_t& lastTag;
		std::string& lastText;
		Color& lastColor;
		Color& DefaultColor;
		std::string& lastFileName;
		std::string& lastFileDescription;
		std::string* const lastEmail[5];
		const std::string& PlayerName;
		const std::string& playerFirstName;
	};

	// Reads the piece at textPos (compared unsigned, so a negative position is
	// past the end): a plain-text run or one tag, or when neither forms, the
	// whole rest of the text as plain text. Moves textPos past it and fills
	// the fields; false, with the fields as they were, when no piece is left.
	bool ReadPiece(std::string_view text, int32_t& textPos, const PieceFields& fields);

	// The colour that GetColor gives for a tag code.
	Color TagColor(uint8_t tag, const Color& lastColor, const Color& defaultColor);
}
