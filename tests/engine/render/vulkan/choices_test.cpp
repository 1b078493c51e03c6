// The choices made from what a surface or a device offers: swap-chain
// present mode, format, size and image count, the scene's sample count and
// bloom sizes, the memory type of a request, and the builders' own rules.

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanpipelinebuilders.h"
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/shaderbuilder.h"

#include "errorcapture.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// With vsync on, relaxed FIFO wins where offered and plain FIFO stands in for it. With vsync off,
// immediate is the only mode taken before FIFO. Mailbox is offered in all four rows and chosen in
// none. FIFO can be the fallback because Vulkan requires it of every surface that can present.
TEST(VulkanSwapChainChoice, PresentModeFollowsVSync)
{
	struct Case
	{
		std::vector<VkPresentModeKHR> offered;
		bool vsync;
		VkPresentModeKHR chosen;
	};
	const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR, immediate = VK_PRESENT_MODE_IMMEDIATE_KHR, mailbox = VK_PRESENT_MODE_MAILBOX_KHR;
	const Case cases[] = {
		{ { fifo, relaxed, immediate, mailbox }, true, relaxed },
		{ { fifo, immediate, mailbox }, true, fifo },
		{ { fifo, relaxed, immediate, mailbox }, false, immediate },
		{ { fifo, relaxed, mailbox }, false, fifo },
	};
	for (const Case& c : cases)
		EXPECT_EQ(VulkanSwapChain::ChoosePresentMode(c.offered, c.vsync), c.chosen) << c.vsync << " " << c.offered.size();
}

TEST(VulkanSwapChainChoice, FormatFromHdrAndTheOffer)
{
	// The HDR choice needs format and colour space to match together. halfOther has the half-float
	// format with the ordinary colour space, so a check of the format alone would wrongly take it.
	const VkSurfaceFormatKHR hdrPair = { VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT };
	const VkSurfaceFormatKHR bgra = { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
	const VkSurfaceFormatKHR srgb = { VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
	const VkSurfaceFormatKHR halfOther = { VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
	struct Case
	{
		std::vector<VkSurfaceFormatKHR> offered;
		bool hdr;
		VkSurfaceFormatKHR chosen;
	};
	// Row three asks for HDR without the full pair on offer, so it falls back to bgra. Row four
	// has neither favourite and takes the first entry offered. In the last row a lone
	// VK_FORMAT_UNDEFINED means the surface has no preference: bgra comes back with its own colour
	// space, not the offered one, even though HDR was asked for.
	const Case cases[] = {
		{ { srgb, bgra, hdrPair }, true, hdrPair },
		{ { srgb, bgra, hdrPair }, false, bgra },
		{ { srgb, halfOther, bgra }, true, bgra },
		{ { srgb, halfOther }, true, srgb },
		{ { { VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT } }, true, bgra },
	};
	for (const Case& c : cases)
	{
		// VkSurfaceFormatKHR is a plain C struct without a comparison operator, so the two fields
		// are compared one by one.
		VkSurfaceFormatKHR f = VulkanSwapChain::ChooseFormat(c.offered, c.hdr);
		EXPECT_EQ(f.format, c.chosen.format);
		EXPECT_EQ(f.colorSpace, c.chosen.colorSpace);
	}
}

TEST(VulkanSwapChainChoice, SizeAndImageCountWithinTheSurfaceLimits)
{
	SurfaceCapabilities caps;
	caps.PresentModes = { VK_PRESENT_MODE_FIFO_KHR };
	caps.Formats = { { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR } };
	caps.Capabilites.minImageExtent = { 0, 0 };
	caps.Capabilites.maxImageExtent = { 3840, 2160 };

	struct Case
	{
		uint32_t minCount, maxCount;
		uint32_t chosen;
	};
	// Three images are requested each time. Limits 1 to 2 cut that to 2 and limits 4 to 8 raise it
	// to 4. A maximum of 0 is Vulkan's way of saying there is no upper limit, so 3 stays; clamping
	// to it literally would ask for no images.
	for (Case c : { Case{ 1, 2, 2 }, Case{ 4, 8, 4 }, Case{ 1, 0, 3 } })
	{
		caps.Capabilites.minImageCount = c.minCount;
		caps.Capabilites.maxImageCount = c.maxCount;
		EXPECT_EQ(VulkanSwapChain::Choose(caps, 640, 480, 3, true, false, 0, 0).ImageCount, c.chosen) << c.minCount << " " << c.maxCount;
	}

	// Each axis is clamped on its own: 4000 drops to 3840 while 100 is already in range, so the
	// aspect ratio is not kept.
	SwapChainChoice wide = VulkanSwapChain::Choose(caps, 4000, 100, 3, true, false, 0, 0);
	EXPECT_EQ(wide.Width, 3840u);
	EXPECT_EQ(wide.Height, 100u);
	// A minimised window: nothing to create.
	SwapChainChoice minimised = VulkanSwapChain::Choose(caps, 0, 0, 3, true, false, 0, 0);
	// The minimum extent is still 0 x 0 here, so the clamp lets a zero size through instead of
	// raising it.
	EXPECT_EQ(minimised.Width, 0u);
	EXPECT_EQ(minimised.Height, 0u);
	// With a real minimum, a width of 10 is raised to 64.
	caps.Capabilites.minImageExtent = { 64, 48 };
	EXPECT_EQ(VulkanSwapChain::Choose(caps, 10, 10, 3, true, false, 0, 0).Width, 64u);
}

TEST(VulkanSwapChainChoice, SharingFollowsTheQueueFamilies)
{
	// No present modes or formats are filled in, so Choose has to cope with empty lists here; only
	// the sharing fields are checked.
	SurfaceCapabilities caps;
	caps.Capabilites.maxImageExtent = { 100, 100 };
	// The last two arguments are the queue family indices. Equal ones need no sharing, so the list
	// stays empty. Different ones give concurrent sharing with both listed, as Vulkan wants at
	// least two distinct families for that mode.
	SwapChainChoice same = VulkanSwapChain::Choose(caps, 10, 10, 2, true, false, 0, 0);
	EXPECT_EQ(same.SharingMode, VK_SHARING_MODE_EXCLUSIVE);
	EXPECT_TRUE(same.QueueFamilies.empty());
	SwapChainChoice two = VulkanSwapChain::Choose(caps, 10, 10, 2, true, false, 0, 1);
	EXPECT_EQ(two.SharingMode, VK_SHARING_MODE_CONCURRENT);
	EXPECT_EQ(two.QueueFamilies, (std::vector<uint32_t>{ 0, 1 }));
}

TEST(VulkanSwapChainChoice, PresentResults)
{
	// false: lost stays as it was.
	EXPECT_FALSE(VulkanSwapChain::CheckPresentResult(VK_SUCCESS));
	// Suboptimal is a success code: the image was presented, so the swap chain does not count as
	// lost.
	EXPECT_FALSE(VulkanSwapChain::CheckPresentResult(VK_SUBOPTIMAL_KHR));
	EXPECT_TRUE(VulkanSwapChain::CheckPresentResult(VK_ERROR_OUT_OF_DATE_KHR));
	EXPECT_TRUE(VulkanSwapChain::CheckPresentResult(VK_ERROR_SURFACE_LOST_KHR));
	EXPECT_TRUE(VulkanSwapChain::CheckPresentResult(VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT));
	struct Case
	{
		VkResult result;
		const char* text;
	};
	// Both out-of-memory results share one text, and a result without a phrase of its own gives
	// the bare sentence with no code appended.
	for (Case c : { Case{ VK_ERROR_DEVICE_LOST, "vkQueuePresentKHR failed: device lost" }, Case{ VK_ERROR_OUT_OF_HOST_MEMORY, "vkQueuePresentKHR failed: out of memory" },
		     Case{ VK_ERROR_OUT_OF_DEVICE_MEMORY, "vkQueuePresentKHR failed: out of memory" }, Case{ VK_ERROR_UNKNOWN, "vkQueuePresentKHR failed" } })
	{
		try
		{
			// The return value is dropped on purpose: for these results only the exception
			// matters.
			VulkanSwapChain::CheckPresentResult(c.result);
			// Reached only when nothing was thrown. It records the failure without ending the
			// loop, so the remaining results are still tried.
			ADD_FAILURE() << "no error";
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_STREQ(e.what(), c.text);
		}
	}
}

TEST(VulkanSwapChainChoice, AcquireResults)
{
	using Outcome = VulkanSwapChain::AcquireOutcome;
	struct Case
	{
		VkResult result;
		Outcome outcome;
	};
	// Suboptimal still delivers a usable image. Not ready and timeout deliver none but leave the
	// swap chain valid, so they must stay apart from Lost.
	for (Case c : { Case{ VK_SUCCESS, Outcome::Image }, Case{ VK_SUBOPTIMAL_KHR, Outcome::Image }, Case{ VK_NOT_READY, Outcome::NoImage }, Case{ VK_TIMEOUT, Outcome::NoImage },
		     Case{ VK_ERROR_OUT_OF_DATE_KHR, Outcome::Lost }, Case{ VK_ERROR_SURFACE_LOST_KHR, Outcome::Lost }, Case{ VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT, Outcome::Lost } })
	{
		SCOPED_TRACE(int(c.result));
		// None of these seven results may write to the log, not even the lost ones.
		std::vector<std::string> lines = qetest::LoggedDuring([&] { EXPECT_EQ(VulkanSwapChain::CheckAcquireResult(c.result), c.outcome); });
		EXPECT_TRUE(lines.empty());
	}

	// Any other result raises the one text; the log line before it names the result.
	struct Failure
	{
		VkResult result;
		const char* logged;
	};
	// VK_ERROR_UNKNOWN has no phrase, so the log shows its numeric value, -13.
	for (Failure f : { Failure{ VK_ERROR_DEVICE_LOST, "[swapchain] vkAcquireNextImageKHR failed: device lost" },
		     Failure{ VK_ERROR_OUT_OF_HOST_MEMORY, "[swapchain] vkAcquireNextImageKHR failed: out of host memory" },
		     Failure{ VK_ERROR_UNKNOWN, "[swapchain] vkAcquireNextImageKHR failed: vkResult -13" } })
	{
		SCOPED_TRACE(f.logged);
		std::string error;
		// ErrorText runs inside LoggedDuring, so one call yields both the exception's text and the
		// lines logged before it was thrown.
		std::vector<std::string> lines = qetest::LoggedDuring([&] { error = qetest::ErrorText([&] { VulkanSwapChain::CheckAcquireResult(f.result); }); });
		EXPECT_EQ(error, "Failed to acquire next image!");
		EXPECT_EQ(lines, std::vector<std::string>{ f.logged });
	}
}

TEST(VulkanSceneBufferChoice, SampleCountFromWhatSamplingSupports)
{
	// Only counts supported for colour, depth and stencil alike can be used. Here that is {1, 2,
	// 4, 8}, {1, 2} and {1, 2, 4}, which leaves {1, 2}. Requests for 4 and 1000 therefore both end
	// at 2, and a request for 0 still gives 1.
	VkPhysicalDeviceLimits limits = {};
	limits.sampledImageColorSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
	limits.sampledImageDepthSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
	limits.sampledImageStencilSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
	struct Case
	{
		int requested;
		int chosen;
	};
	for (Case c : { Case{ 4, 2 }, Case{ 2, 2 }, Case{ 1, 1 }, Case{ 0, 1 }, Case{ 1000, 2 } })
		EXPECT_EQ(VulkanSceneBuffers::GetBestSampleCount(limits, c.requested), c.chosen) << c.requested;

	// Setting 1 asks for 2 samples and setting 2 for 4. The unknown setting 3 asks for 0, like
	// setting 0, which GetBestSampleCount then turns into a single sample.
	EXPECT_EQ(VulkanSceneBuffers::RequestedSamplesForAntialias(0), 0);
	EXPECT_EQ(VulkanSceneBuffers::RequestedSamplesForAntialias(1), 2);
	EXPECT_EQ(VulkanSceneBuffers::RequestedSamplesForAntialias(2), 4);
	EXPECT_EQ(VulkanSceneBuffers::RequestedSamplesForAntialias(3), 0);
}

TEST(VulkanSceneBufferChoice, BloomLevelsHalveRoundingUp)
{
	// A size of 1 must stay 1 at each level, since an image may not have a zero extent.
	for (int level = 0; level < 4; level++)
		EXPECT_EQ(VulkanSceneBuffers::BloomLevelSize(1, level), 1);
	// Level 0 is already halved: 7 gives 4, then 2, then 1, where it stays. Rounding down would
	// start at 3.
	const int seven[] = { 4, 2, 1, 1 };
	for (int level = 0; level < 4; level++)
		EXPECT_EQ(VulkanSceneBuffers::BloomLevelSize(7, level), seven[level]);
	// Level 3 is the fourth halving: 960, 480, 240, 120.
	EXPECT_EQ(VulkanSceneBuffers::BloomLevelSize(1920, 3), 120);
}

TEST(VulkanMemoryChoice, TypeWithEveryRequiredAndMostPreferredFlags)
{
	VkPhysicalDeviceMemoryProperties props = {};
	const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, visible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
		coherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
	// The position in this array is the memory type index expected below, and bit i of an allowed
	// mask admits entry i.
	const VkMemoryPropertyFlags types[] = { local, visible | coherent, visible | coherent | cached, local | visible | coherent };
	props.memoryTypeCount = 4;
	for (uint32_t i = 0; i < 4; i++)
		props.memoryTypes[i].propertyFlags = types[i];

	struct Case
	{
		VulkanMemoryUsage usage;
		VkMemoryPropertyFlags required, preferred;
		uint32_t allowed;
		int chosen;
	};
	// 0xF admits all four types, and a tie goes to the lowest index. Mask 0x6 leaves GpuOnly no
	// device-local type, yet it gets 1, so that flag is only preferred. With 0xF, type 3 meets all
	// three preferred flags; 0x7 removes it, and types 1 and 2 tie at two flags, giving 1. CpuOnly
	// with 0x1 sees only a type the host cannot map, hence -1.
	const Case cases[] = {
		{ VulkanMemoryUsage::GpuOnly, 0, 0, 0xF, 0 },
		{ VulkanMemoryUsage::GpuOnly, 0, 0, 0x6, 1 },
		{ VulkanMemoryUsage::CpuOnly, 0, 0, 0xF, 1 },
		{ VulkanMemoryUsage::GpuToCpu, 0, 0, 0xF, 2 },
		{ VulkanMemoryUsage::Unknown, visible | coherent, local | visible | coherent, 0xF, 3 },
		{ VulkanMemoryUsage::Unknown, visible | coherent, local | visible | coherent, 0x7, 1 },
		{ VulkanMemoryUsage::CpuOnly, 0, 0, 0x1, -1 },
	};
	for (const Case& c : cases)
	{
		VulkanAllocationCreateInfo info;
		info.Usage = c.usage;
		info.RequiredFlags = c.required;
		info.PreferredFlags = c.preferred;
		EXPECT_EQ(VulkanMemoryAllocator::FindMemoryType(props, c.allowed, info), c.chosen) << static_cast<int>(c.usage) << " " << c.allowed;
	}
	// The request's own type bits narrow what the resource allows.
	VulkanAllocationCreateInfo narrowed;
	// 0xF and 0x2 together leave only type 1.
	narrowed.MemoryTypeBits = 0x2;
	EXPECT_EQ(VulkanMemoryAllocator::FindMemoryType(props, 0xF, narrowed), 1);
}

TEST(VulkanBuilderRules, SetterRules)
{
	// 16 is a minimum, not an alignment: 4 is raised to 16, but 100 is kept although it is no
	// multiple of 16.
	EXPECT_EQ(BufferBuilder().Size(4).bufferInfo.size, 16u);
	EXPECT_EQ(BufferBuilder().Size(100).bufferInfo.size, 100u);
	// A new pool already has the flag that allows freeing single sets, value 1. Flags() adds to it
	// instead of replacing it, so update-after-bind, value 2, gives 3.
	EXPECT_EQ(DescriptorPoolBuilder().poolInfo.flags, 1u);
	EXPECT_EQ(DescriptorPoolBuilder().Flags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT).poolInfo.flags, 3u);

	DescriptorSetLayoutBuilder plain;
	plain.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
	plain.AddBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
	// Without binding flags the extra structure must stay out of the pNext chain.
	EXPECT_EQ(plain.layoutInfo.pNext, nullptr);
	EXPECT_EQ(plain.layoutInfo.bindingCount, 2u);

	DescriptorSetLayoutBuilder flagged;
	// The first binding is added before any flags exist. Vulkan matches flags to bindings by
	// position, so the builder has to fill in a 0 for it once the second binding brings flags, and
	// another for the third.
	flagged.AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
	flagged.AddBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1000, VK_SHADER_STAGE_FRAGMENT_BIT, VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT);
	flagged.AddBinding(2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
	ASSERT_EQ(flagged.layoutInfo.pNext, &flagged.bindingFlagsInfo);
	ASSERT_EQ(flagged.bindingFlagsInfo.bindingCount, 3u);
	EXPECT_EQ(flagged.bindingFlagsInfo.pBindingFlags[0], 0u);
	EXPECT_EQ(flagged.bindingFlagsInfo.pBindingFlags[1], static_cast<VkDescriptorBindingFlags>(VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT));
	EXPECT_EQ(flagged.bindingFlagsInfo.pBindingFlags[2], 0u);
	// Adding bindings can move the vector's storage, so the pointer has to be renewed along with
	// it.
	EXPECT_EQ(flagged.layoutInfo.pBindings, flagged.bindings.data());

	RenderPassBuilder pass;
	pass.AddAttachment(VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
	pass.AddSubpass();
	pass.AddSubpass();
	// The reference goes to the subpass added last; the first one keeps none.
	pass.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	EXPECT_EQ(pass.renderPassInfo.subpassCount, 2u);
	EXPECT_EQ(pass.subpasses[0].colorAttachmentCount, 0u);
	ASSERT_EQ(pass.subpasses[1].colorAttachmentCount, 1u);
	EXPECT_EQ(pass.subpasses[1].pColorAttachments[0].attachment, 0u);
	// AddAttachment takes load and store operations for colour or depth only, so the stencil pair
	// must get a harmless default.
	EXPECT_EQ(pass.attachments[0].stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
	EXPECT_EQ(pass.attachments[0].stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);

	ShaderBuilder shader;
	// Sets a known stage first, so that the out-of-range values 6 and -1 can be seen to leave it
	// alone. 5 is the highest index accepted.
	shader.Type(ShaderBuilder::Fragment);
	shader.Type(6);
	EXPECT_EQ(shader.ShaderStage, ShaderBuilder::Fragment);
	shader.Type(-1);
	EXPECT_EQ(shader.ShaderStage, ShaderBuilder::Fragment);
	shader.Type(5);
	EXPECT_EQ(shader.ShaderStage, ShaderBuilder::Compute);
	shader.AddSource("a.glsl", "void main() {}").AddSource("b.glsl", "// b");
	ASSERT_EQ(shader.Sources.size(), 2u);
	EXPECT_EQ(shader.Sources[1].first, "b.glsl");

	GraphicsPipelineBuilder pipeline;
	// These three defaults are not zero, so a merely cleared structure would fail: zero means
	// never pass the depth test, counter-clockwise front faces and base pipeline index 0.
	EXPECT_EQ(pipeline.depthStencil.depthCompareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
	EXPECT_EQ(pipeline.rasterizer.frontFace, VK_FRONT_FACE_CLOCKWISE);
	EXPECT_EQ(pipeline.pipelineInfo.basePipelineIndex, -1);
}
