#pragma once

#include "core/mat.h"
#include "core/vec.h"

#include <cstdint>

// Collision against one BSP model placed in the world: the level's own model
// as it stands, or the brush model of a brush actor moved, turned and scaled
// by that actor. Every test walks the model's nodes from the root, keeping an
// outside state that starts at the model's RootOutside and changes as the
// walk crosses a solid boundary (a node with a polygon and neither flag 0x01
// nor 0x20) to a child: to its front makes it outside, to its back inside.
//
// Models are untrusted: a child or hull reference outside its list counts as
// none, a malformed hull gives no hit, no walk visits more nodes than the
// model has, and a brush placed with a zero or non-finite scale (or location)
// gives no hits at all.

class UActor;
class UModel;

// The hit record of the model colliders and the flag-driven traces.
struct TraceHit
{
	// The actor hit (the collider's actor for model hits, the world actor for
	// level geometry); null when there is none.
	UActor* Actor = nullptr;
	// Where the hit was recorded.
	vec3 Location;
	// The surface normal, facing the tracer.
	vec3 Normal;
	// The model hit; null for actor shapes.
	UModel* Model = nullptr;
	// The fraction of the trace from start to end; 1.0 is no hit.
	float Time = 1.0f;
	// The BSP node hit (traces), or for point checks the last node walked
	// times 2, plus 1 when the point lies in front of its plane; -1 for none.
	int32_t Item = -1;
};

class ModelCollider
{
public:
	// The level's model, unmoved; hits carry no actor.
	explicit ModelCollider(UModel* model);

	// The actor's Brush model placed by the actor: Location, the rotation of
	// Rotation, the scale MainScale (brush actors only) and PrePivot.
	explicit ModelCollider(UActor* actor);

	UModel* Model = nullptr;
	UActor* Actor = nullptr;
	bool HasTransform = false;
	mat4 ModelToWorld;
	mat4 WorldToModel;
	// False when the placement cannot be inverted (a zero or non-finite scale,
	// a non-finite location or pivot) or there is no model: no test hits.
	bool Usable = true;

	// A model-space plane (normal, W: a point p lies at p . normal - W) in
	// world space; unchanged without a transform.
	vec4 PlaneToWorld(const vec4& plane) const;

	// Where a line (zero extent) or a box of half-size extent moving from
	// start to end first enters solid space. True when nothing is hit; false
	// when the record holds the hit (Time pulled back half a unit).
	static bool Trace(TraceHit& hit, const ModelCollider& collider, const vec3& end, const vec3& start, const vec3& extent);

	// True when the point (or the box of half-size extent around it) lies in
	// empty space; false when it touches solid space, the record then holding
	// the plane of least push-out found for boxes.
	static bool CheckPoint(TraceHit& hit, const ModelCollider& collider, const vec3& point, const vec3& extent);
};

// Trace against the actor's own brush collider, the segment first clipped to
// the model's bounding box (grown by the extent's reach).
bool BrushLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent);
