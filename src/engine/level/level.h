#pragma once

#include "package/nativeclassdecl.h"
#include "package/propertyoffset.h"
#include "level/propertyoffsets_level.h"
#include "level/model.h"
#include "level/collisionhash.h"

#include <string>

// A level: the stored part (actors and URL record) comes from ULevelBase; the
// level's run-time members (collision hash, render data) join it here.
class ULevel : public ULevelBase
{
	QE_NATIVE_CLASS(ULevel)
public:
	using ULevelBase::ULevelBase;

	// The spatial hash of the level's colliding actors.
	CollisionHash Collision;
};

// The zone set-up of the first count actors of the level, without events.
void InitAllActorZones(ULevel* level, int32_t count);

// A level's title, author and player counts, all script properties.
class ULevelSummary : public UObject
{
	QE_NATIVE_CLASS(ULevelSummary)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_LevelSummary).
	std::string& Author() { return PropertyRef<std::string>(this, PropOffsets_LevelSummary.Author); }
	std::string& IdealPlayerCount() { return PropertyRef<std::string>(this, PropOffsets_LevelSummary.IdealPlayerCount); }
	std::string& LevelEnterText() { return PropertyRef<std::string>(this, PropOffsets_LevelSummary.LevelEnterText); }
	int32_t& RecommendedEnemies() { return PropertyRef<int32_t>(this, PropOffsets_LevelSummary.RecommendedEnemies); }
	int32_t& RecommendedTeammates() { return PropertyRef<int32_t>(this, PropOffsets_LevelSummary.RecommendedTeammates); }
	std::string& Title() { return PropertyRef<std::string>(this, PropOffsets_LevelSummary.Title); }
};
