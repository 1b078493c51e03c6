#pragma once

// What input routing asks of the two Harry Potter titles' front ends and
// fixes. The titles' own code comes later; until then each of these leaves
// the input as it is.

#include "app/keynames.h"
#include "app/mods/modframe.h"

#include <cstdint>

namespace StoryGame
{
	// The second title's debug keys: sees every key event before the console.
	void ApplyDebugMode(int32_t key, InputAction action);
	// Maps window mouse coordinates into the titles' story viewport, in place.
	void MapMouseToStoryViewport(float& x, float& y);
}
