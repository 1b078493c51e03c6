#include "gamewindowtesting.h"

// Xlib's names stay in this file: they clash with the engine's.
#include <SDL.h>
#include <SDL_syswm.h>

namespace enginetest
{
	namespace
	{
		// The X window behind the SDL window the native handle points at; 0
		// off X11.
		::Window XWindowOf(void* nativeHandle)
		{
			SDL_SysWMinfo info;
			SDL_VERSION(&info.version);
			if (!nativeHandle || !SDL_GetWindowWMInfo(*static_cast<SDL_Window**>(nativeHandle), &info) || info.subsystem != SDL_SYSWM_X11)
				return 0;
			return info.info.x11.window;
		}
	}

	XPlacement PlacedOnXServer(void* nativeHandle)
	{
		XPlacement placed;
		::Window window = XWindowOf(nativeHandle);
		Display* x = window ? XOpenDisplay(nullptr) : nullptr;
		if (!x)
			return placed;
		XWindowAttributes attributes = {};
		int rootX = 0, rootY = 0;
		::Window child = 0;
		if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable &&
			XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child))
			placed = { rootX, rootY, attributes.width, attributes.height };
		XCloseDisplay(x);
		return placed;
	}

	bool DestroyFromAnotherXClient(void* nativeHandle)
	{
		::Window window = XWindowOf(nativeHandle);
		Display* other = window ? XOpenDisplay(nullptr) : nullptr;
		if (!other)
			return false;
		XDestroyWindow(other, window);
		XSync(other, False);
		XCloseDisplay(other);
		return true;
	}
}
