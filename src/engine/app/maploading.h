#pragma once

#include <string>

class PackageManager;
class ULevel;
class UObject;

// Deus Ex map loading: fixes up the events of one conversation. Transfer
// events (type 5) and check events (type 4) get the classes their ObjectName
// names ("DeusEx." + name; a check of an "NK_" name gets None), events of
// type 17 leave the event list. A list that comes back on itself ends where
// it does.
void FixConversationEvents(PackageManager& packages, UObject* conversation);

// Deus Ex map loading: fixes up every conversation of a mission's
// ConversationList (its ConItems from "conversations" along Next; an item
// without a conversation is passed over). A list that comes back on itself
// ends where it does.
void FixMissionConversations(PackageManager& packages, UObject* conversationList);

// Map loading: every actor of the level flagged 0x200000 gets bDeleteMe and
// its entry in the actor list becomes empty (the list keeps its length).
void DropActorsLeftOutAtLoad(ULevel* level);

// The file name of a map without its folder and extension ("Maps/Entry.unr"
// gives "Entry"; both kinds of slash end a folder).
std::string MapFileStem(const std::string& map);
