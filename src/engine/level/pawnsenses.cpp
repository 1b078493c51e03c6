#include "level/pawn.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "package/ufield.h"

#include <algorithm>

// The pawn's hearing: a noise weighed by its distance, the listener's
// alertness and the team. Sight lives in pawnsight.cpp.

namespace
{
	// A noise of loudness 1 carries 4000 units.
	constexpr float RangeAtLoudnessOne = 4000.0f;
	// Within sqrt(600000) units (about 775) a noise counts twice as loud.
	constexpr float NearNoise = 1200000.0f;

	bool IsPlayerPawn(UObject* object)
	{
		return object && object->IsA(NameString("PlayerPawn"));
	}

	UPlayerReplicationInfo* ReplicationInfo(UPawn* pawn)
	{
		return UObject::TryCast<UPlayerReplicationInfo>(pawn->PlayerReplicationInfo());
	}
}

bool UPawn::CanHearNoise(UActor* noiseMaker, float loudness)
{
	if (!noiseMaker)
		return false;
	UPawn* instigator = Cast<UPawn>(noiseMaker->Instigator());
	if (!instigator)
		return false;

	// Players' noises are for the AI only; an AI's noise reaches its own kind
	// unless it is hunting a player.
	if (instigator->bIsPlayer())
	{
		if (IsPlayerPawn(this))
			return false;
	}
	else if (auto* enemy = TryCast<UPawn>(instigator->Enemy()); enemy && enemy->bIsPlayer())
	{
		if (IsPlayerPawn(this))
			return false;
	}
	else if (!IsA(noiseMaker->Class->Name) && !noiseMaker->IsA(Class->Name))
	{
		return false;
	}

	const vec3 offset = Location() - noiseMaker->Location();
	const float distanceSquared = dot(offset, offset);
	const float rangeSquared = loudness * loudness * (RangeAtLoudnessOne * RangeAtLoudnessOne);

	bool perceived = false;
	auto* levelInfo = TryCast<ULevelInfo>(Level());
	auto* game = levelInfo ? TryCast<UGameInfo>(levelInfo->Game()) : nullptr;
	bool teamMates = false;
	if (bIsPlayer() && game && game->bTeamGame() && instigator->bIsPlayer())
	{
		if (RunningGame().EngineVersion < 220)
		{
			teamMates = true;
		}
		else
		{
			UPlayerReplicationInfo* mine = ReplicationInfo(this);
			UPlayerReplicationInfo* theirs = ReplicationInfo(instigator);
			teamMates = mine && theirs && mine->Team() == theirs->Team();
		}
	}
	if (teamMates)
	{
		perceived = distanceSquared <= rangeSquared;
	}
	else
	{
		if (distanceSquared > rangeSquared)
			return false;
		// At the noise maker's own spot the factor is its limit.
		const float factor = distanceSquared > 0.0f ? std::min(2.0f, NearNoise / distanceSquared) : 2.0f;
		Stimulus() = std::min(factor, 0.5f) * Alertness() + factor * loudness;
		perceived = HearingThreshold() <= Stimulus();
	}
	if (!perceived)
		return false;

	CollisionHash* hash = GetCollisionHash();
	return !hash || !hash->TraceBlocked(noiseMaker->Location(), Location(), noiseMaker, false, true, false);
}
