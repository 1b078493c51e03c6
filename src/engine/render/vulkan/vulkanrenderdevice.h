#pragma once

#include "core/array.h"
#include "render/renderdevice.h"
#include "render/vulkan/vulkancommands.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkanshaders.h"

#include <cstdint>
#include <memory>
#include <string>

class VulkanDevice;
class VulkanBufferManager;
class VulkanSamplerManager;
class VulkanTextureManager;
class VulkanUploadManager;
class VulkanDescriptorSetManager;
class VulkanRenderPassManager;
class VulkanFramebufferManager;
struct ScenePipelineEntry;
class Widget;

// The render device over Vulkan, the program's default: it owns the logical
// device and the managers of every Vulkan object the renderer needs, and the
// state of the frame being recorded. The managers reach its fields directly.
// Main thread only.
class VulkanRenderDevice : public RenderDevice, public VulkanCommandHost
{
public:
	// Builds the instance, the window's surface, the device and the managers;
	// any failure raises "Could not create vulkan renderer: " + its message.
	explicit VulkanRenderDevice(Widget* window);
	~VulkanRenderDevice() override;

	// The frame (vulkanrenderdevice.cpp).
	void Flush(bool allowPrecache) override;
	void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) override;
	void Unlock(bool blit) override;
	void SetSceneFrame(SceneFrame* frame) override;

	// Draw operations and batching (vulkandraw.cpp).
	void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) override;
	void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) override;
	void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
		float z, vec4* color, vec4* fog, uint32_t polyFlags) override;
	void Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
	void Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
	void Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z) override;
	void ClearZ(const SceneFrame* frame) override;

	// Post-processing, present, screenshots, hit testing and the texture
	// operations (vulkanpresent.cpp).
	void PushHitRecord(const uint8_t* data, int count) override;
	void PopHitRecord(int count, bool force) override;
	void ReadPixels(uint32_t* pixels, int width, int height) override;
	void DrawFlashOverlay() override;
	void CacheTexture(TextureInfo* texture, uint32_t polyFlags) override;
	bool IsTextureFormatSupported(int format) override;
	void UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height) override;

	// The steps of the frame that belong to the draws and to post-processing.
	// Draws the pending batch as one indexed draw.
	void DrawBatch(VulkanCommandBuffer* commands);
	// Room for a polygon's vertices and indices at the write positions (the
	// counters are not advanced): restarts the scene pass when the buffers
	// are full; null pointers when the request can never fit.
	struct VertexReservation
	{
		SceneVertex* Vertices = nullptr;
		uint32_t* Indices = nullptr;
		uint32_t FirstVertex = 0;
	};
	VertexReservation ReserveVertices(size_t vertexCount, size_t indexCount);
	// Submits what was recorded and reopens the scene pass with empty buffers.
	void RestartScenePass();
	// The entries the scene vertex and index buffers hold.
	static constexpr uint64_t MaxSceneEntries = 0x100000;
	// Copies or resolves the scene colour (and the hit ids) into the
	// post-processing images.
	void BlitSceneToPostprocess();
	void DrawBloom();
	// One full-screen bloom pass into the framebuffer.
	void RenderBloomStep(VulkanCommandBuffer* commands, VulkanPipeline* pipeline, VulkanDescriptorSet* set, VulkanFramebuffer* framebuffer, int width, int height,
		const float* sampleWeights);
	// Records the present pass into the acquired swap-chain image; width and
	// height are the size the submission was given.
	void DrawPresentTexture(int width, int height);
	// The present shader variant: HDR output, the gamma mode and the colour
	// correction when the present constants are not neutral.
	static int GetPresentVariant(bool hdrOutput, int gammaMode, int colorCorrectMode, const PresentConstants& constants);
	// Where a picture of the window's size goes in an image of the given size:
	// scaled to fit, centred, the rest black.
	static VkRect2D GetLetterbox(int imageWidth, int imageHeight, int windowWidth, int windowHeight);
	// A new query for the current hit-record stack.
	void UpdateHitQuery();
	// Reads the hit record of the frame into HitData and HitSize.
	void ReadHitResult();

	// Draw helpers (vulkandraw.cpp).
	// The fixed-size draws' space check: restarts the scene pass when the
	// vertices or indices would not fit.
	void ReserveFixed(uint32_t vertexCount, uint32_t indexCount);
	// Draws the pending batch first when the entry is not the batch's.
	void SwitchPipeline(ScenePipelineEntry* entry);
	// A screen point at depth z in view space of the current frame.
	vec3 ScreenToView(const SceneFrame* frame, float x, float y, float z) const;
	void DrawLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2);

	// The managers go in the reverse order of their making, then the device.
	void ReleaseManagers();

	// What submission asks of the device.
	VulkanDevice* GetDevice() override { return Device.get(); }
	VulkanCommandBufferManager* GetCommands() override { return Commands.get(); }
	const RenderDevice& GetSettings() override { return *this; }
	void FlushUploads() override;
	void DestroySwapChainFramebuffers() override;
	void CreateSwapChainFramebuffers() override;
	void RecordPresentPass(int width, int height) override;

	std::shared_ptr<VulkanDevice> Device;
	std::unique_ptr<VulkanCommandBufferManager> Commands;
	std::unique_ptr<VulkanSamplerManager> Samplers;
	std::unique_ptr<VulkanTextureManager> Textures;
	std::unique_ptr<VulkanBufferManager> Buffers;
	std::unique_ptr<VulkanShaderManager> Shaders;
	std::unique_ptr<VulkanUploadManager> Uploads;
	std::unique_ptr<VulkanDescriptorSetManager> DescriptorSets;
	std::unique_ptr<VulkanRenderPassManager> RenderPasses;
	std::unique_ptr<VulkanFramebufferManager> Framebuffers;

	// The index of the physical device to use among the usable ones.
	int32_t VkDeviceIndex = 0;
	// The scene viewport last set on the command buffer.
	VkViewport Viewport = {};
	vec4 FlashScale = vec4(0.0f);
	vec4 FlashFog = vec4(0.0f);
	// The frame of the last SetSceneFrame, not owned; null until the first.
	SceneFrame* CurrentFrame = nullptr;
	// FY / FX, tan of half the field of view, and the screen-to-view factors.
	float Aspect = 1.0f;
	float RProjZ = 1.0f;
	float RFX2 = 0.0f;
	float RFY2 = 0.0f;
	// Between Lock and Unlock: the scene render pass is open.
	bool IsLocked = false;
	// A window without pixels: Lock found nothing to draw into, so the
	// frame's draws, its Unlock and ReadPixels do nothing.
	bool FrameSkipped = false;
	// The pending batch: its first index and its pipeline.
	uint64_t SceneIndexStart = 0;
	ScenePipelineEntry* ScenePipeline = nullptr;
	vec4 BlendConstants = vec4(0.0f);
	ScenePushConstants PushConstants;
	// Vertices and indices written since the scene pass (re)started.
	uint64_t SceneVertexPos = 0;
	uint64_t SceneIndexPos = 0;
	// Hit testing: where Unlock writes the record, and the records of the frame.
	uint8_t* HitData = nullptr;
	int* HitSize = nullptr;
	Array<uint8_t> HitQueryStack;
	struct HitQuery
	{
		int32_t Start = 0;
		int32_t Count = 0;
	};
	Array<HitQuery> HitQueries;
	Array<uint8_t> HitBuffer;
	int32_t ForceHit = -1;

	// Counts for the tests and the statistics: indexed draws recorded and
	// scene buffers made.
	uint64_t IndexedDrawCount = 0;
	uint64_t SceneBufferCreations = 0;
};

// The normalised Gaussian weights of the bloom blur: the centre, then each
// distance twice.
void ComputeBlurSamples(int count, float blurAmount, float* weights);

// The name of a physical-device type in the device report ("cpu"; an
// unknown type as its number).
std::string VulkanDeviceTypeName(VkPhysicalDeviceType type);
// A Vulkan version number as major.minor.patch.
std::string VulkanVersionText(uint32_t version);
// Raises unless the device enabled the three descriptor-indexing features
// that bindless textures need.
void CheckBindlessSupport(const VkPhysicalDeviceDescriptorIndexingFeatures& indexing);
