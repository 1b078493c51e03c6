// The Deus Ex conversation fix-up of map loading on fixture objects: events
// of type 17 leave the event list wherever they stand, transfer and check
// events without a class get None and a log line, and a list that comes back
// on itself ends.

#include "app/maploading.h"
#include "core/gamelaunchinfo.h"
#include "deusex/consys.h"
#include "package/packagemanager.h"

#include "conversationfixture.h"
#include "errorcapture.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// A conversation and its events, with a package manager that has no
	// DeusEx package: no class is found.
	class ConversationFixture
	{
	public:
		ConversationFixture() : manager(GameLaunchInfo())
		{
			conversation = objects.New<UConversation>("Conversation0");
		}

		// A list of events of the given types, named e0, e1 ...
		void MakeEvents(const std::vector<uint8_t>& types)
		{
			for (size_t i = 0; i < types.size(); i++)
				events.push_back(objects.NewEvent<UConEvent>("e" + std::to_string(i), types[i]));
			contest::ConversationObjects::Link(conversation, "eventList", "nextEvent", events);
		}

		// The names along the list, at most limit of them.
		std::vector<std::string> ListNames(size_t limit = 20)
		{
			std::vector<std::string> names;
			for (UObject* event = conversation->GetObjectPropertyByName("eventList"); event && names.size() < limit; event = event->GetObjectPropertyByName("nextEvent"))
				names.push_back(event->Name.ToString());
			return names;
		}

		PackageManager manager;
		contest::ConversationObjects objects;
		UObject* conversation = nullptr;
		std::vector<UObject*> events;
	};
}

TEST(ConversationFixup, EventsOfType17LeaveTheListWhereverTheyStand)
{
	struct Case
	{
		std::vector<uint8_t> types;
		std::vector<std::string> remaining;
	};
	const Case cases[] = {
		{ { 17, 0, 1 }, { "e1", "e2" } },
		{ { 17, 17, 0 }, { "e2" } },
		{ { 0, 17, 1 }, { "e0", "e2" } },
		{ { 0, 17, 17, 1, 17 }, { "e0", "e3" } },
		{ { 17, 17 }, {} },
		{ { 0, 1 }, { "e0", "e1" } },
	};
	for (const Case& c : cases)
	{
		ConversationFixture fixture;
		fixture.MakeEvents(c.types);
		FixConversationEvents(fixture.manager, fixture.conversation);
		EXPECT_EQ(fixture.ListNames(), c.remaining) << c.types.size();
	}
}

TEST(ConversationFixup, ListThatComesBackOnItselfEnds)
{
	ConversationFixture fixture;
	fixture.MakeEvents({ 0, 17, 1 });
	// e2 leads back to e0.
	fixture.events[2]->SetObjectPropertyByName("nextEvent", fixture.events[0]);
	FixConversationEvents(fixture.manager, fixture.conversation);
	EXPECT_EQ(fixture.ListNames(4), (std::vector<std::string>{ "e0", "e2", "e0", "e2" }));
}

TEST(ConversationFixup, TransferAndCheckEventsWithoutAClassGetNone)
{
	ConversationFixture fixture;
	// What the fields held before: any object.
	UObject* marker = fixture.objects.cls;
	UObject* transfer = fixture.objects.NewEvent<UConEventTransferObject>("transfer", 5, "Medkit");
	UObject* check = fixture.objects.NewEvent<UConEventCheckObject>("check", 4, "Nanokey");
	UObject* key = fixture.objects.NewEvent<UConEventCheckObject>("key", 4, "NK_Door");
	UObject* shortName = fixture.objects.NewEvent<UConEventCheckObject>("short", 4, "NK");
	std::vector<UObject*> events = { transfer, fixture.objects.NewEvent<UConEvent>("skipped", 17), check, key, shortName };
	for (UObject* event : events)
	{
		event->SetObjectPropertyByName("giveObject", marker);
		event->SetObjectPropertyByName("checkObject", marker);
	}
	contest::ConversationObjects::Link(fixture.conversation, "eventList", "nextEvent", events);

	std::vector<std::string> lines = qetest::LoggedDuring([&] { FixConversationEvents(fixture.manager, fixture.conversation); });
	EXPECT_EQ(transfer->GetObjectPropertyByName("giveObject"), nullptr);
	EXPECT_EQ(transfer->GetObjectPropertyByName("checkObject"), marker);
	for (UObject* event : { check, key, shortName })
	{
		EXPECT_EQ(event->GetObjectPropertyByName("checkObject"), nullptr) << event->Name.ToString();
		EXPECT_EQ(event->GetObjectPropertyByName("giveObject"), marker) << event->Name.ToString();
	}
	// "NK_" names are keys: none is looked up.
	EXPECT_EQ(lines, (std::vector<std::string>{ "Could not find class for TransferObject: Medkit", "Could not find class for CheckObject: Nanokey",
						 "Could not find class for CheckObject: NK" }));
	EXPECT_EQ(fixture.ListNames(), (std::vector<std::string>{ "transfer", "check", "key", "short" }));
}

TEST(ConversationFixup, EventOfTheWrongClassForItsTypeIsAnError)
{
	for (uint8_t type : { uint8_t(5), uint8_t(4) })
	{
		ConversationFixture fixture;
		fixture.MakeEvents({ 0, type });
		std::string error = qetest::ErrorMessage([&] { FixConversationEvents(fixture.manager, fixture.conversation); });
		EXPECT_TRUE(qetest::StartsWith(error, "Could not cast object e1 ")) << error;
	}
}

TEST(ConversationFixup, EveryConversationOfTheMissionListOnceAlongACycle)
{
	ConversationFixture fixture;
	contest::ConversationObjects& objects = fixture.objects;
	UObject* list = objects.New<UConversationList>("List");
	// Each conversation begins with an event of type 17.
	std::vector<UObject*> conversations;
	for (const char* name : { "ConA", "ConB" })
	{
		UObject* conversation = objects.New<UConversation>(name);
		contest::ConversationObjects::Link(conversation, "eventList", "nextEvent",
			{ objects.NewEvent<UConEvent>(std::string(name) + "Skipped", 17), objects.NewEvent<UConEvent>(std::string(name) + "Speech", 0) });
		conversations.push_back(conversation);
	}
	// Items: ConA, one without a conversation, ConB, and back to the first.
	std::vector<UObject*> items = { objects.New<UConItem>("Item0"), objects.New<UConItem>("Item1"), objects.New<UConItem>("Item2") };
	items[0]->SetObjectPropertyByName("ConObject", conversations[0]);
	items[2]->SetObjectPropertyByName("ConObject", conversations[1]);
	contest::ConversationObjects::Link(list, "conversations", "Next", items);
	items[2]->SetObjectPropertyByName("Next", items[0]);

	FixMissionConversations(fixture.manager, list);
	for (UObject* conversation : conversations)
	{
		UObject* first = conversation->GetObjectPropertyByName("eventList");
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(first->Name.ToString(), conversation->Name.ToString() + "Speech");
	}

	// An item whose object is no conversation is an error.
	items[1]->SetObjectPropertyByName("ConObject", objects.New<UConItem>("NotAConversation"));
	std::string error = qetest::ErrorMessage([&] { FixMissionConversations(fixture.manager, list); });
	EXPECT_TRUE(qetest::StartsWith(error, "Could not cast object NotAConversation ")) << error;
}
