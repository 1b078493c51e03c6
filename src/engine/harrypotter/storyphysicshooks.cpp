/*
 * Forwards the level's physics questions one to one to HPPhysics functions and adds no state of
 * its own, so one shared object can serve all callers.
 */
#include "harrypotter/storyphysicshooks.h"

#include "harrypotter/storypawnmoves.h"
#include "harrypotter/storyphysics.h"

void HarryPotterPhysicsHooks::Tick(UActor* actor, float deltaTime)
{
	HPPhysics::Tick(actor, deltaTime);
}

bool HarryPotterPhysicsHooks::FindSpot(UActor* actor, float radius, float height, vec3& location)
{
	return HPPhysics::FindSpot(actor, radius, height, location);
}

bool HarryPotterPhysicsHooks::TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit)
{
	return HPPhysics::ClimbLedge(pawn, up, hit);
}

bool HarryPotterPhysicsHooks::KeepsToLedge(UPawn* pawn)
{
	return HPPhysics::TryAutoJump(pawn);
}

void HarryPotterPhysicsHooks::PlaceTrailer(UActor* trailer)
{
	HPPhysics::PhysTrailer(trailer);
}

HarryPotterPhysicsHooks& TheStoryPhysicsHooks()
{
	// Built on the first call and kept until the program ends, so the returned reference stays
	// valid.
	static HarryPotterPhysicsHooks hooks;
	return hooks;
}
