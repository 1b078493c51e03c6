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
	// still does not after five seconds.
	bool PumpWindowEventsUntil(const std::function<bool()>& condition);

	// Asks the game window to close the way the window manager does: an SDL
	// window-close event, handled at the next event processing.
	void PushWindowClose(GameWindow& window);

	// The digest that the system's sha1sum gives for the file.
	std::string Sha1sumOf(const std::filesystem::path& file);
}
