/*
 * Runs real programs as child processes for the launcher tests. StartProgram spawns a command with
 * its own environment and standard error file and hands back a pid, which the two wait functions
 * poll without blocking until the guard runs out. Whoever sees the end of the child also reaps it,
 * so a pid reported as ended must not be waited for again. MakeCrashReport joins these steps: it
 * starts a helper, waits for its end and then looks for what it left on disk.
 */
#include "programrun.h"

#include "terminalstart.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launchertest
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;

	fs::path ProgramBesideTest()
	{
		// The link names the running test's own executable, so the result does not depend on the
		// working directory.
		return fs::read_symlink("/proc/self/exe").parent_path() / "QuorvelEngine";
	}

	pid_t StartProgram(const std::vector<std::string>& args, const fs::path& dataHome, const fs::path& errors, const std::vector<int>& ignoredSignals)
	{
		std::vector<std::string> environment;
		for (char** entry = environ; *entry; entry++)
		{
			std::string text = *entry;
			// An inherited entry is dropped, since with two of the same name a lookup could find
			// the old one.
			if (!text.starts_with("XDG_DATA_HOME="))
				environment.push_back(text);
		}
		environment.push_back("XDG_DATA_HOME=" + dataHome.string());
		// These pointers lead into the strings of environment, which must stay unchanged until the
		// spawn is done.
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
		// The program starts as from a terminal; an ignored signal stays
		// ignored across the start of a program.
		std::vector<struct sigaction> previous(ignoredSignals.size());
		// Handlers are process-wide, so the test itself ignores these signals too until they are
		// restored below.
		for (size_t i = 0; i < ignoredSignals.size(); i++)
		{
			struct sigaction ignore = {};
			ignore.sa_handler = SIG_IGN;
			sigaction(ignoredSignals[i], &ignore, &previous[i]);
		}
		pid_t pid = -1;
		int result = -1;
		{
			qetest::TerminalStart start(ignoredSignals);
			result = posix_spawn(&pid, words.front().c_str(), &actions, start.Get(), argv.data(), envp.data());
		}
		for (size_t i = 0; i < ignoredSignals.size(); i++)
			sigaction(ignoredSignals[i], &previous[i], nullptr);
		posix_spawn_file_actions_destroy(&actions);
		// posix_spawn returns an error number rather than setting errno, and on failure pid holds
		// nothing to rely on.
		return result == 0 ? pid : -1;
	}

	ProgramEnd WaitForProgramEnd(pid_t pid)
	{
		ProgramEnd end;
		auto limit = Clock::now() + std::chrono::seconds(ProgramGuardSeconds);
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
		// Reaps the killed child so no zombie stays; ended remains false and status 0.
		waitpid(pid, nullptr, 0);
		return end;
	}

	uint64_t WaitForWindowOf(apptest::OtherXClient& other, pid_t pid)
	{
		auto limit = Clock::now() + std::chrono::seconds(ProgramGuardSeconds);
		while (Clock::now() < limit)
		{
			if (uint64_t window = other.FindWindowOf(pid))
				return window;
			// This reaps the child and drops its status. When the guard runs out instead, the
			// child is still running and the caller has to end it.
			if (waitpid(pid, nullptr, WNOHANG) == pid)
				return 0;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return 0;
	}

	namespace
	{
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

	CrashReportFiles MakeCrashReport(const std::string& helper, const fs::path& scratch)
	{
		const fs::path reports = scratch / "reports";
		fs::create_directories(reports);
		pid_t pid = StartProgram({ helper, "write", reports.string() }, scratch / "helper-data", scratch / "helper-errors.txt");
		// Only the end counts, not the status, as the helper is meant to crash.
		if (pid <= 0 || !WaitForProgramEnd(pid).ended)
			return {};
		std::vector<fs::path> dumps = FilesEndingIn(reports, ".dmp");
		std::vector<fs::path> logs = FilesEndingIn(reports, ".log");
		if (dumps.size() != 1 || logs.size() != 1)
			return {};
		return { dumps.front(), logs.front() };
	}
}
