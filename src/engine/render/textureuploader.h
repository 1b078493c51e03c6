#pragma once

#include "render/textureinfo.h"
#include "render/textureuploaderkinds.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>

// Converts a rectangle of one mip level of a texture, in the layout of its
// format code, into the bytes of the Vulkan image that the uploader names.
// The uploaders belong to the selection table for the life of the process;
// callers borrow them. They hold no state beyond their constant fields.
//
// Neither operation checks its arguments: the caller guarantees x >= 0,
// y >= 0, width > 0, height > 0, a rectangle inside the level, a level that
// holds its data (GetCheckedTextureMip), a destination of GetUploadSize bytes
// and, for P8, a palette.
class TextureUploader
{
public:
	explicit TextureUploader(VkFormat format) : Format(format) {}
	virtual ~TextureUploader() = default;

	// The bytes the converted rectangle occupies, rows packed tightly.
	virtual int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const = 0;
	// Writes exactly GetUploadSize bytes to dst. The level's Width is the row
	// length of its bytes; palette is the texture's 256 colours (may be null
	// for codes other than P8); masked makes palette index 0 transparent.
	virtual void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const = 0;

	// The uploader of a format code, or null when no uploader takes it.
	static const TextureUploader* GetUploader(TextureFormat format);
	// The uploader for a description: null also for a P8 description without
	// a palette, which the device draws as its white texel.
	static const TextureUploader* GetUploaderFor(const TextureInfo& info);

	// The Vulkan format of the image that the uploader fills.
	const VkFormat Format;
};

// The kinds shared with the other families of uploaders.
using TextureUploader_Simple = TextureUploaderKinds::Simple<TextureUploader>;
using TextureUploader_4x4Block = TextureUploaderKinds::Block4x4<TextureUploader>;
using TextureUploader_P8 = TextureUploaderKinds::Paletted<TextureUploader>;
using TextureUploader_BGRA8_LM = TextureUploaderKinds::Converting<TextureUploader, TextureConversions::ConvertBGRA8_LM>;

// Block codes with blocks of any footprint (ASTC).
class TextureUploader_2DBlock : public TextureUploader
{
public:
	TextureUploader_2DBlock(VkFormat format, int32_t blockWidth, int32_t blockHeight, int32_t bytesPerBlock)
		: TextureUploader(format), BlockWidth(blockWidth), BlockHeight(blockHeight), BytesPerBlock(bytesPerBlock) {}
	int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const override;
	void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const override;
	const int32_t BlockWidth;
	const int32_t BlockHeight;
	const int32_t BytesPerBlock;
};

class TextureUploader_RGB10A2 : public TextureUploader
{
public:
	TextureUploader_RGB10A2() : TextureUploader(VK_FORMAT_R16G16B16A16_UNORM) {}
	int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const override;
	void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const override;
};

class TextureUploader_RGB10A2_UI : public TextureUploader
{
public:
	TextureUploader_RGB10A2_UI() : TextureUploader(VK_FORMAT_R16G16B16A16_UINT) {}
	int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const override;
	void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const override;
};

class TextureUploader_RGB10A2_LM : public TextureUploader
{
public:
	TextureUploader_RGB10A2_LM() : TextureUploader(VK_FORMAT_R16G16B16A16_UNORM) {}
	int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const override;
	void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const override;
};
