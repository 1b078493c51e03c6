// Deus Ex's trace of a thrown object's path: steps along a parabola under the
// gravity of the actor's zone and bounces off what it meets.
#include "level/actor.h"
#include "level/actors.h"

#include <cmath>

namespace
{
	// A path never takes more steps than this, whatever its time and step.
	constexpr int MaxSteps = 10000;
	// Below this length a crease direction counts as none.
	constexpr float SmallLength = 1.1920929e-7f;
}

float UActor::ParabolicTrace(vec3& finalLocation, const vec3& startVelocity, const vec3& start, bool checkActors, const vec3& extent, float maxTime, float elasticity, bool bounce, float landingSpeed, float step)
{
	finalLocation = start;
	// A step that does not advance would never reach the end.
	if (!(step > 0.0f))
		return 0.0f;

	vec3 gravity;
	if (auto* zone = TryCast<UZoneInfo>(Region<PointRegion>().Zone))
		gravity = zone->ZoneGravity();

	vec3 position = start;
	vec3 velocity = startVelocity;
	vec3 lastNormal;
	float time = 0.0f;
	bool stop = false;
	for (int steps = 0; time < maxTime && steps < MaxSteps; steps++)
	{
		position += velocity * step;
		velocity.z -= step * gravity.z;

		vec3 hitLocation;
		vec3 hitNormal;
		if (Trace(hitLocation, hitNormal, position, &start, checkActors, extent))
		{
			if (bounce && elasticity > 0.0f)
			{
				const vec3 n = hitNormal;
				const float keep = 1.0f - elasticity;
				if (dot(n, lastNormal) > 0.0f)
				{
					velocity = (velocity - n * dot(n, velocity)) * keep;
					if (dot(n, velocity) <= 0.0f)
					{
						velocity = vec3();
						stop = true;
					}
				}
				else
				{
					vec3 crease = cross(lastNormal, n);
					const float creaseLength = length(crease);
					crease = creaseLength > SmallLength ? crease / creaseLength : vec3();
					velocity = crease * (dot(crease, velocity) * keep);
					if (dot(velocity, lastNormal) < 0.0f)
						velocity = -velocity;
				}
				lastNormal = n;
			}
			else
			{
				stop = true;
			}
			position = hitLocation;
		}

		time += step;
		if (landingSpeed > length(velocity) || stop)
			break;
	}
	finalLocation = position;
	return time;
}
