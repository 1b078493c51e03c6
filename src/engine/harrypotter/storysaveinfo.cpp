// The save-information side file of the story titles: a save's summary
// values and its level text.

#include "harrypotter/storysave.h"

#include "core/textencoding.h"

namespace
{
	void AppendInt32(std::vector<uint8_t>& bytes, int32_t value)
	{
		// Shifting an unsigned copy makes the split a plain move of bits for negative values too:
		// -2 is stored as FE FF FF FF.
		const uint32_t v = uint32_t(value);
		for (int i = 0; i < 4; i++)
			bytes.push_back(uint8_t(v >> (8 * i)));
	}

	// Nothing here checks the range, so the caller must have four bytes from the offset on; the
	// 16-byte test in Read covers its offsets 0 to 12.
	int32_t ReadInt32(std::span<const uint8_t> bytes, size_t offset)
	{
		return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24);
	}

	// The first byte holds the sign (0x80), a continuation flag (0x40) and the low six bits; each
	// later byte holds seven more bits under its own flag 0x80. So 100 becomes 64 01 and -100
	// becomes E4 01.
	void AppendCompactIndex(std::vector<uint8_t>& bytes, int64_t value)
	{
		uint64_t magnitude = value < 0 ? uint64_t(-value) : uint64_t(value);
		uint8_t first = uint8_t(magnitude & 0x3F);
		if (value < 0)
			first |= 0x80;
		magnitude >>= 6;
		if (magnitude)
			first |= 0x40;
		bytes.push_back(first);
		while (magnitude)
		{
			uint8_t next = uint8_t(magnitude & 0x7F);
			magnitude >>= 7;
			if (magnitude)
				next |= 0x80;
			bytes.push_back(next);
		}
	}

	// At most four continuation bytes; a magnitude beyond 32 bits is refused.
	bool ReadCompactIndex(std::span<const uint8_t> bytes, size_t& offset, int64_t& value)
	{
		if (offset >= bytes.size())
			return false;
		const uint8_t first = bytes[offset++];
		uint64_t magnitude = first & 0x3F;
		bool more = (first & 0x40) != 0;
		int shift = 6;
		for (int count = 0; more; count++)
		{
			if (count == 4 || offset >= bytes.size())
				return false;
			const uint8_t next = bytes[offset++];
			magnitude |= uint64_t(next & 0x7F) << shift;
			shift += 7;
			more = (next & 0x80) != 0;
		}
		// Six bits plus four times seven make 34, more than an int32_t holds, so the byte limit
		// alone does not bound the value.
		if (magnitude > uint64_t(INT32_MAX))
			return false;
		value = (first & 0x80) ? -int64_t(magnitude) : int64_t(magnitude);
		return true;
	}
}

std::vector<uint8_t> SaveInfoFile::Write(const StorySaveInfo& info)
{
	std::vector<uint8_t> bytes;
	AppendInt32(bytes, info.NumBeans);
	AppendInt32(bytes, info.NumStars);
	AppendInt32(bytes, info.NumPoints);
	AppendInt32(bytes, info.SavePointID);
	if (info.CurrentLevel.empty())
	{
		bytes.push_back(0);
		return bytes;
	}
	const std::u16string units = ToUtf16(info.CurrentLevel);
	// A single character above 0xFF makes the whole text two bytes per character. The length
	// counts the terminator, so "Lev" is written as 04 4C 65 76 00.
	bool wide = false;
	for (char16_t unit : units)
		wide = wide || unit > 0xFF;
	const int64_t length = int64_t(units.size()) + 1;
	AppendCompactIndex(bytes, wide ? -length : length);
	for (char16_t unit : units)
	{
		bytes.push_back(uint8_t(unit & 0xFF));
		if (wide)
			bytes.push_back(uint8_t(unit >> 8));
	}
	bytes.push_back(0);
	if (wide)
		bytes.push_back(0);
	return bytes;
}

bool SaveInfoFile::Read(std::span<const uint8_t> bytes, StorySaveInfo& info)
{
	if (bytes.size() < 16)
		return false;
	size_t offset = 16;
	int64_t length = 0;
	if (!ReadCompactIndex(bytes, offset, length))
		return false;
	const bool wide = length < 0;
	const uint64_t count = uint64_t(wide ? -length : length);
	const uint64_t left = bytes.size() - offset;
	// Tested before the reserve, so a huge length never reaches the allocation; halving the bytes
	// left avoids doubling the count.
	if (count > (wide ? left / 2 : left))
		return false;
	std::u16string units;
	units.reserve(size_t(count));
	for (uint64_t i = 0; i < count; i++)
	{
		if (wide)
			units.push_back(char16_t(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8));
		else
			units.push_back(char16_t(bytes[offset + i]));
	}
	if (!units.empty() && units.back() == 0)
		units.pop_back();

	// The info is first written here, after the last return of false, which is what keeps it
	// unchanged on failure.
	info.NumBeans = ReadInt32(bytes, 0);
	info.NumStars = ReadInt32(bytes, 4);
	info.NumPoints = ReadInt32(bytes, 8);
	info.SavePointID = ReadInt32(bytes, 12);
	info.CurrentLevel = ToUtf8(units);
	return true;
}
