// Route search over the level's path network.
#include "level/pawn.h"

#include "core/runninggame.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawnlist.h"
#include "level/scriptevents.h"
#include "vm/scriptconversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
	// The end points are looked for within 1000 units, at most 8 of them.
	constexpr float PathEndPointDistanceSquared = 1000000.0f;
	constexpr int PathMaxEndPoints = 8;
	// The nearest point to a place lies within 500 units; the 4 nearest are
	// tried for a clear line.
	constexpr float PathNearestDistanceSquared = 250000.0f;
	constexpr size_t PathNearestCandidates = 4;
	// A reach-spec list holds at most this many indices.
	constexpr int PathListSize = 16;
	// The route searches of the natives stop at this many items.
	constexpr int32_t PathSearchItems = 1000;
	// RouteCache is filled from this engine version on.
	constexpr int32_t PathRouteCacheVersion = 220;

	ULevelInfo* PathLevelInfo(UPawn* pawn)
	{
		return UObject::TryCast<ULevelInfo>(pawn->Level());
	}

	// Costs are 32-bit and wrap as the sums of a hostile map may.
	int32_t PathAddCost(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) + uint32_t(b));
	}

	// One item of the search: a point reached, the item it was reached from
	// (-1: the goal) and the cost from there to the goal.
	struct PathItem
	{
		UNavigationPoint* Point;
		int32_t Parent;
		int32_t Cost;
	};
}

void UPawn::ClearPaths()
{
	const bool costsKept = RunningGame().IsKlingonHonorGuard();
	ForEachNavigationPoint(PathLevelInfo(this), [&](UNavigationPoint* point) {
		point->bEndPoint() = false;
		if (costsKept)
			return;
		if (point->bSpecialCost())
		{
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromObject(this));
			// Int, Byte, Float (truncated) and None (0) pass; any other kind
			// raises "Not an int compatible value".
			point->cost() = CallEventByName(point, NameString("SpecialCost"), std::move(args)).ToInt();
		}
		else
		{
			point->cost() = point->ExtraCost();
		}
	});
}

bool UPawn::MarkEndPoints()
{
	int count = 0;
	const bool isPlayer = bIsPlayer();
	ForEachNavigationPoint(PathLevelInfo(this), [&](UNavigationPoint* point) {
		point->bEndPoint() = false;
		if (count >= PathMaxEndPoints)
			return;
		if (point->bPlayerOnly() && !isPlayer)
			return;
		const vec3 offset = point->Location() - Location();
		if (dot(offset, offset) <= PathEndPointDistanceSquared && ActorReachable(point, false))
		{
			point->bEndPoint() = true;
			count++;
		}
	});
	return count > 0;
}

UNavigationPoint* UPawn::FindNearestNavigationPoint(const vec3& point)
{
	struct Candidate
	{
		UNavigationPoint* Point;
		float DistanceSquared;
	};
	std::vector<Candidate> candidates;
	const bool isPlayer = bIsPlayer();
	ForEachNavigationPoint(PathLevelInfo(this), [&](UNavigationPoint* nav) {
		if (nav->bPlayerOnly() && !isPlayer)
			return;
		const vec3 offset = nav->Location() - point;
		const float distanceSquared = dot(offset, offset);
		if (distanceSquared <= PathNearestDistanceSquared)
			candidates.push_back({ nav, distanceSquared });
	});
	std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.DistanceSquared < b.DistanceSquared; });
	if (candidates.size() > PathNearestCandidates)
		candidates.resize(PathNearestCandidates);
	const vec3 eyeRaise(0.0f, 0.0f, BaseEyeHeight());
	for (const Candidate& candidate : candidates)
	{
		if (FastTrace(candidate.Point->Location() + eyeRaise, &point))
			return candidate.Point;
	}
	return nullptr;
}

NavRoute UPawn::SearchPath(UNavigationPoint* goal, int32_t maxItems)
{
	NavRoute route;
	if (!goal)
		return route;
	const bool isPlayer = bIsPlayer();
	if (goal->bPlayerOnly() && !isPlayer)
		return route;
	if (goal->bEndPoint())
	{
		route.Points.push_back(goal);
		return route;
	}
	ULevel* level = GetLevel();
	if (!level)
		return route;

	const int32_t radius = ScriptFloatToInt(CollisionRadius());
	const int32_t height = ScriptFloatToInt(CollisionHeight());
	const int64_t specCount = int64_t(level->PathLinks.Count);

	std::vector<PathItem> items;
	// The best cost recorded for a point; none or 0 counts as not reached.
	std::unordered_map<UNavigationPoint*, int32_t> bestCost;
	std::vector<int32_t> endItems;

	// Adds every point upstream of the point at the cost given, unless it is
	// an end point, where the search stops.
	auto expand = [&](UNavigationPoint* point, int32_t parent, int32_t cost) {
		if (point->bEndPoint())
			return;
		const PropertyArray<int32_t, 16>& upstream = point->upstreamPaths();
		for (int i = 0; i < PathListSize; i++)
		{
			const int32_t index = upstream[i];
			if (index < 0 || index >= specCount)
				break;
			const ReachSpec& spec = level->PathLinks[uint64_t(index)];
			if (spec.CollisionRadius < radius || spec.CollisionHeight < height || spec.bPruned != 0)
				continue;
			UNavigationPoint* from = spec.Start;
			if (!from || (from->bPlayerOnly() && !isPlayer))
				continue;
			const int32_t total = PathAddCost(spec.Distance, cost);
			int32_t& recorded = bestCost[from];
			if (recorded != 0 && total >= recorded)
				continue;
			recorded = total;
			items.push_back({ from, parent, total });
			if (from->bEndPoint())
				endItems.push_back(int32_t(items.size() - 1));
		}
	};

	// First in, first out: the items are expanded in the order they were
	// added, a point again whenever a cheaper way to it turned up.
	if (maxItems > 0)
	{
		expand(goal, -1, 0);
		for (size_t next = 0; next < items.size() && int64_t(items.size()) < int64_t(maxItems); next++)
		{
			const PathItem item = items[next];
			expand(item.Point, int32_t(next), item.Cost);
		}
	}

	if (endItems.empty())
		return route;
	std::stable_sort(endItems.begin(), endItems.end(), [&](int32_t a, int32_t b) { return items[size_t(a)].Cost < items[size_t(b)].Cost; });
	const int32_t chosen = endItems.front();

	// From the chosen end point toward the goal; where the pawn already
	// stands at a point of the chain, the way up to it is left out.
	const float radiusSquared = float(radius) * float(radius);
	for (int32_t index = chosen; index != -1; index = items[size_t(index)].Parent)
	{
		UNavigationPoint* point = items[size_t(index)].Point;
		const vec3 offset = point->Location() - Location();
		if (dot(offset, offset) < radiusSquared && std::fabs(offset.z) < float(height))
			route.Points.clear();
		else
			route.Points.push_back(point);
	}
	route.Points.push_back(goal);
	route.Cost = items[size_t(chosen)].Cost;
	return route;
}

UNavigationPoint* UPawn::SetRouteCache(const NavRoute& route)
{
	if (RunningGame().EngineVersion >= PathRouteCacheVersion)
	{
		PropertyArray<UObject*, 16>& cache = RouteCache();
		for (size_t i = 0; i < 16; i++)
			cache[i] = i < route.Points.size() ? route.Points[i] : nullptr;
	}
	return route.Points.empty() ? nullptr : route.Points.front();
}

UActor* UPawn::HandleRoute(const NavRoute& route)
{
	// Cleared however the hand-over ends, a script error of SpecialHandling
	// included: left set, it would make every later search of this pawn
	// answer None.
	struct SearchActiveGuard
	{
		UPawn* Pawn;
		~SearchActiveGuard() { Pawn->RouteSearchActive = false; }
	};
	RouteSearchActive = true;
	SearchActiveGuard guard{ this };

	UNavigationPoint* first = SetRouteCache(route);
	if (!first)
		return nullptr;

	if (!first->IsEventEnabled(int32_t(EventName::SpecialHandling)))
	{
		if (SpecialGoal() == first)
			SpecialGoal() = nullptr;
		return first;
	}

	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromObject(this));
	UObject* handled = CallEvent(first, EventName::SpecialHandling, std::move(args)).ToObject();
	UActor* special = Cast<UActor>(handled);
	if (!bCanDoSpecial())
		special = nullptr;
	SpecialGoal() = special;
	if (!special)
		return nullptr;
	if (special == first)
		return first;
	if (ActorReachable(special, false))
		return special;
	// While the hand-over lasts this search answers None and empties
	// RouteCache.
	return FindPathToward(special);
}

UActor* UPawn::FindPathToward(UObject* goal)
{
	auto* point = TryCast<UNavigationPoint>(goal);
	if (!point)
	{
		if (auto* actor = TryCast<UActor>(goal))
			point = FindNearestNavigationPoint(actor->Location());
		if (!point)
		{
			SetRouteCache({});
			return nullptr;
		}
	}
	if (!MarkEndPoints() || RouteSearchActive)
	{
		SetRouteCache({});
		return nullptr;
	}
	return HandleRoute(SearchPath(point, PathSearchItems));
}

UActor* UPawn::FindPathTo(const vec3& point)
{
	return FindPathToward(FindNearestNavigationPoint(point));
}
