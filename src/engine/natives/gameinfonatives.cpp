// The natives of script classes GameInfo and LevelInfo.
#include "natives/nativeregistrars.h"

void RegisterGameInfoNatives()
{
}

void RegisterLevelInfoNatives()
{
}
