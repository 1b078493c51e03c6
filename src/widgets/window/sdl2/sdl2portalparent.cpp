/*
 * Goes from the owner through its SDL window to the X11 id, giving up with an empty string at the
 * first step that fails.
 */
#include "widgets/window/sdl2/sdl2portalparent.h"
#include "widgets/window/sdl2/sdl2displaywindow.h"

#include <SDL_syswm.h>

#include <cstdio>

std::string PortalParentWindow(DisplayWindow* owner)
{
	auto* window = dynamic_cast<SDL2DisplayWindow*>(owner);
	if (!window)
		return {};
	SDL_Window* sdlWindow = *static_cast<SDL_Window**>(window->GetNativeHandle());
	if (!sdlWindow)
		return {};

	SDL_SysWMinfo info;
	// SDL_GetWindowWMInfo checks this version and fails when it is not filled in.
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(sdlWindow, &info))
		return {};
#if defined(SDL_VIDEO_DRIVER_X11)
	if (info.subsystem == SDL_SYSWM_X11)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
		return text;
	}
#endif
	return {};
}
