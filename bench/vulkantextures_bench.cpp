// ctest-labels: display
// The Vulkan device's texture uploads on Mesa's software driver: after the
// caches were emptied as a flush empties them, 500 palette textures of
// 256 x 256 with their eight smaller levels are converted, uploaded and
// copied into their images again.
// Target: 1 s for the 500 textures.
// Needs a display (the device is built on a window): without one it skips
// with a message.

#include "vulkanbench.h"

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
	void BM_ReuploadTexturesAfterFlush(benchmark::State& state)
	{
		vulkanbench::DeviceOnWindow bench;
		if (!bench.Open(state))
			return;
		VulkanRenderDevice* device = bench.Device.get();

		std::vector<std::unique_ptr<vulkanbench::P8Texture>> textures = vulkanbench::MakeP8Textures(500, 256, 7, 0x010203);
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
	}
	// The first pass also pays for fresh memory of the driver: several passes
	// give the steady figure.
	BENCHMARK(BM_ReuploadTexturesAfterFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}
