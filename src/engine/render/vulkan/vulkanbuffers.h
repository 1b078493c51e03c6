#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <cstdint>
#include <memory>

class VulkanCommandHost;

// The three host-visible buffers that stay mapped for the device's life: the
// scene vertices and indices that draws fill directly, and the staging
// memory of texture uploads.
class VulkanBufferManager
{
public:
	explicit VulkanBufferManager(VulkanCommandHost* renderer);
	~VulkanBufferManager();
	VulkanBufferManager(const VulkanBufferManager&) = delete;
	VulkanBufferManager& operator=(const VulkanBufferManager&) = delete;

	static constexpr size_t SceneVertexBufferSize = 0x5000000;
	static constexpr size_t SceneIndexBufferSize = 0x400000;
	static constexpr size_t UploadBufferSize = 0x4000000;

	std::unique_ptr<VulkanBuffer> SceneVertexBuffer;
	std::unique_ptr<VulkanBuffer> SceneIndexBuffer;
	std::unique_ptr<VulkanBuffer> UploadBuffer;

	// Null when the buffer could not be mapped: nothing is written then.
	void* SceneVertices = nullptr;
	uint32_t* SceneIndexes = nullptr;
	uint8_t* UploadData = nullptr;

private:
	std::unique_ptr<VulkanBuffer> CreateMappedBuffer(VkBufferUsageFlags usage, size_t size, const char* name, void** mapped);

	VulkanCommandHost* renderer = nullptr;
};

// Every render target that depends on the viewport size and anti-aliasing.
class VulkanSceneBuffers
{
public:
	VulkanSceneBuffers(VulkanCommandHost* renderer, int width, int height, int requestedSamples);
	~VulkanSceneBuffers();
	VulkanSceneBuffers(const VulkanSceneBuffers&) = delete;
	VulkanSceneBuffers& operator=(const VulkanSceneBuffers&) = delete;

	// The largest count up to the request (at most 64) that colour, depth
	// and stencil sampling all support; 1 at least.
	static VkSampleCountFlagBits GetBestSampleCount(const VkPhysicalDeviceLimits& limits, int requestedSamples);
	// The request of the "Antialias" setting: 0 gives 0, 1 gives 2, 2 gives 4.
	static int RequestedSamplesForAntialias(int antialias);
	// The size of a bloom level (0 to 3) for a scene size.
	static int BloomLevelSize(int sceneSize, int level);

	static constexpr int NumBloomLevels = 4;
	static constexpr int NumPPImages = 2;

	VkSampleCountFlagBits SceneSamples = VK_SAMPLE_COUNT_1_BIT;

	std::unique_ptr<VulkanImage> ColorBuffer;
	std::unique_ptr<VulkanImageView> ColorBufferView;
	std::unique_ptr<VulkanImage> HitBuffer;
	std::unique_ptr<VulkanImageView> HitBufferView;
	std::unique_ptr<VulkanImage> DepthBuffer;
	std::unique_ptr<VulkanImageView> DepthBufferView;
	std::array<std::unique_ptr<VulkanImage>, NumPPImages> PPImage;
	std::array<std::unique_ptr<VulkanImageView>, NumPPImages> PPImageView;
	std::unique_ptr<VulkanImage> PPHitBuffer;
	std::unique_ptr<VulkanBuffer> StagingHitBuffer;

	int Width = 0;
	int Height = 0;
	int RequestedSamples = 0;

	struct BloomLevel
	{
		std::unique_ptr<VulkanImage> VTexture;
		std::unique_ptr<VulkanImageView> VTextureView;
		std::unique_ptr<VulkanImage> HTexture;
		std::unique_ptr<VulkanImageView> HTextureView;
		int Width = 0;
		int Height = 0;
	};
	std::array<BloomLevel, NumBloomLevels> BloomLevels;
};
