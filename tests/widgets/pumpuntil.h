#pragma once

// Waiting on the display server in the display tests.

#include "widgets/core/displaywindow.h"

#include <chrono>
#include <functional>
#include <thread>

namespace widgettest
{
	// How long a test waits for the display server to do what it asked: a
	// guard far above the normal case (a few milliseconds, a second on a
	// busy machine), never a speed target. A wait that runs out is a fault.
	inline constexpr std::chrono::seconds DisplayGuard{ 60 };

	// Runs the backend's events until the condition holds; false when the
	// guard runs out first. `eachPass` runs after every pass of the events
	// (an XSync of the test's own connection, for one).
	inline bool PumpUntil(const std::function<bool()>& condition, const std::function<void()>& eachPass = {})
	{
		auto end = std::chrono::steady_clock::now() + DisplayGuard;
		while (!condition())
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			DisplayWindow::ProcessEvents();
			if (eachPass)
				eachPass();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}
}
