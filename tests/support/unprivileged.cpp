/*
 * Runs a test body without root's rights. Under root it forks, drops to another user in the child
 * and carries the child's result back as an exit status, which the parent turns into a failure of
 * the current test.
 */
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qetest
{
	bool RunningAsRoot()
	{
		return geteuid() == 0;
	}

	void RunUnprivileged(const std::function<void()>& body)
	{
		if (!RunningAsRoot())
		{
			body();
			return;
		}

		const passwd* nobody = getpwnam("nobody");
		ASSERT_NE(nobody, nullptr) << "no user \"nobody\" to run the case as";
		uid_t uid = nobody->pw_uid;
		gid_t gid = nobody->pw_gid;

		std::printf("Running the case as the user \"nobody\" (%u)\n", unsigned(uid));
		// Text still buffered at the fork would be written twice, once by each process.
		std::fflush(stdout);
		std::fflush(stderr);
		pid_t child = fork();
		ASSERT_NE(child, -1) << "fork failed";
		if (child == 0)
		{
			// The user id goes last, since the group calls need the rights it gives up.
			if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
			{
				std::fprintf(stderr, "could not become the user \"nobody\"\n");
				std::_Exit(2);
			}
			body();
			std::fflush(stdout);
			std::fflush(stderr);
			// _Exit ends the child here, so it does not return into the parent's remaining tests.
			std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
		}

		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged case ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
		EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged case failed (its failures are printed above)";
	}
}
