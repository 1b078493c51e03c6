// The extension windows' drawing pass and tick over the stand-in window
// classes laid out in memory: DrawRootWindow over 200 windows whose
// DrawWindow events make 300 DrawText calls of 30 to 60 characters in a font
// made in memory, into the recording device (target: 1 ms a frame; the
// allocations a frame are counted: the device's log makes them, the layout
// of the texts none once its buffers have grown), and the tick of 2,000
// windows each holding a looping timer (target 1 ms); the text windows: the
// preferred size of a text window holding 2,000 bytes (target 100 us),
// InsertText into a 10,000-byte edit text (target 20 us), and a 500-line
// text log ticked and drawn into the recording device (target 1.5 ms); the
// list window: 5,000 rows of three fields drawn into the recording device
// through the clip rectangle of the view around them (target 5 ms), the
// auto-expanded columns of those rows measured (target 10 ms), and 10,000
// AddRow calls (target 10 ms).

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

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using benchfont::MakeBenchFont;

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

	// A Deus Ex manager over an empty folder, the classes in memory, a root
	// and the graphics context: made once for the program.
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
			Package* transient = manager->GetPackage(NameString("Transient"));
			root = UObject::Cast<URootWindow>(transient->NewObject(NameString("Root"), classes.at("RootWindow"), ObjectFlags(0), true));
			root->bIsVisible() = true;
			root->bIsSensitive() = true;
			gc = UObject::Cast<UGC>(transient->NewObject(NameString("gc"), classes.at("GC"), ObjectFlags(0x4000), true));
			renderer = std::make_unique<RenderSubsystem>(&device);
			nullRenderer = std::make_unique<RenderSubsystem>(&nullDevice);
			hosts.renderer = renderer.get();
			hosts.root = root;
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

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		URootWindow* root = nullptr;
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
		RenderSubsystem* renderer = state.range(0) ? w.renderer.get() : w.nullRenderer.get();
		w.hosts.renderer = renderer;
		// 10 panels of 19 items: 200 windows with the root, 300 texts a frame.
		if (!w.root->firstChild())
		{
			for (int p = 0; p < 10; p++)
			{
				UWindow* panels = w.root->NewChild(w.classes.at("Window"));
				panels->AlignOffsetX = float(p % 2) * 400.0f;
				panels->AlignOffsetY = float(p / 2) * 110.0f;
				panels->Width() = 390.0f;
				panels->Height() = 100.0f;
				panels->normalFont() = w.font;
				for (int i = 0; i < 19; i++)
				{
					UWindow* item = panels->NewChild(w.classes.at("Window"));
					item->AlignOffsetX = 0.0f;
					item->AlignOffsetY = float(i) * 5.0f;
					item->Width() = 390.0f;
					item->Height() = 14.0f;
					item->normalFont() = w.font;
				}
			}
		}
		const std::vector<std::string> texts = BenchTexts();
		size_t drawn = 0;
		size_t item = 0;
		auto log = std::make_shared<enginetest::EventLog>();
		log->reserve(1024);
		enginetest::RecordingHandler draw(w.classes.at("Window"), "DrawWindow", enginetest::NewEventSignature("DrawWindow", { { "gc", "ObjectProperty" } }), log,
			[&](UObject* object, ExpressionValue*) {
				UWindow* window = static_cast<UWindow*>(object);
				if (window->parentOwner() == w.root || window == w.root)
					return;
				// 110 items draw two texts, the other 80 one.
				const int count = item++ < 110 ? 2 : 1;
				for (int t = 0; t < count; t++)
				{
					w.gc->DrawText(0.0f, float(t) * 7.0f, 390.0f, 14.0f, texts[drawn % texts.size()]);
					drawn++;
				}
			});
		w.device.Log.reserve(20000);
		uint64_t allocations = 0;
		size_t tiles = 0;
		for (auto _ : state)
		{
			drawn = 0;
			item = 0;
			log->clear();
			w.device.Log.clear();
			const uint64_t before = AllocationCount();
			DrawRootWindow(*renderer);
			allocations = AllocationCount() - before;
			tiles = w.device.Log.size();
		}
		state.counters["texts"] = double(drawn);
		state.counters["recorded_calls"] = double(tiles);
		state.counters["allocations"] = double(allocations);
	}
	BENCHMARK(BM_DrawRootWindow)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

	void BM_Tick(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		static UWindow* top = nullptr;
		if (!top)
		{
			top = w.root->NewChild(w.classes.at("Window"), false);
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
		}
		for (auto _ : state)
			top->Tick(1.0f / 60.0f);
		state.counters["windows"] = 2001;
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
		static UTextWindow* text = nullptr;
		if (!text)
		{
			text = UObject::Cast<UTextWindow>(w.root->NewChild(w.classes.at("TextWindow"), false));
			text->SetFonts(w.font, w.font);
			text->Text() = BenchWords(2000);
		}
		for (auto _ : state)
		{
			float width = 400.0f;
			float height = 0.0f;
			text->ParentRequestedPreferredSize(true, &width, false, &height);
			benchmark::DoNotOptimize(height);
		}
	}
	BENCHMARK(BM_TextWindowPreferredSize)->Unit(benchmark::kMicrosecond);

	void BM_EditInsertText(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		static UEditWindow* edit = nullptr;
		if (!edit)
			edit = UObject::Cast<UEditWindow>(w.root->NewChild(w.classes.at("EditWindow"), false));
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
	}
	BENCHMARK(BM_EditInsertText)->Unit(benchmark::kMicrosecond);

	void BM_TextLogTickAndDraw(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		static UTextLogWindow* log = nullptr;
		if (!log)
		{
			log = UObject::Cast<UTextLogWindow>(w.root->NewChild(w.classes.at("TextLogWindow"), false));
			log->SetFonts(w.font, w.font);
			log->Width() = 400.0f;
			log->Height() = 300.0f;
			log->SetTextTimeout(1.0e9f);
			for (int i = 0; i < 500; i++)
				log->AddLog(BenchWords(size_t(30 + i % 30)), Color(255, 255, 255, 255));
		}
		w.gc->SetFonts(w.font, w.font);
		w.gc->SetClipRect({ 0.0f, 0.0f, 400.0f, 300.0f });
		for (auto _ : state)
		{
			w.device.Log.clear();
			log->Tick(1.0f / 60.0f);
			log->DrawWindow(w.gc);
		}
		state.counters["lines"] = double(log->Lines.Count);
	}
	BENCHMARK(BM_TextLogTickAndDraw)->Unit(benchmark::kMicrosecond);

	// A list of 5,000 rows of three fields, the second of them numbers, in
	// columns wide enough for them.
	UListWindow* BenchList()
	{
		Windows& w = Windows::Get();
		static UListWindow* list = nullptr;
		if (!list)
		{
			list = UObject::Cast<UListWindow>(w.root->NewChild(w.classes.at("ListWindow"), false));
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
		}
		return list;
	}

	void BM_ListDraw(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		UListWindow* list = BenchList();
		list->bAutoExpandColumns() = false;
		w.hosts.renderer = w.renderer.get();
		w.gc->SetClipRect({ 0.0f, 0.0f, 400.0f, 300.0f });
		size_t recorded = 0;
		for (auto _ : state)
		{
			w.device.Log.clear();
			// The context as the drawing pass hands it to the window.
			ResetGCForWindow(w.gc, list, 0.0f, 0.0f);
			list->DrawWindow(w.gc);
			recorded = w.device.Log.size();
		}
		state.counters["rows"] = double(list->Rows.size());
		state.counters["recorded_calls"] = double(recorded);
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
	}
	BENCHMARK(BM_ListMeasureColumns)->Unit(benchmark::kMicrosecond);

	void BM_ListAddRow(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		static UListWindow* list = nullptr;
		if (!list)
			list = UObject::Cast<UListWindow>(w.root->NewChild(w.classes.at("ListWindow"), false));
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
	}
	BENCHMARK(BM_ListAddRow)->Unit(benchmark::kMicrosecond);
}
