/*
 * Keeps colliding actors in a sparse grid of cells 256 units wide and answers overlap and line
 * queries from it. AddActor lists an actor in each cell its box touches, or in one shared list
 * when there are too many. A query turns its box into a cell range, VisitActors presents each
 * listed actor once, and an exact shape test decides. Line queries add the level's BSP through
 * ModelTracer. An actor that moves has to be added again, because the cells follow the box stored
 * at that time.
 */
#include "level/collisionhash.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"
#include "level/modeltracer.h"
#include "level/pawn.h"

#include "core/coords.h"
#include "core/mat.h"
#include "core/runninggame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Each query takes the next number and stamps it on the actors it meets, so an actor listed in
// several cells is handled once without a set of visited actors.
uint64_t CollisionQueryCounter = 0;

namespace
{
	// A query box must span fewer cells than this on every axis.
	constexpr int64_t QueryCellLimit = 100;
	// Keys repeat every 1024 cells on an axis: an actor's box never needs more.
	constexpr int64_t KeyPeriod = 1024;
	// 2^-23 and 2^-52.
	constexpr double FloatEpsilon = 1.1920928955078125e-7;
	// FloatEpsilon decides the near-zero cases of the cylinder's quadratic, DoubleEpsilon when a
	// ray counts as parallel to a disc and where the cylinder's side ends below its top.
	constexpr double DoubleEpsilon = 2.220446049250313e-16;
	// The shortest line that TraceBlocked tests, and where it starts to look.
	constexpr double ShortestBlockedLine = double(0.01f);

	bool IsFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	bool IsFinite(const dvec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	dvec3 ToDouble(const vec3& v)
	{
		return dvec3(v.x, v.y, v.z);
	}

	vec3 MinCorner(const vec3& a, const vec3& b)
	{
		return vec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
	}

	vec3 MaxCorner(const vec3& a, const vec3& b)
	{
		return vec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
	}

	// Whether the Harry Potter titles' collision shapes apply to the actor.
	bool UsesOrientedShape(bool storyTitle, UActor* actor)
	{
		return storyTitle && actor->UsesBoxOrMeshShape();
	}

	// The brush of an actor placed in the world: a brush point p lies at
	// Location + R (Scale * (p - PrePivot)), R's columns the axes of the
	// actor's Rotation. Movers scale by MainScale, other actors by 1.
	struct BrushPlacement
	{
		// An actor that is no mover keeps the scale of 1 set at the member below.
		explicit BrushPlacement(UActor* actor)
		{
			Axes = Coords::FromRotator(actor->Rotation());
			Location = actor->Location();
			PrePivot = actor->PrePivot();
			if (UMover* mover = UObject::TryCast<UMover>(actor))
				Scale = mover->MainScale<vec3>();
		}

		// A world vector in the brush's frame before scaling (R transposed).
		vec3 ToLocal(const vec3& v) const
		{
			return vec3(dot(Axes.XAxis, v), dot(Axes.YAxis, v), dot(Axes.ZAxis, v));
		}

		dvec3 ToLocal(const dvec3& v) const
		{
			// The traces use this double version, so that a start far from the brush loses less
			// precision.
			return dvec3(dot(ToDouble(Axes.XAxis), v), dot(ToDouble(Axes.YAxis), v), dot(ToDouble(Axes.ZAxis), v));
		}

		// A brush-frame vector turned into the world (R).
		vec3 ToWorld(const vec3& v) const
		{
			return Axes.XAxis * v.x + Axes.YAxis * v.y + Axes.ZAxis * v.z;
		}

		// Translate(Location) x R x Scale(Scale) x Translate(-PrePivot).
		mat4 Matrix() const
		{
			// The last factor acts first on a point. With PrePivot (10,0,0), scale 2, no rotation
			// and Location (100,0,0), the point (15,0,0) becomes 5, then 10, then 110 on x.
			mat4 m = mat4::Translate(Location.x, Location.y, Location.z);
			m = mat4::Multiply(m, Axes.AxesMatrix());
			m = mat4::Multiply(m, mat4::Scale(Scale.x, Scale.y, Scale.z));
			return mat4::Multiply(m, mat4::Translate(-PrePivot.x, -PrePivot.y, -PrePivot.z));
		}

		Coords Axes;
		vec3 Location;
		vec3 PrePivot;
		vec3 Scale = vec3(1.0f, 1.0f, 1.0f);
	};

	// The cells of a listed box per axis: the first, and how many (at most
	// KeyPeriod; 0 when the box is empty on that axis).
	struct ListedCells
	{
		// Add and remove both build their cells here from the same stored box, which is why a
		// removal finds exactly the cells of the insertion. Centre 300 and extent 100 cover 200 to
		// 400, cells 0 and 1.
		ListedCells(const vec3& center, const vec3& extent)
		{
			for (int axis = 0; axis < 3; axis++)
			{
				First[axis] = CollisionHash::CellCoordinate(center[axis] - extent[axis]);
				int64_t last = CollisionHash::CellCoordinate(center[axis] + extent[axis]);
				// More than KeyPeriod cells would only repeat keys already visited. A negative
				// extent can put the last cell before the first, and the outer max turns that into
				// 0.
				Count[axis] = std::max(int64_t(0), std::min(last - First[axis] + 1, KeyPeriod));
			}
		}

		// At most 1024³, or 2^30, so the product cannot overflow.
		uint64_t Total() const { return uint64_t(Count[0]) * uint64_t(Count[1]) * uint64_t(Count[2]); }

		// Calls visit(key) for each cell, z outermost, then y, then x, each
		// ascending.
		template<typename Visit>
		void ForEach(Visit&& visit) const
		{
			// The 64-bit counters keep First + Count from overflowing when the first cell is close
			// to INT32_MAX.
			for (int64_t z = First[2]; z < First[2] + Count[2]; z++)
			{
				for (int64_t y = First[1]; y < First[1] + Count[1]; y++)
				{
					for (int64_t x = First[0]; x < First[0] + Count[0]; x++)
						visit(CollisionHash::CellKey(int32_t(x), int32_t(y), int32_t(z)));
				}
			}
		}

		int64_t First[3];
		int64_t Count[3];
	};

	// Takes every occurrence of the actor out of the list, keeping the order
	// of the others.
	void RemoveFromList(Array<UActor*>& list, UActor* actor)
	{
		// Compacts in place: kept never passes i, so no entry is overwritten before it has been
		// read.
		uint64_t kept = 0;
		for (uint64_t i = 0; i < list.Count; i++)
		{
			if (list[i] != actor)
				list[kept++] = list[i];
		}
		list.Resize(kept);
	}

	bool TestSphereShape(bool storyTitle, const vec3& center, float radius, UActor* actor)
	{
		if (actor->Brush())
			return false;
		if (UsesOrientedShape(storyTitle, actor))
			return actor->OrientedBoxTouchesSphere(ToDouble(center), radius);

		// The actor as a capsule around its vertical core segment.
		double actorRadius = actor->CollisionRadius();
		// The core is what remains of the half height once the round ends are taken off. Radius 20
		// and height 50 give a core from -30 to 30. An actor lower than its radius gets a core of
		// 0 and is tested as a sphere.
		double core = std::max(0.0, double(actor->CollisionHeight()) - actorRadius);
		dvec3 location = ToDouble(actor->Location());
		dvec3 bottom = location - dvec3(0.0, 0.0, core);
		dvec3 top = location + dvec3(0.0, 0.0, core);
		dvec3 segment = top - bottom;
		dvec3 toCenter = ToDouble(center) - bottom;
		double projection = dot(toCenter, segment);
		double segmentLength2 = dot(segment, segment);
		double distance2;
		// A core of length 0 has projection 0 and ends here, so the division in the last branch
		// never sees a zero length.
		if (projection <= 0.0)
		{
			distance2 = dot(toCenter, toCenter);
		}
		else if (projection >= segmentLength2)
		{
			dvec3 fromTop = ToDouble(center) - top;
			distance2 = dot(fromTop, fromTop);
		}
		else
		{
			// Pythagoras: the squared distance to the bottom end less the squared part along the
			// core leaves the squared distance to the core's line.
			distance2 = dot(toCenter, toCenter) - projection * projection / segmentLength2;
		}
		double reach = double(radius) + actorRadius;
		// Touching counts as a hit here, while TestCylinderShape asks for a real overlap.
		return distance2 <= reach * reach;
	}

	bool TestCylinderShape(bool storyTitle, const vec3& center, float height, float radius, UActor* actor)
	{
		if (actor->Brush())
			return false;
		if (UsesOrientedShape(storyTitle, actor))
			return actor->OrientedBoxOverlapsCylinder(ToDouble(center), height, radius);

		const vec3& location = actor->Location();
		double dz = double(center.z) - double(location.z);
		// Heights are half heights, so 40 and 39 overlap only while the centres are less than 79
		// apart vertically. Written as a negation, the test also rejects NaN.
		if (!(std::abs(dz) < double(height) + double(actor->CollisionHeight())))
			return false;
		double dx = double(center.x) - double(location.x);
		double dy = double(center.y) - double(location.y);
		double reach = double(radius) + double(actor->CollisionRadius());
		return reach * reach > dx * dx + dy * dy;
	}
}

// The slot of the key, or the empty slot where it would go. The table is
// never full.
uint64_t CollisionHash::CellMap::SlotOf(uint32_t key) const
{
	// The slot count is a power of two, so the mask wraps the probe: with 64 slots, slot 63 is
	// followed by slot 0. The search ends because FindOrAdd keeps at least half the slots empty.
	uint64_t mask = slots.Count - 1;
	uint64_t i = HomeOf(key);
	while (slots[i].Key != key && slots[i].Key != EmptyKey)
		i = (i + 1) & mask;
	return i;
}

const Array<UActor*>* CollisionHash::CellMap::Find(uint32_t key) const
{
	// A map that has not grown yet has no slots at all, and SlotOf would read past the array.
	if (count == 0)
		return nullptr;
	const Slot& slot = slots[SlotOf(key)];
	return slot.Key == key ? &slot.Actors : nullptr;
}

Array<UActor*>* CollisionHash::CellMap::Find(uint32_t key)
{
	return const_cast<Array<UActor*>*>(static_cast<const CellMap*>(this)->Find(key));
}

// The returned reference holds until the next Grow or Erase, since both move lists between slots.
// With 64 slots the 32nd key still fits, and adding a 33rd doubles the table first.
Array<UActor*>& CollisionHash::CellMap::FindOrAdd(uint32_t key)
{
	// At most half full.
	if ((count + 1) * 2 > slots.Count)
		Grow();
	Slot& slot = slots[SlotOf(key)];
	if (slot.Key != key)
	{
		slot.Key = key;
		count++;
	}
	return slot.Actors;
}

void CollisionHash::CellMap::Grow()
{
	Array<Slot> old(std::move(slots));
	slots = Array<Slot>();
	slots.Resize(old.Count ? old.Count * 2 : 64);
	// 64 slots give a shift of 58 and 128 give 57, so 64 - shift is the base-2 logarithm of the
	// count. It has to be set before the loop looks up new slots.
	shift = 64 - std::countr_zero(slots.Count);
	for (Slot& slot : old)
	{
		if (slot.Key != EmptyKey)
		{
			Slot& moved = slots[SlotOf(slot.Key)];
			moved.Key = slot.Key;
			moved.Actors = std::move(slot.Actors);
		}
	}
}

// Closes the gap instead of leaving a marker, because SlotOf stops at the first empty slot and
// would miss keys stored behind it.
void CollisionHash::CellMap::Erase(uint32_t key)
{
	if (count == 0)
		return;
	uint64_t mask = slots.Count - 1;
	uint64_t hole = SlotOf(key);
	if (slots[hole].Key != key)
		return;
	count--;
	// Later slots of the run move back into the hole unless their own home
	// lies cyclically after the hole.
	for (uint64_t next = (hole + 1) & mask; slots[next].Key != EmptyKey; next = (next + 1) & mask)
	{
		uint64_t home = HomeOf(slots[next].Key);
		// Compares how far the entry sits from its home with how far it sits from the hole. With
		// the hole at 5, an entry at 6 whose home is 5 gives 1 >= 1 and moves. One whose home is 6
		// gives 0 >= 1 and stays, since a search for it would start behind the hole.
		if (((next - home) & mask) >= ((next - hole) & mask))
		{
			slots[hole].Key = slots[next].Key;
			slots[hole].Actors = std::move(slots[next].Actors);
			hole = next;
		}
	}
	slots[hole].Key = EmptyKey;
	// Replaces the list, so that the freed slot starts empty when FindOrAdd uses it for another
	// key.
	slots[hole].Actors = Array<UActor*>();
}

// TraceWorld and the world part of TraceHits find nothing while Model or WorldActor is null; the
// actor queries do not need them.
void CollisionHash::Init(UActor* worldActor, ULevel* level, UModel* model)
{
	WorldActor = worldActor;
	Level = level;
	Model = model;
}

int32_t CollisionHash::CellCoordinate(float c)
{
	// The factor is 1/256. Rounding down keeps cells equally wide on both sides of zero: 300 lies
	// in cell 1, 10 in cell 0 and -10 in cell -1.
	float cell = std::floor(c * 0.00390625f);
	// The negation sends NaN here too. Both limits are tested because casting a float outside the
	// int32 range is undefined.
	if (!(cell >= -2147483648.0f))
		return INT32_MIN;
	if (cell >= 2147483648.0f)
		return INT32_MAX;
	return int32_t(cell);
}

// Picks the box by kind: a mover with a brush uses the brush's placed box, the story titles use
// the actor's shape box, and the rest use the collision cylinder. A mover without a brush falls
// through to the later cases.
void CollisionHash::GetHashedBox(UActor* actor, vec3& center, vec3& extent)
{
	Box box;
	bool boxed = false;
	if (UObject::TryCast<UMover>(actor))
	{
		if (UModel* brush = UObject::TryCast<UModel>(actor->Brush()))
		{
			box = brush->PrimitiveBox.TransformBy(BrushPlacement(actor).Matrix());
			boxed = true;
		}
	}
	if (!boxed && RunningGame().IsHP1OrHP2())
	{
		box = actor->GetShapeCollisionBox();
		boxed = true;
	}
	if (boxed)
	{
		center = box.Min * 0.5f + box.Max * 0.5f;
		// The margin of 0.1 is added to half the size, so these boxes are a little larger than the
		// shape on every side.
		extent = box.Max * 0.5f - box.Min * 0.5f + vec3(0.1f, 0.1f, 0.1f);
	}
	else
	{
		center = actor->Location();
		extent = vec3(actor->CollisionRadius(), actor->CollisionRadius(), actor->CollisionHeight());
	}
}

// Can be called again for an actor already listed, which moves it to its new cells. If the new box
// is not finite, the old entry is still taken out and the actor stays unlisted.
void CollisionHash::AddActor(UActor* actor)
{
	if (!actor->bCollideActors())
		return;
	vec3 center;
	vec3 extent;
	GetHashedBox(actor, center, extent);
	if (actor->InCollisionHash)
		RemoveActor(actor);
	if (!IsFinite(center) || !IsFinite(extent))
		return;

	actor->InCollisionHash = true;
	// The box is remembered because by the time of the removal the actor may have moved or changed
	// size.
	actor->HashedCenter = center;
	actor->HashedExtent = extent;
	ListedCells cells(center, extent);
	// Very large actors go to one list that each visit scans, which spares adding them to a great
	// many cells. RemoveActor repeats this test and has to use the same limit.
	if (cells.Total() > OversizedCellCount)
		Oversized.Add(actor);
	else
		cells.ForEach([&](uint32_t key) { Cells.FindOrAdd(key).Add(actor); });
}

void CollisionHash::RemoveActor(UActor* actor)
{
	if (!actor->InCollisionHash)
		return;
	ListedCells cells(actor->HashedCenter, actor->HashedExtent);
	if (cells.Total() > OversizedCellCount)
	{
		RemoveFromList(Oversized, actor);
	}
	else
	{
		cells.ForEach([&](uint32_t key) {
			Array<UActor*>* list = Cells.Find(key);
			if (!list)
				return;
			RemoveFromList(*list, actor);
			// Dropping empty cells keeps the table to those in use. The list pointer must not be
			// used after Erase, which may have moved another list into that slot.
			if (list->IsEmpty())
				Cells.Erase(key);
		});
	}
	actor->InCollisionHash = false;
}

// Fails for a box that is not finite or is too wide, and the callers then look at no actors at
// all. On one axis cells 0 to 98 make 99 and pass, while 0 to 99 make 100 and fail.
bool CollisionHash::QueryCellRange(const vec3& boxMin, const vec3& boxMax, ivec3& lo, ivec3& hi)
{
	if (!IsFinite(boxMin) || !IsFinite(boxMax))
		return false;
	for (int axis = 0; axis < 3; axis++)
	{
		lo[axis] = CellCoordinate(boxMin[axis]);
		hi[axis] = CellCoordinate(boxMax[axis]);
		// Subtracted in 64 bits, as the two cells can lie at opposite ends of the int32 range.
		if (int64_t(hi[axis]) - int64_t(lo[axis]) + 1 >= QueryCellLimit)
			return false;
	}
	return true;
}

// Oversized actors come first, then the cells in ascending order, until visit returns false. The
// callback must not add or remove actors, since that changes the lists being walked. It must not
// start another query either, as that would replace the marks and let an actor come up twice.
template<typename Visit>
void CollisionHash::VisitActors(const ivec3& lo, const ivec3& hi, Visit&& visit)
{
	uint64_t query = CollisionQueryCounter++;
	for (uint64_t i = 0; i < Oversized.Count; i++)
	{
		UActor* actor = Oversized[i];
		if (actor->CollisionQueryMark == query)
			continue;
		actor->CollisionQueryMark = query;
		if (!visit(actor))
			return;
	}
	for (int64_t z = lo.z; z <= hi.z; z++)
	{
		for (int64_t y = lo.y; y <= hi.y; y++)
		{
			for (int64_t x = lo.x; x <= hi.x; x++)
			{
				// Keys repeat every 1024 cells, so a cell can also list actors from far away. The
				// shape test in the callback has to sort them out.
				const Array<UActor*>* cell = Cells.Find(CellKey(int32_t(x), int32_t(y), int32_t(z)));
				if (!cell)
					continue;
				const Array<UActor*>& list = *cell;
				for (uint64_t i = 0; i < list.Count; i++)
				{
					UActor* actor = list[i];
					if (actor->CollisionQueryMark == query)
						continue;
					actor->CollisionQueryMark = query;
					if (!visit(actor))
						return;
				}
			}
		}
	}
}

bool CollisionHash::TestSphere(const vec3& center, float radius, UActor* actor)
{
	return TestSphereShape(RunningGame().IsHP1OrHP2(), center, radius, actor);
}

bool CollisionHash::TestCylinder(const vec3& center, float height, float radius, UActor* actor)
{
	return TestCylinderShape(RunningGame().IsHP1OrHP2(), center, height, radius, actor);
}

Array<UActor*> CollisionHash::RadiusActors(const vec3& center, float radius)
{
	Array<UActor*> result;
	vec3 reach(radius, radius, radius);
	ivec3 lo, hi;
	if (!QueryCellRange(center - reach, center + reach, lo, hi))
		return result;
	// Asked once per query and passed on, so that the test does not ask for the running game again
	// for each actor.
	bool storyTitle = RunningGame().IsHP1OrHP2();
	VisitActors(lo, hi, [&](UActor* actor) {
		if (TestSphereShape(storyTitle, center, radius, actor))
			result.Add(actor);
		return true;
	});
	return result;
}

Array<UActor*> CollisionHash::CylinderActors(const vec3& center, float height, float radius)
{
	Array<UActor*> result;
	vec3 reach(radius, radius, height);
	ivec3 lo, hi;
	if (!QueryCellRange(center - reach, center + reach, lo, hi))
		return result;
	bool storyTitle = RunningGame().IsHP1OrHP2();
	VisitActors(lo, hi, [&](UActor* actor) {
		if (TestCylinderShape(storyTitle, center, height, radius, actor))
			result.Add(actor);
		return true;
	});
	return result;
}

// Applies no shape test: the result is what is listed in the touched cells plus the oversized
// actors. A box from 10 to 20 on each axis also returns an actor at 200, as both lie in cell 0.
Array<UActor*> CollisionHash::ActorsInBox(const vec3& boxMin, const vec3& boxMax)
{
	Array<UActor*> result;
	ivec3 lo, hi;
	if (!QueryCellRange(boxMin, boxMax, lo, hi))
		return result;
	VisitActors(lo, hi, [&](UActor* actor) {
		result.Add(actor);
		return true;
	});
	return result;
}

// The actor itself is not filtered out, so a caller has to expect it among the hits.
TraceHitList CollisionHash::ActorsAtOwnCylinder(UActor* actor)
{
	return EncroachingActorsAt(actor->Location(), actor->CollisionHeight(), actor->CollisionRadius(), true, false, false);
}

// Returns the tracer's hits as they are, without the one-unit setback and the conversion to
// fractions that TraceHits applies.
TraceHitList CollisionHash::TraceWorld(const vec3& start, float tmin, const vec3& direction, float tmax, bool visibility)
{
	if (!Model || !WorldActor)
		return TraceHitList();
	return ModelTracer::LineTrace(WorldActor, Model, ToDouble(start), tmin, ToDouble(direction), tmax, visibility);
}

CollisionHit CollisionHash::TraceFirstHit(const vec3& start, const vec3& end, UActor* tracer, const vec3& extent, const TraceFilter& filter)
{
	bool traceActors = filter.Pawns || filter.Movers || filter.Others || filter.ZoneInfos || filter.OthersOnlyTargets;
	// TraceActor treats movers as world geometry, so filter.Movers takes effect only together with
	// filter.World. Of the extent, x serves both horizontal axes and y is not read.
	TraceHitList hits = TraceHits(start, end, extent.z, extent.x, traceActors, filter.World, false);
	for (const CollisionHit& hit : hits)
	{
		UActor* actor = hit.Actor;
		if (!actor)
			continue;
		// Actors that own the tracer are passed over, so a shot is not stopped by the one who
		// fired it.
		if (actor == WorldActor || (tracer && UActor::IsOwnedBy(tracer, actor)))
		{
			if (actor == WorldActor && filter.World)
				return hit;
			continue;
		}
		bool accepted;
		// Every actor of a script class below Pawn, Mover or ZoneInfo is made
		// as that native class.
		if (UObject::TryCast<UPawn>(actor))
			accepted = filter.Pawns;
		else if (UObject::TryCast<UMover>(actor))
			accepted = filter.Movers;
		else if (UObject::TryCast<UZoneInfo>(actor))
			accepted = filter.ZoneInfos;
		else
			accepted = filter.Others && (!filter.OthersOnlyTargets || actor->bProjTarget() || (actor->bBlockActors() && actor->bBlockPlayers()));
		// TraceHits returns hits sorted by time, so the first accepted one is the nearest.
		if (accepted)
			return hit;
	}
	return CollisionHit();
}

bool CollisionHash::ActorsOverlap(UActor* a, UActor* b)
{
	bool storyTitle = RunningGame().IsHP1OrHP2();
	// Only the second party can be tested with its oriented shape. If just a has one, the roles
	// are swapped and b's cylinder becomes the probe.
	if (UsesOrientedShape(storyTitle, a) && !UsesOrientedShape(storyTitle, b))
		return TestCylinderShape(storyTitle, b->Location(), b->CollisionHeight(), b->CollisionRadius(), a);
	return TestCylinderShape(storyTitle, a->Location(), a->CollisionHeight(), a->CollisionRadius(), b);
}

// Without a brush this is a plain cylinder query, and the actor itself can be in its result. With
// a brush, the actor and others that have brushes are left out.
Array<UActor*> CollisionHash::EncroachedActors(UActor* actor)
{
	if (!actor->Brush())
		return CylinderActors(actor->Location(), actor->CollisionHeight(), actor->CollisionRadius());

	Array<UActor*> result;
	UModel* brush = UObject::TryCast<UModel>(actor->Brush());
	const vec3& location = actor->Location();
	vec3 reach(actor->CollisionRadius(), actor->CollisionRadius(), actor->CollisionHeight());
	ivec3 lo, hi;
	if (!brush || !QueryCellRange(location - reach, location + reach, lo, hi))
		return result;

	BrushPlacement placement(actor);
	const vec3& scale = placement.Scale;
	VisitActors(lo, hi, [&](UActor* other) {
		if (other == actor || other->Brush())
			return true;
		// The other actor's box carried into the brush's frame. A mirroring
		// scale turns the box, not its size.
		vec3 point = placement.PrePivot + placement.ToLocal(other->Location() - location) / scale;
		// The extents stay along the brush's axes and are not turned with it. A radius of 20 under
		// a scale of -2 becomes 10.
		vec3 extent(std::abs(other->CollisionRadius() / scale.x), std::abs(other->CollisionRadius() / scale.y), std::abs(other->CollisionHeight() / scale.z));
		// A scale of zero on an axis gives infinity or NaN, and the actor is then skipped.
		if (!IsFinite(point) || !IsFinite(extent))
			return true;
		if (!ModelTracer::PointCheck(actor, brush, point, extent, false).IsEmpty())
			result.Add(other);
		return true;
	});
	return result;
}

TraceHitList CollisionHash::EncroachingActorsAt(const vec3& point, float height, float radius, bool testActors, bool testWorld, bool visibility)
{
	TraceHitList found;
	if (!testActors && !testWorld)
		return found;

	if (testActors && !visibility)
	{
		vec3 reach(radius, radius, height);
		ivec3 lo, hi;
		// If the box is too large for a cell query, the actors are left out but the world is still
		// tested below.
		if (QueryCellRange(point - reach, point + reach, lo, hi))
		{
			bool storyTitle = RunningGame().IsHP1OrHP2();
			VisitActors(lo, hi, [&](UActor* actor) {
				if (TestCylinderShape(storyTitle, point, height, radius, actor))
				{
					CollisionHit hit;
					hit.Time = 0.0f;
					hit.Actor = actor;
					found.Add(hit);
				}
				return true;
			});
		}
	}

	if (testWorld && (radius != 0.0f || height != 0.0f) && Model && WorldActor)
		found.Append(ModelTracer::PointCheck(WorldActor, Model, point, vec3(radius, radius, height), visibility));

	// One entry per actor, in the order of the actors' addresses.
	found.StableSort([](const CollisionHit& a, const CollisionHit& b) { return uintptr_t(a.Actor) < uintptr_t(b.Actor); });
	// After the sort, hits of one actor are neighbours, so comparing with the last kept entry is
	// enough. The sort is stable, so the hit found first is the one that stays.
	TraceHitList result;
	for (const CollisionHit& hit : found)
	{
		if (!result.IsEmpty() && result[result.Count() - 1].Actor == hit.Actor)
			continue;
		result.Add(hit);
	}
	return result;
}

void CollisionHash::TraceActor(UActor* actor, const dvec3& start, double tmin, const dvec3& direction, double tmax, float extentZ, float extentXY, bool testActors, bool testWorld, bool visibility, TraceHitList& list)
{
	if (UMover* mover = UObject::TryCast<UMover>(actor))
	{
		// A mover is world geometry: its brush, traced in the brush's frame.
		// The direction is not normalised there, so t keeps its meaning.
		if (!testWorld)
			return;
		UModel* brush = UObject::TryCast<UModel>(mover->Brush());
		if (!brush)
			return;
		BrushPlacement placement(mover);
		dvec3 scale = ToDouble(placement.Scale);
		// The inverse of BrushPlacement::Matrix: take off the location, turn back, divide by the
		// scale, add the pivot.
		dvec3 localStart = ToDouble(placement.PrePivot) + placement.ToLocal(start - ToDouble(placement.Location)) / scale;
		// With a scale of 2 the local direction is half as long, so t = 100 is 50 units in the
		// brush and still 100 in the world.
		dvec3 localDirection = placement.ToLocal(direction) / scale;
		TraceHitList hits;
		if (extentXY == 0.0f && extentZ == 0.0f)
		{
			if (!IsFinite(localStart) || !IsFinite(localDirection))
				return;
			hits = ModelTracer::LineTrace(mover, brush, localStart, tmin, localDirection, tmax, visibility);
		}
		else
		{
			dvec3 extent(extentXY / std::abs(scale.x), extentXY / std::abs(scale.y), extentZ / std::abs(scale.z));
			if (!IsFinite(localStart) || !IsFinite(localDirection) || !IsFinite(extent))
				return;
			hits = ModelTracer::BoxTrace(mover, brush, localStart, tmin, localDirection, tmax, extent, visibility);
		}
		for (CollisionHit hit : hits)
		{
			// Normals are divided by the scale, not multiplied, or they would no longer stand at
			// right angles to a stretched face. A scale of (2,1,1) turns the direction (1,1,0)
			// into (0.5,1,0), which is then normalised.
			vec3 normal = placement.ToWorld(hit.Normal / placement.Scale);
			float length = normal.Length();
			hit.Normal = length > float(FloatEpsilon) ? normal / length : vec3();
			list.Add(hit);
		}
		return;
	}

	// Other actors only in actor traces, never in sight tests.
	if (!testActors || visibility)
		return;
	// Comes before the brush test, so an actor with an oriented shape is swept even if it has a
	// brush.
	if (UsesOrientedShape(RunningGame().IsHP1OrHP2(), actor))
	{
		vec3 normal;
		double t = actor->SweepBoxAgainstOrientedBox(start, tmin, direction, tmax, extentZ, extentXY, normal);
		if (t < tmax)
		{
			CollisionHit hit;
			hit.Time = float(t);
			hit.Normal = normal;
			hit.Actor = actor;
			list.Add(hit);
		}
		return;
	}
	if (actor->Brush())
		return;

	// The collision cylinder, grown by the extent when the trace is a box.
	double radius = actor->CollisionRadius();
	double height = actor->CollisionHeight();
	// Growing the cylinder by the moving box lets a single ray stand in for the sweep. If either
	// extent is zero, the cylinder keeps its own size.
	if (extentXY > 0.0f && extentZ > 0.0f)
	{
		radius += extentXY;
		height += extentZ;
	}
	dvec3 center = ToDouble(actor->Location());
	double t = RayHitsCylinder(start, direction, tmax, center, height, radius);
	if (!(t < tmax))
		return;

	// A cap when the horizontal room left at the hit is at least the vertical
	// room (so the rim itself counts as cap), or on the axis; else the side.
	dvec3 p = start + direction * t;
	double hx = p.x - center.x;
	double hy = p.y - center.y;
	double horizontal = std::sqrt(hx * hx + hy * hy);
	double dz = p.z - center.z;
	CollisionHit hit;
	hit.Time = float(t);
	// With radius 20 and height 50, a hit at height 50 and 12 from the axis gives 8 >= 0, a cap. A
	// hit at height 10 and 20 from the axis gives 0 >= 40, the side. The limit of 1e-6 also keeps
	// the division below away from zero.
	if (radius - horizontal >= height - std::abs(dz) || horizontal < 1e-6)
		hit.Normal = vec3(0.0f, 0.0f, dz >= 0.0 ? 1.0f : -1.0f);
	else
		hit.Normal = vec3(float(hx / horizontal), float(hy / horizontal), 0.0f);
	hit.Actor = actor;
	list.Add(hit);
}

TraceHitList CollisionHash::TraceHits(const vec3& start, const vec3& end, float extentZ, float extentXY, bool testActors, bool testWorld, bool visibility)
{
	TraceHitList hits;
	if (start == end || (!testActors && !testWorld))
		return hits;
	dvec3 delta = ToDouble(end) - ToDouble(start);
	double length = std::sqrt(dot(delta, delta));
	if (!(length > 0.0) || !std::isfinite(length))
		return hits;
	dvec3 origin = ToDouble(start);
	dvec3 direction = delta / length;
	// The direction has unit length, so times are distances. The extra unit lets a surface just
	// past the end count as well, matching the setback below.
	double tmax = length + 1.0;

	vec3 grow(extentXY, extentXY, extentZ);
	ivec3 lo, hi;
	// A line spanning 100 cells or more on an axis meets no actors or movers here, though the
	// level itself is still traced.
	if (QueryCellRange(MinCorner(start, end) - grow, MaxCorner(start, end) + grow, lo, hi))
	{
		VisitActors(lo, hi, [&](UActor* actor) {
			TraceActor(actor, origin, 0.0, direction, tmax, extentZ, extentXY, testActors, testWorld, visibility, hits);
			return true;
		});
	}

	if (testWorld && Model && WorldActor)
	{
		if (extentXY == 0.0f && extentZ == 0.0f)
			hits.Append(ModelTracer::LineTrace(WorldActor, Model, origin, 0.0, direction, tmax, visibility));
		else
			hits.Append(ModelTracer::BoxTrace(WorldActor, Model, origin, 0.0, direction, tmax, dvec3(extentXY, extentXY, extentZ), visibility));
	}

	// Has to come before the loop below, which keeps the first hit of each actor and relies on
	// that being the nearest.
	hits.SortByTime();

	// Each actor (the world actor too) keeps its nearest hit. The marks of a
	// fresh query number tell which actors are kept already.
	uint64_t kept = CollisionQueryCounter++;
	TraceHitList result;
	for (CollisionHit hit : hits)
	{
		if (hit.Actor)
		{
			if (hit.Actor->CollisionQueryMark == kept)
				continue;
			hit.Actor->CollisionQueryMark = kept;
		}
		// One unit short of the contact, as a fraction of the way.
		float distance = std::max(0.0f, hit.Time - 1.0f);
		// On a line of 100 units a contact at 41 becomes 0.4, and one at 100.5 becomes 0.995. A
		// contact within the first unit becomes 0.
		hit.Time = float(double(distance) / length);
		result.Add(hit);
	}
	return result;
}

// Answers yes or no and stops at the first blocker, so it needs no sorting and is cheaper than
// TraceHits.
bool CollisionHash::TraceBlocked(const vec3& start, const vec3& end, UActor* ignored, bool testActors, bool testWorld, bool visibility)
{
	if (start == end || (!testActors && !testWorld))
		return false;
	dvec3 delta = ToDouble(end) - ToDouble(start);
	double length = std::sqrt(dot(delta, delta));
	if (!(length > ShortestBlockedLine) || !std::isfinite(length))
		return false;
	dvec3 origin = ToDouble(start);
	dvec3 direction = delta / length;

	bool blocked = false;
	ivec3 lo, hi;
	if (QueryCellRange(MinCorner(start, end), MaxCorner(start, end), lo, hi))
	{
		TraceHitList scratch;
		VisitActors(lo, hi, [&](UActor* actor) {
			// Movers need bBlockActors as well, though TraceActor treats them as world geometry.
			if (actor == ignored || !actor->bBlockActors())
				return true;
			scratch.Clear();
			TraceActor(actor, origin, ShortestBlockedLine, direction, length + 1.0, 0.0f, 0.0f, testActors, testWorld, visibility, scratch);
			blocked = !scratch.IsEmpty();
			return !blocked;
		});
	}
	if (blocked)
		return true;
	if (testWorld && Model)
		return ModelTracer::LineBlocked(WorldActor, Model, origin, ShortestBlockedLine, direction, length + 1.0, visibility);
	return false;
}

// Meets the disc's plane first and then compares the distance from its centre with the radius. t
// is written only on a hit, so the callers read it only after true.
bool RayHitsDisc(const dvec3& start, const dvec3& direction, const dvec3& center, const dvec3& normal, double radius, double& t)
{
	double denominator = dot(direction, normal);
	if (denominator >= -DoubleEpsilon && denominator <= DoubleEpsilon)
		return false;
	double hit = dot(normal, center - start) / denominator;
	if (hit < 0.0)
		return false;
	dvec3 offset = start + direction * hit - center;
	if (dot(offset, offset) > radius * radius)
		return false;
	t = hit;
	return true;
}

// Expects a direction of unit length, and height is half the cylinder's height. A hit farther away
// than noHit is returned as it is, which is why the caller compares the result with its own limit.
double RayHitsCylinder(const dvec3& start, const dvec3& direction, double noHit, const dvec3& center, double height, double radius)
{
	dvec3 bottom = center - dvec3(0.0, 0.0, height);
	dvec3 top = center + dvec3(0.0, 0.0, height);
	dvec3 axis = top - bottom;
	double axisLength = std::sqrt(dot(axis, axis));
	// A cylinder without height has no side and no inside.
	if (!(axisLength > 0.0))
		return noHit;
	dvec3 up = axis / axisLength;

	// The nearer of the two caps that the ray hits, or noHit.
	auto caps = [&]() {
		double best = noHit;
		bool found = false;
		double t;
		if (RayHitsDisc(start, direction, bottom, -up, radius, t))
		{
			best = t;
			found = true;
		}
		if (RayHitsDisc(start, direction, top, up, radius, t) && (!found || t < best))
		{
			best = t;
			found = true;
		}
		return std::make_pair(found, best);
	};

	double along = dot(direction, up);
	// The squared sine of the angle between ray and axis, near 0 for a ray along the axis.
	double a = 1.0 - along * along;
	dvec3 rel = start - bottom;
	double heightAbove = dot(up, rel);
	// The squared distance of the start from the axis, less the squared radius: 30 away from a
	// radius of 20 gives 500. It is negative inside the endless cylinder.
	double g = dot(rel, rel) - heightAbove * heightAbove - radius * radius;

	if (std::abs(a) <= FloatEpsilon)
	{
		// Parallel to the axis: only the caps can be hit.
		if (g > FloatEpsilon)
			return noHit;
		auto [found, t] = caps();
		return found ? t : noHit;
	}

	double b = 2.0 * (dot(direction, rel) - heightAbove * along);
	double disc = b * b - 4.0 * a * g;
	double roots[2];
	int rootCount;
	if (disc > FloatEpsilon)
	{
		double s = std::sqrt(disc);
		// The sign is chosen so that two amounts of the same sign add up, which avoids losing
		// digits. From x = -30 along +x at radius 20, b is -60, disc 1600 and q 100. The roots are
		// 2 * 500 / 100 = 10 and 100 / 2 = 50, entry and exit.
		double q = b < FloatEpsilon ? s - b : -b - s;
		roots[0] = 2.0 * g / q;
		roots[1] = q / (2.0 * a);
		if (roots[1] < roots[0])
			std::swap(roots[0], roots[1]);
		rootCount = 2;
	}
	else if (disc > -FloatEpsilon)
	{
		// The ray just touches the side, so both roots fall together.
		roots[0] = -b / (2.0 * a);
		rootCount = 1;
	}
	else
	{
		return noHit;
	}

	// Roots on the side between the caps.
	double valid[2];
	int validCount = 0;
	for (int i = 0; i < rootCount; i++)
	{
		double t = roots[i];
		if (!(t >= 0.0))
			continue;
		dvec3 p = start + direction * t;
		// The distance below the top. Roots level with the top are left to the cap, while those
		// level with the bottom still count as side.
		double below = dot(up, top - p);
		if (below >= DoubleEpsilon && below <= axisLength)
			valid[validCount++] = t;
	}

	// Both crossings lie on the side and the roots are sorted, so the first is the entry.
	if (validCount == 2)
		return valid[0];
	if (validCount == 1)
	{
		// The other crossing goes through a cap, which may come before the side or after it, so
		// the nearer of the two is returned.
		auto [found, capT] = caps();
		if (!found)
			return noHit;
		return valid[0] > capT ? capT : valid[0];
	}
	// No side root: a ray from beyond a cap's plane can still enter through
	// that cap.
	if (heightAbove <= 0.0)
	{
		double t;
		return RayHitsDisc(start, direction, bottom, -up, radius, t) ? t : noHit;
	}
	if (heightAbove >= axisLength)
	{
		double t;
		return RayHitsDisc(start, direction, top, up, radius, t) ? t : noHit;
	}
	// The start lies between the planes of the caps. A slanted ray that begins inside and leaves
	// through a cap also ends here, without a hit.
	return noHit;
}
