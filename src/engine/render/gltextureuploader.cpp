/*
 * Maps a texture format code to the OpenGL uploader that converts its texels. The table is built
 * whole on the first lookup and then only read; the lookup by description checks the palette first
 * and then goes through the lookup by format.
 */
#include "render/gltextureuploader.h"

#include <SDL2/SDL_opengl.h>

namespace
{
	using GLUploaderTable = TextureUploaderKinds::Table<GLTextureUploader>;

	GLUploaderTable MakeGLUploaderTable()
	{
		using F = TextureFormat;
		GLUploaderTable table;
		auto add = [&](F format, GLTextureUploader* uploader) { table[static_cast<int32_t>(format)].reset(uploader); };
		add(F::P8, new GLTextureUploader_P8(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
		add(F::BGRA8_LM, new GLTextureUploader_BGRA8_LM(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
		add(F::R5G6B5, new GLTextureUploader_Simple(2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5));
		// BC1 packs each 4x4 block of texels into 8 bytes; this kind names only an internal
		// format, so its pixel format and type are 0.
		add(F::BC1, new GLTextureUploader_4x4Block(8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
		add(F::RGB8, new GLTextureUploader_RGB8(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
		add(F::BGRA8, new GLTextureUploader_Simple(4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE));
		add(F::RGBA32_F, new GLTextureUploader_Simple(16, GL_RGBA32F, GL_RGBA, GL_FLOAT));
		return table;
	}
}

const GLTextureUploader* GLTextureUploader::GetUploader(TextureFormat format)
{
	// Filled once, on the first call; lives until the process ends.
	static const GLUploaderTable table = MakeGLUploaderTable();
	return TextureUploaderKinds::Find(table, format);
}

const GLTextureUploader* GLTextureUploader::GetUploaderFor(const TextureInfo& info)
{
	return TextureInfoHasPalette(info) ? GLTextureUploader::GetUploader(info.Format) : nullptr;
}
