#pragma once

#include "level/collisionhit.h"

#include "core/vec.h"

// Traces through the BSP of one model (the level's own, or a mover's brush in
// the brush's frame), every hit attributed to one actor.
//
// Lines cross the polygons of the nodes; boxes meet the convex hulls that the
// nodes own. A segment is S + D * t for tmin <= t < tmax, in double
// precision; the caller chooses the unit of t (a unit direction makes t a
// distance).
//
// Models are untrusted: a child, coplanar, vertex, point, surface or hull
// reference outside its list counts as none (its polygon or hull gives no
// hit), an unterminated or malformed hull gives no hit, and no walk visits
// more nodes than the model has, so a loop in the node links ends the walk.
// A model without nodes gives no hits.

class UActor;
class UModel;
struct BspNode;

class ModelTracer
{
public:
	// Every polygon that the segment crosses, stable-sorted by Time. Normal
	// is the plane normal of the chain's head turned against D; SurfaceNode
	// the node whose polygon was crossed, PlaneNode the chain's head. With
	// visibility set, polygons of nodes with flag 4 are not tested (their
	// subtrees still are). A hit below 1 without an actor raises "Tried to
	// add a hit without an actor".
	static TraceHitList LineTrace(UActor* actor, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, bool visibility);

	// Whether LineTrace would report anything; stops at the first polygon
	// and builds no list.
	static bool LineBlocked(UActor* actor, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, bool visibility);

	// The hulls that a box at the point with the half-extent overlaps, in
	// tree order: one record each (Time 0, zero Normal, SurfaceNode =
	// PlaneNode = the hull's node). The visibility flag is accepted and
	// ignored.
	static TraceHitList PointCheck(UActor* actor, UModel* model, const vec3& point, const vec3& extent, bool visibility);

	// The hulls that a box with the half-extent, swept along the segment,
	// runs into: Time is the entry parameter less 0.1 (never below 0),
	// Normal the face entered first; stable-sorted by Time. The visibility
	// flag is accepted and ignored. Not reentrant.
	static TraceHitList BoxTrace(UActor* actor, UModel* model, const dvec3& start, double tmin, const dvec3& direction, double tmax, const dvec3& extent, bool visibility);

	// The smallest parameter in [tmin, tmax) at which the segment crosses the
	// node's polygon (a fan from its first vertex, both faces), or tmax when
	// it does not: fewer than 3 vertices, a non-solid surface (PolyFlags 8),
	// ends on one side of the plane, a start on the polygon itself, or a
	// reference outside the model's lists.
	static double PolygonHitTime(const UModel* model, const BspNode& node, const dvec3& start, double tmin, const dvec3& direction, double tmax);
};
