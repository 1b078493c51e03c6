/*
 * Carries a finished scene image to the window or to a caller's memory. BlitSceneToPostprocess
 * copies or resolves the scene into PPImage[0] and leaves it readable by shaders, DrawBloom may
 * add a glow to it in place, and DrawPresentTexture and ReadPixels then use it as their source, so
 * that order matters. The steps hand images on through explicit layouts: a barrier's old layout
 * has to be the one the step before left. The hit functions build numbered queries while drawing
 * and look up the winner from the ids read back. The flash overlay is drawn as scene geometry.
 */
#include "render/vulkan/vulkanrenderdevice.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	constexpr VkAccessFlags ColorAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
	// Covers both writing a target and sampling it, so the same mask works on either side of a
	// pass.
	constexpr VkPipelineStageFlags PassStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;

	// An image a pass writes next: its old contents are discarded.
	void BeginPassTarget(VulkanCommandBuffer* commands, VulkanImage* image)
	{
		// The old layout UNDEFINED allows the contents to be dropped, but the barrier still waits
		// for earlier sampling of the image to end.
		PipelineBarrier()
			.AddImage(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, ColorAttachmentAccess, VK_IMAGE_ASPECT_COLOR_BIT)
			.Execute(commands, PassStages, PassStages);
	}

	// An image a pass wrote, made readable by the next one.
	void EndPassTarget(VulkanCommandBuffer* commands, VulkanImage* image)
	{
		// Makes the colour writes visible to sampling; without it the next pass could read old
		// texels.
		PipelineBarrier()
			.AddImage(image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, ColorAttachmentAccess, VK_ACCESS_SHADER_READ_BIT,
				VK_IMAGE_ASPECT_COLOR_BIT)
			.Execute(commands, PassStages, PassStages);
	}

	// Pipelines with dynamic viewport and scissor need both set before a draw. Width and height
	// must not be negative, as the scissor extent is unsigned.
	void SetViewportAndScissor(VkCommandBuffer commands, int x, int y, int width, int height)
	{
		VkViewport viewport = {};
		viewport.x = static_cast<float>(x);
		viewport.y = static_cast<float>(y);
		viewport.width = static_cast<float>(width);
		viewport.height = static_cast<float>(height);
		viewport.minDepth = 0.0f;
		viewport.maxDepth = 1.0f;
		vkCmdSetViewport(commands, 0, 1, &viewport);
		VkRect2D scissor = {};
		scissor.offset = { x, y };
		scissor.extent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height) };
		vkCmdSetScissor(commands, 0, 1, &scissor);
	}

	// The caller has to end the pass. The render area starts at 0, 0 and must fit inside the
	// framebuffer.
	void BeginPass(VkCommandBuffer commands, VulkanRenderPass* renderPass, VulkanFramebuffer* framebuffer, int width, int height)
	{
		// Opaque black, used where the render pass has a load op of CLEAR.
		VkClearValue clear = {};
		clear.color = { { 0.0f, 0.0f, 0.0f, 1.0f } };
		VkRenderPassBeginInfo beginInfo = {};
		beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
		beginInfo.renderPass = renderPass->renderPass;
		beginInfo.framebuffer = framebuffer->framebuffer;
		beginInfo.renderArea.extent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height) };
		beginInfo.clearValueCount = 1;
		beginInfo.pClearValues = &clear;
		vkCmdBeginRenderPass(commands, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
	}

	void DrawPresentQuad(VkCommandBuffer commands, VulkanRenderPassManager* passes, VulkanPipeline* pipeline, VulkanDescriptorSet* set, const PresentConstants& constants)
	{
		vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
		vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, passes->PresentPipelineLayout->layout, 0, 1, &set->set, 0, nullptr);
		// The constants are copied into the command buffer here, so a local variable of the caller
		// is enough.
		vkCmdPushConstants(commands, passes->PresentPipelineLayout->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PresentConstants), &constants);
		// Six vertices make two triangles. No vertex buffer is bound here.
		vkCmdDraw(commands, 6, 1, 0, 0);
	}

	// Exact comparison is intended for settings that sit precisely at these values; a brightness
	// of 0.01 already counts as a correction.
	bool PresentConstantsNeutral(const PresentConstants& constants)
	{
		return constants.Brightness == 0.0f && constants.Contrast == 1.0f && constants.Saturation == 1.0f;
	}
}

// Fills weights with the centre first, then pairs for distances 1, 2, 3 on both sides. The count
// must be odd: 7 writes indexes 0 to 6. blurAmount must be above zero, since it is a divisor. For
// 0.6 and 7 samples the centre comes to about 0.664, its neighbours to 0.166 and the next pair to
// 0.003.
void ComputeBlurSamples(int count, float blurAmount, float* weights)
{
	auto gaussian = [blurAmount](float n) {
		// The factor in front is the same for every sample and cancels out in the division by
		// total.
		return (1.0f / std::sqrt(6.2831855f * blurAmount)) * std::exp(-(n * n) / (2.0f * blurAmount * blurAmount));
	};
	weights[0] = gaussian(0.0f);
	float total = weights[0];
	for (int i = 0; i < count / 2; i++)
	{
		const float g = gaussian(static_cast<float>(i + 1));
		weights[2 * i + 1] = g;
		weights[2 * i + 2] = g;
		total += 2.0f * g;
	}
	// Makes the weights add up to 1, so that blurring keeps the overall brightness.
	for (int i = 0; i < count; i++)
		weights[i] /= total;
}

// Packs the choice into an index for PresentPipelines and ScreenshotPipelines: bit 0 for HDR, bit
// 1 for gamma mode 1, bits 2 and 3 for colour correction. The range is 0 to 15. HDR with gamma
// mode 1 and correction mode 2 gives 1 + 2 + (3 << 2) = 15.
int VulkanRenderDevice::GetPresentVariant(bool hdrOutput, int gammaMode, int colorCorrectMode, const PresentConstants& constants)
{
	int variant = 0;
	if (hdrOutput)
		variant |= 1;
	if (gammaMode == 1)
		variant |= 2;
	// Zero in these bits means no correction, which is why the mode is shifted up by one. Clamping
	// keeps an odd setting from indexing past the pipelines.
	if (!PresentConstantsNeutral(constants))
		variant |= (std::clamp(colorCorrectMode, 0, 2) + 1) << 2;
	return variant;
}

// Finds the largest centred box with the shape of the window that fits in the image. For an image
// of 1920x1080 and a window of 800x600 the scale is min(2.4, 1.8) = 1.8, so the box is 1440x1080
// at offset 240, 0. The window size must not be zero.
VkRect2D VulkanRenderDevice::GetLetterbox(int imageWidth, int imageHeight, int windowWidth, int windowHeight)
{
	const float scale = std::min(static_cast<float>(imageWidth) / windowWidth, static_cast<float>(imageHeight) / windowHeight);
	const int pw = static_cast<int>(std::round(scale * windowWidth));
	const int ph = static_cast<int>(std::round(scale * windowHeight));
	VkRect2D box = {};
	box.offset = { (imageWidth - pw) / 2, (imageHeight - ph) / 2 };
	// The extent is unsigned, so a negative size is held at zero and does not wrap.
	box.extent = { static_cast<uint32_t>(std::max(pw, 0)), static_cast<uint32_t>(std::max(ph, 0)) };
	return box;
}

// Must be recorded outside a render pass, with the colour buffer still in its attachment layout.
// Afterwards PPImage[0] is readable by shaders, while the colour buffer, and the hit buffer if
// used, remain transfer sources.
void VulkanRenderDevice::BlitSceneToPostprocess()
{
	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	VulkanSceneBuffers* buffers = Textures->SceneBuffers.get();
	// Hit testing is on only while a caller has given a place for the result.
	const bool hits = HitData != nullptr;

	PipelineBarrier before;
	before.AddImage(buffers->ColorBuffer.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, ColorAttachmentAccess,
		VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
	if (hits)
	{
		before.AddImage(buffers->HitBuffer.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, ColorAttachmentAccess,
			VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
		// The last access to this image was the copy to the staging buffer below, hence the
		// transfer read as its source.
		before.AddImage(buffers->PPHitBuffer.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
			VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
	}
	before.AddImage(buffers->PPImage[0].get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, ColorAttachmentAccess | VK_ACCESS_SHADER_READ_BIT,
		VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
	// The transfer stage joins the source mask only with hits, to match the transfer read access
	// of PPHitBuffer.
	before.Execute(commands, PassStages | (hits ? VK_PIPELINE_STAGE_TRANSFER_BIT : 0), VK_PIPELINE_STAGE_TRANSFER_BIT);

	VkImageSubresourceLayers layers = {};
	layers.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	layers.layerCount = 1;
	const VkExtent3D extent = { static_cast<uint32_t>(buffers->Width), static_cast<uint32_t>(buffers->Height), 1 };
	// A blit may not read a multisampled image, and a resolve needs one, so the sample count
	// decides between them.
	if (buffers->SceneSamples == VK_SAMPLE_COUNT_1_BIT)
	{
		VkImageBlit blit = {};
		blit.srcSubresource = layers;
		blit.srcOffsets[1] = { buffers->Width, buffers->Height, 1 };
		blit.dstSubresource = layers;
		blit.dstOffsets[1] = { buffers->Width, buffers->Height, 1 };
		vkCmdBlitImage(commands->buffer, buffers->ColorBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers->PPImage[0]->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
			&blit, VK_FILTER_NEAREST);
		if (hits)
		{
			// Copies the texels as they are, without the format conversion a blit can do, so ids
			// arrive unchanged.
			VkImageCopy copy = {};
			copy.srcSubresource = layers;
			copy.dstSubresource = layers;
			copy.extent = extent;
			vkCmdCopyImage(commands->buffer, buffers->HitBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers->PPHitBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
				&copy);
		}
	}
	else
	{
		VkImageResolve resolve = {};
		resolve.srcSubresource = layers;
		resolve.dstSubresource = layers;
		resolve.extent = extent;
		vkCmdResolveImage(commands->buffer, buffers->ColorBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers->PPImage[0]->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
			1, &resolve);
		if (hits)
		{
			vkCmdResolveImage(commands->buffer, buffers->HitBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers->PPHitBuffer->image,
				VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &resolve);
		}
	}

	PipelineBarrier after;
	after.AddImage(buffers->PPImage[0].get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
		VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
	if (hits)
	{
		// Goes to a transfer source and not to a shader layout, since the next use is the copy to
		// the staging buffer.
		after.AddImage(buffers->PPHitBuffer.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
			VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
	}
	after.Execute(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | (hits ? VK_PIPELINE_STAGE_TRANSFER_BIT : 0));

	if (hits && HitWidth > 0 && HitHeight > 0)
	{
		// Row length and image height stay zero, so the rows are packed tightly from the start of
		// the buffer; ReadHitResult counts on that. The hit rectangle has to lie inside the image.
		VkBufferImageCopy region = {};
		region.imageSubresource = layers;
		region.imageOffset = { HitX, HitY, 0 };
		region.imageExtent = { static_cast<uint32_t>(HitWidth), static_cast<uint32_t>(HitHeight), 1 };
		vkCmdCopyImageToBuffer(commands->buffer, buffers->PPHitBuffer->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffers->StagingHitBuffer->buffer, 1, &region);
		// Makes the copy visible to the CPU. The CPU must still wait for the commands to finish
		// before it maps the buffer.
		PipelineBarrier()
			.AddBuffer(buffers->StagingHitBuffer.get(), VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT)
			.Execute(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT);
	}
}

// Draws one full-target quad from set into framebuffer. The caller supplies the barriers around
// it, and sampleWeights must hold 8 floats.
void VulkanRenderDevice::RenderBloomStep(VulkanCommandBuffer* commands, VulkanPipeline* pipeline, VulkanDescriptorSet* set, VulkanFramebuffer* framebuffer, int width,
	int height, const float* sampleWeights)
{
	VkCommandBuffer cmd = commands->buffer;
	// The combine step uses a render pass of its own, as it draws onto an image whose contents
	// must survive.
	VulkanRenderPass* pass = pipeline == RenderPasses->BloomCombine.get() ? RenderPasses->PPRenderPassCombine.get() : RenderPasses->PPRenderPass.get();
	BeginPass(cmd, pass, framebuffer, width, height);
	SetViewportAndScissor(cmd, 0, 0, width, height);
	vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
	vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, RenderPasses->BloomPipelineLayout->layout, 0, 1, &set->set, 0, nullptr);
	// Eight floats are pushed although the blur computes seven; the last one stays zero from the
	// caller's array.
	vkCmdPushConstants(cmd, RenderPasses->BloomPipelineLayout->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8 * sizeof(float), sampleWeights);
	vkCmdDraw(cmd, 6, 1, 0, 0);
	vkCmdEndRenderPass(cmd);
}

// Extracts from PPImage[0] into level 0, blurs and shrinks down the levels, blurs and enlarges
// back up, then draws level 0 onto PPImage[0]. Needs PPImage[0] readable on entry and leaves it
// so.
void VulkanRenderDevice::DrawBloom()
{
	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	VulkanSceneBuffers* buffers = Textures->SceneBuffers.get();
	auto& levels = buffers->BloomLevels;
	auto& framebuffers = Framebuffers->BloomLevels;

	float weights[8] = {};
	// A BloomAmount of 0 gives a blur of 0.6, and 255 gives about 2.5. The same weights serve all
	// levels, so the smaller levels spread the glow wider.
	ComputeBlurSamples(7, 0.6f + BloomAmount * 0.00745098f, weights);

	// Each pass: its target starts empty and ends readable.
	auto pass = [&](VulkanPipeline* pipeline, VulkanDescriptorSet* source, VulkanFramebuffer* framebuffer, VulkanImage* target, int width, int height) {
		BeginPassTarget(commands, target);
		RenderBloomStep(commands, pipeline, source, framebuffer, width, height, weights);
		EndPassTarget(commands, target);
	};
	// Reads V and writes H, then reads H and writes V, because a pass cannot sample its own
	// target. The result ends in V, where copy and the combine step look for it.
	auto blur = [&](int level) {
		pass(RenderPasses->BloomBlurVertical.get(), DescriptorSets->VTextureSets[level].get(), framebuffers[level].HTextureFB.get(), levels[level].HTexture.get(),
			levels[level].Width, levels[level].Height);
		pass(RenderPasses->BloomBlurHorizontal.get(), DescriptorSets->HTextureSets[level].get(), framebuffers[level].VTextureFB.get(), levels[level].VTexture.get(),
			levels[level].Width, levels[level].Height);
	};
	// The viewport has the size of the target level, so the quad stretches or shrinks the source
	// to fit.
	auto copy = [&](int from, int to) {
		pass(RenderPasses->BloomCopy.get(), DescriptorSets->VTextureSets[from].get(), framebuffers[to].VTextureFB.get(), levels[to].VTexture.get(), levels[to].Width,
			levels[to].Height);
	};

	pass(RenderPasses->BloomExtract.get(), DescriptorSets->PPImageSet.get(), framebuffers[0].VTextureFB.get(), levels[0].VTexture.get(), levels[0].Width, levels[0].Height);
	// With three levels this does blur 0, copy 0 to 1, blur 1, copy 1 to 2. The last level is left
	// for the loop below, which blurs it first.
	for (int i = 0; i < VulkanSceneBuffers::NumBloomLevels - 1; i++)
	{
		blur(i);
		copy(i, i + 1);
	}
	// With three levels: blur 2, copy 2 to 1, blur 1, copy 1 to 0, blur 0. A copy upwards replaces
	// what the way down left in that level.
	for (int j = VulkanSceneBuffers::NumBloomLevels - 1; j >= 0; j--)
	{
		blur(j);
		if (j > 0)
			copy(j, j - 1);
	}

	// Names the real old layout and not UNDEFINED, as BeginPassTarget would, because the glow is
	// drawn over the scene and the scene must be kept.
	PipelineBarrier()
		.AddImage(buffers->PPImage[0].get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
			ColorAttachmentAccess, VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(commands, PassStages, PassStages);
	RenderBloomStep(commands, RenderPasses->BloomCombine.get(), DescriptorSets->VTextureSets[0].get(), Framebuffers->PPImageFB[0].get(), buffers->Width, buffers->Height,
		weights);
	EndPassTarget(commands, buffers->PPImage[0].get());
}

// Draws into the swap chain image inside a letterbox. Width and height are the size the box is
// fitted to.
void VulkanRenderDevice::DrawPresentTexture(int width, int height)
{
	VulkanSwapChain* swapChain = Commands->GetSwapChain();
	const int windowWidth = Window ? Window->GetPixelWidth() : 0;
	const int windowHeight = Window ? Window->GetPixelHeight() : 0;
	// Also keeps GetLetterbox from dividing by zero.
	if (!swapChain || windowWidth <= 0 || windowHeight <= 0)
		return;
	PresentConstants constants;
	GetPresentConstants(constants);
	// The variant follows the colour space the swap chain really has.
	const bool hdrOutput = swapChain->Format().colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
	const int variant = GetPresentVariant(hdrOutput, GammaMode, ColorCorrectMode, constants);
	const VkRect2D box = GetLetterbox(width, height, windowWidth, windowHeight);

	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	VulkanImage* image = swapChain->GetImage(Commands->GetPresentImageIndex());
	// The whole image is drawn anew each time, so its old contents and layout do not matter.
	PipelineBarrier()
		.AddImage(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, ColorAttachmentAccess, VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);

	// The render area is the full image while the viewport is just the box, so the bars get no
	// quad.
	BeginPass(commands->buffer, RenderPasses->PresentRenderPass.get(), Framebuffers->GetSwapChainFramebuffer(), swapChain->Width(), swapChain->Height());
	SetViewportAndScissor(commands->buffer, box.offset.x, box.offset.y, static_cast<int>(box.extent.width), static_cast<int>(box.extent.height));
	DrawPresentQuad(commands->buffer, RenderPasses.get(), RenderPasses->PresentPipelines[variant].get(), DescriptorSets->PresentSet.get(), constants);
	vkCmdEndRenderPass(commands->buffer);

	// An image must be in this layout when it is presented.
	PipelineBarrier()
		.AddImage(image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, ColorAttachmentAccess, 0, VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
}

void VulkanRenderDevice::RecordPresentPass(int width, int height)
{
	DrawPresentTexture(width, height);
}

// Copies the picture, scaled to the window's size, into pixels, whose rows are bufferWidth apart.
// It goes through a scaled 8-bit image and a staging buffer, and submits the commands recorded so
// far.
void VulkanRenderDevice::ReadPixels(uint32_t* pixels, int bufferWidth, int bufferHeight)
{
	VulkanSceneBuffers* buffers = Textures->SceneBuffers.get();
	const int width = Window ? Window->GetPixelWidth() : 0;
	const int height = Window ? Window->GetPixelHeight() : 0;
	// Nothing was drawn into a window without pixels, or before the first frame.
	if (!pixels || !buffers || width <= 0 || height <= 0 || bufferWidth <= 0 || bufferHeight <= 0)
		return;

	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	DrawBatch(commands);

	// The plain source; the barriers below expect it in the shader-read layout.
	VulkanImage* source = buffers->PPImage[0].get();
	if (GammaCorrectScreenshots)
	{
		PresentConstants constants;
		GetPresentConstants(constants);
		// HDR is off here whatever the swap chain uses, because the result is stored in 8 bits.
		const int variant = GetPresentVariant(false, GammaMode, ColorCorrectMode, constants);
		source = buffers->PPImage[1].get();
		// The corrected picture goes to PPImage[1], as PPImage[0] cannot be sampled and written at
		// once.
		PipelineBarrier()
			.AddImage(source, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, ColorAttachmentAccess, ColorAttachmentAccess, VK_IMAGE_ASPECT_COLOR_BIT)
			.Execute(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
		BeginPass(commands->buffer, RenderPasses->PPRenderPass.get(), Framebuffers->PPImageFB[1].get(), buffers->Width, buffers->Height);
		SetViewportAndScissor(commands->buffer, 0, 0, buffers->Width, buffers->Height);
		DrawPresentQuad(commands->buffer, RenderPasses.get(), RenderPasses->ScreenshotPipelines[variant].get(), DescriptorSets->PresentSet.get(), constants);
		vkCmdEndRenderPass(commands->buffer);
		// Brings this source to the same layout as PPImage[0], so the code below handles both
		// alike.
		PipelineBarrier()
			.AddImage(source, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, ColorAttachmentAccess, VK_ACCESS_SHADER_READ_BIT,
				VK_IMAGE_ASPECT_COLOR_BIT)
			.Execute(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	}

	std::unique_ptr<VulkanImage> image = ImageBuilder()
		.Format(VK_FORMAT_B8G8R8A8_UNORM)
		.Size(width, height)
		.Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
		.DebugName("ReadPixelsDstImage")
		.Create(Device.get());

	PipelineBarrier()
		.AddImage(source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT)
		.AddImage(image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);

	VkImageSubresourceLayers layers = {};
	layers.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	layers.layerCount = 1;
	VkImageBlit blit = {};
	// Source and target sizes may differ: a blit scales and converts the format, which a plain
	// copy would not do.
	blit.srcSubresource = layers;
	blit.srcOffsets[1] = { buffers->Width, buffers->Height, 1 };
	blit.dstSubresource = layers;
	blit.dstOffsets[1] = { width, height, 1 };
	vkCmdBlitImage(commands->buffer, source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);

	// The source returns to the layout it was found in, so that later passes can sample it.
	PipelineBarrier()
		.AddImage(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT)
		.AddImage(image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
			VK_IMAGE_ASPECT_COLOR_BIT)
		.Execute(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

	// Four bytes per pixel. The cast comes first so that the product is computed in size_t and
	// does not overflow int.
	const size_t size = static_cast<size_t>(width) * height * 4;
	std::unique_ptr<VulkanBuffer> staging = BufferBuilder()
		.Size(size)
		.Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuToCpu)
		.DebugName("ReadPixelsStaging")
		.Create(Device.get());
	VkBufferImageCopy region = {};
	region.imageSubresource = layers;
	region.imageExtent = { static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1 };
	vkCmdCopyImageToBuffer(commands->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1, &region);

	DescriptorSets->UpdateBindlessSet();
	// The copy happens only once the commands run, so this has to come before Map, and before the
	// local image and buffer are freed on return.
	Commands->SubmitCommands(false, 0, 0);
	// Later geometry is written from the front of the scene buffers again.
	SceneIndexStart = 0;
	SceneVertexPos = 0;
	SceneIndexPos = 0;

	// The window may have changed its size since the caller sized its buffer.
	if (void* mapped = staging->Map(0, size))
	{
		// Takes the part both sizes share. With a window 800 wide and a buffer 640 wide, 640
		// pixels are copied per row, while the source moves on by 800 and the target by 640.
		// Pixels beyond the shared part are left as they were.
		const int copyWidth = std::min(width, bufferWidth);
		const int copyHeight = std::min(height, bufferHeight);
		const uint32_t* rows = static_cast<const uint32_t*>(mapped);
		for (int y = 0; y < copyHeight; y++)
			std::memcpy(pixels + static_cast<size_t>(y) * bufferWidth, rows + static_cast<size_t>(y) * width, sizeof(uint32_t) * copyWidth);
		staging->Unmap();
	}
}

// Appends the bytes to the current record and starts a query for what is drawn next. Null data or
// a count of zero or less changes nothing.
void VulkanRenderDevice::PushHitRecord(const uint8_t* data, int count)
{
	if (count <= 0 || !data)
		return;
	for (int i = 0; i < count; i++)
		HitQueryStack.Add(data[i]);
	UpdateHitQuery();
}

void VulkanRenderDevice::PopHitRecord(int count, bool force)
{
	// Remembers the newest query before UpdateHitQuery can add another. With no queries this is
	// -1, which stands for none.
	if (force)
		ForceHit = static_cast<int32_t>(HitQueries.Size()) - 1;
	// A count beyond the stack empties it.
	const uint64_t remove = std::min<uint64_t>(count > 0 ? static_cast<uint64_t>(count) : 0, HitQueryStack.Size());
	HitQueryStack.Resize(HitQueryStack.Size() - remove);
	UpdateHitQuery();
}

// Gives what is drawn next an id for the present stack. A first push of 8 bytes makes query 0 with
// start 0 and count 8, and HitIndex 1. A push of 12 more makes query 1 with start 8 and count 20,
// and HitIndex 2.
void VulkanRenderDevice::UpdateHitQuery()
{
	// Geometry batched so far belongs to the old HitIndex, so it is drawn before that changes.
	if (IsLocked)
		DrawBatch(Commands->GetDrawCommands());
	if (HitQueryStack.Size() == 0)
	{
		// Zero means that nothing is hit, which is why ids are query numbers plus one.
		PushConstants.HitIndex = 0;
		return;
	}
	HitQuery query;
	query.Start = static_cast<int32_t>(HitBuffer.Size());
	query.Count = static_cast<int32_t>(HitQueryStack.Size());
	HitQueries.Add(query);
	// The full stack is copied for each query, so later pushes and pops cannot change an earlier
	// record.
	for (uint64_t i = 0; i < HitQueryStack.Size(); i++)
		HitBuffer.Add(HitQueryStack[i]);
	PushConstants.HitIndex = static_cast<uint32_t>(HitQueries.Size());
}

// Picks the winning query and copies its record to the caller. Relies on the ids
// BlitSceneToPostprocess copied to the staging buffer, and on that copy having finished.
void VulkanRenderDevice::ReadHitResult()
{
	int32_t best = 0;
	VulkanSceneBuffers* buffers = Textures->SceneBuffers.get();
	const size_t count = HitWidth > 0 && HitHeight > 0 ? static_cast<size_t>(HitWidth) * HitHeight : 0;
	if (count > 0 && buffers && buffers->StagingHitBuffer)
	{
		if (const auto* ids = static_cast<const int32_t*>(buffers->StagingHitBuffer->Map(0, count * sizeof(int32_t))))
		{
			for (size_t i = 0; i < count; i++)
				best = std::max(best, ids[i]);
			buffers->StagingHitBuffer->Unmap();
		}
	}
	// Turns the id back into a query number; an id of 0 becomes -1, no hit. A forced query wins if
	// it is later than the one found.
	const int32_t n = std::max(ForceHit, best - 1);
	if (n >= 0 && static_cast<uint64_t>(n) < HitQueries.Size())
	{
		const HitQuery& query = HitQueries[n];
		std::memcpy(HitData, HitBuffer.Data + query.Start, query.Count);
		if (HitSize)
			*HitSize = query.Count;
	}
	else if (HitSize)
	{
		*HitSize = 0;
	}
}

// Lays a coloured quad over the view. It works only between lock and unlock, as it adds to the
// batched scene geometry.
void VulkanRenderDevice::DrawFlashOverlay()
{
	if (FrameSkipped || !IsLocked)
		return;
	// A scale of 0.5 and no fog would give a black quad with an alpha of 0, so there is nothing to
	// draw.
	if (FlashScale.x == 0.5f && FlashScale.y == 0.5f && FlashScale.z == 0.5f && FlashScale.w != 0.0f && FlashFog.x == 0.0f && FlashFog.y == 0.0f && FlashFog.z == 0.0f
		&& FlashFog.w != 0.0f)
		return;

	// What is already batched needs the old matrices and must go out before they are replaced.
	DrawBatch(Commands->GetDrawCommands());
	// Identity matrices let the corners below be given directly in clip space, from -1 to 1.
	PushConstants.ObjectToProjection = mat4::Identity();
	PushConstants.ObjectToView = mat4::Identity();
	PushConstants.NearClip = vec4(0.0f);
	SwitchPipeline(RenderPasses->GetEndFlashPipeline());
	// The overlay samples slot 0: a frame that drew nothing else has not
	// written it yet.
	DescriptorSets->GetTextureArrayIndex(PolyFlags::AlphaBlend, nullptr, false);
	// Space is reserved before the write positions are read below.
	ReserveFixed(4, 6);
	if (Buffers->SceneVertices && Buffers->SceneIndexes)
	{
		SceneVertex* vertices = static_cast<SceneVertex*>(Buffers->SceneVertices) + SceneVertexPos;
		const vec3 corners[4] = { vec3(-1.0f, -1.0f, 0.0f), vec3(1.0f, -1.0f, 0.0f), vec3(1.0f, 1.0f, 0.0f), vec3(-1.0f, 1.0f, 0.0f) };
		// The alpha comes from the x scale alone: 0.5 gives 0, 0.25 gives 0.5, and 0 gives 1.
		// Scales above 0.5 are held at 0.
		const vec4 color(FlashFog.x, FlashFog.y, FlashFog.z, 1.0f - std::min(1.0f, 2.0f * FlashScale.x));
		for (int i = 0; i < 4; i++)
		{
			SceneVertex& vertex = vertices[i];
			vertex = SceneVertex();
			vertex.Position = corners[i];
			vertex.Color = color;
			vertex.TextureBinds = ivec4(0, 0, 0, 0);
		}
		uint32_t* indices = Buffers->SceneIndexes + SceneIndexPos;
		// Indexes count from the start of the vertex buffer: at position 100 they are 100, 101,
		// 102 and 100, 102, 103.
		const uint32_t first = static_cast<uint32_t>(SceneVertexPos);
		const uint32_t quad[6] = { first, first + 1, first + 2, first, first + 2, first + 3 };
		std::memcpy(indices, quad, sizeof(quad));
		SceneVertexPos += 4;
		SceneIndexPos += 6;
	}
	// Draws the quad while the identity matrices are still set; after SetSceneFrame it would be
	// placed as scene geometry.
	DrawBatch(Commands->GetDrawCommands());
	if (CurrentFrame)
		SetSceneFrame(CurrentFrame);
}

// Called for its side effect: the texture returned by GetTexture is not used.
void VulkanRenderDevice::CacheTexture(TextureInfo* texture, uint32_t polyFlags)
{
	// Translucent normally cancels masking. The exact comparison makes an exception for Glyph by
	// itself; with further flags added, the usual rule applies.
	const bool masked = (polyFlags & PolyFlags::Masked) && (!(polyFlags & PolyFlags::Translucent) || polyFlags == PolyFlags::Glyph);
	Textures->GetTexture(texture, masked);
}

// Answers false as long as Uploads does not exist.
bool VulkanRenderDevice::IsTextureFormatSupported(int format)
{
	return Uploads && Uploads->SupportsTextureFormat(format);
}

void VulkanRenderDevice::UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height)
{
	Textures->UpdateTextureRect(texture, x, y, width, height);
}
