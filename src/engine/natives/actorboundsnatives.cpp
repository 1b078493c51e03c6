#include "natives/actornatives.h"

void RegisterActorBoundsNatives()
{
}
