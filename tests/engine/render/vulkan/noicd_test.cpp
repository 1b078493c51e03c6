// A loader without a driver: instance or device creation fails with the
// render device's words.

#include "render/vulkan/vulkandevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

TEST(VulkanWithoutDriver, CreationFailsWithAPlainError)
{
	setenv("VK_ICD_FILENAMES", "/nonexistent.json", 1);
	std::string error = "no error";
	try
	{
		std::shared_ptr<VulkanInstance> instance = VulkanInstanceBuilder().Create();
		VulkanDeviceBuilder().Create(instance);
	}
	catch (const std::runtime_error& e)
	{
		error = e.what();
	}
	EXPECT_TRUE(error == "Could not create vulkan instance: incompatible driver" ||
		error == "No Vulkan devices found. The graphics card may have no vulkan support or the driver may be too old.") << error;
}
