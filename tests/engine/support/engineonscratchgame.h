#pragma once

#include "app/engine.h"

#include "scratchgame.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace enginetest
{
	// The engine's runtime as a real-data test needs it: the engine's
	// subsystems, the native classes, the game natives and the property offset
	// binding.
	void InstallEngineRuntime();

	// What an EngineOnScratchGame does after the copy.
	struct ScratchGameOptions
	{
		// Default.ini's "Console=UTMenu.UTConsole" becomes "Console=Engine.Console".
		bool plainConsole = true;
		// The classes of the stand-in Botpack.u written into the copy; none is
		// written when empty.
		std::optional<std::vector<std::pair<std::string, std::string>>> botpack;
		// Makes the Engine with the 469d launch record.
		bool makeEngine = true;
		// Then loads Entry with an Engine.GameInfo.
		bool loadEntry = false;
	};

	// The options most real-data tests use: the plain console, the stand-in
	// Botpack with the entry map's classes, the Engine, and (when asked) Entry.
	ScratchGameOptions EntryGameOptions(bool loadEntry = false);

	// The first actor of the class (by its name) in the engine's current level;
	// null when there is none.
	UActor* FirstActorOfClass(const Engine& engine, const std::string& className);

	// The message lines the engine's console keeps for the screen (the
	// console's MsgText, where the player's ClientMessage puts a message).
	std::vector<std::string> ConsoleMessageLines(const Engine& engine);

	// An Engine over a scratch copy of the real game folder (nothing is ever
	// written into the data), with the engine's runtime installed first.
	struct EngineOnScratchGame
	{
		EngineOnScratchGame(const std::filesystem::path& realGameFolder, const ScratchGameOptions& options);

		// Makes the Engine on the copy (when the options did not).
		void MakeEngine();
		// Loads Entry with an Engine.GameInfo.
		void LoadEntry();

		qetest::ScratchGameFolder scratch;
		std::unique_ptr<Engine> engine;
	};

	// Entry in a window, as the player starts it: a scratch copy with the plain
	// console, windowed start-up and the stand-in Botpack with the classes a
	// run needs, its XDG data folder a scratch folder of its own (dataName),
	// and the launch record of "Entry?game=Engine.GameInfo". The Engine is made
	// by the test.
	struct EntryWindowGame
	{
		EntryWindowGame(const std::filesystem::path& realGameFolder, const char* dataName);

		GameLaunchInfo Launch() const;

		qetest::ScratchFolder dataHome;
		EngineOnScratchGame setup;
	};

	// The one scratch game of a benchmark program, made without an Engine on
	// the first call with that call's options (later calls get the same one);
	// null when the game data is absent.
	EngineOnScratchGame* BenchmarkScratchGame(const ScratchGameOptions& options);
}
