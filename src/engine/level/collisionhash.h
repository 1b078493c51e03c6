#pragma once

#include "core/array.h"
#include "core/vec.h"
#include "level/collisionhit.h"

#include <cstdint>

class UActor;
class ULevel;
class UModel;

// The number the next collision-hash query takes. Every query that meets
// actors takes the current value and increments it; an actor whose
// CollisionQueryMark already holds the query's number has been met by it.
// One counter for every level, 64 bits wide so that it never comes back to
// a number an actor still carries.
extern uint64_t CollisionQueryCounter;

// Which hits CollisionHash::TraceFirstHit accepts: pawns, movers (only when
// World is set too: movers are traced with the level geometry), other
// actors, the level geometry, zone actors, and with OthersOnlyTargets only
// those other actors that are projectile targets (bProjTarget) or block both
// actors and players.
struct TraceFilter
{
	bool Pawns = false;
	bool Movers = false;
	bool Others = false;
	bool World = false;
	bool ZoneInfos = false;
	bool OthersOnlyTargets = false;
};

// A level's spatial hash of the actors that collide with actors
// (bCollideActors): cubic cells of 256 units, each actor listed in every cell
// that its collision box touches. The queries visit only the cells of their
// own box and test every actor they meet against its real shape, each actor
// once per query.
//
// Cell (cx, cy, cz) holds the world coordinates from 256 c up to just below
// 256 (c + 1) on each axis; its key keeps the low ten bits of each cell
// coordinate, so cells 1024 apart share a key and a list. That costs time,
// never answers: every listed actor is tested against its real shape.
//
// Queries are not reentrant: a query never starts another while it walks
// cells. Game thread only.
class CollisionHash
{
public:
	// The cells: a map from cell key to the cell's actors, open addressing
	// with linear probing over a power-of-two table at most half full, a key's
	// first slot the top bits of its product with 2^64 divided by the golden
	// ratio. A cell exists exactly while its list is not empty.
	class CellMap
	{
	public:
		// The cell's actors; null when the cell has none.
		Array<UActor*>* Find(uint32_t key);
		const Array<UActor*>* Find(uint32_t key) const;
		// The cell's actors, the cell made when missing.
		Array<UActor*>& FindOrAdd(uint32_t key);
		// Takes the cell out, with its list.
		void Erase(uint32_t key);

		uint64_t Size() const { return count; }
		bool IsEmpty() const { return count == 0; }

		// Calls visit(key, actors) for every cell, in no particular order.
		template<typename Visit>
		void ForEach(Visit&& visit) const
		{
			for (const Slot& slot : slots)
			{
				if (slot.Key != EmptyKey)
					visit(slot.Key, slot.Actors);
			}
		}

	private:
		// Cell keys use 30 bits, so no key is all ones.
		static constexpr uint32_t EmptyKey = 0xFFFFFFFFu;

		struct Slot
		{
			uint32_t Key = EmptyKey;
			Array<UActor*> Actors;
		};

		uint64_t HomeOf(uint32_t key) const { return (uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift; }
		uint64_t SlotOf(uint32_t key) const;
		void Grow();

		Array<Slot> slots;
		uint64_t count = 0;
		// 64 less the number of bits of a slot index.
		int shift = 64;
	};

	// The level's LevelInfo: the actor of every hit on level geometry.
	UActor* WorldActor = nullptr;
	// The owning level, and the BSP model of its geometry (null: no level
	// geometry is tested).
	ULevel* Level = nullptr;
	UModel* Model = nullptr;
	// The actors of each cell in the order they were added.
	CellMap Cells;
	// Actors whose boxes would cover more than OversizedCellCount cells, in
	// the order they were added: they count as listed in every cell, and
	// every query that visits cells meets them before the cells' own actors.
	Array<UActor*> Oversized;
	static constexpr uint64_t OversizedCellCount = uint64_t(1) << 18;

	// Stores the world actor, the level and the level's model.
	void Init(UActor* worldActor, ULevel* level, UModel* model);

	// Lists the actor in every cell of its collision box, unless it does not
	// collide with actors (bCollideActors clear) or its box is not finite.
	// The box and InCollisionHash are kept on the actor for RemoveActor. An
	// actor listed already is taken out first. At most 1024 cells are listed
	// per axis: further cells would only repeat their keys. An actor that
	// would still cover more than OversizedCellCount cells goes to Oversized.
	void AddActor(UActor* actor);

	// Takes the actor out of every cell of the box it was added with (its
	// current location and size play no part); nothing when it is not listed.
	void RemoveActor(UActor* actor);

	// The box an actor is listed with: a mover with a brush model by its
	// placed brush bounds grown by 0.1; in the two Harry Potter titles by its
	// collision shape's box grown by 0.1; any other actor by its cylinder
	// (Location, CollisionRadius, CollisionHeight).
	static void GetHashedBox(UActor* actor, vec3& center, vec3& extent);

	// The cell of a world coordinate: floor(c / 256) in single precision,
	// limited to the 32-bit range.
	static int32_t CellCoordinate(float c);
	static uint32_t CellKey(int32_t cx, int32_t cy, int32_t cz)
	{
		return ((uint32_t(cx) & 1023u) << 20) | ((uint32_t(cy) & 1023u) << 10) | (uint32_t(cz) & 1023u);
	}

	// Volume queries. Each returns every actor at most once, in the order the
	// query first met it (cells z outermost, then y, then x, each ascending;
	// each cell's list front to back). A query whose box spans 100 cells or
	// more on an axis, or is not finite, meets no actors.

	// Every actor listed in the cells of the box, each once, in the order
	// first met; no flag or shape is tested.
	Array<UActor*> ActorsInBox(const vec3& boxMin, const vec3& boxMax);

	// The actors that a sphere touches: each actor is taken as a vertical
	// capsule (radius CollisionRadius, core half-length CollisionHeight less
	// CollisionRadius when positive). Actors with a brush are never returned.
	Array<UActor*> RadiusActors(const vec3& center, float radius);

	// The actors whose cylinders the vertical cylinder overlaps (strictly:
	// touching cylinders do not). Actors with a brush are never returned.
	Array<UActor*> CylinderActors(const vec3& center, float height, float radius);

	// The actors that the actor's collision overlaps. Without a brush: the
	// actors its own cylinder overlaps (itself included while it is listed).
	// With a brush: the actors without brushes in the cells of its cylinder
	// box whose boxes, carried into the brush's frame, overlap a hull of the
	// brush; never the actor itself.
	Array<UActor*> EncroachedActors(UActor* actor);

	// Whether a's cylinder overlaps b (not symmetric: b's brush makes it
	// false, a's does not).
	bool ActorsOverlap(UActor* a, UActor* b);

	// What a vertical cylinder at the point overlaps: with testActors the
	// actors whose cylinders it overlaps (skipped when visibility is set),
	// with testWorld the level geometry's hulls (not with a zero size). The
	// result holds each actor once, the world actor once when any hull is
	// overlapped, ordered by the actors' addresses; Time 0, zero normals.
	TraceHitList EncroachingActorsAt(const vec3& point, float height, float radius, bool testActors, bool testWorld, bool visibility);

	// EncroachingActorsAt of the actor's own cylinder, actors only: the actor
	// itself is among them while it is listed.
	TraceHitList ActorsAtOwnCylinder(UActor* actor);

	// Segment queries.

	// The level geometry's polygons along start + direction * t, tmin <= t <
	// tmax (direction of unit length), each on the world actor; no actors.
	// With visibility set the polygons that sight passes through are left out.
	TraceHitList TraceWorld(const vec3& start, float tmin, const vec3& direction, float tmax, bool visibility);

	// The nearest hit of TraceHits (height extent.z, radius extent.x) that
	// the filter accepts. The tracer and every actor on its chain of owners
	// are never returned. No hit: Time 1.0, every other field zero.
	CollisionHit TraceFirstHit(const vec3& start, const vec3& end, UActor* tracer, const vec3& extent, const TraceFilter& filter);

	// Every actor and the level geometry that a line (both extents 0) or a
	// box with half-size (extentXY, extentXY, extentZ) moving from start to
	// end runs into, looking one unit beyond the end. Sorted by Time, each
	// actor and the world once at its nearest hit. Time is the fraction of the
	// way, pulled back by one unit: max(0, distance - 1) / length. Movers
	// count as world geometry (testWorld); other actors by their cylinders
	// (testActors, not with visibility). Empty when start equals end.
	TraceHitList TraceHits(const vec3& start, const vec3& end, float extentZ, float extentXY, bool testActors, bool testWorld, bool visibility);

	// Whether anything with bBlockActors other than the ignored actor, or the
	// level geometry, blocks the line (up to one unit beyond the end). A line
	// of 0.01 units or less is never blocked. With visibility set the
	// polygons that sight passes through are not tested, and only movers
	// count among the actors.
	bool TraceBlocked(const vec3& start, const vec3& end, UActor* ignored, bool testActors, bool testWorld, bool visibility);

	// Appends the actor's hits on the segment start + direction * t,
	// tmin <= t < tmax (direction of unit length, t a distance): a mover's
	// brush (only with testWorld) through the brush's own frame, any other
	// actor's cylinder grown by the extent when both extents are positive.
	// Times stay distances.
	void TraceActor(UActor* actor, const dvec3& start, double tmin, const dvec3& direction, double tmax, float extentZ, float extentXY, bool testActors, bool testWorld, bool visibility, TraceHitList& list);

	// The shape tests of the volume queries, in double precision.
	static bool TestSphere(const vec3& center, float radius, UActor* actor);
	static bool TestCylinder(const vec3& center, float height, float radius, UActor* actor);

private:
	// The per-axis cell range of a query box; false when the box is not
	// finite or spans 100 cells or more on an axis.
	static bool QueryCellRange(const vec3& boxMin, const vec3& boxMax, ivec3& lo, ivec3& hi);

	// Calls visit(actor) once for every actor listed in the cells from lo to
	// hi, marking each with a new query number.
	template<typename Visit>
	void VisitActors(const ivec3& lo, const ivec3& hi, Visit&& visit);
};

// The parameter of the first entry of the ray start + direction * t
// (direction of unit length) into the closed cylinder around the vertical
// axis through center, half-height height, or noHit. A ray that starts inside
// leaves without a hit, except a ray parallel to the axis, which hits the cap
// ahead of it.
double RayHitsCylinder(const dvec3& start, const dvec3& direction, double noHit, const dvec3& center, double height, double radius);

// Whether the ray hits the disc (either face); t is the parameter of the hit.
bool RayHitsDisc(const dvec3& start, const dvec3& direction, const dvec3& center, const dvec3& normal, double radius, double& t);
