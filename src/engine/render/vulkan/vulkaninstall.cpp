/*
 * Registers a factory that builds a VulkanRenderDevice for the window it is given.
 */
#include "render/vulkan/vulkaninstall.h"

#include "render/vulkan/vulkanrenderdevice.h"

void InstallVulkanRenderDevice()
{
	RenderDevice::InstallFactory(RenderAPI::Vulkan, [](Widget* window) -> std::unique_ptr<RenderDevice> { return std::make_unique<VulkanRenderDevice>(window); });
}
