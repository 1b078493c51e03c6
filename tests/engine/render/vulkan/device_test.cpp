// ctest-labels: display
// The instance, device choice and logical device on the software driver.

#include "errorcapture.h"
#include "lavapipe.h"

#include <algorithm>

using vulkantest::LavapipeTest;

// The EXPECT lines let the test go on after a failure. The two ASSERT lines end it, the second
// because the allocator is dereferenced right after it.
TEST_F(LavapipeTest, InstanceAndDeviceOfTheRenderer)
{
	EXPECT_EQ(Instance->ApiVersion, static_cast<uint32_t>(VK_API_VERSION_1_2));
	EXPECT_TRUE(Instance->DebugLayerActive);
	// EnabledLayers is a set of names, so count gives 0 or 1. The flag above and this entry must
	// agree, and the validation layer has to be installed for both.
	EXPECT_TRUE(Instance->EnabledLayers.count("VK_LAYER_KHRONOS_validation"));
	for (const char* ext : { "VK_EXT_debug_utils", "VK_KHR_surface", "VK_KHR_get_physical_device_properties2" })
		EXPECT_TRUE(Instance->EnabledExtensions.count(ext)) << ext;
	ASSERT_FALSE(Instance->PhysicalDevices.empty());

	EXPECT_NE(Device->device, VK_NULL_HANDLE);
	EXPECT_NE(Device->GraphicsQueue, VK_NULL_HANDLE);
	EXPECT_NE(Device->PresentQueue, VK_NULL_HANDLE);
	// The family index is signed because a negative one stands for no family.
	EXPECT_GE(Device->GraphicsFamily, 0);
	// The driver puts more than its bare name into deviceName, so the test searches for the
	// substring instead of comparing the whole text.
	EXPECT_NE(std::string(Device->PhysicalDevice.Properties.deviceName).find("llvmpipe"), std::string::npos);
	for (const char* ext : { "VK_KHR_swapchain", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_dedicated_allocation" })
		EXPECT_TRUE(Device->EnabledDeviceExtensions.count(ext)) << ext;
	// VK_KHR_surface is an instance extension, so a true answer here cannot come from the list of
	// device extensions alone.
	EXPECT_TRUE(Device->SupportsExtension("VK_KHR_surface"));
	EXPECT_FALSE(Device->SupportsExtension("VK_NV_nothing"));
	EXPECT_EQ(Device->EnabledFeatures.Features.samplerAnisotropy, VK_TRUE);
	// The records are copies without chains.
	EXPECT_EQ(Device->PhysicalDevice.Features.DescriptorIndexing.pNext, nullptr);
	// A pNext left over from the query would still point into the chain it was read with, and
	// these records are copied by value, as createOn does below.
	EXPECT_EQ(Device->PhysicalDevice.Features.Fault.pNext, nullptr);
	ASSERT_NE(Device->allocator, nullptr);
	EXPECT_TRUE(Device->allocator->GetFlags() & VulkanAllocatorFlags::DedicatedAllocation);
}

// Each half leaves one of the two conditions unmet, and the report must stay empty both times.
// Only the Device's own records are edited, the logical device stays as it was created.
TEST_F(LavapipeTest, FaultReportNeedsTheExtensionAndItsFeature)
{
	// Erasing a name that is absent does nothing, so this start does not depend on what the driver
	// offers.
	Device->EnabledDeviceExtensions.erase("VK_EXT_device_fault");
	Device->EnabledFeatures.Fault.deviceFault = VK_TRUE;
	DeviceFaultInfo report = Device->GetDeviceFaultInfo();
	EXPECT_TRUE(report.Description.empty());
	EXPECT_TRUE(report.VendorDescriptions.empty());

	// Now the other way round: the extension is listed, but the feature is off.
	Device->EnabledDeviceExtensions.insert("VK_EXT_device_fault");
	Device->EnabledFeatures.Fault.deviceFault = VK_FALSE;
	report = Device->GetDeviceFaultInfo();
	EXPECT_TRUE(report.Description.empty());
	EXPECT_TRUE(report.VendorDescriptions.empty());
	Device->EnabledDeviceExtensions.erase("VK_EXT_device_fault");
}

TEST_F(LavapipeTest, DevicesBelowTheMinimumGiveTheRenderersError)
{
	// Applies a change to the instance's device records, runs the builder on them and returns the
	// error text. The records are edited in place because the builder is handed the whole
	// instance.
	auto createOn = [&](const std::function<void(VulkanPhysicalDevice&)>& change) {
		std::vector<VulkanPhysicalDevice> saved = Instance->PhysicalDevices;
		// Every record is changed, since one device left as it was could still be chosen and no
		// error would come.
		for (VulkanPhysicalDevice& dev : Instance->PhysicalDevices)
			change(dev);
		// ErrorText turns the thrown error into a string, so the records are put back below even
		// though Create fails.
		std::string error = qetest::ErrorText([&] {
			VulkanDeviceBuilder()
				.Surface(Surface)
				.RequireExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME)
				.Create(Instance);
		});
		Instance->PhysicalDevices = saved;
		return error;
	};
	const std::string minimum = "No Vulkan device found supports the minimum requirements of this application";
	EXPECT_EQ(createOn([](VulkanPhysicalDevice& dev) {
		// remove_if only moves the kept entries forward, and erase then cuts off the tail. The
		// name is a char array, so it is made a std::string to compare its text and not its
		// address.
		dev.Extensions.erase(std::remove_if(dev.Extensions.begin(), dev.Extensions.end(), [](const VkExtensionProperties& e) { return std::string(e.extensionName) == "VK_KHR_sampler_mirror_clamp_to_edge"; }), dev.Extensions.end());
	}), minimum);
	// createOn never asks for anisotropy, so the builder itself must count it among the minimum.
	EXPECT_EQ(createOn([](VulkanPhysicalDevice& dev) { dev.Features.Features.samplerAnisotropy = VK_FALSE; }), minimum);

	std::vector<VulkanPhysicalDevice> saved = Instance->PhysicalDevices;
	// An empty list is a case of its own: no device at all has another message than devices that
	// fall short.
	Instance->PhysicalDevices.clear();
	EXPECT_EQ(qetest::ErrorText([&] { VulkanDeviceBuilder().Create(Instance); }),
		"No Vulkan devices found. The graphics card may have no vulkan support or the driver may be too old.");
	Instance->PhysicalDevices = saved;
}

// Derives from the plain gtest fixture and not from LavapipeTest, so each test builds its own
// instance with its own settings.
class LavapipeApi10Test : public ::testing::Test
{
};

TEST_F(LavapipeApi10Test, AnInstanceOfOnlyTheFirstVersionQueriesCoreRecords)
{
	// Comes before any instance is made and ends the test when it fails.
	ASSERT_TRUE(vulkantest::UseLavapipe());
	VulkanInstanceBuilder builder;
	// With a single entry in the list there is no other version to turn to.
	builder.ApiVersionsToTry = { VK_API_VERSION_1_0 };
	std::shared_ptr<VulkanInstance> instance = builder.Create();
	EXPECT_EQ(instance->ApiVersion, static_cast<uint32_t>(VK_API_VERSION_1_0));
	EXPECT_FALSE(instance->DebugLayerActive);
	ASSERT_FALSE(instance->PhysicalDevices.empty());
	const VulkanPhysicalDevice& dev = instance->PhysicalDevices[0];
	EXPECT_EQ(dev.Features.Features.samplerAnisotropy, VK_TRUE);
	// Descriptor indexing is not part of Vulkan 1.0, so its features and limits keep their zero
	// values, while the core feature above is still read.
	EXPECT_EQ(dev.Features.DescriptorIndexing.runtimeDescriptorArray, VK_FALSE);
	EXPECT_EQ(dev.DescriptorIndexingProperties.maxUpdateAfterBindDescriptorsInAllPools, 0u);

	// Every version refused: the result of the last attempt.
	VulkanInstanceBuilder none;
	// The list is empty, so there is no version to attempt. The builder still has to end in an
	// error and not in a null instance.
	none.ApiVersionsToTry.clear();
	EXPECT_EQ(qetest::ErrorText([&] { none.Create(); }), "Could not create vulkan instance: initialization failed");
	VulkanInstanceBuilder missing;
	// An extension name that does not exist gives the same opening words but another result at the
	// end, so the message carries the cause.
	missing.RequireExtensions({ "VK_QE_no_such_extension" });
	EXPECT_EQ(qetest::ErrorText([&] { missing.Create(); }), "Could not create vulkan instance: extension not present");
}

TEST_F(LavapipeApi10Test, DebugLayerWishedButNotInstalledIsNoError)
{
	ASSERT_TRUE(vulkantest::UseLavapipe());
	// The loader looks for layers only where this points.
	setenv("VK_LAYER_PATH", "/nonexistent", 1);
	// Declared outside the lambda so that the instance outlives the ErrorText call. It is
	// dereferenced only after the error text has been asserted.
	std::shared_ptr<VulkanInstance> instance;
	std::string error = qetest::ErrorText([&] { instance = VulkanInstanceBuilder().DebugLayer(true).Create(); });
	// Unset before the first ASSERT, which would return from the test and leave the variable set
	// for later tests in the same process.
	unsetenv("VK_LAYER_PATH");
	ASSERT_EQ(error, "(no error)");
	// The wish and the outcome are kept apart: WantDebugLayer stays true although no layer was
	// found.
	EXPECT_TRUE(instance->WantDebugLayer);
	EXPECT_FALSE(instance->DebugLayerActive);
	EXPECT_TRUE(instance->EnabledLayers.empty());
	// Without the layer neither the debug extension nor its messenger is expected.
	EXPECT_FALSE(instance->EnabledExtensions.count("VK_EXT_debug_utils"));
	EXPECT_EQ(instance->DebugMessenger, VK_NULL_HANDLE);
}
