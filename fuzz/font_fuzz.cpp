// libFuzzer entry point over the font reader: any input must open as a font
// or raise a reader error (std::runtime_error), and so must every lookup and
// glyph load on a font that opened, with no read outside the file's bytes.
// The first byte picks the font of a collection; the rest is the file.
// Built and run by tools/fuzz.

#include "widgets/core/truetypefont.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	int index = data[0] & 3;
	auto buffer = std::make_shared<TTFDataBufferImpl>(std::vector<uint8_t>(data + 1, data + size));

	std::unique_ptr<TrueTypeFont> font;
	try
	{
		font = std::make_unique<TrueTypeFont>(buffer, index);
	}
	catch (const std::runtime_error&)
	{
		return 0;
	}

	static const uint32_t codes[] = { 0, ' ', 'A', 'g', 0xe9, 0x3a9, 0x4e2d, 0xffff, 0x1f600, 0x10ffff };
	std::vector<uint32_t> glyphs = { 0, 1, 2, 3, font->GetGlyphCount() - 1, font->GetGlyphCount() };
	for (uint32_t c : codes)
		glyphs.push_back(font->GetGlyphIndex(c));

	TrueTypeFontMetrics metrics = font->GetFontMetrics(16.0);
	(void)metrics;

	// Every glyph at a small size; two at a size with whole 16 x 16 tiles.
	for (size_t i = 0; i < glyphs.size(); i++)
	{
		for (double height : { 13.0, 40.0 })
		{
			if (height > 13.0 && (i < 8 || i > 9))
				continue;
			try
			{
				TrueTypeGlyph image = font->LoadGlyph(glyphs[i], height);
				if (image.width < 0 || image.height < 0 || image.coverage.size() != (size_t)image.width * image.height)
					std::abort();
			}
			catch (const std::runtime_error&)
			{
			}
		}
	}
	return 0;
}
