// The actor-side traces that script asks of the level, and the search for a
// free spot near a location.
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/storyhooks.h"

#include "core/logger.h"
#include "core/runninggame.h"

#include <algorithm>

namespace
{
	// The nearest accepted hit of a trace through the actor's level; nothing
	// hit when the actor has no level.
	CollisionHit FirstHit(UActor* tracer, const vec3& start, const vec3& end, const vec3& extent, const TraceFilter& filter)
	{
		// The hash belongs to the tracer's level, so a trace sees only the actors and geometry of
		// that level.
		CollisionHash* hash = tracer->GetCollisionHash();
		if (!hash)
			return CollisionHit();
		return hash->TraceFirstHit(start, end, tracer, extent, filter);
	}

	// Shared by Trace and Trace227. Both outputs are written on a miss too: Time is then 1, which
	// puts hitLocation at traceEnd, and the returned actor is the only sign of a hit. With start
	// at x 0, traceEnd at x 200 and Time 0.25, hitLocation is at x 50.
	UActor* TraceFiltered(UActor* tracer, vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const vec3* traceStart, bool traceActors, const vec3& extent, bool traceWorld)
	{
		const vec3 start = traceStart ? *traceStart : tracer->Location();
		TraceFilter filter;
		filter.Pawns = traceActors;
		filter.Movers = true;
		filter.Others = traceActors;
		filter.World = traceWorld;
		// Zone actors count as hits only for a ChallengeHUD tracer; other tracers pass through
		// them.
		filter.ZoneInfos = tracer->IsA(NameString("ChallengeHUD"));
		// Follows the same switch as Others, so the narrowing to targets is on whenever other
		// actors are accepted.
		filter.OthersOnlyTargets = traceActors;
		CollisionHit hit = FirstHit(tracer, start, traceEnd, extent, filter);
		hitNormal = hit.Normal;
		hitLocation = start + (traceEnd - start) * hit.Time;
		return hit.Actor;
	}

	UActor* ReportTrace(const CollisionHit& hit, const vec3& start, const vec3& end, vec3& hitLocation, vec3& hitNormal)
	{
		hitNormal = hit.Normal;
		hitLocation = start + (end - start) * hit.Time;
		return hit.Actor;
	}
}

UActor* UActor::Trace(vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const vec3* traceStart, bool traceActors, const vec3& extent)
{
	return TraceFiltered(this, hitLocation, hitNormal, traceEnd, traceStart, traceActors, extent, true);
}

UActor* UActor::Trace227(vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const vec3* traceStart, bool traceActors, const vec3& extent, bool traceWorld)
{
	// The BSP trace flags argument is accepted and has no effect.
	LogUnimplemented("Actor.Trace() [U227 - BSPTraceFlags parameter isn't implemented");
	return TraceFiltered(this, hitLocation, hitNormal, traceEnd, traceStart, traceActors, extent, traceWorld);
}

// Succeeds only for a hit that carries a surface node; any other hit returns false like a miss.
// Each output may be null, and none is written on failure.
bool UActor::TraceSurfHitInfo(const vec3& start, const vec3& end, vec3* hitLocation, vec3* hitNormal, int32_t* hitFlags)
{
	TraceFilter filter;
	filter.Movers = true;
	filter.World = true;
	CollisionHit hit = FirstHit(this, start, end, vec3(), filter);
	if (!hit.SurfaceNode)
		return false;
	if (hitLocation)
		*hitLocation = start + (end - start) * hit.Time;
	if (hitNormal)
		*hitNormal = hit.Normal;
	if (hitFlags)
		*hitFlags = int32_t(hit.SurfaceNode->Flags);
	return true;
}

// The end comes before the start here, while FirstHit takes the start first. The outputs keep
// their old values when nothing is hit.
bool UActor::TraceThisActor(const vec3& end, const vec3& start, vec3& hitLocation, vec3& hitNormal, const vec3& extent)
{
	TraceFilter filter;
	filter.Pawns = true;
	filter.Movers = true;
	filter.Others = true;
	filter.World = true;
	CollisionHit hit = FirstHit(this, start, end, extent, filter);
	// Time stays exactly 1 when nothing stopped the trace, so the float comparison needs no
	// tolerance.
	if (hit.Time == 1.0f)
		return false;
	ReportTrace(hit, start, end, hitLocation, hitNormal);
	return true;
}

// True means the way is clear, which is also the answer for an actor without a level.
bool UActor::FastTrace(const vec3& end, const vec3* start)
{
	CollisionHash* hash = GetCollisionHash();
	if (!hash)
		return true;
	return !hash->TraceBlocked(start ? *start : Location(), end, this, false, true, false);
}

bool UActor::IsOverlapping(UObject* other)
{
	auto* actor = TryCast<UActor>(other);
	CollisionHash* hash = GetCollisionHash();
	if (!actor || !hash)
		return false;
	return hash->ActorsOverlap(this, actor);
}

// The location is both the starting point and the result, and changes only when a free spot is
// found.
bool UActor::FindSpot(vec3& location, float radius, float height, bool check)
{
	if (!check)
		return true;
	if (RunningGame().IsHarryPotter() && HPPhysics::IsEnabled())
	{
		StoryPhysicsHooks* hooks = GetStoryPhysicsHooks();
		// Without hooks the search counts as successful and the location stays as given.
		return hooks ? hooks->FindSpot(this, radius, height, location) : true;
	}

	CollisionHash* hash = GetCollisionHash();
	if (!hash)
		return true;
	// A radius of 20 and a height of 40 give a step of 40 on every axis.
	const float step = std::max(radius, height);
	// Zero comes first, so the given location is tried before the others. X varies fastest and Z
	// slowest: all nine spots at the original height are tried before the nine above and the nine
	// below.
	static constexpr float Offsets[3] = { 0.0f, 1.0f, -1.0f };
	for (float dz : Offsets)
	{
		for (float dy : Offsets)
		{
			for (float dx : Offsets)
			{
				vec3 candidate = location + vec3(dx, dy, dz) * step;
				// This call takes the height before the radius, the reverse of FindSpot's own
				// order.
				if (hash->EncroachingActorsAt(candidate, height, radius, false, true, false).IsEmpty())
				{
					location = candidate;
					return true;
				}
			}
		}
	}
	return false;
}

Box UActor::GetWorldCollisionBox()
{
	LogUnimplemented("Actor.GetWorldCollisionBox");
	return Box();
}
