/*
 * Wraps the creation of Vulkan objects and the batching of descriptor writes, submits and barriers
 * in chained calls. A builder's setters fill a Vulkan create info, and Create passes it to the
 * driver or the allocator and hands the result, handle and debug name to WrapCreated, which yields
 * the owning object. The batch classes collect entries instead and issue them together in Execute.
 * Several classes point their Vulkan struct at their own vectors and refresh that pointer after
 * every addition, so such an object has to stay alive and in place until its Create or Execute
 * call.
 */
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancreated.h"
#include "render/vulkan/vulkanerror.h"

#include <algorithm>

// Both arguments are ignored: the allocator maps the allocation, and a caller that wants an offset
// adds it to the pointer. Failure is reported as null and not through CheckVulkanError, so callers
// have to test the result.
void* VulkanBuffer::Map(size_t, size_t)
{
	void* data = nullptr;
	if (device->allocator->MapMemory(allocation, &data) != VK_SUCCESS)
		return nullptr;
	return data;
}

// Pairs with a Map that returned a pointer; after a failed Map there is nothing to undo.
void VulkanBuffer::Unmap()
{
	device->allocator->UnmapMemory(allocation);
}

// The wrapper keeps this pool, through which Begin and End reach the device, so the pool has to
// outlive its command buffers.
std::unique_ptr<VulkanCommandBuffer> VulkanCommandPool::createBuffer()
{
	VkCommandBufferAllocateInfo info = {};
	info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
	info.commandPool = pool;
	info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
	info.commandBufferCount = 1;
	VkCommandBuffer buffer = VK_NULL_HANDLE;
	VkResult result = vkAllocateCommandBuffers(device->device, &info, &buffer);
	CheckVulkanError(device, result, "Could not create command buffer");
	return std::make_unique<VulkanCommandBuffer>(this, buffer);
}

void VulkanCommandBuffer::Begin()
{
	VkCommandBufferBeginInfo beginInfo = {};
	beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
	// One-time submit means that the recording is good for a single submission and has to be
	// recorded anew before the next one.
	beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
	beginInfo.pInheritanceInfo = nullptr;
	VkResult result = vkBeginCommandBuffer(buffer, &beginInfo);
	CheckVulkanError(pool->device, result, "Could not begin recording command buffer");
}

void VulkanCommandBuffer::End()
{
	// The vkCmd calls return no result, so a failure during recording, such as running out of
	// memory, first shows up here.
	VkResult result = vkEndCommandBuffer(buffer);
	CheckVulkanError(pool->device, result, "Could not end command buffer recording");
}

/////////////////////////////////////////////////////////////////////////////

BufferBuilder::BufferBuilder()
{
	bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
	// Exclusive sharing means one queue family owns the buffer at a time, which matches the
	// barriers below: they never transfer ownership.
	bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
}

BufferBuilder& BufferBuilder::Size(size_t size)
{
	// Vulkan does not allow buffers of size 0, so small requests are raised: 0 and 10 both become
	// 16, while 100 stays 100.
	bufferInfo.size = std::max(size, size_t(16));
	return *this;
}

// Replaces the buffer usage, the memory usage and the allocation flags together; a second call
// drops the earlier values and does not add to them.
BufferBuilder& BufferBuilder::Usage(VkBufferUsageFlags bufferUsage, VulkanMemoryUsage memoryUsage, uint32_t allocFlags)
{
	bufferInfo.usage = bufferUsage;
	allocInfo.Usage = memoryUsage;
	allocInfo.Flags = allocFlags;
	return *this;
}

// These property flags are stored apart from the memory usage set by Usage, so the two setters can
// be called in either order.
BufferBuilder& BufferBuilder::MemoryType(VkMemoryPropertyFlags requiredFlags, VkMemoryPropertyFlags preferredFlags, uint32_t memoryTypeBits)
{
	allocInfo.RequiredFlags = requiredFlags;
	allocInfo.PreferredFlags = preferredFlags;
	allocInfo.MemoryTypeBits = memoryTypeBits;
	return *this;
}

std::unique_ptr<VulkanBuffer> BufferBuilder::Create(VulkanDevice* device)
{
	VkBuffer buffer = VK_NULL_HANDLE;
	VulkanAllocation* allocation = nullptr;
	VkResult result = device->allocator->CreateBuffer(bufferInfo, allocInfo, &buffer, &allocation);
	// The wrapper is given the size after the minimum of Size was applied, so a buffer asked for
	// with 0 bytes reports 16. PipelineBarrier::AddBuffer later covers exactly that size.
	return WrapCreated<VulkanBuffer>(device, result, "Could not allocate memory for vulkan buffer", buffer, VK_OBJECT_TYPE_BUFFER, debugName, allocation, static_cast<size_t>(bufferInfo.size));
}

/////////////////////////////////////////////////////////////////////////////

ImageBuilder::ImageBuilder()
{
	imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
	imageInfo.imageType = VK_IMAGE_TYPE_2D;
	imageInfo.format = VK_FORMAT_UNDEFINED;
	imageInfo.extent.depth = 1;
	// Vulkan needs at least one mip level and a defined format here, so Size and Format both have
	// to be called before Create.
	imageInfo.mipLevels = 0;
	imageInfo.arrayLayers = 1;
	imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
	imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
	imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
	// The image starts without a usable layout: a barrier has to transition it before its first
	// use, as VulkanSceneBuffers does for its attachments.
	imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
}

ImageBuilder& ImageBuilder::Format(VkFormat format)
{
	imageInfo.format = format;
	return *this;
}

// The values are stored as unsigned numbers, so negative sizes or counts must not be passed.
ImageBuilder& ImageBuilder::Size(int width, int height, int mipLevels, int arrayLayers)
{
	imageInfo.extent.width = width;
	imageInfo.extent.height = height;
	imageInfo.mipLevels = mipLevels;
	imageInfo.arrayLayers = arrayLayers;
	return *this;
}

// Vulkan allows more than one sample only for images with a single mip level, so the level count
// given to Size has to match.
ImageBuilder& ImageBuilder::Samples(VkSampleCountFlagBits samples)
{
	imageInfo.samples = samples;
	return *this;
}

// As in BufferBuilder, a second call replaces all three settings.
ImageBuilder& ImageBuilder::Usage(VkImageUsageFlags usage, VulkanMemoryUsage memoryUsage, uint32_t allocFlags)
{
	imageInfo.usage = usage;
	allocInfo.Usage = memoryUsage;
	allocInfo.Flags = allocFlags;
	return *this;
}

std::unique_ptr<VulkanImage> ImageBuilder::Create(VulkanDevice* device, VkDeviceSize* allocatedBytes)
{
	VkImage image = VK_NULL_HANDLE;
	VulkanAllocation* allocation = nullptr;
	VkResult result = device->allocator->CreateImage(imageInfo, allocInfo, &image, &allocation);
	// The wrapper also receives the mip and layer counts, which ImageViewBuilder::Image uses when
	// its caller gives none.
	auto obj = WrapCreated<VulkanImage>(device, result, "Could not create vulkan image", image, VK_OBJECT_TYPE_IMAGE, debugName, allocation, imageInfo.extent.width, imageInfo.extent.height, imageInfo.mipLevels, imageInfo.arrayLayers);
	// Read only after WrapCreated has handled the result, because allocation starts out null. The
	// value is the size of the allocation, not one computed from the extent.
	if (allocatedBytes)
		*allocatedBytes = allocation->Size;
	return obj;
}

/////////////////////////////////////////////////////////////////////////////

ImageViewBuilder::ImageViewBuilder()
{
	viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
	viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
	viewInfo.format = VK_FORMAT_UNDEFINED;
	viewInfo.components = { VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY };
	viewInfo.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	viewInfo.subresourceRange.baseMipLevel = 0;
	// A view of 0 levels is not valid; Image has to be called to supply the real count along with
	// the image and format.
	viewInfo.subresourceRange.levelCount = 0;
	viewInfo.subresourceRange.baseArrayLayer = 0;
	viewInfo.subresourceRange.layerCount = 1;
}

// The default 2D type covers exactly one layer. A view of several layers needs an array or cube
// type set here.
ImageViewBuilder& ImageViewBuilder::Type(VkImageViewType type)
{
	viewInfo.viewType = type;
	return *this;
}

ImageViewBuilder& ImageViewBuilder::Image(VulkanImage* image, VkFormat format, VkImageAspectFlags aspectMask, int mipLevel, int arrayLayer, int levelCount, int layerCount)
{
	// A count of 0 takes the image's full count without subtracting the base, so a view that
	// starts above level or layer 0 has to pass its own count. For an image of 5 levels viewed
	// from level 2, that is 3.
	if (levelCount == 0)
		levelCount = image->mipLevels;
	if (layerCount == 0)
		layerCount = image->layerCount;
	viewInfo.image = image->image;
	viewInfo.format = format;
	viewInfo.subresourceRange.aspectMask = aspectMask;
	viewInfo.subresourceRange.baseMipLevel = mipLevel;
	viewInfo.subresourceRange.baseArrayLayer = arrayLayer;
	viewInfo.subresourceRange.levelCount = levelCount;
	viewInfo.subresourceRange.layerCount = layerCount;
	return *this;
}

// The view refers to the image and does not own it, so the image has to exist for as long as the
// view is used.
std::unique_ptr<VulkanImageView> ImageViewBuilder::Create(VulkanDevice* device)
{
	VkImageView view = VK_NULL_HANDLE;
	VkResult result = vkCreateImageView(device->device, &viewInfo, nullptr, &view);
	return WrapCreated<VulkanImageView>(device, result, "Could not create texture image view", view, VK_OBJECT_TYPE_IMAGE_VIEW, debugName);
}

/////////////////////////////////////////////////////////////////////////////

SamplerBuilder::SamplerBuilder()
{
	samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
	samplerInfo.magFilter = VK_FILTER_LINEAR;
	samplerInfo.minFilter = VK_FILTER_LINEAR;
	samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.anisotropyEnable = VK_FALSE;
	// Without effect until Anisotropy turns the feature on; compareOp below is likewise ignored
	// while compareEnable is false.
	samplerInfo.maxAnisotropy = 1.0f;
	// Matters only when AddressMode selects clamping to the border.
	samplerInfo.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
	samplerInfo.unnormalizedCoordinates = VK_FALSE;
	samplerInfo.compareEnable = VK_FALSE;
	samplerInfo.compareOp = VK_COMPARE_OP_ALWAYS;
	samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
	samplerInfo.mipLodBias = 0.0f;
	samplerInfo.minLod = 0.0f;
	// Higher than the last level of any possible mip chain, so the sampler itself cuts off no
	// levels and the view's level count sets the limit.
	samplerInfo.maxLod = 100.0f;
}

SamplerBuilder& SamplerBuilder::AddressMode(VkSamplerAddressMode addressMode)
{
	samplerInfo.addressModeU = addressMode;
	samplerInfo.addressModeV = addressMode;
	samplerInfo.addressModeW = addressMode;
	return *this;
}

SamplerBuilder& SamplerBuilder::MinFilter(VkFilter minFilter)
{
	samplerInfo.minFilter = minFilter;
	return *this;
}

SamplerBuilder& SamplerBuilder::MagFilter(VkFilter magFilter)
{
	samplerInfo.magFilter = magFilter;
	return *this;
}

SamplerBuilder& SamplerBuilder::MipmapMode(VkSamplerMipmapMode mode)
{
	samplerInfo.mipmapMode = mode;
	return *this;
}

// Also switches anisotropic filtering on. The value is not clamped here: the device feature has to
// be enabled, and the value has to lie between 1 and the device's limit.
SamplerBuilder& SamplerBuilder::Anisotropy(float maxAnisotropy)
{
	samplerInfo.anisotropyEnable = VK_TRUE;
	samplerInfo.maxAnisotropy = maxAnisotropy;
	return *this;
}

// Added to the computed level of detail: a negative bias picks larger, sharper mip levels, a
// positive one smaller levels.
SamplerBuilder& SamplerBuilder::MipLodBias(float bias)
{
	samplerInfo.mipLodBias = bias;
	return *this;
}

std::unique_ptr<VulkanSampler> SamplerBuilder::Create(VulkanDevice* device)
{
	VkSampler sampler = VK_NULL_HANDLE;
	VkResult result = vkCreateSampler(device->device, &samplerInfo, nullptr, &sampler);
	return WrapCreated<VulkanSampler>(device, result, "Could not create texture sampler", sampler, VK_OBJECT_TYPE_SAMPLER, debugName);
}

/////////////////////////////////////////////////////////////////////////////

DescriptorSetLayoutBuilder::DescriptorSetLayoutBuilder()
{
	layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
	// Prepared here but not chained to layoutInfo; AddBinding does that once a binding needs
	// flags.
	bindingFlagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
}

DescriptorSetLayoutBuilder& DescriptorSetLayoutBuilder::Flags(VkDescriptorSetLayoutCreateFlags flags)
{
	layoutInfo.flags = flags;
	return *this;
}

// Keeps bindings and bindingFlags parallel, with one flags entry for each binding even when it is
// 0, because Vulkan matches them by position.
DescriptorSetLayoutBuilder& DescriptorSetLayoutBuilder::AddBinding(int index, VkDescriptorType type, int arrayCount, VkShaderStageFlags stageFlags, VkDescriptorBindingFlags flags)
{
	VkDescriptorSetLayoutBinding binding = {};
	binding.binding = index;
	binding.descriptorType = type;
	binding.descriptorCount = arrayCount;
	binding.stageFlags = stageFlags;
	binding.pImmutableSamplers = nullptr;
	bindings.push_back(binding);
	bindingFlags.push_back(flags);

	// push_back may move the vectors' storage, so the pointers are taken again after each
	// addition; old ones could dangle.
	layoutInfo.bindingCount = static_cast<uint32_t>(bindings.size());
	layoutInfo.pBindings = bindings.data();
	bindingFlagsInfo.bindingCount = static_cast<uint32_t>(bindings.size());
	bindingFlagsInfo.pBindingFlags = bindingFlags.data();

	// One binding with flags is enough to chain the struct, and it then stays chained. If only the
	// third of three bindings has flags, the struct still carries three entries, the first two
	// being 0. A layout without flags never carries it.
	if (flags != 0)
		layoutInfo.pNext = &bindingFlagsInfo;
	return *this;
}

std::unique_ptr<VulkanDescriptorSetLayout> DescriptorSetLayoutBuilder::Create(VulkanDevice* device)
{
	VkDescriptorSetLayout layout = VK_NULL_HANDLE;
	VkResult result = vkCreateDescriptorSetLayout(device->device, &layoutInfo, nullptr, &layout);
	return WrapCreated<VulkanDescriptorSetLayout>(device, result, "Could not create descriptor set layout", layout, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, debugName);
}

/////////////////////////////////////////////////////////////////////////////

DescriptorPoolBuilder::DescriptorPoolBuilder()
{
	poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
	poolInfo.maxSets = 1;
	// Lets single descriptor sets be returned to the pool; without this bit Vulkan only allows
	// resetting the whole pool.
	poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
}

DescriptorPoolBuilder& DescriptorPoolBuilder::Flags(VkDescriptorPoolCreateFlags flags)
{
	// The free bit is added again because this assignment replaces the constructor's flags;
	// callers cannot lose it by passing others.
	poolInfo.flags = flags | VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
	return *this;
}

DescriptorPoolBuilder& DescriptorPoolBuilder::MaxSets(int value)
{
	poolInfo.maxSets = value;
	return *this;
}

// The count is the total for the pool, not for one set: 10 sets with 2 samplers each need 20.
// MaxSets limits the number of sets separately.
DescriptorPoolBuilder& DescriptorPoolBuilder::AddPoolSize(VkDescriptorType type, int count)
{
	VkDescriptorPoolSize size;
	size.type = type;
	size.descriptorCount = count;
	poolSizes.push_back(size);
	// Refreshed after each addition, since the vector may have moved.
	poolInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
	poolInfo.pPoolSizes = poolSizes.data();
	return *this;
}

std::unique_ptr<VulkanDescriptorPool> DescriptorPoolBuilder::Create(VulkanDevice* device)
{
	VkDescriptorPool pool = VK_NULL_HANDLE;
	VkResult result = vkCreateDescriptorPool(device->device, &poolInfo, nullptr, &pool);
	return WrapCreated<VulkanDescriptorPool>(device, result, "Could not create descriptor pool", pool, VK_OBJECT_TYPE_DESCRIPTOR_POOL, debugName);
}

/////////////////////////////////////////////////////////////////////////////

FramebufferBuilder::FramebufferBuilder()
{
	framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
}

FramebufferBuilder& FramebufferBuilder::RenderPass(VulkanRenderPass* renderPass)
{
	framebufferInfo.renderPass = renderPass->renderPass;
	return *this;
}

// The order of calls matters: the first view becomes attachment 0 of the render pass, the next one
// attachment 1, and so on.
FramebufferBuilder& FramebufferBuilder::AddAttachment(VulkanImageView* view)
{
	attachments.push_back(view->view);
	framebufferInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
	framebufferInfo.pAttachments = attachments.data();
	return *this;
}

// The size must not exceed that of any attached view, and it is not checked against them here.
FramebufferBuilder& FramebufferBuilder::Size(int width, int height, int layers)
{
	framebufferInfo.width = width;
	framebufferInfo.height = height;
	framebufferInfo.layers = layers;
	return *this;
}

std::unique_ptr<VulkanFramebuffer> FramebufferBuilder::Create(VulkanDevice* device)
{
	VkFramebuffer framebuffer = VK_NULL_HANDLE;
	VkResult result = vkCreateFramebuffer(device->device, &framebufferInfo, nullptr, &framebuffer);
	return WrapCreated<VulkanFramebuffer>(device, result, "Could not create framebuffer", framebuffer, VK_OBJECT_TYPE_FRAMEBUFFER, debugName);
}

/////////////////////////////////////////////////////////////////////////////

CommandPoolBuilder& CommandPoolBuilder::QueueFamily(int family)
{
	queueFamily = family;
	return *this;
}

std::unique_ptr<VulkanCommandPool> CommandPoolBuilder::Create(VulkanDevice* device)
{
	VkCommandPoolCreateInfo poolInfo = {};
	poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
	// -1 stands for "not set" and falls back to the device's graphics family. QueueSubmit submits
	// to GraphicsQueue, so command buffers meant for it have to come from a pool of that queue's
	// family.
	poolInfo.queueFamilyIndex = queueFamily != -1 ? queueFamily : device->GraphicsFamily;
	// Without the reset flag a command buffer cannot be reset on its own: recording it again needs
	// a reset of the whole pool, or a new buffer.
	poolInfo.flags = 0;
	VkCommandPool pool = VK_NULL_HANDLE;
	VkResult result = vkCreateCommandPool(device->device, &poolInfo, nullptr, &pool);
	return WrapCreated<VulkanCommandPool>(device, result, "Could not create command pool", pool, VK_OBJECT_TYPE_COMMAND_POOL, debugName);
}

/////////////////////////////////////////////////////////////////////////////

std::unique_ptr<VulkanFence> FenceBuilder::Create(VulkanDevice* device)
{
	// Zeroed flags create the fence unsignalled, so a wait on it cannot succeed until a submit
	// that was given this fence has finished.
	VkFenceCreateInfo fenceInfo = {};
	fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
	VkFence fence = VK_NULL_HANDLE;
	VkResult result = vkCreateFence(device->device, &fenceInfo, nullptr, &fence);
	return WrapCreated<VulkanFence>(device, result, "Could not create fence!", fence, VK_OBJECT_TYPE_FENCE, debugName);
}

std::unique_ptr<VulkanSemaphore> SemaphoreBuilder::Create(VulkanDevice* device)
{
	// With no extra struct chained, this is a plain binary semaphore: each signal from AddSignal
	// is consumed by one wait from AddWait.
	VkSemaphoreCreateInfo semaphoreInfo = {};
	semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
	VkSemaphore semaphore = VK_NULL_HANDLE;
	VkResult result = vkCreateSemaphore(device->device, &semaphoreInfo, nullptr, &semaphore);
	return WrapCreated<VulkanSemaphore>(device, result, "Could not create semaphore", semaphore, VK_OBJECT_TYPE_SEMAPHORE, debugName);
}

/////////////////////////////////////////////////////////////////////////////

WriteDescriptors& WriteDescriptors::AddCombinedImageSampler(VulkanDescriptorSet* descriptorSet, int binding, VulkanImageView* view, VulkanSampler* sampler, VkImageLayout imageLayout)
{
	return AddCombinedImageSampler(descriptorSet, binding, 0, view, sampler, imageLayout);
}

WriteDescriptors& WriteDescriptors::AddCombinedImageSampler(VulkanDescriptorSet* descriptorSet, int binding, int arrayIndex, VulkanImageView* view, VulkanSampler* sampler, VkImageLayout imageLayout)
{
	// The write entry keeps a pointer to this struct, so it lives on the heap: when imageInfos
	// grows, only the owning pointers move and the address stays valid until Execute.
	auto imageInfo = std::make_unique<VkDescriptorImageInfo>();
	imageInfo->sampler = sampler->sampler;
	imageInfo->imageView = view->view;
	// This has to be the layout the image is in when the shader samples it; writing the descriptor
	// does not transition the image.
	imageInfo->imageLayout = imageLayout;

	VkWriteDescriptorSet write = {};
	write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
	write.dstSet = descriptorSet->set;
	write.dstBinding = binding;
	write.dstArrayElement = arrayIndex;
	write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
	write.descriptorCount = 1;
	write.pImageInfo = imageInfo.get();
	writes.push_back(write);
	// Ownership moves only after the raw pointer was taken above; the other way round, imageInfo
	// would already be null.
	imageInfos.push_back(std::move(imageInfo));
	return *this;
}

void WriteDescriptors::Execute(VulkanDevice* device)
{
	// The list is not cleared, so another call would repeat the same writes.
	if (!writes.empty())
		vkUpdateDescriptorSets(device->device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

/////////////////////////////////////////////////////////////////////////////

QueueSubmit::QueueSubmit()
{
	submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
}

// The stage and the semaphore share one index and one count, so both vectors have to grow
// together. The mask names the stages that wait; earlier stages may already run.
QueueSubmit& QueueSubmit::AddWait(VkPipelineStageFlags waitStageMask, VulkanSemaphore* semaphore)
{
	waitStages.push_back(waitStageMask);
	waitSemaphores.push_back(semaphore->semaphore);
	submitInfo.waitSemaphoreCount = static_cast<uint32_t>(waitSemaphores.size());
	submitInfo.pWaitSemaphores = waitSemaphores.data();
	submitInfo.pWaitDstStageMask = waitStages.data();
	return *this;
}

QueueSubmit& QueueSubmit::AddSignal(VulkanSemaphore* semaphore)
{
	signalSemaphores.push_back(semaphore->semaphore);
	submitInfo.signalSemaphoreCount = static_cast<uint32_t>(signalSemaphores.size());
	submitInfo.pSignalSemaphores = signalSemaphores.data();
	return *this;
}

// Command buffers begin execution in the order in which they were added.
QueueSubmit& QueueSubmit::AddCommandBuffer(VulkanCommandBuffer* buffer)
{
	commandBuffers.push_back(buffer->buffer);
	submitInfo.commandBufferCount = static_cast<uint32_t>(commandBuffers.size());
	submitInfo.pCommandBuffers = commandBuffers.data();
	return *this;
}

void QueueSubmit::Execute(VulkanDevice* device, VulkanFence* fence)
{
	// Without a fence the caller gets no signal of completion from this submit. The driver reads
	// the arrays during the call, so this object may be destroyed afterwards, but the command
	// buffers and semaphores have to live until the GPU is done.
	VkResult result = vkQueueSubmit(device->GraphicsQueue, 1, &submitInfo, fence ? fence->fence : VK_NULL_HANDLE);
	CheckVulkanError(device, result, "Could not submit command buffer");
}

/////////////////////////////////////////////////////////////////////////////

PipelineBarrier& PipelineBarrier::AddBuffer(VulkanBuffer* buffer, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask)
{
	VkBufferMemoryBarrier barrier = {};
	barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	// Ignored on both sides means that no queue family ownership is transferred.
	barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.buffer = buffer->buffer;
	barrier.offset = 0;
	barrier.size = buffer->size;
	bufferMemoryBarriers.push_back(barrier);
	return *this;
}

// Unwraps the handle for the overload below, which also serves callers that hold only a raw
// VkImage.
PipelineBarrier& PipelineBarrier::AddImage(VulkanImage* image, VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask, VkImageAspectFlags aspectMask, int baseMipLevel, int levelCount, int baseArrayLayer, int layerCount)
{
	return AddImage(image->image, oldLayout, newLayout, srcAccessMask, dstAccessMask, aspectMask, baseMipLevel, levelCount, baseArrayLayer, layerCount);
}

PipelineBarrier& PipelineBarrier::AddImage(VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask, VkImageAspectFlags aspectMask, int baseMipLevel, int levelCount, int baseArrayLayer, int layerCount)
{
	VkImageMemoryBarrier barrier = {};
	barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
	barrier.oldLayout = oldLayout;
	barrier.newLayout = newLayout;
	barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
	barrier.image = image;
	// Unlike in ImageViewBuilder::Image, the counts go in as given; 0 is not replaced by the
	// image's own count.
	barrier.subresourceRange.aspectMask = aspectMask;
	barrier.subresourceRange.baseMipLevel = baseMipLevel;
	barrier.subresourceRange.levelCount = levelCount;
	barrier.subresourceRange.baseArrayLayer = baseArrayLayer;
	barrier.subresourceRange.layerCount = layerCount;
	barrier.srcAccessMask = srcAccessMask;
	barrier.dstAccessMask = dstAccessMask;
	imageMemoryBarriers.push_back(barrier);
	return *this;
}

// One pair of stage masks applies to every collected barrier, so transitions that need different
// stages belong in separate objects. The lists are kept, and a second call would record the same
// transitions again. The effect comes when the command buffer runs, not when this returns.
void PipelineBarrier::Execute(VulkanCommandBuffer* commandBuffer, VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, VkDependencyFlags dependencyFlags)
{
	vkCmdPipelineBarrier(commandBuffer->buffer, srcStageMask, dstStageMask, dependencyFlags, 0, nullptr,
		static_cast<uint32_t>(bufferMemoryBarriers.size()), bufferMemoryBarriers.data(),
		static_cast<uint32_t>(imageMemoryBarriers.size()), imageMemoryBarriers.data());
}
