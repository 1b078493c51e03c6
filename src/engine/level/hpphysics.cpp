/*
 * Caches the switch in a static: unset, empty or "0" enables, "1" disables.
 */
#include "level/hpphysics.h"

#include <cstdlib>

bool HPPhysics::IsEnabled()
{
	static const bool enabled = [] {
		const char* value = std::getenv("TARNWICK_QE_PHYSICS");
		return !value || value[0] == '\0' || value[0] == '0';
	}();
	return enabled;
}
