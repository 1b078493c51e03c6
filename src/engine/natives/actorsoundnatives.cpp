#include "natives/actornatives.h"

void RegisterActorSoundNatives()
{
}
