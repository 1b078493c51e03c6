#pragma once

// The script natives of the core classes: one registrar per script class,
// and the native classes that only the natives use (statistics logs, Internet
// links, Unreal's path iterators).

// Adds those classes and their property tables, and enters the registrars into
// the game natives' table (package/gamenatives.h).
void InstallNativesSubsystem();

// The parts of the install: the bound property tables of each group.
void AddNativesBoundTables();
