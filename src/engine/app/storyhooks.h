#pragma once

// What the engine asks of the two Harry Potter titles' front ends, saves and
// game state, and of their fixes, at a level change and at login. The titles'
// own code comes later; until then each of these does nothing.

#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <functional>
#include <string>

#include "app/mods/modframe.h"

class ULevel;
class ULevelInfo;
class UPlayerPawn;

// Fades the music out over the old level's FadeoutTime while that level keeps ticking.
void FadeOutMusicForLevelChange();
// Draws the loading screen of the new level (its LevelInfo, which may be
// null) after a level change and marks when it was drawn.
void DrawStoryLoadingScreen(ULevelInfo* levelInfo);
// The seconds since the loading screen was last drawn, or a negative value
// when none was drawn since the previous call (the call takes the mark).
float TakeLoadingScreenAge();

namespace StoryGame
{
	// Fills an empty LevelEnterText from the map name.
	void DefaultLevelEnterText(ULevelInfo* levelInfo, const std::string& mapName);
	// Recomputes every actor's zone after a load.
	void RefreshActorZones();
}

namespace StoryStart
{
	// The first title's story start from "--level" and "--slot".
	void ApplyCommandLineLevel(UPlayerPawn* pawn, const std::string& mapName);
	// The second title's spells for "--level" and "--gamestate".
	void AddLessonSpells(UPlayerPawn* pawn, const std::string& mapName);
	// The first title's menu: selects the "--slot" save slot once the menu shows it.
	void SelectSlotInMenu();
}

namespace GameState
{
	// Resolves the second title's game-state tokens for the level.
	void ResolveForLevel(ULevel* level);
}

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

namespace StorySave
{
	// True when it performed a save that a script queued this frame.
	bool PerformQueuedSave();
}

namespace StoryStandIns
{
	// While set, the stand-ins that the fixes call each frame (the
	// loading-screen age, the slot selection, the rich-presence tick and the
	// fly key) tell it of every call: the name, for the tick with the
	// milliseconds of its time, for the key with its code. Tests only.
	void SetCallNote(std::function<void(const std::string& call)> note);
}
