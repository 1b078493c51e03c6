#include "level/pawn.h"

#include "core/logger.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/pawnlist.h"
#include "level/physicsmode.h"

#include <algorithm>
#include <cmath>

// The pawn's reachability tests: whether it could get to an actor or a point
// from where it stands. Nothing moves for real: the way to an actor is tried
// with test-only moves of the pawn's cylinder, the pawn's Location carrying
// the simulated position, and Location is put back before any test returns.

namespace
{
	// A non-pawn goal farther than 1000 units is out of reach at once.
	constexpr float ReachMaxGoalDistanceSquared = 1000000.0f;
	// The walk's number of steps and the flight's number of moves.
	constexpr int ReachWalkSteps = 32;
	constexpr int ReachFlyMoves = 5;
	// How far below a ledge the walk looks for a floor.
	constexpr float ReachMaxDrop = 1024.0f;
	// A floor steeper than 45 degrees does not hold a walker.
	constexpr float ReachMinFloorZ = 0.7071f;
	// A reach-spec list holds at most this many indices.
	constexpr int ReachPathListSize = 16;

	// Writes the saved Location back when the test ends, however it ends.
	class ReachLocationRestore
	{
	public:
		explicit ReachLocationRestore(UActor* target) : actor(target), saved(target->Location()) {}
		~ReachLocationRestore() { actor->Location() = saved; }
		ReachLocationRestore(const ReachLocationRestore&) = delete;
		ReachLocationRestore& operator=(const ReachLocationRestore&) = delete;

	private:
		UActor* actor;
		vec3 saved;
	};

	// A zone that is not set is neither water nor pain.
	bool ReachIsWater(UZoneInfo* zone)
	{
		return zone && zone->bWaterZone();
	}

	bool ReachIsPain(UZoneInfo* zone)
	{
		return zone && zone->bPainZone();
	}

	// Whether the zone hurts a pawn that is spared damage of reducedType.
	bool ReachHurtsPawn(UZoneInfo* zone, const NameString& reducedType)
	{
		return ReachIsPain(zone) && !(zone->DamageType() == reducedType);
	}

	// The zone of a point in the pawn's level: by the level's model, else the
	// LevelInfo.
	UZoneInfo* ReachZoneAt(UPawn* pawn, const vec3& point)
	{
		auto* levelInfo = UObject::TryCast<UZoneInfo>(pawn->Level());
		ULevel* level = pawn->GetLevel();
		if (!level || !level->Model)
			return levelInfo;
		return level->Model->FindRegion(point, levelInfo).Zone;
	}

	// Whether a usable reach spec of the index list leads to goal: it ends
	// there, the pawn's cylinder fits it, it is not pruned, and a player-only
	// end takes only players.
	bool ReachListLeadsTo(UPawn* pawn, ULevel* level, const PropertyArray<int32_t, 16>& list, UNavigationPoint* goal)
	{
		const int64_t specCount = int64_t(level->PathLinks.Count);
		for (int i = 0; i < ReachPathListSize; i++)
		{
			const int32_t index = list[i];
			if (index < 0 || index >= specCount)
				break;
			const ReachSpec& spec = level->PathLinks[uint64_t(index)];
			if (spec.End != goal)
				continue;
			if (float(spec.CollisionRadius) < pawn->CollisionRadius() || float(spec.CollisionHeight) < pawn->CollisionHeight() || spec.bPruned != 0)
				continue;
			if (spec.End->bPlayerOnly() && !pawn->bIsPlayer())
				continue;
			return true;
		}
		return false;
	}

	// Whether any navigation point of the level has a usable reach spec to
	// goal.
	bool ReachSpecLeadsTo(UPawn* pawn, UNavigationPoint* goal)
	{
		ULevel* level = pawn->GetLevel();
		if (!level)
			return false;
		bool found = false;
		ForEachNavigationPoint(UObject::TryCast<ULevelInfo>(pawn->Level()), [&](UNavigationPoint* point) {
			found = ReachListLeadsTo(pawn, level, point->Paths(), goal) || ReachListLeadsTo(pawn, level, point->PrunedPaths(), goal);
			return !found;
		});
		return found;
	}

	// The gravity sign of the walk: +1 when the pawn's zone pulls upward.
	float ReachGravitySign(UPawn* pawn)
	{
		return PhysicsZone::DownSign(PhysicsZone::Of(pawn));
	}
}

bool UPawn::ActorReachable(UActor* other, bool bCheckReachSpecs)
{
	if (!other)
		return false;

	auto* otherPawn = TryCast<UPawn>(other);
	if (!otherPawn)
	{
		const vec3 offset = other->Location() - Location();
		if (dot(offset, offset) > ReachMaxGoalDistanceSquared)
			return false;
	}

	if (bCheckReachSpecs)
	{
		UNavigationPoint* goalNode = TryCast<UNavigationPoint>(other);
		if (!goalNode)
		{
			if (auto* item = TryCast<UInventory>(other))
				goalNode = TryCast<UNavigationPoint>(item->myMarker());
		}
		if (goalNode && !ReachSpecLeadsTo(this, goalNode))
			return false;
	}

	UZoneInfo* goalZone = otherPawn ? otherPawn->FootRegion<PointRegion>().Zone : other->Region<PointRegion>().Zone;
	if (ReachHurtsPawn(goalZone, ReducedDamageType()))
		return false;
	if (ReachIsWater(other->Region<PointRegion>().Zone) && !bCanSwim())
		return false;

	vec3 goal = other->Location();
	const vec3 eye = Location() + vec3(0.0f, 0.0f, BaseEyeHeight());
	if (!FastTrace(goal, &eye))
		return false;
	if (!FindSpot(goal, CollisionRadius(), CollisionHeight(), bCollideWorld() || bCollideWhenPlacing()))
		return false;

	switch (Physics())
	{
	case 1:
		return WalkReachable(other);
	case 2:
		return true;
	case 3:
	case 4:
		return FlyReachable(other);
	case 10:
		return SpiderReachable();
	default:
		LogUnimplemented("ActorReachable called for unsupported physics mode");
		return false;
	}
}

bool UPawn::PointReachable(const vec3& point)
{
	UZoneInfo* zone = ReachZoneAt(this, point);
	// A pawn already in water, or one that swims, may go into water; one
	// already standing in a pain zone may go into pain.
	if (!ReachIsWater(Region<PointRegion>().Zone) && !bCanSwim() && ReachIsWater(zone))
		return false;
	if (!ReachIsPain(FootRegion<PointRegion>().Zone) && ReachHurtsPawn(zone, ReducedDamageType()))
		return false;

	vec3 goal = point;
	const vec3 eye = Location() + vec3(0.0f, 0.0f, BaseEyeHeight());
	if (!FastTrace(goal, &eye))
		return false;
	return FindSpot(goal, CollisionRadius(), CollisionHeight(), bCollideWorld() || bCollideWhenPlacing());
}

bool UPawn::WalkReachable(UActor* other)
{
	ReachLocationRestore restore(this);
	const float g = ReachGravitySign(this);
	const vec3 up(0.0f, 0.0f, -g * MaxStepHeight());
	// Down undoes up and reaches 1.3 step heights further.
	const vec3 down(0.0f, 0.0f, g * 2.3f * MaxStepHeight());
	const float step = std::max(1.0f, 2.0f * CollisionRadius());

	for (int pass = 0; pass < ReachWalkSteps; pass++)
	{
		const vec3 toGoal = other->Location() - Location();
		if (toGoal.x * toGoal.x + toGoal.y * toGoal.y <= 1.0f)
		{
			// Straight above or below: only a goal further along gravity is
			// followed down; then the heights must meet within the cylinder.
			const float dz = toGoal.z;
			if ((g < 0.0f && dz < -0.1f) || (g > 0.0f && dz > 0.1f))
			{
				const vec3 drop(0.0f, 0.0f, dz);
				Location() += drop * TryMove(drop, true, true).Time;
			}
			return std::fabs(other->Location().z - Location().z) <= CollisionHeight();
		}

		vec3 lateral(toGoal.x, toGoal.y, 0.0f);
		const float length = std::sqrt(dot(lateral, lateral));
		if (length > step)
			lateral = lateral * (step / length);

		Location() += up * TryMove(up, true, true).Time;

		const CollisionHit across = TryMove(lateral, true, true);
		Location() += lateral * across.Time;
		vec3 moved = lateral * across.Time;
		if (across.Time < 1.0f)
		{
			const vec3 rest = lateral * (1.0f - across.Time);
			const vec3 slide = rest - across.Normal * dot(rest, across.Normal);
			if (dot(lateral, slide) < 0.0f)
				return false;
			const float slideTime = TryMove(slide, true, true).Time;
			Location() += slide * slideTime;
			moved += slide * slideTime;
		}

		const CollisionHit floor = TryMove(down, true, true);
		if (floor.Time >= 1.0f || -g * floor.Normal.z < ReachMinFloorZ)
		{
			if (!WalkDropReach(vec3(0.0f, 0.0f, g * ReachMaxDrop)))
				return false;
		}
		else
		{
			Location() += down * floor.Time;
		}

		if (dot(moved, moved) <= 1.0f)
			return false;
	}
	// The arrival is checked before each step only: a goal that the last step
	// reaches still counts as out of reach.
	return false;
}

bool UPawn::WalkDropReach(const vec3& delta)
{
	const float g = ReachGravitySign(this);
	const CollisionHit hit = TryMove(delta, true, true);
	if (hit.Time >= 1.0f || -g * hit.Normal.z < ReachMinFloorZ)
		return false;
	Location() += delta * hit.Time;
	return true;
}

bool UPawn::FlyReachable(UActor* other)
{
	ReachLocationRestore restore(this);
	for (int pass = 0; pass < ReachFlyMoves; pass++)
	{
		const vec3 toGoal = other->Location() - Location();
		if (dot(toGoal, toGoal) <= 1.0f)
			return true;

		const CollisionHit hit = TryMove(toGoal, true, true);
		Location() += toGoal * hit.Time;
		vec3 moved = toGoal * hit.Time;
		if (hit.Time < 1.0f)
		{
			const vec3 rest = other->Location() - Location();
			const vec3 slide = (rest - hit.Normal * dot(rest, hit.Normal)) * (1.0f - hit.Time);
			if (dot(rest, slide) < 0.0f)
				return false;
			const float slideTime = TryMove(slide, true, true).Time;
			Location() += slide * slideTime;
			moved = slide * slideTime;
		}

		if (dot(moved, moved) <= 1.0f)
			return false;
	}
	return false;
}

bool UPawn::SpiderReachable()
{
	LogUnimplemented("ActorReachable called for spider physics mode");
	return false;
}
