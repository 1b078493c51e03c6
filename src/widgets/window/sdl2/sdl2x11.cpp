#include "widgets/window/sdl2/sdl2x11.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
	// The program's X windows, newest over the oldest once all slots are
	// taken; a window's slot holds its id, with the top bit set once it is
	// gone. Plain atomics: the error handler runs on whichever thread reads
	// from the X connection, up to the program's last moment.
	constexpr size_t WindowSlots = 64;
	constexpr uint64_t GoneBit = uint64_t(1) << 63;
	std::atomic<uint64_t> Windows[WindowSlots];
	std::atomic<size_t> NextSlot{ 0 };

	// Set once another client destroyed one of them.
	std::atomic<bool> AnyWindowGone{ false };

	using ErrorHandler = int (*)(Display*, XErrorEvent*);
	std::atomic<ErrorHandler> PreviousHandler{ nullptr };

	// 0: not the program's; 1: its, not known to be gone; 2: gone.
	int WindowState(uint64_t id)
	{
		if (id == 0)
			return 0;
		for (const std::atomic<uint64_t>& slot : Windows)
		{
			uint64_t value = slot.load();
			if ((value & ~GoneBit) == id)
				return (value & GoneBit) ? 2 : 1;
		}
		return 0;
	}

	int HandleXError(Display* display, XErrorEvent* error)
	{
		// Requests about a window already destroyed, sent before its
		// DestroyNotify was read, fail with BadWindow or BadDrawable. Once
		// one is known gone, SDL's requests about what it finds no more (its
		// parent, asked for after a move) fail so too, naming no window.
		int state = WindowState(uint64_t(error->resourceid));
		bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
		if (state == 2 || (missing && (state == 1 || AnyWindowGone.load())))
			return 0;
		ErrorHandler previous = PreviousHandler.load();
		return previous ? previous(display, error) : 0;
	}

	bool OnX11()
	{
		const char* driver = SDL_GetCurrentVideoDriver();
		return driver && std::strcmp(driver, "x11") == 0;
	}
}

void WatchX11Windows()
{
	if (!OnX11())
		return;
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
	// SDL puts its own handler in place each time its video opens, and the
	// one from before it back when it closes.
	ErrorHandler previous = XSetErrorHandler(HandleXError);
	if (previous != HandleXError)
		PreviousHandler.store(previous);
}

uint64_t RememberX11Window(SDL_Window* window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!OnX11() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return 0;
	uint64_t id = uint64_t(info.info.x11.window);
	Windows[NextSlot.fetch_add(1) % WindowSlots].store(id);
	return id;
}

uint64_t X11WindowDestroyedBy(const SDL_SysWMmsg* message)
{
	if (!message || message->subsystem != SDL_SYSWM_X11 || message->msg.x11.event.type != DestroyNotify)
		return 0;
	uint64_t id = uint64_t(message->msg.x11.event.xdestroywindow.window);
	for (std::atomic<uint64_t>& slot : Windows)
	{
		uint64_t value = id;
		if (slot.compare_exchange_strong(value, id | GoneBit))
			AnyWindowGone.store(true);
	}
	return id;
}

void DestroyGoneX11Window(SDL_Window* window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	Display* display = nullptr;
	if (OnX11() && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
		display = info.info.x11.display;
	SDL_DestroyWindow(window);
	if (display)
		XSync(display, False);
}

std::string LowerX11Window(SDL_Window* window, int x, int y, int width, int height)
{
	if (!OnX11())
		return "the video driver is not X11";
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return std::string("no X11 window information: ") + SDL_GetError();
	Display* display = info.info.x11.display;
	::Window id = info.info.x11.window;
	XMoveResizeWindow(display, id, x, y, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
	XLowerWindow(display, id);
	XSync(display, False);
	return {};
}

uint64_t X11InputFocus(SDL_Window* window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!OnX11() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return 0;
	::Window focus = 0;
	int revert = 0;
	XGetInputFocus(info.info.x11.display, &focus, &revert);
	return uint64_t(focus);
}

void ReturnX11InputFocus(SDL_Window* window, uint64_t previous)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!OnX11() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return;
	Display* display = info.info.x11.display;
	XSync(display, False);
	::Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	if (focus != info.info.x11.window)
		return;
	::Window target = previous > 1 && previous != uint64_t(info.info.x11.window) ? ::Window(previous) : PointerRoot;
	XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
	XSync(display, False);
}
