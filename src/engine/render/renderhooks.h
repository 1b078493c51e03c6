#pragma once

#include "core/vec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class RenderDevice;
class UActor;
class UCanvas;
struct SceneFrame;

// The parts of a frame that the story titles and the game fixes add. Their
// libraries install their own; the base does what a game without them needs.
class RenderStoryHooks
{
public:
	virtual ~RenderStoryHooks() = default;

	// The story titles' flash of the player's screen, in place of its
	// "FlashScale" and "FlashFog".
	virtual void GetStoryScreenFlash(UActor* /*player*/, vec3& /*flashScale*/, vec3& /*flashFog*/) {}
	// Fits the frame and the canvas size to the window: a centred 4:3 area
	// with pillarbox set, else the full window width.
	virtual void ComputeStoryViewport(SceneFrame& /*frame*/, float /*uiScale*/, bool /*pillarbox*/) {}
	// The story titles' UI scale of a viewport height.
	virtual float StoryUiScale(int32_t viewportHeight) { return std::max(1.0f, viewportHeight / 768.0f); }
	// Where a centred text line of the story titles starts.
	virtual float StoryCentredPosition(float centreX, float width)
	{
		return std::trunc(centreX - static_cast<float>(static_cast<int32_t>(width) / 2));
	}
	// After a presented frame: the screenshots scheduled for this level time.
	virtual void TakeScheduledShots(RenderDevice* /*device*/) {}
	// The game fixes' skip overlays of the first story title, after the scene.
	virtual void DrawModOverlays(UCanvas* /*canvas*/) {}

	// The installed hooks, or the base ones when none are installed.
	static RenderStoryHooks& Get()
	{
		static RenderStoryHooks none;
		return installed ? *installed : none;
	}
	// Installs hooks (kept by pointer; null removes them).
	static void Install(RenderStoryHooks* hooks) { installed = hooks; }

private:
	static inline RenderStoryHooks* installed = nullptr;
};
