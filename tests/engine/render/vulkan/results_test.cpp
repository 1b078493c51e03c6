// The words for Vulkan results and the check that raises them.

#include "render/vulkan/vulkanerror.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Pins the exact text VkResultToString gives for a table of result codes, then which codes
// CheckVulkanError lets through and the message it throws for the others. The second test relies
// on the same words as the table, so rewording an entry can break both.
TEST(VulkanResults, EveryResultHasItsWords)
{
	struct Case
	{
		// A plain int lets the table hold numbers that have no VkResult enumerator; the loop casts
		// each one just before the call.
		int value;
		const char* text;
	};
	const Case cases[] = {
		{ 0, "success" }, { 1, "not ready" }, { 2, "timeout" }, { 3, "event set" }, { 4, "event reset" }, { 5, "incomplete" },
		{ -1, "out of host memory" }, { -2, "out of device memory" }, { -3, "initialization failed" }, { -4, "device lost" },
		{ -5, "memory map failed" }, { -6, "layer not present" }, { -7, "extension not present" }, { -8, "feature not present" },
		{ -9, "incompatible driver" }, { -10, "too many objects" }, { -11, "format not supported" }, { -12, "fragmented pool" },
		{ -1000069000, "out of pool memory" }, { -1000072003, "invalid external handle" }, { -1000000000, "surface lost" },
		{ -1000000001, "native window in use" }, { 1000001003, "suboptimal" }, { -1000001004, "out of date" },
		{ -1000003001, "incompatible display" }, { -1000011001, "validation failed" }, { -1000012000, "invalid shader" },
		{ -1000161000, "fragmentation" }, { -1000174001, "not permitted" }, { -1000255000, "full screen exclusive mode lost" },
		{ 1000268000, "thread idle" }, { 1000268001, "thread done" }, { 1000268002, "operation deferred" },
		{ 1000268003, "operation not deferred" }, { 1000297000, "pipeline compile required" },
		// Results without words.
		{ -13, "vkResult -13" }, { 6, "vkResult 6" }, { -1000011000, "vkResult -1000011000" },
	};
	// EXPECT_EQ carries on after a mismatch, and the streamed number tells which row failed.
	for (const Case& c : cases)
		EXPECT_EQ(VkResultToString(static_cast<VkResult>(c.value)), c.text) << c.value;
}

TEST(VulkanResults, CheckReturnsForStatusCodesAndRaisesErrors)
{
	EXPECT_NO_THROW(CheckVulkanError(VK_SUCCESS, "Could not create vulkan instance"));
	EXPECT_NO_THROW(CheckVulkanError(VK_INCOMPLETE, "Could not create vulkan instance"));
	// This is the table's "suboptimal": a large code, but positive, so it must return just as
	// VK_INCOMPLETE (5) does.
	EXPECT_NO_THROW(CheckVulkanError(static_cast<VkResult>(1000001003), "Could not create vulkan instance"));

	try
	{
		CheckVulkanError(VK_ERROR_INCOMPATIBLE_DRIVER, "Could not create vulkan instance");
		// Reached only when the call returns, so a missing throw cannot pass unnoticed.
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e)
	{
		// The caller's text comes first, then a colon and a space, then the words for -9.
		EXPECT_STREQ(e.what(), "Could not create vulkan instance: incompatible driver");
	}

	// The device form without a device reports in the same words.
	try
	{
		CheckVulkanError(nullptr, VK_ERROR_DEVICE_LOST, "Could not submit command buffer");
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ(e.what(), "Could not submit command buffer: device lost");
	}
}
