#pragma once

#include "render/vulkan/vulkaninstance.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VulkanSurface;
class VulkanMemoryAllocator;

// What the driver reported of a lost device.
struct DeviceFaultInfo
{
	std::string Description;
	std::vector<std::string> VendorDescriptions;
};

// One physical device that meets the requirements, with what the logical
// device would enable on it.
class VulkanCompatibleDevice
{
public:
	VulkanPhysicalDevice* Device = nullptr;
	int GraphicsFamily = -1;
	int PresentFamily = -1;
	std::set<std::string> EnabledDeviceExtensions;
	VulkanDeviceFeatures EnabledFeatures;
};

class VulkanDevice
{
public:
	VulkanDevice(std::shared_ptr<VulkanInstance> instance, std::shared_ptr<VulkanSurface> surface, const VulkanCompatibleDevice& selectedDevice);
	~VulkanDevice();
	VulkanDevice(const VulkanDevice&) = delete;
	VulkanDevice& operator=(const VulkanDevice&) = delete;

	std::set<std::string> EnabledDeviceExtensions;
	VulkanDeviceFeatures EnabledFeatures;
	VulkanPhysicalDevice PhysicalDevice;
	std::shared_ptr<VulkanInstance> Instance;
	std::shared_ptr<VulkanSurface> Surface;
	VkDevice device = VK_NULL_HANDLE;
	VulkanMemoryAllocator* allocator = nullptr;
	VkQueue GraphicsQueue = VK_NULL_HANDLE;
	VkQueue PresentQueue = VK_NULL_HANDLE;
	int GraphicsFamily = -1;
	int PresentFamily = -1;

	bool SupportsExtension(const char* ext) const;
	void SetObjectName(const char* name, uint64_t handle, VkObjectType type);
	DeviceFaultInfo GetDeviceFaultInfo();

	// The distinct queue families that get a queue, in ascending order.
	static std::vector<uint32_t> GetQueueFamiliesToCreate(int graphicsFamily, int presentFamily);
	// The memory allocator's flags for the device's extensions.
	uint32_t GetAllocatorFlags() const;

private:
	void CreateDevice();
	void ReleaseResources();
};

class VulkanDeviceBuilder
{
public:
	VulkanDeviceBuilder();

	VulkanDeviceBuilder& RequireExtension(const std::string& extensionName);
	VulkanDeviceBuilder& OptionalDescriptorIndexing();
	VulkanDeviceBuilder& OptionalRayQuery();
	VulkanDeviceBuilder& Surface(std::shared_ptr<VulkanSurface> surface);
	VulkanDeviceBuilder& SelectDevice(int index);

	std::vector<VulkanCompatibleDevice> FindDevices(const std::shared_ptr<VulkanInstance>& instance);
	std::shared_ptr<VulkanDevice> Create(std::shared_ptr<VulkanInstance> instance);

	// The choice over given records: presentSupport(device, family) answers
	// whether a queue family can present (asked only with a surface).
	std::vector<VulkanCompatibleDevice> FindDevices(std::vector<VulkanPhysicalDevice>& devices, const std::function<bool(const VulkanPhysicalDevice&, uint32_t)>& presentSupport) const;
	// The candidate at an index: out of range (negative too) gives the first.
	static const VulkanCompatibleDevice& SelectCandidate(const std::vector<VulkanCompatibleDevice>& candidates, int index);

	std::set<std::string> RequiredDeviceExtensions;
	std::set<std::string> OptionalDeviceExtensions;
	std::shared_ptr<VulkanSurface> SurfaceObj;
	int DeviceIndex = 0;
};
