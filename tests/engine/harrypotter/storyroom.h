#pragma once

// The level tests' worlds on the story fixture: the program's one shared game
// (realworld.h) started as the first title, with the titles' own properties
// declared as Engine.u loads (storygame.h), and the walled room of the
// physics tests (physicsroom.h) on it with the titles' physics installed.

#include "harrypotter/storyphysics.h"
#include "core/scriptruntime.h"
#include "level/hpphysics.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"

#include "physicsroom.h"
#include "storygame.h"
#include "storyphysicsscope.h"

#include <functional>
#include <memory>
#include <optional>

namespace storytest
{
	// The story game's declarations, for as long as the shared game is the
	// story game.
	inline std::unique_ptr<enginetest::StoryGame>& StoryDeclarations()
	{
		static std::unique_ptr<enginetest::StoryGame> declarations;
		return declarations;
	}

	// Starts the shared game as the story game (once; a shared game already
	// started stays as it is), prepare first doing what it does to the copy
	// of the game folder (errors are the game's Error()).
	inline void StartStoryGame(const std::function<void(enginetest::RealGame&)>& prepare = {})
	{
		auto& game = leveltest::SharedGame();
		if (game)
			return;
		game = enginetest::StoryGame::FromGameData();
		if (!game)
			return;
		if (prepare)
		{
			// What prepare loads to write finds the object model's native
			// classes, and enters no natives by index: the game's own load
			// enters them.
			ScriptRuntime::Install(nullptr);
			InstallNativeSubsystem();
			InstallNativeClasses();
			if (!game->TryPrepare(prepare))
				return;
		}
		StoryDeclarations() = std::make_unique<enginetest::StoryGame>();
		InstallLevelSubsystem();
		InstallPropertyOffsetBinding();
		game->TryStart();
		InstallLevelScriptRuntime();
	}

	inline void StopStoryGame()
	{
		leveltest::StopSharedGame();
		StoryDeclarations().reset();
	}

	// The walled room of the physics tests on the story game, the titles'
	// physics installed for each test.
	class StoryRoomTest : public leveltest::PhysicsRoom
	{
	protected:
		static void SetUpTestSuite() { StartStoryGame(); }
		static void TearDownTestSuite() { StopStoryGame(); }

		void SetUp() override
		{
			PhysicsRoom::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ASSERT_TRUE(RunningGame().IsHP1()) << "the story game runs as the first title";
			ASSERT_TRUE(HPPhysics::IsEnabled()) << "TARNWICK_QE_PHYSICS turns the titles' physics off";
			physics.emplace();
		}

		void TearDown() override { physics.reset(); }

		// A class of the test's own under the Engine class, every event let
		// through its masks.
		UClass* Derived(const char* base) { return world->Derived(base, (std::string("QeStory") + base).c_str()); }

	private:
		std::optional<StoryPhysicsScope> physics;
	};
}
