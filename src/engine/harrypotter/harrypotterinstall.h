#pragma once

// The Harry Potter titles' code that needs more than the level library.

// Installs what the titles' code offers the lower libraries: the level's
// story physics and actor hooks (level/storyhooks.h), the packages' loader
// of the titles' animation data (package/meshes.h), the replacement sets of
// the animation, texture trace, gesture, bone, save, view and sound natives
// and of the second title's own natives (vm/nativeoverrides.h)
// and the second title's music mixer (audio/storyaudio.h).
void InstallHarryPotterSubsystem();
