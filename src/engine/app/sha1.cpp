/*
 * Computes SHA-1 digests of byte streams and of files. Add and AddByte gather input in a 64-byte
 * block and compress it into the five state words whenever it is full; both count into Total, from
 * which Final derives the length it appends after the padding. SHA1File feeds a file through the
 * class in pieces and returns the digest as hex text.
 */
#include "app/sha1.h"

#include "core/file.h"

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace sha1
{
	namespace
	{
		// bits must lie between 1 and 31: with 0 the right shift would be by 32, which is
		// undefined. The calls here use 1, 5 and 30.
		inline uint32_t Rotl(uint32_t value, int bits)
		{
			return (value << bits) | (value >> (32 - bits));
		}
	}

	SHA1::SHA1()
	{
		State[0] = 0x67452301u;
		State[1] = 0xEFCDAB89u;
		State[2] = 0x98BADCFEu;
		State[3] = 0x10325476u;
		State[4] = 0xC3D2E1F0u;
		std::memset(Block, 0, sizeof(Block));
	}

	void SHA1::AddByte(uint8_t byte)
	{
		Block[BlockFill++] = byte;
		Total++;
		if (BlockFill == 64)
		{
			ProcessBlock();
			BlockFill = 0;
		}
	}

	void SHA1::Add(const void* data, size_t size)
	{
		const uint8_t* bytes = static_cast<const uint8_t*>(data);
		Total += size;
		while (size > 0)
		{
			// Whole blocks straight from the caller's bytes.
			if (BlockFill == 0 && size >= 64)
			{
				Compress(State, bytes);
				bytes += 64;
				size -= 64;
				continue;
			}
			// Fills the block or takes what is left: with BlockFill 60 and 10 bytes to add, 4
			// complete the block and 6 start the next.
			size_t take = 64 - (size_t)BlockFill;
			if (take > size)
				take = size;
			std::memcpy(Block + BlockFill, bytes, take);
			BlockFill += take;
			bytes += take;
			size -= take;
			if (BlockFill == 64)
			{
				ProcessBlock();
				BlockFill = 0;
			}
		}
	}

	void SHA1::Final(uint8_t digest[20])
	{
		// Taken before the padding, because AddByte counts padding bytes in Total too.
		uint64_t bits = Total * 8;
		AddByte(0x80);
		// Stops at 56 to leave eight bytes for the length. A 3-byte message gets 0x80 and 52
		// zeros; a 56-byte one runs over into a second block.
		while (BlockFill != 56)
			AddByte(0);
		// The eighth length byte fills the block, so AddByte compresses it and State is complete.
		for (int i = 7; i >= 0; i--)
			AddByte((uint8_t)(bits >> (i * 8)));
		for (int i = 0; i < 5; i++)
		{
			digest[i * 4 + 0] = (uint8_t)(State[i] >> 24);
			digest[i * 4 + 1] = (uint8_t)(State[i] >> 16);
			digest[i * 4 + 2] = (uint8_t)(State[i] >> 8);
			digest[i * 4 + 3] = (uint8_t)State[i];
		}
	}

	void SHA1::ProcessBlock()
	{
		Compress(State, Block);
	}

	namespace
	{
		// One step written so that the five words change roles instead of
		// moving: the caller rotates the argument order.
		template<int Round>
		inline void Step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word)
		{
			uint32_t f, k;
			if constexpr (Round == 0)
			{
				f = d ^ (b & (c ^ d));
				k = 0x5A827999u;
			}
			else if constexpr (Round == 1)
			{
				f = b ^ c ^ d;
				k = 0x6ED9EBA1u;
			}
			else if constexpr (Round == 2)
			{
				f = (b & c) | (d & (b | c));
				k = 0x8F1BBCDCu;
			}
			else
			{
				f = b ^ c ^ d;
				k = 0xCA62C1D6u;
			}
			e += Rotl(a, 5) + f + k + word;
			b = Rotl(b, 30);
		}

		// The message schedule kept as the last sixteen words.
		inline uint32_t Next(uint32_t* w, int i)
		{
			// Modulo 16, offsets 13, 8 and 2 are the words 3, 8 and 14 steps back, and slot i
			// still holds the one 16 back until it is overwritten. Steps must therefore be asked
			// for once each, in rising order.
			uint32_t word = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
			w[i & 15] = word;
			return word;
		}

		template<int Round>
		inline void FiveSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t* w, int i)
		{
			// Steps 0 to 15 read the block's own words; at i = 15, word(0) reads w[15] and word(1)
			// is the first to be computed.
			auto word = [&](int n) { return i + n < 16 ? w[i + n] : Next(w, i + n); };
			Step<Round>(a, b, c, d, e, word(0));
			Step<Round>(e, a, b, c, d, word(1));
			Step<Round>(d, e, a, b, c, word(2));
			Step<Round>(c, d, e, a, b, word(3));
			// After five steps each word has its first role again, so Compress can repeat the call
			// with the same argument order.
			Step<Round>(b, c, d, e, a, word(4));
		}
	}

	// The standard's 80 steps and four round functions.
	void SHA1::Compress(uint32_t state[5], const uint8_t* block)
	{
		uint32_t w[16];
		for (int i = 0; i < 16; i++)
			w[i] = ((uint32_t)block[i * 4] << 24) | ((uint32_t)block[i * 4 + 1] << 16) | ((uint32_t)block[i * 4 + 2] << 8) | (uint32_t)block[i * 4 + 3];

		uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
		for (int i = 0; i < 20; i += 5)
			FiveSteps<0>(a, b, c, d, e, w, i);
		for (int i = 20; i < 40; i += 5)
			FiveSteps<1>(a, b, c, d, e, w, i);
		for (int i = 40; i < 60; i += 5)
			FiveSteps<2>(a, b, c, d, e, w, i);
		for (int i = 60; i < 80; i += 5)
			FiveSteps<3>(a, b, c, d, e, w, i);
		state[0] += a;
		state[1] += b;
		state[2] += c;
		state[3] += d;
		state[4] += e;
	}

	std::string ToHex(const uint8_t digest[20])
	{
		static const char digits[] = "0123456789abcdef";
		std::string text(40, '0');
		for (int i = 0; i < 20; i++)
		{
			text[i * 2] = digits[digest[i] >> 4];
			text[i * 2 + 1] = digits[digest[i] & 15];
		}
		return text;
	}
}

std::string SHA1File(const std::string& path)
{
	// Only a regular file is a file to digest: opening a named pipe would wait
	// for a writer, and a device may never end.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return {};

	std::shared_ptr<File> file;
	try
	{
		file = File::OpenExisting(path);
	}
	catch (...)
	{
		return {};
	}

	// Read in pieces rather than whole: executables are a few megabytes, but a
	// search-list entry may name anything.
	sha1::SHA1 hash;
	int64_t remaining = file->Size();
	// Between one byte and 1 MiB. An empty file skips the loop and gives the digest of no bytes.
	std::vector<uint8_t> buffer((size_t)(remaining < (1 << 20) ? (remaining > 0 ? remaining : 1) : (1 << 20)));
	while (remaining > 0)
	{
		size_t piece = remaining < (int64_t)buffer.size() ? (size_t)remaining : buffer.size();
		file->Read(buffer.data(), piece);
		hash.Add(buffer.data(), piece);
		remaining -= (int64_t)piece;
	}
	uint8_t digest[20];
	hash.Final(digest);
	return sha1::ToHex(digest);
}
