/*
 * Holds the reader's backward steps and the encoder. Moving back and moving to a character's start
 * both go through one search for the lead byte, which reads the byte at the given position, so its
 * callers rule out the end first.
 */
#include "core/utf8reader.h"

uint64_t UTF8Reader::SequenceStart(const uint8_t* data, uint64_t pos)
{
	uint64_t i = pos;
	while (i > 0 && IsContinuation(data[i]))
		i--;
	// In E2 82 AC, position 2 walks back to 0, and 0 + 2 reaches it. In 41 80, position 1 also
	// walks back to 0, but 0 + 0 falls short, so the stray byte stands alone.
	if (i + ContinuationCount(data[i]) >= pos)
		return i;
	return pos;
}

uint64_t UTF8Reader::CharLength() const
{
	if (IsEnd())
		return 0;
	return SequenceLength(Data, Size, Position);
}

void UTF8Reader::MoveToCharStart()
{
	if (IsEnd())
		return;
	Position = SequenceStart(Data, Position);
}

void UTF8Reader::Prev()
{
	// SetPosition takes any value, so a position past the end is first brought back to Size.
	if (Position > Size)
		Position = Size;
	if (Position == 0)
		return;
	Position = SequenceStart(Data, Position - 1);
}

std::string EncodeUtf8(uint32_t c)
{
	std::string result;
	if (c == 0)
	{
		result.push_back(static_cast<char>(0xC0));
		result.push_back(static_cast<char>(0x80));
		return result;
	}

	int continuations;
	uint32_t lead;
	if (c < 0x80)
	{
		result.push_back(static_cast<char>(c));
		return result;
	}
	else if (c < 0x800)
	{
		continuations = 1;
		lead = 0xC0;
	}
	else if (c < 0x10000)
	{
		continuations = 2;
		lead = 0xE0;
	}
	else if (c < 0x200000)
	{
		continuations = 3;
		lead = 0xF0;
	}
	else if (c < 0x4000000)
	{
		continuations = 4;
		lead = 0xF8;
	}
	else if (c < 0x80000000)
	{
		continuations = 5;
		lead = 0xFC;
	}
	else
	{
		return result;
	}

	// U+20AC has two continuation bytes: E0 | 2 gives E2, then the next two groups of six bits
	// give 82 and AC.
	result.push_back(static_cast<char>(lead | (c >> (6 * continuations))));
	for (int i = continuations - 1; i >= 0; i--)
		result.push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F)));
	return result;
}
