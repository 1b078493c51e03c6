#pragma once

#include "package/nativeclassdecl.h"
#include "package/propertyoffset.h"
#include "level/propertyoffsets_level.h"
#include "level/collisionhash.h"
#include "level/model.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ULevelInfo;
class UNavigationPoint;
class Package;

// One reach spec: a directed edge of the path network from Start to End,
// its cost, the largest collision cylinder that fits along it, the flag word
// saved with the map (no one interprets it) and whether it was pruned.
struct ReachSpec
{
	int32_t Distance = 0;
	UNavigationPoint* Start = nullptr;
	UNavigationPoint* End = nullptr;
	int32_t CollisionRadius = 0;
	int32_t CollisionHeight = 0;
	int32_t Flags = 0;
	uint8_t bPruned = 0;
};

// What the level needs from the engine that runs it, installed from above.
// Until one is installed every answer is the idle one.
class LevelHost
{
public:
	virtual ~LevelHost() = default;
	// The LevelInfo of the current map (its bPlayersOnly rules the ticking of
	// every level); null when no map runs.
	virtual ULevelInfo* CurrentLevelInfo() { return nullptr; }
	// The package that spawned actors go to (the current map's); null: the
	// package of the spawning actor's level.
	virtual Package* LevelPackage() { return nullptr; }
	// The player's actor (the viewport's); null without one.
	virtual UActor* PlayerActor() { return nullptr; }
	// Tells the player a problem the level met (a file it refused): shown
	// where the game shows messages once the player can see it. The log has
	// it already.
	virtual void TellPlayer(const std::string& /*text*/) {}

	// The installed host (never null), and installing one (null: the idle one).
	static LevelHost& Get();
	static void Install(LevelHost* host);
};

// What the renderer keeps per level. The level owns it and frees it with
// itself; the renderer creates it on first use and knows its real type.
class LevelRenderSlot
{
public:
	virtual ~LevelRenderSlot() = default;
};

// A level: the stored part (actors and URL record) comes from ULevelBase; the
// level's run-time members (collision hash, render data) join it here.
class ULevel : public ULevelBase
{
	QE_NATIVE_CLASS(ULevel)
public:
	// Its model and text blocks, besides what the base holds.
	GCBlock* MarkReferences(GCBlock* head) override;
	using ULevelBase::ULevelBase;

	// After the actors and the URL: the model (a reference, loaded at once),
	// the path links, and what a map stores after them (see SavedTimeSeconds).
	// A truncated link raises "Unexpected end of file"; the links read before
	// it stay.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// Links the collision hash to the level's LevelInfo, to the level and to
	// its model.
	void SetupRuntimeData(ULevelInfo* levelInfo);

	// One frame: every actor of the list ticked once (an actor's owner
	// first), spawned actors in the same pass, destroyed ones dropped from
	// the list at the end and the rest renumbered. Paused, player pawns get
	// only their input and actors with bAlwaysTick a full tick; with the
	// current LevelInfo's bPlayersOnly only player pawns and bAlwaysTick
	// actors tick.
	void TickActors(float deltaTime, bool paused);
	// Ticks the actor once in this pass, after the actors it depends on. Its
	// LifeSpan runs down (Role 2 or more); at 0 it gets Expired and is
	// destroyed.
	void TickActor(float deltaTime, UActor* actor);

	Array<ReachSpec> PathLinks;
	UModel* Model = nullptr;

	// What the game's maps store after the path links, kept as read so that a
	// save writes it back: a copy of the LevelInfo's TimeSeconds from when the
	// map was saved, with the 32-bit word stored after it (zero in the game's
	// maps), then the level's text blocks up to the end of its data:
	// references to the text buffers the editor keeps with the level, most of
	// them none. Bytes there that are not a run of references of the package
	// are kept as they are in UnreadTail. A file that ends after its path
	// links (HasSavedTime false) has none of it, and its save ends there too.
	bool HasSavedTime = false;
	float SavedTimeSeconds = 0.0f;
	uint32_t SavedTimeWord = 0;
	Array<UObject*> TextBlocks;
	std::vector<uint8_t> UnreadTail;
	CollisionHash Collision;
	// The travel texts that arrived with the level, by key.
	std::map<std::string, std::string> TravelInfo;
	// Flips after every tick pass: an actor whose bTicked equals it has been
	// ticked in the current pass.
	bool TickFlag = false;
	// The renderer's state of this level (light-map caches, light tree, glow).
	std::unique_ptr<LevelRenderSlot> RenderData;
};

// The zone set-up of the first count actors of the level, without events.
void InitAllActorZones(ULevel* level, int32_t count);

// The level held in the second Harry Potter title's special pause, or null
// (none at start). Only that title's debug key changes it. The pointer is only
// compared with actors' levels, never followed.
ULevel* SpecialPauseLevel();
void SetSpecialPauseLevel(ULevel* level);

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
