#include "render/vulkan/vulkantextures.h"

#include "render/textureuploader.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanrenderdevice.h"

#include <cstring>

VulkanTextureManager::VulkanTextureManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	CreateNullTexture();
	CreateDitherTexture();
}

void VulkanTextureManager::CreateNullTexture()
{
	const uint32_t white = 0xFFFFFFFF;
	CreateFilledImage(NullTexture, NullTextureView, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, &white, sizeof(white), "NullTexture", "NullTextureView", "NullTextureStaging");
}

std::array<float, 64> VulkanTextureManager::DitherValues()
{
	std::array<float, 64> values = {};
	for (int y = 0; y < 8; y++)
	{
		int g = ((y & 1) ? 48 : 0) + ((y & 2) ? 4 : 0) + ((y & 4) ? 2 : 0);
		for (int x = 0; x < 8; x++)
		{
			int f = ((x & 1) ? 16 : 0) + ((x & 2) ? 8 : 0) + ((x & 4) ? 1 : 0);
			values[y * 8 + x] = ((f ^ g) + 0.5f) / 64.0f;
		}
	}
	return values;
}

void VulkanTextureManager::CreateDitherTexture()
{
	const std::array<float, 64> values = DitherValues();
	CreateFilledImage(DitherImage, DitherImageView, VK_FORMAT_R32_SFLOAT, 8, 8, values.data(), sizeof(values), "DitherImage", "DitherImageView", "DitherImageStaging");
}

void VulkanTextureManager::CreateFilledImage(std::unique_ptr<VulkanImage>& image, std::unique_ptr<VulkanImageView>& view, VkFormat format, int width, int height,
	const void* data, size_t size, const char* imageName, const char* viewName, const char* stagingName)
{
	VulkanDevice* device = renderer->Device.get();
	image = ImageBuilder()
		.Format(format)
		.Size(width, height)
		.Usage(VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)
		.DebugName(imageName)
		.Create(device);
	view = ImageViewBuilder()
		.Image(image.get(), format)
		.DebugName(viewName)
		.Create(device);

	std::unique_ptr<VulkanBuffer> staging = BufferBuilder()
		.Size(size)
		.Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly)
		.DebugName(stagingName)
		.Create(device);
	void* mapped = staging->Map(0, size);
	if (!mapped)
		VulkanError(std::string("Could not map ") + stagingName);
	std::memcpy(mapped, data, size);
	staging->Unmap();

	VulkanCommandBuffer* transfer = renderer->Commands->GetTransferCommands();
	PipelineBarrier()
		.AddImage(image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(transfer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	VkBufferImageCopy region = {};
	region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	region.imageSubresource.layerCount = 1;
	region.imageExtent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1 };
	vkCmdCopyBufferToImage(transfer->buffer, staging->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	PipelineBarrier()
		.AddImage(image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(transfer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

	renderer->Commands->GetFrameDeleteList()->Buffer.push_back(std::move(staging));
}

VulkanTextureManager::~VulkanTextureManager() = default;

CachedTexture* VulkanTextureManager::GetTexture(TextureInfo* info, bool masked)
{
	(void)info;
	(void)masked;
	return nullptr;
}

void VulkanTextureManager::UpdateTextureRect(TextureInfo* info, int x, int y, int width, int height)
{
	(void)info;
	(void)x;
	(void)y;
	(void)width;
	(void)height;
}

void VulkanTextureManager::ResetTextureSlots()
{
	for (auto& cache : Caches)
	{
		for (auto& entry : cache)
			entry.second->Slots = { -1, -1, -1, -1 };
	}
}

void VulkanTextureManager::ClearTextures()
{
	for (auto& cache : Caches)
		cache.clear();
}

VulkanUploadManager::VulkanUploadManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanUploadManager::~VulkanUploadManager() = default;

void VulkanUploadManager::UploadTexture(CachedTexture* texture, TextureInfo* info, bool masked)
{
	(void)texture;
	(void)info;
	(void)masked;
}

void VulkanUploadManager::SubmitUploads()
{
}

void VulkanUploadManager::ClearAll()
{
	Queue.clear();
	UploadPos = 0;
}

bool VulkanUploadManager::SupportsTextureFormat(int format) const
{
	return TextureUploader::GetUploader(static_cast<TextureFormat>(format)) != nullptr;
}
