// The OpenGL device's texture uploaders: the codes its selection takes with
// their OpenGL formats, and the conversions it shares with the Vulkan side.

#include "render/gltextureuploader.h"
#include "render/textureuploader.h"

#include "uploadfixture.h"

#include <SDL2/SDL_opengl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

	// Takes the raw number so the tests can ask for codes that may have no enumerator, such as -1.
	// The result is null for a refused code, and the callers here never free it.
	const GLTextureUploader* GLUploader(int32_t code)
	{
		return GLTextureUploader::GetUploader(static_cast<TextureFormat>(code));
	}
}

TEST(GLTextureUploaders, SelectionHoldsTheSevenCodesWithTheirOpenGLFormats)
{
	enum class Kind { P8, LM, RGB8, Simple, Block };
	// Bytes is compared with BytesPerTexel for Simple and with BytesPerBlock for Block; the other
	// kinds are told apart by class alone.
	struct Expected { int32_t Code; Kind UploaderKind; uint32_t Internal, Format, Type; int32_t Bytes; };
	// Codes 0, 1 and 4 share the same three OpenGL values, so only the class separates them. The
	// block format has 0 for format and type because a compressed upload in OpenGL is described by
	// its internal format only.
	const Expected table[] = {
		{ 0, Kind::P8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4 },
		{ 1, Kind::LM, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4 },
		{ 2, Kind::Simple, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2 },
		{ 3, Kind::Block, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8 },
		{ 4, Kind::RGB8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4 },
		{ 5, Kind::Simple, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4 },
		{ 53, Kind::Simple, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16 },
	};
	int found = 0;
	// The scan starts below zero and runs well past the highest row, 53, so that codes without a
	// row are shown to give null too.
	for (int32_t code = -1; code <= 200; code++)
	{
		SCOPED_TRACE(code);
		const GLTextureUploader* uploader = GLUploader(code);
		const Expected* e = nullptr;
		for (const Expected& candidate : table)
			if (candidate.Code == code)
				e = &candidate;
		if (!e)
		{
			EXPECT_EQ(uploader, nullptr);
			continue;
		}
		found++;
		ASSERT_NE(uploader, nullptr);
		// Asking twice must give the same pointer: uploaders are shared, not made per call.
		EXPECT_EQ(GLUploader(code), uploader);
		EXPECT_EQ(uploader->InternalFormat, e->Internal);
		EXPECT_EQ(uploader->PixelFormat, e->Format);
		EXPECT_EQ(uploader->PixelType, e->Type);
		// Every code the OpenGL side takes, the Vulkan side takes too.
		EXPECT_NE(TextureUploader::GetUploader(static_cast<TextureFormat>(code)), nullptr);
		switch (e->UploaderKind)
		{
		case Kind::P8: EXPECT_NE(dynamic_cast<const GLTextureUploader_P8*>(uploader), nullptr); break;
		case Kind::LM: EXPECT_NE(dynamic_cast<const GLTextureUploader_BGRA8_LM*>(uploader), nullptr); break;
		case Kind::RGB8: EXPECT_NE(dynamic_cast<const GLTextureUploader_RGB8*>(uploader), nullptr); break;
		case Kind::Simple:
		{
			auto simple = dynamic_cast<const GLTextureUploader_Simple*>(uploader);
			ASSERT_NE(simple, nullptr);
			EXPECT_EQ(simple->BytesPerTexel, e->Bytes);
			break;
		}
		case Kind::Block:
		{
			auto block = dynamic_cast<const GLTextureUploader_4x4Block*>(uploader);
			ASSERT_NE(block, nullptr);
			EXPECT_EQ(block->BytesPerBlock, e->Bytes);
			break;
		}
		}
	}
	// A row whose code lay outside the scan, or repeated another row's code, would leave this
	// count short.
	EXPECT_EQ(found, 7);
	// Codes the Vulkan side takes and this one does not.
	for (int32_t code : { 6, 7, 15, 26, 137 })
		EXPECT_EQ(GLUploader(code), nullptr) << code;
}

TEST(GLTextureUploaders, ThreeByteTexelsWidenToFourWithOpaqueAlpha)
{
	uploadtest::ExpectThreeByteTexelsWidened(GLUploader(4));
}

TEST(GLTextureUploaders, SharedConversionsGiveTheVulkanSidesBytes)
{
	uploadtest::ExpectTheVulkanSidesBytes([](TextureFormat format) { return GLTextureUploader::GetUploader(format); });
}

TEST(GLTextureUploaders, PalettedDescriptionWithoutPaletteGetsNoUploader)
{
	TextureInfo info;
	info.Format = TextureFormat::P8;
	// P8 texels are indices, which mean nothing without a palette to look them up in.
	EXPECT_EQ(GLTextureUploader::GetUploaderFor(info), nullptr);
	uint32_t palette[256] = {};
	info.Palette = palette;
	EXPECT_EQ(GLTextureUploader::GetUploaderFor(info), GLUploader(0));
	// The palette is still set, so this null comes from the format.
	info.Format = TextureFormat::BC2;
	EXPECT_EQ(GLTextureUploader::GetUploaderFor(info), nullptr);
}
