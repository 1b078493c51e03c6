#pragma once

#include "core/array.h"
#include "package/textures.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class PackageManager;
struct TrueTypeGlyph;

// Fonts of the story titles made from system fonts: the glyphs of a fixed
// character set rendered with the toolkit's TrueType reader and packed into
// one 512-wide page. Game thread only.

// One rendered character before packing, in whole pixels.
struct NativeGlyph
{
	uint32_t Code = 0;
	int32_t Advance = 1;
	// The bitmap's left edge from the cell's left, its top from the cell's top.
	int32_t OffsetX = 0;
	int32_t OffsetY = 0;
	int32_t Width = 0;
	int32_t Height = 0;
	// Coverage, Width x Height, row by row.
	std::vector<uint8_t> Coverage;
};

// The packed page: BGRA texels of 512 x Height, every byte of a texel the
// coverage, the characters' rectangles and the map from code to rectangle.
struct NativeFontPage
{
	static constexpr int32_t Width = 512;
	// Taller pages are refused.
	static constexpr int32_t MaxHeight = 8192;
	int32_t Height = 0;
	std::vector<uint8_t> Texels;
	Array<FontCharacter> Characters;
	std::unordered_map<uint16_t, uint16_t> CharacterMap;
};

// The characters a native font holds, in order.
const std::vector<uint32_t>& GetNativeFontCharacters();

// The bytes of the font file fontconfig picks for the family, then for
// "Microsoft Sans Serif", then for "Arial", and the face in it; false when
// no file could be read.
bool GetSystemFontData(const std::string& name, std::vector<uint8_t>& data, int& faceIndex);

// A glyph rendered at three times the horizontal resolution, brought to
// whole pixels; ascent is the font's rounded ascent in pixels.
NativeGlyph MakeNativeGlyph(uint32_t code, const TrueTypeGlyph& rendered, int32_t ascent);

// Packs the glyphs in rows of cells of the line height and draws them, each
// clipped to its cell and to the page; false when the page would need more
// than MaxHeight rows.
bool PackNativeFontPage(const std::vector<NativeGlyph>& glyphs, int32_t lineHeight, NativeFontPage& page);

// The font of the family at the pixel height, made on the first request and
// cached (a failed request too: it logs once and gives null from then on).
// The page texture and the font are created in the package "Transient".
UFont* CreateNativeFont(PackageManager& packages, const std::string& name, int32_t height);

// Forgets every cached font (tests only; the objects stay on the heap).
void ResetNativeFontCache();
