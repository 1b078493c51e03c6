// ctest-labels: display
// Whole frames of the Vulkan render device on the software driver: what is
// drawn reaches the screen and comes back through ReadPixels.

#include "renderdevicefixture.h"

#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkantextures.h"

#include <vector>

namespace
{
	// Adds nothing to the shared fixture, which supplies Renderer, WindowFrame, Pixels and the
	// colour helpers. It only gives these tests a suite name of their own.
	class VulkanFrameTest : public vulkantest::RenderDeviceTest
	{
	};
}

TEST_F(VulkanFrameTest, ATileReachesTheScreenAndComesBack)
{
	SceneFrame frame = WindowFrame();
	// A flash scale of 0.5 leaves the picture unchanged, as the flash test below shows. The third
	// vector is the clear colour, and the two null pointers mean no hit testing in this frame.
	Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, nullptr);
	ASSERT_TRUE(Renderer->IsLocked);
	Renderer->SetSceneFrame(&frame);
	vec4 color(1.0f, 0.0f, 0.0f, 1.0f);
	vec4 fog(0.0f);
	// The tile spans x from 40 to 140 and y from 30 to 80. The pixel (90, 55) read below is its
	// centre, and (10, 10) lies outside.
	Renderer->DrawTile(&frame, nullptr, 40.0f, 30.0f, 100.0f, 50.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, 0);
	Renderer->DrawFlashOverlay();
	Renderer->Unlock(true);
	EXPECT_FALSE(Renderer->IsLocked);
	// The first Lock made the scene buffers. The count is the base for the check after the second
	// frame.
	EXPECT_EQ(Renderer->SceneBufferCreations, 1u);

	std::vector<uint32_t> pixels = Pixels();
	const uint32_t inside = At(pixels, 90, 55);
	// The bounds are loose, so small rounding on the way through the scene buffer and the screen
	// does not fail the test.
	EXPECT_GT(Red(inside), 200) << std::hex << inside;
	EXPECT_LT(Green(inside), 30) << std::hex << inside;
	EXPECT_LT(Blue(inside), 30) << std::hex << inside;
	const uint32_t outside = At(pixels, 10, 10);
	EXPECT_LT(Red(outside), 30) << std::hex << outside;

	// A second frame at the same size keeps the scene buffers.
	Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
	Renderer->Unlock(true);
	EXPECT_EQ(Renderer->SceneBufferCreations, 1u);
}

TEST_F(VulkanFrameTest, TwoTilesOfOneFlagMakeOneIndexedDraw)
{
	SceneFrame frame = WindowFrame();
	Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
	Renderer->SetSceneFrame(&frame);
	// The counter runs on over the renderer's life, so the test looks at the difference.
	const uint64_t before = Renderer->IndexedDrawCount;
	vec4 color(1.0f);
	vec4 fog(0.0f);
	Renderer->DrawTile(&frame, nullptr, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, 0);
	Renderer->DrawTile(&frame, nullptr, 20.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, 0);
	// A tile is four corners drawn as two triangles, six indices, so two tiles make 12. This is
	// read before Unlock, while the batch is still open.
	EXPECT_EQ(Renderer->SceneIndexPos - Renderer->SceneIndexStart, 12u);
	Renderer->Unlock(true);
	// Counted after Unlock, by which time the open batch has been drawn. Two separate draws would
	// give 2.
	EXPECT_EQ(Renderer->IndexedDrawCount - before, 1u);
}

TEST_F(VulkanFrameTest, GlyphModeSetsTheBlendConstantsAndKeepsTheAlpha)
{
	SceneFrame frame = WindowFrame();
	Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
	Renderer->SetSceneFrame(&frame);
	vec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
	vec4 fog(0.0f);
	// A blue tile over the whole window lies beneath, so any of it shining through the glyph can
	// be seen in the blue channel.
	Renderer->DrawTile(&frame, nullptr, 0.0f, 0.0f, frame.FX, frame.FY, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &blue, &fog, 0);
	vec4 color(1.0f, 0.0f, 0.0f, 0.5f);
	Renderer->DrawTile(&frame, nullptr, 100.0f, 60.0f, 80.0f, 80.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, PolyFlags::Glyph);
	// DrawTile writes through the colour pointer: red, green and blue become 1 and the alpha of
	// 0.5 stays. The colour that was passed in has moved to the blend constants, checked next.
	EXPECT_EQ(color, vec4(1.0f, 1.0f, 1.0f, 0.5f));
	EXPECT_EQ(Renderer->BlendConstants, vec4(1.0f, 0.0f, 0.0f, 0.5f));
	Renderer->Unlock(true);

	// A white glyph texel shows the blend colour alone, none of the blue under it.
	const std::vector<uint32_t> pixels = Pixels();
	// The glyph tile spans x from 100 to 180 and y from 60 to 140, so this is its centre, while
	// (20, 20) shows only the blue tile.
	const uint32_t glyph = At(pixels, 140, 100);
	// Exact values are meant here. If the alpha of 0.5 mixed the two tiles, red and blue would
	// each come out near half.
	EXPECT_EQ(Red(glyph), 255) << std::hex << glyph;
	EXPECT_EQ(Green(glyph), 0) << std::hex << glyph;
	EXPECT_EQ(Blue(glyph), 0) << std::hex << glyph;
	const uint32_t background = At(pixels, 20, 20);
	EXPECT_EQ(Red(background), 0) << std::hex << background;
	EXPECT_EQ(Blue(background), 255) << std::hex << background;
}

TEST_F(VulkanFrameTest, FlashScaleAQuarterHalvesThePicture)
{
	SceneFrame frame = WindowFrame();
	// Draws the same white picture with only the flash scale changed and returns one pixel. The
	// screen is read after Unlock, when the frame is finished.
	auto drawWhite = [&](float flashScale) {
		Renderer->Lock(vec4(flashScale, flashScale, flashScale, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
		Renderer->SetSceneFrame(&frame);
		vec4 color(1.0f);
		vec4 fog(0.0f);
		Renderer->DrawTile(&frame, nullptr, 0.0f, 0.0f, frame.FX, frame.FY, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, 0);
		Renderer->DrawFlashOverlay();
		Renderer->Unlock(true);
		return At(Pixels(), 100, 100);
	};
	const uint32_t full = drawWhite(0.5f);
	// 0.25 is half of the neutral 0.5, so the picture should have half its brightness.
	const uint32_t half = drawWhite(0.25f);
	// Every channel: the flash darkens, it does not tint.
	for (int (*channel)(uint32_t) : { &VulkanFrameTest::Red, &VulkanFrameTest::Green, &VulkanFrameTest::Blue })
	{
		EXPECT_GT(channel(full), 240) << std::hex << full;
		// With integer division a full value of 255 gives 127, and the tolerance allows 126 to
		// 128.
		EXPECT_NEAR(channel(half), channel(full) / 2, 1) << std::hex << half;
	}
}

TEST_F(VulkanFrameTest, TheFlashAloneDrawsOverTheClearColour)
{
	// A frame that draws nothing but the flash: the overlay's texture slot
	// must still be written before the GPU samples it.
	SceneFrame frame = WindowFrame();
	// The clear colour is white and no tile is drawn, so the pixel read below depends on the clear
	// and the overlay alone.
	Renderer->Lock(vec4(0.25f, 0.25f, 0.25f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(1.0f, 1.0f, 1.0f, 1.0f), nullptr, nullptr);
	Renderer->SetSceneFrame(&frame);
	Renderer->DrawFlashOverlay();
	Renderer->Unlock(true);
	const uint32_t pixel = At(Pixels(), 100, 100);
	// A scale of 0.25 halves the white: 255 / 2 is 127.5, so 126 to 130 is accepted.
	EXPECT_NEAR(Red(pixel), 128, 2) << std::hex << pixel;
	EXPECT_NEAR(Blue(pixel), 128, 2) << std::hex << pixel;
}

TEST_F(VulkanFrameTest, PolyFlagsAreNormalisedBeforeThePipelineIsChosen)
{
	SceneFrame frame = WindowFrame();
	Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
	Renderer->SetSceneFrame(&frame);
	vec4 fog(0.0f);
	// Pairs of the flags handed to DrawTile and those the pipeline is expected for. Masked is
	// dropped beside Translucent but kept beside Modulated, and no flags at all become Occlude.
	const struct
	{
		uint32_t given;
		uint32_t drawnAs;
	} cases[] = {
		{ PolyFlags::Translucent | PolyFlags::Masked, PolyFlags::Translucent }, // translucent, unmasked, no Occlude
		{ 0, PolyFlags::Occlude },                                             // opaque tiles occlude
		{ PolyFlags::Modulated | PolyFlags::Masked, PolyFlags::Modulated | PolyFlags::Masked },
	};
	for (const auto& c : cases)
	{
		// Made anew for each case because DrawTile takes it by pointer and may change it, as it
		// does for glyphs.
		vec4 color(1.0f);
		Renderer->DrawTile(&frame, nullptr, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, c.given);
		// Pipelines are compared by address, so this relies on GetScenePipeline giving back the
		// same object for the same flags.
		EXPECT_EQ(Renderer->ScenePipeline, Renderer->RenderPasses->GetScenePipeline(c.drawnAs)) << std::hex << c.given;
	}
	Renderer->Unlock(true);
}
