// Mounting: pawns climb onto the tops of walls marked mountable; and the fall
// prediction that the player's auto-jump compares.
#include "harrypotter/storyphysics.h"
#include "harrypotter/titleproperty.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/tracecollect.h"

#include "core/coords.h"
#include "core/mat.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr uint32_t MountWorld = TraceFlags::Movers | TraceFlags::LevelGeometry;
	constexpr uint32_t MountMark = 0x1000;
}

vec3 HPPhysics::NodePlaneNormal(const BspNode& node)
{
	return vec3(node.Plane[0], node.Plane[1], node.Plane[2]);
}

namespace
{
	vec3 NodeVertex(const UModel* model, const BspNode& node, int index)
	{
		const uint64_t vert = uint64_t(node.VertexPool) + uint64_t(index);
		// An index outside the model's arrays yields the origin instead of a read past their end.
		if (node.VertexPool < 0 || vert >= model->Verts.Size())
			return vec3(0.0f);
		const int32_t point = model->Verts[vert].Vertex;
		if (point < 0 || uint64_t(point) >= model->Points.Size())
			return vec3(0.0f);
		return model->Points[uint64_t(point)];
	}
}

// Measures how far the point lies outside each edge, within the node's plane, and allows the
// tolerance. The vertices may run either way round: if the first edge finds the point outside, the
// sign is turned for all later edges instead of failing. A node without vertices would hold any
// point, so FindHitNode skips those.
bool HPPhysics::NodePolygonHolds(const UModel* model, const BspNode& node, const vec3& p, float tolerance)
{
	const vec3 normal = NodePlaneNormal(node);
	const int count = node.VertexCount;
	float sign = 1.0f;
	for (int i = 0; i < count; i++)
	{
		const vec3 current = NodeVertex(model, node, i);
		const vec3 previous = NodeVertex(model, node, i == 0 ? count - 1 : i - 1);
		vec3 e = cross(normal, current - previous);
		const float squared = dot(e, e);
		// At unit length the product is a distance that can be compared with the tolerance. An
		// edge of almost no length keeps its tiny vector and hardly counts.
		if (squared >= 1e-8f)
			e = e / std::sqrt(squared);
		if (sign * dot(e, p - current) < -tolerance)
		{
			if (i != 0)
				return false;
			sign = -1.0f;
		}
	}
	return true;
}

float HPPhysics::GetMaxMountHeight(UPawn* pawn)
{
	static TitleProperty property("MaxMountHeight");
	const PropertyOffset& offset = property.In(pawn);
	// A class without it (a stand-in for the title's data) cannot mount.
	return TitleProperty::Has(offset) ? PropertyRef<float>(pawn, offset) : 0.0f;
}

const BspNode* HPPhysics::FindHitNode(const TraceHit& hit, float tolerance)
{
	UModel* model = hit.Model;
	if (hit.Item == -1 || !model)
		return nullptr;
	vec3 p = hit.Location;
	vec3 m = hit.Normal;
	// A mover's polygons are in its own space while the hit is in the world's. The normal goes
	// through the transposed ModelToWorld, which keeps it perpendicular to the surface even when
	// the mover is scaled.
	if (auto* mover = UObject::TryCast<UMover>(hit.Actor))
	{
		ModelCollider collider(mover);
		if (collider.HasTransform)
		{
			p = mat4::TransformPoint(collider.WorldToModel, p);
			m = SafeNormal(mat4::TransformVector(mat4::Transpose(collider.ModelToWorld), m));
		}
	}
	const BspNode* candidate = nullptr;
	int32_t index = hit.Item;
	const uint64_t nodeCount = model->Nodes.Size();
	// A chain that loops ends once it has visited as many nodes as there are.
	for (uint64_t steps = 0; index >= 0 && uint64_t(index) < nodeCount && steps <= nodeCount; steps++)
	{
		const BspNode& node = model->Nodes[uint64_t(index)];
		// Nodes in one plane may face opposite ways; 0.99 accepts normals within about 8 degrees
		// of the hit's.
		if (node.VertexCount > 0 && dot(NodePlaneNormal(node), m) >= 0.99f)
		{
			candidate = &node;
			if (NodePolygonHolds(model, node, p, tolerance))
				return &node;
		}
		if (node.Coplanar == -1 || node.Coplanar == index)
			break;
		index = node.Coplanar;
	}
	// With a tolerance of 0, the last node that faced the right way is good enough; any other
	// tolerance demands a polygon that holds the point.
	return tolerance == 0.0f ? candidate : nullptr;
}

bool HPPhysics::IsMountableSurface(const TraceHit& hit, UActor* actor)
{
	// The hit location is the centre of the swept box, which stops away from the wall by up to its
	// own size, so that size is the tolerance.
	const float tolerance = std::max(std::abs(actor->CollisionHeight()), std::abs(actor->CollisionRadius()));
	const BspNode* node = FindHitNode(hit, tolerance);
	if (!node || node->Surface < 0)
		return false;
	UModel* model = hit.Model;
	if (uint64_t(node->Surface) >= model->Surfaces.Size())
		return false;
	const BspSurface& surface = model->Surfaces[uint64_t(node->Surface)];
	uint32_t flags = surface.PolyFlags;
	ULevel* level = UObject::TryCast<ULevel>(actor->XLevel());
	const bool levelModel = level && level->Model == model;
	// For a model other than the level's own, the mark may sit on the brush polygon instead of the
	// surface, so both sets of flags are joined.
	if (model->Polys && !levelModel && surface.BrushPoly >= 0 && uint64_t(surface.BrushPoly) < model->Polys->Polys.Size())
		flags |= model->Polys->Polys[uint64_t(surface.BrushPoly)].PolyFlags;
	return (flags & MountMark) != 0;
}

// The cheap tests on the pawn and the wall come first, then the sweeps that look for a ledge and
// for room to reach it. True means that the script's Mount was called; the climb itself is left to
// the script.
bool HPPhysics::MountOnHit(UActor* actor, const vec3& up, TraceHit& hit)
{
	auto* pawn = UObject::TryCast<UPawn>(actor);
	if (!pawn)
		return false;
	const float mmh = GetMaxMountHeight(pawn);
	if (!(mmh > 0.0f))
		return false;
	const vec3 n = hit.Normal;
	// Walls qualify, even when they lean slightly outward, but neither ceilings nor anything flat
	// enough to stand on.
	if (n.z <= -0.1f || n.z >= 0.7f)
		return false;
	if (dot(Coords::FromRotator(pawn->Rotation()).XAxis, n) >= 0.0f)
		return false;
	if (!IsMountableSurface(hit, pawn))
		return false;
	vec3 w(-n.x, -n.y, 0.0f);
	if (dot(w, w) >= 1e-8f)
		w = w / w.Length();
	const float r = pawn->CollisionRadius();
	const vec3 location = pawn->Location();
	const vec3 extent = CollisionExtent(pawn);
	// The sweep starts at the full mount height, two radii into the wall, and goes down to the
	// pawn's own height. A sloped wall has its top further in: with a radius of 20, a mount height
	// of 100 and a normal z of 0.2 the distance is 40 + 20 = 60.
	const vec3 top = location + up * mmh + w * (2.0f * r + mmh * n.z);
	const vec3 low = location + w * (2.0f * r);
	TraceHit ledge;
	if (!Trace(pawn, ledge, top, low, MountWorld, extent))
		return false;
	const vec3 l = ledge.Location;
	// On the ground, a ledge lower than the step height is left to ordinary stepping. In the air,
	// any ledge not below the pawn will do.
	const float limit = pawn->Physics() == 2 ? 0.0f : pawn->MaxStepHeight();
	if (limit > l.z - location.z)
		return false;
	const vec3 rise = location + up * mmh;
	// The path goes straight up and then across, 2 units above the ledge so that the box does not
	// scrape it. An obstacle on either leg refuses the mount.
	const vec3 above(rise.x, rise.y, l.z + 2.0f);
	const vec3 target(l.x, l.y, l.z + 2.0f);
	TraceHit room;
	if (Trace(pawn, room, location, above, MountWorld, extent) || Trace(pawn, room, above, target, MountWorld, extent))
		return false;
	pawn->SetBase(hit.Actor, true);
	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromVector(target - location));
	static const NameString mount("Mount");
	CallEventByName(pawn, mount, std::move(args));
	return true;
}

// Predicts a fall without moving the actor: point and velocity are the caller's and hold the final
// state afterwards. At most 10 steps of up to 0.2 seconds are made, so it looks 2 seconds ahead at
// most, with the gravity of the zone the actor is in now.
vec3 HPPhysics::SimulateFall(UActor* actor, vec3& point, vec3& velocity, const vec3& extent, float duration)
{
	UZoneInfo* zone = actor->Region<PointRegion>().Zone;
	auto* pawn = UObject::TryCast<UPawn>(actor);
	float elapsed = 0.0f;
	vec3 slidNormal(0.0f);
	for (int steps = 0; duration > elapsed && steps < 10; steps++)
	{
		const vec3 gravity = zone ? zone->ZoneGravity() : vec3(0.0f);
		// After a hit, gravity loses its part along that surface's normal, so the fall slides. A
		// normal of (0.8, 0, 0.6) turns a gravity of (0, 0, -100) into (48, 0, -64).
		const vec3 g = gravity - slidNormal * dot(gravity, slidNormal);
		const float tau = std::min(0.2f, duration - elapsed);
		const vec3 target = point + velocity * tau + g * (0.5f * tau * tau);
		TraceHit hit;
		Trace(actor, hit, point, target, MountWorld | TraceFlags::BlockingActors, extent);
		const float t = hit.Time;
		velocity += g * (t * tau);
		if (t >= 1.0f)
		{
			point = target;
			slidNormal = vec3(0.0f);
		}
		else
		{
			point = point + (target - point) * t;
			slidNormal = hit.Normal;
			if (slidNormal.z > 0.7f)
				break;
			// A marked wall that the pawn faces ends the prediction, as the pawn could mount there
			// instead of falling on.
			if (pawn && GetMaxMountHeight(pawn) > 0.0f && slidNormal.z > -0.1f && dot(Coords::FromRotator(actor->Rotation()).XAxis, slidNormal) < 0.0f)
			{
				TraceHit at = hit;
				at.Location = point;
				if (IsMountableSurface(at, actor))
					break;
			}
			velocity -= slidNormal * dot(velocity, slidNormal);
		}
		// Only the time before the hit counts. A hit at once adds nothing, and then the step limit
		// is what ends the loop.
		elapsed += t * tau;
	}
	return point;
}
