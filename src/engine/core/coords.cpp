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
	return Transform(Transform(roll, pitch), yaw);
}
