#pragma once

// What the tests that open game windows on the virtual X server share.

#include <filesystem>
#include <functional>
#include <string>

class GameWindow;

namespace enginetest
{
	// Installs the display backend from the environment (at DPI scale 1) and
	// the program's archive as the resource loader, once for the whole test
	// program: an X server left without clients resets itself and refuses
	// connections while it does.
	void UseOneDisplayBackend();

	// The same for the scope of one test: the display backend (DPI scale 1)
	// and the archive's resource loader, both taken down at its end.
	class DisplayScope
	{
	public:
		DisplayScope();
		~DisplayScope();
		DisplayScope(const DisplayScope&) = delete;
		DisplayScope& operator=(const DisplayScope&) = delete;
	};

	// Processes the window events until the condition holds; false when it
	// still does not after a minute.
	bool PumpWindowEventsUntil(const std::function<bool()>& condition);

	// Asks the game window to close the way the window manager does: an SDL
	// window-close event, handled at the next event processing.
	void PushWindowClose(GameWindow& window);

	// A window's place and size in root coordinates as the X server has them.
	struct XPlacement
	{
		int x = 0, y = 0, width = 0, height = 0;
	};
	// Where the X server has the window whose native handle (a pointer to
	// its SDL_Window pointer) is given, asked over a connection of the
	// test's own; all zero when it is not mapped or not an X window.
	XPlacement PlacedOnXServer(void* nativeHandle);
	// Destroys that window's X window over a connection of its own, as
	// another program may; false when there is none.
	bool DestroyFromAnotherXClient(void* nativeHandle);

	// The digest that the system's sha1sum gives for the file.
	std::string Sha1sumOf(const std::filesystem::path& file);
}
