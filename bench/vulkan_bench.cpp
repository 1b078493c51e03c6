// ctest-labels: display
// The Vulkan object layer on Mesa's software driver (no window): creating and
// destroying images, the allocator's sub-allocations alone, and an empty
// submission with its fence wait.
// Targets: 5,000 64x64 images created and destroyed in 100 ms; a
// sub-allocation and its free in 200 ns; an empty submission in 0.5 ms.

#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkandevice.h"

#include "render/renderdevice.h"
#include "lavapipedriver.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct Lavapipe
	{
		std::shared_ptr<VulkanInstance> Instance;
		std::shared_ptr<VulkanDevice> Device;
	};

	Lavapipe& GetLavapipe()
	{
		static Lavapipe lavapipe = [] {
			qetest::PointVulkanAtLavapipe();
			Lavapipe l;
			l.Instance = VulkanInstanceBuilder().Create();
			l.Device = VulkanDeviceBuilder()
				.RequireExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME)
				.Create(l.Instance);
			return l;
		}();
		return lavapipe;
	}

	void BM_CreateAndDestroyImages(benchmark::State& state)
	{
		VulkanDevice* device = GetLavapipe().Device.get();
		std::vector<std::unique_ptr<VulkanImage>> images;
		images.reserve(5000);
		for (auto _ : state)
		{
			for (int i = 0; i < 5000; i++)
				images.push_back(ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(64, 64).Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT).Create(device));
			images.clear();
		}
		state.SetItemsProcessed(state.iterations() * 5000);
	}
	BENCHMARK(BM_CreateAndDestroyImages)->Unit(benchmark::kMillisecond);

	void BM_SubAllocateAndFree(benchmark::State& state)
	{
		VulkanMemoryAllocator* allocator = GetLavapipe().Device->allocator;
		VulkanAllocationCreateInfo info;
		info.Usage = VulkanMemoryUsage::GpuOnly;
		// A rolling window of live allocations of mixed sizes, as textures
		// come and go: each step frees the oldest and allocates a new one.
		const size_t window = 256;
		std::vector<VulkanAllocation*> live(window, nullptr);
		const VkDeviceSize sizes[] = { 4096, 16384, 65536, 1024, 262144, 8192 };
		size_t step = 0;
		for (auto _ : state)
		{
			for (int i = 0; i < 100000; i++, step++)
			{
				VulkanAllocation*& slot = live[step % window];
				allocator->Free(slot);
				VkMemoryRequirements requirements = {};
				requirements.size = sizes[step % 6];
				requirements.alignment = 256;
				requirements.memoryTypeBits = ~0u;
				allocator->Allocate(requirements, info, false, &slot);
			}
		}
		for (VulkanAllocation* a : live)
			allocator->Free(a);
		state.SetItemsProcessed(state.iterations() * 100000);
	}
	BENCHMARK(BM_SubAllocateAndFree)->Unit(benchmark::kMillisecond);

	// A render device without a window: nothing to upload or present.
	class Host : public VulkanCommandHost
	{
	public:
		VulkanDevice* GetDevice() override { return GetLavapipe().Device.get(); }
		VulkanCommandBufferManager* GetCommands() override { return Commands; }
		const RenderDevice& GetSettings() override { return Settings; }
		void FlushUploads() override {}
		void DestroySwapChainFramebuffers() override {}
		void CreateSwapChainFramebuffers() override {}
		void RecordPresentPass(int, int) override {}

		VulkanCommandBufferManager* Commands = nullptr;
		NullRenderDevice Settings;
	};

	void BM_EmptySubmission(benchmark::State& state)
	{
		Host host;
		VulkanCommandBufferManager commands(&host);
		host.Commands = &commands;
		for (auto _ : state)
			commands.SubmitCommands(false, 0, 0);
		qebench::Work(state, "submissions", double(state.iterations()));
	}
	BENCHMARK(BM_EmptySubmission)->Unit(benchmark::kMicrosecond);
}
