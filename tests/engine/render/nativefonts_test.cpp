// Native fonts: the glyphs of DejaVu Sans (Debian's fonts-dejavu-core) found
// through fontconfig and compared with FreeType, the packing of cells on the
// 512-wide page, and the clipping of bitmaps to their cells and the page.
#include "render/nativefonts.h"

#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/truetypefont.h"
#include "widgets/core/ttfdatabuffer.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// A solid box: every sample is 200, so any texel that is not 0 on the page must come from a
	// glyph.
	NativeGlyph NfBox(uint32_t code, int32_t advance, int32_t width, int32_t height, int32_t offsetX = 0, int32_t offsetY = 0)
	{
		NativeGlyph glyph;
		glyph.Code = code;
		glyph.Advance = advance;
		glyph.OffsetX = offsetX;
		glyph.OffsetY = offsetY;
		glyph.Width = width;
		glyph.Height = height;
		glyph.Coverage.assign(size_t(width) * size_t(height), 200);
		return glyph;
	}

	// Texels are four bytes each in rows of 512, so texel (3, 2) starts at byte (2 * 512 + 3) * 4
	// = 4108.
	uint8_t NfTexel(const NativeFontPage& page, int32_t x, int32_t y, int byte = 0)
	{
		return page.Texels[(size_t(y) * NativeFontPage::Width + size_t(x)) * 4 + size_t(byte)];
	}

	TEST(NativeFonts, CellsArePackedInRowsOnAPowerOfTwoPage)
	{
		std::vector<NativeGlyph> glyphs;
		for (uint32_t code = 0x20; code <= 0x7E; code++)
			glyphs.push_back(NfBox(code, 10, 0, 0));
		NativeFontPage page;
		ASSERT_TRUE(PackNativeFontPage(glyphs, 12, page));
		// Each cell takes one texel more than its 10 by 12, and the page starts with a blank
		// texel. 46 cells fit a row, as 1 + 46 * 11 is 507 and one more would pass 512. The 95
		// cells need three rows, ending at 1 + 3 * 13 = 40, and the next power of two is 64.
		EXPECT_EQ(page.Height, 64);
		EXPECT_EQ(page.Texels.size(), size_t(512 * 64 * 4));
		ASSERT_EQ(page.Characters.Count, 95u);
		for (size_t i = 0; i < 95; i++)
		{
			const FontCharacter& cell = page.Characters[i];
			EXPECT_EQ(cell.StartU, 1 + int32_t(i % 46) * 11) << i;
			EXPECT_EQ(cell.StartV, 1 + int32_t(i / 46) * 13) << i;
			EXPECT_EQ(cell.USize, 10);
			EXPECT_EQ(cell.VSize, 12);
			EXPECT_EQ(page.CharacterMap.at(uint16_t(0x20 + i)), uint16_t(i));
		}
		// The last cell of the first row, at 1 + 45 * 11.
		EXPECT_EQ(page.Characters[45].StartU, 496);
		EXPECT_EQ(page.Characters[94].StartV, 27);
	}

	TEST(NativeFonts, BitmapsAreCutAtTheirCellAndThePage)
	{
		// A glyph wider and taller than its cell and shifted left and up, one
		// wider than the page, and an ordinary one after them.
		std::vector<NativeGlyph> glyphs = { NfBox('A', 4, 9, 20, -1, -2), NfBox('W', 600, 700, 3), NfBox('b', 5, 2, 2, 1, 1) };
		NativeFontPage page;
		ASSERT_TRUE(PackNativeFontPage(glyphs, 6, page));
		const FontCharacter& a = page.Characters[0];
		for (int32_t y = 0; y < page.Height; y++)
		{
			for (int32_t x = 0; x < 40; x++)
			{
				// The box of 9 by 20 shifted by (-1, -2) still covers the whole cell of 4 by 6, so
				// the cell is full and nothing may show outside it.
				const bool inA = x >= a.StartU && x < a.StartU + a.USize && y >= a.StartV && y < a.StartV + a.VSize;
				// Only 3 of the row's 6 lines are inked. There is no right bound because the glyph
				// runs on to the page's edge.
				const bool inW = y >= page.Characters[1].StartV && y < page.Characters[1].StartV + 3 && x >= 1;
				const bool inB = x >= page.Characters[2].StartU + 1 && x < page.Characters[2].StartU + 3 && y >= page.Characters[2].StartV + 1 &&
					y < page.Characters[2].StartV + 3;
				ASSERT_EQ(NfTexel(page, x, y), (inA || inW || inB) ? 200 : 0) << x << ", " << y;
				// The fourth byte carries the coverage too, not a constant alpha.
				ASSERT_EQ(NfTexel(page, x, y, 3), NfTexel(page, x, y, 0));
			}
		}
		// The wide glyph's row ends at the page's edge and nothing wraps into the next row.
		const int32_t wRow = page.Characters[1].StartV;
		EXPECT_EQ(NfTexel(page, 511, wRow), 200);
		EXPECT_EQ(NfTexel(page, 0, wRow + 1), 0);
	}

	TEST(NativeFonts, APageOfMoreThan8192RowsIsRefused)
	{
		// Two cells of 301 do not fit in 512, so each glyph has its own row of 501. Twenty rows
		// need 10021 lines, over the limit; the fourteen kept below need 7015, which rounds up to
		// exactly 8192.
		std::vector<NativeGlyph> glyphs(20, NfBox('x', 300, 0, 0));
		NativeFontPage page;
		EXPECT_FALSE(PackNativeFontPage(glyphs, 500, page));
		glyphs.resize(14);
		EXPECT_TRUE(PackNativeFontPage(glyphs, 500, page));
		EXPECT_EQ(page.Height, 8192);
	}

	TEST(NativeFonts, ThirdPixelSamplesAreAveragedToPixels)
	{
		TrueTypeGlyph rendered;
		rendered.advanceWidth = 31;
		rendered.leftOffset = 4;
		rendered.yOffset = -5;
		rendered.width = 7;
		rendered.height = 2;
		rendered.coverage = { 255, 255, 255, 30, 0, 0, 90, 0, 0, 0, 0, 0, 0, 3 };
		// Three samples across make one pixel. The advance of 31 thirds rounds up to 11, and the
		// vertical offset is the ascent 12 plus -5. Seven samples a row give three pixels, the
		// missing two counting as 0: the last pixel of the first row is 90 / 3 = 30.
		NativeGlyph glyph = MakeNativeGlyph('q', rendered, 12);
		EXPECT_EQ(glyph.Advance, 11);
		EXPECT_EQ(glyph.OffsetX, 2);
		EXPECT_EQ(glyph.OffsetY, 7);
		EXPECT_EQ(glyph.Width, 3);
		EXPECT_EQ(glyph.Height, 2);
		EXPECT_EQ(glyph.Coverage, (std::vector<uint8_t>{ 255, 10, 30, 0, 0, 1 }));

		// A glyph without an advance still gets one pixel, so its cell is never empty.
		rendered.advanceWidth = 0;
		EXPECT_EQ(MakeNativeGlyph('q', rendered, 12).Advance, 1);
	}

	TEST(NativeFonts, DejaVuSansAdvancesMatchFreeType)
	{
		std::vector<uint8_t> data;
		int face = -1;
		ASSERT_TRUE(GetSystemFontData("DejaVu Sans", data, face)) << "DejaVu Sans is installed by tools/setup (fonts-dejavu-core)";
		const std::string path = MatchFontFile("DejaVu Sans").Path;
		// Fontconfig answers with a near match when a family is absent, so the file name is
		// checked before its metrics are compared.
		ASSERT_NE(path.find("DejaVuSans.ttf"), std::string::npos) << path;

		FT_Library library = nullptr;
		ASSERT_EQ(FT_Init_FreeType(&library), 0);
		FT_Face ftFace = nullptr;
		// FreeType reads from this buffer without copying it, so data must stay alive and
		// unchanged until FT_Done_Face.
		ASSERT_EQ(FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), face, &ftFace), 0);
		ASSERT_EQ(FT_Set_Pixel_Sizes(ftFace, 0, 16), 0);

		TrueTypeFont font(std::make_shared<TTFDataBufferImpl>(data), face);
		const int32_t ascent = int32_t(std::lround(font.GetFontMetrics(16.0).ascender));
		int checked = 0;
		for (uint32_t code = 0x20; code <= 0x7E; code++)
		{
			const uint32_t index = font.GetGlyphIndex(code);
			ASSERT_NE(index, 0u) << code;
			ASSERT_EQ(index, FT_Get_Char_Index(ftFace, code));
			ASSERT_EQ(FT_Load_Glyph(ftFace, index, FT_LOAD_NO_HINTING), 0);
			// The linear advance is a 16.16 fixed-point number of pixels, so 655360 means 10.
			const double expected = double(ftFace->glyph->linearHoriAdvance) / 65536.0;
			const NativeGlyph glyph = MakeNativeGlyph(code, font.LoadGlyph(index, 16.0), ascent);
			// Advances are rounded up to whole pixels, so they may exceed the exact value by
			// nearly 1.
			EXPECT_NEAR(double(glyph.Advance), expected, 1.0) << char(code);
			checked++;
		}
		EXPECT_EQ(checked, 95);
		// Basic Cyrillic is in the font as well.
		for (uint32_t code = 0x400; code <= 0x45F; code++)
			EXPECT_NE(font.GetGlyphIndex(code), 0u) << code;
		// The face goes before the library that made it.
		FT_Done_Face(ftFace);
		FT_Done_FreeType(library);
	}
}
