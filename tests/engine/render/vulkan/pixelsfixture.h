#pragma once

// Whole frames of the Vulkan render device read back through ReadPixels, with
// the colours the scene shader and the blend states give, in 8-bit steps.

#include "renderdevicefixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vulkantest
{
	// The scene shader's darkening of base texels: 3.1 of 255 less, stretched
	// back to the full range.
	inline float DarkenedTexel(int value)
	{
		return std::clamp((static_cast<float>(value) / 255.0f - 3.1f / 255.0f) / (1.0f - 3.1f / 255.0f), 0.0f, 1.0f);
	}

	// A colour of 0 to 1 as the 8-bit value read back.
	inline int To8Bit(float value)
	{
		return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
	}

	// A texture description with levels and palette of its own.
	struct PixelsTestTexture
	{
		PixelsTestTexture(TextureFormat format, int width, int height, std::vector<uint8_t> level0)
		{
			Mips.resize(1);
			Mips[0].Width = width;
			Mips[0].Height = height;
			Mips[0].Data.Resize(level0.size());
			for (size_t i = 0; i < level0.size(); i++)
				Mips[0].Data[i] = level0[i];
			static uintptr_t lastKey = 0x5000;
			Info.CacheKey = reinterpret_cast<const void*>(++lastKey);
			Info.Format = format;
			Info.USize = width;
			Info.VSize = height;
			Info.NumMips = 1;
			Info.Mips = Mips.data();
			Info.Palette = format == TextureFormat::P8 ? Palette.data() : nullptr;
		}

		// Every texel the same BGRA8 colour.
		static PixelsTestTexture Solid(int r, int g, int b, int a, int size = 4)
		{
			std::vector<uint8_t> bytes;
			for (int i = 0; i < size * size; i++)
				bytes.insert(bytes.end(), { uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a) });
			return PixelsTestTexture(TextureFormat::BGRA8, size, size, bytes);
		}

		static uint32_t PaletteEntry(int r, int g, int b, int a = 255) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

		std::vector<TextureMip> Mips;
		std::array<uint32_t, 256> Palette = {};
		TextureInfo Info;
	};

	class PixelsTest : public RenderDeviceTest
	{
	protected:
		// Without multisampling: each pixel is one sample of one triangle, so
		// a texel drawn 1:1 comes back unmixed even on a tile's diagonal. With
		// it, the diagonal's pixels take their texture coordinates at the
		// centroid of the samples each triangle covers; the software driver's
		// anisotropic sampling then reads neighbouring texels there.
		void SetUp() override
		{
			SavedAntialias = LauncherSettings::Get().RenderDevice.Antialias;
			LauncherSettings::Get().RenderDevice.Antialias = AntialiasMode::Off;
			RenderDeviceTest::SetUp();
			if (HasFatalFailure())
				return;
			UseSettings();
		}

		void TearDown() override
		{
			RenderDeviceTest::TearDown();
			LauncherSettings::Get().RenderDevice.Antialias = SavedAntialias;
		}

		void UseSettings()
		{
			Renderer->Brightness = 0.5f;
			Renderer->GammaCorrectScreenshots = false;
		}

		// A new device after a settings change.
		void RecreateRenderer()
		{
			vkDeviceWaitIdle(Renderer->Device->device);
			Renderer.reset();
			Renderer = std::make_unique<VulkanRenderDevice>(Window.get());
			UseSettings();
		}

		void BeginFrame()
		{
			Frame = WindowFrame();
			Renderer->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, nullptr);
			ASSERT_TRUE(Renderer->IsLocked);
			Renderer->SetSceneFrame(&Frame);
		}

		std::vector<uint32_t> EndFrame()
		{
			Renderer->DrawFlashOverlay();
			Renderer->Unlock(true);
			return Pixels();
		}

		void Tile(TextureInfo* texture, float x, float y, float w, float h, vec4 color, uint32_t flags, float ul = 1.0f, float vl = 1.0f)
		{
			vec4 fog(0.0f);
			Renderer->DrawTile(&Frame, texture, x, y, w, h, 0.0f, 0.0f, ul, vl, 1.0f, &color, &fog, flags);
		}

		// A plain tile of one colour over the whole window.
		void Background(vec4 color) { Tile(nullptr, 0.0f, 0.0f, Frame.FX, Frame.FY, color, 0); }

		SceneFrame Frame;
		AntialiasMode SavedAntialias = AntialiasMode::MSAA4x;
	};
}

// A pixel's red, green and blue each within 1 of what is expected.
#define EXPECT_PIXEL_NEAR(pixel, r, g, b)                                                  \
	do                                                                                     \
	{                                                                                      \
		const uint32_t pixelValue_ = (pixel);                                              \
		EXPECT_NEAR(((pixelValue_ >> 16) & 0xff), (r), 1) << "red of " << std::hex << pixelValue_;  \
		EXPECT_NEAR(((pixelValue_ >> 8) & 0xff), (g), 1) << "green of " << std::hex << pixelValue_; \
		EXPECT_NEAR((pixelValue_ & 0xff), (b), 1) << "blue of " << std::hex << pixelValue_;         \
	} while (false)
