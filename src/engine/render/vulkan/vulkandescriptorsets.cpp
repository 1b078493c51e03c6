#include "render/vulkan/vulkandescriptorsets.h"

VulkanDescriptorSetManager::VulkanDescriptorSetManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanDescriptorSetManager::~VulkanDescriptorSetManager() = default;

uint32_t VulkanDescriptorSetManager::GetTextureArrayIndex(uint32_t polyFlags, CachedTexture* texture, bool clamp)
{
	(void)polyFlags;
	(void)texture;
	(void)clamp;
	return 0;
}

void VulkanDescriptorSetManager::UpdateBindlessSet()
{
}

void VulkanDescriptorSetManager::ResetBindlessSet()
{
	BindlessUsed = 0;
}

void VulkanDescriptorSetManager::UpdateFrameDescriptorSets()
{
}
