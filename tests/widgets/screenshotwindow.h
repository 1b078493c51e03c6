#pragma once

// A top-level widget for screenshot tests: it counts its paints, and Capture
// shows it at a size, waits until the X server has what it painted, and reads
// its pixels back.

#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include "pumpuntil.h"
#include "xreadback.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace widgettest
{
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
