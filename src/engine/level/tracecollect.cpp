/*
 * Gathers what a swept or resting box meets among the level's geometry and the actors of the
 * collision hash, and picks the first or nearest of it. A trace runs from the shape checks through
 * CollectActorHits and CollectTraceHits, which sorts by time, to TraceFirstBlockingHit, which
 * filters by flags; overlap queries take a parallel path to FindNearestOverlap. The line and
 * overlap checks return true when nothing is met, and false once they have filled the hit record.
 * Rotated cylinders are tested by turning the query into the actor's frame and the record back
 * into the world.
 */
#include "level/tracecollect.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/model.h"
#include "level/pawn.h"

#include "core/coords.h"

#include <algorithm>
#include <cmath>

namespace
{
	// A collection keeps at most this many hits.
	constexpr uint64_t MaxTraceHits = 64;

	vec3 MinCorner(const vec3& a, const vec3& b)
	{
		return vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
	}

	vec3 MaxCorner(const vec3& a, const vec3& b)
	{
		return vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
	}

	// A record with every field zero and Item -1.
	TraceHit ZeroRecord()
	{
		TraceHit hit;
		hit.Time = 0.0f;
		return hit;
	}

	// R x v: a vector of the shape's frame turned into the world.
	vec3 FrameToWorld(const Coords& frame, const vec3& v)
	{
		return frame.XAxis * v.x + frame.YAxis * v.y + frame.ZAxis * v.z;
	}

	// Turns the point about the frame's origin and adds that origin back, so the result can still
	// be compared with the actor's unturned Location, which the cylinder checks read.
	vec3 PointToFrame(const Coords& frame, const vec3& p)
	{
		vec3 d = p - frame.Origin;
		return frame.Origin + vec3(dot(frame.XAxis, d), dot(frame.YAxis, d), dot(frame.ZAxis, d));
	}

	// Encloses the turned box in one aligned with the frame's axes, so the query may grow: under a
	// 45 degree yaw an extent of (10, 10, 20) becomes about (14.1, 14.1, 20).
	vec3 ExtentToFrame(const Coords& frame, const vec3& e)
	{
		auto reach = [&](const vec3& axis) { return std::abs(axis.x) * e.x + std::abs(axis.y) * e.y + std::abs(axis.z) * e.z; };
		return vec3(reach(frame.XAxis), reach(frame.YAxis), reach(frame.ZAxis));
	}

	// Undoes PointToFrame for the location; the normal is a direction, so it is turned without the
	// origin. Time stays valid because a rotation keeps proportions along the segment.
	void RecordToWorld(const Coords& frame, TraceHit& hit)
	{
		hit.Location = frame.Origin + FrameToWorld(frame, hit.Location - frame.Origin);
		hit.Normal = FrameToWorld(frame, hit.Normal);
	}

	// In place and stable: an insertion sort, since a trace collects a few
	// hits (at most MaxTraceHits past the level's) and the library's stable
	// sort takes a buffer from the heap for every call.
	void SortByTime(Array<TraceHit>& hits)
	{
		TraceHit* first = hits.begin();
		const uint64_t count = hits.Count;
		for (uint64_t i = 1; i < count; i++)
		{
			// The strict comparison leaves equal times in the order they were added, so the
			// level's hit, added first, stays ahead of an actor met at the same time.
			if (!(first[i].Time < first[i - 1].Time))
				continue;
			TraceHit moved = first[i];
			uint64_t j = i;
			for (; j > 0 && moved.Time < first[j - 1].Time; j--)
				first[j] = first[j - 1];
			first[j] = moved;
		}
	}
}

// A zero vector comes back as zero instead of being divided by its length, as when a query point
// lies exactly on the actor's Location.
vec3 NormalOrZero(const vec3& v)
{
	float length = v.Length();
	if (length == 0.0f)
		return vec3();
	return v / length;
}

bool IsHashedCollider(UActor* actor)
{
	return actor && !actor->bDeleteMe() && actor->bCollideActors() && actor->InCollisionHash;
}

// Shrinks the moving box to a point by growing the cylinder with the extent. The caps give the
// first bounds for the entry and exit times tin and tout, the side's circle then narrows them, and
// a hit remains only while tin is below tout.
bool CylinderLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent)
{
	const vec3& location = actor->Location();
	float radius = actor->CollisionRadius();
	float height = actor->CollisionHeight();
	// CollisionWidth raises the centre above Location here; it does not widen the cylinder.
	vec3 center(location.x, location.y, location.z + actor->CollisionWidth());
	vec3 reach(radius + extent.x, radius + extent.y, height + extent.z);
	for (int axis = 0; axis < 3; axis++)
	{
		float hi = center[axis] + reach[axis];
		float lo = center[axis] - reach[axis];
		// Both ends on or beyond the same face is a miss, so a move that slides exactly along a
		// face is not blocked.
		if ((start[axis] >= hi && end[axis] >= hi) || (start[axis] <= lo && end[axis] <= lo))
			return true;
	}

	float top = center.z + reach.z;
	float bottom = center.z - reach.z;
	float tin = 0.0f;
	float tout = 1.0f;
	vec3 normal = hit.Normal;
	if (start.z < top && end.z > top)
		tout = (top - start.z) / (end.z - start.z);
	// Coming from above, the cap sets the entry: with top at 50, a trace from z 100 to z 0 gets
	// tin 0.5 and an upward normal.
	if (start.z >= top && end.z < top)
	{
		tin = (top - start.z) / (end.z - start.z);
		normal = vec3(0.0f, 0.0f, 1.0f);
	}
	if (start.z > bottom && end.z < bottom)
		tout = (bottom - start.z) / (end.z - start.z);
	if (start.z <= bottom && end.z > bottom)
	{
		tin = (bottom - start.z) / (end.z - start.z);
		normal = vec3(0.0f, 0.0f, -1.0f);
	}

	// Squares of similar size are subtracted below, where float would lose the digits that decide
	// a near miss. Only extent.x widens the radius, so the box counts as round.
	double f = double(radius) + double(extent.x);
	double hx = double(start.x) - double(location.x);
	double hy = double(start.y) - double(location.y);
	double mx = double(end.x) - double(start.x);
	double my = double(end.y) - double(start.y);
	double inside = hx * hx + hy * hy - f * f;
	double along = mx * hx + my * hy;
	// The value is squared distance minus squared radius, so a start just outside the side also
	// counts as touching: with f at 20 and a start 20.02 from the axis it is about 0.8.
	if (inside < 1.0 && bottom < start.z && start.z < top)
	{
		// Only motion toward the axis blocks, so something already overlapping can still move out.
		if (!(along < -0.1))
			return true;
		hit.Time = 0.0f;
		hit.Location = start;
		hit.Normal = NormalOrZero(vec3(float(hx), float(hy), 0.0f));
		hit.Actor = actor;
		hit.Model = nullptr;
		return false;
	}

	// The line crosses the circle where motion2 * t * t + 2 * along * t + inside is zero. From 50
	// before the axis to 50 past it with f at 20, inside is 2100, along -5000 and motion2 10000,
	// which gives entry 0.3 and exit 0.7. A negative discriminant means the line passes beside the
	// circle.
	double motion2 = mx * mx + my * my;
	double discriminant = (2.0 * along) * (2.0 * along) - 4.0 * inside * motion2;
	if (discriminant < 0.0)
		return true;
	if (motion2 >= 9.9999991e-9)
	{
		double s = std::sqrt(discriminant);
		double exit = (s - 2.0 * along) * 0.5 / motion2;
		double entry = -(2.0 * along + s) * 0.5 / motion2;
		tout = float(std::min(double(tout), exit));
		// The later of the cap and side entries is where the trace really gets in, so the side
		// replaces the cap's normal only when it is reached no earlier.
		if (entry >= double(tin))
		{
			tin = float(entry);
			double px = hx + mx * double(tin);
			double py = hy + my * double(tin);
			double length2 = px * px + py * py;
			normal = length2 >= 1e-8 ? vec3(float(px / std::sqrt(length2)), float(py / std::sqrt(length2)), 0.0f) : vec3();
		}
		if (!(tout > tin))
			return true;
	}
	else if (!(inside < 0.0))
	{
		// Motion straight up or down never crosses the side, so it can meet a cap only from within
		// the circle.
		return true;
	}

	// Stops short of the surface by a thousandth of the segment: on a trace 1000 long, tin 0.5
	// becomes 0.499, one unit before contact. Location is computed from this reduced time so that
	// the two agree.
	float time = tin - 0.001f;
	hit.Time = time > 0.0f ? std::min(time, 1.0f) : 0.0f;
	hit.Location = start + (end - start) * hit.Time;
	hit.Normal = normal;
	hit.Actor = actor;
	hit.Model = nullptr;
	return false;
}

// Both comparisons are strict, so mere touching is no overlap. Time is left as it was passed in,
// and the normal points from the actor's Location, not from the raised centre.
bool CylinderOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent)
{
	const vec3& location = actor->Location();
	float dz = location.z + actor->CollisionWidth() - point.z;
	float height = actor->CollisionHeight() + extent.z;
	if (!(std::abs(dz) < height))
		return true;
	float dx = point.x - location.x;
	float dy = point.y - location.y;
	float reach = actor->CollisionRadius() + extent.x;
	if (!(dx * dx + dy * dy < reach * reach))
		return true;
	hit.Actor = actor;
	hit.Normal = NormalOrZero(point - location);
	// The query point: it lies within the actor's reach.
	hit.Location = point;
	return false;
}

bool RotatedCylinderLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent)
{
	Coords frame = UActor::GetShapeFrame(actor);
	if (CylinderLineCheck(hit, actor, PointToFrame(frame, end), PointToFrame(frame, start), ExtentToFrame(frame, extent)))
		return true;
	RecordToWorld(frame, hit);
	return false;
}

bool RotatedCylinderOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent)
{
	Coords frame = UActor::GetShapeFrame(actor);
	if (CylinderOverlapCheck(hit, actor, PointToFrame(frame, point), ExtentToFrame(frame, extent)))
		return true;
	RecordToWorld(frame, hit);
	return false;
}

// The origin has to be the actor's Location, since the rotated checks turn the query about it.
Coords UActor::GetShapeFrame(UActor* actor)
{
	Coords axes = Coords::FromRotator(actor->Rotation());
	return Coords(actor->Location(), axes.XAxis, axes.YAxis, axes.ZAxis);
}

// Picks the test by the actor's shape kind; a kind not listed is treated as an upright cylinder.
bool UActor::ShapeLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent)
{
	switch (actor->GetCollisionShapeKind())
	{
	case ShapeCylinder:
		return CylinderLineCheck(hit, actor, end, start, extent);
	case ShapeOrientedCylinder:
		return RotatedCylinderLineCheck(hit, actor, end, start, extent);
	case ShapeBox:
	case ShapeMesh:
		return actor->LineCheckOrientedBox(hit, end, start, extent);
	case ShapeBrush:
		return BrushLineCheck(hit, actor, end, start, extent);
	default:
		return CylinderLineCheck(hit, actor, end, start, extent);
	}
}

bool UActor::ShapeOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent)
{
	switch (actor->GetCollisionShapeKind())
	{
	case ShapeCylinder:
		return CylinderOverlapCheck(hit, actor, point, extent);
	case ShapeOrientedCylinder:
		return RotatedCylinderOverlapCheck(hit, actor, point, extent);
	case ShapeBox:
	case ShapeMesh:
		return actor->PointCheckOrientedBox(hit, point, extent);
	case ShapeBrush:
		return ModelCollider::CheckPoint(hit, ModelCollider(actor), point, extent);
	default:
		return CylinderOverlapCheck(hit, actor, point, extent);
	}
}

Array<TraceHit> CollectActorHits(CollisionHash& hash, const vec3& end, const vec3& start, const vec3& extent)
{
	Array<TraceHit> hits;
	// The box spans the whole sweep, so it also returns actors that the line itself misses; the
	// shape check below decides.
	Array<UActor*> actors = hash.ActorsInBox(MinCorner(start, end) - extent, MaxCorner(start, end) + extent);
	for (UActor* actor : actors)
	{
		if (!IsHashedCollider(actor))
			continue;
		TraceHit hit = ZeroRecord();
		if (!UActor::ShapeLineCheck(hit, actor, end, start, extent))
			hits.Add(hit);
	}
	return hits;
}

Array<TraceHit> CollectActorOverlaps(CollisionHash& hash, const vec3& point, const vec3& extent)
{
	Array<TraceHit> hits;
	Array<UActor*> actors = hash.ActorsInBox(point - extent, point + extent);
	for (UActor* actor : actors)
	{
		if (!IsHashedCollider(actor))
			continue;
		TraceHit hit;
		if (!UActor::ShapeOverlapCheck(hit, actor, point, extent))
			hits.Add(hit);
	}
	return hits;
}

// Merges the level's hit with the actors' in order of time. A null worldActor leaves the level
// out; with a worldActor but without traceActors, movers are still gathered while other actors are
// skipped.
Array<TraceHit> CollectTraceHits(CollisionHash& hash, const vec3& end, const vec3& start, const vec3& extent, bool traceActors, UActor* worldActor)
{
	Array<TraceHit> out;
	float clip = 1.0f;
	bool flush = false;
	vec3 actorEnd = end;
	bool levelHit = false;
	TraceHit level;
	if (worldActor && hash.Model)
	{
		if (!ModelCollider::Trace(level, ModelCollider(hash.Model), end, start, extent))
		{
			levelHit = true;
			level.Actor = worldActor;
			out.Add(level);
			float d = (level.Location - start).Length();
			float t = level.Time;
			// Actors are searched up to 5 units past the wall, so that one lying flush with it is
			// still found: a level hit 100 units away at time 0.5 gives a clip of about 0.525.
			clip = std::min(1.0f, (d + 5.0f) * t / (d + 0.0001f));
			actorEnd = start + (end - start) * clip;
			// When the trace starts almost against the wall, only movers are kept from the actors.
			flush = t < 0.01f && d < 30.0f;
		}
	}

	if (traceActors || worldActor)
	{
		Array<TraceHit> actors = CollectActorHits(hash, actorEnd, start, extent);
		vec3 way = actorEnd - start;
		float wayLength = way.Length();
		for (TraceHit& hit : actors)
		{
			if (out.Count >= MaxTraceHits)
				break;
			bool mover = UObject::TryCast<UMover>(hit.Actor) != nullptr;
			if (!(traceActors || mover) || (flush && !mover))
				continue;
			if (levelHit && mover && hit.Normal == level.Normal && (hit.Location - level.Location).LengthSquared() < 4.0f && wayLength > 0.0f)
			{
				// A mover flush with the wall it meets is met first.
				hit.Location = hit.Location - way / wayLength * 2.0f;
				// Measured along the shortened way like the other actors' times, so the scaling
				// below suits it too.
				hit.Time = (hit.Location - start).Length() / wayLength;
			}
			// Turns a fraction of the shortened way into one of the full segment, comparable with
			// the level's time: 0.8 with a clip of 0.525 becomes 0.42.
			hit.Time *= clip;
			out.Add(hit);
		}
	}
	SortByTime(out);
	return out;
}

// Takes the earliest hit whose kind the flags ask for; the hits arrive sorted, so the first
// accepted one is enough.
bool TraceFirstBlockingHit(CollisionHash& hash, TraceHit& out, UActor* tracer, const vec3& end, const vec3& start, uint32_t flags, const vec3& extent)
{
	bool traceActors = (flags & 0x17) != 0;
	UActor* worldActor = (flags & TraceFlags::LevelGeometry) ? hash.WorldActor : nullptr;
	Array<TraceHit> hits = CollectTraceHits(hash, end, start, extent, traceActors, worldActor);
	for (const TraceHit& hit : hits)
	{
		UActor* actor = hit.Actor;
		if (!actor)
			continue;
		// An actor that owns the tracer does not stop it.
		if (tracer && UActor::IsOwnedBy(tracer, actor))
			continue;
		// The first kind that matches decides alone: a mover is refused without
		// TraceFlags::Movers, even if the tracer would be blocked by it.
		bool accepted;
		// The level geometry's hits carry the world actor.
		if (actor == hash.WorldActor || UObject::TryCast<ULevelInfo>(actor))
			accepted = (flags & TraceFlags::LevelGeometry) != 0;
		else if (UObject::TryCast<UMover>(actor))
			accepted = (flags & TraceFlags::Movers) != 0;
		else if (UObject::TryCast<UZoneInfo>(actor))
			accepted = (flags & TraceFlags::ZoneInfos) != 0;
		else if (tracer && tracer->ShouldBlock(actor))
			accepted = (flags & TraceFlags::BlockingActors) != 0;
		else
			accepted = (flags & TraceFlags::OtherActors) != 0;
		if (accepted)
		{
			out = hit;
			return false;
		}
	}
	// On a miss only Actor and Time are written; the other fields keep the caller's values.
	out.Actor = nullptr;
	out.Time = 1.0f;
	return true;
}

// The level's hit goes in first, which matters to FindNearestOverlap when distances are equal.
Array<TraceHit> CollectOverlaps(CollisionHash& hash, const vec3& point, const vec3& extent, UActor* worldActor, bool checkActors)
{
	Array<TraceHit> out;
	if (worldActor && hash.Model)
	{
		TraceHit hit;
		if (!ModelCollider::CheckPoint(hit, ModelCollider(hash.Model), point, extent))
		{
			hit.Actor = worldActor;
			out.Add(hit);
		}
	}
	if (checkActors)
	{
		for (const TraceHit& hit : CollectActorOverlaps(hash, point, extent))
			out.Add(hit);
	}
	return out;
}

bool FindNearestOverlap(CollisionHash& hash, TraceHit& out, const vec3& point, const vec3& extent, UActor* worldActor, bool checkActors)
{
	Array<TraceHit> overlaps = CollectOverlaps(hash, point, extent, worldActor, checkActors);
	if (overlaps.IsEmpty())
		return true;
	// Nearness is measured to the recorded Location. An upright cylinder records the query point
	// itself, so its distance is 0, and on a tie the earlier entry stays.
	uint64_t nearest = 0;
	float best = (overlaps[0].Location - point).LengthSquared();
	for (uint64_t i = 1; i < overlaps.Count; i++)
	{
		float distance = (overlaps[i].Location - point).LengthSquared();
		if (distance < best)
		{
			best = distance;
			nearest = i;
		}
	}
	out = overlaps[nearest];
	return false;
}

// Tests the actor's own shape, as if it stood at the given place, against the candidates' sizes.
Array<TraceHit> UActor::ActorsOverlappingPlacement(CollisionHash& hash, UActor* actor, const vec3& location, const Rotator& rotation)
{
	// The actor stands at the place only while the query runs.
	struct Placement
	{
		Placement(UActor* actor, const vec3& location, const Rotator& rotation)
			: Actor(actor), OldLocation(actor->Location()), OldRotation(actor->Rotation())
		{
			actor->Location() = location;
			actor->Rotation() = rotation;
		}
		// Restoring in the destructor puts the actor back on each return path, after the shape
		// checks that read its position have run.
		~Placement()
		{
			Actor->Location() = OldLocation;
			Actor->Rotation() = OldRotation;
		}
		UActor* Actor;
		vec3 OldLocation;
		Rotator OldRotation;
	} placement(actor, location, rotation);

	Array<TraceHit> out;
	Box box = actor->GetShapeCollisionBox();
	Array<UActor*> candidates = hash.ActorsInBox(box.Min, box.Max);
	for (UActor* candidate : candidates)
	{
		if (!IsHashedCollider(candidate) || candidate == actor)
			continue;
		// Brush actors that have a Brush and are not static are left out of the result.
		if (candidate->Brush() && UObject::TryCast<UBrush>(candidate) && !candidate->bStatic())
			continue;
		TraceHit hit;
		// The roles are reversed here: the candidate becomes the query box, built from its radius
		// and height, and the placed actor is the shape tested.
		vec3 extent(candidate->CollisionRadius(), candidate->CollisionRadius(), candidate->CollisionHeight());
		if (!ShapeOverlapCheck(hit, actor, candidate->Location(), extent))
		{
			// The cylinder checks record the actor whose shape was tested, which is the placed
			// one, so the candidate is written in its stead.
			hit.Actor = candidate;
			hit.Model = nullptr;
			out.Add(hit);
		}
	}
	return out;
}
