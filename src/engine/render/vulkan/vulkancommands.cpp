/*
 * Takes the renderer's GPU work from recording to completion. The draw and transfer command
 * buffers are created on first request; SubmitCommands submits them, uploads first, waits and
 * drops them. WaitForTransfer sends out the uploads alone and leaves the draw commands recording.
 * Both use the same fence, which works because each waits for it and resets it before returning.
 */
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkanswapchain.h"

#include "render/renderdevice.h"

#include <cstdint>
#include <limits>

namespace
{
	// Waits for the submission that signals the fence, then unsignals it.
	void WaitAndReset(VulkanDevice* device, VulkanFence* fence)
	{
		// With the longest possible timeout, any result but success is a real failure, such as a
		// lost device.
		VkResult result = vkWaitForFences(device->device, 1, &fence->fence, VK_TRUE, std::numeric_limits<uint64_t>::max());
		if (result != VK_SUCCESS)
			VulkanError("vkWaitForFences failed");
		// Vulkan accepts only an unsignalled fence at submission, so the next one depends on this
		// reset.
		result = vkResetFences(device->device, 1, &fence->fence);
		if (result != VK_SUCCESS)
			VulkanError("vkResetFences failed");
	}
}

FrameDeleteList::~FrameDeleteList()
{
	// Users go before what they use: descriptor sets before buffers and views, views before their
	// images.
	Descriptors.clear();
	Buffer.clear();
	ImageView.clear();
	Image.clear();
}

// The RenderFinishedSemaphores are not made here: there is one per swap-chain image, and their
// number is known once SubmitCommands has created the chain.
VulkanCommandBufferManager::VulkanCommandBufferManager(VulkanCommandHost* renderer) : renderer(renderer)
{
	VulkanDevice* device = renderer->GetDevice();
	SwapChain = std::make_shared<VulkanSwapChain>(device);
	ImageAvailableSemaphore = SemaphoreBuilder().DebugName("ImageAvailableSemaphore").Create(device);
	RenderFinishedFence = FenceBuilder().DebugName("RenderFinishedFence").Create(device);
	TransferSemaphore = SemaphoreBuilder().Create(device);
	CommandPool = CommandPoolBuilder().DebugName("CommandPool").Create(device);
	DeleteList = std::make_unique<FrameDeleteList>();
}

VulkanCommandBufferManager::~VulkanCommandBufferManager()
{
	DeleteFrameObjects();
	// The command buffers were allocated from CommandPool, so they go before it.
	TransferCommands.reset();
	DrawCommands.reset();
	CommandPool.reset();
	RenderFinishedFence.reset();
	TransferSemaphore.reset();
	RenderFinishedSemaphores.clear();
	ImageAvailableSemaphore.reset();
	SwapChain.reset();
	DeleteList.reset();
}

// The pointer is good until the next SubmitCommands, which drops the buffer; the call after that
// begins a new one.
VulkanCommandBuffer* VulkanCommandBufferManager::GetDrawCommands()
{
	if (!DrawCommands)
	{
		DrawCommands = CommandPool->createBuffer();
		DrawCommands->Begin();
	}
	return DrawCommands.get();
}

VulkanCommandBuffer* VulkanCommandBufferManager::GetTransferCommands()
{
	if (!TransferCommands)
	{
		TransferCommands = CommandPool->createBuffer();
		TransferCommands->Begin();
	}
	return TransferCommands.get();
}

void VulkanCommandBufferManager::DeleteFrameObjects()
{
	// Replacing the list destroys the old one with its objects, so a pointer from
	// GetFrameDeleteList must not be kept across a submission.
	DeleteList = std::make_unique<FrameDeleteList>();
}

void VulkanCommandBufferManager::SubmitCommands(bool present, int presentWidth, int presentHeight)
{
	VulkanDevice* device = renderer->GetDevice();

	// Comes first because flushing may itself create the transfer commands that are tested further
	// down.
	renderer->FlushUploads();

	if (present)
	{
		const RenderDevice& settings = renderer->GetSettings();
		if (SwapChain->Lost() || SwapChain->Width() != presentWidth || SwapChain->Height() != presentHeight || settings.UseVSync != UsedVSync || settings.Hdr != UsedHdr)
		{
			UsedVSync = settings.UseVSync;
			UsedHdr = settings.Hdr;
			// A present the surface refused (lost or out of date) still waits
			// on its semaphore in the queue: the semaphores and framebuffers
			// go once the queue is done with them.
			vkQueueWaitIdle(device->PresentQueue);
			renderer->DestroySwapChainFramebuffers();
			SwapChain->Create(presentWidth, presentHeight, UsedVSync ? 2 : 3, UsedVSync, UsedHdr);
			renderer->CreateSwapChainFramebuffers();
			RenderFinishedSemaphores.clear();
			for (int i = 0; i < SwapChain->ImageCount(); i++)
				RenderFinishedSemaphores.push_back(SemaphoreBuilder().DebugName("RenderFinishedSemaphore").Create(device));
		}

		PresentImageIndex = SwapChain->AcquireImage(ImageAvailableSemaphore.get());
		if (PresentImageIndex != -1)
			renderer->RecordPresentPass(presentWidth, presentHeight);
	}

	if (TransferCommands)
	{
		TransferCommands->End();
		QueueSubmit()
			.AddCommandBuffer(TransferCommands.get())
			.AddSignal(TransferSemaphore.get())
			.Execute(device);
	}

	if (DrawCommands)
		DrawCommands->End();

	QueueSubmit submit;
	if (DrawCommands)
		submit.AddCommandBuffer(DrawCommands.get());
	if (TransferCommands)
		submit.AddWait(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, TransferSemaphore.get());
	// Without an acquired image nothing signals ImageAvailableSemaphore, so waiting on it would
	// hang; the recorded work is still submitted, just not shown.
	bool presenting = present && PresentImageIndex != -1;
	if (presenting)
	{
		submit.AddWait(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, ImageAvailableSemaphore.get());
		submit.AddSignal(RenderFinishedSemaphores[PresentImageIndex].get());
	}
	// Submitted even with no command buffer, since the fence wait below needs a submission that
	// signals it.
	submit.Execute(device, RenderFinishedFence.get());

	if (presenting)
		SwapChain->QueuePresent(PresentImageIndex, RenderFinishedSemaphores[PresentImageIndex].get());

	// Covers the transfer too, as the draw submission waits on its semaphore.
	WaitAndReset(device, RenderFinishedFence.get());

	DrawCommands.reset();
	TransferCommands.reset();

	DeleteFrameObjects();
}

void VulkanCommandBufferManager::WaitForTransfer()
{
	renderer->FlushUploads();
	if (!TransferCommands)
		return;

	VulkanDevice* device = renderer->GetDevice();
	TransferCommands->End();
	QueueSubmit()
		.AddCommandBuffer(TransferCommands.get())
		.Execute(device, RenderFinishedFence.get());

	// The frame delete list is left alone here: draw commands still being recorded may use its
	// objects.
	WaitAndReset(device, RenderFinishedFence.get());
	TransferCommands.reset();
}
