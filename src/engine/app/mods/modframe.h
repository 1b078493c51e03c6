#pragma once

// The per-frame half of the optional fixes: what the frame loop, the key
// routing, level release, the renderer, the audio device and the player
// pawn call. Every operation runs on the main thread.

#include <cstdint>
#include <functional>
#include <string>

class PackageManager;
class RenderSubsystem;
class UCanvas;
class ULevel;
class UObject;
class UPlayerPawn;
class UQuorvelAudioDevice;

namespace HP1::Mods
{
	// What the fixes see of the running engine.
	struct ModWorld
	{
		UObject* console = nullptr;
		// The viewport's Actor; hasViewport tells whether a viewport exists.
		UObject* player = nullptr;
		bool hasViewport = false;
		UObject* levelInfo = nullptr;
		ULevel* level = nullptr;
		UQuorvelAudioDevice* audio = nullptr;
		RenderSubsystem* renderer = nullptr;
		PackageManager* packages = nullptr;
		// The game window exists and reports Shift held.
		bool shiftHeld = false;
	};

	// The engine's current objects, or what an installed override answers.
	ModWorld CurrentModWorld();
	// Replaces the engine's answers (tests); an empty function restores them.
	void SetModWorldOverride(std::function<ModWorld()> world);

	// The steps of TickFrame in their order, replaceable for tests.
	struct FrameSteps
	{
		void (*holdLoadingScreen)() = nullptr;
		void (*skipSplashAndIntro)() = nullptr;
		void (*selectSlotInMenu)() = nullptr;
		void (*skipStorybook)() = nullptr;
		void (*discordTick)(float elapsed) = nullptr;
		void (*applyPathFixes)() = nullptr;
		void (*installMovementHooks)() = nullptr;
		void (*installFreeCamHooks)() = nullptr;
		void (*installFireCrabHook)() = nullptr;
		void (*limitFrameRate)() = nullptr;
	};
	// The steps of the engine.
	FrameSteps EngineFrameSteps();
	// The steps in use.
	FrameSteps& CurrentFrameSteps();
	// TickFrame for the game id ("Game" or any other) with the world's console.
	void TickFrameFor(bool secondTitle, float elapsed);

	// Once per frame in the first tick sub-step ("HP" and "Game"): the fixes'
	// own per-frame work in their fixed order; nothing without a console.
	void TickFrame(float elapsed);

	// The level time scale of the frame: the fast-forward factor, but 1 in
	// "HP" while a cut-scene skip is active.
	float GetTimeScale();

	// The overlays of "HP" after PostRender: the storybook hint, then the
	// cut-scene skip's fade and texts. Nothing for a null canvas.
	void DrawOverlays(UCanvas* canvas);

	// Draws a short text in the bottom-right corner of the whole canvas and
	// leaves the canvas's font, colour, style, position, origin and clip as
	// they were.
	void DrawCornerText(UCanvas* canvas, const std::string& text);

	// Cut-scene skip ("HP").
	enum class CutsceneSkipState
	{
		Idle = 0,
		FadeOut = 1,
		Running = 2,
		Reveal = 3
	};

	// The first key hook: true when the key was taken and goes no further.
	bool OnKeyDown(int32_t key);
	// Once per frame after input: moves the Space latch and advances the skip.
	void UpdateCutsceneSkip(float elapsed);
	// The current level is released: a running skip reveals.
	void OnLevelChange();
	// Space was pressed during the previous frame.
	bool WasSpacePressed();
	// The number of level-tick sub-steps of the frame; may enlarge levelTime.
	int GetSubStepCount(float& levelTime);
	// After each sub-step: checks for the end of the scene; false ends the
	// frame's sub-steps.
	bool KeepSubStepping();
	// True holds the level tick for this frame.
	bool IsLevelTickPaused();
	// Asked by the player pawn's tick before PlayerTick; true skips it.
	bool SuppressPlayerTick(UPlayerPawn* player);
	// The same for any player object with the player's script properties.
	bool SuppressPlayerTickOf(UObject* player);
	// True from the start of a skip until its reveal: no new sound of slots 3
	// and 5 starts.
	bool IsCutsceneSkipRunning();

	UObject* GetCurrentCutScene();
	bool IsInSpellLearning();
	bool IsMenuBookOpen();
	bool IsGamePaused();
	bool IsCutsceneSkipActive();
	bool IsCutsceneFastForwarding();
	void BeginCutsceneReveal(const std::string& reason);
	CutsceneSkipState GetCutsceneSkipState();
	float GetCutsceneFade();
	// The fade texture, null until the first overlay of a skip made it.
	UObject* GetCutsceneFadeTexture();
	// The cut-scene part of the overlays.
	void DrawCutsceneOverlay(UCanvas* canvas);
	// Back to the start state (for tests; the fade texture is kept).
	void ResetCutsceneSkip();

	// Storybook, splash and intro skips and the loading-screen hold ("HP").
	void SkipSplashAndIntro();
	void SkipStorybook();
	UObject* GetVisibleStoryBookPage();
	void DrawStorybookHint(UCanvas* canvas);
	void HoldLoadingScreen();
	// The hold of a loading screen drawn age seconds ago: draws it again with
	// the level's enter text until 3.5 s after it was drawn, at most 0.25 s
	// apart. Returns the number of frames drawn.
	int HoldLoadingScreenFor(float age, const std::function<void(const std::string&)>& draw);
	// Turns the page's storybook to its last page.
	void TurnStorybookToLastPage(UObject* page);
	// The second title's front end: "splash-skip".
	bool IsSplashSkipOn();

	// Frame limit and fast-forward ("HP" and "Game"). The limit is the value
	// of "--fps" when it is a whole number above 0, else 60; 0 (no limit)
	// with "frame-limit" off. Resolved once.
	int GetFrameLimit();
	void LimitFrameRate();
	float GetFastForwardFactor();
}
