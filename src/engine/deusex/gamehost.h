#pragma once

#include <cstdint>
#include <string>

class UObject;
class URootWindow;

// What the Deus Ex game classes ask of the Engine that runs them: the
// current mission's conversations, the root window and the save request.
// The Engine installs its answers while it exists; without them there are no
// conversations and the requests go nowhere.
class DeusExGameHost
{
public:
	virtual ~DeusExGameHost() = default;

	// The ConversationList of the current mission, or null.
	virtual UObject* FindMissionConversations() { return nullptr; }
	// Makes the window the Engine's root window.
	virtual void SetRootWindow(URootWindow* /*root*/) {}
	// Asks for a save into the slot once the frame is drawn; a later request
	// of the same frame replaces it.
	virtual void RequestSave(int32_t /*slot*/, const std::string& /*description*/) {}

	// The installed host, or the base one when none is installed.
	static DeusExGameHost& Get();
	// Installs a host (kept by pointer; null removes it).
	static void Install(DeusExGameHost* host);
};
