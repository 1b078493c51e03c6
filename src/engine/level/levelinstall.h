#pragma once

// The level library: levels and their BSP models, the actors with their
// native state, and the classes of Unreal 227's emitters and projectors.

// Installs the level's script runtime (events under the rules of
// scriptevents.h; after the script machine's install) and adds the level's
// and the actors' native classes and property tables.
void InstallLevelSubsystem();

// The parts of the install: the bound property tables of each group.
void AddLevelBoundTables();
void AddActorBoundTables();
void Add227BoundTables();
