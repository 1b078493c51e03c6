// ctest-labels: display
// The crash-report viewer of the program itself, closed by its window's
// close button (the message a window manager sends for it, from another X
// client): the program ends with status 0, no X error on its way out, and
// the report's dump and log are gone as after any close. The report is a
// real one: the crash road's helper crashes and leaves it. An X error about
// the viewer's window could come in as SDL closed its connections, after the
// window was gone, in some runs only: several closes are tried.

#include "scratch.h"
#include "textfixtures.h"
#include "x11otherclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;

	// A guard against a run that never ends, not a speed target.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int GuardSeconds = 60;
#else
	constexpr int GuardSeconds = 20;
#endif

	struct ProgramEnd
	{
		bool ended = false;
		int status = 0;
	};

	// Waits for the process to end, up to the guard; kills it past that.
	ProgramEnd WaitForEnd(pid_t pid)
	{
		ProgramEnd end;
		auto limit = Clock::now() + std::chrono::seconds(GuardSeconds);
		while (Clock::now() < limit)
		{
			if (waitpid(pid, &end.status, WNOHANG) == pid)
			{
				end.ended = true;
				return end;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		return end;
	}

	// Starts the program with the arguments, its data folder the one given
	// and its standard error into the file; -1 when it did not start.
	pid_t StartProgram(const std::vector<std::string>& args, const fs::path& dataHome, const fs::path& errors)
	{
		std::vector<std::string> environment;
		for (char** entry = environ; *entry; entry++)
		{
			std::string text = *entry;
			if (!text.starts_with("XDG_DATA_HOME="))
				environment.push_back(text);
		}
		environment.push_back("XDG_DATA_HOME=" + dataHome.string());
		std::vector<char*> envp;
		for (std::string& text : environment)
			envp.push_back(text.data());
		envp.push_back(nullptr);
		std::vector<std::string> words = args;
		std::vector<char*> argv;
		for (std::string& word : words)
			argv.push_back(word.data());
		argv.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		pid_t pid = -1;
		int result = posix_spawn(&pid, words.front().c_str(), &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		return result == 0 ? pid : -1;
	}

	// The files of the folder with that extension.
	std::vector<fs::path> FilesEndingIn(const fs::path& folder, const std::string& extension)
	{
		std::vector<fs::path> found;
		for (const auto& entry : fs::directory_iterator(folder))
		{
			if (entry.path().extension() == extension)
				found.push_back(entry.path());
		}
		return found;
	}
}

TEST(CrashViewerClose, TheCloseButtonEndsTheViewerWithZero)
{
	qetest::ScratchFolder scratch{ "qe-crashviewer" };
	const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "QuorvelEngine";
	apptest::OtherXClient other;
	ASSERT_TRUE(other.IsConnected()) << "no X server";

	// A real report: the helper crashes, leaves its dump and log, and starts
	// itself again to stand in for the viewer.
	const fs::path reports = scratch / "reports";
	fs::create_directories(reports);
	pid_t helper = StartProgram({ QE_CRASHHELPER, "write", reports.string() }, scratch / "helper-data", scratch / "helper-errors.txt");
	ASSERT_GT(helper, 0);
	ASSERT_TRUE(WaitForEnd(helper).ended);
	std::vector<fs::path> dumps = FilesEndingIn(reports, ".dmp");
	std::vector<fs::path> logs = FilesEndingIn(reports, ".log");
	ASSERT_EQ(dumps.size(), 1u);
	ASSERT_EQ(logs.size(), 1u);

	for (int run = 0; run < 8; run++)
	{
		SCOPED_TRACE("close " + std::to_string(run + 1));
		const fs::path folder = scratch / ("run" + std::to_string(run));
		fs::create_directories(folder);
		const fs::path dump = folder / "report.dmp";
		const fs::path log = folder / "report.log";
		fs::copy_file(dumps.front(), dump);
		fs::copy_file(logs.front(), log);
		const fs::path errors = folder / "errors.txt";
		pid_t viewer = StartProgram({ program.string(), "--showcrashreport", dump.string(), log.string() }, folder / "data", errors);
		ASSERT_GT(viewer, 0);

		uint64_t window = 0;
		auto limit = Clock::now() + std::chrono::seconds(GuardSeconds);
		while (!window && Clock::now() < limit)
		{
			window = other.FindWindowOf(viewer);
			if (!window)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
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

		ProgramEnd end = WaitForEnd(viewer);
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
