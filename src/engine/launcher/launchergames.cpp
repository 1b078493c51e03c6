#include "launcher/launchergames.h"

namespace
{
	LauncherGameSearch InstalledSearch = nullptr;
}

void InstallLauncherGameSearch(LauncherGameSearch search)
{
	InstalledSearch = search;
}

const Array<GameLaunchInfo>& SearchLauncherGames()
{
	static const Array<GameLaunchInfo> none;
	return InstalledSearch ? InstalledSearch() : none;
}
