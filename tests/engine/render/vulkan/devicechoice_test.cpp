// The choice of a physical device over records made here: requirements,
// ranking, the device index and the queue families.

#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkansurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Makes a device that meets all the requirements of RendererBuilder, so a test can take away
	// one thing and know what ruled the device out. The uuid goes into the first byte of the
	// pipeline cache id, which is enough to tell the records apart and to order them.
	VulkanPhysicalDevice Record(VkPhysicalDeviceType type, uint8_t uuid, std::vector<std::string> extensions = { "VK_EXT_descriptor_indexing", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_swapchain" })
	{
		VulkanPhysicalDevice dev;
		dev.Properties.deviceType = type;
		dev.Properties.pipelineCacheUUID[0] = uuid;
		for (const std::string& name : extensions)
		{
			VkExtensionProperties ext = {};
			// Copies at most one byte less than the array holds. The structure was zeroed, so the
			// last byte stays a terminator even for a name that is too long.
			std::strncpy(ext.extensionName, name.c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
			dev.Extensions.push_back(ext);
		}
		dev.Features.Features.samplerAnisotropy = VK_TRUE;
		dev.Features.Features.fragmentStoresAndAtomics = VK_TRUE;
		dev.Features.Features.multiDrawIndirect = VK_TRUE;
		dev.Features.Features.independentBlend = VK_TRUE;
		dev.Features.Features.depthClamp = VK_TRUE;
		// Offered here although the builder leaves it off. A candidate test below relies on that
		// to tell supported features from enabled ones.
		dev.Features.Features.wideLines = VK_TRUE;
		dev.Features.DescriptorIndexing.runtimeDescriptorArray = VK_TRUE;
		// Also offered but not enabled, the counterpart of wideLines among the descriptor indexing
		// features.
		dev.Features.DescriptorIndexing.shaderStorageBufferArrayNonUniformIndexing = VK_TRUE;
		VkQueueFamilyProperties family = {};
		family.queueCount = 1;
		// The only family, at index 0. It has graphics but no compute bit, and whether it can
		// present is decided by the check passed to FindDevices.
		family.queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
		dev.QueueFamilies.push_back(family);
		return dev;
	}

	// The builder as the render device sets it up, with a surface that is
	// never asked about (the present check is the test's own).
	VulkanDeviceBuilder RendererBuilder()
	{
		VulkanDeviceBuilder builder;
		builder.OptionalDescriptorIndexing();
		// Optional means that a device lacking it still qualifies: the records above list no ray
		// query extension and are found all the same.
		builder.OptionalRayQuery();
		builder.Surface(std::make_shared<VulkanSurface>(nullptr, VK_NULL_HANDLE));
		builder.RequireExtension("VK_EXT_descriptor_indexing");
		builder.RequireExtension("VK_KHR_sampler_mirror_clamp_to_edge");
		return builder;
	}

	// Stands in for the surface query and accepts every queue family of every device. The second
	// parameter is the family index.
	auto presentAnywhere = [](const VulkanPhysicalDevice&, uint32_t) { return true; };
}

TEST(VulkanDeviceChoice, DiscreteFirstAndTheIndexChooses)
{
	// Listed from the least to the most wanted, so a result left in input order would fail.
	std::vector<VulkanPhysicalDevice> devices = {
		Record(VK_PHYSICAL_DEVICE_TYPE_CPU, 1),
		Record(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 2),
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 3),
	};
	VulkanDeviceBuilder builder = RendererBuilder();
	std::vector<VulkanCompatibleDevice> found = builder.FindDevices(devices, presentAnywhere);
	ASSERT_EQ(found.size(), 3u);
	// A candidate points at its record inside the vector passed in. The vector therefore has to
	// outlive the candidates and must not be resized while they are in use.
	EXPECT_EQ(found[0].Device, &devices[2]);
	EXPECT_EQ(found[1].Device, &devices[1]);
	EXPECT_EQ(found[2].Device, &devices[0]);

	struct Case
	{
		int index;
		VulkanPhysicalDevice* chosen;
	};
	// The index counts in the ranked list, not in the input: 0 gives the discrete GPU, which was
	// passed in last, and 1 the integrated one. An index outside the three candidates, such as 7
	// or -1, falls back to the first.
	for (Case c : { Case{ 0, &devices[2] }, Case{ 1, &devices[1] }, Case{ 7, &devices[2] }, Case{ -1, &devices[2] } })
		EXPECT_EQ(VulkanDeviceBuilder::SelectCandidate(found, c.index).Device, c.chosen) << c.index;
}

TEST(VulkanDeviceChoice, NativeBeforeLayeredThenPipelineCacheId)
{
	std::vector<VulkanPhysicalDevice> devices = {
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1),
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 9),
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 5),
	};
	// This record has the smallest cache id, 1. It would come first if ids were compared before
	// layering, yet it must end up last.
	devices[0].LayeredDriverProperties.underlyingAPI = QE_VK_LAYERED_DRIVER_UNDERLYING_API_D3D12_MSFT;
	std::vector<VulkanCompatibleDevice> found = RendererBuilder().FindDevices(devices, presentAnywhere);
	ASSERT_EQ(found.size(), 3u);
	// The two native devices are of the same type, so the id decides between them: 5 goes before
	// 9, although 9 came first in the input.
	EXPECT_EQ(found[0].Device, &devices[2]);
	EXPECT_EQ(found[1].Device, &devices[1]);
	EXPECT_EQ(found[2].Device, &devices[0]);
}

TEST(VulkanDeviceChoice, DevicesBelowTheMinimumAreNoCandidates)
{
	// Each of the three fails in one point only. The first lacks the mirror clamp extension, the
	// other two are spoiled below.
	std::vector<VulkanPhysicalDevice> devices = {
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1, { "VK_EXT_descriptor_indexing", "VK_KHR_swapchain" }),
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 2),
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 3),
	};
	devices[1].Features.Features.samplerAnisotropy = VK_FALSE;
	// No graphics queue at all.
	devices[2].QueueFamilies[0].queueFlags = VK_QUEUE_COMPUTE_BIT;
	VulkanDeviceBuilder builder = RendererBuilder();
	// One empty result covers all three, since a single device let through would make the list
	// non-empty.
	EXPECT_TRUE(builder.FindDevices(devices, presentAnywhere).empty());
	// Nor without a family that presents.
	std::vector<VulkanPhysicalDevice> presentless = { Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) };
	// The same kind of record is accepted in other tests, so here only the refused present check
	// rules it out.
	EXPECT_TRUE(builder.FindDevices(presentless, [](const VulkanPhysicalDevice&, uint32_t) { return false; }).empty());
}

TEST(VulkanDeviceChoice, EnabledExtensionsAndFeaturesOfACandidate)
{
	// The list adds two extensions to the usual ones: VK_EXT_device_fault, which the builder takes
	// up by itself, and VK_KHR_maintenance1, which nobody asks for.
	std::vector<VulkanPhysicalDevice> devices = {
		Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1, { "VK_EXT_descriptor_indexing", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_swapchain", "VK_EXT_device_fault", "VK_KHR_maintenance1" }),
	};
	devices[0].Features.Fault.deviceFault = VK_TRUE;
	std::vector<VulkanCompatibleDevice> found = RendererBuilder().FindDevices(devices, presentAnywhere);
	ASSERT_EQ(found.size(), 1u);
	// What is enabled is not all that is offered: VK_KHR_maintenance1 is missing here.
	// VK_KHR_swapchain is present although RendererBuilder does not name it.
	EXPECT_EQ(found[0].EnabledDeviceExtensions, (std::set<std::string>{ "VK_EXT_descriptor_indexing", "VK_EXT_device_fault", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_swapchain" }));
	const VulkanDeviceFeatures& enabled = found[0].EnabledFeatures;
	EXPECT_EQ(enabled.Features.depthClamp, VK_TRUE);
	// Supported by the record, but not wanted by the builder, so it stays off.
	EXPECT_EQ(enabled.Features.wideLines, VK_FALSE);
	EXPECT_EQ(enabled.DescriptorIndexing.runtimeDescriptorArray, VK_TRUE);
	EXPECT_EQ(enabled.DescriptorIndexing.shaderStorageBufferArrayNonUniformIndexing, VK_FALSE);
	EXPECT_EQ(enabled.Fault.deviceFault, VK_TRUE);
	// The structure type must be right because Vulkan tells the structures of a pNext chain apart
	// by it.
	EXPECT_EQ(enabled.DescriptorIndexing.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES);
}

TEST(VulkanDeviceChoice, GraphicsAndPresentInTwoFamiliesGetTwoQueues)
{
	std::vector<VulkanPhysicalDevice> devices = { Record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) };
	VkQueueFamilyProperties presentOnly = {};
	presentOnly.queueCount = 1;
	// No graphics bit, so this second family, index 1, cannot serve as the graphics family.
	presentOnly.queueFlags = VK_QUEUE_TRANSFER_BIT;
	devices[0].QueueFamilies.push_back(presentOnly);
	// Only family 1 may present and only family 0 has graphics. No family does both, so the two
	// roles have to be split.
	std::vector<VulkanCompatibleDevice> found = RendererBuilder().FindDevices(devices, [](const VulkanPhysicalDevice&, uint32_t family) { return family == 1; });
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0].GraphicsFamily, 0);
	EXPECT_EQ(found[0].PresentFamily, 1);
	EXPECT_EQ(VulkanDevice::GetQueueFamiliesToCreate(found[0].GraphicsFamily, found[0].PresentFamily), (std::vector<uint32_t>{ 0, 1 }));
	// One family in both roles is listed once, as Vulkan wants each family named only once when a
	// device is created. A present family of -1 means none and is left out.
	EXPECT_EQ(VulkanDevice::GetQueueFamiliesToCreate(2, 2), (std::vector<uint32_t>{ 2 }));
	EXPECT_EQ(VulkanDevice::GetQueueFamiliesToCreate(0, -1), (std::vector<uint32_t>{ 0 }));
}
