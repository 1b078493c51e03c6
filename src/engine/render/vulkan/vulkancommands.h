#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <memory>
#include <vector>

class RenderDevice;
class VulkanSwapChain;
class VulkanCommandBufferManager;

// What submission asks of the render device that owns it: the device and its
// settings, and the steps of a frame that belong to the device's other
// managers (texture uploads, the present pass and its framebuffers).
class VulkanCommandHost
{
public:
	virtual ~VulkanCommandHost() = default;

	virtual VulkanDevice* GetDevice() = 0;
	virtual VulkanCommandBufferManager* GetCommands() = 0;
	// UseVSync and Hdr are read at each presenting submission.
	virtual const RenderDevice& GetSettings() = 0;

	// Records the texture copies queued since the last submission into the
	// transfer commands.
	virtual void FlushUploads() = 0;
	// Before the swap chain is recreated.
	virtual void DestroySwapChainFramebuffers() = 0;
	// After: the present render pass, its pipelines and one framebuffer per
	// swap-chain image.
	virtual void CreateSwapChainFramebuffers() = 0;
	// Records the present pass into the draw commands for the acquired image.
	virtual void RecordPresentPass(int width, int height) = 0;
};

// GPU objects whose destruction waits for the end of the current submission.
class FrameDeleteList
{
public:
	FrameDeleteList() = default;
	~FrameDeleteList();
	FrameDeleteList(const FrameDeleteList&) = delete;
	FrameDeleteList& operator=(const FrameDeleteList&) = delete;

	std::vector<std::unique_ptr<VulkanImage>> Image;
	std::vector<std::unique_ptr<VulkanImageView>> ImageView;
	std::vector<std::unique_ptr<VulkanBuffer>> Buffer;
	std::vector<std::unique_ptr<VulkanDescriptorSet>> Descriptors;
};

// Records and submits the GPU work of the render device, with one
// submission in flight: each submission ends with a fence wait.
class VulkanCommandBufferManager
{
public:
	explicit VulkanCommandBufferManager(VulkanCommandHost* renderer);
	~VulkanCommandBufferManager();
	VulkanCommandBufferManager(const VulkanCommandBufferManager&) = delete;
	VulkanCommandBufferManager& operator=(const VulkanCommandBufferManager&) = delete;

	VulkanCommandBuffer* GetDrawCommands();
	VulkanCommandBuffer* GetTransferCommands();

	// Ends and submits both command buffers and waits for them; with present,
	// shows the frame at the given pixel size.
	void SubmitCommands(bool present, int presentWidth, int presentHeight);
	// Submits the pending uploads alone and waits for them.
	void WaitForTransfer();

	VulkanSwapChain* GetSwapChain() { return SwapChain.get(); }
	int GetPresentImageIndex() const { return PresentImageIndex; }
	FrameDeleteList* GetFrameDeleteList() { return DeleteList.get(); }
	size_t GetRenderFinishedSemaphoreCount() const { return RenderFinishedSemaphores.size(); }

private:
	void DeleteFrameObjects();

	std::unique_ptr<FrameDeleteList> DeleteList;
	std::shared_ptr<VulkanSwapChain> SwapChain;
	int PresentImageIndex = -1;
	bool UsedVSync = false;
	bool UsedHdr = false;
	VulkanCommandHost* renderer = nullptr;

	std::unique_ptr<VulkanSemaphore> ImageAvailableSemaphore;
	std::vector<std::unique_ptr<VulkanSemaphore>> RenderFinishedSemaphores;
	std::unique_ptr<VulkanSemaphore> TransferSemaphore;
	std::unique_ptr<VulkanFence> RenderFinishedFence;
	std::unique_ptr<VulkanCommandPool> CommandPool;
	std::unique_ptr<VulkanCommandBuffer> DrawCommands;
	std::unique_ptr<VulkanCommandBuffer> TransferCommands;
};
