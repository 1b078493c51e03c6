#pragma once

#include "render/dxgiformat.h"
#include "render/textureinfo.h"
#include "render/textureuploaderkinds.h"

#include <cstdint>

// The Direct3D 11 device's texture uploaders: the same conversions as
// TextureUploader and GLTextureUploader, naming the DXGI format that the
// texture is created in. The family takes only the codes P8, BGRA8_LM,
// R5G6B5, BC1, RGB8, BGRA8 and RGBA32_F. The argument rules are those of
// TextureUploader.
class D3D11TextureUploader
{
public:
	explicit D3D11TextureUploader(DXGIFormat format) : Format(format) {}
	virtual ~D3D11TextureUploader() = default;

	virtual int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const = 0;
	virtual void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const = 0;

	// The family's uploader of a format code, or null when it has none.
	static const D3D11TextureUploader* GetUploader(TextureFormat format);

	const DXGIFormat Format;
};

using D3D11TextureUploader_P8 = TextureUploaderKinds::Paletted<D3D11TextureUploader>;
using D3D11TextureUploader_BGRA8_LM = TextureUploaderKinds::Converting<D3D11TextureUploader, TextureConversions::ConvertBGRA8_LM>;
// Three-byte texels R, G, B widened to R, G, B, 255: Direct3D 11 has no
// three-byte texture format.
using D3D11TextureUploader_RGB8 = TextureUploaderKinds::Converting<D3D11TextureUploader, TextureConversions::ConvertRGB8>;
using D3D11TextureUploader_Simple = TextureUploaderKinds::Simple<D3D11TextureUploader>;
using D3D11TextureUploader_4x4Block = TextureUploaderKinds::Block4x4<D3D11TextureUploader>;
