// ctest-labels: gamedata
// The frame loop on a scratch copy of the real game with a stand-in Botpack,
// its clocks replaced: level time from real time and dilation, the LevelInfo
// clock, the level switches a script asks for, and the shutdown.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	bool Contains(const std::vector<std::string>& lines, const std::string& text)
	{
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	// An engine on the entry map whose clock the test moves by hand.
	struct FrameGame : enginetest::EngineOnScratchGame
	{
		explicit FrameGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, enginetest::EntryGameOptions())
		{
			engine->SteadyMicroseconds = [this] { return now; };
			LoadEntry();
		}

		// Runs one frame after the clock moved on by the microseconds.
		void Frame(int64_t micros)
		{
			now += micros;
			engine->RunFrame();
		}

		int64_t now = 5000000;
	};
}

TEST(FrameLoop, LevelTimeFollowsRealTimeTimesTheClampedDilation)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	ULevelInfo* info = engine.LevelInfo;
	ASSERT_NE(info, nullptr);

	// The first frame measures nothing.
	game.Frame(123456);
	EXPECT_EQ(info->TimeSeconds(), 0.0f);
	EXPECT_EQ(engine.RealTimeTotal, 0.0);

	struct Step
	{
		float dilation;
		int64_t micros;
		double levelSeconds;
		double realSeconds;
	};
	const Step steps[] = {
		{ 0.5f, 16000, 0.008, 0.016 },
		{ 1.0f, 16000, 0.016, 0.016 },
		{ 1000.0f, 10000, 0.25, 0.01 },
		{ 0.0f, 100000, 0.00025, 0.1 },
		// A stall counts as one second of real time.
		{ 2.0f, 2000000, 2.0, 1.0 },
		// A clock that goes back counts as a stall.
		{ 1.0f, -1000, 1.0, 1.0 },
	};
	for (const Step& step : steps)
	{
		info->TimeDilation() = step.dilation;
		float before = info->TimeSeconds();
		double realBefore = engine.RealTimeTotal;
		game.Frame(step.micros);
		EXPECT_NEAR(info->TimeSeconds() - before, step.levelSeconds, 1e-5) << "dilation " << step.dilation;
		EXPECT_NEAR(engine.RealTimeTotal - realBefore, step.realSeconds, 1e-6) << "dilation " << step.dilation;
	}
	EXPECT_EQ(EngineRealTime(), engine.RealTimeTotal);
	EXPECT_EQ(ObjectNativesHost::Get().EngineClock(), engine.RealTimeTotal);
}

TEST(FrameLoop, TheLevelClockIsTheLocalCalendarDate)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	std::tm local = {};
	local.tm_year = 126;
	local.tm_mon = 0;
	local.tm_mday = 31;
	local.tm_wday = 6;
	local.tm_hour = 23;
	local.tm_min = 59;
	local.tm_sec = 58;
	game.engine->LocalTimeOfDay = [&] { return local; };
	game.Frame(0);
	ULevelInfo* info = game.engine->LevelInfo;
	EXPECT_EQ(info->Year(), 2026);
	EXPECT_EQ(info->Month(), 1);
	EXPECT_EQ(info->Day(), 31);
	EXPECT_EQ(info->DayOfWeek(), 6);
	EXPECT_EQ(info->Hour(), 23);
	EXPECT_EQ(info->Minute(), 59);
	EXPECT_EQ(info->Second(), 58);
	EXPECT_EQ(info->Millisecond(), 0);
}

TEST(FrameLoop, ANextUrlSwitchesOnceItsCountdownHasRunOut)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	game.engine->LoginPlayer();
	game.Frame(0);
	ULevel* first = engine.Level;
	engine.LevelInfo->NextURL() = "Entry";
	engine.LevelInfo->NextSwitchCountdown() = 2.0f;

	int frames = 0;
	while (engine.Level == first && frames < 10)
	{
		game.Frame(500000);
		frames++;
	}
	EXPECT_EQ(frames, 4) << "the switch comes in the frame that reaches two seconds of level time";
	EXPECT_NE(engine.Level, first);
	EXPECT_EQ(engine.PendingTravelType, 0);
	EXPECT_NE(engine.Viewport->Actor(), nullptr) << "the player logs in to the new level";
}

TEST(FrameLoop, ARestartReloadsTheMapWithItsOwnTravelInformation)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	game.engine->LoginPlayer();
	ULevel* first = engine.Level;
	const std::map<std::string, std::string> travel = { { "Bob", "Botpack.TMale1#Player:Health=42?" } };
	first->TravelInfo = travel;
	engine.LevelInfo->NextURL() = "?restart";
	engine.LevelInfo->NextSwitchCountdown() = 0.0f;
	game.Frame(0);
	// The level left is given back: only its copy of the texts is compared.
	ASSERT_NE(engine.Level, first);
	EXPECT_EQ(engine.PendingTravelType, 2);
	EXPECT_EQ(engine.Level->TravelInfo, travel);
	EXPECT_EQ(engine.LevelInfo->LevelURL.Map, "Entry");
}

TEST(FrameLoop, TheRequestsOfAFrameAreServedAtItsEnd)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	game.engine->LoginPlayer();
	ULevel* first = engine.Level;

	// A client travel queued during a frame is served at that frame's end.
	// The stand-in Botpack has TMale1, not User.ini's remembered TMale2.
	engine.ClientTravel("Entry?game=Engine.GameInfo?Class=Botpack.TMale1", 0, false);
	std::vector<std::string> lines = qetest::LoggedDuring([&] { game.Frame(10000); });
	EXPECT_NE(engine.Level, first);
	EXPECT_TRUE(engine.PendingTravelURL.Map.empty());
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Client travel to ", 0) == 0; }));

	// A save that fails costs the save, not the game.
	engine.PendingSaveSlot = -7;
	lines = qetest::LoggedDuring([&] { game.Frame(10000); });
	EXPECT_TRUE(Contains(lines, "Could not save game: Invalid save slot: -7"));
	// The player is told too, where the game shows messages.
	EXPECT_TRUE(Contains(enginetest::ConsoleMessageLines(engine), "Could not save game: Invalid save slot: -7"));
	EXPECT_EQ(engine.PendingSaveSlot, -2);

	// With the entry level current a return to it only clears the flag.
	engine.ReturnToEntry = true;
	ULevel* current = engine.Level;
	game.Frame(10000);
	EXPECT_FALSE(engine.ReturnToEntry);
	EXPECT_EQ(engine.Level, current);
}

TEST(FrameLoop, ShutdownSavesTheConfigurationAndClosesTheWindow)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	engine.WindowSystem = "Win32";
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.ShutdownRun(); });
	std::vector<std::string> expected = { "Shutting down...", "Saving configurations...", "Closing window..." };
	std::vector<std::string> shown;
	for (const std::string& line : lines)
	{
		if (Contains(expected, line))
			shown.push_back(line);
	}
	EXPECT_EQ(shown, expected);
	EXPECT_EQ(engine.Packages->GetIniValue("System", "Engine.QuorvelWindowSystem", "WindowSystem"), "Win32");
}

// Unreal 227 runs a level at its player's zone's time dilation, and keeps
// the last factor while there is no player, or no replication information
// or zone to read it from. The real game's ZoneInfo has no ZoneTimeDilation:
// the test reads it from another float property of the zone (its fluid
// friction) under an Unreal 227 launch record.
TEST(FrameLoop, UnrealTwoTwentySevenKeepsTheZoneFactorOfItsLastPlayer)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	engine.LoginPlayer();
	ULevelInfo* info = engine.LevelInfo;
	UPawn* player = UObject::Cast<UPawn>(engine.Viewport->Actor());
	ASSERT_NE(player, nullptr);

	struct Restore
	{
		PropertyOffset saved = PropOffsets_ZoneInfo.ZoneTimeDilation;
		~Restore() { PropOffsets_ZoneInfo.ZoneTimeDilation = saved; }
	} restore;
	PropOffsets_ZoneInfo.ZoneTimeDilation = PropOffsets_ZoneInfo.ZoneFluidFriction;
	engine.LaunchInfo.GameExecutableName = "Unreal";
	engine.LaunchInfo.MajorPatch = 227;
	ASSERT_TRUE(engine.LaunchInfo.IsUnreal227());

	UClass* infoClass = engine.Packages->FindClass(NameString("Engine.PlayerReplicationInfo"));
	ASSERT_NE(infoClass, nullptr);
	UPlayerReplicationInfo* replication = UObject::Cast<UPlayerReplicationInfo>(player->Spawn(infoClass, player));
	ASSERT_NE(replication, nullptr);
	player->PlayerReplicationInfo() = replication;
	replication->PlayerZone() = info;
	info->ZoneFluidFriction() = 0.5f;
	info->TimeDilation() = 1.0f;

	game.Frame(0);
	struct Step
	{
		const char* what;
		std::function<void()> change;
		double levelSeconds;
	};
	const Step steps[] = {
		{ "in the player's zone", [] {}, 0.008 },
		{ "without a zone", [&] { replication->PlayerZone() = nullptr; }, 0.008 },
		{ "without replication information", [&] { player->PlayerReplicationInfo() = nullptr; }, 0.008 },
		{ "without a player", [&] { engine.Viewport->Actor() = nullptr; }, 0.008 },
		{ "with a player in a zone of factor 2", [&] {
			 engine.Viewport->Actor() = player;
			 player->PlayerReplicationInfo() = replication;
			 replication->PlayerZone() = info;
			 info->ZoneFluidFriction() = 2.0f;
		 }, 0.032 },
	};
	for (const Step& step : steps)
	{
		step.change();
		float before = info->TimeSeconds();
		game.Frame(16000);
		EXPECT_NEAR(info->TimeSeconds() - before, step.levelSeconds, 1e-5) << step.what;
	}
}

// A load asked for during a frame is served at its end, and only when the
// slot holds a save: an empty slot leaves the player where it is.
TEST(FrameLoop, ALoadIsServedOnlyWhenTheSlotHoldsASave)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	FrameGame game(realFolder);
	Engine& engine = *game.engine;
	engine.LoginPlayer();
	ULevel* played = engine.Level;
	UObject* player = engine.Viewport->Actor();
	ASSERT_NE(player, nullptr);

	engine.PendingTravelURL.Clear();
	engine.PendingTravelURL.AddOption("load=9");
	std::vector<std::string> lines = qetest::LoggedDuring([&] { game.Frame(10000); });
	EXPECT_TRUE(Contains(lines, "No saved game in slot 9"));
	EXPECT_EQ(engine.Level, played);
	EXPECT_EQ(engine.Viewport->Actor(), player);
	EXPECT_FALSE(engine.PendingTravelURL.HasOption("load"));

	engine.PendingSaveSlot = 0;
	game.Frame(10000);
	engine.PendingTravelURL.Clear();
	engine.PendingTravelURL.AddOption("load=0");
	game.Frame(10000);
	EXPECT_NE(engine.Level, played) << "the saved level comes back as a level of its own";
	UPlayerPawn* loaded = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(loaded, nullptr);
	EXPECT_NE(loaded, player);
	EXPECT_EQ(loaded->XLevel(), engine.Level);
}
