// The fatal-error window's log view in the project's theme with real fonts,
// on the in-memory display backend: repainting it with 1,000 and with
// 100,000 log lines (at the end, where it opens, and in the middle), and
// filling it, again and in a new view, and the two fills side by side. A
// repaint should cost the same for both lengths: it walks only the rows that
// fit; a fill should cost the same per row.
#include "launcher/logviewer.h"

#include "widgets/controls/scrollbar.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"

#include "memorybackend.h"
#include "themefolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// The system's sans-serif font for every family, as the resource archive
	// serves one font for all.
	class OneFontLoader : public ResourceLoaderPosix
	{
	public:
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return ResourceLoaderPosix::LoadFont("system"); }
	};

	std::list<LogMessageLine> MakeLog(int count)
	{
		std::list<LogMessageLine> lines;
		for (int i = 0; i < count; i++)
			lines.push_back({ i * 0.016f, i % 3 ? "Engine.GameInfo.Tick" : "", "Log line number " + std::to_string(i) + " with some text after it" });
		return lines;
	}

	// A 1500 x 800 window filled by one log view.
	class LogWindow
	{
	public:
		explicit LogWindow(int count)
		{
			DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("dark"));
			ResourceLoader::Set(std::make_unique<OneFontLoader>());
			InstallTrueTypeFontSource();

			Lines = MakeLog(count);
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 1500, 800));
			Viewer = new LogViewer(Window.get());
			Viewer->SetFrameGeometry(Rect::xywh(0, 0, 1500, 745));
			Viewer->ShowLog("Something went wrong\nwhile the map loaded", Lines);
			// Glyphs are cached after the first frame.
			Window->OnWindowPaint();
		}
		~LogWindow()
		{
			Window.reset();
			CanvasFontSource::Set(nullptr);
			ResourceLoader::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		std::list<LogMessageLine> Lines;
		std::unique_ptr<Widget> Window;
		LogViewer* Viewer = nullptr;
	};

	void BM_RepaintAtEnd(benchmark::State& state)
	{
		LogWindow w((int)state.range(0));
		for (auto _ : state)
			w.Window->OnWindowPaint();
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_RepaintAtEnd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

	void BM_RepaintMiddle(benchmark::State& state)
	{
		LogWindow w((int)state.range(0));
		w.Viewer->GetScrollbar()->SetPosition(state.range(0) / 2);
		for (auto _ : state)
			w.Window->OnWindowPaint();
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_RepaintMiddle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// One Page Up and one repaint per iteration, back to the end at the top.
	void BM_PageUpRepaint(benchmark::State& state)
	{
		LogWindow w((int)state.range(0));
		for (auto _ : state)
		{
			if (w.Viewer->GetScrollbar()->GetPosition() < 20)
				w.Window->OnWindowKeyDown(InputKey::End);
			w.Window->OnWindowKeyDown(InputKey::PageUp);
			w.Window->OnWindowPaint();
		}
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_PageUpRepaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// Building the rows of the whole log.
	void BM_ShowLog(benchmark::State& state)
	{
		LogWindow w((int)state.range(0));
		for (auto _ : state)
			w.Viewer->ShowLog("Something went wrong", w.Lines);
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(BM_ShowLog)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

	// Building the rows of the whole log in a view that held none, as the
	// fatal-error window does: each row's memory is taken anew.
	void BM_ShowLogNewView(benchmark::State& state)
	{
		LogWindow w((int)state.range(0));
		for (auto _ : state)
		{
			auto* viewer = new LogViewer(w.Window.get());
			viewer->ShowLog("Something went wrong", w.Lines);
			state.PauseTiming();
			delete viewer;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(BM_ShowLogNewView)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

	double Median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		return values.empty() ? 0.0 : values[values.size() / 2];
	}

	// The fill of 100,000 rows against the fill of 1,000, side by side in one
	// run: each iteration refills the short log 100 times, then the long one
	// once. "ratio" is the median time of a long fill over that of a short one
	// (100 for a fill that is linear in the rows); measured this way, a load
	// that comes and goes on the machine touches both alike.
	void BM_ShowLogScaling(benchmark::State& state)
	{
		LogWindow w(100000);
		std::list<LogMessageLine> shortLog = MakeLog(1000);
		auto* shortView = new LogViewer(w.Window.get());
		shortView->ShowLog("Something went wrong", shortLog);
		std::vector<double> shortTimes, longTimes;
		using Clock = std::chrono::steady_clock;
		for (auto _ : state)
		{
			auto start = Clock::now();
			for (int i = 0; i < 100; i++)
				shortView->ShowLog("Something went wrong", shortLog);
			auto middle = Clock::now();
			w.Viewer->ShowLog("Something went wrong", w.Lines);
			auto end = Clock::now();
			shortTimes.push_back(std::chrono::duration<double, std::micro>(middle - start).count() / 100.0);
			longTimes.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
		}
		double shortFill = Median(shortTimes);
		double longFill = Median(longTimes);
		state.counters["short_us"] = shortFill;
		state.counters["long_us"] = longFill;
		state.counters["ratio"] = shortFill > 0.0 ? longFill / shortFill : 0.0;
	}
	BENCHMARK(BM_ShowLogScaling)->Unit(benchmark::kMillisecond);
}
