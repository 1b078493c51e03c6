#pragma once

#include "render/textureinfo.h"
#include "render/textureuploaderkinds.h"

#include <cstdint>

// The OpenGL device's texture uploaders: the same conversions as
// TextureUploader, naming the OpenGL internal format, pixel format and pixel
// type of the texture instead of a Vulkan format. A pixel format of 0 (with
// pixel type 0) marks a compressed internal format, uploaded through the
// compressed-image call with GetUploadSize bytes. The family takes only the
// codes P8, BGRA8_LM, R5G6B5, BC1, RGB8, BGRA8 and RGBA32_F. The argument
// rules are those of TextureUploader.
class GLTextureUploader
{
public:
	GLTextureUploader(uint32_t internalFormat, uint32_t pixelFormat, uint32_t pixelType)
		: InternalFormat(internalFormat), PixelFormat(pixelFormat), PixelType(pixelType) {}
	// A compressed internal format.
	explicit GLTextureUploader(uint32_t compressedFormat) : GLTextureUploader(compressedFormat, 0, 0) {}
	virtual ~GLTextureUploader() = default;

	virtual int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const = 0;
	virtual void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const = 0;

	// The family's uploader of a format code, or null when it has none.
	static const GLTextureUploader* GetUploader(TextureFormat format);
	// Null also for a P8 description without a palette.
	static const GLTextureUploader* GetUploaderFor(const TextureInfo& info);

	// OpenGL enumerants.
	const uint32_t InternalFormat;
	const uint32_t PixelFormat;
	const uint32_t PixelType;
};

using GLTextureUploader_P8 = TextureUploaderKinds::Paletted<GLTextureUploader>;
using GLTextureUploader_BGRA8_LM = TextureUploaderKinds::Converting<GLTextureUploader, TextureConversions::ConvertBGRA8_LM>;
// Three-byte texels R, G, B widened to R, G, B, 255: OpenGL is given no
// three-byte texture format.
using GLTextureUploader_RGB8 = TextureUploaderKinds::Converting<GLTextureUploader, TextureConversions::ConvertRGB8>;
using GLTextureUploader_Simple = TextureUploaderKinds::Simple<GLTextureUploader>;
using GLTextureUploader_4x4Block = TextureUploaderKinds::Block4x4<GLTextureUploader>;
