// ctest-labels: gamedata
// Input routing on a scratch copy of the real game: window events through the
// console's KeyEvent and KeyType to the key bindings of the scratch User.ini,
// the buttons and axes they hold in a player pawn of the test's own class, and
// the aliases of the user ini, and the Deus Ex root window before them.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "core/eventnames.h"
#include "deusex/windows.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/functionlookup.h"

#include "deusexclassesinmemory.h"
#include "errorcapture.h"
#include "eventhandlers.h"
#include "engineonscratchgame.h"
#include "inilines.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The bindings the scratch User.ini puts before the game's own (the first
	// value of a key counts).
	const char* const TestBindings =
		"[Engine.Input]\n"
		"I=Axis aBaseY Speed=+300.0\n"
		"K=Axis aBaseY speed=+300.0\n"
		"O=Axis aBaseY Speed=\n"
		"J=Count bXAxis | Axis aMouseX Speed=6.0\n"
		"N=Button bBehindView\n"
		"M=Button bBehindView\n"
		"MouseWheelUp=Button bBehindView | Count wheel\n"
		"P=Button bNoSuchButton | Axis bBehindView Speed=2.0 | Button aBaseX\n"
		"G=Greet | JumpFire\n"
		"Aliases[25]=(Command=\"Say hi\",Alias=Greet)\n"
		"Aliases[26]=(Command=\"\",Alias=)\n"
		"Aliases[27]=(Command=\"Say none\",Alias=None)\n"
		"Aliases[28]=XXXXXXXXXXSay ten\",Alias=Swap)\n"
		"Aliases[29]=(Command=\"Count jump | Count fire\",Alias=JumpFire)\n"
		"Aliases[30]=(Command=NoQuote,Alias=Unquoted)\n"
		"Aliases[31]=(Command=\"Say open\",Alias=Open\n";

	constexpr int32_t KeyShift = 16;
	constexpr int32_t KeyG = 'G';
	constexpr int32_t KeyI = 'I';
	constexpr int32_t KeyJ = 'J';
	constexpr int32_t KeyK = 'K';
	constexpr int32_t KeyM = 'M';
	constexpr int32_t KeyN = 'N';
	constexpr int32_t KeyO = 'O';
	constexpr int32_t KeyP = 'P';

	// An Engine on the scratch game whose viewport's actor is a pawn of a
	// PlayerPawn class of the test's own with an exec function Count (one
	// string parameter); the console's KeyEvent and KeyType and the pawn's
	// Count are recorded.
	enginetest::ScratchGameOptions InputGameOptions()
	{
		enginetest::ScratchGameOptions options;
		options.makeEngine = false;
		return options;
	}

	struct InputGame : enginetest::EngineOnScratchGame
	{
		explicit InputGame(const fs::path& realFolder, bool withUserIni = true) : EngineOnScratchGame(realFolder, InputGameOptions())
		{
			if (withUserIni)
			{
				fs::copy_file(scratch.SystemFolder() / "DefUser.ini", scratch.SystemFolder() / "User.ini");
				enginetest::ReplaceIniLine(scratch.SystemFolder() / "User.ini", "[Engine.Input]\n", TestBindings);
			}
			MakeEngine();
			engine->LoadKeyBindings();
		}

		// Makes the player pawn and binds the handlers.
		void MakePlayer()
		{
			PackageManager& manager = *engine->Packages;
			UClass* playerPawnClass = manager.FindClass(NameString("Engine.PlayerPawn"));
			ASSERT_NE(playerPawnClass, nullptr);
			UClass* cls = enginetest::NewDerivedClass(playerPawnClass, "InputPawn");
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(cls, "Count", FindGlobalFunction(playerPawnClass, NameString("Say")), log));
			cls->ClassFunctions[NameString("Count")]->FunctionFlags |= FunctionFlag::Exec;

			UClass* consoleClass = engine->Console->Class;
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(consoleClass, "KeyEvent", FindGlobalFunction(engine->Console, NameString("KeyEvent")), log,
				[this](UObject*, ExpressionValue* values) {
					if (keyEventResult)
						values[3] = *keyEventResult;
				}));
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(consoleClass, "KeyType", FindGlobalFunction(engine->Console, NameString("KeyType")), log));

			UClass* levelInfoClass = manager.FindClass(NameString("Engine.LevelInfo"));
			ASSERT_NE(levelInfoClass, nullptr);
			auto* levelInfo = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(manager, levelInfoClass, "InputLevelInfo"));
			levelInfo->bBegunPlay() = true;
			pawn = UObject::Cast<UPlayerPawn>(enginetest::NewTransientObject(manager, cls, "InputPlayer"));
			pawn->Level() = levelInfo;
			engine->Viewport->Actor() = pawn;
		}

		float Float(const char* name) { return *static_cast<float*>(pawn->PropertyValueRefByName(NameString(name))); }
		bool Bool(const char* name) { return pawn->GetBoolPropertyByName(NameString(name)); }

		// The handled calls of one handler ("Console.KeyEvent", "InputPawn.Count").
		std::vector<enginetest::HandledEvent> Calls(const std::string& handler) const
		{
			std::vector<enginetest::HandledEvent> calls;
			for (const auto& call : *log)
			{
				if (call.Handler == handler)
					calls.push_back(call);
			}
			return calls;
		}

		std::vector<std::string> CountArguments() const
		{
			std::vector<std::string> arguments;
			for (const auto& call : Calls("InputPawn.Count"))
				arguments.push_back(call.Args.at(0).ToString());
			return arguments;
		}

		std::shared_ptr<enginetest::EventLog> log = std::make_shared<enginetest::EventLog>();
		std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
		std::optional<ExpressionValue> keyEventResult;
		UPlayerPawn* pawn = nullptr;
	};

#define QE_INPUT_GAME(game) \
	QE_REQUIRE_GAMEDATA(realFolder); \
	InputGame game(realFolder); \
	game.MakePlayer(); \
	if (HasFatalFailure()) \
		return
}

TEST(Input, KeyboardAxisHoldsItsAmountUntilTheKeyIsReleased)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	struct Case
	{
		int32_t key;
		float held;
	};
	// Speed= is case-sensitive and needs a number after it: the factor is 1 otherwise.
	for (Case c : { Case{ KeyI, 6000.0f }, Case{ KeyK, 20.0f }, Case{ KeyO, 20.0f } })
	{
		SCOPED_TRACE(c.key);
		engine.OnWindowKeyDown(InputKey(c.key));
		engine.TickInput(0.016f);
		EXPECT_FLOAT_EQ(game.Float("aBaseY"), c.held);
		engine.TickInput(0.016f);
		EXPECT_FLOAT_EQ(game.Float("aBaseY"), c.held);
		engine.OnWindowKeyUp(InputKey(c.key));
		EXPECT_FLOAT_EQ(game.Float("aBaseY"), 0.0f);
		EXPECT_EQ(engine.HeldAxes.count("aBaseY"), 0u);
	}

	// The console saw each press and release (key, action, delta) besides the
	// mouse axes' resets of each frame.
	std::vector<enginetest::HandledEvent> events;
	for (const auto& call : game.Calls("Console.KeyEvent"))
	{
		if (call.Args.at(0).ToByte() != 228 && call.Args.at(0).ToByte() != 229)
			events.push_back(call);
	}
	ASSERT_EQ(events.size(), 6u);
	EXPECT_EQ(events[0].Args.at(0).ToByte(), KeyI);
	EXPECT_EQ(events[0].Args.at(1).ToByte(), 1);
	EXPECT_FLOAT_EQ(events[0].Args.at(2).ToFloat(), 0.0f);
	EXPECT_EQ(events[1].Args.at(1).ToByte(), 3);
}

TEST(Input, RawMouseMovementGivesScaledAxesForOneFrame)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	// The real User.ini binds MouseX and MouseY to Axis aMouseX/aMouseY Speed=6.0.
	ASSERT_EQ(engine.KeyBindings["MouseX"], "Axis aMouseX Speed=6.0");
	engine.OnWindowRawMouseMove(2, 1);
	engine.OnWindowRawMouseMove(1, 1);
	engine.TickInput(0.01f);
	EXPECT_FLOAT_EQ(game.Float("aMouseX"), 192.0f);
	EXPECT_FLOAT_EQ(game.Float("aMouseY"), -128.0f);
	EXPECT_EQ(engine.RawMouseDeltaX, 0);
	EXPECT_EQ(engine.RawMouseDeltaY, 0);
	engine.TickInput(0.01f);
	EXPECT_FLOAT_EQ(game.Float("aMouseX"), 0.0f);
	EXPECT_FLOAT_EQ(game.Float("aMouseY"), 0.0f);

	// Only vertical movement: the Y axis alone, negated.
	engine.OnWindowRawMouseMove(0, -1);
	engine.TickInput(0.02f);
	EXPECT_FLOAT_EQ(game.Float("aMouseX"), 0.0f);
	EXPECT_FLOAT_EQ(game.Float("aMouseY"), 16.0f * 6.0f / (0.02f * 150.0f));

	// Each frame resets both mouse axes through the console first.
	auto events = game.Calls("Console.KeyEvent");
	ASSERT_GE(events.size(), 2u);
	EXPECT_EQ(events[0].Args.at(0).ToByte(), 228);
	EXPECT_EQ(events[0].Args.at(1).ToByte(), 4);
	EXPECT_EQ(events[1].Args.at(0).ToByte(), 229);
}

TEST(Input, WheelStepPressesAndReleasesInOneCall)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowMouseWheel(Point(10, 10), InputKey(0xEC));
	auto events = game.Calls("Console.KeyEvent");
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].Args.at(0).ToByte(), 0xEC);
	EXPECT_EQ(events[0].Args.at(1).ToByte(), 1);
	EXPECT_EQ(events[1].Args.at(1).ToByte(), 3);
	// The exec binding ran; the button was entered and removed again.
	EXPECT_EQ(game.CountArguments(), (std::vector<std::string>{ "wheel" }));
	EXPECT_TRUE(engine.HeldButtons.empty());
	engine.TickInput(0.016f);
	EXPECT_FALSE(game.Bool("bBehindView"));
}

TEST(Input, ButtonOnTwoKeysStaysHeldUntilBothAreUp)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowKeyDown(InputKey(KeyN));
	engine.OnWindowKeyDown(InputKey(KeyM));
	engine.TickInput(0.016f);
	EXPECT_TRUE(game.Bool("bBehindView"));
	EXPECT_TRUE(engine.IsButtonKeyHeld(KeyM));
	EXPECT_FALSE(engine.IsButtonKeyHeld(KeyN));
	EXPECT_TRUE(ObjectNativesHost::Get().IsButtonKeyHeld(KeyM));

	engine.OnWindowKeyUp(InputKey(KeyN));
	engine.TickInput(0.016f);
	EXPECT_TRUE(game.Bool("bBehindView"));
	engine.OnWindowKeyUp(InputKey(KeyM));
	EXPECT_FALSE(game.Bool("bBehindView"));
	EXPECT_FALSE(engine.IsButtonKeyHeld(KeyM));
	engine.TickInput(0.016f);
	EXPECT_FALSE(game.Bool("bBehindView"));
}

// A button on a byte property (PlayerPawn's input bytes) is written as 1 and
// 0 in that byte alone.
TEST(Input, ButtonOnAByteWritesOneAndZeroAndLeavesItsNeighbours)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	// Shift=Walking, the alias of Button bRun.
	ASSERT_EQ(engine.Aliases["walking"], "Button bRun");
	UProperty* run = game.pawn->GetProperty(NameString("bRun"));
	ASSERT_EQ(run->ValueKind, ValueKind::Byte);
	auto* bytes = static_cast<uint8_t*>(game.pawn->PropertyValueRef(run));
	// The bytes around bRun (the other input bytes) keep what they hold.
	ASSERT_LE(run->DataOffset + 4, game.pawn->PropertyData.Size);
	ASSERT_GE(run->DataOffset, 1u);
	uint8_t before[5];
	for (int i = -1; i < 4; i++)
		bytes[i] = uint8_t(0x50 + i);
	bytes[0] = 0x5A;
	std::memcpy(before, bytes - 1, 5);

	engine.OnWindowKeyDown(InputKey(KeyShift));
	engine.TickInput(0.016f);
	EXPECT_EQ(bytes[0], 1);
	engine.OnWindowKeyUp(InputKey(KeyShift));
	EXPECT_EQ(bytes[0], 0);
	EXPECT_EQ(bytes[-1], before[0]);
	for (int i = 1; i < 4; i++)
		EXPECT_EQ(bytes[i], before[i + 1]) << i;
}

// A binding naming a property the player lacks, or one of another type, is
// logged once and dropped; the game goes on.
TEST(Input, UnwritableButtonsAndAxesAreLoggedOnceAndDropped)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	game.pawn->SetBoolPropertyByName(NameString("bBehindView"), true);
	auto pressAndTick = [&] {
		engine.OnWindowKeyDown(InputKey(KeyP));
		engine.TickInput(0.016f);
		engine.OnWindowKeyUp(InputKey(KeyP));
	};
	std::vector<std::string> first = qetest::LoggedDuring(pressAndTick);
	EXPECT_TRUE(engine.HeldButtons.empty());
	EXPECT_EQ(engine.HeldAxes.count("bBehindView"), 0u);
	// In map order: the buttons, then the axis.
	EXPECT_EQ(first, (std::vector<std::string>{
						 "Key binding button aBaseX ignored: InputPawn has no bool or byte property of that name",
						 "Key binding button bNoSuchButton ignored: InputPawn has no bool or byte property of that name",
						 "Key binding axis bBehindView ignored: InputPawn has no float property of that name",
					 }));
	// The bool was not touched by the axis of its name.
	EXPECT_TRUE(game.Bool("bBehindView"));
	EXPECT_TRUE(qetest::LoggedDuring(pressAndTick).empty());
	EXPECT_TRUE(game.Bool("bBehindView"));
}

TEST(Input, TypedTextRaisesKeyTypeForEachByte)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowKeyChar("a\xC3\xA9");
	auto typed = game.Calls("Console.KeyType");
	ASSERT_EQ(typed.size(), 3u);
	EXPECT_EQ(typed[0].Args.at(0).ToByte(), 'a');
	EXPECT_EQ(typed[1].Args.at(0).ToByte(), 0xC3);
	EXPECT_EQ(typed[2].Args.at(0).ToByte(), 0xA9);
}

TEST(Input, BindingPiecesRunExecCommandsAndSetAxes)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowKeyDown(InputKey(KeyJ));
	EXPECT_EQ(game.CountArguments(), (std::vector<std::string>{ "bXAxis" }));
	ASSERT_EQ(engine.HeldAxes.count("aMouseX"), 1u);
	EXPECT_FLOAT_EQ(engine.HeldAxes["aMouseX"].Amount, 120.0f);
	EXPECT_EQ(engine.HeldAxes["aMouseX"].Key, KeyJ);

	// Aliases stand for their commands, piece by piece: G=Greet | JumpFire,
	// Greet being Say hi (no exec function here: ignored) and JumpFire two
	// Count commands.
	engine.OnWindowKeyDown(InputKey(KeyG));
	EXPECT_EQ(game.CountArguments(), (std::vector<std::string>{ "bXAxis", "jump", "fire" }));
}

TEST(Input, ConsoleTakingTheKeyEndsItAndOtherAnswersAreErrors)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	game.keyEventResult = ExpressionValue::FromBool(true);
	engine.OnWindowKeyDown(InputKey(KeyJ));
	EXPECT_TRUE(game.CountArguments().empty());
	EXPECT_EQ(engine.HeldAxes.count("aMouseX"), 0u);

	game.keyEventResult = ExpressionValue::FromInt(1);
	EXPECT_EQ(qetest::ErrorMessage([&] { engine.OnWindowKeyDown(InputKey(KeyJ)); }), "Not a bool value");
	EXPECT_TRUE(game.CountArguments().empty());
}

TEST(Input, DuringAMovieOnlyEscapeActs)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowKeyDown(InputKey(KeyI));
	engine.PlayingMovie = true;
	engine.OnWindowKeyDown(InputKey(KeyJ));
	engine.OnWindowKeyUp(InputKey(KeyI));
	engine.OnWindowMouseDown(Point(1, 1), InputKey(1));
	engine.OnWindowMouseUp(Point(1, 1), InputKey(1));
	engine.OnWindowMouseDoubleclick(Point(1, 1), InputKey(1));
	engine.OnWindowMouseWheel(Point(1, 1), InputKey(0xEC));
	engine.OnWindowRawMouseMove(5, 5);
	engine.OnWindowKeyChar("x");
	engine.OnWindowMouseMove(Point(40, 30));
	EXPECT_FALSE(engine.MovieEscapePressed);
	engine.OnWindowKeyDown(InputKey(27));
	EXPECT_TRUE(engine.MovieEscapePressed);

	EXPECT_EQ(game.Calls("Console.KeyEvent").size(), 1u);
	EXPECT_TRUE(game.Calls("Console.KeyType").empty());
	EXPECT_TRUE(game.CountArguments().empty());
	EXPECT_EQ(engine.RawMouseDeltaX, 0);
	EXPECT_EQ(engine.HeldAxes.count("aBaseY"), 1u);
	EXPECT_FLOAT_EQ(engine.Viewport->WindowsMouseX(), 0.0f);

	engine.PlayingMovie = false;
	engine.OnWindowMouseMove(Point(40, 30));
	EXPECT_FLOAT_EQ(engine.Viewport->WindowsMouseX(), 40.0f);
	engine.InputWindow.DpiScale = [] { return 1.5; };
	engine.OnWindowMouseMove(Point(40, 30));
	EXPECT_FLOAT_EQ(engine.Viewport->WindowsMouseX(), 60.0f);
	EXPECT_FLOAT_EQ(engine.Viewport->WindowsMouseY(), 45.0f);
}

TEST(Input, TickWithoutElapsedTimeDoesNothing)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	int windowCalls = 0;
	engine.InputWindow.ProcessEvents = [&] { windowCalls++; };
	engine.InputWindow.SetCursorLock = [&](bool) { windowCalls++; };
	engine.OnWindowKeyDown(InputKey(KeyI));
	engine.OnWindowRawMouseMove(3, 2);
	size_t events = game.Calls("Console.KeyEvent").size();
	engine.TickInput(0.0f);
	engine.TickInput(-1.0f);
	EXPECT_EQ(windowCalls, 0);
	EXPECT_EQ(game.Calls("Console.KeyEvent").size(), events);
	EXPECT_EQ(engine.RawMouseDeltaX, 3);
	EXPECT_FLOAT_EQ(game.Float("aBaseY"), 0.0f);

	// A frame with time locks the cursor (the viewport shows no mouse) and
	// has the window's events processed once.
	std::vector<bool> locks;
	engine.InputWindow.SetCursorLock = [&](bool locked) { locks.push_back(locked); };
	engine.TickInput(0.016f);
	EXPECT_EQ(windowCalls, 1);
	EXPECT_EQ(locks, std::vector<bool>{ true });
	EXPECT_FLOAT_EQ(game.Float("aBaseY"), 6000.0f);
}

TEST(Input, LosingFocusReleasesEverythingAndClosingAsksToQuit)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	engine.OnWindowKeyDown(InputKey(KeyI));
	engine.OnWindowKeyDown(InputKey(KeyN));
	engine.OnWindowKeyDown(InputKey(KeyShift));
	engine.TickInput(0.016f);
	EXPECT_TRUE(game.Bool("bBehindView"));
	EXPECT_EQ(game.pawn->GetBytePropertyByName(NameString("bRun")), 1);
	engine.OnWindowDeactivated();
	EXPECT_TRUE(engine.HeldButtons.empty());
	EXPECT_TRUE(engine.HeldAxes.empty());
	EXPECT_FALSE(game.Bool("bBehindView"));
	EXPECT_EQ(game.pawn->GetBytePropertyByName(NameString("bRun")), 0);
	EXPECT_FLOAT_EQ(game.Float("aBaseY"), 0.0f);

	// Without a player the maps are still emptied.
	engine.OnWindowKeyDown(InputKey(KeyN));
	engine.Viewport->Actor() = nullptr;
	engine.ReleaseHeldInput();
	EXPECT_TRUE(engine.HeldButtons.empty());

	EXPECT_FALSE(engine.QuitRequested);
	engine.OnWindowClose();
	EXPECT_TRUE(engine.QuitRequested);
}

TEST(Input, KeyBindingsAndAliasesOfTheUserIni)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	// Every key name has an entry, the empty name of code 255 too.
	EXPECT_EQ(engine.KeyBindings.size(), 256u);
	EXPECT_EQ(engine.KeyBindings.count(""), 1u);
	EXPECT_EQ(engine.KeyBindings["I"], "Axis aBaseY Speed=+300.0");
	EXPECT_EQ(engine.KeyBindings["F10"], "Cancel");
	EXPECT_EQ(engine.KeyBindings["Unknown10E"], "");

	EXPECT_EQ(engine.Aliases["greet"], "Say hi");
	EXPECT_EQ(engine.Aliases["jumpfire"], "Count jump | Count fire");
	// The first ten characters are taken on trust.
	EXPECT_EQ(engine.Aliases["swap"], "Say ten");
	for (const char* absent : { "", "none", "unquoted", "open", "open\n" })
		EXPECT_EQ(engine.Aliases.count(absent), 0u) << absent;
	for (const auto& [alias, command] : engine.Aliases)
		EXPECT_NE(command, "Say none") << alias;
}

TEST(Input, TheGamesDefaultAliases)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	InputGame game(realFolder, false);
	Engine& engine = *game.engine;
	EXPECT_EQ(engine.Aliases["moveforward"], "Axis aBaseY  Speed=+300.0");
	EXPECT_EQ(engine.Aliases["fire"], "Button bFire | Fire");
	EXPECT_EQ(engine.Aliases["viewteam"], "ViewClass Pawn");
	// Aliases[0] to [24] hold aliases; the rest are "None".
	EXPECT_EQ(engine.Aliases.size(), 25u);
	EXPECT_EQ(engine.KeyBindings["Up"], "MoveForward");
}

TEST(Input, KeyNamesFollowTheirPattern)
{
	EXPECT_STREQ(KeyNames[0], "None");
	EXPECT_STREQ(KeyNames[1], "LeftMouse");
	EXPECT_STREQ(KeyNames[48], "0");
	EXPECT_STREQ(KeyNames[65], "A");
	EXPECT_STREQ(KeyNames[96], "NumPad0");
	EXPECT_STREQ(KeyNames[112], "F1");
	EXPECT_STREQ(KeyNames[135], "F24");
	EXPECT_STREQ(KeyNames[200], "Joy1");
	EXPECT_STREQ(KeyNames[228], "MouseX");
	EXPECT_STREQ(KeyNames[236], "MouseWheelUp");
	EXPECT_STREQ(KeyNames[238], "Unknown10E");
	EXPECT_STREQ(KeyNames[239], "Unknown10F");
	EXPECT_STREQ(KeyNames[254], "OEMClear");
	EXPECT_STREQ(KeyNames[255], "");
	// Every other unnamed code: "Unknown" and two upper-case hex digits of it.
	int unknown = 0;
	for (int code = 0; code < 256; code++)
	{
		std::string name = KeyNames[code];
		if (name.rfind("Unknown", 0) != 0 || code == 238 || code == 239)
			continue;
		char expected[16];
		std::snprintf(expected, sizeof(expected), "Unknown%02X", code);
		EXPECT_EQ(name, expected);
		unknown++;
	}
	EXPECT_EQ(unknown, 89);
	std::set<std::string> names(std::begin(KeyNames), std::end(KeyNames));
	EXPECT_EQ(names.size(), 256u);
}

// The binding executor's word rules, case by case.
TEST(Input, BindingTextsByTheirWords)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	struct Case
	{
		const char* command;
		std::vector<std::string> buttons;
		std::vector<std::pair<std::string, float>> axes;
		std::vector<std::string> counts;
	};
	const Case cases[] = {
		{ "button bFire", { "bFire" }, {}, {} },
		{ "\tBUTTON\t bFire  ", { "bFire" }, {}, {} },
		{ "Button bFire extra", {}, {}, {} },
		{ "Button", {}, {}, {} },
		{ "Axis aMouseX", {}, {}, {} },
		{ "AXIS aUp Speed=-2.5", {}, { { "aUp", -10.0f } }, {} },
		{ "Axis aUp speed=4", {}, { { "aUp", 4.0f } }, {} },
		{ "Axis aUp Speed=abc", {}, { { "aUp", 0.0f } }, {} },
		{ "Axis aUp Speed=2|Count x", {}, { { "aUp", 8.0f } }, { "x" } },
		{ " | |Count  a b |", {}, {}, { "a" } },
		{ "Button bFire | Button bAltFire | Axis aUp Speed=1 | Axis aUp Speed=3", { "bAltFire", "bFire" }, { { "aUp", 12.0f } }, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.command);
		engine.HeldButtons.clear();
		engine.HeldAxes.clear();
		game.log->clear();
		engine.ExecuteBinding(c.command, 70, 4);
		std::vector<std::string> buttons;
		for (const auto& [name, key] : engine.HeldButtons)
		{
			buttons.push_back(name);
			EXPECT_EQ(key, 70);
		}
		std::vector<std::pair<std::string, float>> axes;
		for (const auto& [name, axis] : engine.HeldAxes)
		{
			axes.emplace_back(name, axis.Amount);
			EXPECT_EQ(axis.Key, 70);
		}
		EXPECT_EQ(buttons, c.buttons);
		EXPECT_EQ(axes, c.axes);
		EXPECT_EQ(game.CountArguments(), c.counts);
	}
}

// The games' own turns: Deus Ex opens the console's typing on a shifted "~",
// the Harry Potter titles scale the mouse axes by 80 instead of 150.
TEST(Input, GameSpecificRoutes)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	UObject* console = engine.Console;
	ASSERT_NE(console->Class->States.count(NameString("Typing")), 0u);
	std::string stateBefore = console->GetStateName().ToString();
	ASSERT_NE(stateBefore, "Typing");
	bool shiftHeld = false;
	engine.InputWindow.IsKeyHeld = [&](int32_t key) { return key == KeyShift && shiftHeld; };

	// Only in Deus Ex, and only with Shift held.
	shiftHeld = true;
	engine.OnWindowKeyChar("~");
	EXPECT_EQ(console->GetStateName().ToString(), stateBefore);
	engine.LaunchInfo.GameExecutableName = "DeusEx";
	shiftHeld = false;
	engine.OnWindowKeyChar("~");
	EXPECT_EQ(console->GetStateName().ToString(), stateBefore);
	shiftHeld = true;
	engine.OnWindowKeyChar("~~");
	EXPECT_EQ(console->GetStateName().ToString(), stateBefore);
	EXPECT_EQ(game.Calls("Console.KeyType").size(), 4u);
	engine.OnWindowKeyChar("~");
	EXPECT_EQ(console->GetStateName().ToString(), "Typing");
	// The character still goes to KeyType, now the Typing state's own: the
	// class's (recorded) one no longer sees it.
	EXPECT_EQ(game.Calls("Console.KeyType").size(), 4u);

	engine.LaunchInfo.GameExecutableName = "HP";
	engine.OnWindowRawMouseMove(3, 0);
	engine.TickInput(0.01f);
	EXPECT_FLOAT_EQ(game.Float("aMouseX"), 3.0f * 16.0f * 6.0f / (0.01f * 80.0f));

	// The second title's debug pause: Delete pressed holds the current level
	// and pressed again lets it go, while the console is in debug mode.
	ULevel* level = GC::New<ULevel>(NameString("InputPauseLevel"), nullptr, ObjectFlags(0));
	ULevel* levelBefore = engine.Level;
	engine.Level = level;
	engine.LaunchInfo.GameExecutableName = "Game";
	engine.InputEvent(46, InputAction::Press, 0);
	EXPECT_EQ(SpecialPauseLevel(), nullptr) << "without bDebugMode";
	engine.Packages->SetIniValue(NameString("System"), NameString("HGame.baseConsole"), NameString("bDebugMode"), "true");
	engine.InputEvent(46, InputAction::Release, 0);
	engine.InputEvent(45, InputAction::Press, 0);
	EXPECT_EQ(SpecialPauseLevel(), nullptr);
	engine.InputEvent(46, InputAction::Press, 0);
	EXPECT_EQ(SpecialPauseLevel(), level);
	engine.InputEvent(46, InputAction::Press, 0);
	EXPECT_EQ(SpecialPauseLevel(), nullptr);
	// Only the second title has it.
	engine.LaunchInfo.GameExecutableName = "HP";
	engine.InputEvent(46, InputAction::Press, 0);
	EXPECT_EQ(SpecialPauseLevel(), nullptr);
	engine.Packages->SetIniValue(NameString("System"), NameString("HGame.baseConsole"), NameString("bDebugMode"), "False");
	engine.Level = levelBefore;
}

namespace
{
	template<typename T>
	T* NewWindow(UClass* cls, const char* name)
	{
		T* window = GC::New<T>(NameString(name), cls, ObjectFlags(0));
		window->PropertyData.Init(cls);
		window->bIsVisible() = true;
		window->bIsSensitive() = true;
		return window;
	}

	void LinkChild(UWindow* parent, UWindow* child)
	{
		child->parentOwner() = parent;
		parent->firstChild() = child;
		parent->lastChild() = child;
	}
}

// The Deus Ex root window sees keys before the bindings: with a modal window
// open a key reaches the focus window and no binding runs; without one the
// key goes on to the bindings. Each frame ticks the root once. (The window
// classes are the stand-ins laid out in memory.)
TEST(Input, TheRootWindowTakesKeysWhileAModalWindowIsOpen)
{
	QE_INPUT_GAME(game);
	Engine& engine = *game.engine;
	std::map<std::string, UClass*> classes = enginetest::LayOutDeusExClasses(*engine.Packages);
	enginetest::BindDeusExTables(classes);
	auto* root = NewWindow<URootWindow>(classes.at("RootWindow"), "Root");
	auto* modal = NewWindow<UModalWindow>(classes.at("ModalWindow"), "Modal");
	auto* focus = NewWindow<UWindow>(classes.at("Window"), "Focus");
	LinkChild(root, modal);
	LinkChild(modal, focus);
	root->FocusWindow() = focus;
	root->bTickEnabled() = true;
	// The game's script class handles Tick.
	classes.at("RootWindow")->ProbeEventMask |= uint64_t(1) << int32_t(EventName::Tick);
	engine.RootWindow = root;
	std::vector<std::string> heard;
	game.handlers.push_back(std::make_unique<enginetest::RecordingHandler>(classes.at("Window"), "RawKeyPressed",
		enginetest::NewEventSignature("RawKeyPressed", { { "Key", "ByteProperty" }, { "State", "ByteProperty" }, { "bRepeat", "BoolProperty" } }), game.log,
		[&](UObject* window, ExpressionValue* values) { heard.push_back(window->Name.ToString() + " " + std::to_string(values[0].ToInt()) + " " + std::to_string(values[1].ToInt())); }));
	game.handlers.push_back(std::make_unique<enginetest::RecordingHandler>(classes.at("Window"), "Tick", enginetest::NewEventSignature("Tick", { { "Seconds", "FloatProperty" } }), game.log));

	engine.OnWindowKeyDown(InputKey(KeyN));
	engine.TickInput(0.016f);
	EXPECT_FALSE(game.Bool("bBehindView"));
	EXPECT_FALSE(engine.IsButtonKeyHeld(KeyN));
	engine.OnWindowKeyUp(InputKey(KeyN));
	EXPECT_EQ(heard, (std::vector<std::string>{ "Focus 78 1", "Modal 78 1", "Root 78 1", "Focus 78 3", "Modal 78 3", "Root 78 3" }));
	// Relative motion is the window system's while the modal window is open.
	const int32_t deltaX = engine.RawMouseDeltaX;
	engine.OnWindowRawMouseMove(4, 2);
	EXPECT_EQ(engine.RawMouseDeltaX, deltaX);

	// No modal window: the focus chain hears the key, then the binding runs.
	heard.clear();
	LinkChild(root, focus);
	EXPECT_FALSE(root->HasModalWindow());
	engine.OnWindowKeyDown(InputKey(KeyN));
	engine.TickInput(0.016f);
	EXPECT_TRUE(game.Bool("bBehindView"));
	EXPECT_EQ(heard, (std::vector<std::string>{ "Focus 78 1", "Root 78 1" }));
	engine.OnWindowKeyUp(InputKey(KeyN));
	engine.OnWindowRawMouseMove(4, 2);
	EXPECT_EQ(engine.RawMouseDeltaX, deltaX + 4);

	// No map to travel to: the frames run on without a level.
	engine.PendingTravelURL.Map.clear();
	for (int frame = 0; frame < 2; frame++)
		engine.RunFrame();
	EXPECT_EQ(game.Calls("Root.Tick").size(), 0u);
	EXPECT_EQ(game.Calls("Window.Tick").size(), 2u);
	for (const auto& call : game.Calls("Window.Tick"))
		EXPECT_EQ(call.Object, root);
	engine.RootWindow = nullptr;
}
