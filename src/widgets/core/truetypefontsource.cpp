/*
 * Adapts the TrueType reader to the canvas's font interfaces. A family name goes to the resource
 * loader, and each non-empty file it returns becomes one reader wrapped in a canvas font file. The
 * canvas then asks that wrapper for glyph indices, metrics and images, and the answers are copied
 * across field by field. The source takes effect only once InstallTrueTypeFontSource has run.
 */
#include "widgets/core/truetypefontsource.h"

#include "widgets/core/charstring.h"
#include "widgets/core/resourceloader.h"

uint32_t TrueTypeFontFile::GetGlyphIndex(uint32_t codepoint)
{
	return Font->GetGlyphIndex(codepoint);
}

CanvasFontFileMetrics TrueTypeFontFile::GetFontMetrics(double pixelHeight)
{
	TrueTypeFontMetrics metrics = Font->GetFontMetrics(pixelHeight);
	CanvasFontFileMetrics result;
	result.ascender = metrics.ascender;
	result.descender = metrics.descender;
	result.lineGap = metrics.lineGap;
	return result;
}

CanvasGlyphImage TrueTypeFontFile::LoadGlyph(uint32_t glyphIndex, double pixelHeight)
{
	TrueTypeGlyph glyph = Font->LoadGlyph(glyphIndex, pixelHeight);
	CanvasGlyphImage image;
	image.advanceWidth = glyph.advanceWidth;
	image.leftOffset = glyph.leftOffset;
	image.yOffset = glyph.yOffset;
	image.width = glyph.width;
	image.height = glyph.height;
	image.coverage = std::move(glyph.coverage);
	return image;
}

std::vector<std::unique_ptr<CanvasFontFile>> TrueTypeFontSource::OpenFamily(const std::string& family)
{
	std::vector<std::unique_ptr<CanvasFontFile>> files;
	for (FontFileEntry& entry : ResourceLoader::Get()->LoadFont(family))
	{
		// A fallback the loader could not find comes as an empty file.
		if (entry.data.empty())
			continue;
		// The bytes are moved out of the entry, so a large font file is not duplicated.
		auto data = std::make_shared<TTFDataBufferImpl>(std::move(entry.data));
		files.push_back(std::make_unique<TrueTypeFontFile>(std::make_unique<TrueTypeFont>(std::move(data), 0)));
	}
	return files;
}

void InstallTrueTypeFontSource()
{
	// OpenType fonts with CFF outlines draw through the charstring interpreter.
	RegisterCFFOutlines();
	CanvasFontSource::Set(std::make_unique<TrueTypeFontSource>());
}
