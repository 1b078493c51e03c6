/*
 * Builds fixed launch records for two games: names, version and patch numbers are constants, and
 * only the folder comes from the caller, taken as it is with no check that it exists or holds that
 * game.
 */
#include "gamelaunch.h"

namespace enginetest
{
	GameLaunchInfo UT469dLaunch(const std::filesystem::path& gameFolder)
	{
		GameLaunchInfo info;
		info.GameExecutableName = "UnrealTournament";
		info.GameName = "Unreal Tournament";
		info.EngineVersion = 469;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.VersionText = "469d";
		info.GameFolder = gameFolder.string();
		return info;
	}

	GameLaunchInfo DeusEx1112fmLaunch(const std::filesystem::path& gameFolder)
	{
		GameLaunchInfo info;
		info.GameExecutableName = "DeusEx";
		info.GameName = "Deus Ex";
		info.EngineVersion = 500;
		info.MajorPatch = 1112;
		info.MinorPatch = 0;
		info.VersionText = "1112fm";
		info.GameFolder = gameFolder.string();
		return info;
	}
}
