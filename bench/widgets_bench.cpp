// The widget tree's hot paths on the in-memory display backend: repainting a
// 200-widget tree into a 1280 x 720 software canvas, and routing a mouse
// move to one of 1,000 children by hit test.

#include "widgets/core/layout.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
	const char* BenchTheme =
		"widget:root { window-background: #dcdcdc; }"
		"panel { noncontent-left: 4; noncontent-top: 4; noncontent-right: 4; noncontent-bottom: 4;"
		" background-color: #ffffff; border-left-color: #808080; border-top-color: #808080;"
		" border-right-color: #404040; border-bottom-color: #404040; }"
		"swatch { background-color: #c0c0c0; border-bottom-color: #303030; }"
		"swatch:hover { background-color: #2f6fd0; }";

	struct Scene
	{
		Scene()
		{
			auto backend = std::make_unique<widgettest::MemoryBackend>();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>(BenchTheme, "light"));
			Top = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Top->SetStyleClass("panel");
			Top->SetFrameGeometry(0, 0, 1280, 720);
		}
		~Scene()
		{
			Top.reset();
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}
		std::unique_ptr<Widget> Top;
	};
}

// 20 rows of panels, each holding 9 swatches: 1 + 20 + 180 = 201 widgets.
static void BM_RepaintTwoHundredWidgets(benchmark::State& state)
{
	Scene scene;
	auto* column = new VBoxLayout();
	column->SetSpacing(2);
	for (int row = 0; row < 20; row++)
	{
		Widget* panel = new Widget();
		panel->SetStyleClass("panel");
		panel->SetStretching(true);
		auto* line = new HBoxLayout();
		line->SetSpacing(2);
		for (int i = 0; i < 9; i++)
		{
			Widget* swatch = new Widget();
			swatch->SetStyleClass("swatch");
			swatch->SetStyleState(i % 3 == 0 ? "hover" : "");
			swatch->SetStretching(true);
			line->AddWidget(swatch);
		}
		panel->SetLayout(line);
		column->AddWidget(panel);
	}
	scene.Top->SetLayout(column);

	for (auto _ : state)
		scene.Top->OnWindowPaint();
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepaintTwoHundredWidgets)->Unit(benchmark::kMicrosecond);

// 1,000 children in a 40 x 25 grid of 32 x 28 cells; the mouse visits cells
// all over the grid, so the hover moves on every step.
static void BM_HitTestAmongThousandChildren(benchmark::State& state)
{
	Scene scene;
	for (int i = 0; i < 1000; i++)
	{
		Widget* child = new Widget(scene.Top.get());
		child->SetStyleClass("swatch");
		child->SetFrameGeometry((i % 40) * 32, (i / 40) * 28, 30, 26);
	}

	int step = 0;
	for (auto _ : state)
	{
		int cell = (step * 397) % 1000;
		step++;
		scene.Top->OnWindowMouseMove(Point((cell % 40) * 32 + 10, (cell / 40) * 28 + 10));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HitTestAmongThousandChildren);
