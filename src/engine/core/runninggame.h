#pragma once

#include "core/gamelaunchinfo.h"

// The launch record of the game this process runs, for code that has no
// PackageManager at hand: the per-game rules of the script machine and of
// object loading. The PackageManager registers its own copy when it is
// constructed and withdraws it when it goes; until then the record is empty
// (no game id), so no game-specific rule applies. Main thread only.
const GameLaunchInfo& RunningGame();

// Registers the record (kept by pointer, not copied); null restores the empty one.
void SetRunningGame(const GameLaunchInfo* launchInfo);
