/*
 * Creates the Vulkan device with its managers, tears them down again, and runs the frame from Lock
 * through SetSceneFrame to Unlock. Lock sizes the scene images to the window, moves them into
 * attachment layouts and opens the scene render pass. SetSceneFrame derives the projection that
 * later draws use, and Unlock closes the pass, runs post-processing and submits. Flush and
 * RestartScenePass split a frame: they submit what is recorded, rewind the vertex and index
 * positions and reopen the pass with the images' contents kept. IsLocked and FrameSkipped tell
 * these methods whether a pass is open.
 */
#include "render/vulkan/vulkanrenderdevice.h"

#include "core/errors.h"
#include "core/logger.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkaninstance.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkansurface.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <cmath>
#include <exception>
#include <string>

std::string VulkanDeviceTypeName(VkPhysicalDeviceType type)
{
	// Switching on the integer lets a value outside the listed types reach the default, so type 7
	// is reported as "7".
	switch (static_cast<int>(type))
	{
	case 0: return "other";
	case 1: return "integrated gpu";
	case 2: return "discrete gpu";
	case 3: return "virtual gpu";
	case 4: return "cpu";
	default: return std::to_string(static_cast<int>(type));
	}
}

std::string VulkanVersionText(uint32_t version)
{
	// The major number starts at bit 22, the minor takes the ten bits from 12, and the patch the
	// low twelve. For example 4206597 gives 1 from the first shift, 1027 & 0x3ff = 3 from the
	// second and 5 from the last mask: "1.3.5".
	return std::to_string(version >> 22) + "." + std::to_string((version >> 12) & 0x3ff) + "." + std::to_string(version & 0xfff);
}

void CheckBindlessSupport(const VkPhysicalDeviceDescriptorIndexingFeatures& indexing)
{
	// The builder is asked for descriptor indexing only as an option, so the features that were
	// really enabled are tested here, once the device exists.
	if (!indexing.descriptorBindingPartiallyBound || !indexing.runtimeDescriptorArray || !indexing.shaderSampledImageArrayNonUniformIndexing)
		VulkanError("Pelloran requires a GPU that supports bindless textures!");
}

VulkanRenderDevice::VulkanRenderDevice(Widget* window)
{
	Window = window;
	try
	{
		// A null window leaves display null, so it ends in the same error as a window without a
		// display.
		DisplayWindow* display = window ? window->Window()->GetDisplayWindow() : nullptr;
		if (!display)
			VulkanError("No window to draw into");

		std::shared_ptr<VulkanInstance> instance = VulkanInstanceBuilder()
			.RequireExtensions(display->GetVulkanInstanceExtensions())
			.OptionalSwapchainColorspace()
			.DebugLayer(UseDebugLayer)
			.Create();

		// The surface is made before the device because the device builder takes it as an input
		// when choosing a GPU.
		auto surface = std::make_shared<VulkanSurface>(instance, display->CreateVulkanSurface(instance->Instance));

		Device = VulkanDeviceBuilder()
			.OptionalDescriptorIndexing()
			.OptionalRayQuery()
			.Surface(surface)
			.RequireExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME)
			.RequireExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME)
			.SelectDevice(VkDeviceIndex)
			.Create(instance);

		CheckBindlessSupport(Device->EnabledFeatures.DescriptorIndexing);

		// Each manager receives this object while it is still being built, so a manager's
		// constructor can rely only on Device and the managers made above it.
		Commands = std::make_unique<VulkanCommandBufferManager>(this);
		Samplers = std::make_unique<VulkanSamplerManager>(this);
		Textures = std::make_unique<VulkanTextureManager>(this);
		Buffers = std::make_unique<VulkanBufferManager>(this);
		Shaders = std::make_unique<VulkanShaderManager>(this);
		Uploads = std::make_unique<VulkanUploadManager>(this);
		DescriptorSets = std::make_unique<VulkanDescriptorSetManager>(this);
		RenderPasses = std::make_unique<VulkanRenderPassManager>(this);
		Framebuffers = std::make_unique<VulkanFramebufferManager>(this);

		const VkPhysicalDeviceProperties& properties = Device->PhysicalDevice.Properties;
		LogMessage(std::string("Vulkan device: ") + properties.deviceName);
		LogMessage("Vulkan device type: " + VulkanDeviceTypeName(properties.deviceType));
		LogMessage("Vulkan version: " + VulkanVersionText(properties.apiVersion) + " (api) " + VulkanVersionText(properties.driverVersion) + " (driver)");
	}
	catch (const std::exception& e)
	{
		// What was built goes in the reverse order of the fields, without the
		// idle wait of the destructor.
		ReleaseManagers();
		ThrowError(std::string("Could not create vulkan renderer: ") + e.what());
	}
}

VulkanRenderDevice::~VulkanRenderDevice()
{
	// The GPU may still be running submitted work that uses the managers' objects, and Vulkan
	// forbids destroying objects in use, so the device must be idle first.
	if (Device)
		vkDeviceWaitIdle(Device->device);
	ReleaseManagers();
}

void VulkanRenderDevice::ReleaseManagers()
{
	// Resetting an empty pointer does nothing, so this also works after a constructor that failed
	// halfway.
	Framebuffers.reset();
	RenderPasses.reset();
	DescriptorSets.reset();
	Uploads.reset();
	Shaders.reset();
	Buffers.reset();
	Textures.reset();
	Samplers.reset();
	Commands.reset();
	Device.reset();
}

namespace
{
	// The stages that touch the attachments: depth in the early and late fragment tests, colour
	// and hit ids in colour output.
	constexpr VkPipelineStageFlags SceneAttachmentStages =
		VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;

	// The scene images become attachments: colour and hit ids in
	// colour-attachment-optimal, depth in the depth-stencil attachment layout
	// that the scene render passes use for it.
	void SceneAttachmentBarrier(VulkanCommandBuffer* commands, VulkanSceneBuffers* buffers, VkImageLayout colorFrom, VkImageLayout depthFrom, VkAccessFlags colorSrcAccess,
		VkPipelineStageFlags srcStages)
	{
		const VkAccessFlags colorDstAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
		const VkAccessFlags depthAccess = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
		// Record this outside a render pass, since a barrier inside one may not change an image's
		// layout. Both callers that continue a frame pass the current layouts as the old ones,
		// which preserves the contents.
		PipelineBarrier()
			.AddImage(buffers->ColorBuffer.get(), colorFrom, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, colorSrcAccess, colorDstAccess, VK_IMAGE_ASPECT_COLOR_BIT)
			.AddImage(buffers->HitBuffer.get(), colorFrom, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, colorSrcAccess, colorDstAccess, VK_IMAGE_ASPECT_COLOR_BIT)
			.AddImage(buffers->DepthBuffer.get(), depthFrom, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAccess, depthAccess, VK_IMAGE_ASPECT_DEPTH_BIT)
			.Execute(commands, srcStages, SceneAttachmentStages);
	}

	void BeginScenePass(VulkanRenderDevice* device, VulkanRenderPass* renderPass, const vec4& clearColor)
	{
		VulkanSceneBuffers* buffers = device->Textures->SceneBuffers.get();
		// The order follows the attachments: colour, hit ids, depth. Vulkan reads a clear value
		// only for an attachment whose load operation is clear.
		VkClearValue clearValues[3] = {};
		clearValues[0].color = { { clearColor.x, clearColor.y, clearColor.z, clearColor.w } };
		clearValues[1].color = { { 0.0f, 0.0f, 0.0f, 0.0f } };
		clearValues[2].depthStencil = { 1.0f, 0 };

		VkRenderPassBeginInfo beginInfo = {};
		beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
		beginInfo.renderPass = renderPass->renderPass;
		beginInfo.framebuffer = device->Framebuffers->SceneFramebuffer->framebuffer;
		beginInfo.renderArea.extent = { static_cast<uint32_t>(buffers->Width), static_cast<uint32_t>(buffers->Height) };
		beginInfo.clearValueCount = 3;
		beginInfo.pClearValues = clearValues;

		VkCommandBuffer commands = device->Commands->GetDrawCommands()->buffer;
		vkCmdBeginRenderPass(commands, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
		// Buffer bindings belong to the command buffer, so they are bound again for each pass
		// opened here. Indices are 32-bit because the buffers hold up to 0x100000 = 1048576
		// entries, beyond the 65535 that a 16-bit index reaches.
		VkBuffer vertexBuffer = device->Buffers->SceneVertexBuffer->buffer;
		VkDeviceSize offset = 0;
		vkCmdBindVertexBuffers(commands, 0, 1, &vertexBuffer, &offset);
		vkCmdBindIndexBuffer(commands, device->Buffers->SceneIndexBuffer->buffer, 0, VK_INDEX_TYPE_UINT32);
	}
}

void VulkanRenderDevice::Flush(bool allowPrecache)
{
	(void)allowPrecache;
	// With a pass open, the recorded draws still refer to the cached textures, so they are
	// submitted before the caches are emptied. Outside a frame the caches are simply emptied.
	if (IsLocked)
	{
		VulkanCommandBuffer* commands = Commands->GetDrawCommands();
		DrawBatch(commands);
		vkCmdEndRenderPass(commands->buffer);
		DescriptorSets->UpdateBindlessSet();
		Commands->SubmitCommands(false, 0, 0);
		SceneIndexStart = 0;
		SceneVertexPos = 0;
		SceneIndexPos = 0;

		DescriptorSets->ResetBindlessSet();
		Textures->ClearTextures();
		Uploads->ClearAll();

		const VkAccessFlags colorAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
		SceneAttachmentBarrier(Commands->GetDrawCommands(), Textures->SceneBuffers.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
			VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, colorAccess, SceneAttachmentStages);
		BeginScenePass(this, RenderPasses->SceneRenderPassContinue.get(), vec4(0.0f));
	}
	else
	{
		DescriptorSets->ResetBindlessSet();
		Textures->ClearTextures();
		Uploads->ClearAll();
	}
}

void VulkanRenderDevice::RestartScenePass()
{
	// The scene pass must be open, because it is ended here without a check. Unlike Flush, this
	// keeps the texture cache and the bindless set.
	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	DrawBatch(commands);
	vkCmdEndRenderPass(commands->buffer);
	DescriptorSets->UpdateBindlessSet();
	Commands->SubmitCommands(false, 0, 0);
	// The next vertices and indices go to the start of the buffers, so a position read before this
	// call is stale afterwards.
	SceneIndexStart = 0;
	SceneVertexPos = 0;
	SceneIndexPos = 0;

	const VkAccessFlags colorAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
	SceneAttachmentBarrier(Commands->GetDrawCommands(), Textures->SceneBuffers.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
		VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, colorAccess, SceneAttachmentStages);
	BeginScenePass(this, RenderPasses->SceneRenderPassContinue.get(), vec4(0.0f));
	// A viewport set with vkCmdSetViewport does not carry over to another command buffer, so the
	// stored one is recorded again.
	vkCmdSetViewport(Commands->GetDrawCommands()->buffer, 0, 1, &Viewport);
}

void VulkanRenderDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
{
	// These are stored even when the frame is then skipped; Unlock clears them on either path.
	HitData = hitData;
	HitSize = hitSize;
	FlashScale = flashScale;
	FlashFog = flashFog;
	PushConstants.HitIndex = 0;
	ForceHit = -1;

	const int width = Window ? Window->GetPixelWidth() : 0;
	const int height = Window ? Window->GetPixelHeight() : 0;
	// A window without pixels (minimised) has nothing to draw into: no
	// zero-sized images are made and the frame does nothing.
	FrameSkipped = width <= 0 || height <= 0;
	if (FrameSkipped)
		return;

	const int requestedSamples = VulkanSceneBuffers::RequestedSamplesForAntialias(Antialias);
	VulkanSceneBuffers* buffers = Textures->SceneBuffers.get();
	// The scene images are rebuilt only when the size or the requested sample count changes. Going
	// from 1280x720 to 1920x1080 rebuilds them once, and later frames at that size reuse them.
	if (!buffers || buffers->Width != width || buffers->Height != height || buffers->RequestedSamples != requestedSamples)
	{
		// The framebuffer refers to the images, so it goes first. The old images are released
		// before the new ones are made, so this object never holds both sets.
		Framebuffers->DestroySceneFramebuffer();
		Textures->SceneBuffers.reset();
		Textures->SceneBuffers = std::make_unique<VulkanSceneBuffers>(this, width, height, requestedSamples);
		SceneBufferCreations++;
		RenderPasses->CreateRenderPass();
		RenderPasses->CreatePipelines();
		Framebuffers->CreateSceneFramebuffer();
		DescriptorSets->UpdateFrameDescriptorSets();
	}

	const VkAccessFlags colorSrcAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
	// An undefined old layout lets Vulkan discard the previous contents. The fragment shader stage
	// is among the sources so that earlier shader reads of these images finish before they are
	// written again.
	SceneAttachmentBarrier(Commands->GetDrawCommands(), Textures->SceneBuffers.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_UNDEFINED, colorSrcAccess,
		VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | SceneAttachmentStages);
	BeginScenePass(this, RenderPasses->SceneRenderPass.get(), screenClear);
	IsLocked = true;
}

void VulkanRenderDevice::SetSceneFrame(SceneFrame* frame)
{
	if (FrameSkipped)
		return;
	// Pending vertices belong to the previous view, so they are drawn before the viewport and the
	// push constants change.
	if (IsLocked)
		DrawBatch(Commands->GetDrawCommands());

	CurrentFrame = frame;
	// With FX 640, FY 480 and a 90 degree field of view, Aspect is 0.75, RProjZ is tan(45 degrees)
	// = 1, and RFX2 and RFY2 both come to 0.003125: the view-space width of one pixel at depth 1.
	Aspect = frame->FY / frame->FX;
	RProjZ = static_cast<float>(std::tan(static_cast<double>(frame->FovAngle * 0.017453292f * 0.5f)));
	RFX2 = 2.0f * RProjZ / frame->FX;
	RFY2 = 2.0f * RProjZ * Aspect / frame->FY;

	Viewport.x = static_cast<float>(frame->X);
	Viewport.y = static_cast<float>(frame->Y);
	Viewport.width = static_cast<float>(frame->Width);
	Viewport.height = static_cast<float>(frame->Height);
	Viewport.minDepth = 0.1f;
	Viewport.maxDepth = 1.0f;
	if (IsLocked)
		vkCmdSetViewport(Commands->GetDrawCommands()->buffer, 0, 1, &Viewport);

	// The near plane lies at depth 1, so its half extents are simply RProjZ and Aspect * RProjZ,
	// or 1 and 0.75 in the example above.
	const mat4 projection = mat4::Frustum(-RProjZ, RProjZ, -Aspect * RProjZ, Aspect * RProjZ, 1.0f, 32768.0f, false, 1);
	const mat4 objectToView = mat4::Multiply(frame->WorldToView, frame->ObjectToView);
	PushConstants.ObjectToProjection = mat4::Multiply(projection, objectToView);
	PushConstants.ObjectToView = objectToView;
	PushConstants.NearClip = frame->NearClip;
}

void VulkanRenderDevice::Unlock(bool blit)
{
	// A skipped Lock returned before setting IsLocked, so this case is tested first; there is no
	// pass to end and nothing to submit.
	if (FrameSkipped)
	{
		FrameSkipped = false;
		HitData = nullptr;
		HitSize = nullptr;
		return;
	}
	if (!IsLocked)
		return;

	VulkanCommandBuffer* commands = Commands->GetDrawCommands();
	DrawBatch(commands);
	vkCmdEndRenderPass(commands->buffer);
	// Copies and resolves are not allowed inside a render pass, so the scene pass has to be ended
	// first.
	BlitSceneToPostprocess();
	if (Bloom)
		DrawBloom();

	const int width = Window ? Window->GetPixelWidth() : 0;
	const int height = Window ? Window->GetPixelHeight() : 0;
	DescriptorSets->UpdateBindlessSet();
	Commands->SubmitCommands(blit, width, height);

	SceneIndexStart = 0;
	SceneVertexPos = 0;
	SceneIndexPos = 0;
	// The next frame starts with no batch pipeline, matching the rewound positions.
	ScenePipeline = nullptr;
	// The hit ids come from the commands just submitted, so they are read after submission and
	// before HitData and the hit records are cleared below.
	if (HitData)
		ReadHitResult();

	HitQueryStack.Clear();
	HitQueries.Clear();
	HitBuffer.Clear();
	HitData = nullptr;
	HitSize = nullptr;
	IsLocked = false;
}

void VulkanRenderDevice::FlushUploads()
{
	// Submission can run while the device is built, before the uploads exist.
	if (Uploads)
		Uploads->SubmitUploads();
}

// Submission reaches these two through the VulkanCommandHost interface. Both need Framebuffers,
// the last manager the constructor makes.
void VulkanRenderDevice::DestroySwapChainFramebuffers() { Framebuffers->DestroySwapChainFramebuffers(); }
void VulkanRenderDevice::CreateSwapChainFramebuffers() { Framebuffers->CreateSwapChainFramebuffers(); }
