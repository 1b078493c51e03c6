#pragma once

#include "level/storyhooks.h"

// What the titles' physics answers the level: the per-actor physics tick
// and the search for a free place, and the ledge rules of the standard modes
// (climbing onto a ledge, the player's auto-jump).
class HarryPotterPhysicsHooks : public StoryPhysicsHooks
{
public:
	void Tick(UActor* actor, float deltaTime) override;
	bool FindSpot(UActor* actor, float radius, float height, vec3& location) override;
	// The trailer step (HPPhysics::PhysTrailer).
	void PlaceTrailer(UActor* trailer) override;
	bool TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit) override;
	bool KeepsToLedge(UPawn* pawn) override;
};

// The one instance that InstallHarryPotterSubsystem installs.
HarryPotterPhysicsHooks& TheStoryPhysicsHooks();
