/*
 * Ties Vulkan handles to the lifetime of C++ objects. Each constructor takes a handle that already
 * exists, and the destructor gives it back to the device, the allocator or the pool it came from.
 * Copying is deleted, which rules out moving as well, so a handle is not destroyed twice and the
 * wrappers are passed around by pointer. No destructor here waits for the GPU: whoever drops a
 * wrapper must first make sure that submitted work no longer uses the object.
 */
#pragma once

#include "render/vulkan/vulkanallocator.h"
#include "render/vulkan/vulkandevice.h"

// The wrappers that own one Vulkan object each and destroy it with
// themselves. The device outlives every wrapper.

class VulkanBuffer
{
public:
	VulkanBuffer(VulkanDevice* device, VkBuffer buffer, VulkanAllocation* allocation, size_t size) : device(device), buffer(buffer), allocation(allocation), size(size) {}
	// The buffer and its memory go back together through the allocator, so neither may be freed
	// separately.
	~VulkanBuffer() { device->allocator->DestroyBuffer(buffer, allocation); }
	VulkanBuffer(const VulkanBuffer&) = delete;
	VulkanBuffer& operator=(const VulkanBuffer&) = delete;

	// The mapped address, or null when the map fails.
	void* Map(size_t offset, size_t size);
	void Unmap();

	VulkanDevice* device = nullptr;
	VkBuffer buffer = VK_NULL_HANDLE;
	VulkanAllocation* allocation = nullptr;
	size_t size = 0;
};

// Keeps the size, mip levels and layers beside the handle, because Vulkan has no call to read them
// back from an image. The values are stored as given and must match those the image was created
// with.
class VulkanImage
{
public:
	VulkanImage(VulkanDevice* device, VkImage image, VulkanAllocation* allocation, int width, int height, int mipLevels, int layerCount)
		: image(image), width(width), height(height), mipLevels(mipLevels), layerCount(layerCount), device(device), allocation(allocation) {}
	~VulkanImage()
	{
		// Swap-chain images have no allocation and belong to the swap chain.
		if (allocation)
			device->allocator->DestroyImage(image, allocation);
	}
	VulkanImage(const VulkanImage&) = delete;
	VulkanImage& operator=(const VulkanImage&) = delete;

	VkImage image = VK_NULL_HANDLE;
	int width = 0;
	int height = 0;
	int mipLevels = 1;
	int layerCount = 1;
	VulkanDevice* device = nullptr;
	// Also decides ownership: with null here the destructor leaves the image alone, so an image
	// the caller created itself would then have to be destroyed by the caller.
	VulkanAllocation* allocation = nullptr;
};

// Holds the view but not the image behind it. The image has to stay alive as long as the view is
// used, so the view should be dropped first.
class VulkanImageView
{
public:
	VulkanImageView(VulkanDevice* device, VkImageView view) : view(view), device(device) {}
	~VulkanImageView() { vkDestroyImageView(device->device, view, nullptr); }
	VulkanImageView(const VulkanImageView&) = delete;
	VulkanImageView& operator=(const VulkanImageView&) = delete;

	VkImageView view = VK_NULL_HANDLE;
	VulkanDevice* device = nullptr;
};

// A sampler is not bound to an image and can serve many. Descriptor sets refer to it without
// keeping it alive, so it must last as long as sets naming it are in use.
class VulkanSampler
{
public:
	VulkanSampler(VulkanDevice* device, VkSampler sampler) : sampler(sampler), device(device) {}
	~VulkanSampler() { vkDestroySampler(device->device, sampler, nullptr); }
	VulkanSampler(const VulkanSampler&) = delete;
	VulkanSampler& operator=(const VulkanSampler&) = delete;

	VkSampler sampler = VK_NULL_HANDLE;
	VulkanDevice* device = nullptr;
};

// The image views it was made from are not kept here; they must outlive its last use in a render
// pass.
class VulkanFramebuffer
{
public:
	VulkanFramebuffer(VulkanDevice* device, VkFramebuffer framebuffer) : device(device), framebuffer(framebuffer) {}
	~VulkanFramebuffer() { vkDestroyFramebuffer(device->device, framebuffer, nullptr); }
	VulkanFramebuffer(const VulkanFramebuffer&) = delete;
	VulkanFramebuffer& operator=(const VulkanFramebuffer&) = delete;

	VulkanDevice* device = nullptr;
	VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

class VulkanDescriptorSetLayout
{
public:
	VulkanDescriptorSetLayout(VulkanDevice* device, VkDescriptorSetLayout layout) : device(device), layout(layout) {}
	~VulkanDescriptorSetLayout() { vkDestroyDescriptorSetLayout(device->device, layout, nullptr); }
	VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
	VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;

	VulkanDevice* device = nullptr;
	VkDescriptorSetLayout layout = VK_NULL_HANDLE;
};

class VulkanDescriptorPool
{
public:
	// Destroying the pool frees its descriptor sets too, so each VulkanDescriptorSet from it has
	// to be gone before the pool is.
	VulkanDescriptorPool(VulkanDevice* device, VkDescriptorPool pool) : device(device), pool(pool) {}
	~VulkanDescriptorPool() { vkDestroyDescriptorPool(device->device, pool, nullptr); }
	VulkanDescriptorPool(const VulkanDescriptorPool&) = delete;
	VulkanDescriptorPool& operator=(const VulkanDescriptorPool&) = delete;

	// One set of the layout from this pool (vulkandescriptorsets.cpp); a
	// variable count other than 0 sizes the layout's variable-count binding.
	std::unique_ptr<class VulkanDescriptorSet> AllocateSet(VulkanDescriptorSetLayout* layout, uint32_t variableCount = 0);

	VulkanDevice* device = nullptr;
	VkDescriptorPool pool = VK_NULL_HANDLE;
};

class VulkanDescriptorSet
{
public:
	VulkanDescriptorSet(VulkanDevice* device, VulkanDescriptorPool* pool, VkDescriptorSet set) : device(device), pool(pool), set(set) {}
	// Reads the handle through the pool wrapper, which must therefore still exist. Vulkan allows
	// sets to be freed singly just when the pool was created with the free-descriptor-set flag.
	~VulkanDescriptorSet() { vkFreeDescriptorSets(device->device, pool->pool, 1, &set); }
	VulkanDescriptorSet(const VulkanDescriptorSet&) = delete;
	VulkanDescriptorSet& operator=(const VulkanDescriptorSet&) = delete;

	VulkanDevice* device = nullptr;
	VulkanDescriptorPool* pool = nullptr;
	VkDescriptorSet set = VK_NULL_HANDLE;
};

// Command buffer and pool refer to each other, so the pool is named here first and the buffer's
// destructor gets its body after the pool class is complete.
class VulkanCommandPool;

class VulkanCommandBuffer
{
public:
	VulkanCommandBuffer(VulkanCommandPool* pool, VkCommandBuffer buffer) : buffer(buffer), pool(pool) {}
	~VulkanCommandBuffer();
	VulkanCommandBuffer(const VulkanCommandBuffer&) = delete;
	VulkanCommandBuffer& operator=(const VulkanCommandBuffer&) = delete;

	// Begins recording for one submission.
	void Begin();
	// Vulkan accepts a command buffer for submission once its recording has ended, so this comes
	// between Begin and the submit.
	void End();

	VkCommandBuffer buffer = VK_NULL_HANDLE;
	VulkanCommandPool* pool = nullptr;
};

// Vulkan wants a pool used by one thread at a time. That covers recording into its buffers and
// freeing them, so dropping a VulkanCommandBuffer on another thread needs the same care.
class VulkanCommandPool
{
public:
	VulkanCommandPool(VulkanDevice* device, VkCommandPool pool) : pool(pool), device(device) {}
	~VulkanCommandPool() { vkDestroyCommandPool(device->device, pool, nullptr); }
	VulkanCommandPool(const VulkanCommandPool&) = delete;
	VulkanCommandPool& operator=(const VulkanCommandPool&) = delete;

	// A new primary command buffer of this pool.
	std::unique_ptr<VulkanCommandBuffer> createBuffer();

	VkCommandPool pool = VK_NULL_HANDLE;
	VulkanDevice* device = nullptr;
};

// Reaches the device through the pool, so each command buffer must be dropped before its pool; the
// other way round, pool would be a dangling pointer here.
inline VulkanCommandBuffer::~VulkanCommandBuffer()
{
	vkFreeCommandBuffers(pool->device->device, pool->pool, 1, &buffer);
}

// A fence may not be destroyed while a submission that will signal it is still pending; wait for
// it first.
class VulkanFence
{
public:
	VulkanFence(VulkanDevice* device, VkFence fence) : device(device), fence(fence) {}
	~VulkanFence() { vkDestroyFence(device->device, fence, nullptr); }
	VulkanFence(const VulkanFence&) = delete;
	VulkanFence& operator=(const VulkanFence&) = delete;

	VulkanDevice* device = nullptr;
	VkFence fence = VK_NULL_HANDLE;
};

// Unlike a fence, a plain binary semaphore cannot be waited for on the CPU, so its owner needs
// another sign, such as a fence, that the batches using it are finished.
class VulkanSemaphore
{
public:
	VulkanSemaphore(VulkanDevice* device, VkSemaphore semaphore) : device(device), semaphore(semaphore) {}
	~VulkanSemaphore() { vkDestroySemaphore(device->device, semaphore, nullptr); }
	VulkanSemaphore(const VulkanSemaphore&) = delete;
	VulkanSemaphore& operator=(const VulkanSemaphore&) = delete;

	VulkanDevice* device = nullptr;
	VkSemaphore semaphore = VK_NULL_HANDLE;
};

// Render pass, pipeline layout and pipeline, made by the builders of
// vulkanpipelinebuilders.h.
class VulkanPipelineLayout
{
public:
	VulkanPipelineLayout(VulkanDevice* device, VkPipelineLayout layout) : device(device), layout(layout) {}
	~VulkanPipelineLayout() { vkDestroyPipelineLayout(device->device, layout, nullptr); }
	VulkanPipelineLayout(const VulkanPipelineLayout&) = delete;
	VulkanPipelineLayout& operator=(const VulkanPipelineLayout&) = delete;

	VulkanDevice* device = nullptr;
	VkPipelineLayout layout = VK_NULL_HANDLE;
};

// Framebuffers and graphics pipelines are created against a render pass but do not keep this
// wrapper alive.
class VulkanRenderPass
{
public:
	VulkanRenderPass(VulkanDevice* device, VkRenderPass renderPass) : device(device), renderPass(renderPass) {}
	~VulkanRenderPass() { vkDestroyRenderPass(device->device, renderPass, nullptr); }
	VulkanRenderPass(const VulkanRenderPass&) = delete;
	VulkanRenderPass& operator=(const VulkanRenderPass&) = delete;

	VulkanDevice* device = nullptr;
	VkRenderPass renderPass = VK_NULL_HANDLE;
};

// Graphics, compute and ray tracing pipelines share this handle type and the kind is not recorded,
// so the caller has to know the right bind point.
class VulkanPipeline
{
public:
	VulkanPipeline(VulkanDevice* device, VkPipeline pipeline) : device(device), pipeline(pipeline) {}
	~VulkanPipeline() { vkDestroyPipeline(device->device, pipeline, nullptr); }
	VulkanPipeline(const VulkanPipeline&) = delete;
	VulkanPipeline& operator=(const VulkanPipeline&) = delete;

	VulkanDevice* device = nullptr;
	VkPipeline pipeline = VK_NULL_HANDLE;
};
