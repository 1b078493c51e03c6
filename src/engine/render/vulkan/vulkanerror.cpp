/*
 * Turns Vulkan result codes into words and failed results into exceptions. Both forms of
 * CheckVulkanError let results of zero or above pass and raise the rest through VulkanError, so
 * the code after a check runs just for a success or a positive status.
 */
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkandevice.h"

#include "core/logger.h"

#include <stdexcept>

std::string VkResultToString(VkResult result)
{
	// The cast to a plain integer lets the cases be numbers, so no case depends on which
	// enumerators the headers declare.
	switch (static_cast<int64_t>(result))
	{
	case 0: return "success";
	case 1: return "not ready";
	case 2: return "timeout";
	case 3: return "event set";
	case 4: return "event reset";
	case 5: return "incomplete";
	case -1: return "out of host memory";
	case -2: return "out of device memory";
	case -3: return "initialization failed";
	case -4: return "device lost";
	case -5: return "memory map failed";
	case -6: return "layer not present";
	case -7: return "extension not present";
	case -8: return "feature not present";
	case -9: return "incompatible driver";
	case -10: return "too many objects";
	case -11: return "format not supported";
	case -12: return "fragmented pool";
	case -1000069000: return "out of pool memory";
	case -1000072003: return "invalid external handle";
	case -1000000000: return "surface lost";
	case -1000000001: return "native window in use";
	case 1000001003: return "suboptimal";
	case -1000001004: return "out of date";
	case -1000003001: return "incompatible display";
	case -1000011001: return "validation failed";
	case -1000012000: return "invalid shader";
	case -1000161000: return "fragmentation";
	case -1000174001: return "not permitted";
	case -1000255000: return "full screen exclusive mode lost";
	case 1000268000: return "thread idle";
	case 1000268001: return "thread done";
	case 1000268002: return "operation deferred";
	case 1000268003: return "operation not deferred";
	case 1000297000: return "pipeline compile required";
	// A value without words keeps its number: 7 gives "vkResult 7".
	default: return "vkResult " + std::to_string(static_cast<int>(result));
	}
}

void VulkanError(const std::string& text)
{
	throw std::runtime_error(text);
}

void VulkanPrintLog(const char* tag, const std::string& message)
{
	LogMessage(std::string("[") + tag + "] " + message);
}

void CheckVulkanError(VkResult result, const char* text)
{
	// Vulkan's errors are negative. Incomplete (5) and suboptimal (1000001003) pass here, so a
	// caller that must react to them has to look at the result itself.
	if (result >= VK_SUCCESS)
		return;
	VulkanError(std::string(text) + ": " + VkResultToString(result));
}

void CheckVulkanError(VulkanDevice* device, VkResult result, const char* text)
{
	if (result >= VK_SUCCESS)
		return;
	// The report has to be logged before the throw, because the exception carries just the text. A
	// null device skips the report but still raises the error.
	if (result == VK_ERROR_DEVICE_LOST && device)
	{
		DeviceFaultInfo info = device->GetDeviceFaultInfo();
		if (!info.Description.empty())
			VulkanPrintLog("fault", info.Description);
		for (const std::string& vendor : info.VendorDescriptions)
			VulkanPrintLog("fault", vendor);
	}
	VulkanError(std::string(text) + ": " + VkResultToString(result));
}
