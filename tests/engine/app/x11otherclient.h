#pragma once

// A second X client of a test's own, which takes a program's window away
// from it as another program may. Kept apart, so that Xlib's names reach no
// test file.

#include <chrono>
#include <cstdint>
#include <functional>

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

		// When a window is destroyed: as soon as it is made (its process
		// named on it), as soon as it is named (a title that is not empty
		// set, before it shows), or as soon as it is mapped.
		enum class Moment
		{
			Made,
			Named,
			Mapped,
		};
		// Starts watching the top-level windows: before the process that
		// makes the window starts, so that no moment is missed.
		void WatchWindows();
		// Destroys the process's top-level window at the moment and waits
		// for the server; returns the window, or 0 when none came within
		// the guard or while `running` said the process ran.
		uint64_t DestroyWindowOfAt(pid_t pid, Moment moment, std::chrono::milliseconds guard, const std::function<bool()>& running);

	private:
		// The process id a window names (_NET_WM_PID); 0 for none.
		long WindowProcess(uint64_t window);

		void* display = nullptr;
	};
}
