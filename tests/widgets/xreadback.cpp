#include "xreadback.h"

#include "widgets/core/displaywindow.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

// Last: Xlib's macros would clash with the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> widgettest::ReadWindowPixels(DisplayWindow* window, int width, int height)
{
	SDL_Window* sdlWindow = *static_cast<SDL_Window**>(window->GetNativeHandle());
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
		throw std::runtime_error("not an X11 window");

	// One connection of our own to each server for the whole run: an X
	// server left without clients resets itself. (A test may start servers
	// of its own, one after another.) The table is never freed, so the
	// connections stay reachable to the leak checker at exit.
	static auto* const connections = new std::map<std::string, Display*>();
	const char* name = std::getenv("DISPLAY");
	Display*& display = (*connections)[name ? name : ""];
	if (!display)
		display = XOpenDisplay(nullptr);
	if (!display)
		throw std::runtime_error("cannot open the X display");

	DisplayWindow::ProcessEvents();
	XSync(info.info.x11.display, False);
	XSync(display, False);

	XImage* image = XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
	if (!image)
		throw std::runtime_error("XGetImage failed");
	std::vector<uint32_t> pixels;
	pixels.reserve(size_t(width) * size_t(height));
	for (int y = 0; y < height; y++)
	{
		for (int x = 0; x < width; x++)
			pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
	}
	XDestroyImage(image);
	return pixels;
}

Rect widgettest::FindShownTopLevel(Display* display, const std::string& title)
{
	::Window root = 0, parent = 0, *children = nullptr;
	unsigned int count = 0;
	Rect found;
	if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
		return found;
	for (unsigned int i = 0; i < count; i++)
	{
		char* name = nullptr;
		if (XFetchName(display, children[i], &name) && name)
		{
			bool match = title == name;
			XFree(name);
			XWindowAttributes attributes;
			if (match && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
				found = Rect::xywh(attributes.x, attributes.y, attributes.width, attributes.height);
		}
	}
	if (children)
		XFree(children);
	return found;
}
