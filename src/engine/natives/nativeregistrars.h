#pragma once

// The registrars of the natives of the core script classes. Each enters the
// natives of the script class of its name into the native-function table;
// PackageManager::RegisterGameNatives runs them by game (InstallGameNatives in
// the native library hands them over). A native index that is already taken
// raises the table's error.

void RegisterActorNatives();
void RegisterCommandletNatives();
void RegisterConsoleNatives();
void RegisterDecalNatives();
void RegisterGameInfoNatives();
void RegisterInternetLinkNatives();
void RegisterLevelInfoNatives();
void RegisterNavigationPointNatives();
void RegisterObjectNatives();
void RegisterPathNodeIteratorNatives();
void RegisterPawnNatives();
void RegisterPawnPathNodeIteratorNatives();
void RegisterPlayerPawnNatives();
void RegisterProjectorNatives();
void RegisterScriptedTextureNatives();
void RegisterStatLogFileNatives();
void RegisterStatLogNatives();
void RegisterTcpLinkNatives();
void RegisterUdpLinkNatives();
void RegisterWarpZoneInfoNatives();
void RegisterXEmitterNatives();
void RegisterXParticleEmitterNatives();
void RegisterZoneInfoNatives();
