#include "render/vulkan/vulkansamplers.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanpipelinebuilders.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/vulkantextures.h"

VulkanSamplerManager::VulkanSamplerManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	CreateSceneSamplers();

	VulkanDevice* device = renderer->Device.get();
	PPNearestRepeat = SamplerBuilder()
		.MinFilter(VK_FILTER_NEAREST)
		.MagFilter(VK_FILTER_NEAREST)
		.MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
		.AddressMode(VK_SAMPLER_ADDRESS_MODE_REPEAT)
		.DebugName("ppNearestRepeat")
		.Create(device);
	PPLinearClamp = SamplerBuilder()
		.MinFilter(VK_FILTER_LINEAR)
		.MagFilter(VK_FILTER_LINEAR)
		.MipmapMode(VK_SAMPLER_MIPMAP_MODE_LINEAR)
		.AddressMode(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE)
		.DebugName("ppLinearClamp")
		.Create(device);
}

VulkanSamplerManager::~VulkanSamplerManager()
{
	PPLinearClamp.reset();
	PPNearestRepeat.reset();
	for (int i = NumSceneSamplers - 1; i >= 0; i--)
		Samplers[i].reset();
}

void VulkanSamplerManager::CreateSceneSamplers()
{
	VulkanDevice* device = renderer->Device.get();
	for (int variant = 0; variant < NumSceneSamplers; variant++)
	{
		const bool nearest = (variant & 1) != 0;
		const bool clamp = (variant & 2) != 0;
		const VkFilter filter = nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
		Samplers[variant] = SamplerBuilder()
			.MinFilter(filter)
			.MagFilter(filter)
			.MipmapMode(nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR)
			.AddressMode(clamp ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT)
			.Anisotropy(8.0f)
			.MipLodBias(renderer->LODBias)
			.DebugName("SceneSampler")
			.Create(device);
	}
}

/////////////////////////////////////////////////////////////////////////////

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
