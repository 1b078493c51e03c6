// Falling on the titles' physics and the landing that ends it.
#include "harrypotter/storyphysics.h"
#include "harrypotter/titleproperty.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/tracecollect.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
	// The sweep that judges air control looks for walls with this mask alone; the support tests
	// under a landed decoration add blocking actors, because a crate or a barrel can hold it up as
	// well as the ground.
	constexpr uint32_t FallWorld = TraceFlags::Movers | TraceFlags::LevelGeometry;
	constexpr uint32_t FallWorldAndBlockers = FallWorld | TraceFlags::BlockingActors;

	std::string FixedNumber(float value)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%f", double(value));
		return text;
	}

	bool FiniteVector(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	// A velocity with a NaN or an infinite component is dropped and the actor keeps the one it
	// had, so a bad quotient cannot spread into its location with the next move.
	void SetVelocity(UActor* actor, const vec3& velocity)
	{
		if (FiniteVector(velocity))
			actor->Velocity() = velocity;
	}

	// Carcass.bSlidingCarcass of the story titles, looked up once per class.
	bool SlidingCarcass(UActor* carcass)
	{
		static TitleProperty property("bSlidingCarcass");
		const PropertyOffset& offset = property.In(carcass);
		// A class without it (a stand-in for the title's data) has it clear.
		return TitleProperty::Has(offset) && PropertyBool(carcass, offset);
	}

	// True when nothing supports that corner of the actor's box.
	bool ProbeCornerSupport(UActor* actor, float sx, float sy)
	{
		const float r = actor->CollisionRadius();
		const vec3& l = actor->Location();
		// The box has half the radius as its half width and is shifted by the same amount, so the
		// four corner probes tile the footprint without overlap. With a radius of 20, the corner
		// (1, 1) covers 0 to 20 on both axes.
		const vec3 corner(l.x + sx * r / 2.0f, l.y + sy * r / 2.0f, l.z);
		TraceHit hit;
		return !HPPhysics::Trace(actor, hit, corner, corner - vec3(0.0f, 0.0f, 8.0f), FallWorldAndBlockers, vec3(r / 2.0f, r / 2.0f, actor->CollisionHeight()));
	}

	UZoneInfo* ZoneOf(UActor* actor)
	{
		return actor->Region<PointRegion>().Zone;
	}
}

// Writes the velocity for the middle of the step, not its end: the acceleration counts for half
// the time. PhysFalling moves with this average and later extrapolates to the end of the step. The
// result depends on startVelocity and not on the current Velocity, so a second call with a shorter
// time replaces the first.
void HPPhysics::FallingVelocity(UActor* actor, const vec3& startVelocity, float time)
{
	UZoneInfo* zone = ZoneOf(actor);
	const vec3 gravity = zone ? zone->ZoneGravity() : vec3(0.0f);
	const vec3 acceleration = actor->Acceleration();
	vec3 velocity;
	if (zone && zone->bWaterZone())
	{
		// Buoyancy takes away its share of gravity: equal to the mass it cancels gravity, above it
		// the actor rises. A mass below 1 counts as 1, which keeps the division defined.
		velocity = startVelocity * (1.0f - 2.0f * time * zone->ZoneFluidFriction()) +
			(gravity * (1.0f - actor->Buoyancy() / std::max(1.0f, actor->Mass())) + acceleration) * (0.5f * time);
	}
	else if (auto* decoration = UObject::TryCast<UDecoration>(actor); decoration && decoration->bBobbing())
	{
		velocity = startVelocity + (acceleration + gravity * 0.5f) * (0.5f * time);
	}
	else
	{
		UZoneInfo* foot = nullptr;
		// A player whose feet are in water while its own zone is not is slowed by the foot zone's
		// friction, but only on the way down, so a jump out of shallow water keeps its height.
		if (auto* player = UObject::TryCast<UPlayerPawn>(actor))
			foot = player->FootRegion<PointRegion>().Zone;
		if (foot && foot->bWaterZone() && startVelocity.z < 0.0f)
			velocity = startVelocity * (1.0f - time * foot->ZoneFluidFriction()) + (gravity + acceleration) * (0.5f * time);
		else
			velocity = startVelocity + (gravity + acceleration) * (0.5f * time);
	}
	SetVelocity(actor, velocity);
}

void HPPhysics::PhysFalling(UActor* actor, float dt, int iterations)
{
	PointRegion& region = actor->Region<PointRegion>();
	// Zone 0 lies outside the level. The event replaces the whole step, and nothing after it may
	// touch the actor.
	if (region.ZoneNumber == 0)
	{
		const bool reported = UObject::TryCast<UInventory>(actor) || UObject::TryCast<UDecoration>(actor) || UObject::TryCast<UPawn>(actor);
		if (actor->Role() == 4 && reported)
		{
			const vec3& l = actor->Location();
			LogMessage(actor->Name.ToString() + " fell out of the world! at " + FixedNumber(l.x) + "," + FixedNumber(l.y) + "," + FixedNumber(l.z));
		}
		CallEvent(actor, EventName::FellOutOfWorld);
		return;
	}
	UZoneInfo* zone = region.Zone;
	// Kept to be put back when the loop runs out, since the air control limit below changes the
	// pawn's Acceleration for the moves of this step only.
	const vec3 scriptAcceleration = actor->Acceleration();
	auto* pawn = UObject::TryCast<UPawn>(actor);
	float speedCap = -1.0f;
	if (pawn)
	{
		float ac = pawn->AirControl();
		const vec3 accelDir = SafeNormal(pawn->Acceleration());
		const vec3 location = pawn->Location();
		// Strong air control is tried out first: a level sweep to where it would carry the pawn in
		// this step. If that meets a wall, control drops to 0.05, so that the pawn does not press
		// itself against the wall while falling.
		if (ac > 0.15f)
		{
			const vec3 velocity = pawn->Velocity();
			const vec3 test(location.x + (ac * pawn->AccelRate() * accelDir.x + velocity.x) * dt, location.y + (ac * pawn->AccelRate() * accelDir.y + velocity.y) * dt, location.z);
			TraceHit probe;
			if (Trace(pawn, probe, location, test, FallWorld, CollisionExtent(pawn)))
				ac = 0.05f;
		}
		float maxAccel = ac * pawn->AccelRate();
		pawn->Acceleration().z = 0.0f;
		const vec3 velocity = pawn->Velocity();
		const float speedXY = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
		// A nearly still pawn may always reach 10 units per second within the step. At a speed of
		// 4 and a dt of 0.02 the limit grows by (10 - 4) / 0.02 = 300.
		if (speedXY < 10.0f)
			maxAccel += (10.0f - speedXY) / dt;
		else if (speedXY >= pawn->GroundSpeed())
		{
			// At ground speed or faster, a pawn with control may steer but not gain horizontal
			// speed, which the cap enforces in each step; one without control is left an
			// acceleration of 1 at most.
			if (ac > 0.05f)
				speedCap = speedXY;
			else
				maxAccel = 1.0f;
		}
		const vec3 acceleration = pawn->Acceleration();
		if (acceleration.Length() > maxAccel)
			pawn->Acceleration() = SafeNormal(acceleration) * maxAccel;
	}

	TraceHit hit;
	if (dt > 0.0f)
	{
		float remaining = dt;
		bool splitBefore = false;
		int bounces = 0;
		while (iterations < 8 && remaining > 0.0f)
		{
			float timeTick = remaining;
			// Long times are cut into steps of 0.1 at most, and a remainder is halved rather than
			// leaving a sliver: 0.25 becomes 0.1, 0.075 and 0.075. After 8 iterations, counted
			// together with the modes that hand over to this one, the rest of the time is dropped.
			if (remaining > 0.1f)
				timeTick = std::min(0.1f, remaining / 2.0f);
			// The old location is the base for the velocity worked out after the move. The flag is
			// cleared first so that a teleport during the move can be told from real travel.
			actor->OldLocation() = actor->Location();
			actor->bJustTeleported() = false;
			vec3 vStart = actor->Velocity();
			remaining -= timeTick;
			FallingVelocity(actor, vStart, timeTick);

			if (splitBefore)
			{
				splitBefore = false;
			}
			else
			{
				const float before = vStart.z;
				const float after = actor->Velocity().z;
				// At the top of a jump the step is split where the vertical speed crosses zero.
				// With 30 before, -10 after and a tick of 0.1, the part is 0.75: 0.075 is moved
				// now and 0.025 goes back to the remaining time. Parts of 0.015 or less are not
				// worth a step, and the step after a crossing is not split again.
				if ((before > 0.0f) != (after > 0.0f) && std::abs(before) > 5.0f && std::abs(after) > 5.0f)
				{
					splitBefore = true;
					const float part = std::abs(before) / (std::abs(before) + std::abs(after));
					if (part * timeTick > 0.015f && (1.0f - part) * timeTick > 0.015f)
					{
						remaining += (1.0f - part) * timeTick;
						timeTick = part * timeTick;
						FallingVelocity(actor, vStart, timeTick);
					}
				}
			}

			if (speedCap >= 0.0f)
			{
				vec3& velocity = actor->Velocity();
				const float speedXY = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
				if (speedXY > speedCap)
				{
					velocity.x *= speedCap / speedXY;
					velocity.y *= speedCap / speedXY;
				}
			}

			vec3 zoneVel = zone ? zone->ZoneVelocity() : vec3(0.0f);
			// Players ignore a zone flow of up to 200 units per second (40000 is its square);
			// other actors drift with any flow.
			if (actor->bIsPawn() && UObject::TryCast<UPlayerPawn>(actor) && dot(zoneVel, zoneVel) <= 40000.0f)
				zoneVel = vec3(0.0f);
			const vec3 delta = (actor->Velocity() + zoneVel) * timeTick;
			hit = TraceHit();
			MoveActor(actor, delta, hit);
			if (actor->bDeleteMe())
				return;
			iterations++;
			// The move itself can turn the pawn to swimming. The unused share of this tick and the
			// remaining time go along, so no time is lost at the surface.
			if (pawn && actor->Physics() == 3)
			{
				StartSwimming(actor, &vStart, timeTick, (1.0f - hit.Time) * timeTick + remaining, iterations);
				return;
			}

			bool bounced = false;
			if (hit.Time < 1.0f)
			{
				const vec3 n = hit.Normal;
				UActor* other = hit.Actor;
				if (UObject::TryCast<UPlayerPawn>(other))
				{
					// Landing on a player gives one landing back, which leaves the decoration more
					// tries to tumble off before it comes to rest.
					if (auto* decoration = UObject::TryCast<UDecoration>(actor))
						decoration->numLandings() = std::max(0, decoration->numLandings() - 1);
				}
				// The script's HitWall decides the new velocity of a bouncing actor, so the
				// velocity is not derived from the travel afterwards. In the second title movers
				// do not count as something to bounce off.
				if (actor->bBounce() && !(RunningGame().IsHP2() && UObject::TryCast<UMover>(other)))
				{
					Array<ExpressionValue> args;
					args.Add(ExpressionValue::FromVector(n));
					args.Add(ExpressionValue::FromObject(other));
					CallEvent(actor, EventName::HitWall, std::move(args));
					if (actor->bDeleteMe() || actor->Physics() == 0)
						return;
					// Only the first two bounces return their unused time. An actor wedged between
					// surfaces therefore uses up its time instead of bouncing on in place.
					if (bounces < 2)
						remaining += (1.0f - hit.Time) * timeTick;
					bounces++;
					bounced = true;
				}
				else if (n.z > 0.7f)
				{
					// The landing speed is taken from the real travel only when the move was long
					// enough; dividing by a tiny time would blow up a rounding error.
					if (!actor->bJustTeleported() && hit.Time > 0.1f && hit.Time * timeTick > 0.003f)
						SetVelocity(actor, (actor->Location() - actor->OldLocation()) / (hit.Time * timeTick));
					ProcessLanded(actor, n, other, (1.0f - hit.Time) * timeTick + remaining, iterations);
					return;
				}
				else
				{
					if (pawn)
					{
						// A mount that starts here changes the pawn's physics from the script, and
						// then the fall is over and must not slide the pawn any further.
						MountOnHit(actor, vec3(0.0f, 0.0f, 1.0f), hit);
						if (actor->bDeleteMe() || actor->Physics() != 2)
							return;
					}
					NotifyHitWall(actor, n, other);
					if (actor->bDeleteMe())
						return;
					const vec3 oldNormal = n;
					// The unused part of the move without its share into the wall. A delta of (10,
					// 0, -10) that meets the normal (-1, 0, 0) at 0.4 leaves a slide of (0, 0,
					// -6).
					vec3 slide = (delta - n * dot(delta, n)) * (1.0f - hit.Time);
					if (dot(slide, delta) >= 0.0f)
					{
						hit = TraceHit();
						MoveActor(actor, slide, hit);
						if (actor->bDeleteMe())
							return;
						if (hit.Time < 1.0f)
						{
							if (hit.Normal.z > 0.7f)
							{
								ProcessLanded(actor, hit.Normal, hit.Actor, 0.0f, iterations);
								return;
							}
							NotifyHitWall(actor, hit.Normal, hit.Actor);
							if (actor->bDeleteMe())
								return;
							SlideAlongSurface(SafeNormal(delta), slide, hit.Normal, oldNormal, hit.Time);
							const vec3 secondNormal = hit.Normal;
							// Two steep slopes that face each other form a trough in which the
							// actor can only slide level. This counts as a landing, since neither
							// slope is a floor and the actor would otherwise fall forever in
							// place.
							const bool twoFloors = oldNormal.z > 0.0f && secondNormal.z > 0.0f && slide.z == 0.0f && dot(oldNormal, secondNormal) < 0.0f;
							MoveActor(actor, slide, hit);
							if (actor->bDeleteMe())
								return;
							if (twoFloors || hit.Normal.z > 0.7f)
							{
								ProcessLanded(actor, hit.Normal, hit.Actor, 0.0f, iterations);
								return;
							}
						}
					}
					// The start velocity takes over the horizontal speed that was really reached.
					// The extrapolation below then yields that speed and does not bring back what
					// the wall took.
					const vec3 moved = (actor->Location() - actor->OldLocation()) / timeTick;
					if (FiniteVector(moved))
					{
						vStart.x = moved.x;
						vStart.y = moved.y;
					}
				}
			}

			if (!bounced && !actor->bBounce() && !actor->bJustTeleported())
			{
				vec3 velocity = (actor->Location() - actor->OldLocation()) / timeTick - zoneVel;
				// Twice the average less the start gives the speed at the end of the step: from 0
				// with an average of -47.5 it is -95. It is skipped when a fall was slowed by an
				// obstacle, as a start of -100 and an average of -40 would throw the actor upward
				// at 20.
				if (vStart.z > velocity.z || vStart.z >= 0.0f)
					velocity = velocity * 2.0f - vStart;
				const float terminal = zone ? zone->ZoneTerminalVelocity() : 0.0f;
				if (zone && velocity.Length() > terminal)
					velocity = SafeNormal(velocity) * terminal;
				SetVelocity(actor, velocity);
			}
		}
	}
	actor->Acceleration() = scriptAcceleration;
}

// Ends a fall or refuses to: the early returns set a new velocity and leave the physics at
// falling, without a Landed event. Otherwise the script hears of the landing first and may choose
// other physics, which are then respected.
void HPPhysics::ProcessLanded(UActor* actor, const vec3& normal, UActor* floor, float timeLeft, int iterations)
{
	UZoneInfo* zone = ZoneOf(actor);
	auto* pawn = UObject::TryCast<UPawn>(actor);
	if (!pawn && zone && zone->bBounceVelocity() && zone->ZoneVelocity() != vec3(0.0f))
	{
		actor->Velocity() = zone->ZoneVelocity() + vec3(0.0f, 0.0f, 80.0f);
		return;
	}
	if (auto* decoration = UObject::TryCast<UDecoration>(actor))
	{
		if (decoration->numLandings() < 5)
		{
			const float r = actor->CollisionRadius();
			const float h = actor->CollisionHeight();
			const vec3& l = actor->Location();
			TraceHit below;
			// A line below the centre finds nothing, so the decoration hangs over an edge and may
			// have to tip.
			if (!Trace(actor, below, vec3(l.x, l.y, l.z - 0.8f * h), vec3(l.x, l.y, l.z - (r + h + 8.0f)), FallWorldAndBlockers))
			{
				const int pp = ProbeCornerSupport(actor, 1.0f, 1.0f);
				const int mp = ProbeCornerSupport(actor, -1.0f, 1.0f);
				const int mm = ProbeCornerSupport(actor, -1.0f, -1.0f);
				const int pm = ProbeCornerSupport(actor, 1.0f, -1.0f);
				// Each value is 1 for a free corner. Tipping needs at least two, with one on each
				// diagonal, so two opposite free corners leave it balanced. With pp and pm free
				// the sums give 2v along x and 0 along y: it is pushed off over the open side.
				if (pp + mp + mm + pm > 1 && pp + mm > 0 && mp + pm > 0)
				{
					decoration->numLandings()++;
					const float u = -actor->Velocity().z;
					const float s = u >= 30.0f ? std::min(r + 30.0f, u) : 30.0f;
					const float v = 2.0f * s;
					actor->Velocity() = vec3(v * float(pp + pm - mp - mm), v * float(pp + mp - pm - mm), 0.5f * v);
					return;
				}
			}
			if (UObject::TryCast<UCarcass>(actor) && normal.z < 0.9f && SlidingCarcass(actor))
			{
				// A sliding carcass on a slope counts its landing only when the random number is
				// below 0.2, so it usually slides far more often than a decoration may tip.
				if (RandomUnit() < 0.2f)
					decoration->numLandings()++;
				actor->Velocity() = vec3(normal.x * 120.0f, normal.y * 120.0f, 70.0f);
				return;
			}
		}
		// Once it rests, a later fall starts with a fresh count.
		decoration->numLandings() = 0;
	}

	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(normal));
	CallEvent(actor, EventName::Landed, std::move(args));
	if (actor->bDeleteMe())
		return;
	if (actor->Physics() == 2)
	{
		if (pawn)
		{
			SetPhysics(actor, 1, floor);
		}
		else
		{
			SetPhysics(actor, 0, floor);
			actor->Velocity() = vec3(0.0f);
		}
	}
	if (actor->bDeleteMe())
		return;
	if (pawn && actor->Physics() == 1)
	{
		// Walking gets only the direction of the acceleration, and uses up the rest of the frame
		// with the same iteration count.
		actor->Acceleration() = SafeNormal(actor->Acceleration());
		if (timeLeft > 0.01f)
			Modes().Walking(pawn, timeLeft, iterations);
	}
}
