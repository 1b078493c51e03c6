#pragma once

#include "core/gamelaunchinfo.h"

#include <filesystem>

namespace enginetest
{
	// The launch record of the game in the game data, Unreal Tournament 469d,
	// started from the given folder.
	GameLaunchInfo UT469dLaunch(const std::filesystem::path& gameFolder);

	// The launch record of Deus Ex 1112fm (game id "DeusEx"), started from the
	// given folder.
	GameLaunchInfo DeusEx1112fmLaunch(const std::filesystem::path& gameFolder);
}
