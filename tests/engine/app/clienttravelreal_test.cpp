// ctest-labels: gamedata
// Client travel on a scratch copy of the real game: the start URL of a map
// name, the pending travel a request leaves, and the player options it fills
// in and remembers in the user ini.

#include "app/engine.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"

#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	namespace fs = std::filesystem;

	std::string Options(const URL& url)
	{
		return url.GetOptions();
	}
}

// One Engine for the whole run: the natives of Core register process-wide.
TEST(ClientTravel, QueuesTravelsWithTheRememberedPlayerOptions)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, {});
	Engine& engine = *game.engine;
	// The cases below expect this extension on the map names.
	ASSERT_EQ(engine.Packages->MapExt, "unr");
	// Reads the ini anew at each call. The default text tells a missing entry from an empty one.
	auto storedName = [&] { return engine.Packages->GetIniValue("User", "DefaultPlayer", "Name", "<absent>"); };

	{
		SCOPED_TRACE("start URL of a map name");
		struct Case
		{
			const char* text;
			const char* map;
			const char* portal;
		};
		// The extension goes to the map, not to the end of the text: "Entry#Start" gives
		// "Entry.unr" and "Start". A text that already ends in ".unr" gets none added, so in the
		// last case the map stays "Entry" and the portal keeps the ending.
		for (Case c : { Case{ "Index", "Index.unr", "" }, Case{ "Index.unr", "Index.unr", "" }, Case{ "Entry#Start", "Entry.unr", "Start" },
				 Case{ "Entry#Start.unr", "Entry", "Start.unr" } })
		{
			SCOPED_TRACE(c.text);
			URL url = engine.ParseTravelURL(c.text);
			EXPECT_EQ(url.Map, c.map);
			EXPECT_EQ(url.Portal, c.portal);
			// Asserted before the list is indexed, since the checks below read its first and
			// seventh entries.
			ASSERT_EQ(url.Options.Count, 7u);
			EXPECT_EQ(url.Options[0].substr(0, 5), "Name=");
			EXPECT_EQ(url.Options[6].substr(0, 14), "OverrideClass=");
		}
	}

	{
		SCOPED_TRACE("entry");
		// Leaves a pending travel of type 0 with items. The entry requests below pass type 2 and
		// no items, so any trace of them would show.
		engine.ClientTravel("DM-Fetid", 0, true);
		std::string pending = engine.PendingTravelURL.ToString();
		for (const char* text : { "?entry", "Index?entry=1?Name=Zed" })
		{
			SCOPED_TRACE(text);
			// Cleared for each text, so that the second one has to set it again by itself.
			engine.ReturnToEntry = false;
			engine.ClientTravel(text, 2, false);
			EXPECT_TRUE(engine.ReturnToEntry);
			EXPECT_EQ(engine.PendingTravelURL.ToString(), pending);
			EXPECT_EQ(engine.PendingTravelType, 0);
			EXPECT_TRUE(engine.PendingTravelItems);
		}
		// An entry request returns before its options are stored, so the Name=Zed it carried never
		// reaches the ini.
		EXPECT_NE(storedName(), "Zed");
	}

	{
		SCOPED_TRACE("a given Name is stored and carried by the next travel");
		engine.ClientTravel("DM-Fetid?Name=Bob", 0, false);
		EXPECT_EQ(storedName(), "Bob");
		// The map keeps the name as it was given; unlike ParseTravelURL, no extension is added
		// here.
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Fetid");
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Name"), "Bob");
		EXPECT_TRUE(engine.PendingTravelURL.HasOption("OverrideClass"));
		// This request gives no name, so the Bob found below can only come from the remembered
		// options.
		engine.ClientTravel("DM-Deck16", 0, true);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Name"), "Bob");
		EXPECT_EQ(engine.PendingTravelType, 0);
		EXPECT_TRUE(engine.PendingTravelItems);
	}

	{
		SCOPED_TRACE("a stored value stays on its line");
		// Only the carriage return and line feeds are dropped, which joins "Bo" and "b[Evil]". The
		// brackets may stay, since a section header needs a line of its own.
		engine.ClientTravel("DM-Fetid?Name=Bo\r\nb[Evil]\n", 0, false);
		EXPECT_EQ(storedName(), "Bob[Evil]");
		// Written as it stands, this value would open a [URL] section with a Class entry. The
		// check on that section shows that none came about.
		engine.ClientTravel("DM-Fetid?team=1\n[URL]\r\nClass=X", 0, false);
		EXPECT_EQ(engine.Packages->GetIniValue("User", "DefaultPlayer", "team"), "1[URL]Class=X");
		EXPECT_EQ(engine.Packages->GetIniValue("User", "URL", "Class", "<absent>"), "<absent>");
		// Puts plain values back, so that the odd team text does not ride along in the blocks
		// below.
		engine.ClientTravel("DM-Fetid?Name=Bob?team=1", 0, false);
	}

	{
		SCOPED_TRACE("partial travel after a load");
		// An empty pending URL is the state a load leaves behind. A travel of type 1 takes its
		// name from the pending URL, so here the name comes out empty instead of as the stored
		// Bob.
		engine.PendingTravelURL.Clear();
		engine.ClientTravel("DM-Deck16", 1, false);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		EXPECT_TRUE(engine.PendingTravelURL.HasOption("name"));
		EXPECT_EQ(engine.PendingTravelURL.GetOption("name"), "");
		// GetOption gives an empty text for a missing value too, so the whole option text is
		// searched for the "name=" itself.
		EXPECT_NE(Options(engine.PendingTravelURL).find("?name="), std::string::npos) << Options(engine.PendingTravelURL);
		EXPECT_EQ(engine.PendingTravelType, 1);

		// A partial travel keeps the name of the travel still pending.
		engine.ClientTravel("DM-Fetid?Name=Ann", 0, false);
		// The given name and the pending one part ways: Cid goes to the ini, while the URL keeps
		// Ann.
		engine.ClientTravel("DM-Deck16?Name=Cid", 1, false);
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Name"), "Ann");
		EXPECT_EQ(storedName(), "Cid");
	}

	{
		SCOPED_TRACE("relative travel");
		// A travel of type 2 takes its difficulty from the running game, so the checks below hold
		// only while there is none.
		ASSERT_EQ(engine.GameInfo, nullptr);
		engine.ClientTravel("DM-Fetid#Start", 0, false);
		engine.ClientTravel("DM-Deck16", 2, true);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		// Without a game there is no difficulty to add.
		EXPECT_FALSE(engine.PendingTravelURL.HasOption("Difficulty")) << engine.PendingTravelURL.ToString();
		// A difficulty written in the request is kept, with or without a game.
		engine.ClientTravel("DM-Fetid?Difficulty=3", 2, true);
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Difficulty"), "3");
		EXPECT_EQ(engine.PendingTravelType, 2);

		// Any other type leaves the pending URL but records the type.
		std::string pending = engine.PendingTravelURL.ToString();
		// 7 is none of the types used above. The type and the items flag are still taken over,
		// while the map "Index" is not.
		engine.ClientTravel("Index", 7, false);
		EXPECT_EQ(engine.PendingTravelURL.ToString(), pending);
		EXPECT_EQ(engine.PendingTravelType, 7);
		EXPECT_FALSE(engine.PendingTravelItems);
	}

	{
		SCOPED_TRACE("the next start URL carries the stored options");
		// Both options go through the user ini: ParseTravelURL is given only "Index" and finds
		// them there.
		engine.ClientTravel("DM-Fetid?Name=Dee?Voice=V", 0, false);
		URL url = engine.ParseTravelURL("Index");
		EXPECT_EQ(url.GetOption("Name"), "Dee");
		EXPECT_EQ(url.GetOption("Voice"), "V");
	}

	// No level: nothing to collect.
	EXPECT_TRUE(engine.CollectTravelInfo(true).empty());

	{
		SCOPED_TRACE("travel texts by player name");
		Package* transient = engine.Packages->GetPackage("Transient");
		auto newObject = [&](const char* name, const char* className) {
			UClass* cls = engine.Packages->FindClass(className);
			EXPECT_NE(cls, nullptr) << className;
			return transient->NewObject(name, cls, ObjectFlags(0), true);
		};
		ULevel* level = UObject::Cast<ULevel>(newObject("TravelLevel", "Engine.Level"));
		// Two texts are there beforehand: "Arrived" belongs to no pawn below and has to pass
		// through unchanged, while the "old" of "Al" has to be replaced.
		level->TravelInfo["Arrived"] = "Engine.PlayerPawn#player:";
		level->TravelInfo["Al"] = "old";
		// The name sits on the replication info, not on the pawn. Without a player the pawn counts
		// as idle and must be left out. Each starts with a health of 77, so the values set later
		// tell the pawns apart.
		auto newPlayer = [&](const char* name, const char* playerName, bool withPlayer) {
			UPlayerPawn* pawn = UObject::Cast<UPlayerPawn>(newObject(name, "Engine.PlayerPawn"));
			auto* replication = UObject::Cast<UPlayerReplicationInfo>(newObject((std::string(name) + "PRI").c_str(), "Engine.PlayerReplicationInfo"));
			replication->PlayerName() = playerName;
			pawn->PlayerReplicationInfo() = replication;
			pawn->Player() = withPlayer ? (UObject*)engine.Viewport : nullptr;
			pawn->SetIntPropertyByName("Health", 77);
			level->Actors.Add(pawn);
			return pawn;
		};
		// An empty slot among the actors must be stepped over. It also shifts the indexes: First
		// is 1 and Second is 2, so the 55 set through Actors[2] goes to Second.
		level->Actors.Add(nullptr);
		newPlayer("First", "Al", true);
		newPlayer("Second", "Al", true);
		newPlayer("Idle", "Bo", false);
		UPlayerPawn* last = newPlayer("Last", "Cy", true);
		last->SetIntPropertyByName("Health", 12);
		level->Actors[2]->SetIntPropertyByName("Health", 55);

		ULevel* savedLevel = engine.Level;
		// The level made by hand is in place for this one call only. It is taken out before the
		// checks, because a failing ASSERT leaves the test at once and the engine would then be
		// torn down with it.
		engine.Level = level;
		std::map<std::string, std::string> info = engine.CollectTravelInfo(false);
		engine.Level = savedLevel;

		// Three entries: Arrived, Al and Cy. The two pawns named Al share one.
		ASSERT_EQ(info.size(), 3u);
		EXPECT_EQ(info["Arrived"], "Engine.PlayerPawn#player:");
		// The later of two pawns with one name wins.
		EXPECT_NE(info["Al"].find("Health=55"), std::string::npos) << info["Al"];
		// A find at position 0 only, so this asks whether the text starts with the class name; the
		// "old" text would fail it.
		EXPECT_EQ(info["Al"].rfind("Engine.PlayerPawn#player:", 0), 0u) << info["Al"];
		EXPECT_NE(info["Cy"].find("Health=12"), std::string::npos) << info["Cy"];
		// Uses count because reading info["Bo"] would add the entry it looks for.
		EXPECT_EQ(info.count("Bo"), 0u);
	}
}

// Travels right after a real load, whose start emptied the pending travel.
TEST(ClientTravel, TravelsAfterALoad)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;

	// Travels through the pending URL to the map, as the frame loop does.
	auto travelAndLoad = [&](const char* text) {
		// A failing ASSERT in here leaves only this lambda, not the test. Bob is expected for each
		// text: the first call names him, and the later ones, which give no name, get him from the
		// ini.
		engine.ClientTravel(text, 0, false);
		ASSERT_EQ(engine.PendingTravelURL.GetOption("Name"), "Bob");
		engine.LoadMap(engine.PendingTravelURL, {});
		ASSERT_NE(engine.GameInfo, nullptr);
		EXPECT_TRUE(engine.PendingTravelURL.Map.empty());
		EXPECT_EQ(engine.PendingTravelURL.Options.Count, 0u);
		EXPECT_EQ(engine.LevelInfo->LevelURL.GetOption("Name"), "Bob");
	};

	{
		SCOPED_TRACE("partial");
		travelAndLoad("Entry?game=Engine.GameInfo?Name=Bob");
		engine.ClientTravel("DM-Deck16", 1, false);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		// The name the load emptied replaces the remembered one: "name=" and nothing after it.
		uint64_t names = 0;
		for (const std::string& option : engine.PendingTravelURL.Options)
		{
			// Both spellings are counted, because a leftover "Name=Bob" beside the empty "name="
			// would not show through GetOption.
			if (option.size() >= 5 && (option.compare(0, 5, "name=") == 0 || option.compare(0, 5, "Name=") == 0))
			{
				EXPECT_EQ(option, "name=");
				names++;
			}
		}
		EXPECT_EQ(names, 1u) << engine.PendingTravelURL.ToString();
		// Still the seven options of a start URL, so the empty name took the place of the old one
		// instead of being added.
		EXPECT_EQ(engine.PendingTravelURL.Options.Count, 7u);
	}

	{
		SCOPED_TRACE("relative");
		travelAndLoad("Entry?game=Engine.GameInfo");
		// Set after the load, on the game that the load made. The travel then writes the number as
		// the text "3".
		engine.GameInfo->Difficulty() = 3;
		engine.ClientTravel("DM-Deck16", 2, false);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Difficulty"), "3");
		// A Difficulty of its own stays.
		travelAndLoad("Entry?game=Engine.GameInfo");
		// The 1 in the request wins over whatever the running game has.
		engine.ClientTravel("DM-Deck16?Difficulty=1", 2, false);
		EXPECT_EQ(engine.PendingTravelURL.GetOption("Difficulty"), "1");
		// Without a game after the level is gone, none is added.
		travelAndLoad("Entry?game=Engine.GameInfo");
		// Unloading takes the game away as well, so a travel of type 2 has no difficulty to read
		// and must leave the option out rather than write a default.
		engine.UnloadLevel();
		ASSERT_EQ(engine.GameInfo, nullptr);
		engine.ClientTravel("DM-Deck16", 2, false);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		EXPECT_FALSE(engine.PendingTravelURL.HasOption("Difficulty")) << engine.PendingTravelURL.ToString();
	}
}
