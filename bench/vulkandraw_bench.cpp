// ctest-labels: display
// The Vulkan device's draw calls on Mesa's software driver: one frame of
// 20,000 tiles and 5,000 four-sided surfaces over 500 palette textures that
// are already cached. The time counted is the CPU time inside the draw calls
// only (Lock, SetSceneFrame and Unlock, with the GPU's work, stay outside).
// Target: 2 ms for the 25,000 draws, with no heap allocation per draw once
// the textures are cached ("allocs_per_frame" reports the count).
// Needs a display (the device is built on a window): without one it skips
// with a message.

#include "allocationcount.h"

#include "vulkanbench.h"

#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	constexpr int BenchTiles = 20000;
	constexpr int BenchSurfaces = 5000;
	constexpr int BenchTextures = 500;

	// The draws of one frame; what is timed.
	void DrawBenchFrame(VulkanRenderDevice* device, const SceneFrame* frame, std::vector<std::unique_ptr<vulkanbench::P8Texture>>& textures,
		const std::vector<SurfaceFacet>& facets)
	{
		vec4 fog(0.0f);
		for (int i = 0; i < BenchTiles; i++)
		{
			vec4 color(1.0f);
			const float x = float((i * 13) % 300);
			const float y = float((i * 7) % 220);
			// Runs of translucent tiles switch the pipeline now and then.
			const uint32_t flags = (i / 100) % 4 == 3 ? PolyFlags::Translucent : 0;
			device->DrawTile(frame, &textures[size_t(i % BenchTextures)]->Info, x, y, 4.0f, 4.0f, 0.0f, 0.0f, 32.0f, 32.0f, 1.0f, &color, &fog, flags);
		}
		for (int i = 0; i < BenchSurfaces; i++)
		{
			SurfaceInfo surface;
			surface.Texture = &textures[size_t((i * 3) % BenchTextures)]->Info;
			device->DrawSurface(frame, &surface, &facets[size_t(i % facets.size())]);
		}
	}

	void BM_DrawTilesAndSurfaces(benchmark::State& state)
	{
		vulkanbench::DeviceOnWindow bench;
		if (!bench.Open(state))
			return;
		VulkanRenderDevice* device = bench.Device.get();
		Widget* window = bench.Window.get();

		SceneFrame frame;
		frame.Width = window->GetPixelWidth();
		frame.Height = window->GetPixelHeight();
		frame.FX = float(frame.Width);
		frame.FY = float(frame.Height);
		frame.FX2 = frame.FX * 0.5f;
		frame.FY2 = frame.FY * 0.5f;
		frame.FovAngle = 90.0f;
		frame.Projection = GetSceneFrameProjection(90.0f, frame.FX, frame.FY);

		// Small quads in front of the view, in view space (x right, y down, z
		// forward), mapped one texel per unit.
		std::vector<std::array<vec3, 4>> corners;
		std::vector<SurfaceFacet> facets;
		for (int i = 0; i < 64; i++)
		{
			const float x = float(i % 8) * 20.0f - 80.0f;
			const float y = float(i / 8) * 15.0f - 60.0f;
			corners.push_back({ vec3(x, y, 200.0f), vec3(x + 16.0f, y, 200.0f), vec3(x + 16.0f, y + 12.0f, 200.0f), vec3(x, y + 12.0f, 200.0f) });
		}
		for (auto& quad : corners)
		{
			SurfaceFacet facet;
			facet.Origin = quad[0];
			facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
			facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
			facet.ZAxis = vec3(0.0f, 0.0f, 1.0f);
			facet.Vertices = quad.data();
			facet.NumVertices = 4;
			facets.push_back(facet);
		}

		std::vector<std::unique_ptr<vulkanbench::P8Texture>> textures = vulkanbench::MakeP8Textures(BenchTextures, 32, 5, 0x010101);
		auto frameOnce = [&](double& seconds, uint64_t& allocations) {
			device->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, nullptr);
			device->SetSceneFrame(&frame);
			const uint64_t allocationsBefore = AllocationCount();
			const auto start = std::chrono::steady_clock::now();
			DrawBenchFrame(device, &frame, textures, facets);
			const auto end = std::chrono::steady_clock::now();
			allocations = AllocationCount() - allocationsBefore;
			device->Unlock(false);
			seconds = std::chrono::duration<double>(end - start).count();
		};
		// Warm-up: the textures are converted, uploaded and cached, and the
		// device's arrays reach their size.
		double seconds = 0.0;
		uint64_t allocations = 0;
		for (int i = 0; i < 2; i++)
			frameOnce(seconds, allocations);

		uint64_t totalAllocations = 0;
		for (auto _ : state)
		{
			frameOnce(seconds, allocations);
			totalAllocations += allocations;
			state.SetIterationTime(seconds);
		}
		state.SetItemsProcessed(state.iterations() * int64_t(BenchTiles + BenchSurfaces));
		state.counters["allocs_per_frame"] = benchmark::Counter(double(totalAllocations) / double(state.iterations()));

		device->Textures->ClearTextures();
	}
	// Only the draw calls count, but every frame also waits for the software
	// driver to draw it: a fixed number of frames keeps the run short.
	BENCHMARK(BM_DrawTilesAndSurfaces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
}
