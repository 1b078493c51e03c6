// The Deus Ex conversation fix-up of map loading on fixture objects: events
// of type 17 leave the event list wherever they stand, and a list that comes
// back on itself ends.

#include "app/maploading.h"
#include "core/gamelaunchinfo.h"
#include "package/objectproperties.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// One class for the conversation and its events: eventList, nextEvent,
	// eventType and ObjectName.
	class ConversationFixture
	{
	public:
		ConversationFixture() : manager(GameLaunchInfo())
		{
			cls = GC::New<UClass>(NameString("ConFixture"), nullptr, 0);
			AddProperty(GC::New<UObjectProperty>(NameString("eventList"), nullptr, 0), 0);
			AddProperty(GC::New<UObjectProperty>(NameString("nextEvent"), nullptr, 0), 8);
			AddProperty(GC::New<UByteProperty>(NameString("eventType"), nullptr, 0), 16);
			AddProperty(GC::New<UStrProperty>(NameString("ObjectName"), nullptr, 0), 24);
			cls->Alignment = 8;
			cls->StructSize = 24 + sizeof(std::string);
			cls->PropertyData.Init(cls);
			conversation = NewObject("Conversation0");
		}

		void AddProperty(UProperty* property, uint32_t offset)
		{
			property->DataOffset = offset;
			cls->Properties.Add(property);
		}

		UObject* NewObject(const char* name)
		{
			UObject* object = GC::New<UObject>(NameString(name), cls, 0);
			object->PropertyData.Init(cls);
			return object;
		}

		// A list of events of the given types, named e0, e1 ...
		void MakeEvents(const std::vector<uint8_t>& types)
		{
			UObject* previous = nullptr;
			for (size_t i = 0; i < types.size(); i++)
			{
				UObject* event = NewObject(("e" + std::to_string(i)).c_str());
				*static_cast<uint8_t*>(event->PropertyValueRefByName(NameString("eventType"))) = types[i];
				if (previous)
					previous->SetObjectPropertyByName("nextEvent", event);
				else
					conversation->SetObjectPropertyByName("eventList", event);
				events.push_back(event);
				previous = event;
			}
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
		UClass* cls = nullptr;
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
