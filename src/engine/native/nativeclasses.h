#pragma once

#include "package/packagemanager.h"

// The engine's native classes. Each subsystem adds the registrar of the
// script classes it implements natively (from its install function); the
// program then installs them all for every PackageManager made afterwards.

// Adds a registrar; registrars run in the order they were added, and one
// added again runs once.
void AddNativeClassRegistrar(PackageManager::NativeClassRegistrar registrar);

// Makes every PackageManager made afterwards fill its native class registry
// through the added registrars, for the running game.
void InstallNativeClasses();
