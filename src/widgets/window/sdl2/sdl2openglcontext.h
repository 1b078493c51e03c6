#pragma once

#include <SDL.h>

#include <memory>

// The OpenGL context of one SDL window: forward-compatible core profile 3.2
// (drivers may give a newer compatible version), double-buffered 8-bit RGB
// without alpha, depth or stencil, sharing with no other context. It is made
// current on the thread that creates it, which also renders.
class SDL2OpenGLContext
{
public:
	// Asks SDL for that pixel format and context. On X11 the visual is chosen
	// when the window is made, so this runs before an OpenGL window is created
	// and again before its context.
	static void SetAttributes();

	// Creates the context of the window and leaves it current. When the
	// driver refuses (or the window was not made for OpenGL) the result is
	// null and no context is current.
	static std::unique_ptr<SDL2OpenGLContext> Create(SDL_Window* window);

	// Makes the context not current where it is, then deletes it; runs before
	// its window is destroyed.
	~SDL2OpenGLContext();

	SDL2OpenGLContext(const SDL2OpenGLContext&) = delete;
	SDL2OpenGLContext& operator=(const SDL2OpenGLContext&) = delete;

	// Does nothing when the context already is current on this window.
	void MakeCurrent();

	// Makes the context current, then sets the swap interval. An interval
	// equal to the last one set does not reach the driver again, nor does any
	// once the driver turned out to lack swap control (true then). A refused
	// interval returns false and keeps the last one.
	bool SetSwapInterval(int interval);

	// Makes the context current and shows the back buffer.
	void SwapBuffers();

	// An OpenGL function of the loaded driver, or null.
	static void* GetProcAddress(const char* name);

private:
	SDL2OpenGLContext(SDL_Window* window, SDL_GLContext context) : window(window), context(context) {}

	SDL_Window* window = nullptr;
	SDL_GLContext context = nullptr;
	// The last interval the driver took; -2 while none was set.
	int lastSwapInterval = -2;
	bool swapControlMissing = false;
};
