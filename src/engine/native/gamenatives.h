#pragma once

// Installs the registrars of the engine's script natives: every PackageManager
// made afterwards runs those that its game calls for while it is constructed.
void InstallGameNatives();
