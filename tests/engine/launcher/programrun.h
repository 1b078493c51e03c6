#pragma once

// The program itself, run beside a test as a player runs it: its own data
// folder, standard error into a file, its window found from a second X
// client, its end awaited within a guard.

#include "x11otherclient.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace launchertest
{
	// A guard against a run that never ends, not a speed target.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int ProgramGuardSeconds = 60;
#else
	constexpr int ProgramGuardSeconds = 20;
#endif

	// The program built beside the test.
	std::filesystem::path ProgramBesideTest();

	// Starts the command (its first word the executable's path) with its data
	// folder (XDG_DATA_HOME) the one given and its standard error into the
	// file; the signals listed start ignored, as nohup leaves SIGHUP. -1 when
	// it did not start.
	pid_t StartProgram(const std::vector<std::string>& args, const std::filesystem::path& dataHome, const std::filesystem::path& errors,
		const std::vector<int>& ignoredSignals = {});

	struct ProgramEnd
	{
		bool ended = false;
		// As waitpid gives it.
		int status = 0;
	};

	// Waits for the process to end, up to the guard; kills it past that.
	ProgramEnd WaitForProgramEnd(pid_t pid);

	// The process's window once the X server shows it; 0 when the guard ran
	// out or the process ended first.
	uint64_t WaitForWindowOf(apptest::OtherXClient& other, pid_t pid);

	// A real crash report: the crash road's helper (its path given) crashes
	// and leaves its dump and log in the folder "reports" of the scratch
	// folder. Empty paths when it left no single dump and log.
	struct CrashReportFiles
	{
		std::filesystem::path dump;
		std::filesystem::path log;
	};
	CrashReportFiles MakeCrashReport(const std::string& helper, const std::filesystem::path& scratch);
}
