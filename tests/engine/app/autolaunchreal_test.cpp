// ctest-labels: gamedata display
// The program's body with "--autolaunch" on a scratch copy of the real game,
// in this process, on a virtual X server: the folder is found, the game runs
// in its window until the window is closed, and the exit status is 0; an
// error of the run ends it with 1 and a "FATAL: " line. The game data has no
// executable, so a stand-in one is written and its digest stands for the
// release for the test's duration.

#include "app/engine.h"
#include "app/gameapp.h"
#include "app/gameidentification.h"
#include "app/gamewindow.h"
#include "app/sha1.h"
#include "launcher/launchersettings.h"

#include "gamedata.h"
#include "scratch.h"
#include "engineonscratchgame.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace
{
	namespace fs = std::filesystem;

	// Destroys the game window's X window as another program may.
	void DestroyFromAnotherClient(GameWindow& window)
	{
		EXPECT_TRUE(enginetest::DestroyFromAnotherXClient(window.GetNativeHandle()));
	}

	// Counts the frames through the engine's clock (one reading a frame) and
	// closes the game window at the closing frame: through SDL, or by the
	// closing given.
	struct WindowCloser
	{
		WindowCloser(Engine& engine, int closingFrame, std::function<void(GameWindow&)> closing = enginetest::PushWindowClose)
			: engine(engine), closingFrame(closingFrame), closing(std::move(closing))
		{
			engine.SteadyMicroseconds = [this] {
				frames++;
				if (frames == this->closingFrame && this->engine.Window)
					this->closing(*this->engine.Window);
				// A close that never arrives must not hang the test.
				if (frames > this->closingFrame + 100)
					this->engine.QuitRequested = true;
				now += 16000;
				return now;
			};
		}

		Engine& engine;
		int closingFrame;
		std::function<void(GameWindow&)> closing;
		int frames = 0;
		int64_t now = 1000000;
	};

	class AutolaunchTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			std::optional<fs::path> folder = qetest::UnrealTournamentFolder();
			if (!folder)
				QE_GAMEDATA_UNAVAILABLE();
			realFolder = *folder;
			setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack = enginetest::RunBotpackClasses();
			options.makeEngine = false;
			game = std::make_unique<enginetest::EngineOnScratchGame>(realFolder, options);
			scratch = &game->scratch;
			enginetest::ReplaceIniLine(scratch->SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
			const fs::path executable = scratch->SystemFolder() / "UnrealTournament.exe";
			qetest::WriteFileBytes(executable, "a stand-in for the game's executable");
			digest = std::make_unique<ExtraGameDigest>(SHA1File(executable.string()), UnrealTournament469d);
		}

		void TearDown() override
		{
			GameApp::EngineStarting = nullptr;
			closer.reset();
		}

		int RunBody(const std::vector<std::string>& args)
		{
			Array<std::string> list;
			for (const std::string& arg : args)
				list.Add(arg);
			return GameApp::main(std::move(list));
		}

		// A run's exit status and what it wrote to standard error.
		std::pair<int, std::string> RunBodyCapturingErrors(const std::vector<std::string>& args)
		{
			testing::internal::CaptureStderr();
			int status = RunBody(args);
			return { status, testing::internal::GetCapturedStderr() };
		}

		fs::path realFolder;
		qetest::ScratchFolder dataHome{ "qe-autolaunch-data" };
		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		qetest::ScratchGameFolder* scratch = nullptr;
		std::unique_ptr<ExtraGameDigest> digest;
		std::unique_ptr<WindowCloser> closer;
	};
}

TEST_F(AutolaunchTest, RunsTheFoundGameUntilItsWindowClosesAndEndsWithZero)
{
	const fs::path logFile = dataHome / "run.log";
	GameLaunchInfo launched;
	GameApp::EngineStarting = [&](Engine& engine) {
		launched = engine.LaunchInfo;
		closer = std::make_unique<WindowCloser>(engine, 60);
	};
	int status = RunBody({ "--autolaunch", "--url=Entry?game=Engine.GameInfo", "--logfile=" + logFile.string(), scratch->GameFolder().string() });
	EXPECT_EQ(status, 0);

	// The folder was identified as the release the stand-in's digest names.
	EXPECT_EQ(launched.GameExecutableName, "UnrealTournament");
	EXPECT_EQ(launched.GameName, "Unreal Tournament");
	EXPECT_EQ(launched.VersionText, "469d");
	EXPECT_EQ(launched.Url, "Entry?game=Engine.GameInfo");
	ASSERT_NE(closer, nullptr) << "the engine was never started";
	EXPECT_EQ(closer->frames, 60) << "the run ends in the frame its window closed";

	// The whole run went to the log file, ending with the shutdown.
	std::string log = qetest::ReadFileBytes(logFile);
	for (const char* line : { "Tarnwick 1.11", "Game: Unreal Tournament (Version: 469d)", "SHA1Sums of some system files:", "Shutting down...",
			 "Saving configurations...", "Closing window..." })
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
}

// Another X client destroying the game window ends the run as a close does:
// in the next frame, through the shutdown with the audio device shut down,
// and with status 0; no X error ends the program on the way.
TEST_F(AutolaunchTest, AWindowDestroyedByAnotherClientEndsTheRunWithZero)
{
	const fs::path logFile = dataHome / "destroyed.log";
	GameApp::EngineStarting = [&](Engine& engine) {
		closer = std::make_unique<WindowCloser>(engine, 60, DestroyFromAnotherClient);
	};
	int status = RunBody({ "--autolaunch", "--url=Entry?game=Engine.GameInfo", "--logfile=" + logFile.string(), scratch->GameFolder().string() });
	EXPECT_EQ(status, 0);
	ASSERT_NE(closer, nullptr) << "the engine was never started";
	EXPECT_GE(closer->frames, 60);
	EXPECT_LE(closer->frames, 62) << "the run ends when its window is gone";

	std::string log = qetest::ReadFileBytes(logFile);
	size_t closing = log.find("Closing window...");
	size_t audio = log.find("Audio device has been shut down");
	EXPECT_NE(closing, std::string::npos) << log;
	EXPECT_NE(audio, std::string::npos) << log;
	EXPECT_EQ(log.find("FATAL"), std::string::npos) << log;
}

// An engine version the found game's releases don't have, or one that is no
// number, is named on standard error and the game runs with the version
// found; one of its releases' versions is taken.
TEST_F(AutolaunchTest, AnEngineVersionTheGameCannotRunIsNamedAndTheFoundOneRuns)
{
	struct Case
	{
		const char* option;
		int32_t runs;
		std::string named;
	};
	const Case cases[] = {
		{ "--engineversion=0", 469,
			"Bad value of --engineversion: 0 is no engine version of Unreal Tournament (it runs 436, 451 and 469); 469, the version found, is used\n" },
		{ "-e=xyz", 469, "Bad value of -e: \"xyz\" is not a number; the engine version of the game found is used\n" },
		{ "-e=436", 436, "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.option);
		int32_t version = -1;
		GameApp::EngineStarting = [&](Engine& engine) {
			version = engine.LaunchInfo.EngineVersion;
			closer = std::make_unique<WindowCloser>(engine, 10);
		};
		testing::internal::CaptureStderr();
		int status = RunBody({ "--autolaunch", c.option, "--url=Entry?game=Engine.GameInfo", scratch->GameFolder().string() });
		std::string errors = testing::internal::GetCapturedStderr();
		EXPECT_EQ(status, 0) << errors;
		EXPECT_EQ(version, c.runs);
		if (c.named.empty())
		{
			EXPECT_EQ(errors.find("Bad value"), std::string::npos) << errors;
		}
		else
		{
			EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
		}
		EXPECT_EQ(errors.find("FATAL"), std::string::npos) << errors;
	}
}

TEST_F(AutolaunchTest, AFailingRunEndsWithOneAndTheErrorInTheLogFile)
{
	const fs::path logFile = dataHome / "failed.log";
	bool started = false;
	GameApp::EngineStarting = [&](Engine& engine) {
		started = true;
		closer = std::make_unique<WindowCloser>(engine, 60);
	};
	auto [status, errors] = RunBodyCapturingErrors({ "--autolaunch", "--url=Nowhere", "--logfile=" + logFile.string(), scratch->GameFolder().string() });
	EXPECT_EQ(status, 1);
	EXPECT_TRUE(started);
	EXPECT_EQ(errors.rfind("FATAL: ", 0), 0u) << errors;
	std::string log = qetest::ReadFileBytes(logFile);
	EXPECT_NE(log.find(errors.substr(0, errors.find('\n'))), std::string::npos) << log;
	EXPECT_NE(log.find("Tarnwick 1.11"), std::string::npos) << log;
}

// A --logfile that can't be written (a missing folder, no value) is named on
// standard error with its reason, once; the game still starts and runs, and
// the last run's log is kept.
TEST_F(AutolaunchTest, ALogFileThatCannotBeWrittenIsNamedAndTheGameRuns)
{
	const fs::path missing = dataHome / "no-such-folder" / "run.log";
	struct Case
	{
		std::string option;
		std::string named;
	};
	const Case cases[] = {
		{ "--logfile=" + missing.string(),
			"Bad value of --logfile: \"" + missing.string() + "\" can't be written (No such file or directory); the run goes on without a log file\n" },
		{ "--logfile=", "Bad value of --logfile: no value; the run goes on without a log file\n" },
	};
	// The scratch game sets the data folder.
	const char* data = std::getenv("XDG_DATA_HOME");
	ASSERT_NE(data, nullptr);
	const fs::path lastRun = fs::path(data) / "QuorvelEngine" / "QE-Log-LastRun.txt";
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.option);
		std::error_code ec;
		fs::remove(lastRun, ec);
		bool started = false;
		GameApp::EngineStarting = [&](Engine& engine) {
			started = true;
			closer = std::make_unique<WindowCloser>(engine, 30);
		};
		auto [status, errors] = RunBodyCapturingErrors({ "--autolaunch", "--url=Entry?game=Engine.GameInfo", c.option, scratch->GameFolder().string() });
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(started);
		ASSERT_NE(closer, nullptr);
		EXPECT_EQ(closer->frames, 30) << "the game ran to its window's close";
		EXPECT_EQ(errors, c.named);
		EXPECT_FALSE(fs::exists(missing.parent_path()));
		const std::string log = qetest::ReadFileBytes(lastRun);
		EXPECT_NE(log.find(c.named.substr(0, c.named.size() - 1)), std::string::npos) << log;
		EXPECT_NE(log.find("Shutting down..."), std::string::npos) << log;
		closer.reset();
	}
}

// No Direct3D 12 device is built: settings that ask for one end the run with
// the render-device factory's error, before any frame.
TEST_F(AutolaunchTest, SettingsAskingForDirect3D12EndTheRunWithOne)
{
	LauncherSettings::RenderDeviceSettings& device = LauncherSettings::Get().RenderDevice;
	const RenderDeviceType saved = device.Type;
	device.Type = RenderDeviceType::D3D12;
	int frames = 0;
	GameApp::EngineStarting = [&](Engine& engine) { closer = std::make_unique<WindowCloser>(engine, 60); };
	auto [status, errors] = RunBodyCapturingErrors({ "--autolaunch", "--url=Entry?game=Engine.GameInfo", scratch->GameFolder().string() });
	if (closer)
		frames = closer->frames;
	device.Type = saved;
	EXPECT_EQ(status, 1);
	EXPECT_EQ(errors.substr(0, errors.find('\n')), "FATAL: Render API not available on this platform") << errors;
	EXPECT_EQ(frames, 0);
}
