// ctest-labels: gamedata display
// Ctrl+C, SIGTERM and SIGHUP sent to a running game end the run as closing
// its window does: audio shut down, the game's settings and the last-run
// log written; then the process ends by that signal, as a shell expects
// (128 + its number). The run is a process of its own (this program again,
// running the disabled child test below, which ends the process as the
// program's entry does), on a scratch copy of the real game whose stand-in
// executable's digest stands for the release.

#include "app/engine.h"
#include "app/gameapp.h"
#include "app/gameidentification.h"
#include "app/sha1.h"
#include "core/endsignals.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "inilines.h"
#include "lavapipedriver.h"
#include "scratch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "terminalstart.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;

	const char* const ChildVariable = "QE_ENDSIGNALS_CHILD";
	const char* const ChildTest = "EndSignalsChild.DISABLED_RunsTheGameUntilItEnds";

	// Guards against a run that never starts or never ends, not speed
	// targets. The end is due within a second (a few frames and the
	// shutdown); the sanitizer build closes several times more slowly and
	// checks the whole heap for leaks as the process ends.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int StartGuardSeconds = 240;
	constexpr int EndGuardSeconds = 60;
#else
	constexpr int StartGuardSeconds = 90;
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
			ASSERT_TRUE(qetest::PointVulkanAtLavapipe()) << "Mesa's lavapipe is not installed (tools/setup --tests)";
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack = enginetest::RunBotpackClasses();
			options.makeEngine = false;
			game = std::make_unique<enginetest::EngineOnScratchGame>(*folder, options);
			enginetest::ReplaceIniLine(game->scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
			qetest::WriteFileBytes(game->scratch.SystemFolder() / "UnrealTournament.exe", "a stand-in for the game's executable");
		}

		void TearDown() override
		{
			if (child > 0)
			{
				kill(child, SIGKILL);
				waitpid(child, nullptr, 0);
			}
		}

		// Starts the child run: "<game folder>\n<ready file>" in its variable.
		bool StartChild()
		{
			std::vector<std::string> environment;
			for (char** entry = environ; *entry; entry++)
			{
				std::string text = *entry;
				if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with(ChildVariable))
					environment.push_back(text);
			}
			environment.push_back("XDG_DATA_HOME=" + dataHome.Path().string());
			environment.push_back(std::string(ChildVariable) + "=" + game->scratch.GameFolder().string() + "\n" + readyFile.string());
			environment.push_back("QUORVELWIDGETS_DPI_SCALE=1");
			// No sound card: OpenAL's null output stands in.
			environment.push_back("ALSOFT_DRIVERS=null");
			std::vector<char*> envp;
			for (std::string& text : environment)
				envp.push_back(text.data());
			envp.push_back(nullptr);

			std::string program = fs::read_symlink("/proc/self/exe").string();
			std::string filter = std::string("--gtest_filter=") + ChildTest;
			std::string disabled = "--gtest_also_run_disabled_tests";
			std::vector<char*> argv = { program.data(), filter.data(), disabled.data(), nullptr };
			qetest::TerminalStart start;
			return posix_spawn(&child, program.c_str(), nullptr, start.Get(), argv.data(), envp.data()) == 0;
		}

		// Waits until the run draws frames; false when it ended or the guard
		// ran out first.
		bool WaitForTheRunningGame()
		{
			auto end = Clock::now() + std::chrono::seconds(StartGuardSeconds);
			while (Clock::now() < end)
			{
				int status = 0;
				if (waitpid(child, &status, WNOHANG) == child)
				{
					child = -1;
					ADD_FAILURE() << "the run ended before the signal, status " << status;
					return false;
				}
				if (fs::exists(readyFile))
					return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			ADD_FAILURE() << "the game did not run within " << StartGuardSeconds << " s";
			return false;
		}

		// The settings files of that name the run wrote, in its data folder or
		// the game's.
		std::vector<fs::path> SettingsFiles(const std::string& name)
		{
			std::vector<fs::path> found;
			for (const fs::path& folder : { dataHome.Path(), game->scratch.GameFolder() })
			{
				std::error_code ec;
				for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
				{
					if (entry.is_regular_file() && entry.path().filename() == name)
						found.push_back(entry.path());
				}
			}
			return found;
		}

		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		qetest::ScratchFolder dataHome{ "qe-endsignals-data" };
		qetest::ScratchFolder work{ "qe-endsignals" };
		fs::path readyFile = work / "running";
		pid_t child = -1;
	};
}

TEST_P(EndSignalsTest, EndsTheRunAsACloseDoesThenTheProcessByTheSignal)
{
	const int signal = GetParam();
	ASSERT_TRUE(StartChild());
	ASSERT_TRUE(WaitForTheRunningGame());
	ASSERT_TRUE(SettingsFiles("QE-UnrealTournament.ini").empty()) << "the settings are written at the end of the run only";

	kill(child, signal);
	int status = 0;
	bool ended = false;
	auto guard = Clock::now() + std::chrono::seconds(EndGuardSeconds);
	while (Clock::now() < guard)
	{
		if (waitpid(child, &status, WNOHANG) == child)
		{
			ended = true;
			child = -1;
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_TRUE(ended) << "the run did not end within " << EndGuardSeconds << " s of " << strsignal(signal);
	ASSERT_TRUE(WIFSIGNALED(status)) << "it exited with status " << WEXITSTATUS(status);
	EXPECT_EQ(WTERMSIG(status), signal) << strsignal(WTERMSIG(status));

	// The run's log: the signal named, the shutdown of a close, audio shut
	// down before the log was written.
	std::string log = qetest::ReadFileBytes(dataHome / "QuorvelEngine" / "QE-Log-LastRun.txt");
	for (std::string line : { std::string("Ending the run: ") + EndSignals::Name(signal) + " received", std::string("Shutting down..."),
			 std::string("Saving configurations..."), std::string("Closing window..."), std::string("Audio device has been shut down") })
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;

	// The game's settings.
	std::vector<fs::path> settings = SettingsFiles("QE-UnrealTournament.ini");
	ASSERT_EQ(settings.size(), 1u) << "the game's settings were not written";
	std::string ini = qetest::ReadFileBytes(settings.front());
	EXPECT_NE(ini.find("[Engine.QuorvelWindowSystem]"), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Signal, EndSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
	[](const ::testing::TestParamInfo<int>& info) { return std::string(EndSignals::Name(info.param) + 3); });

// The run the tests above signal: the program's body with "--autolaunch" on
// the scratch game, then the process's end as the program's entry ends it.
// It says when frames are drawn.
TEST(EndSignalsChild, DISABLED_RunsTheGameUntilItEnds)
{
	const char* text = std::getenv(ChildVariable);
	ASSERT_NE(text, nullptr) << "run by the tests above only";
	const std::string setting = text;
	const fs::path gameFolder = setting.substr(0, setting.find('\n'));
	const fs::path readyFile = setting.substr(setting.find('\n') + 1);
	enginetest::InstallEngineRuntime();
	ExtraGameDigest digest(SHA1File((gameFolder / "System" / "UnrealTournament.exe").string()), UnrealTournament469d);

	int frames = 0;
	GameApp::EngineStarting = [&](Engine& engine) {
		engine.SteadyMicroseconds = [&] {
			if (++frames == 10)
				std::ofstream(readyFile) << "running\n";
			return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
		};
	};
	Array<std::string> args;
	args.Add("--autolaunch");
	args.Add("--url=Entry?game=Engine.GameInfo");
	args.Add(gameFolder.string());
	const int status = GameApp::main(std::move(args));
	EndSignals::EndProcessIfSignalled();
	std::exit(status);
}
