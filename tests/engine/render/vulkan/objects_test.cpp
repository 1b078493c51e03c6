// ctest-labels: display
// The wrappers and builders on the software driver: what they create, the
// debug names they give, and what a failed creation leaves behind.

#include "errorcapture.h"
#include "lavapipe.h"

using vulkantest::LavapipeTest;

namespace
{
	// The shader compiler's output for
	//   #version 450
	//   void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
	const std::vector<uint32_t> vertexSpirv = {
		0x07230203, 0x00010000, 0x0008000b, 0x00000015, 0x00000000, 0x00020011, 0x00000001, 0x0006000b,
		0x00000001, 0x4c534c47, 0x6474732e, 0x3035342e, 0x00000000, 0x0003000e, 0x00000000, 0x00000001,
		0x0006000f, 0x00000000, 0x00000004, 0x6e69616d, 0x00000000, 0x0000000d, 0x00030003, 0x00000002,
		0x000001c2, 0x00040005, 0x00000004, 0x6e69616d, 0x00000000, 0x00060005, 0x0000000b, 0x505f6c67,
		0x65567265, 0x78657472, 0x00000000, 0x00060006, 0x0000000b, 0x00000000, 0x505f6c67, 0x7469736f,
		0x006e6f69, 0x00070006, 0x0000000b, 0x00000001, 0x505f6c67, 0x746e696f, 0x657a6953, 0x00000000,
		0x00070006, 0x0000000b, 0x00000002, 0x435f6c67, 0x4470696c, 0x61747369, 0x0065636e, 0x00070006,
		0x0000000b, 0x00000003, 0x435f6c67, 0x446c6c75, 0x61747369, 0x0065636e, 0x00030005, 0x0000000d,
		0x00000000, 0x00050048, 0x0000000b, 0x00000000, 0x0000000b, 0x00000000, 0x00050048, 0x0000000b,
		0x00000001, 0x0000000b, 0x00000001, 0x00050048, 0x0000000b, 0x00000002, 0x0000000b, 0x00000003,
		0x00050048, 0x0000000b, 0x00000003, 0x0000000b, 0x00000004, 0x00030047, 0x0000000b, 0x00000002,
		0x00020013, 0x00000002, 0x00030021, 0x00000003, 0x00000002, 0x00030016, 0x00000006, 0x00000020,
		0x00040017, 0x00000007, 0x00000006, 0x00000004, 0x00040015, 0x00000008, 0x00000020, 0x00000000,
		0x0004002b, 0x00000008, 0x00000009, 0x00000001, 0x0004001c, 0x0000000a, 0x00000006, 0x00000009,
		0x0006001e, 0x0000000b, 0x00000007, 0x00000006, 0x0000000a, 0x0000000a, 0x00040020, 0x0000000c,
		0x00000003, 0x0000000b, 0x0004003b, 0x0000000c, 0x0000000d, 0x00000003, 0x00040015, 0x0000000e,
		0x00000020, 0x00000001, 0x0004002b, 0x0000000e, 0x0000000f, 0x00000000, 0x0004002b, 0x00000006,
		0x00000010, 0x00000000, 0x0004002b, 0x00000006, 0x00000011, 0x3f800000, 0x0007002c, 0x00000007,
		0x00000012, 0x00000010, 0x00000010, 0x00000010, 0x00000011, 0x00040020, 0x00000013, 0x00000003,
		0x00000007, 0x00050036, 0x00000002, 0x00000004, 0x00000000, 0x00000003, 0x000200f8, 0x00000005,
		0x00050041, 0x00000013, 0x00000014, 0x0000000d, 0x0000000f, 0x0003003e, 0x00000014, 0x00000012,
		0x000100fd, 0x00010038
	};
}

// Everything created in a test body passes through the name recorder, while the instance, surface
// and device made by the base SetUp do not.
class LavapipeObjectsTest : public LavapipeTest
{
protected:
	void SetUp() override
	{
		LavapipeTest::SetUp();
		// Install saves whatever entry point is current and puts its own in place, so it has to
		// come after the device exists. It also empties the name map, which is static and would
		// otherwise carry handles over from the test before.
		Names.Install();
	}
	void TearDown() override
	{
		// The saved entry point goes back first, so the base teardown and any later test run
		// without the recorder.
		Names.Remove();
		LavapipeTest::TearDown();
	}

	vulkantest::RecordedNames Names;
};

TEST_F(LavapipeObjectsTest, ResourcesComeOutOfTheirBuilders)
{
	VulkanDevice* device = Device.get();
	// The builder raises the 4 bytes asked for to 16. The allocation behind the buffer may be
	// larger still, so its size is only checked from below.
	auto buffer = BufferBuilder().Size(4).Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::CpuOnly).DebugName("Tiny").Create(device);
	EXPECT_EQ(buffer->size, 16u);
	EXPECT_GE(buffer->allocation->Size, 16u);
	EXPECT_EQ(Names.NameOf(buffer->buffer), "Tiny");

	VkDeviceSize bytes = 0;
	auto image = ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(64, 64, 5).Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT).DebugName("Mipped").Create(device, &bytes);
	EXPECT_EQ(image->mipLevels, 5);
	EXPECT_EQ(image->width, 64);
	// Level 0 alone takes 64 * 64 * 4 = 16384 bytes. The four smaller levels (32, 16, 8 and 4
	// wide) and the driver's alignment come on top, so this is a lower bound; the exact figure is
	// the allocation's own size.
	EXPECT_GE(bytes, VkDeviceSize(64 * 64 * 4));
	EXPECT_EQ(bytes, image->allocation->Size);
	EXPECT_EQ(Names.NameOf(image->image), "Mipped");

	ImageViewBuilder viewBuilder;
	// Only the image and a format are passed, so the view's five levels must come from the image
	// itself.
	viewBuilder.Image(image.get(), VK_FORMAT_R8G8B8A8_UNORM);
	EXPECT_EQ(viewBuilder.viewInfo.subresourceRange.levelCount, 5u);
	EXPECT_EQ(viewBuilder.viewInfo.subresourceRange.layerCount, 1u);
	auto view = viewBuilder.Create(device);
	EXPECT_NE(view->view, VK_NULL_HANDLE);
	// Without a debug name nothing is named.
	EXPECT_EQ(Names.NameOf(view->view), "<none>");

	// This address mode depends on the sampler extension that LavapipeTest requires when it
	// creates the device.
	auto sampler = SamplerBuilder().Anisotropy(4.0f).AddressMode(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE).DebugName("Sampler").Create(device);
	auto layout = DescriptorSetLayoutBuilder()
		.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		.DebugName("Layout")
		.Create(device);
	// Room for exactly one set with one image sampler, which is all that is allocated below.
	auto pool = DescriptorPoolBuilder().AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1).MaxSets(1).DebugName("Pool").Create(device);
	VkDescriptorSetAllocateInfo allocInfo = {};
	allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
	allocInfo.descriptorPool = pool->pool;
	allocInfo.descriptorSetCount = 1;
	allocInfo.pSetLayouts = &layout->layout;
	VkDescriptorSet set = VK_NULL_HANDLE;
	// Fatal on failure, because the set is wrapped and written right after and a null handle must
	// not get that far.
	ASSERT_EQ(vkAllocateDescriptorSets(device->device, &allocInfo, &set), VK_SUCCESS);
	auto descriptorSet = std::make_unique<VulkanDescriptorSet>(device, pool.get(), set);
	// The image is still in its undefined layout here. That does no harm, as the set is written
	// but never bound, so nothing reads through it.
	WriteDescriptors().AddCombinedImageSampler(descriptorSet.get(), 0, view.get(), sampler.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL).Execute(device);
	descriptorSet.reset();

	auto fence = FenceBuilder().DebugName("Fence").Create(device);
	// The fence has to start unsignaled: a submission requires it, and a signaled one would let
	// the wait at the end return before the work is done.
	EXPECT_EQ(vkGetFenceStatus(device->device, fence->fence), VK_NOT_READY);
	auto semaphore = SemaphoreBuilder().DebugName("Semaphore").Create(device);
	auto commandPool = CommandPoolBuilder().DebugName("Pool2").Create(device);
	EXPECT_EQ(Names.NameOf(sampler->sampler), "Sampler");
	EXPECT_EQ(Names.NameOf(layout->layout), "Layout");
	EXPECT_EQ(Names.NameOf(pool->pool), "Pool");
	EXPECT_EQ(Names.NameOf(fence->fence), "Fence");
	EXPECT_EQ(Names.NameOf(semaphore->semaphore), "Semaphore");
	EXPECT_EQ(Names.NameOf(commandPool->pool), "Pool2");

	// A recorded barrier and submission with the fence.
	auto commands = commandPool->createBuffer();
	commands->Begin();
	// Coming from the undefined layout, the new image has no contents to keep and no earlier
	// access to wait for, hence the source access of 0. Levels 0 to 4 are all moved. The two
	// stages serve both entries, so the buffer's host write is matched by the host stage.
	PipelineBarrier()
		.AddImage(image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 5)
		.AddBuffer(buffer.get(), VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT)
		.Execute(commands.get(), VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	commands->End();
	QueueSubmit().AddCommandBuffer(commands.get()).Execute(device, fence.get());
	// The command buffer, image and buffer are destroyed when the test returns, so the queue must
	// be finished with them. With the layer active, destroying them in use would log a line and
	// fail TearDown.
	EXPECT_EQ(vkWaitForFences(device->device, 1, &fence->fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
}

// Each case has a single zero: the width in the first, the mip levels in the second, where the
// extent is set directly to 4 x 4 x 1 and Size is bypassed.
TEST_F(LavapipeObjectsTest, ImagesOfNoSizeAreRefused)
{
	// Taken before both attempts and compared after them, so a refused image that kept device
	// memory would show.
	uint32_t before = Device->allocator->GetDeviceAllocationCount();
	EXPECT_EQ(qetest::ErrorText([&] { ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(0, 16).Usage(VK_IMAGE_USAGE_SAMPLED_BIT).Create(Device.get()); }),
		"Could not create vulkan image: initialization failed");
	// The mip levels stay 0 until Size is called.
	EXPECT_EQ(qetest::ErrorText([&] { ImageBuilder builder; builder.imageInfo.extent = { 4, 4, 1 }; builder.Format(VK_FORMAT_R8G8B8A8_UNORM).Usage(VK_IMAGE_USAGE_SAMPLED_BIT).Create(Device.get()); }),
		"Could not create vulkan image: initialization failed");
	EXPECT_EQ(Device->allocator->GetDeviceAllocationCount(), before);
}

TEST_F(LavapipeObjectsTest, PipelineWithoutBlendAttachmentBlendsNothing)
{
	VulkanDevice* device = Device.get();
	// Attachments are referred to by the order they were added: 0 is the colour image, 1 the depth
	// image.
	auto renderPass = RenderPassBuilder()
		.AddAttachment(VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.AddDepthStencilAttachment(VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
		.AddSubpass()
		.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.AddSubpassDepthStencilAttachmentRef(1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
		.DebugName("ScenePass")
		.Create(device);
	auto layout = PipelineLayoutBuilder().AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT, 0, 16).DebugName("SceneLayout").Create(device);

	// Kept as a named variable because the checks below read the state that Create leaves in the
	// builder.
	GraphicsPipelineBuilder builder;
	// No blend attachment is added here, which is the case under test. Viewport and scissor are
	// dynamic, so the pipeline needs no fixed ones.
	builder.AddVertexShader(vertexSpirv)
		.Layout(layout.get())
		.RenderPass(renderPass.get())
		.AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		.AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
		.DepthStencilEnable(true, true, false)
		.DebugName("ScenePipeline");
	auto pipeline = builder.Create(device);
	EXPECT_NE(pipeline->pipeline, VK_NULL_HANDLE);
	// Vulkan wants one blend state for each colour attachment of the subpass, here one. The check
	// is fatal because element 0 is read next.
	ASSERT_EQ(builder.colorBlendAttachments.size(), 1u);
	EXPECT_EQ(builder.colorBlendAttachments[0].blendEnable, VK_FALSE);
	// 0xF is red 1 + green 2 + blue 4 + alpha 8: with blending off, all four channels are still
	// written.
	EXPECT_EQ(builder.colorBlendAttachments[0].colorWriteMask, 0xFu);
	EXPECT_EQ(builder.colorBlending.attachmentCount, 1u);
	EXPECT_EQ(Names.NameOf(pipeline->pipeline), "ScenePipeline");
	EXPECT_EQ(Names.NameOf(renderPass->renderPass), "ScenePass");
	EXPECT_EQ(Names.NameOf(layout->layout), "SceneLayout");
}

// The driver rejects the broken module itself: the validation layer is off.
class LavapipeUncheckedTest : public LavapipeObjectsTest
{
protected:
	// LavapipeTest::SetUp asks this through the virtual call when it builds the instance. With the
	// layer on, its message about the bad module would fail TearDown.
	bool DebugLayer() const override { return false; }
};

namespace
{
	// Modules created and not yet destroyed. These are globals because a Vulkan entry point is a
	// plain function pointer and carries no object along.
	std::vector<VkShaderModule> liveModules;
	PFN_vkCreateShaderModule forwardCreate = nullptr;
	PFN_vkDestroyShaderModule forwardDestroy = nullptr;
	// Stands in for a driver that checks modules as it creates them.
	bool refuseBadMagic = false;

	VKAPI_ATTR VkResult VKAPI_CALL CountCreate(VkDevice device, const VkShaderModuleCreateInfo* info, const VkAllocationCallbacks* allocator, VkShaderModule* module)
	{
		// The first word of a SPIR-V module is its magic number. The vertex shader begins with
		// 0x07230203 and goes on to the driver; the fragment shader's 0xdeadbeef is turned away
		// and never enters the list.
		if (refuseBadMagic && info->pCode[0] != 0x07230203)
			return VK_ERROR_INVALID_SHADER_NV;
		VkResult result = forwardCreate(device, info, allocator, module);
		// The handle is only meaningful after success, so a failed create adds nothing.
		if (result == VK_SUCCESS)
			liveModules.push_back(*module);
		return result;
	}

	VKAPI_ATTR void VKAPI_CALL CountDestroy(VkDevice device, VkShaderModule module, const VkAllocationCallbacks* allocator)
	{
		// A handle that is not in the list, such as a null one, removes nothing, and the call is
		// forwarded all the same.
		std::erase(liveModules, module);
		forwardDestroy(device, module, allocator);
	}
}

// Swaps the module entry points for the counting ones during each test, so that a module left
// behind stays in liveModules.
class LavapipeModulesTest : public LavapipeUncheckedTest
{
protected:
	void SetUp() override
	{
		LavapipeUncheckedTest::SetUp();
		liveModules.clear();
		// The real entry points must be saved before they are replaced, or the counting functions
		// would forward to themselves without end.
		forwardCreate = vkCreateShaderModule;
		forwardDestroy = vkDestroyShaderModule;
		vkCreateShaderModule = &CountCreate;
		vkDestroyShaderModule = &CountDestroy;
	}
	void TearDown() override
	{
		if (forwardCreate)
		{
			// The pointers are global and outlive the test, so they are put back before the device
			// goes.
			vkCreateShaderModule = forwardCreate;
			vkDestroyShaderModule = forwardDestroy;
		}
		LavapipeUncheckedTest::TearDown();
	}

	// A pipeline whose fragment stage is not SPIR-V at all (a wrong magic
	// number): the error it raises.
	std::string CreateWithBrokenFragment()
	{
		auto renderPass = RenderPassBuilder()
			.AddAttachment(VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.AddSubpass()
			.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.Create(Device.get());
		auto layout = PipelineLayoutBuilder().Create(Device.get());
		GraphicsPipelineBuilder builder;
		// The good vertex shader is added along with the bad fragment one, so a failure at the
		// second has a first module to clean up.
		builder.AddVertexShader(vertexSpirv).AddFragmentShader({ 0xdeadbeef, 0x00010000, 0, 1, 0 }).Layout(layout.get()).RenderPass(renderPass.get());
		return qetest::ErrorText([&] { builder.Create(Device.get()); });
	}
};

TEST_F(LavapipeModulesTest, RejectedShaderLeavesNoModule)
{
	// Makes sure the layer really is off, so the error comes from the create call alone.
	EXPECT_FALSE(Instance->DebugLayerActive);
	// On only around this one creation: SetUp does not reset the flag, and the next test needs it
	// off.
	refuseBadMagic = true;
	std::string error = CreateWithBrokenFragment();
	refuseBadMagic = false;
	EXPECT_EQ(error, "Could not create vulkan shader module");
	// The vertex module made before it is gone too.
	EXPECT_TRUE(liveModules.empty());
}

// This driver takes any module and refuses the pipeline instead. (It keeps
// the pipeline layout it was given when it does: lsan.supp.)
TEST_F(LavapipeModulesTest, DriverRefusedPipelineLeavesNoModule)
{
	std::string error = CreateWithBrokenFragment();
	// Only the start of the text is compared, since the rest depends on the result the driver
	// returns.
	EXPECT_EQ(error.rfind("Could not create graphics pipeline: ", 0), 0u) << error;
	// With the flag off both modules reach the driver and are listed, so an empty list means both
	// were destroyed after the pipeline failed.
	EXPECT_TRUE(liveModules.empty());
}
