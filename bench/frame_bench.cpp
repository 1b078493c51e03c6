// ctest-labels: gamedata
// The frame's own cost on the real entry map (a scratch copy of the game with
// a stand-in Botpack, the player logged in): RunFrame without a window, so
// nothing is drawn and no window events are handled; the clock moves 16 ms a
// frame. Target: 0.3 ms a frame.
#include "benchcheck.h"
#include "app/engine.h"
#include "app/engineclasses.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	// The scratch game with Console=Engine.Console and the stand-in Botpack;
	// null when the game data is absent.
	enginetest::EngineOnScratchGame* FrameGame()
	{
		return enginetest::BenchmarkScratchGame(enginetest::EntryGameOptions());
	}

	void BM_FrameOnEntryWithoutDrawing(benchmark::State& state)
	{
		if (!FrameGame())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		Engine engine(enginetest::UT469dLaunch(FrameGame()->scratch.GameFolder()));
		int64_t now = 1000000;
		engine.SteadyMicroseconds = [&now] { return now += 16000; };
		engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
		engine.LoginPlayer();
		// The first frame measures no time.
		engine.RunFrame();
		for (auto _ : state)
		{
			engine.RunFrame();
			benchmark::DoNotOptimize(engine.RealTimeTotal);
		}
		if (!engine.Viewport || !engine.Viewport->Actor())
			qebench::Fail(state, "the player is not logged in");
		qebench::Work(state, "frames", double(state.iterations()));
	}
	BENCHMARK(BM_FrameOnEntryWithoutDrawing)->Unit(benchmark::kMicrosecond);
}
