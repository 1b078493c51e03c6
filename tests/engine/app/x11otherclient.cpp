#include "x11otherclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace apptest
{
	OtherXClient::OtherXClient() : display(XOpenDisplay(nullptr))
	{
	}

	OtherXClient::~OtherXClient()
	{
		if (display)
			XCloseDisplay(static_cast<Display*>(display));
	}

	uint64_t OtherXClient::FindWindowOf(pid_t pid)
	{
		Display* x = static_cast<Display*>(display);
		if (!x)
			return 0;
		Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
		::Window root = 0, parent = 0;
		::Window* children = nullptr;
		unsigned int count = 0;
		::Window found = 0;
		if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
			return 0;
		for (unsigned int i = 0; i < count && !found; i++)
		{
			Atom type = 0;
			int format = 0;
			unsigned long items = 0, after = 0;
			unsigned char* data = nullptr;
			if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) != Success || !data)
				continue;
			long owner = items == 1 && format == 32 ? *reinterpret_cast<long*>(data) : 0;
			XFree(data);
			XWindowAttributes attributes = {};
			if (owner == pid && XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
				found = children[i];
		}
		if (children)
			XFree(children);
		return found;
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
		XSendEvent(x, ::Window(window), False, NoEventMask, &event);
		XSync(x, False);
	}

	void OtherXClient::KillClientOf(uint64_t window)
	{
		XKillClient(static_cast<Display*>(display), XID(window));
		XSync(static_cast<Display*>(display), False);
	}
}
