// Destination choice: the best item to fetch, a random destination.
#include "level/pawn.h"

#include "level/actors.h"

UActor* UPawn::FindBestInventoryPath(float& minWeight)
{
	minWeight = 0.0f;
	return nullptr;
}

UNavigationPoint* UPawn::FindRandomDest()
{
	return nullptr;
}

void UPawn::AIPickRandomDestination(float minDist, float maxDist, int32_t centralYaw, float yawDistribution, int32_t centralPitch, float pitchDistribution, int32_t tries, float multiplier, vec3& dest)
{
	(void)minDist;
	(void)maxDist;
	(void)centralYaw;
	(void)yawDistribution;
	(void)centralPitch;
	(void)pitchDistribution;
	(void)tries;
	(void)multiplier;
	dest = vec3(0.0f);
}
