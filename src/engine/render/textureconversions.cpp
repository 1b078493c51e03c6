/*
 * Copies or converts a rectangle of one mip level into a tightly packed buffer, row by row. Each
 * routine steps through the source by the mip's full row size and through the destination by the
 * rectangle's, so the output has no gaps between rows. The rectangle is given in texels and is not
 * checked, so it must lie inside the mip, and dst must have room for the result. Light map formats
 * also have their colours doubled, with a clamp at the channel's maximum.
 */
#include "render/textureconversions.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextureConversions
{
	namespace
	{
		const uint8_t* LevelBytes(const TextureMip* mip)
		{
			return mip->Data.Data;
		}

		// The product is an int, so it can pass 255 before the clamp: 100 becomes 200 and 200
		// becomes 255.
		inline uint8_t DoubledChannel(uint8_t value)
		{
			return static_cast<uint8_t>(std::min(value * 2, 255));
		}

		// Puts the word together from single bytes, lowest first, so neither the alignment of p
		// nor the byte order of the machine matters.
		inline uint32_t ReadWord(const uint8_t* p)
		{
			return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
		}

		inline void WriteHalf(uint8_t* p, uint32_t value)
		{
			p[0] = static_cast<uint8_t>(value);
			p[1] = static_cast<uint8_t>(value >> 8);
		}
	}

	void CopyTexelRows(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytesPerTexel)
	{
		const size_t pitch = size_t(mip->Width) * bytesPerTexel;
		const size_t rowBytes = size_t(width) * bytesPerTexel;
		// For a mip 8 texels wide with 4 bytes each, x = 2 and y = 3 start at byte 3 * 32 + 8 =
		// 104.
		const uint8_t* src = LevelBytes(mip) + size_t(y) * pitch + size_t(x) * bytesPerTexel;
		for (int32_t row = 0; row < height; row++)
		{
			std::memcpy(dst, src, rowBytes);
			dst += rowBytes;
			src += pitch;
		}
	}

	// The byte count CopyBlockRows writes for the same rectangle. The start is rounded down and
	// the end up, so partly touched blocks count whole: with blocks 4 wide, x = 2 and width 4
	// touch 2 columns.
	int32_t BlockRectSize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight, int32_t bytesPerBlock)
	{
		const int32_t columns = (x + width + blockWidth - 1) / blockWidth - x / blockWidth;
		const int32_t rows = (y + height + blockHeight - 1) / blockHeight - y / blockHeight;
		return columns * rows * bytesPerBlock;
	}

	void CopyBlockRows(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight, int32_t bytesPerBlock)
	{
		// A partial block at the right edge is stored whole, so a mip 6 texels wide has 2 blocks
		// of width 4 in each row.
		const size_t pitch = size_t((mip->Width + blockWidth - 1) / blockWidth) * bytesPerBlock;
		const int32_t firstColumn = x / blockWidth;
		const int32_t endColumn = (x + width + blockWidth - 1) / blockWidth;
		const int32_t firstRow = y / blockHeight;
		const int32_t endRow = (y + height + blockHeight - 1) / blockHeight;
		const size_t rowBytes = size_t(endColumn - firstColumn) * bytesPerBlock;
		const uint8_t* src = LevelBytes(mip) + size_t(firstRow) * pitch + size_t(firstColumn) * bytesPerBlock;
		for (int32_t row = firstRow; row < endRow; row++)
		{
			std::memcpy(dst, src, rowBytes);
			dst += rowBytes;
			src += pitch;
		}
	}

	void ConvertP8(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked)
	{
		// Works on a copy, so that clearing entry 0 for masked textures leaves the caller's
		// palette alone. The palette must hold 256 entries, as any index byte can occur.
		uint32_t colors[256];
		std::memcpy(colors, palette, sizeof(colors));
		if (masked)
			colors[0] = 0;
		const size_t pitch = size_t(mip->Width);
		const uint8_t* src = LevelBytes(mip) + size_t(y) * pitch + size_t(x);
		for (int32_t row = 0; row < height; row++)
		{
			for (int32_t i = 0; i < width; i++)
				std::memcpy(dst + size_t(i) * 4, &colors[src[i]], 4);
			dst += size_t(width) * 4;
			src += pitch;
		}
	}

	// Swaps the first and third byte and doubles all four, alpha included: 10, 20, 30, 40 becomes
	// 60, 40, 20, 80.
	void LightmapTexelsOneByOne(uint8_t* dst, const uint8_t* src, int32_t count)
	{
		for (int32_t i = 0; i < count; i++)
		{
			dst[0] = DoubledChannel(src[2]);
			dst[1] = DoubledChannel(src[1]);
			dst[2] = DoubledChannel(src[0]);
			dst[3] = DoubledChannel(src[3]);
			dst += 4;
			src += 4;
		}
	}

	// Gives the same bytes as LightmapTexelsOneByOne, but in steps of 16. The count must be a
	// multiple of 4, or the last step would run past the end of both buffers.
	void LightmapTexelsFourByFour(uint8_t* dst, const uint8_t* src, int32_t count)
	{
#if defined(__SSE2__)
		const __m128i zero = _mm_setzero_si128();
		for (int32_t i = 0; i < count; i += 4)
		{
			__m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
			__m128i low = _mm_unpacklo_epi8(texels, zero);
			__m128i high = _mm_unpackhi_epi8(texels, zero);
			// 16-bit lanes B, G, R, A per texel: swap the first and third.
			low = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
			high = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
			// The shift is done in 16-bit lanes so that the top bit is not lost. The saturating
			// pack below then clamps: 200 becomes 400 and is stored as 255.
			low = _mm_slli_epi16(low, 1);
			high = _mm_slli_epi16(high, 1);
			_mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(low, high));
			dst += 16;
			src += 16;
		}
#else
		for (int32_t i = 0; i < count; i += 4)
		{
			for (int32_t t = 0; t < 4; t++)
			{
				dst[t * 4 + 0] = DoubledChannel(src[t * 4 + 2]);
				dst[t * 4 + 1] = DoubledChannel(src[t * 4 + 1]);
				dst[t * 4 + 2] = DoubledChannel(src[t * 4 + 0]);
				dst[t * 4 + 3] = DoubledChannel(src[t * 4 + 3]);
			}
			dst += 16;
			src += 16;
		}
#endif
	}

	void ConvertBGRA8_LM(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const size_t pitch = size_t(mip->Width) * 4;
		const uint8_t* src = LevelBytes(mip) + size_t(y) * pitch + size_t(x) * 4;
		// Decided once for all rows. Other widths go texel by texel, because whole steps of four
		// would overrun the row.
		const bool fourByFour = width % 4 == 0;
		for (int32_t row = 0; row < height; row++)
		{
			if (fourByFour)
				LightmapTexelsFourByFour(dst, src, width);
			else
				LightmapTexelsOneByOne(dst, src, width);
			dst += size_t(width) * 4;
			src += pitch;
		}
	}

	void ConvertRGB8(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const size_t pitch = size_t(mip->Width) * 3;
		const uint8_t* src = LevelBytes(mip) + size_t(y) * pitch + size_t(x) * 3;
		for (int32_t row = 0; row < height; row++)
		{
			const uint8_t* in = src;
			for (int32_t i = 0; i < width; i++)
			{
				dst[0] = in[0];
				dst[1] = in[1];
				dst[2] = in[2];
				// The source has no alpha, so each texel is made fully opaque.
				dst[3] = 255;
				dst += 4;
				in += 3;
			}
			src += pitch;
		}
	}

	// Widens each 4-byte texel to four 16-bit channels, so dst needs 8 bytes per texel. Integer
	// mode keeps the raw values, 0 to 1023 and 0 to 3 for alpha; the other modes stretch them to
	// the full 16 bits.
	void ConvertRGB10A2(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, TenBitMode mode)
	{
		const size_t pitch = size_t(mip->Width) * 4;
		const uint8_t* src = LevelBytes(mip) + size_t(y) * pitch + size_t(x) * 4;
		for (int32_t row = 0; row < height; row++)
		{
			const uint8_t* in = src;
			for (int32_t i = 0; i < width; i++)
			{
				const uint32_t word = ReadWord(in);
				uint32_t channels[4] = { word & 0x3FF, (word >> 10) & 0x3FF, (word >> 20) & 0x3FF, word >> 30 };
				if (mode == TenBitMode::Lightmap)
				{
					// Doubled before the stretch, while the limit is still 1023, so 600 becomes
					// 1023. Alpha is not doubled.
					for (int c = 0; c < 3; c++)
						channels[c] = std::min<uint32_t>(channels[c] * 2, 1023);
				}
				if (mode != TenBitMode::Integer)
				{
					// Multiplying first keeps the precision, and 1023 * 65535 still fits in 32
					// bits. The division rounds down: 512 becomes 32799.
					for (int c = 0; c < 3; c++)
						channels[c] = channels[c] * 65535 / 1023;
					// Alpha has two bits, and 3 * 21845 is exactly 65535.
					channels[3] *= 21845;
				}
				for (int c = 0; c < 4; c++)
					WriteHalf(dst + c * 2, channels[c]);
				dst += 8;
				in += 4;
			}
			src += pitch;
		}
	}
}
