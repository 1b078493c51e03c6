#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <memory>
#include <vector>

class VulkanSemaphore;
class VulkanFence;

// What a surface offers, from one query.
struct SurfaceCapabilities
{
	VkSurfaceCapabilitiesKHR Capabilites = {};
	std::vector<VkPresentModeKHR> PresentModes;
	std::vector<VkSurfaceFormatKHR> Formats;
};

// What a swap chain is created with, chosen from the surface's offer.
struct SwapChainChoice
{
	VkPresentModeKHR PresentMode = VK_PRESENT_MODE_FIFO_KHR;
	VkSurfaceFormatKHR Format = {};
	uint32_t Width = 0;
	uint32_t Height = 0;
	uint32_t ImageCount = 0;
	VkSharingMode SharingMode = VK_SHARING_MODE_EXCLUSIVE;
	std::vector<uint32_t> QueueFamilies;
};

// The swap chain on the device's surface, with its images and views. An
// out-of-date or lost swap chain is a state (lost), not an error: its owner
// creates it again.
class VulkanSwapChain
{
public:
	explicit VulkanSwapChain(VulkanDevice* device);
	~VulkanSwapChain();
	VulkanSwapChain(const VulkanSwapChain&) = delete;
	VulkanSwapChain& operator=(const VulkanSwapChain&) = delete;

	// Afterwards Lost() tells whether it failed (a zero size fails quietly).
	void Create(int width, int height, int imageCount, bool vsync, bool hdr);
	// The acquired image's index, or -1.
	int AcquireImage(VulkanSemaphore* semaphore = nullptr, VulkanFence* fence = nullptr);
	VkResult QueuePresent(int imageIndex, VulkanSemaphore* semaphore = nullptr);

	bool Lost() const { return lost; }
	int Width() const { return static_cast<int>(actualExtent.width); }
	int Height() const { return static_cast<int>(actualExtent.height); }
	VkSurfaceFormatKHR Format() const { return format; }
	VkPresentModeKHR PresentMode() const { return presentMode; }
	VkSwapchainKHR Handle() const { return swapchain; }
	int ImageCount() const { return static_cast<int>(images.size()); }
	VulkanImage* GetImage(int index) { return images[index].get(); }
	VulkanImageView* GetImageView(int index) { return views[index].get(); }

	// What the surface offers; raises when it cannot be asked, a lost
	// surface included.
	SurfaceCapabilities GetSurfaceCapabilities();

	static VkPresentModeKHR ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync);
	static VkSurfaceFormatKHR ChooseFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool hdr);
	// What an acquire's result means: an image, none this time, or none and
	// the swap chain lost; a result that is an error is logged and raises.
	enum class AcquireOutcome { Image, NoImage, Lost };
	static AcquireOutcome CheckAcquireResult(VkResult result);
	// What a present's result means: true sets lost; raises for the
	// results that are errors.
	static bool CheckPresentResult(VkResult result);
	// Every choice of a creation, from the surface's offer and the device's
	// queue families.
	static SwapChainChoice Choose(const SurfaceCapabilities& caps, int width, int height, int imageCount, bool vsync, bool hdr, int graphicsFamily, int presentFamily);

private:
	// As GetSurfaceCapabilities, but a lost surface raises an error of the
	// swap chain's own, which a creation takes as a lost swap chain.
	SurfaceCapabilities QuerySurfaceCapabilities();
	bool CreateSwapchain(int width, int height, int imageCount, bool vsync, bool hdr);

	VulkanDevice* device = nullptr;
	bool lost = true;
	VkExtent2D actualExtent = {};
	VkSwapchainKHR swapchain = VK_NULL_HANDLE;
	VkSurfaceFormatKHR format = {};
	VkPresentModeKHR presentMode = {};
	std::vector<std::unique_ptr<VulkanImage>> images;
	std::vector<std::unique_ptr<VulkanImageView>> views;
};
