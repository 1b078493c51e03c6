#pragma once

#include "core/vec.h"
#include "level/collisionhit.h"

class UActor;
class UPawn;

// The Harry Potter titles' own physics.
namespace HPPhysics
{
	// Whether the titles' own physics runs: true unless the environment
	// variable TARNWICK_QE_PHYSICS holds a value whose first character is not
	// the digit 0. Read once per process.
	bool IsEnabled();

	// The titles' rules inside the standard modes.
	// Raises Falling (a walker's vertical speed zeroed first) and, unless the
	// script changed Physics, makes the actor fall; whether it now falls.
	bool StartFalling(UActor* actor);
	// Whether the pawn climbed onto a ledge (the titles' physics decides).
	bool TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit);
	// A walking pawn that lost its floor: true ends the walking step. With
	// bCanJump it may fall (MayFall first; false when it falls), otherwise
	// it goes back where it was and gives up its move (MoveTimer -1).
	bool WalkOffLedge(UPawn* pawn);
	// The titles' trailer placement.
	void Trailer(UActor* actor);
}
