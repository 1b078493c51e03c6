// The Vulkan device's texture uploads on Mesa's software driver: after the
// caches were emptied as a flush empties them, 500 palette textures of
// 256 x 256 with their eight smaller levels are converted, uploaded and
// copied into their images again.
// Target: 1 s for the 500 textures.
// Needs a display (the device is built on a window): without one it skips
// with a message.

#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct UploadBenchTexture
	{
		std::vector<TextureMip> Mips;
		std::array<uint32_t, 256> Palette = {};
		TextureInfo Info;
	};

	std::vector<std::unique_ptr<UploadBenchTexture>> MakeUploadBenchTextures(int count)
	{
		std::vector<std::unique_ptr<UploadBenchTexture>> textures;
		for (int t = 0; t < count; t++)
		{
			auto texture = std::make_unique<UploadBenchTexture>();
			for (int size = 256; size >= 1; size /= 2)
			{
				TextureMip mip;
				mip.Width = size;
				mip.Height = size;
				mip.Data.Resize(uint64_t(size) * size);
				for (uint64_t i = 0; i < mip.Data.Size(); i++)
					mip.Data[i] = uint8_t(i * 7 + t);
				texture->Mips.push_back(std::move(mip));
			}
			for (int i = 0; i < 256; i++)
				texture->Palette[i] = 0xFF000000u | uint32_t(i * 0x010203);
			texture->Info.CacheKey = texture.get();
			texture->Info.Format = TextureFormat::P8;
			texture->Info.USize = 256;
			texture->Info.VSize = 256;
			texture->Info.NumMips = int32_t(texture->Mips.size());
			texture->Info.Mips = texture->Mips.data();
			texture->Info.Palette = texture->Palette.data();
			textures.push_back(std::move(texture));
		}
		return textures;
	}

	bool UseLavapipeForUploads()
	{
		std::error_code ec;
		for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", ec))
		{
			if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
			{
				setenv("VK_ICD_FILENAMES", entry.path().c_str(), 1);
				return true;
			}
		}
		return false;
	}

	void BM_ReuploadTexturesAfterFlush(benchmark::State& state)
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
		{
			state.SkipWithError("no display: the Vulkan device needs a window (run under Xvfb)");
			return;
		}
		if (!UseLavapipeForUploads())
		{
			state.SkipWithError("Mesa's lavapipe driver is not installed");
			return;
		}
		static const bool backendReady = [] {
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			return true;
		}();
		(void)backendReady;
		auto window = std::make_unique<Widget>(nullptr, WidgetType::Window, RenderAPI::Vulkan);
		window->SetFrameGeometry(Rect::xywh(0, 0, 320, 240));
		window->Show();
		DisplayWindow::ProcessEvents();
		auto device = std::make_unique<VulkanRenderDevice>(window.get());

		std::vector<std::unique_ptr<UploadBenchTexture>> textures = MakeUploadBenchTextures(500);
		for (auto _ : state)
		{
			device->Textures->ClearTextures();
			device->Uploads->ClearAll();
			for (auto& texture : textures)
				benchmark::DoNotOptimize(device->Textures->GetTexture(&texture->Info, false));
			device->Commands->WaitForTransfer();
		}
		state.SetItemsProcessed(state.iterations() * int64_t(textures.size()));

		device->Textures->ClearTextures();
		device.reset();
		window.reset();
	}
	// The first pass also pays for fresh memory of the driver: several passes
	// give the steady figure.
	BENCHMARK(BM_ReuploadTexturesAfterFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}
