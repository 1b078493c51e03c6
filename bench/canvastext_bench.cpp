// The canvas text operation laying out and drawing a 2,000-character
// paragraph at a clip width of 300 units on the device that draws nothing,
// with a font made in memory (letters 10 units wide, the space 5). Target:
// 200 microseconds or less a paragraph.

#include "render/rendersubsystem.h"

#include "core/gc.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
	constexpr uint64_t DrawScaleAt = 0;
	constexpr uint64_t USizeAt = 4;
	constexpr uint64_t VSizeAt = 8;
	constexpr uint64_t PaletteAt = 16;
	constexpr uint64_t BlockSize = 24;

	template<typename T>
	T* NewBenchObject(const char* name)
	{
		T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		object->PropertyData.Data = std::calloc(1, BlockSize);
		object->PropertyData.Size = BlockSize;
		return object;
	}

	// A font of 128 characters on one 256 x 256 page.
	UFont* MakeBenchFont()
	{
		PropOffsets_Texture.DrawScale = { DrawScaleAt, 1 };
		PropOffsets_Bitmap.USize = { USizeAt, 1 };
		PropOffsets_Bitmap.VSize = { VSizeAt, 1 };
		PropOffsets_Bitmap.Palette = { PaletteAt, 1 };

		UTexture* page = NewBenchObject<UTexture>("BenchFontPage");
		page->USize() = 256;
		page->VSize() = 256;
		page->DrawScale() = 1.0f;
		page->Mipmaps.Resize(1);
		page->Mipmaps[0].Width = 256;
		page->Mipmaps[0].Height = 256;
		page->Mipmaps[0].Data.Resize(256 * 256);

		UFont* font = NewBenchObject<UFont>("BenchFont");
		font->Pages.Resize(1);
		font->Pages[0].Texture = page;
		for (int32_t code = 0; code < 128; code++)
		{
			const int32_t width = code == ' ' ? 5 : 10;
			font->Pages[0].Characters.Add(FontCharacter{ (code % 16) * 16, (code / 16) * 16, width, 12 });
		}
		return font;
	}

	std::string BenchParagraph()
	{
		const char* const words[] = { "Frag", "the", "tournament", "champion", "before", "the", "clock", "runs", "out;", "each", "ladder", "rung",
			"brings", "a", "harder", "team." };
		std::string text;
		for (size_t i = 0; text.size() < 2000; i++)
		{
			text += words[i % std::size(words)];
			text += ' ';
		}
		text.resize(2000);
		return text;
	}

	void DrawTextParagraph(benchmark::State& state)
	{
		UFont* font = MakeBenchFont();
		const std::string text = BenchParagraph();
		NullRenderDevice device;
		RenderSubsystem renderer(&device);
		renderer.UIScale = 2.0f;
		for (auto _ : state)
		{
			float curX = 0.0f, curY = 0.0f, curXL = 0.0f, curYL = 0.0f;
			vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
			renderer.DrawText(font, color, 10.0f, 10.0f, curX, curY, curXL, curYL, true, text, 0x802, false, 0.0f, 0.0f, 300.0f, false);
			benchmark::DoNotOptimize(curY);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	}
	BENCHMARK(DrawTextParagraph)->Unit(benchmark::kMicrosecond);
}
