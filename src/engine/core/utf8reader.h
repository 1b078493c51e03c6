#pragma once

#include "core/alwaysinline.h"

#include <cstdint>
#include <string>

// A forgiving cursor over UTF-8 text by code point. A malformed byte reads as
// '?' and is stepped over one byte at a time, so every byte is visited. The
// forward step and the read of one character are always inlined: the JSON
// writer and the font's text measure take them for every character.
class UTF8Reader
{
public:
	UTF8Reader(const void* data, uint64_t size) : Size(size), Data(static_cast<const uint8_t*>(data)) {}

	QE_ALWAYS_INLINE bool IsEnd() const { return Position >= Size; }
	QE_ALWAYS_INLINE uint32_t Character() const;
	uint64_t CharLength() const;
	QE_ALWAYS_INLINE void Next();
	void Prev();
	void MoveToCharStart();
	void SetPosition(uint64_t position) { Position = position; }

	uint64_t Position = 0;
	uint64_t Size = 0;
	const uint8_t* Data = nullptr;

private:
	// How many continuation bytes follow a lead byte. Five- and six-byte forms
	// are accepted; bytes below 0xC0 start no sequence.
	QE_ALWAYS_INLINE static uint32_t ContinuationCount(uint8_t lead)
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

	QE_ALWAYS_INLINE static bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

	// The byte length of a well-formed sequence at pos, or 1 when it is cut by
	// the end or broken by a byte that is no continuation byte.
	QE_ALWAYS_INLINE static uint64_t SequenceLength(const uint8_t* data, uint64_t size, uint64_t pos)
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
	static uint64_t SequenceStart(const uint8_t* data, uint64_t pos);
};

QE_ALWAYS_INLINE uint32_t UTF8Reader::Character() const
{
	if (IsEnd())
		return 0;
	uint8_t lead = Data[Position];
	uint32_t n = ContinuationCount(lead);
	if ((n == 0 && lead >= 0x80) || Position + 1 + n > Size)
		return '?';
	// The lead byte's payload: the bits below its length marker.
	uint32_t value = lead & (0x7Fu >> (n == 0 ? 0 : n + 1));
	for (uint32_t i = 1; i <= n; i++)
	{
		uint8_t c = Data[Position + i];
		if (!IsContinuation(c))
			return '?';
		value = (value << 6) | (c & 0x3F);
	}
	return value;
}

QE_ALWAYS_INLINE void UTF8Reader::Next()
{
	if (IsEnd())
		return;
	Position += SequenceLength(Data, Size, Position);
}

// The UTF-8 bytes of one code point: 0 gives C0 80 (never a zero byte),
// surrogates are encoded like any other value, five- and six-byte forms are
// used up to 0x7FFFFFFF, and 0x80000000 and above give the empty text.
std::string EncodeUtf8(uint32_t codepoint);
