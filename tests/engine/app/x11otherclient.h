#pragma once

// A second X client of a test's own, which takes a program's window away
// from it as another program may. Kept apart, so that Xlib's names reach no
// test file.

#include <cstdint>

#include <sys/types.h>

namespace apptest
{
	class OtherXClient
	{
	public:
		// Connects to the X server DISPLAY names; IsConnected tells whether it did.
		OtherXClient();
		~OtherXClient();
		OtherXClient(const OtherXClient&) = delete;
		OtherXClient& operator=(const OtherXClient&) = delete;

		bool IsConnected() const { return display != nullptr; }
		// The process's viewable top-level window (a child of the root whose
		// _NET_WM_PID is the process id); 0 for none.
		uint64_t FindWindowOf(pid_t pid);
		// Destroys the window (XDestroyWindow) and waits for the server.
		void DestroyWindow(uint64_t window);
		// Asks the window to close as a window manager does for its close
		// button (WM_DELETE_WINDOW) and waits for the server.
		void CloseWindow(uint64_t window);
		// Kills the connection of the client that made the window
		// (XKillClient, as xkill does) and waits for the server.
		void KillClientOf(uint64_t window);

	private:
		void* display = nullptr;
	};
}
