#pragma once

#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"

#include "core/vec.h"

#include <cmath>

// What the physics modes share: the zone an actor moves in (its current, its
// frictions, the sign of its gravity) and the loop that moves and slides.
namespace PhysicsZone
{
	// The actor's zone (Region.Zone), else its LevelInfo; null without both.
	inline UZoneInfo* Of(UActor* actor)
	{
		if (UZoneInfo* zone = actor->Region<PointRegion>().Zone)
			return zone;
		return UObject::TryCast<UZoneInfo>(actor->Level());
	}

	inline vec3 Current(UZoneInfo* zone) { return zone ? zone->ZoneVelocity() : vec3(0.0f); }
	inline float GroundFriction(UZoneInfo* zone) { return zone ? zone->ZoneGroundFriction() : 0.0f; }
	inline float FluidFriction(UZoneInfo* zone) { return zone ? zone->ZoneFluidFriction() : 0.0f; }
	inline vec3 Gravity(UZoneInfo* zone) { return zone ? zone->ZoneGravity() : vec3(0.0f); }
	inline bool IsWater(UZoneInfo* zone) { return zone && zone->bWaterZone(); }

	// The velocity a mode moves with: the actor's own plus the zone's current,
	// 25 times per second.
	inline vec3 MoveVelocity(const vec3& velocity, UZoneInfo* zone, float deltaTime)
	{
		return velocity + Current(zone) * (25.0f * deltaTime);
	}

	// Down is (0, 0, sign), up the opposite: +1 when the zone pulls upward.
	inline float DownSign(UZoneInfo* zone) { return Gravity(zone).z > 0.0f ? 1.0f : -1.0f; }
}

// The pushable decoration that a player's move by delta ran into head-on
// (the hit's normal against the move within about 25 degrees); null for
// anything else and for a move that is no player's.
inline UDecoration* PushableDecorationAhead(bool player, const CollisionHit& hit, const vec3& delta)
{
	if (!player || !hit.Actor || !hit.Actor->IsA(NameString("Decoration")))
		return nullptr;
	auto* decoration = UObject::Cast<UDecoration>(hit.Actor);
	return decoration->bPushable() && dot(hit.Normal, delta) < -0.9f ? decoration : nullptr;
}

// Up to five moves by velocity x the time left, each hit raising HitWall and
// sliding along the wall once (the slide scaled by the part of the move that
// was left); a slide that would turn back ends the step. Stops when no time
// is left or the actor is deleted or leaves the mode.
void MoveAndSlideSteps(UActor* actor, const vec3& velocity, float deltaTime, uint8_t mode);
