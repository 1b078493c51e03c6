/*
 * Wraps the filling-in of Vulkan create, write, submit and barrier structures in small classes.
 * The creating builders are meant for one chained expression: construct, call setters, then Create
 * with the device. WriteDescriptors, QueueSubmit and PipelineBarrier instead gather entries over
 * several Add calls and pass them on in Execute. Vulkan structures refer to arrays by pointer,
 * which is why the vectors are members beside the structures they feed, and why a builder has to
 * live until its Create or Execute returns.
 */
#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <memory>
#include <vector>

// Builders of resources, descriptors, command pools and synchronisation
// objects: each holds its create info with the defaults set, chaining
// setters, and a debug name; Create makes the object, raises on failure and
// hands the caller the only owner of its wrapper.

class BufferBuilder
{
public:
	BufferBuilder();

	// At least 16 bytes.
	BufferBuilder& Size(size_t size);
	BufferBuilder& Usage(VkBufferUsageFlags bufferUsage, VulkanMemoryUsage memoryUsage = VulkanMemoryUsage::GpuOnly, uint32_t allocFlags = 0);
	BufferBuilder& MemoryType(VkMemoryPropertyFlags requiredFlags, VkMemoryPropertyFlags preferredFlags, uint32_t memoryTypeBits = 0);
	// Stores the pointer and not the text, so the string has to stay alive until Create; a literal
	// does. Null leaves the object unnamed.
	BufferBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanBuffer> Create(VulkanDevice* device);

	VkBufferCreateInfo bufferInfo = {};
	VulkanAllocationCreateInfo allocInfo = {};
	const char* debugName = nullptr;
};

class ImageBuilder
{
public:
	ImageBuilder();

	ImageBuilder& Format(VkFormat format);
	// Vulkan caps the mip levels at floor(log2(larger side)) + 1: a 256 x 64 image can have at
	// most 9, for widths 256 down to 1.
	ImageBuilder& Size(int width, int height, int miplevels = 1, int arrayLayers = 1);
	// Vulkan allows a multisampled image one mip level only, so more than one sample goes with
	// miplevels = 1.
	ImageBuilder& Samples(VkSampleCountFlagBits samples);
	ImageBuilder& Usage(VkImageUsageFlags imageUsage, VulkanMemoryUsage memoryUsage = VulkanMemoryUsage::GpuOnly, uint32_t allocFlags = 0);
	ImageBuilder& DebugName(const char* name) { debugName = name; return *this; }

	// With allocatedBytes, the allocation's size is read back into it.
	std::unique_ptr<VulkanImage> Create(VulkanDevice* device, VkDeviceSize* allocatedBytes = nullptr);

	VkImageCreateInfo imageInfo = {};
	VulkanAllocationCreateInfo allocInfo = {};
	const char* debugName = nullptr;
};

class ImageViewBuilder
{
public:
	ImageViewBuilder();

	// The type has to fit the layer count given to Image: a plain 2D view covers exactly one
	// layer, several need an array or cube type.
	ImageViewBuilder& Type(VkImageViewType type);
	// A level count of 0 takes the image's mip levels, a layer count of 0
	// its layers.
	ImageViewBuilder& Image(VulkanImage* image, VkFormat format, VkImageAspectFlags aspectMask = VK_IMAGE_ASPECT_COLOR_BIT, int mipLevel = 0, int arrayLayer = 0, int levelCount = 0, int layerCount = 0);
	ImageViewBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanImageView> Create(VulkanDevice* device);

	VkImageViewCreateInfo viewInfo = {};
	const char* debugName = nullptr;
};

class SamplerBuilder
{
public:
	SamplerBuilder();

	SamplerBuilder& AddressMode(VkSamplerAddressMode addressMode);
	SamplerBuilder& MinFilter(VkFilter minFilter);
	SamplerBuilder& MagFilter(VkFilter magFilter);
	SamplerBuilder& MipmapMode(VkSamplerMipmapMode mode);
	// When anisotropy is enabled, Vulkan requires a value from 1.0 up to the device's
	// maxSamplerAnisotropy.
	SamplerBuilder& Anisotropy(float maxAnisotropy);
	SamplerBuilder& MipLodBias(float bias);
	SamplerBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanSampler> Create(VulkanDevice* device);

	VkSamplerCreateInfo samplerInfo = {};
	const char* debugName = nullptr;
};

class DescriptorSetLayoutBuilder
{
public:
	DescriptorSetLayoutBuilder();

	// A binding with the update-after-bind flag needs the matching pool flag here, and a
	// descriptor pool created for update after bind.
	DescriptorSetLayoutBuilder& Flags(VkDescriptorSetLayoutCreateFlags flags);
	// Binding flags other than 0 link the binding-flags structure, which
	// then lists the flags of every binding.
	DescriptorSetLayoutBuilder& AddBinding(int binding, VkDescriptorType type, int arrayCount, VkShaderStageFlags stageFlags, VkDescriptorBindingFlags flags = 0);
	DescriptorSetLayoutBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanDescriptorSetLayout> Create(VulkanDevice* device);

	VkDescriptorSetLayoutCreateInfo layoutInfo = {};
	// Linked by address, so a builder with binding flags should not be copied: the copy would
	// still point into the original.
	VkDescriptorSetLayoutBindingFlagsCreateInfo bindingFlagsInfo = {};
	std::vector<VkDescriptorSetLayoutBinding> bindings;
	// Vulkan matches this to bindings by position, so a binding without flags still needs its 0
	// entry once another binding has some.
	std::vector<VkDescriptorBindingFlags> bindingFlags;
	const char* debugName = nullptr;
};

class DescriptorPoolBuilder
{
public:
	DescriptorPoolBuilder();

	// FREE_DESCRIPTOR_SET is always added.
	DescriptorPoolBuilder& Flags(VkDescriptorPoolCreateFlags flags);
	DescriptorPoolBuilder& MaxSets(int value);
	// Counts descriptors over all sets of the pool, not per set: nine sets of two samplers each
	// need a count of 18.
	DescriptorPoolBuilder& AddPoolSize(VkDescriptorType type, int count);
	DescriptorPoolBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanDescriptorPool> Create(VulkanDevice* device);

	std::vector<VkDescriptorPoolSize> poolSizes;
	VkDescriptorPoolCreateInfo poolInfo = {};
	const char* debugName = nullptr;
};

class FramebufferBuilder
{
public:
	FramebufferBuilder();

	FramebufferBuilder& RenderPass(VulkanRenderPass* renderPass);
	// Vulkan matches views to the render pass's attachments by index, so they have to be added in
	// the render pass's order.
	FramebufferBuilder& AddAttachment(VulkanImageView* view);
	// No attachment may be smaller than this size or have fewer layers.
	FramebufferBuilder& Size(int width, int height, int layers = 1);
	FramebufferBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanFramebuffer> Create(VulkanDevice* device);

	VkFramebufferCreateInfo framebufferInfo = {};
	std::vector<VkImageView> attachments;
	const char* debugName = nullptr;
};

class CommandPoolBuilder
{
public:
	// -1 takes the device's graphics family.
	CommandPoolBuilder& QueueFamily(int family);
	CommandPoolBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanCommandPool> Create(VulkanDevice* device);

	const char* debugName = nullptr;
	int queueFamily = -1;
};

// The fence has to start unsignalled: Vulkan accepts no other at submission, and a wait on a
// signalled one would return before the work had run.
class FenceBuilder
{
public:
	FenceBuilder& DebugName(const char* name) { debugName = name; return *this; }
	// Unsignalled.
	std::unique_ptr<VulkanFence> Create(VulkanDevice* device);

	const char* debugName = nullptr;
};

class SemaphoreBuilder
{
public:
	SemaphoreBuilder& DebugName(const char* name) { debugName = name; return *this; }
	std::unique_ptr<VulkanSemaphore> Create(VulkanDevice* device);

	const char* debugName = nullptr;
};

// Queues descriptor writes until Execute. It can be moved but not copied, because imageInfos holds
// unique_ptrs; assigning a fresh object empties the queue.
class WriteDescriptors
{
public:
	// The layout is the one the image will be in when a shader samples it; naming it here does not
	// transition the image.
	WriteDescriptors& AddCombinedImageSampler(VulkanDescriptorSet* descriptorSet, int binding, VulkanImageView* view, VulkanSampler* sampler, VkImageLayout imageLayout);
	// The array index picks the element within the binding, as the bindless texture array needs.
	WriteDescriptors& AddCombinedImageSampler(VulkanDescriptorSet* descriptorSet, int binding, int arrayIndex, VulkanImageView* view, VulkanSampler* sampler, VkImageLayout imageLayout);
	void Execute(VulkanDevice* device);

	std::vector<VkWriteDescriptorSet> writes;
	// Held one by one on the heap because writes refers to them by address: growing this vector
	// moves the unique_ptrs, while the structures stay where they are.
	std::vector<std::unique_ptr<VkDescriptorImageInfo>> imageInfos;
};

class QueueSubmit
{
public:
	QueueSubmit();

	QueueSubmit& AddWait(VkPipelineStageFlags waitStageMask, VulkanSemaphore* semaphore);
	QueueSubmit& AddSignal(VulkanSemaphore* semaphore);
	// Recording must have ended on the buffer before Execute submits it.
	QueueSubmit& AddCommandBuffer(VulkanCommandBuffer* buffer);
	// Submits to the device's graphics queue.
	void Execute(VulkanDevice* device, VulkanFence* fence = nullptr);

	VkSubmitInfo submitInfo = {};
	std::vector<VkSemaphore> waitSemaphores;
	// Vulkan pairs each stage mask with the semaphore at the same position in waitSemaphores, so
	// the two have to grow together.
	std::vector<VkPipelineStageFlags> waitStages;
	std::vector<VkSemaphore> signalSemaphores;
	std::vector<VkCommandBuffer> commandBuffers;
};

// Gathers buffer and image barriers so that one command can carry them together, under the stage
// masks given to Execute.
class PipelineBarrier
{
public:
	PipelineBarrier& AddBuffer(VulkanBuffer* buffer, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask);
	// The old layout must be the image's current one, or UNDEFINED, which lets the driver discard
	// the contents. The defaults cover just the first mip level and layer, so a whole chain needs
	// its levelCount.
	PipelineBarrier& AddImage(VulkanImage* image, VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask, VkImageAspectFlags aspectMask, int baseMipLevel = 0, int levelCount = 1, int baseArrayLayer = 0, int layerCount = 1);
	// For an image known only by its handle, without a VulkanImage wrapper.
	PipelineBarrier& AddImage(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask, VkImageAspectFlags aspectMask, int baseMipLevel = 0, int levelCount = 1, int baseArrayLayer = 0, int layerCount = 1);
	// The stage masks are shared by the gathered barriers, so they have to include stages that
	// support the access masks of every one.
	void Execute(VulkanCommandBuffer* commandBuffer, VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags = 0);

	std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
	std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
};
