#pragma once

// The native library: the registry of native classes and the binding of
// property offsets (nativeclasses.h, propertybinding.h), and the native
// classes and bound tables of the object model and the resource classes.
// Every subsystem above adds its own classes and tables the same way.

// Adds the object model's and the resource classes' native classes and
// property tables.
void InstallNativeSubsystem();

// The parts of the install: the bound property tables of each group.
void AddCoreBoundTables();
void AddTextureBoundTables();
