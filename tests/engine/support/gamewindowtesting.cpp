/*
 * Helpers for tests that open real windows: two ways to install the display backend and resource
 * loader, a loop that pumps window events, a synthetic close request and a file digest. Both
 * installers set the environment variables before they call CreateFromEnvironment, and that order
 * has to stay. A close request is only queued here, so a test follows it with event processing,
 * for instance through PumpWindowEventsUntil.
 */
#include "gamewindowtesting.h"

#include "app/gamewindow.h"
#include "launcher/resourceloaderpk3.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/resourceloader.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace enginetest
{
	void UseOneDisplayBackend()
	{
		// The static initializer runs once per process: later calls keep the first backend and
		// only replace the resource loader.
		static const bool installed = [] {
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		EXPECT_TRUE(installed);
		ResourceLoader::Set(std::make_unique<ResourceLoaderPK3>());
	}

	DisplayScope::DisplayScope()
	{
		unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
		setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
		DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
		ResourceLoader::Set(std::make_unique<ResourceLoaderPK3>());
	}

	DisplayScope::~DisplayScope()
	{
		ResourceLoader::Set(nullptr);
		DisplayBackend::Set(nullptr);
		unsetenv("QUORVELWIDGETS_DPI_SCALE");
	}

	bool PumpWindowEventsUntil(const std::function<bool()>& condition)
	{
		// A guard far above the normal case (milliseconds), not a speed target.
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		// The condition is tested before the deadline, so one that already holds returns true
		// without any event being processed.
		while (!condition())
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			GameWindow::ProcessEvents();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	void PushWindowClose(GameWindow& window)
	{
		SDL_Event e = {};
		e.type = SDL_WINDOWEVENT;
		e.window.windowID = SDL_GetWindowID(*static_cast<SDL_Window**>(window.GetNativeHandle()));
		e.window.event = SDL_WINDOWEVENT_CLOSE;
		EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
	}

	std::string Sha1sumOf(const std::filesystem::path& file)
	{
		qetest::CommandResult result = qetest::RunCommand("sha1sum '" + file.string() + "'", "");
		EXPECT_EQ(result.status, 0) << file;
		// sha1sum prints the 40 hex digits first and the file name after them, which is cut off
		// here.
		return result.output.substr(0, 40);
	}
}
