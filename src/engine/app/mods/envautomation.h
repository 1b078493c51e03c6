#pragma once

// The automation hooks of the two story titles, each switched on by an
// "HP1_" environment variable: timed keys and mouse moves, waypoints, a fixed
// camera, screenshots, the cut-scene skip, flying, full life potions and a
// window shown in the background. Every variable is read once, the first time
// its hook runs; with none set a frame costs that one read. Times are hook
// times: seconds since the first drawn frame of the title. A malformed number
// in a variable raises the standard conversion error (std::invalid_argument,
// std::out_of_range), which ends the run: the variables are the tester's own.

#include "core/rotator.h"
#include "core/vec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameWindow;
class GameWindowHost;
class RenderDevice;

namespace HP1::EnvHooks
{
	// The end of a drawn frame of "HP" and "Game", after presenting: the
	// frame's hooks in their fixed order, then the scheduled screenshot from
	// the device.
	void RunFrameHooks(RenderDevice* device);
	// The hook time of this moment; the first call starts the clock.
	float HookClock();

	void PlayKeyScript(float t);
	void PlayMouseScript(float t);
	void SkipCutscenes(float t);
	void ToggleFly();
	void KeepLifePotionsFull();
	void WalkToWaypoints(float t);
	// The first due screenshot of "HP1_SHOTS", at most one a frame.
	void TakeScheduledShot(RenderDevice* device, float t);

	// Replaces the view location and rotation while the camera override of the
	// environment is active.
	void ApplyCameraOverride(vec3& location, Rotator& rotation);
	// Sees every key press that no fix took (the fly toggle's key).
	void NoteFlyToggleKey(int32_t key);
	// Whether the fly toggle's key was noted since the last call, which
	// forgets it; ToggleFly asks this first.
	bool TakeNotedFlyKey();
	// With "HP1_BACKGROUND" on: shows the window at (0, 0) at the size in
	// pixels, at the bottom of the stack and without taking the focus, and
	// returns true; the caller then shows nothing itself.
	bool ShowWindowInBackground(GameWindow* window, int32_t width, int32_t height);

	// A number of a variable: the standard string-to-float conversion
	// (leading spaces skipped, text after the number ignored), raising
	// std::invalid_argument "invalid stof argument" or std::out_of_range
	// "stof argument out of range".
	float HookFloat(const std::string& text);

	// The key code of a key text of "HP1_KEYS": a name of the fixed table
	// ("Space", "Up", ...), one letter or digit upper-cased, else its number;
	// 0 when none of them.
	int32_t KeyCodeOfText(const std::string& text);

	// The screenshot file of w x h pixels (rows from the top, blue, green,
	// red and an unused byte): a 24-bit BMP with rows bottom-up. False when
	// the file cannot be created.
	bool WriteScreenshotBmp(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

	// Tests: where injected input goes (the Engine when none is set), the
	// hook clock's source (the steady clock when empty), and a fresh start
	// that reads every variable again.
	void SetInputHostOverride(GameWindowHost* host);
	void SetHookClockOverride(std::function<float()> clock);
	void ResetAutomationState();
}
