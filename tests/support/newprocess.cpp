/*
 * Starts the executable behind /proc/self/exe again with a filter for one test, then blocks until
 * that child ends.
 */
#include "newprocess.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qetest
{
	int RunTestInNewProcess(const std::string& test, const char* variable, const std::string& value)
	{
		std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
		std::string filter = "--gtest_filter=" + test;
		std::string disabled = "--gtest_also_run_disabled_tests";
		char* args[] = { program.data(), filter.data(), disabled.data(), nullptr };
		// The child takes its own copy of environ when spawned, so the variable can be removed
		// here straight afterwards.
		setenv(variable, value.c_str(), 1);
		pid_t child = 0;
		const int spawned = posix_spawn(&child, program.c_str(), nullptr, nullptr, args, environ);
		unsetenv(variable);
		if (spawned != 0)
			return -1;
		int status = 0;
		while (waitpid(child, &status, 0) < 0)
		{
			if (errno != EINTR)
				return -1;
		}
		// A child killed by a signal has no exit status.
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
}
