// Projectiles and rolling actors on the titles' physics: straight segments
// with HitWall and bounces, and rolling held to the floor until it ends.
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/scriptevents.h"

#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>

namespace
{
	// The most passes of one step, counting the caller's.
	constexpr int MaxRollPasses = 8;

	bool RollFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	void KeepVelocity(UActor* actor, const vec3& velocity)
	{
		// A velocity with a NaN or infinite component is dropped and the actor keeps its previous
		// one, so a bad division cannot spread into later steps.
		if (RollFinite(velocity))
			actor->Velocity() = velocity;
	}

	void RaiseHitWall(UActor* actor, const TraceHit& hit)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromVector(hit.Normal));
		args.Add(ExpressionValue::FromObject(hit.Actor));
		CallEvent(actor, EventName::HitWall, std::move(args));
	}

	float HorizontalLength(const vec3& v)
	{
		return std::sqrt(v.x * v.x + v.y * v.y);
	}
}

void HPPhysics::PhysProjectile(UActor* actor, float dt, int iterations)
{
	// An actor in zone number 0 is destroyed before it moves at all.
	if (actor->Region<PointRegion>().ZoneNumber == 0)
	{
		actor->Destroy();
		return;
	}
	// The start of the step is the base for the velocity worked out at the end. The teleport flag
	// is cleared so that, when set later, it speaks of this step.
	actor->OldLocation() = actor->Location();
	actor->bJustTeleported() = false;
	auto* projectile = UObject::TryCast<UProjectile>(actor);
	float remaining = dt;
	int bounces = 0;
	while (remaining > 0.0f && iterations < MaxRollPasses)
	{
		vec3 velocity = actor->Velocity();
		UZoneInfo* zone = actor->Region<PointRegion>().Zone;
		// Water slows in proportion to time: 0.05 seconds at a fluid friction of 1.2 leave 1 -
		// 0.05 * 1.2 * 0.2 = 0.988 of the velocity.
		if (zone && zone->bWaterZone())
			velocity *= 1.0f - remaining * zone->ZoneFluidFriction() * 0.2f;
		velocity += actor->Acceleration() * remaining;
		if (projectile && velocity.Length() > projectile->MaxSpeed())
			velocity = SafeNormal(velocity) * projectile->MaxSpeed();
		KeepVelocity(actor, velocity);

		// Every segment moves by the velocity of the whole step.
		TraceHit hit;
		const vec3 delta = actor->Velocity() * dt;
		iterations++;
		// Remaining is zeroed before the move, so the loop ends unless a bounce hands time back;
		// span keeps the old value for that sum.
		const float span = remaining;
		remaining = 0.0f;
		MoveActor(actor, delta, hit);
		if (hit.Time < 1.0f && !actor->bDeleteMe() && !actor->bJustTeleported())
		{
			RaiseHitWall(actor, hit);
			if (actor->bDeleteMe())
				return;
			if (actor->bBounce())
			{
				// A hit at Time 0.25 in a span of 0.04 seconds gives 0.03 back. Only the first two
				// bounces do so, which limits the loop to three segments.
				if (bounces < 2)
					remaining = (1.0f - hit.Time) * span;
				bounces++;
				if (actor->Physics() == 2)
				{
					Modes().Falling(actor, remaining, iterations);
					if (actor->bDeleteMe())
						return;
				}
			}
		}
	}
	// A bouncing actor keeps the velocity that its HitWall left. After a teleport the distance
	// between the two locations says nothing about speed, so it is not used either.
	if (actor->bDeleteMe() || actor->bBounce() || actor->bJustTeleported() || !(dt > 0.0f))
		return;
	KeepVelocity(actor, (actor->Location() - actor->OldLocation()) / dt);
}

void HPPhysics::PhysRolling(UActor* actor, float dt, int iterations)
{
	UZoneInfo* zone = actor->Region<PointRegion>().Zone;
	const float groundFriction = zone ? zone->ZoneGroundFriction() : 0.0f;
	const float fluidFriction = zone ? zone->ZoneFluidFriction() : 0.0f;
	const vec3 acceleration = actor->Acceleration();
	vec3 velocity = actor->Velocity();
	// The friction of the ground turns the velocity toward the acceleration.
	velocity -= (SafeNormal(velocity) - SafeNormal(acceleration)) * (dt * velocity.Length() * groundFriction);
	velocity = velocity * (1.0f - dt * fluidFriction) + acceleration * dt;
	KeepVelocity(actor, velocity);
	const vec3 rollVelocity = actor->Velocity() + (zone ? zone->ZoneVelocity() : vec3(0.0f));

	actor->OldLocation() = actor->Location();
	actor->bJustTeleported() = false;
	// The floor is looked for up to 16 units along gravity.
	const vec3 down = GravityDirection(actor) * 16.0f;
	TraceHit hit;
	if (dt > 0.0f)
	{
		float remaining = dt;
		int bounces = 0;
		do
		{
			if (iterations >= MaxRollPasses)
				break;
			// Long steps are cut up: 0.25 seconds run as 0.1, then half of the remaining 0.15,
			// then the last 0.075 whole.
			float timeTick = remaining;
			if (remaining > 0.1f)
				timeTick = std::min(0.1f, remaining / 2.0f);
			const vec3 delta = rollVelocity * timeTick;
			const float startX = actor->Location().x;
			const float startY = actor->Location().y;
			remaining -= timeTick;

			// A tiny move is skipped, but the floor test below still runs, so an actor at rest
			// notices when its floor is gone.
			if (std::abs(delta.x) >= 0.0001f || std::abs(delta.y) >= 0.0001f || std::abs(delta.z) >= 0.0001f)
			{
				hit = TraceHit();
				MoveActor(actor, delta, hit);
				if (actor->bDeleteMe())
					return;
				if (hit.Time < 1.0f)
				{
					RaiseHitWall(actor, hit);
					if (actor->bDeleteMe())
						return;
					if (actor->bBounce())
					{
						if (bounces < 2)
							remaining += (1.0f - hit.Time) * timeTick;
						bounces++;
					}
					else
					{
						const vec3 oldNormal = hit.Normal;
						// Removes the part of the move that goes into the wall and scales the rest
						// by the untravelled share. With delta (10, 0, 0), normal (-0.6, 0.8, 0)
						// and Time 0.5 the slide is (3.2, 2.4, 0).
						vec3 slide = (delta - hit.Normal * dot(delta, hit.Normal)) * (1.0f - hit.Time);
						if (dot(slide, delta) >= 0.0f)
						{
							hit = TraceHit();
							MoveActor(actor, slide, hit);
							if (hit.Time < 1.0f && !actor->bDeleteMe())
							{
								RaiseHitWall(actor, hit);
								if (actor->bDeleteMe())
									return;
								// A second surface was hit during the slide, so the slide is
								// worked out again from both normals; oldNormal was kept because
								// hit is reset for each move.
								SlideAlongSurface(SafeNormal(rollVelocity), slide, hit.Normal, oldNormal, hit.Time);
								hit = TraceHit();
								MoveActor(actor, slide, hit);
							}
						}
					}
				}
			}
			if (actor->bDeleteMe())
				return;

			// Down onto the floor.
			TraceHit floor;
			// This probe really moves the actor, which is how it stays on a floor that falls away.
			// If it finds none, the move is undone below.
			MoveActor(actor, down, floor);
			if (actor->bDeleteMe())
				return;
			const float u = floor.Time;
			float v = floor.Normal.z;
			// With a friction of 4, a normal of z 0.8 gives 3.2 and slides, while 0.9 gives 3.6
			// and holds. A level floor does not slide, whatever its friction.
			if (u < 1.0f && v < 1.0f && groundFriction * v < 3.3f)
			{
				// Too slippery: it slides down the slope.
				const vec3 gravity = zone ? zone->ZoneGravity() : vec3(0.0f);
				const vec3 g = gravity * (dt * dt / (2.0f * std::max(0.5f, groundFriction)));
				const vec3 slide = g - floor.Normal * dot(g, floor.Normal);
				if (dot(slide, g) >= 0.0f)
				{
					hit = TraceHit();
					MoveActor(actor, slide, hit);
					if (actor->bDeleteMe())
						return;
					// If the slide ends against a flatter surface, that one decides whether the
					// actor still has a floor.
					v = std::max(v, hit.Normal.z);
				}
			}
			iterations++;

			// No floor within reach, or one with a normal below 0.7 in z, ends the rolling. The
			// actor first goes back up by the share u of the probe that it had come down.
			if (u >= 1.0f || v < 0.7f)
			{
				hit = TraceHit();
				MoveActor(actor, -down * u, hit);
				if (actor->bDeleteMe())
					return;
				const float h = HorizontalLength(actor->Location() - vec3(startX, startY, 0.0f));
				CallEvent(actor, EventName::Falling);
				if (actor->bDeleteMe())
					return;
				// The Falling event may have chosen another mode; only an actor still rolling is
				// switched to falling.
				if (actor->Physics() == 7)
				{
					SetPhysics(actor, 2);
					if (actor->bDeleteMe())
						return;
				}
				// A move of nothing counts as rolled in full.
				const float length = delta.Length();
				const float rolled = length > 0.0f ? std::min(1.0f, h / length) : 1.0f;
				// The part of this pass not rolled is returned as time: 4 of 10 units in a pass of
				// 0.05 seconds leave 0.03 on top of remaining.
				const float left = remaining + (1.0f - rolled) * timeTick;
				if (actor->Physics() == 2)
				{
					// The distance is divided by the time used so far, and the test keeps that
					// divisor above zero. The fall then starts without vertical speed.
					if (!actor->bJustTeleported() && dt > left)
						KeepVelocity(actor, (actor->Location() - actor->OldLocation()) / (dt - left));
					actor->Velocity().z = 0.0f;
					if (left > 0.005f)
						Modes().Falling(actor, left, iterations);
					return;
				}
				hit = TraceHit();
				MoveActor(actor, rollVelocity * left, hit);
				if (actor->bDeleteMe())
					return;
				remaining = left;
				continue;
			}

			// The base is set only when the floor's actor changes, not on each pass.
			if (floor.Actor != actor->Base())
			{
				actor->SetBase(floor.Actor, true);
				if (actor->bDeleteMe())
					return;
			}
		} while (remaining > 0.0f);
	}
	if (actor->bDeleteMe() || actor->bJustTeleported() || !(dt > 0.0f))
		return;
	KeepVelocity(actor, (actor->Location() - actor->OldLocation()) / dt);
}
