/*
 * Sends input to an X server and asks it about windows, all over one shared connection that is
 * never closed. Open must have returned true before anything else is called, as the other
 * functions use the connection unchecked. Those that send input, focus or messages end with XSync,
 * so the server has handled the request when they return; the program under test must still
 * process the resulting events itself.
 */
#include "xinput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
	Display* connection = nullptr;
}

namespace xinput
{
	bool Open()
	{
		// One connection for the whole run: an X server left without clients
		// resets itself.
		if (!connection)
			connection = XOpenDisplay(nullptr);
		int eventBase, errorBase, major, minor;
		return connection && XTestQueryExtension(connection, &eventBase, &errorBase, &major, &minor);
	}

	bool Viewable(unsigned long window)
	{
		XWindowAttributes attributes;
		// An id of 0 counts as not viewable without asking the server. IsViewable also requires
		// that all ancestors are mapped.
		return window && XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable;
	}

	unsigned long FocusedWindow()
	{
		Window focus = 0;
		int revert = 0;
		XGetInputFocus(connection, &focus, &revert);
		return focus;
	}

	void SetInputFocus(unsigned long window)
	{
		XSetInputFocus(connection, window, RevertToParent, CurrentTime);
		XSync(connection, False);
	}

	void ToScreen(unsigned long window, int x, int y, int& screenX, int& screenY)
	{
		Window child;
		XTranslateCoordinates(connection, window, DefaultRootWindow(connection), x, y, &screenX, &screenY, &child);
	}

	void Click(int screenX, int screenY)
	{
		// The screen number -1 stands for the screen the pointer is on.
		XTestFakeMotionEvent(connection, -1, screenX, screenY, CurrentTime);
		XTestFakeButtonEvent(connection, 1, True, CurrentTime);
		XTestFakeButtonEvent(connection, 1, False, CurrentTime);
		XSync(connection, False);
	}

	void Key(const char* keysym, bool down)
	{
		XTestFakeKeyEvent(connection, XKeysymToKeycode(connection, XStringToKeysym(keysym)), down ? True : False, CurrentTime);
		XSync(connection, False);
	}

	void SendClose(unsigned long window)
	{
		XEvent close = {};
		close.xclient.type = ClientMessage;
		close.xclient.window = window;
		close.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
		close.xclient.format = 32;
		close.xclient.data.l[0] = (long)XInternAtom(connection, "WM_DELETE_WINDOW", False);
		close.xclient.data.l[1] = CurrentTime;
		// With an empty event mask the server delivers the message to the client that created the
		// window.
		XSendEvent(connection, window, False, NoEventMask, &close);
		XSync(connection, False);
	}

	unsigned long TransientFor(unsigned long window)
	{
		Window owner = 0;
		if (!XGetTransientForHint(connection, window, &owner))
			return 0;
		return owner;
	}

	unsigned long FindTopLevel(const std::string& title)
	{
		Window rootWindow = 0, parent = 0;
		Window* children = nullptr;
		unsigned int count = 0;
		if (!XQueryTree(connection, DefaultRootWindow(connection), &rootWindow, &parent, &children, &count))
			return 0;
		Window found = 0;
		// Stops at the first exact title match, shown or not.
		for (unsigned int i = 0; i < count && !found; i++)
		{
			char* name = nullptr;
			if (XFetchName(connection, children[i], &name) && name)
			{
				if (title == name)
					found = children[i];
				XFree(name);
			}
		}
		if (children)
			XFree(children);
		return found;
	}
}
