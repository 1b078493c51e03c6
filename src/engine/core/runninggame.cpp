/*
 * Holds one unowned pointer, so the registered record must outlive its registration here.
 */
#include "core/runninggame.h"

namespace
{
	const GameLaunchInfo* registered = nullptr;
}

const GameLaunchInfo& RunningGame()
{
	static const GameLaunchInfo none;
	return registered ? *registered : none;
}

void SetRunningGame(const GameLaunchInfo* launchInfo)
{
	registered = launchInfo;
}
