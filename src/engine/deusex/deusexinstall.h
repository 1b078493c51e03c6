#pragma once

// The Deus Ex classes: its extension window system and game classes.

// Adds Deus Ex's native classes and bound property tables and enters its
// registrars into the game natives' table (package/gamenatives.h).
void InstallDeusExSubsystem();

// Adds the tables of the Deus Ex packages to the binding pass, bound for Deus
// Ex only and after every other block.
void AddDeusExBoundTables();
