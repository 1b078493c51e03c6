#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <memory>
#include <vector>

class VulkanRenderDevice;

// The scene samplers (one per variant: bit 0 nearest, bit 1 clamping) and
// the two samplers of post-processing; they live as long as the device.
class VulkanSamplerManager
{
public:
	explicit VulkanSamplerManager(VulkanRenderDevice* renderer);
	~VulkanSamplerManager();
	VulkanSamplerManager(const VulkanSamplerManager&) = delete;
	VulkanSamplerManager& operator=(const VulkanSamplerManager&) = delete;

	static constexpr int NumSceneSamplers = 4;

	// The scene samplers with the device's LOD bias, in variant order.
	void CreateSceneSamplers();

	std::array<std::unique_ptr<VulkanSampler>, NumSceneSamplers> Samplers;
	std::unique_ptr<VulkanSampler> PPNearestRepeat;
	std::unique_ptr<VulkanSampler> PPLinearClamp;

private:
	VulkanRenderDevice* renderer = nullptr;
};

// The framebuffers of the scene, bloom and post-processing passes (made at
// the first Lock and with every new set of scene buffers) and of the swap
// chain's images (made with the swap chain).
class VulkanFramebufferManager
{
public:
	explicit VulkanFramebufferManager(VulkanRenderDevice* renderer);
	~VulkanFramebufferManager();
	VulkanFramebufferManager(const VulkanFramebufferManager&) = delete;
	VulkanFramebufferManager& operator=(const VulkanFramebufferManager&) = delete;

	void CreateSceneFramebuffer();
	void DestroySceneFramebuffer();
	void CreateSwapChainFramebuffers();
	void DestroySwapChainFramebuffers();
	// The framebuffer of the acquired swap-chain image.
	VulkanFramebuffer* GetSwapChainFramebuffer();

	static constexpr int NumBloomLevels = 4;

	std::unique_ptr<VulkanFramebuffer> SceneFramebuffer;
	std::array<std::unique_ptr<VulkanFramebuffer>, 2> PPImageFB;
	struct BloomLevelFramebuffers
	{
		std::unique_ptr<VulkanFramebuffer> VTextureFB;
		std::unique_ptr<VulkanFramebuffer> HTextureFB;
	};
	std::array<BloomLevelFramebuffers, NumBloomLevels> BloomLevels;
	std::vector<std::unique_ptr<VulkanFramebuffer>> SwapChainFramebuffers;

private:
	VulkanRenderDevice* renderer = nullptr;
};
