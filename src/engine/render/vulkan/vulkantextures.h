#pragma once

#include "render/textureinfo.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class VulkanRenderDevice;
class TextureUploader;

// One texture of the device's cache: its image and view, the layout the
// uploads left it in, its bindless slot per sampler variant (-1: none yet)
// and the copies queued for the next submission.
struct CachedTexture
{
	std::unique_ptr<VulkanImage> Image;
	std::unique_ptr<VulkanImageView> View;
	// The image's format: an upload of another format, size or level count
	// makes a new image.
	VkFormat Format = VK_FORMAT_UNDEFINED;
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

	// (Re)fills a cached texture from the description: its image takes the
	// levels of level 0's proper mip chain that hold their data; a texture
	// that cannot be drawn (no uploader, no palette for P8, no valid level 0,
	// larger than the GPU's 2D image limit, a format the GPU cannot sample)
	// becomes a single opaque white texel.
	void UploadTexture(CachedTexture* texture, TextureInfo* info, bool masked);
	// Converts the first numLevels levels of the description into the
	// upload buffer and queues their copies.
	void UploadData(CachedTexture* texture, const TextureInfo& info, bool masked, const TextureUploader* uploader, int numLevels);
	// Converts a rectangle of level 0 and queues its copy; does nothing for
	// a rectangle outside level 0 or a texture whose image does not match it.
	void UploadTextureRect(CachedTexture* texture, TextureInfo* info, int x, int y, int width, int height);
	// Appends the region to list 0 (whole levels) or 1 (rectangles) of the
	// texture and queues the texture once per submission.
	void QueueCopy(CachedTexture* texture, const VkBufferImageCopy& region, int list);
	// Records the queued copies into the transfer commands.
	void SubmitUploads();
	// Empties the queue without recording anything.
	void ClearAll();
	bool SupportsTextureFormat(int format) const;

	// Bytes of the upload buffer used since the last submission of the uploads.
	int32_t GetUploadPosition() const { return UploadPos; }
	// How many levels, from level 0, form a proper mip chain (each level half
	// the one before, at least 1, at most 1 + log2 of the larger side) and
	// hold their data; 0 when level 0 fails.
	static int CountUsableLevels(const TextureInfo& info);

private:
	// One piece of converted data: a level, or a rectangle of level 0.
	struct PieceUpload
	{
		int32_t Level = 0;
		int32_t X = 0;
		int32_t Y = 0;
		int32_t Width = 0;
		int32_t Height = 0;
		// The converted size rounded up to 16 bytes.
		int64_t Size = 0;
	};
	using PieceWriter = std::function<void(uint8_t* dst, const PieceUpload& piece)>;

	// The uploader the GPU can take for a description, or null.
	const TextureUploader* ChooseUploader(const TextureInfo& info);
	bool CanSampleFormat(VkFormat format);
	void PrepareImage(CachedTexture* texture, VkFormat format, int width, int height, int levels);
	// Writes the pieces into the upload buffer and queues them into the
	// list; an upload larger than the buffer goes through a staging buffer
	// of its own, recorded at once.
	void UploadPieces(CachedTexture* texture, int list, const std::vector<PieceUpload>& pieces, const PieceWriter& write);
	void UploadThroughStaging(CachedTexture* texture, const std::vector<PieceUpload>& pieces, int64_t total, const PieceWriter& write);
	void UploadWhiteTexel(CachedTexture* texture);

	VulkanRenderDevice* renderer = nullptr;
	int32_t UploadPos = 0;
	std::vector<CachedTexture*> Queue;
	// Whether the GPU can sample and fill an image of a format, asked once per format.
	std::unordered_map<VkFormat, bool> SampleableFormats;
};
