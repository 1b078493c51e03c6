// The mode routines of the standard physics. They move nothing yet: the
// physics modes come with their own routines.
#include "level/actor.h"

void UActor::PhysInterpolating(float deltaTime) { (void)deltaTime; }
void UActor::PhysMovingBrush(float deltaTime) { (void)deltaTime; }
