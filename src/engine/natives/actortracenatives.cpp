#include "natives/actornatives.h"

void RegisterActorTraceNatives()
{
}
