// The mode routines of the standard physics. They move nothing yet: the
// physics modes come with their own routines.
#include "level/actor.h"

void UActor::PhysWalking(float deltaTime) { (void)deltaTime; }
void UActor::PhysFalling(float deltaTime) { (void)deltaTime; }
void UActor::PhysSwimming(float deltaTime) { (void)deltaTime; }
void UActor::PhysFlying(float deltaTime) { (void)deltaTime; }
void UActor::PhysProjectile(float deltaTime) { (void)deltaTime; }
void UActor::PhysRolling(float deltaTime) { (void)deltaTime; }
void UActor::PhysTrailer(float deltaTime) { (void)deltaTime; }
