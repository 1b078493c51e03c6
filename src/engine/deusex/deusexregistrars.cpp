#include "deusex/deusexregistrars.h"

// None of these classes has natives of its own yet: each registrar enters nothing.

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

void RegisterGCNatives()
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

void RegisterWindowNatives()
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

void RegisterDeusExTextParserNatives()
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

void RegisterFlagBaseNatives()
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
