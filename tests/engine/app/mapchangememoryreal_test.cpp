// ctest-labels: gamedata
// A level left is given back: travelling from Entry to Entry again and again
// over a scratch copy of the real game (with the stand-in Botpack) ends with
// the object heap and the general heap where the first rounds left them.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actors.h"
#include "core/gc.h"
#include "package/package.h"
#include "package/uobject.h"
#include "level/actor.h"
#include "level/level.h"

#include "engineonscratchgame.h"
#include "gamedata.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
	uint64_t LiveHeapBytes()
	{
#if defined(__SANITIZE_ADDRESS__)
		return __sanitizer_get_current_allocated_bytes();
#else
		struct mallinfo2 info = mallinfo2();
		return info.uordblks + info.hblkhd;
#endif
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

