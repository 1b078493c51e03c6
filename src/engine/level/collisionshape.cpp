/*
 * Works out which collision shape an actor has and answers box, overlap and sweep questions about
 * it. The kind comes from the brush, the mesh and CollideType, which reads as 0 outside the story
 * titles; from the kind comes a box, either in the actor's own space or around it in the world.
 * The oriented queries build an OrientedBox anew on each call from the own-space box and the
 * rotation, work in its axes in doubles, and turn any normal or point they report back to the
 * world.
 */
#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/orientedbox.h"
#include "level/storyhooks.h"

#include "core/coords.h"
#include "core/mat.h"
#include "core/runninggame.h"
#include "package/meshes.h"

#include <algorithm>
#include <cmath>

namespace
{
	// The story titles' table for the actor; null in every other game.
	const HP1ActorProperties* StoryTable(UActor* actor)
	{
		if (!RunningGame().IsHP1OrHP2())
			return nullptr;
		return HP1ActorProperties::Find(actor);
	}

	bool IsBound(const PropertyOffset& offset)
	{
		// All bits set stands for a property that was not bound; 0 counts as a real offset.
		return offset.DataOffset != ~uint64_t(0);
	}

	dvec3 ToDouble(const vec3& v)
	{
		return dvec3(v.x, v.y, v.z);
	}

	vec3 ToFloat(const dvec3& v)
	{
		return vec3(float(v.x), float(v.y), float(v.z));
	}

	// The unit axis, or zero when it is too short to turn into one.
	dvec3 UnitAxisOrZero(const vec3& axis)
	{
		float length = axis.Length();
		// The negated test sends a NaN length to the zero axis as well, so that it does not spread
		// into the sums of GetOrientedBox.
		if (!(length > 1.1920929e-7f))
			return dvec3(0.0, 0.0, 0.0);
		return ToDouble(axis / length);
	}
}

uint8_t UActor::CollideType()
{
	const HP1ActorProperties* table = StoryTable(this);
	if (!table || !IsBound(table->CollideType))
		return 0;
	return PropertyRef<uint8_t>(this, table->CollideType);
}

float UActor::CollisionWidth()
{
	const HP1ActorProperties* table = StoryTable(this);
	if (!table || !IsBound(table->CollisionWidth))
		return 0.0f;
	return PropertyRef<float>(this, table->CollisionWidth);
}

UActor::CollisionShapeKind UActor::GetCollisionShapeKind()
{
	// A brush actor is settled before CollideType is read, so that value cannot turn it into a
	// cylinder or box.
	if (Brush() && TryCast<UBrush>(this))
		return ShapeBrush;
	switch (CollideType())
	{
	// Type 3 without a mesh falls back to the brush, and without either to the plain cylinder.
	case 3:
		if (Mesh())
			return ShapeMesh;
		return Brush() ? ShapeBrush : ShapeCylinder;
	case 1:
		return ShapeOrientedCylinder;
	case 2:
		return ShapeBox;
	default:
		return ShapeCylinder;
	}
}

bool UActor::UsesBoxOrMeshShape()
{
	CollisionShapeKind kind = GetCollisionShapeKind();
	return (kind == ShapeBox || kind == ShapeMesh) && !Brush();
}

mat4 UActor::GetActorToWorld()
{
	Coords axes = Coords::FromRotator(Rotation());
	mat4 rotation = mat4::Identity();
	for (int row = 0; row < 3; row++)
	{
		// The turned axes become the columns. With the translation multiplied from the left, a
		// point is turned first and moved second.
		rotation(row, 0) = axes.XAxis[row];
		rotation(row, 1) = axes.YAxis[row];
		rotation(row, 2) = axes.ZAxis[row];
	}
	const vec3& location = Location();
	return mat4::Multiply(mat4::Translate(location.x, location.y, location.z), rotation);
}

Box UActor::GetCollisionBoxOfKind(CollisionShapeKind kind, bool world)
{
	const float radius = CollisionRadius();
	const float height = CollisionHeight();
	switch (kind)
	{
	case ShapeOrientedCylinder:
	case ShapeBox:
	{
		float y = radius;
		if (kind == ShapeBox)
		{
			// A NaN width is not 0 and is taken.
			float width = CollisionWidth();
			// A width of 0 means Y takes the radius: radius 20 with width 0 gives Y from -20 to
			// 20, with width 5 from -5 to 5.
			if (width != 0.0f)
				y = width;
		}
		Box local{ vec3(-radius, -y, -height), vec3(radius, y, height), true };
		if (!world)
			return local;
		Box box = local.TransformBy(GetActorToWorld());
		box.IsValid = true;
		return box;
	}
	case ShapeMesh:
		if (UMesh* mesh = TryCast<UMesh>(Mesh()))
		{
			const Box& bounds = mesh->MeshBoundingBox;
			const float scale = DrawScale();
			if (!world)
				return Box{ (bounds.Min - mesh->Origin) * mesh->Scale * scale, (bounds.Max - mesh->Origin) * mesh->Scale * scale, true };
			if (auto* skeletal = TryCast<USkeletalMesh>(mesh))
			{
				Box box;
				StoryActorHooks* hooks = GetStoryActorHooks();
				// When there is no hook, or it declines, the mesh's own bounds are used below.
				if (hooks && hooks->GetMeshWorldBox(this, skeletal, box))
					return box;
			}
			vec3 pivot = Location() + PrePivot();
			mat4 turn = GetActorToWorld();
			// The location is already part of pivot; left in the turn it would be added twice.
			turn(0, 3) = 0.0f;
			turn(1, 3) = 0.0f;
			turn(2, 3) = 0.0f;
			mat4 place = mat4::Multiply(mat4::Multiply(mat4::Translate(pivot.x, pivot.y, pivot.z), turn), mat4::Multiply(mat4::Scale(scale, scale, scale), mesh->MeshTransform));
			Box box = bounds.TransformBy(place);
			box.IsValid = true;
			return box;
		}
		break;
	case ShapeBrush:
		if (UModel* model = TryCast<UModel>(Brush()))
		{
			if (!world)
				return model->PrimitiveBox;
			Box box = model->PrimitiveBox.TransformBy(GetActorToWorld());
			box.IsValid = true;
			return box;
		}
		break;
	default:
		break;
	}
	// Reached by the cylinder, and by a mesh or brush kind whose object fails its cast.
	// CollisionWidth is a lift along Z here: location Z 100, height 40 and width 10 give a box
	// from 70 to 150.
	const vec3 center = (world ? Location() : vec3(0.0f)) + vec3(0.0f, 0.0f, CollisionWidth());
	const vec3 extent(radius, radius, height);
	return Box{ center - extent, center + extent, true };
}

Box UActor::GetShapeCollisionBox()
{
	return GetCollisionBoxOfKind(GetCollisionShapeKind(), true);
}

OrientedBox UActor::GetOrientedBox()
{
	OrientedBox box;
	Coords axes = Coords::FromRotator(Rotation());
	box.AxisX = UnitAxisOrZero(axes.XAxis);
	box.AxisY = UnitAxisOrZero(axes.YAxis);
	box.AxisZ = UnitAxisOrZero(axes.ZAxis);
	// The own-space box is taken because the axes already carry the rotation. Its centre may lie
	// off the actor's location, so it is turned along with them.
	Box local = GetCollisionBoxOfKind(GetCollisionShapeKind(), false);
	vec3 c = (local.Min + local.Max) * 0.5f;
	vec3 h = (local.Max - local.Min) * 0.5f;
	box.Center = ToDouble(Location()) + box.AxisX * double(c.x) + box.AxisY * double(c.y) + box.AxisZ * double(c.z);
	box.HalfExtent = ToDouble(h);
	return box;
}

bool UActor::OrientedBoxOverlapsCylinder(const dvec3& point, double height, double radius)
{
	OrientedBox box = GetOrientedBox();
	dvec3 normal;
	double depth = 0.0;
	return BoxOverlapDepth(box.HalfExtent, box.ToLocal(point), box.EncloseExtent(dvec3(radius, radius, height)), normal, depth);
}

bool UActor::OrientedBoxTouchesSphere(const dvec3& point, double radius)
{
	OrientedBox box = GetOrientedBox();
	dvec3 d = point - box.Center;
	double qx = std::max(0.0, std::abs(dot(d, box.AxisX)) - box.HalfExtent.x);
	double qy = std::max(0.0, std::abs(dot(d, box.AxisY)) - box.HalfExtent.y);
	double qz = std::max(0.0, std::abs(dot(d, box.AxisZ)) - box.HalfExtent.z);
	// Mere contact does not count: with a half extent of 10, a point 13 out along X and radius 3,
	// the test is 9 > 9 and fails.
	return radius * radius > qx * qx + qy * qy + qz * qz;
}

double UActor::SweepBoxAgainstOrientedBox(const dvec3& start, double t0, const dvec3& direction, double t1, double height, double radius, vec3& normal)
{
	OrientedBox box = GetOrientedBox();
	dvec3 extent = box.EncloseExtent(dvec3(radius, radius, height));
	dvec3 p0 = box.ToLocal(start + direction * t0);
	dvec3 p1 = box.ToLocal(start + direction * t1);
	dvec3 n;
	double f = SweepBoxThroughBox(box.HalfExtent, p0, p1, extent, n);
	// A fraction of 1.0 is a miss and leaves normal as the caller had it. Otherwise the fraction
	// is mapped back: t0 10, t1 30 and f 0.25 give 15.
	if (f == 1.0)
		return t1;
	normal = ToFloat(box.ToWorldNormal(n));
	return t0 + (t1 - t0) * f;
}

bool UActor::LineCheckOrientedBox(TraceHit& hit, const vec3& end, const vec3& start, const vec3& extent)
{
	OrientedBox box = GetOrientedBox();
	dvec3 e = box.EncloseExtent(ToDouble(extent));
	dvec3 p0 = box.ToLocal(ToDouble(start));
	dvec3 p1 = box.ToLocal(ToDouble(end));
	dvec3 n;
	double f = SweepBoxThroughBox(box.HalfExtent, p0, p1, e, n);
	// True means the way is clear, and hit is then left untouched.
	if (f == 1.0)
		return true;
	hit.Actor = this;
	hit.Time = float(f);
	hit.Normal = ToFloat(box.ToWorldNormal(n));
	hit.Location = ToFloat(box.ToWorld(p0 + (p1 - p0) * f));
	hit.Model = nullptr;
	return false;
}

bool UActor::PointCheckOrientedBox(TraceHit& hit, const vec3& location, const vec3& extent)
{
	OrientedBox box = GetOrientedBox();
	dvec3 c = box.ToLocal(ToDouble(location));
	dvec3 n;
	double depth = 0.0;
	if (!BoxOverlapDepth(box.HalfExtent, c, box.EncloseExtent(ToDouble(extent)), n, depth))
		return true;
	const dvec3& h = box.HalfExtent;
	dvec3 clamped(std::clamp(c.x, -h.x, h.x), std::clamp(c.y, -h.y, h.y), std::clamp(c.z, -h.z, h.z));
	hit.Actor = this;
	// Time carries the overlap depth here, not a fraction as in LineCheckOrientedBox.
	hit.Time = float(depth);
	hit.Normal = ToFloat(box.ToWorldNormal(n));
	hit.Location = ToFloat(box.ToWorld(clamped));
	hit.Model = nullptr;
	return false;
}
