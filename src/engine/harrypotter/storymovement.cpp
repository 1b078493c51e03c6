// The routines the titles' physics modes share: the velocity update, the
// HitWall decision, the change of Physics with its base, and the small
// helpers (gravity direction, extent, moves, random numbers, free spots).
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/pawn.h"
#include "level/scriptevents.h"

#include "core/runninggame.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
	// Braking works in slices of this length.
	constexpr float BrakingSlice = 0.03f;

	bool IsFiniteVector(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	float LengthSquared(const vec3& v)
	{
		return dot(v, v);
	}

	UZoneInfo* ZoneOf(UActor* actor)
	{
		return actor->Region<PointRegion>().Zone;
	}
}

vec3 SafeNormal(const vec3& v)
{
	float squared = dot(v, v);
	// The test is for exactly 0, so it also catches a vector so short that its square underflows;
	// anything longer is divided normally.
	if (squared == 0.0f)
		return vec3(0.0f);
	return v / std::sqrt(squared);
}

void HPPhysics::CalcVelocity(UActor* actor, const vec3& dir, float deltaTime, float maxSpeed, float friction, bool fluid, bool braking, bool buoyancy)
{
	auto* pawn = UObject::TryCast<UPawn>(actor);
	auto* player = UObject::TryCast<UPlayerPawn>(actor);
	const bool walkingPlayer = player && player->bIsWalking();
	// In fluid the braking and turning friction is at least 1, while the fluid drag further down
	// still uses the friction as given, so a fluid with friction 0 has no drag.
	const float f = std::max(friction, fluid ? 1.0f : 0.0f);
	vec3 velocity = actor->Velocity();
	vec3 acceleration = actor->Acceleration();

	// With velocity 400, friction 4 and a step of 0.05 s, the 0.03 s slice leaves 304 and the
	// remaining 0.02 s leaves 255.36. Weighted by time that is 304 * 0.6 + 255.36 * 0.4 = 284.5,
	// which becomes the velocity.
	if (braking && acceleration == vec3(0.0f))
	{
		const vec3 start = velocity;
		vec3 sum(0.0f);
		float left = deltaTime;
		while (left > BrakingSlice)
		{
			// A friction above about 16.7 makes a full slice reverse the velocity; the dot test
			// then keeps that slice out of the sum.
			velocity -= velocity * (2.0f * BrakingSlice * f);
			if (dot(velocity, start) > 0.0f)
				sum += velocity * (BrakingSlice / deltaTime);
			left -= BrakingSlice;
		}
		velocity -= velocity * (2.0f * left * f);
		if (dot(velocity, start) > 0.0f)
			sum += velocity * (left / deltaTime);
		// The average replaces the final speed, so that velocity times deltaTime is the distance
		// covered while braking.
		velocity = sum;
		if (dot(sum, start) < 0.0f || LengthSquared(sum) < 100.0f)
			velocity = vec3(0.0f);
	}
	else
	{
		const float speed = velocity.Length();
		if (pawn)
		{
			const float accelRate = pawn->AccelRate();
			// 0.09 is 0.3 squared, since squared lengths are compared.
			if (walkingPlayer && LengthSquared(acceleration) > 0.09f * accelRate * accelRate)
				acceleration = dir * (accelRate * 0.3f);
			else if (!walkingPlayer && LengthSquared(acceleration) > accelRate * accelRate)
				acceleration = dir * accelRate;
		}
		// The speed is kept and the direction blended by deltaTime * f. At 300 along x with dir
		// along y and a blend of 0.2, the result is (240, 60). A zero dir turns this into plain
		// friction.
		velocity -= (velocity - dir * speed) * (deltaTime * f);
	}

	if (fluid)
		velocity = velocity * (1.0f - deltaTime * friction);
	velocity += acceleration * deltaTime;
	if (pawn && !player)
		maxSpeed *= pawn->DesiredSpeed();
	// Buoyancy equal to the mass cancels gravity, and more than the mass pushes against it.
	if (buoyancy)
	{
		// A massless actor floats as one of mass 1.
		if (UZoneInfo* zone = ZoneOf(actor))
			velocity += zone->ZoneGravity() * (deltaTime * (1.0f - actor->Buoyancy() / std::max(1.0f, actor->Mass())));
	}
	// At speed 300 with maxSpeed 300, f 4 and 0.05 s, the factor is 0.6: the player drops to 180,
	// then 108, then rests at 90 instead of being cut to 90 at once.
	if (walkingPlayer && LengthSquared(velocity) > 0.09f * maxSpeed * maxSpeed)
		velocity = SafeNormal(velocity) * std::max((1.0f - 2.0f * f * deltaTime) * velocity.Length(), 0.3f * maxSpeed);
	else if (LengthSquared(velocity) > maxSpeed * maxSpeed)
		velocity = SafeNormal(velocity) * maxSpeed;

	// A NaN or an infinity from the script's values never reaches the actor.
	if (IsFiniteVector(acceleration))
		actor->Acceleration() = acceleration;
	// Each vector is tested alone, so one may be written while the other keeps its old value.
	if (IsFiniteVector(velocity))
		actor->Velocity() = velocity;
}

void HPPhysics::NotifyHitWall(UActor* actor, vec3 normal, UActor* other)
{
	if (UObject::TryCast<UPawn>(other))
		return;
	const bool enabled = actor->IsEventEnabled(int32_t(EventName::HitWall));
	if (auto* pawn = UObject::TryCast<UPawn>(actor))
	{
		if (pawn->Acceleration() == vec3(0.0f))
			return;
		vec3 toDestination = SafeNormal(pawn->Destination() - pawn->Location());
		if (pawn->Physics() == 1)
		{
			normal.z = 0.0f;
			toDestination.z = 0.0f;
		}
		// Heading straight into the wall gives -1. With MinHitWall at -0.5 that goes on, while a
		// graze at -0.2 returns without an event.
		if (dot(toDestination, normal) > pawn->MinHitWall())
			return;
		// A pawn in Physics 2 passes this test even with the event disabled, so CallEvent is still
		// reached.
		if (!enabled && pawn->Physics() != 2)
		{
			if (RunningGame().IsHP1())
				pawn->MoveTimer() = -1.0f;
			pawn->bFromWall() = true;
			return;
		}
	}
	else if (!enabled)
	{
		return;
	}
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(normal));
	args.Add(ExpressionValue::FromObject(other));
	CallEvent(actor, EventName::HitWall, std::move(args));
}

void HPPhysics::SetPhysics(UActor* actor, uint8_t mode, UActor* newBase)
{
	// A newBase is ignored when the mode does not change.
	if (actor->Physics() == mode)
		return;
	actor->Physics() = mode;
	switch (mode)
	{
	case 0:
	case 1:
	case 5:
	case 7:
	case 10:
		if (!newBase)
			actor->FindBaseBelow();
		else if (newBase != actor->Base())
			actor->SetBase(newBase, true);
		break;
	default:
		if (actor->Base())
			actor->SetBase(nullptr, true);
		break;
	}
	if (actor->bDeleteMe())
		return;
	// The mode is read back from the actor, so that if the base change switched it, the actor is
	// stopped only when the mode it now has is 0 or 5.
	const uint8_t now = actor->Physics();
	if (now == 0 || now == 5)
	{
		actor->Velocity() = vec3(0.0f);
		actor->Acceleration() = vec3(0.0f);
	}
}

vec3 HPPhysics::GravityDirection(UActor* actor)
{
	UZoneInfo* zone = ZoneOf(actor);
	return zone && zone->ZoneGravity().z > 0.0f ? vec3(0.0f, 0.0f, 1.0f) : vec3(0.0f, 0.0f, -1.0f);
}

vec3 HPPhysics::CollisionExtent(UActor* actor)
{
	return vec3(actor->CollisionRadius(), actor->CollisionRadius(), actor->CollisionHeight());
}

bool HPPhysics::MoveActor(UActor* actor, const vec3& delta, TraceHit& hit)
{
	const Rotator rotation = actor->Rotation();
	return actor->MoveWithRotation(delta, rotation, hit, false, false, false, false);
}

float HPPhysics::RandomUnit()
{
	static std::mt19937 generator(12345);
	// A float holds 24 bits exactly, so the result cannot round up to 1. The generator is shared,
	// and the order of calls decides who gets which number.
	return float(generator() >> 8) * 0x1p-24f;
}

bool HPPhysics::FindSpot(UActor* actor, float radius, float height, vec3& location)
{
	CollisionHash* hash = actor->GetCollisionHash();
	// Without a hash there is nothing to test against: the location counts as free and stays as it
	// was.
	if (!hash)
		return true;
	return FindSpotByPushOut(*hash, vec3(radius, radius, height), location, false, true);
}
