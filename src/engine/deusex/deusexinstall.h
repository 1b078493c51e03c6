#pragma once

// The Deus Ex classes: its extension window system and game classes.

// Adds Deus Ex's native classes and enters its registrars into the game
// natives' table (package/gamenatives.h).
void InstallDeusExSubsystem();
