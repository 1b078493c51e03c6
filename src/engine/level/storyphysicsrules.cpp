// The Harry Potter titles' rules that the standard physics modes follow when
// the titles run them: falling off, leaving a ledge, mounting and trailers.
// The titles' own physics answers mounting and the player's auto-jump at a
// ledge, and places trailers, through the installed hooks.
#include "level/actor.h"
#include "level/hpphysics.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"

bool HPPhysics::StartFalling(UActor* actor)
{
	const uint8_t before = actor->Physics();
	if (before == 1)
		actor->Velocity().z = 0.0f;
	CallEvent(actor, EventName::Falling);
	if (actor->bDeleteMe())
		return false;
	if (actor->Physics() == before)
		actor->SetPhysics(2);
	return actor->Physics() == 2;
}

bool HPPhysics::TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit)
{
	StoryPhysicsHooks* hooks = GetStoryPhysicsHooks();
	return hooks && hooks->TryMount(pawn, up, hit);
}

bool HPPhysics::WalkOffLedge(UPawn* pawn)
{
	if (StoryPhysicsHooks* hooks = GetStoryPhysicsHooks(); hooks && hooks->KeepsToLedge(pawn))
		return true;
	if (pawn->bCanJump() && pawn->IsEventEnabled(static_cast<int32_t>(EventName::MayFall)))
		CallEvent(pawn, EventName::MayFall);
	if (pawn->PhysicsChanged(1))
		return true;
	if (pawn->bCanJump() && !pawn->bIsWalking())
	{
		if (StartFalling(pawn))
			pawn->SetBase(nullptr, true);
		return false;
	}
	pawn->Velocity() = vec3(0.0f);
	pawn->Acceleration() = vec3(0.0f);
	pawn->SetLocation(pawn->OldLocation());
	pawn->MoveTimer() = -1.0f;
	return true;
}

void HPPhysics::Trailer(UActor* actor)
{
	if (StoryPhysicsHooks* hooks = GetStoryPhysicsHooks())
		hooks->PlaceTrailer(actor);
}
