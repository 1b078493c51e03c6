/*
 * Converts text between bytes and 32-bit code units, for Latin-1 and UTF-8. The UTF-8 decoder
 * takes the sequence length and the first value bits from the lead byte, then adds six bits from
 * each continuation byte. Bad input throws, so no partial text is returned.
 */
#include "vm/compiler/textconv.h"

#include "core/utf8reader.h"
#include "vm/compiler/exceptions.h"

#include <cstdint>

std::u32string Latin1ToUtf32(std::string_view bytes)
{
	std::u32string text;
	text.reserve(bytes.size());
	for (char c : bytes)
		text.push_back((char32_t)(unsigned char)c);
	return text;
}

std::u32string Utf8ToUtf32(std::string_view bytes)
{
	std::u32string text;
	text.reserve(bytes.size());
	size_t pos = 0;
	while (pos < bytes.size())
	{
		uint32_t lead = (unsigned char)bytes[pos];
		int count;
		uint32_t mask;
		if (lead < 0x80)
		{
			count = 0;
			mask = 0x7F;
		}
		else if (lead < 0xC0)
		{
			throw TextException("Invalid character in UTF-8 encoded string");
		}
		else if (lead < 0xE0)
		{
			count = 1;
			mask = 0x1F;
		}
		else if (lead < 0xF0)
		{
			count = 2;
			mask = 0x0F;
		}
		else if (lead < 0xF8)
		{
			count = 3;
			mask = 0x07;
		}
		else if (lead < 0xFC)
		{
			count = 4;
			mask = 0x03;
		}
		else
		{
			count = 5;
			mask = 0x01;
		}

		// Checked before the bytes are read; pos is below the size here, so the subtraction cannot
		// wrap.
		if (bytes.size() - pos - 1 < (size_t)count)
			throw TextException("Invalid character in UTF-8 encoded string");

		uint32_t value = lead & mask;
		for (int i = 1; i <= count; i++)
		{
			uint32_t next = (unsigned char)bytes[pos + i];
			if (next < 0x80 || next > 0xBF)
				throw TextException("Invalid character in UTF-8 encoded string");
			// For E2 82 AC the lead gives 2, the next byte makes it 0x82 and the last 0x20AC.
			value = (value << 6) | (next & 0x3F);
		}
		text.push_back((char32_t)value);
		pos += 1 + count;
	}
	return text;
}

std::string Utf32ToUtf8(std::u32string_view text)
{
	std::string bytes;
	bytes.reserve((text.size() + 1) / 2);
	for (char32_t unit : text)
	{
		uint32_t v = (uint32_t)unit;
		if (v > 0x7FFFFFFF)
			throw TextException("Invalid UTF-32 character");
		// A zero stays one zero byte here (the engine's encoder writes C0 80).
		if (v == 0)
			bytes.push_back('\0');
		else
			bytes += EncodeUtf8(v);
	}
	return bytes;
}
