/*
 * Gives display tests a window host with no behaviour of its own, so that a window can deliver its
 * events without side effects.
 */
#pragma once

#include "widgets/core/displaywindowhost.h"

#include <string>

namespace widgettest
{
	// A window host that ignores every event but counts paints.
	class QuietHost : public DisplayWindowHost
	{
	public:
		// Nothing here resets the count, so the paints caused by one step are the difference
		// between readings before and after it.
		int Paints = 0;

		void OnWindowPaint() override { Paints++; }
		void OnWindowMouseMove(const Point&) override {}
		void OnWindowMouseLeave() override {}
		void OnWindowMouseDown(const Point&, InputKey) override {}
		void OnWindowMouseDoubleclick(const Point&, InputKey) override {}
		void OnWindowMouseUp(const Point&, InputKey) override {}
		void OnWindowMouseWheel(const Point&, InputKey) override {}
		void OnWindowRawMouseMove(int, int) override {}
		void OnWindowRawKeyboard(int, bool) override {}
		void OnWindowKeyChar(std::string) override {}
		void OnWindowKeyDown(InputKey) override {}
		void OnWindowKeyUp(InputKey) override {}
		void OnWindowGeometryChanged() override {}
		void OnWindowClose() override {}
		void OnWindowActivated() override {}
	};
}
