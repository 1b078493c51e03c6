// ctest-labels: gamedata display
// The story titles' fixes through whole frames of an Engine over a scratch
// copy of the real game, run under the first title's game id "HP" (and the
// second's, "Game") with the game window open on the virtual X server and no
// answers put in the fixes' place: TickFrame's steps in their order once a
// frame with the frame's real time, the frame limiter's cadence, Shift read
// from the game window's key state, a cut-scene skip started by Space through
// the window, the player's PlayerTick held by it, the reveal that the level
// change starts, and the splash and storybook skips on the console's menu
// book. The title's HUD, scene, console and menu book are laid out by hand.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "app/mods/modclock.h"
#include "app/mods/modframe.h"
#include "app/storyhooks.h"
#include "launcher/resourceloaderpk3.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "render/renderdevice.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/resourceloader.h"

#include "gamewindowtesting.h"
#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "inilines.h"
#include "logcapture.h"
#include "modsfixture.h"
#include "recordingrenderdevice.h"
#include "runninggamescope.h"
#include "standinbotpack.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace HP1::Mods;

namespace
{
	namespace fs = std::filesystem;

	using enginetest::DisplayScope;

	using qetest::RecordingDeviceFactory;

	// What the recording steps noted: each step's name, the Discord tick
	// with its time.
	std::vector<std::string>& StepLog()
	{
		static std::vector<std::string> log;
		return log;
	}

	FrameSteps RecordingSteps()
	{
		FrameSteps steps;
		steps.holdLoadingScreen = [] { StepLog().push_back("hold"); };
		steps.skipSplashAndIntro = [] { StepLog().push_back("splash"); };
		steps.selectSlotInMenu = [] { StepLog().push_back("slot"); };
		steps.skipStorybook = [] { StepLog().push_back("storybook"); };
		steps.discordTick = [](float elapsed) { StepLog().push_back("discord " + std::to_string(int(elapsed * 1000.0f + 0.5f))); };
		steps.applyPathFixes = [] { StepLog().push_back("paths"); };
		steps.installMovementHooks = [] { StepLog().push_back("movement"); };
		steps.installFreeCamHooks = [] { StepLog().push_back("freecam"); };
		steps.installFireCrabHook = [] { StepLog().push_back("firecrab"); };
		steps.limitFrameRate = [] { StepLog().push_back("limit"); };
		return steps;
	}

	// The steps in use for a scope; the engine's own come back at its end.
	struct StepsScope
	{
		explicit StepsScope(const FrameSteps& steps)
		{
			StepLog().clear();
			CurrentFrameSteps() = steps;
		}
		~StepsScope() { CurrentFrameSteps() = EngineFrameSteps(); }
		StepsScope(const StepsScope&) = delete;
		StepsScope& operator=(const StepsScope&) = delete;
	};


	// An Engine on the entry map in its game window with the player logged
	// in, its clock moved by the test, running as "HP" from here on.
	struct StoryFrameGame
	{
		explicit StoryFrameGame(const fs::path& realFolder) : game(realFolder, WithoutEngine())
		{
			enginetest::ReplaceIniLine(game.scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
			game.MakeEngine();
			engine = game.engine.get();
			engine->LoadEngineSettings();
			engine->OpenWindow();
			game.LoadEntry();
			engine->LoginPlayer();
			engine->SteadyMicroseconds = [this] { return now; };
			engine->LaunchInfo.GameExecutableName = "HP";
			story = std::make_unique<qetest::AlteredGameScope>("HP");
			ResetCutsceneSkip();
			// The first frame measures no time.
			Frame(0);
		}

		~StoryFrameGame()
		{
			ResetCutsceneSkip();
			story.reset();
		}

		StoryFrameGame(const StoryFrameGame&) = delete;
		StoryFrameGame& operator=(const StoryFrameGame&) = delete;

		static enginetest::ScratchGameOptions WithoutEngine()
		{
			// A travel asks for the player class of the game's own settings.
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack = enginetest::RunBotpackClasses();
			options.makeEngine = false;
			return options;
		}

		// Runs one frame after the clock moved on by the microseconds.
		void Frame(int64_t micros)
		{
			now += micros;
			engine->RunFrame();
		}

		// A key event of the game window, handled at the next frame's input.
		void PushKey(SDL_Scancode scancode, SDL_Keycode sym, bool down)
		{
			SDL_Event e = {};
			e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
			e.key.windowID = SDL_GetWindowID(*static_cast<SDL_Window**>(engine->Window->GetNativeHandle()));
			e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
			e.key.keysym.scancode = scancode;
			e.key.keysym.sym = sym;
			ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
		}

		// The level seconds one frame of the microseconds adds.
		float LevelSecondsOfFrame(int64_t micros)
		{
			float before = engine->LevelInfo->TimeSeconds();
			Frame(micros);
			return engine->LevelInfo->TimeSeconds() - before;
		}

		DisplayScope display;
		RecordingDeviceFactory factory;
		enginetest::EngineOnScratchGame game;
		Engine* engine = nullptr;
		std::unique_ptr<qetest::AlteredGameScope> story;
		int64_t now = 5000000;
	};
}

TEST(ModsEngineFrame, TickFrameRunsItsStepsOnceAFrameInTheirOrder)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	StoryFrameGame game(realFolder);
	Engine& engine = *game.engine;
	ASSERT_NE(engine.Console, nullptr);
	StepsScope steps(RecordingSteps());

	// "HP": the nine steps, the Rich Presence tick with the frame's real time.
	game.Frame(16000);
	const std::vector<std::string> first = { "hold", "splash", "slot", "storybook", "discord 16", "paths", "movement", "freecam", "limit" };
	EXPECT_EQ(StepLog(), first);

	// Without a console nothing runs.
	UConsole* console = engine.Console;
	engine.Console = nullptr;
	StepLog().clear();
	game.Frame(16000);
	EXPECT_TRUE(StepLog().empty());
	engine.Console = console;

	// "Game": the fire crab's hook, then the limiter. This game's actors lack
	// the second title's tick properties, so its level is not ticked then.
	{
		engine.LaunchInfo.GameExecutableName = "Game";
		qetest::AlteredGameScope second("Game");
		ULevel* level = engine.Level;
		engine.Level = nullptr;
		StepLog().clear();
		game.Frame(16000);
		EXPECT_EQ(StepLog(), (std::vector<std::string>{ "firecrab", "limit" }));
		engine.Level = level;
		engine.LaunchInfo.GameExecutableName = "HP";
	}

	// Other games: none.
	{
		engine.LaunchInfo.GameExecutableName = "UnrealTournament";
		qetest::AlteredGameScope other("UnrealTournament");
		StepLog().clear();
		game.Frame(16000);
		EXPECT_TRUE(StepLog().empty());
		engine.LaunchInfo.GameExecutableName = "HP";
	}
}

TEST(ModsEngineFrame, TheLimiterKeepsTheCadenceAndShiftComesFromTheGameWindow)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	StoryFrameGame game(realFolder);
	Engine& engine = *game.engine;
	ASSERT_NE(engine.Window, nullptr);
	ASSERT_NE(engine.LevelInfo, nullptr);
	engine.LevelInfo->TimeDilation() = 1.0f;

	// The engine's own steps with a clock of the test's: the rich-presence
	// tick with the frame's time.
	modstest::FakeClock clock;
	ResetFrameLimiter();
	ASSERT_EQ(GetFrameLimit(), 60);
	{
		FrameSteps steps = EngineFrameSteps();
		steps.discordTick = [](float elapsed) { StepLog().push_back("discord " + std::to_string(int(elapsed * 1000.0f + 0.5f))); };
		StepsScope scope(steps);
		game.Frame(16000);
		EXPECT_EQ(StepLog(), (std::vector<std::string>{ "discord 16" }));
	}
	const int64_t period = 16666666;
	const int64_t start = modstest::FakeClock::now;
	EXPECT_EQ(GetNextFrameTime(), start + period);
	EXPECT_TRUE(modstest::FakeClock::sleeps.empty()) << "the first limited frame does not wait";
	// An early frame waits for its turn: a sleep to half a millisecond
	// before it, then the spin.
	game.Frame(16000);
	ASSERT_EQ(modstest::FakeClock::sleeps.size(), 1u);
	EXPECT_EQ(modstest::FakeClock::sleeps[0], start + period - 500000);
	EXPECT_GE(modstest::FakeClock::now, start + period);
	EXPECT_EQ(GetNextFrameTime(), start + 2 * period);

	// Shift held in the game window: the level runs 2.5 times as fast; let go,
	// at its own pace again.
	EXPECT_NEAR(game.LevelSecondsOfFrame(16000), 0.016f, 1e-4f);
	game.PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
	EXPECT_NEAR(game.LevelSecondsOfFrame(16000), 0.04f, 1e-4f);
	EXPECT_TRUE(engine.Window->GetKeyState(InputKey::Shift));
	EXPECT_NEAR(game.LevelSecondsOfFrame(16000), 0.04f, 1e-4f);
	game.PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
	EXPECT_NEAR(game.LevelSecondsOfFrame(16000), 0.016f, 1e-4f);
	EXPECT_FALSE(engine.Window->GetKeyState(InputKey::Shift));
	ResetFrameLimiter();
}

TEST(ModsEngineFrame, TheSkipsReadTheMenuBookOfTheEnginesConsole)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	StoryFrameGame game(realFolder);
	Engine& engine = *game.engine;

	// The engine's console becomes one of the game's console class with the
	// title's menu book after its own properties.
	UConsole* gameConsole = engine.Console;
	UClass* consoleBase = gameConsole->Class;
	UClass* consoleClass = enginetest::NewDerivedClass(consoleBase, "HPConsole", [consoleBase](UClass* cls) {
		const uint64_t extra = (consoleBase->StructSize + 7) / 8 * 8;
		cls->Properties.Add(objtest::NewProperty<UObjectProperty>("menuBook", extra));
		cls->StructSize = extra + 8;
	});
	UConsole* console = UObject::Cast<UConsole>(enginetest::NewTransientObject(*engine.Packages, consoleClass, "HPConsole0"));
	console->Viewport() = engine.Viewport;
	using modstest::Kind;
	UObject* book = modstest::NewScriptObject("HPMenu.HPMenuBook", "menuBook0",
		{ { Kind::Bool, "bShowSplash" }, { Kind::Int, "numSplashScreens" }, { Kind::Int, "curSplashScreen" }, { Kind::Float, "fShowSplashTime" },
			{ Kind::Object, "StoryBookPage" } });
	UObject* page = modstest::NewScriptObject("HPMenu.HPMenuStoryBookPage", "StoryBookPage0",
		{ { Kind::Int, "iCurrentStory" }, { Kind::Int, "iCurrentPage" }, { Kind::Float, "_PageTimer" }, { Kind::Bool, "bWindowVisible" },
			{ Kind::Int, "NumStoryPages", 17 } });
	modstest::Prop<UObject*>(console, "menuBook") = book;
	modstest::Prop<UObject*>(book, "StoryBookPage") = page;
	engine.Console = console;

	// The splash stands at its last screen after the next frame.
	modstest::SetBool(book, "bShowSplash", true);
	modstest::Prop<int32_t>(book, "numSplashScreens") = 4;
	modstest::Prop<float>(book, "fShowSplashTime") = 3.0f;
	game.Frame(16000);
	EXPECT_EQ(modstest::Prop<int32_t>(book, "curSplashScreen"), 3);
	EXPECT_EQ(modstest::Prop<float>(book, "fShowSplashTime"), -1.0f);

	// A visible storybook turns to its story's last page only in the frame
	// after Space was pressed in the game window.
	modstest::SetBool(page, "bWindowVisible", true);
	modstest::Prop<int32_t>(page, "iCurrentStory") = 2;
	modstest::Prop<int32_t>(page, "NumStoryPages", 2) = 5;
	game.Frame(16000);
	EXPECT_EQ(modstest::Prop<int32_t>(page, "iCurrentPage"), 0);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
	game.Frame(16000);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
	EXPECT_EQ(modstest::Prop<int32_t>(page, "iCurrentPage"), 4);
	EXPECT_EQ(modstest::Prop<float>(page, "_PageTimer"), -1000.0f);

	engine.Console = gameConsole;
}

TEST(ModsEngineFrame, ASkipHoldsThePlayerTickAndALevelChangeRevealsIt)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	StoryFrameGame game(realFolder);
	Engine& engine = *game.engine;
	StepsScope steps(RecordingSteps());
	engine.LevelInfo->TimeDilation() = 1.0f;

	UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(player, nullptr);
	ASSERT_TRUE(player->HasProperty(NameString("myHUD")));
	// The player walks; its HUD is the title's, playing a scene.
	player->GotoState(NameString("PlayerWalking"), NameString());
	ASSERT_EQ(player->GetStateName(), NameString("PlayerWalking"));
	// The console's scripts call the HUD: a HUD of the game's with the
	// title's two properties after its own.
	UClass* hudBase = engine.Packages->FindClass(NameString("Engine.HUD"));
	ASSERT_NE(hudBase, nullptr);
	const uint64_t extra = (hudBase->StructSize + 7) / 8 * 8;
	UClass* hudClass = enginetest::NewDerivedClass(hudBase, "BaseHUD", [extra](UClass* cls) {
		UBoolProperty* cutSceneMode = objtest::NewProperty<UBoolProperty>("bCutSceneMode", extra);
		cutSceneMode->BitMask = 1;
		cls->Properties.Add(cutSceneMode);
		cls->Properties.Add(objtest::NewProperty<UObjectProperty>("curCutScene", extra + 8));
		cls->StructSize = extra + 16;
	});
	UObject* hud = enginetest::NewTransientObject(*engine.Packages, hudClass, "BaseHUD0");
	UObject* scene = modstest::NewScriptObject("HPBase.CutScene", "Cutscene7", { { modstest::Kind::Bool, "bPlaying" } });
	*static_cast<UObject**>(player->PropertyValueRefByName(NameString("myHUD"))) = hud;
	auto playScene = [&](bool playing) {
		modstest::SetBool(hud, "bCutSceneMode", playing);
		modstest::Prop<UObject*>(hud, "curCutScene") = playing ? scene : nullptr;
	};
	playScene(true);

	// The player's events, wherever the player's class and state define them.
	auto log = std::make_shared<enginetest::EventLog>();
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	UState* walking = nullptr;
	for (UStruct* c = player->Class; c && !walking; c = c->BaseStruct)
	{
		if (UClass* cls = UObject::TryCast<UClass>(c))
		{
			auto it = cls->States.find(NameString("PlayerWalking"));
			if (it != cls->States.end())
				walking = it->second;
		}
	}
	ASSERT_NE(walking, nullptr);
	for (UState* owner : { static_cast<UState*>(player->Class), walking })
	{
		for (const char* event : { "PlayerInput", "PlayerTick" })
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(owner, event, nullptr, log));
	}
	auto eventsOfFrame = [&](int64_t micros) {
		log->clear();
		game.Frame(micros);
		std::string events;
		for (const enginetest::HandledEvent& e : *log)
		{
			if (e.Object == player)
				events += (events.empty() ? "" : " ") + e.Handler.substr(e.Handler.find('.') + 1);
		}
		return events;
	};
	EXPECT_EQ(eventsOfFrame(16000), "PlayerInput PlayerTick");

	// Space through the game window starts the skip; Shift held changes no
	// time then. F, pressed before, goes on to the fly key's note.
	HP1::EnvHooks::TakeNotedFlyKey();
	game.PushKey(SDL_SCANCODE_F, SDLK_f, true);
	game.PushKey(SDL_SCANCODE_F, SDLK_f, false);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
	game.PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
	std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(eventsOfFrame(16000), "PlayerInput PlayerTick") << "a scene in the HUD plays on"; });
	EXPECT_TRUE(HP1::EnvHooks::TakeNotedFlyKey());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Cutscene skip: fade out Cutscene7"), lines.end());
	ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::FadeOut);
	EXPECT_NEAR(game.LevelSecondsOfFrame(100000), 0.1f, 1e-4f);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
	game.PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
	for (int i = 0; i < 5 && GetCutsceneSkipState() == CutsceneSkipState::FadeOut; i++)
		game.Frame(100000);
	ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Running);

	// Running: a frame of a quarter second is 0.8 s of level time in 48
	// sub-steps, and the fixes' steps run once.
	StepLog().clear();
	EXPECT_NEAR(game.LevelSecondsOfFrame(250000), 0.8f, 1e-3f);
	EXPECT_EQ(std::count(StepLog().begin(), StepLog().end(), "hold"), 1);

	// Once the HUD has left the scene, the walking player gets his input but no PlayerTick.
	playScene(false);
	EXPECT_EQ(eventsOfFrame(16000), "PlayerInput");

	// A level change reveals the skip: a travel to the same map served by the frame.
	ASSERT_NE(GetCutsceneSkipState(), CutsceneSkipState::Idle);
	ResetCutsceneSkip();
	playScene(true);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
	game.Frame(16000);
	game.PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
	ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::FadeOut);
	ULevel* before = engine.Level;
	handlers.clear();
	engine.ClientTravel("Entry?game=Engine.GameInfo", 0, false);
	lines = qetest::LoggedDuring([&] { game.Frame(16000); });
	EXPECT_NE(engine.Level, before);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Cutscene skip: reveal (level change/load)"), lines.end());
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Reveal);
	for (int i = 0; i < 5 && GetCutsceneSkipState() == CutsceneSkipState::Reveal; i++)
		game.Frame(100000);
	EXPECT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Idle);
}
