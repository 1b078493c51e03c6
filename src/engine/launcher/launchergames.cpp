#include "launcher/launchergames.h"

namespace
{
	LauncherGameSearch InstalledSearch;
}

void InstallLauncherGameSearch(const LauncherGameSearch& search)
{
	InstalledSearch = search;
}

const Array<GameLaunchInfo>& SearchLauncherGames()
{
	static const Array<GameLaunchInfo> none;
	return InstalledSearch.Search ? InstalledSearch.Search() : none;
}

const Array<std::string>& GetLauncherFolderMessages()
{
	static const Array<std::string> none;
	return InstalledSearch.FolderMessages ? InstalledSearch.FolderMessages() : none;
}

std::string CheckLauncherGameFolder(const std::string& folder)
{
	return InstalledSearch.CheckFolder ? InstalledSearch.CheckFolder(folder) : std::string();
}
