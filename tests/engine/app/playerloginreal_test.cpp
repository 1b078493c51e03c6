// ctest-labels: gamedata
// Player login on a scratch copy of the real game: the entry map's GameInfo
// logs the player in, and a GameInfo of the test's own answers the login
// events so that the failures and the travel acceptance show.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/functionlookup.h"

#include "errorcapture.h"
#include "eventhandlers.h"
#include "engineonscratchgame.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// An Engine over a scratch copy of the game with Engine.Console and a
	// stand-in Botpack that also has an item that can travel.
	enginetest::ScratchGameOptions LoginGameOptions()
	{
		enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
		// Relies on the entry options already holding a Botpack list, to which the item's class
		// and parent class are added.
		options.botpack->emplace_back("TravelItem", "Inventory");
		return options;
	}

	struct LoginGame : enginetest::EngineOnScratchGame
	{
		explicit LoginGame(const fs::path& realFolder) : EngineOnScratchGame(realFolder, LoginGameOptions()) {}
	};

	using Event = std::pair<UObject*, std::string>;

	bool IsTravelLine(const std::string& line)
	{
		// The first letter is left out so that both "Travel" and "travel" match.
		return line.find("ravel") != std::string::npos;
	}
}

TEST(PlayerLogin, TheEntryMapsGameInfoLogsThePlayerIn)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	LoginGame game(realFolder);
	Engine& engine = *game.engine;
	game.LoadEntry();
	ASSERT_NE(engine.GameInfo, nullptr);
	// Type 0 is the absolute travel of the cases further down, so no items are carried over and no
	// travel line may be logged.
	ASSERT_EQ(engine.PendingTravelType, 0);

	std::vector<Event> events;
	// Set after LoadEntry, so only the login's events are collected. It is taken off again after
	// the login because it refers to the local vector.
	engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
	std::vector<std::string> lines = qetest::LoggedDuring([&] { engine.LoginPlayer(); });
	engine.MapLoadEventObserver = nullptr;

	// [URL] Class of the System ini names the pawn's class.
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);
	EXPECT_EQ(pawn->GetClassName().ToString(), "TMale1");
	EXPECT_EQ(pawn->Player(), (UObject*)engine.Viewport);
	EXPECT_EQ(pawn->XLevel(), (UObject*)engine.Level);

	UObject* gameInfo = engine.GameInfo;
	// The comparison covers target, name and order. The pawn gets both travel events even though
	// nothing travels.
	const std::vector<Event> expected = {
		{ gameInfo, "PreLogin" },
		{ gameInfo, "Login" },
		{ pawn, "Possess" },
		{ pawn, "TravelPreAccept" },
		{ gameInfo, "AcceptInventory" },
		{ pawn, "TravelPostAccept" },
		{ gameInfo, "PostLogin" },
	};
	EXPECT_EQ(events, expected);
	for (const std::string& line : lines)
		EXPECT_FALSE(IsTravelLine(line)) << line;
}

// The GameInfo of each case is an object of a class of the test's own under
// Engine.GameInfo, whose PreLogin, Login, AcceptInventory and PostLogin are
// native handlers that do what the case asks.
TEST(PlayerLogin, AGameInfosAnswersDecideTheLoginAndTheTravel)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	LoginGame game(realFolder);
	Engine& engine = *game.engine;
	PackageManager& packages = *engine.Packages;
	UClass* gameInfoClass = packages.FindClass(NameString("Engine.GameInfo"));
	UClass* pawnClass = packages.FindClass(NameString("Botpack.TMale1"));
	ASSERT_NE(gameInfoClass, nullptr);
	ASSERT_NE(pawnClass, nullptr);
	// The carried item: a bare Inventory, which the stand-in keeps abstract.
	UClass* itemClass = packages.FindClass(NameString("Botpack.TravelItem"));
	ASSERT_NE(itemClass, nullptr);
	// Clears the bit that makes the class abstract, so that an item can be created from the
	// carried text.
	itemClass->ClassFlags &= ~uint32_t(1);

	// What the probe's Login handler returns. NoPawn is a real object of the wrong class and
	// Number is no object at all, so the two fail with different errors.
	enum class Answer
	{
		SpawnedPawn,
		PawnOfTheMap,
		None,
		NoPawn,
		Number
	};
	// The defaults describe a login that succeeds without travel, so a case sets only what differs
	// from that.
	struct Case
	{
		const char* what;
		uint8_t travelType = 0;
		const char* urlName = nullptr; // the URL's Name option, when set
		const char* iniName = "Player"; // [URL] Name of the System ini
		std::map<std::string, std::string> travelInfo;
		const char* preLoginError = "";
		const char* preLoginFailCode = "";
		Answer answer = Answer::SpawnedPawn;
		const char* loginError = "";
		const char* error = "(no error)"; // "cast" for the cast error
		// Compared whole and in order, so an empty list means that no line about travel may
		// appear.
		std::vector<std::string> travelLines;
		// Events by target: "game", "pawn", "item".
		std::vector<std::string> events = { "game PreLogin", "game Login", "pawn Possess", "pawn TravelPreAccept", "game AcceptInventory",
			"pawn TravelPostAccept", "game PostLogin" };
	};
	// One text for the pawn and one for its item, each closed by a question mark. Health 77 and
	// Charge 5 are looked for again at the end of the loop.
	const std::string carried = "Botpack.TMale1#player:Health=77?Botpack.TravelItem#item1:Charge=5?";
	std::vector<Case> cases;
	{
		// In each block one Case is changed and pushed several times. The push copies it, and a
		// field that is not set again keeps its value for the next case.
		Case c;
		c.what = "prelogin sets only FailCode";
		c.preLoginFailCode = "X";
		// Either string alone fails the login. The empty Error leaves two blanks in a row before
		// the code in brackets.
		c.error = "GameInfo prelogin failed:  (X)";
		// A refused prelogin ends the login, so Login is not called.
		c.events = { "game PreLogin" };
		cases.push_back(c);
		c.what = "prelogin sets only Error";
		c.preLoginError = "full";
		c.preLoginFailCode = "";
		c.error = "GameInfo prelogin failed: full ()";
		cases.push_back(c);
	}
	{
		Case c;
		// All four answers fail before the pawn is possessed, so nothing follows Login.
		c.events = { "game PreLogin", "game Login" };
		c.what = "login answers None";
		c.answer = Answer::None;
		c.error = "GameInfo login failed: ";
		cases.push_back(c);
		c.what = "login answers a pawn with an Error";
		c.answer = Answer::SpawnedPawn;
		// The returned pawn is valid here, yet a text in Error still fails the login.
		c.loginError = "e";
		c.error = "GameInfo login failed: e";
		cases.push_back(c);
		c.what = "login answers an object that is no player pawn";
		c.answer = Answer::NoPawn;
		c.loginError = "";
		c.error = "cast";
		cases.push_back(c);
		c.what = "login answers a number";
		c.answer = Answer::Number;
		c.error = "Not an object value";
		cases.push_back(c);
	}
	{
		Case c;
		c.what = "travel with items and no name anywhere";
		c.travelType = 2;
		// With no Name in the URL either, no player name is left, although the travel info has an
		// entry.
		c.iniName = "";
		c.travelInfo = { { "Bob", carried } };
		c.travelLines = { "Skipping travel transfer. Player name is empty" };
		cases.push_back(c);
		c.what = "travel with no travel data";
		// The ini name is still empty, so the name comes from the URL alone and the empty travel
		// info is what stops the transfer.
		c.urlName = "Bob";
		c.travelInfo = {};
		c.travelLines = { "Skipping travel transfer. No travel data" };
		cases.push_back(c);
		c.what = "travel of a player the travel info does not have";
		c.urlName = "Zed";
		c.travelInfo = { { "Bob", carried } };
		c.travelLines = { "Skipping travel transfer. Player 'Zed' not found in travel info" };
		cases.push_back(c);
		c.what = "level switch whose login spawns nothing";
		c.urlName = "Bob";
		// Type 2 and Bob's entry would allow a transfer, but a pawn that Login did not spawn gets
		// none, and no line is logged about it.
		c.answer = Answer::PawnOfTheMap;
		c.travelLines = {};
		cases.push_back(c);
		c.what = "absolute travel";
		// Bob's entry is still there and must stay unused, as the default events without an item
		// show.
		c.travelType = 0;
		c.answer = Answer::SpawnedPawn;
		cases.push_back(c);
	}
	{
		Case c;
		c.what = "travel of the URL's player";
		c.travelType = 2;
		// Both names have an entry, and the URL's must win: taking Nobody's would give Health 1
		// instead of 77.
		c.urlName = "Bob";
		c.iniName = "Nobody";
		c.travelInfo = { { "Bob", carried }, { "Nobody", "Botpack.TMale1#player:Health=1?" } };
		// Compared with the default list, the transfer adds one pawn and one item event on each
		// side of AcceptInventory.
		c.events = { "game PreLogin", "game Login", "pawn Possess", "pawn TravelPreAccept", "pawn TravelPreAccept", "item TravelPreAccept",
			"game AcceptInventory", "pawn TravelPostAccept", "item TravelPostAccept", "pawn TravelPostAccept", "game PostLogin" };
		cases.push_back(c);
		c.what = "travel of the ini's player";
		c.urlName = nullptr;
		c.iniName = "Bob";
		cases.push_back(c);
	}

	UClass* probeClass = enginetest::NewDerivedClass(gameInfoClass, "LoginProbeGame");
	auto log = std::make_shared<enginetest::EventLog>();
	// The handlers read these variables by reference, and the loop sets them before each login.
	// They are declared ahead of the handlers and so outlive them.
	const Case* current = nullptr;
	UPlayerPawn* mapPawn = nullptr;
	UActor* levelInfo = nullptr;
	UActor* startSpot = nullptr;
	// Held by pointer, so a handler keeps its address when the vector grows.
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	auto handle = [&](const char* event, enginetest::RecordingHandler::Action action) {
		// Hands over the function that Engine.GameInfo has for the event, so the handler stands in
		// for the game's own.
		handlers.push_back(std::make_unique<enginetest::RecordingHandler>(probeClass, event, FindGlobalFunction(gameInfoClass, NameString(event)), log, std::move(action)));
	};
	UFunction* preLogin = FindGlobalFunction(gameInfoClass, NameString("PreLogin"));
	ASSERT_NE(preLogin, nullptr);
	// The game's PreLogin is (Options, Address, out Error, out FailCode): the
	// engine's two output strings are its out parameters.
	handle("PreLogin", [&](UObject*, ExpressionValue* values) {
		EXPECT_EQ(values[1].ToString(), "") << "the address of a local player";
		values[2].Store(ExpressionValue::FromString(current->preLoginError));
		values[3].Store(ExpressionValue::FromString(current->preLoginFailCode));
	});
	// The values are portal, options, Error, class and, at index 4, the result.
	handle("Login", [&](UObject* object, ExpressionValue* values) {
		values[2].Store(ExpressionValue::FromString(current->loginError));
		UObject* result = nullptr;
		switch (current->answer)
		{
		case Answer::SpawnedPawn: result = static_cast<UActor*>(object)->Spawn(pawnClass, nullptr, nullptr, &startSpot->Location()); break;
		case Answer::PawnOfTheMap: result = mapPawn; break;
		// Both leave the result null; the line after the switch turns Number into an int value.
		case Answer::None:
		case Answer::Number: break;
		case Answer::NoPawn: result = levelInfo; break;
		}
		values[4] = current->answer == Answer::Number ? ExpressionValue::FromInt(3) : ExpressionValue::FromObject(result);
	});
	// No action is given, so these two only record their calls.
	handle("AcceptInventory", {});
	handle("PostLogin", {});

	int probeCount = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		current = &c;
		// The map is loaded again for each case, and the pointers the handlers use are taken
		// afresh from it.
		game.LoadEntry();
		ASSERT_NE(engine.LevelInfo, nullptr);
		levelInfo = engine.LevelInfo;
		// Pawns are spawned at the map's player start, out of each other's way.
		startSpot = nullptr;
		// There is no break, so the last player start in the list is used.
		for (UActor* actor : engine.Level->Actors)
		{
			if (actor && actor->IsA(NameString("PlayerStart")))
				startSpot = actor;
		}
		ASSERT_NE(startSpot, nullptr);
		// Spawned by the map's own game before the probe takes over, so this pawn is already there
		// when Login is called.
		mapPawn = UObject::Cast<UPlayerPawn>(engine.GameInfo->Spawn(pawnClass, nullptr, nullptr, &startSpot->Location()));
		ASSERT_NE(mapPawn, nullptr);
		// Login may spawn its pawn at this very spot, and a colliding pawn could block it.
		mapPawn->SetCollision(false, false, false);

		// The counter gives each case's probe a name of its own: probe1, probe2 and so on.
		auto* probe = UObject::Cast<UGameInfo>(engine.LevelPackage->NewObject(NameString("probe" + std::to_string(++probeCount)), probeClass, ObjectFlags(0), true));
		// The probe is made with NewObject and not spawned, so its level fields are set by hand.
		// Its Login handler needs them to spawn.
		probe->XLevel() = engine.Level;
		probe->Level() = engine.LevelInfo;
		// The actors spawned while the probe is the game ask its mutator whether they stay.
		probe->SetObjectPropertyByName("BaseMutator", engine.GameInfo->GetObjectPropertyByName("BaseMutator"));
		engine.LevelInfo->Game() = probe;
		if (c.urlName)
			engine.LevelInfo->LevelURL.AddOption(std::string("Name=") + c.urlName);
		engine.Level->TravelInfo = c.travelInfo;
		engine.PendingTravelType = c.travelType;
		// Written for each case, so that no name is left over from the one before.
		packages.SetIniValue("System", "URL", "Name", c.iniName);

		std::vector<Event> events;
		engine.MapLoadEventObserver = [&](UObject* target, const char* event) { events.emplace_back(target, event); };
		log->clear();
		std::string error;
		// The error is caught inside the log capture, so the lines of a failed login are kept too.
		std::vector<std::string> lines = qetest::LoggedDuring([&] { error = qetest::ErrorMessage([&] { engine.LoginPlayer(); }); });
		engine.MapLoadEventObserver = nullptr;

		if (std::string(c.error) == "cast")
			EXPECT_EQ(error, qetest::ErrorMessage([&] { UObject::Cast<UPlayerPawn>(levelInfo); }));
		else
			EXPECT_EQ(error, c.error);
		std::vector<std::string> travelLines;
		for (const std::string& line : lines)
		{
			if (IsTravelLine(line))
				travelLines.push_back(line);
		}
		EXPECT_EQ(travelLines, c.travelLines);

		// The game's handlers got the events LoginPlayer announced.
		std::vector<std::string> handled;
		for (const enginetest::HandledEvent& call : *log)
		{
			EXPECT_EQ(call.Object, (UObject*)probe) << call.Handler;
			// Keeps what follows the first dot of the handler's name, so a name ending in
			// ".PreLogin" becomes "game PreLogin".
			handled.push_back("game " + call.Handler.substr(call.Handler.find('.') + 1));
		}

		UObject* pawn = engine.Viewport->Actor();
		UObject* item = nullptr;
		std::vector<std::string> seen;
		for (const Event& event : events)
		{
			std::string target = "other";
			if (event.first == probe)
				target = "game";
			else if (pawn && event.first == pawn)
				target = "pawn";
			else if (event.first && event.first->GetClassName().ToString() == "TravelItem" && (!item || item == event.first))
			{
				item = event.first;
				target = "item";
			}
			seen.push_back(target + " " + event.second);
		}
		EXPECT_EQ(seen, c.events);
		std::vector<std::string> gameEvents;
		for (const std::string& event : c.events)
		{
			// Searching backwards from position 0 can only match at the start, so this tests for a
			// prefix.
			if (event.rfind("game ", 0) == 0)
				gameEvents.push_back(event);
		}
		// One list comes from the observer and one from the handlers, so an event announced but
		// not delivered shows up here.
		EXPECT_EQ(handled, gameEvents);
		// A failed login has no player to look at, so the rest is for successful ones.
		if (std::string(c.error) != "(no error)")
			continue;

		auto* player = UObject::Cast<UPlayerPawn>(pawn);
		ASSERT_NE(player, nullptr);
		EXPECT_EQ(player->Player(), (UObject*)engine.Viewport);
		if (c.answer == Answer::PawnOfTheMap)
		{
			EXPECT_EQ(player, mapPawn);
		}
		// The calls are in the order PreLogin, Login, AcceptInventory, PostLogin, and the fixed
		// indices below depend on it.
		ASSERT_EQ(log->size(), 4u);
		// PreLogin and Login got the URL's options; Login the portal and [URL] Class.
		const std::string options = engine.LevelInfo->LevelURL.GetOptions();
		ASSERT_GE((*log)[0].Args.size(), 1u);
		EXPECT_EQ((*log)[0].Args[0].ToString(), options);
		// Portal, options, Error and class; the result at index 4 is not counted among the
		// arguments.
		ASSERT_EQ((*log)[1].Args.size(), 4u);
		EXPECT_EQ((*log)[1].Args[0].ToString(), engine.LevelInfo->LevelURL.Portal);
		EXPECT_EQ((*log)[1].Args[1].ToString(), options);
		EXPECT_EQ((*log)[1].Args[3].ToObject(), (UObject*)pawnClass);
		if (c.urlName)
		{
			EXPECT_NE(options.find(std::string("?Name=") + c.urlName), std::string::npos) << options;
		}
		EXPECT_EQ((*log)[2].Args.size(), 1u);
		if (!(*log)[2].Args.empty())
		{
			EXPECT_EQ((*log)[2].Args[0].ToObject(), pawn);
		}
		// Set only in the two cases whose expected events name an item; the comparison above has
		// already checked that it appeared.
		if (item)
		{
			// The carried values came back on the pawn and the new item.
			EXPECT_EQ(player->GetIntPropertyByName("Health"), 77);
			EXPECT_EQ(item->GetIntPropertyByName("Charge"), 5);
			EXPECT_EQ(UObject::Cast<UActor>(item)->XLevel(), (UObject*)engine.Level);
		}
		// The level keeps its travel texts for a restart.
		EXPECT_EQ(engine.Level->TravelInfo, c.travelInfo);
	}
}
