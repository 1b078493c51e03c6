#pragma once

// The length of a text stored in a package: the readers of the tables and the
// writer of strings scan with it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The bytes before the first zero among the n bytes of text (n when there is
// none), as strnlen counts them, a word at a time: the lowest byte of the
// word that marks a zero is the first zero.
inline size_t TextLength(const char* text, size_t n)
{
	static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
	constexpr uint64_t Ones = 0x0101010101010101ull;
	constexpr uint64_t HighBits = 0x8080808080808080ull;
	if (n < 8)
	{
		for (size_t i = 0; i < n; i++)
		{
			if (text[i] == 0)
				return i;
		}
		return n;
	}
	// Eight to sixteen bytes (most names): the first and last words,
	// which may overlap, tested at once.
	if (n <= 16)
	{
		uint64_t first;
		uint64_t last;
		std::memcpy(&first, text, 8);
		std::memcpy(&last, text + n - 8, 8);
		uint64_t firstZeros = (first - Ones) & ~first & HighBits;
		uint64_t lastZeros = (last - Ones) & ~last & HighBits;
		if (firstZeros)
			return size_t(__builtin_ctzll(firstZeros)) / 8;
		return lastZeros ? n - 8 + size_t(__builtin_ctzll(lastZeros)) / 8 : n;
	}
	for (size_t i = 0;; i += 8)
	{
		// The last word ends at the text's end and may overlap the one before,
		// whose bytes held no zero.
		size_t at = i + 8 <= n ? i : n - 8;
		uint64_t word;
		std::memcpy(&word, text + at, 8);
		uint64_t zeros = (word - Ones) & ~word & HighBits;
		if (zeros)
			return at + size_t(__builtin_ctzll(zeros)) / 8;
		if (at + 8 == n)
			return n;
	}
}
