/*
 * Gives registrars whose addresses InstallDeusExSubsystem stores a body to point at. The bodies
 * are empty, so running one from the registrar table leaves the native-function table as it was. A
 * class can still have its C++ type entered by RegisterNativeClasses, as BorderWindow and
 * TileWindow have, because class registration and function registration are separate steps that do
 * not depend on each other.
 */
#include "deusex/deusexregistrars.h"

// The classes whose natives are not made yet: each registrar enters nothing.
// Window and GC have theirs in windownatives.cpp and gcnatives.cpp.

void RegisterBorderWindowNatives()
{
}

void RegisterButtonWindowNatives()
{
}

void RegisterCheckboxWindowNatives()
{
}

void RegisterClipWindowNatives()
{
}

void RegisterComputerWindowNatives()
{
}

void RegisterEditWindowNatives()
{
}

void RegisterLargeTextWindowNatives()
{
}

void RegisterListWindowNatives()
{
}

void RegisterModalWindowNatives()
{
}

void RegisterRadioBoxWindowNatives()
{
}

void RegisterRootWindowNatives()
{
}

void RegisterScaleManagerWindowNatives()
{
}

void RegisterScaleWindowNatives()
{
}

void RegisterScrollAreaWindowNatives()
{
}

void RegisterTextLogWindowNatives()
{
}

void RegisterTextWindowNatives()
{
}

void RegisterTileWindowNatives()
{
}

void RegisterTimeDemoNatives()
{
}

void RegisterToggleWindowNatives()
{
}

void RegisterViewportWindowNatives()
{
}

void RegisterWebRequestNatives()
{
}

void RegisterWebResponseNatives()
{
}

void RegisterDeusExSaveInfoNatives()
{
}

void RegisterExtensionObjectNatives()
{
}

void RegisterExtStringNatives()
{
}

void RegisterGameDirectoryNatives()
{
}

void RegisterScriptedPawnNatives()
{
}
