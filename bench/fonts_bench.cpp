// The font reader on DejaVu Sans: opening the file; the ASCII glyph images at
// 16 pixels, ours against FreeType's unhinted load and render at three times
// the width; and 10,000 cached glyphs drawn into a 1920 x 1080 software
// canvas.

#include "benchcheck.h"
#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/truetypefont.h"
#include "widgets/core/truetypefontsource.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	const char* const FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

	// Read once and kept until the program ends, which the FreeType face needs, as it reads from
	// this memory without copying it. A missing font file throws here.
	const std::vector<uint8_t>& FontBytes()
	{
		static const std::vector<uint8_t> bytes = [] {
			std::ifstream file(FontPath, std::ios::binary);
			if (!file)
				throw std::runtime_error(std::string("Could not open ") + FontPath);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
		}();
		return bytes;
	}

	void OpenDejaVuSans(benchmark::State& state)
	{
		// The bytes are copied into the buffer before the loop, so only the making of the font
		// from them is timed.
		auto buffer = std::make_shared<TTFDataBufferImpl>(FontBytes());
		for (auto _ : state)
		{
			TrueTypeFont font(buffer, 0);
			benchmark::DoNotOptimize(font.GetGlyphCount());
		}
		qebench::Work(state, "fonts", double(state.iterations()));
	}
	BENCHMARK(OpenDejaVuSans);

	void AsciiGlyphs16(benchmark::State& state)
	{
		TrueTypeFont font(std::make_shared<TTFDataBufferImpl>(FontBytes()), 0);
		std::vector<uint32_t> glyphs;
		// The 95 printable characters from the space to the tilde. Their glyph indices are looked
		// up here, outside the timing.
		for (uint32_t c = 0x20; c < 0x7f; c++)
			glyphs.push_back(font.GetGlyphIndex(c));
		for (auto _ : state)
		{
			for (uint32_t glyph : glyphs)
			{
				TrueTypeGlyph image = font.LoadGlyph(glyph, 16.0);
				benchmark::DoNotOptimize(image.coverage.data());
			}
		}
		state.SetItemsProcessed(state.iterations() * glyphs.size());
	}
	BENCHMARK(AsciiGlyphs16);

	void AsciiGlyphs16FreeType(benchmark::State& state)
	{
		FT_Library library = nullptr;
		FT_Face face = nullptr;
		// The face is tried only if the library could be started.
		if (FT_Init_FreeType(&library) != 0 || FT_New_Memory_Face(library, FontBytes().data(), (FT_Long)FontBytes().size(), 0, &face) != 0)
		{
			qebench::Skip(state, "FreeType could not open the font");
			return;
		}
		// The size is in 64ths of a point: 16 points at 72 dpi are 16 pixels high, and at 216 dpi
		// 48 pixels wide. The width of 0 means the same as the height.
		FT_Set_Char_Size(face, 0, 16 * 64, 216, 72);
		std::vector<uint32_t> glyphs;
		for (uint32_t c = 0x20; c < 0x7f; c++)
			glyphs.push_back(FT_Get_Char_Index(face, c));
		for (auto _ : state)
		{
			for (uint32_t glyph : glyphs)
			{
				// Each load overwrites the face's one glyph slot, so the bitmap is valid only
				// until the next load.
				FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
				benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
			}
		}
		state.SetItemsProcessed(state.iterations() * glyphs.size());
		FT_Done_Face(face);
		FT_Done_FreeType(library);
	}
	BENCHMARK(AsciiGlyphs16FreeType);

	class BenchFontLoader : public ResourceLoader
	{
	public:
		// Any font name gets the same bytes, so the "sans" asked for below is DejaVu Sans too.
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return { { FontBytes(), "" } }; }
		std::vector<uint8_t> ReadAllBytes(const std::string&) override { return {}; }
	};

	class Screen : public CanvasTarget
	{
	public:
		int GetPixelWidth() const override { return 1920; }
		int GetPixelHeight() const override { return 1080; }
		double GetDpiScale() const override { return 1.0; }
		void PresentBitmap(int, int, const uint32_t*) override {}
	};

	void DrawCachedGlyphs(benchmark::State& state)
	{
		// The loader and the font source are set up before Font::Create, so that the font asked
		// for there can come from them.
		ResourceLoader::Set(std::make_unique<BenchFontLoader>());
		InstallTrueTypeFontSource();
		Screen screen;
		auto canvas = BitmapCanvas::Create();
		canvas->Attach(&screen);
		canvas->Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));

		// 100 lines of 100 characters; every glyph is cached before timing.
		auto font = Font::Create("sans", 13.0);
		std::string line;
		// As 7 and 94 share no factor, the first 94 steps give each character from 0x21 to 0x7e
		// once, and the last six repeat the first six. Drawing this one line thus touches every
		// glyph the timed loop uses.
		for (int i = 0; i < 100; i++)
			line.push_back((char)(0x21 + (i * 7) % 94));
		const Colorf black(0.0f, 0.0f, 0.0f, 1.0f);
		canvas->DrawText(font, Point(0.0, 20.0), line, black);

		for (auto _ : state)
		{
			for (int y = 0; y < 100; y++)
				canvas->DrawText(font, Point(8.0, 16.0 + y * 10.5), line, black);
		}
		state.SetItemsProcessed(state.iterations() * 100 * line.size());
		// The canvas lets go of the local screen, and the global font source and loader are
		// cleared so that they don't reach a later benchmark.
		canvas->Detach();
		CanvasFontSource::Set(nullptr);
		ResourceLoader::Set(nullptr);
	}
	BENCHMARK(DrawCachedGlyphs);
}
