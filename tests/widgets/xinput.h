#pragma once

// Real input and window facts from the X server, for tests of the SDL2
// backend: the XTEST extension moves the server's pointer and presses its
// buttons and keys as a person would. Windows are X window ids; Xlib's own
// names stay in xinput.cpp, as they clash with the toolkit's.

#include <string>

namespace xinput
{
	// Opens the one connection of the run (DISPLAY); false when no server
	// answers or it has no XTEST.
	bool Open();

	bool Viewable(unsigned long window);
	unsigned long FocusedWindow();
	void SetInputFocus(unsigned long window);
	// The screen position of a pixel of the window.
	void ToScreen(unsigned long window, int x, int y, int& screenX, int& screenY);
	// A left click of the server's pointer at a screen position.
	void Click(int screenX, int screenY);
	// Presses or releases the key that types the keysym ("a", "Control_L").
	void Key(const char* keysym, bool down);
	// What a window manager sends when the window's close button is pressed.
	void SendClose(unsigned long window);
	// The window's WM_TRANSIENT_FOR; 0 for none.
	unsigned long TransientFor(unsigned long window);
	// The child of the root window with this title; 0 for none.
	unsigned long FindTopLevel(const std::string& title);
}
