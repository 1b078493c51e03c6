// ctest-labels: display
// The fixed buffers and the scene targets on the software driver.

#include "lavapipe.h"

#include "render/vulkan/vulkanbuffers.h"

#include <cstring>
#include <map>

namespace
{
	// The format and sample count each image was created with.
	struct ImageRecord
	{
		VkFormat format;
		VkSampleCountFlagBits samples;
		VkImageUsageFlags usage;
	};
	// Kept at file scope because a plain Vulkan function pointer has no room for a context
	// argument; the hook and the tests meet here.
	std::map<VkImage, ImageRecord> createdImages;
	PFN_vkCreateImage forwardCreateImage = nullptr;

	// Stands in for vkCreateImage while the fixture's hook is in place. It passes the call through
	// unchanged and hands back the driver's result, so the code under test sees no difference.
	VKAPI_ATTR VkResult VKAPI_CALL RecordImage(VkDevice device, const VkImageCreateInfo* info, const VkAllocationCallbacks* allocator, VkImage* image)
	{
		VkResult result = forwardCreateImage(device, info, allocator, image);
		// The handle is only meaningful after a successful call, so a failed one leaves no record.
		if (result == VK_SUCCESS)
			createdImages[*image] = { info->format, info->samples, info->usage };
		return result;
	}
}

class LavapipeBuffersTest : public vulkantest::LavapipeCommandsTest
{
protected:
	void HookDevice() override
	{
		Names.Install();
		// Records of an earlier test's device must go, since a new device may hand out the same
		// handle values.
		createdImages.clear();
		// The real function has to be saved before the pointer is replaced; the other way round,
		// RecordImage would call itself without end.
		forwardCreateImage = vkCreateImage;
		vkCreateImage = &RecordImage;
	}
	void UnhookDevice() override
	{
		Names.Remove();
		// Null when no hook was ever installed, in which case the global pointer must stay as it
		// is.
		if (forwardCreateImage)
			vkCreateImage = forwardCreateImage;
	}

	vulkantest::RecordedNames Names;
};

TEST_F(LavapipeBuffersTest, FixedBuffersStayMapped)
{
	auto buffers = std::make_unique<VulkanBufferManager>(Renderer.get());
	// The three sizes are 80 MiB, 4 MiB and 64 MiB.
	EXPECT_EQ(buffers->SceneVertexBuffer->size, 0x5000000u);
	EXPECT_EQ(buffers->SceneIndexBuffer->size, 0x400000u);
	EXPECT_EQ(buffers->UploadBuffer->size, 0x4000000u);
	ASSERT_NE(buffers->SceneVertices, nullptr);
	ASSERT_NE(buffers->SceneIndexes, nullptr);
	ASSERT_NE(buffers->UploadData, nullptr);
	for (VulkanBuffer* b : { buffers->SceneVertexBuffer.get(), buffers->SceneIndexBuffer.get(), buffers->UploadBuffer.get() })
	{
		EXPECT_TRUE(b->allocation->Dedicated);
		EXPECT_TRUE(b->allocation->PersistentlyMapped);
	}
	EXPECT_EQ(Names.NameOf(buffers->SceneVertexBuffer->buffer), "SceneVertexBuffer");
	EXPECT_EQ(Names.NameOf(buffers->SceneIndexBuffer->buffer), "SceneIndexBuffer");
	EXPECT_EQ(Names.NameOf(buffers->UploadBuffer->buffer), "UploadBuffer");

	// Writable at both ends.
	std::memset(buffers->UploadData, 0xab, 16);
	std::memset(buffers->UploadData + VulkanBufferManager::UploadBufferSize - 16, 0xcd, 16);
	// Indexes are four bytes each, so 4 MiB hold 1048576 of them and the last is number 1048575.
	buffers->SceneIndexes[VulkanBufferManager::SceneIndexBufferSize / 4 - 1] = 7;
	static_cast<uint8_t*>(buffers->SceneVertices)[VulkanBufferManager::SceneVertexBufferSize - 1] = 1;

	// Counted while the buffers are alive. Each is dedicated and so owns one device allocation,
	// which is why destroying the manager must lower the count by exactly three.
	uint32_t deviceAllocations = Device->allocator->GetDeviceAllocationCount();
	buffers.reset();
	EXPECT_EQ(Device->allocator->GetDeviceAllocationCount(), deviceAllocations - 3);
}

TEST_F(LavapipeBuffersTest, SceneTargetsOfAFourSampleRequest)
{
	// The device may not offer four samples, so the expected count comes from its limits, while
	// RequestedSamples must still keep the 4 that was asked for.
	int supported = VulkanSceneBuffers::GetBestSampleCount(Device->PhysicalDevice.Properties.limits, 4);
	auto scene = std::make_unique<VulkanSceneBuffers>(Renderer.get(), 1000, 500, 4);
	EXPECT_EQ(scene->SceneSamples, supported);
	EXPECT_EQ(scene->RequestedSamples, 4);
	EXPECT_EQ(scene->Width, 1000);
	EXPECT_EQ(scene->Height, 500);
	// 1000 x 500 pixels at four bytes each, the texel size of the R32_UINT hit buffers.
	EXPECT_EQ(scene->StagingHitBuffer->size, 2000000u);

	struct Target
	{
		VulkanImage* image;
		VulkanImageView* view;
		const char* name;
		const char* viewName;
		VkFormat format;
		int samples;
	};
	const int n = scene->SceneSamples;
	// The three scene targets carry the scene's sample count and the post-processing images a
	// single sample. Both entries of PPImage share one debug name, and the null view marks a
	// target whose view is not checked.
	const Target targets[] = {
		{ scene->ColorBuffer.get(), scene->ColorBufferView.get(), "colorBuffer", "colorBufferView", VK_FORMAT_R16G16B16A16_SFLOAT, n },
		{ scene->HitBuffer.get(), scene->HitBufferView.get(), "hitBuffer", "hitBufferView", VK_FORMAT_R32_UINT, n },
		{ scene->DepthBuffer.get(), scene->DepthBufferView.get(), "depthBuffer", "depthBufferView", VK_FORMAT_D32_SFLOAT, n },
		{ scene->PPImage[0].get(), scene->PPImageView[0].get(), "ppImage", "ppImageView", VK_FORMAT_R16G16B16A16_SFLOAT, 1 },
		{ scene->PPImage[1].get(), scene->PPImageView[1].get(), "ppImage", "ppImageView", VK_FORMAT_R16G16B16A16_SFLOAT, 1 },
		{ scene->PPHitBuffer.get(), nullptr, "ppHitBuffer", nullptr, VK_FORMAT_R32_UINT, 1 },
	};
	// With one sample the two groups in the table could not be told apart, so the test insists on
	// real multisampling.
	EXPECT_GT(n, 1);
	for (const Target& t : targets)
	{
		// Checked before the lookups below, because indexing the map with an unknown handle would
		// insert an empty record.
		ASSERT_TRUE(createdImages.count(t.image->image)) << t.name;
		EXPECT_EQ(createdImages[t.image->image].format, t.format) << t.name;
		EXPECT_EQ(createdImages[t.image->image].samples, t.samples) << t.name;
		EXPECT_EQ(t.image->width, 1000);
		EXPECT_EQ(t.image->height, 500);
		EXPECT_EQ(Names.NameOf(t.image->image), t.name);
		if (t.view)
		{
			EXPECT_EQ(Names.NameOf(t.view->view), t.viewName);
		}
	}
	EXPECT_EQ(Names.NameOf(scene->StagingHitBuffer->buffer), "stagingHitBuffer");

	// Each level halves the one before and rounds up: 1000 gives 500, 250, 125 and then 63 rather
	// than 62, and 500 gives 250, 125, 63, 32.
	const int widths[] = { 500, 250, 125, 63 };
	const int heights[] = { 250, 125, 63, 32 };
	for (int i = 0; i < VulkanSceneBuffers::NumBloomLevels; i++)
	{
		const auto& level = scene->BloomLevels[i];
		EXPECT_EQ(level.Width, widths[i]);
		EXPECT_EQ(level.Height, heights[i]);
		EXPECT_EQ(level.VTexture->width, widths[i]);
		EXPECT_EQ(level.HTexture->height, heights[i]);
		EXPECT_EQ(createdImages[level.VTexture->image].format, VK_FORMAT_R16G16B16A16_SFLOAT);
		EXPECT_EQ(createdImages[level.HTexture->image].format, VK_FORMAT_R16G16B16A16_SFLOAT);
		EXPECT_EQ(Names.NameOf(level.VTexture->image), "BloomVTexture");
		EXPECT_EQ(Names.NameOf(level.HTexture->image), "BloomHTexture");
		EXPECT_EQ(Names.NameOf(level.VTextureView->view), "BloomVTextureView");
		EXPECT_EQ(Names.NameOf(level.HTextureView->view), "BloomHTextureView");
	}

	// The layout transitions went into the draw commands; they run clean.
	Commands->SubmitCommands(false, 0, 0);
	// Destroyed only after the submit, since the recorded transitions refer to these images and a
	// command buffer becomes invalid when they go.
	scene.reset();
}
