// The display backend without a display: its choice by the environment, the
// window types it refuses, why it finds no display to show windows on, and
// its loop and timers before any window exists.

#include "widgets/core/displaywindow.h"

#include "errorcapture.h"
#include "quiethost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// Sets or removes an environment variable for one scope.
	class ScopedEnv
	{
	public:
		ScopedEnv(const char* name, std::optional<std::string> value) : name(name)
		{
			if (const char* old = std::getenv(name))
				previous = old;
			if (value)
				setenv(name, value->c_str(), 1);
			else
				unsetenv(name);
		}
		~ScopedEnv()
		{
			if (previous)
				setenv(name, previous->c_str(), 1);
			else
				unsetenv(name);
		}

	private:
		const char* name;
		std::optional<std::string> previous;
	};

	// The text of the DisplayUnavailableError the action raises.
	std::string UnavailableErrorOf(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch (const DisplayUnavailableError& e)
		{
			return e.what();
		}
		catch (const std::exception& e)
		{
			return std::string("(another error) ") + e.what();
		}
		return "(no error)";
	}

	using NullHost = widgettest::QuietHost;

	// No display at all: SDL must not find one, whatever the machine has.
	class Headless : public ::testing::Test
	{
	protected:
		ScopedEnv display{ "DISPLAY", std::nullopt };
		ScopedEnv wayland{ "WAYLAND_DISPLAY", std::nullopt };
		ScopedEnv driver{ "SDL_VIDEODRIVER", std::string("x11") };
		ScopedEnv backendName{ "QUORVELWIDGETS_DISPLAY_BACKEND", std::nullopt };
		ScopedEnv scale{ "QUORVELWIDGETS_DPI_SCALE", std::nullopt };

		void TearDown() override
		{
			DisplayBackend::Set(nullptr);
		}
	};
}

TEST_F(Headless, BackendNamesChooseSDL2OrFailNamingTheValue)
{
	struct Case
	{
		std::optional<std::string> value;
		bool accepted;
	};
	const Case cases[] = {
		{ std::nullopt, true },
		{ "", true },
		{ "SDL2", true },
		{ "Win32", true },
		{ "Cocoa", true },
		{ "X11", true },
		{ "SDL3", true },
		{ "win32", false },
		{ "sdl2", false },
		{ "Wayland", false },
		{ " SDL2", false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "unset");
		ScopedEnv env("QUORVELWIDGETS_DISPLAY_BACKEND", c.value);
		if (c.accepted)
		{
			std::unique_ptr<DisplayBackend> backend = DisplayBackend::CreateFromEnvironment();
			ASSERT_TRUE(backend);
			EXPECT_TRUE(backend->IsSDL2());
			EXPECT_FALSE(backend->IsWin32());
		}
		else
		{
			std::string error = qetest::ErrorText([] { DisplayBackend::CreateFromEnvironment(); });
			EXPECT_NE(error.find("Unknown display backend \"" + *c.value + "\""), std::string::npos) << error;
		}
	}
}

TEST_F(Headless, ForcedScaleMustBeAPositiveNumber)
{
	for (const char* value : { "abc", "0", "-1.5", "1.5x", "nan", "inf" })
	{
		SCOPED_TRACE(value);
		ScopedEnv env("QUORVELWIDGETS_DPI_SCALE", std::string(value));
		EXPECT_EQ(qetest::ErrorText([] { DisplayBackend::CreateFromEnvironment(); }), std::string("QUORVELWIDGETS_DPI_SCALE is not a positive number: \"") + value + "\"");
	}
	ScopedEnv env("QUORVELWIDGETS_DPI_SCALE", std::string("1.25"));
	EXPECT_TRUE(DisplayBackend::CreateFromEnvironment());
}

TEST_F(Headless, SetReplacesAndDeletesTheInstalledBackend)
{
	EXPECT_EQ(DisplayBackend::Get(), nullptr);
	std::unique_ptr<DisplayBackend> first = DisplayBackend::CreateFromEnvironment();
	DisplayBackend* firstAddress = first.get();
	DisplayBackend::Set(std::move(first));
	EXPECT_EQ(DisplayBackend::Get(), firstAddress);
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	EXPECT_NE(DisplayBackend::Get(), nullptr);
	DisplayBackend::Set(nullptr);
	EXPECT_EQ(DisplayBackend::Get(), nullptr);
}

TEST_F(Headless, WindowCreationErrors)
{
	NullHost host;
	// Without a backend a window cannot be made; a child is refused first.
	EXPECT_EQ(qetest::ErrorText([&] { DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Bitmap); }), "No display backend installed");
	EXPECT_EQ(qetest::ErrorText([&] { DisplayWindow::Create(&host, WidgetType::Child, nullptr, RenderAPI::Bitmap); }), "WidgetType.Child not allowed for DisplayWindow");

	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	EXPECT_EQ(qetest::ErrorText([&] { DisplayWindow::Create(&host, WidgetType::Child, nullptr, RenderAPI::Bitmap); }), "WidgetType.Child not allowed for DisplayWindow");

	// The display is opened only now, and its absence is a clear error.
	std::string error = UnavailableErrorOf([&] { DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Bitmap); });
	EXPECT_EQ(error, "No display to show windows on: SDL_VIDEODRIVER=x11: x11 not available");
}

TEST_F(Headless, WithoutAWindowSystemEveryDisplayCallSaysWhy)
{
	// A display number no X server listens on.
	int free = 4711;
	while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free)))
		free++;
	const std::string display = ":" + std::to_string(free);

	struct Case
	{
		std::optional<std::string> display;
		std::optional<std::string> wayland;
		std::optional<std::string> driver;
		std::string error;
	};
	const Case cases[] = {
		{ std::nullopt, std::nullopt, std::nullopt, "neither DISPLAY nor WAYLAND_DISPLAY is set" },
		{ std::string(""), std::string(""), std::nullopt, "neither DISPLAY nor WAYLAND_DISPLAY is set" },
		{ display, std::nullopt, std::nullopt, "no display server answers (DISPLAY=" + display + ")" },
		{ std::nullopt, std::string("/nonexistent/wayland-0"), std::nullopt, "no display server answers (WAYLAND_DISPLAY=/nonexistent/wayland-0)" },
		{ display, std::string("/nonexistent/wayland-0"), std::nullopt, "no display server answers (DISPLAY=" + display + ", WAYLAND_DISPLAY=/nonexistent/wayland-0)" },
		// Drivers that draw nowhere a person looks are refused, even when
		// asked for by name.
		{ std::nullopt, std::nullopt, std::string("offscreen"), "the video driver \"offscreen\" shows nothing" },
		{ std::nullopt, std::nullopt, std::string("dummy"), "the video driver \"dummy\" shows nothing" },
		{ std::nullopt, std::nullopt, std::string("offscreen,dummy"), "the video driver \"offscreen,dummy\" shows nothing" },
		// Where the window system fails, SDL moves on down the list.
		{ display, std::nullopt, std::string("x11,offscreen"), "the video driver \"offscreen\" shows nothing" },
	};
	NullHost host;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.error);
		ScopedEnv x11("DISPLAY", c.display);
		ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
		ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
		DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
		const std::string expected = "No display to show windows on: " + c.error;
		EXPECT_EQ(UnavailableErrorOf([&] { DisplayWindow::Create(&host, WidgetType::Window, nullptr, RenderAPI::Bitmap); }), expected);
		EXPECT_EQ(UnavailableErrorOf([] { DisplayWindow::GetScreenSize(); }), expected);
		EXPECT_EQ(UnavailableErrorOf([] { DisplayWindow::GetUsableArea(); }), expected);
		// The loop has nothing to wait for and returns.
		DisplayWindow::RunLoop();
		DisplayBackend::Set(nullptr);
	}
}

TEST_F(Headless, LoopWithoutWindowsReturnsAtOnce)
{
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	DisplayWindow::RunLoop();
	DisplayWindow::ProcessEvents();
	DisplayWindow::ExitLoop();
	// The exit request does not outlive a loop that never ran.
	DisplayWindow::RunLoop();
	// Pickers exist without a display: the own picker stands in for the portal.
	EXPECT_NE(DisplayBackend::Get()->CreateOpenFileDialog(nullptr), nullptr);
}

TEST_F(Headless, DueTimersFireInDueOrderOncePerPass)
{
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	std::vector<int> fired;
	// Intervals of a tenth of a second and more: the first pass below comes
	// long before any is due, even on a busy machine.
	void* slow = DisplayWindow::StartTimer(300, [&] { fired.push_back(300); });
	void* fast = DisplayWindow::StartTimer(100, [&] { fired.push_back(100); });
	void* middle = DisplayWindow::StartTimer(200, [&] { fired.push_back(200); });
	EXPECT_NE(slow, fast);
	EXPECT_NE(fast, middle);

	DisplayWindow::ProcessEvents();
	EXPECT_TRUE(fired.empty());

	std::this_thread::sleep_for(std::chrono::milliseconds(450));
	DisplayWindow::ProcessEvents();
	EXPECT_EQ(fired, (std::vector<int>{ 100, 200, 300 }));

	// A stopped timer stays quiet; stopping twice, or an unknown id, is harmless.
	DisplayWindow::StopTimer(fast);
	DisplayWindow::StopTimer(fast);
	DisplayWindow::StopTimer(reinterpret_cast<void*>(uintptr_t(12345)));
	DisplayWindow::StopTimer(middle);
	fired.clear();
	std::this_thread::sleep_for(std::chrono::milliseconds(450));
	DisplayWindow::ProcessEvents();
	EXPECT_EQ(fired, (std::vector<int>{ 300 }));
	DisplayWindow::StopTimer(slow);
}

TEST_F(Headless, TimerCallbackMayStopAndStartTimers)
{
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	std::vector<std::string> fired;
	void* self = nullptr;
	void* started = nullptr;
	self = DisplayWindow::StartTimer(100, [&] {
		fired.push_back("self");
		DisplayWindow::StopTimer(self);
		started = DisplayWindow::StartTimer(100, [&] { fired.push_back("started"); });
	});

	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	DisplayWindow::ProcessEvents();
	EXPECT_EQ(fired, (std::vector<std::string>{ "self" }));
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	DisplayWindow::ProcessEvents();
	EXPECT_EQ(fired, (std::vector<std::string>{ "self", "started" }));
	DisplayWindow::StopTimer(started);
}
