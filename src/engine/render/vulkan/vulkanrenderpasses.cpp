#include "render/vulkan/vulkanrenderpasses.h"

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
	(void)polyFlags;
	return 0;
}

ScenePipelineEntry* VulkanRenderPassManager::GetScenePipeline(uint32_t polyFlags)
{
	return &ScenePipelines[GetScenePipelineIndex(polyFlags)];
}

ScenePipelineEntry* VulkanRenderPassManager::GetEndFlashPipeline()
{
	return &ScenePipelines[2];
}
