#pragma once

// The application library: start-up, the Engine with its subsystem objects,
// and the engine, client, console and network classes that it implements.

// Adds the application's native classes and property tables.
void InstallAppSubsystem();

// The parts of the install: the bound property tables of each group.
void AddAppBoundTables();
