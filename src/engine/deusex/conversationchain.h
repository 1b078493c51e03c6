#pragma once

#include "core/errors.h"
#include "deusex/consys.h"

#include <cstdint>

// The walk along a conversation's event chain (eventList, then each event's
// nextEvent). Every member must be a ConEvent; a chain that runs in a circle
// (a damaged package can link one) raises instead of being walked forever:
// the walk compares each event with a marked one and moves the mark on
// after 2, 4, 8, ... steps, so a circle meets its mark within twice its
// length.
class ConversationChain
{
public:
	explicit ConversationChain(UConversation* conversation) : conversation(conversation) {}

	UConEvent* First() { return Arrive(conversation->eventList()); }
	UConEvent* Next(UConEvent* event) { return Arrive(event->nextEvent()); }

private:
	UConEvent* Arrive(UObject* object)
	{
		if (!object)
			return nullptr;
		if (object == mark)
			ThrowError("The event chain of " + conversation->Name.ToString() + " runs in a circle");
		if (++steps == limit)
		{
			mark = object;
			steps = 0;
			limit = limit < (1u << 31) ? limit * 2 : limit;
		}
		return UObject::Cast<UConEvent>(object);
	}

	UConversation* conversation;
	UObject* mark = nullptr;
	uint32_t steps = 0;
	uint32_t limit = 2;
};

class Package;

// The package of the objects the conversations make: the current map's
// (without one the current level's, else "Transient").
Package* ConversationObjectPackage(UObject* self);

// A new object of that ConSys class in that package: no name, flags 0x4000, its
// class's defaults. A class that can't be found raises.
UObject* NewConversationObject(UObject* self, const char* classPath);
