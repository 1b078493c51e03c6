#pragma once

#include <cstdint>

// The units of the extension windows: viewport pixels divided by the window
// scale. The root window is a 4:3 area as high as the screen; the children
// of the root may use an area up to 16:9 wide, centred on it.
struct WindowUnits
{
	// max(1, round(height / 600)).
	float Scale = 1.0f;
	// ceil(height / scale): the height of the screen and of the root.
	float VirtualHeight = 0.0f;
	// round(VirtualHeight * 4 / 3): the width of the root.
	float VirtualWidth = 0.0f;
	// min(VirtualHeight * 16/9, ceil(width / scale)), not rounded.
	float WideVirtualWidth = 0.0f;
};

// The units of a viewport of that size in pixels.
WindowUnits WindowUnitsFor(int32_t width, int32_t height);

// The units of the Engine's viewport (render/renderhost.h).
WindowUnits CurrentWindowUnits();

// The window scale of the Engine's viewport.
float GetWindowScale();
