// Projectiles and rolling actors: a projectile flies straight on its own
// velocity (slowed in water, limited to its MaxSpeed) and is destroyed out of
// the world; a rolling actor is steered by the ground's friction, slides
// along walls and falls where its floor ends.
#include "level/actor.h"
#include "level/actors.h"
#include "level/hpphysics.h"
#include "level/physicsmode.h"

#include "core/runninggame.h"

#include <algorithm>

void UActor::PhysProjectile(float deltaTime)
{
	if (Region<PointRegion>().ZoneNumber == 0)
	{
		Destroy();
		return;
	}
	UZoneInfo* zone = PhysicsZone::Of(this);
	if (PhysicsZone::IsWater(zone))
		Velocity() = Velocity() * std::max(0.0f, 1.0f - PhysicsZone::FluidFriction(zone) * 0.2f * deltaTime);
	Velocity() = Velocity() + Acceleration() * deltaTime;
	if (auto* projectile = TryCast<UProjectile>(this); projectile && length(Velocity()) > projectile->MaxSpeed())
		Velocity() = SafeDirection(Velocity()) * projectile->MaxSpeed();

	OldLocation() = Location();
	bJustTeleported() = false;
	const CollisionHit hit = TryMove(Velocity() * deltaTime, false, true);
	// Outside the Harry Potter titles only level geometry is a wall here; an
	// actor that was hit has had its Bump.
	if (hit.Time < 1.0f && (hit.Actor == Level() || RunningGame().IsHarryPotter()) && !bDeleteMe() && !bJustTeleported())
		RaiseHitWall(hit);

	if (bBounce() || bJustTeleported())
		return;
	Velocity() = (Location() - OldLocation()) / deltaTime;
}

void UActor::PhysRolling(float deltaTime)
{
	const bool story = RunningGame().IsHarryPotter();
	if ((!story || Physics() == 1) && CheckFellOutOfWorld())
		return;

	OldLocation() = Location();
	bJustTeleported() = false;

	// The ground's friction turns the velocity toward the acceleration.
	UZoneInfo* zone = PhysicsZone::Of(this);
	const vec3 velocity = Velocity();
	const float speed = length(velocity);
	const vec3 heading = SafeDirection(velocity);
	const vec3 pushed = SafeDirection(Acceleration());
	Velocity() = velocity - (heading - pushed) * (speed * PhysicsZone::GroundFriction(zone) * deltaTime);
	Velocity() = Velocity() * (1.0f - deltaTime * PhysicsZone::FluidFriction(zone)) + Acceleration() * deltaTime;

	const vec3 delta = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime) * deltaTime;
	const CollisionHit hit = TryMove(delta, false, true);
	// A handler of the move's events may have destroyed the actor.
	if (bDeleteMe())
		return;
	if (hit.Time < 1.0f && hit.Normal.z < 0.7071f)
	{
		RaiseHitWall(hit);
		if (PhysicsChanged(7))
			return;
		const vec3 slide = (delta - hit.Normal * dot(hit.Normal, delta)) * (1.0f - hit.Time);
		if (dot(delta, slide) >= 0.0f)
			TryMove(slide, false, true);
	}

	// The floor within 1.3 x 0.5263158 of the collision height below.
	const vec3 probe(0.0f, 0.0f, PhysicsZone::DownSign(zone) * CollisionHeight() * 0.5263158f * 1.3f);
	if (!StepOntoFloor(probe))
	{
		if (story)
		{
			if (HPPhysics::StartFalling(this))
				SetBase(nullptr, true);
		}
		else
		{
			SetPhysics(2);
			SetBase(nullptr, true);
		}
	}
	VelocityFromMove(deltaTime);
}
