#include "render/vulkan/vulkanshaders.h"

VulkanShaderManager::VulkanShaderManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanShaderManager::~VulkanShaderManager() = default;
