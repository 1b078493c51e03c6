/*
 * Checks the header, then the extent of the pixels and palette against the data size, before it
 * reads a single pixel. The picture is built in a local buffer and moved to the outputs at the
 * end, which is what leaves them untouched on failure.
 */
#include "harrypotter/bmpdecode.h"

#include <cstring>
#include <utility>

namespace
{
	constexpr size_t HeaderSize = 54;
	// Larger pictures are no bitmap the titles ship: refusing them keeps every
	// size below in range.
	constexpr int64_t LargestDimension = 32768;

	// Puts the bytes together lowest first, whatever the host's byte order; the caller must have
	// checked the range.
	uint32_t ReadU32(std::span<const uint8_t> data, size_t offset)
	{
		return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
	}

	int32_t ReadI32(std::span<const uint8_t> data, size_t offset)
	{
		return int32_t(ReadU32(data, offset));
	}

	uint16_t ReadU16(std::span<const uint8_t> data, size_t offset)
	{
		return uint16_t(data[offset] | data[offset + 1] << 8);
	}
}

bool DecodeBmp(std::span<const uint8_t> data, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels)
{
	if (data.size() < HeaderSize || data[0] != 'B' || data[1] != 'M')
		return false;
	const uint64_t pixelOffset = ReadU32(data, 10);
	const uint64_t infoSize = ReadU32(data, 14);
	const int64_t w = ReadI32(data, 18);
	const int64_t h = ReadI32(data, 22);
	const uint32_t bits = ReadU16(data, 28);
	const uint32_t compression = ReadU32(data, 30);
	const uint32_t coloursUsed = ReadU32(data, 46);
	if (w <= 0 || h == 0 || compression != 0 || (bits != 8 && bits != 24 && bits != 32))
		return false;
	const int64_t rows = h < 0 ? -h : h;
	if (w > LargestDimension || rows > LargestDimension)
		return false;

	// Rows are padded to whole 4-byte units: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12
	// bytes.
	const uint64_t rowSize = (uint64_t(bits) * uint64_t(w) + 31) / 32 * 4;
	const uint64_t size = data.size();
	if (pixelOffset + rowSize * uint64_t(rows) > size)
		return false;
	// The palette follows the 14-byte file header and an info header of the stated size; a size of
	// 40 puts it at 54.
	const uint64_t paletteOffset = 14 + infoSize;
	const uint64_t colours = coloursUsed == 0 ? 256 : coloursUsed;
	if (bits == 8 && paletteOffset + 4 * colours > size)
		return false;

	std::vector<uint8_t> out(size_t(w) * size_t(rows) * 4);
	const bool topDown = h < 0;
	const size_t bytesPerPixel = bits / 8;
	uint8_t* dest = out.data();
	for (int64_t r = 0; r < rows; r++)
	{
		// A positive height means bottom row first: with 4 rows, output row 0 reads row 3.
		const int64_t sourceRow = topDown ? r : rows - 1 - r;
		const uint8_t* row = data.data() + pixelOffset + uint64_t(sourceRow) * rowSize;
		for (int64_t x = 0; x < w; x++, dest += 4)
		{
			const uint8_t* source;
			if (bits == 8)
			{
				// An index past the palette takes entry 0, keeping the read inside the range
				// checked above.
				uint64_t index = row[x];
				if (index >= colours)
					index = 0;
				source = data.data() + paletteOffset + index * 4;
			}
			else
			{
				source = row + size_t(x) * bytesPerPixel;
			}
			dest[0] = source[0];
			dest[1] = source[1];
			dest[2] = source[2];
			dest[3] = 255;
		}
	}
	width = int32_t(w);
	height = int32_t(rows);
	pixels = std::move(out);
	return true;
}
