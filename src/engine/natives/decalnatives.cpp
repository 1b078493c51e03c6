// The natives of script class Decal.
#include "natives/nativeregistrars.h"

void RegisterDecalNatives()
{
}
