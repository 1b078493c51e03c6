// The jump and wall aids of pawn AI.
#include "level/pawn.h"

#include "level/actors.h"
#include "level/model.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Below this a length counts as zero and gives no direction.
	constexpr float SmallLength = 1.1920929e-7f;

	// The step of the flight-time estimate, and its most steps (5 seconds).
	constexpr float FlightStep = 0.05f;
	constexpr int MaxFlightSteps = 100;

	// Gravity where the zone at the pawn's feet is unknown.
	constexpr float DefaultGravity = -980.0f;

	// The unit vector of the horizontal part; zero when it is too short.
	vec3 HorizontalDirection(float x, float y)
	{
		const float size = std::sqrt(x * x + y * y);
		if (!(size > SmallLength))
			return vec3(0.0f);
		return vec3(x / size, y / size, 0.0f);
	}
}

vec3 UPawn::EAdjustJump()
{
	UZoneInfo* zone = FootRegion<PointRegion>().Zone;
	const float gravity = zone ? zone->ZoneGravity().z : DefaultGravity;
	const vec3 location = Location();
	const float jumpZ = JumpZ();

	// How long a jump at JumpZ stays above the height it starts from, in
	// steps of 0.05 s: at least one step, at most five seconds.
	float height = location.z;
	float speed = jumpZ;
	float flightTime = 0.0f;
	for (int step = 0; step < MaxFlightSteps; step++)
	{
		speed += gravity * FlightStep;
		height += speed * FlightStep;
		flightTime += FlightStep;
		if (height < location.z)
			break;
	}

	// Toward Focus, or toward Destination when Focus is where the pawn stands.
	vec3 target = Focus();
	vec3 toTarget = target - location;
	if (dot(toTarget, toTarget) < 0.001f)
	{
		target = Destination();
		toTarget = target - location;
	}
	const float distance = length(toTarget);
	const vec3 direction = distance > SmallLength ? toTarget / distance : vec3(0.0f);

	// The horizontal speed that covers the way in the flight time, at most
	// GroundSpeed.
	const float scale = distance / flightTime;
	float hx = direction.x * scale;
	float hy = direction.y * scale;
	const float horizontal = std::sqrt(hx * hx + hy * hy);
	const float maxSpeed = std::max(GroundSpeed(), 0.0f);
	if (horizontal > maxSpeed)
	{
		hx *= maxSpeed / horizontal;
		hy *= maxSpeed / horizontal;
	}
	return vec3(hx, hy, jumpZ);
}

bool UPawn::PickWallAdjust()
{
	// First a hop: up by 0.45 of the pawn's height and one unit ahead along
	// Acceleration (straight up without one).
	const vec3& acceleration = Acceleration();
	const vec3 ahead = HorizontalDirection(acceleration.x, acceleration.y);
	const vec3 hop(ahead.x, ahead.y, 0.45f * CollisionHeight());
	if (TryMove(hop, true, true).Time == 1.0f)
	{
		bFromWall() = false;
		Velocity().z = JumpZ();
		SetPhysics(2);
		Destination() = Location() + hop;
		return true;
	}

	// Else a step of one unit to the side: the direction to Focus turned a
	// quarter to the right, or else to the left.
	const vec3 location = Location();
	const vec3& focus = Focus();
	const vec3 side = HorizontalDirection(focus.y - location.y, -(focus.x - location.x));
	vec3 choice = side;
	if (TryMove(side, true, true).Time != 1.0f)
	{
		if (TryMove(-side, true, true).Time < 1.0f)
			return false;
		choice = -side;
	}
	bFromWall() = true;
	Destination() = Location() + choice;
	return true;
}
