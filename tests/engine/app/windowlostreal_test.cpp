// ctest-labels: gamedata display
// The game window taken away from outside, as another X client may: the
// window destroyed (XDestroyWindow) or the program's connection killed
// (XKillClient, what xkill does) once the game runs; or the window
// destroyed in its first moments: as soon as it is made, as soon as it is
// named (before it shows), or as soon as it shows. Each ends the run as a
// close does, on both render devices, in a window and full screen: the
// process ends with status 0, audio shut down, the game's settings and the
// last-run log written. The run is a process of its own (this program
// again, running the disabled child test below), on a scratch copy of the
// real game whose stand-in executable's digest stands for the release.

#include "app/engine.h"
#include "app/gameapp.h"
#include "app/gameidentification.h"
#include "app/sha1.h"
#include "launcher/launchersettings.h"

#include "gamedata.h"
#include "lavapipedriver.h"
#include "scratch.h"
#include "engineonscratchgame.h"
#include "inilines.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"
#include "x11otherclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

	const char* const ChildVariable = "QE_WINDOWLOST_CHILD";
	const char* const ChildTest = "WindowLostChild.DISABLED_RunsTheGameUntilItsWindowGoes";

	// How the window goes: once frames are drawn, destroyed or its
	// connection killed; or destroyed as soon as it is made, named or
	// mapped.
	enum class Ending
	{
		Destroyed,
		Killed,
		DestroyedWhenMade,
		DestroyedWhenNamed,
		DestroyedWhenMapped,
	};

	// When another client destroys the window in its first moments; none
	// for the endings once the game runs.
	std::optional<apptest::OtherXClient::Moment> EarlyMoment(Ending ending)
	{
		switch (ending)
		{
		case Ending::DestroyedWhenMade: return apptest::OtherXClient::Moment::Made;
		case Ending::DestroyedWhenNamed: return apptest::OtherXClient::Moment::Named;
		case Ending::DestroyedWhenMapped: return apptest::OtherXClient::Moment::Mapped;
		default: return std::nullopt;
		}
	}

	struct LostCase
	{
		const char* name;
		RenderDeviceType device;
		bool fullscreen;
		Ending ending;
	};

	void PrintTo(const LostCase& c, std::ostream* out)
	{
		*out << c.name;
	}

	// The child's setting: "<game folder>\n<ready file>\n<device number>".
	struct ChildSetting
	{
		fs::path gameFolder;
		fs::path readyFile;
		int device = 0;
	};

	ChildSetting ReadChildSetting(const std::string& text)
	{
		ChildSetting setting;
		size_t first = text.find('\n');
		size_t second = text.find('\n', first + 1);
		setting.gameFolder = text.substr(0, first);
		setting.readyFile = text.substr(first + 1, second - first - 1);
		setting.device = std::atoi(text.c_str() + second + 1);
		return setting;
	}

	// A guard against a run that never ends, not a speed target: a start on
	// the software drivers takes long in the sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int StartGuardSeconds = 240;
#else
	constexpr int StartGuardSeconds = 90;
#endif

	// How long the run may take to end once its window is gone: a guard
	// that tells an end from a run that waits or spins, far above what the
	// end takes. Pinned to two cores beside a parallel build, the end took
	// 0.03 to 0.55 s (the median of each case) and 7.4 s at the most in the
	// normal build; 0.1 to 1.7 s, 2.3 s at the most, in the sanitizer build,
	// which also checks the whole heap for leaks as the process ends.
#if defined(__SANITIZE_ADDRESS__)
	constexpr int EndGuardSeconds = 60;
#else
	constexpr int EndGuardSeconds = 30;
#endif

	// The files of that name under the folder.
	std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& name)
	{
		std::vector<fs::path> found;
		std::error_code ec;
		for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
		{
			if (entry.is_regular_file() && entry.path().filename() == name)
				found.push_back(entry.path());
		}
		return found;
	}

	class WindowLostTest : public ::testing::TestWithParam<LostCase>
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
			const LostCase& c = GetParam();
			if (!c.fullscreen)
				enginetest::ReplaceIniLine(game->scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
			qetest::WriteFileBytes(game->scratch.SystemFolder() / "UnrealTournament.exe", "a stand-in for the game's executable");
			ASSERT_TRUE(other.IsConnected()) << "no X server";
		}

		void TearDown() override
		{
			if (child > 0)
			{
				kill(child, SIGKILL);
				waitpid(child, nullptr, 0);
			}
		}

		// Starts the child run; false when it could not start.
		bool StartChild()
		{
			const LostCase& c = GetParam();
			std::string setting = game->scratch.GameFolder().string() + "\n" + readyFile.string() + "\n" + std::to_string(int(c.device));
			std::vector<std::string> environment;
			for (char** entry = environ; *entry; entry++)
			{
				std::string text = *entry;
				if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with(ChildVariable))
					environment.push_back(text);
			}
			environment.push_back("XDG_DATA_HOME=" + dataHome.Path().string());
			environment.push_back(std::string(ChildVariable) + "=" + setting);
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
			return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0;
		}

		// True once the run ended; its status is then in `status`.
		bool ChildEnded()
		{
			if (child > 0 && waitpid(child, &status, WNOHANG) == child)
				child = -1;
			return child <= 0;
		}

		// Waits until the run draws frames in its window and returns the
		// window; 0 when the run ended or the guard ran out first.
		uint64_t WaitForTheRunningGame()
		{
			auto end = Clock::now() + std::chrono::seconds(StartGuardSeconds);
			while (Clock::now() < end)
			{
				if (ChildEnded())
				{
					ADD_FAILURE() << "the run ended before its window went, status " << status;
					return 0;
				}
				if (fs::exists(readyFile))
				{
					if (uint64_t window = other.FindWindowOf(child))
						return window;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			ADD_FAILURE() << "the game did not run within " << StartGuardSeconds << " s";
			return 0;
		}

		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		qetest::ScratchFolder dataHome{ "qe-windowlost-data" };
		qetest::ScratchFolder work{ "qe-windowlost" };
		fs::path readyFile = work / "running";
		apptest::OtherXClient other;
		pid_t child = -1;
		int status = 0;
	};
}

TEST_P(WindowLostTest, EndsTheRunAsACloseDoes)
{
	const LostCase& c = GetParam();
	std::optional<apptest::OtherXClient::Moment> early = EarlyMoment(c.ending);
	if (early)
		other.WatchWindows();
	ASSERT_TRUE(StartChild());
	Clock::time_point taken;
	if (early)
	{
		uint64_t window = other.DestroyWindowOfAt(child, *early, std::chrono::seconds(StartGuardSeconds), [this] { return !ChildEnded(); });
		taken = Clock::now();
		ASSERT_NE(window, 0u) << "no window to destroy; the run ended: " << (child <= 0) << ", status " << status;
	}
	else
	{
		uint64_t window = WaitForTheRunningGame();
		ASSERT_NE(window, 0u);
		taken = Clock::now();
		if (c.ending == Ending::Destroyed)
			other.DestroyWindow(window);
		else
			other.KillClientOf(window);
	}

	while (!ChildEnded() && Clock::now() - taken < std::chrono::seconds(EndGuardSeconds))
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	double seconds = std::chrono::duration<double>(Clock::now() - taken).count();
	ASSERT_TRUE(child <= 0) << "the run did not end within " << EndGuardSeconds << " s once its window was gone";
	RecordProperty("EndMilliseconds", int(seconds * 1000));
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
	EXPECT_EQ(WEXITSTATUS(status), 0);

	// The run's log, with audio shut down before it was written.
	fs::path lastRun = dataHome / "QuorvelEngine" / "QE-Log-LastRun.txt";
	std::string log = qetest::ReadFileBytes(lastRun);
	EXPECT_NE(log.find("Tarnwick 1.11"), std::string::npos) << log;
	EXPECT_NE(log.find("Audio device has been shut down"), std::string::npos) << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
	if (c.ending == Ending::Killed)
	{
		EXPECT_NE(log.find("The connection to the display was lost"), std::string::npos) << log;
	}

	// The game's settings, written at the end of the run only.
	std::vector<fs::path> settings = FilesNamed(dataHome.Path(), "QE-UnrealTournament.ini");
	for (const fs::path& found : FilesNamed(game->scratch.GameFolder(), "QE-UnrealTournament.ini"))
		settings.push_back(found);
	ASSERT_EQ(settings.size(), 1u) << "the game's settings were not written";
	std::string ini = qetest::ReadFileBytes(settings.front());
	EXPECT_NE(ini.find("[Engine.QuorvelWindowSystem]"), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Window, WindowLostTest,
	::testing::Values(LostCase{ "VulkanWindowDestroyed", RenderDeviceType::Vulkan, false, Ending::Destroyed },
		LostCase{ "VulkanFullscreenDestroyed", RenderDeviceType::Vulkan, true, Ending::Destroyed },
		LostCase{ "OpenGLWindowDestroyed", RenderDeviceType::OpenGL, false, Ending::Destroyed },
		LostCase{ "OpenGLFullscreenDestroyed", RenderDeviceType::OpenGL, true, Ending::Destroyed },
		LostCase{ "VulkanWindowKilled", RenderDeviceType::Vulkan, false, Ending::Killed },
		LostCase{ "VulkanFullscreenKilled", RenderDeviceType::Vulkan, true, Ending::Killed },
		LostCase{ "OpenGLWindowKilled", RenderDeviceType::OpenGL, false, Ending::Killed },
		LostCase{ "OpenGLFullscreenKilled", RenderDeviceType::OpenGL, true, Ending::Killed },
		LostCase{ "VulkanWindowDestroyedWhenMade", RenderDeviceType::Vulkan, false, Ending::DestroyedWhenMade },
		LostCase{ "OpenGLWindowDestroyedWhenMade", RenderDeviceType::OpenGL, false, Ending::DestroyedWhenMade },
		LostCase{ "VulkanWindowDestroyedWhenNamed", RenderDeviceType::Vulkan, false, Ending::DestroyedWhenNamed },
		LostCase{ "OpenGLWindowDestroyedWhenNamed", RenderDeviceType::OpenGL, false, Ending::DestroyedWhenNamed },
		LostCase{ "VulkanWindowDestroyedWhenMapped", RenderDeviceType::Vulkan, false, Ending::DestroyedWhenMapped },
		LostCase{ "VulkanFullscreenDestroyedWhenMapped", RenderDeviceType::Vulkan, true, Ending::DestroyedWhenMapped },
		LostCase{ "OpenGLWindowDestroyedWhenMapped", RenderDeviceType::OpenGL, false, Ending::DestroyedWhenMapped },
		LostCase{ "OpenGLFullscreenDestroyedWhenMapped", RenderDeviceType::OpenGL, true, Ending::DestroyedWhenMapped }),
	[](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// The run the tests above take the window of: the program's body with
// "--autolaunch" on the scratch game, on the render device asked for. It
// says when frames are drawn, then runs until the window is gone, and ends
// the process with the body's status as the program does.
TEST(WindowLostChild, DISABLED_RunsTheGameUntilItsWindowGoes)
{
	const char* text = std::getenv(ChildVariable);
	ASSERT_NE(text, nullptr) << "run by the tests above only";
	ChildSetting setting = ReadChildSetting(text);
	enginetest::InstallEngineRuntime();
	const fs::path executable = setting.gameFolder / "System" / "UnrealTournament.exe";
	ExtraGameDigest digest(SHA1File(executable.string()), UnrealTournament469d);
	LauncherSettings::Get().RenderDevice.Type = RenderDeviceType(setting.device);

	int frames = 0;
	GameApp::EngineStarting = [&](Engine& engine) {
		engine.SteadyMicroseconds = [&] {
			if (++frames == 10)
				std::ofstream(setting.readyFile) << "running\n";
			return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
		};
	};
	Array<std::string> args;
	args.Add("--autolaunch");
	args.Add("--url=Entry?game=Engine.GameInfo");
	args.Add(setting.gameFolder.string());
	std::exit(GameApp::main(std::move(args)));
}
