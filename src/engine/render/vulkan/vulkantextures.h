#pragma once

#include "render/textureinfo.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class VulkanRenderDevice;

// One texture of the device's cache: its image and view, the layout the
// uploads left it in, its bindless slot per sampler variant (-1: none yet)
// and the copies queued for the next submission.
struct CachedTexture
{
	std::unique_ptr<VulkanImage> Image;
	std::unique_ptr<VulkanImageView> View;
	VkImageLayout Layout = VK_IMAGE_LAYOUT_UNDEFINED;
	std::array<int32_t, 4> Slots = { -1, -1, -1, -1 };
	// List 0: whole mip levels; list 1: rectangles of mip level 0.
	std::array<std::vector<VkBufferImageCopy>, 2> CopyRegions;
	bool Queued = false;
};

// The texture cache: the uploads of the textures the engine draws, by cache
// key, one cache for normal and one for masked uploads; also the null and
// dither textures and the scene buffers.
class VulkanTextureManager
{
public:
	explicit VulkanTextureManager(VulkanRenderDevice* renderer);
	~VulkanTextureManager();
	VulkanTextureManager(const VulkanTextureManager&) = delete;
	VulkanTextureManager& operator=(const VulkanTextureManager&) = delete;

	// The texture to draw with, converted and uploaded when new or changed;
	// null for a null description.
	CachedTexture* GetTexture(TextureInfo* info, bool masked);
	void UpdateTextureRect(TextureInfo* info, int x, int y, int width, int height);
	void ResetTextureSlots();
	void ClearTextures();

	// The 8 x 8 dither values of the present pass, row by row.
	static std::array<float, 64> DitherValues();

	std::unique_ptr<VulkanImage> NullTexture;
	std::unique_ptr<VulkanImageView> NullTextureView;
	std::unique_ptr<VulkanImage> DitherImage;
	std::unique_ptr<VulkanImageView> DitherImageView;
	std::unique_ptr<VulkanSceneBuffers> SceneBuffers;

private:
	// The opaque white 1 x 1 texture of bindless slot 0, and the dither image.
	void CreateNullTexture();
	void CreateDitherTexture();
	// A one-level image of the format filled from bytes through a staging
	// buffer that goes to the deletion list.
	void CreateFilledImage(std::unique_ptr<VulkanImage>& image, std::unique_ptr<VulkanImageView>& view, VkFormat format, int width, int height,
		const void* data, size_t size, const char* imageName, const char* viewName, const char* stagingName);

	VulkanRenderDevice* renderer = nullptr;
	std::array<std::unordered_map<const void*, std::unique_ptr<CachedTexture>>, 2> Caches;
};

// Texture uploads: the data goes into the persistently mapped upload buffer
// and the copies are recorded into the transfer commands at submission.
class VulkanUploadManager
{
public:
	explicit VulkanUploadManager(VulkanRenderDevice* renderer);
	~VulkanUploadManager();
	VulkanUploadManager(const VulkanUploadManager&) = delete;
	VulkanUploadManager& operator=(const VulkanUploadManager&) = delete;

	void UploadTexture(CachedTexture* texture, TextureInfo* info, bool masked);
	// Records the queued copies.
	void SubmitUploads();
	// Empties the queue without recording anything.
	void ClearAll();
	bool SupportsTextureFormat(int format) const;

private:
	VulkanRenderDevice* renderer = nullptr;
	int32_t UploadPos = 0;
	std::vector<CachedTexture*> Queue;
};
