// ctest-labels: gamedata
// Map loading on a scratch copy of the real game: the entry map opened by
// URL with the engine's LevelInfo values and the GameInfo spawned last, the
// hosts the engine installs, the zone look-up and the unloading.

#include "app/engine.h"
#include "app/maploading.h"
#include "app/engineclasses.h"
#include "audio/audiodevice.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "vm/functionlookup.h"

#include "engineonscratchgame.h"
#include "errorcapture.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
	namespace fs = std::filesystem;

	// The scratch game with the plain console and the engine's runtime; each
	// test writes its stand-in Botpack and makes its Engine.
	enginetest::ScratchGameOptions MapLoadingGameOptions()
	{
		enginetest::ScratchGameOptions options;
		// With no engine made by the fixture, a test can still write packages or map copies into
		// the scratch folder, and then starts an Engine of its own with the LaunchInfo values the
		// case needs.
		options.makeEngine = false;
		return options;
	}

	// Tests declare this before their own Engine. Locals are destroyed in reverse order, so the
	// engine goes first, while the scratch folder's owner is still alive.
	struct MapLoadingGame : enginetest::EngineOnScratchGame
	{
		explicit MapLoadingGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, MapLoadingGameOptions()) {}
	};
}

// One load is checked in stages: the hosts before any level, the values and events the load
// leaves, the unloading, and last the state after the engine is destroyed. The inner block exists
// to end the engine's life before those last checks.
TEST(MapLoading, EntryOpensByUrlWithTheEnginesLevelValuesAndTheGameInfoLast)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	enginetest::WriteStandInBotpack(game.scratch.GameFolder(), enginetest::EntryMapBotpackClasses());

	{
		Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
		EXPECT_EQ(ObjectNativesHost::Get().CurrentLevel(), nullptr);
		// The clock is a callable that can be empty, so it is asserted before it is called. With
		// an engine but no level it answers 0.
		ASSERT_NE(UWaveTexture::LevelTimeSeconds, nullptr);
		EXPECT_EQ(UWaveTexture::LevelTimeSeconds(), 0.0f);

		std::vector<std::pair<UObject*, std::string>> events;
		// The observer holds a reference to the local list, which is declared after the engine and
		// so destroyed before it. Setting the observer back to null right after the load keeps
		// later events out of the list and leaves no callback into a dead vector.
		engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
		engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
		engine.MapLoadEventObserver = nullptr;
		ASSERT_NE(engine.LevelInfo, nullptr);
		ASSERT_NE(engine.Level, nullptr);
		ASSERT_NE(engine.GameInfo, nullptr);
		ULevelInfo* info = engine.LevelInfo;
		EXPECT_EQ(info->EngineVersion(), "469d QE");
		EXPECT_EQ(info->MinNetVersion(), "469d QE");
		EXPECT_EQ(info->ComputerName(), "MyComputer");
		EXPECT_TRUE(info->bBegunPlay());
		EXPECT_FALSE(info->bStartup());
		EXPECT_TRUE(info->bHighDetailMode());
		EXPECT_EQ(info->DefaultTexture(), (UObject*)engine.DefaultTexture);
		EXPECT_EQ(info->LevelURL.GetOption("game"), "Engine.GameInfo");

		UGameInfo* gameInfo = engine.GameInfo;
		EXPECT_EQ(gameInfo->Name.ToString(), "gameinfo");
		EXPECT_EQ(gameInfo->GetClassName().ToString(), "GameInfo");
		EXPECT_EQ(info->Game(), (UObject*)gameInfo);
		// The GameInfo follows the map's actors; only what its events spawned
		// comes after it.
		ASSERT_GT(gameInfo->LevelIndex, 1);
		// The check above has shown the index to be positive, so the cast to unsigned cannot wrap
		// a negative index round to a huge one. Passing here also makes the look-up on the next
		// line stay within the list.
		ASSERT_LT(uint64_t(gameInfo->LevelIndex), engine.Level->Actors.Count);
		EXPECT_EQ(engine.Level->Actors[gameInfo->LevelIndex], (UActor*)gameInfo);
		// (Engine.GameInfo spawns its base mutator and its replication info
		// in its begin-play events.)
		std::vector<std::string> spawned;
		// Slots of the list can be null and are passed over. The names are gathered in list order,
		// so the comparison below fixes the order of the two spawned actors as well as their
		// classes.
		for (uint64_t i = uint64_t(gameInfo->LevelIndex) + 1; i < engine.Level->Actors.Count; i++)
		{
			if (UActor* actor = engine.Level->Actors[i])
				spawned.push_back(actor->GetClassName().ToString());
		}
		EXPECT_EQ(spawned, (std::vector<std::string>{ "Mutator", "GameReplicationInfo" }));

		// The events: InitGame on the GameInfo, then each begin-play event on
		// every actor of the growing list before the next begins (the
		// spawned ones too), DetailChange last; no NotifyLevelChange on a
		// first load.
		ASSERT_GE(events.size(), 3u);
		EXPECT_EQ(events.front(), (std::pair<UObject*, std::string>(gameInfo, "InitGame")));
		EXPECT_EQ(events.back(), (std::pair<UObject*, std::string>(gameInfo, "DetailChange")));
		const std::vector<std::string> phases = { "PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState" };
		// Taken after the load, so it includes what the events spawned. Matching it position by
		// position with the event targets relies on the list growing at its end and on no actor
		// being removed while the load runs.
		std::vector<UActor*> present;
		for (UActor* actor : engine.Level->Actors)
		{
			if (actor)
				present.push_back(actor);
		}
		// Index 0 is InitGame, so the phases start at 1 and each loop turn eats one unbroken run
		// of equal event names. With 10 actors there would be 42 events: the phases fill 1 to 40
		// and the index stops at 41, the place of DetailChange. A stray event stops it earlier,
		// and the later phases then come out empty.
		size_t at = 1;
		for (const std::string& phase : phases)
		{
			std::vector<UObject*> targets;
			while (at < events.size() && events[at].second == phase)
				targets.push_back(events[at++].first);
			EXPECT_EQ(targets.size(), present.size()) << phase;
			// A wrong count above is only an EXPECT and does not end the test, so both sizes bound
			// the loop to keep either vector from being read past its end.
			for (size_t i = 0; i < targets.size() && i < present.size(); i++)
				EXPECT_EQ(targets[i], (UObject*)present[i]) << phase << " " << i;
		}
		EXPECT_EQ(at, events.size() - 1) << "an event out of order: " << (at < events.size() ? events[at].second : "");
		EXPECT_EQ(gameInfo->XLevel(), (UObject*)engine.Level);
		EXPECT_EQ(gameInfo->Level(), (UObject*)info);
		EXPECT_EQ(gameInfo->Tag().ToString(), "GameInfo");

		// Every actor of the map lives in the loaded level.
		uint64_t actors = 0;
		for (UActor* actor : engine.Level->Actors)
		{
			if (!actor)
				continue;
			EXPECT_EQ(actor->XLevel(), (UObject*)engine.Level) << actor->Name.ToString();
			actors++;
		}
		EXPECT_GT(actors, 2u);

		// The hosts answer the current level and its clock.
		EXPECT_EQ(ObjectNativesHost::Get().CurrentLevel(), (ULevelBase*)engine.Level);
		EXPECT_EQ(LevelHost::Get().CurrentLevelInfo(), info);
		EXPECT_EQ(LevelHost::Get().LevelPackage(), engine.LevelPackage);
		// The clock must read the LevelInfo's field at the time of the call: a value stored during
		// the load would still give the 0 of the start, not 12.5.
		info->TimeSeconds() = 12.5f;
		EXPECT_EQ(UWaveTexture::LevelTimeSeconds(), 12.5f);
		engine.ViewActor = gameInfo;
		EXPECT_EQ(AudioViewHost::Get().ViewActor(), (UActor*)gameInfo);
		// The actor belongs to the level about to be unloaded, so the view lets go of it first.
		engine.ViewActor = nullptr;

		// Zone numbers outside the model's table give the LevelInfo.
		for (int32_t zone : { -1, 1 << 30 })
			EXPECT_EQ(engine.GetZoneInfo(zone), (UActor*)info) << zone;

		// Unloading empties all four level fields while the engine lives on, and the installed
		// host then answers null again. That differs from the end of the engine, checked after the
		// block, where the clock callable itself is gone.
		engine.UnloadLevel();
		EXPECT_EQ(engine.LevelPackage, nullptr);
		EXPECT_EQ(engine.Level, nullptr);
		EXPECT_EQ(engine.LevelInfo, nullptr);
		EXPECT_EQ(engine.GameInfo, nullptr);
		EXPECT_EQ(ObjectNativesHost::Get().CurrentLevel(), nullptr);
	}
	// The engine took its hosts with it.
	EXPECT_EQ(ObjectNativesHost::Get().CurrentLevel(), nullptr);
	// Here the callable is empty, where an engine without a level still had one answering 0. Code
	// that uses the clock with no engine alive has to test it before the call.
	EXPECT_EQ(UWaveTexture::LevelTimeSeconds, nullptr);
	EXPECT_EQ(LevelHost::Get().CurrentLevelInfo(), nullptr);
}

TEST(MapLoading, WithoutAnyGameInfoClassTheLoadFails)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	// A stand-in without any GameInfo class: Entry's default game type is gone.
	enginetest::WriteStandInBotpack(game.scratch.GameFolder(), { { "SpectatorCam", "Keypoint" }, { "TMale1", "PlayerPawn" } });
	Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
	// This URL has no '?game=' option, so neither the URL nor the map's default can supply a class
	// and the load has to throw. ErrorMessage hands back the text of what was thrown, or "(no
	// error)" if nothing was.
	std::string error = qetest::ErrorMessage([&] { engine.LoadMap(URL("Entry"), {}); });
	EXPECT_EQ(error, "Could not find any gameinfo class!");
}

TEST(MapLoading, GameInfoClassAndVersionTextFollowTheUrlAndTheLaunch)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;

	struct Case
	{
		const char* url;
		// Stored in LaunchInfo before the load; the level's EngineVersion is this text with " QE"
		// added, so "227k_14" becomes "227k_14 QE".
		const char* versionText;
		// The class the GameInfo must have. A '?game=' class that cannot be found is no error:
		// Engine.NoSuchGame falls back to the map's default, UTIntro.
		const char* gameClass;
		const char* engineVersion;
	};
	// Entry's DefaultGameType is Botpack.UTIntro; '?game=' beats it.
	const Case cases[] = {
		{ "Entry", "469d", "UTIntro", "469d QE" },
		{ "Entry?game=Engine.GameInfo", "227k_14", "GameInfo", "227k_14 QE" },
		{ "Entry?game=Engine.NoSuchGame", "469d", "UTIntro", "469d QE" },
	};
	// All rows run on one engine, so just the first load finds no level to replace. The rows after
	// it depend on that order.
	bool first = true;
	for (const Case& c : cases)
	{
		// Changed on a running engine: the text has to be read at each load, not once when the
		// engine is made.
		engine.LaunchInfo.VersionText = c.versionText;
		std::vector<std::string> events;
		engine.MapLoadEventObserver = [&](UObject*, const char* event) { events.push_back(event); };
		engine.LoadMap(URL(c.url), {});
		engine.MapLoadEventObserver = nullptr;
		ASSERT_NE(engine.GameInfo, nullptr) << c.url;
		EXPECT_EQ(engine.GameInfo->GetClassName().ToString(), c.gameClass) << c.url;
		EXPECT_EQ(engine.LevelInfo->EngineVersion(), c.engineVersion) << c.url;
		// A load that replaces a level tells the console first.
		ASSERT_FALSE(events.empty());
		// Comparing with the negated flag checks both directions: the event must be missing on the
		// first load and must come first on the two that follow.
		EXPECT_EQ(events.front() == "NotifyLevelChange", !first) << c.url;
		first = false;
	}
}

TEST(MapLoading, EntryMapBecomesTheEntryLevel)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	// LoadEntryMap puts its result in the Entry fields alone. The fields of the current level end
	// up null and the viewport has no player, so code that runs after it cannot count on a current
	// level until a map is loaded.
	engine.LoadEntryMap();
	ASSERT_NE(engine.EntryPackage, nullptr);
	EXPECT_EQ(engine.EntryPackage->GetPackageName().ToString(), "Entry");
	ASSERT_NE(engine.EntryLevelInfo, nullptr);
	EXPECT_TRUE(engine.EntryLevelInfo->bBegunPlay());
	ASSERT_NE(engine.EntryGameInfo, nullptr);
	EXPECT_EQ(engine.EntryGameInfo->GetClassName().ToString(), "UTIntro");
	// The entry map's URL is a start URL: the map file and the player options.
	EXPECT_EQ(engine.EntryLevelInfo->LevelURL.Map, "Entry.unr");
	EXPECT_EQ(engine.EntryLevelInfo->LevelURL.Options.Count, 7u);
	EXPECT_TRUE(engine.EntryLevelInfo->LevelURL.HasOption("Name"));
	EXPECT_NE(engine.EntryLevel, nullptr);
	EXPECT_EQ(engine.LevelPackage, nullptr);
	EXPECT_EQ(engine.Level, nullptr);
	EXPECT_EQ(engine.LevelInfo, nullptr);
	EXPECT_EQ(engine.GameInfo, nullptr);
	EXPECT_EQ(engine.Viewport->Actor(), nullptr);
}

TEST(MapLoading, ViewFollowsThePlayersPlayerCalcView)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});

	// Without a player actor the view stays as it was.
	EXPECT_FLOAT_EQ(engine.ViewFOV, 95.0f);
	// The viewport has no actor yet, so there is no script to ask, and the update must leave the
	// view actor, the angle and the location untouched instead of resetting them.
	engine.UpdateView();
	EXPECT_EQ(engine.ViewActor, nullptr);
	EXPECT_FLOAT_EQ(engine.ViewFOV, 95.0f);
	EXPECT_EQ(engine.ViewLocation, vec3(0.0f));

	UClass* playerClass = engine.Packages->FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerClass, nullptr);
	// Where the map's first camera stands there is room for a pawn.
	UActor* camera = enginetest::FirstActorOfClass(engine, "SpectatorCam");
	ASSERT_NE(camera, nullptr);
	vec3 location = camera->Location();
	Rotator rotation(1000, 2000, 0);
	UActor* spawned = engine.GameInfo->Spawn(playerClass, nullptr, nullptr, &location, &rotation);
	// Spawn can come back with null, for one when the pawn does not fit at the place given, so the
	// result is checked before it is cast and written to.
	ASSERT_NE(spawned, nullptr);
	UPawn* player = UObject::Cast<UPawn>(spawned);
	player->FovAngle() = 80.0f;
	// Values the script's answer differs in from the actor's own.
	player->EyeHeight() = 27.0f;
	// The pawn was spawned with the rotation 1000, 2000. Giving the view 3000, 4000 lets the
	// checks below tell the script's answer from the actor's own rotation.
	player->ViewRotation() = Rotator(3000, 4000, 0);
	engine.Viewport->Actor() = player;
	engine.UpdateView();

	// PlayerPawn's own PlayerCalcView puts the camera at the eyes.
	EXPECT_EQ(engine.ViewActor, (UActor*)player);
	EXPECT_FLOAT_EQ(engine.ViewFOV, 80.0f);
	EXPECT_FLOAT_EQ(engine.ViewLocation.x, player->Location().x);
	EXPECT_FLOAT_EQ(engine.ViewLocation.y, player->Location().y);
	// The script raises the camera by the eye height in z alone; x and y stay those of the pawn.
	EXPECT_FLOAT_EQ(engine.ViewLocation.z, player->Location().z + player->EyeHeight());
	EXPECT_EQ(engine.ViewRotation.Pitch, 3000);
	EXPECT_EQ(engine.ViewRotation.Yaw, 4000);
	EXPECT_EQ(AudioViewHost::Get().ViewActor(), (UActor*)player);
}

TEST(MapLoading, PackageWithoutLevelObjectsNamesItInTheError)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
	// Below version 300 the numbered names are tried too; none is there.
	for (int32_t version : { 299, 300 })
	{
		engine.LaunchInfo.EngineVersion = version;
		// FindLevelInfo and FindLevel search whatever package this field names, so they can be
		// called without a load. The Engine package stands in as one that holds neither object,
		// and its name must turn up in both messages.
		engine.LevelPackage = engine.Packages->GetPackage("Engine");
		EXPECT_EQ(qetest::ErrorMessage([&] { engine.FindLevelInfo(); }), "Could not find the LevelInfo object for Engine!") << version;
		EXPECT_EQ(qetest::ErrorMessage([&] { engine.FindLevel(); }), "Could not find the Level object for Engine!") << version;
	}
	// The package was put here by hand and was never loaded as a level, so the field is emptied
	// before the engine is destroyed.
	engine.LevelPackage = nullptr;
}

TEST(MapLoading, StoryTitlesBeginPlayOnlyForTheActorsTheLoadStartedWith)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;

	// Set after the engine is made and before the load, which looks at the name to choose between
	// walking the growing actor list and stopping at the count it began with.
	engine.LaunchInfo.GameExecutableName = "HP";
	std::vector<std::pair<UObject*, std::string>> events;
	engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
	engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	engine.MapLoadEventObserver = nullptr;

	// The GameInfo's spawned actors come after it and get no begin-play
	// event from the load.
	uint64_t countAtStart = uint64_t(engine.GameInfo->LevelIndex) + 1;
	// The GameInfo is the last actor the load itself adds, so its index plus one is the length at
	// the start: at index 40 that is 41, and spawned actors sit from 41 on. There must be at least
	// one of those, or the check in the loop would prove nothing.
	ASSERT_GT(engine.Level->Actors.Count, countAtStart);
	uint64_t beginPlays = 0;
	for (const auto& [target, event] : events)
	{
		if (event != "BeginPlay")
			continue;
		beginPlays++;
		UActor* actor = UObject::Cast<UActor>(target);
		EXPECT_LT(uint64_t(actor->LevelIndex), countAtStart) << actor->Name.ToString();
	}
	// Guards against passing on an empty list: without any BeginPlay event the loop above would
	// have checked nothing.
	EXPECT_GT(beginPlays, 2u);
}

TEST(MapLoading, ActorsFlaggedToBeLeftOutAreDroppedFromTheList)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	Package* entry = engine.Packages->FindMapPackage("Entry");
	ULevel* level = UObject::Cast<ULevel>(entry->GetUObject(NameString("Level"), NameString("MyLevel")));
	ASSERT_NE(level, nullptr);
	// The map itself flags its brushes and editor cameras; the test flags
	// the spectator cameras too.
	std::vector<UActor*> flagged;
	// Every actor that is not null goes into one of the two lists, whether the map or this test
	// flagged it, so together they account for the whole level.
	std::vector<UActor*> kept;
	for (UActor* actor : level->Actors)
	{
		if (!actor)
			continue;
		if (actor->GetClassName().ToString() == "SpectatorCam")
			actor->Flags |= 0x200000;
		if (actor->Flags & 0x200000)
			flagged.push_back(actor);
		else
			kept.push_back(actor);
	}
	ASSERT_GT(flagged.size(), 5u);
	ASSERT_GT(kept.size(), 5u);
	// Dropping an actor empties its slot and does not close the gap. The length stays, and so do
	// the indexes of the actors kept, which is what the look-ups by LevelIndex below rely on.
	const uint64_t length = level->Actors.Count;

	DropActorsLeftOutAtLoad(level);
	EXPECT_EQ(level->Actors.Count, length);
	for (UActor* actor : flagged)
	{
		EXPECT_TRUE(actor->bDeleteMe()) << actor->Name.ToString();
		// A dropped actor keeps its LevelIndex, which still names the slot it was taken from.
		EXPECT_EQ(level->Actors[actor->LevelIndex], nullptr) << actor->Name.ToString();
	}
	for (UActor* actor : kept)
	{
		EXPECT_FALSE(actor->bDeleteMe()) << actor->Name.ToString();
		EXPECT_EQ(level->Actors[actor->LevelIndex], actor) << actor->Name.ToString();
	}
}

namespace
{
	// Writes a copy of the scratch game's Entry.unr as Maps/<name>.unr with the
	// change made to its level first; the stand-in Botpack must be there already.
	void WriteEntryCopy(const fs::path& gameFolder, const std::string& name, const std::function<void(Package* map, ULevel* level)>& change)
	{
		// The helper has a package manager of its own, so the change is made to its private copy
		// of the map's objects. An engine sees it by opening the saved file, which is why the copy
		// is written before the test makes its Engine.
		PackageManager manager(enginetest::UT469dLaunch(gameFolder));
		Package* map = manager.FindMapPackage("Entry");
		ULevel* level = UObject::Cast<ULevel>(map->GetUObject(NameString("Level"), NameString("MyLevel")));
		// The ASSERT macros return from the function they stand in and need it to return void, so
		// this helper and the callbacks given to it have no result. A failure here ends the
		// helper, not the calling test.
		ASSERT_NE(level, nullptr);
		change(map, level);
		map->Save(level, (gameFolder / "Maps" / (name + ".unr")).string());
	}

	// The same with its LevelInfo0 renamed.
	void WriteEntryWithLevelInfoNamed(const fs::path& gameFolder, const std::string& name, const std::string& infoName)
	{
		WriteEntryCopy(gameFolder, name, [&](Package* map, ULevel*) {
			UObject* info = map->GetUObject(NameString("LevelInfo"), NameString("LevelInfo0"));
			ASSERT_NE(info, nullptr);
			// Renaming the object in memory is enough, since the map is saved after this callback
			// returns and the new name goes into the file.
			info->Name = NameString(infoName);
		});
	}
}

TEST(MapLoading, NumberedLevelInfosAreFoundBelowVersion300Only)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	enginetest::WriteStandInBotpack(game.scratch.GameFolder(), enginetest::EntryMapBotpackClasses());
	struct Case
	{
		const char* map;
		const char* infoName;
		// Written to LaunchInfo before the load. The row with 219 serves two checks: it is below
		// 300, so numbered names are tried, and it is the highest version at which MinNetVersion
		// is not set.
		int32_t engineVersion;
		// "(no error)": the load succeeds with that LevelInfo.
		const char* error;
	};
	// The rows stand on both sides of each limit. LevelInfo3 is found at 299 and not at 300, and
	// of the numbers tried 19 is the last: LevelInfo20 is not found even at 299.
	const Case cases[] = {
		{ "InfoThree", "LevelInfo3", 299, "(no error)" },
		{ "InfoThree", "LevelInfo3", 300, "Could not find the LevelInfo object for InfoThree!" },
		{ "InfoNineteen", "LevelInfo19", 219, "(no error)" },
		{ "InfoTwenty", "LevelInfo20", 299, "Could not find the LevelInfo object for InfoTwenty!" },
	};
	for (const Case& c : cases)
	{
		// Two rows share the map InfoThree, so a copy already written is not written again. All
		// copies exist before the first engine of the loop below starts.
		if (!fs::exists(game.scratch.GameFolder() / "Maps" / (std::string(c.map) + ".unr")))
			WriteEntryWithLevelInfoNamed(game.scratch.GameFolder(), c.map, c.infoName);
	}

	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.map) + " at " + std::to_string(c.engineVersion));
		// Each row gets a new engine, so a load that failed halfway leaves nothing behind for the
		// next one.
		Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
		engine.LaunchInfo.EngineVersion = c.engineVersion;
		std::string error = qetest::ErrorMessage([&] { engine.LoadMap(URL(std::string(c.map) + "?game=Engine.GameInfo"), {}); });
		EXPECT_EQ(error, c.error);
		if (error != "(no error)")
			continue;
		ASSERT_NE(engine.LevelInfo, nullptr);
		EXPECT_EQ(engine.LevelInfo->Name.ToString(), c.infoName);
		EXPECT_EQ(engine.LevelPackage->GetPackageName().ToString(), c.map);
		EXPECT_TRUE(engine.LevelInfo->bBegunPlay());
		ASSERT_NE(engine.GameInfo, nullptr);
		EXPECT_EQ(engine.LevelInfo->Game(), (UObject*)engine.GameInfo);
		// Below version 220 the net version is left alone.
		EXPECT_EQ(engine.LevelInfo->MinNetVersion() == "469d QE", c.engineVersion > 219) << engine.LevelInfo->MinNetVersion();
	}
}

TEST(MapLoading, FlaggedActorsTakeNoPartInTheLoad)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	enginetest::WriteStandInBotpack(game.scratch.GameFolder(), enginetest::EntryMapBotpackClasses());
	// A map whose spectator cameras are flagged.
	std::vector<std::string> flaggedNames;
	// The callback notes names and not pointers: the actors it sees belong to the helper's package
	// manager and are gone when the helper returns. The engine loads objects of its own from the
	// file, found again by these names.
	WriteEntryCopy(game.scratch.GameFolder(), "FlaggedCameras", [&](Package*, ULevel* level) {
		for (UActor* actor : level->Actors)
		{
			if (actor && actor->GetClassName().ToString() == "SpectatorCam")
			{
				actor->Flags |= 0x200000;
				flaggedNames.push_back(actor->Name.ToString());
			}
		}
	});
	ASSERT_FALSE(flaggedNames.empty());
	Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));

	std::vector<UObject*> targets;
	engine.MapLoadEventObserver = [&](UObject* target, const char*) { targets.push_back(target); };
	engine.LoadMap(URL("FlaggedCameras?game=Engine.GameInfo"), {});
	engine.MapLoadEventObserver = nullptr;
	// Makes sure that events were observed at all, since the counts of zero below would also hold
	// for a load that raised none.
	ASSERT_GT(targets.size(), 10u);
	for (const std::string& name : flaggedNames)
	{
		// Being dropped takes an actor out of the level's list, not out of its package, so it can
		// still be looked up there by class and name.
		auto* actor = UObject::Cast<UActor>(engine.LevelPackage->GetUObject(NameString("SpectatorCam"), NameString(name)));
		ASSERT_NE(actor, nullptr) << name;
		EXPECT_TRUE(actor->Flags & 0x200000) << name;
		EXPECT_TRUE(actor->bDeleteMe()) << name;
		// A negative index would reach outside the list in the next line, so it has to stop the
		// test here.
		ASSERT_GE(actor->LevelIndex, 0) << name;
		EXPECT_EQ(engine.Level->Actors[actor->LevelIndex], nullptr) << name;
		EXPECT_EQ(std::count(targets.begin(), targets.end(), (UObject*)actor), 0) << name;
	}
	// The other actors of the map take part.
	EXPECT_NE(std::count(targets.begin(), targets.end(), (UObject*)engine.LevelInfo), 0);
}

namespace
{
	// The events LoadMap raised on one object, in order.
	std::vector<std::string> EventsOn(const std::vector<std::pair<UObject*, std::string>>& events, UObject* target)
	{
		// The order of the events is kept, and a target that received none gives an empty list,
		// which the story title case below expects for the spawned actor.
		std::vector<std::string> names;
		for (const auto& [object, event] : events)
		{
			if (object == target)
				names.push_back(event);
		}
		return names;
	}
}

TEST(MapLoading, ScriptEventsOfTheLoadThroughHandlers)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	MapLoadingGame game(realFolder);
	enginetest::WriteStandInBotpack(game.scratch.GameFolder(), enginetest::EntryMapBotpackClasses());

	{
		SCOPED_TRACE("InitGame that sets Error");
		Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
		UClass* gameClass = engine.Packages->FindClass(NameString("Botpack.UTIntro"));
		ASSERT_NE(gameClass, nullptr);
		// The handler takes its parameter list from the game's own InitGame: the options text at 0
		// and the error text at 1.
		UFunction* signature = FindGlobalFunction(engine.Packages->FindClass(NameString("Engine.GameInfo")), NameString("InitGame"));
		ASSERT_NE(signature, nullptr);
		auto log = std::make_shared<enginetest::EventLog>();
		// The URL names no game class, so Entry's default UTIntro is spawned and this handler
		// answers for it. Writing "e" to the second argument is how a script refuses the game; the
		// load must then throw, with that text in its message.
		enginetest::RecordingHandler handler(gameClass, "InitGame", signature, log, [](UObject*, ExpressionValue* values) { values[1].Store(ExpressionValue::FromString("e")); });
		EXPECT_EQ(qetest::ErrorMessage([&] { engine.LoadMap(URL("Entry?Name=Al?Difficulty=2"), {}); }), "InitGame failed: e");
		ASSERT_EQ(log->size(), 1u);
		// The load threw after the GameInfo was spawned and stored, so the field still holds the
		// object that refused.
		EXPECT_EQ((*log)[0].Object, (UObject*)engine.GameInfo);
		ASSERT_EQ((*log)[0].Args.size(), 2u);
		// The script receives the options alone, each with its question mark, and not the map name
		// in front of them.
		EXPECT_EQ((*log)[0].Args[0].ToString(), "?Name=Al?Difficulty=2");
	}

	// An actor that a map actor spawns in its PreBeginPlay takes the later
	// begin-play events of the same load, except in the story titles.
	for (const char* gameId : { "UnrealTournament", "HP" })
	{
		SCOPED_TRACE(gameId);
		Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
		engine.LaunchInfo.GameExecutableName = gameId;
		UClass* cameraClass = engine.Packages->FindClass(NameString("Botpack.SpectatorCam"));
		ASSERT_NE(cameraClass, nullptr);
		UClass* mutatorClass = engine.Packages->FindClass(NameString("Engine.Mutator"));
		ASSERT_NE(mutatorClass, nullptr);
		// The handler below refers to these locals and to the engine's class. It is declared after
		// them and so destroyed before them.
		UActor* spawned = nullptr;
		bool spawning = false;
		auto log = std::make_shared<enginetest::EventLog>();
		// (The spawn may raise PreBeginPlay on the new actor itself.)
		enginetest::RecordingHandler handler(cameraClass, "PreBeginPlay", nullptr, log, [&](UObject* object, ExpressionValue*) {
			if (spawning)
				return;
			// Set before the spawn, so a PreBeginPlay raised from inside it returns at once and
			// cannot spawn again without end. It is never cleared, so the level's other cameras
			// add nothing and there is exactly one spawned actor to follow.
			spawning = true;
			UActor* camera = UObject::Cast<UActor>(object);
			vec3 location = camera->Location();
			spawned = camera->Spawn(mutatorClass, nullptr, nullptr, &location);
		});
		std::vector<std::pair<UObject*, std::string>> events;
		engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
		engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});
		engine.MapLoadEventObserver = nullptr;
		ASSERT_NE(spawned, nullptr);
		// The GameInfo is already in the list when PreBeginPlay begins, so an actor spawned by
		// that event lands behind it.
		EXPECT_GT(spawned->LevelIndex, engine.GameInfo->LevelIndex);
		EXPECT_FALSE(log->empty());
		bool story = std::string(gameId) == "HP";
		// The new actor is added during the first phase, and a walk over the growing list still
		// reaches it in that same phase, hence all four events. The observer must hear just the
		// load's own events: a PreBeginPlay raised by the spawn would otherwise show up in the
		// story title's empty list.
		std::vector<std::string> expected;
		if (!story)
			expected = { "PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState" };
		EXPECT_EQ(EventsOn(events, spawned), expected);
		// The actors the map began with take every event either way.
		EXPECT_EQ(EventsOn(events, engine.LevelInfo), (std::vector<std::string>{ "PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState" }));
	}
}

TEST(MapLoading, ViewWithoutAnAnswerFromTheScript)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	EXPECT_FLOAT_EQ(engine.ViewFOV, 95.0f);
	engine.LoadMap(URL("Entry?game=Engine.GameInfo"), {});

	UClass* playerClass = engine.Packages->FindClass(NameString("Botpack.TMale1"));
	ASSERT_NE(playerClass, nullptr);
	UActor* camera = enginetest::FirstActorOfClass(engine, "SpectatorCam");
	ASSERT_NE(camera, nullptr);
	vec3 location = camera->Location();
	Rotator rotation(1000, 2000, 300);
	UPawn* player = UObject::Cast<UPawn>(engine.GameInfo->Spawn(playerClass, nullptr, nullptr, &location, &rotation));
	ASSERT_NE(player, nullptr);
	player->FovAngle() = 70.0f;
	player->EyeHeight() = 27.0f;
	player->ViewRotation() = Rotator(3000, 4000, 0);

	// A PlayerCalcView that assigns nothing: the actor's own values.
	UFunction* signature = FindGlobalFunction(engine.Packages->FindClass(NameString("Engine.PlayerPawn")), NameString("PlayerCalcView"));
	ASSERT_NE(signature, nullptr);
	auto log = std::make_shared<enginetest::EventLog>();
	{
		enginetest::RecordingHandler handler(playerClass, "PlayerCalcView", signature, log);
		engine.Viewport->Actor() = player;
		// The story titles' hooks leave a view without a window as it is.
		for (const char* gameId : { "UnrealTournament", "HP" })
		{
			SCOPED_TRACE(gameId);
			engine.LaunchInfo.GameExecutableName = gameId;
			// The view is put back to values that differ from the expected ones. Without this the
			// second title would pass on what the first had left.
			engine.ViewFOV = 95.0f;
			engine.ViewActor = nullptr;
			engine.ViewLocation = vec3(0.0f);
			engine.ViewRotation = Rotator();
			size_t calls = log->size();
			engine.UpdateView();
			// Shows that the script was asked exactly once in each title, so the values below are
			// the fallback after an empty answer and not the result of skipping the call.
			EXPECT_EQ(log->size(), calls + 1);
			EXPECT_EQ(engine.ViewActor, (UActor*)player);
			// The fallback is the plain actor location: the eye height of 27 is not added, and the
			// rotation is the actor's own, not the 3000, 4000 of ViewRotation. The field of view
			// still comes from FovAngle.
			EXPECT_EQ(engine.ViewLocation, player->Location());
			EXPECT_EQ(engine.ViewRotation.Pitch, player->Rotation().Pitch);
			EXPECT_EQ(engine.ViewRotation.Yaw, player->Rotation().Yaw);
			EXPECT_EQ(engine.ViewRotation.Roll, player->Rotation().Roll);
			EXPECT_FLOAT_EQ(engine.ViewFOV, 70.0f);
		}
		// The loop ended on the story title; the checks that follow are meant for the ordinary
		// game.
		engine.LaunchInfo.GameExecutableName = "UnrealTournament";
		EXPECT_EQ(AudioViewHost::Get().ViewActor(), (UActor*)player);
	}

	// A player actor without any PlayerCalcView: the last view stays.
	ASSERT_EQ(FindVirtualFunction(camera, NameString("PlayerCalcView")), nullptr);
	// The player was spawned where this camera stood. Moving the camera 100 units along x makes
	// its place differ from the last view, so a view that followed it would be noticed.
	camera->Location() = location + vec3(100.0f, 0.0f, 0.0f);
	engine.Viewport->Actor() = camera;
	vec3 lastLocation = engine.ViewLocation;
	engine.UpdateView();
	// The view goes on following the former player although the viewport now holds the camera, and
	// the audio host gives the same answer because it reads the engine's view actor.
	EXPECT_EQ(engine.ViewActor, (UActor*)player);
	EXPECT_EQ(engine.ViewLocation, lastLocation);
	EXPECT_FLOAT_EQ(engine.ViewFOV, 70.0f);
	EXPECT_EQ(AudioViewHost::Get().ViewActor(), (UActor*)player);
	engine.Viewport->Actor() = nullptr;
}
