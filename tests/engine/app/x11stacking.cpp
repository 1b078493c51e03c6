#include "x11stacking.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

// Last: Xlib's macros would clash with the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace
{
	// One connection to each server for the whole run: an X server left
	// without clients resets itself. Never freed, so it stays reachable to
	// the leak checker at exit.
	Display* Connection()
	{
		static auto* const connections = new std::map<std::string, Display*>();
		const char* name = std::getenv("DISPLAY");
		Display*& display = (*connections)[name ? name : ""];
		if (!display)
			display = XOpenDisplay(nullptr);
		if (!display)
			throw std::runtime_error("cannot open the X display");
		return display;
	}
}

uint64_t apptest::X11WindowOfNative(void* nativeHandle)
{
	SDL_Window* window = nativeHandle ? *static_cast<SDL_Window**>(nativeHandle) : nullptr;
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return 0;
	return uint64_t(info.info.x11.window);
}

std::vector<uint64_t> apptest::RootChildrenBottomFirst()
{
	Display* display = Connection();
	::Window root = 0;
	::Window parent = 0;
	::Window* children = nullptr;
	unsigned int count = 0;
	std::vector<uint64_t> out;
	if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
	{
		for (unsigned int i = 0; i < count; i++)
			out.push_back(uint64_t(children[i]));
		if (children)
			XFree(children);
	}
	return out;
}

uint64_t apptest::InputFocusWindow()
{
	Display* display = Connection();
	::Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	return uint64_t(focus);
}
