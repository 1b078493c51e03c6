#pragma once

#include <string>

class DisplayWindow;

// The owner window in the form the desktop portal takes as a parent
// ("x11:<hex window id>"); empty without an owner, for a window of another
// backend, or where the window system gives no such id.
std::string PortalParentWindow(DisplayWindow* owner);
