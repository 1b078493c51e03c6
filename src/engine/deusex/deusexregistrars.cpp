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

void RegisterComputerWindowNatives()
{
}

void RegisterEditWindowNatives()
{
}

void RegisterModalWindowNatives()
{
}

void RegisterRadioBoxWindowNatives()
{
}

void RegisterTextLogWindowNatives()
{
}

void RegisterTextWindowNatives()
{
}

void RegisterTimeDemoNatives()
{
}

void RegisterToggleWindowNatives()
{
}

void RegisterWebRequestNatives()
{
}

void RegisterWebResponseNatives()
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
