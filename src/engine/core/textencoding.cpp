/*
 * Converts text between UTF-8 and UTF-16 and computes a 32-bit MurmurHash3. Each converter decodes
 * one code point at a time, puts U+FFFD in place of what it can't decode, and appends the result
 * in the other encoding. The decoding loops do all the checking; the append helpers rely on it. No
 * state is kept between calls.
 */
#include "core/textencoding.h"

#include <cstring>

namespace
{
	constexpr char16_t ReplacementCharacter = 0xFFFD;

	bool IsContinuation(uint8_t c)
	{
		return (c & 0xC0) == 0x80;
	}

	// The code point must be at most 0x10FFFF and no surrogate, which ToUtf8 ensures. Every byte
	// after the lead carries six bits: 0x20AC becomes E2 82 AC.
	void AppendUtf8(std::string& out, uint32_t c)
	{
		if (c < 0x80)
		{
			out.push_back((char)c);
		}
		else if (c < 0x800)
		{
			out.push_back((char)(0xC0 | (c >> 6)));
			out.push_back((char)(0x80 | (c & 0x3F)));
		}
		else if (c < 0x10000)
		{
			out.push_back((char)(0xE0 | (c >> 12)));
			out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
			out.push_back((char)(0x80 | (c & 0x3F)));
		}
		else
		{
			out.push_back((char)(0xF0 | (c >> 18)));
			out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
			out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
			out.push_back((char)(0x80 | (c & 0x3F)));
		}
	}

	void AppendUtf16(std::u16string& out, uint32_t c)
	{
		if (c < 0x10000)
		{
			out.push_back((char16_t)c);
		}
		else
		{
			// The remaining 20 bits are split ten and ten: 0x1F600 leaves 0xF600, which gives D83D
			// and DE00.
			c -= 0x10000;
			out.push_back((char16_t)(0xD800 | (c >> 10)));
			out.push_back((char16_t)(0xDC00 | (c & 0x3FF)));
		}
	}

	// r must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined.
	uint32_t RotateLeft(uint32_t x, int r)
	{
		return (x << r) | (x >> (32 - r));
	}

	uint32_t MixBlock(uint32_t k)
	{
		k *= 0xcc9e2d51;
		k = RotateLeft(k, 15);
		k *= 0x1b873593;
		return k;
	}
}

std::string ToUtf8(std::u16string_view text)
{
	std::string out;
	if (text.empty())
		return out;
	// An upper bound: a single unit gives at most three bytes, and a surrogate pair gives four.
	out.reserve(text.size() * 3);
	size_t i = 0;
	while (i < text.size())
	{
		uint32_t c = text[i++];
		if (c >= 0xD800 && c <= 0xDBFF)
		{
			if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
			{
				// Each half supplies ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
				c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
				i++;
			}
			else
			{
				c = ReplacementCharacter;
			}
		}
		else if (c >= 0xDC00 && c <= 0xDFFF)
		{
			c = ReplacementCharacter;
		}
		AppendUtf8(out, c);
	}
	return out;
}

// Decodes by the well-formed byte sequences of Unicode (table 3-7). A lead byte
// with the continuation bytes that can still complete it form one maximal
// ill-formed subpart when the sequence breaks off: that subpart becomes one
// U+FFFD and decoding resumes at the byte that broke it.
std::u16string ToUtf16(std::string_view text)
{
	std::u16string out;
	if (text.empty())
		return out;
	// Enough for any input, since no sequence yields more units than it has bytes.
	out.reserve(text.size());
	const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
	size_t size = text.size();
	size_t i = 0;
	while (i < size)
	{
		uint8_t lead = data[i];
		if (lead < 0x80)
		{
			out.push_back(lead);
			i++;
			continue;
		}

		int count;
		uint32_t c;
		uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
		if (lead >= 0xC2 && lead <= 0xDF)
		{
			count = 1;
			c = lead & 0x1F;
		}
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			count = 2;
			c = lead & 0x0F;
			if (lead == 0xE0)
				low = 0xA0; // no overlong forms
			else if (lead == 0xED)
				high = 0x9F; // no surrogates
		}
		else if (lead >= 0xF0 && lead <= 0xF4)
		{
			count = 3;
			c = lead & 0x07;
			if (lead == 0xF0)
				low = 0x90; // no overlong forms
			else if (lead == 0xF4)
				high = 0x8F; // nothing above U+10FFFF
		}
		else
		{
			// Continuation byte without a lead, C0, C1, F5..FF: never valid.
			out.push_back(ReplacementCharacter);
			i++;
			continue;
		}

		i++;
		int taken = 0;
		while (taken < count && i < size)
		{
			uint8_t b = data[i];
			bool valid = (taken == 0) ? (b >= low && b <= high) : IsContinuation(b);
			// The offending byte is not consumed: E2 82 41 gives one U+FFFD and then "A". ED A0 80
			// gives three, because A0 is outside the range after ED and then fails as a lead, as
			// does 80.
			if (!valid)
				break;
			c = (c << 6) | (b & 0x3F);
			i++;
			taken++;
		}
		if (taken == count)
			AppendUtf16(out, c);
		else
			out.push_back(ReplacementCharacter);
	}
	return out;
}

void MurmurHash3(const void* data, int32_t length, uint32_t seed, uint32_t* out)
{
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	// A negative length reads no bytes, though its bit pattern still enters the final mix.
	uint32_t size = length > 0 ? (uint32_t)length : 0;
	uint32_t blocks = size / 4;
	uint32_t h = seed;

	for (uint32_t i = 0; i < blocks; i++)
	{
		uint8_t b[4];
		std::memcpy(b, bytes + i * 4, 4);
		// Assembled lowest byte first, so the hash is the same on any byte order.
		uint32_t k = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
		h ^= MixBlock(k);
		h = RotateLeft(h, 13);
		h = h * 5 + 0xe6546b64;
	}

	const uint8_t* tail = bytes + blocks * 4;
	uint32_t k = 0;
	// The one to three bytes left over gather into a partial block: 7 bytes make one full block
	// and enter at case 3. This block skips the rotate and multiply-add of the full ones.
	switch (size & 3)
	{
	case 3:
		k ^= (uint32_t)tail[2] << 16;
		[[fallthrough]];
	case 2:
		k ^= (uint32_t)tail[1] << 8;
		[[fallthrough]];
	case 1:
		k ^= tail[0];
		h ^= MixBlock(k);
		break;
	default:
		break;
	}

	// The length tells apart inputs that differ only in trailing zero bytes: a tail of zeros mixes
	// to 0 and leaves h unchanged.
	h ^= (uint32_t)length;
	h ^= h >> 16;
	h *= 0x85ebca6b;
	h ^= h >> 13;
	h *= 0xc2b2ae35;
	h ^= h >> 16;
	*out = h;
}
