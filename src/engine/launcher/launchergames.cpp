/*
 * Keeps one process-wide record of search functions and forwards the launcher's queries to it,
 * with an empty list or text where a function is null.
 */
#include "launcher/launchergames.h"

namespace
{
	LauncherGameSearch InstalledSearch;
}

void InstallLauncherGameSearch(const LauncherGameSearch& search)
{
	// Replaces the whole record: a function left null in the new one gives the empty answer even
	// if the old one had it.
	InstalledSearch = search;
}

const Array<GameLaunchInfo>& SearchLauncherGames()
{
	static const Array<GameLaunchInfo> none;
	return InstalledSearch.Search ? InstalledSearch.Search() : none;
}

namespace
{
	const Array<std::string>& Listed(const Array<std::string>& (*list)())
	{
		// Static, since the caller gets a reference that must outlive this call.
		static const Array<std::string> none;
		return list ? list() : none;
	}
}

const Array<std::string>& GetLauncherFolderMessages()
{
	return Listed(InstalledSearch.FolderMessages);
}

const Array<std::string>& GetLauncherCommandLineFolders()
{
	return Listed(InstalledSearch.CommandLineFolders);
}

const Array<std::string>& GetLauncherCommandLineFolderMessages()
{
	return Listed(InstalledSearch.CommandLineFolderMessages);
}

std::string CommandLineFolderNotice(const std::string& message)
{
	return "Not used from the command line: " + message;
}

std::string CheckLauncherGameFolder(const std::string& folder)
{
	return InstalledSearch.CheckFolder ? InstalledSearch.CheckFolder(folder) : std::string();
}
