#pragma once

// What the Vulkan device's benchmarks share: palette textures made in
// memory, Mesa's software driver, and a device on a window of the display
// backend (a display is needed: run under Xvfb).

#include "benchcheck.h"
#include "render/textureinfo.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"
#include "lavapipedriver.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace vulkanbench
{
	// A square P8 texture with all its levels and a grey-ramp palette.
	struct P8Texture
	{
		std::vector<TextureMip> Mips;
		std::array<uint32_t, 256> Palette = {};
		TextureInfo Info;
	};

	inline std::vector<std::unique_ptr<P8Texture>> MakeP8Textures(int count, int size, int texelStep, uint32_t paletteStep)
	{
		std::vector<std::unique_ptr<P8Texture>> textures;
		for (int t = 0; t < count; t++)
		{
			auto texture = std::make_unique<P8Texture>();
			for (int levelSize = size; levelSize >= 1; levelSize /= 2)
			{
				TextureMip mip;
				mip.Width = levelSize;
				mip.Height = levelSize;
				mip.Data.Resize(uint64_t(levelSize) * levelSize);
				for (uint64_t i = 0; i < mip.Data.Size(); i++)
					mip.Data[i] = uint8_t(i * texelStep + t);
				texture->Mips.push_back(std::move(mip));
			}
			for (int i = 0; i < 256; i++)
				texture->Palette[i] = 0xFF000000u | uint32_t(i * paletteStep);
			texture->Info.CacheKey = texture.get();
			texture->Info.Format = TextureFormat::P8;
			texture->Info.USize = size;
			texture->Info.VSize = size;
			texture->Info.NumMips = int32_t(texture->Mips.size());
			texture->Info.Mips = texture->Mips.data();
			texture->Info.Palette = texture->Palette.data();
			textures.push_back(std::move(texture));
		}
		return textures;
	}

	// A 320 x 240 window and a Vulkan device on it, on Mesa's software
	// driver; false (the state skipped with the reason) without a display or
	// the driver.
	struct DeviceOnWindow
	{
		bool Open(benchmark::State& state)
		{
			const char* display = std::getenv("DISPLAY");
			if (!display || !*display)
			{
				qebench::Skip(state, "no display: the Vulkan device needs a window (run under Xvfb)");
				return false;
			}
			if (!qetest::PointVulkanAtLavapipe())
			{
				qebench::Skip(state, "Mesa's lavapipe driver is not installed");
				return false;
			}
			static const bool backendReady = [] {
				unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
				DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
				return true;
			}();
			(void)backendReady;
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::Vulkan);
			Window->SetFrameGeometry(Rect::xywh(0, 0, 320, 240));
			Window->Show();
			DisplayWindow::ProcessEvents();
			Device = std::make_unique<VulkanRenderDevice>(Window.get());
			return true;
		}


		// The device goes before its window.
		~DeviceOnWindow() { Device.reset(); }

		std::unique_ptr<Widget> Window;
		std::unique_ptr<VulkanRenderDevice> Device;
	};
}
