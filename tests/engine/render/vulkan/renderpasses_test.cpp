// Which scene pipeline of the Vulkan render device a draw's poly flags choose.

#include "render/renderdevice.h"
#include "render/vulkan/vulkanrenderpasses.h"

#include <gtest/gtest.h>

TEST(VulkanRenderPassSelection, PolyFlagsChooseTheScenePipeline)
{
	struct Case
	{
		uint32_t Flags;
		int Index;
	};
	const Case cases[] = {
		{ 0x4, 0 },           // translucent
		{ 0x44, 0 },          // translucent wins over modulated
		{ 0x40, 1 },          // modulated
		{ 0x10000000, 2 },    // alpha blend
		{ 0, 3 },             // plain write
		{ 0x1, 7 },           // invisible: no colour
		{ 0x80000001, 15 },   // invisible and occluding: depth only
		{ 0x80000002, 27 },   // occluding and masked
		{ 0xFFFFFFFF, 32 },   // the glyph mode
		{ 0xFFFFFFFE, 24 },   // not the glyph mode: translucent, occluding, masked
		{ 0x10000040, 1 },    // modulated wins over alpha blend
		{ 0x10000002, 18 },   // masked alpha blend
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(VulkanRenderPassManager::GetScenePipelineIndex(c.Flags), c.Index) << std::hex << c.Flags;
		// Bits outside the six that choose a pipeline change nothing.
		for (uint32_t other : { 0x800u, 0x100u, 0x40000000u, 0x6FFFFFB8u })
		{
			if (c.Flags != 0xFFFFFFFF && (c.Flags | other) != 0xFFFFFFFF)
			{
				EXPECT_EQ(VulkanRenderPassManager::GetScenePipelineIndex(c.Flags | other), c.Index) << std::hex << c.Flags << " | " << other;
			}
		}
	}

	// Translucent and masked: the draws clear the mask before choosing, so
	// such a draw comes here as 0x4 (entry 0: no alpha test, no depth
	// write); the bits as they are still choose the masked entry.
	EXPECT_EQ(VulkanRenderPassManager::GetScenePipelineIndex(PolyFlags::Translucent | PolyFlags::Masked), 16);
}
