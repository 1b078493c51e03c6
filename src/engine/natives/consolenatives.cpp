// The natives of script classes Console, Commandlet, ScriptedTexture, StatLog
// and StatLogFile.
#include "natives/nativeregistrars.h"

void RegisterConsoleNatives()
{
}

void RegisterCommandletNatives()
{
}

void RegisterScriptedTextureNatives()
{
}

void RegisterStatLogNatives()
{
}

void RegisterStatLogFileNatives()
{
}
