#pragma once

// The story titles' engine-side steps around a level: the level text of a
// loaded level, the region leaves of a start map before a save is restored
// into it, the console words they swallow, the second title's debug pause,
// and the resolutions the options page offers.

#include "core/array.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ULevelInfo;

namespace StoryGame
{
	// Sets an empty LevelEnterText of the LevelInfo (may be null) to the map
	// text as the URL holds it; a text that is there stays.
	void DefaultLevelEnterText(ULevelInfo* levelInfo, const std::string& mapText);
	// Stores the leaf of the point region at every actor's location (of the
	// actors with an XLevel) into its Region; zone and zone number stay.
	void RefreshActorRegionLeaves();
	// True when the first word is "snap" or "mlod" in any letter case.
	bool IsSnapOrMlodCommand(const Array<std::string>& words);
	// The second title's debug pause: a press of Delete (key 46, action 1)
	// holds or releases the current level when [HGame.baseConsole] bDebugMode
	// is "True" (read again on every press).
	void ToggleDebugPause(int32_t key, int32_t action);

	// The resolutions to offer for the window: the standard sizes that fit the
	// display's screen size (times the DPI scale, snapped to a standard size
	// within 2 pixels), the screen size and the window's size, sorted, each
	// once, none below 640 x 480.
	std::vector<std::pair<int32_t, int32_t>> BuildResolutionList(double dpiScale, int32_t windowWidth, int32_t windowHeight);
	// The answer of the console's "getres": the list as "640x480 800x600 ...",
	// "640x480" when it is empty. Makes the options page's
	// IsSupportedResolution native first.
	std::string GetResolutionList();
	// Puts the native IsSupportedResolution in place of the options page's
	// script function (once it succeeded; a missing class or function is tried
	// again next time).
	void RegisterResolutionNative();
	// Whether the text reads "<width>x<height>" (as sscanf's "%dx%d") of at
	// least 640 x 480.
	bool IsSupportedResolution(const std::string& text);
}
