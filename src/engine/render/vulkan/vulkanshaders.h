#pragma once

#include "core/mat.h"
#include "core/vec.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class VulkanRenderDevice;

// One vertex of the scene shaders (80 bytes, vertex-buffer binding 0).
struct SceneVertex
{
	// Flag bits: 1 light map, 2 macro texture, 4 detail texture, 8 fog map,
	// 16 fog colour in TexCoord2/TexCoord3, 32 actor brightening, 64 light map once.
	uint32_t Flags = 0;
	vec3 Position;
	vec2 TexCoord;
	vec2 TexCoord2;
	vec2 TexCoord3;
	vec2 TexCoord4;
	vec4 Color;
	// Bindless slots: base texture, macro texture, detail texture or fog map, light map.
	ivec4 TextureBinds;
};
static_assert(sizeof(SceneVertex) == 80);

// The push constants of the scene shaders (vertex stage, 160 bytes).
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

// The SPIR-V of every shader of the device, compiled from the GLSL sources
// built into the program when the device is created.
class VulkanShaderManager
{
public:
	explicit VulkanShaderManager(VulkanRenderDevice* renderer);
	~VulkanShaderManager();
	VulkanShaderManager(const VulkanShaderManager&) = delete;
	VulkanShaderManager& operator=(const VulkanShaderManager&) = delete;

	static constexpr int NumPresentVariants = 16;

	std::vector<uint32_t> VertexShader;
	std::vector<uint32_t> FragmentShader;
	std::vector<uint32_t> FragmentShaderAlphaTest;
	std::vector<uint32_t> PPStep;
	std::array<std::vector<uint32_t>, NumPresentVariants> Present;
	std::vector<uint32_t> BloomExtract;
	std::vector<uint32_t> BloomCombine;
	std::vector<uint32_t> BlurVertical;
	std::vector<uint32_t> BlurHorizontal;

private:
	VulkanRenderDevice* renderer = nullptr;
};
