/*
 * Gives several UActor methods minimal bodies: SetPhysics just stores the mode, FindSpot accepts
 * the location unchanged, and the others do nothing.
 */
#include "level/actor.h"

void UActor::SetBase(UActor* newBase, bool notify)
{
	(void)newBase;
	(void)notify;
}

void UActor::EndTouch(UActor* other)
{
	(void)other;
}

void UActor::FindInitialBase()
{
}

void UActor::SetPhysics(uint8_t mode)
{
	Physics() = mode;
}

void UActor::TickPhysics(float deltaTime)
{
	(void)deltaTime;
}

bool UActor::FindSpot(vec3& location, float radius, float height, bool check)
{
	(void)location;
	(void)radius;
	(void)height;
	(void)check;
	return true;
}
