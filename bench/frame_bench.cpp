// The frame's own cost on the real entry map (a scratch copy of the game with
// a stand-in Botpack, the player logged in): RunFrame without a window, so
// nothing is drawn and no window events are handled; the clock moves 16 ms a
// frame. Target: 0.3 ms a frame.
#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/engineinstall.h"
#include "native/nativeclasses.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"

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
	qetest::ScratchGameFolder* FrameGame()
	{
		static std::unique_ptr<qetest::ScratchGameFolder> game = []() -> std::unique_ptr<qetest::ScratchGameFolder> {
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return nullptr;
			auto scratch = std::make_unique<qetest::ScratchGameFolder>(*real);
			InstallEngineSubsystems();
			InstallNativeClasses();
			InstallGameNatives();
			InstallPropertyOffsetBinding();
			auto ini = scratch->SystemFolder() / "Default.ini";
			std::string text = qetest::ReadFileBytes(ini);
			std::string key = "Console=UTMenu.UTConsole";
			size_t at = text.find(key);
			if (at != std::string::npos)
				text.replace(at, key.size(), "Console=Engine.Console");
			qetest::WriteFileBytes(ini, text);
			enginetest::WriteStandInBotpack(scratch->GameFolder(), enginetest::EntryMapBotpackClasses());
			return scratch;
		}();
		return game.get();
	}

	void BM_FrameOnEntryWithoutDrawing(benchmark::State& state)
	{
		if (!FrameGame())
		{
			state.SkipWithError("no game data (set QE_GAMEDATA)");
			return;
		}
		Engine engine(enginetest::UT469dLaunch(FrameGame()->GameFolder()));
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
			state.SkipWithError("the player is not logged in");
	}
	BENCHMARK(BM_FrameOnEntryWithoutDrawing)->Unit(benchmark::kMicrosecond);
}
