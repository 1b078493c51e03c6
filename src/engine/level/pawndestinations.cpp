// Destination choice: the best item to fetch, a random destination.
#include "level/pawn.h"

#include "core/random.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawnlist.h"
#include "level/scriptevents.h"
#include "vm/scriptconversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
	// The random search starts from at most 8 points within 1000 units.
	constexpr float DestStartDistanceSquared = 1000000.0f;
	constexpr size_t DestMaxStartPoints = 8;
	// A reach-spec list holds at most this many indices.
	constexpr int DestListSize = 16;
	// The route searches stop at this many items.
	constexpr int32_t DestSearchItems = 1000;
	// Rotator units per radian, and per degree of a band.
	constexpr float DestUnitsPerRadian = 10430.378f;
	constexpr float DestUnitsPerDegree = 65536.0f / 360.0f;
	// A direction no longer than this is no direction.
	constexpr float DestSmallLength = 1.1920929e-7f;

	ULevelInfo* DestLevelInfo(UPawn* pawn)
	{
		return UObject::TryCast<ULevelInfo>(pawn->Level());
	}
}

UActor* UPawn::FindBestInventoryPath(float& minWeight)
{
	if (!MarkEndPoints())
	{
		minWeight = 0.0f;
		SetRouteCache({});
		return nullptr;
	}

	UInventorySpot* best = nullptr;
	float bestWeight = 0.0f;
	NavRoute bestRoute;
	const NameString pickUp("PickUp");
	ForEachNavigationPoint(DestLevelInfo(this), [&](UNavigationPoint* point) {
		auto* spot = TryCast<UInventorySpot>(point);
		if (!spot)
			return;
		UObject* item = spot->markedItem();
		if (!item || !(item->GetStateName() == pickUp))
			return;
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(this));
		// Float, Int, Byte and None (0) pass; any other kind raises "Not a
		// float compatible value".
		float weight = CallEventByName(item, NameString("BotDesireability"), std::move(args)).ToFloat();
		if (!(weight > 0.0f))
			return;
		NavRoute route = SearchPath(spot, DestSearchItems);
		weight = weight / std::max(1.0f, float(route.Cost));
		if (!best || weight > bestWeight)
		{
			best = spot;
			bestWeight = weight;
			bestRoute = std::move(route);
		}
	});

	if (!best)
	{
		minWeight = 0.0f;
		SetRouteCache({});
		return nullptr;
	}
	minWeight = bestWeight;
	return HandleRoute(bestRoute);
}

UNavigationPoint* UPawn::FindRandomDest()
{
	const bool isPlayer = bIsPlayer();
	std::vector<UNavigationPoint*> reached;
	ForEachNavigationPoint(DestLevelInfo(this), [&](UNavigationPoint* point) {
		if (point->bPlayerOnly() && !isPlayer)
			return true;
		const vec3 offset = point->Location() - Location();
		if (dot(offset, offset) <= DestStartDistanceSquared && ActorReachable(point, false))
		{
			point->bEndPoint() = true;
			reached.push_back(point);
		}
		return reached.size() < DestMaxStartPoints;
	});
	if (reached.empty())
		return nullptr;

	// Flood along Paths; bEndPoint marks what has been reached, so every
	// point joins once.
	ULevel* level = GetLevel();
	if (level)
	{
		const int32_t radius = ScriptFloatToInt(CollisionRadius());
		const int32_t height = ScriptFloatToInt(CollisionHeight());
		const int64_t specCount = int64_t(level->PathLinks.Count);
		for (size_t i = 0; i < reached.size(); i++)
		{
			const PropertyArray<int32_t, 16>& paths = reached[i]->Paths();
			for (int j = 0; j < DestListSize; j++)
			{
				const int32_t index = paths[j];
				if (index < 0 || index >= specCount)
					break;
				const ReachSpec& spec = level->PathLinks[uint64_t(index)];
				UNavigationPoint* end = spec.End;
				if (!end || end->bEndPoint() || spec.CollisionRadius < radius || spec.CollisionHeight < height || spec.bPruned != 0)
					continue;
				if (end->bPlayerOnly() && !isPlayer)
					continue;
				end->bEndPoint() = true;
				reached.push_back(end);
			}
		}
	}

	// The nearest index to a fraction of the last: the first and the last
	// point have half the chance of the others.
	const double fraction = double(RuntimeRand()) / double(RuntimeRandMax);
	const size_t index = size_t(std::lround(double(reached.size() - 1) * fraction));
	return reached[std::min(index, reached.size() - 1)];
}

void UPawn::AIPickRandomDestination(float minDist, float maxDist, int32_t centralYaw, float yawDistribution, int32_t centralPitch, float pitchDistribution, int32_t tries, float multiplier, vec3& dest)
{
	(void)tries;
	ClearPaths();

	const float maxDistance = maxDist * multiplier;
	const float yawBand = yawDistribution * DestUnitsPerDegree;
	const float pitchBand = pitchDistribution * DestUnitsPerDegree;
	std::vector<UNavigationPoint*> kept;
	ForEachNavigationPoint(DestLevelInfo(this), [&](UNavigationPoint* point) {
		// The cheap tests first; the reachability test decides last.
		const vec3 offset = point->Location() - Location();
		const float distance = std::sqrt(dot(offset, offset));
		if (!(minDist <= distance && distance <= maxDistance))
			return;
		const vec3 direction = distance > DestSmallLength ? offset / distance : vec3(0.0f);
		const int32_t pointYaw = ScriptFloatToInt(std::atan2(direction.y, direction.x) * DestUnitsPerRadian);
		const int32_t pointPitch = ScriptFloatToInt(std::atan2(direction.z, std::sqrt(direction.x * direction.x + direction.y * direction.y)) * DestUnitsPerRadian);
		// Plain differences, not wrapped to half a turn.
		if (!(std::fabs(float(int64_t(pointYaw) - int64_t(centralYaw))) <= yawBand))
			return;
		if (!(std::fabs(float(int64_t(pointPitch) - int64_t(centralPitch))) <= pitchBand))
			return;
		if (ActorReachable(point, false))
			kept.push_back(point);
	});

	if (kept.empty())
	{
		dest = vec3(0.0f);
		return;
	}
	const double fraction = double(RuntimeRand()) / double(RuntimeRandMax);
	const size_t index = size_t(double(kept.size()) * fraction);
	dest = kept[std::min(index, kept.size() - 1)]->Location();
}
