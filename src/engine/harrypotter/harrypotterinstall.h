#pragma once

// The Harry Potter titles' code that needs more than the level library.

// Installs what the titles' code offers the lower libraries: the level's
// story physics and actor hooks (level/storyhooks.h), the packages' loader
// of the titles' animation data (package/meshes.h) and the replacement sets of
// the animation, bone, save and view natives (vm/nativeoverrides.h).
void InstallHarryPotterSubsystem();
