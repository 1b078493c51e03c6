#include "render/vulkan/vulkanrenderdevice.h"

#include "core/errors.h"
#include "core/logger.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkaninstance.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkansurface.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widget.h"

#include <exception>
#include <string>

namespace
{
	std::string VulkanDeviceTypeName(VkPhysicalDeviceType type)
	{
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
		return std::to_string(version >> 22) + "." + std::to_string((version >> 12) & 0x3ff) + "." + std::to_string(version & 0xfff);
	}
}

VulkanRenderDevice::VulkanRenderDevice(Widget* window)
{
	Window = window;
	try
	{
		DisplayWindow* display = window ? window->Window()->GetDisplayWindow() : nullptr;
		if (!display)
			VulkanError("No window to draw into");

		std::shared_ptr<VulkanInstance> instance = VulkanInstanceBuilder()
			.RequireExtensions(display->GetVulkanInstanceExtensions())
			.OptionalSwapchainColorspace()
			.DebugLayer(UseDebugLayer)
			.Create();

		auto surface = std::make_shared<VulkanSurface>(instance, display->CreateVulkanSurface(instance->Instance));

		Device = VulkanDeviceBuilder()
			.OptionalDescriptorIndexing()
			.OptionalRayQuery()
			.Surface(surface)
			.RequireExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME)
			.RequireExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME)
			.SelectDevice(VkDeviceIndex)
			.Create(instance);

		const VkPhysicalDeviceDescriptorIndexingFeatures& indexing = Device->EnabledFeatures.DescriptorIndexing;
		if (!indexing.descriptorBindingPartiallyBound || !indexing.runtimeDescriptorArray || !indexing.shaderSampledImageArrayNonUniformIndexing)
			VulkanError("Pelloran requires a GPU that supports bindless textures!");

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
		ThrowError(std::string("Could not create vulkan renderer: ") + e.what());
	}
}

VulkanRenderDevice::~VulkanRenderDevice()
{
	if (Device)
		vkDeviceWaitIdle(Device->device);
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

// The frame and the draw operations: being built.

void VulkanRenderDevice::Flush(bool allowPrecache)
{
	(void)allowPrecache;
}

void VulkanRenderDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
{
	(void)screenClear;
	FlashScale = flashScale;
	FlashFog = flashFog;
	HitData = hitData;
	HitSize = hitSize;
}

void VulkanRenderDevice::Unlock(bool blit)
{
	(void)blit;
}

void VulkanRenderDevice::SetSceneFrame(SceneFrame* frame)
{
	CurrentFrame = frame;
}

void VulkanRenderDevice::DrawSurface(const SceneFrame*, const SurfaceInfo*, const SurfaceFacet*) {}
void VulkanRenderDevice::DrawShadedPolygon(const SceneFrame*, TextureInfo*, const ShadedVertex*, int, uint32_t) {}
void VulkanRenderDevice::DrawTile(const SceneFrame*, TextureInfo*, float, float, float, float, float, float, float, float, float, vec4*, vec4*, uint32_t) {}
void VulkanRenderDevice::Draw3DLine(const SceneFrame*, const vec4&, uint32_t, const vec3&, const vec3&) {}
void VulkanRenderDevice::Draw2DLine(const SceneFrame*, const vec4&, uint32_t, const vec3&, const vec3&) {}
void VulkanRenderDevice::Draw2DRect(const SceneFrame*, const vec4&, uint32_t, float, float, float, float, float) {}
void VulkanRenderDevice::ClearZ(const SceneFrame*) {}
void VulkanRenderDevice::PushHitRecord(const uint8_t*, int) {}
void VulkanRenderDevice::PopHitRecord(int, bool) {}
void VulkanRenderDevice::ReadPixels(uint32_t*) {}
void VulkanRenderDevice::DrawFlashOverlay() {}
void VulkanRenderDevice::CacheTexture(TextureInfo*, uint32_t) {}

bool VulkanRenderDevice::IsTextureFormatSupported(int format)
{
	return Uploads && Uploads->SupportsTextureFormat(format);
}

void VulkanRenderDevice::UpdateTextureRegion(TextureInfo*, int, int, int, int) {}
void VulkanRenderDevice::FlushUploads()
{
	if (Uploads)
		Uploads->SubmitUploads();
}
void VulkanRenderDevice::DestroySwapChainFramebuffers() {}
void VulkanRenderDevice::CreateSwapChainFramebuffers() {}
void VulkanRenderDevice::RecordPresentPass(int, int) {}
