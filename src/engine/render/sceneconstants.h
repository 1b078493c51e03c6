#pragma once

#include "core/mat.h"
#include "core/vec.h"

#include <cstdint>

// The constants of the scene shaders, the same for both devices (a Vulkan
// push-constant block, a std140 uniform buffer in OpenGL): 160 bytes.
struct ScenePushConstants
{
	mat4 ObjectToProjection;
	mat4 ObjectToView;
	vec4 NearClip;
	uint32_t HitIndex = 0;
	uint32_t Padding1 = 0;
	uint32_t Padding2 = 0;
	uint32_t Padding3 = 0;
};
static_assert(sizeof(ScenePushConstants) == 160);
