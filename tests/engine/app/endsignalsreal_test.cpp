// ctest-labels: gamedata display
// Ctrl+C, SIGTERM and SIGHUP sent to a running game end the run as closing
// its window does: audio shut down, the game's settings and the last-run
// log written; then the process ends by that signal, as a shell expects
// (128 + its number). The run is a process of its own (this program again,
// running the disabled child test below, which ends the process as the
// program's entry does), on a scratch copy of the real game whose stand-in
// executable's digest stands for the release.

#include "core/endsignals.h"

#include "childgamerun.h"
#include "gamedata.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace
{
	namespace fs = std::filesystem;

	const char* const ChildVariable = "QE_ENDSIGNALS_CHILD";
	const char* const ChildTest = "EndSignalsChild.DISABLED_RunsTheGameUntilItEnds";

	// A guard against a run that never ends, not a speed target. The end is
	// due within a second (a few frames and the shutdown); the sanitizer
	// build closes several times more slowly and checks the whole heap for
	// leaks as the process ends.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int EndGuardSeconds = 60;
#else
	constexpr int EndGuardSeconds = 10;
#endif

	class EndSignalsTest : public ::testing::TestWithParam<int>
	{
	protected:
		void SetUp() override
		{
			std::optional<fs::path> folder = qetest::UnrealTournamentFolder();
			if (!folder)
			{
				QE_GAMEDATA_UNAVAILABLE();
			}
			ASSERT_TRUE(run.MakeGame(*folder, false));
		}

		apptest::ChildGameRun run{ ChildVariable, ChildTest, "qe-endsignals" };
	};
}

TEST_P(EndSignalsTest, EndsTheRunAsACloseDoesThenTheProcessByTheSignal)
{
	const int signal = GetParam();
	ASSERT_TRUE(run.Start());
	ASSERT_TRUE(run.WaitUntilRunning());
	ASSERT_TRUE(run.SettingsFiles("QE-UnrealTournament.ini").empty()) << "the settings are written at the end of the run only";

	kill(run.Pid(), signal);
	run.WaitForTheEnd(EndGuardSeconds);
	ASSERT_TRUE(run.Ended()) << "the run did not end within " << EndGuardSeconds << " s of " << strsignal(signal);
	const int status = run.Status();
	ASSERT_TRUE(WIFSIGNALED(status)) << "it exited with status " << WEXITSTATUS(status);
	EXPECT_EQ(WTERMSIG(status), signal) << strsignal(WTERMSIG(status));

	// The run's log: the signal named, the shutdown of a close, audio shut
	// down before the log was written.
	std::string log = run.LastRunLog();
	for (std::string line : { std::string("Ending the run: ") + EndSignals::Name(signal) + " received", std::string("Shutting down..."),
			 std::string("Saving configurations..."), std::string("Closing window..."), std::string("Audio device has been shut down") })
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;

	// The game's settings.
	std::vector<fs::path> settings = run.SettingsFiles("QE-UnrealTournament.ini");
	ASSERT_EQ(settings.size(), 1u) << "the game's settings were not written";
	std::string ini = qetest::ReadFileBytes(settings.front());
	EXPECT_NE(ini.find("[Engine.QuorvelWindowSystem]"), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Signal, EndSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
	[](const ::testing::TestParamInfo<int>& info) { return std::string(EndSignals::Name(info.param) + 3); });

// The run the tests above signal, then the process's end as the program's
// entry ends it.
TEST(EndSignalsChild, DISABLED_RunsTheGameUntilItEnds)
{
	const apptest::ChildGameSetting setting = apptest::ReadChildGameSetting(ChildVariable);
	ASSERT_FALSE(setting.gameFolder.empty());
	const int status = apptest::RunChildGame(setting);
	EndSignals::EndProcessIfSignalled();
	std::exit(status);
}
