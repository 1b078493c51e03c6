#pragma once

#include <string>

class ExpressionValue;
class UClass;
class ULevel;
class UNavigationPoint;
class UObject;

// The navigation path fix of the first title and the fire-crab fix of the
// second, in the forms that take their level or class: the per-frame entry
// points (movementfixes.h) pass the engine's current ones.
namespace HP1::Mods
{
	// Adds the missing links of the level's map when the level is not the one
	// handled last (null: nothing).
	void ApplyPathFixes(ULevel* level);
	// Forgets the level handled last, so the next one is handled again.
	void ResetPathFixes();
	// The first navigation point of the level's actor list with that name (any
	// letter case); null when there is none.
	UNavigationPoint* FindNavigationPoint(ULevel* level, const std::string& name);
	// Appends a reach spec from one point to the other and enters it in the
	// first free slot of from's Paths; nothing when all 16 are used.
	void AddPathLink(ULevel* level, UNavigationPoint* from, UNavigationPoint* to);

	// Hooks the class's "pushDirection" when the class is not the one hooked
	// last (null: nothing).
	void InstallFireCrabHook(UClass* crabClass);
	// The hook's body: holds a flipping crab's collision radius and pushes a
	// crab on a mover straight down. currentLevel keys the radius table.
	void FireCrabPushDirection(UObject* crab, ExpressionValue* args, ULevel* currentLevel);
}
