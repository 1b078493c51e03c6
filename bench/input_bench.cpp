// ctest-labels: gamedata
// Input events through the Engine on a scratch copy of the real game: each
// key press and release goes to the real Engine.Console's KeyEvent and then
// to the key's binding of the user ini (an axis, a button, an alias), held in
// a PlayerPawn; the frame's TickInput writes them. Target: 1000 events per
// millisecond.
#include "benchcheck.h"
#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "textfixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	// The scratch game with Console=Engine.Console; null when the game data
	// is absent.
	enginetest::EngineOnScratchGame* Game()
	{
		return enginetest::BenchmarkScratchGame(enginetest::ScratchGameOptions());
	}

	// The game's own bindings (DefUser.ini): Up=MoveForward (an axis alias),
	// Shift=Walking (a button alias), and MouseX for the mouse axis.
	void BM_InputEvents(benchmark::State& state)
	{
		if (!Game())
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		Engine engine(enginetest::UT469dLaunch(Game()->scratch.GameFolder()));
		engine.LoadKeyBindings();
		UClass* pawnClass = engine.Packages->FindClass(NameString("Engine.PlayerPawn"));
		engine.Viewport->Actor() = engine.Packages->GetPackage(NameString("Transient"))->NewObject(NameString("BenchPlayer"), pawnClass, ObjectFlags(0), true);

		const InputKey keys[] = { InputKey::Up, InputKey::Shift };
		int64_t events = 0;
		for (auto _ : state)
		{
			for (InputKey key : keys)
			{
				engine.OnWindowKeyDown(key);
				engine.OnWindowRawMouseMove(3, -2);
				engine.OnWindowKeyUp(key);
			}
			// Two mouse-axis resets and two raw mouse axes.
			engine.TickInput(0.01f);
			events += 8;
		}
		state.counters["events/ms"] = benchmark::Counter(double(events) / 1000.0, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_InputEvents);
}
