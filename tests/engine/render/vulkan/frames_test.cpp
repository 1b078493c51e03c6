// ctest-labels: display
// The frame cycle of the Vulkan render device on the software driver: the
// scene pass restarting when its buffers fill up, the scene buffers made
// again only when the window size or the sample count changes, Flush inside
// and outside a frame, hit testing through a direct Lock, and whole frames
// with bloom, multisampling and the screenshot pipeline, all without a
// complaint of the validation layer.

#include "renderdevicefixture.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkantextures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	class VulkanFramesTest : public vulkantest::RenderDeviceTest
	{
	protected:
		void BeginFrame(SceneFrame& frame, uint8_t* hitData = nullptr, int* hitSize = nullptr)
		{
			Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), hitData, hitSize);
			ASSERT_TRUE(Renderer->IsLocked);
			Renderer->SetSceneFrame(&frame);
		}

		void Tile(SceneFrame& frame, float x, float y, float w, float h, vec4 color)
		{
			vec4 fog(0.0f);
			Renderer->DrawTile(&frame, nullptr, x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, &color, &fog, 0);
		}

		static bool IsRed(uint32_t bgra) { return Red(bgra) > 200 && Green(bgra) < 30 && Blue(bgra) < 30; }
		static bool IsGreen(uint32_t bgra) { return Green(bgra) > 200 && Red(bgra) < 30 && Blue(bgra) < 30; }
		static bool IsBlack(uint32_t bgra) { return Red(bgra) < 30 && Green(bgra) < 30 && Blue(bgra) < 30; }

		// Resizes the window and waits until its pixel size follows.
		void ResizeWindow(int width, int height)
		{
			Window->SetFrameGeometry(Rect::xywh(0, 0, width, height));
			for (int i = 0; i < 100 && (Window->GetPixelWidth() != width || Window->GetPixelHeight() != height); i++)
				DisplayWindow::ProcessEvents();
		}

		// A frame with a red tile at (20, 20) whose picture is read back.
		std::vector<uint32_t> RedTileFrame()
		{
			SceneFrame frame = WindowFrame();
			BeginFrame(frame);
			Tile(frame, 20.0f, 20.0f, 40.0f, 40.0f, vec4(1.0f, 0.0f, 0.0f, 1.0f));
			Renderer->Unlock(true);
			return Pixels();
		}
	};
}

// Batching: the scene buffers hold 1,048,576 indices; the draw that would
// pass them submits what was recorded and continues the pass with what was
// drawn before kept.
TEST_F(VulkanFramesTest, ADrawPastTheIndexLimitRestartsTheScenePassAndKeepsTheEarlierDrawing)
{
	SceneFrame frame = WindowFrame();
	BeginFrame(frame);
	Tile(frame, 20.0f, 20.0f, 40.0f, 40.0f, vec4(1.0f, 0.0f, 0.0f, 1.0f));
	const uint64_t drawsBefore = Renderer->IndexedDrawCount;

	// Tiny tiles in a corner until the index count wraps; each tile is six
	// indices, so the restart comes with tile 174,763.
	uint64_t tiles = 1;
	uint64_t lastIndexPos = Renderer->SceneIndexPos;
	bool restarted = false;
	while (!restarted && tiles < 200000)
	{
		Tile(frame, 300.0f, 220.0f, 1.0f, 1.0f, vec4(0.0f, 0.0f, 1.0f, 1.0f));
		tiles++;
		restarted = Renderer->SceneIndexPos < lastIndexPos;
		lastIndexPos = Renderer->SceneIndexPos;
	}
	ASSERT_TRUE(restarted) << "no restart after " << tiles << " tiles";
	EXPECT_EQ(tiles, Renderer->MaxSceneEntries / 6 + 1);
	// The restarting draw went into the emptied buffers, a pipeline kept.
	EXPECT_EQ(Renderer->SceneIndexPos, 6u);
	EXPECT_EQ(Renderer->SceneIndexStart, 0u);
	EXPECT_NE(Renderer->ScenePipeline, nullptr);
	// The tiles before the restart went out as one draw.
	EXPECT_EQ(Renderer->IndexedDrawCount - drawsBefore, 1u);

	Tile(frame, 100.0f, 100.0f, 40.0f, 40.0f, vec4(0.0f, 1.0f, 0.0f, 1.0f));
	Renderer->Unlock(true);

	std::vector<uint32_t> pixels = Pixels();
	EXPECT_TRUE(IsRed(At(pixels, 40, 40))) << "drawn before the restart: " << std::hex << At(pixels, 40, 40);
	EXPECT_TRUE(IsGreen(At(pixels, 120, 120))) << "drawn after the restart: " << std::hex << At(pixels, 120, 120);
	EXPECT_GT(Blue(At(pixels, 300, 220)), 200) << std::hex << At(pixels, 300, 220);
	EXPECT_TRUE(IsBlack(At(pixels, 200, 60))) << std::hex << At(pixels, 200, 60);
}

// Frames: the scene buffers are made on the first Lock and kept while the
// window size and the sample count stay.
TEST_F(VulkanFramesTest, RepeatedLocksAtOneSizeMakeTheSceneBuffersOnce)
{
	for (int i = 0; i < 4; i++)
	{
		SceneFrame frame = WindowFrame();
		BeginFrame(frame);
		Renderer->Unlock(i % 2 == 0);
	}
	EXPECT_EQ(Renderer->SceneBufferCreations, 1u);
	ASSERT_NE(Renderer->Textures->SceneBuffers, nullptr);
	EXPECT_EQ(Renderer->Textures->SceneBuffers->Width, 320);
	EXPECT_EQ(Renderer->Textures->SceneBuffers->Height, 240);
}

// A change of size or of the sample count makes the scene buffers again,
// and with them the framebuffer and the pipelines: a frame drawn after the
// change is whole (a framebuffer or pipeline of the old buffers would fail
// the validation layer or lose the picture).
TEST_F(VulkanFramesTest, AResizeOrASampleCountSwitchMakesTheSceneBuffersAgain)
{
	struct Step
	{
		const char* What;
		int Width;
		int Height;
		int Antialias;
		uint64_t Creations;
	};
	const Step steps[] = {
		{ "first frame", 320, 240, 0, 1 },
		{ "same size again", 320, 240, 0, 1 },
		{ "one pixel wider", 321, 240, 0, 2 },
		{ "one pixel lower", 321, 239, 0, 3 },
		{ "MSAA2x", 321, 239, 1, 4 },
		{ "MSAA2x again", 321, 239, 1, 4 },
		{ "MSAA4x", 321, 239, 2, 5 },
		{ "back to MSAA2x", 321, 239, 1, 6 },
		{ "back to 320x240 without MSAA", 320, 240, 0, 7 },
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE(step.What);
		ResizeWindow(step.Width, step.Height);
		ASSERT_EQ(Window->GetPixelWidth(), step.Width);
		ASSERT_EQ(Window->GetPixelHeight(), step.Height);
		Renderer->Antialias = step.Antialias;

		std::vector<uint32_t> pixels = RedTileFrame();
		EXPECT_EQ(Renderer->SceneBufferCreations, step.Creations);
		VulkanSceneBuffers* buffers = Renderer->Textures->SceneBuffers.get();
		ASSERT_NE(buffers, nullptr);
		EXPECT_EQ(buffers->Width, step.Width);
		EXPECT_EQ(buffers->Height, step.Height);
		EXPECT_EQ(buffers->RequestedSamples, VulkanSceneBuffers::RequestedSamplesForAntialias(step.Antialias));
		EXPECT_NE(Renderer->Framebuffers->SceneFramebuffer, nullptr);
		EXPECT_TRUE(IsRed(At(pixels, 40, 40))) << std::hex << At(pixels, 40, 40);
		EXPECT_TRUE(IsBlack(At(pixels, 100, 100))) << std::hex << At(pixels, 100, 100);
		EXPECT_TRUE(IsBlack(At(pixels, step.Width - 1, step.Height - 1))) << std::hex << At(pixels, step.Width - 1, step.Height - 1);
	}
}

// Flush between frames empties the texture caches and the bindless set and
// leaves the scene buffers alone.
TEST_F(VulkanFramesTest, FlushOutsideAFrameOnlyEmptiesTheCaches)
{
	std::array<uint32_t, 4> texels = { 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u };
	TextureMip mip;
	mip.Width = 2;
	mip.Height = 2;
	mip.Data.Resize(sizeof(texels));
	std::memcpy(mip.Data.Data, texels.data(), sizeof(texels));
	TextureInfo info;
	info.CacheKey = &info;
	info.Format = TextureFormat::BGRA8;
	info.USize = 2;
	info.VSize = 2;
	info.NumMips = 1;
	info.Mips = &mip;

	SceneFrame frame = WindowFrame();
	BeginFrame(frame);
	vec4 color(1.0f);
	vec4 fog(0.0f);
	Renderer->DrawTile(&frame, &info, 20.0f, 20.0f, 40.0f, 40.0f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, &color, &fog, 0);
	Renderer->Unlock(true);
	EXPECT_TRUE(IsRed(At(Pixels(), 40, 40)));
	// Cached, uploaded and in a bindless slot.
	CachedTexture* cached = Renderer->Textures->GetTexture(&info, false);
	ASSERT_NE(cached, nullptr);
	EXPECT_FALSE(cached->Queued);
	EXPECT_EQ(*std::max_element(cached->Slots.begin(), cached->Slots.end()), 1);
	EXPECT_EQ(Renderer->DescriptorSets->BindlessUsed, 2);
	VulkanSceneBuffers* buffersBefore = Renderer->Textures->SceneBuffers.get();

	Renderer->Flush(true);
	EXPECT_FALSE(Renderer->IsLocked);
	EXPECT_EQ(Renderer->DescriptorSets->BindlessUsed, 0);
	EXPECT_EQ(Renderer->Textures->SceneBuffers.get(), buffersBefore);
	EXPECT_EQ(Renderer->SceneBufferCreations, 1u);

	// The texture comes back into the emptied cache on its next draw: it is
	// converted and queued for upload again, without a slot yet.
	CachedTexture* again = Renderer->Textures->GetTexture(&info, false);
	ASSERT_NE(again, nullptr);
	EXPECT_TRUE(again->Queued);
	EXPECT_EQ(*std::max_element(again->Slots.begin(), again->Slots.end()), -1);
	BeginFrame(frame);
	Renderer->DrawTile(&frame, &info, 100.0f, 100.0f, 40.0f, 40.0f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, &color, &fog, 0);
	Renderer->Unlock(true);
	EXPECT_TRUE(IsRed(At(Pixels(), 120, 120)));
	EXPECT_EQ(*std::max_element(again->Slots.begin(), again->Slots.end()), 1);
	EXPECT_EQ(Renderer->SceneBufferCreations, 1u);
}

// Flush inside a frame submits what was drawn and continues the pass: the
// picture stays, and drawing goes on once the frame is set again.
TEST_F(VulkanFramesTest, FlushInsideAFrameKeepsThePicture)
{
	SceneFrame frame = WindowFrame();
	BeginFrame(frame);
	Tile(frame, 20.0f, 20.0f, 40.0f, 40.0f, vec4(1.0f, 0.0f, 0.0f, 1.0f));
	Renderer->Flush(true);
	EXPECT_TRUE(Renderer->IsLocked);
	EXPECT_EQ(Renderer->SceneIndexPos, 0u);
	EXPECT_EQ(Renderer->DescriptorSets->BindlessUsed, 0);
	Renderer->SetSceneFrame(&frame);
	Tile(frame, 100.0f, 100.0f, 40.0f, 40.0f, vec4(0.0f, 1.0f, 0.0f, 1.0f));
	Renderer->Unlock(true);

	std::vector<uint32_t> pixels = Pixels();
	EXPECT_TRUE(IsRed(At(pixels, 40, 40))) << "drawn before the flush: " << std::hex << At(pixels, 40, 40);
	EXPECT_TRUE(IsGreen(At(pixels, 120, 120))) << "drawn after the flush: " << std::hex << At(pixels, 120, 120);
	EXPECT_TRUE(IsBlack(At(pixels, 200, 60))) << std::hex << At(pixels, 200, 60);

	// Flushed and unlocked without another draw, the picture is still whole.
	BeginFrame(frame);
	Tile(frame, 20.0f, 20.0f, 40.0f, 40.0f, vec4(0.0f, 1.0f, 0.0f, 1.0f));
	Renderer->Flush(true);
	Renderer->Unlock(true);
	EXPECT_TRUE(IsGreen(At(Pixels(), 40, 40)));
}

// Hit testing: the hit rectangle of the base over a tile at (40, 30)-(140, 80)
// or over an empty spot; the record the frame leaves in the hit buffer.
TEST_F(VulkanFramesTest, HitTestingReturnsTheLatestRecordDrawnInTheRectangleOrTheForcedOne)
{
	const uint8_t A = 0x41, B = 0x42, C = 0x43, D = 0x44;
	struct HitCase
	{
		const char* What;
		bool OverTile;
		// What happens between Lock and Unlock: 'a'..'d' push one byte,
		// 'p' pops one, 'f' pops one by force, 't' draws the tile.
		const char* Script;
		std::vector<uint8_t> Expected;
	};
	const HitCase cases[] = {
		{ "push A, push B, draw, pop twice", true, "abtpp", { A, B } },
		{ "the same rectangle over nothing drawn", false, "abtpp", {} },
		{ "no record pushed", true, "t", {} },
		{ "drawn before any push", true, "tabpp", {} },
		{ "a forced pop where nothing of it was drawn", false, "cf", { C } },
		{ "a forced pop later than the query drawn in the rectangle", true, "atpcf", { C } },
		{ "a query drawn in the rectangle later than the forced pop", true, "cfdtp", { D } },
		{ "the latest of two queries drawn in the rectangle", true, "atpbtp", { B } },
		{ "a query drawn outside the rectangle does not count", false, "atp", {} },
	};

	SceneFrame frame = WindowFrame();
	// Without multisampling the hit ids are copied, with it resolved.
	for (int antialias : { 0, 2 })
	{
		for (const HitCase& hitCase : cases)
		{
			SCOPED_TRACE(hitCase.What + std::string(antialias ? " (MSAA4x)" : ""));
			Renderer->Antialias = antialias;
			if (hitCase.OverTile)
			{
				Renderer->HitX = 80;
				Renderer->HitY = 50;
			}
			else
			{
				Renderer->HitX = 200;
				Renderer->HitY = 150;
			}
			Renderer->HitWidth = 8;
			Renderer->HitHeight = 6;

			std::array<uint8_t, 16> hitData;
			hitData.fill(0xEE);
			int hitSize = -1;
			BeginFrame(frame, hitData.data(), &hitSize);
			for (const char* op = hitCase.Script; *op; op++)
			{
				if (*op >= 'a' && *op <= 'd')
				{
					const uint8_t byte = static_cast<uint8_t>(A + (*op - 'a'));
					Renderer->PushHitRecord(&byte, 1);
				}
				else if (*op == 'p')
					Renderer->PopHitRecord(1, false);
				else if (*op == 'f')
					Renderer->PopHitRecord(1, true);
				else if (*op == 't')
					Tile(frame, 40.0f, 30.0f, 100.0f, 50.0f, vec4(1.0f, 1.0f, 1.0f, 1.0f));
			}
			Renderer->Unlock(true);

			ASSERT_EQ(hitSize, static_cast<int>(hitCase.Expected.size()));
			EXPECT_EQ(std::vector<uint8_t>(hitData.begin(), hitData.begin() + hitSize), hitCase.Expected);
			EXPECT_EQ(hitData[static_cast<size_t>(hitSize)], 0xEE) << "written past the record";
			EXPECT_EQ(Renderer->HitData, nullptr);
			EXPECT_EQ(Renderer->HitQueries.Size(), 0u);
			EXPECT_EQ(Renderer->HitQueryStack.Size(), 0u);
		}
	}
	Renderer->HitX = Renderer->HitY = Renderer->HitWidth = Renderer->HitHeight = 0;
	Renderer->Antialias = 0;
}

// Popping more bytes than the stack holds empties it (no underflow) and the
// frame goes on drawing without a record.
TEST_F(VulkanFramesTest, PoppingMoreThanTheStackHoldsEmptiesIt)
{
	Renderer->HitX = 80;
	Renderer->HitY = 50;
	Renderer->HitWidth = 4;
	Renderer->HitHeight = 4;
	std::array<uint8_t, 16> hitData = {};
	int hitSize = -1;
	SceneFrame frame = WindowFrame();
	BeginFrame(frame, hitData.data(), &hitSize);
	const uint8_t record[2] = { 1, 2 };
	Renderer->PushHitRecord(record, 2);
	Renderer->PopHitRecord(5, false);
	EXPECT_EQ(Renderer->HitQueryStack.Size(), 0u);
	EXPECT_EQ(Renderer->PushConstants.HitIndex, 0u);
	Tile(frame, 40.0f, 30.0f, 100.0f, 50.0f, vec4(1.0f));
	Renderer->PopHitRecord(1, false);
	EXPECT_EQ(Renderer->HitQueryStack.Size(), 0u);
	Renderer->Unlock(true);
	EXPECT_EQ(hitSize, 0);
	Renderer->HitX = Renderer->HitY = Renderer->HitWidth = Renderer->HitHeight = 0;
}

// The whole run: frames with bloom and with multisampling, presented, and a
// screenshot through the gamma-correcting pipeline; the fixture fails the
// test on any line of the validation layer.
TEST_F(VulkanFramesTest, BloomMultisamplingAndGammaCorrectedScreenshotsRunWithoutComplaint)
{
	struct RunCase
	{
		const char* What;
		bool Bloom;
		int Antialias;
		bool GammaCorrectScreenshots;
	};
	const RunCase cases[] = {
		{ "bloom", true, 0, false },
		{ "bloom at full amount with MSAA4x", true, 2, false },
		{ "MSAA2x", false, 1, false },
		{ "gamma-corrected screenshot", false, 0, true },
		{ "gamma-corrected screenshot with bloom and MSAA4x", true, 2, true },
	};
	for (const RunCase& runCase : cases)
	{
		SCOPED_TRACE(runCase.What);
		Renderer->Bloom = runCase.Bloom;
		Renderer->BloomAmount = runCase.Antialias == 2 ? 255 : 128;
		Renderer->Antialias = runCase.Antialias;
		Renderer->GammaCorrectScreenshots = runCase.GammaCorrectScreenshots;
		for (int i = 0; i < 2; i++)
		{
			std::vector<uint32_t> pixels = RedTileFrame();
			EXPECT_GT(Red(At(pixels, 40, 40)), 150) << std::hex << At(pixels, 40, 40);
			EXPECT_LT(Green(At(pixels, 40, 40)), 60) << std::hex << At(pixels, 40, 40);
			EXPECT_LT(Red(At(pixels, 200, 150)), 60) << std::hex << At(pixels, 200, 150);
		}
	}
	Renderer->Bloom = false;
	Renderer->Antialias = 0;
	Renderer->GammaCorrectScreenshots = false;
}
