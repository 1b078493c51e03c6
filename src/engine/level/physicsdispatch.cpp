// Collision settings, placing and turning an actor, and the physics tick that
// runs the actor's physics mode in sub-steps.
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"
#include "level/storyinterpolation.h"

#include "core/runninggame.h"

#include <algorithm>
#include <cmath>

// The actor leaves the hash while its old settings still hold and returns once the new ones are in
// place. SetCollisionSize and SetLocation keep the same order, so nothing changes under the hash
// while it holds the actor. Without a hash only the fields are set.
void UActor::SetCollision(bool collideActors, bool blockActors, bool blockPlayers)
{
	CollisionHash* hash = GetCollisionHash();
	if (hash)
		hash->RemoveActor(this);
	bCollideActors() = collideActors;
	bBlockActors() = blockActors;
	bBlockPlayers() = blockPlayers;
	if (hash)
		hash->AddActor(this);
}

bool UActor::SetCollisionSize(float radius, float height)
{
	CollisionHash* hash = GetCollisionHash();
	if (hash)
		hash->RemoveActor(this);
	CollisionRadius() = radius;
	CollisionHeight() = height;
	if (hash)
		hash->AddActor(this);
	return true;
}

// The ladder state is cleared on each call, even when the mode stays the same.
void UActor::SetPhysics(uint8_t mode)
{
	Physics() = mode;
	OnLadder = false;
}

bool UActor::SetRotation(const Rotator& rotation)
{
	Rotator& current = Rotation();
	// Wrapping differences, as the script's integers do.
	Rotator change(int32_t(uint32_t(rotation.Pitch) - uint32_t(current.Pitch)), int32_t(uint32_t(rotation.Yaw) - uint32_t(current.Yaw)), int32_t(uint32_t(rotation.Roll) - uint32_t(current.Roll)));
	// The change has to be worked out before this line, since current refers to the actor's own
	// rotation.
	current = rotation;
	TurnAttachedActors(change);
	return true;
}

// Carries each rider around this actor's centre, then turns it through SetRotation, which calls
// back here for the rider's own riders. A whole turn of 65536 counts as none.
void UActor::TurnAttachedActors(const Rotator& change)
{
	// Only a turn about the vertical axis carries the riders.
	uint16_t yaw = uint16_t(uint32_t(change.Yaw) & 0xFFFF);
	if (yaw == 0)
		return;
	// 65536 units make a full circle. A yaw of 16384 is 90 degrees, so a rider at offset (10, 0)
	// moves to (0, 10).
	double angle = yaw * (2.0 * 3.14159265358979323846 / 65536.0);
	float c = float(std::cos(angle));
	float s = float(std::sin(angle));

	// Moving a rider can change the list. The index advances only if the slot still holds the same
	// rider; otherwise the one that took its place is handled next.
	for (uint64_t i = 0; i < Attached.Count;)
	{
		UActor* rider = Attached.Data[i];
		if (rider)
		{
			const vec3 center = Location();
			const vec3 rel = rider->Location() - center;
			const vec3 target = center + vec3(rel.x * c - rel.y * s, rel.x * s + rel.y * c, rel.z);
			rider->TryMove(target - rider->Location(), false, false);
			const Rotator& old = rider->Rotation();
			rider->SetRotation(Rotator(int32_t(uint32_t(old.Pitch) + uint32_t(change.Pitch)), int32_t(uint32_t(old.Yaw) + uint32_t(change.Yaw)), int32_t(uint32_t(old.Roll) + uint32_t(change.Roll))));
			// A pawn's view has a yaw of its own, which must turn along with the body.
			if (UPawn* pawn = TryCast<UPawn>(rider))
				pawn->ViewRotation().Yaw = int32_t(uint32_t(pawn->ViewRotation().Yaw) + uint32_t(change.Yaw));
		}
		if (i >= Attached.Count)
			break;
		if (Attached.Data[i] == rider)
			i++;
	}
}

// FindSpot may shift the wanted place. If it finds none, the actor stays where it was and false is
// returned.
bool UActor::SetLocation(const vec3& location)
{
	vec3 spot = location;
	if (!FindSpot(spot, CollisionRadius(), CollisionHeight(), bCollideWorld() || bCollideWhenPlacing()))
		return false;

	CollisionHash* hash = GetCollisionHash();
	if (hash)
		hash->RemoveActor(this);
	Location() = spot;
	if (hash)
		hash->AddActor(this);

	// Before play has begun, or without a hash, the actor is placed without starting or ending any
	// touch.
	auto* levelInfo = TryCast<ULevelInfo>(Level());
	if (!levelInfo || !levelInfo->bBegunPlay() || !hash)
		return true;

	Array<UActor*> overlapped = hash->CylinderActors(Location(), CollisionHeight(), CollisionRadius());
	for (UActor* other : overlapped)
	{
		// An actor and what it stands on, or what stands on it, start no touch here.
		if (other == this || IsBasedOn(other) || other->IsBasedOn(this))
			continue;
		if (bCollideActors() && other->bCollideActors())
			BeginTouch(other);
	}
	// New touches have begun by now; this ends the old ones that the move has pulled apart.
	for (uint64_t i = 0; i < TouchSlotCount(); i++)
	{
		auto* touched = TryCast<UActor>(TouchSlot(i));
		if (touched && !hash->ActorsOverlap(this, touched))
			EndTouch(touched);
	}
	return true;
}

// Handles one waiting actor a call. If A waits on B and B on C, B gets PostTouch, then A waits on
// C and B on nothing. PendingTouch is read again after the event, as its handler may have changed
// it.
void UActor::ProcessPendingTouch()
{
	if (RunningGame().EngineVersion < 400)
		return;
	auto* pending = TryCast<UActor>(PendingTouch());
	if (!pending)
		return;
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromObject(this));
	CallEvent(pending, EventName::PostTouch, std::move(args));
	// Hand one link of the chain over.
	if (auto* next = TryCast<UActor>(PendingTouch()))
	{
		PendingTouch() = next->PendingTouch();
		next->PendingTouch() = nullptr;
	}
}

void UActor::TickPhysics(float deltaTime)
{
	if (RunningGame().IsHarryPotter())
	{
		StoryPhysicsHooks* hooks = GetStoryPhysicsHooks();
		if (HPPhysics::IsEnabled())
		{
			// Here the hooks take the whole tick, and none of the modes below runs.
			if (hooks)
				hooks->Tick(this, deltaTime);
			return;
		}
		static const NameString interpolationManager("InterpolationManager");
		if (Physics() == 8 && IsA(interpolationManager))
		{
			// The whole time at once, not in sub-steps.
			PhysInterpolationManager(this, deltaTime);
			ProcessPendingTouch();
			return;
		}
	}

	float remaining = deltaTime;
	// Splits the time into steps of at most 0.02 seconds: 0.05 runs as 0.02, 0.02 and 0.01.
	// Deletion and mode are checked anew each time, so an actor that lands in one step can walk in
	// the next.
	while (remaining > 0.0f)
	{
		if (bDeleteMe())
			return;
		uint8_t mode = Physics();
		if (mode == 0)
		{
			// Without physics nothing moves or turns, but waiting touches are still worked off,
			// one a step.
			ProcessPendingTouch();
			remaining -= 0.02f;
			continue;
		}
		float step = std::min(0.02f, remaining);
		switch (mode)
		{
		case 1: PhysWalking(step); break;
		case 2: PhysFalling(step); break;
		case 3: PhysSwimming(step); break;
		case 4: PhysFlying(step); break;
		case 6: PhysProjectile(step); break;
		case 7: PhysRolling(step); break;
		case 8: PhysInterpolating(step); break;
		case 9: PhysMovingBrush(step); break;
		case 11: PhysTrailer(step); break;
		default: break;
		}
		UpdateRotation(step);
		ProcessPendingTouch();
		remaining -= 0.02f;
	}
}
