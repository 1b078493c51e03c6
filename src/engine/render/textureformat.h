#pragma once

#include <cstdint>
#include <string_view>

// The texture format code: how the bytes of each mip level of a texture are
// laid out. Only the named values have a meaning; any other value is a code
// that no render device accepts.
enum class TextureFormat : int32_t
{
	P8 = 0,
	BGRA8_LM = 1,
	R5G6B5 = 2,
	BC1 = 3,
	RGB8 = 4,
	BGRA8 = 5,
	BC2 = 6,
	BC3 = 7,
	BC4 = 8,
	BC4_S = 9,
	BC5 = 10,
	BC5_S = 11,
	BC7 = 12,
	BC6H_S = 13,
	BC6H = 14,
	RGBA16 = 15,
	RGBA16_S = 16,
	BC1_ALT = 26,
	R8 = 27,
	R8_S = 28,
	R16 = 29,
	R16_S = 30,
	RG8 = 33,
	RG8_S = 34,
	RG16 = 35,
	RG16_S = 36,
	RGB8_S = 39,
	RGB16 = 40,
	RGB16_S = 41,
	RGBA8 = 44,
	RGBA8_S = 45,
	R16_F = 46,
	R32_F = 47,
	RG16_F = 48,
	RG32_F = 49,
	RGB16_F = 50,
	RGB32_F = 51,
	RGBA16_F = 52,
	RGBA32_F = 53,
	ETC2_RGB8 = 55,
	ETC2_RGB8A1 = 56,
	ETC2_RGBA8 = 57,
	EAC_R11 = 64,
	EAC_R11_S = 65,
	EAC_RG11 = 66,
	EAC_RG11_S = 67,
	ASTC_4x4 = 68,
	ASTC_5x4 = 69,
	ASTC_5x5 = 70,
	ASTC_6x5 = 71,
	ASTC_6x6 = 72,
	ASTC_8x5 = 73,
	ASTC_8x6 = 74,
	ASTC_8x8 = 75,
	ASTC_10x5 = 76,
	ASTC_10x6 = 77,
	ASTC_10x8 = 78,
	ASTC_10x10 = 79,
	ASTC_12x10 = 80,
	ASTC_12x12 = 81,
	R8_UI = 111,
	R8_SI = 112,
	R16_UI = 113,
	R16_SI = 114,
	R32_UI = 115,
	R32_SI = 116,
	RG8_UI = 117,
	RG8_SI = 118,
	RG16_UI = 119,
	RG16_SI = 120,
	RG32_UI = 121,
	RG32_SI = 122,
	RGB8_UI = 123,
	RGB8_SI = 124,
	RGB16_UI = 125,
	RGB16_SI = 126,
	RGB32_UI = 127,
	RGB32_SI = 128,
	RGBA8_UI = 129,
	RGBA8_SI = 130,
	RGBA16_UI = 131,
	RGBA16_SI = 132,
	RGBA32_UI = 133,
	RGBA32_SI = 134,
	RGB10A2 = 137,
	RGB10A2_UI = 138,
	RGB10A2_LM = 139,
};

// How a code stores its texels: uncompressed codes are 1x1 "blocks" of their
// bytes per texel; block codes store rows of whole blocks, a partial block at
// the right or bottom edge counting as a whole one.
struct TextureFormatLayout
{
	std::string_view Name;
	int32_t BlockWidth = 1;
	int32_t BlockHeight = 1;
	int32_t BytesPerBlock = 0;
};

// The layout of a code, or null for a value that names no format. The three
// 10-bit codes (RGB10A2, RGB10A2_UI, RGB10A2_LM) store one 32-bit
// little-endian word per texel: red in bits 0-9, green in bits 10-19, blue in
// bits 20-29 and alpha in bits 30-31.
const TextureFormatLayout* GetTextureFormatLayout(TextureFormat format);

// The most texels a level may have: at 16 bytes a texel, the most any
// uploader writes, its upload size still fits the 32 bits it is counted in.
constexpr int64_t MaxTextureLevelTexels = int64_t(1) << 27;

// The bytes a whole width x height level of the code holds; -1 for a code
// without a layout, a size that is not positive or a level of more than
// MaxTextureLevelTexels texels.
int64_t GetTextureLevelSize(TextureFormat format, int32_t width, int32_t height);
