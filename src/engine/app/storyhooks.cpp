#include "app/storyhooks.h"

#include <cmath>
#include <utility>

namespace
{
	std::function<void(const std::string&)>& CallNote()
	{
		static std::function<void(const std::string&)> note;
		return note;
	}

	void NoteCall(const std::string& call)
	{
		if (CallNote())
			CallNote()(call);
	}
}

void StoryStandIns::SetCallNote(std::function<void(const std::string& call)> note)
{
	CallNote() = std::move(note);
}

void HP1::EnvHooks::ApplyCameraOverride(vec3& location, Rotator& rotation)
{
	(void)location;
	(void)rotation;
}

void HP1::EnvHooks::NoteFlyToggleKey(int32_t key)
{
	if (CallNote())
		NoteCall("HP1::EnvHooks::NoteFlyToggleKey " + std::to_string(key));
}

void DiscordPresence::Tick(float elapsed)
{
	if (CallNote())
		NoteCall("DiscordPresence::Tick " + std::to_string(std::lround(elapsed * 1000.0f)));
}
