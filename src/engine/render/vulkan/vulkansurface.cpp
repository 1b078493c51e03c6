/*
 * Its destructor body runs before the members go, so the instance is still alive when the surface
 * is destroyed.
 */
#include "render/vulkan/vulkansurface.h"

VulkanSurface::VulkanSurface(std::shared_ptr<VulkanInstance> instance, VkSurfaceKHR surface) : Instance(std::move(instance)), Surface(surface)
{
}

VulkanSurface::~VulkanSurface()
{
	if (Surface)
		vkDestroySurfaceKHR(Instance->Instance, Surface, nullptr);
	Surface = VK_NULL_HANDLE;
}
