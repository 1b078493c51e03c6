// ctest-labels: display
// Ctrl+C, SIGTERM and SIGHUP sent to the program while its launcher or its
// crash-report viewer shows: the window ends as closing it does (the
// launcher saves its settings; the viewer deletes the report it showed),
// and then the program ends by that signal, as a shell expects (128 + the
// signal's number), not with a status of its own. A signal the program was
// started with ignored, as nohup leaves SIGHUP, stays ignored. The program
// is the one built beside the test, seen from a second X client.

#include "programrun.h"
#include "scratch.h"
#include "textfixtures.h"
#include "x11otherclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

using namespace launchertest;

namespace
{
	namespace fs = std::filesystem;

	// Sends the signal to the program once its window shows, and expects the
	// program to end by it.
	void SignalOnceShownAndExpectTheEnd(apptest::OtherXClient& other, pid_t pid, int signal, const fs::path& errors)
	{
		ASSERT_GT(pid, 0);
		if (!WaitForWindowOf(other, pid))
		{
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			FAIL() << "no window showed: " << qetest::ReadFileBytes(errors);
		}
		kill(pid, signal);
		ProgramEnd end = WaitForProgramEnd(pid);
		ASSERT_TRUE(end.ended) << "the program did not end on " << strsignal(signal);
		ASSERT_TRUE(WIFSIGNALED(end.status)) << "it exited with status " << WEXITSTATUS(end.status) << ": " << qetest::ReadFileBytes(errors);
		EXPECT_EQ(WTERMSIG(end.status), signal) << strsignal(WTERMSIG(end.status));
	}
}

TEST(EndSignals, TheLauncherEndsAsItsCloseDoesThenTheProgramByTheSignal)
{
	apptest::OtherXClient other;
	ASSERT_TRUE(other.IsConnected()) << "no X server";
	qetest::ScratchFolder scratch{ "qe-endsignals-launcher" };
	for (int signal : { SIGTERM, SIGINT, SIGHUP })
	{
		SCOPED_TRACE(strsignal(signal));
		const fs::path folder = scratch / std::to_string(signal);
		const fs::path errors = folder / "errors.txt";
		fs::create_directories(folder);
		pid_t launcher = StartProgram({ ProgramBesideTest().string() }, folder / "data", errors);
		SignalOnceShownAndExpectTheEnd(other, launcher, signal, errors);
		// Written by the launcher's close only.
		EXPECT_TRUE(fs::exists(folder / "data" / "QuorvelEngine" / "Settings.json")) << qetest::ReadFileBytes(errors);
	}
}

TEST(EndSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
	apptest::OtherXClient other;
	ASSERT_TRUE(other.IsConnected()) << "no X server";
	qetest::ScratchFolder scratch{ "qe-endsignals-nohup" };
	const fs::path errors = scratch / "errors.txt";
	pid_t launcher = StartProgram({ ProgramBesideTest().string() }, scratch / "data", errors, { SIGHUP });
	ASSERT_GT(launcher, 0);
	ASSERT_NE(WaitForWindowOf(other, launcher), 0u) << qetest::ReadFileBytes(errors);
	kill(launcher, SIGHUP);
	// The launcher's loop would have ended well within this.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	int status = 0;
	EXPECT_EQ(waitpid(launcher, &status, WNOHANG), 0) << "SIGHUP ended the program";
	EXPECT_FALSE(fs::exists(scratch / "data" / "QuorvelEngine" / "Settings.json"));
	SignalOnceShownAndExpectTheEnd(other, launcher, SIGTERM, errors);
}

TEST(EndSignals, TheCrashReportViewerEndsAsItsCloseDoesThenTheProgramByTheSignal)
{
	apptest::OtherXClient other;
	ASSERT_TRUE(other.IsConnected()) << "no X server";
	qetest::ScratchFolder scratch{ "qe-endsignals-viewer" };
	const CrashReportFiles report = MakeCrashReport(QE_CRASHHELPER, scratch.Path());
	ASSERT_FALSE(report.dump.empty()) << "the helper left no report";

	const fs::path errors = scratch / "errors.txt";
	pid_t viewer = StartProgram({ ProgramBesideTest().string(), "--showcrashreport", report.dump.string(), report.log.string() }, scratch / "data", errors);
	SignalOnceShownAndExpectTheEnd(other, viewer, SIGTERM, errors);
	// As after a close: the report is not shown again.
	EXPECT_FALSE(fs::exists(report.dump));
	EXPECT_FALSE(fs::exists(report.log));
}
