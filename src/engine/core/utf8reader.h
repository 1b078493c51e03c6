#pragma once

#include <cstdint>
#include <string>

// A forgiving cursor over UTF-8 text by code point. A malformed byte reads as
// '?' and is stepped over one byte at a time, so every byte is visited.
class UTF8Reader
{
public:
	UTF8Reader(const void* data, uint64_t size) : Size(size), Data(static_cast<const uint8_t*>(data)) {}

	bool IsEnd() const { return Position >= Size; }
	uint32_t Character() const;
	uint64_t CharLength() const;
	void Next();
	void Prev();
	void MoveToCharStart();
	void SetPosition(uint64_t position) { Position = position; }

	uint64_t Position = 0;
	uint64_t Size = 0;
	const uint8_t* Data = nullptr;
};

// The UTF-8 bytes of one code point: 0 gives C0 80 (never a zero byte),
// surrogates are encoded like any other value, five- and six-byte forms are
// used up to 0x7FFFFFFF, and 0x80000000 and above give the empty text.
std::string EncodeUtf8(uint32_t codepoint);
