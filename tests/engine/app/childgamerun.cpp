/*
 * Starts the test program a second time to run the game, and lets the first process watch it and
 * end it. MakeGame comes before Start, which passes the scratch game's folder on. One environment
 * variable carries the folder, the ready file and the extra text, parted by line ends;
 * ReadChildGameSetting takes them apart in the child and RunChildGame uses them. The way back is
 * the ready file, which WaitUntilRunning polls for. Ended collects the child's status and forgets
 * its process id, so the destructor kills only a child that was not yet collected.
 */
#include "childgamerun.h"

#include "app/gameapp.h"
#include "app/gameidentification.h"
#include "app/sha1.h"

#include "inilines.h"
#include "lavapipedriver.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "terminalstart.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace apptest
{
	namespace fs = std::filesystem;
	using Clock = std::chrono::steady_clock;

	// The two C strings are kept as pointers and must outlive the run, as literals do. The ready
	// file's path is built from the work folder, which is declared before it and so exists by
	// then.
	ChildGameRun::ChildGameRun(const char* variable, const char* childTest, const std::string& name)
		: variable(variable), childTest(childTest), dataHome(name + "-data"), work(name), readyFile(work / "running")
	{
	}

	ChildGameRun::~ChildGameRun()
	{
		// The check matters: kill with -1 would signal every process the user may signal. The wait
		// after it collects the killed child, so no zombie stays behind.
		if (child > 0)
		{
			kill(child, SIGKILL);
			waitpid(child, nullptr, 0);
		}
	}

	bool ChildGameRun::MakeGame(const fs::path& realGame, bool fullscreen)
	{
		if (!qetest::PointVulkanAtLavapipe())
		{
			ADD_FAILURE() << "Mesa's lavapipe is not installed (tools/setup --tests)";
			return false;
		}
		enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
		options.botpack = enginetest::RunBotpackClasses();
		options.makeEngine = false;
		game = std::make_unique<enginetest::EngineOnScratchGame>(realGame, options);
		if (!fullscreen)
			enginetest::ReplaceIniLine(game->scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
		qetest::WriteFileBytes(game->scratch.SystemFolder() / "UnrealTournament.exe", "a stand-in for the game's executable");
		return true;
	}

	bool ChildGameRun::Start(const std::string& extra)
	{
		std::vector<std::string> environment;
		for (char** entry = environ; *entry; entry++)
		{
			std::string text = *entry;
			// Inherited values are left out because new ones are added below, and a name listed
			// twice could give the child the old one.
			if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with(variable))
				environment.push_back(text);
		}
		environment.push_back("XDG_DATA_HOME=" + dataHome.Path().string());
		// The extra text comes last, so it may hold line ends of its own.
		environment.push_back(std::string(variable) + "=" + game->scratch.GameFolder().string() + "\n" + readyFile.string() + "\n" + extra);
		environment.push_back("QUORVELWIDGETS_DPI_SCALE=1");
		// No sound card: OpenAL's null output stands in.
		environment.push_back("ALSOFT_DRIVERS=null");
		// These pointers lead into the strings above, so the list of strings must be complete
		// first and must not change before the spawn. The null ends the array.
		std::vector<char*> envp;
		for (std::string& text : environment)
			envp.push_back(text.data());
		envp.push_back(nullptr);

		// The link names the running program itself, whatever the working folder or the way it was
		// called.
		std::string program = fs::read_symlink("/proc/self/exe").string();
		std::string filter = std::string("--gtest_filter=") + childTest;
		std::string disabled = "--gtest_also_run_disabled_tests";
		std::vector<char*> argv = { program.data(), filter.data(), disabled.data(), nullptr };
		qetest::TerminalStart start;
		return posix_spawn(&child, program.c_str(), nullptr, start.Get(), argv.data(), envp.data()) == 0;
	}

	bool ChildGameRun::Ended()
	{
		// WNOHANG gives 0 while the child runs, so the id stays. Once collected, the system may
		// reuse the id, hence the -1. Before a start the answer is true as well.
		if (child > 0 && waitpid(child, &status, WNOHANG) == child)
			child = -1;
		return child <= 0;
	}

	bool ChildGameRun::WaitUntilRunning(const std::function<bool()>& alsoReady)
	{
		auto end = Clock::now() + std::chrono::seconds(ChildStartGuardSeconds);
		while (Clock::now() < end)
		{
			// Asked before the ready file, so a child that wrote the file and then died counts as
			// a failure.
			if (Ended())
			{
				ADD_FAILURE() << "the run ended before the test acted on it, status " << status;
				return false;
			}
			if (fs::exists(readyFile) && (!alsoReady || alsoReady()))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		ADD_FAILURE() << "the game did not run within " << ChildStartGuardSeconds << " s";
		return false;
	}

	double ChildGameRun::WaitForTheEnd(int guardSeconds)
	{
		Clock::time_point start = Clock::now();
		// The loop also stops when the guard runs out, so the caller has to ask Ended() which of
		// the two it was.
		while (!Ended() && Clock::now() - start < std::chrono::seconds(guardSeconds))
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		return std::chrono::duration<double>(Clock::now() - start).count();
	}

	std::vector<fs::path> ChildGameRun::SettingsFiles(const std::string& name) const
	{
		std::vector<fs::path> found;
		for (const fs::path& folder : { dataHome.Path(), game->scratch.GameFolder() })
		{
			// With the error code a folder that does not exist gives an empty walk instead of an
			// exception.
			std::error_code ec;
			for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
			{
				if (entry.is_regular_file() && entry.path().filename() == name)
					found.push_back(entry.path());
			}
		}
		return found;
	}

	std::string ChildGameRun::LastRunLog() const
	{
		return qetest::ReadFileBytes(dataHome / "QuorvelEngine" / "QE-Log-LastRun.txt");
	}

	ChildGameSetting ReadChildGameSetting(const char* variable)
	{
		ChildGameSetting setting;
		const char* text = std::getenv(variable);
		if (!text)
		{
			ADD_FAILURE() << "run by the tests that start it only";
			return setting;
		}
		const std::string value = text;
		// For "/tmp/g\n/tmp/r\nabc" the line ends are at 6 and 13: the folder is the first 6
		// characters, the ready file the 6 from position 7, and the rest is "abc".
		const size_t first = value.find('\n');
		const size_t second = value.find('\n', first + 1);
		setting.gameFolder = value.substr(0, first);
		setting.readyFile = value.substr(first + 1, second - first - 1);
		setting.extra = second == std::string::npos ? std::string() : value.substr(second + 1);
		return setting;
	}

	int RunChildGame(const ChildGameSetting& setting)
	{
		enginetest::InstallEngineRuntime();
		// Set up before the program's body starts, and a local of this function, so it lasts until
		// that body returns.
		ExtraGameDigest digest(SHA1File((setting.gameFolder / "System" / "UnrealTournament.exe").string()), UnrealTournament469d);
		int frames = 0;
		GameApp::EngineStarting = [&](Engine& engine) {
			engine.SteadyMicroseconds = [&] {
				// Frames are counted by readings of the engine's clock. The test for exactly 10
				// writes the file once; the references stay valid because main returns before this
				// function does.
				if (++frames == 10)
					std::ofstream(setting.readyFile) << "running\n";
				return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
			};
		};
		Array<std::string> args;
		args.Add("--autolaunch");
		args.Add("--url=Entry?game=Engine.GameInfo");
		args.Add(setting.gameFolder.string());
		return GameApp::main(std::move(args));
	}
}
