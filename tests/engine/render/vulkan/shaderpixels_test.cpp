// ctest-labels: display
// What the device's shaders compute, drawn on the software driver: small
// offscreen passes with float targets and textures, read back exactly.

#include "lavapipe.h"

#include "render/vulkan/shaderbuilder.h"
#include "render/vulkan/vulkanshaders.h"

#include <array>
#include <cmath>
#include <cstring>

using vulkantest::LavapipeTest;

namespace
{
	using PixelRgba = std::array<float, 4>;

	// A float texture of the test.
	struct PixelTexture
	{
		// The copy region is taken from width and height but the upload's size from rgba, so the
		// three must agree.
		int width = 1;
		int height = 1;
		std::vector<float> rgba; // width x height x 4
	};

	// Repeats the colour once per texel, so an 8 by 8 texture ends with 256 floats.
	PixelTexture PixelSolidTexture(PixelRgba color, int width = 1, int height = 1)
	{
		PixelTexture texture{ width, height, {} };
		for (int i = 0; i < width * height; i++)
			texture.rgba.insert(texture.rgba.end(), color.begin(), color.end());
		return texture;
	}

	// The scene vertex as the scene shaders read it (80 bytes).
	struct PixelSceneVertex
	{
		// Bits as the scene cases use them: 1 light map, 2 macro texture, 4 detail, 8 fog map, 16
		// vertex fog, 32 actor brightening, and 64 to apply the light map once instead of twice.
		uint32_t Flags = 0;
		float Position[3] = {};
		float TexCoord[2] = {};
		// In the vertex fog cases this pair carries the fog's red and green, and TexCoord3 its
		// blue and alpha.
		float TexCoord2[2] = {};
		float TexCoord3[2] = {};
		float TexCoord4[2] = {};
		float Color[4] = { 1, 1, 1, 1 };
		// The defaults follow the order in which the scene cases fill binding 0: base, macro,
		// detail or fog map, light map.
		int32_t TextureBinds[4] = { 0, 1, 2, 3 };
	};
	// 4 + 12 + 4 * 8 + 16 + 16 bytes, with no padding. The size is also the stride of the vertex
	// binding.
	static_assert(sizeof(PixelSceneVertex) == 80);

	// One full-target pass: the shaders, the vertices (none: six by index),
	// the push constants, the textures of each binding (an array each), and
	// whether a second, unsigned-integer target takes the hit id.
	struct PixelPass
	{
		std::vector<uint32_t> vertexShader;
		std::vector<uint32_t> fragmentShader;
		// When empty, no vertex buffer is bound and the vertex shader must make its six vertices
		// from the vertex index.
		std::vector<PixelSceneVertex> vertices;
		std::vector<uint8_t> pushConstants;
		// Used for both the layout's range and the push command, which must name the same stage.
		// The scene passes change it to the vertex stage.
		VkShaderStageFlags pushStage = VK_SHADER_STAGE_FRAGMENT_BIT;
		// The outer index is the binding number and the inner one the array element within that
		// binding.
		std::vector<std::vector<PixelTexture>> bindings;
		bool hitTarget = false;
		int width = 8;
		int height = 8;
		// Four different values that binary floats hold exactly, so an untouched pixel can be
		// recognised with a tolerance of 0.
		PixelRgba clear = { 0.125f, 0.25f, 0.375f, 0.5f };
	};

	// Pixels read back row by row without padding. The hit ids stay empty unless the pass asked
	// for the second target.
	struct PixelResult
	{
		int width = 0;
		std::vector<float> color;
		std::vector<uint32_t> hit;
		PixelRgba At(int x, int y) const
		{
			// In an 8 wide result, pixel (1, 4) starts at float (4 * 8 + 1) * 4 = 132. The
			// position is not checked against the size.
			const float* p = &color[(y * width + x) * 4];
			return { p[0], p[1], p[2], p[3] };
		}
	};

	// Copies the raw bytes, so T must be trivially copyable. An array is taken whole: eight float
	// weights give 32 bytes.
	template<typename T>
	std::vector<uint8_t> PixelBytesOf(const T& value)
	{
		std::vector<uint8_t> bytes(sizeof(T));
		std::memcpy(bytes.data(), &value, sizeof(T));
		return bytes;
	}

	// With null data the buffer is left unfilled, as the readback buffers need: the GPU writes
	// those.
	std::unique_ptr<VulkanBuffer> PixelHostBuffer(VulkanDevice* device, size_t size, VkBufferUsageFlags usage, VulkanMemoryUsage memory, const void* data)
	{
		auto buffer = BufferBuilder().Size(size).Usage(usage, memory).Create(device);
		if (data)
		{
			void* p = buffer->Map(0, size);
			std::memcpy(p, data, size);
			buffer->Unmap();
		}
		return buffer;
	}

	// Records uploads, draw and readback copies into one command buffer, submits it and waits, so
	// every resource can be local to the call. Failures are reported with EXPECT because gtest's
	// ASSERT cannot be used in a function that returns a value.
	PixelResult RunPixelPass(VulkanDevice* device, const PixelPass& pass)
	{
		const VkFormat colorFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
		const int w = pass.width, h = pass.height;

		// These keep each texture, its view and its staging buffer alive past the loop that makes
		// them; the recorded commands use them until the fence is signalled.
		std::vector<std::unique_ptr<VulkanImage>> images;
		std::vector<std::unique_ptr<VulkanImageView>> views;
		std::vector<std::unique_ptr<VulkanBuffer>> staging;

		auto target = ImageBuilder().Format(colorFormat).Size(w, h).Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT).Create(device);
		auto targetView = ImageViewBuilder().Image(target.get(), colorFormat).Create(device);
		std::unique_ptr<VulkanImage> hitImage;
		std::unique_ptr<VulkanImageView> hitView;

		RenderPassBuilder passBuilder;
		// The final layout is already the one the copy to the readback buffer needs, so no
		// separate transition follows the render pass.
		passBuilder.AddAttachment(colorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
		if (pass.hitTarget)
		{
			hitImage = ImageBuilder().Format(VK_FORMAT_R32_UINT).Size(w, h).Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT).Create(device);
			hitView = ImageViewBuilder().Image(hitImage.get(), VK_FORMAT_R32_UINT).Create(device);
			// This is attachment 1. The subpass reference, the framebuffer's second view and the
			// second clear value must keep the same order.
			passBuilder.AddAttachment(VK_FORMAT_R32_UINT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
		}
		passBuilder.AddSubpass().AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		if (pass.hitTarget)
			passBuilder.AddSubpassColorAttachmentRef(1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		auto renderPass = passBuilder.Create(device);

		FramebufferBuilder framebufferBuilder;
		framebufferBuilder.RenderPass(renderPass.get()).AddAttachment(targetView.get()).Size(w, h);
		if (pass.hitTarget)
			framebufferBuilder.AddAttachment(hitView.get());
		auto framebuffer = framebufferBuilder.Create(device);

		// Textures: nearest sampling, repeating.
		auto sampler = SamplerBuilder().MinFilter(VK_FILTER_NEAREST).MagFilter(VK_FILTER_NEAREST).MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST).Create(device);
		DescriptorSetLayoutBuilder layoutBuilder;
		int textureCount = 0;
		for (size_t b = 0; b < pass.bindings.size(); b++)
		{
			// Each binding is an array as long as its texture list, so the layout always fits the
			// pass at hand.
			layoutBuilder.AddBinding(static_cast<int>(b), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, static_cast<int>(pass.bindings[b].size()), VK_SHADER_STAGE_FRAGMENT_BIT);
			textureCount += static_cast<int>(pass.bindings[b].size());
		}
		auto setLayout = layoutBuilder.Create(device);
		// Vulkan does not allow a pool size of zero descriptors, hence at least one even for a
		// pass without textures.
		auto pool = DescriptorPoolBuilder().MaxSets(1).AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, std::max(textureCount, 1)).Create(device);
		VkDescriptorSetAllocateInfo allocInfo = {};
		allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
		allocInfo.descriptorPool = pool->pool;
		allocInfo.descriptorSetCount = 1;
		allocInfo.pSetLayouts = &setLayout->layout;
		VkDescriptorSet rawSet = VK_NULL_HANDLE;
		EXPECT_EQ(vkAllocateDescriptorSets(device->device, &allocInfo, &rawSet), VK_SUCCESS);
		VulkanDescriptorSet set(device, pool.get(), rawSet);

		auto commandPool = CommandPoolBuilder().QueueFamily(device->GraphicsFamily).Create(device);
		auto commands = commandPool->createBuffer();
		commands->Begin();

		// Collected over all textures and written in one go after the loop. The views and the
		// sampler must still exist then.
		WriteDescriptors writes;
		for (size_t b = 0; b < pass.bindings.size(); b++)
		{
			for (size_t i = 0; i < pass.bindings[b].size(); i++)
			{
				const PixelTexture& texture = pass.bindings[b][i];
				auto image = ImageBuilder().Format(colorFormat).Size(texture.width, texture.height).Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT).Create(device);
				auto view = ImageViewBuilder().Image(image.get(), colorFormat).Create(device);
				auto upload = PixelHostBuffer(device, texture.rgba.size() * sizeof(float), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly, texture.rgba.data());
				// The old contents are undefined and may be dropped, since the copy fills the
				// whole image.
				PipelineBarrier()
					.AddImage(image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
					.Execute(commands.get(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
				// The row length and image height stay 0, which tells Vulkan that the texels are
				// tightly packed.
				VkBufferImageCopy region = {};
				region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
				region.imageSubresource.layerCount = 1;
				region.imageExtent = { static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height), 1 };
				vkCmdCopyBufferToImage(commands->buffer, upload->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
				// Makes the copied texels visible to the fragment shader before the draw samples
				// them, and moves the image to the layout named in its descriptor.
				PipelineBarrier()
					.AddImage(image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
					.Execute(commands.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
				writes.AddCombinedImageSampler(&set, static_cast<int>(b), static_cast<int>(i), view.get(), sampler.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
				images.push_back(std::move(image));
				views.push_back(std::move(view));
				staging.push_back(std::move(upload));
			}
		}
		// Has to happen before the set is bound below, because changing an ordinary set after
		// binding it invalidates the command buffer.
		if (textureCount > 0)
			writes.Execute(device);

		PipelineLayoutBuilder pipelineLayoutBuilder;
		pipelineLayoutBuilder.AddSetLayout(setLayout.get());
		// A push constant range may not have size zero, so a pass without constants declares none.
		if (!pass.pushConstants.empty())
			pipelineLayoutBuilder.AddPushConstantRange(pass.pushStage, 0, pass.pushConstants.size());
		auto pipelineLayout = pipelineLayoutBuilder.Create(device);

		GraphicsPipelineBuilder pipelineBuilder;
		pipelineBuilder.AddVertexShader(pass.vertexShader)
			.AddFragmentShader(pass.fragmentShader)
			.Layout(pipelineLayout.get())
			.RenderPass(renderPass.get())
			.Viewport(0, 0, static_cast<float>(w), static_cast<float>(h))
			.Scissor(0, 0, w, h)
			.Cull(VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE)
			.DepthStencilEnable(false, false, false)
			.AddColorBlendAttachment(ColorBlendAttachmentBuilder());
		// The pipeline needs one blend state for each colour attachment of the subpass.
		if (pass.hitTarget)
			pipelineBuilder.AddColorBlendAttachment(ColorBlendAttachmentBuilder());
		std::unique_ptr<VulkanBuffer> vertexBuffer;
		// Locations 0 to 7 follow the order of PixelSceneVertex's fields. Flags and TextureBinds
		// use integer formats, so they reach the shader as integers and are not converted to
		// float.
		if (!pass.vertices.empty())
		{
			pipelineBuilder.AddVertexBufferBinding(0, sizeof(PixelSceneVertex))
				.AddVertexAttribute(0, 0, VK_FORMAT_R32_UINT, offsetof(PixelSceneVertex, Flags))
				.AddVertexAttribute(1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(PixelSceneVertex, Position))
				.AddVertexAttribute(2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(PixelSceneVertex, TexCoord))
				.AddVertexAttribute(3, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(PixelSceneVertex, TexCoord2))
				.AddVertexAttribute(4, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(PixelSceneVertex, TexCoord3))
				.AddVertexAttribute(5, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(PixelSceneVertex, TexCoord4))
				.AddVertexAttribute(6, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(PixelSceneVertex, Color))
				.AddVertexAttribute(7, 0, VK_FORMAT_R32G32B32A32_SINT, offsetof(PixelSceneVertex, TextureBinds));
			vertexBuffer = PixelHostBuffer(device, pass.vertices.size() * sizeof(PixelSceneVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VulkanMemoryUsage::CpuToGpu, pass.vertices.data());
		}
		auto pipeline = pipelineBuilder.Create(device);

		VkClearValue clears[2] = {};
		for (int i = 0; i < 4; i++)
			clears[0].color.float32[i] = pass.clear[i];
		// Marks pixels whose hit id no fragment wrote. The tests look for this value where
		// geometry is discarded or clipped.
		clears[1].color.uint32[0] = 0xdeadbeef;
		VkRenderPassBeginInfo begin = {};
		begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
		begin.renderPass = renderPass->renderPass;
		begin.framebuffer = framebuffer->framebuffer;
		begin.renderArea.extent = { static_cast<uint32_t>(w), static_cast<uint32_t>(h) };
		// Without the hit target there is only attachment 0, and the second clear value is not
		// passed.
		begin.clearValueCount = pass.hitTarget ? 2 : 1;
		begin.pClearValues = clears;
		vkCmdBeginRenderPass(commands->buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
		vkCmdBindPipeline(commands->buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
		vkCmdBindDescriptorSets(commands->buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout->layout, 0, 1, &set.set, 0, nullptr);
		if (!pass.pushConstants.empty())
			vkCmdPushConstants(commands->buffer, pipelineLayout->layout, pass.pushStage, 0, static_cast<uint32_t>(pass.pushConstants.size()), pass.pushConstants.data());
		if (vertexBuffer)
		{
			VkDeviceSize offset = 0;
			vkCmdBindVertexBuffers(commands->buffer, 0, 1, &vertexBuffer->buffer, &offset);
			vkCmdDraw(commands->buffer, static_cast<uint32_t>(pass.vertices.size()), 1, 0, 0);
		}
		else
		{
			// Six vertices make the two triangles of a full-target quad.
			vkCmdDraw(commands->buffer, 6, 1, 0, 0);
		}
		vkCmdEndRenderPass(commands->buffer);

		// A pixel is four floats, so 16 bytes, and a hit id 4 bytes: 1024 and 256 bytes for an 8
		// by 8 target.
		auto readback = PixelHostBuffer(device, static_cast<size_t>(w) * h * 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuToCpu, nullptr);
		// Made even when there is no hit target, so that the barrier below can name both buffers
		// without a condition.
		auto hitReadback = PixelHostBuffer(device, static_cast<size_t>(w) * h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuToCpu, nullptr);
		VkBufferImageCopy region = {};
		region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
		region.imageSubresource.layerCount = 1;
		region.imageExtent = { static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1 };
		vkCmdCopyImageToBuffer(commands->buffer, target->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer, 1, &region);
		if (pass.hitTarget)
			vkCmdCopyImageToBuffer(commands->buffer, hitImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, hitReadback->buffer, 1, &region);
		// Makes the transfer writes visible to the CPU. Waiting for the fence alone does not give
		// the host access to them.
		PipelineBarrier()
			.AddBuffer(readback.get(), VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT)
			.AddBuffer(hitReadback.get(), VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT)
			.Execute(commands.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT);
		commands->End();

		auto fence = FenceBuilder().Create(device);
		QueueSubmit().AddCommandBuffer(commands.get()).Execute(device, fence.get());
		// Nothing may be mapped or destroyed before this returns: the GPU still writes the
		// readback buffers and uses the local objects until then.
		EXPECT_EQ(vkWaitForFences(device->device, 1, &fence->fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);

		PixelResult result;
		result.width = w;
		result.color.resize(static_cast<size_t>(w) * h * 4);
		// color counts floats, so its size times 4 is the number of bytes: w * h * 16, the whole
		// buffer.
		std::memcpy(result.color.data(), readback->Map(0, result.color.size() * 4), result.color.size() * 4);
		readback->Unmap();
		if (pass.hitTarget)
		{
			result.hit.resize(static_cast<size_t>(w) * h);
			std::memcpy(result.hit.data(), hitReadback->Map(0, result.hit.size() * 4), result.hit.size() * 4);
			hitReadback->Unmap();
		}
		return result;
	}

	// Returns the compiled words that PixelPass takes. The defines choose a variant, so one file
	// can be built several times, as Scene.frag is with and without ALPHATEST.
	std::vector<uint32_t> PixelCompileShaderFile(VulkanDevice* device, int type, const std::string& file, const std::string& defines)
	{
		ShaderBuilder builder;
		builder.Type(type);
		builder.AddSource(file, VulkanShaderManager::LoadShaderCode(file, defines));
		return builder.Create(device);
	}

	// A tolerance of 0 demands equal values. The channel number in the message tells which of the
	// four failed.
	void ExpectPixelColor(const PixelRgba& actual, const PixelRgba& expected, float tolerance, const std::string& what)
	{
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
	}

	// Copied byte for byte into the push constants, so the field order and the padding are part of
	// the layout.
	struct PixelScenePush
	{
		float objectToProjection[16];
		float objectToView[16];
		float nearClip[4];
		uint32_t hitIndex;
		uint32_t padding[3];
	};
	// Two matrices of 64 bytes, the plane's 16, the hit index's 4 and 12 of padding.
	static_assert(sizeof(PixelScenePush) == 160);

	// Scales the whole projection by w. With w = 570 the corner (1, -1, 0.5) becomes (570, -570,
	// 285, 570), which divides back to the same point, so the distance changes but the picture
	// does not. The view matrix stays the identity.
	PixelScenePush PixelSceneConstants(float w, PixelRgba nearClip, uint32_t hitIndex)
	{
		PixelScenePush push = {};
		for (int i = 0; i < 4; i++)
		{
			// i * 5 walks the diagonal of a 4 by 4 matrix: elements 0, 5, 10 and 15.
			push.objectToProjection[i * 5] = w; // clip w = w, the same picture
			push.objectToView[i * 5] = 1.0f;
			push.nearClip[i] = nearClip[i];
		}
		push.hitIndex = hitIndex;
		return push;
	}

	// Two triangles over the whole target, every vertex alike but its position.
	std::vector<PixelSceneVertex> PixelFullScreenVertices(const PixelSceneVertex& model)
	{
		std::vector<PixelSceneVertex> vertices;
		const float corners[6][2] = { { -1, -1 }, { 1, -1 }, { -1, 1 }, { -1, 1 }, { 1, -1 }, { 1, 1 } };
		for (const auto& corner : corners)
		{
			PixelSceneVertex v = model;
			v.Position[0] = corner[0];
			v.Position[1] = corner[1];
			// Halfway into Vulkan's depth range of 0 to 1, away from both clip planes.
			v.Position[2] = 0.5f;
			vertices.push_back(v);
		}
		return vertices;
	}

	// About 0.01216. Colours at or below it are expected to come out black.
	const float PixelDarkCut = 3.1f / 255.0f;
	// Stretches the range from the cut to 1 back over 0 to 1: 0.6 becomes about 0.595, and 1 stays
	// 1.
	float PixelDark(float x) { return std::clamp((x - PixelDarkCut) / (1.0f - PixelDarkCut), 0.0f, 1.0f); }
}

class VulkanShaderPixelsTest : public LavapipeTest
{
protected:
	const std::string extension = "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
};

// Each case draws one uniform picture, with the flags in the vertices and the inputs as solid
// textures, then compares one pixel and one hit id with values worked out by hand.
TEST_F(VulkanShaderPixelsTest, SceneShaderCombinesTexturesByVertexFlags)
{
	VulkanDevice* device = Device.get();
	// Compiled once and shared by all cases; only the alpha test needs a second fragment shader.
	const std::vector<uint32_t> vertex = PixelCompileShaderFile(device, ShaderBuilder::Vertex, "shaders/Scene.vert", extension);
	const std::vector<uint32_t> plain = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Scene.frag", extension);
	const std::vector<uint32_t> alphaTest = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Scene.frag", extension + "#define ALPHATEST");

	const float c = PixelDarkCut;
	const PixelRgba clear = { 0.125f, 0.25f, 0.375f, 0.5f };
	// Some expected values, worked out: the light map doubles, 0.25 * 2 = 0.5, unless flag 64 is
	// set; a fog map gives 0.6 * (1 - 0.5) + 0.2 = 0.5; detail adds 0.4 of its distance from 0.5,
	// so 0.75 turns 0.5 into 0.6; brightening multiplies by 1.5.
	const struct
	{
		const char* what;
		uint32_t flags;
		PixelRgba vertexColor;
		// Textures a case leaves out are all zero, including alpha.
		PixelRgba textures[4]; // base, macro, detail or fog map, light map
		// Only matters with flag 16. One case sets it beside the fog map's flag and expects the
		// fog map to win.
		float fogColor[4];
		// Stands for the distance from the eye, which decides how strong the detail texture is.
		float clipW;
		bool alphaTest;
		// For a discarded fragment this is the clear colour, which the hit id check below also
		// relies on.
		PixelRgba expected;
	} cases[] = {
		{ "white stays white", 0, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 } }, {}, 1, false, { 1, 1, 1, 1 } },
		{ "the darkening cut is black", 0, { 1, 1, 1, 1 }, { { c, c, c, 1 } }, {}, 1, false, { 0, 0, 0, 1 } },
		{ "texel times vertex colour", 0, { 0.5f, 1, 0.25f, 0.5f }, { { 0.6f, 0.4f, 0.8f, 1 } }, {}, 1, false, { PixelDark(0.6f) * 0.5f, PixelDark(0.4f), PixelDark(0.8f) * 0.25f, 0.5f } },
		{ "actor brightening", 32, { 0.4f, 0.4f, 0.4f, 1 }, { { 1, 1, 1, 1 } }, {}, 1, false, { 0.6f, 0.6f, 0.6f, 1 } },
		{ "macro texture", 2, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 }, { 0.5f, 0.25f, 1, 0.5f } }, {}, 1, false, { PixelDark(0.5f), PixelDark(0.25f), 1, 0.5f } },
		{ "light map twice", 1, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 }, {}, {}, { 0.25f, 0.125f, 0.375f, 1 } }, {}, 1, false, { 0.5f, 0.25f, 0.75f, 1 } },
		{ "light map once", 1 | 64, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 }, {}, {}, { 0.25f, 0.125f, 0.375f, 1 } }, {}, 1, false, { 0.25f, 0.125f, 0.375f, 1 } },
		{ "light map alone is ignored without its flag", 64, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 }, {}, {}, { 0.25f, 0.125f, 0.375f, 1 } }, {}, 1, false, { 1, 1, 1, 1 } },
		{ "light map clamps the picture", 1, { 1, 1, 1, 1 }, { { 1, 1, 1, 1 }, {}, {}, { 0.75f, 2.0f, 0.5f, 1 } }, {}, 1, false, { 1, 1, 1, 1 } },
		{ "detail near the eye", 4, { 0.5f, 0.5f, 0.5f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.75f, 0.25f, 0.5f, 1 } }, {}, 1, false, { 0.6f, 0.4f, 0.5f, 1 } },
		{ "detail half faded at 570", 4, { 0.5f, 0.5f, 0.5f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.75f, 0.25f, 0.5f, 1 } }, {}, 570, false, { 0.55f, 0.45f, 0.5f, 1 } },
		{ "no detail beyond 760", 4, { 0.5f, 0.5f, 0.5f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.75f, 0.25f, 0.5f, 1 } }, {}, 800, false, { 0.5f, 0.5f, 0.5f, 1 } },
		{ "fog map", 8, { 0.6f, 0.6f, 0.6f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.2f, 0.1f, 0.0f, 0.5f } }, {}, 1, false, { 0.5f, 0.4f, 0.3f, 1 } },
		{ "detail before fog map", 4 | 8, { 0.5f, 0.5f, 0.5f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.75f, 0.25f, 0.5f, 1 } }, {}, 1, false, { 0.6f, 0.4f, 0.5f, 1 } },
		{ "vertex fog", 16, { 0.4f, 0.4f, 0.4f, 1 }, { { 1, 1, 1, 1 } }, { 0.1f, 0.2f, 0.3f, 0.5f }, 1, false, { 0.3f, 0.4f, 0.5f, 1 } },
		{ "fog map before vertex fog", 8 | 16, { 0.6f, 0.6f, 0.6f, 1 }, { { 1, 1, 1, 1 }, {}, { 0.2f, 0.1f, 0.0f, 0.5f } }, { 0.9f, 0.9f, 0.9f, 1 }, 1, false, { 0.5f, 0.4f, 0.3f, 1 } },
		{ "masked texel drawn without the alpha test", 0, { 1, 1, 1, 1 }, { { 1, 1, 1, 0.4f } }, {}, 1, false, { 1, 1, 1, 0.4f } },
		{ "masked texel discarded with the alpha test", 0, { 1, 1, 1, 1 }, { { 1, 1, 1, 0.4f } }, {}, 1, true, clear },
		{ "the alpha test reads the texel before the vertex colour", 0, { 1, 1, 1, 0.1f }, { { 1, 1, 1, 0.6f } }, {}, 1, true, { 1, 1, 1, 0.06f } },
	};
	for (const auto& t : cases)
	{
		SCOPED_TRACE(t.what);
		PixelSceneVertex model;
		model.Flags = t.flags;
		std::copy(t.vertexColor.begin(), t.vertexColor.end(), model.Color);
		// The four fog components travel in two texture coordinate pairs.
		model.TexCoord2[0] = t.fogColor[0];
		model.TexCoord2[1] = t.fogColor[1];
		model.TexCoord3[0] = t.fogColor[2];
		model.TexCoord3[1] = t.fogColor[3];

		PixelPass pass;
		pass.vertexShader = vertex;
		pass.fragmentShader = t.alphaTest ? alphaTest : plain;
		pass.vertices = PixelFullScreenVertices(model);
		// The plane (0, 0, 0, 1) gives 1 at every point, so nothing is clipped. 77 is the hit id
		// that each drawn pixel must carry.
		pass.pushConstants = PixelBytesOf(PixelSceneConstants(t.clipW, { 0, 0, 0, 1 }, 77));
		pass.pushStage = VK_SHADER_STAGE_VERTEX_BIT;
		pass.bindings.resize(1);
		// Always pushes all four, so each default index in TextureBinds has a texture behind it.
		for (const PixelRgba& texture : t.textures)
			pass.bindings[0].push_back(PixelSolidTexture(texture));
		pass.hitTarget = true;
		pass.width = pass.height = 4;
		PixelResult result = RunPixelPass(device, pass);
		ExpectPixelColor(result.At(1, 2), t.expected, 1e-4f, t.what);
		// Index 5 is pixel (1, 1) of the 4 wide target; the picture is uniform, so it need not be
		// the pixel of the colour check. A discarded fragment must leave the hit id's clear value
		// as well as the colour's.
		EXPECT_EQ(result.hit[5], t.alphaTest && t.expected == clear ? 0xdeadbeefu : 77u);
	}
}

// Draws the full-target quad with a plane through its middle and checks one pixel on each side, in
// both targets.
TEST_F(VulkanShaderPixelsTest, SceneNearClipPlaneCutsTheNegativeSide)
{
	VulkanDevice* device = Device.get();
	PixelPass pass;
	pass.vertexShader = PixelCompileShaderFile(device, ShaderBuilder::Vertex, "shaders/Scene.vert", extension);
	pass.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Scene.frag", extension);
	pass.vertices = PixelFullScreenVertices(PixelSceneVertex());
	// The plane x = 0 of view space: what lies left of it is clipped.
	pass.pushConstants = PixelBytesOf(PixelSceneConstants(1, { 1, 0, 0, 0 }, 5));
	pass.pushStage = VK_SHADER_STAGE_VERTEX_BIT;
	pass.bindings = { { PixelSolidTexture({ 1, 1, 1, 1 }) } };
	pass.hitTarget = true;
	PixelResult result = RunPixelPass(device, pass);
	// The centre of pixel 1 lies at 1.5 / 8 * 2 - 1 = -0.625, on the negative side, so both
	// targets keep their clear values there.
	ExpectPixelColor(result.At(1, 4), pass.clear, 0, "left");
	// Pixel 6 is its mirror image, at 0.625. White passes the darkening unchanged, so the
	// comparison can be exact.
	ExpectPixelColor(result.At(6, 4), { 1, 1, 1, 1 }, 0, "right");
	EXPECT_EQ(result.hit[4 * 8 + 1], 0xdeadbeefu);
	EXPECT_EQ(result.hit[4 * 8 + 6], 5u);
}

namespace
{
	// The defaults change nothing, so a case sets only what it tests. In the cases gamma[0] to
	// gamma[2] are the per-channel D3D9 exponents and gamma[3] is the XOpenGL value.
	struct PixelPresentPush
	{
		float contrast = 1;
		float saturation = 1;
		float brightness = 0;
		float hdrScale = 1;
		float gamma[4] = { 1, 1, 1, 0 };
	};
	static_assert(sizeof(PixelPresentPush) == 32);

	// The present pass over an image of one colour, with a dither image whose
	// texels are all the same threshold but (0, 0) and (1, 0).
	PixelResult RunPixelPresent(VulkanDevice* device, int variant, PixelRgba color, const PixelPresentPush& push, float threshold, float threshold00 = -1, float threshold10 = -1)
	{
		PixelPass pass;
		// The pass gets no vertices, so this shader is drawn with six vertices by index.
		pass.vertexShader = PixelCompileShaderFile(device, ShaderBuilder::Vertex, "shaders/PPStep.vert", "");
		pass.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Present.frag", VulkanShaderManager::PresentDefines(variant));
		pass.pushConstants = PixelBytesOf(push);
		// Only red holds the threshold.
		PixelTexture dither = PixelSolidTexture({ threshold, 0, 0, 1 }, 8, 8);
		// A negative value means the texel keeps the common threshold. Floats 0 and 4 are the red
		// of texels (0, 0) and (1, 0).
		if (threshold00 >= 0)
			dither.rgba[0] = threshold00;
		if (threshold10 >= 0)
			dither.rgba[4] = threshold10;
		pass.bindings = { { PixelSolidTexture(color, 8, 8) }, { dither } };
		// Twice the dither's width, so that its repetition can be seen from column 8 on.
		pass.width = 16;
		pass.height = 8;
		return RunPixelPass(device, pass);
	}

	// The expected dither: round down to a step of 1/255 after adding the threshold. For 0.5,
	// which is 127.5 steps, a threshold of 0 gives 127 and one of 0.5 gives 128.
	float PixelQuantised(float x, float threshold) { return std::floor(x * 255.0f + threshold) / 255.0f; }
}

// Runs each variant over a uniform image with a constant dither, then once more with two differing
// thresholds to see which dither texel each pixel uses.
TEST_F(VulkanShaderPixelsTest, PresentCorrectsColourGammaAndDithers)
{
	VulkanDevice* device = Device.get();
	const float t = 0.5f;
	// 0.18 + 0.168 = 0.348. Blue has no term because the cases that use this have no blue.
	const float greyMode1 = 0.6f * 0.3f + 0.3f * 0.56f;
	// The weight of red taken through the 1 / 2.2 curve, about 0.495.
	const float redMode2 = std::pow(0.2126f, 1 / 2.2f);
	// Starts from the neutral defaults and applies one change, which keeps each row of the table
	// down to what it tests.
	auto with = [](auto change) {
		PixelPresentPush push;
		change(push);
		return push;
	};
	// Worked examples: contrast 2 with brightness 0.2 turns 0.6 into (0.6 - 0.5) * 2 + 0.5 + 0.1 =
	// 0.8, and 0 falls below zero and clamps. Grey 0.3 with a D3D9 exponent of 2 gives 0.09, which
	// shows that correction runs before gamma.
	const struct
	{
		const char* what;
		// Bit 0 selects HDR and bit 1 the XOpenGL gamma; 4, 8 and 12 select colour corrections 0,
		// 1 and 2. So 6 is correction 0 with XOpenGL gamma, and 13 is correction 2 with HDR.
		int variant;
		PixelRgba color;
		PixelPresentPush push;
		PixelRgba expected; // before the dither (SDR) or final (HDR)
	} cases[] = {
		{ "neutral", 0, { 0.6f, 0.3f, 0.1f, 1 }, {}, { 0.6f, 0.3f, 0.1f, 1 } },
		{ "D3D9 gamma per channel", 0, { 0.5f, 0.5f, 0.25f, 1 }, with([](PixelPresentPush& p) { p.gamma[0] = 2; p.gamma[2] = 0.5f; }), { 0.25f, 0.5f, 0.5f, 1 } },
		{ "D3D9 gamma leaves values above 1", 0, { 1.5f, 0.5f, 0.5f, 1 }, {}, { 1.5f, 0.5f, 0.5f, 1 } },
		{ "XOpenGL gamma clamps", 2, { 1.5f, 0.5f, 0.5f, 1 }, with([](PixelPresentPush& p) { p.gamma[3] = 1; }), { 1, 0.5f, 0.5f, 1 } },
		{ "XOpenGL darkens below 1", 2, { 0.8f, 0.4f, 0.2f, 1 }, with([](PixelPresentPush& p) { p.gamma[3] = 0.5f; }), { 0.4f, 0.2f, 0.1f, 1 } },
		{ "XOpenGL boosts most at 0.5", 2, { 0.5f, 0.25f, 0, 1 }, with([](PixelPresentPush& p) { p.gamma[3] = 2; }), { 0.75f, 0.375f, 0, 1 } },
		{ "XOpenGL boost is 0 at 1", 2, { 1, 0.5f, 0, 1 }, with([](PixelPresentPush& p) { p.gamma[3] = 2; }), { 1, 0.5f, 0, 1 } },
		{ "colour correction 0, grey", 4, { 0.6f, 0.3f, 0.0f, 1 }, with([](PixelPresentPush& p) { p.saturation = 0; }), { 0.3f, 0.3f, 0.3f, 1 } },
		{ "colour correction 0, contrast and brightness", 4, { 0.6f, 0.3f, 0.0f, 1 }, with([](PixelPresentPush& p) { p.contrast = 2; p.brightness = 0.2f; }), { 0.8f, 0.2f, 0.0f, 1 } },
		{ "colour correction 1, grey", 8, { 0.6f, 0.3f, 0.0f, 1 }, with([](PixelPresentPush& p) { p.saturation = 0; }), { greyMode1, greyMode1, greyMode1, 1 } },
		{ "colour correction 1, half saturation", 8, { 0.6f, 0.3f, 0.0f, 1 }, with([](PixelPresentPush& p) { p.saturation = 0.5f; }), { (greyMode1 + 0.6f) / 2, (greyMode1 + 0.3f) / 2, greyMode1 / 2, 1 } },
		{ "colour correction 2, grey of red", 12, { 1, 0, 0, 1 }, with([](PixelPresentPush& p) { p.saturation = 0; }), { redMode2, redMode2, redMode2, 1 } },
		{ "correction before gamma", 6, { 0.6f, 0.3f, 0.0f, 1 }, with([](PixelPresentPush& p) { p.saturation = 0; p.gamma[0] = p.gamma[1] = p.gamma[2] = 2; p.gamma[3] = 1; }), { 0.09f, 0.09f, 0.09f, 1 } },
		{ "HDR curve", 1, { 0.5f, 0.25f, 1, 1 }, with([](PixelPresentPush& p) { p.hdrScale = 2; }), { 2 * std::pow(0.5f, 2.2f), 2 * std::pow(0.25f, 2.2f), 2, 1 } },
		{ "HDR after correction", 13, { 1, 0, 0, 1 }, with([](PixelPresentPush& p) { p.saturation = 0; }), { std::pow(redMode2, 2.2f), std::pow(redMode2, 2.2f), std::pow(redMode2, 2.2f), 1 } },
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		PixelResult result = RunPixelPresent(device, c.variant, c.color, c.push, t);
		PixelRgba expected = c.expected;
		// HDR output is expected undithered, so only the SDR variants are rounded. Alpha is left
		// as it is in both.
		if (!(c.variant & 1))
			for (int i = 0; i < 3; i++)
				expected[i] = PixelQuantised(expected[i], t);
		// HDR goes through a power function and gets more room. A dither step is about 0.0039, so
		// the SDR tolerance still catches a result that is one step off.
		ExpectPixelColor(result.At(5, 3), expected, (c.variant & 1) ? 1e-4f : 1e-5f, c.what);
	}

	// The threshold is the dither texel under the pixel, repeating every 8.
	PixelResult result = RunPixelPresent(device, 0, { 0.5f, 0.5f, 0.5f, 1 }, PixelPresentPush(), 0.5f, 0.0f, 0.99f);
	// 127.5 + 0 rounds down to 127.
	EXPECT_FLOAT_EQ(result.At(0, 0)[0], 127.0f / 255.0f);
	// 127.5 + 0.99 = 128.49 rounds down to 128.
	EXPECT_FLOAT_EQ(result.At(1, 0)[0], 128.0f / 255.0f);
	// Column 8 falls on dither column 0 again, and column 9 on column 1.
	EXPECT_FLOAT_EQ(result.At(8, 0)[0], 127.0f / 255.0f);
	EXPECT_FLOAT_EQ(result.At(9, 0)[0], 128.0f / 255.0f);
	// The row below has the common threshold: 127.5 + 0.5 = 128.
	EXPECT_FLOAT_EQ(result.At(0, 1)[0], 128.0f / 255.0f);
}

// The three bloom shaders run one at a time on textures made by hand, so no result depends on an
// earlier pass.
TEST_F(VulkanShaderPixelsTest, BloomExtractsCombinesAndBlurs)
{
	VulkanDevice* device = Device.get();
	const std::vector<uint32_t> step = PixelCompileShaderFile(device, ShaderBuilder::Vertex, "shaders/PPStep.vert", "");

	PixelPass extract;
	extract.vertexShader = step;
	extract.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/BloomExtract.frag", "");
	extract.bindings = { { PixelSolidTexture({ 1.5f, 0.5f, 3.0f, 1 }, 8, 8) } };
	// What exceeds 1 is kept: 1.5 gives 0.5, 3 gives 2, while 0.5 gives 0. Alpha comes out as 0,
	// too.
	ExpectPixelColor(RunPixelPass(device, extract).At(3, 3), { 0.5f, 0, 2.0f, 0 }, 0, "extract");

	// Takes over the vertex shader and the input texture; only the fragment shader is replaced.
	// The combine pass must hand its input through unchanged.
	PixelPass combine = extract;
	combine.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/BloomCombine.frag", "");
	ExpectPixelColor(RunPixelPass(device, combine).At(3, 3), { 1.5f, 0.5f, 3.0f, 1 }, 0, "combine");

	// One bright texel spread by seven distinct weights.
	const float weights[8] = { 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.5f };
	// Black all over, so whatever a pixel shows after the blur is the weight with which it fetched
	// the spot.
	PixelTexture spot = PixelSolidTexture({ 0, 0, 0, 0 }, 8, 8);
	// Sets all four channels of texel (4, 4), far enough from the edges that three texels fit on
	// either side.
	for (int i = 0; i < 4; i++)
		spot.rgba[(4 * 8 + 4) * 4 + i] = 1;
	for (const bool horizontal : { true, false })
	{
		SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
		PixelPass blur;
		blur.vertexShader = step;
		blur.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Blur.frag", horizontal ? "#define BLUR_HORIZONTAL" : "#define BLUR_VERTICAL");
		// The whole array goes in, 32 bytes, though only the first seven weights are compared
		// below.
		blur.pushConstants = PixelBytesOf(weights);
		blur.bindings = { { spot } };
		PixelResult result = RunPixelPass(device, blur);
		// The pixel at offset d from the spot fetched it at -d.
		const int offsets[7] = { 0, -1, 1, -2, 2, -3, 3 };
		// With k = 2 the offset is 1, so the horizontal pass must show 0.03 at (5, 4) and the
		// vertical one at (4, 5). Distinct weights make a swapped pair of fetches visible.
		for (int k = 0; k < 7; k++)
		{
			int x = horizontal ? 4 + offsets[k] : 4;
			int y = horizontal ? 4 : 4 + offsets[k];
			EXPECT_FLOAT_EQ(result.At(x, y)[0], weights[k]) << k;
		}
		// The neighbour across the blur's direction must stay black, which proves that the pass
		// spreads along one axis only.
		EXPECT_EQ(result.At(horizontal ? 4 : 5, horizontal ? 5 : 4)[0], 0.0f);
	}

	// Without a direction define the blur is vertical.
	PixelPass plain;
	plain.vertexShader = step;
	plain.fragmentShader = PixelCompileShaderFile(device, ShaderBuilder::Fragment, "shaders/Blur.frag", "");
	plain.pushConstants = PixelBytesOf(weights);
	plain.bindings = { { spot } };
	// The pixel below the spot carries the weight for offset 1. A horizontal blur would leave it
	// at 0.
	EXPECT_FLOAT_EQ(RunPixelPass(device, plain).At(4, 5)[0], weights[2]);
}
