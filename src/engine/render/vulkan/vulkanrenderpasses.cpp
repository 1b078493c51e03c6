#include "render/vulkan/vulkanrenderpasses.h"

#include "render/renderdevice.h"

VulkanRenderPassManager::VulkanRenderPassManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanRenderPassManager::~VulkanRenderPassManager() = default;

void VulkanRenderPassManager::CreateRenderPass()
{
}

void VulkanRenderPassManager::CreatePipelines()
{
}

void VulkanRenderPassManager::CreatePresentRenderPass()
{
}

void VulkanRenderPassManager::CreatePresentPipeline()
{
}

int VulkanRenderPassManager::GetScenePipelineIndex(uint32_t polyFlags)
{
	// All bits set is the glyph mode, with a pipeline of its own.
	if (polyFlags == PolyFlags::Glyph)
		return 32;

	int index;
	if (polyFlags & PolyFlags::Translucent)
		index = 0;
	else if (polyFlags & PolyFlags::Modulated)
		index = 1;
	else if (polyFlags & PolyFlags::AlphaBlend)
		index = 2;
	else
		index = 3;

	if (polyFlags & PolyFlags::Invisible)
		index += 4;
	if (polyFlags & PolyFlags::Occlude)
		index += 8;
	if (polyFlags & PolyFlags::Masked)
		index += 16;
	return index;
}

ScenePipelineEntry* VulkanRenderPassManager::GetScenePipeline(uint32_t polyFlags)
{
	return &ScenePipelines[GetScenePipelineIndex(polyFlags)];
}

ScenePipelineEntry* VulkanRenderPassManager::GetEndFlashPipeline()
{
	return &ScenePipelines[2];
}
