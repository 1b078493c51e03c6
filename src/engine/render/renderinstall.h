#pragma once

// The render library: the render device and render base classes and the
// engine's own render device.

// Adds the render classes and their property tables.
void InstallRenderSubsystem();

// The parts of the install: the bound property tables of each group.
void AddRenderBoundTables();
