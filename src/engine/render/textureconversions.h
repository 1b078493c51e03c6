#pragma once

#include "render/textureinfo.h"

#include <cstdint>

// The texel conversions that every family of texture uploaders shares. Each
// converts a rectangle of one level (x, y, width, height inside it; the
// level's Width is the row length of its bytes) into rows packed tightly at
// the destination. None checks the rectangle: that is the caller's duty.
namespace TextureConversions
{
	// Rows copied as they are: width x bytesPerTexel bytes each.
	void CopyTexelRows(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytesPerTexel);
	// The blocks that the rectangle touches, whole, row of blocks by row.
	void CopyBlockRows(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight, int32_t bytesPerBlock);
	// Bytes the rectangle of a block code needs: the whole blocks it touches.
	int32_t BlockRectSize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight, int32_t bytesPerBlock);

	// Palette indices to the palette's colours (4 bytes each, unchanged);
	// masked, index 0 gives 0 (transparent black).
	void ConvertP8(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked);

	// Light-map texels B, G, R, A to R, G, B, A, each channel doubled and
	// clamped to 255; four texels a step when the width is a multiple of 4.
	void ConvertBGRA8_LM(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height);
	// The two paths of one row: texel by texel, and four texels a step
	// (count a multiple of 4). Both give the same bytes.
	void LightmapTexelsOneByOne(uint8_t* dst, const uint8_t* src, int32_t count);
	void LightmapTexelsFourByFour(uint8_t* dst, const uint8_t* src, int32_t count);

	// Three-byte texels R, G, B widened to R, G, B, 255.
	void ConvertRGB8(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height);

	// The 10-bit codes to four 16-bit channels R, G, B, A (little-endian):
	// RGB10A2 scales a channel v to v x 65535 / 1023 and alpha a to a x 21845;
	// RGB10A2_UI keeps the raw values; RGB10A2_LM doubles the colour channels
	// like the other light maps (clamped to 1023) before scaling as RGB10A2.
	enum class TenBitMode { Normalised, Integer, Lightmap };
	void ConvertRGB10A2(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, TenBitMode mode);
}
