#include "natives/actornatives.h"

void RegisterActorCoreNatives()
{
}

void RegisterActorLatentActions()
{
}
