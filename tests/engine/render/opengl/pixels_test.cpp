// ctest-labels: display
// What the device draws, read back through ReadPixels: the scene shader's
// formulas, the draw operations' geometry and the present pass.

#include "glfixture.h"

#include <algorithm>
#include <cmath>

using namespace opengltest;

namespace
{
	// A palette colour from its bytes R, G, B, A.
	constexpr uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | (g << 8) | (b << 16) | (a << 24); }

	// A palettised texture that owns its level and palette.
	struct P8Texture
	{
		// Fills the level row by row from indices, which should hold width x height bytes. Colours
		// past the 256th are dropped, and entries that no colour is given for stay 0, transparent
		// black.
		P8Texture(int width, int height, const std::vector<uint8_t>& indices, const std::vector<uint32_t>& colors)
		{
			for (size_t i = 0; i < colors.size() && i < 256; i++)
				Palette[i] = colors[i];
			Mip.Width = width;
			Mip.Height = height;
			for (uint8_t index : indices)
				Mip.Data.Add(index);
			// The key is the object's own address, and Mips and Palette point into the object too.
			// It must therefore outlive every draw that uses Info, and two objects never share a
			// cache entry.
			Info.CacheKey = this;
			Info.USize = width;
			Info.VSize = height;
			Info.NumMips = 1;
			Info.Mips = &Mip;
			Info.Palette = Palette;
		}
		// One colour everywhere.
		static P8Texture Solid(uint32_t color) { return P8Texture(4, 4, std::vector<uint8_t>(16, 1), { 0, color }); }

		// A memberwise copy would leave Info pointing at the other object's level, palette and
		// key. Delegating with empty lists aims Info at this object first, then the level and
		// colours are copied over. Other changes made to the source's Info, such as flags, are not
		// carried along. Declaring this constructor also removes the implicit move, so a moved
		// texture comes through here as well.
		P8Texture(const P8Texture& other) : P8Texture(other.Mip.Width, other.Mip.Height, {}, {})
		{
			Mip = other.Mip;
			std::copy(std::begin(other.Palette), std::end(other.Palette), Palette);
		}

		TextureMip Mip;
		uint32_t Palette[256] = {};
		TextureInfo Info;
	};

	// The scene shader's darkClamp of one 8-bit channel, as the read-back gives it.
	int DarkClamped(uint32_t value)
	{
		// Values up to 3.1 become 0 and the rest are stretched back over the full range. So 3
		// gives 0, 4 gives 0.9 / 251.9 x 255 = 0.91, rounded to 1, and 255 stays 255.
		const double cutoff = 3.1 / 255.0;
		const double v = std::clamp((value / 255.0 - cutoff) / (1.0 - cutoff), 0.0, 1.0);
		return static_cast<int>(std::lround(v * 255.0));
	}

	class GLPixels : public DeviceTest
	{
	protected:
		// Maps the whole texture onto the rectangle, so w and h equal to the texture's size give
		// one texel per pixel. A null texture counts as 1x1. The colour is a by-value copy handed
		// over for both colour arguments, so whatever the device writes into it is lost here; a
		// test that needs to see that calls DrawTile itself.
		void Tile(TextureInfo* texture, float x, float y, float w, float h, vec4 color, uint32_t flags, float z = 1.0f)
		{
			Renderer->DrawTile(&Frame, texture, x, y, w, h, 0, 0, static_cast<float>(texture ? texture->USize : 1), static_cast<float>(texture ? texture->VSize : 1),
				z, &color, &color, flags);
		}

		// A square facing the eye at view depth z that covers the window.
		void Wall(SurfaceInfo& surface, float z)
		{
			// The half size grows with the depth, so the wall takes the same share of the view at
			// any z: depth 100 puts the corners at -200 and 200. Tests can then vary the depth
			// alone.
			const float e = z * 2.0f;
			const vec3 corners[4] = { vec3(-e, -e, z), vec3(e, -e, z), vec3(e, e, z), vec3(-e, e, z) };
			SurfaceFacet facet;
			facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
			facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
			facet.Vertices = corners;
			facet.NumVertices = 4;
			Renderer->DrawSurface(&Frame, &surface, &facet);
		}

		// Ends the frame before reading it back, so a frame must have been opened with Begin or
		// Lock. Calling Pixels again afterwards reads the same frame once more.
		std::vector<uint32_t> Present()
		{
			Renderer->Unlock(true);
			return Pixels();
		}
	};

	TEST_F(GLPixels, NearestTileDrawsItsTexelsOneToOne)
	{
		// Columns run through indices 1 to 4 twice, so a shift of one column shows up at once.
		// Every row would be alike without the marker below, which tells a picture turned upside
		// down.
		std::vector<uint8_t> indices(64);
		for (int i = 0; i < 64; i++)
			indices[i] = static_cast<uint8_t>(i % 4 + 1);
		P8Texture texture(8, 8, indices, { 0, RGBA(255, 0, 0), RGBA(0, 255, 0), RGBA(0, 0, 255), RGBA(10, 20, 30) });
		// A row marker: the first row is white.
		for (int x = 0; x < 8; x++)
			texture.Mip.Data[x] = 5;
		// Setting a colour after construction still counts, because Info.Palette points at this
		// array and nothing has been uploaded before the draw.
		texture.Palette[5] = RGBA(255, 255, 255);
		Begin();
		Tile(&texture.Info, 20, 10, 8, 8, vec4(1.0f), PolyFlags::NoSmooth);
		std::vector<uint32_t> pixels = Present();
		for (int y = 0; y < 8; y++)
		{
			for (int x = 0; x < 8; x++)
			{
				const uint32_t expected = texture.Palette[texture.Mip.Data[y * 8 + x]];
				const uint32_t got = At(pixels, 20 + x, 10 + y);
				// ASSERT rather than EXPECT, so that a wrong picture stops at its first bad
				// channel instead of reporting up to 64 pixels.
				ASSERT_NEAR(Red(got), DarkClamped(expected & 0xff), 1) << x << "," << y;
				ASSERT_NEAR(Green(got), DarkClamped((expected >> 8) & 0xff), 1) << x << "," << y;
				ASSERT_NEAR(Blue(got), DarkClamped((expected >> 16) & 0xff), 1) << x << "," << y;
			}
		}
		// The tile covers columns 20 to 27. The neighbours 19 and 28 must keep the clear colour,
		// which catches an edge that is half a pixel off.
		EXPECT_EQ(Red(At(pixels, 19, 10)), 0);
		EXPECT_EQ(Red(At(pixels, 28, 10)), 0);
	}

	TEST_F(GLPixels, MaskedIndexZeroLeavesTheBackgroundUnmaskedDrawsItsColour)
	{
		// A checkerboard of blue (index 0) and yellow (index 1). With the green clear colour, each
		// of the three possible outcomes at a pixel has its own colour.
		P8Texture texture(4, 4, { 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0 }, { RGBA(0, 0, 255), RGBA(255, 255, 0) });
		Begin(vec4(0.0f, 1.0f, 0.0f, 1.0f));
		// The same texture is drawn masked and then unmasked in one frame, so the cache has to
		// keep both copies side by side.
		Tile(&texture.Info, 0, 0, 4, 4, vec4(1.0f), PolyFlags::NoSmooth | PolyFlags::Masked);
		Tile(&texture.Info, 8, 0, 4, 4, vec4(1.0f), PolyFlags::NoSmooth);
		std::vector<uint32_t> pixels = Present();
		// Masked: index 0 shows the green clear colour.
		EXPECT_EQ(Green(At(pixels, 0, 0)), 255);
		EXPECT_EQ(Red(At(pixels, 0, 0)), 0);
		EXPECT_EQ(Red(At(pixels, 1, 0)), 255);
		EXPECT_EQ(Blue(At(pixels, 1, 0)), 0);
		// Unmasked: index 0 is its palette colour.
		EXPECT_EQ(Blue(At(pixels, 8, 0)), 255);
		EXPECT_EQ(Green(At(pixels, 8, 0)), 0);
		// Two copies of one palettised texture.
		EXPECT_EQ(Renderer->Textures->CachedCount(0), 1u);
		// Argument 1 counts the masked copies and 0 the plain ones.
		EXPECT_EQ(Renderer->Textures->CachedCount(1), 1u);
	}

	TEST_F(GLPixels, DarkClampTakesTexelsNearBlackToBlackAndKeepsWhite)
	{
		P8Texture texture(4, 1, { 0, 1, 2, 3 }, { RGBA(3, 3, 3), RGBA(255, 255, 255), RGBA(4, 4, 4), RGBA(128, 128, 128) });
		// A blue background separates a texel drawn as black from a texel not drawn at all: the
		// first pixel must have lost its blue.
		Begin(vec4(0.0f, 0.0f, 1.0f, 1.0f));
		Tile(&texture.Info, 0, 0, 4, 1, vec4(1.0f), PolyFlags::NoSmooth);
		std::vector<uint32_t> pixels = Present();
		EXPECT_EQ(Red(At(pixels, 0, 0)), 0);
		EXPECT_EQ(Blue(At(pixels, 0, 0)), 0);
		EXPECT_EQ(Red(At(pixels, 1, 0)), 255);
		// 4 lies just above the cutoff of 3.1, so it is the first whole value that is not black:
		// 0.9 / 251.9 x 255 rounds to 1.
		EXPECT_EQ(Red(At(pixels, 2, 0)), 1);
		// (128 - 3.1) / (255 - 3.1) of the way.
		EXPECT_NEAR(Red(At(pixels, 3, 0)), std::lround((128 - 3.1) / (255 - 3.1) * 255), 1);
	}

	TEST_F(GLPixels, LightMapDoublesUnlessOneX)
	{
		// The wall's 200 goes through darkClamp first and becomes 196.9 / 251.9 = 0.782. Times the
		// light 64, 128, 32 that gives about 50, 100, 25 in mode 1 and 100, 200, 50 in mode 0.
		// Nothing reaches 255, so the doubling is seen unclipped.
		P8Texture white = P8Texture::Solid(RGBA(200, 200, 200));
		P8Texture light = P8Texture::Solid(RGBA(64, 128, 32));
		SurfaceInfo surface;
		surface.Texture = &white.Info;
		surface.LightMap = &light.Info;
		for (int mode : { 0, 1 })
		{
			Renderer->LightMode = static_cast<uint8_t>(mode);
			Begin();
			Wall(surface, 100.0f);
			std::vector<uint32_t> pixels = Present();
			const double base = (200 - 3.1) / (255 - 3.1);
			const double scale = mode == 1 ? 1.0 : 2.0;
			const uint32_t p = At(pixels, 160, 120);
			EXPECT_NEAR(Red(p), std::lround(std::min(1.0, base * 64 / 255 * scale) * 255), 1) << mode;
			EXPECT_NEAR(Green(p), std::lround(std::min(1.0, base * 128 / 255 * scale) * 255), 1) << mode;
			EXPECT_NEAR(Blue(p), std::lround(std::min(1.0, base * 32 / 255 * scale) * 255), 1) << mode;
		}
	}

	TEST_F(GLPixels, DetailTextureFadesWithViewDepth)
	{
		P8Texture white = P8Texture::Solid(RGBA(255, 255, 255));
		P8Texture detail = P8Texture::Solid(RGBA(0, 0, 0));
		SurfaceInfo surface;
		surface.Texture = &white.Info;
		surface.DetailTexture = &detail.Info;
		// d = (0 - 0.5) x 0.8 + 1 = 0.6, applied as 2 - depth / 380 of the way.
		const struct
		{
			float Depth;
			double Expected;
		} cases[] = { { 300.0f, 0.6 }, { 570.0f, 0.8 }, { 800.0f, 1.0 } };
		// The share 2 - depth / 380 is clamped to 0 to 1. At 300 it is 1.21, so the detail counts
		// fully: 0.6, read as 153. At 570 it is 0.5, halfway from 1 to 0.6: 0.8, read as 204. At
		// 800 it is below 0 and the wall stays white.
		for (const auto& c : cases)
		{
			Begin();
			Wall(surface, c.Depth);
			std::vector<uint32_t> pixels = Present();
			EXPECT_NEAR(Red(At(pixels, 160, 120)), std::lround(c.Expected * 255), 1) << c.Depth;
		}
	}

	TEST_F(GLPixels, FlashOverlayAtRedScaleQuarterHalvesAndAddsTheFog)
	{
		// Lock is called directly because the flash scale and fog are its first two arguments; the
		// third is the clear colour. The overlay gives clear x scale x 2 + fog: red 0.8 x 0.5 +
		// 0.1 = 0.5, green 0.4 x 0.5 + 0.2 = 0.4, blue 0.2 x 0.5 + 0.3 = 0.4, hence 128, 102, 102.
		Renderer->Lock(vec4(0.25f, 0.25f, 0.25f, 1.0f), vec4(0.1f, 0.2f, 0.3f, 1.0f), vec4(0.8f, 0.4f, 0.2f, 1.0f), nullptr, nullptr);
		Frame = WindowFrame();
		// The frame has to be set after Lock and before the first draw, as this test does by hand.
		Renderer->SetSceneFrame(&Frame);
		Renderer->DrawFlashOverlay();
		std::vector<uint32_t> pixels = Present();
		const uint32_t p = At(pixels, 100, 100);
		EXPECT_NEAR(Red(p), 128, 1);
		EXPECT_NEAR(Green(p), 102, 1);
		EXPECT_NEAR(Blue(p), 102, 1);
	}

	TEST_F(GLPixels, LinesWithoutTheSceneDepthFlagDrawInFrontOfTheScene)
	{
		P8Texture white = P8Texture::Solid(RGBA(255, 255, 255));
		SurfaceInfo surface;
		surface.Texture = &white.Info;
		Begin();
		Wall(surface, 10.0f);
		// Behind the wall in view depth, each on its own row.
		Renderer->Draw2DLine(&Frame, vec4(1.0f, 0.0f, 0.0f, 1.0f), 0, vec3(0.0f, 50.5f, 1000.0f), vec3(320.0f, 50.5f, 1000.0f));
		// With the flag the line is tested against the wall's depth of 10, and at 1000 it loses,
		// so row 60 stays white. The y of 60.5 is the centre of that row, which keeps the line on
		// one row.
		Renderer->Draw2DLine(&Frame, vec4(1.0f, 0.0f, 0.0f, 1.0f), LineFlagSceneDepth, vec3(0.0f, 60.5f, 1000.0f), vec3(320.0f, 60.5f, 1000.0f));
		Renderer->Draw2DRect(&Frame, vec4(0.0f, 1.0f, 0.0f, 1.0f), 0, 100.0f, 100.0f, 110.0f, 110.0f, 1000.0f);
		std::vector<uint32_t> pixels = Present();
		EXPECT_EQ(Red(At(pixels, 160, 50)), 255);
		// Red is 255 in both the white wall and the red line; only the missing green shows that
		// the line was drawn.
		EXPECT_EQ(Green(At(pixels, 160, 50)), 0);
		EXPECT_EQ(Green(At(pixels, 160, 60)), 255);
		EXPECT_EQ(Blue(At(pixels, 160, 60)), 255);
		// The rectangle spans 99.5 to 110.5: eleven pixels, their centres on
		// the left and top edges inside.
		for (int i : { 99, 105, 109 })
		{
			EXPECT_EQ(Red(At(pixels, i, i)), 0) << i;
			EXPECT_EQ(Green(At(pixels, i, i)), 255) << i;
		}
		EXPECT_EQ(Red(At(pixels, 98, 98)), 255);
		// Pixel 110 has its centre at 110.5, exactly on the right and bottom edges. Those edges
		// are exclusive, so the wall remains there, while 99 with its centre at 99.5 is filled.
		EXPECT_EQ(Red(At(pixels, 110, 110)), 255);
	}

	TEST_F(GLPixels, PolyFlagsMinusOneTakeTheTileColourAsBlendConstant)
	{
		P8Texture white = P8Texture::Solid(RGBA(255, 255, 255));
		Begin(vec4(0.0f, 0.0f, 1.0f, 1.0f));
		vec4 color(1.0f, 0.5f, 0.25f, 1.0f);
		// All bits set is a value of its own, not a combination of flags. DrawTile is called
		// directly because it overwrites the colour it is given with white once it has taken the
		// blend constant from it.
		Renderer->DrawTile(&Frame, &white.Info, 10, 10, 20, 20, 0, 0, 4, 4, 1.0f, &color, &color, 0xFFFFFFFF);
		EXPECT_EQ(color.x, 1.0f);
		EXPECT_EQ(color.y, 1.0f);
		EXPECT_EQ(color.z, 1.0f);
		// The pipeline is looked at while the tile is still the current batch, before Present ends
		// the frame. Index 32 is the one GetPipelineIndex gives for these flags.
		EXPECT_EQ(Renderer->Batch.Pipeline, &Renderer->ScenePass.Pipelines[32]);
		std::vector<uint32_t> pixels = Present();
		const uint32_t p = At(pixels, 20, 20);
		// White texels let the constant (1, 0.5, 0.25) through as 255, 128, 64. The blue
		// background adds nothing under the tile, or blue would be 255 as it is at (5, 5).
		EXPECT_EQ(Red(p), 255);
		EXPECT_NEAR(Green(p), 128, 1);
		EXPECT_NEAR(Blue(p), 64, 1);
		EXPECT_EQ(Blue(At(pixels, 5, 5)), 255);
	}

	TEST_F(GLPixels, NeutralPresentAndGammaCorrectedScreenshotAgreeWithinTheDither)
	{
		std::vector<uint8_t> indices(64);
		for (int i = 0; i < 64; i++)
			indices[i] = static_cast<uint8_t>(i);
		// Sixty-four different colours: red climbs from 0 to 252 while green falls from 255 to 3,
		// so both ends of the range go through the gamma step.
		std::vector<uint32_t> colors(64);
		for (uint32_t i = 0; i < 64; i++)
			colors[i] = RGBA(i * 4, 255 - i * 4, (i * 37) & 255);
		P8Texture texture(8, 8, indices, colors);
		Begin();
		Tile(&texture.Info, 0, 0, 8, 8, vec4(1.0f), PolyFlags::NoSmooth);
		std::vector<uint32_t> plain = Present();
		// Only the way of reading changes. No new frame is drawn, so both pictures come from the
		// same rendered scene and any difference belongs to the present pass.
		Renderer->GammaCorrectScreenshots = true;
		std::vector<uint32_t> presented = Pixels();
		for (int y = 0; y < 8; y++)
		{
			for (int x = 0; x < 8; x++)
			{
				EXPECT_NEAR(Red(At(presented, x, y)), Red(At(plain, x, y)), 1) << x << "," << y;
				EXPECT_NEAR(Green(At(presented, x, y)), Green(At(plain, x, y)), 1) << x << "," << y;
				EXPECT_NEAR(Blue(At(presented, x, y)), Blue(At(plain, x, y)), 1) << x << "," << y;
			}
		}
		// The bottom row stays the clear colour both ways: the rows are not turned over.
		EXPECT_EQ(Red(At(presented, 0, 239)), 0);
		EXPECT_EQ(Green(At(presented, 0, 239)), 0);
	}

	class GLPixelsMSAA : public GLPixels
	{
	protected:
		void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) override { settings.Antialias = AntialiasMode::MSAA4x; }
	};

	TEST_F(GLPixelsMSAA, TileSnapsToWholePixelsAndTargetsHaveFourSamples)
	{
		P8Texture white = P8Texture::Solid(RGBA(255, 255, 255));
		Begin();
		// This is a function pointer that has to be loaded; calling it while null would crash the
		// whole test run instead of failing this test.
		ASSERT_NE(gl.GetTexLevelParameteriv, nullptr);
		GLint samples = 0;
		// The colour buffer is a multisample texture, so it must be bound and queried under that
		// target. It is unbound again so the draws that follow do not inherit the binding.
		gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, Renderer->SceneBuffers.ColorBuffer->name);
		gl.GetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
		gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
		EXPECT_EQ(samples, 4);
		EXPECT_EQ(Renderer->SceneBuffers.Samples, 4);

		// The left edge 10.4 rounds to 10 and the right edge 10.4 + 20.3 = 30.7 rounds to 31.
		// Without the snapping, pixels 10 and 30 would be covered by only some of their four
		// samples and come out grey.
		Tile(&white.Info, 10.4f, 10.4f, 20.3f, 20.3f, vec4(1.0f), 0);
		std::vector<uint32_t> pixels = Present();
		// From 10 to 31: whole pixels 10 to 30, nothing beside them.
		EXPECT_EQ(Red(At(pixels, 10, 15)), 255);
		EXPECT_EQ(Red(At(pixels, 30, 15)), 255);
		EXPECT_EQ(Red(At(pixels, 9, 15)), 0);
		EXPECT_EQ(Red(At(pixels, 31, 15)), 0);
		EXPECT_EQ(Red(At(pixels, 15, 10)), 255);
		EXPECT_EQ(Red(At(pixels, 15, 31)), 0);
	}

	class GLPixelsBloom : public GLPixels
	{
	protected:
		void ChangeSettings(LauncherSettings::RenderDeviceSettings& settings) override
		{
			settings.Bloom = true;
			settings.Antialias = AntialiasMode::MSAA2x;
		}
	};

	// Checks no colours, only that a long mix of calls leaves no GL error. The second round
	// repeats it all after the window has changed size, so the targets have to be made anew.
	TEST_F(GLPixelsBloom, EverySlotResizeFlushAndBloomRunWithoutAGLError)
	{
		P8Texture white = P8Texture::Solid(RGBA(255, 255, 255));
		P8Texture light = P8Texture::Solid(RGBA(128, 128, 128));
		P8Texture fog = P8Texture::Solid(RGBA(10, 10, 10, 128));
		for (int round = 0; round < 2; round++)
		{
			Begin();
			SurfaceInfo surface;
			surface.Texture = &white.Info;
			surface.LightMap = &light.Info;
			surface.MacroTexture = &white.Info;
			surface.FogMap = &fog.Info;
			surface.ColorScale = 0.5f;
			Wall(surface, 50.0f);
			Renderer->ClearZ(&Frame);
			ShadedVertex points[3];
			points[0].Point = vec3(0, 0, 20);
			points[1].Point = vec3(10, 0, 20);
			points[2].Point = vec3(0, 10, 20);
			Renderer->DrawShadedPolygon(&Frame, &white.Info, points, 3, PolyFlags::RenderFog);
			// A polygon without a texture must draw as well.
			Renderer->DrawShadedPolygon(&Frame, nullptr, points, 3, PolyFlags::Modulated);
			Tile(&white.Info, 5, 5, 10, 10, vec4(1.0f), PolyFlags::Translucent);
			Renderer->Draw3DLine(&Frame, vec4(1.0f), 1, vec3(0, 0, 10), vec3(5, 5, 10));
			Renderer->Draw2DLine(&Frame, vec4(1.0f), 0, vec3(0, 0, 1), vec3(5, 5, 1));
			Renderer->Draw2DRect(&Frame, vec4(1.0f), 1, 1, 1, 3, 3, 1);
			const uint8_t hit[2] = { 1, 2 };
			Renderer->PushHitRecord(hit, 2);
			// The count popped has to match the two bytes pushed above.
			Renderer->PopHitRecord(2, true);
			Renderer->CacheTexture(&light.Info, PolyFlags::Masked);
			Renderer->UpdateTextureRegion(&light.Info, 0, 0, 2, 2);
			// Flush comes while the frame is still open, so the overlay and Unlock after it must
			// cope with what it released.
			Renderer->Flush(true);
			Renderer->DrawFlashOverlay();
			Renderer->Unlock(true);
			// The temporary vector lives until the end of this statement, long enough for the
			// call. Its size has to match the width and height passed.
			Renderer->ReadPixels(std::vector<uint32_t>(320 * 240).data(), 320, 240);
			if (round == 0)
			{
				// Resizes between the rounds only. ProcessEvents lets the window take on its new
				// size before the next Begin.
				Window->SetFrameGeometry(Rect::xywh(0, 0, 256, 200));
				DisplayWindow::ProcessEvents();
			}
		}
		EXPECT_EQ(Renderer->SceneBuffers.Width, 256);
		// GL holds an error until it is read, so one check at the end covers both rounds.
		EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
	}
}

namespace
{
	TEST_F(GLPixels, AFrameBelowTheTopDrawsWhereItsRectangleLies)
	{
		P8Texture red = P8Texture::Solid(RGBA(255, 0, 0));
		Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, nullptr);
		// The lower left quarter of the window.
		Frame = WindowFrame();
		// The position, the sizes, their float forms and their halves describe one rectangle and
		// have to be changed together: 160 x 120 with the halves 80 and 60.
		Frame.X = 0;
		Frame.Y = 120;
		Frame.Width = 160;
		Frame.Height = 120;
		Frame.FX = 160.0f;
		Frame.FY = 120.0f;
		Frame.FX2 = 80.0f;
		Frame.FY2 = 60.0f;
		Renderer->SetSceneFrame(&Frame);
		Tile(&red.Info, 0, 0, 160, 120, vec4(1.0f), 0);
		std::vector<uint32_t> pixels = Present();
		// Tile coordinates count from the frame's corner, so the red lies at x 0 to 159, y 120 to
		// 239. GL counts viewport rows from the bottom, so an unconverted Y of 120 would put it in
		// the upper half, where (10, 110) must stay black. A frame filling the window could not
		// show this.
		EXPECT_EQ(Red(At(pixels, 10, 130)), 255);
		EXPECT_EQ(Red(At(pixels, 150, 235)), 255);
		EXPECT_EQ(Red(At(pixels, 10, 110)), 0);
		EXPECT_EQ(Red(At(pixels, 170, 130)), 0);
	}
}
