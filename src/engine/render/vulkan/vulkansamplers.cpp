#include "render/vulkan/vulkansamplers.h"

VulkanSamplerManager::VulkanSamplerManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanSamplerManager::~VulkanSamplerManager() = default;

VulkanFramebufferManager::VulkanFramebufferManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanFramebufferManager::~VulkanFramebufferManager() = default;

void VulkanFramebufferManager::CreateSceneFramebuffer()
{
}

void VulkanFramebufferManager::DestroySceneFramebuffer()
{
}

void VulkanFramebufferManager::CreateSwapChainFramebuffers()
{
}

void VulkanFramebufferManager::DestroySwapChainFramebuffers()
{
	SwapChainFramebuffers.clear();
}

VulkanFramebuffer* VulkanFramebufferManager::GetSwapChainFramebuffer()
{
	return nullptr;
}
