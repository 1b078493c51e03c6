// Swimming and flying on the titles' physics: one move per step, the water
// line found by bisection when a swimmer leaves or enters the water, and the
// step up or slide of a blocked move.
#include "harrypotter/storyphysics.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/moverotation.h"
#include "level/pawn.h"

#include "core/logger.h"

#include <cmath>

namespace
{
	bool SwimFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	UZoneInfo* SwimZone(UActor* actor)
	{
		return actor->Region<PointRegion>().Zone;
	}

	bool IsWaterZone(UZoneInfo* zone)
	{
		// An actor or point without a zone counts as dry.
		return zone && zone->bWaterZone();
	}

	// Whether the zone holding the point is a water zone.
	bool IsWetPoint(UActor* actor, const vec3& point)
	{
		ULevel* level = actor->GetLevel();
		UModel* model = level ? level->Collision.Model : nullptr;
		// Without a level or collision model every point counts as dry.
		if (!model)
			return false;
		return IsWaterZone(model->FindRegion(point, UObject::TryCast<ULevelInfo>(actor->Level())).Zone);
	}

	// A zone's current, which a player feels only when it is strong.
	vec3 FeltZoneVelocity(UActor* actor)
	{
		UZoneInfo* zone = SwimZone(actor);
		const vec3 current = zone ? zone->ZoneVelocity() : vec3(0.0f);
		// 90000 is 300 squared, so a player feels nothing of a current of 300 or less.
		if (UObject::TryCast<UPlayerPawn>(actor) && dot(current, current) <= 90000.0f)
			return vec3(0.0f);
		return current;
	}

	// The slide of a blocked flying or swimming move; swimming moves go
	// through SwimMove and scale the time it hands back.
	void SlideAfterWall(UActor* actor, const vec3& delta, TraceHit& hit, float* timeLeft)
	{
		const vec3 u = SafeNormal(delta);
		const vec3 gravityDir = HPPhysics::GravityDirection(actor);
		const float g = dot(gravityDir, SafeNormal(actor->Velocity()));
		// Steps up only at a nearly vertical wall and while moving roughly level: g is the cosine
		// between gravity and velocity, so this allows about 11 degrees upward to 30 degrees
		// downward.
		if (std::abs(hit.Normal.z) < 0.2f && g > -0.2f && g < 0.5f)
		{
			// The callers take the new velocity from Location minus OldLocation. Raising
			// OldLocation by the climbed height, say 20 units, keeps those 20 units out of the
			// vertical speed.
			const float z0 = actor->Location().z;
			HPPhysics::StepUp(actor, gravityDir, u, delta * (1.0f - hit.Time), hit);
			if (actor->bDeleteMe())
				return;
			// The climb is no speed.
			actor->OldLocation().z += actor->Location().z - z0;
			return;
		}

		HPPhysics::NotifyHitWall(actor, hit.Normal, hit.Actor);
		if (actor->bDeleteMe())
			return;
		// Kept by value because the next move overwrites hit, and the second slide needs both
		// walls.
		const vec3 oldNormal = hit.Normal;
		vec3 slide = (delta - hit.Normal * dot(delta, hit.Normal)) * (1.0f - hit.Time);
		// A slide that would run against the wanted move is dropped.
		if (dot(slide, delta) < 0.0f)
			return;
		auto move = [&]() {
			// A zero slide would leave the old wall in the record and look blocked again.
			hit = TraceHit();
			if (!timeLeft)
			{
				HPPhysics::MoveActor(actor, slide, hit);
				return;
			}
			const float back = HPPhysics::SwimMove(actor, slide, hit);
			*timeLeft = (1.0f - hit.Time) * back * *timeLeft;
		};
		move();
		if (hit.Time >= 1.0f || actor->bDeleteMe())
			return;
		HPPhysics::NotifyHitWall(actor, hit.Normal, hit.Actor);
		if (actor->bDeleteMe())
			return;
		SlideAlongSurface(u, slide, hit.Normal, oldNormal, hit.Time);
		move();
	}
}

// Bisects until a and b are less than a unit apart; 10 units take four halvings. Points in the
// actor's own medium go to b, the others to a, so b ends on the actor's side of the line. The two
// ends must differ in medium: if the whole way has the actor's medium, b runs back to a. The
// actor's zone must be up to date.
void HPPhysics::FindWaterLine(UActor* actor, vec3& a, vec3& b)
{
	const bool actorWet = IsWaterZone(SwimZone(actor));
	// A point that is not finite never comes within a unit.
	if (!SwimFinite(a) || !SwimFinite(b))
		return;
	while ((b - a).Length() >= 1.0f)
	{
		const vec3 m = (a + b) * 0.5f;
		if (IsWetPoint(actor, m) != actorWet)
			a = m;
		else
			b = m;
	}
}

// Returns the share of the move that was handed back, from the water line to where the actor
// surfaced, and 0 when it is still in water.
float HPPhysics::SwimMove(UActor* actor, const vec3& delta, TraceHit& hit)
{
	vec3 start = actor->Location();
	MoveActor(actor, delta, hit);
	if (actor->bDeleteMe())
		return 0.0f;
	if (IsWaterZone(SwimZone(actor)))
		return 0.0f;
	vec3 b = actor->Location();
	FindWaterLine(actor, start, b);
	// An unchanged b means there is nothing to take back, as when the move was shorter than a
	// unit.
	if (b == actor->Location())
		return 0.0f;
	const vec3 back = b - actor->Location();
	const float length = delta.Length();
	MoveActor(actor, back, hit);
	// Written as a negation so that a length that is not a number returns here too.
	if (!(length > 0.0f))
		return 0.0f;
	// A move of 20 that ends 5 units past the line gives 0.25; with a dt of 0.1 the caller has
	// 0.025 seconds left for the next mode.
	return back.Length() / length;
}

void HPPhysics::PhysSwimming(UPawn* pawn, float dt, int iterations)
{
	UZoneInfo* head = pawn->HeadRegion<PointRegion>().Zone;
	// With the head out of the water a fast rise is damped: 200 at a dt of 0.05 becomes 190.
	if (head && !head->bWaterZone() && pawn->Velocity().z > 100.0f)
		pawn->Velocity().z *= 1.0f - dt;
	pawn->OldLocation() = pawn->Location();
	pawn->bJustTeleported() = false;
	UZoneInfo* zone = SwimZone(pawn);
	CalcVelocity(pawn, SafeNormal(pawn->Acceleration()), dt, pawn->WaterSpeed(), zone ? zone->ZoneFluidFriction() : 0.0f, true, false, true);
	// Compared after the moves to tell whether a handler changed the vertical speed.
	const float vzAfterUpdate = pawn->Velocity().z;

	// At a dt of 0.04 the factor is 1 and the whole current is added; shorter steps add less.
	const vec3 push = FeltZoneVelocity(pawn) * (25.0f * dt);
	const vec3 delta = (pawn->Velocity() + push) * dt;
	TraceHit hit;
	float timeLeft = SwimMove(pawn, delta, hit) * dt;
	if (pawn->bDeleteMe())
		return;
	if (hit.Time < 1.0f)
		SwimmingHitWall(pawn, delta, hit, timeLeft);
	if (pawn->bDeleteMe())
		return;

	// The velocity becomes what was really travelled, so blocked moves lose speed. The time test
	// keeps the divisor above zero.
	if (!pawn->bJustTeleported() && dt > timeLeft)
	{
		const float vzNow = pawn->Velocity().z;
		vec3 velocity = (pawn->Location() - pawn->OldLocation()) / (dt - timeLeft);
		// A script that set the vertical speed during the moves keeps it.
		if (vzNow != vzAfterUpdate)
			velocity.z = vzNow;
		if (SwimFinite(velocity))
			pawn->Velocity() = velocity;
	}

	if (!IsWaterZone(SwimZone(pawn)))
	{
		// Only a pawn still swimming is switched to falling; a mode set by a script during the
		// moves stays.
		if (pawn->Physics() == 3)
		{
			SetPhysics(pawn, 2);
			if (pawn->bDeleteMe())
				return;
		}
		vec3& velocity = pawn->Velocity();
		// A slow rise out of the water is replaced by one that grows with the level speed: 200
		// gives 0.4 * 200 + 40 = 120.
		if (velocity.z > 0.0f && velocity.z < 160.0f)
			velocity.z = 0.4f * std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) + 40.0f;
	}

	// The time after the water line goes to the mode the pawn is in now; 0.01 seconds or less is
	// dropped.
	if (timeLeft > 0.01f)
	{
		if (pawn->Physics() == 2)
			Modes().Falling(pawn, timeLeft, iterations + 1);
		else if (pawn->Physics() == 4)
			Modes().Flying(pawn, timeLeft, iterations + 1);
	}
}

// Takes over from another mode whose pass ended in water: timeTick is the length of that pass,
// remaining the time after it. The actor is moved back to the water line and the time for that way
// is added to remaining.
void HPPhysics::StartSwimming(UActor* actor, const vec3* startVelocity, float timeTick, float remaining, int iterations)
{
	// The pass started at OldLocation, which stays where it was.
	vec3 a = actor->OldLocation();
	vec3 b = actor->Location();
	FindWaterLine(actor, a, b);
	float m = 0.0f;
	if (b != actor->Location())
	{
		const float back = (b - actor->Location()).Length();
		const float moved = (actor->Location() - actor->OldLocation()).Length();
		TraceHit hit;
		MoveActor(actor, b - actor->Location(), hit);
		if (actor->bDeleteMe())
			return;
		if (moved > 0.0f)
		{
			// Having moved 20 units in 0.05 seconds, going back 5 returns 0.0125 seconds.
			m = back * timeTick / moved;
			remaining += m;
		}
	}

	if (!actor->bBounce() && !actor->bJustTeleported())
	{
		// A pass that gave all its time back keeps the velocity it had.
		if (timeTick - m > 0.0f)
		{
			// This is the average over the pass. With a start velocity, twice the average minus
			// the start gives the velocity at its end: start -100 and average -150 give -200.
			vec3 velocity = (actor->Location() - actor->OldLocation()) / (timeTick - m);
			if (startVelocity)
				velocity = velocity * 2.0f - *startVelocity;
			if (SwimFinite(velocity))
				actor->Velocity() = velocity;
		}
		// Limits the speed to 4000, whose square is 16000000.
		if (dot(actor->Velocity(), actor->Velocity()) > 16000000.0f)
			actor->Velocity() = SafeNormal(actor->Velocity()) * 4000.0f;
	}

	vec3& velocity = actor->Velocity();
	// A slow fall into the water is turned into a dive that grows with the level speed: 100 gives
	// -80 - 70 = -150.
	if (velocity.z > -160.0f && velocity.z < 0.0f)
		velocity.z = -80.0f - 0.7f * std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);

	if (remaining > 0.01f)
	{
		// An actor that is no pawn gets the water line and velocity but no swimming pass.
		if (auto* pawn = UObject::TryCast<UPawn>(actor))
			Modes().Swimming(pawn, remaining, iterations);
	}
}

void HPPhysics::PhysFlying(UPawn* pawn, float dt, int)
{
	// Zone 0 is outside the world. A player there just stays where it is, any other pawn is
	// destroyed, and neither reaches the move below.
	if (pawn->bCollideWorld() && pawn->Region<PointRegion>().ZoneNumber == 0)
	{
		if (pawn->bIsPlayer())
			return;
		LogMessage(pawn->Name.ToString() + " flew out of the world!");
		pawn->Destroy();
		return;
	}
	UZoneInfo* zone = SwimZone(pawn);
	CalcVelocity(pawn, SafeNormal(pawn->Acceleration()), dt, pawn->AirSpeed(), zone ? zone->ZoneFluidFriction() : 0.0f, true, false, false);
	pawn->OldLocation() = pawn->Location();
	pawn->bJustTeleported() = false;
	// The current is part of the move, so it also enters the velocity computed from the distance
	// below.
	const vec3 delta = (pawn->Velocity() + FeltZoneVelocity(pawn)) * dt;
	TraceHit hit;
	MoveActor(pawn, delta, hit);
	if (pawn->bDeleteMe())
		return;
	if (hit.Time < 1.0f)
		FlyingHitWall(pawn, delta, hit);
	if (pawn->bDeleteMe() || pawn->bJustTeleported() || !(dt > 0.0f))
		return;
	const vec3 velocity = (pawn->Location() - pawn->OldLocation()) / dt;
	if (SwimFinite(velocity))
		pawn->Velocity() = velocity;
}

void HPPhysics::FlyingHitWall(UActor* actor, const vec3& delta, TraceHit& hit)
{
	// Without a time to scale, the slides are plain moves with no water line search.
	SlideAfterWall(actor, delta, hit, nullptr);
}

void HPPhysics::SwimmingHitWall(UActor* actor, const vec3& delta, TraceHit& hit, float& timeLeft)
{
	SlideAfterWall(actor, delta, hit, &timeLeft);
}
