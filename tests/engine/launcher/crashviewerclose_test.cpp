// ctest-labels: display
// The crash-report viewer of the program itself, closed by its window's
// close button (the message a window manager sends for it, from another X
// client): the program ends with status 0, no X error on its way out, and
// the report's dump and log are gone as after any close. The report is a
// real one: the crash road's helper crashes and leaves it. An X error about
// the viewer's window could come in as SDL closed its connections, after the
// window was gone, in some runs only: several closes are tried.

#include "programrun.h"
#include "scratch.h"
#include "textfixtures.h"
#include "x11otherclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

using namespace launchertest;

namespace
{
	namespace fs = std::filesystem;
}

TEST(CrashViewerClose, TheCloseButtonEndsTheViewerWithZero)
{
	qetest::ScratchFolder scratch{ "qe-crashviewer" };
	const fs::path program = ProgramBesideTest();
	apptest::OtherXClient other;
	ASSERT_TRUE(other.IsConnected()) << "no X server";

	// A real report: the helper crashes, leaves its dump and log, and starts
	// itself again to stand in for the viewer.
	const CrashReportFiles report = MakeCrashReport(QE_CRASHHELPER, scratch.Path());
	ASSERT_FALSE(report.dump.empty()) << "the helper left no report";

	for (int run = 0; run < 8; run++)
	{
		SCOPED_TRACE("close " + std::to_string(run + 1));
		const fs::path folder = scratch / ("run" + std::to_string(run));
		fs::create_directories(folder);
		const fs::path dump = folder / "report.dmp";
		const fs::path log = folder / "report.log";
		fs::copy_file(report.dump, dump);
		fs::copy_file(report.log, log);
		const fs::path errors = folder / "errors.txt";
		pid_t viewer = StartProgram({ program.string(), "--showcrashreport", dump.string(), log.string() }, folder / "data", errors);
		ASSERT_GT(viewer, 0);

		uint64_t window = WaitForWindowOf(other, viewer);
		if (!window)
		{
			kill(viewer, SIGKILL);
			waitpid(viewer, nullptr, 0);
			FAIL() << "the viewer showed no window: " << qetest::ReadFileBytes(errors);
		}
		// The close comes once the viewer waits in its loop, as a player's
		// does: the error came in then.
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		other.CloseWindow(window);

		ProgramEnd end = WaitForProgramEnd(viewer);
		ASSERT_TRUE(end.ended) << "the viewer did not end once closed";
		ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
		EXPECT_EQ(WEXITSTATUS(end.status), 0) << qetest::ReadFileBytes(errors);
		EXPECT_EQ(qetest::ReadFileBytes(errors).find("X Error"), std::string::npos) << qetest::ReadFileBytes(errors);
		// The viewer's own end: the report is not shown again.
		EXPECT_FALSE(fs::exists(dump));
		EXPECT_FALSE(fs::exists(log));
		EXPECT_TRUE(fs::exists(dump.string() + ".txt"));
	}
}
