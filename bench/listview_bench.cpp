// The list view with 10,000 rows of three cells in the project's theme:
// repainting its window through the window host's paint entry into the
// software canvas (at the top, in the middle, and while the wheel scrolls),
// and filling it.
#include "widgets/controls/listview.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"

#include "memorybackend.h"
#include "themefolder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	constexpr int RowCount = 10000;

	// An 800 x 600 window filled by one list view of RowCount rows.
	class ListWindow
	{
	public:
		ListWindow()
		{
			auto backend = std::make_unique<widgettest::MemoryBackend>();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();

			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 800, 600));
			List = new ListView(Window.get());
			List->SetFrameGeometry(Rect::xywh(0, 0, 800, 600));
			List->SetColumn(0, "Name", 300);
			List->SetColumn(1, "Folder", 300);
			List->SetColumn(2, "Version", 100);
			List->ShowHeader(true);
			Fill(List);
			// Glyphs are cached after the first frame.
			Window->OnWindowPaint();
		}
		~ListWindow()
		{
			Window.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		static void Fill(ListView* list)
		{
			for (int i = 0; i < RowCount; i++)
				list->AddItem({ "Game number " + std::to_string(i), "/home/player/games/game" + std::to_string(i), "469d" });
		}

		std::unique_ptr<Widget> Window;
		ListView* List = nullptr;
	};

	void BM_RepaintTop(benchmark::State& state)
	{
		ListWindow w;
		for (auto _ : state)
			w.Window->OnWindowPaint();
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_RepaintTop)->Unit(benchmark::kMicrosecond);

	void BM_RepaintMiddle(benchmark::State& state)
	{
		ListWindow w;
		w.List->SetSelectedItem(RowCount / 2, false);
		w.List->ScrollToItem(RowCount / 2);
		for (auto _ : state)
			w.Window->OnWindowPaint();
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_RepaintMiddle)->Unit(benchmark::kMicrosecond);

	// One wheel step and one repaint per iteration, back to the top at the end.
	void BM_WheelScrollRepaint(benchmark::State& state)
	{
		ListWindow w;
		Scrollbar* bar = w.List->GetScrollbar();
		for (auto _ : state)
		{
			if (bar->GetPosition() + 1 >= bar->GetMax())
				bar->SetPosition(0);
			w.Window->OnWindowMouseWheel(Point(100, 100), InputKey::MouseWheelDown);
			w.Window->OnWindowPaint();
		}
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_WheelScrollRepaint)->Unit(benchmark::kMicrosecond);

	void BM_Fill(benchmark::State& state)
	{
		ListWindow w;
		for (auto _ : state)
		{
			auto* list = new ListView(w.Window.get());
			list->SetFrameGeometry(Rect::xywh(0, 0, 800, 600));
			ListWindow::Fill(list);
			delete list;
		}
		state.SetItemsProcessed(state.iterations() * RowCount);
	}
	BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
}
