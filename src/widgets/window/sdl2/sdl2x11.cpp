#include "widgets/window/sdl2/sdl2x11.h"
// Before Xlib's headers: their macros (None, Status) clash with its names.
#include "widgets/core/displaywindow.h"

#include <SDL_syswm.h>
// GLX's error numbers; its wire types come first.
#include <X11/Xmd.h>
#include <GL/glxproto.h>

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

	// Set while SDL makes a window, before its id is known here; a failure
	// about a window unknown then names that window, destroyed by another
	// client at once, and is kept until its id is known.
	std::atomic<bool> MakingWindow{ false };
	std::atomic<uint64_t> GoneWhileMade{ 0 };

	// The GLX extension's major opcode and first error code, once a window
	// was made (0: not known, or no GLX). A swap or a make-current on a
	// window another client destroyed fails with GLX's own errors.
	std::atomic<int> GLXOpcode{ 0 };
	std::atomic<int> GLXFirstError{ 0 };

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

	// Marks one of the program's windows gone, found so before its
	// DestroyNotify was read: the backend closes it.
	void FoundGone(uint64_t id)
	{
		if (MarkGone(id))
			GoneFoundByError.store(true);
	}

	// The error says the window or drawable it names does not exist: the
	// core protocol's BadWindow and BadDrawable, and GLX's errors for a
	// drawable that is not there (a swap, or a context made current on it).
	bool NamesMissingDrawable(const XErrorEvent* error)
	{
		if (error->error_code == BadWindow || error->error_code == BadDrawable)
			return true;
		int opcode = GLXOpcode.load();
		if (opcode == 0 || error->request_code != opcode)
			return false;
		int code = int(error->error_code) - GLXFirstError.load();
		return code == GLXBadDrawable || code == GLXBadCurrentWindow || code == GLXBadCurrentDrawable || code == GLXBadWindow;
	}

	int HandleXError(Display* display, XErrorEvent* error)
	{
		// Requests about a window already destroyed, sent before its
		// DestroyNotify was read, fail with BadWindow or BadDrawable (or
		// GLX's like errors): the window is gone, and the backend closes it
		// as a close from the window manager. Once one is known gone, SDL's
		// requests about what it finds no more (its parent, asked for after
		// a move) fail so too, naming no window.
		uint64_t id = uint64_t(error->resourceid);
		int state = WindowState(id);
		bool missing = NamesMissingDrawable(error);
		if (missing && state == 1)
			FoundGone(id);
		if (missing && state == 0 && MakingWindow.load())
		{
			GoneWhileMade.store(id);
			return 0;
		}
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

	// The SDL window's connection and X window; false off X11.
	bool X11WindowOf(SDL_Window* window, Display*& display, ::Window& id)
	{
		SDL_SysWMinfo info;
		SDL_VERSION(&info.version);
		if (!OnX11() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
			return false;
		display = info.info.x11.display;
		id = info.info.x11.window;
		return true;
	}

	// The window's attributes once the server answered everything sent
	// before (a DestroyNotify of the window is then in the queue); false,
	// with the window marked gone, when it is gone.
	bool ReadX11WindowAttributes(Display* display, ::Window id, XWindowAttributes& attributes)
	{
		if (IsX11WindowGone(uint64_t(id)))
			return false;
		XSync(display, False);
		if (XGetWindowAttributes(display, id, &attributes) != 0 && !IsX11WindowGone(uint64_t(id)))
			return true;
		FoundGone(uint64_t(id));
		return false;
	}

	Bool IsMapNotifyOf(Display*, XEvent* event, XPointer id)
	{
		return event->type == MapNotify && event->xmap.window == *reinterpret_cast<::Window*>(id);
	}

	Bool IsUnmapNotifyOf(Display*, XEvent* event, XPointer id)
	{
		return event->type == UnmapNotify && event->xunmap.window == *reinterpret_cast<::Window*>(id);
	}

	// Runs an SDL call that maps the window (or unmaps it) and may wait for
	// its MapNotify (or UnmapNotify): the change is made first and the
	// server answers, so that the event is in the queue before SDL looks
	// for it. False, without the call, when the window is gone.
	bool RunX11MappingCall(SDL_Window* window, bool map, void (*call)(SDL_Window*))
	{
		Display* display = nullptr;
		::Window id = 0;
		if (!X11WindowOf(window, display, id))
		{
			call(window);
			return true;
		}
		XWindowAttributes attributes;
		if (!ReadX11WindowAttributes(display, id, attributes))
			return false;
		bool changed = false;
		if ((attributes.map_state == IsUnmapped) == map)
		{
			if (map)
				XMapRaised(display, id);
			else
				XWithdrawWindow(display, id, XScreenNumberOfScreen(attributes.screen));
			XSync(display, False);
			if (IsX11WindowGone(uint64_t(id)))
				return false;
			changed = true;
		}
		call(window);
		// SDL took the event if it waited for it; where it did not, the
		// event goes as SDL's own would have.
		XEvent event;
		if (changed)
			XCheckIfEvent(display, &event, map ? IsMapNotifyOf : IsUnmapNotifyOf, reinterpret_cast<XPointer>(&id));
		return true;
	}

	// Asks the server for GLX's codes once.
	void LearnGLXCodes(Display* display)
	{
		if (GLXOpcode.load() != 0)
			return;
		int opcode = 0, firstEvent = 0, firstError = 0;
		if (!XQueryExtension(display, GLX_EXTENSION_NAME, &opcode, &firstEvent, &firstError))
			return;
		GLXFirstError.store(firstError);
		GLXOpcode.store(opcode);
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

SDL_Window* CreateWatchedSDLWindow(const char* title, int x, int y, int width, int height, Uint32 flags, uint64_t& xWindow)
{
	xWindow = 0;
	GoneWhileMade.store(0);
	MakingWindow.store(true);
	SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
	Display* display = nullptr;
	::Window id = 0;
	if (window && X11WindowOf(window, display, id))
	{
		LearnGLXCodes(display);
		xWindow = uint64_t(id);
		// A connection made after another one closed may be given the same
		// ids: a window remembered under this one before is long gone.
		for (std::atomic<uint64_t>& slot : Windows)
		{
			uint64_t value = slot.load();
			if ((value & ~GoneBit) == xWindow)
				slot.compare_exchange_strong(value, 0);
		}
		Windows[NextSlot.fetch_add(1) % WindowSlots].store(xWindow);
		// The answers to SDL's requests about the window come in while a
		// failure about a window unknown is still taken as about this one.
		XSync(display, False);
	}
	MakingWindow.store(false);
	if (xWindow != 0 && GoneWhileMade.exchange(0) == xWindow)
		FoundGone(xWindow);
	return window;
}

bool ShowX11Window(SDL_Window* window, void (*show)(SDL_Window*))
{
	return RunX11MappingCall(window, true, show);
}

bool HideX11Window(SDL_Window* window)
{
	// SDL hides only a window it takes as shown.
	if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
		return true;
	return RunX11MappingCall(window, false, SDL_HideWindow);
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
	Display* display = nullptr;
	::Window id = 0;
	if (X11WindowOf(window, display, id) && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
	{
		// SDL hides a window it takes as shown before it destroys it, and
		// when it reads the window as mapped (what it reads of a window that
		// is gone is whatever its memory held) it waits for the window's
		// UnmapNotify, which a window destroyed while unmapped never sends.
		// One waits at the head of the queue; where SDL does not wait, SDL
		// drops it later as an event of no window of its own.
		XEvent unmapped = {};
		unmapped.xunmap.type = UnmapNotify;
		unmapped.xunmap.send_event = True;
		unmapped.xunmap.display = display;
		unmapped.xunmap.event = id;
		unmapped.xunmap.window = id;
		XPutBackEvent(display, &unmapped);
	}
	SDL_DestroyWindow(window);
	if (display)
		XSync(display, False);
}

std::string LowerX11Window(SDL_Window* window, int x, int y, int width, int height)
{
	if (!OnX11())
		return "the video driver is not X11";
	Display* display = nullptr;
	::Window id = 0;
	if (!X11WindowOf(window, display, id))
		return std::string("no X11 window information: ") + SDL_GetError();
	XMoveResizeWindow(display, id, x, y, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
	XLowerWindow(display, id);
	XSync(display, False);
	return {};
}

uint64_t X11InputFocus(SDL_Window* window)
{
	Display* display = nullptr;
	::Window id = 0;
	if (!X11WindowOf(window, display, id))
		return 0;
	::Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	return uint64_t(focus);
}

void ReturnX11InputFocus(SDL_Window* window, uint64_t previous)
{
	Display* display = nullptr;
	::Window id = 0;
	if (!X11WindowOf(window, display, id))
		return;
	XSync(display, False);
	::Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	if (focus != id)
		return;
	::Window target = previous > 1 && previous != uint64_t(id) ? ::Window(previous) : PointerRoot;
	XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
	XSync(display, False);
}
