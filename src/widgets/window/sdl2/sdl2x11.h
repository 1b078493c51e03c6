#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// What the SDL2 backend does on X11 beside SDL: it keeps an eye on its
// windows, which another client may destroy under it. Kept apart from the
// rest of the backend, so that Xlib's names stay out of it.

// Puts the program's X error handlers in place before SDL's video opens, so
// that SDL, which keeps the handler it finds and puts it back as its video
// closes, hands them what it does not take. The error handler takes the
// errors about the program's windows that are gone quietly (below); any other
// goes on to the handler installed before, Xlib's own ending the program. The
// I/O error handler takes the loss of the connection: it runs the display-lost
// handler the program installed (DisplayBackend::SetDisplayLostHandler) and
// ends the process with status 0 at once, never returning to code that would
// talk to the lost connection (status 1 without such a handler).
void PrepareX11ErrorHandlers();

// Where SDL's video runs on X11: SDL passes X's events on as
// SDL_SYSWMEVENT, and the handlers go in place again over SDL's own. The
// error handler takes BadWindow and BadDrawable, and GLX's errors for a
// drawable that is not there (a swap on a window that is gone), about one
// of the program's windows (which marks it gone: TakeX11WindowsFoundGone)
// and about any window once one is known gone, and any error about one
// known gone. Called each time SDL's video opens; off X11 nothing happens.
void WatchX11Windows();

// SDL's video closed: its handler is no more handed errors.
void ForgetSDLX11ErrorHandler();

// True once after the error handler found windows of the program gone (an
// error about one sent before its DestroyNotify was read); IsX11WindowGone
// tells which.
bool TakeX11WindowsFoundGone();
bool IsX11WindowGone(uint64_t id);

// Makes an SDL window (SDL_CreateWindow) and remembers its X window as one
// of the program's windows for the error handler; its id goes to `xWindow`
// (0 off X11). Another client may destroy the window while SDL still makes
// it, before its id is known: SDL's requests about it then fail, which
// marks it gone once it is made.
SDL_Window* CreateWatchedSDLWindow(const char* title, int x, int y, int width, int height, Uint32 flags, uint64_t& xWindow);

// SDL waits for a window's MapNotify as it shows it (SDL_ShowWindow, and
// SDL_RestoreWindow of a minimized window) and for its UnmapNotify as it
// hides it (SDL_HideWindow, and SDL_DestroyWindow of a shown window), and a
// window that another client destroyed sends neither. These make the change
// themselves and wait for the X server's answer first: then the event SDL
// waits for is in the queue already (unless a window manager maps the
// window later), or the window is found gone, marked as the error handler
// marks it (the backend closes it), and SDL is not called (false). Off X11
// the SDL call runs as it is.
bool ShowX11Window(SDL_Window* window, void (*show)(SDL_Window*));
bool HideX11Window(SDL_Window* window);

// The X window that a system event of SDL reports destroyed, remembered as
// gone; 0 for any other event.
uint64_t X11WindowDestroyedBy(const SDL_SysWMmsg* message);

// Moves the SDL window's X window to (x, y) at the size, in pixels, and puts
// it below its siblings. Returns why it could not (not on X11, no window
// information); empty when it was done.
std::string LowerX11Window(SDL_Window* window, int x, int y, int width, int height);

// The window that has the X input focus (0 for none or off X11, 1 for
// PointerRoot), asked through the SDL window's connection.
uint64_t X11InputFocus(SDL_Window* window);

// When the SDL window has the X input focus, gives it back to the window
// that had it before (PointerRoot for none); a server without a window
// manager hands the focus to each window mapped.
void ReturnX11InputFocus(SDL_Window* window, uint64_t previous);

// Destroys an SDL window that another client destroyed, without SDL
// waiting for an event of it, then waits for the X server's answers to
// SDL's requests about it, so that their errors come in while the handler
// that takes them is in place: SDL puts back the one it found before it
// closes its connection, which reads what is left.
void DestroyGoneX11Window(SDL_Window* window);
