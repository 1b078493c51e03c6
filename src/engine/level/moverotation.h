#pragma once

#include "core/array.h"
#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>

// The helpers of the second movement core (UActor::MoveWithRotation), of
// placing and of the pushed, sliding moves, beside the UActor operations that
// use them (level/actor.h).

class CollisionHash;
class UActor;

// Every actor that is inside UActor::MoveWithRotation at the moment,
// innermost last. Empty between top-level moves, also after an error left
// one. Main thread only.
Array<UActor*>& MovingActors();

// How many refused non-finite moves have been logged in this process (the
// log stops at 20).
int RefusedMoveCount();

// Whether each component of the vector is below 1e-4 in magnitude.
bool IsNearlyZero(const vec3& v);

// Whether the running game is the second Harry Potter title ("Game").
bool IsGameIdGame();

// Raises Bump on the actor with the other one as argument.
void RaiseBump(UActor* actor, UActor* other);

// Whether the three rotation components are equal in their low 16 bits.
bool SameRotation(const Rotator& a, const Rotator& b);

// Whether a box of half-size extent fits at the location, or can be pushed
// out of the level geometry (and, with traceActors, out of actors) into a
// place that fits no farther than sqrt(1.5) x |extent| away; the place found
// is written back. tryFirst: take the location as it is when it fits.
bool FindSpotByPushOut(CollisionHash& hash, const vec3& extent, vec3& location, bool traceActors, bool tryFirst);

// Traces a line from the point to the probe against movers and the level
// geometry; on a hit at Time t the point moves along the hit's normal by
// (1.05 - t) x distance.
void PushOutOfWorld(CollisionHash& hash, vec3& point, const vec3& probe, float distance);

// The rest of a move after it met a second surface: along the first surface
// when the two face the same way, else along the crease of the two; scaled by
// 1 - time and never back against the direction of the move.
void SlideAlongSurface(const vec3& direction, vec3& delta, const vec3& normal, const vec3& previousNormal, float time);
