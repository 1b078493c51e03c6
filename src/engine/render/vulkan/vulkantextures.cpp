#include "render/vulkan/vulkantextures.h"

#include "render/textureuploader.h"

VulkanTextureManager::VulkanTextureManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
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
