// The natives of script classes ZoneInfo and WarpZoneInfo.
#include "natives/nativeregistrars.h"

void RegisterZoneInfoNatives()
{
}

void RegisterWarpZoneInfoNatives()
{
}
