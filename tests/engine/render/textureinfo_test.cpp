// How the renderer describes textures and surface textures for the device.

#include "core/gc.h"
#include "level/model.h"
#include "package/textures.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
	// A texture made in memory, its script properties bound to a block of the
	// fixture's own layout while it lives.
	class DescribedTextureFixture
	{
	public:
		// The offsets must be replaced before the texture's fields are set, because USize(),
		// VSize() and DrawScale() find their values through these globals.
		DescribedTextureFixture()
		{
			savedBitmap = PropOffsets_Bitmap;
			savedTexture = PropOffsets_Texture;
			// The layout packs the fields into the 32-byte block below: the palette pointer at 0
			// to 7, USize at 8, VSize at 12 and DrawScale at 16. A field added here needs an
			// offset that overlaps none of these.
			PropOffsets_Bitmap.Palette = { 0, 1 };
			PropOffsets_Bitmap.USize = { 8, 1 };
			PropOffsets_Bitmap.VSize = { 12, 1 };
			PropOffsets_Texture.DrawScale = { 16, 1 };

			Texture = GC::New<UTexture>(NameString("Described"), nullptr, ObjectFlags(0));
			// The block is zeroed, so Palette() starts as null, which the first test relies on
			// when it expects no palette in the description.
			Texture->PropertyData.Data = std::calloc(1, 32);
			Texture->PropertyData.Size = 32;
			Texture->USize() = 4;
			Texture->VSize() = 2;
			Texture->DrawScale() = 0.5f;
			Texture->Format = 5;
			// Two levels, with a size given to the first alone; the tests compare just the count
			// and the array's address.
			Texture->Mipmaps.Resize(2);
			Texture->Mipmaps[0].Width = 4;
			Texture->Mipmaps[0].Height = 2;
			Palette = GC::New<UPalette>(NameString("DescribedPalette"), nullptr, ObjectFlags(0));
		}
		// The globals go back to their saved values so that tests run later in the same process
		// find the layout they had before. The texture and palette objects are not deleted here,
		// since GC::New made them.
		~DescribedTextureFixture()
		{
			Texture->PropertyData.FreeBuffer();
			PropOffsets_Bitmap = savedBitmap;
			PropOffsets_Texture = savedTexture;
		}
		// A copy would release the same property block and restore the offsets a second time.
		DescribedTextureFixture(const DescribedTextureFixture&) = delete;
		DescribedTextureFixture& operator=(const DescribedTextureFixture&) = delete;

		UTexture* Texture = nullptr;
		UPalette* Palette = nullptr;

	private:
		PropertyOffsets_Bitmap savedBitmap;
		PropertyOffsets_Texture savedTexture;
	};
}

// The description takes TextureChanged over into bRealtimeChanged and clears it on the texture, so
// one change is reported by one description.
TEST(RenderTextureInfo, DescribesTheTextureAndHandsOverItsChangedFlag)
{
	DescribedTextureFixture f;
	NullRenderDevice device;
	RenderSubsystem renderer(&device);
	f.Texture->TextureChanged = true;

	TextureInfo info;
	renderer.GetTextureInfo(info, f.Texture);
	EXPECT_EQ(info.CacheKey, f.Texture);
	EXPECT_EQ(info.Texture, f.Texture);
	// Both scales come from the single DrawScale of 0.5.
	EXPECT_FLOAT_EQ(info.UScale, 0.5f);
	EXPECT_FLOAT_EQ(info.VScale, 0.5f);
	EXPECT_EQ(static_cast<int>(info.Format), 5);
	EXPECT_EQ(info.USize, 4);
	EXPECT_EQ(info.VSize, 2);
	EXPECT_EQ(info.NumMips, 2);
	// The description points into the texture's own level array, so it holds just as long as that
	// array is not reallocated.
	EXPECT_EQ(info.Mips, f.Texture->Mipmaps.Data);
	EXPECT_EQ(info.Palette, nullptr) << "no palette object";
	EXPECT_FLOAT_EQ(info.Pan.x, 0.0f);
	EXPECT_TRUE(info.bRealtimeChanged);
	EXPECT_FALSE(f.Texture->TextureChanged) << "the device took the change";

	// A fresh description, so that a true left over from the first call cannot hide in it.
	TextureInfo again;
	renderer.GetTextureInfo(again, f.Texture);
	EXPECT_FALSE(again.bRealtimeChanged);

	// A null texture is valid input and gives an empty description.
	TextureInfo none;
	renderer.GetTextureInfo(none, nullptr);
	EXPECT_EQ(none.CacheKey, nullptr);
	EXPECT_EQ(none.NumMips, 0);
	EXPECT_EQ(none.Palette, nullptr);
}

TEST(RenderTextureInfo, ShortPaletteIsPaddedTo256OpaqueBlackColours)
{
	DescribedTextureFixture f;
	NullRenderDevice device;
	RenderSubsystem renderer(&device);
	f.Texture->Palette() = f.Palette;
	f.Palette->Colors.Add(0x11223344);
	f.Palette->Colors.Add(0x55667788);
	f.Palette->Colors.Add(0x99AABBCC);

	TextureInfo info;
	renderer.GetTextureInfo(info, f.Texture);
	ASSERT_NE(info.Palette, nullptr);
	EXPECT_NE(info.Palette, f.Palette->Colors.Data) << "a copy: the palette's own array is too short to read 256 colours from";
	EXPECT_EQ(info.Palette[0], 0x11223344u);
	EXPECT_EQ(info.Palette[2], 0x99AABBCCu);
	for (int i = 3; i < 256; i++)
		ASSERT_EQ(info.Palette[i], 0xFF000000u) << i;

	// A palette changed since follows in the next description.
	f.Palette->Colors[1] = 0x01020304;
	// Colors[1] was written straight into the array with no changed flag set, so the padded copy
	// has to follow the palette's contents and not a notification.
	renderer.GetTextureInfo(info, f.Texture);
	EXPECT_EQ(info.Palette[1], 0x01020304u);

	// A full palette is handed over as it is.
	f.Palette->Colors.Resize(256);
	// With 256 entries no padding is needed, and the pointer is the palette's own array again.
	renderer.GetTextureInfo(info, f.Texture);
	EXPECT_EQ(info.Palette, f.Palette->Colors.Data);
}

// The expected pan is the stored pan negated, less clock times speed on an axis whose flag is set.
// With clock 640, U gives -7 - 640 * 2 = -1287 and V gives 3 - 640 * 0.5 = -317.
TEST(RenderTextureInfo, SurfacePanFollowsTheClockOnlyWithAutoPan)
{
	struct Case
	{
		uint32_t flags;
		float panClock;
		float u;
		float v;
	};
	// Stored pan U 7, V -3; pan speeds U 2, V 0.5.
	const Case cases[] = {
		{ 0, 0.0f, -7.0f, 3.0f },
		{ 0, 640.0f, -7.0f, 3.0f },
		{ 0, 1.0e6f, -7.0f, 3.0f },
		{ PolyFlags::AutoUPan, 640.0f, -7.0f - 1280.0f, 3.0f },
		{ PolyFlags::AutoVPan, 640.0f, -7.0f, 3.0f - 320.0f },
		{ PolyFlags::AutoUPan | PolyFlags::AutoVPan, 64.0f, -7.0f - 128.0f, 3.0f - 32.0f },
	};
	NullRenderDevice device;
	RenderSubsystem renderer(&device);
	for (const Case& c : cases)
	{
		SCOPED_TRACE("flags " + std::to_string(c.flags) + " clock " + std::to_string(c.panClock));
		// The clock is set by hand, so the result does not depend on real time.
		renderer.PanClock = c.panClock;

		BspSurface surface;
		surface.PanU = 7;
		surface.PanV = -3;
		surface.PolyFlags = c.flags;
		TextureInfo fromSurface;
		// The texture is null, yet the pan must still be filled in: it depends on the surface, the
		// clock and the two speeds passed last.
		renderer.GetSurfaceTextureInfo(fromSurface, surface, nullptr, 2.0f, 0.5f);
		EXPECT_FLOAT_EQ(fromSurface.Pan.x, c.u);
		EXPECT_FLOAT_EQ(fromSurface.Pan.y, c.v);

		// A Poly with the same pan and flags must give the same numbers as the BspSurface.
		Poly poly;
		poly.PanU = 7;
		poly.PanV = -3;
		poly.PolyFlags = c.flags;
		TextureInfo fromPoly;
		renderer.GetSurfaceTextureInfo(fromPoly, poly, nullptr, 2.0f, 0.5f);
		EXPECT_FLOAT_EQ(fromPoly.Pan.x, c.u);
		EXPECT_FLOAT_EQ(fromPoly.Pan.y, c.v);
	}

}

namespace
{
	// Records the calls in place of animating, so a test can count how often the renderer really
	// advanced the texture.
	class CountedAnimationTexture : public UTexture
	{
	public:
		using UTexture::UTexture;
		void UpdateAnimation(float seconds) override
		{
			Updates++;
			LastSeconds = seconds;
		}
		int Updates = 0;
		float LastSeconds = 0.0f;
	};
}

TEST(RenderTextureInfo, TextureAdvancesOncePerDrawnScene)
{
	NullRenderDevice device;
	RenderSubsystem renderer(&device);
	auto* texture = GC::New<CountedAnimationTexture>(NameString("Counted"), nullptr, ObjectFlags(0));
	renderer.FrameTime = 0.04f;

	// The second call falls in the same frame and must do nothing, as LastUpdateFrame already
	// equals FrameCounter.
	renderer.UpdateTexture(texture);
	renderer.UpdateTexture(texture);
	EXPECT_EQ(texture->Updates, 1);
	EXPECT_FLOAT_EQ(texture->LastSeconds, 0.04f);
	EXPECT_EQ(texture->LastUpdateFrame, renderer.FrameCounter);

	// Raising the counter by hand stands for the next drawn scene, which allows one more update.
	renderer.FrameCounter++;
	renderer.UpdateTexture(texture);
	renderer.UpdateTexture(texture);
	EXPECT_EQ(texture->Updates, 2);

	// No expectation follows: the call just has to return for a null texture.
	renderer.UpdateTexture(nullptr);
}
