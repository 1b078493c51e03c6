// ctest-labels: display
// The launcher as a real window on a 1920 x 1080 virtual X server: where the
// X server puts it (as xwininfo and xprop report), its icon, and that the title bar's
// close button ends it as Exit does (result -1, settings written).

#include "launcher/launcherwindow.h"

#include "launcherfixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

using namespace launchertest;

namespace
{
	// The SDL window with the title, or null.
	SDL_Window* FindWindow(const char* title)
	{
		for (Uint32 id = 1; id < 256; id++)
		{
			SDL_Window* window = SDL_GetWindowFromID(id);
			if (window && std::strcmp(SDL_GetWindowTitle(window), title) == 0)
				return window;
		}
		return nullptr;
	}

	// What the X server says of the window with the title, through xwininfo
	// and xprop.
	struct XWindowInfo
	{
		bool viewable = false;
		int x = -1, y = -1, width = -1, height = -1;
		// The first icon of _NET_WM_ICON: its width and height; -1 for none.
		int iconWidth = -1, iconHeight = -1;
	};

	int NumberAfter(const std::string& text, const std::string& key)
	{
		size_t at = text.find(key);
		return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
	}

	XWindowInfo QueryXServer(const std::string& title)
	{
		XWindowInfo info;
		qetest::CommandResult geometry = qetest::RunCommand("xwininfo -name '" + title + "'", "");
		if (geometry.status != 0)
			return info;
		info.viewable = geometry.output.find("Map State: IsViewable") != std::string::npos;
		info.x = NumberAfter(geometry.output, "Absolute upper-left X:");
		info.y = NumberAfter(geometry.output, "Absolute upper-left Y:");
		info.width = NumberAfter(geometry.output, "Width:");
		info.height = NumberAfter(geometry.output, "Height:");
		// xprop draws the icon after a line "Icon (<width> x <height>):".
		qetest::CommandResult icon = qetest::RunCommand("xprop -name '" + title + "' _NET_WM_ICON", "");
		size_t at = icon.output.find("Icon (");
		if (icon.status == 0 && at != std::string::npos)
		{
			info.iconWidth = std::atoi(icon.output.c_str() + at + 6);
			size_t by = icon.output.find(" x ", at);
			if (by != std::string::npos)
				info.iconHeight = std::atoi(icon.output.c_str() + by + 3);
		}
		return info;
	}

	class LauncherWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			InstallToolkitResources();
		}
		void TearDown() override
		{
			RemoveToolkitResources();
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
		}
	};
}

TEST_F(LauncherWindowTest, OpensCentredOnTheScreenAndTheCloseButtonIsExit)
{
	ScratchSettings settings;
	ASSERT_FALSE(settings.Exists());
	EXPECT_EQ(Widget::GetScreenSize().width, 1920);
	EXPECT_EQ(Widget::GetScreenSize().height, 1080);

	XWindowInfo seen;
	bool closed = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	void* timer = DisplayWindow::StartTimer(20, [&]() {
		if (closed)
			return;
		SDL_Window* window = FindWindow("Quorvel Engine");
		if (window)
			seen = QueryXServer("Quorvel Engine");
		bool late = std::chrono::steady_clock::now() > deadline;
		if (window && (seen.viewable || late))
		{
			// The title bar's close button.
			SDL_Event close = {};
			close.type = SDL_WINDOWEVENT;
			close.window.windowID = SDL_GetWindowID(window);
			close.window.event = SDL_WINDOWEVENT_CLOSE;
			SDL_PushEvent(&close);
			closed = true;
		}
		else if (late)
		{
			closed = true;
			DisplayWindow::ExitLoop();
		}
	});

	int result = LauncherWindow::ExecModal();
	DisplayWindow::StopTimer(timer);

	EXPECT_EQ(result, -1);
	ASSERT_TRUE(seen.viewable);
	// (448, 202.5) with halves rounded away from zero.
	EXPECT_EQ(seen.x, 448);
	EXPECT_EQ(seen.y, 203);
	EXPECT_EQ(seen.width, 1024);
	EXPECT_EQ(seen.height, 675);
	// One of the window's icons reached the window manager's property.
	EXPECT_GE(seen.iconWidth, 16) << "no _NET_WM_ICON";
	EXPECT_LE(seen.iconWidth, 256);
	EXPECT_EQ(seen.iconWidth, seen.iconHeight);
	// Closing saved the settings as Exit does.
	EXPECT_TRUE(settings.Exists());
	// The window is gone.
	EXPECT_EQ(FindWindow("Quorvel Engine"), nullptr);
}
