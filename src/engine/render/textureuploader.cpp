/*
 * Connects each supported texture format code to the object that turns its bytes into those of a
 * Vulkan image. A table filled on the first request owns the uploaders; GetUploader looks a code
 * up there, and GetUploaderFor puts a palette test in front. Shared kinds serve the plain and 4x4
 * block codes, while the classes defined here handle blocks of other footprints and the 10-bit
 * codes. Callers size a buffer with GetUploadSize and then fill it with UploadRect, so the two
 * must agree in each class.
 */
#include "render/textureuploader.h"
#include "render/textureconversions.h"

using namespace TextureConversions;

// The position matters as well as the size: with blocks 5 texels wide, a rectangle 4 wide touches
// one column of blocks at x = 0, but two at x = 3, where it covers texels 3 to 6.
int32_t TextureUploader_2DBlock::GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const
{
	return BlockRectSize(x, y, width, height, BlockWidth, BlockHeight, BytesPerBlock);
}

// Passes the same three block values as GetUploadSize; if they differed, the bytes written would
// no longer match the space reserved. Blocks are copied as stored, so palette and masked have no
// use here.
void TextureUploader_2DBlock::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	CopyBlockRows(static_cast<uint8_t*>(dst), mip, x, y, width, height, BlockWidth, BlockHeight, BytesPerBlock);
}

// Each 4-byte source texel becomes four 16-bit channels, 8 bytes, so a 64x64 rectangle needs
// 32768. Even a level of MaxTextureLevelTexels gives 2^27 x 8 = 2^30, which fits the result.
int32_t TextureUploader_RGB10A2::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 8;
}

// A full channel of 1023 becomes 65535 and an alpha of 2 becomes 43690, which the UNORM image
// reads back as 1 and 2/3.
void TextureUploader_RGB10A2::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	ConvertRGB10A2(static_cast<uint8_t*>(dst), mip, x, y, width, height, TenBitMode::Normalised);
}

// Raw values are widened to 16 bits too, so a texel again takes 8 bytes.
int32_t TextureUploader_RGB10A2_UI::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 8;
}

// A red of 1023 stays 1023 in the UINT image, so a shader has to read it through an integer
// sampler.
void TextureUploader_RGB10A2_UI::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	ConvertRGB10A2(static_cast<uint8_t*>(dst), mip, x, y, width, height, TenBitMode::Integer);
}

// Doubling changes the values, not the layout, so the size is the same 8 bytes a texel.
int32_t TextureUploader_RGB10A2_LM::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 8;
}

// A colour channel of 341 doubles to 682 and is scaled to 43690; one of 600 would double to 1200,
// is clamped to 1023 and becomes 65535. Alpha is scaled without doubling.
void TextureUploader_RGB10A2_LM::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	ConvertRGB10A2(static_cast<uint8_t*>(dst), mip, x, y, width, height, TenBitMode::Lightmap);
}

namespace
{
	using UploaderTable = TextureUploaderKinds::Table<TextureUploader>;

	// The byte counts repeat those of the format table in textureformat.cpp and must stay equal to
	// them: levels are checked against that table but copied with these numbers, so a larger one
	// here would read past the checked data.
	UploaderTable MakeUploaderTable()
	{
		UploaderTable table;
		using F = TextureFormat;
		// The slot takes ownership of the new uploader; adding the same code twice would delete
		// the first.
		auto add = [&](F format, TextureUploader* uploader) { table[static_cast<int32_t>(format)].reset(uploader); };
		auto simple = [&](F format, int32_t bytes, VkFormat vk) { add(format, new TextureUploader_Simple(bytes, vk)); };
		auto block = [&](F format, int32_t bytes, VkFormat vk) { add(format, new TextureUploader_4x4Block(bytes, vk)); };
		// An ASTC block is 16 bytes whatever its footprint, so only width and height vary: 4x4
		// spends 8 bits a texel, 8x8 only 2.
		auto astc = [&](F format, int32_t w, int32_t h, VkFormat vk) { add(format, new TextureUploader_2DBlock(vk, w, h, 16)); };

		add(F::P8, new TextureUploader_P8(VK_FORMAT_R8G8B8A8_UNORM));
		// The conversion already puts the channels in R, G, B, A order, hence an RGBA image,
		// whereas BGRA8 below keeps its order and names a BGRA one.
		add(F::BGRA8_LM, new TextureUploader_BGRA8_LM(VK_FORMAT_R8G8B8A8_UNORM));
		simple(F::R5G6B5, 2, VK_FORMAT_R5G6B5_UNORM_PACK16);
		block(F::BC1, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
		simple(F::RGB8, 3, VK_FORMAT_R8G8B8_UNORM);
		simple(F::BGRA8, 4, VK_FORMAT_B8G8R8A8_UNORM);
		block(F::BC2, 16, VK_FORMAT_BC2_UNORM_BLOCK);
		block(F::BC3, 16, VK_FORMAT_BC3_UNORM_BLOCK);
		block(F::BC4, 8, VK_FORMAT_BC4_UNORM_BLOCK);
		block(F::BC4_S, 8, VK_FORMAT_BC4_SNORM_BLOCK);
		block(F::BC5, 16, VK_FORMAT_BC5_UNORM_BLOCK);
		block(F::BC5_S, 16, VK_FORMAT_BC5_SNORM_BLOCK);
		block(F::BC7, 16, VK_FORMAT_BC7_UNORM_BLOCK);
		// For BC6H the S suffix selects signed floats; for BC4 and BC5 it selects SNORM.
		block(F::BC6H_S, 16, VK_FORMAT_BC6H_SFLOAT_BLOCK);
		block(F::BC6H, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK);
		simple(F::RGBA16, 8, VK_FORMAT_R16G16B16A16_UNORM);
		simple(F::RGBA16_S, 8, VK_FORMAT_R16G16B16A16_SNORM);
		// Shares its block size and Vulkan format with BC1; only the code differs.
		block(F::BC1_ALT, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
		simple(F::R8, 1, VK_FORMAT_R8_UNORM);
		simple(F::R8_S, 1, VK_FORMAT_R8_SNORM);
		simple(F::R16, 2, VK_FORMAT_R16_UNORM);
		simple(F::R16_S, 2, VK_FORMAT_R16_SNORM);
		simple(F::RG8, 2, VK_FORMAT_R8G8_UNORM);
		simple(F::RG8_S, 2, VK_FORMAT_R8G8_SNORM);
		simple(F::RG16, 4, VK_FORMAT_R16G16_UNORM);
		simple(F::RG16_S, 4, VK_FORMAT_R16G16_SNORM);
		simple(F::RGB8_S, 3, VK_FORMAT_R8G8B8_SNORM);
		simple(F::RGB16, 6, VK_FORMAT_R16G16B16_UNORM);
		simple(F::RGB16_S, 6, VK_FORMAT_R16G16B16_SNORM);
		simple(F::RGBA8, 4, VK_FORMAT_R8G8B8A8_UNORM);
		simple(F::RGBA8_S, 4, VK_FORMAT_R8G8B8A8_SNORM);
		simple(F::R16_F, 2, VK_FORMAT_R16_SFLOAT);
		simple(F::R32_F, 4, VK_FORMAT_R32_SFLOAT);
		simple(F::RG16_F, 4, VK_FORMAT_R16G16_SFLOAT);
		simple(F::RG32_F, 8, VK_FORMAT_R32G32_SFLOAT);
		simple(F::RGB16_F, 6, VK_FORMAT_R16G16B16_SFLOAT);
		simple(F::RGB32_F, 12, VK_FORMAT_R32G32B32_SFLOAT);
		simple(F::RGBA16_F, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
		simple(F::RGBA32_F, 16, VK_FORMAT_R32G32B32A32_SFLOAT);
		block(F::ETC2_RGB8, 8, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK);
		block(F::ETC2_RGB8A1, 8, VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK);
		block(F::ETC2_RGBA8, 16, VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK);
		block(F::EAC_R11, 8, VK_FORMAT_EAC_R11_UNORM_BLOCK);
		block(F::EAC_R11_S, 8, VK_FORMAT_EAC_R11_SNORM_BLOCK);
		block(F::EAC_RG11, 16, VK_FORMAT_EAC_R11G11_UNORM_BLOCK);
		block(F::EAC_RG11_S, 16, VK_FORMAT_EAC_R11G11_SNORM_BLOCK);
		astc(F::ASTC_4x4, 4, 4, VK_FORMAT_ASTC_4x4_UNORM_BLOCK);
		astc(F::ASTC_5x4, 5, 4, VK_FORMAT_ASTC_5x4_UNORM_BLOCK);
		astc(F::ASTC_5x5, 5, 5, VK_FORMAT_ASTC_5x5_UNORM_BLOCK);
		astc(F::ASTC_6x5, 6, 5, VK_FORMAT_ASTC_6x5_UNORM_BLOCK);
		astc(F::ASTC_6x6, 6, 6, VK_FORMAT_ASTC_6x6_UNORM_BLOCK);
		astc(F::ASTC_8x5, 8, 5, VK_FORMAT_ASTC_8x5_UNORM_BLOCK);
		astc(F::ASTC_8x6, 8, 6, VK_FORMAT_ASTC_8x6_UNORM_BLOCK);
		astc(F::ASTC_8x8, 8, 8, VK_FORMAT_ASTC_8x8_UNORM_BLOCK);
		astc(F::ASTC_10x5, 10, 5, VK_FORMAT_ASTC_10x5_UNORM_BLOCK);
		astc(F::ASTC_10x6, 10, 6, VK_FORMAT_ASTC_10x6_UNORM_BLOCK);
		astc(F::ASTC_10x8, 10, 8, VK_FORMAT_ASTC_10x8_UNORM_BLOCK);
		astc(F::ASTC_10x10, 10, 10, VK_FORMAT_ASTC_10x10_UNORM_BLOCK);
		astc(F::ASTC_12x10, 12, 10, VK_FORMAT_ASTC_12x10_UNORM_BLOCK);
		astc(F::ASTC_12x12, 12, 12, VK_FORMAT_ASTC_12x12_UNORM_BLOCK);
		// The UI and SI codes use integer image formats, which a shader reads as whole numbers,
		// not as fractions.
		simple(F::R8_UI, 1, VK_FORMAT_R8_UINT);
		simple(F::R8_SI, 1, VK_FORMAT_R8_SINT);
		simple(F::R16_UI, 2, VK_FORMAT_R16_UINT);
		simple(F::R16_SI, 2, VK_FORMAT_R16_SINT);
		simple(F::R32_UI, 4, VK_FORMAT_R32_UINT);
		simple(F::R32_SI, 4, VK_FORMAT_R32_SINT);
		simple(F::RG8_UI, 2, VK_FORMAT_R8G8_UINT);
		simple(F::RG8_SI, 2, VK_FORMAT_R8G8_SINT);
		simple(F::RG16_UI, 4, VK_FORMAT_R16G16_UINT);
		simple(F::RG16_SI, 4, VK_FORMAT_R16G16_SINT);
		simple(F::RG32_UI, 8, VK_FORMAT_R32G32_UINT);
		simple(F::RG32_SI, 8, VK_FORMAT_R32G32_SINT);
		simple(F::RGB8_UI, 3, VK_FORMAT_R8G8B8_UINT);
		simple(F::RGB8_SI, 3, VK_FORMAT_R8G8B8_SINT);
		simple(F::RGB16_UI, 6, VK_FORMAT_R16G16B16_UINT);
		simple(F::RGB16_SI, 6, VK_FORMAT_R16G16B16_SINT);
		simple(F::RGB32_UI, 12, VK_FORMAT_R32G32B32_UINT);
		simple(F::RGB32_SI, 12, VK_FORMAT_R32G32B32_SINT);
		simple(F::RGBA8_UI, 4, VK_FORMAT_R8G8B8A8_UINT);
		simple(F::RGBA8_SI, 4, VK_FORMAT_R8G8B8A8_SINT);
		simple(F::RGBA16_UI, 8, VK_FORMAT_R16G16B16A16_UINT);
		simple(F::RGBA16_SI, 8, VK_FORMAT_R16G16B16A16_SINT);
		simple(F::RGBA32_UI, 16, VK_FORMAT_R32G32B32A32_UINT);
		simple(F::RGBA32_SI, 16, VK_FORMAT_R32G32B32A32_SINT);
		// These take no arguments because each class fixes its own Vulkan format: UINT for the raw
		// values, UNORM for the other two.
		add(F::RGB10A2, new TextureUploader_RGB10A2());
		add(F::RGB10A2_UI, new TextureUploader_RGB10A2_UI());
		add(F::RGB10A2_LM, new TextureUploader_RGB10A2_LM());
		return table;
	}
}

// C++ runs the initialisation of a local static once even when several threads arrive together,
// and the table is constant afterwards.
const TextureUploader* TextureUploader::GetUploader(TextureFormat format)
{
	// Filled once, on the first call; lives until the process ends.
	static const UploaderTable table = MakeUploaderTable();
	return TextureUploaderKinds::Find(table, format);
}

const TextureUploader* TextureUploader::GetUploaderFor(const TextureInfo& info)
{
	// The palette test comes first, so a P8 description without colours never reaches an uploader
	// that would read them.
	return TextureInfoHasPalette(info) ? GetUploader(info.Format) : nullptr;
}
