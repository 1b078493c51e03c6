#pragma once

#include "render/vulkan/vulkanextensions.h"

#include <volk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The features a physical device offers, or a logical device enables: the
// core features and six extension structures, each with its own structure
// type, a null next pointer and zero values until filled.
class VulkanDeviceFeatures
{
public:
	VulkanDeviceFeatures();

	// Chains the extension structures whose extension `has` reports, in
	// declaration order, at *next; next ends at the last one's next pointer.
	void LinkExtensionStructures(const void**& next, const std::function<bool(const char*)>& has);
	// Clears the extension structures' next pointers once the chain is used.
	void UnlinkExtensionStructures();

	VkPhysicalDeviceFeatures Features = {};
	VkPhysicalDeviceBufferDeviceAddressFeatures BufferDeviceAddress = {};
	VkPhysicalDeviceAccelerationStructureFeaturesKHR AccelerationStructure = {};
	VkPhysicalDeviceRayQueryFeaturesKHR RayQuery = {};
	VkPhysicalDeviceDescriptorIndexingFeatures DescriptorIndexing = {};
	VkPhysicalDeviceFaultFeaturesEXT Fault = {};
	VkPhysicalDeviceGraphicsPipelineLibraryFeaturesEXT GraphicsPipelineLibrary = {};
};

// What the instance learnt of one physical device. A structure whose
// extension the device does not list stays zero.
class VulkanPhysicalDevice
{
public:
	VulkanPhysicalDevice();

	VkPhysicalDevice Device = VK_NULL_HANDLE;
	std::vector<VkExtensionProperties> Extensions;
	std::vector<VkQueueFamilyProperties> QueueFamilies;
	VkPhysicalDeviceProperties Properties = {};
	VkPhysicalDeviceMemoryProperties MemoryProperties = {};
	VkPhysicalDeviceAccelerationStructurePropertiesKHR AccelerationStructureProperties = {};
	VkPhysicalDeviceDescriptorIndexingProperties DescriptorIndexingProperties = {};
	QeVkPhysicalDeviceLayeredDriverPropertiesMSFT LayeredDriverProperties = {};
	VkPhysicalDeviceGraphicsPipelineLibraryPropertiesEXT GraphicsPipelineLibraryProperties = {};
	VulkanDeviceFeatures Features;

	bool HasExtension(const std::string& name) const;
};

class VulkanInstance
{
public:
	VulkanInstance(std::vector<uint32_t> apiVersionsToTry, std::set<std::string> requiredExtensions, std::set<std::string> optionalExtensions, bool wantDebugLayer);
	~VulkanInstance();
	VulkanInstance(const VulkanInstance&) = delete;
	VulkanInstance& operator=(const VulkanInstance&) = delete;

	std::vector<uint32_t> ApiVersionsToTry;
	std::set<std::string> RequiredExtensions;
	std::set<std::string> OptionalExtensions;

	std::vector<VkLayerProperties> AvailableLayers;
	std::vector<VkExtensionProperties> AvailableExtensions;
	std::set<std::string> EnabledLayers;
	std::set<std::string> EnabledExtensions;

	std::vector<VulkanPhysicalDevice> PhysicalDevices;

	uint32_t ApiVersion = 0;
	VkInstance Instance = VK_NULL_HANDLE;
	bool DebugLayerActive = false;
	bool WantDebugLayer = false;
	VkDebugUtilsMessengerEXT DebugMessenger = VK_NULL_HANDLE;

	// The messenger's callback: validation messages become log lines, each
	// distinct message once, at most 20 in the process.
	static VkBool32 VKAPI_PTR DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types, const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);

	// Reads the devices of an instance, with the 1.0 queries for API 1.0 and
	// the properties2/features2 chains otherwise.
	static std::vector<VulkanPhysicalDevice> EnumeratePhysicalDevices(VkInstance instance, uint32_t apiVersion);

private:
	void CreateInstance();
	void ReleaseResources();
};

class VulkanInstanceBuilder
{
public:
	VulkanInstanceBuilder();

	VulkanInstanceBuilder& RequireExtensions(const std::vector<std::string>& extensions);
	VulkanInstanceBuilder& OptionalSwapchainColorspace();
	VulkanInstanceBuilder& DebugLayer(bool enable = true);

	std::shared_ptr<VulkanInstance> Create();

	std::vector<uint32_t> ApiVersionsToTry;
	std::set<std::string> RequiredExtensions;
	std::set<std::string> OptionalExtensions;
	bool WantDebugLayer = false;
};
