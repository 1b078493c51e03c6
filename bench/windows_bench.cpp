// The extension window system over the stand-in window classes laid out in
// memory: the layout pass over a tree of 2,000 windows (target 2 ms), the
// search for the window under a point in it (target 50 us), and a key routed
// up a focus chain 20 windows deep whose every window records the events it
// is offered (target 50 us).

#include "deusex/deusexinstall.h"
#include "deusex/windows.h"
#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "vm/vminstall.h"

#include "deusexclassesinmemory.h"
#include "eventhandlers.h"
#include "gamelaunch.h"
#include "scratch.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct Screen : RenderHost
	{
		int32_t ViewportWidth() override { return 1920; }
		int32_t ViewportHeight() override { return 1080; }
		UObject* RootWindow() override { return root; }
		UObject* root = nullptr;
	};

	// A Deus Ex manager over an empty folder, the classes in memory and a
	// root: made once for the program.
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
			root = UObject::Cast<URootWindow>(manager->GetPackage(NameString("Transient"))->NewObject(NameString("Root"), classes.at("RootWindow"), ObjectFlags(0), true));
			root->bIsVisible() = true;
			root->bIsSensitive() = true;
			screen.root = root;
			RenderHost::Install(&screen);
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
		Screen screen;
	};

	// 40 children of 49 children each under a new modal window: 2,001
	// windows, laid out once.
	UModalWindow* BigTree(Windows& w)
	{
		static UModalWindow* top = nullptr;
		if (top)
			return top;
		top = UObject::Cast<UModalWindow>(w.root->NewChild(w.classes.at("ModalWindow")));
		top->SetWindowAlignments(3, 3);
		for (int i = 0; i < 40; i++)
		{
			UWindow* row = top->NewChild(w.classes.at("Window"));
			row->SetConfiguration(0, float(i) * 13.0f, 900.0f, 12.0f);
			for (int j = 0; j < 49; j++)
			{
				UWindow* cell = row->NewChild(w.classes.at("Window"));
				cell->SetConfiguration(float(j) * 18.0f, 0, 17.0f, 12.0f);
			}
		}
		w.root->ApplyAlignment();
		return top;
	}

	void BM_ApplyAlignment(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		BigTree(w);
		for (auto _ : state)
			w.root->ApplyAlignment();
		state.counters["windows"] = 2001;
	}
	BENCHMARK(BM_ApplyAlignment)->Unit(benchmark::kMicrosecond);

	void BM_FindWindow(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		BigTree(w);
		float x = 0.0f;
		float y = 0.0f;
		UWindow* found = nullptr;
		for (auto _ : state)
		{
			// The first cell of the first row (the modal window starts 120
			// units left of the root): the search goes topmost first, so
			// this is the longest way along the lists.
			found = w.root->FindWindow(-120.0f + 5.0f, 5.0f, x, y);
			benchmark::DoNotOptimize(found);
		}
		// 3 when the answer is a cell (cell, row, modal window, root).
		int depth = 0;
		for (UWindow* up = found; up && up->GetParent(); up = up->GetParent())
			depth++;
		state.counters["found_depth"] = depth;
		qebench::Work(state, "searches", double(state.iterations()));
	}
	BENCHMARK(BM_FindWindow)->Unit(benchmark::kMicrosecond);

	void BM_KeyUpAFocusChain(benchmark::State& state)
	{
		Windows& w = Windows::Get();
		BigTree(w);
		static UWindow* deepest = nullptr;
		if (!deepest)
		{
			deepest = w.root->NewChild(w.classes.at("ModalWindow"));
			for (int i = 0; i < 18; i++)
				deepest = deepest->NewChild(w.classes.at("Window"));
		}
		w.root->FocusWindow() = deepest;
		auto log = std::make_shared<enginetest::EventLog>();
		enginetest::RecordingHandler raw(w.classes.at("Window"), "RawKeyPressed",
			enginetest::NewEventSignature("RawKeyPressed", { { "Key", "ByteProperty" }, { "State", "ByteProperty" }, { "bRepeat", "BoolProperty" } }), log);
		enginetest::RecordingHandler virtualKey(w.classes.at("Window"), "VirtualKeyPressed",
			enginetest::NewEventSignature("VirtualKeyPressed", { { "Key", "ByteProperty" }, { "bRepeat", "BoolProperty" } }), log);
		size_t offered = 0;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(w.root->OnKeyDown('Q'));
			offered = log->size();
			log->clear();
		}
		state.counters["events"] = double(offered);
	}
	BENCHMARK(BM_KeyUpAFocusChain)->Unit(benchmark::kMicrosecond);
}
