/*
 * Creates the texture samplers and the framebuffers that tie image views to render passes. The
 * samplers are made once in the constructor, and the scene ones can be rebuilt when the LOD bias
 * changes. Scene framebuffers need the scene buffers and the scene render pass first. Swap-chain
 * framebuffers are built together with the present pass and its pipelines, because all three
 * depend on the swap chain's format, and are then looked up by the acquired image's index.
 */
#include "render/vulkan/vulkansamplers.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/vulkantextures.h"

VulkanSamplerManager::VulkanSamplerManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	CreateSceneSamplers();

	VulkanDevice* device = renderer->Device.get();
	PPNearestRepeat = SamplerBuilder()
		.MinFilter(VK_FILTER_NEAREST)
		.MagFilter(VK_FILTER_NEAREST)
		.MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
		.AddressMode(VK_SAMPLER_ADDRESS_MODE_REPEAT)
		.DebugName("ppNearestRepeat")
		.Create(device);
	PPLinearClamp = SamplerBuilder()
		.MinFilter(VK_FILTER_LINEAR)
		.MagFilter(VK_FILTER_LINEAR)
		.MipmapMode(VK_SAMPLER_MIPMAP_MODE_LINEAR)
		.AddressMode(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE)
		.DebugName("ppLinearClamp")
		.Create(device);
}

VulkanSamplerManager::~VulkanSamplerManager()
{
	PPLinearClamp.reset();
	PPNearestRepeat.reset();
	for (int i = NumSceneSamplers - 1; i >= 0; i--)
		Samplers[i].reset();
}

// The LOD bias is fixed in a sampler at creation, so a new bias needs this call again. Assigning
// destroys the previous samplers, so the GPU must be done with them, and descriptors that refer to
// them must be written anew.
void VulkanSamplerManager::CreateSceneSamplers()
{
	VulkanDevice* device = renderer->Device.get();
	for (int variant = 0; variant < NumSceneSamplers; variant++)
	{
		// Variant 0 is linear and repeating, 1 nearest and repeating, 2 linear and clamping, 3
		// nearest and clamping.
		const bool nearest = (variant & 1) != 0;
		const bool clamp = (variant & 2) != 0;
		const VkFilter filter = nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
		Samplers[variant] = SamplerBuilder()
			.MinFilter(filter)
			.MagFilter(filter)
			.MipmapMode(nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR)
			.AddressMode(clamp ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT)
			.Anisotropy(8.0f)
			.MipLodBias(renderer->LODBias)
			.DebugName("SceneSampler")
			.Create(device);
	}
}

/////////////////////////////////////////////////////////////////////////////

VulkanFramebufferManager::VulkanFramebufferManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
}

VulkanFramebufferManager::~VulkanFramebufferManager()
{
	SwapChainFramebuffers.clear();
	DestroySceneFramebuffer();
}

// Dereferences the scene buffers and uses SceneRenderPass and PPRenderPass, so all of them must
// exist already. Framebuffers refer to the image views without owning them and have to be replaced
// whenever the views are.
void VulkanFramebufferManager::CreateSceneFramebuffer()
{
	VulkanDevice* device = renderer->Device.get();
	VulkanSceneBuffers* buffers = renderer->Textures->SceneBuffers.get();
	VulkanRenderPassManager* passes = renderer->RenderPasses.get();

	// The views follow the attachment numbers of the scene pass: 0 colour, 1 hit, 2 depth.
	SceneFramebuffer = FramebufferBuilder()
		.RenderPass(passes->SceneRenderPass.get())
		.Size(buffers->Width, buffers->Height)
		.AddAttachment(buffers->ColorBufferView.get())
		.AddAttachment(buffers->HitBufferView.get())
		.AddAttachment(buffers->DepthBufferView.get())
		.DebugName("SceneFramebuffer")
		.Create(device);

	for (int level = 0; level < NumBloomLevels; level++)
	{
		// Each level has its own image size, so the framebuffer takes it from the level and not
		// from the scene buffers.
		const VulkanSceneBuffers::BloomLevel& images = buffers->BloomLevels[level];
		BloomLevels[level].VTextureFB = FramebufferBuilder()
			.RenderPass(passes->PPRenderPass.get())
			.Size(images.Width, images.Height)
			.AddAttachment(images.VTextureView.get())
			.DebugName("VTextureFB")
			.Create(device);
		BloomLevels[level].HTextureFB = FramebufferBuilder()
			.RenderPass(passes->PPRenderPass.get())
			.Size(images.Width, images.Height)
			.AddAttachment(images.HTextureView.get())
			.DebugName("HTextureFB")
			.Create(device);
	}

	for (int i = 0; i < VulkanSceneBuffers::NumPPImages; i++)
	{
		PPImageFB[i] = FramebufferBuilder()
			.RenderPass(passes->PPRenderPass.get())
			.Size(buffers->Width, buffers->Height)
			.AddAttachment(buffers->PPImageView[i].get())
			.DebugName("BloomPPImageFB")
			.Create(device);
	}
}

// Works at any time, even if nothing was created, since resetting an empty pointer does nothing.
void VulkanFramebufferManager::DestroySceneFramebuffer()
{
	SceneFramebuffer.reset();
	for (BloomLevelFramebuffers& level : BloomLevels)
	{
		level.VTextureFB.reset();
		level.HTextureFB.reset();
	}
	for (auto& framebuffer : PPImageFB)
		framebuffer.reset();
}

void VulkanFramebufferManager::CreateSwapChainFramebuffers()
{
	// A swap chain that could not be made (a minimised window) has no images
	// and no format to build the present pass for: the next presenting
	// submission tries again.
	VulkanSwapChain* swapChain = renderer->Commands->GetSwapChain();
	if (swapChain->Lost())
		return;

	VulkanRenderPassManager* passes = renderer->RenderPasses.get();
	// The pass comes first because the pipelines are created against it, and the framebuffers
	// below need it too.
	passes->CreatePresentRenderPass();
	passes->CreatePresentPipeline();

	VulkanDevice* device = renderer->Device.get();
	for (int i = 0; i < swapChain->ImageCount(); i++)
	{
		// Appends in image order, so that the position in the vector equals the swap-chain image
		// index. The vector must be empty beforehand, which DestroySwapChainFramebuffers sees to;
		// leftover entries would shift the positions.
		SwapChainFramebuffers.push_back(FramebufferBuilder()
			.RenderPass(passes->PresentRenderPass.get())
			.Size(swapChain->Width(), swapChain->Height())
			.AddAttachment(swapChain->GetImageView(i))
			.DebugName("SwapChainFramebuffer")
			.Create(device));
	}
}

void VulkanFramebufferManager::DestroySwapChainFramebuffers()
{
	SwapChainFramebuffers.clear();
}

VulkanFramebuffer* VulkanFramebufferManager::GetSwapChainFramebuffer()
{
	const int index = renderer->Commands->GetPresentImageIndex();
	// Null is returned for a negative index and for one past the end, which includes every index
	// while the vector is empty after a lost swap chain. Callers have to check for it.
	if (index < 0 || index >= static_cast<int>(SwapChainFramebuffers.size()))
		return nullptr;
	return SwapChainFramebuffers[index].get();
}
