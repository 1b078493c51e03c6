// ctest-labels: display
// Timers on the real message loop: one-shot and repeating timers, restarts,
// stops and deletions from inside callbacks, owners that go with running
// timers, and a backend that refuses a timer. The backend is the SDL2 one,
// wrapped to count the timers it holds.

#include "widgets/core/displaywindow.h"
#include "widgets/core/timer.h"
#include "widgets/core/widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

// Last: Xlib's macros would clash with the headers above, and its Font type
// with the toolkit's.
#define Font XlibFont
#include <X11/Xlib.h>
#undef Font

namespace
{
	// Passes everything to the SDL2 backend and keeps the ids of the timers
	// that are running there.
	class CountingBackend : public DisplayBackend
	{
	public:
		CountingBackend() : Inner(DisplayBackend::CreateFromEnvironment()) {}

		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType type, DisplayWindow* owner, RenderAPI api) override { return Inner->Create(host, type, owner, api); }
		void ProcessEvents() override { Inner->ProcessEvents(); }
		void RunLoop() override { Inner->RunLoop(); }
		void ExitLoop() override { Inner->ExitLoop(); }
		void* StartTimer(int timeout, std::function<void()> onTimer) override
		{
			if (Refuse)
				throw std::runtime_error("Could not create timer");
			void* id = Inner->StartTimer(timeout, std::move(onTimer));
			Running.insert(id);
			Started++;
			return id;
		}
		void StopTimer(void* id) override
		{
			Running.erase(id);
			Inner->StopTimer(id);
		}
		Size GetScreenSize() override { return Inner->GetScreenSize(); }
		Rect GetUsableArea(std::optional<Point> point) override { return Inner->GetUsableArea(point); }
		std::unique_ptr<OpenFileDialog> CreateOpenFileDialog(DisplayWindow* owner) override { return Inner->CreateOpenFileDialog(owner); }
		std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow* owner) override { return Inner->CreateSaveFileDialog(owner); }
		std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow* owner) override { return Inner->CreateOpenFolderDialog(owner); }

		std::unique_ptr<DisplayBackend> Inner;
		std::set<void*> Running;
		int Started = 0;
		bool Refuse = false;
	};

	class TimerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// One connection for the whole run: an X server left without
			// clients resets itself, and refuses connections while it does.
			static Display* const display = XOpenDisplay(nullptr);
			ASSERT_NE(display, nullptr);
			auto backend = std::make_unique<CountingBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			// A hidden window keeps the loop running.
			Owner = new Widget(nullptr, WidgetType::Window);
		}
		void TearDown() override
		{
			delete Owner;
			DisplayBackend::Set(nullptr);
		}

		// Runs the loop until a callback ends it, at most the given time.
		// False when the time ran out.
		bool RunLoopFor(int milliseconds)
		{
			bool timedOut = false;
			Timer guard(Owner);
			guard.FuncExpired = [&] {
				timedOut = true;
				DisplayWindow::ExitLoop();
			};
			guard.Start(milliseconds, false);
			DisplayWindow::RunLoop();
			return !timedOut;
		}

		// Ends the loop after a delay, from a timer of its own.
		void ExitAfter(int milliseconds)
		{
			auto* exit = new Timer(Owner);
			exit->FuncExpired = [] { DisplayWindow::ExitLoop(); };
			exit->Start(milliseconds, false);
		}

		CountingBackend* Backend = nullptr;
		Widget* Owner = nullptr;
	};

	TEST_F(TimerTest, OneShotFiresOnceOnTheLoopThreadAndIsIdleWhenCalled)
	{
		auto* timer = new Timer(Owner);
		int calls = 0;
		bool runningInCallback = true;
		std::thread::id callbackThread;
		timer->FuncExpired = [&] {
			calls++;
			runningInCallback = timer->IsRunning();
			callbackThread = std::this_thread::get_id();
		};
		timer->Start(20, false);
		EXPECT_TRUE(timer->IsRunning());
		ExitAfter(250);
		EXPECT_TRUE(RunLoopFor(5000));

		EXPECT_EQ(calls, 1);
		EXPECT_FALSE(runningInCallback);
		EXPECT_EQ(callbackThread, std::this_thread::get_id());
		EXPECT_FALSE(timer->IsRunning());
	}

	TEST_F(TimerTest, RepeatingTimerRunsUntilItsCallbackStopsIt)
	{
		auto* timer = new Timer(Owner);
		int calls = 0;
		timer->FuncExpired = [&] {
			EXPECT_TRUE(timer->IsRunning());
			if (++calls == 3)
			{
				timer->Stop();
				timer->Stop();
				ExitAfter(150);
			}
		};
		timer->Start(15, true);
		EXPECT_TRUE(RunLoopFor(5000));
		EXPECT_EQ(calls, 3);
		EXPECT_FALSE(timer->IsRunning());
	}

	TEST_F(TimerTest, RestartReplacesTheRunningBackendTimer)
	{
		auto* timer = new Timer(Owner);
		int calls = 0;
		timer->FuncExpired = [&] { calls++; };
		timer->Start(1000, true);
		void* first = *Backend->Running.begin();
		timer->Start(1000, true);
		timer->Start(30, false);
		EXPECT_EQ(Backend->Running.size(), 1u);
		EXPECT_EQ(Backend->Running.count(first), 0u);

		ExitAfter(300);
		EXPECT_TRUE(RunLoopFor(5000));
		EXPECT_EQ(calls, 1);
	}

	TEST_F(TimerTest, CallbackMayDeleteOrRestartItsOwnTimer)
	{
		// Under the sanitizers: nothing of a deleted timer is touched.
		auto* doomed = new Timer(Owner);
		int doomedCalls = 0;
		doomed->FuncExpired = [&, doomed] {
			doomedCalls++;
			delete doomed;
		};
		doomed->Start(10, true);

		auto* again = new Timer(Owner);
		int againCalls = 0;
		again->FuncExpired = [&] {
			if (++againCalls < 3)
				again->Start(10, false);
			else
				ExitAfter(100);
		};
		again->Start(10, false);

		EXPECT_TRUE(RunLoopFor(5000));
		EXPECT_EQ(doomedCalls, 1);
		EXPECT_EQ(againCalls, 3);
	}

	TEST_F(TimerTest, TimerWithoutCallbackRunsAndStops)
	{
		auto* timer = new Timer(Owner);
		timer->Start(10, false);
		ExitAfter(100);
		EXPECT_TRUE(RunLoopFor(5000));
		EXPECT_FALSE(timer->IsRunning());
	}

	TEST_F(TimerTest, DeletingTheOwnerStopsAndFreesItsTimers)
	{
		auto* child = new Widget(Owner);
		int calls = 0;
		Timer* timers[3];
		for (Timer*& t : timers)
		{
			t = new Timer(child);
			t->FuncExpired = [&] { calls++; };
			t->Start(10, true);
		}
		// One from the middle of the list and the head go first.
		delete timers[1];
		delete timers[2];
		EXPECT_EQ(Backend->Running.size(), 1u);
		delete child;
		EXPECT_TRUE(Backend->Running.empty());

		ExitAfter(100);
		EXPECT_TRUE(RunLoopFor(5000));
		EXPECT_EQ(calls, 0);
	}

	TEST_F(TimerTest, RefusedTimerLeavesTheTimerIdle)
	{
		auto* timer = new Timer(Owner);
		timer->Start(1000, true);
		Backend->Refuse = true;
		try
		{
			timer->Start(10, true);
			FAIL() << "no error";
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_STREQ(e.what(), "Could not create timer");
		}
		EXPECT_FALSE(timer->IsRunning());
		EXPECT_TRUE(Backend->Running.empty());
	}
}
