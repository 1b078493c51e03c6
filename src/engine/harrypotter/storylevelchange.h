#pragma once

// The story titles' level change: the screen fades to black before the old
// level goes, the new level's loading screen is drawn once it is loaded, and
// the player's flash in these titles.

#include "core/vec.h"

#include <array>
#include <chrono>
#include <functional>

class ULevelInfo;
class UPlayerPawn;

// Fades the picture out through the flash strength (the float after the
// player's FlashFog) over the console's FadeoutTime, drawing frames with a
// time step of 0, then draws one black frame; marks the loading screen due.
// Without a level, a LevelInfo or a viewport nothing is drawn and no loading
// screen will be due. A strength or fade time that is not finite skips the
// fade; the strength is taken in [0, 2].
void FadeOutScreenForLevelChange();
// The fade itself: frames drawn (StoryEngineHost::DrawGame, time step 0)
// while the strength is its first value less the seconds since the fade
// began over the fade time, when the fade time and the strength are above 0
// and the world is drawn; then the strength is 0 and one more frame is drawn.
// A strength of S ends after S fade times at any frame rate. A strength or
// time that is no finite number skips to that last frame. The clock is the
// steady clock unless one is given.
void FadeStrengthToBlack(float& strength, float fadeTime, bool noDrawWorld,
	const std::function<std::chrono::steady_clock::time_point()>& now = std::chrono::steady_clock::now);
// Draws the loading screen of the new level (its LevelEnterText) when one is
// due and there is a LevelInfo, a console and a viewport; marks when.
void DrawStoryLoadingScreen(ULevelInfo* levelInfo);
// The seconds since the loading screen was shown, once per showing; -1 when
// it was not shown since the last call.
float TakeLoadingScreenAge();

// The player's FlashFog read as the story titles hold it: the fog colour and
// after it the strength of the whole picture.
std::array<float, 4>& StoryFlashFog(UPlayerPawn* player);
// The flash of the player's screen: the scale is the strength times 0.5 in
// [0, 1] on all three components, the fog the colour in [0, 1].
void GetStoryScreenFlash(UPlayerPawn* player, vec3& flashScale, vec3& flashFog);
void StoryScreenFlashOf(const std::array<float, 4>& fog, vec3& flashScale, vec3& flashFog);
