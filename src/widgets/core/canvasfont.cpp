/*
 * Turns a font family and pixel size into cached glyph textures. A group opens its files once, in
 * its constructor, so a source installed later does not reach groups that already exist. FindGlyph
 * asks the fonts in order, and each font maps the code point to a glyph index, then loads, filters
 * and stores the glyph on first use.
 */
#include "widgets/core/canvasfont.h"
#include "widgets/core/canvas.h"

#include <stdexcept>

namespace
{
	class FontImpl : public Font
	{
	public:
		FontImpl(const std::string& name, double height) : Name(name), Height(height) {}

		const std::string& GetName() const override { return Name; }
		double GetHeight() const override { return Height; }

	private:
		std::string Name;
		double Height = 0.0;
	};

	std::unique_ptr<CanvasFontSource>& InstalledFontSource()
	{
		// Created at the first call, so it does not depend on the order in which static objects
		// are initialised.
		static std::unique_ptr<CanvasFontSource> source;
		return source;
	}
}

std::shared_ptr<Font> Font::Create(const std::string& name, double height)
{
	return std::make_shared<FontImpl>(name, height);
}

CanvasFontSource* CanvasFontSource::Get()
{
	return InstalledFontSource().get();
}

void CanvasFontSource::Set(std::unique_ptr<CanvasFontSource> source)
{
	InstalledFontSource() = std::move(source);
}

CanvasFont::CanvasFont(const std::string& family, double pixelHeight, std::unique_ptr<CanvasFontFile> file) : File(std::move(file)), Family(family), PixelHeight(pixelHeight)
{
	// File is dereferenced unchecked, so it must not be null; the group's constructor skips null
	// files.
	Metrics = File->GetFontMetrics(PixelHeight);
}

std::vector<uint32_t> CanvasFont::FilterCoverage(const uint8_t* coverage, int width, int height)
{
	if (width <= 0 || height <= 0)
		return {};

	int pixelWidth = (width + 2) / 3;
	std::vector<uint32_t> pixels((size_t)pixelWidth * height);
	for (int y = 0; y < height; y++)
	{
		const uint8_t* row = coverage + (size_t)y * width;
		// Columns beyond the row's ends count as empty.
		auto c = [&](int k) -> int { return (k >= 0 && k < width) ? row[k] : 0; };
		uint32_t* out = pixels.data() + (size_t)y * pixelWidth;
		for (int i = 0; i < pixelWidth; i++)
		{
			int k = i * 3;
			// Weights 1, 2, 1 around the channel's own column, with 2 added to round the division
			// by 4. A single full column at k gives red 128, green 64 and blue 0.
			int red = c(k - 1) + 2 * c(k) + c(k + 1) + 2;
			int green = c(k) + 2 * c(k + 1) + c(k + 2) + 2;
			int blue = c(k + 1) + 2 * c(k + 2) + c(k + 3) + 2;
			// A sum above 3 is one that stays non-zero after the shift.
			uint32_t alpha = (red > 3 || green > 3 || blue > 3) ? 255 : 0;
			out[i] = (alpha << 24) | (uint32_t)(red >> 2) << 16 | (uint32_t)(green >> 2) << 8 | (uint32_t)(blue >> 2);
		}
	}
	return pixels;
}

CanvasGlyph* CanvasFont::GetGlyph(Canvas* canvas, uint32_t codepoint)
{
	uint32_t index = File->GetGlyphIndex(codepoint);
	if (index == 0)
		return nullptr;

	// Keyed by glyph index, so code points that share a glyph share its texture. The key leaves
	// out the canvas: the one passed first makes the texture.
	auto it = Glyphs.find(index);
	if (it != Glyphs.end())
		return it->second.get();

	CanvasGlyphImage image = File->LoadGlyph(index, PixelHeight);
	if (image.width < 0 || image.height < 0)
		throw std::runtime_error("Invalid glyph image");
	size_t count = (size_t)image.width * (size_t)image.height;
	// FilterCoverage reads width x height bytes unchecked, so a shorter buffer must stop here.
	if (count != 0 && image.coverage.size() < count)
		throw std::runtime_error("Invalid glyph image");

	// Must match the row width that FilterCoverage produces.
	int width = (image.width + 2) / 3;
	int height = image.height;
	std::vector<uint32_t> pixels;
	// A glyph without coverage gets an empty texture but keeps its advance.
	if (count != 0)
		pixels = FilterCoverage(image.coverage.data(), image.width, image.height);
	else
		width = height = 0;

	auto glyph = std::make_unique<CanvasGlyph>();
	glyph->left = (image.leftOffset + 2) / 3;
	glyph->top = image.yOffset;
	// Rounds up to whole pixels: 16 thirds become 6.
	glyph->advance = (image.advanceWidth + 2) / 3;
	glyph->u = 0.0;
	glyph->v = 0.0;
	glyph->uvwidth = width;
	glyph->uvheight = height;
	glyph->texture = canvas->CreateTexture(width, height, pixels.data(), ImageFormat::B8G8R8A8);

	CanvasGlyph* result = glyph.get();
	Glyphs[index] = std::move(glyph);
	return result;
}

CanvasFontGroup::CanvasFontGroup(const std::string& family, double pixelHeight) : PixelHeight(pixelHeight)
{
	CanvasFontSource* source = CanvasFontSource::Get();
	if (!source)
		return;
	for (auto& file : source->OpenFamily(family))
	{
		if (file)
			Fonts.push_back(std::make_unique<CanvasFont>(family, pixelHeight, std::move(file)));
	}
}

CanvasGlyph* CanvasFontGroup::FindGlyph(Canvas* canvas, uint32_t codepoint)
{
	for (auto& font : Fonts)
	{
		if (CanvasGlyph* glyph = font->GetGlyph(canvas, codepoint))
			return glyph;
	}
	// Reached only when no file has the character, so a real glyph in a later file wins over a
	// space in the first.
	for (auto& font : Fonts)
	{
		if (CanvasGlyph* glyph = font->GetGlyph(canvas, ' '))
			return glyph;
	}
	return nullptr;
}
