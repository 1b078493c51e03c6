#pragma once

// Makes RenderDevice::Create build the Vulkan render device for the Vulkan API.
void InstallVulkanRenderDevice();
