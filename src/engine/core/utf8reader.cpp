#include "core/utf8reader.h"

namespace
{
	// How many continuation bytes follow a lead byte. Five- and six-byte forms
	// are accepted; bytes below 0xC0 start no sequence.
	inline uint32_t ContinuationCount(uint8_t lead)
	{
		if (lead < 0xC0)
			return 0;
		if (lead < 0xE0)
			return 1;
		if (lead < 0xF0)
			return 2;
		if (lead < 0xF8)
			return 3;
		if (lead < 0xFC)
			return 4;
		return 5;
	}

	inline uint32_t LeadPayloadMask(uint32_t continuations)
	{
		static const uint8_t masks[6] = { 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01 };
		return masks[continuations];
	}

	inline bool IsContinuation(uint8_t c)
	{
		return (c & 0xC0) == 0x80;
	}

	// The byte length of a well-formed sequence at pos, or 1 when it is cut by
	// the end or broken by a byte that is no continuation byte.
	inline uint64_t SequenceLength(const uint8_t* data, uint64_t size, uint64_t pos)
	{
		uint32_t n = ContinuationCount(data[pos]);
		if (pos + 1 + n > size)
			return 1;
		for (uint32_t i = 1; i <= n; i++)
		{
			if (!IsContinuation(data[pos + i]))
				return 1;
		}
		return n + 1;
	}

	// The lead byte of the sequence that covers pos (pos < size): walks back over
	// continuation bytes; when the sequence found does not reach pos, pos itself.
	inline uint64_t SequenceStart(const uint8_t* data, uint64_t pos)
	{
		uint64_t i = pos;
		while (i > 0 && IsContinuation(data[i]))
			i--;
		if (i + ContinuationCount(data[i]) >= pos)
			return i;
		return pos;
	}
}

uint32_t UTF8Reader::Character() const
{
	if (IsEnd())
		return 0;
	uint8_t lead = Data[Position];
	uint32_t n = ContinuationCount(lead);
	if ((n == 0 && lead >= 0x80) || Position + 1 + n > Size)
		return '?';
	uint32_t value = lead & LeadPayloadMask(n);
	for (uint32_t i = 1; i <= n; i++)
	{
		uint8_t c = Data[Position + i];
		if (!IsContinuation(c))
			return '?';
		value = (value << 6) | (c & 0x3F);
	}
	return value;
}

uint64_t UTF8Reader::CharLength() const
{
	if (IsEnd())
		return 0;
	return SequenceLength(Data, Size, Position);
}

void UTF8Reader::Next()
{
	if (IsEnd())
		return;
	Position += SequenceLength(Data, Size, Position);
}

void UTF8Reader::MoveToCharStart()
{
	if (IsEnd())
		return;
	Position = SequenceStart(Data, Position);
}

void UTF8Reader::Prev()
{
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

	result.push_back(static_cast<char>(lead | (c >> (6 * continuations))));
	for (int i = continuations - 1; i >= 0; i--)
		result.push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F)));
	return result;
}
