// ctest-labels: display
// The device's framebuffers: the scene, bloom and post-processing ones over
// the scene buffers, and one per swap-chain image.

#include "renderdevicefixture.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkantextures.h"

#include <vector>

namespace
{
	// What vkCreateFramebuffer was asked while installed, in order.
	struct RecordedFramebuffer
	{
		// The handle the driver gave back. The tests match it with the manager's own objects and
		// look up the debug name by it.
		VkFramebuffer Framebuffer;
		VkRenderPass RenderPass;
		uint32_t Width;
		uint32_t Height;
		uint32_t Layers;
		// Copied out of the create info, whose array belongs to the caller and need not outlive
		// the call.
		std::vector<VkImageView> Attachments;
	};

	// Puts Record in the place of the global function pointer vkCreateFramebuffer. A Vulkan
	// function has no parameter for an object, so the list and the saved pointer are static and
	// shared by all instances.
	class RecordedFramebuffers
	{
	public:
		// Pairs with Remove. A second Install without a Remove between them would save Record as
		// the function to forward to, and Record would then call itself without end.
		void Install()
		{
			// The list is static and still holds the entries of the round before.
			Created().clear();
			Forward() = vkCreateFramebuffer;
			vkCreateFramebuffer = &Record;
		}
		// Restores the saved function but keeps the list, which the tests read after removal.
		void Remove() { vkCreateFramebuffer = Forward(); }

		// Hands out the one shared list by reference, so a reference kept by a test sees the next
		// Install empty it.
		static std::vector<RecordedFramebuffer>& Created()
		{
			static std::vector<RecordedFramebuffer> created;
			return created;
		}

	private:
		// Returns a reference so that Install can assign through it. It is null until the first
		// Install, and Record must not run before that.
		static PFN_vkCreateFramebuffer& Forward()
		{
			static PFN_vkCreateFramebuffer forward = nullptr;
			return forward;
		}
		// The signature and the calling-convention macros have to match PFN_vkCreateFramebuffer,
		// or the address could not be assigned to it.
		static VKAPI_ATTR VkResult VKAPI_CALL Record(VkDevice device, const VkFramebufferCreateInfo* info, const VkAllocationCallbacks* allocator, VkFramebuffer* framebuffer)
		{
			// The real call goes first because the handle exists only afterwards. A failure is
			// passed back to the caller and not recorded, so it shows as a missing entry.
			VkResult result = Forward()(device, info, allocator, framebuffer);
			if (result == VK_SUCCESS)
			{
				Created().push_back({ *framebuffer, info->renderPass, info->width, info->height, info->layers,
					std::vector<VkImageView>(info->pAttachments, info->pAttachments + info->attachmentCount) });
			}
			return result;
		}
	};

	// The helpers set up what the framebuffer manager needs, buffers and render passes, without
	// running a frame through Lock and Unlock.
	class VulkanFramebuffersTest : public vulkantest::RenderDeviceTest
	{
	protected:
		// The scene buffers of a size, with the scene render passes for them.
		// Where the render-pass manager does not make them, passes of the same
		// formats (compatible ones) stand in.
		void MakeSceneBuffers(int width, int height)
		{
			// The framebuffers refer to the views of the old scene buffers, so they go before
			// those buffers are replaced.
			Renderer->Framebuffers->DestroySceneFramebuffer();
			Renderer->Textures->SceneBuffers = std::make_unique<VulkanSceneBuffers>(Renderer.get(), width, height, 0);
			VulkanRenderPassManager* passes = Renderer->RenderPasses.get();
			passes->CreateRenderPass();
			// Taken from the buffers just made, since the attachments of a render pass and the
			// images bound to them must have the same sample count.
			VkSampleCountFlagBits samples = Renderer->Textures->SceneBuffers->SceneSamples;
			// A render pass holds formats and sample counts but no size, so one made in an earlier
			// round serves the later sizes too.
			if (!passes->SceneRenderPass)
			{
				// The order of the attachments is a contract with the framebuffer: 0 is colour, 1
				// the integer hit ids, 2 depth. The test expects the image views in the same
				// order.
				passes->SceneRenderPass = RenderPassBuilder()
					.AddAttachment(VK_FORMAT_R16G16B16A16_SFLOAT, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.AddAttachment(VK_FORMAT_R32_UINT, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.AddDepthStencilAttachment(VK_FORMAT_D32_SFLOAT, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
						VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
					.AddSubpass()
					.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.AddSubpassColorAttachmentRef(1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.AddSubpassDepthStencilAttachmentRef(2, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
					.DebugName("TestSceneRenderPass")
					.Create(Renderer->Device.get());
			}
			if (!passes->PPRenderPass)
			{
				// One colour attachment with a single sample. All the bloom levels and both
				// post-processing images share this pass.
				passes->PPRenderPass = RenderPassBuilder()
					.AddAttachment(VK_FORMAT_R16G16B16A16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.AddSubpass()
					.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
					.DebugName("TestPPRenderPass")
					.Create(Renderer->Device.get());
			}
		}

		// Begins and ends the render pass on the framebuffer, clearing it.
		void RecordClear(VulkanRenderPass* pass, VulkanFramebuffer* framebuffer, int width, int height, int attachments)
		{
			// Room for the three attachments of the scene pass, which is the most a caller may ask
			// for. The post-processing pass reads only the first entry.
			VkClearValue clears[3] = {};
			// Entry 2 is the depth attachment of the scene pass, cleared to the far end of the
			// depth range.
			clears[2].depthStencil.depth = 1.0f;
			VkRenderPassBeginInfo begin = {};
			begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
			begin.renderPass = pass->renderPass;
			begin.framebuffer = framebuffer->framebuffer;
			// The render area must lie inside the framebuffer, so callers pass the size the
			// framebuffer was made with.
			begin.renderArea.extent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height) };
			begin.clearValueCount = attachments;
			begin.pClearValues = clears;
			VulkanCommandBuffer* cmd = Renderer->Commands->GetDrawCommands();
			// Nothing is drawn between begin and end. The clear on load is enough to use the
			// attachments, and a framebuffer that does not fit the pass is an error already at
			// this call.
			vkCmdBeginRenderPass(cmd->buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
			vkCmdEndRenderPass(cmd->buffer);
		}

		// The present render pass for the swap chain, where the render-pass
		// manager does not make it.
		void MakePresentRenderPass()
		{
			VulkanRenderPassManager* passes = Renderer->RenderPasses.get();
			// Made only once, so the later rounds of the swap-chain test keep using the same pass.
			if (passes->PresentRenderPass)
				return;
			// The format is read from the swap chain, so the swap chain has to be created before
			// this is called.
			passes->PresentRenderPass = RenderPassBuilder()
				.AddAttachment(Renderer->Commands->GetSwapChain()->Format().format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
					VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
				.AddSubpass()
				.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
				.DebugName("TestPresentRenderPass")
				.Create(Renderer->Device.get());
		}
	};
}

TEST_F(VulkanFramebuffersTest, SceneBloomAndPostProcessingFramebuffers)
{
	VulkanFramebufferManager* framebuffers = Renderer->Framebuffers.get();
	EXPECT_FALSE(framebuffers->SceneFramebuffer) << "none before the first frame";

	struct Size
	{
		int width, height;
		int bloomWidth[4], bloomHeight[4];
	};
	// Each bloom level halves the one before, rounded up and never below 1. A width of 7 gives 4,
	// 2, 1, 1, and 240 gives 120, 60, 30, 15. The odd and tiny sizes catch a halving that rounds
	// down to zero.
	const Size sizes[] = {
		{ 320, 240, { 160, 80, 40, 20 }, { 120, 60, 30, 15 } },
		{ 7, 1, { 4, 2, 1, 1 }, { 1, 1, 1, 1 } },
		{ 1, 1, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } },
	};
	for (const Size& size : sizes)
	{
		SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
		MakeSceneBuffers(size.width, size.height);
		VulkanSceneBuffers* buffers = Renderer->Textures->SceneBuffers.get();
		VulkanRenderPassManager* passes = Renderer->RenderPasses.get();

		RecordedFramebuffers recorded;
		vulkantest::RecordedNames names;
		// Both recorders are installed just around the one call under test, so nothing made by the
		// helpers gets into the lists.
		recorded.Install();
		names.Install();
		framebuffers->CreateSceneFramebuffer();
		names.Remove();
		recorded.Remove();

		// Created in order: the scene, per level its V and H, the two post-processing ones.
		struct Expected
		{
			VulkanFramebuffer* framebuffer;
			VulkanRenderPass* pass;
			int width, height;
			std::vector<VkImageView> attachments;
			const char* name;
		};
		// Built in the order of creation, because the comparison below goes by index. The views
		// follow the attachment order of the scene render pass: colour, hit ids, depth.
		std::vector<Expected> expected = {
			{ framebuffers->SceneFramebuffer.get(), passes->SceneRenderPass.get(), size.width, size.height,
				{ buffers->ColorBufferView->view, buffers->HitBufferView->view, buffers->DepthBufferView->view }, "SceneFramebuffer" },
		};
		for (int level = 0; level < 4; level++)
		{
			const VulkanSceneBuffers::BloomLevel& images = buffers->BloomLevels[level];
			EXPECT_EQ(images.Width, size.bloomWidth[level]);
			EXPECT_EQ(images.Height, size.bloomHeight[level]);
			// V goes before H on each level. Both are drawn with the post-processing pass at the
			// size of the level, not of the window.
			expected.push_back({ framebuffers->BloomLevels[level].VTextureFB.get(), passes->PPRenderPass.get(), size.bloomWidth[level], size.bloomHeight[level],
				{ images.VTextureView->view }, "VTextureFB" });
			expected.push_back({ framebuffers->BloomLevels[level].HTextureFB.get(), passes->PPRenderPass.get(), size.bloomWidth[level], size.bloomHeight[level],
				{ images.HTextureView->view }, "HTextureFB" });
		}
		for (int i = 0; i < 2; i++)
		{
			expected.push_back({ framebuffers->PPImageFB[i].get(), passes->PPRenderPass.get(), size.width, size.height, { buffers->PPImageView[i]->view },
				"BloomPPImageFB" });
		}

		const std::vector<RecordedFramebuffer>& created = RecordedFramebuffers::Created();
		// One scene framebuffer, four levels with two each and two post-processing ones make 11.
		// It is an ASSERT because the loop uses one index for both lists.
		ASSERT_EQ(created.size(), expected.size());
		for (size_t i = 0; i < expected.size(); i++)
		{
			SCOPED_TRACE(expected[i].name);
			// Stops before the null pointer would be dereferenced in the next check.
			ASSERT_TRUE(expected[i].framebuffer);
			EXPECT_EQ(created[i].Framebuffer, expected[i].framebuffer->framebuffer);
			EXPECT_EQ(created[i].RenderPass, expected[i].pass->renderPass);
			EXPECT_EQ(created[i].Width, static_cast<uint32_t>(expected[i].width));
			EXPECT_EQ(created[i].Height, static_cast<uint32_t>(expected[i].height));
			EXPECT_EQ(created[i].Layers, 1u);
			EXPECT_EQ(created[i].Attachments, expected[i].attachments);
			// Looked up by handle, since the names repeat: all four V framebuffers are called
			// VTextureFB.
			EXPECT_EQ(names.NameOf(created[i].Framebuffer), expected[i].name);
		}

		// Each one takes its render pass.
		RecordClear(passes->SceneRenderPass.get(), framebuffers->SceneFramebuffer.get(), size.width, size.height, 3);
		// Starts at 1 because entry 0, the scene, was cleared above with its own pass and three
		// attachments.
		for (size_t i = 1; i < expected.size(); i++)
			RecordClear(passes->PPRenderPass.get(), expected[i].framebuffer, expected[i].width, expected[i].height, 1);
		// Submitted within the round, since the next one destroys the framebuffers these commands
		// refer to.
		Renderer->Commands->SubmitCommands(false, 0, 0);
	}

	framebuffers->DestroySceneFramebuffer();
	EXPECT_FALSE(framebuffers->SceneFramebuffer);
	for (const auto& level : framebuffers->BloomLevels)
		EXPECT_FALSE(level.VTextureFB || level.HTextureFB);
	// The condition is true as soon as one of the two is left, so a single check covers both.
	EXPECT_FALSE(framebuffers->PPImageFB[0] || framebuffers->PPImageFB[1]);
}

TEST_F(VulkanFramebuffersTest, OneFramebufferPerSwapChainImage)
{
	VulkanSwapChain* swapChain = Renderer->Commands->GetSwapChain();
	VulkanFramebufferManager* framebuffers = Renderer->Framebuffers.get();

	// No swap chain yet (as for a minimised window): nothing to make.
	ASSERT_TRUE(swapChain->Lost());
	Renderer->CreateSwapChainFramebuffers();
	EXPECT_TRUE(framebuffers->SwapChainFramebuffers.empty());
	// With an empty list the getter must give null and not index into it.
	EXPECT_EQ(framebuffers->GetSwapChainFramebuffer(), nullptr) << "no image acquired";

	// Three images asked for, then two (this surface gives three at least),
	// four and three again: the framebuffers follow the swap chain's count.
	for (int imageCount : { 3, 2, 4, 3 })
	{
		SCOPED_TRACE(testing::Message() << imageCount << " images asked for");
		// The old framebuffers hold views of the old swap-chain images, so they are destroyed
		// before Create replaces those images.
		Renderer->DestroySwapChainFramebuffers();
		EXPECT_TRUE(framebuffers->SwapChainFramebuffers.empty());
		swapChain->Create(320, 240, imageCount, imageCount == 2, false);
		ASSERT_FALSE(swapChain->Lost());
		SurfaceCapabilities caps = swapChain->GetSurfaceCapabilities();
		// Checked only where the surface allows the count asked for. With a minimum of three the
		// round asking for two skips it. A driver may give more images than requested, hence the
		// comparison with at least.
		if (caps.Capabilites.minImageCount <= static_cast<uint32_t>(imageCount))
		{
			EXPECT_GE(swapChain->ImageCount(), imageCount);
		}
		// Stands after Create because the pass takes its format from the swap chain.
		MakePresentRenderPass();

		RecordedFramebuffers recorded;
		vulkantest::RecordedNames names;
		recorded.Install();
		names.Install();
		Renderer->CreateSwapChainFramebuffers();
		names.Remove();
		recorded.Remove();

		// The number of images comes from the swap chain and not from the count asked for, which
		// may differ. This and the next ASSERT guard the indexing in the loop.
		ASSERT_EQ(static_cast<int>(framebuffers->SwapChainFramebuffers.size()), swapChain->ImageCount());
		const std::vector<RecordedFramebuffer>& created = RecordedFramebuffers::Created();
		ASSERT_EQ(created.size(), framebuffers->SwapChainFramebuffers.size());
		for (int i = 0; i < swapChain->ImageCount(); i++)
		{
			EXPECT_EQ(created[i].Framebuffer, framebuffers->SwapChainFramebuffers[i]->framebuffer);
			EXPECT_EQ(created[i].RenderPass, Renderer->RenderPasses->PresentRenderPass->renderPass);
			EXPECT_EQ(created[i].Width, 320u);
			EXPECT_EQ(created[i].Height, 240u);
			// Framebuffer i must show image i, since the framebuffer for a frame is picked by the
			// image acquired. Colour is the only attachment.
			EXPECT_EQ(created[i].Attachments, std::vector<VkImageView>{ swapChain->GetImageView(i)->view });
			EXPECT_EQ(names.NameOf(created[i].Framebuffer), "SwapChainFramebuffer");
		}
	}
	// Destroying must also work after the last round, with framebuffers present, and leave the
	// list empty.
	Renderer->DestroySwapChainFramebuffers();
	EXPECT_TRUE(framebuffers->SwapChainFramebuffers.empty());
}
