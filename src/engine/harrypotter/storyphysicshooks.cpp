#include "harrypotter/storyphysicshooks.h"

void HarryPotterPhysicsHooks::StoryBeginTouch(UActor* actor, UActor* other)
{
	(void)actor;
	(void)other;
}

void HarryPotterPhysicsHooks::Tick(UActor* actor, float deltaTime)
{
	(void)actor;
	(void)deltaTime;
}

bool HarryPotterPhysicsHooks::FindSpot(float radius, float height, vec3& location)
{
	(void)radius;
	(void)height;
	(void)location;
	return true;
}

void HarryPotterPhysicsHooks::TickInterpolation(UActor* manager, float deltaTime)
{
	(void)manager;
	(void)deltaTime;
}

HarryPotterPhysicsHooks& TheStoryPhysicsHooks()
{
	static HarryPotterPhysicsHooks hooks;
	return hooks;
}
