#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sha1
{
	// SHA-1 as FIPS 180 defines it.
	class SHA1
	{
	public:
		SHA1();
		virtual ~SHA1() = default;

		void AddByte(uint8_t byte);
		void Add(const void* data, size_t size);

		// Pads the message and returns the 20-byte digest, most significant
		// byte of the first state word first. The object is spent afterwards.
		void Final(uint8_t digest[20]);

		// The five state words; after Final they are the digest.
		uint32_t State[5];

	private:
		void ProcessBlock();
		static void Compress(uint32_t state[5], const uint8_t* block);

		uint8_t Block[64];
		uint64_t BlockFill = 0;
		uint64_t Total = 0;
	};

	// 40 lower-case hexadecimal digits.
	std::string ToHex(const uint8_t digest[20]);
}

// The SHA-1 of a whole file as 40 lower-case hexadecimal digits; the empty text
// when the file can't be opened (missing, a folder, no permission). An error
// while reading a file that did open ("ReadFile failed") propagates.
std::string SHA1File(const std::string& path);
