#pragma once

#include <volk.h>

#include <string>

class VulkanDevice;

// The plain words for a Vulkan result: "out of device memory" and the like,
// "vkResult <value>" for a result without words.
std::string VkResultToString(VkResult result);

// Raises a Vulkan error: a runtime error that carries only its text.
[[noreturn]] void VulkanError(const std::string& text);

// Logs "[" + tag + "] " + message.
void VulkanPrintLog(const char* tag, const std::string& message);

// Returns for success and the positive status codes; otherwise raises
// text + ": " + the result's words.
void CheckVulkanError(VkResult result, const char* text);

// The check once a device exists: a lost device first logs its fault report
// with the tag "fault".
void CheckVulkanError(VulkanDevice* device, VkResult result, const char* text);
