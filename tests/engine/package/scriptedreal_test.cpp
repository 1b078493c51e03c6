// ctest-labels: gamedata
// Text drawn into a scripted texture with the real fonts of LadderFonts: every
// drawn pixel is the font page's pixel at the glyph's place, index 0 of the
// page leaves the picture alone, and TextSize agrees with what was drawn.
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "core/gc.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Fonts holds plain pointers to objects loaded through Game, so they must not be used after
	// Game is reset.
	std::unique_ptr<enginetest::RealGame> Game;
	std::vector<UFont*> Fonts;

	class ScriptedReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = std::make_unique<enginetest::RealGame>(*real);
			Game->TryStart([](PackageManager& manager) {
				Package* package = manager.GetPackage(NameString("LadderFonts"));
				package->LoadAllObjects();
				for (UObject* object : package->objects)
				{
					if (UFont* font = UObject::TryCast<UFont>(object))
						Fonts.push_back(font);
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallNativeClassRegistrar(nullptr);
			// The pointers are dropped before the game they came from.
			Fonts.clear();
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			// Game is null when the setup returned early, so both the condition and the message
			// test it before use.
			ASSERT_TRUE(Game && Game->Started() && Game->Error().empty()) << "LadderFonts could not be loaded: " << (Game ? Game->Error() : "");
			ASSERT_FALSE(Fonts.empty());
		}
	};

	// A blank palettised picture outside any package.
	UScriptedTexture* NewPicture(int32_t width, int32_t height, uint8_t fill)
	{
		// The picture has a single level with one byte, a palette index, for each pixel.
		UScriptedTexture* picture = GC::New<UScriptedTexture>(NameString("QePicture"), nullptr, ObjectFlags(0));
		picture->Mipmaps.Resize(1);
		picture->Mipmaps[0].Width = width;
		picture->Mipmaps[0].Height = height;
		picture->Mipmaps[0].Data.Resize(uint64_t(width) * uint64_t(height));
		for (uint8_t& pixel : picture->Mipmaps[0].Data)
			pixel = fill;
		return picture;
	}

	// Rows are stored one after another: with StartU 10, StartV 20 and a level 256 wide, pixel (1,
	// 2) is at 22 * 256 + 11 = 5643. The caller must first make sure that the glyph lies inside
	// the level.
	uint8_t PagePixel(const FontGlyph& glyph, int32_t x, int32_t y)
	{
		const MipLevel& level = glyph.Texture->Mipmaps[0];
		return level.Data[uint64_t(glyph.StartV + y) * uint64_t(level.Width) + uint64_t(glyph.StartU + x)];
	}
}

TEST_F(ScriptedReal, TextDrawsTheFontPagesPixels)
{
	const std::string text = "Tournament 469!";
	// The background is not 0, so a page pixel of index 0 wrongly copied into the picture would
	// show as a mismatch.
	const uint8_t background = 1;
	int fontsDrawn = 0;
	for (UFont* font : Fonts)
	{
		SCOPED_TRACE(font->Name.ToString());
		float xl = 0.0f;
		float yl = 0.0f;
		// This 1 by 1 picture serves for measuring alone; a larger one is made once the text's
		// size is known.
		UScriptedTexture* picture = NewPicture(1, 1, 0);
		picture->TextSize(text, xl, yl, font);

		float expectedWidth = 0.0f;
		int32_t expectedHeight = 0;
		std::vector<FontGlyph> glyphs;
		for (char c : text)
		{
			// The cast keeps characters above 127 from becoming negative where char is signed.
			FontGlyph glyph = font->GetGlyph(uint8_t(c));
			expectedWidth += float(glyph.USize);
			// Widths add up while the tallest glyph sets the height: glyphs of 5x10 and 6x12 give
			// 11 by 12.
			expectedHeight = std::max(expectedHeight, glyph.VSize);
			glyphs.push_back(glyph);
		}
		EXPECT_EQ(xl, expectedWidth);
		EXPECT_EQ(yl, float(expectedHeight));
		ASSERT_GT(xl, 0.0f);

		bool drawable = true;
		for (const FontGlyph& glyph : glyphs)
		{
			// The texture is tested for null before it is read, and the glyph's rectangle must lie
			// within level 0, since PagePixel does no bounds check. A font that fails is not
			// drawn, though its TextSize was already checked.
			drawable = drawable && glyph.Texture && glyph.Texture->Format == 0 && glyph.Texture->Mipmaps.Count > 0 &&
				glyph.StartU >= 0 && glyph.StartV >= 0 && glyph.StartU + glyph.USize <= glyph.Texture->Mipmaps[0].Width &&
				glyph.StartV + glyph.VSize <= glyph.Texture->Mipmaps[0].Height;
		}
		if (!drawable)
			continue;

		// Drawn at (3, 2) into a picture with room around the text.
		const int32_t width = int32_t(xl) + 8;
		// A text of 100 by 12 gives a picture of 108 by 17, which leaves 5 columns to its right
		// and 3 rows below it.
		const int32_t height = int32_t(yl) + 5;
		picture = NewPicture(width, height, background);
		picture->DrawText(3.0f, 2.0f, text, font);

		std::vector<uint8_t> expected(uint64_t(width) * uint64_t(height), background);
		int32_t penX = 3;
		int inked = 0;
		for (const FontGlyph& glyph : glyphs)
		{
			for (int32_t y = 0; y < glyph.VSize; y++)
			{
				for (int32_t x = 0; x < glyph.USize; x++)
				{
					uint8_t s = PagePixel(glyph, x, y);
					if (s != 0)
					{
						expected[uint64_t(2 + y) * uint64_t(width) + uint64_t(penX + x)] = s;
						inked++;
					}
				}
			}
			// The pen moves by the glyph's full width with no added gap, matching the sum checked
			// against TextSize.
			penX += glyph.USize;
		}
		const Array<uint8_t>& drawn = picture->Mipmaps[0].Data;
		int mismatches = 0;
		// The whole picture is compared, so pixels drawn outside the text count too. Counting them
		// gives one failure per font instead of one per pixel.
		for (uint64_t i = 0; i < expected.size(); i++)
			mismatches += drawn[i] != expected[i];
		EXPECT_EQ(mismatches, 0);
		EXPECT_GT(inked, 0);
		fontsDrawn++;
	}
	// Without this the test would pass even if every font had been skipped as not drawable.
	EXPECT_GT(fontsDrawn, 0);
}
