// The standard movement core: an actor's cylinder swept through the level's
// collision hash, with the riders carried along, movers encroaching under
// script control, and the bump, touch and zone events a move causes.
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"

#include "core/runninggame.h"

namespace
{
	bool IsPlayerOrProjectile(UActor* actor)
	{
		return UObject::TryCast<UPlayerPawn>(actor) || UObject::TryCast<UProjectile>(actor);
	}

	Array<ExpressionValue> ObjectArgument(UObject* object)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(object));
		return args;
	}
}

bool UActor::IsBlockedBy(UActor* other, bool withStoryRule)
{
	if (withStoryRule && RunningGame().IsHarryPotter())
		return ShouldBlock(other);
	if (IsPlayerOrProjectile(this) || IsPlayerOrProjectile(other))
		return bBlockPlayers() && other->bBlockPlayers();
	return bBlockActors() && other->bBlockActors();
}

CollisionHit UActor::TryMove(const vec3& delta, bool testOnly, bool baseBlocks)
{
	// A destroyed actor stays where it is, out of the collision hash.
	if (bStatic() || !bMovable() || bDeleteMe())
	{
		CollisionHit refused;
		refused.Time = 0.0f;
		return refused;
	}
	if (dot(delta, delta) < 1e-8f)
		return CollisionHit();

	CollisionHash* hash = GetCollisionHash();
	UObject* world = Level();

	TraceHitList hits;
	if (!Brush() && hash)
	{
		vec3 start = Location();
		hits.CopyHits(hash->TraceHits(start, start + delta, CollisionHeight(), CollisionRadius(), bCollideActors(), bCollideWorld(), false));
	}

	CollisionHit result;
	if (bCollideWorld() || bBlockActors() || bBlockPlayers())
	{
		for (const CollisionHit& hit : hits)
		{
			if (hit.Actor != world)
			{
				if (!hit.Actor || !IsBlockedBy(hit.Actor))
					continue;
				if (!baseBlocks && IsBasedOn(hit.Actor))
					continue;
				if (hit.Actor->IsBasedOn(this))
					continue;
			}
			result = hit;
			break;
		}
	}
	if (testOnly)
		return result;

	const vec3 moved = delta * result.Time;
	const vec3 oldLocation = Location();
	if (hash)
		hash->RemoveActor(this);
	Location() = Location() + moved;
	if (hash)
		hash->AddActor(this);

	// The riders. A rider's move may change the list (it detaches itself):
	// then the same index holds the next one.
	for (uint64_t i = 0; i < Attached.Count;)
	{
		UActor* rider = Attached.Data[i];
		if (rider)
			rider->TryMove(moved, false, false);
		if (i >= Attached.Count)
			break;
		if (Attached.Data[i] == rider)
			i++;
	}

	if (Brush() && hash && (bBlockPlayers() || bBlockActors() || bCollideActors()))
	{
		Array<UActor*> encroached = hash->EncroachedActors(this);
		for (UActor* other : encroached)
		{
			if (other == this || other->Brush() || !IsBlockedBy(other, false))
				continue;
			if (CallEvent(this, EventName::EncroachingOn, ObjectArgument(other)).ToBool())
			{
				hash->RemoveActor(this);
				Location() = oldLocation;
				hash->AddActor(this);
				CollisionHit refused;
				refused.Time = 0.0f;
				return refused;
			}
		}
		for (UActor* other : encroached)
		{
			if (other == this || !IsBlockedBy(other, false))
				continue;
			// Only None or a bool may come back.
			CallEvent(other, EventName::EncroachedBy, ObjectArgument(this)).ToBool();
		}
	}

	if (result.Actor && result.Actor != world && !IsBasedOn(result.Actor))
	{
		UActor* other = result.Actor;
		CallEvent(other, EventName::Bump, ObjectArgument(this));
		CallEvent(this, EventName::Bump, ObjectArgument(other));
	}

	for (const CollisionHit& hit : hits)
	{
		if (!(hit.Time < result.Time))
			break;
		UActor* other = hit.Actor;
		if (!other || other == world || IsBasedOn(other) || other->IsBasedOn(this))
			continue;
		if (!bCollideActors() || !other->bCollideActors())
			continue;
		if (!IsBlockedBy(other))
			BeginTouch(other);
	}

	if (hash)
	{
		for (uint64_t i = 0; i < TouchSlotCount(); i++)
		{
			auto* touched = TryCast<UActor>(TouchSlot(i));
			if (touched && !hash->ActorsOverlap(this, touched))
				EndTouch(touched);
		}
	}

	UpdateActorZone();
	return result;
}
