/*
 * Picks a physical device and opens a logical one on it. The builder gathers required and optional
 * extensions and perhaps a surface; FindDevices drops devices that lack a requirement, records the
 * queue families, extensions and features to enable on the others, and sorts these best first.
 * Create hands one candidate to VulkanDevice, which copies the record, creates the device and then
 * builds the allocator on it. Builder settings have to be in place before FindDevices or Create
 * runs, since both read them at that moment.
 */
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanallocator.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkansurface.h"

#include <algorithm>
#include <cstring>

VulkanDeviceBuilder::VulkanDeviceBuilder()
{
	OptionalDeviceExtensions = {
		VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME,
		VK_KHR_GET_MEMORY_REQUIREMENTS_2_EXTENSION_NAME,
		VK_KHR_BIND_MEMORY_2_EXTENSION_NAME,
		VK_EXT_MEMORY_BUDGET_EXTENSION_NAME,
		VK_EXT_MEMORY_PRIORITY_EXTENSION_NAME,
		VK_AMD_DEVICE_COHERENT_MEMORY_EXTENSION_NAME,
		VK_EXT_DEVICE_FAULT_EXTENSION_NAME,
		VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
		VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME
	};
}

// A device without this extension is dropped by FindDevices. The names form a set, so asking twice
// has no further effect.
VulkanDeviceBuilder& VulkanDeviceBuilder::RequireExtension(const std::string& extensionName)
{
	RequiredDeviceExtensions.insert(extensionName);
	return *this;
}

VulkanDeviceBuilder& VulkanDeviceBuilder::OptionalDescriptorIndexing()
{
	OptionalDeviceExtensions.insert(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
	return *this;
}

VulkanDeviceBuilder& VulkanDeviceBuilder::OptionalRayQuery()
{
	OptionalDeviceExtensions.insert(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
	OptionalDeviceExtensions.insert(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
	OptionalDeviceExtensions.insert(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
	OptionalDeviceExtensions.insert(VK_KHR_RAY_QUERY_EXTENSION_NAME);
	return *this;
}

// Presenting needs the swapchain extension, so a surface makes it a requirement. With a null
// surface nothing is added and FindDevices skips the search for a present family.
VulkanDeviceBuilder& VulkanDeviceBuilder::Surface(std::shared_ptr<VulkanSurface> surface)
{
	if (surface)
	{
		RequiredDeviceExtensions.insert(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
		// Full-screen exclusive mode exists on one other platform only; asking
		// for it here is harmless.
		OptionalDeviceExtensions.insert("VK_EXT_full_screen_exclusive");
	}
	SurfaceObj = std::move(surface);
	return *this;
}

VulkanDeviceBuilder& VulkanDeviceBuilder::SelectDevice(int index)
{
	// The index counts in the sorted list from FindDevices, not in the order the instance reports
	// its devices.
	DeviceIndex = index;
	return *this;
}

std::vector<VulkanCompatibleDevice> VulkanDeviceBuilder::FindDevices(const std::shared_ptr<VulkanInstance>& instance)
{
	VkSurfaceKHR surface = SurfaceObj ? SurfaceObj->Surface : VK_NULL_HANDLE;
	// A failed query counts as no present support. Without a surface the captured handle is null,
	// but the callback then goes unused, because the other overload asks only when SurfaceObj is
	// set.
	return FindDevices(instance->PhysicalDevices, [surface](const VulkanPhysicalDevice& device, uint32_t family) {
		VkBool32 supported = VK_FALSE;
		VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(device.Device, family, surface, &supported);
		return result == VK_SUCCESS && supported == VK_TRUE;
	});
}

// Each result keeps a pointer into the given vector, so that vector must outlive the results and
// not be resized meanwhile. An empty list means that no device qualified.
std::vector<VulkanCompatibleDevice> VulkanDeviceBuilder::FindDevices(std::vector<VulkanPhysicalDevice>& devices, const std::function<bool(const VulkanPhysicalDevice&, uint32_t)>& presentSupport) const
{
	std::vector<VulkanCompatibleDevice> supportedDevices;

	for (VulkanPhysicalDevice& physicalDevice : devices)
	{
		bool missing = false;
		for (const std::string& ext : RequiredDeviceExtensions)
		{
			if (!physicalDevice.HasExtension(ext))
				missing = true;
		}
		if (missing)
			continue;

		const VkPhysicalDeviceFeatures& deviceFeatures = physicalDevice.Features.Features;
		if (deviceFeatures.samplerAnisotropy != VK_TRUE || deviceFeatures.fragmentStoresAndAtomics != VK_TRUE || deviceFeatures.multiDrawIndirect != VK_TRUE || deviceFeatures.independentBlend != VK_TRUE)
			continue;

		VulkanCompatibleDevice dev;
		dev.Device = &physicalDevice;
		dev.EnabledDeviceExtensions = RequiredDeviceExtensions;

		// Walking the device's own list yields its overlap with the optional set, so no optional
		// name the driver lacks reaches vkCreateDevice, which would refuse it.
		for (const VkExtensionProperties& ext : physicalDevice.Extensions)
		{
			if (OptionalDeviceExtensions.count(ext.extensionName))
				dev.EnabledDeviceExtensions.insert(ext.extensionName);
		}

		// Features are copied one by one from what the device reports. A newly needed feature has
		// to be added here, or it is not requested from the device.
		const VulkanDeviceFeatures& have = physicalDevice.Features;
		VulkanDeviceFeatures& enable = dev.EnabledFeatures;
		enable.Features.samplerAnisotropy = have.Features.samplerAnisotropy;
		enable.Features.fragmentStoresAndAtomics = have.Features.fragmentStoresAndAtomics;
		enable.Features.depthClamp = have.Features.depthClamp;
		enable.Features.shaderClipDistance = have.Features.shaderClipDistance;
		enable.Features.multiDrawIndirect = have.Features.multiDrawIndirect;
		enable.Features.independentBlend = have.Features.independentBlend;
		enable.Features.imageCubeArray = have.Features.imageCubeArray;
		enable.BufferDeviceAddress.bufferDeviceAddress = have.BufferDeviceAddress.bufferDeviceAddress;
		enable.AccelerationStructure.accelerationStructure = have.AccelerationStructure.accelerationStructure;
		enable.RayQuery.rayQuery = have.RayQuery.rayQuery;
		enable.DescriptorIndexing.runtimeDescriptorArray = have.DescriptorIndexing.runtimeDescriptorArray;
		enable.DescriptorIndexing.descriptorBindingPartiallyBound = have.DescriptorIndexing.descriptorBindingPartiallyBound;
		enable.DescriptorIndexing.descriptorBindingSampledImageUpdateAfterBind = have.DescriptorIndexing.descriptorBindingSampledImageUpdateAfterBind;
		enable.DescriptorIndexing.descriptorBindingVariableDescriptorCount = have.DescriptorIndexing.descriptorBindingVariableDescriptorCount;
		enable.DescriptorIndexing.shaderSampledImageArrayNonUniformIndexing = have.DescriptorIndexing.shaderSampledImageArrayNonUniformIndexing;
		enable.Fault.deviceFault = have.Fault.deviceFault;
		enable.GraphicsPipelineLibrary.graphicsPipelineLibrary = have.GraphicsPipelineLibrary.graphicsPipelineLibrary;

		if (SurfaceObj)
		{
			// Present and graphics families are searched separately and each takes its first
			// match, so they can differ even where a later family could do both. If family 0 has
			// only graphics and family 1 has both, the result is graphics 0 and present 1.
			for (uint32_t i = 0; i < physicalDevice.QueueFamilies.size(); i++)
			{
				if (physicalDevice.QueueFamilies[i].queueCount > 0 && presentSupport(physicalDevice, i))
				{
					dev.PresentFamily = static_cast<int>(i);
					break;
				}
			}
		}

		for (uint32_t i = 0; i < physicalDevice.QueueFamilies.size(); i++)
		{
			const VkQueueFamilyProperties& family = physicalDevice.QueueFamilies[i];
			if (family.queueCount > 0 && (family.queueFlags & VK_QUEUE_GRAPHICS_BIT))
			{
				dev.GraphicsFamily = static_cast<int>(i);
				break;
			}
		}

		if (dev.GraphicsFamily != -1 && (!SurfaceObj || dev.PresentFamily != -1))
			supportedDevices.push_back(std::move(dev));
	}

	// The enum's own values would put OTHER (0) first and integrated (1) ahead of discrete (2), so
	// they are mapped to a preference. A type not listed here keeps its raw value, which ranks it
	// after the known ones.
	auto typeRank = [](VkPhysicalDeviceType type) -> uint32_t {
		switch (type)
		{
		case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
		case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
		case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
		case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
		case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 4;
		default: return static_cast<uint32_t>(type);
		}
	};

	std::stable_sort(supportedDevices.begin(), supportedDevices.end(), [&](const VulkanCompatibleDevice& a, const VulkanCompatibleDevice& b) {
		uint32_t rankA = typeRank(a.Device->Properties.deviceType);
		uint32_t rankB = typeRank(b.Device->Properties.deviceType);
		if (rankA != rankB)
			return rankA < rankB;
		// A native driver before one layered over another API.
		int32_t apiA = a.Device->LayeredDriverProperties.underlyingAPI;
		int32_t apiB = b.Device->LayeredDriverProperties.underlyingAPI;
		if (apiA != apiB)
			return apiA < apiB;
		// The UUID says nothing of quality. It settles ties between different drivers the same way
		// however the instance orders its devices, which keeps an index given to SelectDevice
		// steady.
		return std::memcmp(a.Device->Properties.pipelineCacheUUID, b.Device->Properties.pipelineCacheUUID, VK_UUID_SIZE) < 0;
	});

	return supportedDevices;
}

const VulkanCompatibleDevice& VulkanDeviceBuilder::SelectCandidate(const std::vector<VulkanCompatibleDevice>& candidates, int index)
{
	// The cast turns a negative index into a huge one: -1 becomes 4294967295, fails the test and
	// falls through to the first entry. The list must not be empty.
	if (static_cast<size_t>(static_cast<unsigned int>(index)) < candidates.size())
		return candidates[index];
	return candidates[0];
}

std::shared_ptr<VulkanDevice> VulkanDeviceBuilder::Create(std::shared_ptr<VulkanInstance> instance)
{
	if (instance->PhysicalDevices.empty())
		VulkanError("No Vulkan devices found. The graphics card may have no vulkan support or the driver may be too old.");

	std::vector<VulkanCompatibleDevice> supportedDevices = FindDevices(instance);
	if (supportedDevices.empty())
		VulkanError("No Vulkan device found supports the minimum requirements of this application");

	const VulkanCompatibleDevice& selected = SelectCandidate(supportedDevices, DeviceIndex);
	return std::make_shared<VulkanDevice>(instance, SurfaceObj, selected);
}

/////////////////////////////////////////////////////////////////////////////

VulkanDevice::VulkanDevice(std::shared_ptr<VulkanInstance> instance, std::shared_ptr<VulkanSurface> surface, const VulkanCompatibleDevice& selectedDevice)
	: EnabledDeviceExtensions(selectedDevice.EnabledDeviceExtensions), EnabledFeatures(selectedDevice.EnabledFeatures), PhysicalDevice(*selectedDevice.Device),
	  Instance(std::move(instance)), Surface(std::move(surface)), GraphicsFamily(selectedDevice.GraphicsFamily), PresentFamily(selectedDevice.PresentFamily)
{
	// A destructor does not run for an object whose constructor throws, so a device already
	// created has to be released here before the error goes on.
	try
	{
		// The allocator is given the device handle and flags for the enabled extensions, so the
		// device comes first.
		CreateDevice();
		allocator = new VulkanMemoryAllocator(PhysicalDevice.Device, device, GetAllocatorFlags());
	}
	catch (...)
	{
		ReleaseResources();
		throw;
	}
}

VulkanDevice::~VulkanDevice()
{
	ReleaseResources();
}

uint32_t VulkanDevice::GetAllocatorFlags() const
{
	uint32_t flags = 0;
	if (SupportsExtension(VK_KHR_DEDICATED_ALLOCATION_EXTENSION_NAME) && SupportsExtension(VK_KHR_GET_MEMORY_REQUIREMENTS_2_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::DedicatedAllocation;
	if (SupportsExtension(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::BufferDeviceAddress;
	if (SupportsExtension(VK_KHR_BIND_MEMORY_2_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::BindMemory2;
	if (SupportsExtension(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::MemoryBudget;
	if (SupportsExtension(VK_EXT_MEMORY_PRIORITY_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::MemoryPriority;
	if (SupportsExtension(VK_AMD_DEVICE_COHERENT_MEMORY_EXTENSION_NAME))
		flags |= VulkanAllocatorFlags::AmdDeviceCoherentMemory;
	return flags;
}

// Looks through device and instance extensions alike, because names of both kinds are asked for:
// CreateDevice asks for VK_KHR_get_physical_device_properties2, which is an instance extension.
bool VulkanDevice::SupportsExtension(const char* ext) const
{
	return EnabledDeviceExtensions.find(ext) != EnabledDeviceExtensions.end() ||
		Instance->EnabledExtensions.find(ext) != Instance->EnabledExtensions.end();
}

std::vector<uint32_t> VulkanDevice::GetQueueFamiliesToCreate(int graphicsFamily, int presentFamily)
{
	// Vulkan does not allow plain queue infos to name one family twice, so the set merges equal
	// ones: (0, 0) gives {0} and (2, 0) gives {0, 2}. Leaving out -1 keeps it from turning into a
	// huge unsigned index.
	std::set<int> families;
	if (graphicsFamily != -1)
		families.insert(graphicsFamily);
	if (presentFamily != -1)
		families.insert(presentFamily);
	return std::vector<uint32_t>(families.begin(), families.end());
}

void VulkanDevice::CreateDevice()
{
	// Every queue info points at this one variable, and the extension names below are borrowed
	// from EnabledDeviceExtensions, so both must stay unchanged until vkCreateDevice returns.
	float queuePriority = 1.0f;
	std::vector<VkDeviceQueueCreateInfo> queueCreateInfos;
	for (uint32_t family : GetQueueFamiliesToCreate(GraphicsFamily, PresentFamily))
	{
		VkDeviceQueueCreateInfo queueCreateInfo = {};
		queueCreateInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
		queueCreateInfo.queueFamilyIndex = family;
		queueCreateInfo.queueCount = 1;
		queueCreateInfo.pQueuePriorities = &queuePriority;
		queueCreateInfos.push_back(queueCreateInfo);
	}

	std::vector<const char*> extensionNames;
	for (const std::string& name : EnabledDeviceExtensions)
		extensionNames.push_back(name.c_str());

	VkDeviceCreateInfo deviceCreateInfo = {};
	deviceCreateInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
	deviceCreateInfo.queueCreateInfoCount = static_cast<uint32_t>(queueCreateInfos.size());
	deviceCreateInfo.pQueueCreateInfos = queueCreateInfos.data();
	deviceCreateInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
	deviceCreateInfo.ppEnabledExtensionNames = extensionNames.data();
	deviceCreateInfo.enabledLayerCount = 0;

	VkPhysicalDeviceFeatures2 deviceFeatures2 = {};
	deviceFeatures2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
	deviceFeatures2.features = EnabledFeatures.Features;

	// next marks the tail of the pNext chain. With the features2 structure in the chain
	// pEnabledFeatures must stay null, so the basic features travel one way or the other, never
	// both.
	const void** next = const_cast<const void**>(&deviceCreateInfo.pNext);
	if (SupportsExtension(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME))
	{
		*next = &deviceFeatures2;
		next = const_cast<const void**>(&deviceFeatures2.pNext);
	}
	else
	{
		deviceCreateInfo.pEnabledFeatures = &EnabledFeatures.Features;
	}

	EnabledFeatures.LinkExtensionStructures(next, [&](const char* name) { return SupportsExtension(name); });

	VkResult result = vkCreateDevice(PhysicalDevice.Device, &deviceCreateInfo, nullptr, &device);
	// The chain pointed into this object; it is not kept.
	EnabledFeatures.UnlinkExtensionStructures();
	// A null handle after a failure lets ReleaseResources skip the wait and the destroy.
	if (result < VK_SUCCESS)
		device = VK_NULL_HANDLE;
	CheckVulkanError(this, result, "Could not create vulkan device");

	volkLoadDevice(device);

	// Each family was created with a single queue, so index 0 is the only valid one. When both
	// families are the same, both members hold the same queue.
	if (GraphicsFamily != -1)
		vkGetDeviceQueue(device, GraphicsFamily, 0, &GraphicsQueue);
	if (PresentFamily != -1)
		vkGetDeviceQueue(device, PresentFamily, 0, &PresentQueue);
}

// The GPU must be idle before anything is destroyed, and the allocator goes before the device it
// was created on. Both members are reset, so a second call does nothing, and an object that lacks
// either one is handled too.
void VulkanDevice::ReleaseResources()
{
	if (device)
		vkDeviceWaitIdle(device);
	delete allocator;
	allocator = nullptr;
	if (device)
		vkDestroyDevice(device, nullptr);
	device = VK_NULL_HANDLE;
}

void VulkanDevice::SetObjectName(const char* name, uint64_t handle, VkObjectType type)
{
	if (!Instance->DebugLayerActive)
		return;
	VkDebugUtilsObjectNameInfoEXT info = {};
	info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
	info.objectHandle = handle;
	info.objectType = type;
	info.pObjectName = name;
	vkSetDebugUtilsObjectNameEXT(device, &info);
}

// Asks twice: first for the counts, then for the data in arrays of that size. A missing extension
// or feature, or a failed call, gives an empty result.
DeviceFaultInfo VulkanDevice::GetDeviceFaultInfo()
{
	if (!SupportsExtension(VK_EXT_DEVICE_FAULT_EXTENSION_NAME) || !EnabledFeatures.Fault.deviceFault || !vkGetDeviceFaultInfoEXT)
		return {};

	VkDeviceFaultCountsEXT counts = {};
	counts.sType = VK_STRUCTURE_TYPE_DEVICE_FAULT_COUNTS_EXT;
	VkResult result = vkGetDeviceFaultInfoEXT(device, &counts, nullptr);
	if (result != VK_SUCCESS && result != VK_INCOMPLETE)
		return {};

	std::vector<VkDeviceFaultAddressInfoEXT> addressInfos(counts.addressInfoCount);
	std::vector<VkDeviceFaultVendorInfoEXT> vendorInfos(counts.vendorInfoCount);
	std::vector<uint8_t> vendorBinaryData(counts.vendorBinarySize);

	VkDeviceFaultInfoEXT info = {};
	info.sType = VK_STRUCTURE_TYPE_DEVICE_FAULT_INFO_EXT;
	info.pAddressInfos = addressInfos.data();
	info.pVendorInfos = vendorInfos.data();
	info.pVendorBinaryData = vendorBinaryData.data();
	result = vkGetDeviceFaultInfoEXT(device, &counts, &info);
	if (result != VK_SUCCESS)
		return {};

	DeviceFaultInfo fault;
	// The text sits in a fixed array; strnlen stops at its end even if there is no terminator.
	fault.Description = std::string(info.description, strnlen(info.description, VK_MAX_DESCRIPTION_SIZE));
	for (uint32_t i = 0; i < counts.vendorInfoCount && i < vendorInfos.size(); i++)
		fault.VendorDescriptions.push_back(std::string(vendorInfos[i].description, strnlen(vendorInfos[i].description, VK_MAX_DESCRIPTION_SIZE)));
	return fault;
}
