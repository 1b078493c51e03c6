// The second movement core: an actor moved and turned in one step, its
// collision box swept through the level's collision hash, its riders carried
// and turned along, a movable brush pushing what stands in its way, and the
// blocking rule it shares with the flag-driven traces.
#include "level/moverotation.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/tracecollect.h"

#include "core/coords.h"
#include "core/logger.h"
#include "core/numbertext.h"
#include "core/runninggame.h"

#include <cmath>
#include <cstring>

namespace
{
	int RefusedMoves = 0;

	// Takes the actor off MovingActors when the move ends, also by an error.
	class MovingActorEntry
	{
	public:
		explicit MovingActorEntry(UActor* actor) { MovingActors().Add(actor); }
		~MovingActorEntry()
		{
			Array<UActor*>& moving = MovingActors();
			if (!moving.IsEmpty())
				moving.Pop();
		}
		MovingActorEntry(const MovingActorEntry&) = delete;
		MovingActorEntry& operator=(const MovingActorEntry&) = delete;
	};

	// Keeps the rider step from moving an actor whose own move is still under way further out, so
	// actors based on each other cannot recurse without end.
	bool IsMoving(UActor* actor)
	{
		for (UActor* moving : MovingActors())
		{
			if (moving == actor)
				return true;
		}
		return false;
	}

	// Whether a component is infinite or NaN (its exponent bits all ones).
	bool IsFiniteVector(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	Array<ExpressionValue> ObjectArgument(UObject* object)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(object));
		return args;
	}

	UActor* LevelInfoOf(UActor* actor)
	{
		return UObject::TryCast<UActor>(actor->Level());
	}

	// A hit record with nothing hit.
	void ResetHit(TraceHit& hit)
	{
		hit = TraceHit();
		hit.Time = 1.0f;
		hit.Item = -1;
	}

	// The world turned by the angle (radians) about the vertical axis.
	vec3 TurnAboutZ(const vec3& v, double angle)
	{
		double c = std::cos(angle);
		double s = std::sin(angle);
		return vec3(float(v.x * c - v.y * s), float(v.x * s + v.y * c), v.z);
	}

	bool Contains(const Array<TraceHit>& hits, UActor* actor)
	{
		for (const TraceHit& hit : hits)
		{
			if (hit.Actor == actor)
				return true;
		}
		return false;
	}

	int32_t WrappingAdd(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) + uint32_t(b));
	}

	int32_t WrappingSub(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) - uint32_t(b));
	}
}

Array<UActor*>& MovingActors()
{
	static Array<UActor*> moving;
	return moving;
}

int RefusedMoveCount()
{
	return RefusedMoves;
}

bool IsNearlyZero(const vec3& v)
{
	return std::abs(v.x) < 1e-4f && std::abs(v.y) < 1e-4f && std::abs(v.z) < 1e-4f;
}

bool IsGameIdGame()
{
	return RunningGame().IsHP2();
}

void RaiseBump(UActor* actor, UActor* other)
{
	CallEvent(actor, EventName::Bump, ObjectArgument(other));
}

bool SameRotation(const Rotator& a, const Rotator& b)
{
	// 65536 units are a full turn, so a Yaw of -16384 equals one of 49152.
	auto low = [](int32_t c) { return uint32_t(c) & 0xFFFFu; };
	return low(a.Pitch) == low(b.Pitch) && low(a.Yaw) == low(b.Yaw) && low(a.Roll) == low(b.Roll);
}

bool UActor::IsPlayerControlled()
{
	auto* player = TryCast<UPlayerPawn>(this);
	return player && player->Player();
}

bool UActor::ShouldBlock(UActor* other)
{
	if (!other)
		return false;
	if (other == Level())
		return bCollideWorld();
	// Against a brush one side's word is enough: the brush's block flag and the other actor's
	// bCollideWorld decide, and the mutual rule below is not reached.
	if (other->Brush())
		return bCollideWorld() && (IsPlayerControlled() ? other->bBlockPlayers() : other->bBlockActors());
	if (Brush())
		return other->bCollideWorld() && (other->IsPlayerControlled() ? bBlockPlayers() : bBlockActors());
	// Each must block the other; toward a projectile as toward a player.
	auto blocks = [](UActor* x, UActor* y) {
		// The kind of y picks the flag of x. A player meeting a plain actor needs that actor's
		// bBlockPlayers and its own bBlockActors.
		bool playerLike = y->IsPlayerControlled() || TryCast<UProjectile>(y);
		return playerLike ? bool(x->bBlockPlayers()) : bool(x->bBlockActors());
	};
	return blocks(other, this) && blocks(this, other);
}

bool UActor::IsMovableBrush()
{
	return Brush() && TryCast<UBrush>(this) && !bStatic();
}

bool UActor::CylindersOverlap(UActor* other)
{
	if ((Brush() && TryCast<UBrush>(this)) || (other->Brush() && TryCast<UBrush>(other)))
		return false;
	if (other == Level())
		return false;
	// The comparison is strict, so cylinders that just meet are apart: radii 17 and 20 at a
	// horizontal distance of 37 do not overlap.
	float radius = CollisionRadius() + other->CollisionRadius();
	float height = CollisionHeight() + other->CollisionHeight();
	vec3 d = Location() - other->Location();
	return radius * radius > d.x * d.x + d.y * d.y && height * height > d.z * d.z;
}

void UActor::LogNonFiniteMove(const vec3& vector)
{
	if (RefusedMoves >= 20)
		return;
	RefusedMoves++;
	std::string text = "Refused moving " + Name.ToString() + " by or to a non-finite vector (";
	AppendFixedText(text, vector.x);
	text += ",";
	AppendFixedText(text, vector.y);
	text += ",";
	AppendFixedText(text, vector.z);
	text += ")";
	LogMessage(text);
}

// Turns the other actor's offset from this one by the change in roll, pitch and yaw, in that
// order, and returns ten times the displacement. With only a yaw change of 16384 and the other
// actor 10 units along x, the offset goes from (10, 0, 0) to (0, 10, 0), giving (-100, 100, 0).
vec3 UActor::RotationPushOffset(UActor* other, const Rotator& newRotation)
{
	const Rotator& r = Rotation();
	const Rotator& n = newRotation;
	const double k = 2.0 * 3.14159265358979323846 / 65536.0;
	vec3 d = other->Location() - Location();
	double dx = d.x;
	double dy = d.y;
	double dz = d.z;
	double a1 = double(int64_t(r.Roll) - int64_t(n.Roll)) * k;
	double y1 = dy * std::cos(a1) - dz * std::sin(a1);
	double z1 = dz * std::cos(a1) + dy * std::sin(a1);
	double a2 = double(int64_t(n.Pitch) - int64_t(r.Pitch)) * k;
	double x2 = dx * std::cos(a2) - z1 * std::sin(a2);
	double z2 = z1 * std::cos(a2) + dx * std::sin(a2);
	double a3 = double(int64_t(n.Yaw) - int64_t(r.Yaw)) * k;
	double x3 = x2 * std::cos(a3) - y1 * std::sin(a3);
	double y3 = y1 * std::cos(a3) + x2 * std::sin(a3);
	return (Location() + vec3(float(x3), float(y3), float(z2)) - other->Location()) * 10.0f;
}

// Collects the hits, picks the first blocker, shortens the move, carries the riders, asks
// EncroachCheck and only then writes the new location and rotation, followed by the events. The
// early returns for an immovable actor and for a negligible move leave hit as the caller passed
// it. False means that the move was refused or stopped at time 0.
bool UActor::MoveWithRotation(const vec3& delta, const Rotator& rotation, TraceHit& hit, bool quiet, bool ignorePawns, bool ignoreBases, bool unclipped)
{
	if (bStatic() || !bMovable())
		return false;
	if (!IsFiniteVector(delta))
	{
		LogNonFiniteMove(delta);
		ResetHit(hit);
		return false;
	}
	const bool nearlyZero = IsNearlyZero(delta);
	if (nearlyZero)
	{
		if (SameRotation(Rotation(), rotation))
			return true;
		// With no riders to carry and no brush to push others, a turn in place needs no sweep.
		if (StandingCount() == 0 && !IsMovableBrush())
		{
			Rotation() = rotation;
			return true;
		}
	}

	MovingActorEntry entry(this);
	ResetHit(hit);
	const bool movableBrush = IsMovableBrush();
	const float length = nearlyZero ? 0.0f : delta.Length();
	const vec3 direction = nearlyZero ? delta : delta / length;
	const float lookahead = movableBrush ? 0.0f : 2.0f;
	// The sweep looks 2 units past the goal, so a surface just beyond it already shortens the
	// move; a movable brush keeps no such gap.
	const vec3 swept = delta + direction * lookahead;
	CollisionHash* hash = GetCollisionHash();
	UActor* levelInfo = LevelInfoOf(this);

	// The hits along the way.
	Array<TraceHit> hits;
	const bool zeroDelta = delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f;
	if (hash && (bCollideActors() || bCollideWorld()) && !zeroDelta)
	{
		Box box = GetShapeCollisionBox();
		vec3 center = (box.Min + box.Max) * 0.5f;
		vec3 extent = (box.Max - box.Min) * 0.5f;
		if (movableBrush)
			extent = extent - vec3(0.51f);
		auto* mover = TryCast<UMover>(this);
		// Such a mover meets nothing on its way, but EncroachCheck below can still refuse its new
		// place.
		bool collectsNone = IsGameIdGame() && mover && mover->MoverEncroachType() >= 4;
		if (!collectsNone)
			hits = CollectTraceHits(*hash, center + swept, center, extent, bCollideActors(), bCollideWorld() ? hash->WorldActor : nullptr);
	}

	// The first hit that blocks.
	bool testedBlocking = false;
	if (bBlockActors() || bBlockPlayers() || bCollideWorld())
	{
		// The first accepted hit wins, which relies on the hits being ordered by Time.
		for (const TraceHit& candidate : hits)
		{
			UActor* other = candidate.Actor;
			if (!other)
				continue;
			if (ignorePawns && !other->bStatic() && (TryCast<UPawn>(other) || TryCast<UDecoration>(other)))
				continue;
			if (ignoreBases && IsBasedOn(other))
				continue;
			if (other->IsBasedOn(this))
				continue;
			testedBlocking = true;
			if (!ShouldBlock(other))
				continue;
			if (movableBrush && !other->IsMovableBrush() && other != levelInfo && !other->bStatic())
			{
				// Only what the brush itself would meet on the way.
				TraceHit check;
				// Motion is relative: the brush moving by swept equals the other actor moving by
				// -swept against the brush at rest. A true result from ShapeLineCheck means a free
				// way, and the hit found with the brush's bounding box is dropped.
				vec3 otherExtent(other->CollisionRadius(), other->CollisionRadius(), other->CollisionHeight());
				if (ShapeLineCheck(check, this, other->Location(), other->Location() - swept, otherExtent))
					continue;
			}
			hit = candidate;
			break;
		}
	}

	// Pulled back by the lookahead.
	vec3 moved = delta;
	if (hit.Time < 1.0f && !unclipped)
	{
		// Turns the fraction of the swept way into one of delta, less the lookahead. With length 8
		// and a hit at 0.5 the contact lies 5 units off, so time is (10 * 0.5 - 2) / 8 = 0.375, or
		// 3 units.
		float time = ((lookahead + length) * hit.Time - lookahead) / length;
		// The contact is nearer than the lookahead, so the move ends before riders or hash are
		// touched.
		if (time < 0.0f)
		{
			hit.Time = 0.0f;
			return false;
		}
		// A turn in place (no length to divide by) moves nowhere.
		if (!std::isfinite(time))
			time = 0.0f;
		hit.Time = time;
		moved = delta * time;
	}

	// The riders go first, in the order of the level's actors.
	if (StandingCount() != 0 && !quiet)
	{
		// Listed before any of them moves, because their moves raise events that can change the
		// actor list or the bases.
		Array<UActor*> riders;
		if (ULevel* level = GetLevel())
		{
			for (UActor* actor : level->Actors)
			{
				if (actor && actor->Base() == this && !IsMoving(actor))
					riders.Add(actor);
			}
		}
		const int32_t yawChange = WrappingSub(rotation.Yaw, Rotation().Yaw);
		const bool turned = !SameRotation(Rotation(), rotation);
		for (UActor* rider : riders)
		{
			if (rider->bDeleteMe())
				continue;
			vec3 offset;
			if (turned)
			{
				// The rider goes round this actor's location in the sense of
				// the turn, by the yaw change on a grid of four units.
				vec3 rel = Location() - rider->Location();
				// The 16-bit wrap makes a turn of -4 units 65532, the same angle. For a quarter
				// turn with the rider 10 units along x, rel is (-10, 0, 0), its turned form (0,
				// -10, 0), and the offset (-10, 10, 0) brings the rider to 10 units along y.
				uint16_t turn = uint16_t(uint32_t(rotation.Yaw & ~3) - uint32_t(Rotation().Yaw & ~3));
				double angle = double(turn) * (2.0 * 3.14159265358979323846 / 65536.0);
				offset = rel - TurnAboutZ(rel, angle);
			}
			const Rotator& own = rider->Rotation();
			TraceHit riderHit;
			// ignoreBases is set because this actor still stands at its old place and could block
			// its own rider.
			rider->MoveWithRotation(moved + offset, Rotator(own.Pitch, WrappingAdd(own.Yaw, yawChange), own.Roll), riderHit, false, false, true, false);
			if (UPawn* pawn = TryCast<UPawn>(rider))
				pawn->ViewRotation().Yaw = WrappingAdd(pawn->ViewRotation().Yaw, yawChange);
		}
	}

	// From here until AddActor the actor is out of the hash, so each exit in between has to add it
	// again.
	if (hash && bCollideActors())
		hash->RemoveActor(this);
	if (!quiet && !unclipped && !TryCast<UPawn>(this))
	{
		bool refused;
		try
		{
			refused = EncroachCheck(Location() + moved, rotation, false);
		}
		catch (...)
		{
			// An error leaves the actor where it was, in the hash.
			if (hash && bCollideActors())
				hash->AddActor(this);
			throw;
		}
		if (refused)
		{
			if (hash && bCollideActors())
				hash->AddActor(this);
			return false;
		}
	}
	Location() = Location() + moved;
	Rotation() = rotation;
	if (hash && bCollideActors())
		hash->AddActor(this);

	if (!quiet)
	{
		UActor* bumped = hit.Actor;
		if (bumped && bumped != levelInfo && !IsBasedOn(bumped))
		{
			RaiseBump(bumped, this);
			// The first event may have deleted either actor.
			if (!bumped->bDeleteMe() && !bDeleteMe())
				RaiseBump(this, bumped);
		}

		if (testedBlocking || !bBlockActors() || !bBlockPlayers())
		{
			for (const TraceHit& touched : hits)
			{
				// Hits at or past the stop do not count as touched; as the list is ordered, the
				// rest can be skipped.
				if (!(touched.Time < hit.Time))
					break;
				if (bDeleteMe())
					break;
				UActor* other = touched.Actor;
				if (!other || other->bDeleteMe() || other == levelInfo || other->IsBasedOn(this))
					continue;
				if (ignoreBases && IsBasedOn(other))
					continue;
				if (!ShouldBlock(other))
					BeginTouch(other);
			}
		}

		for (uint64_t i = 0; i < TouchSlotCount() && !bDeleteMe(); i++)
		{
			auto* touching = TryCast<UActor>(TouchSlot(i));
			if (touching && !CylindersOverlap(touching))
				EndTouch(touching);
		}
	}

	UpdateZone(quiet, false);
	return hit.Time > 0.0f;
}

// Returns true when the placement is refused. It runs while this actor is still at its old
// location: a movable brush first pushes others aside, then EncroachingOn may veto, and only when
// nobody vetoed does the last loop send EncroachedBy.
bool UActor::EncroachCheck(const vec3& location, const Rotator& rotation, bool touchNotify)
{
	const bool movableBrush = IsMovableBrush();
	if (!bCollideActors() && !bBlockActors() && !bBlockPlayers() && !movableBrush)
		return false;
	CollisionHash* hash = GetCollisionHash();
	if (!hash)
		return false;
	UActor* levelInfo = LevelInfoOf(this);

	Array<TraceHit> overlapped = ActorsOverlappingPlacement(*hash, this, location, rotation);
	for (const TraceHit& overlap : overlapped)
	{
		UActor* other = overlap.Actor;
		if (!other || other == this || other == levelInfo || other->bDeleteMe() || !ShouldBlock(other))
			continue;
		if (movableBrush && !other->IsMovableBrush())
		{
			vec3 push = location - Location();
			if (IsGameIdGame())
				push = push + RotationPushOffset(other, rotation);
			const vec3 stood = other->Location();
			other->MoveAndSlide(push);
			if (!Contains(ActorsOverlappingPlacement(*hash, this, location, rotation), other))
				continue;
			// Still in the way: back to where it stood (by the way it really
			// went, not the whole push, which would carry an actor that could
			// not move out of its place the other way).
			vec3 saved = Location();
			// Only for the way back does the brush stand at its new place; both exits restore the
			// old one, since MoveWithRotation still adds its move to Location().
			Location() = location;
			try
			{
				other->MoveAndSlide(stood - other->Location());
			}
			catch (...)
			{
				Location() = saved;
				throw;
			}
			Location() = saved;
		}
		// A true answer ends the check at once, so the remaining actors are neither pushed nor
		// asked.
		if (CallEvent(this, EventName::EncroachingOn, ObjectArgument(other)).ToBool())
			return true;
	}

	if (touchNotify)
	{
		for (uint64_t i = 0; i < TouchSlotCount(); i++)
		{
			auto* touching = TryCast<UActor>(TouchSlot(i));
			if (touching && !CylindersOverlap(touching))
				EndTouch(touching);
		}
	}

	// Walks the list taken before the pushes, so a blocking actor that was pushed clear still gets
	// EncroachedBy.
	for (const TraceHit& overlap : overlapped)
	{
		UActor* other = overlap.Actor;
		if (bDeleteMe())
			break;
		if (!other || other == this || other == levelInfo || other->bDeleteMe())
			continue;
		if (ShouldBlock(other))
			CallEvent(other, EventName::EncroachedBy, ObjectArgument(this));
		else if (touchNotify)
			BeginTouch(other);
	}
	return false;
}
