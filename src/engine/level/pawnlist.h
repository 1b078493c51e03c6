#pragma once

#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"

#include <cstdint>
#include <type_traits>

// Walks a list the scripts keep: from head through next, calling action with
// every entry of type T in list order. A list that loops back on itself ends
// after as many entries as the level has actors (65536 without a level), an
// entry that is no T ends the list. action may return false to stop the walk
// (a void action walks the whole list).
template<typename T, typename Next, typename Action>
void ForEachListed(ULevelInfo* levelInfo, UObject* head, Next&& next, Action&& action)
{
	if (!levelInfo)
		return;
	auto* level = UObject::TryCast<ULevel>(levelInfo->XLevel());
	uint64_t limit = level ? level->Actors.Count : 0;
	if (limit == 0)
		limit = 65536;
	T* entry = UObject::TryCast<T>(head);
	for (uint64_t visited = 0; entry && visited < limit; visited++)
	{
		if constexpr (std::is_void_v<decltype(action(entry))>)
			action(entry);
		else if (!action(entry))
			return;
		entry = UObject::TryCast<T>(next(entry));
	}
}

// The level's pawn list: LevelInfo.PawnList, then each pawn's nextPawn.
template<typename Action>
void ForEachPawn(ULevelInfo* levelInfo, Action&& action)
{
	if (levelInfo)
		ForEachListed<UPawn>(levelInfo, levelInfo->PawnList(), [](UPawn* pawn) { return pawn->nextPawn(); }, action);
}

// The level's navigation points: LevelInfo.NavigationPointList, then each
// point's nextNavigationPoint.
template<typename Action>
void ForEachNavigationPoint(ULevelInfo* levelInfo, Action&& action)
{
	if (levelInfo)
		ForEachListed<UNavigationPoint>(levelInfo, levelInfo->NavigationPointList(), [](UNavigationPoint* point) { return point->nextNavigationPoint(); }, action);
}
