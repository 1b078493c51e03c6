#pragma once

// The one place that puts the engine together: installs every subsystem's
// native classes, property tables and script natives, lowest library first.
// The program calls it once at start, before the registries are switched on
// (InstallNativeClasses, InstallGameNatives, InstallPropertyOffsetBinding).
void InstallEngineSubsystems();
