#pragma once

#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkanobjects.h"

#include <cstdint>
#include <memory>
#include <utility>

// The end of a builder's Create: raises with the failure text unless the
// driver made the handle, wraps the handle (with the wrapper's further
// arguments), and gives it the builder's debug name when there is one.
template<typename Wrapper, typename Handle, typename... Extra>
std::unique_ptr<Wrapper> WrapCreated(VulkanDevice* device, VkResult result, const char* failure, Handle handle, VkObjectType type, const char* debugName, Extra&&... extra)
{
	CheckVulkanError(device, result, failure);
	auto obj = std::make_unique<Wrapper>(device, handle, std::forward<Extra>(extra)...);
	if (debugName)
		device->SetObjectName(debugName, reinterpret_cast<uint64_t>(handle), type);
	return obj;
}
