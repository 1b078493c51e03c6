// ctest-labels: display
// The texture cache: shared keys, masked copies, small block-compressed
// textures, textures drawn white, region updates and re-made storage.

#include "glfixture.h"

using namespace opengltest;

namespace
{
	// A texture of any format that owns its levels.
	struct OwnedTexture
	{
		// Level sizes start at width x height and shrink by the shift each time, never below 1.
		// The bytes are taken as given without comparing their number with the size, which lets
		// tests build levels that are too short. Info points into this object, so it must not be
		// copied or outlived by its use.
		OwnedTexture(TextureFormat format, int width, int height, std::vector<std::vector<uint8_t>> levels, int levelWidthShift = 1)
		{
			int w = width;
			int h = height;
			for (const auto& bytes : levels)
			{
				TextureMip mip;
				mip.Width = w;
				mip.Height = h;
				for (uint8_t b : bytes)
					mip.Data.Add(b);
				Mips.push_back(mip);
				w = std::max(w >> levelWidthShift, 1);
				h = std::max(h >> levelWidthShift, 1);
			}
			// The words are RGBA bytes read as little-endian numbers, so index 1 is opaque red and
			// index 2 opaque green. Index 0 stays transparent black.
			Palette[1] = 0xFF0000FF;
			Palette[2] = 0xFF00FF00;
			Info.CacheKey = this;
			Info.Format = format;
			Info.USize = width;
			Info.VSize = height;
			Info.NumMips = static_cast<int32_t>(Mips.size());
			// Taken only after the last push_back, since a growing vector moves its elements and
			// would leave an earlier pointer dangling.
			Info.Mips = Mips.data();
			Info.Palette = Palette;
		}
		std::vector<TextureMip> Mips;
		uint32_t Palette[256] = {};
		TextureInfo Info;
	};

	// One BC1 block of a single 5-6-5 colour.
	std::vector<uint8_t> SolidBC1Block(uint16_t color)
	{
		// A BC1 block is two 5-6-5 end colours, low byte first, then 2-bit indices for 16 texels.
		// Zero indices pick the first end colour everywhere: 0xF800 becomes 00 F8 00 F8 and four
		// zeros, a solid red block.
		return { static_cast<uint8_t>(color & 0xff), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color & 0xff), static_cast<uint8_t>(color >> 8), 0, 0, 0, 0 };
	}

	class GLTextures : public DeviceTest
	{
	protected:
		// The size of a GL level of a cached texture.
		std::pair<int, int> LevelSize(GLCachedTexture* entry, int level)
		{
			// The sizes start at 0 and come from GL itself, not from the cache's own records. The
			// texture is left bound to unit 0.
			GLint w = 0, h = 0;
			gl.ActiveTexture(GL_TEXTURE0);
			gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
			gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
			gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
			return { w, h };
		}

		// Level 0 of a cached texture as RGBA bytes.
		std::vector<uint32_t> Texels(GLCachedTexture* entry, int level = 0)
		{
			// LevelSize is called first for two reasons: it gives the buffer size, and it leaves
			// the texture bound for GetTexImage below. GL converts every format to RGBA here,
			// unpacking compressed blocks too.
			const auto size = LevelSize(entry, level);
			std::vector<uint32_t> texels(static_cast<size_t>(size.first) * size.second);
			gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
			gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
			return texels;
		}

		uint32_t DrawnAt(TextureInfo* info, int x, int y)
		{
			// Runs a complete frame of its own, so it must not be called inside an open one. The
			// whole texture is stretched over 16x16 pixels: with a 2x2 texture each texel covers
			// 8x8, and (3, 3) lies well inside the first.
			Begin();
			vec4 color(1.0f);
			Renderer->DrawTile(&Frame, info, 0, 0, 16, 16, 0, 0, static_cast<float>(info->USize), static_cast<float>(info->VSize), 1.0f, &color, &color, PolyFlags::NoSmooth);
			Renderer->Unlock(true);
			return At(Pixels(), x, y);
		}
	};

	TEST_F(GLTextures, SharedKeysShareOneTextureAndEitherChangedFlagUploadsAgain)
	{
		OwnedTexture a(TextureFormat::P8, 2, 2, { { 1, 1, 1, 1 } });
		// The copy has the same key and points at the same level bytes, but its changed flag is
		// its own.
		TextureInfo b = a.Info;
		GLCachedTexture* first = Renderer->Textures->GetTexture(&a.Info, false);
		GLCachedTexture* second = Renderer->Textures->GetTexture(&b, false);
		EXPECT_EQ(first, second);
		EXPECT_EQ(Texels(first)[0], 0xFF0000FFu);

		a.Mips[0].Data[0] = 2;
		// Unchanged: the cache keeps its copy.
		Renderer->Textures->GetTexture(&b, false);
		EXPECT_EQ(Texels(first)[0], 0xFF0000FFu);
		// Set on the copy only. The lookup through b uploads the new bytes into the shared texture
		// and clears the flag on b.
		b.bRealtimeChanged = true;
		Renderer->Textures->GetTexture(&b, false);
		EXPECT_FALSE(b.bRealtimeChanged);
		EXPECT_EQ(Texels(first)[0], 0xFF00FF00u);
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 1u);
		// A first upload leaves the flag as it is.
		OwnedTexture c(TextureFormat::P8, 2, 2, { { 1, 1, 1, 1 } });
		c.Info.bRealtimeChanged = true;
		Renderer->Textures->GetTexture(&c.Info, false);
		// Because the flag survives the first upload, the next lookup uploads the same bytes once
		// more.
		EXPECT_TRUE(c.Info.bRealtimeChanged);
	}

	TEST_F(GLTextures, OnlyPalettisedTexturesHaveAMaskedCopy)
	{
		OwnedTexture p8(TextureFormat::P8, 2, 2, { { 0, 1, 0, 1 } });
		OwnedTexture bgra(TextureFormat::BGRA8, 1, 1, { { 1, 2, 3, 0 } });
		GLCachedTexture* plain = Renderer->Textures->GetTexture(&p8.Info, false);
		GLCachedTexture* masked = Renderer->Textures->GetTexture(&p8.Info, true);
		EXPECT_NE(plain, masked);
		EXPECT_EQ(Texels(masked)[0], 0u);
		// Palette entry 0 is already transparent black in this helper, so both copies read 0 here.
		// They are told apart by being different entries, not by this texel.
		EXPECT_EQ(Texels(plain)[0], 0u | 0x00000000u);
		// BGRA8 has no palette index to mask, so both requests return one entry, and the masked
		// count below remains that of p8 alone.
		EXPECT_EQ(Renderer->Textures->GetTexture(&bgra.Info, true), Renderer->Textures->GetTexture(&bgra.Info, false));
		EXPECT_EQ(Renderer->Textures->CachedCount(1), 1u);
		// CacheTexture: masked for 0x2 unless translucent, and for -1.
		OwnedTexture other(TextureFormat::P8, 2, 2, { { 0, 1, 0, 1 } });
		Renderer->CacheTexture(&other.Info, PolyFlags::Masked | PolyFlags::Translucent);
		// Still only the copy of p8: translucent overrides the mask, so the other texture was
		// cached plain.
		EXPECT_EQ(Renderer->Textures->CachedCount(1), 1u);
		Renderer->CacheTexture(&other.Info, 0xFFFFFFFF);
		EXPECT_EQ(Renderer->Textures->CachedCount(1), 2u);
	}

	TEST_F(GLTextures, SmallBlockCompressedTexturesGetLeadingLevelsAndDraw)
	{
		const uint16_t red = 0xF800;
		OwnedTexture square(TextureFormat::BC1, 2, 2, { SolidBC1Block(red) });
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&square.Info, false);
		// BC1 storage comes in 4x4 blocks, so level 0 is made at least 4 texels on each side by
		// doubling. 2x2 needs one doubling to 4x4, and the real image becomes level 1.
		EXPECT_EQ(entry->DummyMipmapCount, 1);
		EXPECT_EQ(LevelSize(entry, 0), std::make_pair(4, 4));
		EXPECT_EQ(LevelSize(entry, 1), std::make_pair(2, 2));

		// One block across and two down make 16 bytes. The width 1 needs two doublings to reach 4,
		// and the height follows from 8 to 32, so the real image is level 2.
		OwnedTexture thin(TextureFormat::BC1, 1, 8, { std::vector<uint8_t>(16, 0) });
		GLCachedTexture* thinEntry = Renderer->Textures->GetTexture(&thin.Info, false);
		EXPECT_EQ(thinEntry->DummyMipmapCount, 2);
		EXPECT_EQ(LevelSize(thinEntry, 0), std::make_pair(4, 32));
		EXPECT_EQ(LevelSize(thinEntry, 2), std::make_pair(1, 8));

		// Sampled from the level after the leading one: the block's red.
		const uint32_t pixel = DrawnAt(&square.Info, 3, 3);
		EXPECT_EQ(Red(pixel), 255);
		EXPECT_EQ(Green(pixel), 0);
		// The bits above the lowest two carry the number of leading levels, 1 here, which tells
		// the shader to sample past them.
		EXPECT_EQ(Renderer->Batch.TexSamplerMode >> 2, 1u);
	}

	TEST_F(GLTextures, OversizedAndUnsupportedTexturesDrawOpaqueWhite)
	{
		// Each of these has a single fault. This one has all its 320000 bytes and is only too
		// wide; the RGBA16 one has its full 2 x 2 x 8 = 32 bytes and only the wrong format.
		OwnedTexture wide(TextureFormat::P8, 20000, 16, { std::vector<uint8_t>(20000 * 16, 1) });
		OwnedTexture unsupported(TextureFormat::RGBA16, 2, 2, { std::vector<uint8_t>(32, 0) });
		OwnedTexture noPalette(TextureFormat::P8, 2, 2, { { 1, 1, 1, 1 } });
		noPalette.Info.Palette = nullptr;
		// A hostile size whose first level lacks its bytes makes no storage of that size.
		OwnedTexture huge(TextureFormat::P8, 16384, 16384, { { 1, 1, 1, 1 } });
		OwnedTexture noLevels(TextureFormat::P8, 2, 2, {});
		for (TextureInfo* info : { &wide.Info, &unsupported.Info, &noPalette.Info, &huge.Info, &noLevels.Info })
		{
			const uint32_t pixel = DrawnAt(info, 5, 5);
			// Alpha is masked away; only the three colour bytes have to be white.
			EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu) << static_cast<int>(info->Format) << " " << info->USize;
			// The GL texture behind each is 1x1, so no storage of the claimed size was made, not
			// even for the 16384 x 16384 one.
			EXPECT_EQ(LevelSize(Renderer->Textures->GetTexture(info, false), 0), std::make_pair(1, 1));
		}
		// The table alone answers, whatever the size.
		EXPECT_TRUE(Renderer->IsTextureFormatSupported(static_cast<int>(TextureFormat::P8)));
		EXPECT_TRUE(Renderer->IsTextureFormatSupported(static_cast<int>(TextureFormat::BC1)));
		EXPECT_FALSE(Renderer->IsTextureFormatSupported(static_cast<int>(TextureFormat::RGBA16)));
		EXPECT_FALSE(Renderer->IsTextureFormatSupported(static_cast<int>(TextureFormat::BC7)));
	}

	TEST_F(GLTextures, RegionUpdatesWriteInsideLevelZeroOnly)
	{
		OwnedTexture texture(TextureFormat::P8, 4, 2, { { 1, 1, 1, 1, 1, 1, 1, 1 } });
		// Never drawn: nothing happens and the flag stays for the first draw.
		texture.Info.bRealtimeChanged = true;
		Renderer->UpdateTextureRegion(&texture.Info, 0, 0, 2, 2);
		EXPECT_TRUE(texture.Info.bRealtimeChanged);
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 0u);

		// The region update below needs an entry to write to, and this lookup makes it. Being a
		// first upload it leaves the flag set, so the flag cleared at the end is the region
		// update's doing.
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&texture.Info, false);
		for (uint64_t i = 0; i < 8; i++)
			texture.Mips[0].Data[i] = 2;
		// One texel past the width changes nothing.
		Renderer->UpdateTextureRegion(&texture.Info, 1, 0, 4, 1);
		EXPECT_EQ(Texels(entry)[1], 0xFF0000FFu);
		// A negative corner and a width of zero are refused in the same way.
		Renderer->UpdateTextureRegion(&texture.Info, -1, 0, 2, 1);
		Renderer->UpdateTextureRegion(&texture.Info, 0, 0, 0, 1);
		EXPECT_EQ(Texels(entry)[0], 0xFF0000FFu);

		Renderer->UpdateTextureRegion(&texture.Info, 1, 1, 3, 1);
		const std::vector<uint32_t> texels = Texels(entry);
		EXPECT_EQ(texels[0], 0xFF0000FFu);
		EXPECT_EQ(texels[4], 0xFF0000FFu);
		// Texels count as y x 4 + x, so the rectangle at (1, 1), three wide, is texels 5 to 7.
		// Texel 4, just left of it, and the first row keep the old red.
		EXPECT_EQ(texels[5], 0xFF00FF00u);
		EXPECT_EQ(texels[7], 0xFF00FF00u);
		EXPECT_FALSE(texture.Info.bRealtimeChanged);
	}

	TEST_F(GLTextures, RegionUpdateOfAFourByteFormatReplacesItsTexels)
	{
		// All four bytes of a texel are equal, so the swap between BGRA and RGBA cannot affect the
		// result. No palette is involved: the bytes go up as they are.
		OwnedTexture texture(TextureFormat::BGRA8, 2, 2, { std::vector<uint8_t>(16, 0x40) });
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&texture.Info, false);
		EXPECT_EQ(entry->DummyMipmapCount, 0);
		for (uint64_t i = 0; i < 16; i++)
			texture.Mips[0].Data[i] = 0x80;
		Renderer->UpdateTextureRegion(&texture.Info, 0, 0, 2, 2);
		EXPECT_EQ(Texels(entry)[3], 0x80808080u);
	}

	TEST_F(GLTextures, AKeyWhoseSizeChangedGetsStorageOfItsNewSize)
	{
		OwnedTexture small(TextureFormat::P8, 2, 2, { { 1, 1, 1, 1 } });
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&small.Info, false);
		const GLuint before = entry->Texture->name;
		OwnedTexture large(TextureFormat::P8, 8, 4, { std::vector<uint8_t>(32, 2) });
		// Two descriptions with one key but different sizes. The changed flag makes the lookup
		// upload again, and that is when the new size is noticed.
		large.Info.CacheKey = small.Info.CacheKey;
		large.Info.bRealtimeChanged = true;
		// The entry itself stays, so pointers to it remain valid; only the GL texture inside is
		// made again.
		EXPECT_EQ(Renderer->Textures->GetTexture(&large.Info, false), entry);
		EXPECT_EQ(LevelSize(entry, 0), std::make_pair(8, 4));
		// The last texel of 8x4 is green, so the whole of the larger level was uploaded with the
		// new description's data.
		EXPECT_EQ(Texels(entry)[31], 0xFF00FF00u);
		(void)before;

		// The same size keeps its storage.
		const GLuint kept = entry->Texture->name;
		large.Info.bRealtimeChanged = true;
		Renderer->Textures->GetTexture(&large.Info, false);
		EXPECT_EQ(entry->Texture->name, kept);
	}

	TEST_F(GLTextures, MappingFactorsFollowTheLastDescription)
	{
		OwnedTexture texture(TextureFormat::P8, 8, 4, { std::vector<uint8_t>(32, 1) });
		texture.Info.UScale = 2.0f;
		texture.Info.VScale = 0.5f;
		texture.Info.Pan = vec2(3.0f, 4.0f);
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&texture.Info, false);
		// The factor is 1 / (scale x size): 1 / (2 x 8) for U and 1 / (0.5 x 4) for V.
		EXPECT_FLOAT_EQ(entry->UMult, 1.0f / 16.0f);
		EXPECT_FLOAT_EQ(entry->VMult, 1.0f / 2.0f);
		EXPECT_EQ(entry->PanU, 3.0f);
		EXPECT_EQ(entry->PanV, 4.0f);
		// No changed flag is set, yet the next lookup takes over the new scale: the factors are
		// refreshed each time, not just with an upload.
		texture.Info.UScale = 1.0f;
		Renderer->Textures->GetTexture(&texture.Info, false);
		EXPECT_FLOAT_EQ(entry->UMult, 1.0f / 8.0f);
		// Flush drops every entry; the null texture stays.
		GLCachedTexture* null = Renderer->Textures->GetTexture(nullptr, false);
		// After this, entry must not be used any more. The null texture's entry is the exception,
		// and it is not part of the count either.
		Renderer->Flush(false);
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 0u);
		EXPECT_EQ(Renderer->Textures->GetTexture(nullptr, false), null);
	}

	TEST(GLUploadBuffer, GrowsByHalfAndNeverShrinks)
	{
		// No device is needed, because only the CPU-side buffer is used here.
		GLUploadManager uploads(nullptr);
		void* first = uploads.GetUploadBuffer(10);
		// Requests are in bytes and the buffer in 32-bit words, rounded up: 10 bytes take 3 words.
		EXPECT_EQ(uploads.Buffer().size(), 3u);
		EXPECT_EQ(uploads.GetUploadBuffer(4), first);
		EXPECT_EQ(uploads.Buffer().size(), 3u);
		// Growing by half from 3 words would not be enough for 400 bytes, so the size becomes the
		// 100 words asked for. The pointer in first may dangle from here on.
		uploads.GetUploadBuffer(400);
		EXPECT_EQ(uploads.Buffer().size(), 100u);
		EXPECT_GE(uploads.Buffer().capacity(), 100u);
		for (uint32_t word : uploads.Buffer())
			EXPECT_EQ(word, 0u);
	}
}

namespace
{
	TEST_F(GLTextures, HostileLevelsAreSkippedWithoutAGLError)
	{
		// Level 1 claims a size off the halving chain, level 2 lacks its
		// bytes, level 3 is past what a 4x4 texture can have.
		OwnedTexture texture(TextureFormat::P8, 4, 4, { std::vector<uint8_t>(16, 1), std::vector<uint8_t>(9, 2), std::vector<uint8_t>(0), { 2 }, { 2 } });
		// 3 x 3 matches the nine bytes given, so the level is consistent in itself and is wrong
		// only against the 2 x 2 that must follow 4 x 4.
		texture.Mips[1].Width = 3;
		texture.Mips[1].Height = 3;
		GLCachedTexture* entry = nullptr;
		ASSERT_NO_THROW(entry = Renderer->Textures->GetTexture(&texture.Info, false));
		// A 4x4 texture has the levels 4, 2 and 1, so three is the limit although five were given.
		// Level 0 is sound and still has to show its red.
		EXPECT_EQ(entry->LevelCount, 3);
		EXPECT_EQ(Texels(entry)[0], 0xFF0000FFu);
		// A block-compressed level one block short is left out too.
		OwnedTexture blocks(TextureFormat::BC1, 8, 8, { std::vector<uint8_t>(24, 0) });
		ASSERT_NO_THROW(Renderer->Textures->GetTexture(&blocks.Info, false));
		EXPECT_EQ(DrawnAt(&blocks.Info, 2, 2) & 0xFFFFFF, 0xFFFFFFu);
		EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
}

namespace
{
	TEST_F(GLTextures, RegionUpdateOfASmallBlockTextureWritesTheLevelAfterTheLeadingOnes)
	{
		OwnedTexture texture(TextureFormat::BC1, 2, 2, { SolidBC1Block(0xF800) });
		// Drawing first is needed: a region update of a texture that is not cached does nothing.
		EXPECT_EQ(Red(DrawnAt(&texture.Info, 3, 3)), 255);
		// Green now, in the one block.
		const std::vector<uint8_t> green = SolidBC1Block(0x07E0);
		for (uint64_t i = 0; i < 8; i++)
			texture.Mips[0].Data[i] = green[i];
		// The 2x2 rectangle is smaller than a block but covers the whole image, so the full 8-byte
		// block is replaced. It goes to level 1, since level 0 is the leading 4x4 one.
		Renderer->UpdateTextureRegion(&texture.Info, 0, 0, 2, 2);
		EXPECT_FALSE(texture.Info.bRealtimeChanged);
		const uint32_t pixel = DrawnAt(&texture.Info, 3, 3);
		EXPECT_EQ(Red(pixel), 0);
		EXPECT_EQ(Green(pixel), 255);
		// A rectangle inside a block cannot be replaced on its own.
		OwnedTexture larger(TextureFormat::BC1, 8, 8, { std::vector<uint8_t>(32, 0) });
		GLCachedTexture* entry = Renderer->Textures->GetTexture(&larger.Info, false);
		(void)entry;
		// x = 1 is not on a block boundary, so this rectangle cuts through two blocks. The next
		// one starts at (4, 4) and is exactly one block. Both calls are checked only for not
		// throwing.
		EXPECT_NO_THROW(Renderer->UpdateTextureRegion(&larger.Info, 1, 0, 4, 4));
		EXPECT_NO_THROW(Renderer->UpdateTextureRegion(&larger.Info, 4, 4, 4, 4));
	}
}
