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

// The bytes [start, end) of the file that an export's data takes, when it
// has data (one byte or more) that lies inside a file of fileSize bytes. Data
// outside the file is refused when the export loads.
[[gnu::always_inline]] inline bool ExportDataInFile(const ExportTableEntry& entry, int64_t fileSize, int64_t& start, int64_t& end)
{
	start = entry.SerialOffset;
	end = start + entry.SerialSize;
	return entry.SerialSize >= 1 && start >= 0 && end <= fileSize;
}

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

// The value of a compact index of one or two bytes at bytes (two of which can
// be read), with position moved past it; false for a longer form.
inline bool DecodeShortIndex(const uint8_t* bytes, int32_t& value, uint64_t& position)
{
	uint32_t first = bytes[0];
	uint32_t magnitude = first & 0x3f;
	if (first & 0x40)
	{
		uint32_t second = bytes[1];
		if (second & 0x80)
			return false;
		magnitude |= second << 6;
		position += 2;
	}
	else
	{
		position += 1;
	}
	value = int32_t((first & 0x80) ? 0u - magnitude : magnitude);
	return true;
}

// Decodes the compact index at bytes, of which at least five can be read, as
// DecodeCompactIndex does; returns the count of bytes it takes (1 to 5).
[[gnu::always_inline]] inline int DecodeCompactIndexAt(const uint8_t* bytes, int32_t& value)
{
	const uint8_t* p = bytes;
	const uint8_t first = *p++;
	uint32_t magnitude = first & 0x3f;
	if (first & 0x40)
	{
		uint8_t b = *p++;
		magnitude |= uint32_t(b & 0x7f) << 6;
		if (b & 0x80)
		{
			b = *p++;
			magnitude |= uint32_t(b & 0x7f) << 13;
			if (b & 0x80)
			{
				b = *p++;
				magnitude |= uint32_t(b & 0x7f) << 20;
				if (b & 0x80)
				{
					b = *p++;
					magnitude |= uint32_t(b & 0x7f) << 27;
				}
			}
		}
	}
	value = static_cast<int32_t>((first & 0x80) ? (0u - magnitude) : magnitude);
	return int(p - bytes);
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
