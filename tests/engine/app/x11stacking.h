#pragma once

// What the X server says of the program's windows, through a connection of
// the test's own: their stacking order and the input focus. Kept apart, so
// that Xlib's names reach no test file.

#include <cstdint>
#include <vector>

namespace apptest
{
	// The X window of an SDL window (the address GetNativeHandle gives); 0
	// off X11.
	uint64_t X11WindowOfNative(void* nativeHandle);
	// The root window's children as XQueryTree gives them: bottom first.
	std::vector<uint64_t> RootChildrenBottomFirst();
	// The window with the input focus (0 for none, 1 for PointerRoot).
	uint64_t InputFocusWindow();
}
