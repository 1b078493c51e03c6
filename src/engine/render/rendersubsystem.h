#pragma once

class RenderDevice;

// The engine's renderer: draws the frames of the game through the render
// device that the game window owns. So far it keeps the device and its
// switches; drawing a frame and taking in a new level do nothing yet.
class RenderSubsystem
{
public:
	explicit RenderSubsystem(RenderDevice* device) : Device(device) {}
	RenderSubsystem(const RenderSubsystem&) = delete;
	RenderSubsystem& operator=(const RenderSubsystem&) = delete;

	// Draws one frame; frameTime: seconds of level time.
	void DrawGame(float frameTime);
	// A new level was loaded: the device and the level's render data hear of it.
	void OnLevelChange();

	RenderDevice* Device = nullptr;
	bool ShowTimedemo = false;
	bool ShowRenderStats = false;
	bool ShowAudioStats = false;
	bool ShowCollisionDebug = false;
};
