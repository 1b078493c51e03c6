#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/hpphysics.h"

#include <cstdlib>

CollisionHit CollisionHash::TraceFirstHit(const vec3& start, const vec3& end, UActor* tracer, const vec3& extent, const TraceFilter& filter)
{
	bool traceActors = filter.Pawns || filter.Movers || filter.Others || filter.ZoneInfos || filter.OthersOnlyTargets;
	TraceHitList hits = TraceHits(start, end, extent.z, extent.x, traceActors, filter.World, false);
	for (const CollisionHit& hit : hits)
	{
		UActor* actor = hit.Actor;
		if (!actor)
			continue;
		if (actor == WorldActor || (tracer && UActor::IsOwnedBy(tracer, actor)))
		{
			if (actor == WorldActor && filter.World)
				return hit;
			continue;
		}
		bool accepted;
		if (actor->IsA(NameString("Pawn")))
			accepted = filter.Pawns;
		else if (actor->IsA(NameString("Mover")))
			accepted = filter.Movers;
		else if (actor->IsA(NameString("ZoneInfo")))
			accepted = filter.ZoneInfos;
		else
			accepted = filter.Others && (!filter.OthersOnlyTargets || actor->bProjTarget() || (actor->bBlockActors() && actor->bBlockPlayers()));
		if (accepted)
			return hit;
	}
	return CollisionHit();
}

bool HPPhysics::IsEnabled()
{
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
