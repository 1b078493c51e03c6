#include "deusex/consys.h"

#include "core/errors.h"
#include "deusex/conversationchain.h"
#include "deusex/gamehost.h"
#include "natives/objectservices.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <cstdint>
#include <string>

namespace
{
	// The items of a conversation list, along ConItem.Next; a chain that
	// runs in a circle raises (the same check as the event chain's).
	class ItemWalk
	{
	public:
		explicit ItemWalk(UObject* list) : list(list) {}

		UObject* Arrive(UObject* item)
		{
			if (!item)
				return nullptr;
			if (item == mark)
				ThrowError("The conversation list " + list->Name.ToString() + " runs in a circle");
			if (++steps == limit)
			{
				mark = item;
				steps = 0;
				limit = limit < (1u << 31) ? limit * 2 : limit;
			}
			return item;
		}

	private:
		UObject* list;
		UObject* mark = nullptr;
		uint32_t steps = 0;
		uint32_t limit = 2;
	};
}

void BuildConListItems(UActor* actor)
{
	if (!actor)
		return;
	UObject* found = DeusExGameHost::Get().FindMissionConversations();
	if (!found)
		return;
	UConversationList* list = UObject::Cast<UConversationList>(found);

	UObject* head = nullptr;
	UClass* itemClass = RunningPackageManager(actor).FindClass(NameString("ConSys.ConListItem"));
	Package* package = ConversationObjectPackage(actor);

	// Every conversation the name owns goes in front of the chain, so the
	// chain holds them in the reverse of the list's order. An item without
	// a conversation is passed over.
	auto prepend = [&](const NameString& owner) {
		ItemWalk walk(list);
		for (UObject* item = walk.Arrive(PropertyRef<UObject*>(list, PropOffsets_ConversationList.conversations)); item;
			 item = walk.Arrive(PropertyRef<UObject*>(item, PropOffsets_ConItem.Next)))
		{
			UConversation* conversation = UObject::Cast<UConversation>(PropertyRef<UObject*>(item, PropOffsets_ConItem.ConObject));
			if (!conversation || NameString(conversation->conOwnerName()) != owner)
				continue;
			UObject* entry = package->NewObject(NameString(), itemClass, ObjectFlags(0x4000), true);
			PropertyRef<UObject*>(entry, PropOffsets_ConListItem.con) = conversation;
			PropertyRef<UObject*>(entry, PropOffsets_ConListItem.Next) = head;
			head = entry;
		}
	};

	const NameString bindName(actor->BindName<std::string>());
	if (!bindName.IsNone())
		prepend(bindName);
	const NameString barkName(actor->BarkBindName<std::string>());
	if (!barkName.IsNone())
		prepend(barkName);
	actor->ConListItems<UObject*>() = head;
}
