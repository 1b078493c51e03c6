/*
 * Answers two questions about a texture format code from one constant table: how its bytes are
 * grouped into blocks, and how many bytes a whole level of a given size takes. A binary search
 * finds the row of a code, so the rows must stay in ascending order of code. The size calculation
 * goes through the same lookup, so a code missing from the table has neither a layout nor a size.
 */
#include "render/textureformat.h"

#include <algorithm>
#include <array>

namespace
{
	struct FormatEntry
	{
		// The enum value as a plain integer, the key the rows are sorted and searched by.
		int32_t Code;
		TextureFormatLayout Layout;
	};

	// An uncompressed code is a 1x1 block, so the block arithmetic of GetTextureLevelSize covers
	// it without a special case: a 5x3 level at 2 bytes a texel gives 5 x 3 x 2 = 30 bytes.
	constexpr FormatEntry Simple(TextureFormat format, std::string_view name, int32_t bytes)
	{
		return { static_cast<int32_t>(format), { name, 1, 1, bytes } };
	}

	// Here bytes is the size of one whole block, not of a texel.
	constexpr FormatEntry Block(TextureFormat format, std::string_view name, int32_t width, int32_t height, int32_t bytes)
	{
		return { static_cast<int32_t>(format), { name, width, height, bytes } };
	}

	using F = TextureFormat;

	// Sorted by code.
	constexpr FormatEntry FormatTable[] = {
		Simple(F::P8, "P8", 1),
		Simple(F::BGRA8_LM, "BGRA8_LM", 4),
		Simple(F::R5G6B5, "R5G6B5", 2),
		Block(F::BC1, "BC1", 4, 4, 8),
		Simple(F::RGB8, "RGB8", 3),
		Simple(F::BGRA8, "BGRA8", 4),
		Block(F::BC2, "BC2", 4, 4, 16),
		Block(F::BC3, "BC3", 4, 4, 16),
		Block(F::BC4, "BC4", 4, 4, 8),
		Block(F::BC4_S, "BC4_S", 4, 4, 8),
		Block(F::BC5, "BC5", 4, 4, 16),
		Block(F::BC5_S, "BC5_S", 4, 4, 16),
		Block(F::BC7, "BC7", 4, 4, 16),
		Block(F::BC6H_S, "BC6H_S", 4, 4, 16),
		Block(F::BC6H, "BC6H", 4, 4, 16),
		Simple(F::RGBA16, "RGBA16", 8),
		Simple(F::RGBA16_S, "RGBA16_S", 8),
		Block(F::BC1_ALT, "BC1_ALT", 4, 4, 8),
		Simple(F::R8, "R8", 1),
		Simple(F::R8_S, "R8_S", 1),
		Simple(F::R16, "R16", 2),
		Simple(F::R16_S, "R16_S", 2),
		Simple(F::RG8, "RG8", 2),
		Simple(F::RG8_S, "RG8_S", 2),
		Simple(F::RG16, "RG16", 4),
		Simple(F::RG16_S, "RG16_S", 4),
		Simple(F::RGB8_S, "RGB8_S", 3),
		Simple(F::RGB16, "RGB16", 6),
		Simple(F::RGB16_S, "RGB16_S", 6),
		Simple(F::RGBA8, "RGBA8", 4),
		Simple(F::RGBA8_S, "RGBA8_S", 4),
		Simple(F::R16_F, "R16_F", 2),
		Simple(F::R32_F, "R32_F", 4),
		Simple(F::RG16_F, "RG16_F", 4),
		Simple(F::RG32_F, "RG32_F", 8),
		Simple(F::RGB16_F, "RGB16_F", 6),
		Simple(F::RGB32_F, "RGB32_F", 12),
		Simple(F::RGBA16_F, "RGBA16_F", 8),
		Simple(F::RGBA32_F, "RGBA32_F", 16),
		Block(F::ETC2_RGB8, "ETC2_RGB8", 4, 4, 8),
		Block(F::ETC2_RGB8A1, "ETC2_RGB8A1", 4, 4, 8),
		Block(F::ETC2_RGBA8, "ETC2_RGBA8", 4, 4, 16),
		Block(F::EAC_R11, "EAC_R11", 4, 4, 8),
		Block(F::EAC_R11_S, "EAC_R11_S", 4, 4, 8),
		Block(F::EAC_RG11, "EAC_RG11", 4, 4, 16),
		Block(F::EAC_RG11_S, "EAC_RG11_S", 4, 4, 16),
		Block(F::ASTC_4x4, "ASTC_4x4", 4, 4, 16),
		Block(F::ASTC_5x4, "ASTC_5x4", 5, 4, 16),
		Block(F::ASTC_5x5, "ASTC_5x5", 5, 5, 16),
		Block(F::ASTC_6x5, "ASTC_6x5", 6, 5, 16),
		Block(F::ASTC_6x6, "ASTC_6x6", 6, 6, 16),
		Block(F::ASTC_8x5, "ASTC_8x5", 8, 5, 16),
		Block(F::ASTC_8x6, "ASTC_8x6", 8, 6, 16),
		Block(F::ASTC_8x8, "ASTC_8x8", 8, 8, 16),
		Block(F::ASTC_10x5, "ASTC_10x5", 10, 5, 16),
		Block(F::ASTC_10x6, "ASTC_10x6", 10, 6, 16),
		Block(F::ASTC_10x8, "ASTC_10x8", 10, 8, 16),
		Block(F::ASTC_10x10, "ASTC_10x10", 10, 10, 16),
		Block(F::ASTC_12x10, "ASTC_12x10", 12, 10, 16),
		Block(F::ASTC_12x12, "ASTC_12x12", 12, 12, 16),
		Simple(F::R8_UI, "R8_UI", 1),
		Simple(F::R8_SI, "R8_SI", 1),
		Simple(F::R16_UI, "R16_UI", 2),
		Simple(F::R16_SI, "R16_SI", 2),
		Simple(F::R32_UI, "R32_UI", 4),
		Simple(F::R32_SI, "R32_SI", 4),
		Simple(F::RG8_UI, "RG8_UI", 2),
		Simple(F::RG8_SI, "RG8_SI", 2),
		Simple(F::RG16_UI, "RG16_UI", 4),
		Simple(F::RG16_SI, "RG16_SI", 4),
		Simple(F::RG32_UI, "RG32_UI", 8),
		Simple(F::RG32_SI, "RG32_SI", 8),
		Simple(F::RGB8_UI, "RGB8_UI", 3),
		Simple(F::RGB8_SI, "RGB8_SI", 3),
		Simple(F::RGB16_UI, "RGB16_UI", 6),
		Simple(F::RGB16_SI, "RGB16_SI", 6),
		Simple(F::RGB32_UI, "RGB32_UI", 12),
		Simple(F::RGB32_SI, "RGB32_SI", 12),
		Simple(F::RGBA8_UI, "RGBA8_UI", 4),
		Simple(F::RGBA8_SI, "RGBA8_SI", 4),
		Simple(F::RGBA16_UI, "RGBA16_UI", 8),
		Simple(F::RGBA16_SI, "RGBA16_SI", 8),
		Simple(F::RGBA32_UI, "RGBA32_UI", 16),
		Simple(F::RGBA32_SI, "RGBA32_SI", 16),
		Simple(F::RGB10A2, "RGB10A2", 4),
		Simple(F::RGB10A2_UI, "RGB10A2_UI", 4),
		Simple(F::RGB10A2_LM, "RGB10A2_LM", 4),
	};
}

const TextureFormatLayout* GetTextureFormatLayout(TextureFormat format)
{
	const int32_t code = static_cast<int32_t>(format);
	// The codes have gaps, so the first row that is not below the wanted code may belong to
	// another one: code 20 lands on BC1_ALT (26) and is refused by the comparison that follows.
	auto it = std::lower_bound(std::begin(FormatTable), std::end(FormatTable), code,
		[](const FormatEntry& entry, int32_t value) { return entry.Code < value; });
	// The end test comes first because a code above the last row, such as 140, leaves no row to
	// read.
	if (it == std::end(FormatTable) || it->Code != code)
		return nullptr;
	// Points into the constant table, so it stays valid for the whole run and the caller must not
	// free it.
	return &it->Layout;
}

int64_t GetTextureLevelSize(TextureFormat format, int32_t width, int32_t height)
{
	const TextureFormatLayout* layout = GetTextureFormatLayout(format);
	// The product is taken in 64 bits, where two 32-bit sizes cannot overflow. A level of 16384 x
	// 8192 is exactly 2^27 texels and passes; one more row is refused.
	if (!layout || width <= 0 || height <= 0 || int64_t(width) * height > MaxTextureLevelTexels)
		return -1;
	// Rounds up to whole blocks: a 10x6 level of BC1 has (10 + 3) / 4 = 3 columns and (6 + 3) / 4
	// = 2 rows, so 6 blocks of 8 bytes, 48 in all.
	const int64_t columns = (int64_t(width) + layout->BlockWidth - 1) / layout->BlockWidth;
	const int64_t rows = (int64_t(height) + layout->BlockHeight - 1) / layout->BlockHeight;
	return columns * rows * layout->BytesPerBlock;
}
