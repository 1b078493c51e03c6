// ctest-labels: gamedata
// The Deus Ex conversation fix-ups where the classes exist (a stand-in DeusEx
// package beside the real game's), and the look-up of the current mission's
// conversation list on an Engine.

#include "app/engine.h"
#include "app/maploading.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/packagemanager.h"

#include "conversationfixture.h"
#include "errorcapture.h"
#include "engineonscratchgame.h"
#include "inilines.h"
#include "gamedata.h"
#include "gamelaunch.h"
#include "logcapture.h"
#include "scratchgame.h"
#include "standinbotpack.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// Tests declare this before the manager or engine that uses the folder, so the scratch copy
	// outlives both.
	struct DeusExStandIn
	{
		explicit DeusExStandIn(const fs::path& realFolder) : scratch(realFolder)
		{
			enginetest::InstallEngineRuntime();
			// The package holds just these two classes. A lookup of "Missing" therefore fails
			// although the DeusEx package itself is there.
			enginetest::WriteStandInPackage(scratch.GameFolder(), "DeusEx", { { "Medkit", "Inventory" }, { "NanoKeyRing", "Inventory" } });
		}
		qetest::ScratchGameFolder scratch;
	};
}

TEST(ConversationFixupReal, TransferAndCheckEventsGetTheirClasses)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	DeusExStandIn game(realFolder);
	PackageManager manager(enginetest::UT469dLaunch(game.scratch.GameFolder()));
	UClass* medkit = manager.FindClass(NameString("DeusEx.Medkit"));
	UClass* keyRing = manager.FindClass(NameString("DeusEx.NanoKeyRing"));
	// Stops here on a null class: the cases below would otherwise expect None and pass without any
	// class having been found.
	ASSERT_NE(medkit, nullptr);
	ASSERT_NE(keyRing, nullptr);

	contest::ConversationObjects objects;
	UObject* conversation = objects.New<UConversation>("Conversation0");
	struct Case
	{
		uint8_t type;
		const char* objectName;
		UObject* expected;
	};
	const Case cases[] = {
		{ 5, "Medkit", medkit },
		{ 5, "Missing", nullptr },
		{ 4, "NanoKeyRing", keyRing },
		{ 4, "Missing", nullptr },
		// A key name is never looked up.
		{ 4, "NK_Medkit", nullptr },
	};
	std::vector<UObject*> events;
	for (const Case& c : cases)
	{
		// Named by position, e0 to e4, so that an event matches the index of its case.
		std::string name = "e" + std::to_string(events.size());
		UObject* event = c.type == 5 ? objects.NewEvent<UConEventTransferObject>(name, c.type, c.objectName) : objects.NewEvent<UConEventCheckObject>(name, c.type, c.objectName);
		// Both fields start on a class, so a None written is seen.
		event->SetObjectPropertyByName("giveObject", keyRing);
		event->SetObjectPropertyByName("checkObject", keyRing);
		events.push_back(event);
	}
	contest::ConversationObjects::Link(conversation, "eventList", "nextEvent", events);

	// One run handles all five events, so the logged lines also show the order in which the list
	// was walked.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { FixConversationEvents(manager, conversation); });
	for (size_t i = 0; i < events.size(); i++)
	{
		const Case& c = cases[i];
		SCOPED_TRACE(c.objectName);
		// Type 5 is answered in giveObject, type 4 in checkObject.
		EXPECT_EQ(events[i]->GetObjectPropertyByName(c.type == 5 ? "giveObject" : "checkObject"), c.expected);
		// The other field is left alone.
		EXPECT_EQ(events[i]->GetObjectPropertyByName(c.type == 5 ? "checkObject" : "giveObject"), keyRing);
	}
	// Three cases end with None but only two log a line: NK_Medkit is skipped before any lookup,
	// so it isn't reported as missing.
	EXPECT_EQ(lines, (std::vector<std::string>{ "Could not find class for TransferObject: Missing", "Could not find class for CheckObject: Missing" }));
}

TEST(ConversationFixupReal, MissionConversationsFollowTheMissionList)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	DeusExStandIn game(realFolder);
	// Changed in the scratch folder's Default.ini before the Engine on that folder is constructed.
	ASSERT_TRUE(enginetest::ReplaceIniLine(game.scratch.SystemFolder() / "Default.ini", "Console=UTMenu.UTConsole", "Console=Engine.Console"));
	Engine engine(enginetest::UT469dLaunch(game.scratch.GameFolder()));
	// Outside Deus Ex there is no mission list.
	ASSERT_EQ(engine.ConMissionList, nullptr);
	EXPECT_EQ(engine.FindMissionConversations(), nullptr);

	contest::ConversationObjects objects;
	auto* missionList = objects.New<UConversationMissionList>("MissionList");
	auto* levelInfo = objects.New<UDeusExLevelInfo>("DeusExLevelInfo0");
	std::vector<UObject*> lists;
	std::vector<UObject*> items;
	for (int32_t mission : { 1, 2 })
	{
		UObject* list = objects.New<UConversationList>("Mission" + std::to_string(mission));
		// The lookup compares this number with the missionNumber of the level's DeusExLevelInfo.
		list->SetIntPropertyByName("missionNumber", mission);
		UObject* item = objects.New<UConItem>("Item" + std::to_string(mission));
		item->SetObjectPropertyByName("ConObject", list);
		lists.push_back(list);
		items.push_back(item);
	}
	contest::ConversationObjects::Link(missionList, "missions", "Next", items);
	// The last item leads back to the first.
	items[1]->SetObjectPropertyByName("Next", items[0]);
	engine.ConMissionList = missionList;

	// Without the level's DeusExLevelInfo there is no mission.
	EXPECT_EQ(engine.FindMissionConversations(), nullptr);
	// Both pointers are needed: with the mission list alone the call above still returned null.
	engine.DeusExLevelInfo = levelInfo;
	struct Case
	{
		int32_t mission;
		UObject* expected;
	};
	// Mission 1 matches at the first item and mission 2 at the second. Mission 3 matches neither,
	// so the search has to notice that the items form a ring and return null instead of going
	// round forever.
	for (Case c : { Case{ 1, lists[0] }, Case{ 2, lists[1] }, Case{ 3, nullptr } })
	{
		levelInfo->SetIntPropertyByName("missionNumber", c.mission);
		EXPECT_EQ(engine.FindMissionConversations(), c.expected) << c.mission;
	}

	// An item whose object is no conversation list is an error.
	items[0]->SetObjectPropertyByName("ConObject", items[1]);
	// The mission is still 3 from the loop, but the first item is cast before any number can
	// match. It now points to the UConItem named Item2, hence that name in the message. The
	// streamed second call runs only if the check fails.
	EXPECT_TRUE(qetest::StartsWith(qetest::ErrorMessage([&] { engine.FindMissionConversations(); }), "Could not cast object Item2 ")) << qetest::ErrorMessage([&] { engine.FindMissionConversations(); });
	// The objects container is declared after the engine and so is destroyed before it. Clearing
	// both pointers keeps the engine from holding its objects during its own destruction.
	engine.ConMissionList = nullptr;
	engine.DeusExLevelInfo = nullptr;
}
