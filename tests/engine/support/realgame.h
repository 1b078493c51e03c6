#pragma once

#include "core/gamelaunchinfo.h"
#include "package/packagemanager.h"

#include "scratchgame.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace enginetest
{
	// The real game of the game data as the engine starts it: a scratch copy of
	// its folder (so nothing is ever written into the data) and, once started, a
	// PackageManager over the copy with the engine's script runtime and native
	// classes. The natives of Core register their indices process-wide, so a
	// program keeps one started game for its whole run.
	class RealGame
	{
	public:
		explicit RealGame(const std::filesystem::path& realGameFolder);
		~RealGame();
		RealGame(const RealGame&) = delete;
		RealGame& operator=(const RealGame&) = delete;

		// A copy of the game data's Unreal Tournament folder; null when the game
		// data is absent (qetest::GameDataMissingReason() tells why).
		static std::unique_ptr<RealGame> FromGameData();

		// Runs the engine as another game (by its id, the executable's base
		// name) on this game's data: the manager loads the data as the game it
		// is (its packages' layouts hold), then the running game becomes its
		// launch record with that id, until the game goes. Before Start only.
		void RunAs(const std::string& id) { runAs = id; }

		// Installs the script runtime and the native classes that the subsystems
		// have added (the object model's and the resource classes' at least; a
		// test adds those of the higher subsystems it links first) and makes the
		// manager over the copy with the 469d launch record; errors pass on.
		// A started game returns the manager it has.
		PackageManager& Start();

		// The same, then runs `then` on the manager, keeping the text of an error
		// from either in Error() instead: false then.
		bool TryStart(const std::function<void(PackageManager&)>& then = {});

		// Runs prepare on the game before it starts (to write into the copy),
		// keeping the text of an error in Error() instead: false then.
		bool TryPrepare(const std::function<void(RealGame&)>& prepare);

		bool Started() const { return manager != nullptr; }
		PackageManager& Manager() { return *manager; }
		const std::string& Error() const { return error; }

		// The copy of the game folder, and its System folder.
		std::filesystem::path GameFolder() const { return scratch.GameFolder(); }
		std::filesystem::path SystemFolder() const { return scratch.SystemFolder(); }

	private:
		qetest::ScratchGameFolder scratch;
		std::unique_ptr<PackageManager> manager;
		std::string error;
		std::string runAs;
		GameLaunchInfo runningAs;
	};
}
