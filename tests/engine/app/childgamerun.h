#pragma once

// A run of the game in a process of its own, for the tests that act on a
// running game from outside (take its window away, send it a signal): the
// test program starts itself again running one disabled child test, which
// runs the program's body with "--autolaunch" on a scratch copy of the real
// game whose stand-in executable's digest stands for the release, and says
// when frames are drawn.

#include "app/engine.h"

#include "engineonscratchgame.h"
#include "scratch.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace apptest
{
	// The test's side: the scratch game, the child process and what it wrote.
	class ChildGameRun
	{
	public:
		// `variable` carries the child's setting; `childTest` is the disabled
		// test that runs the game; `name` names the scratch folders.
		ChildGameRun(const char* variable, const char* childTest, const std::string& name);
		~ChildGameRun();
		ChildGameRun(const ChildGameRun&) = delete;
		ChildGameRun& operator=(const ChildGameRun&) = delete;

		// Makes the scratch copy of the game found in the game data folder, on
		// the software Vulkan driver; false when there is none (the caller
		// skips or fails as the game data rules say).
		bool MakeGame(const std::filesystem::path& realGame, bool fullscreen);

		// Starts the child, started as from a terminal, with `extra` at the end
		// of its setting; false when it could not start.
		bool Start(const std::string& extra = {});

		// True once the child ended; its wait status is then Status().
		bool Ended();
		int Status() const { return status; }
		pid_t Pid() const { return child; }

		// Waits until the child draws frames and `alsoReady` (when given)
		// holds; false, with the failure added, when it ended or the guard ran
		// out first.
		bool WaitUntilRunning(const std::function<bool()>& alsoReady = {});

		// Waits, at most the guard, until the child ended; the seconds it took.
		double WaitForTheEnd(int guardSeconds);

		// The settings files of that name the run wrote, in its data folder or
		// the game's.
		std::vector<std::filesystem::path> SettingsFiles(const std::string& name) const;

		// The run's last-run log.
		std::string LastRunLog() const;

		std::unique_ptr<enginetest::EngineOnScratchGame> game;

	private:
		const char* variable;
		const char* childTest;
		qetest::ScratchFolder dataHome;
		qetest::ScratchFolder work;
		std::filesystem::path readyFile;
		pid_t child = -1;
		int status = 0;
	};

	// Guards against a run that never starts or never ends, not speed
	// targets: a start on the software drivers takes long in the sanitizer
	// build, which also checks the whole heap for leaks as the process ends.
#if defined(__SANITIZE_ADDRESS__)
	inline constexpr int ChildStartGuardSeconds = 240;
#else
	inline constexpr int ChildStartGuardSeconds = 90;
#endif

	// The child's side: what its setting says.
	struct ChildGameSetting
	{
		std::filesystem::path gameFolder;
		std::filesystem::path readyFile;
		// What the test put after them.
		std::string extra;
	};

	// The setting in the variable; a failure when the child test was not
	// started by a test.
	ChildGameSetting ReadChildGameSetting(const char* variable);

	// Runs the program's body on the game of the setting as the program
	// does, writing the ready file once ten frames were drawn; the body's
	// status.
	int RunChildGame(const ChildGameSetting& setting);
}
