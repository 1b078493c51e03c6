#pragma once

#include <functional>

// The signals that ask the program to end as closing its window does:
// SIGINT (Ctrl+C in a terminal), SIGTERM (kill, a system shutdown) and
// SIGHUP (the terminal closed, the session logged out). The handler only
// notes the first one; the program's loops look at the note and end the run
// the way a close does (settings and log written), and the process then
// ends by that signal, so that a shell reads 128 + its number and a parent
// sees a death by it.
namespace EndSignals
{
	// Installs the handlers, once per process; later calls do nothing. A
	// signal the process was started with ignored (nohup, a shell's
	// background job) stays ignored. While the end is under way a second
	// SIGINT ends the process at once, by SIGINT; a second SIGTERM or SIGHUP
	// changes nothing (closing a terminal may send SIGHUP twice).
	void Install();

	// The number of the first end signal that arrived; 0 while none did.
	// Any thread.
	int Pending();

	// The signal's name ("SIGTERM"), or "signal <n>".
	const char* Name(int signal);

	// What wakes the loops that wait (for the next window event, say) when
	// the first end signal arrives: it runs once, on a thread of the
	// handler's own, or at once on the caller's thread when the signal has
	// already arrived. Not in the signal handler, so it may take locks.
	// Replaces the one before; null removes it.
	void SetWaker(std::function<void()> waker);

	// When an end signal arrived, ends the process by it: standard output
	// and error are flushed, the signal's action becomes the default one and
	// the signal is raised again. Should that not end the process, it exits
	// with 128 + the signal's number. Returns when no end signal arrived.
	void EndProcessIfSignalled();
}
