#pragma once

#include "render/renderhooks.h"

// The story titles' entries of the renderer's hooks. The program installs one
// hooks object, which derives from this one.
class StoryRenderHooks : public RenderStoryHooks
{
public:
};
