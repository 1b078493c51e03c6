#pragma once

// The software canvas for the display tests, in a file of its own: the canvas
// names its font class Font, as the X11 headers of the display test name a
// type of theirs.

#include "widgets/core/geometry.h"

#include <functional>

class DisplayWindow;

namespace displaytest
{
	// A paint handler that draws a frame of blue with a red rectangle through a
	// software canvas attached to the window, and presents it.
	std::function<void()> CanvasPainter(DisplayWindow* window, const Rect& red);
}
