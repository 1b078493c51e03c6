// The natives of Unreal 227's emitter and projector classes.
#include "natives/nativeregistrars.h"

void RegisterXEmitterNatives()
{
}

void RegisterXParticleEmitterNatives()
{
}

void RegisterProjectorNatives()
{
}
