#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"

#include "core/coords.h"
#include "core/errors.h"
#include "core/mat.h"
#include "core/namestring.h"

#include <cstring>

namespace
{
	// Translation by the actor's Location times the rotation whose columns are
	// the axes of its Rotation.
	mat4 ActorToWorld(UActor* actor)
	{
		Coords axes = Coords::FromRotator(actor->Rotation());
		mat4 rotation = mat4::Identity();
		for (int row = 0; row < 3; row++)
		{
			rotation(row, 0) = axes.XAxis[row];
			rotation(row, 1) = axes.YAxis[row];
			rotation(row, 2) = axes.ZAxis[row];
		}
		const vec3& location = actor->Location();
		return mat4::Multiply(mat4::Translate(location.x, location.y, location.z), rotation);
	}

	// The height by which the Harry Potter titles raise an upright cylinder:
	// their Actor class's CollisionWidth; 0 for classes without it.
	float CollisionWidthOrZero(UActor* actor)
	{
		PropertyOffsetAndMask found = actor->GetPropertyDataOffset(NameString("CollisionWidth"));
		if (found.Offset < 0)
			return 0.0f;
		float width;
		std::memcpy(&width, actor->PropertyData.ValueRef(uint64_t(found.Offset), sizeof(float)), sizeof(float));
		return width;
	}

	[[noreturn]] void ThrowNoOrientedBoxes()
	{
		ThrowError("Turned collision boxes are not supported yet");
	}
}

UActor::CollisionShapeKind UActor::GetCollisionShapeKind()
{
	if (Brush() && TryCast<UBrush>(this))
		return ShapeBrush;
	return ShapeCylinder;
}

bool UActor::UsesBoxOrMeshShape()
{
	CollisionShapeKind kind = GetCollisionShapeKind();
	return (kind == ShapeBox || kind == ShapeMesh) && !Brush();
}

Box UActor::GetShapeCollisionBox()
{
	if (GetCollisionShapeKind() == ShapeBrush)
	{
		if (UModel* model = TryCast<UModel>(Brush()))
		{
			Box box = model->PrimitiveBox.TransformBy(ActorToWorld(this));
			box.IsValid = true;
			return box;
		}
	}
	vec3 center = Location() + vec3(0.0f, 0.0f, CollisionWidthOrZero(this));
	vec3 extent(CollisionRadius(), CollisionRadius(), CollisionHeight());
	return Box{ center - extent, center + extent, true };
}

bool UActor::OrientedBoxTouchesSphere(const dvec3& point, double radius)
{
	(void)point;
	(void)radius;
	ThrowNoOrientedBoxes();
}

bool UActor::OrientedBoxOverlapsCylinder(const dvec3& point, double height, double radius)
{
	(void)point;
	(void)height;
	(void)radius;
	ThrowNoOrientedBoxes();
}

double UActor::SweepBoxAgainstOrientedBox(const dvec3& start, double t0, const dvec3& direction, double t1, double height, double radius, vec3& normal)
{
	(void)start;
	(void)t0;
	(void)direction;
	(void)t1;
	(void)height;
	(void)radius;
	(void)normal;
	ThrowNoOrientedBoxes();
}
