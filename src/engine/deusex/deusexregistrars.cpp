#include "deusex/deusexregistrars.h"

// The classes whose natives are not made yet: each registrar enters nothing.
// The window classes and GC have theirs in their own files.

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

void RegisterDumpLocationNatives()
{
}

void RegisterParticleIteratorNatives()
{
}

void RegisterPlayerPawnExtNatives()
{
}
