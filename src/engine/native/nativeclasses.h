#pragma once

// Installs the registrar of the engine's native classes: every PackageManager
// made afterwards fills its native class registry with the classes that the
// engine implements for the running game.
void InstallNativeClasses();
