/*
 * Answers the physics switch from an environment variable and leaves the blocking question to
 * IsBlockedBy.
 */
#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"

#include <cstdlib>

bool HPPhysics::IsEnabled()
{
	// Read once, on the first call: unset, empty or starting with '0' means enabled.
	static const bool enabled = [] {
		const char* value = std::getenv("TARNWICK_QE_PHYSICS");
		return !(value && value[0] != 0 && value[0] != '0');
	}();
	return enabled;
}

void UActor::UpdateActorZone()
{
}

bool UActor::ShouldBlock(UActor* other)
{
	return IsBlockedBy(other, false);
}
