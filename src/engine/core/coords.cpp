/*
 * Builds, combines and inverts coordinate frames with dot and cross products. FromRotator chains
 * the three elementary frames through Transform, where the order of the arguments decides the
 * order of the rotations.
 */
#include "core/coords.h"

#include <cmath>

Coords Coords::Transform(const Coords& a, const Coords& b)
{
	vec3 d = b.Origin - a.Origin;
	Coords r;
	r.Origin = vec3(dot(d, a.XAxis), dot(d, a.YAxis), dot(d, a.ZAxis));
	r.XAxis = vec3(dot(a.XAxis, b.XAxis), dot(a.XAxis, b.YAxis), dot(a.XAxis, b.ZAxis));
	r.YAxis = vec3(dot(a.YAxis, b.XAxis), dot(a.YAxis, b.YAxis), dot(a.YAxis, b.ZAxis));
	r.ZAxis = vec3(dot(a.ZAxis, b.XAxis), dot(a.ZAxis, b.YAxis), dot(a.ZAxis, b.ZAxis));
	return r;
}

Coords Coords::YawSystem(float angle)
{
	float c = std::cos(angle);
	float s = std::sin(angle);
	return Coords(vec3(0.0f, 0.0f, 0.0f), vec3(c, -s, 0.0f), vec3(s, c, 0.0f), vec3(0.0f, 0.0f, 1.0f));
}

Coords Coords::PitchSystem(float angle)
{
	float c = std::cos(angle);
	float s = std::sin(angle);
	return Coords(vec3(0.0f, 0.0f, 0.0f), vec3(c, 0.0f, -s), vec3(0.0f, 1.0f, 0.0f), vec3(s, 0.0f, c));
}

Coords Coords::RollSystem(float angle)
{
	float c = std::cos(angle);
	float s = std::sin(angle);
	return Coords(vec3(0.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, c, -s), vec3(0.0f, s, c));
}

Coords Coords::FromRotator(const Rotator& rotator)
{
	Coords roll = RollSystem(Rotator::UnitsToRadians(rotator.Roll));
	Coords pitch = PitchSystem(Rotator::UnitsToRadians(rotator.Pitch));
	Coords yaw = YawSystem(Rotator::UnitsToRadians(rotator.Yaw));
	// Transform transposes its second frame, so pitch and yaw enter transposed and roll as it is.
	// With only a quarter turn of yaw, YawSystem has X (0, -1, 0) and Y (1, 0, 0); the result's X
	// gathers their first components into (0, 1, 0).
	return Transform(Transform(roll, pitch), yaw);
}

Coords Coords::Inverse(const Coords& c)
{
	const vec3& a = c.XAxis;
	const vec3& b = c.YAxis;
	const vec3& d = c.ZAxis;
	// Axes of length 2 along X, Y and Z give determinant 8; cross(b, d) is (4, 0, 0), scaled to
	// (0.5, 0, 0).
	float determinant = dot(a, cross(b, d));
	float scale = 1.0f / determinant;
	// The columns of the inverse are the cross products of the rows, so its
	// rows gather their components.
	vec3 c0 = cross(b, d) * scale;
	vec3 c1 = cross(d, a) * scale;
	vec3 c2 = cross(a, b) * scale;
	Coords r;
	r.XAxis = vec3(c0.x, c1.x, c2.x);
	r.YAxis = vec3(c0.y, c1.y, c2.y);
	r.ZAxis = vec3(c0.z, c1.z, c2.z);
	// This is the world origin's position in c: unit axes with Origin (3, 0, 0) give (-3, 0, 0).
	r.Origin = -vec3(dot(c.XAxis, c.Origin), dot(c.YAxis, c.Origin), dot(c.ZAxis, c.Origin));
	return r;
}

mat4 Coords::AxesMatrix() const
{
	mat4 m = mat4::Identity();
	for (int row = 0; row < 3; row++)
	{
		m(row, 0) = XAxis[row];
		m(row, 1) = YAxis[row];
		m(row, 2) = ZAxis[row];
	}
	return m;
}
