// Falling: any actor under its zone's gravity, with a pawn's air control,
// water friction at a pawn's feet, the zone's terminal velocity, bouncing,
// sliding down steep surfaces and landing on floors.
#include "level/actor.h"
#include "level/actors.h"
#include "level/hpphysics.h"
#include "level/pawn.h"
#include "level/physicsmode.h"

#include "core/runninggame.h"

#include <cmath>

void UActor::PhysFalling(float deltaTime)
{
	if (CheckFellOutOfWorld())
		return;

	const GameLaunchInfo& game = RunningGame();
	const bool story = game.IsHarryPotter();
	UZoneInfo* zone = PhysicsZone::Of(this);
	auto* pawn = TryCast<UPawn>(this);

	// Air control: a pawn steers with at most AirControl of its acceleration.
	if (pawn)
	{
		const float control = game.EngineVersion >= 220 ? pawn->AirControl() * pawn->AccelRate() : 0.0f;
		if (length(Acceleration()) > control)
			Acceleration() = SafeDirection(Acceleration()) * control;
	}

	// A bobbing decoration floats on half the gravity; a pawn whose feet are
	// in water is slowed by it while it sinks.
	float friction = 0.0f;
	float gravityScale = 2.0f;
	if (IsA(NameString("Decoration")) && Cast<UDecoration>(this)->bBobbing())
	{
		gravityScale = 1.0f;
	}
	else if (pawn && Velocity().z < 0.0f)
	{
		UZoneInfo* feet = pawn->FootRegion<PointRegion>().Zone;
		if (feet && feet->bWaterZone())
			friction = feet->ZoneFluidFriction();
	}

	OldLocation() = Location();
	bJustTeleported() = false;

	const vec3 before = Velocity();
	vec3 after = before * (1.0f - deltaTime * friction) + (PhysicsZone::Gravity(zone) * gravityScale + Acceleration() * 1.5f) * (deltaTime * 0.5f);
	if (pawn)
	{
		// Air control never adds to a horizontal speed above GroundSpeed.
		const float h0 = std::sqrt(before.x * before.x + before.y * before.y);
		const float h1 = std::sqrt(after.x * after.x + after.y * after.y);
		if (h0 >= pawn->GroundSpeed() && h1 > h0)
		{
			const float scale = h1 > 1.0f / 8388608.0f ? h0 / h1 : 0.0f;
			after.x *= scale;
			after.y *= scale;
		}
	}
	Velocity() = after;

	float remaining = deltaTime;
	for (int i = 0; i < 5 && remaining > 0.0f; i++)
	{
		if (PhysicsChanged(2))
			break;
		const float terminal = zone ? zone->ZoneTerminalVelocity() : 0.0f;
		if (length(Velocity()) > terminal)
			Velocity() = SafeDirection(Velocity()) * terminal;

		const vec3 delta = PhysicsZone::MoveVelocity(Velocity(), zone, deltaTime) * remaining;
		CollisionHit hit = TryMove(delta, false, true);
		// A handler of the move's events may have destroyed the actor.
		if (bDeleteMe())
			return;
		remaining -= hit.Time * remaining;
		if (hit.Time >= 1.0f)
			continue;

		if (story && pawn && !bBounce() && hit.Normal.z <= 0.7f)
			HPPhysics::TryMount(pawn, vec3(0.0f, 0.0f, 1.0f), hit);
		if (!(hit.Actor && hit.Actor->IsA(NameString("Pawn"))))
		{
			RaiseHitWall(hit);
			if (PhysicsChanged(2))
				break;
		}

		if (bBounce())
		{
			// Once more by the whole step mirrored at the surface; the
			// HitWall handler has set the new velocity.
			TryMove(delta - hit.Normal * (2.0f * dot(hit.Normal, delta)), false, true);
			continue;
		}
		if (hit.Normal.z < 0.7071f)
		{
			// Too steep to stand on: slide down it, landing where it ends.
			const vec3 slide = (delta - hit.Normal * dot(hit.Normal, delta)) * (1.0f - hit.Time);
			if (dot(delta, slide) >= 0.0f)
			{
				CollisionHit slid = TryMove(slide, false, true);
				if (slid.Time < 1.0f && slid.Normal.z > 0.7071f)
				{
					ProcessLanded(slid.Actor, slid.Normal);
					return;
				}
			}
			VelocityFromMove(deltaTime);
			remaining = 0.0f;
		}
		else
		{
			ProcessLanded(hit.Actor, hit.Normal);
			remaining = 0.0f;
		}
	}
}
