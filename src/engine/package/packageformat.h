#pragma once

#include "core/namestring.h"

#include <cstdint>
#include <string>

// The fixed facts of the package file format.
namespace PackageFormat
{
	constexpr uint32_t Signature = 0x9E2A83C1;
	constexpr int32_t MinVersion = 60;
	constexpr int32_t MaxVersion = 99;
	// The longest string the object-data string form may hold, in bytes or code units.
	constexpr int32_t MaxStringLength = 0x100000;
}

struct NameTableEntry
{
	NameString Name;
	int32_t Flags = 0;
};

struct ExportTableEntry
{
	int32_t ClassRef = 0;
	int32_t SuperRef = 0;
	int32_t OuterRef = 0;
	int32_t ObjectName = 0;
	int32_t ObjectFlags = 0;
	int32_t SerialSize = 0;
	// -1 when the serial size is 0 or less.
	int32_t SerialOffset = -1;
};

struct ImportTableEntry
{
	int32_t ClassPackage = 0;
	int32_t ClassName = 0;
	int32_t OuterRef = 0;
	int32_t ObjectName = 0;
};

// Compact index: a signed 32-bit value in 1 to 5 bytes. Decoding reads at most
// five bytes and never overflows; encoding writes the bytes to out (room for 5)
// and returns the count.
int EncodeCompactIndex(int32_t value, uint8_t* out);

// The value of a compact index whose first byte is the whole of it (magnitude
// below 64); false when more bytes follow.
inline bool DecodeOneByteIndex(uint8_t first, int32_t& value)
{
	if (first & 0x40)
		return false;
	uint32_t magnitude = first & 0x3f;
	value = int32_t((first & 0x80) ? 0u - magnitude : magnitude);
	return true;
}

// Decodes from a byte source: next() returns the next byte (and raises its own
// end-of-data error).
template<typename NextByte>
int32_t DecodeCompactIndex(NextByte&& next)
{
	uint8_t b = next();
	bool negative = (b & 0x80) != 0;
	uint32_t magnitude = b & 0x3f;
	if (b & 0x40)
	{
		int shift = 6;
		for (int i = 1; i < 5; i++)
		{
			b = next();
			magnitude |= uint32_t(b & 0x7f) << shift;
			shift += 7;
			if ((b & 0x80) == 0)
				break;
		}
	}
	// Negate in unsigned arithmetic: -2^31 and larger magnitudes wrap instead of overflowing.
	return static_cast<int32_t>(negative ? (0u - magnitude) : magnitude);
}
