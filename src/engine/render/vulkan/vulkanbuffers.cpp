/*
 * Builds the GPU memory the renderer draws with: three buffers that stay mapped, and the render
 * targets that depend on the viewport. The buffer manager maps its buffers on construction,
 * publishes the raw pointers and unmaps them before release. The scene buffers settle the sample
 * count first, since the multisampled images need it, then create images, views and the bloom
 * chain. Their last step records layout transitions into the current draw commands, so the layouts
 * hold only once those commands have run.
 */
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancommands.h"

#include <algorithm>

VulkanBufferManager::VulkanBufferManager(VulkanCommandHost* renderer) : renderer(renderer)
{
	// One local takes each pointer in turn, so it has to be stored in its member before the next
	// call overwrites it.
	void* mapped = nullptr;
	SceneVertexBuffer = CreateMappedBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, SceneVertexBufferSize, "SceneVertexBuffer", &mapped);
	SceneVertices = mapped;
	SceneIndexBuffer = CreateMappedBuffer(VK_BUFFER_USAGE_INDEX_BUFFER_BIT, SceneIndexBufferSize, "SceneIndexBuffer", &mapped);
	SceneIndexes = static_cast<uint32_t*>(mapped);
	UploadBuffer = CreateMappedBuffer(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, UploadBufferSize, "UploadBuffer", &mapped);
	UploadData = static_cast<uint8_t*>(mapped);
}

VulkanBufferManager::~VulkanBufferManager()
{
	// A null pointer means that Map failed, so Unmap is called only for a mapping that exists.
	if (SceneVertices)
		SceneVertexBuffer->Unmap();
	SceneVertices = nullptr;
	if (SceneIndexes)
		SceneIndexBuffer->Unmap();
	SceneIndexes = nullptr;
	if (UploadData)
		UploadBuffer->Unmap();
	UploadData = nullptr;

	UploadBuffer.reset();
	SceneIndexBuffer.reset();
	SceneVertexBuffer.reset();
}

std::unique_ptr<VulkanBuffer> VulkanBufferManager::CreateMappedBuffer(VkBufferUsageFlags usage, size_t size, const char* name, void** mapped)
{
	// Host-coherent memory is required so that writes through the pointer need no flush;
	// device-local is only preferred, since not every device offers a type with all three
	// properties. The pointer comes out null when mapping fails, while the buffer itself is still
	// returned.
	auto buffer = BufferBuilder()
		.Usage(usage, VulkanMemoryUsage::Unknown, VulkanAllocationFlags::Dedicated | VulkanAllocationFlags::Mapped)
		.MemoryType(
			VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
			VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
		.Size(size)
		.DebugName(name)
		.Create(renderer->GetDevice());
	*mapped = buffer->Map(0, size);
	return buffer;
}

/////////////////////////////////////////////////////////////////////////////

VkSampleCountFlagBits VulkanSceneBuffers::GetBestSampleCount(const VkPhysicalDeviceLimits& limits, int requestedSamples)
{
	int requested = std::min(requestedSamples, 64);
	VkSampleCountFlags supported = limits.sampledImageColorSampleCounts & limits.sampledImageDepthSampleCounts & limits.sampledImageStencilSampleCounts;
	int best = 1;
	// A sample count flag has the same value as its count, so d serves as number and as mask. With
	// support for 1, 2 and 4 (mask 7), a request of 8 also tries 8, but 8 & 7 is 0, so 4 wins. A
	// request of 0 or less still tries 1.
	for (int d = 1; d <= std::max(requested, 1); d *= 2)
	{
		if (supported & d)
			best = d;
	}
	return static_cast<VkSampleCountFlagBits>(best);
}

int VulkanSceneBuffers::RequestedSamplesForAntialias(int antialias)
{
	// Other values, negative ones included, give 0, which GetBestSampleCount turns into one
	// sample.
	switch (antialias)
	{
	case 1: return 2;
	case 2: return 4;
	default: return 0;
	}
}

int VulkanSceneBuffers::BloomLevelSize(int sceneSize, int level)
{
	int size = sceneSize;
	// Halves level + 1 times, rounding up: 1080 gives 540, 270, 135 and 68 for levels 0 to 3.
	// Rounding up keeps a size of 1 at 1. The constructor's bloom loop takes the same step, and
	// the two have to agree.
	for (int i = 0; i <= level; i++)
		size = (size + 1) / 2;
	return size;
}

VulkanSceneBuffers::VulkanSceneBuffers(VulkanCommandHost* renderer, int width, int height, int requestedSamples)
{
	VulkanDevice* device = renderer->GetDevice();

	RequestedSamples = requestedSamples;
	Width = width;
	Height = height;
	SceneSamples = GetBestSampleCount(device->PhysicalDevice.Properties.limits, requestedSamples);

	auto image = [&](VkFormat format, VkSampleCountFlagBits samples, VkImageUsageFlags usage, const char* name) {
		return ImageBuilder()
			.Size(width, height)
			.Samples(samples)
			.Format(format)
			.Usage(usage, VulkanMemoryUsage::GpuOnly)
			.DebugName(name)
			.Create(device);
	};
	auto view = [&](VulkanImage* img, VkFormat format, VkImageAspectFlags aspect, const char* name) {
		return ImageViewBuilder()
			.Image(img, format, aspect)
			.DebugName(name)
			.Create(device);
	};

	const VkImageUsageFlags sceneUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
	ColorBuffer = image(VK_FORMAT_R16G16B16A16_SFLOAT, SceneSamples, sceneUsage, "colorBuffer");
	ColorBufferView = view(ColorBuffer.get(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_ASPECT_COLOR_BIT, "colorBufferView");
	HitBuffer = image(VK_FORMAT_R32_UINT, SceneSamples, sceneUsage, "hitBuffer");
	HitBufferView = view(HitBuffer.get(), VK_FORMAT_R32_UINT, VK_IMAGE_ASPECT_COLOR_BIT, "hitBufferView");
	DepthBuffer = image(VK_FORMAT_D32_SFLOAT, SceneSamples, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, "depthBuffer");
	DepthBufferView = view(DepthBuffer.get(), VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT, "depthBufferView");

	for (int i = 0; i < NumPPImages; i++)
	{
		PPImage[i] = image(VK_FORMAT_R16G16B16A16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, "ppImage");
		PPImageView[i] = view(PPImage[i].get(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_ASPECT_COLOR_BIT, "ppImageView");
	}

	// With transfer usage only, it can be neither sampled nor rendered to, so it gets no view;
	// transfer commands are the way in and out.
	PPHitBuffer = image(VK_FORMAT_R32_UINT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, "ppHitBuffer");

	// In 32-bit arithmetic, as the size the read-back copies.
	uint32_t hitBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
	// Four bytes for each R32_UINT pixel: 1920 x 1080 needs 8294400 bytes.
	StagingHitBuffer = BufferBuilder()
		.Size(hitBytes)
		.Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuToCpu)
		.DebugName("stagingHitBuffer")
		.Create(device);

	int w = width, h = height;
	for (BloomLevel& level : BloomLevels)
	{
		w = (w + 1) / 2;
		h = (h + 1) / 2;
		level.Width = w;
		level.Height = h;
		auto bloomImage = [&](const char* name) {
			return ImageBuilder()
				.Size(w, h)
				.Format(VK_FORMAT_R16G16B16A16_SFLOAT)
				.Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VulkanMemoryUsage::GpuOnly)
				.DebugName(name)
				.Create(device);
		};
		level.VTexture = bloomImage("BloomVTexture");
		level.HTexture = bloomImage("BloomHTexture");
		level.VTextureView = view(level.VTexture.get(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_ASPECT_COLOR_BIT, "BloomVTextureView");
		level.HTextureView = view(level.HTexture.get(), VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_ASPECT_COLOR_BIT, "BloomHTextureView");
	}

	const VkAccessFlags colorAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
	// The old layout UNDEFINED lets the driver discard the contents, so there is no earlier access
	// to wait for and the source mask is 0. PPImage and PPHitBuffer are left out: they stay
	// undefined until their first use transitions them.
	PipelineBarrier barrier;
	barrier.AddImage(ColorBuffer.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, colorAccess, VK_IMAGE_ASPECT_COLOR_BIT);
	barrier.AddImage(HitBuffer.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, colorAccess, VK_IMAGE_ASPECT_COLOR_BIT);
	barrier.AddImage(DepthBuffer.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
	for (BloomLevel& level : BloomLevels)
	{
		barrier.AddImage(level.VTexture.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, colorAccess, VK_IMAGE_ASPECT_COLOR_BIT);
		barrier.AddImage(level.HTexture.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, colorAccess, VK_IMAGE_ASPECT_COLOR_BIT);
	}
	// This only records the barrier and submits nothing; the destination stages are those that
	// perform the depth and colour accesses named above.
	barrier.Execute(renderer->GetCommands()->GetDrawCommands(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

// Releases from the last-created group back to the first, each view before the image it refers to.
VulkanSceneBuffers::~VulkanSceneBuffers()
{
	for (int i = NumBloomLevels - 1; i >= 0; i--)
	{
		BloomLevel& level = BloomLevels[i];
		level.HTextureView.reset();
		level.HTexture.reset();
		level.VTextureView.reset();
		level.VTexture.reset();
	}
	StagingHitBuffer.reset();
	PPHitBuffer.reset();
	for (int i = NumPPImages - 1; i >= 0; i--)
	{
		PPImageView[i].reset();
		PPImage[i].reset();
	}
	DepthBufferView.reset();
	DepthBuffer.reset();
	HitBufferView.reset();
	HitBuffer.reset();
	ColorBufferView.reset();
	ColorBuffer.reset();
}
