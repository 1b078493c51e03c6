#pragma once

// How a test starts a program that is to meet Ctrl+C, SIGTERM and SIGHUP as
// a program started from a terminal does.

#include <vector>

#include <signal.h>
#include <spawn.h>

namespace qetest
{
	// posix_spawn attributes under which SIGINT, SIGTERM and SIGHUP start with
	// their default actions, whatever the test's own start left ignored (a
	// shell's background job ignores SIGINT). The signals named stay as the
	// test has them (ignored ones ignored).
	class TerminalStart
	{
	public:
		explicit TerminalStart(const std::vector<int>& keep = {})
		{
			posix_spawnattr_init(&attributes);
			sigset_t defaults;
			sigemptyset(&defaults);
			for (int signal : { SIGINT, SIGTERM, SIGHUP })
				sigaddset(&defaults, signal);
			for (int signal : keep)
				sigdelset(&defaults, signal);
			posix_spawnattr_setsigdefault(&attributes, &defaults);
			posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
		}
		~TerminalStart() { posix_spawnattr_destroy(&attributes); }
		TerminalStart(const TerminalStart&) = delete;
		TerminalStart& operator=(const TerminalStart&) = delete;

		const posix_spawnattr_t* Get() const { return &attributes; }

	private:
		posix_spawnattr_t attributes;
	};
}
