#pragma once

#include "core/mat.h"
#include "core/rotator.h"
#include "core/vec.h"

// A coordinate frame as the scripts know it: an origin and three axes, twelve
// floats in the order Origin, XAxis, YAxis, ZAxis (the script struct Coords).
// The coordinates of a world point p in the frame are
// ((p - Origin) . XAxis, (p - Origin) . YAxis, (p - Origin) . ZAxis).
struct Coords
{
	vec3 Origin;
	vec3 XAxis;
	vec3 YAxis;
	vec3 ZAxis;

	Coords() = default;
	Coords(const vec3& origin, const vec3& xaxis, const vec3& yaxis, const vec3& zaxis) : Origin(origin), XAxis(xaxis), YAxis(yaxis), ZAxis(zaxis) {}

	// Frame b expressed in frame a. With d = b.Origin - a.Origin:
	//   Origin = (d . a.XAxis, d . a.YAxis, d . a.ZAxis)
	//   axis i of the result = (a.axis_i . b.XAxis, a.axis_i . b.YAxis, a.axis_i . b.ZAxis)
	// Viewing each frame as the 3x3 matrix whose rows are its axes, the result's
	// axes are the rows of A x Bt.
	static Coords Transform(const Coords& a, const Coords& b);

	// The rotation frame of a rotator, origin (0, 0, 0):
	// Transform(Transform(RollSystem(roll), PitchSystem(pitch)), YawSystem(yaw))
	// with each angle from Rotator::UnitsToRadians (only the low 16 bits count).
	//
	// Its axes are the world axes turned by the rotation: first roll about X,
	// then pitch about Y (positive pitch raises the nose), then yaw about Z
	// (positive yaw turns X toward Y). XAxis is the facing direction
	// (cos P cos Y, cos P sin Y, sin P), YAxis points right and ZAxis up, a
	// right-handed orthonormal set. Dotting a world vector with the axes gives
	// the vector in the rotated frame. Examples: Yaw 16384 gives X (0, 1, 0),
	// Y (-1, 0, 0), Z (0, 0, 1); Pitch 16384 gives X (0, 0, 1), Y (0, 1, 0),
	// Z (-1, 0, 0); Roll 16384 gives X (1, 0, 0), Y (0, 0, -1), Z (0, 1, 0).
	static Coords FromRotator(const Rotator& rotator);

	// The inverse system: its axes are the rows of the inverse of the 3x3
	// matrix whose rows are XAxis, YAxis and ZAxis (cofactors divided by the
	// determinant XAxis . (YAxis x ZAxis)), its Origin
	// -(XAxis . Origin, YAxis . Origin, ZAxis . Origin) with this system's
	// axes. A singular system gives non-finite axes.
	static Coords Inverse(const Coords& c);

	// The elementary frames of one angle in radians (single-precision sine and
	// cosine), origin (0, 0, 0):
	//   YawSystem:   X (c, -s, 0), Y (s, c, 0),  Z (0, 0, 1)
	//   PitchSystem: X (c, 0, -s), Y (0, 1, 0),  Z (s, 0, c)
	//   RollSystem:  X (1, 0, 0),  Y (0, c, -s), Z (0, s, c)
	static Coords YawSystem(float angle);
	static Coords PitchSystem(float angle);
	static Coords RollSystem(float angle);

	// The frame's axes as a 4x4 matrix: XAxis, YAxis and ZAxis its first three
	// columns, the fourth (0, 0, 0, 1); the origin is left out. Applied to a
	// vector v in the frame it gives XAxis * v.x + YAxis * v.y + ZAxis * v.z,
	// so for FromRotator(r) it turns a vector by the rotation r.
	mat4 AxesMatrix() const;
};

static_assert(sizeof(Coords) == 48, "Coords must match the script struct Coords");
