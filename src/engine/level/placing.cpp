// Placing an actor without sweeping, pushing a box out of the world, finding
// the base below an actor, and the pushed move that slides along what it
// meets.
#include "level/moverotation.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/modelcollider.h"
#include "level/scriptevents.h"
#include "level/tracecollect.h"

#include <cmath>

namespace
{
	bool IsFreeAt(CollisionHash& hash, const vec3& point, const vec3& extent, bool traceActors)
	{
		TraceHit overlap;
		return FindNearestOverlap(hash, overlap, point, extent, hash.WorldActor, traceActors);
	}

	bool IsNetworkClient(UActor* actor)
	{
		auto* levelInfo = UObject::TryCast<ULevelInfo>(actor->Level());
		return levelInfo && levelInfo->NetMode() == 3;
	}
}

void PushOutOfWorld(CollisionHash& hash, vec3& point, const vec3& probe, float distance)
{
	TraceHit hit;
	TraceFirstBlockingHit(hash, hit, nullptr, probe, point, TraceFlags::Movers | TraceFlags::LevelGeometry, vec3());
	if (hit.Time < 1.0f)
		point = point + hit.Normal * ((1.05f - hit.Time) * distance);
}

// Tests, pushes away from the six sides, tests again, then pushes away from the eight corners. The
// caller's location is written on success only; on failure it keeps its old value.
bool FindSpotByPushOut(CollisionHash& hash, const vec3& extent, vec3& location, bool traceActors, bool tryFirst)
{
	// A point has no sides to probe from, so it is tested and never moved.
	if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
		return IsFreeAt(hash, location, extent, traceActors);
	if (tryFirst && IsFreeAt(hash, location, extent, traceActors))
		return true;

	vec3 spot = location;
	for (float side : { -1.0f, 1.0f })
	{
		PushOutOfWorld(hash, spot, spot + vec3(side * extent.x, 0.0f, 0.0f), extent.x);
		PushOutOfWorld(hash, spot, spot + vec3(0.0f, side * extent.y, 0.0f), extent.y);
		PushOutOfWorld(hash, spot, spot + vec3(0.0f, 0.0f, side * extent.z), extent.z);
	}
	if (!IsFreeAt(hash, spot, extent, traceActors))
	{
		const float reach = extent.Length() + 2.0f;
		for (float i : { -1.0f, 1.0f })
		{
			for (float j : { -1.0f, 1.0f })
			{
				for (float k : { -1.0f, 1.0f })
					PushOutOfWorld(hash, spot, spot + vec3(i * extent.x, j * extent.y, k * extent.z), reach);
			}
		}
		// Bounds how far the corner pushes may carry the box. For extent (20, 20, 40) the squared
		// length is 2400, the limit 3600, so a spot more than 60 units away is refused.
		if ((location - spot).LengthSquared() > 1.5f * extent.LengthSquared())
			return false;
		if (!IsFreeAt(hash, spot, extent, traceActors))
			return false;
	}
	location = spot;
	return true;
}

// Turns delta into what is left of the move after a hit at time. Delta (10, 10, 0) against normal
// (-1, 0, 0) at time 0.5 loses its x part and half its length, giving (0, 5, 0).
void SlideAlongSurface(const vec3& direction, vec3& delta, const vec3& normal, const vec3& previousNormal, float time)
{
	const float rest = 1.0f - time;
	if (dot(normal, previousNormal) > 0.0f)
	{
		delta = (delta - normal * dot(delta, normal)) * rest;
		if (dot(delta, direction) <= 0.0f)
			delta = vec3();
	}
	else
	{
		// A corner of 90 degrees or more: along the crease.
		vec3 crease = NormalOrZero(cross(normal, previousNormal));
		delta = crease * (dot(crease, delta) * rest);
		if (dot(delta, direction) < 0.0f)
			delta = -delta;
	}
}

// With noCheck neither room nor encroachment is tested; quiet skips encroachment, the release of
// riders and the teleport mark. On false the actor's Location is unchanged.
bool UActor::PlaceAt(const vec3& location, bool quiet, bool noCheck)
{
	if (bStatic() || !bMovable())
		return false;
	if (!std::isfinite(location.x) || !std::isfinite(location.y) || !std::isfinite(location.z))
	{
		LogNonFiniteMove(location);
		return false;
	}

	CollisionHash* hash = GetCollisionHash();
	const bool hashed = hash && bCollideActors();
	if (hashed)
		hash->RemoveActor(this);
	// The actor goes back into the hash however the placing ends.
	struct Rehash
	{
		CollisionHash* Hash;
		UActor* Actor;
		~Rehash()
		{
			if (Hash)
				Hash->AddActor(Actor);
		}
	} rehash{ hashed ? hash : nullptr, this };

	vec3 spot = location;
	bool ok = true;
	if (!noCheck && (bCollideWorld() || (bCollideWhenPlacing() && !IsNetworkClient(this))))
	{
		vec3 extent(CollisionRadius(), CollisionRadius(), CollisionHeight());
		ok = hash ? FindSpotByPushOut(*hash, extent, spot, false, false) : true;
		if (!ok)
			return false;
	}
	if (!quiet && !noCheck)
		ok = !EncroachCheck(spot, Rotation(), true);
	if (ok)
	{
		if (!quiet && !IsNetworkClient(this))
		{
			if (StandingCount() != 0)
			{
				if (ULevel* level = GetLevel())
				{
					// A rider's BaseChange may change the list: go by a copy.
					Array<UActor*> riders;
					for (UActor* actor : level->Actors)
					{
						if (actor && actor->Base() == this)
							riders.Add(actor);
					}
					for (UActor* rider : riders)
					{
						// Asked again because the BaseChange of an earlier rider may already have
						// moved this one to another base.
						if (rider->Base() == this)
							rider->SetBase(nullptr, true);
					}
				}
			}
			bJustTeleported() = true;
		}
		Location() = spot;
		// Both are set, so code that measures from OldLocation, as StepSmoothing does, sees no
		// step.
		OldLocation() = spot;
	}
	if (hashed)
	{
		// Disarms the destructor first, or the actor would be added twice. Adding here rather than
		// at scope end has it back in the hash before UpdateZone runs.
		rehash.Hash = nullptr;
		hash->AddActor(this);
	}
	if (ok)
		UpdateZone(quiet, false);
	return ok;
}

void UActor::FindBaseBelow()
{
	CollisionHash* hash = GetCollisionHash();
	if (!hash)
		return;
	TraceHit hit;
	vec3 extent(CollisionRadius(), CollisionRadius(), CollisionHeight());
	TraceFirstBlockingHit(*hash, hit, this, Location() - vec3(0.0f, 0.0f, 8.0f), Location(), TraceFlags::BlockingActors | TraceFlags::Movers | TraceFlags::LevelGeometry, extent);
	UActor* below = hit.Time < 1.0f ? hit.Actor : nullptr;
	// Nothing within 8 units below gives null, which clears the base. An unchanged base is left
	// alone, so SetBase is not called for it.
	if (below != Base())
		SetBase(below, true);
}

// Makes up to three moves: the full one, a slide along the first surface, and one along the second
// surface or the crease. The result is that of the first move only, and HitWall is raised for the
// first hit only.
bool UActor::MoveAndSlide(const vec3& delta)
{
	TraceHit first;
	bool result = MoveWithRotation(delta, Rotation(), first);
	if (!(first.Time < 1.0f) || bDeleteMe())
		return result;
	const vec3 normal = first.Normal;
	vec3 slide = (delta - normal * dot(delta, normal)) * (1.0f - first.Time);
	if (dot(slide, delta) < 0.0f)
		return result;
	const vec3 direction = NormalOrZero(delta);

	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(normal));
	args.Add(ExpressionValue::FromObject(first.Actor));
	CallEvent(this, EventName::HitWall, std::move(args));
	// The HitWall handler may have destroyed the actor, which must then not move again.
	if (bDeleteMe())
		return result;

	TraceHit second;
	MoveWithRotation(slide, Rotation(), second);
	if (!(second.Time < 1.0f) || bDeleteMe())
		return result;
	SlideAlongSurface(direction, slide, second.Normal, normal, second.Time);
	TraceHit third;
	MoveWithRotation(slide, Rotation(), third);
	return result;
}
