#include "render/gltextureuploader.h"
#include "render/textureconversions.h"

#include <SDL2/SDL_opengl.h>

#include <map>
#include <memory>

using namespace TextureConversions;

GLTextureUploader_P8::GLTextureUploader_P8() : GLTextureUploader(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)
{
}

int32_t GLTextureUploader_P8::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 4;
}

void GLTextureUploader_P8::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const
{
	ConvertP8(static_cast<uint8_t*>(dst), mip, x, y, width, height, palette, masked);
}

GLTextureUploader_BGRA8_LM::GLTextureUploader_BGRA8_LM() : GLTextureUploader(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)
{
}

int32_t GLTextureUploader_BGRA8_LM::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 4;
}

void GLTextureUploader_BGRA8_LM::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	ConvertBGRA8_LM(static_cast<uint8_t*>(dst), mip, x, y, width, height);
}

GLTextureUploader_RGB8::GLTextureUploader_RGB8() : GLTextureUploader(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)
{
}

int32_t GLTextureUploader_RGB8::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * 4;
}

void GLTextureUploader_RGB8::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	ConvertRGB8(static_cast<uint8_t*>(dst), mip, x, y, width, height);
}

int32_t GLTextureUploader_Simple::GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const
{
	return width * height * BytesPerTexel;
}

void GLTextureUploader_Simple::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	CopyTexelRows(static_cast<uint8_t*>(dst), mip, x, y, width, height, BytesPerTexel);
}

int32_t GLTextureUploader_4x4Block::GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const
{
	return BlockRectSize(x, y, width, height, 4, 4, BytesPerBlock);
}

void GLTextureUploader_4x4Block::UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const
{
	CopyBlockRows(static_cast<uint8_t*>(dst), mip, x, y, width, height, 4, 4, BytesPerBlock);
}

namespace
{
	using GLUploaderTable = std::map<int32_t, std::unique_ptr<GLTextureUploader>>;

	GLUploaderTable MakeGLUploaderTable()
	{
		using F = TextureFormat;
		GLUploaderTable table;
		auto add = [&](F format, GLTextureUploader* uploader) { table[static_cast<int32_t>(format)].reset(uploader); };
		add(F::P8, new GLTextureUploader_P8());
		add(F::BGRA8_LM, new GLTextureUploader_BGRA8_LM());
		add(F::R5G6B5, new GLTextureUploader_Simple(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2));
		add(F::BC1, new GLTextureUploader_4x4Block(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8));
		add(F::RGB8, new GLTextureUploader_RGB8());
		add(F::BGRA8, new GLTextureUploader_Simple(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4));
		add(F::RGBA32_F, new GLTextureUploader_Simple(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16));
		return table;
	}
}

const GLTextureUploader* GLTextureUploader::GetUploader(TextureFormat format)
{
	// Filled once, on the first call; lives until the process ends.
	static const GLUploaderTable table = MakeGLUploaderTable();
	auto it = table.find(static_cast<int32_t>(format));
	return it != table.end() ? it->second.get() : nullptr;
}

const GLTextureUploader* GLTextureUploader::GetUploaderFor(const TextureInfo& info)
{
	return TextureInfoHasPalette(info) ? GLTextureUploader::GetUploader(info.Format) : nullptr;
}
