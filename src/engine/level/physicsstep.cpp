// The steps the standard physics modes are built from: the velocity update
// with acceleration, friction and a speed limit, the sliding move, the step
// onto a floor, landing, hitting a wall, leaving the world and the velocity
// measured from the distance moved.
#include "level/actor.h"
#include "level/pawn.h"
#include "level/physicsmode.h"
#include "level/scriptevents.h"

#include "core/runninggame.h"

#include <algorithm>
#include <cmath>

float UActor::CalcVelocity(float deltaTime, float maxAccel, float friction, float maxSpeed)
{
	vec3& acceleration = Acceleration();
	vec3& velocity = Velocity();
	const float accelSquared = dot(acceleration, acceleration);
	if (accelSquared > 0.0001f)
	{
		const float accel = std::sqrt(accelSquared);
		const vec3 direction = acceleration / accel;
		if (maxAccel < accel)
			acceleration = direction * maxAccel;
		velocity = velocity - (velocity - direction * length(velocity)) * (deltaTime * friction);
	}
	else
	{
		const float speed = length(velocity);
		if (speed > 0.0f)
			velocity = velocity * (std::max(0.0f, speed - speed * friction * 2.0f * deltaTime) / speed);
	}
	velocity = velocity + acceleration * deltaTime;
	const float speed = length(velocity);
	if (speed > 0.0f && maxSpeed < speed)
		velocity = velocity * (maxSpeed / speed);
	return speed;
}

CollisionHit UActor::MoveWithSlide(const vec3& delta)
{
	CollisionHit hit = TryMove(delta, false, true);
	if (hit.Time != 1.0f && !bDeleteMe())
	{
		const vec3 n = hit.Normal;
		const vec3 slide = (delta - n * dot(delta, n)) * (1.0f - hit.Time);
		if (dot(slide, delta) >= 0.0f)
			hit = TryMove(slide, false, true);
	}
	return hit;
}

bool UActor::StepOntoFloor(const vec3& delta)
{
	const CollisionHit test = TryMove(delta, true, true);
	if (test.Time == 1.0f || test.Normal.z < 0.7071f)
		return false;
	const CollisionHit hit = TryMove(delta, false, true);
	if (hit.Time != 1.0f)
		SetBase(hit.Actor, true);
	return true;
}

void UActor::ProcessLanded(UActor* floor, const vec3& normal)
{
	SetBase(floor ? floor : TryCast<UActor>(Level()), true);
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(normal));
	CallEvent(this, EventName::Landed, std::move(args));
	if (Physics() != 2)
		return;
	if (TryCast<UPawn>(this))
	{
		SetPhysics(1);
	}
	else
	{
		SetPhysics(0);
		Velocity() = vec3(0.0f);
	}
}

void UActor::RaiseHitWall(const CollisionHit& hit)
{
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(hit.Normal));
	args.Add(ExpressionValue::FromObject(hit.Actor ? static_cast<UObject*>(hit.Actor) : Level()));
	CallEvent(this, EventName::HitWall, std::move(args));
}

bool UActor::CheckFellOutOfWorld()
{
	if (Region<PointRegion>().ZoneNumber != 0)
		return false;
	CallEvent(this, EventName::FellOutOfWorld);
	return true;
}

UPawn* UActor::FinishPawnMove()
{
	auto* pawn = TryCast<UPawn>(this);
	if (!pawn)
		return nullptr;
	// The Harry Potter titles test the zone only while walking.
	const bool zoneTest = !RunningGame().IsHarryPotter() || Physics() == 1;
	if (zoneTest && Region<PointRegion>().ZoneNumber == 0)
	{
		CallEvent(this, EventName::FellOutOfWorld);
		return nullptr;
	}
	OldLocation() = Location();
	bJustTeleported() = false;
	return pawn;
}

void UActor::VelocityFromMove(float deltaTime)
{
	if (!bJustTeleported())
		Velocity() = (Location() - OldLocation()) / deltaTime;
}

bool UActor::PhysicsChanged(uint8_t mode)
{
	return bDeleteMe() || Physics() != mode;
}

void MoveAndSlideSteps(UActor* actor, const vec3& velocity, float deltaTime, uint8_t mode)
{
	float remaining = deltaTime;
	for (int i = 0; i < 5 && remaining > 0.0f && !actor->PhysicsChanged(mode); i++)
	{
		CollisionHit hit = actor->TryMove(velocity * remaining, false, true);
		remaining -= hit.Time * remaining;
		const vec3 delta = velocity * remaining;
		if (hit.Time >= 1.0f)
			continue;
		actor->RaiseHitWall(hit);
		if (actor->PhysicsChanged(mode))
			break;
		const vec3 slide = (delta - hit.Normal * dot(hit.Normal, delta)) * (1.0f - hit.Time);
		if (dot(delta, slide) >= 0.0f)
		{
			CollisionHit slid = actor->TryMove(slide, false, true);
			remaining -= slid.Time * remaining;
			if (slid.Time < 1.0f)
				actor->RaiseHitWall(slid);
		}
		else
		{
			remaining = 0.0f;
		}
	}
}
