#include "natives/nativeregistrars.h"

// None of these classes has natives of its own yet: each registrar enters nothing.

void RegisterActorNatives()
{
}

void RegisterCommandletNatives()
{
}

void RegisterConsoleNatives()
{
}

void RegisterDecalNatives()
{
}

void RegisterGameInfoNatives()
{
}

void RegisterInternetLinkNatives()
{
}

void RegisterLevelInfoNatives()
{
}

void RegisterNavigationPointNatives()
{
}

void RegisterObjectNatives()
{
}

void RegisterPathNodeIteratorNatives()
{
}

void RegisterPawnNatives()
{
}

void RegisterPawnPathNodeIteratorNatives()
{
}

void RegisterPlayerPawnNatives()
{
}

void RegisterProjectorNatives()
{
}

void RegisterRMusicPlayerNatives()
{
}

void RegisterScriptedTextureNatives()
{
}

void RegisterStatLogFileNatives()
{
}

void RegisterStatLogNatives()
{
}

void RegisterTcpLinkNatives()
{
}

void RegisterUdpLinkNatives()
{
}

void RegisterWarpZoneInfoNatives()
{
}

void RegisterXEmitterNatives()
{
}

void RegisterXParticleEmitterNatives()
{
}

void RegisterZoneInfoNatives()
{
}
