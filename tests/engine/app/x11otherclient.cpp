/*
 * Acts on another process's X11 windows over a connection of its own: finds them by process id,
 * then destroys them, asks them to close or kills their client. Every method shares the one
 * display opened in the constructor. WatchWindows has to run before DestroyWindowOfAt, whose loop
 * feeds on the root window events selected there. The acting methods end in XSync, so the server
 * has handled the request when they return.
 */
#include "x11otherclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace apptest
{
	namespace
	{
		// The windows watched go away under this client (the program's own
		// short-lived windows, the one it destroys): its requests about them
		// fail, which is no fault of the test.
		int IgnoreXError(Display*, XErrorEvent*)
		{
			return 0;
		}
	}

	OtherXClient::OtherXClient() : display(XOpenDisplay(nullptr))
	{
		// The handler holds for the whole process, not just this connection; Xlib's default one
		// would end the program on the first failed request.
		XSetErrorHandler(IgnoreXError);
	}

	OtherXClient::~OtherXClient()
	{
		if (display)
			XCloseDisplay(static_cast<Display*>(display));
	}

	long OtherXClient::WindowProcess(uint64_t window)
	{
		Display* x = static_cast<Display*>(display);
		Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
		Atom type = 0;
		int format = 0;
		unsigned long items = 0, after = 0;
		unsigned char* data = nullptr;
		if (XGetWindowProperty(x, ::Window(window), pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) != Success || !data)
			return 0;
		// Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the cast.
		// A property of another type leaves items at 0 and gives 0.
		long owner = items == 1 && format == 32 ? *reinterpret_cast<long*>(data) : 0;
		XFree(data);
		return owner;
	}

	uint64_t OtherXClient::FindWindowOf(pid_t pid)
	{
		Display* x = static_cast<Display*>(display);
		if (!x)
			return 0;
		::Window root = 0, parent = 0;
		::Window* children = nullptr;
		unsigned int count = 0;
		::Window found = 0;
		if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
			return 0;
		// XQueryTree lists children bottom first, so of several matches the lowest in the stack
		// wins.
		for (unsigned int i = 0; i < count && !found; i++)
		{
			XWindowAttributes attributes = {};
			if (WindowProcess(children[i]) == pid && XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
				found = children[i];
		}
		if (children)
			XFree(children);
		return found;
	}

	void OtherXClient::WatchWindows()
	{
		Display* x = static_cast<Display*>(display);
		XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
		// The selection must have reached the server before the caller starts the process, or an
		// early CreateNotify could be lost.
		XSync(x, False);
	}

	uint64_t OtherXClient::DestroyWindowOfAt(pid_t pid, Moment moment, std::chrono::milliseconds guard, const std::function<bool()>& running)
	{
		Display* x = static_cast<Display*>(display);
		::Window root = DefaultRootWindow(x);
		Atom nameAtom = XInternAtom(x, "_NET_WM_NAME", False);
		// The window is made with an empty title; the program names it once
		// its render device is there.
		auto named = [&](::Window window) {
			unsigned long items = 0, after = 0;
			Atom type = 0;
			int format = 0;
			unsigned char* data = nullptr;
			// One 32-bit unit is enough to tell an empty title from a set one.
			if (XGetWindowProperty(x, window, nameAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) != Success || !data)
				return false;
			XFree(data);
			return items > 0;
		};
		auto end = std::chrono::steady_clock::now() + guard;
		while (std::chrono::steady_clock::now() < end && running())
		{
			// Empties Xlib's own queue before polling, since events already read no longer make
			// the socket readable.
			while (XPending(x) > 0)
			{
				XEvent event;
				XNextEvent(x, &event);
				::Window candidate = 0;
				if (moment != Moment::Mapped && event.type == CreateNotify && event.xcreatewindow.parent == root)
				{
					// The changes of its properties are watched from now on;
					// it may have the one looked for already.
					XSelectInput(x, event.xcreatewindow.window, PropertyChangeMask);
					// With the selection in force before the property is read, a change shows
					// either in that read or as a later PropertyNotify.
					XSync(x, False);
					if (moment == Moment::Made || named(event.xcreatewindow.window))
						candidate = event.xcreatewindow.window;
				}
				else if (moment == Moment::Made && event.type == PropertyNotify)
				{
					// A window may get its process id only after creation, so each property change
					// tries the check below again.
					candidate = event.xproperty.window;
				}
				else if (moment == Moment::Named && event.type == PropertyNotify && event.xproperty.atom == nameAtom && named(event.xproperty.window))
				{
					candidate = event.xproperty.window;
				}
				else if (moment == Moment::Mapped && event.type == MapNotify && event.xmap.event == root)
				{
					candidate = event.xmap.window;
				}
				if (candidate != 0 && WindowProcess(candidate) == pid)
				{
					DestroyWindow(candidate);
					return candidate;
				}
			}
			pollfd ready = { ConnectionNumber(x), POLLIN, 0 };
			// Waits 10 ms at most, so that the guard and running() are looked at again without
			// events.
			poll(&ready, 1, 10);
		}
		return 0;
	}

	void OtherXClient::DestroyWindow(uint64_t window)
	{
		XDestroyWindow(static_cast<Display*>(display), ::Window(window));
		XSync(static_cast<Display*>(display), False);
	}

	void OtherXClient::CloseWindow(uint64_t window)
	{
		Display* x = static_cast<Display*>(display);
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = ::Window(window);
		event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
		event.xclient.data.l[1] = CurrentTime;
		// With an empty event mask the server sends the event to the client that created the
		// window.
		XSendEvent(x, ::Window(window), False, NoEventMask, &event);
		XSync(x, False);
	}

	void OtherXClient::KillClientOf(uint64_t window)
	{
		XKillClient(static_cast<Display*>(display), XID(window));
		XSync(static_cast<Display*>(display), False);
	}
}
