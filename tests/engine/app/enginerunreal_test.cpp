// ctest-labels: gamedata display
// A whole run of the engine on a scratch copy of the real game with a
// stand-in Botpack, on a virtual X server: start-up, frames until the game
// window is closed, and the shutdown with the configuration on disk. The
// test's clock counts the frames; it asks for a map during one frame and
// closes the window through SDL in another.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "audio/audioclasses.h"
#include "core/commandline.h"
#include "core/eventnames.h"
#include "deusex/windows.h"
#include "launcher/resourceloaderpk3.h"
#include "level/level.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/resourceloader.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratch.h"
#include "scratchgame.h"
#include "deusexclassesinmemory.h"
#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "gamewindowtesting.h"
#include "inilines.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace
{
	namespace fs = std::filesystem;


	// The sections of an ini file on disk: section, key to the first value.
	std::map<std::string, std::map<std::string, std::string>> ReadIniOnDisk(const fs::path& file)
	{
		std::map<std::string, std::map<std::string, std::string>> sections;
		std::ifstream in(file);
		std::string line;
		std::string section;
		while (std::getline(in, line))
		{
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
			{
				section = line.substr(1, line.size() - 2);
				sections[section];
				continue;
			}
			size_t equals = line.find('=');
			if (equals != std::string::npos)
				sections[section].emplace(line.substr(0, equals), line.substr(equals + 1));
		}
		return sections;
	}



	// The scratch game as the run sees it: the plain console, a window, the
	// stand-in Botpack.
	struct RunScratchGame
	{
		explicit RunScratchGame(const fs::path& realFolder) : setup(realFolder, RunOptions())
		{
			setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
			enginetest::ReplaceIniLine(scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
		}

		static enginetest::ScratchGameOptions RunOptions()
		{
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.botpack = enginetest::RunBotpackClasses();
			options.makeEngine = false;
			return options;
		}

		GameLaunchInfo Launch() const
		{
			GameLaunchInfo launch = enginetest::UT469dLaunch(scratch.GameFolder());
			launch.Url = "Entry?game=Engine.GameInfo";
			return launch;
		}

		qetest::ScratchFolder dataHome{ "qe-run-data" };
		enginetest::EngineOnScratchGame setup;
		qetest::ScratchGameFolder& scratch = setup.scratch;
	};

	// A clock for Engine::Run that moves 16 ms per call (one call a frame),
	// runs the test's action for each frame and closes the window at the
	// closing frame. A run that outlives the guard is stopped.
	struct FrameCounter
	{
		FrameCounter(Engine& engine, int closingFrame) : engine(engine), closingFrame(closingFrame)
		{
			engine.SteadyMicroseconds = [this] { return Tick(); };
		}

		int64_t Tick()
		{
			frames++;
			if (engine.Window && title.empty())
				title = engine.Window->GetWindowTitle();
			if (onFrame)
				onFrame(frames);
			if (frames == closingFrame && engine.Window)
				enginetest::PushWindowClose(*engine.Window);
			if (frames > closingFrame + 100)
				engine.QuitRequested = true;
			now += 16000;
			return now;
		}

		Engine& engine;
		int closingFrame;
		int frames = 0;
		int64_t now = 1000000;
		std::string title;
		std::function<void(int)> onFrame;
	};

	bool RunLogHas(const std::vector<std::string>& lines, const std::string& text)
	{
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	// Pushes a key press or release at the game window, as SDL reports a
	// key of the keyboard.
	void PushWindowKey(GameWindow& window, SDL_Scancode scancode, SDL_Keycode keycode, bool down)
	{
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = SDL_GetWindowID(*static_cast<SDL_Window**>(window.GetNativeHandle()));
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.scancode = scancode;
		e.key.keysym.sym = keycode;
		EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
	}

	template<typename T>
	T* NewStandInWindow(UClass* cls, const char* name)
	{
		T* window = GC::New<T>(NameString(name), cls, ObjectFlags(0));
		window->PropertyData.Init(cls);
		window->bIsVisible() = true;
		window->bIsSensitive() = true;
		return window;
	}

	// Makes the child the parent's only child.
	void LinkOnlyChild(UWindow* parent, UWindow* child)
	{
		child->parentOwner() = parent;
		parent->firstChild() = child;
		parent->lastChild() = child;
	}

	fs::path EngineSystemIni(const Engine& engine)
	{
		return engine.Packages->userFolder / "QE-UnrealTournament.ini";
	}
}

TEST(EngineRun, RunsUntilTheWindowClosesAndSavesTheConfiguration)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RunScratchGame game(realFolder);
	const fs::path system = game.scratch.SystemFolder();

	Engine engine(game.Launch());
	ASSERT_TRUE(engine.Packages->systemIniFromGame) << "the engine's own System ini does not exist yet";
	ASSERT_FALSE(fs::exists(EngineSystemIni(engine)));

	// A console "open" in frame 30 is served at the end of that frame, before
	// frame 31 reads its clock.
	FrameCounter counter(engine, 60);
	ULevel* levelBeforeOpen = nullptr;
	ULevel* levelAfterOpen = nullptr;
	bool travelPendingAfterOpen = true;
	bool playerAfterOpen = false;
	Rect frameGeometry = {};
	Size viewportSize = {};
	counter.onFrame = [&](int frame) {
		if (frame == 30)
		{
			levelBeforeOpen = engine.Level;
			uint32_t word = 0;
			engine.ConsoleCommand(nullptr, "open Entry?game=Engine.GameInfo", BitfieldBool(&word, 1));
			EXPECT_FALSE(engine.PendingTravelURL.Map.empty()) << "queued, not served inside the command";
			EXPECT_EQ(engine.Level, levelBeforeOpen);
		}
		if (frame == 59)
		{
			frameGeometry = engine.Window->GetFrameGeometry();
			viewportSize = { double(engine.Viewport->SizeX), double(engine.Viewport->SizeY) };
		}
		if (frame == 31)
		{
			levelAfterOpen = engine.Level;
			travelPendingAfterOpen = !engine.PendingTravelURL.Map.empty();
			playerAfterOpen = engine.Viewport && engine.Viewport->Actor();
		}
	};

	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.Run(); });

	// The window closed in the frame it was asked to: the run ended there.
	EXPECT_EQ(counter.frames, 60);
	EXPECT_TRUE(engine.QuitRequested);
	EXPECT_EQ(engine.Window, nullptr);
	EXPECT_EQ(engine.Renderer.get(), nullptr) << "no renderer is left over the window's destroyed device";
	EXPECT_EQ(counter.title, "Unreal Tournament (v469d) - Quorvel Engine");
	EXPECT_NEAR(engine.RealTimeTotal, 59 * 0.016, 1e-4) << "every frame after the first measures 16 ms";

	// The window of the client's size, centred on the 1920 x 1080 screen, its
	// top at least 32; the viewport has the window's pixels.
	const int width = engine.Client->WindowedViewportX;
	const int height = engine.Client->WindowedViewportY;
	ASSERT_GT(width, 0);
	ASSERT_GT(height, 0);
	EXPECT_EQ(frameGeometry.x, std::max(0, (1920 - width) / 2));
	EXPECT_EQ(frameGeometry.y, std::max(32, (1080 - height) / 2));
	EXPECT_EQ(viewportSize.width, width);
	EXPECT_EQ(viewportSize.height, height);

	ASSERT_NE(levelBeforeOpen, nullptr);
	EXPECT_NE(levelAfterOpen, levelBeforeOpen);
	EXPECT_FALSE(travelPendingAfterOpen);
	EXPECT_TRUE(playerAfterOpen);
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Client travel to ", 0) == 0; }));

	// The start-up lines, in this order, with the digests sha1sum gives.
	ASSERT_FALSE(fs::exists(system / "UnrealI.u"));
	ASSERT_FALSE(fs::exists(system / "UnrealShare.u"));
	const std::vector<std::string> startup = {
		"Tarnwick 1.11",
		"Game: Unreal Tournament (Version: 469d)",
		"SHA1Sums of some system files:",
		"Core.u: " + enginetest::Sha1sumOf(system / "Core.u"),
		"Engine.u: " + enginetest::Sha1sumOf(system / "Engine.u"),
		"Botpack.u: " + enginetest::Sha1sumOf(system / "Botpack.u"),
		"UnrealI.u: ",
		"UnrealShare.u: ",
		"Shutting down...",
		"Saving configurations...",
		"Closing window...",
	};
	std::vector<std::string> shown;
	for (const std::string& line : lines)
	{
		if (RunLogHas(startup, line))
			shown.push_back(line);
	}
	EXPECT_EQ(shown, startup);
	for (size_t i = 3; i < 6; i++)
		EXPECT_EQ(startup[i].size(), startup[i].find(": ") + 2 + 40) << startup[i];
	EXPECT_EQ(lines.back(), "Closing window...");

	// On disk: the window system, and on this first run the client, audio
	// and render settings.
	auto ini = ReadIniOnDisk(EngineSystemIni(engine));
	ASSERT_FALSE(ini.empty()) << EngineSystemIni(engine);
	EXPECT_EQ(ini["Engine.QuorvelWindowSystem"]["WindowSystem"], "Win32");
	EXPECT_EQ(ini["Engine.QuorvelClient"]["StartupFullscreen"], "False");
	EXPECT_EQ(ini["Engine.QuorvelClient"]["WindowedViewportX"], std::to_string(engine.Client->WindowedViewportX));
	EXPECT_EQ(ini["Engine.QuorvelAudioDevice"]["MusicVolume"], std::to_string(engine.AudioDev->MusicVolume));
	EXPECT_EQ(ini["Engine.QuorvelRenderDevice"]["Coronas"], engine.RenderDev->Coronas ? "True" : "False");
	EXPECT_GE(ini["Engine.QuorvelClient"].size(), 5u);
	EXPECT_GE(ini["Engine.QuorvelAudioDevice"].size(), 5u);
	EXPECT_GE(ini["Engine.QuorvelRenderDevice"].size(), 5u);
}

TEST(EngineRun, ALaterRunKeepsTheSettingsOnDiskAndAQuitBeforeTheFirstFrameEndsAtOnce)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RunScratchGame game(realFolder);
	{
		Engine first(game.Launch());
		FrameCounter counter(first, 3);
		first.Run();
		ASSERT_EQ(counter.frames, 3);
	}

	// The second run reads the engine's own System ini: what the client holds
	// at the end is not saved, the window system always is.
	{
		Engine second(game.Launch());
		ASSERT_FALSE(second.Packages->systemIniFromGame);
		const std::string savedWidth = ReadIniOnDisk(EngineSystemIni(second))["Engine.QuorvelClient"]["WindowedViewportX"];
		ASSERT_FALSE(savedWidth.empty());
		FrameCounter counter(second, 5);
		counter.onFrame = [&](int frame) {
			if (frame == 2)
			{
				second.Client->WindowedViewportX = 777;
				second.WindowSystem = "Carried";
			}
		};
		second.Run();
		EXPECT_EQ(counter.frames, 5);
		auto ini = ReadIniOnDisk(EngineSystemIni(second));
		EXPECT_EQ(ini["Engine.QuorvelClient"]["WindowedViewportX"], savedWidth);
		EXPECT_EQ(ini["Engine.QuorvelWindowSystem"]["WindowSystem"], "Carried");
	}

	// A quit asked for before the first frame: start-up, then the shutdown,
	// no frame.
	Engine third(game.Launch());
	FrameCounter none(third, 1000);
	third.QuitRequested = true;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { third.Run(); });
	EXPECT_EQ(none.frames, 0);
	EXPECT_TRUE(RunLogHas(lines, "Tarnwick 1.11"));
	EXPECT_EQ(lines.back(), "Closing window...");
	EXPECT_EQ(third.Window, nullptr);
}

// The Deus Ex root window in a run: a key pushed through SDL while a modal
// window is open reaches the focus window (and, unanswered, its parents) and
// runs no binding of the user ini; without the modal window the focus chain
// hears it and then the binding runs. Every frame ticks the root once, with
// the frame's level time. (The window classes are the stand-ins laid out in
// memory: the root is set once the run's maps are loaded.)
TEST(EngineRun, TheSecondTitlesFrontEndComesFirstAndItsQuitStartsNothing)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	InstallTrueTypeFontSource();
	RunScratchGame game(realFolder);
	GameLaunchInfo launch = game.Launch();
	launch.Url.clear();
	Engine engine(launch);
	// Run as the second title, whose run starts with its front end when no
	// map is given.
	engine.LaunchInfo.GameExecutableName = "Game";
	FrameCounter counter(engine, 1);

	bool frontEndSeen = false;
	bool gameWindowBefore = true;
	void* timer = DisplayWindow::StartTimer(20, [&]() {
		for (Uint32 id = 1; id < 256 && !frontEndSeen; id++)
		{
			SDL_Window* window = SDL_GetWindowFromID(id);
			if (!window || std::string(SDL_GetWindowTitle(window)) != "Main Menu")
				continue;
			frontEndSeen = true;
			gameWindowBefore = engine.Window != nullptr;
			SDL_Event close = {};
			close.type = SDL_WINDOWEVENT;
			close.window.windowID = id;
			close.window.event = SDL_WINDOWEVENT_CLOSE;
			SDL_PushEvent(&close);
		}
	});
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.Run(); });
	DisplayWindow::StopTimer(timer);
	CanvasFontSource::Set(nullptr);

	EXPECT_TRUE(frontEndSeen);
	EXPECT_FALSE(gameWindowBefore);
	EXPECT_TRUE(RunLogHas(lines, "HP2 front end: Quit"));
	// Nothing else of the game started, and no configuration was written.
	EXPECT_EQ(counter.frames, 0);
	EXPECT_EQ(engine.Window, nullptr);
	EXPECT_EQ(engine.Renderer.get(), nullptr);
	EXPECT_EQ(engine.Level, nullptr);
	EXPECT_FALSE(RunLogHas(lines, "Saving configurations..."));
	EXPECT_FALSE(fs::exists(EngineSystemIni(engine)));
	EXPECT_FALSE(fs::exists(engine.Packages->saveFolder / "cache")) << "the working files are prepared only for a game that starts";
}

TEST(EngineRun, TheSecondTitleWithAStartMapLoadsTheSaveThatLoadgameNames)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RunScratchGame game(realFolder);
	Engine engine(game.Launch());
	engine.LaunchInfo.GameExecutableName = "Game";
	Array<std::string> args;
	args.Add("--loadgame=2");
	CommandLine commandLine(args);
	CommandLine::Set(&commandLine);
	// A working file of the last save, copied into the cache at the start.
	fs::create_directories(engine.Packages->saveFolder);
	qetest::WriteFileBytes(engine.Packages->saveFolder / "Entry_pa.usa", "actors");

	FrameCounter counter(engine, 3);
	std::string loadOption;
	counter.onFrame = [&](int frame) {
		if (frame == 1)
			loadOption = engine.PendingTravelURL.GetOption("load");
	};
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.Run(); });
	CommandLine::Set(nullptr);

	// No front end with a start map; the save of "--loadgame" was asked for
	// after the login and looked for at the end of the first frame.
	EXPECT_FALSE(RunLogHas(lines, "HP2 front end: Quit"));
	EXPECT_EQ(loadOption, "2");
	EXPECT_TRUE(RunLogHas(lines, "No saved game in slot 2"));
	EXPECT_EQ(counter.frames, 3);
	EXPECT_EQ(qetest::ReadFileBytes(engine.Packages->saveFolder / "cache" / "Entry_pa.usa"), "actors");
}

TEST(EngineRun, PushedKeysReachTheRootWindowBeforeTheBindings)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::UseOneDisplayBackend();
	RunScratchGame game(realFolder);
	const fs::path userIni = game.scratch.SystemFolder() / "User.ini";
	fs::copy_file(game.scratch.SystemFolder() / "DefUser.ini", userIni);
	ASSERT_TRUE(enginetest::ReplaceIniLine(userIni, "[Engine.Input]\n", "[Engine.Input]\nN=Button bBehindView\n"));

	Engine engine(game.Launch());
	std::map<std::string, UClass*> classes = enginetest::LayOutDeusExClasses(*engine.Packages);
	enginetest::BindDeusExTables(classes);
	auto* root = NewStandInWindow<URootWindow>(classes.at("RootWindow"), "Root");
	auto* modal = NewStandInWindow<UModalWindow>(classes.at("ModalWindow"), "Modal");
	auto* focus = NewStandInWindow<UWindow>(classes.at("Window"), "Focus");
	LinkOnlyChild(root, modal);
	LinkOnlyChild(modal, focus);
	root->FocusWindow() = focus;
	root->bTickEnabled() = true;
	// The game's script class handles Tick.
	classes.at("RootWindow")->ProbeEventMask |= uint64_t(1) << int32_t(EventName::Tick);
	auto log = std::make_shared<enginetest::EventLog>();
	std::vector<std::string> heard;
	enginetest::RecordingHandler keys(classes.at("Window"), "RawKeyPressed",
		enginetest::NewEventSignature("RawKeyPressed", { { "Key", "ByteProperty" }, { "State", "ByteProperty" }, { "bRepeat", "BoolProperty" } }), log,
		[&](UObject* window, ExpressionValue* values) { heard.push_back(window->Name.ToString() + " " + std::to_string(values[0].ToInt()) + " " + std::to_string(values[1].ToInt())); });
	std::vector<float> ticks;
	enginetest::RecordingHandler tick(classes.at("Window"), "Tick", enginetest::NewEventSignature("Tick", { { "Seconds", "FloatProperty" } }), log,
		[&](UObject* window, ExpressionValue* values) {
			EXPECT_EQ(window, root);
			ticks.push_back(values[0].ToFloat());
		});

	constexpr int KeyN = 'N';
	auto behindView = [&] {
		UObject* player = engine.Viewport ? engine.Viewport->Actor() : nullptr;
		return player && player->GetBoolPropertyByName(NameString("bBehindView"));
	};
	std::vector<std::string> heardWithModal;
	bool heldWithModal = true, behindWithModal = true;
	bool heldAlone = false, behindAlone = false;
	std::vector<size_t> ticksAtFrameStart;
	FrameCounter counter(engine, 8);
	counter.onFrame = [&](int frame) {
		// Each frame's clock is read before its events and its tick.
		ticksAtFrameStart.push_back(ticks.size());
		switch (frame)
		{
		case 1:
			engine.RootWindow = root;
			break;
		case 2:
			PushWindowKey(*engine.Window, SDL_SCANCODE_N, SDLK_n, true);
			break;
		case 3:
			heldWithModal = engine.IsButtonKeyHeld(KeyN);
			behindWithModal = behindView();
			PushWindowKey(*engine.Window, SDL_SCANCODE_N, SDLK_n, false);
			break;
		case 4:
			heardWithModal = heard;
			heard.clear();
			LinkOnlyChild(root, focus);
			PushWindowKey(*engine.Window, SDL_SCANCODE_N, SDLK_n, true);
			break;
		case 5:
			heldAlone = engine.IsButtonKeyHeld(KeyN);
			behindAlone = behindView();
			PushWindowKey(*engine.Window, SDL_SCANCODE_N, SDLK_n, false);
			break;
		}
	};
	engine.Run();
	engine.RootWindow = nullptr;

	EXPECT_EQ(counter.frames, 8);
	EXPECT_EQ(heardWithModal, (std::vector<std::string>{ "Focus 78 1", "Modal 78 1", "Root 78 1", "Focus 78 3", "Modal 78 3", "Root 78 3" }));
	EXPECT_FALSE(heldWithModal);
	EXPECT_FALSE(behindWithModal);
	EXPECT_EQ(heard, (std::vector<std::string>{ "Focus 78 1", "Root 78 1", "Focus 78 3", "Root 78 3" }));
	EXPECT_TRUE(heldAlone);
	EXPECT_TRUE(behindAlone);
	EXPECT_FALSE(engine.IsButtonKeyHeld(KeyN));
	// Frame 1 set the root before its tick: one tick a frame from then on.
	EXPECT_EQ(ticksAtFrameStart, (std::vector<size_t>{ 0, 1, 2, 3, 4, 5, 6, 7 }));
	// The first frame measures no time, every later one 16 ms.
	ASSERT_EQ(ticks.size(), 8u);
	EXPECT_EQ(ticks[0], 0.0f);
	for (size_t i = 1; i < ticks.size(); i++)
		EXPECT_NEAR(ticks[i], 0.016f, 1e-4f) << i;
}
