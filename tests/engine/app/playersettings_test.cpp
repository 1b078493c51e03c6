// ctest-labels: gamedata
// The player pawn of the real game: its settings loaded from and saved to the
// User ini of a scratch copy, the events of its tick and the clearing of its
// input axes.

#include "core/eventnames.h"
#include "core/runninggame.h"
#include "app/engineinstall.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"
#include "textfixtures.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// The player's section as the tests start it: some keys present, the rest absent.
	const char* UserIniText =
		"[Engine.PlayerPawn]\r\n"
		"bInvertMouse=False\r\n"
		"DodgeClickTime=0.5\r\n"
		"Handedness=1.000000\r\n"
		"bKeyboardLook=True\r\n"
		"bNoFlash=True\r\n"
		"ngWorldSecret=hush\r\n"
		"MainFOV=105\r\n";

	const char* Absent = "<absent>";

	// Every player setting, in the order of the ini section.
	struct PlayerValues
	{
		bool invertMouse;
		float mouseSensitivity, dodgeClickTime, bob, myAutoAim, handedness;
		bool lookUpStairs, snapToLevel, alwaysMouseLook, keyboardLook, maxMouseSmoothing, noFlash, noVoices, messageBeep;
		float mouseSmoothThreshold;
		std::string worldSecret;
		float defaultFOV;
	};

	void Apply(UPlayerPawn& pawn, const PlayerValues& v)
	{
		pawn.bInvertMouse() = v.invertMouse;
		pawn.MouseSensitivity() = v.mouseSensitivity;
		pawn.DodgeClickTime() = v.dodgeClickTime;
		pawn.Bob() = v.bob;
		pawn.MyAutoAim() = v.myAutoAim;
		pawn.Handedness() = v.handedness;
		pawn.bLookUpStairs() = v.lookUpStairs;
		pawn.bSnapToLevel() = v.snapToLevel;
		pawn.bAlwaysMouseLook() = v.alwaysMouseLook;
		pawn.bKeyboardLook() = v.keyboardLook;
		pawn.bMaxMouseSmoothing() = v.maxMouseSmoothing;
		pawn.bNoFlash() = v.noFlash;
		pawn.bNoVoices() = v.noVoices;
		pawn.bMessageBeep() = v.messageBeep;
		pawn.MouseSmoothThreshold() = v.mouseSmoothThreshold;
		pawn.ngWorldSecret() = v.worldSecret;
		pawn.DefaultFOV() = v.defaultFOV;
	}

	void ExpectValues(UPlayerPawn& pawn, const PlayerValues& v, const std::string& label)
	{
		SCOPED_TRACE(label);
		EXPECT_EQ(bool(pawn.bInvertMouse()), v.invertMouse);
		EXPECT_FLOAT_EQ(pawn.MouseSensitivity(), v.mouseSensitivity);
		EXPECT_FLOAT_EQ(pawn.DodgeClickTime(), v.dodgeClickTime);
		EXPECT_FLOAT_EQ(pawn.Bob(), v.bob);
		EXPECT_FLOAT_EQ(pawn.MyAutoAim(), v.myAutoAim);
		EXPECT_FLOAT_EQ(pawn.Handedness(), v.handedness);
		EXPECT_EQ(bool(pawn.bLookUpStairs()), v.lookUpStairs);
		EXPECT_EQ(bool(pawn.bSnapToLevel()), v.snapToLevel);
		EXPECT_EQ(bool(pawn.bAlwaysMouseLook()), v.alwaysMouseLook);
		EXPECT_EQ(bool(pawn.bKeyboardLook()), v.keyboardLook);
		EXPECT_EQ(bool(pawn.bMaxMouseSmoothing()), v.maxMouseSmoothing);
		EXPECT_EQ(bool(pawn.bNoFlash()), v.noFlash);
		EXPECT_EQ(bool(pawn.bNoVoices()), v.noVoices);
		EXPECT_EQ(bool(pawn.bMessageBeep()), v.messageBeep);
		EXPECT_FLOAT_EQ(pawn.MouseSmoothThreshold(), v.mouseSmoothThreshold);
		EXPECT_EQ(pawn.ngWorldSecret(), v.worldSecret);
		EXPECT_FLOAT_EQ(pawn.DefaultFOV(), v.defaultFOV);
	}

	// Values no default and no key of the ini gives.
	const PlayerValues Marked = { true, 7.0f, 3.0f, 5.0f, 5.0f, 0.5f, true, true, false, false, true, false, true, false, 0.3f, "keep", 1.0f };

	enginetest::RealGame* Game = nullptr;

	class PlayerSettings : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto game = enginetest::RealGame::FromGameData();
			if (!game)
				return;
			// The game ships no User.ini: the one written here is what the manager reads.
			qetest::WriteFileBytes(game->SystemFolder() / "User.ini", UserIniText);
			InstallEngineSubsystems();
			InstallPropertyOffsetBinding();
			game->Start();
			Game = game.release();
		}

		static void TearDownTestSuite()
		{
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
			// Every test starts from the User ini as written.
			Manager().GetUserIni() = IniFile((Game->SystemFolder() / "User.ini").string());
			previousGame = &RunningGame();
			RunAs("UnrealTournament", 469);
		}

		void TearDown() override
		{
			if (previousGame)
				SetRunningGame(previousGame);
		}

		PackageManager& Manager() { return Game->Manager(); }

		// The running game as the settings see it: its id and engine version.
		void RunAs(const std::string& gameId, int32_t engineVersion)
		{
			launch = Manager().GetLaunchInfo();
			launch.GameExecutableName = gameId;
			launch.EngineVersion = engineVersion;
			SetRunningGame(&launch);
		}

		UPlayerPawn* NewPawn(const char* className = "Engine.PlayerPawn")
		{
			UClass* cls = Manager().FindClass(className);
			EXPECT_NE(cls, nullptr) << className;
			if (!cls)
				return nullptr;
			std::string name = "Player" + std::to_string(pawnCount++);
			UObject* object = Manager().GetPackage("Transient")->NewObject(NameString(name), cls, ObjectFlags(0), true);
			return UObject::Cast<UPlayerPawn>(object);
		}

		std::string UserValue(const char* key) { return Manager().GetIniValue("User", "Engine.PlayerPawn", key, Absent); }

		const GameLaunchInfo* previousGame = nullptr;
		GameLaunchInfo launch;
		int pawnCount = 0;
	};

}

TEST_F(PlayerSettings, LoadReadsKeysInOrderWithDefaults)
{
	// Present keys are read, absent ones take their default or keep the value.
	const PlayerValues loaded = { false, 7.0f, 0.5f, 0.016f, 1.0f, 1.0f, false, false, true, true, true, true, false, true, 0.3f, "hush", 105.0f };
	PlayerValues oldEngine = loaded;
	// Below 220 nothing after bKeyboardLook is read.
	oldEngine.maxMouseSmoothing = Marked.maxMouseSmoothing;
	oldEngine.noFlash = Marked.noFlash;
	oldEngine.noVoices = Marked.noVoices;
	oldEngine.messageBeep = Marked.messageBeep;
	oldEngine.mouseSmoothThreshold = Marked.mouseSmoothThreshold;
	oldEngine.worldSecret = Marked.worldSecret;
	oldEngine.defaultFOV = Marked.defaultFOV;
	PlayerValues rune = loaded;
	rune.handedness = Marked.handedness;

	struct Case
	{
		const char* gameId;
		int32_t engineVersion;
		const PlayerValues& expected;
	};
	const Case cases[] = {
		{ "UnrealTournament", 469, loaded },
		{ "UnrealTournament", 220, loaded },
		{ "Unreal", 219, oldEngine },
		{ "Rune", 469, rune },
		// Game ids compare with their letter case.
		{ "rune", 469, loaded },
	};
	for (const Case& c : cases)
	{
		RunAs(c.gameId, c.engineVersion);
		UPlayerPawn* pawn = NewPawn();
		ASSERT_NE(pawn, nullptr);
		Apply(*pawn, Marked);
		pawn->LoadUserSettings();
		ExpectValues(*pawn, c.expected, std::string(c.gameId) + " " + std::to_string(c.engineVersion));
	}
}

TEST_F(PlayerSettings, LoadStopsAtAValueTheConverterRejects)
{
	Manager().SetIniValue("User", "Engine.PlayerPawn", "bLookUpStairs", "maybe");
	UPlayerPawn* pawn = NewPawn();
	ASSERT_NE(pawn, nullptr);
	Apply(*pawn, Marked);
	EXPECT_EQ(qetest::ErrorMessage([&] { pawn->LoadUserSettings(); }), "Encountered a non-boolean value: maybe");
	// The keys before it were applied, those after it not.
	EXPECT_FALSE(pawn->bInvertMouse());
	EXPECT_FLOAT_EQ(pawn->DodgeClickTime(), 0.5f);
	EXPECT_FLOAT_EQ(pawn->Handedness(), 1.0f);
	EXPECT_TRUE(pawn->bLookUpStairs());
	EXPECT_FALSE(pawn->bKeyboardLook());
	EXPECT_FLOAT_EQ(pawn->DefaultFOV(), 1.0f);
}

TEST_F(PlayerSettings, SaveWritesEveryKeyInItsTextForm)
{
	UPlayerPawn* pawn = NewPawn();
	ASSERT_NE(pawn, nullptr);
	Apply(*pawn, { true, 2.5f, 0.25f, 0.016f, 1.0f, -1.0f, false, true, true, false, true, false, true, true, 0.07f, "", 95.0f });
	pawn->SaveConfig();
	struct Case
	{
		const char* key;
		const char* text;
	};
	const Case cases[] = {
		{ "bInvertMouse", "True" },
		{ "MouseSensitivity", "2.500000" },
		{ "DodgeClickTime", "0.250000" },
		{ "Bob", "0.016000" },
		{ "MyAutoAim", "1.000000" },
		{ "Handedness", "-1.000000" },
		{ "bLookUpStairs", "False" },
		{ "bSnapToLevel", "True" },
		{ "bAlwaysMouseLook", "True" },
		{ "bKeyboardLook", "False" },
		{ "bMaxMouseSmoothing", "True" },
		{ "bNoFlash", "False" },
		{ "bNoVoices", "True" },
		{ "bMessageBeep", "True" },
		{ "MouseSmoothThreshold", "0.070000" },
		{ "MainFOV", "95.000000" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(UserValue(c.key), c.text) << c.key;
	// An empty value reads back as absent.
	EXPECT_EQ(UserValue("ngWorldSecret"), Absent);

	// What was saved loads back into a new pawn.
	UPlayerPawn* again = NewPawn();
	ASSERT_NE(again, nullptr);
	Apply(*again, Marked);
	again->LoadUserSettings();
	EXPECT_FLOAT_EQ(again->MouseSensitivity(), 2.5f);
	EXPECT_TRUE(again->bSnapToLevel());
	EXPECT_FLOAT_EQ(again->MouseSmoothThreshold(), 0.07f);
	EXPECT_FLOAT_EQ(again->DefaultFOV(), 95.0f);
	EXPECT_EQ(again->ngWorldSecret(), "");
}

TEST_F(PlayerSettings, OldEnginesSaveOnlyTheFirstTenKeys)
{
	RunAs("Unreal", 219);
	UPlayerPawn* pawn = NewPawn();
	ASSERT_NE(pawn, nullptr);
	Apply(*pawn, Marked);
	pawn->SaveConfig();
	EXPECT_EQ(UserValue("bKeyboardLook"), "False");
	EXPECT_EQ(UserValue("DodgeClickTime"), "3.000000");
	// MainFOV is no property of the pawn: only the settings write it.
	EXPECT_EQ(UserValue("MainFOV"), "105");
}

TEST_F(PlayerSettings, TickRaisesPlayerEventsAndClearsTheAxes)
{
	// The player events of Engine.PlayerPawn (and so of Camera) are handled
	// by recording natives while the test runs, and the class probes
	// PlayerTick as a class whose PlayerTick does something does; the pawns
	// play in a level.
	auto log = std::make_shared<enginetest::EventLog>();
	UClass* playerClass = Manager().FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerClass, nullptr);
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	for (const char* event : { "PlayerInput", "PlayerTick" })
		handlers.push_back(std::make_unique<enginetest::RecordingHandler>(playerClass, event, playerClass->ClassFunctions[NameString(event)], log));
	struct ProbedPlayerTick
	{
		UClass* cls;
		uint64_t saved;
		explicit ProbedPlayerTick(UClass* cls) : cls(cls), saved(cls->ProbeEventMask) { cls->ProbeEventMask |= uint64_t(1) << int32_t(EventName::PlayerTick); }
		~ProbedPlayerTick() { cls->ProbeEventMask = saved; }
	} probed(playerClass);
	auto* level = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(Manager(), Manager().FindClass(NameString("Engine.LevelInfo")), "PlayingLevel"));
	level->bBegunPlay() = true;
	using Raised = std::vector<std::pair<UObject*, EventName>>;
	auto raised = [&] {
		Raised events;
		for (const enginetest::HandledEvent& call : *log)
			events.emplace_back(call.Object, call.Handler == "PlayerPawn.PlayerTick" ? EventName::PlayerTick : EventName::PlayerInput);
		return events;
	};
	auto arguments = [&] {
		std::vector<float> values;
		for (const enginetest::HandledEvent& call : *log)
			values.push_back(call.Args.size() == 1 ? call.Args[0].ToFloat() : -1.0f);
		return values;
	};

	struct Case
	{
		const char* className;
		uint8_t role;
		bool hasPlayer;
		bool events;
	};
	const Case cases[] = {
		{ "Engine.PlayerPawn", 4, true, true },
		{ "Engine.PlayerPawn", 2, true, true },
		{ "Engine.PlayerPawn", 1, true, false },
		{ "Engine.PlayerPawn", 4, false, false },
		// A spectator camera gets no events, but its axes are cleared too.
		{ "Engine.Camera", 4, true, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.className) + " role " + std::to_string(c.role) + (c.hasPlayer ? " with player" : " without player"));
		UPlayerPawn* pawn = NewPawn(c.className);
		ASSERT_NE(pawn, nullptr);
		EXPECT_EQ(pawn->IsCamera(), std::string(c.className) == "Engine.Camera");
		pawn->Role() = c.role;
		pawn->Player() = c.hasPlayer ? static_cast<UObject*>(pawn) : nullptr;
		pawn->aForward() = 1.0f;
		pawn->aTurn() = -2.0f;
		pawn->aLookUp() = 3.0f;
		pawn->aStrafe() = 4.0f;
		pawn->Rotation() = Rotator(100, 200, 300);
		pawn->Level() = level;

		log->clear();
		pawn->Tick(0.05f);
		EXPECT_EQ(raised(), c.events ? (Raised{ { pawn, EventName::PlayerInput }, { pawn, EventName::PlayerTick } }) : Raised{});
		// Both events get the frame time as their argument.
		EXPECT_EQ(arguments(), c.events ? (std::vector<float>{ 0.05f, 0.05f }) : std::vector<float>{});
		EXPECT_EQ(pawn->aForward(), 0.0f);
		EXPECT_EQ(pawn->aTurn(), 0.0f);
		EXPECT_EQ(pawn->aLookUp(), 0.0f);
		// Only those three axes.
		EXPECT_EQ(pawn->aStrafe(), 4.0f);

		// The paused level's call: PlayerInput alone, under the same conditions.
		log->clear();
		pawn->RaisePlayerInput(0.05f);
		EXPECT_EQ(raised(), c.events ? (Raised{ { pawn, EventName::PlayerInput } }) : Raised{});

		// Through the actor's virtual tick the same happens.
		log->clear();
		pawn->aTurn() = 1.0f;
		static_cast<UActor*>(pawn)->Tick(0.05f);
		EXPECT_EQ(log->size(), c.events ? 2u : 0u);
		EXPECT_EQ(pawn->aTurn(), 0.0f);

		// The player's rotation is the scripts' to change.
		static_cast<UActor*>(pawn)->UpdateRotation(0.05f);
		EXPECT_EQ(pawn->Rotation().Pitch, 100);
		EXPECT_EQ(pawn->Rotation().Yaw, 200);
		EXPECT_EQ(pawn->Rotation().Roll, 300);
	}
}
