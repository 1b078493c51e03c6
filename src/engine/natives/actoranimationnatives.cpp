#include "natives/actornatives.h"

void RegisterActorAnimationNatives()
{
}
