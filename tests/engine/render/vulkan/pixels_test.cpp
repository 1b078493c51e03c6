// ctest-labels: display
// What the Vulkan device draws, pixel by pixel: the scene shader's darkening,
// masking, the blend states of the poly flags, light maps,
// lines against the scene's depth and the widget canvas, each read back
// through ReadPixels after a whole frame.

#include "pixelsfixture.h"

#include "launcher/launchersettings.h"
#include "render/renderdevicecanvas.h"

#include <string>
#include <vector>

namespace
{
	using vulkantest::DarkenedTexel;
	using vulkantest::PixelsTestTexture;
	using vulkantest::To8Bit;

	class VulkanPixelsTest : public vulkantest::PixelsTest
	{
	protected:
		// A surface of the light map over the whole window, view depth z.
		void DrawLitSurface(TextureInfo* lightMap, float z, uint32_t polyFlags = 0, float colorScale = 1.0f)
		{
			const vec3 corners[4] = { vec3(-4.0f * z, -4.0f * z, z), vec3(4.0f * z, -4.0f * z, z), vec3(4.0f * z, 4.0f * z, z), vec3(-4.0f * z, 4.0f * z, z) };
			SurfaceInfo surface;
			surface.PolyFlags = polyFlags;
			surface.LightMap = lightMap;
			surface.ColorScale = colorScale;
			SurfaceFacet facet;
			facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
			facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
			facet.ZAxis = vec3(0.0f, 0.0f, 1.0f);
			facet.Vertices = corners;
			facet.NumVertices = 4;
			Renderer->DrawSurface(&Frame, &surface, &facet);
		}
	};
}

TEST_F(VulkanPixelsTest, MaskedIndexZeroShowsTheBackground)
{
	// A 4x4 texture: index 0 in the left half, index 7 in the right half.
	std::vector<uint8_t> indices(16);
	for (int i = 0; i < 16; i++)
		indices[i] = (i % 4) < 2 ? 0 : 7;
	PixelsTestTexture texture(TextureFormat::P8, 4, 4, indices);
	texture.Palette[0] = PixelsTestTexture::PaletteEntry(250, 250, 250);
	texture.Palette[7] = PixelsTestTexture::PaletteEntry(200, 100, 40);

	struct Case
	{
		const char* Name;
		uint32_t Flags;
		bool IndexZeroShown;
	};
	const Case cases[] = {
		{ "masked", PolyFlags::Masked | PolyFlags::NoSmooth, false },
		{ "unmasked", PolyFlags::NoSmooth, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		BeginFrame();
		Background(vec4(0.0f, 0.0f, 1.0f, 1.0f));
		Tile(&texture.Info, 64.0f, 64.0f, 128.0f, 128.0f, vec4(1.0f), c.Flags, 4.0f, 4.0f);
		const std::vector<uint32_t> pixels = EndFrame();

		// Left half: index 0.
		if (c.IndexZeroShown)
			EXPECT_PIXEL_NEAR(At(pixels, 96, 128), To8Bit(DarkenedTexel(250)), To8Bit(DarkenedTexel(250)), To8Bit(DarkenedTexel(250)));
		else
			EXPECT_PIXEL_NEAR(At(pixels, 96, 128), 0, 0, 255);
		// Right half: index 7 either way.
		EXPECT_PIXEL_NEAR(At(pixels, 160, 128), To8Bit(DarkenedTexel(200)), To8Bit(DarkenedTexel(100)), To8Bit(DarkenedTexel(40)));
		// Outside the tile.
		EXPECT_PIXEL_NEAR(At(pixels, 20, 20), 0, 0, 255);
	}
}

TEST_F(VulkanPixelsTest, BlendedTilesFollowTheBlendEquations)
{
	// The background D and the texel T (a solid texture, alpha A); the
	// source S is the darkened texel times the tile's colour C.
	const vec4 background(0.2f, 0.4f, 0.6f, 1.0f);
	const int texel[4] = { 200, 100, 40, 128 };
	PixelsTestTexture texture = PixelsTestTexture::Solid(texel[0], texel[1], texel[2], texel[3]);
	const vec3 dark(DarkenedTexel(texel[0]), DarkenedTexel(texel[1]), DarkenedTexel(texel[2]));
	const float alpha = texel[3] / 255.0f;

	struct Case
	{
		const char* Name;
		uint32_t Flags;
		vec4 Color;
		// The result of one channel from S, D and the source alpha.
		float (*Blend)(float s, float d, float a);
	};
	const Case cases[] = {
		// ONE, ONE_MINUS_SRC_COLOR
		{ "translucent", PolyFlags::Translucent, vec4(0.8f, 0.6f, 1.0f, 1.0f), [](float s, float d, float) { return s + d * (1.0f - s); } },
		// DST_COLOR, SRC_COLOR, the tile's colour taken as white
		{ "modulated", PolyFlags::Modulated, vec4(1.0f), [](float s, float d, float) { return s * d + d * s; } },
		// ONE, ONE_MINUS_SRC_ALPHA
		{ "alpha blend", PolyFlags::AlphaBlend, vec4(0.5f, 1.0f, 0.75f, 1.0f), [](float s, float d, float a) { return s + d * (1.0f - a); } },
		// A plain write: the source alone.
		{ "opaque", 0, vec4(1.0f, 0.5f, 1.0f, 1.0f), [](float s, float, float) { return s; } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		BeginFrame();
		Background(background);
		Tile(&texture.Info, 100.0f, 60.0f, 80.0f, 80.0f, c.Color, c.Flags | PolyFlags::NoSmooth);
		const std::vector<uint32_t> pixels = EndFrame();

		const vec3 color = (c.Flags & PolyFlags::Modulated) ? vec3(1.0f) : vec3(c.Color.x, c.Color.y, c.Color.z);
		const int r = To8Bit(c.Blend(dark.x * color.x, background.x, alpha));
		const int g = To8Bit(c.Blend(dark.y * color.y, background.y, alpha));
		const int b = To8Bit(c.Blend(dark.z * color.z, background.z, alpha));
		EXPECT_PIXEL_NEAR(At(pixels, 140, 100), r, g, b);
		EXPECT_PIXEL_NEAR(At(pixels, 20, 20), To8Bit(background.x), To8Bit(background.y), To8Bit(background.z));
	}
}

TEST_F(VulkanPixelsTest, LightMapIsTwiceAndOnceWithOneX)
{
	PixelsTestTexture lightMap = PixelsTestTexture::Solid(64, 96, 32, 255);
	const float lm[3] = { 64 / 255.0f, 96 / 255.0f, 32 / 255.0f };

	struct Case
	{
		const char* Name;
		LightMode Light;
		float Scale;
	};
	const Case cases[] = {
		{ "normal", LightMode::Normal, 2.0f },
		{ "one-x", LightMode::OneX, 1.0f },
	};
	const LightMode saved = LauncherSettings::Get().RenderDevice.Light;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		LauncherSettings::Get().RenderDevice.Light = c.Light;
		RecreateRenderer();
		EXPECT_EQ(Renderer->LightMode, static_cast<uint8_t>(c.Light));
		BeginFrame();
		DrawLitSurface(&lightMap.Info, 10.0f);
		const std::vector<uint32_t> pixels = EndFrame();
		EXPECT_PIXEL_NEAR(At(pixels, 160, 120), To8Bit(lm[0] * c.Scale), To8Bit(lm[1] * c.Scale), To8Bit(lm[2] * c.Scale));
	}
	LauncherSettings::Get().RenderDevice.Light = saved;
}

TEST_F(VulkanPixelsTest, LineWithoutSceneDepthStaysInFront)
{
	struct Case
	{
		const char* Name;
		uint32_t LineFlags;
		bool Shown;
	};
	const Case cases[] = {
		{ "in front of the scene", 0, true },
		{ "in the scene's depth", LineFlagSceneDepth, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		BeginFrame();
		// A grey occluding surface at view depth 2, the line behind it at 10.
		DrawLitSurface(nullptr, 2.0f, PolyFlags::Occlude, 0.5f);
		Renderer->Draw3DLine(&Frame, vec4(1.0f, 0.0f, 0.0f, 1.0f), c.LineFlags, vec3(-5.0f, 0.05f, 10.0f), vec3(5.0f, 0.05f, 10.0f));
		const std::vector<uint32_t> pixels = EndFrame();

		int redRows = 0;
		int greyRows = 0;
		for (int y = 0; y < Window->GetPixelHeight(); y++)
		{
			const uint32_t pixel = At(pixels, 160, y);
			redRows += Red(pixel) > 200 && Green(pixel) < 30 && Blue(pixel) < 30 ? 1 : 0;
			greyRows += std::abs(Red(pixel) - 128) <= 1 && std::abs(Green(pixel) - 128) <= 1 && std::abs(Blue(pixel) - 128) <= 1 ? 1 : 0;
		}
		EXPECT_EQ(redRows > 0, c.Shown) << redRows << " red rows";
		EXPECT_GE(greyRows, Window->GetPixelHeight() - 2);
	}
}

TEST_F(VulkanPixelsTest, CanvasFillTileCoversWhiteInFullColour)
{
	RenderDeviceCanvas canvas(Renderer.get());
	canvas.Attach(Window->GetDisplayWindow());
	canvas.Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));
	canvas.FillTile(40.0f, 30.0f, 100.0f, 50.0f, Colorf(1.0f, 0.0f, 0.0f, 0.5f));
	canvas.End();
	std::vector<uint32_t> pixels(static_cast<size_t>(Window->GetPixelWidth()) * Window->GetPixelHeight(), 0xDEADBEEF);
	Renderer->ReadPixels(pixels.data(), Window->GetPixelWidth(), Window->GetPixelHeight());
	EXPECT_PIXEL_NEAR(At(pixels, 90, 55), 255, 0, 0);
	EXPECT_PIXEL_NEAR(At(pixels, 200, 150), 255, 255, 255);
	canvas.Detach();
}

// The caller's buffer may be of another size than the window (a resize the
// device has not seen yet): the part both share is copied, nothing beyond the
// buffer is written, and the rest of a larger buffer stays as it was.
TEST_F(VulkanPixelsTest, ReadPixelsCopiesThePartTheBufferAndTheWindowShare)
{
	RenderDeviceCanvas canvas(Renderer.get());
	canvas.Attach(Window->GetDisplayWindow());
	canvas.Begin(Colorf(0.0f, 0.0f, 1.0f, 1.0f));
	canvas.FillTile(10.0f, 5.0f, 30.0f, 20.0f, Colorf(1.0f, 0.0f, 0.0f, 1.0f));
	canvas.End();
	const int width = Window->GetPixelWidth();
	const int height = Window->GetPixelHeight();
	std::vector<uint32_t> full(static_cast<size_t>(width) * height, 0xDEADBEEF);
	Renderer->ReadPixels(full.data(), width, height);

	std::vector<uint32_t> small(static_cast<size_t>(25) * 12, 0xDEADBEEF);
	Renderer->ReadPixels(small.data(), 25, 12);
	for (int y = 0; y < 12; y++)
	{
		for (int x = 0; x < 25; x++)
			ASSERT_EQ(small[static_cast<size_t>(y) * 25 + x], full[static_cast<size_t>(y) * width + x]) << x << "," << y;
	}

	const int largeWidth = width + 7;
	const int largeHeight = height + 3;
	std::vector<uint32_t> large(static_cast<size_t>(largeWidth) * largeHeight, 0xDEADBEEF);
	Renderer->ReadPixels(large.data(), largeWidth, largeHeight);
	int copied = 0;
	int untouched = 0;
	for (int y = 0; y < largeHeight; y++)
	{
		for (int x = 0; x < largeWidth; x++)
		{
			const uint32_t pixel = large[static_cast<size_t>(y) * largeWidth + x];
			if (x < width && y < height)
				copied += pixel == full[static_cast<size_t>(y) * width + x];
			else
				untouched += pixel == 0xDEADBEEF;
		}
	}
	EXPECT_EQ(copied, width * height);
	EXPECT_EQ(untouched, largeWidth * largeHeight - width * height);
	EXPECT_PIXEL_NEAR(At(full, 20, 10), 255, 0, 0);
	canvas.Detach();
}
