#pragma once

#include "widgets/core/canvasfont.h"
#include "widgets/core/truetypefont.h"

#include <memory>

// The canvas's fonts through the toolkit's own font reader: the font files of
// a family come from the installed resource loader, each opened as font 0 of
// its file.

// One font file for the canvas.
class TrueTypeFontFile : public CanvasFontFile
{
public:
	explicit TrueTypeFontFile(std::unique_ptr<TrueTypeFont> font) : Font(std::move(font)) {}

	uint32_t GetGlyphIndex(uint32_t codepoint) override;
	CanvasFontFileMetrics GetFontMetrics(double pixelHeight) override;
	CanvasGlyphImage LoadGlyph(uint32_t glyphIndex, double pixelHeight) override;

	TrueTypeFont* GetFont() const { return Font.get(); }

private:
	std::unique_ptr<TrueTypeFont> Font;
};

// Opens every file `ResourceLoader::LoadFont` gives for a family, in its
// order, passing over empty ones (fallbacks the loader could not find). A file
// that does not open raises its reader error.
class TrueTypeFontSource : public CanvasFontSource
{
public:
	std::vector<std::unique_ptr<CanvasFontFile>> OpenFamily(const std::string& family) override;
};

// Installs a TrueTypeFontSource as the canvas's font source. Called once at
// start-up.
void InstallTrueTypeFontSource();
