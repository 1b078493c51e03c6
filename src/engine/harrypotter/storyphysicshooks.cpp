#include "harrypotter/storyphysicshooks.h"

#include "harrypotter/storyphysics.h"

void HarryPotterPhysicsHooks::StoryBeginTouch(UActor* actor, UActor* other)
{
	(void)actor;
	(void)other;
}

void HarryPotterPhysicsHooks::Tick(UActor* actor, float deltaTime)
{
	HPPhysics::Tick(actor, deltaTime);
}

bool HarryPotterPhysicsHooks::FindSpot(UActor* actor, float radius, float height, vec3& location)
{
	return HPPhysics::FindSpot(actor, radius, height, location);
}

void HarryPotterPhysicsHooks::TickInterpolation(UActor* manager, float deltaTime)
{
	(void)manager;
	(void)deltaTime;
}

void HarryPotterPhysicsHooks::PlaceTrailer(UActor* trailer)
{
	HPPhysics::PhysTrailer(trailer);
}

HarryPotterPhysicsHooks& TheStoryPhysicsHooks()
{
	static HarryPotterPhysicsHooks hooks;
	return hooks;
}
