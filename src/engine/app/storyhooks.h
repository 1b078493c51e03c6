#pragma once

// What the engine asks of the two Harry Potter titles' front ends, saves and
// game state, and of their fixes, at a level change and at login: the
// titles' own steps (harrypotter), and stand-ins for those still to come,
// each of which does nothing.

#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <functional>
#include <string>

#include "app/mods/modframe.h"
#include "harrypotter/gamestate.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storylevelchange.h"
#include "harrypotter/storysave.h"
#include "harrypotter/storystart.h"

namespace HP1::EnvHooks
{
	// Replaces the view location and rotation while the camera override of the
	// environment is active.
	void ApplyCameraOverride(vec3& location, Rotator& rotation);
	// Sees every key press that no fix took (the fly toggle's key).
	void NoteFlyToggleKey(int32_t key);
}

namespace DiscordPresence
{
	// The rich-presence client's work of one frame.
	void Tick(float elapsed);
}

namespace StoryStandIns
{
	// While set, the stand-ins that the fixes call each frame (the
	// rich-presence tick and the fly key) tell it of every call: the name,
	// for the tick with the milliseconds of its time, for the key with its
	// code. Tests only.
	void SetCallNote(std::function<void(const std::string& call)> note);
}
