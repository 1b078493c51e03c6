#include "widgets/window/sdl2/sdl2x11.h"
// Before Xlib's headers: their macros (None, Status) clash with its names.
#include "widgets/core/displaywindow.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include <unistd.h>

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
	// Set when the error handler found one of them gone before its
	// DestroyNotify was read; the backend closes it.
	std::atomic<bool> GoneFoundByError{ false };

	using ErrorHandler = int (*)(Display*, XErrorEvent*);
	// The handler there was before SDL's video first opened, and SDL's own
	// (it puts the display modes back, then hands the error to the handler
	// it found: this one).
	std::atomic<ErrorHandler> PreviousHandler{ nullptr };
	std::atomic<ErrorHandler> SDLHandler{ nullptr };
	thread_local bool InSDLHandler = false;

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

	// Marks the window gone; true when it was not yet.
	bool MarkGone(uint64_t id)
	{
		bool marked = false;
		for (std::atomic<uint64_t>& slot : Windows)
		{
			uint64_t value = id;
			if (slot.compare_exchange_strong(value, id | GoneBit))
				marked = true;
		}
		if (marked)
			AnyWindowGone.store(true);
		return marked;
	}

	int HandleXError(Display* display, XErrorEvent* error)
	{
		// Requests about a window already destroyed, sent before its
		// DestroyNotify was read, fail with BadWindow or BadDrawable: the
		// window is gone, and the backend closes it as a close from the
		// window manager. Once one is known gone, SDL's requests about what
		// it finds no more (its parent, asked for after a move) fail so too,
		// naming no window.
		uint64_t id = uint64_t(error->resourceid);
		int state = WindowState(id);
		bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
		if (missing && state == 1 && MarkGone(id))
			GoneFoundByError.store(true);
		if (state == 2 || (missing && (state == 1 || AnyWindowGone.load())))
			return 0;
		ErrorHandler sdl = SDLHandler.load();
		if (sdl && !InSDLHandler)
		{
			InSDLHandler = true;
			int result = sdl(display, error);
			InSDLHandler = false;
			return result;
		}
		ErrorHandler previous = PreviousHandler.load();
		return previous ? previous(display, error) : 0;
	}

	// The connection is gone: nothing may talk to it again, and Xlib ends
	// the process when this returns, running the exit handlers, which would.
	// The program's own work of a close runs here, then the process ends.
	[[noreturn]] int HandleXIOError(Display*)
	{
		thread_local bool handling = false;
		static std::atomic<bool> ending{ false };
		if (handling)
		{
			// The program's work talked to the connection after all.
			std::fflush(nullptr);
			_exit(0);
		}
		handling = true;
		// A second thread that finds the loss waits for the first to end
		// the process.
		if (ending.exchange(true))
		{
			for (;;)
				pause();
		}
		DisplayBackend::DisplayLostHandler lost = DisplayBackend::GetDisplayLostHandler();
		if (!lost)
		{
			static const char message[] = "The connection to the display was lost\n";
			ssize_t written = write(STDERR_FILENO, message, sizeof(message) - 1);
			(void)written;
			_exit(1);
		}
		try
		{
			lost();
		}
		catch (...)
		{
			// The process ends all the same.
		}
		std::fflush(nullptr);
		_exit(0);
	}

	bool OnX11()
	{
		const char* driver = SDL_GetCurrentVideoDriver();
		return driver && std::strcmp(driver, "x11") == 0;
	}

	// Puts both handlers in place; keeps the error handler found when it is
	// neither this one nor SDL's.
	void InstallHandlers(bool afterSDL)
	{
		ErrorHandler found = XSetErrorHandler(HandleXError);
		if (found != HandleXError)
		{
			if (afterSDL)
				SDLHandler.store(found);
			else
				PreviousHandler.store(found);
		}
		XSetIOErrorHandler(HandleXIOError);
	}
}

void PrepareX11ErrorHandlers()
{
	// SDL keeps the handler it finds as it opens its video, hands it the
	// errors it does not take and puts it back when its video closes: with
	// this one in place the errors that come in while SDL closes its
	// connections (its requests about windows already gone) reach it.
	InstallHandlers(false);
}

void WatchX11Windows()
{
	if (!OnX11())
		return;
	SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
	// SDL puts its own handler in place each time its video opens.
	InstallHandlers(true);
}

void ForgetSDLX11ErrorHandler()
{
	SDLHandler.store(nullptr);
}

bool TakeX11WindowsFoundGone()
{
	return GoneFoundByError.exchange(false);
}

bool IsX11WindowGone(uint64_t id)
{
	return WindowState(id) == 2;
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
	MarkGone(id);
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
