#pragma once

#include "render/renderhooks.h"

// The story titles' entries of the renderer's hooks. The program installs one
// hooks object, which derives from this one.
class StoryRenderHooks : public RenderStoryHooks
{
public:
	// The screen flash, the pillarbox and the UI scale (storyviewport.cpp).
	void GetStoryScreenFlash(UActor* player, vec3& flashScale, vec3& flashFog) override;
	void ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox) override;
	float StoryUiScale(int32_t viewportHeight) override;
	float StoryCentredPosition(float centreX, float width) override;
};
