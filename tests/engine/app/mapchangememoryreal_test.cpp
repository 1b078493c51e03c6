// ctest-labels: gamedata
// A level left is given back: travelling from Entry to Entry again and again
// over a scratch copy of the real game (with the stand-in Botpack) ends with
// the object heap, the general heap and the array budgets of the package
// files where the first rounds left them.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actors.h"
#include "core/gc.h"
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/uobject.h"
#include "level/actor.h"
#include "level/level.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "liveheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace
{
	// What the dynamic arrays loaded from the packages that every level
	// shares (those the manager keeps open by name) hold of their files'
	// budgets, all together.
	uint64_t SharedArrayMemory(const PackageManager& packages)
	{
		uint64_t used = 0;
		for (const auto& [name, root] : packages.packages)
		{
			if (root && root->Object)
				used += static_cast<const Package*>(root->Object)->arrayMemory.Used();
		}
		return used;
	}

	uint64_t ActorsIn(const ULevel* level)
	{
		uint64_t count = 0;
		for (UActor* actor : level->Actors)
			count += actor ? 1 : 0;
		return count;
	}

	// The live objects whose package is the given one.
	uint64_t ObjectsOf(const Package* package)
	{
		uint64_t count = 0;
		for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
		{
			auto* object = dynamic_cast<UObject*>(block->Object());
			if (object && object->Package == package)
				count++;
		}
		return count;
	}
}

TEST(MapChangeMemory, ALevelLeftIsGivenBack)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	const URL entry("Entry?game=Engine.GameInfo");
	engine.LoadMap(entry, {});
	// The level is whole: its actors, the level and its models.
	const uint64_t levelObjects = ObjectsOf(engine.LevelPackage);
	EXPECT_GT(levelObjects, 30u);
	const GCStats afterFirst = GC::GetStats();

	uint64_t heapAfterSecond = 0;
	constexpr int Rounds = 100;
	for (int round = 1; round <= Rounds; round++)
	{
		engine.LoadMap(entry, {});
		ASSERT_NE(engine.GameInfo, nullptr) << "round " << round;
		// The level left is gone, package and all, and the new one is as
		// whole as the first.
		const GCStats now = GC::GetStats();
		ASSERT_EQ(now.ObjectCount, afterFirst.ObjectCount) << "round " << round;
		ASSERT_EQ(now.ByteTotal, afterFirst.ByteTotal) << "round " << round;
		ASSERT_EQ(ObjectsOf(engine.LevelPackage), levelObjects) << "round " << round;
		if (round == 2)
			heapAfterSecond = LiveHeapBytes();
	}
	const uint64_t heapAfterLast = LiveHeapBytes();
	std::printf("live heap after round 2: %llu bytes, after round %d: %llu bytes\n", (unsigned long long)heapAfterSecond, Rounds, (unsigned long long)heapAfterLast);
	EXPECT_LE(heapAfterLast, heapAfterSecond + heapAfterSecond / 100);
}

TEST(MapChangeMemory, ALevelStillReachedStaysUntilLetGo)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	const URL entry("Entry?game=Engine.GameInfo");
	engine.LoadMap(entry, {});
	const GCStats afterFirst = GC::GetStats();
	ASSERT_NE(engine.Console, nullptr);

	// An object that outlives the level (the console) keeps the old game
	// info in a property: what it reaches stays, the level and every actor
	// of it (the objects of the package that nothing reaches, such as the
	// editor's cameras, go).
	UGameInfo* oldGame = engine.GameInfo;
	ULevel* oldLevel = engine.Level;
	const uint64_t actorCount = oldLevel->Actors.Count;
	UObject* border = engine.Console->Border();
	engine.Console->Border() = oldGame;
	engine.LoadMap(entry, {});
	EXPECT_GT(GC::GetStats().ObjectCount, afterFirst.ObjectCount + 10);
	ASSERT_EQ(oldGame->XLevel(), oldLevel);
	ASSERT_EQ(oldLevel->Actors.Count, actorCount);
	uint64_t actorsChecked = 0;
	for (UActor* actor : oldLevel->Actors)
	{
		if (!actor)
			continue;
		EXPECT_EQ(actor->XLevel(), oldLevel);
		EXPECT_NE(actor->Class, nullptr);
		actorsChecked++;
	}
	EXPECT_GT(actorsChecked, 5u);

	// Let go, it goes at the next change, with the level left then.
	engine.Console->Border() = border;
	engine.LoadMap(entry, {});
	const GCStats after = GC::GetStats();
	EXPECT_EQ(after.ObjectCount, afterFirst.ObjectCount);
	EXPECT_EQ(after.ByteTotal, afterFirst.ByteTotal);
}


// Entry entered again and again by travel, as a console command or a
// script's ClientTravel asks for it, served at the end of a frame: each entry
// reads the map's file anew and loads every actor of it, the player arrives,
// and what the arrays loaded take of their files' budgets (the map's own,
// sized by its file, and those of the packages every level shares) stays
// where the first entry left it, so entering once more never runs out.
TEST(MapChangeMemory, EntryEnteredByTravelAgainAndAgainLoadsEveryTime)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	int64_t now = 5000000;
	engine.SteadyMicroseconds = [&now] { return now; };
	engine.LoginPlayer();
	const uint64_t entryBudget = PackageLimits::ArrayMemoryFor(std::filesystem::file_size(game.scratch.GameFolder() / "Maps" / "Entry.unr"));

	constexpr int Entries = 20;
	int entered = 0;
	uint64_t actors = 0, levelFirst = 0, levelLast = 0, sharedFirst = 0, sharedLast = 0;
	for (int entry = 1; entry <= Entries; entry++)
	{
		SCOPED_TRACE("entry " + std::to_string(entry));
		// A level that has run for a while: the one entered starts anew.
		ASSERT_NE(engine.LevelInfo, nullptr);
		engine.LevelInfo->TimeSeconds() = 99.0f;
		engine.ClientTravel("Entry?game=Engine.GameInfo?Class=Botpack.TMale1", 0, false);
		now += 10000;
		engine.RunFrame();
		ASSERT_TRUE(engine.PendingTravelURL.Map.empty());
		ASSERT_NE(engine.LevelPackage, nullptr);
		ASSERT_NE(engine.Level, nullptr);
		ASSERT_NE(engine.LevelInfo, nullptr);
		ASSERT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");
		ASSERT_EQ(engine.LevelInfo->TimeSeconds(), 0.0f) << "the level left is current still";
		ASSERT_NE(engine.GameInfo, nullptr);
		ASSERT_NE(engine.Viewport->Actor(), nullptr) << "the player did not arrive";
		// The map's actors that play keeps, the game info and the player's
		// pawn, the same each time.
		const uint64_t actorsNow = ActorsIn(engine.Level);
		if (entry == 1)
			actors = actorsNow;
		ASSERT_EQ(actorsNow, actors);

		const PackageLimits::ArrayMemoryBudget& budget = engine.LevelPackage->arrayMemory;
		EXPECT_EQ(budget.Total(), entryBudget);
		levelLast = budget.Used();
		sharedLast = SharedArrayMemory(*engine.Packages);
		if (entry == 1)
		{
			levelFirst = levelLast;
			sharedFirst = sharedLast;
		}
		ASSERT_LE(levelLast, levelFirst);
		ASSERT_LE(sharedLast, sharedFirst);
		entered++;
	}
	std::printf("%d entries of %llu actors; the map's arrays took %llu of %llu bytes after the first entry and %llu after the last, the shared "
				"packages' %llu and %llu\n",
		entered, (unsigned long long)actors, (unsigned long long)levelFirst, (unsigned long long)entryBudget, (unsigned long long)levelLast,
		(unsigned long long)sharedFirst, (unsigned long long)sharedLast);
	EXPECT_EQ(entered, Entries);
	EXPECT_GE(actors, 10u);
	EXPECT_EQ(levelLast, levelFirst);
	EXPECT_EQ(sharedLast, sharedFirst);
}
