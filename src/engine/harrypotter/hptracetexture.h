#pragma once

#include "core/vec.h"

#include <cstdint>

class CollisionHash;
class UTexture;

// The story titles' Actor native TraceTexture: which texture and which
// surface flags the first world surface along a line has.
namespace HPNatives
{
	// Traces the line through the world geometry of the hash (actors other
	// than movers ignored) and gives the first hit surface's texture and its
	// polygon flags, with the texture's word of bool flags OR-ed in; 0 and
	// null when the line meets no surface.
	void TraceTexture(CollisionHash* hash, const vec3& end, const vec3& start, int32_t& flags, UTexture*& texture);
}

namespace HPTraceTextureNatives
{
	// Replaces native 285 with Actor.TraceTexture (override step 2), which
	// traces through the level the engine runs.
	void RegisterNatives();
}
