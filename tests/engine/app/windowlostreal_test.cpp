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

#include "launcher/launchersettings.h"

#include "childgamerun.h"
#include "gamedata.h"
#include "textfixtures.h"
#include "x11otherclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
	namespace fs = std::filesystem;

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
			ASSERT_TRUE(run.MakeGame(*folder, GetParam().fullscreen));
			ASSERT_TRUE(other.IsConnected()) << "no X server";
		}

		apptest::ChildGameRun run{ ChildVariable, ChildTest, "qe-windowlost" };
		apptest::OtherXClient other;
	};
}

TEST_P(WindowLostTest, EndsTheRunAsACloseDoes)
{
	const LostCase& c = GetParam();
	std::optional<apptest::OtherXClient::Moment> early = EarlyMoment(c.ending);
	if (early)
		other.WatchWindows();
	ASSERT_TRUE(run.Start(std::to_string(int(c.device))));
	if (early)
	{
		uint64_t window = other.DestroyWindowOfAt(run.Pid(), *early, std::chrono::seconds(apptest::ChildStartGuardSeconds), [this] { return !run.Ended(); });
		ASSERT_NE(window, 0u) << "no window to destroy; the run ended: " << run.Ended() << ", status " << run.Status();
	}
	else
	{
		uint64_t window = 0;
		ASSERT_TRUE(run.WaitUntilRunning([&] { return (window = other.FindWindowOf(run.Pid())) != 0; }));
		if (c.ending == Ending::Destroyed)
			other.DestroyWindow(window);
		else
			other.KillClientOf(window);
	}

	double seconds = run.WaitForTheEnd(EndGuardSeconds);
	ASSERT_TRUE(run.Ended()) << "the run did not end within " << EndGuardSeconds << " s once its window was gone";
	RecordProperty("EndMilliseconds", int(seconds * 1000));
	const int status = run.Status();
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
	EXPECT_EQ(WEXITSTATUS(status), 0);

	// The run's log, with audio shut down before it was written.
	std::string log = run.LastRunLog();
	EXPECT_NE(log.find("Tarnwick 1.11"), std::string::npos) << log;
	EXPECT_NE(log.find("Audio device has been shut down"), std::string::npos) << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
	if (c.ending == Ending::Killed)
	{
		EXPECT_NE(log.find("The connection to the display was lost"), std::string::npos) << log;
	}

	// The game's settings, written at the end of the run only.
	std::vector<fs::path> settings = run.SettingsFiles("QE-UnrealTournament.ini");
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

// The run the tests above take the window of, on the render device asked
// for: it runs until the window is gone, and ends the process with the
// body's status as the program does.
TEST(WindowLostChild, DISABLED_RunsTheGameUntilItsWindowGoes)
{
	const apptest::ChildGameSetting setting = apptest::ReadChildGameSetting(ChildVariable);
	ASSERT_FALSE(setting.gameFolder.empty());
	LauncherSettings::Get().RenderDevice.Type = RenderDeviceType(std::atoi(setting.extra.c_str()));
	std::exit(apptest::RunChildGame(setting));
}
