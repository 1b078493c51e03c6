/*
 * Chooses how to present to the device's surface, creates the swap chain from that choice, and
 * acquires and presents its images. Create queries the surface, lets the static Choose functions
 * decide, then wraps the images in views; AcquireImage and QueuePresent depend on its success.
 * They share the lost flag, which a failed creation, acquire or present can set and the next
 * creation clears first. A vanished surface travels inside as a SurfaceGone exception, which
 * creation turns into lost and GetSurfaceCapabilities into an ordinary error.
 */
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkansurface.h"

#include <algorithm>
#include <vector>

namespace
{
	// Raised inside the swap chain's code when the surface is gone: its
	// window was destroyed, or its display connection lost.
	struct SurfaceGone
	{
	};

	// Returns for success; raises SurfaceGone for a lost surface and the
	// failure text for any other result.
	void RequireSurfaceResult(VkResult result, const char* failure)
	{
		if (result == VK_SUCCESS)
			return;
		// Kept apart because CreateSwapchain recovers from this one, while other results,
		// VK_INCOMPLETE among them, go to VulkanError.
		if (result == VK_ERROR_SURFACE_LOST_KHR)
			throw SurfaceGone();
		VulkanError(failure);
	}

	// A list the driver fills in two calls, the count and then the items,
	// each item starting as `blank`; raises as RequireSurfaceResult when
	// either call does not succeed.
	template<typename T, typename Query>
	std::vector<T> QueryList(const char* failure, const T& blank, Query query)
	{
		std::vector<T> list;
		uint32_t count = 0;
		RequireSurfaceResult(query(&count, nullptr), failure);
		if (count > 0)
		{
			// Vulkan wants sType set in each VkSurfaceFormat2KHR before the call, so the items
			// must start as copies of blank.
			list.resize(count, blank);
			RequireSurfaceResult(query(&count, list.data()), failure);
			// The second call writes back how many items it filled: if 5 were announced and 4
			// filled, the fifth is dropped.
			list.resize(count, blank);
		}
		return list;
	}
}

VulkanSwapChain::VulkanSwapChain(VulkanDevice* device) : device(device)
{
}

VulkanSwapChain::~VulkanSwapChain()
{
	// Views refer to images, and the images belong to the swap chain, so they are released in that
	// order.
	views.clear();
	images.clear();
	if (swapchain)
		vkDestroySwapchainKHR(device->device, swapchain, nullptr);
}

void VulkanSwapChain::Create(int width, int height, int imageCount, bool vsync, bool hdr)
{
	// Pointers from GetImage and GetImageView end here. If creation fails, both lists stay empty
	// and ImageCount() is 0.
	views.clear();
	images.clear();

	CreateSwapchain(width, height, imageCount, vsync, hdr);

	if (swapchain)
	{
		uint32_t count = 0;
		VkResult result = vkGetSwapchainImagesKHR(device->device, swapchain, &count, nullptr);
		if (result != VK_SUCCESS)
			VulkanError("vkGetSwapchainImagesKHR failed");

		std::vector<VkImage> swapchainImages(count);
		result = vkGetSwapchainImagesKHR(device->device, swapchain, &count, swapchainImages.data());
		if (result != VK_SUCCESS)
			VulkanError("vkGetSwapchainImagesKHR failed (2)");
		swapchainImages.resize(count);

		for (VkImage vkimage : swapchainImages)
		{
			auto image = std::make_unique<VulkanImage>(device, vkimage, nullptr, actualExtent.width, actualExtent.height, 1, 1);
			auto view = ImageViewBuilder()
				.Type(VK_IMAGE_VIEW_TYPE_2D)
				.Image(image.get(), format.format)
				.DebugName("SwapchainImageView")
				.Create(device);
			images.push_back(std::move(image));
			views.push_back(std::move(view));
		}
	}
}

// FIFO is the fallback because Vulkan requires surfaces to offer it. The relaxed form also waits
// for the display but shows a late frame at once. Without vsync, a surface lacking immediate mode
// still gets FIFO.
VkPresentModeKHR VulkanSwapChain::ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsync)
{
	auto offered = [&](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
	VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
	if (vsync)
	{
		if (offered(VK_PRESENT_MODE_FIFO_RELAXED_KHR))
			mode = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
	}
	else
	{
		if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
			mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
	}
	return mode;
}

VkSurfaceFormatKHR VulkanSwapChain::ChooseFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool hdr)
{
	// A single undefined entry means that the surface has no preferred format, so one may be
	// picked freely.
	if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED)
		return { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };

	// Format and colour space must match as a pair. An HDR request without that pair falls through
	// to the 8-bit search, so Format() tells what was really chosen.
	if (hdr)
	{
		for (const VkSurfaceFormatKHR& f : formats)
		{
			if (f.format == VK_FORMAT_R16G16B16A16_SFLOAT && f.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT)
				return f;
		}
	}

	for (const VkSurfaceFormatKHR& f : formats)
	{
		if (f.format == VK_FORMAT_B8G8R8A8_UNORM && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
			return f;
	}

	if (formats.empty())
		return { VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR };
	return formats.front();
}

SwapChainChoice VulkanSwapChain::Choose(const SurfaceCapabilities& caps, int width, int height, int imageCount, bool vsync, bool hdr, int graphicsFamily, int presentFamily)
{
	SwapChainChoice choice;
	choice.PresentMode = ChoosePresentMode(caps.PresentModes, vsync);
	choice.Format = ChooseFormat(caps.Formats, hdr);

	const VkSurfaceCapabilitiesKHR& c = caps.Capabilites;
	// A width of 5000 in a range of 1 to 4096 gives 4096. A range of 0 to 0, as a minimised window
	// can report, gives 0, which CreateSwapchain refuses.
	choice.Width = std::max(c.minImageExtent.width, std::min(static_cast<uint32_t>(width), c.maxImageExtent.width));
	choice.Height = std::max(c.minImageExtent.height, std::min(static_cast<uint32_t>(height), c.maxImageExtent.height));

	uint32_t count = static_cast<uint32_t>(imageCount);
	// A maximum of 0 means no upper limit, so it must not clamp. Asking for 2 images with a
	// minimum of 3 gives 3; asking for 8 with a maximum of 4 gives 4.
	if (c.maxImageCount != 0)
		count = std::min(count, c.maxImageCount);
	count = std::max(count, c.minImageCount);
	choice.ImageCount = count;

	// Concurrent sharing spares ownership transfers between two queue families, and Vulkan then
	// needs both listed. With one family the exclusive default and the empty list stay.
	if (graphicsFamily != presentFamily)
	{
		choice.SharingMode = VK_SHARING_MODE_CONCURRENT;
		choice.QueueFamilies = { static_cast<uint32_t>(graphicsFamily), static_cast<uint32_t>(presentFamily) };
	}
	return choice;
}

// Returns true with a new handle in swapchain, or false with a null handle and lost set. The
// current handle must survive until the create call, which takes it as the old swap chain.
bool VulkanSwapChain::CreateSwapchain(int width, int height, int imageCount, bool vsync, bool hdr)
{
	lost = false;

	SurfaceCapabilities caps;
	try
	{
		caps = QuerySurfaceCapabilities();
	}
	catch (const SurfaceGone&)
	{
		// The window is gone: nothing to present to until it closes.
		if (swapchain)
			vkDestroySwapchainKHR(device->device, swapchain, nullptr);
		swapchain = VK_NULL_HANDLE;
		lost = true;
		return false;
	}
	if (caps.PresentModes.empty())
		VulkanError("No surface present modes supported");

	SwapChainChoice choice = Choose(caps, width, height, imageCount, vsync, hdr, device->GraphicsFamily, device->PresentFamily);
	presentMode = choice.PresentMode;
	format = choice.Format;
	actualExtent.width = choice.Width;
	actualExtent.height = choice.Height;

	// The clamped size is tested, not the requested one: a request for 0 becomes 1 where the
	// surface's minimum is 1.
	if (actualExtent.width == 0 || actualExtent.height == 0)
	{
		if (swapchain)
			vkDestroySwapchainKHR(device->device, swapchain, nullptr);
		swapchain = VK_NULL_HANDLE;
		lost = true;
		return false;
	}

	VkSwapchainCreateInfoKHR swapChainCreateInfo = {};
	swapChainCreateInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
	swapChainCreateInfo.surface = device->Surface->Surface;
	swapChainCreateInfo.minImageCount = choice.ImageCount;
	swapChainCreateInfo.imageFormat = format.format;
	swapChainCreateInfo.imageColorSpace = format.colorSpace;
	swapChainCreateInfo.imageExtent = actualExtent;
	swapChainCreateInfo.imageArrayLayers = 1;
	swapChainCreateInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
	swapChainCreateInfo.imageSharingMode = choice.SharingMode;
	swapChainCreateInfo.queueFamilyIndexCount = static_cast<uint32_t>(choice.QueueFamilies.size());
	swapChainCreateInfo.pQueueFamilyIndices = choice.QueueFamilies.empty() ? nullptr : choice.QueueFamilies.data();
	swapChainCreateInfo.preTransform = caps.Capabilites.currentTransform;
	swapChainCreateInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
	swapChainCreateInfo.presentMode = presentMode;
	swapChainCreateInfo.clipped = VK_TRUE;
	// Naming the current swap chain lets the driver reuse its resources. The call retires it even
	// when creation fails, so it is destroyed below in either case.
	swapChainCreateInfo.oldSwapchain = swapchain;

	VkSwapchainKHR newSwapchain = VK_NULL_HANDLE;
	VkResult result = vkCreateSwapchainKHR(device->device, &swapChainCreateInfo, nullptr, &newSwapchain);

	if (swapchain)
		vkDestroySwapchainKHR(device->device, swapchain, nullptr);

	if (result != VK_SUCCESS)
	{
		swapchain = VK_NULL_HANDLE;
		lost = true;
		return false;
	}
	swapchain = newSwapchain;
	return true;
}

// Vulkan needs at least one of the two to be given. The image may not be ready on return; work on
// it must wait for the signal.
int VulkanSwapChain::AcquireImage(VulkanSemaphore* semaphore, VulkanFence* fence)
{
	if (lost)
		return -1;

	uint32_t imageIndex = 0;
	// The timeout is in nanoseconds, so this waits up to one second. A timeout returns -1 but
	// leaves lost unset, so a later call can try again.
	VkResult result = vkAcquireNextImageKHR(device->device, swapchain, 1'000'000'000, semaphore ? semaphore->semaphore : VK_NULL_HANDLE, fence ? fence->fence : VK_NULL_HANDLE, &imageIndex);
	switch (CheckAcquireResult(result))
	{
	case AcquireOutcome::Image:
		return static_cast<int>(imageIndex);
	case AcquireOutcome::Lost:
		lost = true;
		return -1;
	case AcquireOutcome::NoImage:
		break;
	}
	return -1;
}

VulkanSwapChain::AcquireOutcome VulkanSwapChain::CheckAcquireResult(VkResult result)
{
	// A suboptimal swap chain has still handed over an image, which is to be used and presented as
	// usual.
	if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
		return AcquireOutcome::Image;
	if (result == VK_NOT_READY || result == VK_TIMEOUT)
		return AcquireOutcome::NoImage;
	// A surface lost with its window is as out of date: the window closes
	// once its destruction is read.
	if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
		return AcquireOutcome::Lost;
	// The error names no result: the log line before it does.
	VulkanPrintLog("swapchain", "vkAcquireNextImageKHR failed: " + VkResultToString(result));
	VulkanError("Failed to acquire next image!");
}

// The semaphore, if given, holds the present back until it is signalled. The index must come from
// a successful AcquireImage, as the cast would turn -1 into a huge number.
VkResult VulkanSwapChain::QueuePresent(int imageIndex, VulkanSemaphore* semaphore)
{
	uint32_t index = static_cast<uint32_t>(imageIndex);
	VkPresentInfoKHR presentInfo = {};
	presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
	presentInfo.waitSemaphoreCount = semaphore ? 1 : 0;
	presentInfo.pWaitSemaphores = semaphore ? &semaphore->semaphore : nullptr;
	presentInfo.swapchainCount = 1;
	presentInfo.pSwapchains = &swapchain;
	presentInfo.pImageIndices = &index;
	presentInfo.pResults = nullptr;
	VkResult result = vkQueuePresentKHR(device->PresentQueue, &presentInfo);
	if (CheckPresentResult(result))
		lost = true;
	return result;
}

bool VulkanSwapChain::CheckPresentResult(VkResult result)
{
	if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR)
		return false;
	if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
		return true;
	if (result == VK_ERROR_DEVICE_LOST)
		VulkanError("vkQueuePresentKHR failed: device lost");
	if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY)
		VulkanError("vkQueuePresentKHR failed: out of memory");
	VulkanError("vkQueuePresentKHR failed");
}

// SurfaceGone is local to this source file, so outside callers could not catch it by type; they
// get a VulkanError instead.
SurfaceCapabilities VulkanSwapChain::GetSurfaceCapabilities()
{
	try
	{
		return QuerySurfaceCapabilities();
	}
	catch (const SurfaceGone&)
	{
		VulkanError("The window's surface is lost");
	}
}

SurfaceCapabilities VulkanSwapChain::QuerySurfaceCapabilities()
{
	SurfaceCapabilities caps;
	VkPhysicalDevice physicalDevice = device->PhysicalDevice.Device;
	VkSurfaceKHR surface = device->Surface->Surface;
	// With the extension, capabilities and formats use the newer queries, which share info;
	// present modes use the older call either way.
	bool caps2 = device->SupportsExtension(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);

	VkPhysicalDeviceSurfaceInfo2KHR info = {};
	info.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SURFACE_INFO_2_KHR;
	info.surface = surface;

	if (caps2)
	{
		VkSurfaceCapabilities2KHR capabilities = {};
		capabilities.sType = VK_STRUCTURE_TYPE_SURFACE_CAPABILITIES_2_KHR;
		RequireSurfaceResult(vkGetPhysicalDeviceSurfaceCapabilities2KHR(physicalDevice, &info, &capabilities), "vkGetPhysicalDeviceSurfaceCapabilities2KHR failed");
		caps.Capabilites = capabilities.surfaceCapabilities;
	}
	else
	{
		RequireSurfaceResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps.Capabilites), "vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed");
	}

	caps.PresentModes = QueryList<VkPresentModeKHR>("vkGetPhysicalDeviceSurfacePresentModesKHR failed", {}, [&](uint32_t* count, VkPresentModeKHR* modes) {
		return vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, count, modes);
	});

	if (caps2)
	{
		VkSurfaceFormat2KHR blank = {};
		blank.sType = VK_STRUCTURE_TYPE_SURFACE_FORMAT_2_KHR;
		auto formats = QueryList<VkSurfaceFormat2KHR>("vkGetPhysicalDeviceSurfaceFormats2KHR failed", blank, [&](uint32_t* count, VkSurfaceFormat2KHR* list) {
			return vkGetPhysicalDeviceSurfaceFormats2KHR(physicalDevice, &info, count, list);
		});
		for (const VkSurfaceFormat2KHR& f : formats)
			caps.Formats.push_back(f.surfaceFormat);
	}
	else
	{
		caps.Formats = QueryList<VkSurfaceFormatKHR>("vkGetPhysicalDeviceSurfaceFormatsKHR failed", {}, [&](uint32_t* count, VkSurfaceFormatKHR* formats) {
			return vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, count, formats);
		});
	}
	return caps;
}
