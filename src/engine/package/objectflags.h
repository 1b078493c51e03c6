#pragma once

#include <cstdint>

// The 32-bit flag word of every object. Bits the object model reads itself are
// named; every other bit is stored, loaded and passed on unchanged.
using ObjectFlags = uint32_t;

namespace ObjectFlag
{
	constexpr ObjectFlags StateChanged = 0x1000;
	constexpr ObjectFlags InEndState = 0x2000;
	constexpr ObjectFlags HasStateFrame = 0x2000000;
	constexpr ObjectFlags Native = 0x4000000;
}
