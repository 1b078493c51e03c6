#include "deusex/deusexregistrars.h"

// The classes whose natives are not made yet: each registrar enters nothing.
// Window and GC have theirs in windownatives.cpp and gcnatives.cpp.

void RegisterClipWindowNatives()
{
}

void RegisterLargeTextWindowNatives()
{
}

void RegisterListWindowNatives()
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

void RegisterTileWindowNatives()
{
}

void RegisterViewportWindowNatives()
{
}

void RegisterConEventNatives()
{
}

void RegisterConEventRandomLabelNatives()
{
}

void RegisterConversationNatives()
{
}

void RegisterDebugInfoNatives()
{
}

void RegisterDeusExDecorationNatives()
{
}

void RegisterDeusExPlayerNatives()
{
}

void RegisterDeusExSaveInfoNatives()
{
}

void RegisterDumpLocationNatives()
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

void RegisterParticleIteratorNatives()
{
}

void RegisterPlayerPawnExtNatives()
{
}

void RegisterScriptedPawnNatives()
{
}
