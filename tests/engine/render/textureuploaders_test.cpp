// The texture format codes and the Vulkan side's texture uploaders: which
// codes have an uploader and with which image format and layout, the bytes
// each uploader writes for a rectangle, and the check that keeps levels
// without their bytes away from the uploaders.

#include "render/textureconversions.h"
#include "render/textureuploader.h"

#include "uploadfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{
	using uploadtest::MakeMip;
	using uploadtest::RandomBytes;

	// Shortens the call for the tests that need neither a palette nor masking.
	std::vector<uint8_t> Upload(const TextureUploader* uploader, const TextureMip& mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette = nullptr, bool masked = false)
	{
		return uploadtest::UploadGuarded(uploader, mip, x, y, width, height, palette, masked);
	}

	// One value for each uploader class; the switch in the selection test turns it into the type
	// to cast to.
	enum class Kind { Simple, Block4x4, Block2D, P8, LM, TenBit, TenBitUI, TenBitLM };

	// One row of the table: what the uploader and the layout of a code must report.
	struct Expected
	{
		int32_t Code;
		Kind UploaderKind;
		VkFormat Format;
		// Block size in texels, 1x1 for the codes stored texel by texel.
		int32_t BlockWidth;
		int32_t BlockHeight;
		int32_t Bytes; // per texel or per block
	};

	// Stored texel by texel and copied as it is.
	Expected S(int32_t code, int32_t bytes, VkFormat format) { return { code, Kind::Simple, format, 1, 1, bytes }; }
	Expected B(int32_t code, int32_t bytes, VkFormat format) { return { code, Kind::Block4x4, format, 4, 4, bytes }; }
	// An ASTC block takes 16 bytes whatever its footprint, so just the width and height vary.
	Expected A(int32_t code, int32_t w, int32_t h, VkFormat format) { return { code, Kind::Block2D, format, w, h, 16 }; }

	// Every code with an uploader, with its image format and layout.
	const std::vector<Expected>& VulkanTable()
	{
		// The last number counts bytes of the source data, not of the image. Code 0 reads 1 byte a
		// texel and fills a 4-byte image texel; codes 137 to 139 read 4 and fill 8.
		static const std::vector<Expected> table = {
			{ 0, Kind::P8, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 1 },
			{ 1, Kind::LM, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 4 },
			S(2, 2, VK_FORMAT_R5G6B5_UNORM_PACK16), B(3, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK),
			S(4, 3, VK_FORMAT_R8G8B8_UNORM), S(5, 4, VK_FORMAT_B8G8R8A8_UNORM),
			B(6, 16, VK_FORMAT_BC2_UNORM_BLOCK), B(7, 16, VK_FORMAT_BC3_UNORM_BLOCK),
			B(8, 8, VK_FORMAT_BC4_UNORM_BLOCK), B(9, 8, VK_FORMAT_BC4_SNORM_BLOCK),
			B(10, 16, VK_FORMAT_BC5_UNORM_BLOCK), B(11, 16, VK_FORMAT_BC5_SNORM_BLOCK),
			B(12, 16, VK_FORMAT_BC7_UNORM_BLOCK), B(13, 16, VK_FORMAT_BC6H_SFLOAT_BLOCK),
			B(14, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK), S(15, 8, VK_FORMAT_R16G16B16A16_UNORM),
			S(16, 8, VK_FORMAT_R16G16B16A16_SNORM), B(26, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK),
			S(27, 1, VK_FORMAT_R8_UNORM), S(28, 1, VK_FORMAT_R8_SNORM),
			S(29, 2, VK_FORMAT_R16_UNORM), S(30, 2, VK_FORMAT_R16_SNORM),
			S(33, 2, VK_FORMAT_R8G8_UNORM), S(34, 2, VK_FORMAT_R8G8_SNORM),
			S(35, 4, VK_FORMAT_R16G16_UNORM), S(36, 4, VK_FORMAT_R16G16_SNORM),
			S(39, 3, VK_FORMAT_R8G8B8_SNORM), S(40, 6, VK_FORMAT_R16G16B16_UNORM),
			S(41, 6, VK_FORMAT_R16G16B16_SNORM), S(44, 4, VK_FORMAT_R8G8B8A8_UNORM),
			S(45, 4, VK_FORMAT_R8G8B8A8_SNORM), S(46, 2, VK_FORMAT_R16_SFLOAT),
			S(47, 4, VK_FORMAT_R32_SFLOAT), S(48, 4, VK_FORMAT_R16G16_SFLOAT),
			S(49, 8, VK_FORMAT_R32G32_SFLOAT), S(50, 6, VK_FORMAT_R16G16B16_SFLOAT),
			S(51, 12, VK_FORMAT_R32G32B32_SFLOAT), S(52, 8, VK_FORMAT_R16G16B16A16_SFLOAT),
			S(53, 16, VK_FORMAT_R32G32B32A32_SFLOAT),
			B(55, 8, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK), B(56, 8, VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK),
			B(57, 16, VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK), B(64, 8, VK_FORMAT_EAC_R11_UNORM_BLOCK),
			B(65, 8, VK_FORMAT_EAC_R11_SNORM_BLOCK), B(66, 16, VK_FORMAT_EAC_R11G11_UNORM_BLOCK),
			B(67, 16, VK_FORMAT_EAC_R11G11_SNORM_BLOCK),
			A(68, 4, 4, VK_FORMAT_ASTC_4x4_UNORM_BLOCK), A(69, 5, 4, VK_FORMAT_ASTC_5x4_UNORM_BLOCK),
			A(70, 5, 5, VK_FORMAT_ASTC_5x5_UNORM_BLOCK), A(71, 6, 5, VK_FORMAT_ASTC_6x5_UNORM_BLOCK),
			A(72, 6, 6, VK_FORMAT_ASTC_6x6_UNORM_BLOCK), A(73, 8, 5, VK_FORMAT_ASTC_8x5_UNORM_BLOCK),
			A(74, 8, 6, VK_FORMAT_ASTC_8x6_UNORM_BLOCK), A(75, 8, 8, VK_FORMAT_ASTC_8x8_UNORM_BLOCK),
			A(76, 10, 5, VK_FORMAT_ASTC_10x5_UNORM_BLOCK), A(77, 10, 6, VK_FORMAT_ASTC_10x6_UNORM_BLOCK),
			A(78, 10, 8, VK_FORMAT_ASTC_10x8_UNORM_BLOCK), A(79, 10, 10, VK_FORMAT_ASTC_10x10_UNORM_BLOCK),
			A(80, 12, 10, VK_FORMAT_ASTC_12x10_UNORM_BLOCK), A(81, 12, 12, VK_FORMAT_ASTC_12x12_UNORM_BLOCK),
			S(111, 1, VK_FORMAT_R8_UINT), S(112, 1, VK_FORMAT_R8_SINT),
			S(113, 2, VK_FORMAT_R16_UINT), S(114, 2, VK_FORMAT_R16_SINT),
			S(115, 4, VK_FORMAT_R32_UINT), S(116, 4, VK_FORMAT_R32_SINT),
			S(117, 2, VK_FORMAT_R8G8_UINT), S(118, 2, VK_FORMAT_R8G8_SINT),
			S(119, 4, VK_FORMAT_R16G16_UINT), S(120, 4, VK_FORMAT_R16G16_SINT),
			S(121, 8, VK_FORMAT_R32G32_UINT), S(122, 8, VK_FORMAT_R32G32_SINT),
			S(123, 3, VK_FORMAT_R8G8B8_UINT), S(124, 3, VK_FORMAT_R8G8B8_SINT),
			S(125, 6, VK_FORMAT_R16G16B16_UINT), S(126, 6, VK_FORMAT_R16G16B16_SINT),
			S(127, 12, VK_FORMAT_R32G32B32_UINT), S(128, 12, VK_FORMAT_R32G32B32_SINT),
			S(129, 4, VK_FORMAT_R8G8B8A8_UINT), S(130, 4, VK_FORMAT_R8G8B8A8_SINT),
			S(131, 8, VK_FORMAT_R16G16B16A16_UINT), S(132, 8, VK_FORMAT_R16G16B16A16_SINT),
			S(133, 16, VK_FORMAT_R32G32B32A32_UINT), S(134, 16, VK_FORMAT_R32G32B32A32_SINT),
			{ 137, Kind::TenBit, VK_FORMAT_R16G16B16A16_UNORM, 1, 1, 4 },
			{ 138, Kind::TenBitUI, VK_FORMAT_R16G16B16A16_UINT, 1, 1, 4 },
			{ 139, Kind::TenBitLM, VK_FORMAT_R16G16B16A16_UNORM, 1, 1, 4 },
		};
		return table;
	}

	// Takes a plain number so that tests can also ask for codes the enum does not name.
	const TextureUploader* Uploader(int32_t code)
	{
		return TextureUploader::GetUploader(static_cast<TextureFormat>(code));
	}

	// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. Since 7 is odd, no value repeats within
	// 256 bytes, so a byte copied from the wrong place shows up.
	std::vector<uint8_t> Counting(size_t count)
	{
		std::vector<uint8_t> bytes(count);
		for (size_t i = 0; i < count; i++)
			bytes[i] = static_cast<uint8_t>(i * 7 + 3);
		return bytes;
	}

	// Converts a rectangle into a buffer with guard bytes after the upload
	// size; fails the test when a guard byte changed.
}

// Checks the selection in both directions: a code in the table must have its uploader and layout,
// and a code outside it must have neither.
TEST(TextureUploaders, SelectionHoldsExactlyTheTableWithItsFormatsAndLayouts)
{
	std::map<int32_t, Expected> expected;
	for (const Expected& e : VulkanTable())
		expected[e.Code] = e;
	// The map would swallow a code listed twice, so its size also guards the table against
	// duplicates. A new format needs a row above and a higher count here.
	ASSERT_EQ(expected.size(), 87u);

	// The range starts below zero and runs past the last code, 139, so the gaps and both ends are
	// covered.
	for (int32_t code = -1; code <= 200; code++)
	{
		SCOPED_TRACE(code);
		const TextureUploader* uploader = Uploader(code);
		const TextureFormatLayout* layout = GetTextureFormatLayout(static_cast<TextureFormat>(code));
		auto it = expected.find(code);
		if (it == expected.end())
		{
			// Uploader and layout must be missing together. A code with just one of them would
			// pass a size check and then find no uploader, or the reverse.
			EXPECT_EQ(uploader, nullptr);
			EXPECT_EQ(layout, nullptr);
			continue;
		}
		const Expected& e = it->second;
		ASSERT_NE(uploader, nullptr);
		ASSERT_NE(layout, nullptr);
		EXPECT_EQ(uploader->Format, e.Format);
		EXPECT_EQ(layout->BlockWidth, e.BlockWidth);
		EXPECT_EQ(layout->BlockHeight, e.BlockHeight);
		EXPECT_EQ(layout->BytesPerBlock, e.Bytes);
		// The same uploader on every call.
		EXPECT_EQ(Uploader(code), uploader);
		// The uploaders hold their own block sizes besides the layout table. Both are compared
		// with the same row, so the two cannot drift apart.
		switch (e.UploaderKind)
		{
		case Kind::Simple:
		{
			auto simple = dynamic_cast<const TextureUploader_Simple*>(uploader);
			ASSERT_NE(simple, nullptr);
			EXPECT_EQ(simple->BytesPerTexel, e.Bytes);
			break;
		}
		case Kind::Block4x4:
		{
			auto block = dynamic_cast<const TextureUploader_4x4Block*>(uploader);
			ASSERT_NE(block, nullptr);
			EXPECT_EQ(block->BytesPerBlock, e.Bytes);
			break;
		}
		case Kind::Block2D:
		{
			auto block = dynamic_cast<const TextureUploader_2DBlock*>(uploader);
			ASSERT_NE(block, nullptr);
			EXPECT_EQ(block->BlockWidth, e.BlockWidth);
			EXPECT_EQ(block->BlockHeight, e.BlockHeight);
			EXPECT_EQ(block->BytesPerBlock, e.Bytes);
			break;
		}
		// From here on the class alone is checked; the source size of these kinds was compared
		// through the layout above.
		case Kind::P8: EXPECT_NE(dynamic_cast<const TextureUploader_P8*>(uploader), nullptr); break;
		case Kind::LM: EXPECT_NE(dynamic_cast<const TextureUploader_BGRA8_LM*>(uploader), nullptr); break;
		case Kind::TenBit: EXPECT_NE(dynamic_cast<const TextureUploader_RGB10A2*>(uploader), nullptr); break;
		case Kind::TenBitUI: EXPECT_NE(dynamic_cast<const TextureUploader_RGB10A2_UI*>(uploader), nullptr); break;
		case Kind::TenBitLM: EXPECT_NE(dynamic_cast<const TextureUploader_RGB10A2_LM*>(uploader), nullptr); break;
		}
	}
}

// A level's size is its block columns times its block rows times the bytes of a block, with both
// counts rounded up. A result of -1 means that the level has no usable size.
TEST(TextureUploaders, LevelSizesCountWholeBlocks)
{
	struct Case { TextureFormat Format; int32_t Width, Height; int64_t Bytes; };
	// BC1 at 5x3 is 2 x 1 blocks, 16 bytes; ASTC 5x4 at 7x9 is 2 x 3 blocks, 96 bytes. The
	// 8192x16384 level is exactly 2^27 texels of 16 bytes, 2^31 in all, which needs the 64-bit
	// result; one more column gives -1. Code 17 has no layout.
	const Case cases[] = {
		{ TextureFormat::BC1, 1, 1, 8 },
		{ TextureFormat::BC3, 1, 1, 16 },
		{ TextureFormat::BC1, 5, 3, 2 * 8 },
		{ TextureFormat::ASTC_4x4, 5, 3, 2 * 16 },
		{ TextureFormat::ASTC_5x4, 7, 9, 6 * 16 },
		{ TextureFormat::ASTC_12x12, 13, 1, 2 * 16 },
		{ TextureFormat::P8, 7, 3, 21 },
		{ TextureFormat::RGBA32_F, 2, 2, 64 },
		{ TextureFormat::RGB10A2, 3, 1, 12 },
		// Up to 2^27 texels, whose upload sizes fit 32 bits; no more.
		{ TextureFormat::RGBA32_F, 8192, 16384, int64_t(1) << 31 },
		{ TextureFormat::BC1, 1 << 27, 1, (int64_t(1) << 25) * 8 },
		{ TextureFormat::RGBA32_F, 8193, 16384, -1 },
		{ TextureFormat::P8, 0x7FFFFFFF, 0x7FFFFFFF, -1 },
		{ TextureFormat::P8, 0, 4, -1 },
		{ TextureFormat::P8, 4, -1, -1 },
		{ static_cast<TextureFormat>(17), 4, 4, -1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << int(c.Format) << " " << c.Width << "x" << c.Height);
		EXPECT_EQ(GetTextureLevelSize(c.Format, c.Width, c.Height), c.Bytes);
	}
}

TEST(TextureUploaders, CodeTwentySixUploadsAsCodeThree)
{
	const TextureUploader* bc1 = Uploader(3);
	const TextureUploader* alt = Uploader(26);
	ASSERT_NE(bc1, nullptr);
	ASSERT_NE(alt, nullptr);
	EXPECT_EQ(alt->Format, bc1->Format);
	EXPECT_EQ(alt->Format, VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
	// A 12x8 level: 3 x 2 blocks.
	TextureMip mip = MakeMip(12, 8, RandomBytes(6 * 8, 26));
	// The rectangles cover the full level, one that starts and ends inside blocks, one on the
	// lower row and a single texel. { 2, 1, 4, 6 } spans x 2 to 5 and y 1 to 6, so it touches 2 x
	// 2 blocks, 32 bytes.
	const int32_t rects[][4] = { { 0, 0, 12, 8 }, { 2, 1, 4, 6 }, { 5, 4, 7, 4 }, { 11, 7, 1, 1 } };
	for (const auto& r : rects)
	{
		EXPECT_EQ(alt->GetUploadSize(r[0], r[1], r[2], r[3]), bc1->GetUploadSize(r[0], r[1], r[2], r[3]));
		EXPECT_EQ(Upload(alt, mip, r[0], r[1], r[2], r[3]), Upload(bc1, mip, r[0], r[1], r[2], r[3]));
	}
}

TEST(TextureUploaders, BlockRectanglesCopyTheWholeBlocksTheyTouch)
{
	// An 8x8 BC1 level: 2 x 2 blocks of 8 bytes, block i filled with i.
	std::vector<uint8_t> bytes;
	// Filling a block with its own number makes the output show which blocks were copied, and in
	// which order.
	for (uint8_t block = 0; block < 4; block++)
		bytes.insert(bytes.end(), 8, block);
	TextureMip mip = MakeMip(8, 8, bytes);
	const TextureUploader* bc1 = Uploader(3);

	// x = 2, width = 4 touches block columns 0 and 1.
	EXPECT_EQ(bc1->GetUploadSize(2, 0, 4, 4), 16);
	// Blocks 0 and 1 in full, although the rectangle covers just half of each.
	std::vector<uint8_t> top(bytes.begin(), bytes.begin() + 16);
	EXPECT_EQ(Upload(bc1, mip, 2, 0, 4, 4), top);
	// The lower right texel: the last block alone.
	std::vector<uint8_t> last(bytes.begin() + 24, bytes.end());
	// x 7 and y 6 to 7 lie in column 1, row 1: block 3, bytes 24 to 31.
	EXPECT_EQ(Upload(bc1, mip, 7, 6, 1, 2), last);
	// Column 1 of both block rows.
	std::vector<uint8_t> right(8, 1);
	// Blocks 1 and 3 are not neighbours in the source but must follow each other directly in the
	// output.
	right.insert(right.end(), 8, 3);
	EXPECT_EQ(Upload(bc1, mip, 4, 0, 4, 8), right);

	// 1x1 and 2x2 levels occupy one block.
	TextureMip small = MakeMip(1, 1, Counting(8));
	EXPECT_EQ(Upload(bc1, small, 0, 0, 1, 1), Counting(8));
	TextureMip two = MakeMip(2, 2, Counting(16));
	// Code 7 has 16-byte blocks, so even a 2x2 level holds 16 bytes.
	EXPECT_EQ(Upload(Uploader(7), two, 0, 0, 2, 2), Counting(16));

	// ASTC 5x4 on a 7x9 level: two block columns, three block rows.
	const TextureUploader* astc = Uploader(69);
	// 7 texels in steps of 5 make 2 columns and 9 in steps of 4 make 3 rows: 6 blocks of 16 bytes.
	// Width and height use different steps here, so swapping them would show.
	EXPECT_EQ(astc->GetUploadSize(0, 0, 7, 9), 96);
	TextureMip astcMip = MakeMip(7, 9, Counting(96));
	EXPECT_EQ(Upload(astc, astcMip, 0, 0, 7, 9), Counting(96));
	// Its second block column alone: blocks 1, 3 and 5.
	std::vector<uint8_t> column;
	const std::vector<uint8_t> all = Counting(96);
	for (int block : { 1, 3, 5 })
		column.insert(column.end(), all.begin() + block * 16, all.begin() + block * 16 + 16);
	// One column of three rows, 3 * 16 bytes.
	EXPECT_EQ(astc->GetUploadSize(5, 0, 2, 9), 48);
	EXPECT_EQ(Upload(astc, astcMip, 5, 0, 2, 9), column);
}

TEST(TextureUploaders, SimpleRectanglesCopyTheirRowsTightly)
{
	// A 5x3 level of RGB8 (3 bytes a texel); the rectangle x 1..3, y 1..2.
	const std::vector<uint8_t> bytes = Counting(5 * 3 * 3);
	TextureMip mip = MakeMip(5, 3, bytes);
	std::vector<uint8_t> expected;
	// Row 1 gives source bytes 18 to 26 and row 2 bytes 33 to 41. They meet in the output with no
	// padding between them, 18 bytes in all.
	for (int row = 1; row < 3; row++)
		expected.insert(expected.end(), bytes.begin() + (row * 5 + 1) * 3, bytes.begin() + (row * 5 + 4) * 3);
	EXPECT_EQ(Uploader(4)->GetUploadSize(1, 1, 3, 2), 18);
	EXPECT_EQ(Upload(Uploader(4), mip, 1, 1, 3, 2), expected);
}

TEST(TextureUploaders, PalettedTexelsTakeThePaletteColoursAndMaskedIndexZeroIsTransparent)
{
	uint32_t palette[256];
	// The product can run past 24 bits for the highest indices, but the alpha byte is already FF
	// and the OR leaves it so. Every entry has a different colour.
	for (uint32_t i = 0; i < 256; i++)
		palette[i] = 0xFF000000u | (i * 0x010203u);
	// Entry 0 opaque red (bytes R, G, B, A).
	palette[0] = 0xFF0000FFu;
	// Index 0 appears in both rows, and 255 checks the last palette entry.
	TextureMip mip = MakeMip(3, 2, { 0, 1, 255, 7, 0, 2 });
	const TextureUploader* p8 = Uploader(0);
	for (bool masked : { false, true })
	{
		SCOPED_TRACE(masked);
		std::vector<uint8_t> out = Upload(p8, mip, 0, 0, 3, 2, palette, masked);
		ASSERT_EQ(out.size(), 24u);
		const uint8_t indices[] = { 0, 1, 255, 7, 0, 2 };
		for (int i = 0; i < 6; i++)
		{
			uint32_t color;
			std::memcpy(&color, out.data() + i * 4, 4);
			// A masked index 0 becomes zero in all four bytes, colour as well as alpha; without
			// masking it is an ordinary entry, here red.
			const uint32_t want = indices[i] == 0 && masked ? 0u : palette[indices[i]];
			EXPECT_EQ(color, want) << "texel " << i;
		}
	}
	// A rectangle inside: row 1, texels 1 and 2.
	std::vector<uint8_t> inner = Upload(p8, mip, 1, 1, 2, 1, palette, true);
	uint32_t colors[2];
	std::memcpy(colors, inner.data(), 8);
	EXPECT_EQ(colors[0], 0u);
	EXPECT_EQ(colors[1], palette[2]);
}

// Light map texels come in as blue, green, red, alpha and leave as red, green, blue, alpha, each
// channel doubled and limited to 255. Alpha is doubled too.
TEST(TextureUploaders, LightMapTexelsAreDoubledAndClampedForEveryWidth)
{
	const TextureUploader* lm = Uploader(1);
	// The channel edge values, in every position, at every width from 1 to 33.
	const uint8_t edges[] = { 0x00, 0x01, 0x40, 0x7F, 0x80, 0x81, 0xC0, 0xFF };
	// Widths up to 33 leave every possible remainder after groups of four texels, so both the
	// grouped and the single path are used.
	for (int32_t width = 1; width <= 33; width++)
	{
		SCOPED_TRACE(width);
		const int32_t height = 3;
		std::vector<uint8_t> bytes = RandomBytes(size_t(width) * height * 4, uint32_t(width));
		// Overwrites up to the first 8 texels. The i / 4 term shifts the pattern by one value from
		// texel to texel, so over 8 texels each channel meets all eight edge values; without it a
		// channel would see just two.
		for (size_t i = 0; i < bytes.size() && i < 32; i++)
			bytes[i] = edges[(i + i / 4) % 8];
		TextureMip mip = MakeMip(width, height, bytes);
		std::vector<uint8_t> out = Upload(lm, mip, 0, 0, width, height);
		ASSERT_EQ(out.size(), bytes.size());
		for (size_t t = 0; t < bytes.size() / 4; t++)
		{
			const uint8_t* in = bytes.data() + t * 4;
			const uint8_t want[4] = { in[2], in[1], in[0], in[3] };
			for (int c = 0; c < 4; c++)
				ASSERT_EQ(out[t * 4 + c], std::min(want[c] * 2, 255)) << "texel " << t << " channel " << c;
		}
		// Both paths of a row agree wherever the four-texel one applies.
		if (width % 4 == 0)
		{
			std::vector<uint8_t> one(size_t(width) * 4), four(size_t(width) * 4);
			// The conversions are called directly on the first row, because an upload does not
			// reveal which of them it used. The grouped one is called just for widths divisible by
			// four.
			TextureConversions::LightmapTexelsOneByOne(one.data(), bytes.data(), width);
			TextureConversions::LightmapTexelsFourByFour(four.data(), bytes.data(), width);
			EXPECT_EQ(one, four);
		}
	}
	// 0x40 gives 0x80, 0x7F gives 0xFE, 0x80 and above 0xFF.
	TextureMip mip = MakeMip(1, 1, { 0x40, 0x7F, 0x80, 0xFF });
	// Blue 0x40 moves to the third place as 0x80, green 0x7F gives 0xFE, and red 0x80 moves to the
	// front and is held at 0xFF.
	EXPECT_EQ(Upload(lm, mip, 0, 0, 1, 1), (std::vector<uint8_t>{ 0xFF, 0xFE, 0x80, 0xFF }));
	// The same texel four times, enough for one group of four, so both paths are held to the same
	// known answer.
	TextureMip mip4 = MakeMip(4, 1, { 0x40, 0x7F, 0x80, 0xFF, 0x40, 0x7F, 0x80, 0xFF, 0x40, 0x7F, 0x80, 0xFF, 0x40, 0x7F, 0x80, 0xFF });
	std::vector<uint8_t> out = Upload(lm, mip4, 0, 0, 4, 1);
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(std::vector<uint8_t>(out.begin() + t * 4, out.begin() + t * 4 + 4), (std::vector<uint8_t>{ 0xFF, 0xFE, 0x80, 0xFF }));
	// A rectangle from x = 1 of a row of 5 texels (width 4: the four-texel path).
	TextureMip mip5 = MakeMip(5, 1, Counting(20));
	// The source now starts 4 bytes into the level, so the four-texel path must not depend on
	// starting at a multiple of 16 bytes.
	std::vector<uint8_t> part = Upload(lm, mip5, 1, 0, 4, 1);
	const std::vector<uint8_t> src = Counting(20);
	// Red sits at offset 2 of a source texel. For t = 0 that is byte 6, value 45, giving 90; for t
	// = 3 it is byte 18, value 129, which is clamped to 255.
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(part[t * 4], std::min(src[(t + 1) * 4 + 2] * 2, 255));
}

TEST(TextureUploaders, TenBitTexelsBecomeFourSixteenBitChannels)
{
	// Red 1023, green 512, blue 1, alpha 2; then red 300 (doubled: 600), blue 700 (doubled: clamped).
	const uint32_t words[] = { 1023u | (512u << 10) | (1u << 20) | (2u << 30), 300u | (700u << 20) | (3u << 30) };
	std::vector<uint8_t> bytes(8);
	std::memcpy(bytes.data(), words, 8);
	TextureMip mip = MakeMip(2, 1, bytes);
	// Uploads both texels with the given code and joins the bytes, low one first, into 8 values:
	// red, green, blue, alpha of the first texel, then of the second.
	auto channels = [&](int32_t code) {
		std::vector<uint8_t> out = Upload(Uploader(code), mip, 0, 0, 2, 1);
		std::vector<uint16_t> values(8);
		for (int i = 0; i < 8; i++)
			values[i] = uint16_t(out[i * 2] | (out[i * 2 + 1] << 8));
		return values;
	};
	// Colours are scaled by 65535 / 1023 with the fraction dropped, so 1 becomes 64. The two alpha
	// bits are scaled by 65535 / 3, so 2 becomes 43690.
	EXPECT_EQ(channels(137), (std::vector<uint16_t>{ 65535, 512 * 65535 / 1023, 64, 43690, 300 * 65535 / 1023, 0, 700 * 65535 / 1023, 65535 }));
	// The integer form keeps the stored numbers unscaled.
	EXPECT_EQ(channels(138), (std::vector<uint16_t>{ 1023, 512, 1, 2, 300, 0, 700, 3 }));
	// Colours are doubled and limited to 1023 before scaling: 512 would be 1024 and becomes full,
	// 1 becomes 2. Alpha stays undoubled at 43690, unlike in the 8-bit light map of code 1.
	EXPECT_EQ(channels(139), (std::vector<uint16_t>{ 65535, 65535, 2 * 65535 / 1023, 43690, 600 * 65535 / 1023, 0, 65535, 65535 }));
}

TEST(TextureUploaders, LevelsWithoutTheirBytesCountAsAbsent)
{
	TextureMip levels[4] = {
		MakeMip(4, 4, Counting(8)),  // BC1 4x4: one block, held
		MakeMip(8, 4, Counting(8)),  // two blocks needed, one held
		MakeMip(0, 4, Counting(8)),  // no size
		MakeMip(-4, 4, Counting(8)), // a negative size
	};
	TextureInfo info;
	info.Format = TextureFormat::BC1;
	info.Mips = levels;
	info.NumMips = 4;
	// The result points into the caller's array; the level is not copied.
	EXPECT_EQ(GetCheckedTextureMip(info, 0), &levels[0]);
	EXPECT_EQ(GetCheckedTextureMip(info, 1), nullptr);
	EXPECT_EQ(GetCheckedTextureMip(info, 2), nullptr);
	EXPECT_EQ(GetCheckedTextureMip(info, 3), nullptr);
	// One past the last level, and then a negative index, give null like a level without its
	// bytes.
	EXPECT_EQ(GetCheckedTextureMip(info, 4), nullptr);
	EXPECT_EQ(GetCheckedTextureMip(info, -1), nullptr);
	// The same bytes are too few for a 4x4 level of a 16-byte block code,
	// and plenty for a 2x4 paletted one; no level for a code without a layout.
	info.Format = TextureFormat::BC3;
	// Level 0 has not changed; with the new format it needs 16 bytes and holds 8.
	EXPECT_EQ(GetCheckedTextureMip(info, 0), nullptr);
	info.Format = TextureFormat::P8;
	info.NumMips = 1;
	levels[0] = MakeMip(2, 4, Counting(8));
	EXPECT_EQ(GetCheckedTextureMip(info, 0), &levels[0]);
	info.Format = static_cast<TextureFormat>(17);
	// Without a layout the bytes needed cannot be worked out, so the level counts as absent.
	EXPECT_EQ(GetCheckedTextureMip(info, 0), nullptr);
	// NumMips stays 1 and the format goes back to a valid one, so the missing array alone must
	// lead to null.
	info.Mips = nullptr;
	info.Format = TextureFormat::P8;
	EXPECT_EQ(GetCheckedTextureMip(info, 0), nullptr);
}

// Paletted texels cannot be converted without their colours, so the choice looks at the whole
// description and not just at its format code.
TEST(TextureUploaders, PalettedDescriptionWithoutPaletteGetsNoUploader)
{
	uint32_t palette[256] = {};
	TextureInfo info;
	info.Format = TextureFormat::P8;
	EXPECT_EQ(TextureUploader::GetUploaderFor(info), nullptr);
	info.Palette = palette;
	// Compared by address: it is the same shared uploader that the plain lookup by code returns.
	EXPECT_EQ(TextureUploader::GetUploaderFor(info), Uploader(0));
	// Other codes need no palette.
	info.Palette = nullptr;
	info.Format = TextureFormat::BGRA8;
	EXPECT_EQ(TextureUploader::GetUploaderFor(info), Uploader(5));
	info.Format = static_cast<TextureFormat>(17);
	// A code without an uploader gives null here too, so callers have one result to check for both
	// cases.
	EXPECT_EQ(TextureUploader::GetUploaderFor(info), nullptr);
}
