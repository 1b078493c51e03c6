#pragma once

// A top-level widget for screenshot tests: it counts its paints, and Capture
// shows it at a size, waits until the X server has what it painted, and reads
// its pixels back.

#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include "xreadback.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace widgettest
{
	// Runs the backend's events until the condition holds (or 5 seconds pass).
	inline bool PumpUntil(const std::function<bool()>& condition)
	{
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!condition())
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			DisplayWindow::ProcessEvents();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	class ScreenshotWindow : public Widget
	{
	public:
		ScreenshotWindow() : Widget(nullptr, WidgetType::Window) {}

		void OnWindowPaint() override
		{
			Widget::OnWindowPaint();
			Paints++;
		}

		// Shows the window with a client area of width x height and waits for
		// a paint at that size and one more after it; then the client area as
		// 0xRRGGBB words, or nothing when a wait timed out.
		std::vector<uint32_t> Capture(int width, int height)
		{
			SetFrameGeometry(0, 0, width, height);
			Show();
			DisplayWindow* native = GetDisplayWindow();
			if (!PumpUntil([&] { return Paints > 0 && native->GetPixelWidth() == width && native->GetPixelHeight() == height; }))
				return {};
			int paints = Paints;
			native->Update();
			if (!PumpUntil([&] { return Paints > paints; }))
				return {};
			return ReadWindowPixels(native, width, height);
		}

		int Paints = 0;
	};
}
