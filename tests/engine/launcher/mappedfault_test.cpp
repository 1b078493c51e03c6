// A file cut short on disk while mapped, read with the crash handler in
// place: the crash handler hands the bus error to the file layer, which puts
// zeros in the lost pages' place, so the read goes on and nothing crashes,
// whichever of the two was installed first.

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "scratch.h"

extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	// The helper's exit code (1000 + the signal when one ended it).
	int RunHelper(const std::string& mode, const fs::path& folder)
	{
		std::string helper = QE_CRASHHELPER;
		std::string folderText = folder.string();
		char* argv[] = { helper.data(), const_cast<char*>(mode.c_str()), folderText.data(), nullptr };
		pid_t pid = 0;
		if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) != 0)
			return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
	}

	TEST(MappedFileFault, TheCrashHandlerHandsItToTheFileLayer)
	{
		for (const char* mode : { "mapped-file-first", "crash-handler-first" })
		{
			SCOPED_TRACE(mode);
			qetest::ScratchFolder folder("qe-mappedfault");
			EXPECT_EQ(RunHelper(mode, folder.Path()), 0);
			// No crash dump or log: the folder holds the mapped file alone.
			std::vector<std::string> left;
			for (const auto& entry : fs::directory_iterator(folder.Path()))
				left.push_back(entry.path().filename().string());
			EXPECT_EQ(left, std::vector<std::string>{ "mapped.bin" });
		}
	}
}
