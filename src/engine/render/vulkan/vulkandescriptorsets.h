#pragma once

#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <cstdint>
#include <memory>

class VulkanRenderDevice;
struct CachedTexture;

// The descriptor sets of the device: the one bindless array through which
// every scene draw reaches its textures (writes queued, flushed once per
// submission), the present set and the bloom sets.
class VulkanDescriptorSetManager
{
public:
	explicit VulkanDescriptorSetManager(VulkanRenderDevice* renderer);
	~VulkanDescriptorSetManager();
	VulkanDescriptorSetManager(const VulkanDescriptorSetManager&) = delete;
	VulkanDescriptorSetManager& operator=(const VulkanDescriptorSetManager&) = delete;

	// The array size, the pool size and the slot limit of the bindless set,
	// unless the GPU's update-after-bind limits are lower.
	static constexpr int MaxBindlessTextures = 16536;
	static constexpr int NumBloomLevels = 4;

	// The bindless slot of the texture for the poly flags' sampler variant
	// (and clamping); 0 (the null texture) for none or a full array.
	uint32_t GetTextureArrayIndex(uint32_t polyFlags, CachedTexture* texture, bool clamp);
	void UpdateBindlessSet();
	void ResetBindlessSet();
	// The present and bloom sets from the current scene buffers.
	void UpdateFrameDescriptorSets();

	// The bindless array's size on a GPU: 16536 or its lowest update-after-bind
	// limit on sampled images and samplers (a limit of 0 counts as none).
	static int32_t GetBindlessArraySize(const VkPhysicalDeviceDescriptorIndexingProperties& limits);

	VulkanDescriptorSetLayout* GetBindlessLayout() { return BindlessLayout.get(); }
	VulkanDescriptorSetLayout* GetPresentLayout() { return PresentLayout.get(); }
	VulkanDescriptorSetLayout* GetBloomLayout() { return BloomLayout.get(); }

	std::unique_ptr<VulkanDescriptorSetLayout> BindlessLayout;
	std::unique_ptr<VulkanDescriptorPool> BindlessPool;
	std::unique_ptr<VulkanDescriptorSet> BindlessSet;
	WriteDescriptors BindlessWrites;
	int32_t BindlessUsed = 0;
	// The array's size, and the number of slots handed out before it counts
	// as full: the size, lowered only by tests.
	int32_t BindlessArraySize = MaxBindlessTextures;
	int32_t BindlessSlotLimit = MaxBindlessTextures;

	std::unique_ptr<VulkanDescriptorSetLayout> PresentLayout;
	std::unique_ptr<VulkanDescriptorPool> PresentPool;
	std::unique_ptr<VulkanDescriptorSet> PresentSet;

	std::unique_ptr<VulkanDescriptorSetLayout> BloomLayout;
	std::unique_ptr<VulkanDescriptorPool> BloomPool;
	std::array<std::unique_ptr<VulkanDescriptorSet>, NumBloomLevels> VTextureSets;
	std::array<std::unique_ptr<VulkanDescriptorSet>, NumBloomLevels> HTextureSets;
	std::unique_ptr<VulkanDescriptorSet> PPImageSet;

private:
	void CreateBindlessSet();
	void CreatePresentSet();
	void CreateBloomSets();
	// Slot 0, and the report of a full array once per process.
	uint32_t ArrayFull();

	VulkanRenderDevice* renderer = nullptr;
};
