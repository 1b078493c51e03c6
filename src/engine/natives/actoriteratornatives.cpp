#include "natives/actornatives.h"

void RegisterActorIteratorNatives()
{
}
