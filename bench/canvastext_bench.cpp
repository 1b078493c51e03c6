// The canvas text operation laying out and drawing a 2,000-character
// paragraph at a clip width of 300 units on the device that draws nothing,
// with a font made in memory (letters 10 units wide, the space 5). Target:
// 200 microseconds or less a paragraph.

#include "render/rendersubsystem.h"

#include "core/gc.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include "benchfont.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
	using benchfont::MakeBenchFont;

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
