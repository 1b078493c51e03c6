/*
 * Gives the shaders their textures through descriptor sets. Scene draws share one large bindless
 * array: GetTextureArrayIndex assigns a slot on first use and queues the write, UpdateBindlessSet
 * sends the queue to the device, and ResetBindlessSet starts the numbering again. Slot 0 holds the
 * null texture, which also stands in when there is nothing to sample or no slot left. The present
 * and bloom sets are allocated in the constructor but get their images from
 * UpdateFrameDescriptorSets, which needs the scene buffers to exist and has to run again when they
 * are replaced.
 */
#include "render/vulkan/vulkandescriptorsets.h"

#include "core/logger.h"
#include "render/renderdevice.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkantextures.h"

#include <algorithm>
#include <string>

// Allocates one set. A variableCount other than 0 gives the length of the layout's variable-sized
// binding; 0 is for layouts without one.
std::unique_ptr<VulkanDescriptorSet> VulkanDescriptorPool::AllocateSet(VulkanDescriptorSetLayout* layout, uint32_t variableCount)
{
	VkDescriptorSetAllocateInfo allocInfo = {};
	allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
	allocInfo.descriptorPool = pool;
	allocInfo.descriptorSetCount = 1;
	allocInfo.pSetLayouts = &layout->layout;

	// Declared outside the if because allocInfo.pNext may point to it until the allocation call
	// has returned.
	VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo = {};
	if (variableCount != 0)
	{
		countInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
		countInfo.descriptorSetCount = 1;
		countInfo.pDescriptorCounts = &variableCount;
		allocInfo.pNext = &countInfo;
	}

	VkDescriptorSet set = VK_NULL_HANDLE;
	VkResult result = vkAllocateDescriptorSets(device->device, &allocInfo, &set);
	CheckVulkanError(device, result, "Could not allocate descriptor sets");
	return std::make_unique<VulkanDescriptorSet>(device, this, set);
}

/////////////////////////////////////////////////////////////////////////////

namespace
{
	// Whether the full bindless array was reported; once per process.
	bool BindlessFullReported = false;
}

VulkanDescriptorSetManager::VulkanDescriptorSetManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	CreateBindlessSet();

	VulkanDevice* device = renderer->Device.get();
	PresentLayout = DescriptorSetLayoutBuilder()
		.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		.AddBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		.DebugName("PresentLayout")
		.Create(device);
	// Allocates against PresentLayout, so the layout has to be created first; the same goes for
	// the bloom sets and BloomLayout.
	CreatePresentSet();

	BloomLayout = DescriptorSetLayoutBuilder()
		.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		.AddBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		.DebugName("BloomLayout")
		.Create(device);
	CreateBloomSets();
}

VulkanDescriptorSetManager::~VulkanDescriptorSetManager()
{
	// In each group the sets go before the pool they were allocated from, and the pool before the
	// layout.
	PPImageSet.reset();
	for (int i = NumBloomLevels - 1; i >= 0; i--)
		HTextureSets[i].reset();
	for (int i = NumBloomLevels - 1; i >= 0; i--)
		VTextureSets[i].reset();
	BloomPool.reset();
	BloomLayout.reset();

	PresentSet.reset();
	PresentPool.reset();
	PresentLayout.reset();

	// Drops the queued writes first, as they refer to the set released next.
	BindlessWrites = WriteDescriptors();
	BindlessSet.reset();
	BindlessPool.reset();
	BindlessLayout.reset();
}

int32_t VulkanDescriptorSetManager::GetBindlessArraySize(const VkPhysicalDeviceDescriptorIndexingProperties& limits)
{
	// A GPU that reports no limits (the properties were not queried) is
	// taken at the full size.
	int64_t size = MaxBindlessTextures;
	// The lowest reported limit wins: with one at 1024, one at 1048576 and the rest 0, the size is
	// 1024. The 64-bit comparison matters for a limit of 4294967295, which would turn negative as
	// an int32_t; here it leaves 16536.
	for (uint32_t limit : { limits.maxUpdateAfterBindDescriptorsInAllPools, limits.maxPerStageDescriptorUpdateAfterBindSamplers,
			limits.maxPerStageDescriptorUpdateAfterBindSampledImages, limits.maxPerStageUpdateAfterBindResources,
			limits.maxDescriptorSetUpdateAfterBindSamplers, limits.maxDescriptorSetUpdateAfterBindSampledImages })
	{
		if (limit != 0)
			size = std::min<int64_t>(size, limit);
	}
	return static_cast<int32_t>(size);
}

void VulkanDescriptorSetManager::CreateBindlessSet()
{
	VulkanDevice* device = renderer->Device.get();
	BindlessArraySize = GetBindlessArraySize(device->PhysicalDevice.DescriptorIndexingProperties);
	BindlessSlotLimit = BindlessArraySize;

	// Update after bind has to be asked for three times, on the pool, the layout and the binding;
	// Vulkan rejects the combination if one is missing.
	BindlessPool = DescriptorPoolBuilder()
		.Flags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT)
		.AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, BindlessArraySize)
		.MaxSets(BindlessArraySize)
		.DebugName("TextureBindlessPool")
		.Create(device);

	// Update after bind lets slots be written after the set was bound in a command buffer still
	// being recorded. Partially bound lets unwritten slots exist as long as no shader reads them.
	// A variable count is allowed only on the layout's highest binding, so another binding would
	// have to come before this one.
	BindlessLayout = DescriptorSetLayoutBuilder()
		.Flags(VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT)
		.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, BindlessArraySize, VK_SHADER_STAGE_FRAGMENT_BIT,
			VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT)
		.DebugName("TextureBindlessLayout")
		.Create(device);

	// The variable count has to be passed, since Vulkan takes it as zero when it is left out, and
	// the set would have no slots.
	BindlessSet = BindlessPool->AllocateSet(BindlessLayout.get(), static_cast<uint32_t>(BindlessArraySize));
}

void VulkanDescriptorSetManager::CreatePresentSet()
{
	VulkanDevice* device = renderer->Device.get();
	PresentPool = DescriptorPoolBuilder()
		.AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2)
		.MaxSets(1)
		.DebugName("PresentPool")
		.Create(device);
	PresentSet = PresentPool->AllocateSet(PresentLayout.get());
}

void VulkanDescriptorSetManager::CreateBloomSets()
{
	VulkanDevice* device = renderer->Device.get();
	// Two sets per level and one more: with 4 levels that is 9 sets, and at two samplers each 18
	// descriptors. A further bloom set needs both numbers raised.
	BloomPool = DescriptorPoolBuilder()
		.AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * (2 * NumBloomLevels + 1))
		.MaxSets(2 * NumBloomLevels + 1)
		.DebugName("BloomPool")
		.Create(device);
	for (int level = 0; level < NumBloomLevels; level++)
	{
		HTextureSets[level] = BloomPool->AllocateSet(BloomLayout.get());
		VTextureSets[level] = BloomPool->AllocateSet(BloomLayout.get());
	}
	PPImageSet = BloomPool->AllocateSet(BloomLayout.get());
}

uint32_t VulkanDescriptorSetManager::GetTextureArrayIndex(uint32_t polyFlags, CachedTexture* texture, bool clamp)
{
	if (BindlessUsed >= BindlessSlotLimit)
		return ArrayFull();

	VulkanSamplerManager* samplers = renderer->Samplers.get();
	// Runs before the check for a missing texture, so slot 0 is queued for writing before any draw
	// is given it.
	if (BindlessUsed == 0)
	{
		// The 1 x 1 null texture looks the same through every sampler; one
		// without anisotropy, as software drivers sample constant coordinates
		// (the null texture's) through an anisotropic one as zero.
		BindlessWrites.AddCombinedImageSampler(BindlessSet.get(), 0, 0, renderer->Textures->NullTextureView.get(), samplers->PPNearestRepeat.get(),
			VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		BindlessUsed = 1;
	}

	// A texture without a view has nothing to sample: it draws as the null texture.
	if (!texture || !texture->View)
		return 0;

	// Bit 0 is NoSmooth and bit 1 clamping, giving 0 to 3: NoSmooth with clamping is 3. It indexes
	// both the texture's Slots and the sampler array, so those have to keep this order. One
	// texture can take up to four slots, one per variant.
	const int variant = ((polyFlags & PolyFlags::NoSmooth) ? 1 : 0) + (clamp ? 2 : 0);
	// A slot of -1 means none yet. Otherwise the write was queued earlier and the number is simply
	// reused.
	if (texture->Slots[variant] != -1)
		return static_cast<uint32_t>(texture->Slots[variant]);

	// An array of one slot holds the null texture alone.
	if (BindlessUsed >= BindlessSlotLimit)
		return ArrayFull();

	// Slot 0 is taken by then, so the first texture gets slot 1 and BindlessUsed becomes 2.
	const int32_t slot = BindlessUsed++;
	BindlessWrites.AddCombinedImageSampler(BindlessSet.get(), 0, slot, texture->View.get(), samplers->Samplers[variant].get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	texture->Slots[variant] = slot;
	return static_cast<uint32_t>(slot);
}

uint32_t VulkanDescriptorSetManager::ArrayFull()
{
	if (!BindlessFullReported)
	{
		BindlessFullReported = true;
		const std::string line(76, '=');
		LogMessage(line);
		LogMessage("Pelloran encountered more than " + std::to_string(BindlessArraySize) + " textures");
		LogMessage(line);
	}
	return 0;
}

// Has to run before the draws that use the new slots are submitted. The queue is emptied
// afterwards so that the same writes are not sent again.
void VulkanDescriptorSetManager::UpdateBindlessSet()
{
	BindlessWrites.Execute(renderer->Device.get());
	BindlessWrites = WriteDescriptors();
}

// Leaves the textures' own Slots untouched: they have to go back to -1 along with this, or a
// texture would keep a number that is then given to another. The next lookup queues the null
// texture again.
void VulkanDescriptorSetManager::ResetBindlessSet()
{
	BindlessWrites = WriteDescriptors();
	BindlessUsed = 0;
}

// These layouts lack update after bind, so the sets must not be in use by pending GPU work, nor
// bound in commands recorded but not yet submitted, when this runs.
void VulkanDescriptorSetManager::UpdateFrameDescriptorSets()
{
	VulkanSceneBuffers* buffers = renderer->Textures->SceneBuffers.get();
	VulkanSamplerManager* samplers = renderer->Samplers.get();
	const VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

	WriteDescriptors writes;
	writes.AddCombinedImageSampler(PresentSet.get(), 0, buffers->PPImageView[0].get(), samplers->PPLinearClamp.get(), layout);
	writes.AddCombinedImageSampler(PresentSet.get(), 1, renderer->Textures->DitherImageView.get(), samplers->PPNearestRepeat.get(), layout);
	for (int level = 0; level < NumBloomLevels; level++)
	{
		writes.AddCombinedImageSampler(HTextureSets[level].get(), 0, buffers->BloomLevels[level].HTextureView.get(), samplers->PPLinearClamp.get(), layout);
		writes.AddCombinedImageSampler(VTextureSets[level].get(), 0, buffers->BloomLevels[level].VTextureView.get(), samplers->PPLinearClamp.get(), layout);
	}
	writes.AddCombinedImageSampler(PPImageSet.get(), 0, buffers->PPImageView[0].get(), samplers->PPLinearClamp.get(), layout);
	writes.Execute(renderer->Device.get());
}
