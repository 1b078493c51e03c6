// Validation messages as log lines: the three-piece form cut before the
// Vulkan standard's own words and followed by the objects' names, other
// messages whole, each message once, at most 20 in the process, and the tag
// by severity.

#include "render/vulkan/vulkaninstance.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	void Send(const char* message, VkDebugUtilsMessageSeverityFlagBitsEXT severity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, std::vector<VkDebugUtilsObjectNameInfoEXT> objects = {})
	{
		VkDebugUtilsMessengerCallbackDataEXT data = {};
		data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
		data.pMessage = message;
		data.objectCount = static_cast<uint32_t>(objects.size());
		data.pObjects = objects.empty() ? nullptr : objects.data();
		EXPECT_EQ(VulkanInstance::DebugCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr), VK_FALSE);
	}

	VkDebugUtilsObjectNameInfoEXT Object(const char* name)
	{
		VkDebugUtilsObjectNameInfoEXT info = {};
		info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
		info.pObjectName = name;
		return info;
	}
}

// One test: the seen messages and their count live for the whole process.
TEST(VulkanDebugCallback, MessagesBecomeLogLinesOnceAndAtMostTwenty)
{
	std::vector<std::string> lines = qetest::LoggedDuring([] {
		Send("Validation Error: [ VUID-x ] | MessageID = 0x1 | vkCmdDraw: the pipeline is not bound. The Vulkan spec states: a pipeline must be bound\n",
			VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, { Object("SceneVertexBuffer"), Object(nullptr) });
		// Unstructured, with its trailing line break kept.
		Send("loader: something odd\n", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT);
		// The first message again.
		Send("Validation Error: [ VUID-x ] | MessageID = 0x1 | vkCmdDraw: the pipeline is not bound. The Vulkan spec states: a pipeline must be bound\n",
			VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, { Object("SceneVertexBuffer"), Object(nullptr) });
		// Both bits: the error wins.
		Send("both", static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT));
		Send("a note", VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT);
		Send("chatter", VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT);
		Send("none", static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(0));
		// Three pieces whose third is short and has no object names: trimmed only.
		Send("a | b | short \r\n", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT);
		// Four pieces: whole.
		Send("a | b | c | d", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT);
	});

	std::vector<std::string> expected = {
		"[vulkan error] vkCmdDraw: the pipeline is not bound. (SceneVertexBuffer, <noname>)",
		// The log keeps one line per line break.
		"[vulkan warning] loader: something odd",
		"",
		"[vulkan error] both",
		"[vulkan info] a note",
		"[vulkan verbose] chatter",
		"[vulkan] none",
		"[vulkan warning] short",
		"[vulkan warning] a | b | c | d",
	};
	EXPECT_EQ(lines, expected);

	// Eight messages printed so far; twelve more reach twenty, the rest are
	// dropped and not remembered.
	lines = qetest::LoggedDuring([] {
		for (int i = 0; i < 14; i++)
			Send(("message " + std::to_string(i)).c_str());
	});
	ASSERT_EQ(lines.size(), 12u);
	EXPECT_EQ(lines.back(), "[vulkan error] message 11");
	EXPECT_EQ(qetest::LoggedDuring([] { Send("message 12"); }), std::vector<std::string>{});
}
