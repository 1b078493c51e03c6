#pragma once

#include "render/vulkan/vulkaninstance.h"

#include <memory>

// The window surface the renderer presents to; owned, destroyed on its
// instance, which it keeps alive.
class VulkanSurface
{
public:
	VulkanSurface(std::shared_ptr<VulkanInstance> instance, VkSurfaceKHR surface);
	~VulkanSurface();
	VulkanSurface(const VulkanSurface&) = delete;
	VulkanSurface& operator=(const VulkanSurface&) = delete;

	std::shared_ptr<VulkanInstance> Instance;
	VkSurfaceKHR Surface = VK_NULL_HANDLE;
};
