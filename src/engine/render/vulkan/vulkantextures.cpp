/*
 * Keeps GPU images for cached textures and moves texels into them. On a cache miss or a realtime
 * change, GetTexture has the upload manager choose a converter, prepare the image and write the
 * texels. Data normally goes into the shared upload buffer at UploadPos while its copy waits in
 * the queue, until SubmitUploads records the queued copies between two barriers. Uploads that
 * cannot use that buffer are recorded at once from a staging buffer. Replaced images and staging
 * buffers go to the frame's delete list, as recorded commands may still use them.
 */
#include "render/vulkan/vulkantextures.h"

#include "core/runninggame.h"
#include "render/textureoverrides.h"
#include "render/textureuploader.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanrenderdevice.h"

#include <algorithm>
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

// Builds an 8 by 8 ordered-dither table. Each of the six low bits of x and y switches its own
// pattern, and XOR joins them so that each number from 0 to 63 occurs once. For x = 3 and y = 2, f
// is 16 + 8 = 24, g is 4, and the XOR is 28.
std::array<float, 64> VulkanTextureManager::DitherValues()
{
	std::array<float, 64> values = {};
	for (int y = 0; y < 8; y++)
	{
		int g = ((y & 1) ? 48 : 0) + ((y & 2) ? 4 : 0) + ((y & 4) ? 2 : 0);
		for (int x = 0; x < 8; x++)
		{
			int f = ((x & 1) ? 16 : 0) + ((x & 2) ? 8 : 0) + ((x & 4) ? 1 : 0);
			// The half centres each value in its 1/64 step, so the table runs from 0.0078125 to
			// 0.9921875 and averages 0.5; 28 becomes 28.5 / 64 = 0.4453125.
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

// The data must hold size bytes of tightly packed texels. The copy is only recorded here and takes
// place when the transfer commands run.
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
	// The new image has nothing to keep, so its layout starts as undefined. The barrier after the
	// copy makes the texels visible to fragment shaders only; reading them in another stage would
	// need that stage added.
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

	// The recorded copy reads this buffer later, so it must outlive the function.
	renderer->Commands->GetFrameDeleteList()->Buffer.push_back(std::move(staging));
}

VulkanTextureManager::~VulkanTextureManager()
{
	Caches[1].clear();
	Caches[0].clear();
	SceneBuffers.reset();
	DitherImageView.reset();
	DitherImage.reset();
	NullTextureView.reset();
	NullTexture.reset();
}

// Returns null only for a null info. The two forms of a palette texture are separate entries,
// because masking is applied to the texels at upload; for other formats both requests share one
// entry.
CachedTexture* VulkanTextureManager::GetTexture(TextureInfo* info, bool masked)
{
	if (!info)
		return nullptr;

	if (info->Texture && info->Texture->bMasked())
		masked = true;
	// Only palette textures have a masked form: index 0 becomes transparent.
	if (info->Format != TextureFormat::P8)
		masked = false;

	auto& cache = Caches[masked ? 1 : 0];
	auto it = cache.find(info->CacheKey);
	if (it == cache.end())
	{
		// Cached only once its image exists, so that a failed creation leaves no entry.
		auto texture = std::make_unique<CachedTexture>();
		renderer->Uploads->UploadTexture(texture.get(), info, masked);
		it = cache.emplace(info->CacheKey, std::move(texture)).first;
	}
	else if (info->bRealtimeChanged)
	{
		info->bRealtimeChanged = false;
		renderer->Uploads->UploadTexture(it->second.get(), info, masked);
	}
	return it->second.get();
}

void VulkanTextureManager::UpdateTextureRect(TextureInfo* info, int x, int y, int width, int height)
{
	if (!info)
		return;
	// Only the unmasked form takes rectangles. A texture not cached yet needs none, as its first
	// GetTexture uploads all of it.
	auto it = Caches[0].find(info->CacheKey);
	if (it == Caches[0].end())
		return;
	renderer->Uploads->UploadTextureRect(it->second.get(), info, x, y, width, height);
	info->bRealtimeChanged = false;
}

// Marks the cached textures as having no slot, while their images and texels stay.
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
	// The queue must not keep pointers to the textures destroyed here.
	if (renderer->Uploads)
		renderer->Uploads->ClearAll();
	for (auto& cache : Caches)
		cache.clear();
}

namespace
{
	// Three-byte texels widened to four with opaque alpha, for GPUs that
	// cannot sample a three-byte format.
	using VulkanWidenedRGB8Uploader = TextureUploaderKinds::Converting<TextureUploader, TextureConversions::ConvertRGB8>;

	// Rounds up to a multiple of 16: 1 gives 16, 16 stays, 17 gives 32. Vulkan wants a copy's
	// buffer offset to be a multiple of the texel block size, and this covers blocks of 1, 2, 4, 8
	// and 16 bytes.
	int64_t AlignUpload(int64_t size)
	{
		return (size + 15) & ~int64_t(15);
	}

	// Row length and image height stay 0, so rows are read without padding. The extent is in
	// texels, for block formats too.
	VkBufferImageCopy MakeCopyRegion(VkDeviceSize offset, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		VkBufferImageCopy region = {};
		region.bufferOffset = offset;
		region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
		region.imageSubresource.mipLevel = static_cast<uint32_t>(level);
		region.imageSubresource.layerCount = 1;
		region.imageOffset = { x, y, 0 };
		region.imageExtent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1 };
		return region;
	}
}

VulkanUploadManager::VulkanUploadManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanUploadManager::~VulkanUploadManager() = default;

// Counts the leading mips that form a proper chain, each side half the one before but at least 1.
// It stops at the first mip that is missing or of another size, since Vulkan fixes the size of
// each level; 0 means that even the first is unusable.
int VulkanUploadManager::CountUsableLevels(const TextureInfo& info)
{
	const TextureMip* first = GetCheckedTextureMip(info, 0);
	if (!first)
		return 0;
	// The longest chain halves the larger side down to 1: 256 by 64 allows 9 levels, ending in 4
	// by 1, 2 by 1 and 1 by 1. Vulkan accepts no more.
	int maxLevels = 1;
	for (int32_t size = std::max(first->Width, first->Height); size > 1; size >>= 1)
		maxLevels++;
	int32_t width = first->Width;
	int32_t height = first->Height;
	int count = 1;
	while (count < maxLevels)
	{
		width = std::max(width / 2, 1);
		height = std::max(height / 2, 1);
		const TextureMip* mip = GetCheckedTextureMip(info, count);
		if (!mip || mip->Width != width || mip->Height != height)
			break;
		count++;
	}
	return count;
}

bool VulkanUploadManager::CanSampleFormat(VkFormat format)
{
	auto it = SampleableFormats.find(format);
	if (it != SampleableFormats.end())
		return it->second;
	VkFormatProperties properties = {};
	vkGetPhysicalDeviceFormatProperties(renderer->Device->PhysicalDevice.Device, format, &properties);
	// Copies write the image and shaders read it, so a format with only one of these features is
	// refused.
	const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
	const bool sampleable = (properties.optimalTilingFeatures & needed) == needed;
	SampleableFormats[format] = sampleable;
	return sampleable;
}

// On null, UploadTexture falls back to a white texel and UploadTextureRect does nothing.
const TextureUploader* VulkanUploadManager::ChooseUploader(const TextureInfo& info)
{
	const TextureUploader* uploader = TextureUploader::GetUploaderFor(info);
	if (!uploader)
		return nullptr;
	if (CanSampleFormat(uploader->Format))
		return uploader;
	if (info.Format == TextureFormat::RGB8)
	{
		// Four-byte RGBA is sampleable on every Vulkan device.
		static const VulkanWidenedRGB8Uploader widened(VK_FORMAT_R8G8B8A8_UNORM);
		return &widened;
	}
	return nullptr;
}

// Fills the whole texture anew. desc is either info or a local description pointing into
// overrideMips, which lives only until the return; that suffices because UploadData writes the
// texels out before it returns.
void VulkanUploadManager::UploadTexture(CachedTexture* texture, TextureInfo* info, bool masked)
{
	const TextureInfo* desc = info;
	TextureInfo overrideInfo;
	Array<TextureMip> overrideMips;
	if (RunningGame().IsHarryPotter() && info->Texture)
	{
		TextureFormat format = TextureFormat::P8;
		if (GetTextureOverride(info->Texture, format, overrideMips) && !overrideMips.IsEmpty())
		{
			overrideInfo.CacheKey = info->CacheKey;
			overrideInfo.Texture = info->Texture;
			overrideInfo.Format = format;
			overrideInfo.USize = overrideMips[0].Width;
			overrideInfo.VSize = overrideMips[0].Height;
			overrideInfo.NumMips = static_cast<int32_t>(overrideMips.Size());
			overrideInfo.Mips = overrideMips.begin();
			desc = &overrideInfo;
		}
	}

	const TextureUploader* uploader = ChooseUploader(*desc);
	int levels = uploader ? CountUsableLevels(*desc) : 0;
	int width = 1;
	int height = 1;
	if (levels > 0)
	{
		width = desc->Mips[0].Width;
		height = desc->Mips[0].Height;
		const uint32_t maxSize = renderer->Device->PhysicalDevice.Properties.limits.maxImageDimension2D;
		if (static_cast<uint32_t>(width) > maxSize || static_cast<uint32_t>(height) > maxSize)
			levels = 0;
	}

	if (levels == 0)
	{
		// A missing uploader, an unusable first mip and a size beyond the device's limit all end
		// here, so the texture still has an image to sample.
		PrepareImage(texture, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 1);
		texture->CopyRegions[0].clear();
		texture->CopyRegions[1].clear();
		UploadWhiteTexel(texture);
		return;
	}

	PrepareImage(texture, uploader->Format, width, height, levels);
	// Copies still queued are out of date, as the levels are written again, and could lie outside
	// an image of a new size.
	texture->CopyRegions[0].clear();
	texture->CopyRegions[1].clear();
	UploadData(texture, *desc, masked, uploader, levels);
}

// Leaves the texture with an image of exactly this format, size and level count, keeping the
// current one if it matches.
void VulkanUploadManager::PrepareImage(CachedTexture* texture, VkFormat format, int width, int height, int levels)
{
	if (texture->Image && (texture->Format != format || texture->Image->width != width || texture->Image->height != height || texture->Image->mipLevels != levels))
	{
		// Draws recorded this frame may still read the old image.
		FrameDeleteList* deleteList = renderer->Commands->GetFrameDeleteList();
		deleteList->ImageView.push_back(std::move(texture->View));
		deleteList->Image.push_back(std::move(texture->Image));
		// The bindless slots still show the old view: the texture gets new ones.
		texture->Slots = { -1, -1, -1, -1 };
	}
	if (texture->Image)
		return;

	VulkanDevice* device = renderer->Device.get();
	texture->View.reset();
	texture->Image = ImageBuilder()
		.Format(format)
		.Size(width, height, levels)
		// Transfer source too, so that a texture can be read back.
		.Usage(VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)
		.DebugName("CachedTexture.Image")
		.Create(device);
	texture->View = ImageViewBuilder()
		.Image(texture->Image.get(), format)
		.DebugName("CachedTexture.ImageView")
		.Create(device);
	texture->Format = format;
	// Tells the next upload's barrier that there are no contents to keep.
	texture->Layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

void VulkanUploadManager::UploadData(CachedTexture* texture, const TextureInfo& info, bool masked, const TextureUploader* uploader, int numLevels)
{
	// Sizes are gathered before anything is written, because UploadPieces needs their total to
	// choose a buffer.
	std::vector<PieceUpload> pieces;
	for (int level = 0; level < numLevels; level++)
	{
		const TextureMip* mip = GetCheckedTextureMip(info, level);
		if (!mip)
			break;
		PieceUpload piece;
		piece.Level = level;
		piece.Width = mip->Width;
		piece.Height = mip->Height;
		piece.Size = AlignUpload(uploader->GetUploadSize(0, 0, mip->Width, mip->Height));
		pieces.push_back(piece);
	}
	UploadPieces(texture, 0, pieces, [&](uint8_t* dst, const PieceUpload& piece) {
		uploader->UploadRect(dst, &info.Mips[piece.Level], 0, 0, piece.Width, piece.Height, info.Palette, masked);
	});
}

void VulkanUploadManager::UploadTextureRect(CachedTexture* texture, TextureInfo* info, int x, int y, int width, int height)
{
	const TextureUploader* uploader = ChooseUploader(*info);
	const TextureMip* mip = GetCheckedTextureMip(*info, 0);
	// The sums are made in 64 bits because x = 2147483647 with width 1 would overflow an int and
	// could slip past the test.
	if (!uploader || !mip || x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > mip->Width || int64_t(y) + height > mip->Height)
		return;
	// The image must be the one this level fills: a texture drawn as its
	// white texel, or changed since its upload, takes no rectangle.
	if (!texture->Image || texture->Format != uploader->Format || texture->Image->width != mip->Width || texture->Image->height != mip->Height)
		return;
	// Block formats copy whole blocks only.
	const TextureFormatLayout* layout = GetTextureFormatLayout(info->Format);
	// A part block is allowed only at the mip's edge. With 4 by 4 blocks and a mip 10 wide, x = 8
	// with width 2 passes since it ends at 10, while x = 4 with width 2 ends at 6 and is refused.
	if (layout && (layout->BlockWidth > 1 || layout->BlockHeight > 1))
	{
		if (x % layout->BlockWidth != 0 || y % layout->BlockHeight != 0 || (width % layout->BlockWidth != 0 && x + width != mip->Width)
			|| (height % layout->BlockHeight != 0 && y + height != mip->Height))
			return;
	}

	PieceUpload piece;
	piece.X = x;
	piece.Y = y;
	piece.Width = width;
	piece.Height = height;
	piece.Size = AlignUpload(uploader->GetUploadSize(x, y, width, height));
	// Rectangles go in list 1, which SubmitUploads records after the full uploads of list 0.
	// Masking is off because UpdateTextureRect passes unmasked entries.
	UploadPieces(texture, 1, { piece }, [&](uint8_t* dst, const PieceUpload& p) {
		uploader->UploadRect(dst, mip, p.X, p.Y, p.Width, p.Height, info->Palette, false);
	});
}

void VulkanUploadManager::UploadWhiteTexel(CachedTexture* texture)
{
	PieceUpload piece;
	piece.Width = 1;
	piece.Height = 1;
	// Only 4 bytes are written; the size is already rounded as AlignUpload would, so UploadPos
	// stays a multiple of 16.
	piece.Size = 16;
	UploadPieces(texture, 0, { piece }, [](uint8_t* dst, const PieceUpload&) {
		const uint32_t white = 0xFFFFFFFF;
		std::memcpy(dst, &white, sizeof(white));
	});
}

// Lays the pieces one after another, in the shared upload buffer if it is available and large
// enough, otherwise in a staging buffer. The writer runs once for each piece before this returns,
// so it may refer to the caller's locals.
void VulkanUploadManager::UploadPieces(CachedTexture* texture, int list, const std::vector<PieceUpload>& pieces, const PieceWriter& write)
{
	int64_t total = 0;
	for (const PieceUpload& piece : pieces)
		total += piece.Size;
	if (total == 0)
		return;

	constexpr int64_t bufferSize = static_cast<int64_t>(VulkanBufferManager::UploadBufferSize);
	uint8_t* uploadData = renderer->Buffers->UploadData;
	if (total > bufferSize || !uploadData)
	{
		UploadThroughStaging(texture, pieces, total, write);
		return;
	}

	// The pieces do not fit behind those already waiting. The loop below reads UploadPos afresh
	// and relies on this call having emptied the buffer; ClearAll is what sets the position back
	// to 0.
	if (UploadPos + total > bufferSize)
		renderer->Commands->WaitForTransfer();

	for (const PieceUpload& piece : pieces)
	{
		// The region takes the offset at which the piece is written next, so UploadPos may advance
		// only after both.
		QueueCopy(texture, MakeCopyRegion(static_cast<VkDeviceSize>(UploadPos), piece.Level, piece.X, piece.Y, piece.Width, piece.Height), list);
		write(uploadData + UploadPos, piece);
		UploadPos += static_cast<int32_t>(piece.Size);
	}
}

void VulkanUploadManager::UploadThroughStaging(CachedTexture* texture, const std::vector<PieceUpload>& pieces, int64_t total, const PieceWriter& write)
{
	// The copies are recorded now, so those queued for this texture earlier
	// must reach the GPU first.
	if (texture->Queued && (!texture->CopyRegions[0].empty() || !texture->CopyRegions[1].empty()))
		renderer->Commands->WaitForTransfer();

	VulkanDevice* device = renderer->Device.get();
	std::unique_ptr<VulkanBuffer> staging = BufferBuilder()
		.Size(static_cast<size_t>(total))
		.Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly)
		.DebugName("CachedTexture.Staging")
		.Create(device);
	uint8_t* mapped = static_cast<uint8_t*>(staging->Map(0, static_cast<size_t>(total)));
	if (!mapped)
		VulkanError("Could not map the staging buffer of a texture upload");

	std::vector<VkBufferImageCopy> regions;
	int64_t offset = 0;
	for (const PieceUpload& piece : pieces)
	{
		regions.push_back(MakeCopyRegion(static_cast<VkDeviceSize>(offset), piece.Level, piece.X, piece.Y, piece.Width, piece.Height));
		write(mapped + offset, piece);
		offset += piece.Size;
	}
	staging->Unmap();

	VulkanCommandBuffer* transfer = renderer->Commands->GetTransferCommands();
	VulkanImage* image = texture->Image.get();
	// The whole mip range changes layout, as texture->Layout describes the image as one. Starting
	// from that tracked layout keeps the texels outside a rectangle.
	PipelineBarrier()
		.AddImage(image, texture->Layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT, 0, image->mipLevels)
		.Execute(transfer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	vkCmdCopyBufferToImage(transfer->buffer, staging->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()), regions.data());
	PipelineBarrier()
		.AddImage(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT, 0, image->mipLevels)
		.Execute(transfer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	texture->Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

	renderer->Commands->GetFrameDeleteList()->Buffer.push_back(std::move(staging));
}

// The Queued flag keeps a texture in the queue once, however many regions it collects, so
// SubmitUploads lists each image once in a barrier.
void VulkanUploadManager::QueueCopy(CachedTexture* texture, const VkBufferImageCopy& region, int list)
{
	texture->CopyRegions[list].push_back(region);
	if (!texture->Queued)
	{
		texture->Queued = true;
		Queue.push_back(texture);
	}
}

// Two barriers serve the whole queue instead of two for each texture. The GPU reads the upload
// buffer when these commands run, so its bytes must stay unchanged until then, although UploadPos
// is back at 0 on return.
void VulkanUploadManager::SubmitUploads()
{
	if (Queue.empty())
		return;

	VulkanCommandBuffer* transfer = renderer->Commands->GetTransferCommands();

	PipelineBarrier toTransfer;
	for (CachedTexture* texture : Queue)
	{
		toTransfer.AddImage(texture->Image.get(), texture->Layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
			VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, texture->Image->mipLevels);
		texture->Layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
	}
	// Waits for earlier draws that sample these images and for earlier copies into them before the
	// new copies write.
	toTransfer.Execute(transfer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);

	VkBuffer uploadBuffer = renderer->Buffers->UploadBuffer->buffer;
	for (int list = 0; list < 2; list++)
	{
		for (CachedTexture* texture : Queue)
		{
			const std::vector<VkBufferImageCopy>& regions = texture->CopyRegions[list];
			if (!regions.empty())
				vkCmdCopyBufferToImage(transfer->buffer, uploadBuffer, texture->Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()), regions.data());
		}
	}

	PipelineBarrier toShader;
	for (CachedTexture* texture : Queue)
	{
		toShader.AddImage(texture->Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
			VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, texture->Image->mipLevels);
		texture->Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
	}
	toShader.Execute(transfer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

	ClearAll();
}

// Drops the queued regions and gives back the whole upload buffer. After SubmitUploads the copies
// are already recorded; from ClearTextures they are lost on purpose. Without resetting Queued,
// QueueCopy would not queue the texture again.
void VulkanUploadManager::ClearAll()
{
	for (CachedTexture* texture : Queue)
	{
		texture->CopyRegions[0].clear();
		texture->CopyRegions[1].clear();
		texture->Queued = false;
	}
	Queue.clear();
	UploadPos = 0;
}

// Tells only that an uploader exists for the format; whether this GPU can sample it is settled by
// ChooseUploader at upload.
bool VulkanUploadManager::SupportsTextureFormat(int format) const
{
	return TextureUploader::GetUploader(static_cast<TextureFormat>(format)) != nullptr;
}
