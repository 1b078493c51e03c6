// ctest-labels: gamedata
// Console commands on an Engine over a scratch copy of the real game: the
// fixed command words, "get" and "set" of settings and key bindings (the
// user ini on disk), map travel by name, the level switch, queued saves, the
// actor look-up by name and class, exec functions of the console object
// called by the first word, and the second story title's sound words.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "core/savecommit.h"
#include "level/actors.h"
#include "level/level.h"
#include "native/propertybinding.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"
#include "vm/functionlookup.h"

#include "eventhandlers.h"
#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storysave.h"
#include "runninggamescope.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	bool Contains(const std::vector<std::string>& lines, const std::string& line)
	{
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}

	// An Engine on a scratch copy of the real game with the stand-in Botpack
	// and the plain Engine.Console.
	class ConsoleCommands : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto folder = qetest::UnrealTournamentFolder();
			if (!folder)
			{
				if (qetest::GameDataRequired())
					FAIL() << "the real game data is required";
				GTEST_SKIP() << "no real game data (QE_GAMEDATA)";
			}
			game = std::make_unique<enginetest::EngineOnScratchGame>(*folder, enginetest::EntryGameOptions());
			engine = game->engine.get();
		}

		void TearDown() override
		{
			if (game)
				game->engine.reset();
			engine = nullptr;
		}

		// The command's answer; handled tells what the flag ended as.
		std::string Run(const std::string& command, bool* handled = nullptr)
		{
			uint32_t word = 0xFFFFFFFF;
			std::string result = engine->ConsoleCommand(nullptr, command, BitfieldBool(&word, 2));
			if (handled)
				*handled = (word & 2) != 0;
			EXPECT_EQ(word | 2, 0xFFFFFFFFu) << "only the flag's own bit changes";
			return result;
		}

		std::string UserIniOnDisk()
		{
			return qetest::ReadFileBytes(engine->Packages->userFolder / "QE-User.ini");
		}

		std::unique_ptr<enginetest::EngineOnScratchGame> game;
		Engine* engine = nullptr;
	};
}

TEST_F(ConsoleCommands, FixedWordsAnswer)
{
	struct Case
	{
		const char* command;
		const char* result;
	};
	const Case cases[] = {
		{ "getcolordepths", "32 16" },
		{ "getcurrentcolordepth", "32" },
		{ "GetCurrentColorDepth 16", "32" },
		{ "os", "Windows" },
		{ "prsq", "mpgameplay" },
		{ "getping", "0" },
		{ "getloss", "0" },
		{ "keyname 65", "A" },
		{ "keyname 321", "A" },
		{ "keyname 0", "None" },
		{ "keyname 238", "Unknown10E" },
		{ "keyname 255", "" },
		{ "keyname -1", "" },
		{ "keyname 236", "MouseWheelUp" },
		// A word that is no number has no key name.
		{ "keyname abc", "" },
		{ "showlog", "" },
		{ "getsplash", "false" },
		// Without a game window: no resolutions, no size, not full screen.
		{ "getres", "" },
		{ "getcurrentres", "0x0" },
		{ "isfullscreen", "False" },
	};
	for (const Case& c : cases)
	{
		bool handled = false;
		EXPECT_EQ(Run(c.command, &handled), c.result) << c.command;
		EXPECT_TRUE(handled) << c.command;
	}

	EXPECT_EQ(Run("setsplash"), "");
	EXPECT_EQ(Run("getsplash"), "true");

	bool handled = true;
	EXPECT_EQ(Run(" \t ", &handled), "");
	EXPECT_FALSE(handled);

	for (const char* command : { "QUIT", "Exit", "quit now" })
	{
		engine->QuitRequested = false;
		EXPECT_EQ(Run(command, &handled), "");
		EXPECT_TRUE(handled);
		EXPECT_TRUE(engine->QuitRequested) << command;
	}
}

TEST_F(ConsoleCommands, DisplaySwitchesAndUnknownCommands)
{
	engine->Renderer = std::make_unique<RenderSubsystem>(nullptr);
	RenderSubsystem& renderer = *engine->Renderer;

	Run("timedemo 1");
	EXPECT_TRUE(renderer.ShowTimedemo);
	Run("timedemo true");
	EXPECT_FALSE(renderer.ShowTimedemo);
	Run("collisiondebug 1");
	EXPECT_TRUE(renderer.ShowCollisionDebug);
	Run("stat render");
	EXPECT_TRUE(renderer.ShowRenderStats);
	EXPECT_FALSE(renderer.ShowAudioStats);
	Run("stat audio");
	EXPECT_FALSE(renderer.ShowRenderStats);
	EXPECT_TRUE(renderer.ShowAudioStats);
	Run("STAT fps");
	EXPECT_FALSE(renderer.ShowRenderStats);
	EXPECT_FALSE(renderer.ShowAudioStats);

	// A word whose word count does not fit, a Deus Ex word in another game
	// and a word of no one end as unknown commands.
	for (const char* command : { "stat render now", "dxwindowdebug", "xyzzy 1 2", "set Engine.GameInfo" })
	{
		bool handled = true;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(Run(command, &handled), ""); });
		EXPECT_TRUE(Contains(lines, std::string("Unknown command: ") + command)) << command;
		EXPECT_FALSE(handled) << command;
	}
	EXPECT_FALSE(engine->DxWindowDebug);

	// "timedemo" alone is no display switch: the console's exec function of
	// that name takes it.
	bool handled = false;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("timedemo", &handled); });
	EXPECT_TRUE(handled);
	EXPECT_FALSE(Contains(lines, "Unknown command: timedemo"));
	EXPECT_FALSE(renderer.ShowTimedemo);
}

TEST_F(ConsoleCommands, KeyBindingsAreSetAndSavedAtOnce)
{
	Run("set input F5 Say hello there");
	EXPECT_EQ(engine->KeyBindings["F5"], "Say hello there");
	EXPECT_NE(UserIniOnDisk().find("F5=Say hello there"), std::string::npos);
	EXPECT_EQ(Run("keybinding F5"), "Say hello there");

	// A key name in another letter case binds the key under the key table's
	// spelling; any other name is kept as typed. The value is the rest of the
	// line as typed, trimmed.
	Run("SET Input f5 \t Say   two  spaces \t ");
	EXPECT_EQ(engine->KeyBindings["F5"], "Say   two  spaces");
	EXPECT_EQ(engine->KeyBindings.count("f5"), 0u);
	EXPECT_NE(UserIniOnDisk().find("F5=Say   two  spaces"), std::string::npos);

	Run("set input myKey Jump");
	EXPECT_EQ(engine->KeyBindings["myKey"], "Jump");

	Run("set input F5");
	EXPECT_EQ(engine->KeyBindings["F5"], "");
	std::string emptied = UserIniOnDisk();
	size_t at = emptied.find("\nF5=");
	ASSERT_NE(at, std::string::npos);
	EXPECT_TRUE(emptied[at + 4] == '\r' || emptied[at + 4] == '\n');

	// A line break in the value would start a new ini line: it is dropped.
	Run("set input F7 Say\r\nEvil=1");
	EXPECT_EQ(engine->KeyBindings["F7"], "SayEvil=1");
	std::string ini = UserIniOnDisk();
	EXPECT_NE(ini.find("F7=SayEvil=1"), std::string::npos);
	EXPECT_EQ(ini.find("\nEvil=1"), std::string::npos);

	// An absent key is entered with an empty binding.
	EXPECT_EQ(Run("keybinding NoSuchKey"), "");
	EXPECT_EQ(engine->KeyBindings.count("NoSuchKey"), 1u);
}

TEST_F(ConsoleCommands, ClassNamesResolve)
{
	ASSERT_NE(engine->RenderDev, nullptr);
	ASSERT_NE(engine->AudioDev, nullptr);
	ASSERT_NE(engine->NetDev, nullptr);
	ASSERT_NE(engine->Client, nullptr);
	struct Case
	{
		std::string text;
		std::string resolved;
	};
	const Case cases[] = {
		{ "windrv.windowsclient", engine->Client->ConfigName },
		{ "WinDrv.WindowsClient", "WinDrv.WindowsClient" },
		{ "ini:Engine.Engine.GameRenderDevice", engine->RenderDev->ConfigName },
		{ "ini:engine.ENGINE.WindowedRenderDevice", engine->RenderDev->ConfigName },
		{ "ini:Engine.Engine.AudioDevice", engine->AudioDev->ClassPath },
		{ "ini:Engine.Engine.NetworkDevice", engine->NetDev->ConfigName },
		{ "ini:Engine.Engine.ViewportManager", engine->Client->ConfigName },
		{ "ini:Engine.Engine.Console", "Engine.Console" },
		{ "ini:Engine.Engine.NoSuchKey", "" },
		{ "Engine.Actor", "Engine.Actor" },
		{ "ini", "ini" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(engine->ResolveClassName(c.text), c.resolved) << c.text;

	for (const char* text : { "ini:abc", "ini:" })
	{
		try
		{
			engine->ResolveClassName(text);
			ADD_FAILURE() << text << " resolved";
		}
		catch (const std::exception& e)
		{
			EXPECT_EQ(std::string(e.what()).substr(0, 11), "Parse error") << text;
		}
	}
	EXPECT_THROW(Run("get ini:abc x"), std::exception);
}

TEST_F(ConsoleCommands, PropertiesAreReadAndWritten)
{
	EXPECT_EQ(Run("get ini:Engine.Engine.GameRenderDevice Coronas"), "True");
	Run("set ini:Engine.Engine.GameRenderDevice Coronas False");
	EXPECT_FALSE(engine->RenderDev->Coronas);
	EXPECT_EQ(Run("get ini:Engine.Engine.GameRenderDevice Coronas"), "False");

	Run("set windrv.windowsclient WindowedViewportX 800");
	EXPECT_EQ(engine->Client->WindowedViewportX, 800);
	EXPECT_EQ(Run("get Engine.QuorvelClient WindowedViewportX"), "800");

	// The settings objects write into the System ini: a line break would end
	// the value's line there.
	Run("set ini:Engine.Engine.ViewportManager TextureDetail Low\nEvil=1");
	EXPECT_EQ(engine->Client->TextureDetail, "LowEvil=1");
	EXPECT_EQ(engine->Packages->GetIniValue("system", NameString(engine->Client->ConfigName), "TextureDetail"), "LowEvil=1");

	// The defaults of a script class.
	Run("set Engine.GameInfo MaxSpectators 7");
	EXPECT_EQ(Run("get Engine.GameInfo MaxSpectators"), "7");

	struct Case
	{
		const char* command;
		const char* logged;
	};
	const Case failures[] = {
		{ "get Engine.NoSuchClass X", "Could not find class 'Engine.NoSuchClass': get Engine.NoSuchClass X" },
		{ "set Engine.NoSuchClass X 1", "Could not find class 'Engine.NoSuchClass': set Engine.NoSuchClass X 1" },
		{ "get Engine.GameInfo NoSuchProperty", "Could not get property 'NoSuchProperty': get Engine.GameInfo NoSuchProperty" },
		{ "set Engine.GameInfo NoSuchProperty 1", "Could not set property 'NoSuchProperty': set Engine.GameInfo NoSuchProperty 1" },
	};
	for (const Case& c : failures)
	{
		bool handled = false;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(Run(c.command, &handled), ""); });
		EXPECT_TRUE(Contains(lines, c.logged)) << c.command;
		EXPECT_TRUE(handled) << c.command;
	}
}

TEST_F(ConsoleCommands, MapsTravelByFileName)
{
	Run("open dm-fetid");
	EXPECT_EQ(NameString(engine->PendingTravelURL.Map), NameString("DM-Fetid"));
	EXPECT_EQ(engine->PendingTravelType, 0);
	EXPECT_FALSE(engine->PendingTravelItems);
	// The player options come along, as with every client travel.
	EXPECT_TRUE(engine->PendingTravelURL.HasOption("Name"));

	engine->PendingTravelURL.Clear();
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("start Nowhere?game=x"); });
	EXPECT_TRUE(Contains(lines, "Couldn't find map Nowhere?game=x"));
	lines = qetest::LoggedDuring([&] { Run("open Nowhere"); });
	EXPECT_TRUE(Contains(lines, "Couldn't find map Nowhere"));
	EXPECT_EQ(engine->PendingTravelURL.Map, "");
	// With its extension the name is not the file's stem.
	lines = qetest::LoggedDuring([&] { Run("open DM-Fetid.unr"); });
	EXPECT_TRUE(Contains(lines, "Couldn't find map DM-Fetid.unr"));
	EXPECT_EQ(engine->PendingTravelURL.Map, "");
}

TEST_F(ConsoleCommands, LevelSwitchAndActorLookUpInTheCurrentLevel)
{
	engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	ASSERT_NE(engine->LevelInfo, nullptr);
	ASSERT_NE(engine->GameInfo, nullptr);

	engine->GameInfo->Difficulty() = 2;
	Run("switchlevel DM-Fetid");
	URL next(engine->LevelInfo->NextURL());
	EXPECT_EQ(next.Map, "DM-Fetid");
	EXPECT_EQ(next.GetOption("difficulty"), "2");

	Run("switchlevel dm-fetid?Difficulty=3");
	EXPECT_EQ(URL(engine->LevelInfo->NextURL()).GetOption("difficulty"), "3");

	engine->LevelInfo->NextURL() = "";
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("switchlevel Nowhere"); });
	EXPECT_TRUE(Contains(lines, "Couldn't find map Nowhere"));
	EXPECT_EQ(engine->LevelInfo->NextURL(), "");

	UActor* gameInfo = engine->GameInfo;
	EXPECT_EQ(engine->FindLevelActor(gameInfo->Name, NameString("Engine.GameInfo")), gameInfo);
	EXPECT_EQ(engine->FindLevelActor(gameInfo->Name, NameString("engine.gameinfo")), gameInfo);
	// The class must be the actor's own, not a base of it.
	EXPECT_EQ(engine->FindLevelActor(gameInfo->Name, NameString("Engine.Info")), nullptr);
	EXPECT_EQ(engine->FindLevelActor(NameString("NoSuchActor"), NameString("Engine.GameInfo")), nullptr);
	EXPECT_EQ(engine->FindLevelActor(engine->LevelInfo->Name, NameString("Engine.LevelInfo")), (UActor*)engine->LevelInfo);
}

TEST_F(ConsoleCommands, SavesAreQueued)
{
	EXPECT_EQ(engine->PendingSaveSlot, -2);
	Run("savegame 3 Before");
	EXPECT_EQ(engine->PendingSaveSlot, 3);
	EXPECT_EQ(engine->PendingSaveDescription, "Before");
	Run("savegame 4");
	EXPECT_EQ(engine->PendingSaveSlot, 4);
	EXPECT_EQ(engine->PendingSaveDescription, "Before");

	bool handled = false;
	EXPECT_EQ(Run("savegame abc Never", &handled), "");
	EXPECT_TRUE(handled);
	EXPECT_EQ(engine->PendingSaveSlot, 4);
	EXPECT_EQ(engine->PendingSaveDescription, "Before");
}

TEST_F(ConsoleCommands, GameWindowCommandsGoThroughTheWindow)
{
	std::vector<std::string> resolutions;
	std::vector<std::pair<int32_t, int32_t>> toggles;
	bool fullscreen = false;
	Engine::ConsoleOutlets& window = engine->ConsoleWindow;
	window.GetResolutions = [] { return std::string("1920x1080"); };
	window.GetPixelWidth = [] { return 1280; };
	window.GetPixelHeight = [] { return 720; };
	window.IsFullscreen = [&] { return fullscreen; };
	window.SetResolution = [&](const std::string& text) { resolutions.push_back(text); };
	window.ToggleFullscreen = [&](int32_t width, int32_t height) { toggles.emplace_back(width, height); };

	EXPECT_EQ(Run("getres"), "1920x1080");
	EXPECT_EQ(Run("getcurrentres"), "1280x720");
	EXPECT_EQ(Run("isfullscreen"), "False");

	// The window itself judges the text.
	for (const char* text : { "639x480", "800", "abc", "640x480" })
		Run(std::string("setres ") + text);
	EXPECT_EQ(resolutions, (std::vector<std::string>{ "639x480", "800", "abc", "640x480" }));

	engine->Client->FullscreenViewportX = 1600;
	engine->Client->FullscreenViewportY = 900;
	engine->Client->WindowedViewportX = 1024;
	engine->Client->WindowedViewportY = 768;
	Run("togglefullscreen");
	fullscreen = true;
	EXPECT_EQ(Run("isfullscreen"), "True");
	Run("togglefullscreen");
	EXPECT_EQ(toggles, (std::vector<std::pair<int32_t, int32_t>>{ { 1600, 900 }, { 1024, 768 } }));
	ASSERT_NE(engine->Viewport, nullptr);
	EXPECT_EQ(engine->Viewport->X, 0);
	EXPECT_EQ(engine->Viewport->Y, 0);
	EXPECT_EQ(engine->Viewport->SizeX, 1024);
	EXPECT_EQ(engine->Viewport->SizeY, 768);

	std::vector<std::string> movie;
	window.PlayMovie = [&](const Array<std::string>& words) { movie.assign(words.begin(), words.end()); };
	Run("playavi INTRO.AVI N");
	EXPECT_EQ(movie, (std::vector<std::string>{ "playavi", "INTRO.AVI", "N" }));
}

TEST_F(ConsoleCommands, ExecFunctionsOfTheConsoleTakeTheWords)
{
	ASSERT_NE(engine->Console, nullptr);
	UClass* consoleClass = engine->Console->Class;
	UClass* pawnClass = engine->Packages->FindClass(NameString("Engine.PlayerPawn"));
	UClass* actorClass = engine->Packages->FindClass(NameString("Engine.Actor"));
	ASSERT_NE(pawnClass, nullptr);
	ASSERT_NE(actorClass, nullptr);

	// Handlers in the console's class with the parameters of real functions:
	// one bool, one string, one vector.
	auto log = std::make_shared<enginetest::EventLog>();
	struct Handler
	{
		const char* name;
		UClass* signatureClass;
		const char* signature;
	};
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	for (Handler h : { Handler{ "BehindView", pawnClass, "BehindView" }, Handler{ "Say", pawnClass, "Say" }, Handler{ "SetLocation", actorClass, "SetLocation" } })
	{
		UFunction* signature = FindGlobalFunction(h.signatureClass, NameString(h.signature));
		ASSERT_NE(signature, nullptr) << h.signature;
		handlers.push_back(std::make_unique<enginetest::RecordingHandler>(consoleClass, h.name, signature, log));
		consoleClass->ClassFunctions[NameString(h.name)]->FunctionFlags |= FunctionFlag::Exec;
	}

	struct BoolCase
	{
		const char* command;
		bool value;
	};
	for (BoolCase c : { BoolCase{ "behindview 1", true }, BoolCase{ "BehindView true", true }, BoolCase{ "BehindView TRUE", false }, BoolCase{ "BehindView 0", false },
			 BoolCase{ "BehindView", false } })
	{
		log->clear();
		bool handled = false;
		Run(c.command, &handled);
		EXPECT_TRUE(handled) << c.command;
		ASSERT_EQ(log->size(), 1u) << c.command;
		EXPECT_EQ(log->front().Object, (UObject*)engine->Console);
		ASSERT_EQ(log->front().Args.size(), 1u);
		EXPECT_EQ(log->front().Args[0].ToBool(), c.value) << c.command;
	}

	log->clear();
	Run("Say");
	ASSERT_EQ(log->size(), 1u);
	EXPECT_EQ(log->front().Args[0].ToString(), "");
	log->clear();
	Run("Say hello there");
	ASSERT_EQ(log->size(), 1u);
	EXPECT_EQ(log->front().Args[0].ToString(), "hello");

	// A vector cannot be given as a word.
	log->clear();
	bool handled = true;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("SetLocation 1", &handled); });
	EXPECT_TRUE(log->empty());
	EXPECT_TRUE(Contains(lines, "Unsupported value type found in Engine.ExecCommand"));
	EXPECT_TRUE(Contains(lines, "Unknown command: SetLocation 1"));
	EXPECT_FALSE(handled);

	// A function without the exec flag is not a command.
	consoleClass->ClassFunctions[NameString("Say")]->FunctionFlags &= ~FunctionFlag::Exec;
	lines = qetest::LoggedDuring([&] { Run("Say hello"); });
	EXPECT_TRUE(log->empty());
	EXPECT_TRUE(Contains(lines, "Unknown command: Say hello"));
}

TEST_F(ConsoleCommands, ScriptsReachTheConsoleThroughTheObjectNativesHost)
{
	EXPECT_EQ(ObjectNativesHost::Get().ConsoleCommand("getcurrentcolordepth"), "32");
	ObjectNativesHost::Get().ConsoleCommand("quit");
	EXPECT_TRUE(engine->QuitRequested);
}

// The console's own script learns whether a handler took the line: a
// command word yes, an unknown word and an empty line no.
TEST_F(ConsoleCommands, TheConsolesScriptLearnsWhetherACommandWasFound)
{
	struct Case
	{
		const char* Line;
		bool Found;
		const char* Answer;
	};
	const Case cases[] = {
		{ "getcurrentcolordepth", true, "32" },
		{ "nosuchcommand at all", false, "" },
		{ "", false, "" },
		{ "   ", false, "" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Line);
		bool found = !c.Found;
		EXPECT_EQ(ObjectNativesHost::Get().ConsoleCommandFound(c.Line, found), c.Answer);
		EXPECT_EQ(found, c.Found);
	}
}

TEST_F(ConsoleCommands, ThePlayerActorsExecFunctionsComeBeforeTheConsoles)
{
	engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	ASSERT_NE(engine->GameInfo, nullptr);
	ASSERT_NE(engine->Viewport, nullptr);
	UClass* pawnClass = engine->Packages->FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(pawnClass, nullptr);
	UFunction* say = FindGlobalFunction(pawnClass, NameString("Say"));
	ASSERT_NE(say, nullptr);

	// An actor of the level stands in for the player actor.
	auto log = std::make_shared<enginetest::EventLog>();
	enginetest::RecordingHandler onConsole(engine->Console->Class, "Say", say, log);
	engine->Console->Class->ClassFunctions[NameString("Say")]->FunctionFlags |= FunctionFlag::Exec;
	enginetest::RecordingHandler onPlayer(engine->GameInfo->Class, "Say", say, log);
	UFunction* playerSay = engine->GameInfo->Class->ClassFunctions[NameString("Say")];

	engine->Viewport->Actor() = engine->GameInfo;
	Run("say one");
	// Without the exec flag the player's function is passed over.
	playerSay->FunctionFlags |= FunctionFlag::Exec;
	Run("say two");
	engine->Viewport->Actor() = nullptr;
	Run("say three");
	std::vector<std::pair<UObject*, std::string>> calls;
	for (const enginetest::HandledEvent& call : *log)
		calls.emplace_back(call.Object, call.Args.at(0).ToString());
	EXPECT_EQ(calls, (std::vector<std::pair<UObject*, std::string>>{ { engine->Console, "one" }, { engine->GameInfo, "two" }, { engine->Console, "three" } }));
}

TEST_F(ConsoleCommands, DeusExWordsOnlyInDeusEx)
{
	std::string game = engine->LaunchInfo.GameExecutableName;
	engine->LaunchInfo.GameExecutableName = "DeusEx";
	bool handled = false;
	Run("DxWindowDebug", &handled);
	EXPECT_TRUE(handled);
	EXPECT_TRUE(engine->DxWindowDebug);
	Run("dxwindowdebug");
	EXPECT_FALSE(engine->DxWindowDebug);

	// An extended key binding: one word of value, into the user ini, which is
	// not saved now.
	Run("set inputext f8 Jump\nEvil=1");
	engine->LaunchInfo.GameExecutableName = game;
	EXPECT_EQ(engine->KeyBindings["F8"], "JumpEvil=1");
	EXPECT_EQ(engine->Packages->GetIniValue("user", "Engine.Input", "F8"), "JumpEvil=1");
	EXPECT_EQ(UserIniOnDisk().find("F8=Jump"), std::string::npos);

	// Elsewhere "inputext" is a class like any other.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("set inputext F9 Jump"); });
	EXPECT_TRUE(Contains(lines, "Could not find class 'inputext': set inputext F9 Jump"));
	EXPECT_EQ(engine->KeyBindings.count("F9"), 0u);
}

TEST_F(ConsoleCommands, StoryWordsOnlyInTheStoryTitles)
{
	// Other games log "snap" and "mlod" as unknown.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("SNAP"); });
	EXPECT_TRUE(Contains(lines, "Unknown command: SNAP"));

	std::string game = engine->LaunchInfo.GameExecutableName;
	engine->LaunchInfo.GameExecutableName = "HP";
	qetest::AlteredGameScope story("HP");
	const fs::path saves = engine->Packages->saveFolder;
	fs::create_directories(saves);
	qetest::WriteFileBytes(saves / "Save3.usa", "x");
	qetest::WriteFileBytes(saves / "Save12.usa", "x");

	bool handled = false;
	lines = qetest::LoggedDuring([&] {
		EXPECT_EQ(Run("SNAP", &handled), "");
		EXPECT_TRUE(handled);
		EXPECT_EQ(Run("mlod 1", &handled), "");
		EXPECT_TRUE(handled);
	});
	EXPECT_TRUE(lines.empty());

	// "open" and "start" take a save slot file's name.
	struct LoadCase
	{
		const char* command;
		const char* slot;
	};
	const LoadCase loads[] = {
		{ "open save3", "3" },
		{ "open Save3.usa", "3" },
		{ "start SAVE3.USA", "3" },
		{ "open ..\\Save\\SAVE12.USA", "12" },
		{ "open save3.usb", nullptr },
		{ "open sav3", nullptr },
		{ "open save", nullptr },
		{ "open save4", nullptr },
		{ "open save3x", nullptr },
	};
	for (const LoadCase& c : loads)
	{
		engine->PendingTravelURL.Clear();
		lines = qetest::LoggedDuring([&] { EXPECT_EQ(Run(c.command), "") << c.command; });
		if (c.slot)
		{
			EXPECT_EQ(engine->PendingTravelURL.GetOption("load"), c.slot) << c.command;
			EXPECT_TRUE(engine->PendingTravelURL.Map.empty()) << c.command;
		}
		else
		{
			EXPECT_FALSE(engine->PendingTravelURL.HasOption("load")) << c.command;
			EXPECT_EQ(lines.size(), 1u) << c.command << ": Couldn't find map";
		}
	}
	// A map still travels by its name.
	engine->PendingTravelURL.Clear();
	Run("open dm-fetid");
	EXPECT_EQ(NameString(engine->PendingTravelURL.Map), NameString("DM-Fetid"));

	// "savegame" saves at once: a slot the engine refuses is logged, and the
	// level's action is back to 0.
	engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	ASSERT_NE(engine->LevelInfo, nullptr);
	engine->LevelInfo->LevelAction() = 5;
	lines = qetest::LoggedDuring([&] { Run("savegame -1"); });
	EXPECT_TRUE(Contains(lines, "Could not save the game in " + saves.string() + ": Invalid save slot: -1"));
	EXPECT_EQ(engine->LevelInfo->LevelAction(), 0);
	EXPECT_EQ(engine->PendingSaveSlot, -2);
	Run("savegame 5 Desc");
	EXPECT_TRUE(fs::exists(saves / "Save5.usa"));

	// "getres" lists at least the smallest resolution.
	EXPECT_EQ(Run("getres").substr(0, 7), "640x480");
	engine->LaunchInfo.GameExecutableName = game;
}

TEST_F(ConsoleCommands, SecondTitlesSaveKeepsItsPersistentActorsAndThumbnail)
{
	std::string game = engine->LaunchInfo.GameExecutableName;
	engine->LaunchInfo.GameExecutableName = "Game";
	qetest::AlteredGameScope second("Game");
	engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	ASSERT_NE(engine->LevelInfo, nullptr);
	const fs::path saves = engine->Packages->saveFolder;
	const fs::path thumbnails = engine->Packages->systemFolder / "Thumbnails";
	fs::create_directories(saves / "cache");
	fs::create_directories(thumbnails);
	qetest::WriteFileBytes(thumbnails / "lev2_hogfront.BMP", "hogfront");
	qetest::WriteFileBytes(thumbnails / "Default.bmp", "default");
	// The committed set of the last save goes; the working set comes.
	qetest::WriteFileBytes(saves / "Old_pa.usa", "old");
	qetest::WriteFileBytes(saves / "notes_PA.txt", "old notes");
	qetest::WriteFileBytes(saves / "Keep.usa", "kept");
	qetest::WriteFileBytes(saves / "cache" / "PrivetDr_pa.usa", "privet");
	qetest::WriteFileBytes(saves / "cache" / "Other.usa", "not a working file");

	engine->LevelInfo->LevelEnterText() = "Maps\\Lev2_HogFront.unr";
	Run("savegame 2");
	EXPECT_TRUE(fs::exists(saves / "Save2.usa"));
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "hogfront") << "slot 0's thumbnail, whatever the slot";
	EXPECT_FALSE(fs::exists(saves / "Old_pa.usa"));
	EXPECT_FALSE(fs::exists(saves / "notes_PA.txt"));
	EXPECT_EQ(qetest::ReadFileBytes(saves / "PrivetDr_pa.usa"), "privet");
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Keep.usa"), "kept");
	EXPECT_FALSE(fs::exists(saves / "Other.usa"));
	EXPECT_EQ(engine->LevelInfo->LevelAction(), 0);
	// Without a cache folder the committed files go and none come.
	fs::remove_all(saves / "cache");
	Run("savegame 2");
	EXPECT_FALSE(fs::exists(saves / "PrivetDr_pa.usa"));
	EXPECT_FALSE(fs::exists(saves / "cache"));
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Keep.usa"), "kept");

	// A '/' ends a folder too; a level text without its own picture takes
	// Default.bmp.
	// The thumbnail staged alone, put in place by its own commit.
	auto copyThumbnail = [&] {
		SaveCommit commit(saves.string());
		const bool staged = StorySave::CopySaveThumbnail(commit);
		commit.Commit();
		return staged;
	};
	engine->LevelInfo->LevelEnterText() = "Nowhere";
	EXPECT_TRUE(copyThumbnail());
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "default");
	engine->LevelInfo->LevelEnterText() = "Maps/Lev2_HogFront.unr";
	EXPECT_TRUE(copyThumbnail());
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "hogfront");
	engine->LevelInfo->LevelEnterText() = "Maps/Nowhere";
	EXPECT_TRUE(copyThumbnail());
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "default");
	fs::remove(thumbnails / "Default.bmp");
	EXPECT_FALSE(copyThumbnail());
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "default");

	// A save that fails leaves the last saved game whole (its persistent
	// actors, its thumbnail) and is told to the player.
	qetest::WriteFileBytes(thumbnails / "Default.bmp", "another default");
	fs::create_directories(saves / "cache");
	qetest::WriteFileBytes(saves / "Old_pa.usa", "old");
	qetest::WriteFileBytes(saves / "cache" / "New_pa.usa", "new");
	engine->PendingPlayerMessages.clear();
	Run("savegame -1");
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Old_pa.usa"), "old");
	EXPECT_FALSE(fs::exists(saves / "New_pa.usa"));
	EXPECT_EQ(qetest::ReadFileBytes(saves / "Save0.bmp"), "default");
	EXPECT_EQ(engine->PendingPlayerMessages, std::vector<std::string>{ "Could not save game: Invalid save slot: -1" });
	engine->PendingPlayerMessages.clear();
	engine->LaunchInfo.GameExecutableName = game;
}

TEST_F(ConsoleCommands, SoundWordsOnlyInTheSecondStoryTitle)
{
	bool handled = true;
	std::vector<std::string> lines = qetest::LoggedDuring([&] { Run("mutesounds", &handled); });
	EXPECT_FALSE(handled);
	EXPECT_TRUE(Contains(lines, "Unknown command: mutesounds"));
	EXPECT_FALSE(AreSoundsMuted());

	std::string game = engine->LaunchInfo.GameExecutableName;
	engine->LaunchInfo.GameExecutableName = "Game";
	Run("MuteSounds", &handled);
	EXPECT_TRUE(handled);
	EXPECT_TRUE(AreSoundsMuted());
	Run("unmutesounds");
	EXPECT_FALSE(AreSoundsMuted());
	UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running();
	ASSERT_NE(audio, nullptr);
	Run("setvolumes sound=0.5 music=2", &handled);
	EXPECT_TRUE(handled);
	EXPECT_EQ(audio->SoundVolume, 128);
	EXPECT_EQ(audio->MusicVolume, 255);
	Run("setvolumes sound=x");
	EXPECT_EQ(audio->SoundVolume, 128);
	engine->LaunchInfo.GameExecutableName = game;
}
