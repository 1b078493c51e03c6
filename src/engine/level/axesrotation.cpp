/*
 * Recovers yaw, pitch and roll from three axes; roll comes last because it is measured against the
 * other two.
 */
#include "level/axesrotation.h"

#include "core/coords.h"

#include <cmath>

namespace
{
	constexpr float UnitsPerRadian = 10430.378f;
}

Rotator RotatorFromDirectionAndUp(const vec3& x, const vec3& y, const vec3& z)
{
	Rotator result;
	result.Yaw = int32_t(std::atan2(x.y, x.x) * UnitsPerRadian);
	result.Pitch = int32_t(std::atan2(x.z, std::sqrt(x.x * x.x + x.y * x.y)) * UnitsPerRadian);
	result.Roll = 0;
	// Roll is still zero here, so this axis reflects yaw and pitch alone.
	const vec3 yr = Coords::FromRotator(result).YAxis;
	result.Roll = int32_t(std::atan2(dot(yr, z), dot(yr, y)) * UnitsPerRadian);
	return result;
}
