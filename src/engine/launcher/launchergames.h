#pragma once

#include "core/array.h"
#include "core/gamelaunchinfo.h"

// Where the launcher's Games page takes its games from. The launcher does not
// search for games itself: the application installs its game discovery here,
// and the page asks it again each time it refills its list.

// Searches the games again and answers the games found, in the order found.
using LauncherGameSearch = const Array<GameLaunchInfo>& (*)();

// Installs the search for every launcher window opened afterwards; null
// removes it.
void InstallLauncherGameSearch(LauncherGameSearch search);

// Runs the installed search; without one there are no games.
const Array<GameLaunchInfo>& SearchLauncherGames();
