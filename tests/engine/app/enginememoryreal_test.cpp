// ctest-labels: gamedata
// What an Engine over a scratch copy of the real game (with the stand-in
// Botpack) gives back: made, with Entry loaded, and destroyed again and
// again, the object heap and the script nodes' arenas end where they began
// each time, and the general heap keeps no more than the process's own
// tables take on: within 1 % after 20 rounds.

#include "app/engine.h"
#include "core/gc.h"
#include "core/logger.h"
#include "vm/backgroundparse.h"
#include "vm/expressionarena.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "liveheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

TEST(EngineMemory, AnEngineGivesBackEverythingItMade)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
	options.makeEngine = false;
	enginetest::EngineOnScratchGame game(realFolder, options);

	const GCStats before = GC::GetStats();
	const uint64_t nodesBefore = ExpressionArena::Get().BytesUsed();
	const uint64_t backgroundNodesBefore = BackgroundParse::ArenaBytesUsed();
	uint64_t nodesLoaded = 0;
	GCStats loaded;
	uint64_t heapAfterSecond = 0;
	constexpr int Rounds = 20;
	for (int round = 1; round <= Rounds; round++)
	{
		game.MakeEngine();
		game.engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
		ASSERT_NE(game.engine->GameInfo, nullptr);
		loaded = GC::GetStats();
		nodesLoaded = ExpressionArena::Get().BytesUsed() + BackgroundParse::ArenaBytesUsed();
		game.engine.reset();

		const GCStats after = GC::GetStats();
		ASSERT_EQ(after.ObjectCount, before.ObjectCount) << "round " << round;
		ASSERT_EQ(after.ByteTotal, before.ByteTotal) << "round " << round;
		// The scripts parsed for the engine, on this thread and in the
		// background, leave no nodes behind.
		ASSERT_EQ(ExpressionArena::Get().BytesUsed(), nodesBefore) << "round " << round;
		ASSERT_EQ(BackgroundParse::ArenaBytesUsed(), backgroundNodesBefore) << "round " << round;
		// The run's log keeps its lines for the process (six an Engine
		// here), by design: they are counted apart from what the engine
		// gives back.
		Logger::Instance().Clear();
		if (round == 2)
			heapAfterSecond = LiveHeapBytes();
	}
	// The rounds made the whole engine each time: thousands of objects.
	EXPECT_GT(loaded.ObjectCount - before.ObjectCount, 5000u);
	// And parsed scripts: hundreds of kilobytes of nodes.
	EXPECT_GT(nodesLoaded, nodesBefore + backgroundNodesBefore + 100000);
	const uint64_t heapAfterLast = LiveHeapBytes();
	std::printf("live heap after round 2: %llu bytes, after round %d: %llu bytes\n", (unsigned long long)heapAfterSecond, Rounds, (unsigned long long)heapAfterLast);
	// What stays besides is the name table's names of the actors spawned
	// (their numbers run on for the whole process).
	EXPECT_LE(heapAfterLast, heapAfterSecond + heapAfterSecond / 100);
}
