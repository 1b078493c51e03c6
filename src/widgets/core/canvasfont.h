#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Fonts as the canvas sees them. Widgets name a font by family and height in
// units (`Font`); a canvas turns it into a `CanvasFontGroup`: the font files
// of the family at one pixel size, tried in order as fallbacks. Glyph images
// come from a `CanvasFontFile` (the font reader implements it); the canvas
// filters them into subpixel-coverage textures and caches them.

class Canvas;
class CanvasTexture;

// A font by name: family and height in device-independent units.
class Font
{
public:
	virtual ~Font() = default;

	virtual const std::string& GetName() const = 0;
	virtual double GetHeight() const = 0;

	static std::shared_ptr<Font> Create(const std::string& name, double height);
};

// Units, from the group's first font file.
struct FontMetrics
{
	double ascent = 0.0;
	double descent = 0.0;
	double external_leading = 0.0;
	double height = 0.0;
};

// Where a line's top, baseline and bottom lie, in units from its top.
struct VerticalTextAlign
{
	double top = 0.0;
	double baseline = 0.0;
	double bottom = 0.0;
};

// Metrics of one font file at a pixel height, in device pixels. The descender
// is a positive distance below the baseline.
struct CanvasFontFileMetrics
{
	double ascender = 0.0;
	double descender = 0.0;
	double lineGap = 0.0;
};

// The image of one glyph at a pixel height: coverage bytes three times as
// wide as the glyph is in pixels (one byte per subpixel column, 0 empty, 255
// full), row by row.
struct CanvasGlyphImage
{
	int advanceWidth = 0; // thirds of a pixel
	int leftOffset = 0; // thirds of a pixel: the image's left edge from the pen
	int yOffset = 0; // pixels: the image's top edge from the baseline, downward positive
	int width = 0; // subpixel columns
	int height = 0; // rows
	std::vector<uint8_t> coverage; // width x height bytes; empty for an empty glyph
};

// One opened font file. Errors are exceptions; they leave the drawing or
// measuring call that needed the font.
class CanvasFontFile
{
public:
	virtual ~CanvasFontFile() = default;

	// 0 when the file has no glyph for the code point.
	virtual uint32_t GetGlyphIndex(uint32_t codepoint) = 0;
	virtual CanvasFontFileMetrics GetFontMetrics(double pixelHeight) = 0;
	virtual CanvasGlyphImage LoadGlyph(uint32_t glyphIndex, double pixelHeight) = 0;
};

// Opens the font files of a family, in fallback order. One process-wide
// instance; without one every family has no files (text draws nothing and
// measures zero).
class CanvasFontSource
{
public:
	virtual ~CanvasFontSource() = default;

	virtual std::vector<std::unique_ptr<CanvasFontFile>> OpenFamily(const std::string& family) = 0;

	static CanvasFontSource* Get();
	// Replaces (and deletes) the installed source; null removes it.
	static void Set(std::unique_ptr<CanvasFontSource> source);
};

// One rendered glyph, in device pixels.
struct CanvasGlyph
{
	double left = 0.0; // image's left edge from the pen
	double top = 0.0; // image's top edge from the baseline
	double advance = 0.0;
	double u = 0.0;
	double v = 0.0;
	double uvwidth = 0.0;
	double uvheight = 0.0;
	std::shared_ptr<CanvasTexture> texture;
};

// One font file at one pixel size, with its glyph cache.
class CanvasFont
{
public:
	CanvasFont(const std::string& family, double pixelHeight, std::unique_ptr<CanvasFontFile> file);

	// The glyph of a code point, rendered through the canvas on first use;
	// null when the file has none.
	CanvasGlyph* GetGlyph(Canvas* canvas, uint32_t codepoint);

	const std::string& GetFamily() const { return Family; }
	double GetPixelHeight() const { return PixelHeight; }
	const CanvasFontFileMetrics& GetMetrics() const { return Metrics; }

	// The subpixel filter: coverage of width x height subpixel columns and
	// rows into (width + 2) / 3 x height pixels 0xAARRGGBB, each colour
	// channel the coverage seen by that subpixel.
	static std::vector<uint32_t> FilterCoverage(const uint8_t* coverage, int width, int height);

private:
	std::unique_ptr<CanvasFontFile> File;
	std::string Family;
	double PixelHeight = 0.0;
	CanvasFontFileMetrics Metrics;
	std::unordered_map<uint32_t, std::unique_ptr<CanvasGlyph>> Glyphs;
};

// The font files of one family at one pixel size.
class CanvasFontGroup
{
public:
	// A group without font files.
	CanvasFontGroup() = default;
	// Opens the family's files through the installed font source.
	CanvasFontGroup(const std::string& family, double pixelHeight);

	// The glyph of the first file that has one; else the space of the first
	// file that has one; else null.
	CanvasGlyph* FindGlyph(Canvas* canvas, uint32_t codepoint);
	// The first file, whose metrics the group uses; null when it has none.
	CanvasFont* GetFirstFont() const { return Fonts.empty() ? nullptr : Fonts.front().get(); }

	double GetPixelHeight() const { return PixelHeight; }
	const std::vector<std::unique_ptr<CanvasFont>>& GetFonts() const { return Fonts; }

private:
	double PixelHeight = 0.0;
	std::vector<std::unique_ptr<CanvasFont>> Fonts;
};
