// The extension windows' drawing pass and tick over the stand-in window
// classes laid out in memory: DrawRootWindow over 200 windows whose
// DrawWindow events make 300 DrawText calls of 30 to 60 characters in a font
// made in memory, into the recording device (target: 1 ms a frame, and no
// allocation a frame once the text layout and the device's log have grown
// in a first frame), and the tick of 2,000 windows each holding a looping
// timer (target 1 ms); the text windows: the preferred size of a text window
// holding 2,000 bytes (target 100 us), InsertText into a 10,000-byte edit
// text (target 20 us), and a 500-line text log ticked and drawn into the
// recording device (target 1.5 ms); the list window: 5,000 rows of three
// fields drawn into the recording device through the clip rectangle of the
// view around them (target 5 ms), the auto-expanded columns of those rows
// measured (target 10 ms), and 10,000 AddRow calls (target 10 ms).
//
// Every case builds its own windows under a root of its own, whatever ran
// before it, reports how much work it did, and fails the program when that
// is not what it built (timings never fail it).

#include "benchcheck.h"
#include "deusex/deusexinstall.h"
#include "deusex/graphicscontext.h"
#include "deusex/windowdrawingpass.h"
#include "deusex/windowhost.h"
#include "deusex/windows.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "vm/vminstall.h"

#include "allocationcount.h"
#include "deusexclassesinmemory.h"
#include "eventhandlers.h"
#include "gamelaunch.h"
#include "recordingrenderdevice.h"
#include "scratch.h"

#include "benchfont.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using benchfont::MakeBenchFont;

	using qebench::Fail;

	struct Hosts : RenderHost, WindowHost
	{
		RenderSubsystem* Renderer() override { return renderer; }
		int32_t ViewportWidth() override { return 1600; }
		int32_t ViewportHeight() override { return 1200; }
		UObject* RootWindow() override { return root; }
		UProperty* FloatRefProperty() override { return nullptr; }
		UObject* GraphicsContext() override { return gc; }

		RenderSubsystem* renderer = nullptr;
		UObject* root = nullptr;
		UObject* gc = nullptr;
	};

	// A Deus Ex manager over an empty folder, the classes in memory, the
	// graphics context, the devices and the font: made once for the program.
	// The windows are each case's own (NewRoot).
	struct Windows
	{
		Windows()
		{
			InstallVmSubsystem();
			InstallLevelScriptRuntime();
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
			InstallNativeClasses();
			enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(folder.Path());
			manager = std::move(deusEx.Manager);
			classes = std::move(deusEx.Classes);
			transient = manager->GetPackage(NameString("Transient"));
			gc = UObject::Cast<UGC>(transient->NewObject(NameString("gc"), classes.at("GC"), ObjectFlags(0x4000), true));
			renderer = std::make_unique<RenderSubsystem>(&device);
			nullRenderer = std::make_unique<RenderSubsystem>(&nullDevice);
			hosts.renderer = renderer.get();
			hosts.gc = gc;
			RenderHost::Install(&hosts);
			InstallWindowHost(&hosts);
			font = MakeBenchFont();
		}

		static Windows& Get()
		{
			static Windows windows;
			return windows;
		}

		// A new root window, the Engine's from now on, drawing into the
		// recording device, and the graphics context as the drawing pass
		// hands it to the root, whatever the case before left in it.
		URootWindow* NewRoot()
		{
			auto* root = UObject::Cast<URootWindow>(transient->NewObject(NameString("Root"), classes.at("RootWindow"), ObjectFlags(0), true));
			root->bIsVisible() = true;
			root->bIsSensitive() = true;
			hosts.root = root;
			hosts.renderer = renderer.get();
			device.Clear();
			ResetGCForWindow(gc, root, 0.0f, 0.0f);
			gc->SetClipRect({ 0.0f, 0.0f, 1600.0f, 1200.0f });
			return root;
		}

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		Package* transient = nullptr;
		UGC* gc = nullptr;
		qetest::RecordingRenderDevice device;
		std::unique_ptr<RenderSubsystem> renderer;
		// The device that draws nothing and keeps nothing, to tell the pass's
		// own cost from the recording's.
		qetest::NullRenderDevice nullDevice;
		std::unique_ptr<RenderSubsystem> nullRenderer;
		Hosts hosts;
		UFont* font = nullptr;
	};

	// Texts of 30 to 60 characters, words of letters between spaces.
	std::vector<std::string> BenchTexts()
	{
		std::vector<std::string> texts;
		for (int i = 0; i < 16; i++)
		{
			std::string text;
			const size_t length = 30 + size_t(i) * 2;
			for (size_t c = 0; text.size() < length; c++)
				text += (c % 7 == 6) ? ' ' : char('a' + (c + size_t(i)) % 26);
			texts.push_back(text);
		}
		return texts;
	}

	// Argument 1: into the recording device; 0: into the device that keeps
	// nothing.
	void BM_DrawRootWindow(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		URootWindow* root = w.NewRoot();
		const bool recording = state.range(0) != 0;
		RenderSubsystem* renderer = recording ? w.renderer.get() : w.nullRenderer.get();
		w.hosts.renderer = renderer;
		// 10 panels of 19 items: 200 windows under the root, 300 texts a frame.
		for (int p = 0; p < 10; p++)
		{
			UWindow* panel = root->NewChild(w.classes.at("Window"));
			panel->AlignOffsetX = float(p % 2) * 400.0f;
			panel->AlignOffsetY = float(p / 2) * 110.0f;
			panel->Width() = 390.0f;
			panel->Height() = 100.0f;
			panel->normalFont() = w.font;
			for (int i = 0; i < 19; i++)
			{
				UWindow* item = panel->NewChild(w.classes.at("Window"));
				item->AlignOffsetX = 0.0f;
				item->AlignOffsetY = float(i) * 5.0f;
				item->Width() = 390.0f;
				item->Height() = 14.0f;
				item->normalFont() = w.font;
			}
		}
		const std::vector<std::string> texts = BenchTexts();
		size_t drawn = 0;
		size_t windows = 0;
		size_t item = 0;
		// No log: the handler itself makes no allocation.
		enginetest::RecordingHandler draw(w.classes.at("Window"), "DrawWindow", enginetest::NewEventSignature("DrawWindow", { { "gc", "ObjectProperty" } }), nullptr,
			[&](UObject* object, ExpressionValue*) {
				UWindow* window = static_cast<UWindow*>(object);
				if (window == root)
					return;
				windows++;
				if (window->parentOwner() == root)
					return;
				// 110 items draw two texts, the other 80 one.
				const int count = item++ < 110 ? 2 : 1;
				for (int t = 0; t < count; t++)
				{
					w.gc->DrawText(0.0f, float(t) * 7.0f, 390.0f, 14.0f, texts[drawn % texts.size()]);
					drawn++;
				}
			});
		auto frame = [&] {
			drawn = 0;
			windows = 0;
			item = 0;
			w.device.Clear();
			DrawRootWindow(*renderer);
		};
		// The first frame grows the text layout's buffers and the device's
		// log, the second the log the device fills while it keeps the first.
		frame();
		frame();
		uint64_t allocations = 0;
		for (auto _ : state)
		{
			const uint64_t before = AllocationCount();
			frame();
			allocations = std::max(allocations, AllocationCount() - before);
		}
		const size_t recorded = w.device.Log.size();
		state.counters["windows"] = double(windows);
		state.counters["texts"] = double(drawn);
		state.counters["recorded_calls"] = double(recorded);
		state.counters["allocations"] = double(allocations);
		if (windows != 200 || drawn != 300)
			Fail(state, "drew " + std::to_string(windows) + " windows and " + std::to_string(drawn) + " texts, not 200 and 300");
		else if (recording && recorded < 300)
			Fail(state, "the recording device holds " + std::to_string(recorded) + " calls for 300 texts");
		else if (!recording && recorded != 0)
			Fail(state, "the recording device was drawn into");
		else if (allocations != 0)
			Fail(state, "a frame made " + std::to_string(allocations) + " allocations");
	}
	BENCHMARK(BM_DrawRootWindow)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

	void BM_Tick(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		UWindow* top = w.NewRoot()->NewChild(w.classes.at("Window"), false);
		for (int i = 0; i < 40; i++)
		{
			UWindow* row = top->NewChild(w.classes.at("Window"));
			row->AddTimer(1.0f + float(i) * 0.01f, true, i, NameString("Ping"));
			for (int j = 0; j < 49; j++)
			{
				UWindow* cell = row->NewChild(w.classes.at("Window"));
				cell->AddTimer(0.5f + float(j) * 0.01f, true, j, NameString("Ping"));
			}
		}
		for (auto _ : state)
			top->Tick(1.0f / 60.0f);
		// What the tick walked: the windows under top and their timers.
		size_t windows = 0;
		size_t timers = 0;
		std::vector<UWindow*> open{ top };
		while (!open.empty())
		{
			UWindow* window = open.back();
			open.pop_back();
			windows++;
			timers += window->Timers.size();
			for (UWindow* child = UObject::TryCast<UWindow>(window->firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
				open.push_back(child);
		}
		state.counters["windows"] = double(windows);
		state.counters["timers"] = double(timers);
		if (windows != 2001 || timers != 2000)
			Fail(state, "ticked " + std::to_string(windows) + " windows holding " + std::to_string(timers) + " timers, not 2001 and 2000");
	}
	BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

	// Words of letters between spaces, to the byte count.
	std::string BenchWords(size_t bytes)
	{
		std::string text;
		for (size_t i = 0; text.size() < bytes; i++)
			text += (i % 7 == 6) ? ' ' : char('a' + i % 26);
		text.resize(bytes);
		return text;
	}

	void BM_TextWindowPreferredSize(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		auto* text = UObject::Cast<UTextWindow>(w.NewRoot()->NewChild(w.classes.at("TextWindow"), false));
		text->SetFonts(w.font, w.font);
		text->Text() = BenchWords(2000);
		float height = 0.0f;
		for (auto _ : state)
		{
			float width = 400.0f;
			height = 0.0f;
			text->ParentRequestedPreferredSize(true, &width, false, &height);
			benchmark::DoNotOptimize(height);
		}
		state.counters["bytes"] = double(text->Text().size());
		state.counters["height"] = double(height);
		// 2,000 bytes in 400 units of 10-unit letters take dozens of lines.
		if (height < 12.0f * 20.0f)
			Fail(state, "the text measured " + std::to_string(height) + " high");
	}
	BENCHMARK(BM_TextWindowPreferredSize)->Unit(benchmark::kMicrosecond);

	void BM_EditInsertText(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		auto* edit = UObject::Cast<UEditWindow>(w.NewRoot()->NewChild(w.classes.at("EditWindow"), false));
		const std::string start = BenchWords(10000);
		const std::optional<std::string> typed(std::string("x"));
		for (auto _ : state)
		{
			state.PauseTiming();
			edit->Text() = start;
			edit->insertPos() = 5000;
			edit->selectStart() = 5000;
			edit->selectEnd() = 5000;
			state.ResumeTiming();
			edit->InsertText(typed);
		}
		const std::string& text = edit->Text();
		state.counters["bytes"] = double(text.size());
		if (text.size() != 10001 || text[5000] != 'x')
			Fail(state, "the edit text holds " + std::to_string(text.size()) + " bytes without the typed one in the middle");
	}
	BENCHMARK(BM_EditInsertText)->Unit(benchmark::kMicrosecond);

	void BM_TextLogTickAndDraw(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		auto* log = UObject::Cast<UTextLogWindow>(w.NewRoot()->NewChild(w.classes.at("TextLogWindow"), false));
		log->SetFonts(w.font, w.font);
		log->Width() = 400.0f;
		log->Height() = 300.0f;
		log->SetTextTimeout(1.0e9f);
		for (int i = 0; i < 500; i++)
			log->AddLog(BenchWords(size_t(30 + i % 30)), Color(255, 255, 255, 255));
		ResetGCForWindow(w.gc, log, 0.0f, 0.0f);
		w.gc->SetFonts(w.font, w.font);
		w.gc->SetClipRect({ 0.0f, 0.0f, 400.0f, 300.0f });
		for (auto _ : state)
		{
			w.device.Clear();
			log->Tick(1.0f / 60.0f);
			log->DrawWindow(w.gc);
		}
		const size_t recorded = w.device.Log.size();
		state.counters["lines"] = double(log->Lines.Count);
		state.counters["recorded_calls"] = double(recorded);
		if (log->Lines.Count != 500 || recorded == 0)
			Fail(state, "the log holds " + std::to_string(log->Lines.Count) + " lines and drew " + std::to_string(recorded) + " calls");
	}
	BENCHMARK(BM_TextLogTickAndDraw)->Unit(benchmark::kMicrosecond);

	// A list of 5,000 rows of three fields, the second of them numbers, in
	// columns wide enough for them, under a new root.
	UListWindow* BenchList()
	{
		Windows& w = Windows::Get();
		auto* list = UObject::Cast<UListWindow>(w.NewRoot()->NewChild(w.classes.at("ListWindow"), false));
		list->SetNormalFont(w.font);
		list->Width() = 400.0f;
		list->colMargin() = 3.0f;
		list->SetNumColumns(3);
		for (int32_t c = 0; c < 3; c++)
			list->SetColumnWidth(c, 130.0f);
		for (int i = 0; i < 5000; i++)
			list->AddRow(BenchWords(size_t(8 + i % 12)) + ";" + std::to_string(i * 37) + ";" + BenchWords(size_t(10 + i % 20)), std::nullopt);
		list->focusLine() = 3;
		list->Rows[5].bSelected = true;
		return list;
	}

	void BM_ListDraw(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		UListWindow* list = BenchList();
		list->bAutoExpandColumns() = false;
		w.gc->SetClipRect({ 0.0f, 0.0f, 400.0f, 300.0f });
		for (auto _ : state)
		{
			w.device.Clear();
			// The context as the drawing pass hands it to the window.
			ResetGCForWindow(w.gc, list, 0.0f, 0.0f);
			list->DrawWindow(w.gc);
		}
		const size_t recorded = w.device.Log.size();
		state.counters["rows"] = double(list->Rows.size());
		state.counters["recorded_calls"] = double(recorded);
		if (list->Rows.size() != 5000 || recorded == 0)
			Fail(state, "the list holds " + std::to_string(list->Rows.size()) + " rows and drew " + std::to_string(recorded) + " calls");
	}
	BENCHMARK(BM_ListDraw)->Unit(benchmark::kMicrosecond);

	void BM_ListMeasureColumns(benchmark::State& state)
	{
		UListWindow* list = BenchList();
		for (auto _ : state)
		{
			list->ColumnsNeedSizing = true;
			list->MeasureColumns();
		}
		state.counters["rows"] = double(list->Rows.size());
		state.counters["widest"] = double(list->Columns[2].width);
		// The third fields are up to 29 letters and spaces of 5 and 10 units.
		if (list->Rows.size() != 5000 || list->Columns[2].width < 200.0f)
			Fail(state, "the widest third field measured " + std::to_string(list->Columns[2].width));
	}
	BENCHMARK(BM_ListMeasureColumns)->Unit(benchmark::kMicrosecond);

	void BM_ListAddRow(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		auto* list = UObject::Cast<UListWindow>(w.NewRoot()->NewChild(w.classes.at("ListWindow"), false));
		const std::string row = "Name of the row;12345;" + BenchWords(20);
		for (auto _ : state)
		{
			state.PauseTiming();
			list->DeleteAllRows();
			state.ResumeTiming();
			for (int i = 0; i < 10000; i++)
				benchmark::DoNotOptimize(list->AddRow(row, i));
		}
		state.counters["rows"] = double(list->Rows.size());
		if (list->Rows.size() != 10000)
			Fail(state, "the list holds " + std::to_string(list->Rows.size()) + " rows, not 10000");
	}
	BENCHMARK(BM_ListAddRow)->Unit(benchmark::kMicrosecond);
}
