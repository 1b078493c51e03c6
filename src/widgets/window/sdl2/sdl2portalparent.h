#pragma once

#include <string>

class DisplayWindow;

// The owner window in the form the desktop portal takes as a parent
// ("x11:<hex window id>"); empty without an owner, for a window of another
// backend, or where the window system gives no such id. On Wayland the
// portal wants a handle exported through xdg-foreign ("wayland:<handle>"),
// which SDL2 does not give: there the portal's chooser has no parent, and
// the desktop shows it as a window of its own.
std::string PortalParentWindow(DisplayWindow* owner);
