#pragma once

#include "level/modelcollider.h"

#include "core/array.h"
#include "core/vec.h"

#include <cstdint>

// Hits of a box swept from a start to an end point, or overlaps of a box at a
// point, against the level geometry (through the level model's collider) and
// against each listed actor's own collision shape: the upright cylinder, the
// turned cylinder, the turned box, or the brush model. Each collection uses
// the collision hash of the level it is given; its world actor is the level's
// LevelInfo.

class CollisionHash;
class UActor;

// The bits of TraceFirstBlockingHit's flags: the hits each accepts.
namespace TraceFlags
{
	// Actors that block the tracer.
	constexpr uint32_t BlockingActors = 1;
	constexpr uint32_t Movers = 2;
	// Also makes the collection trace the level.
	constexpr uint32_t LevelGeometry = 4;
	// Zone actors other than the LevelInfo.
	constexpr uint32_t ZoneInfos = 8;
	// Every other actor: those that do not block the tracer, and any actor
	// when there is no tracer.
	constexpr uint32_t OtherActors = 16;
}

// The vector divided by its length; zero when the length is 0.
vec3 NormalOrZero(const vec3& v);

// Whether the actor is present, not being deleted, collides with actors and
// is listed in its level's collision hash.
bool IsHashedCollider(UActor* actor);

// The actor shape tests: true when there is no hit (or no overlap), false
// when the record was filled. The segment runs from start to end with a box
// of half-size extent; the overlap tests take a box at a point.
bool CylinderLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent);
bool RotatedCylinderLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent);
bool CylinderOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent);
bool RotatedCylinderOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent);

// Every actor of the hash listed near the swept box that its shape reports a
// hit for, in the order the hash meets them.
Array<TraceHit> CollectActorHits(CollisionHash& hash, const vec3& end, const vec3& start, const vec3& extent);

// Every actor of the hash whose shape the box at the point overlaps.
Array<TraceHit> CollectActorOverlaps(CollisionHash& hash, const vec3& point, const vec3& extent);

// All hits of the box swept from start to end, sorted by Time (a level hit
// before an actor hit of the same Time). The level geometry is traced when
// worldActor (its hits' actor) is set; actors are looked for only up to 5
// units past a level hit, movers with the world too, other actors with
// traceActors. At most 64 hits.
Array<TraceHit> CollectTraceHits(CollisionHash& hash, const vec3& end, const vec3& start, const vec3& extent, bool traceActors, UActor* worldActor);

// The first hit of CollectTraceHits that the flags (TraceFlags) accept,
// never the tracer or an actor on its chain of owners: false when it was
// copied into out; true when there was none (out's Actor null, Time 1.0, the
// rest unchanged).
bool TraceFirstBlockingHit(CollisionHash& hash, TraceHit& out, UActor* tracer, const vec3& end, const vec3& start, uint32_t flags, const vec3& extent);

// The overlaps of the box at the point: the level geometry (when worldActor
// is set, on it), then with checkActors every actor's shape.
Array<TraceHit> CollectOverlaps(CollisionHash& hash, const vec3& point, const vec3& extent, UActor* worldActor, bool checkActors);

// True when CollectOverlaps finds nothing; otherwise false with out the
// overlap whose Location is nearest the point (the first of equals).
bool FindNearestOverlap(CollisionHash& hash, TraceHit& out, const vec3& point, const vec3& extent, UActor* worldActor, bool checkActors);
