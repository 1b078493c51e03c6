#include "level/pawn.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawnlist.h"

#include <cmath>

// The pawn's sight: what it notices (CanSee), what it has a line of sight to
// (LineOfSightTo), and the target pickers that choose what lies best along a
// firing direction. Nothing is cached: every question traces anew.

namespace
{
	// Farther than this a target is never picked.
	constexpr float MaxTargetDistance = 2500.0f;

	// The unit vector of the pitch and yaw; roll does not turn it.
	vec3 ViewDirection(const Rotator& rotation)
	{
		const float pitch = Rotator::UnitsToRadians(rotation.Pitch);
		const float yaw = Rotator::UnitsToRadians(rotation.Yaw);
		return vec3(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
	}

	// True when one of the actor's three sight points (its Location, then half
	// its height above, then half below) can be seen from the eyes.
	bool SightPointVisible(UPawn* viewer, const vec3& eyes, UActor* other)
	{
		const vec3 location = other->Location();
		const vec3 half(0.0f, 0.0f, 0.5f * other->CollisionHeight());
		const vec3 points[] = { location, location + half, location - half };
		for (const vec3& point : points)
		{
			if (viewer->FastTrace(point, &eyes))
				return true;
		}
		return false;
	}

	UPlayerReplicationInfo* ReplicationInfo(UPawn* pawn)
	{
		return UObject::TryCast<UPlayerReplicationInfo>(pawn->PlayerReplicationInfo());
	}
}

bool UPawn::CanSee(UActor* other)
{
	if (!other)
		return false;
	const vec3 eyes = Location() + vec3(0.0f, 0.0f, BaseEyeHeight());
	const vec3 toOther = other->Location() - eyes;
	if (length(toOther) > SightRadius())
		return false;
	// A cosine equal to PeripheralVision is still in view.
	if (PeripheralVision() > dot(ViewDirection(Rotation()), SafeDirection(toOther)))
		return false;
	return SightPointVisible(this, eyes, other);
}

bool UPawn::LineOfSightTo(UActor* other, bool ignoreDistance)
{
	if (!other)
		return false;
	if (RunningGame().IsUnreal227())
	{
		// 2 blinds the pawn; 0 lets it see players only.
		const uint8_t checkType = SightCheckType<uint8_t>();
		if (checkType == 2)
			return false;
		if (checkType == 0 && !Cast<UPawn>(other)->bIsPlayer())
			return false;
	}
	// The distance counts from the pawn's Location, not its eyes.
	if (!ignoreDistance && length(other->Location() - Location()) > SightRadius())
		return false;
	const vec3 eyes = Location() + vec3(0.0f, 0.0f, BaseEyeHeight());
	return SightPointVisible(this, eyes, other);
}

bool UPawn::RateTarget(UActor* candidate, float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart)
{
	if (!candidate)
		return false;
	const vec3 offset = candidate->Location() - projStart;
	const float aim = dot(fireDir, offset);
	if (aim < 0.0f)
		return false;
	const float distance = length(offset);
	if (distance == 0.0f || distance > MaxTargetDistance)
		return false;
	// An equal aim passes: the later candidate wins the tie.
	if (aim / distance < bestAim)
		return false;
	if (!LineOfSightTo(candidate, false))
		return false;
	bestAim = aim / distance;
	bestDist = distance;
	return true;
}

UPawn* UPawn::PickTarget(float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart)
{
	auto* levelInfo = TryCast<ULevelInfo>(Level());
	if (!levelInfo)
		return nullptr;

	// Team mates are spared in a team game only. A level without a game
	// plays no team game, so nobody is left out there.
	UPlayerReplicationInfo* mine = ReplicationInfo(this);
	bool spareTeam = false;
	if (RunningGame().EngineVersion >= 220 && mine)
	{
		auto* game = TryCast<UGameInfo>(levelInfo->Game());
		spareTeam = game && game->bTeamGame();
	}

	UPawn* best = nullptr;
	ForEachPawn(levelInfo, [&](UPawn* pawn) {
		if (pawn == this || pawn->Health() <= 0)
			return;
		if (spareTeam)
		{
			// A pawn without replication info belongs to no team.
			UPlayerReplicationInfo* theirs = ReplicationInfo(pawn);
			if (theirs && theirs->Team() == mine->Team())
				return;
		}
		if (RateTarget(pawn, bestAim, bestDist, fireDir, projStart))
			best = pawn;
	});
	return best;
}

UActor* UPawn::PickAnyTarget(float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart)
{
	auto* level = TryCast<ULevel>(XLevel());
	if (!level)
		return nullptr;
	UActor* best = nullptr;
	// Rating traces but spawns nothing, so the list stays as it is.
	for (UActor* actor : level->Actors)
	{
		if (!actor || actor == this || TryCast<UPawn>(actor))
			continue;
		if (actor->bProjTarget() && RateTarget(actor, bestAim, bestDist, fireDir, projStart))
			best = actor;
	}
	return best;
}
