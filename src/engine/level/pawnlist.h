#pragma once

#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"

#include <cstdint>
#include <type_traits>

// Walks the level's pawn list (LevelInfo.PawnList, then each pawn's
// nextPawn) and calls action with every pawn on it, in list order. The list
// is kept by the scripts: a list that loops back on itself ends after as
// many pawns as the level has actors, and an entry that is not a pawn ends
// the list.
template<typename Action>
void ForEachPawn(ULevelInfo* levelInfo, Action&& action)
{
	if (!levelInfo)
		return;
	auto* level = UObject::TryCast<ULevel>(levelInfo->XLevel());
	uint64_t limit = level ? level->Actors.Count : 0;
	if (limit == 0)
		limit = 65536;
	auto* pawn = UObject::TryCast<UPawn>(levelInfo->PawnList());
	for (uint64_t visited = 0; pawn && visited < limit; visited++)
	{
		action(pawn);
		pawn = UObject::TryCast<UPawn>(pawn->nextPawn());
	}
}

// Walks the level's navigation-point list (LevelInfo.NavigationPointList,
// then each point's nextNavigationPoint) in list order, with the same
// guards: a loop ends after as many points as the level has actors, an entry
// that is no navigation point ends the list. action may return false to stop
// the walk (a void action walks the whole list).
template<typename Action>
void ForEachNavigationPoint(ULevelInfo* levelInfo, Action&& action)
{
	if (!levelInfo)
		return;
	auto* level = UObject::TryCast<ULevel>(levelInfo->XLevel());
	uint64_t limit = level ? level->Actors.Count : 0;
	if (limit == 0)
		limit = 65536;
	auto* point = UObject::TryCast<UNavigationPoint>(levelInfo->NavigationPointList());
	for (uint64_t visited = 0; point && visited < limit; visited++)
	{
		if constexpr (std::is_void_v<decltype(action(point))>)
			action(point);
		else if (!action(point))
			return;
		point = UObject::TryCast<UNavigationPoint>(point->nextNavigationPoint());
	}
}
