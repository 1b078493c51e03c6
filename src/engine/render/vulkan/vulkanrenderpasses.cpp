/*
 * Builds the Vulkan render passes, pipeline layouts and pipelines for the scene, bloom, presenting
 * and screenshots. The constructor makes what needs neither scene buffers nor a swap chain. The
 * scene part follows with CreateRenderPass and then CreatePipelines, the present part with
 * CreatePresentRenderPass and then CreatePresentPipeline. Scene pipelines sit in an array whose
 * index encodes blending, colour mask, depth write and alpha test, so GetScenePipelineIndex and
 * the loop in CreatePipelines must agree bit for bit. The full-screen pipelines share
 * CreatePostProcessPipeline and do not depend on the image size, whereas the scene pipelines do.
 */
#include "render/vulkan/vulkanrenderpasses.h"

#include "render/renderdevice.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanpipelinebuilders.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkanshaders.h"
#include "render/vulkan/vulkanswapchain.h"
#include "render/vulkan/vulkantextures.h"

#include <cstddef>

namespace
{
	// The scene vertex as the scene vertex shader reads it: binding 0.
	constexpr size_t RenderPassSceneVertexStride = sizeof(SceneVertex);
	struct RenderPassSceneVertexAttribute
	{
		VkFormat Format;
		size_t Offset;
	};
	// The position in this table is the shader location: Flags is 0, Position 1, and so on up to
	// TextureBinds at 7. Reordering or inserting a row therefore renumbers the inputs the vertex
	// shader must declare. Each format has to match the field's type and width; the two integer
	// formats deliver flag bits and texture slots unconverted.
	constexpr RenderPassSceneVertexAttribute RenderPassSceneVertexAttributes[] = {
		{ VK_FORMAT_R32_UINT, offsetof(SceneVertex, Flags) },
		{ VK_FORMAT_R32G32B32_SFLOAT, offsetof(SceneVertex, Position) },
		{ VK_FORMAT_R32G32_SFLOAT, offsetof(SceneVertex, TexCoord) },
		{ VK_FORMAT_R32G32_SFLOAT, offsetof(SceneVertex, TexCoord2) },
		{ VK_FORMAT_R32G32_SFLOAT, offsetof(SceneVertex, TexCoord3) },
		{ VK_FORMAT_R32G32_SFLOAT, offsetof(SceneVertex, TexCoord4) },
		{ VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(SceneVertex, Color) },
		{ VK_FORMAT_R32G32B32A32_SINT, offsetof(SceneVertex, TextureBinds) },
	};

	constexpr size_t RenderPassScenePushConstantSize = sizeof(ScenePushConstants);
	// Size in bytes of the fragment-stage range in both the present and the bloom layout; a push
	// through either layout has to stay inside it.
	constexpr size_t RenderPassPostPushConstantSize = 32;
}

VulkanRenderPassManager::VulkanRenderPassManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	// The layouts and pipelines below are made from the descriptor-set
	// layouts and the shaders of the managers made before this one.
	CreateScenePipelineLayout();
	// Has to precede the screenshot and bloom pipelines, which are created against PPRenderPass.
	// The screenshot pipelines also need the present layout made next.
	CreateBloomRenderPass();
	CreatePresentPipelineLayout();
	CreateScreenshotPipeline();
	CreateBloomPipelineLayout();
	CreateBloomPipeline();
}

VulkanRenderPassManager::~VulkanRenderPassManager()
{
	PPRenderPassCombine.reset();
	PPRenderPass.reset();

	BloomBlurHorizontal.reset();
	BloomBlurVertical.reset();
	BloomCopy.reset();
	BloomCombine.reset();
	BloomExtract.reset();
	BloomPipelineLayout.reset();

	for (int i = NumPresentPipelines - 1; i >= 0; i--)
		ScreenshotPipelines[i].reset();
	for (int i = NumPresentPipelines - 1; i >= 0; i--)
		PresentPipelines[i].reset();
	PresentRenderPass.reset();
	PresentPipelineLayout.reset();

	DestroyScenePipelines();
	SceneRenderPassContinue.reset();
	SceneRenderPass.reset();
	ScenePipelineLayout.reset();
}

// Releases only the pipelines; each entry keeps its depth range. Resetting an empty pointer does
// nothing, so this may run before anything was created, or twice in a row.
void VulkanRenderPassManager::DestroyScenePipelines()
{
	for (int i = static_cast<int>(RectPipelines.size()) - 1; i >= 0; i--)
		RectPipelines[i].Pipeline.reset();
	for (int i = static_cast<int>(LinePipelines.size()) - 1; i >= 0; i--)
		LinePipelines[i].Pipeline.reset();
	for (int i = NumScenePipelines - 1; i >= 0; i--)
		ScenePipelines[i].Pipeline.reset();
}

void VulkanRenderPassManager::CreateScenePipelineLayout()
{
	// One layout serves the scene, line and rectangle pipelines, so the bindless set and the push
	// constants stay valid when a command buffer switches between them.
	ScenePipelineLayout = PipelineLayoutBuilder()
		.AddSetLayout(renderer->DescriptorSets->GetBindlessLayout())
		.AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT, 0, RenderPassScenePushConstantSize)
		.DebugName("SceneBindlessPipelineLayout")
		.Create(renderer->Device.get());
}

void VulkanRenderPassManager::CreatePresentPipelineLayout()
{
	PresentPipelineLayout = PipelineLayoutBuilder()
		.AddSetLayout(renderer->DescriptorSets->GetPresentLayout())
		.AddPushConstantRange(VK_SHADER_STAGE_FRAGMENT_BIT, 0, RenderPassPostPushConstantSize)
		.DebugName("PresentPipelineLayout")
		.Create(renderer->Device.get());
}

void VulkanRenderPassManager::CreateBloomPipelineLayout()
{
	BloomPipelineLayout = PipelineLayoutBuilder()
		.AddSetLayout(renderer->DescriptorSets->GetBloomLayout())
		.AddPushConstantRange(VK_SHADER_STAGE_FRAGMENT_BIT, 0, RenderPassPostPushConstantSize)
		.DebugName("BloomPipelineLayout")
		.Create(renderer->Device.get());
}

VkSampleCountFlagBits VulkanRenderPassManager::GetSceneSamples() const
{
	VulkanSceneBuffers* buffers = renderer->Textures->SceneBuffers.get();
	// Relies on VulkanError not returning, since the pointer is dereferenced right after.
	if (!buffers)
		VulkanError("The scene render passes need the scene buffers");
	return buffers->SceneSamples;
}

void VulkanRenderPassManager::CreateRenderPass()
{
	// Read first, so that missing scene buffers fail before the old passes and pipelines are torn
	// down.
	const VkSampleCountFlagBits samples = GetSceneSamples();
	VulkanDevice* device = renderer->Device.get();

	// Pipelines are made for a render pass and must not outlive it.
	DestroyScenePipelines();
	SceneRenderPassContinue.reset();
	SceneRenderPass.reset();

	// The two passes differ only in load operations and initial layouts, which Vulkan ignores when
	// it compares passes for compatibility. Pipelines and framebuffers made for SceneRenderPass
	// can thus be used with SceneRenderPassContinue too. The attachment order (colour, hit, depth)
	// must match the views in CreateSceneFramebuffer.
	auto build = [&](VkAttachmentLoadOp load, VkImageLayout colorInitial, VkImageLayout depthInitial, const char* name) {
		return RenderPassBuilder()
			.AddAttachment(VK_FORMAT_R16G16B16A16_SFLOAT, samples, load, VK_ATTACHMENT_STORE_OP_STORE, colorInitial, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.AddAttachment(VK_FORMAT_R32_UINT, samples, load, VK_ATTACHMENT_STORE_OP_STORE, colorInitial, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.AddDepthStencilAttachment(VK_FORMAT_D32_SFLOAT, samples, load, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
				depthInitial, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
			.AddSubpass()
			.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.AddSubpassColorAttachmentRef(1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			.AddSubpassDepthStencilAttachmentRef(2, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)
			.DebugName(name)
			.Create(device);
	};

	// Starts afresh: the undefined initial layout lets the driver discard the old contents, which
	// the clear replaces anyway.
	SceneRenderPass = build(VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_UNDEFINED, "SceneRenderPass");
	// Resumes on images that already hold a scene. Loading needs their real layouts, so the
	// initial layouts here equal the final layouts that both passes leave behind.
	SceneRenderPassContinue = build(VK_ATTACHMENT_LOAD_OP_LOAD, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
		"SceneRenderPassContinue");
}

// Needs CreateRenderPass to have run for the same scene buffers, because pass, sample count and
// image size are all built into the pipelines.
void VulkanRenderPassManager::CreatePipelines()
{
	// May still be null here; GetSceneSamples fails in that case before the pointer is used.
	VulkanSceneBuffers* buffers = renderer->Textures->SceneBuffers.get();
	const VkSampleCountFlagBits samples = GetSceneSamples();
	VulkanDevice* device = renderer->Device.get();
	VulkanShaderManager* shaders = renderer->Shaders.get();
	// Vulkan allows depth clamping in a pipeline only when the device was created with the feature
	// enabled.
	const bool depthClamp = device->EnabledFeatures.Features.depthClamp == VK_TRUE;

	DestroyScenePipelines();

	// What every scene, line and rectangle pipeline shares.
	auto setUp = [&](GraphicsPipelineBuilder& builder) {
		builder.AddVertexShader(shaders->VertexShader);
		builder.AddVertexBufferBinding(0, RenderPassSceneVertexStride);
		int location = 0;
		for (const RenderPassSceneVertexAttribute& attribute : RenderPassSceneVertexAttributes)
			builder.AddVertexAttribute(location++, 0, attribute.Format, attribute.Offset);
		// The viewport is dynamic state, so these values are ignored and a draw must set its own,
		// which is how the MinDepth and MaxDepth of an entry can take effect. The scissor is not
		// dynamic and stays fixed to the buffer size.
		builder.Viewport(0.0f, 0.0f, static_cast<float>(buffers->Width), static_cast<float>(buffers->Height), 0.0f, 1.0f);
		builder.Scissor(0, 0, buffers->Width, buffers->Height);
		builder.Cull(VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);
		builder.AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT);
		builder.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
		builder.Layout(ScenePipelineLayout.get());
		builder.RenderPass(SceneRenderPass.get());
		builder.RasterizationSamples(samples);
		builder.DebugName("ScenePipeline");
	};

	// The index is taken apart again here: the low two bits choose the blend, 4 masks colour, 8
	// writes depth, 16 selects the alpha test. For example 27 = 16 + 8 + 3 is an alpha-tested
	// plain write that also writes depth.
	for (int i = 0; i < NumScenePipelines; i++)
	{
		GraphicsPipelineBuilder builder;
		setUp(builder);

		ColorBlendAttachmentBuilder color;
		if (i == 32)
		{
			// The glyph mode: the device gives the colour as the blend constants.
			builder.AddFragmentShader(shaders->FragmentShaderAlphaTest);
			// Result is constant * source + destination * (1 - source) per channel, so the shader
			// output acts as coverage and the text colour comes from the blend constants.
			color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR);
			builder.DepthStencilEnable(false, false, false);
			builder.DepthBias(true, 128.0f, 0.0f, 1.0f);
		}
		else
		{
			builder.AddFragmentShader((i & 16) ? shaders->FragmentShaderAlphaTest : shaders->FragmentShader);
			switch (i & 3)
			{
			case 0: // translucent
				// Source + destination * (1 - source): 0.5 over 0.5 gives 0.75, and black leaves
				// the destination unchanged.
				color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR);
				// Smaller depth is nearer, so the negative bias pulls blended surfaces slightly
				// towards the viewer and helps them win against a coplanar surface drawn before.
				builder.DepthBias(true, -1.0f, 0.0f, -1.0f);
				break;
			case 1: // modulated
				// Both factors multiply source by destination, giving 2 * source * destination: a
				// source of 0.5 changes nothing, less darkens and more brightens.
				color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_SRC_COLOR);
				builder.DepthBias(true, -1.0f, 0.0f, -1.0f);
				break;
			case 2: // alpha blend
				// The source is added unscaled, so its colour must already be multiplied by its
				// alpha.
				color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
				builder.DepthBias(true, -1.0f, 0.0f, -1.0f);
				break;
			default: // plain write
				color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO);
				// The positive bias pushes plain surfaces away from the viewer, the opposite
				// direction to the blended cases.
				builder.DepthBias(true, 128.0f, 0.0f, 1.0f);
				break;
			}
			// Masks only the first attachment. The hit attachment has its own blend state, and
			// depth is still written if bit 8 is set.
			if (i & 4)
				color.colorBlendAttachment.colorWriteMask = 0;
			builder.DepthStencilEnable(true, (i & 8) != 0, false);
		}
		builder.DepthClampEnable(depthClamp);
		builder.AddColorBlendAttachment(color);
		// Attachment 1 is an integer format, which cannot be blended, so it gets a state without a
		// blend mode.
		builder.AddColorBlendAttachment(ColorBlendAttachmentBuilder());

		ScenePipelines[i].Pipeline = builder.Create(device);
	}

	// Both entries get identical pipelines and differ only in depth range. Entry 1 keeps the
	// defaults 0.1 to 1.0, the range of the scene entries.
	auto createLinesOrRects = [&](std::array<ScenePipelineEntry, 2>& entries, VkPrimitiveTopology topology) {
		for (ScenePipelineEntry& entry : entries)
		{
			GraphicsPipelineBuilder builder;
			setUp(builder);
			builder.Topology(topology);
			builder.AddFragmentShader(shaders->FragmentShader);
			builder.AddColorBlendAttachment(ColorBlendAttachmentBuilder().BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA));
			builder.AddColorBlendAttachment(ColorBlendAttachmentBuilder());
			builder.DepthStencilEnable(true, true, false);
			entry.Pipeline = builder.Create(device);
		}
		// Entry 0 (line flags without the scene-depth bit) draws in front of
		// the whole scene.
		entries[0].MinDepth = 0.0f;
		// Scene depths start at 0.1, so whatever entry 0 draws passes in front of them even with
		// the depth test on.
		entries[0].MaxDepth = 0.1f;
	};
	createLinesOrRects(LinePipelines, VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
	createLinesOrRects(RectPipelines, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
}

void VulkanRenderPassManager::CreateBloomRenderPass()
{
	VulkanDevice* device = renderer->Device.get();
	PPRenderPass = RenderPassBuilder()
		.AddAttachment(VK_FORMAT_R16G16B16A16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
			VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.AddSubpass()
		.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.DebugName("PPRenderPass")
		.Create(device);
	// Keeps what the image holds, for drawing on top of it. It is compatible with PPRenderPass, so
	// the pipelines made for that pass also work in this one.
	PPRenderPassCombine = RenderPassBuilder()
		.AddAttachment(VK_FORMAT_R16G16B16A16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
			VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.AddSubpass()
		.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.DebugName("PPRenderPassCombine")
		.Create(device);
}

// Leaves PresentPipelines empty, so CreatePresentPipeline must follow before anything is
// presented. The screenshot pipelines are untouched, as they belong to PPRenderPass.
void VulkanRenderPassManager::CreatePresentRenderPass()
{
	VulkanSwapChain* swapChain = renderer->Commands->GetSwapChain();
	for (int i = NumPresentPipelines - 1; i >= 0; i--)
		PresentPipelines[i].reset();
	PresentRenderPass.reset();
	// The image ends in the colour attachment layout, so it still needs a transition to the
	// present layout before it is handed to the presentation engine.
	PresentRenderPass = RenderPassBuilder()
		.AddAttachment(swapChain->Format().format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
			VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.AddSubpass()
		.AddSubpassColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		.DebugName("PresentRenderPass")
		.Create(renderer->Device.get());
}

std::unique_ptr<VulkanPipeline> VulkanRenderPassManager::CreatePostProcessPipeline(const std::vector<uint32_t>& fragmentShader, VulkanPipelineLayout* layout,
	VulkanRenderPass* renderPass, bool additive, const char* name)
{
	GraphicsPipelineBuilder builder;
	builder.AddVertexShader(renderer->Shaders->PPStep);
	builder.AddFragmentShader(fragmentShader);
	builder.Topology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
	// Viewport and scissor are both set at draw time, so one pipeline serves images of different
	// sizes, such as the bloom levels, and survives a resize.
	builder.AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT);
	builder.AddDynamicState(VK_DYNAMIC_STATE_SCISSOR);
	ColorBlendAttachmentBuilder color;
	if (additive)
		color.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE);
	builder.AddColorBlendAttachment(color);
	builder.DepthStencilEnable(false, false, false);
	builder.Layout(layout);
	builder.RenderPass(renderPass);
	builder.DebugName(name);
	return builder.Create(renderer->Device.get());
}

void VulkanRenderPassManager::CreatePresentPipeline()
{
	for (int i = NumPresentPipelines - 1; i >= 0; i--)
		PresentPipelines[i].reset();
	// Index i is the shader variant whose bits PresentDefineNames decodes, so the pipeline for
	// given settings is found with the same number.
	for (int i = 0; i < NumPresentPipelines; i++)
		PresentPipelines[i] = CreatePostProcessPipeline(renderer->Shaders->Present[i], PresentPipelineLayout.get(), PresentRenderPass.get(), false, "PresentPipeline");
}

void VulkanRenderPassManager::CreateScreenshotPipeline()
{
	for (int i = NumPresentPipelines - 1; i >= 0; i--)
		ScreenshotPipelines[i].reset();
	// Same shaders, layout and variant numbers as presenting; only the target differs, a 16-bit
	// float image instead of the swap chain's format.
	for (int i = 0; i < NumPresentPipelines; i++)
		ScreenshotPipelines[i] = CreatePostProcessPipeline(renderer->Shaders->Present[i], PresentPipelineLayout.get(), PPRenderPass.get(), false, "ScreenshotPipeline");
}

void VulkanRenderPassManager::CreateBloomPipeline()
{
	VulkanShaderManager* shaders = renderer->Shaders.get();
	VulkanPipelineLayout* layout = BloomPipelineLayout.get();
	VulkanRenderPass* pass = PPRenderPass.get();
	BloomExtract = CreatePostProcessPipeline(shaders->BloomExtract, layout, pass, false, "Bloom.Extract");
	BloomCombine = CreatePostProcessPipeline(shaders->BloomCombine, layout, pass, true, "Bloom.Combine");
	// Uses the same shader as BloomCombine but without blending, so it replaces the target instead
	// of adding to it.
	BloomCopy = CreatePostProcessPipeline(shaders->BloomCombine, layout, pass, false, "Bloom.Copy");
	BloomBlurVertical = CreatePostProcessPipeline(shaders->BlurVertical, layout, pass, false, "Bloom.BlurVertical");
	BloomBlurHorizontal = CreatePostProcessPipeline(shaders->BlurHorizontal, layout, pass, false, "Bloom.BlurHorizontal");
}

// Adds a blend number from 0 to 3 to the bits 4, 8 and 16, so ordinary flags give 0 to 31. Masked
// with Occlude, for example, gives 3 + 8 + 16 = 27. The glyph value must be tested first: with all
// its bits set it would otherwise end up as 0 + 4 + 8 + 16 = 28.
int VulkanRenderPassManager::GetScenePipelineIndex(uint32_t polyFlags)
{
	// All bits set is the glyph mode, with a pipeline of its own.
	if (polyFlags == PolyFlags::Glyph)
		return 32;

	int index;
	// The order is a priority: with several blend flags set, Translucent wins over Modulated, and
	// Modulated over AlphaBlend.
	if (polyFlags & PolyFlags::Translucent)
		index = 0;
	else if (polyFlags & PolyFlags::Modulated)
		index = 1;
	else if (polyFlags & PolyFlags::AlphaBlend)
		index = 2;
	else
		index = 3;

	if (polyFlags & PolyFlags::Invisible)
		index += 4;
	if (polyFlags & PolyFlags::Occlude)
		index += 8;
	if (polyFlags & PolyFlags::Masked)
		index += 16;
	return index;
}

ScenePipelineEntry* VulkanRenderPassManager::GetScenePipeline(uint32_t polyFlags)
{
	return &ScenePipelines[GetScenePipelineIndex(polyFlags)];
}

ScenePipelineEntry* VulkanRenderPassManager::GetEndFlashPipeline()
{
	// Index 2 is alpha blending with none of the bits 4, 8 or 16: colour is written, depth is
	// tested but not written, and there is no alpha test.
	return &ScenePipelines[2];
}
