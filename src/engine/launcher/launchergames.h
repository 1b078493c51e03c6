#pragma once

#include "core/array.h"
#include "core/gamelaunchinfo.h"

#include <string>

// Where the launcher's pages take their games from. The launcher does not
// search for games itself: the application installs its game discovery here,
// and the pages ask it again each time they refill their lists.
struct LauncherGameSearch
{
	// Searches the games again and answers the games found, in the order found.
	const Array<GameLaunchInfo>& (*Search)() = nullptr;
	// The messages of the last search: one per folder examined that holds no
	// known game, in the order examined.
	const Array<std::string>& (*FolderMessages)() = nullptr;
	// Why the folder holds no known game; empty when it holds one.
	std::string (*CheckFolder)(const std::string& folder) = nullptr;
	// The folders named on the command line, examined before the search list
	// in every search, in order.
	const Array<std::string>& (*CommandLineFolders)() = nullptr;
	// The messages of the last search for those of them that hold no known
	// game, in order.
	const Array<std::string>& (*CommandLineFolderMessages)() = nullptr;
};

// Installs the search for every launcher window opened afterwards; an empty
// record removes it.
void InstallLauncherGameSearch(const LauncherGameSearch& search);

// Runs the installed search; without one there are no games.
const Array<GameLaunchInfo>& SearchLauncherGames();

// The installed search's messages of its last search; none without one.
const Array<std::string>& GetLauncherFolderMessages();

// Why the folder holds no known game, by the installed search; empty when it
// holds one or when no search is installed.
std::string CheckLauncherGameFolder(const std::string& folder);

// The installed search's folders from the command line, and the messages of
// its last search for those that hold no game; none without a search.
const Array<std::string>& GetLauncherCommandLineFolders();
const Array<std::string>& GetLauncherCommandLineFolderMessages();

// How a folder named on the command line that holds no game is told, on
// standard error and in the launcher: "Not used from the command line: "
// and the search's message for it.
std::string CommandLineFolderNotice(const std::string& message);
