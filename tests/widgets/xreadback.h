#pragma once

// Reading a toolkit window's client area back from the X server, for tests
// that compare what the server shows. The X headers stay in the .cpp: their
// Font type would clash with the toolkit's.

#include "widgets/core/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class DisplayWindow;
struct _XDisplay;

namespace widgettest
{
	// The top-left width x height pixels of the window as 0xRRGGBB words,
	// after the server has handled every request so far.
	std::vector<uint32_t> ReadWindowPixels(DisplayWindow* window, int width, int height);

	// Where the X server shows the top-level window with the title, in root
	// coordinates; empty when it has none that is shown.
	Rect FindShownTopLevel(_XDisplay* display, const std::string& title);
}
