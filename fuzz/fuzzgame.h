#pragma once

// What the fuzz targets over real packages share: the game data's Unreal
// Tournament folder and a scratch game folder of this process whose System
// folder holds Core.u and Engine.u (links to the data; Fire.u and IpDrv.u too,
// whose classes the engine binds property offsets in) and the data's ini and
// int files of Core and Engine (copies), with a Maps folder for the package
// under test.

#include "core/gamelaunchinfo.h"

#include <filesystem>
#include <memory>

class PackageManager;

namespace fuzz
{
	// $QE_GAMEDATA/UnrealTournament, else the shared/gamedata folder beside the
	// checkout; the process ends with a message when it is missing.
	std::filesystem::path GameDataFolder();

	// The scratch game folder, made on first use and removed when the process
	// ends normally. XDG_DATA_HOME points into it, so that nothing reaches the
	// user's own folders.
	class ScratchGame
	{
	public:
		static ScratchGame& Get();

		const std::filesystem::path& GameFolder() const { return game; }
		std::filesystem::path MapsFolder() const { return game / "Maps"; }

		// A launch record of Unreal Tournament 469d over the folder.
		GameLaunchInfo LaunchInfo() const;

	private:
		ScratchGame();
		std::filesystem::path root;
		std::filesystem::path game;
	};

	// A manager over the scratch game, made once with whatever the target has
	// installed before; it lives until the process ends.
	PackageManager& Manager();
}
