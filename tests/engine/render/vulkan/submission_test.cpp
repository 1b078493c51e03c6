// ctest-labels: display
// Swap chain and submission on the software driver: presenting submissions,
// recreation on a resize and on a vsync toggle, the delete list, and
// submissions without work, and a window destroyed under its swap chain.

#include "lavapipe.h"
#include "x11otherclient.h"

#include "render/vulkan/vulkanbuffers.h"

#include <unistd.h>

using LavapipeSubmitTest = vulkantest::LavapipeCommandsTest;

TEST_F(LavapipeSubmitTest, PresentingSubmissionsOnTheWindow)
{
	VulkanSwapChain* swapChain = Commands->GetSwapChain();
	EXPECT_TRUE(swapChain->Lost());
	EXPECT_EQ(swapChain->AcquireImage(), -1);

	int width = Window->GetPixelWidth(), height = Window->GetPixelHeight();
	ASSERT_EQ(width, 320);
	ASSERT_EQ(height, 240);
	for (int frame = 0; frame < 3; frame++)
	{
		Commands->GetDrawCommands();
		Commands->SubmitCommands(true, width, height);
		EXPECT_GE(Commands->GetPresentImageIndex(), 0);
	}
	EXPECT_FALSE(swapChain->Lost());
	EXPECT_EQ(swapChain->Width(), 320);
	EXPECT_EQ(swapChain->Height(), 240);
	EXPECT_EQ(Renderer->Recreations, 1);
	EXPECT_EQ(Renderer->PresentPasses, 3);
	EXPECT_EQ(Renderer->Uploads, 3);
	EXPECT_EQ(static_cast<int>(Commands->GetRenderFinishedSemaphoreCount()), swapChain->ImageCount());
	VkSurfaceFormatKHR format = swapChain->Format();
	EXPECT_EQ(format.format, VK_FORMAT_B8G8R8A8_UNORM);
	EXPECT_EQ(format.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
}

TEST_F(LavapipeSubmitTest, ResizeAndVSyncRecreateTheSwapChain)
{
	VulkanSwapChain* swapChain = Commands->GetSwapChain();
	Commands->SubmitCommands(true, 320, 240);
	ASSERT_EQ(Renderer->Recreations, 1);

	// The window grows: the next presenting submission follows it.
	Window->SetWindowFrame(Rect(0, 0, 400, 300));
	DisplayWindow::ProcessEvents();
	for (int tries = 0; tries < 100 && Window->GetPixelWidth() != 400; tries++)
		DisplayWindow::ProcessEvents();
	int width = Window->GetPixelWidth(), height = Window->GetPixelHeight();
	ASSERT_EQ(width, 400);
	Commands->SubmitCommands(true, width, height);
	EXPECT_EQ(Renderer->Recreations, 2);
	EXPECT_EQ(swapChain->Width(), 400);
	EXPECT_EQ(swapChain->Height(), height);
	EXPECT_EQ(static_cast<int>(Commands->GetRenderFinishedSemaphoreCount()), swapChain->ImageCount());
	Commands->SubmitCommands(true, width, height);
	EXPECT_EQ(Renderer->Recreations, 2);

	// vsync off: three images wanted and a present mode without waiting where
	// the surface has one.
	Renderer->Settings.UseVSync = false;
	Commands->SubmitCommands(true, width, height);
	EXPECT_EQ(Renderer->Recreations, 3);
	EXPECT_FALSE(swapChain->Lost());
	EXPECT_EQ(static_cast<int>(Commands->GetRenderFinishedSemaphoreCount()), swapChain->ImageCount());
	EXPECT_GE(swapChain->ImageCount(), 3);
	SurfaceCapabilities caps = swapChain->GetSurfaceCapabilities();
	EXPECT_EQ(swapChain->PresentMode(), VulkanSwapChain::ChoosePresentMode(caps.PresentModes, false));
	EXPECT_GE(Commands->GetPresentImageIndex(), 0);

	Renderer->Settings.UseVSync = true;
	Commands->SubmitCommands(true, width, height);
	EXPECT_EQ(Renderer->Recreations, 4);
	EXPECT_EQ(static_cast<int>(Commands->GetRenderFinishedSemaphoreCount()), swapChain->ImageCount());
	EXPECT_EQ(Renderer->PresentPasses, 5);
}

// Another X client destroys the window: its surface is lost, which the swap
// chain takes as out of date (nothing is presented, and a new swap chain
// cannot be made) and never as an error; the window closes as its
// destruction is read.
TEST_F(LavapipeSubmitTest, ASurfaceLostWithItsWindowIsNoError)
{
	Commands->SubmitCommands(true, 320, 240);
	ASSERT_GE(Commands->GetPresentImageIndex(), 0);

	apptest::OtherXClient other;
	uint64_t window = other.FindWindowOf(getpid());
	ASSERT_NE(window, 0u);
	other.DestroyWindow(window);
	// The driver hears of the loss from the X server some frames later.
	int frame = 0;
	for (; frame < 200 && !Commands->GetSwapChain()->Lost(); frame++)
		ASSERT_NO_THROW(Commands->SubmitCommands(true, 320, 240)) << "frame " << frame;
	EXPECT_TRUE(Commands->GetSwapChain()->Lost());
	// Frames go on without a swap chain, and without an error.
	for (int more = 0; more < 3; more++)
	{
		ASSERT_NO_THROW(Commands->SubmitCommands(true, 320, 240)) << "frame " << frame + more;
		EXPECT_TRUE(Commands->GetSwapChain()->Lost());
		EXPECT_EQ(Commands->GetPresentImageIndex(), -1);
	}
	// Asked directly, the lost surface is an error.
	EXPECT_THROW(Commands->GetSwapChain()->GetSurfaceCapabilities(), std::runtime_error);
}

TEST_F(LavapipeSubmitTest, DeleteListLivesUntilTheFenceWait)
{
	auto buffer = BufferBuilder()
		.Size(256)
		.Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::CpuOnly)
		.Create(Device.get());
	VkBuffer handle = buffer->buffer;
	// The frame fills the buffer on the GPU.
	vkCmdFillBuffer(Commands->GetDrawCommands()->buffer, handle, 0, VK_WHOLE_SIZE, 0x12345678);
	auto lives = [&] {
		for (const auto& range : Device->allocator->GetLiveAllocations())
		{
			if (range.Memory == buffer->allocation->Memory && range.Offset == buffer->allocation->Offset)
				return true;
		}
		return false;
	};
	VulkanAllocation* allocation = buffer->allocation;
	VkDeviceMemory memory = allocation->Memory;
	VkDeviceSize offset = allocation->Offset;
	ASSERT_TRUE(lives());
	Commands->GetFrameDeleteList()->Buffer.push_back(std::move(buffer));
	size_t liveBefore = Device->allocator->GetLiveAllocations().size();

	// A transfer buffer too: the draw submission waits for it.
	Commands->GetTransferCommands();
	Commands->SubmitCommands(false, 0, 0);
	EXPECT_EQ(Commands->GetFrameDeleteList()->Buffer.size(), 0u);
	auto after = Device->allocator->GetLiveAllocations();
	EXPECT_EQ(after.size(), liveBefore - 1);
	for (const auto& range : after)
		EXPECT_FALSE(range.Memory == memory && range.Offset == offset);
}

TEST_F(LavapipeSubmitTest, SubmissionWithoutCommandsStillWaitsAndEmptiesTheList)
{
	auto image = ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(8, 8).Usage(VK_IMAGE_USAGE_SAMPLED_BIT).Create(Device.get());
	Commands->GetFrameDeleteList()->Image.push_back(std::move(image));
	size_t liveBefore = Device->allocator->GetLiveAllocations().size();
	Commands->SubmitCommands(false, 0, 0);
	EXPECT_TRUE(Commands->GetFrameDeleteList()->Image.empty());
	EXPECT_EQ(Device->allocator->GetLiveAllocations().size(), liveBefore - 1);
	EXPECT_EQ(Renderer->Recreations, 0);
	EXPECT_EQ(Commands->GetPresentImageIndex(), -1);

	// Waiting for transfers with none recorded does nothing more.
	Commands->WaitForTransfer();
	EXPECT_EQ(Renderer->Uploads, 2);
	vkCmdPipelineBarrier(Commands->GetTransferCommands()->buffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 0, nullptr);
	Commands->WaitForTransfer();
	Commands->SubmitCommands(false, 0, 0);
}

namespace
{
	// A surface of a minimised window: nothing smaller is refused.
	PFN_vkGetPhysicalDeviceSurfaceCapabilities2KHR forwardCapabilities = nullptr;

	VKAPI_ATTR VkResult VKAPI_CALL MinimisedCapabilities(VkPhysicalDevice device, const VkPhysicalDeviceSurfaceInfo2KHR* info, VkSurfaceCapabilities2KHR* caps)
	{
		VkResult result = forwardCapabilities(device, info, caps);
		caps->surfaceCapabilities.minImageExtent = { 0, 0 };
		caps->surfaceCapabilities.currentExtent = { 0, 0 };
		return result;
	}
}

TEST_F(LavapipeSubmitTest, ZeroSizedWindowPresentsNothingWithoutError)
{
	ASSERT_TRUE(Device->SupportsExtension(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME));
	VulkanSwapChain* swapChain = Commands->GetSwapChain();
	Commands->SubmitCommands(true, 320, 240);
	ASSERT_FALSE(swapChain->Lost());

	forwardCapabilities = vkGetPhysicalDeviceSurfaceCapabilities2KHR;
	vkGetPhysicalDeviceSurfaceCapabilities2KHR = &MinimisedCapabilities;
	auto image = ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(8, 8).Usage(VK_IMAGE_USAGE_SAMPLED_BIT).Create(Device.get());
	Commands->GetFrameDeleteList()->Image.push_back(std::move(image));
	EXPECT_NO_THROW(Commands->SubmitCommands(true, 0, 0));
	vkGetPhysicalDeviceSurfaceCapabilities2KHR = forwardCapabilities;

	EXPECT_TRUE(swapChain->Lost());
	EXPECT_EQ(swapChain->Handle(), VK_NULL_HANDLE);
	EXPECT_EQ(swapChain->ImageCount(), 0);
	EXPECT_EQ(Commands->GetPresentImageIndex(), -1);
	EXPECT_EQ(swapChain->AcquireImage(), -1);
	EXPECT_EQ(Renderer->PresentPasses, 1);
	EXPECT_TRUE(Commands->GetFrameDeleteList()->Image.empty());

	// The window comes back: the next presenting submission recreates it.
	Commands->SubmitCommands(true, 320, 240);
	EXPECT_FALSE(swapChain->Lost());
	EXPECT_EQ(Renderer->PresentPasses, 2);
}
