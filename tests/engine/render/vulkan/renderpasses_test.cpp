// ctest-labels: display
// The render passes, pipeline layouts and pipelines of the Vulkan render
// device: which scene pipeline a draw's poly flags choose, and the state each
// pipeline is made with, on the software driver with the validation layer on.

#include "lavapipe.h"

#include "launcher/launchersettings.h"
#include "render/renderdevice.h"
#include "render/vulkan/shaderbuilder.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkanrenderpasses.h"
#include "render/vulkan/vulkanshaders.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/widget.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <map>

// Checks the choice of a scene pipeline from poly flags as plain arithmetic, then the objects that
// the render pass manager really creates. For the second part a recorder replaces two global
// Vulkan entry points, forwards the calls to the driver and keeps a copy of each successful create
// info by handle. The fixture builds a device, fills in missing layouts and shaders, installs the
// recorder and makes the manager again so that its calls are seen. Tests then look up a manager's
// object by handle and compare the recorded state with the state expected for its index.
TEST(VulkanRenderPassSelection, PolyFlagsChooseTheScenePipeline)
{
	struct Case
	{
		uint32_t Flags;
		int Index;
	};
	// The index is a sum: the blend mode as 0 to 3 (translucent, modulated, alpha blend, plain), 4
	// for no colour, 8 for depth writes and 16 for masked. So 0x80000001 gives 3 + 4 + 8 = 15 and
	// 0x80000002 gives 3 + 8 + 16 = 27. The glyph mode stands apart as 32.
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
			// The glyph mode is one whole value and not a set of bits, so it takes no part in the
			// check that further bits are ignored. The last of the extra values, 0x6FFFFFB8, has
			// every bit set except the six that count.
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

namespace
{
	// What the driver was asked to make, by handle.
	struct RecordedPipeline
	{
		// These defaults are also what PipelineOf returns for an unknown handle. The null handles
		// here make the render pass and layout comparisons fail for such a record.
		VkRenderPass RenderPass = VK_NULL_HANDLE;
		VkPipelineLayout Layout = VK_NULL_HANDLE;
		VkSampleCountFlagBits Samples = VK_SAMPLE_COUNT_1_BIT;
		VkPrimitiveTopology Topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
		std::vector<VkPipelineColorBlendAttachmentState> Blend;
		bool DepthTest = false;
		bool DepthWrite = false;
		bool DepthBias = false;
		float BiasConstant = 0.0f;
		float BiasClamp = 0.0f;
		float BiasSlope = 0.0f;
		bool DepthClamp = false;
		VkCompareOp DepthCompare = VK_COMPARE_OP_NEVER;
		VkCullModeFlags Cull = 0;
		VkFrontFace FrontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
		std::vector<VkVertexInputBindingDescription> Bindings;
		std::vector<VkVertexInputAttributeDescription> Attributes;
		std::vector<VkDynamicState> Dynamic;
		// This and the scissor hold the first entry of the create info, and stay zero where it
		// gives none.
		VkViewport Viewport = {};
		VkRect2D Scissor = {};
	};

	// The arrays are copied because a create info and what it points to need to live no longer
	// than the create call.
	struct RecordedRenderPass
	{
		std::vector<VkAttachmentDescription> Attachments;
		std::vector<VkAttachmentReference> ColorRefs;
		bool HasDepthRef = false;
		VkAttachmentReference DepthRef = {};
		uint32_t SubpassCount = 0;
		uint32_t DependencyCount = 0;
	};

	// The hooks are plain C function pointers without a user argument, so the records and the
	// saved driver functions are static and shared by all recorders. Install and Remove must
	// alternate: a second Install in a row would save the recorder's own functions as the ones to
	// forward to, and the next create call would recurse without end.
	class RenderPassRecorder
	{
	public:
		void Install()
		{
			// The maps are static and outlive a test. Handles of a destroyed device can come up
			// again, so old records must not remain.
			Pipelines().clear();
			RenderPasses().clear();
			// The driver's functions are saved before the pointers are replaced, which means they
			// must already be loaded when Install runs.
			ForwardPipelines() = vkCreateGraphicsPipelines;
			ForwardRenderPass() = vkCreateRenderPass;
			vkCreateGraphicsPipelines = &RecordPipelines;
			vkCreateRenderPass = &RecordRenderPass;
			installed = true;
		}
		void Remove()
		{
			// TearDown also runs after a SetUp that stopped early. Without this check it would
			// then write saved pointers that were not taken in this test.
			if (installed)
			{
				vkCreateGraphicsPipelines = ForwardPipelines();
				vkCreateRenderPass = ForwardRenderPass();
			}
			installed = false;
		}

		static std::map<VkPipeline, RecordedPipeline>& Pipelines()
		{
			static std::map<VkPipeline, RecordedPipeline> pipelines;
			return pipelines;
		}
		static std::map<VkRenderPass, RecordedRenderPass>& RenderPasses()
		{
			static std::map<VkRenderPass, RecordedRenderPass> passes;
			return passes;
		}

	private:
		static PFN_vkCreateGraphicsPipelines& ForwardPipelines()
		{
			static PFN_vkCreateGraphicsPipelines forward = nullptr;
			return forward;
		}
		static PFN_vkCreateRenderPass& ForwardRenderPass()
		{
			static PFN_vkCreateRenderPass forward = nullptr;
			return forward;
		}

		static VKAPI_ATTR VkResult VKAPI_CALL RecordPipelines(VkDevice device, VkPipelineCache cache, uint32_t count, const VkGraphicsPipelineCreateInfo* infos,
			const VkAllocationCallbacks* allocator, VkPipeline* pipelines)
		{
			// The driver goes first, because the handles that serve as keys exist only after the
			// call. The caller gets the driver's result unchanged, and a failed call records
			// nothing.
			VkResult result = ForwardPipelines()(device, cache, count, infos, allocator, pipelines);
			if (result != VK_SUCCESS)
				return result;
			for (uint32_t i = 0; i < count; i++)
			{
				const VkGraphicsPipelineCreateInfo& info = infos[i];
				RecordedPipeline r;
				r.RenderPass = info.renderPass;
				r.Layout = info.layout;
				// The multisample, input assembly, blend, depth, rasterization, vertex input and
				// viewport states are read without a null check, so a pipeline made while the
				// recorder is installed must supply them. Dynamic state and the viewport and
				// scissor arrays may be absent.
				r.Samples = info.pMultisampleState->rasterizationSamples;
				r.Topology = info.pInputAssemblyState->topology;
				r.Blend.assign(info.pColorBlendState->pAttachments, info.pColorBlendState->pAttachments + info.pColorBlendState->attachmentCount);
				r.DepthTest = info.pDepthStencilState->depthTestEnable == VK_TRUE;
				r.DepthWrite = info.pDepthStencilState->depthWriteEnable == VK_TRUE;
				r.DepthCompare = info.pDepthStencilState->depthCompareOp;
				r.DepthBias = info.pRasterizationState->depthBiasEnable == VK_TRUE;
				r.BiasConstant = info.pRasterizationState->depthBiasConstantFactor;
				r.BiasClamp = info.pRasterizationState->depthBiasClamp;
				r.BiasSlope = info.pRasterizationState->depthBiasSlopeFactor;
				r.DepthClamp = info.pRasterizationState->depthClampEnable == VK_TRUE;
				r.Cull = info.pRasterizationState->cullMode;
				r.FrontFace = info.pRasterizationState->frontFace;
				const VkPipelineVertexInputStateCreateInfo* input = info.pVertexInputState;
				r.Bindings.assign(input->pVertexBindingDescriptions, input->pVertexBindingDescriptions + input->vertexBindingDescriptionCount);
				r.Attributes.assign(input->pVertexAttributeDescriptions, input->pVertexAttributeDescriptions + input->vertexAttributeDescriptionCount);
				if (info.pDynamicState)
					r.Dynamic.assign(info.pDynamicState->pDynamicStates, info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
				if (info.pViewportState->pViewports)
					r.Viewport = info.pViewportState->pViewports[0];
				if (info.pViewportState->pScissors)
					r.Scissor = info.pViewportState->pScissors[0];
				// Assignment replaces an older record, so a handle the driver gives out again
				// describes its newest pipeline.
				Pipelines()[pipelines[i]] = r;
			}
			return result;
		}

		static VKAPI_ATTR VkResult VKAPI_CALL RecordRenderPass(VkDevice device, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks* allocator,
			VkRenderPass* renderPass)
		{
			VkResult result = ForwardRenderPass()(device, info, allocator, renderPass);
			if (result != VK_SUCCESS)
				return result;
			RecordedRenderPass r;
			r.Attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
			r.SubpassCount = info->subpassCount;
			r.DependencyCount = info->dependencyCount;
			// The attachment references come from the first subpass alone; SubpassCount lets a
			// test check that there is no second.
			if (info->subpassCount > 0)
			{
				const VkSubpassDescription& subpass = info->pSubpasses[0];
				r.ColorRefs.assign(subpass.pColorAttachments, subpass.pColorAttachments + subpass.colorAttachmentCount);
				// A null pointer means a pass without depth. The flag is needed because a zeroed
				// reference would look like a use of attachment 0.
				if (subpass.pDepthStencilAttachment)
				{
					r.HasDepthRef = true;
					r.DepthRef = *subpass.pDepthStencilAttachment;
				}
			}
			RenderPasses()[*renderPass] = r;
			return result;
		}

		bool installed = false;
	};

	// SPIR-V of a stand-in shader with the interface of the device's own:
	// the scene vertex, the push-constant blocks and the bindings.
	std::vector<uint32_t> RenderPassTestCompile(const ShaderBuilder& builder)
	{
		const EShLanguage stage = static_cast<EShLanguage>(builder.ShaderStage);
		glslang::TShader shader(stage);
		// These lists point into the builder's own strings, so the builder must stay alive and
		// unchanged until parsing is over.
		std::vector<const char*> texts;
		std::vector<const char*> names;
		for (const auto& source : builder.Sources)
		{
			names.push_back(source.first.c_str());
			texts.push_back(source.second.c_str());
		}
		// Null for the lengths tells glslang that the texts end with a zero character.
		shader.setStringsWithLengthsAndNames(texts.data(), nullptr, names.data(), static_cast<int>(texts.size()));
		shader.setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
		shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
		shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
		const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
		// A shader that does not compile adds a failure with the log and comes back as an empty
		// vector. The test goes on from here; the assertion at the end of ProvideShaders then
		// stops the set-up.
		if (!shader.parse(GetDefaultResources(), 450, false, messages))
		{
			ADD_FAILURE() << shader.getInfoLog();
			return {};
		}
		// The program is declared after the shader and is therefore destroyed first, as glslang
		// requires of a program that refers to a shader.
		glslang::TProgram program;
		program.addShader(&shader);
		if (!program.link(messages))
		{
			ADD_FAILURE() << program.getInfoLog();
			return {};
		}
		std::vector<uint32_t> spirv;
		glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
		return spirv;
	}

	std::vector<uint32_t> RenderPassTestShader(int stage, const std::string& name, const std::string& code)
	{
		ShaderBuilder builder;
		builder.Type(stage).AddSource(name, code);
		return RenderPassTestCompile(builder);
	}

	// The inputs at locations 0 to 7 are the eight attributes that the scene test expects of a
	// pipeline. The push-constant block takes 64 + 64 + 16 + 16 = 160 bytes, and the scene
	// pipeline layout has to cover that range for the vertex stage.
	const char* const RenderPassTestSceneVert = R"(#version 450
layout(location = 0) in uint aFlags;
layout(location = 1) in vec3 aPosition;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec2 aTexCoord2;
layout(location = 4) in vec2 aTexCoord3;
layout(location = 5) in vec2 aTexCoord4;
layout(location = 6) in vec4 aColor;
layout(location = 7) in ivec4 aTextureBinds;
layout(push_constant) uniform ScenePushConstants
{
	mat4 objectToProjection;
	mat4 objectToView;
	vec4 nearClip;
	uint uHitIndex;
	uint padding1;
	uint padding2;
	uint padding3;
};
layout(location = 0) out vec2 texCoord;
layout(location = 1) out vec4 color;
layout(location = 2) flat out int textureBind;
layout(location = 3) flat out uint hitIndex;
void main()
{
	gl_Position = objectToProjection * vec4(aPosition, 1.0);
	texCoord = aTexCoord + aTexCoord2 + aTexCoord3 + aTexCoord4 + (objectToView * nearClip).xy;
	color = aColor * float(aFlags);
	textureBind = aTextureBinds.x;
	hitIndex = uHitIndex;
}
)";

	// The two outputs go to the colour attachment and to the unsigned integer hit attachment, so
	// the second must stay a uint. The first line must stay exactly as it is, since ProvideShaders
	// cuts it off by length to build the masked variant.
	const char* const RenderPassTestSceneFrag = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : enable
layout(set = 0, binding = 0) uniform sampler2D textures[];
layout(location = 0) in vec2 texCoord;
layout(location = 1) in vec4 color;
layout(location = 2) flat in int textureBind;
layout(location = 3) flat in uint hitIndex;
layout(location = 0) out vec4 outColor;
layout(location = 1) out uint outHitIndex;
void main()
{
	outColor = texture(textures[nonuniformEXT(textureBind)], texCoord) * color;
#ifdef ALPHATEST
	if (outColor.a < 0.5)
		discard;
#endif
	outHitIndex = hitIndex;
}
)";

	// Two triangles cover the target with positions taken from the vertex index, so the pipelines
	// need no vertex buffer. The corner (-1, -1) gets texture coordinate (0, 0), and (1, 1) gets
	// (1, 1).
	const char* const RenderPassTestPPStepVert = R"(#version 450
layout(location = 0) out vec2 texCoord;
void main()
{
	vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
	gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
	texCoord = corners[gl_VertexIndex] * 0.5 + 0.5;
}
)";

	// One shader stands in for the present and the bloom stages alike. Its two samplers match the
	// bindings that ProvideLayouts makes for both layouts, and its 32 bytes of push constants have
	// to fit both pipeline layouts.
	const char* const RenderPassTestPostFrag = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform sampler2D second;
layout(push_constant) uniform PostPushConstants
{
	vec4 values;
	vec4 more;
};
layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 outColor;
void main()
{
	outColor = texture(source, texCoord) * values + texture(second, texCoord) * more;
}
)";

	// The fixture owns a device whose render pass manager was made a second time under the
	// recorder. Passes is a plain pointer to that manager and is valid from the end of SetUp until
	// TearDown clears it.
	class VulkanRenderPassTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ValidationBefore = vulkantest::ValidationLines().size();
			ASSERT_TRUE(vulkantest::UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
			Window = vulkantest::OpenVulkanWindow();

			// The device makes its first manager before the recorder is installed, so what that
			// manager creates does not reach the maps.
			Device = std::make_unique<VulkanRenderDevice>(Window.get());
			ProvideLayouts();
			ProvideShaders();
			// An assertion that fails inside ProvideShaders returns from that function alone.
			// Without this check the manager would be built from empty shaders.
			if (HasFatalFailure())
				return;

			// The manager anew, with what it is made from in place.
			Names.Install();
			Recorder.Install();
			// The old manager is destroyed before the new one is made. Assigning directly would
			// build the new one while the old one still held its objects.
			Device->RenderPasses.reset();
			Device->RenderPasses = std::make_unique<VulkanRenderPassManager>(Device.get());
			Passes = Device->RenderPasses.get();
		}

		void TearDown() override
		{
			// The device must be idle before its objects are destroyed. The hooks come off after
			// that, and the validation lines are read last, so that complaints about the
			// destruction itself also count.
			if (Device)
				vkDeviceWaitIdle(Device->Device->device);
			Passes = nullptr;
			Device.reset();
			Recorder.Remove();
			Names.Remove();
			Window.reset();
			LauncherSettings::Get().RenderDevice.UseDebugLayer = false;
			std::vector<std::string> lines = vulkantest::ValidationLines();
			for (size_t i = ValidationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		// The descriptor-set layouts the pipeline layouts are made over, where
		// the descriptor-set manager has not made them.
		void ProvideLayouts()
		{
			// Layouts that already exist are left alone, so the pipeline layouts are then made
			// over the device's own.
			VulkanDescriptorSetManager* sets = Device->DescriptorSets.get();
			VulkanDevice* device = Device->Device.get();
			if (!sets->BindlessLayout)
			{
				// Vulkan demands the update-after-bind pool flag on a layout with an
				// update-after-bind binding. A variable descriptor count is allowed for the last
				// binding alone, which holds here because there is just one.
				sets->BindlessLayout = DescriptorSetLayoutBuilder()
					.Flags(VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT)
					.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VulkanDescriptorSetManager::MaxBindlessTextures, VK_SHADER_STAGE_FRAGMENT_BIT,
						VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT)
					.DebugName("TextureBindlessLayout")
					.Create(device);
			}
			auto twoSamplers = [&](const char* name) {
				return DescriptorSetLayoutBuilder()
					.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
					.AddBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
					.DebugName(name)
					.Create(device);
			};
			if (!sets->PresentLayout)
				sets->PresentLayout = twoSamplers("PresentLayout");
			if (!sets->BloomLayout)
				sets->BloomLayout = twoSamplers("BloomLayout");
		}

		// Stand-in shaders of the same interface, where the shader manager has
		// not compiled the device's own.
		void ProvideShaders()
		{
			VulkanShaderManager* shaders = Device->Shaders.get();
			// The vertex shader speaks for the whole set: if it is there, none of the others is
			// replaced.
			if (!shaders->VertexShader.empty())
				return;
			// The compiles below stay between Init and Deinit, because glslang has to be
			// initialised for the process before it can compile.
			ShaderBuilder::Init();
			shaders->VertexShader = RenderPassTestShader(ShaderBuilder::Vertex, "shaders/Scene.vert", RenderPassTestSceneVert);
			shaders->FragmentShader = RenderPassTestShader(ShaderBuilder::Fragment, "shaders/Scene.frag", RenderPassTestSceneFrag);
			// The define has to follow the version line, which GLSL wants first. So a new version
			// line and the define are written, and the 13 characters of the old one, 12 and the
			// line break, are skipped.
			shaders->FragmentShaderAlphaTest =
				RenderPassTestShader(ShaderBuilder::Fragment, "shaders/Scene.frag", std::string("#version 450\n#define ALPHATEST\n") + (RenderPassTestSceneFrag + 13));
			shaders->PPStep = RenderPassTestShader(ShaderBuilder::Vertex, "shaders/PPStep.vert", RenderPassTestPPStepVert);
			const std::vector<uint32_t> post = RenderPassTestShader(ShaderBuilder::Fragment, "shaders/Post.frag", RenderPassTestPostFrag);
			// The variants differ in nothing but their pipeline objects here, which is enough
			// because the tests look at pipeline state and draw nothing.
			for (std::vector<uint32_t>& present : shaders->Present)
				present = post;
			shaders->BloomExtract = post;
			shaders->BloomCombine = post;
			shaders->BlurVertical = post;
			shaders->BlurHorizontal = post;
			ShaderBuilder::Deinit();
			// A failed compile shows up as an empty vector; this makes it fatal for the set-up.
			ASSERT_FALSE(shaders->VertexShader.empty() || shaders->FragmentShader.empty() || shaders->FragmentShaderAlphaTest.empty() || post.empty());
		}

		// The scene buffers for a sample count request, then what Lock makes
		// with new ones.
		void MakeSceneBuffers(int width, int height, int requestedSamples)
		{
			// The old buffers' layout changes are submitted before they go.
			Device->Commands->SubmitCommands(false, 0, 0);
			// After the wait no submitted work can still refer to the images of the scene buffers
			// destroyed next.
			vkDeviceWaitIdle(Device->Device->device);
			Device->Textures->SceneBuffers.reset();
			Device->Textures->SceneBuffers = std::make_unique<VulkanSceneBuffers>(Device.get(), width, height, requestedSamples);
			// The passes come first, because the pipelines are made against SceneRenderPass. Both
			// take their sample count from the buffers created above.
			Passes->CreateRenderPass();
			Passes->CreatePipelines();
		}

		// Finds the recorded state by the Vulkan handle. A null pipeline or an unknown handle
		// gives an empty record instead of a crash, and the comparisons that follow report it. The
		// reference points into the recorder's map, which the next Install clears.
		static const RecordedPipeline& PipelineOf(const VulkanPipeline* pipeline)
		{
			static const RecordedPipeline none;
			if (!pipeline)
				return none;
			auto it = RenderPassRecorder::Pipelines().find(pipeline->pipeline);
			return it != RenderPassRecorder::Pipelines().end() ? it->second : none;
		}

		// Works like PipelineOf. The empty record has no attachments, so the size assertions in
		// the tests stop before an element is read.
		static const RecordedRenderPass& RenderPassOf(const VulkanRenderPass* pass)
		{
			static const RecordedRenderPass none;
			if (!pass)
				return none;
			auto it = RenderPassRecorder::RenderPasses().find(pass->renderPass);
			return it != RenderPassRecorder::RenderPasses().end() ? it->second : none;
		}

		std::unique_ptr<Widget> Window;
		std::unique_ptr<VulkanRenderDevice> Device;
		VulkanRenderPassManager* Passes = nullptr;
		vulkantest::RecordedNames Names;
		RenderPassRecorder Recorder;
		size_t ValidationBefore = 0;
	};

	// Checks that alpha is blended with the same two factors and the same operation as colour, so
	// one pair of factors describes an attachment.
	void ExpectBlend(const VkPipelineColorBlendAttachmentState& state, VkBlendFactor src, VkBlendFactor dst, const std::string& what)
	{
		EXPECT_EQ(state.blendEnable, VK_TRUE) << what;
		EXPECT_EQ(state.colorBlendOp, VK_BLEND_OP_ADD) << what;
		EXPECT_EQ(state.srcColorBlendFactor, src) << what;
		EXPECT_EQ(state.dstColorBlendFactor, dst) << what;
		EXPECT_EQ(state.alphaBlendOp, VK_BLEND_OP_ADD) << what;
		EXPECT_EQ(state.srcAlphaBlendFactor, src) << what;
		EXPECT_EQ(state.dstAlphaBlendFactor, dst) << what;
	}

	constexpr VkColorComponentFlags RenderPassTestAllChannels =
		VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

	// The second attachment has an integer format, which cannot be blended, and its channels are
	// written even where a pipeline masks out colour. A wrong attachment count is fatal in this
	// function alone, so callers must test HasFatalFailure before they index Blend.
	void ExpectHitAttachment(const RecordedPipeline& p, const std::string& what)
	{
		ASSERT_EQ(p.Blend.size(), 2u) << what;
		EXPECT_EQ(p.Blend[1].blendEnable, VK_FALSE) << what;
		EXPECT_EQ(p.Blend[1].colorWriteMask, RenderPassTestAllChannels) << what;
	}
}

TEST_F(VulkanRenderPassTest, ConstructionMakesTheLayoutsPostProcessingPassesAndPipelines)
{
	ASSERT_TRUE(Passes->ScenePipelineLayout && Passes->PresentPipelineLayout && Passes->BloomPipelineLayout);
	EXPECT_EQ(Names.NameOf(Passes->ScenePipelineLayout->layout), "SceneBindlessPipelineLayout");
	EXPECT_EQ(Names.NameOf(Passes->PresentPipelineLayout->layout), "PresentPipelineLayout");
	EXPECT_EQ(Names.NameOf(Passes->BloomPipelineLayout->layout), "BloomPipelineLayout");

	// The scene ones wait for the scene buffers, the present ones for the swap chain.
	EXPECT_FALSE(Passes->SceneRenderPass || Passes->SceneRenderPassContinue || Passes->PresentRenderPass);
	// The first entry stands for its whole array in this check.
	EXPECT_FALSE(Passes->ScenePipelines[0].Pipeline || Passes->LinePipelines[0].Pipeline || Passes->PresentPipelines[0]);

	ASSERT_TRUE(Passes->PPRenderPass && Passes->PPRenderPassCombine);
	EXPECT_EQ(Names.NameOf(Passes->PPRenderPass->renderPass), "PPRenderPass");
	EXPECT_EQ(Names.NameOf(Passes->PPRenderPassCombine->renderPass), "PPRenderPassCombine");
	struct PassCase
	{
		const VulkanRenderPass* Pass;
		VkAttachmentLoadOp Load;
		VkImageLayout Initial;
	};
	// The first pass clears, so the old contents and their layout do not matter and it may start
	// from the undefined layout. The combining pass loads what is there and must name the real
	// layout, because a transition from undefined may discard the image.
	for (const PassCase& c : { PassCase{ Passes->PPRenderPass.get(), VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED },
			 PassCase{ Passes->PPRenderPassCombine.get(), VK_ATTACHMENT_LOAD_OP_LOAD, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL } })
	{
		const RecordedRenderPass& pass = RenderPassOf(c.Pass);
		ASSERT_EQ(pass.Attachments.size(), 1u);
		EXPECT_EQ(pass.Attachments[0].format, VK_FORMAT_R16G16B16A16_SFLOAT);
		EXPECT_EQ(pass.Attachments[0].samples, VK_SAMPLE_COUNT_1_BIT);
		EXPECT_EQ(pass.Attachments[0].loadOp, c.Load);
		EXPECT_EQ(pass.Attachments[0].storeOp, VK_ATTACHMENT_STORE_OP_STORE);
		EXPECT_EQ(pass.Attachments[0].initialLayout, c.Initial);
		EXPECT_EQ(pass.Attachments[0].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		EXPECT_EQ(pass.SubpassCount, 1u);
		// With no dependency in the pass, ordering between passes has to come from barriers
		// recorded outside it.
		EXPECT_EQ(pass.DependencyCount, 0u);
		ASSERT_EQ(pass.ColorRefs.size(), 1u);
		EXPECT_EQ(pass.ColorRefs[0].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		EXPECT_FALSE(pass.HasDepthRef);
	}

	struct PostCase
	{
		const VulkanPipeline* Pipeline;
		const char* Name;
		bool Additive;
	};
	std::vector<PostCase> post = {
		{ Passes->BloomExtract.get(), "Bloom.Extract", false },
		{ Passes->BloomCombine.get(), "Bloom.Combine", true },
		{ Passes->BloomCopy.get(), "Bloom.Copy", false },
		{ Passes->BloomBlurVertical.get(), "Bloom.BlurVertical", false },
		{ Passes->BloomBlurHorizontal.get(), "Bloom.BlurHorizontal", false },
	};
	// The screenshot variants share one name and one expected state, so they are appended whatever
	// their number.
	for (const auto& screenshot : Passes->ScreenshotPipelines)
		post.push_back({ screenshot.get(), "ScreenshotPipeline", false });
	for (const PostCase& c : post)
	{
		ASSERT_TRUE(c.Pipeline) << c.Name;
		EXPECT_EQ(Names.NameOf(c.Pipeline->pipeline), c.Name);
		const RecordedPipeline& p = PipelineOf(c.Pipeline);
		// Searching backwards from position 0 can match at the start alone, so this is a test for
		// the prefix. It decides which of the two layouts the pipeline must have.
		const bool bloom = std::string(c.Name).rfind("Bloom.", 0) == 0;
		EXPECT_EQ(p.Layout, (bloom ? Passes->BloomPipelineLayout : Passes->PresentPipelineLayout)->layout) << c.Name;
		// The combining pipeline is made against the clearing pass as well. Vulkan lets it be used
		// in PPRenderPassCombine too, because load operations and initial layouts do not count for
		// render pass compatibility.
		EXPECT_EQ(p.RenderPass, Passes->PPRenderPass->renderPass) << c.Name;
		EXPECT_TRUE(p.Attributes.empty() && p.Bindings.empty()) << c.Name;
		EXPECT_EQ(p.Topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST) << c.Name;
		// With viewport and scissor set at draw time, one pipeline serves targets of different
		// sizes.
		EXPECT_EQ(p.Dynamic, (std::vector<VkDynamicState>{ VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR })) << c.Name;
		EXPECT_FALSE(p.DepthTest || p.DepthWrite) << c.Name;
		ASSERT_EQ(p.Blend.size(), 1u) << c.Name;
		if (c.Additive)
			ExpectBlend(p.Blend[0], VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, c.Name);
		else
			EXPECT_EQ(p.Blend[0].blendEnable, VK_FALSE) << c.Name;
	}
}

TEST_F(VulkanRenderPassTest, ScenePassesAndPipelinesFollowTheSceneBuffers)
{
	// "MSAA4x", then "MSAA2x": the driver's nearest counts differ.
	const int requests[] = { VulkanSceneBuffers::RequestedSamplesForAntialias(2), VulkanSceneBuffers::RequestedSamplesForAntialias(1) };
	std::vector<VkSampleCountFlagBits> made;
	for (int request : requests)
	{
		SCOPED_TRACE("requested samples " + std::to_string(request));
		MakeSceneBuffers(320, 240, request);
		// The driver may not support the requested count, so the expectations use the count the
		// scene buffers really got.
		const VkSampleCountFlagBits samples = Device->Textures->SceneBuffers->SceneSamples;
		made.push_back(samples);

		ASSERT_TRUE(Passes->SceneRenderPass && Passes->SceneRenderPassContinue);
		EXPECT_EQ(Names.NameOf(Passes->SceneRenderPass->renderPass), "SceneRenderPass");
		EXPECT_EQ(Names.NameOf(Passes->SceneRenderPassContinue->renderPass), "SceneRenderPassContinue");
		// Both passes have the same attachments in the same order. The first clears them; the
		// second picks up a scene already begun, so it loads all three and expects them in their
		// attachment layouts.
		for (bool continues : { false, true })
		{
			const RecordedRenderPass& pass = RenderPassOf(continues ? Passes->SceneRenderPassContinue.get() : Passes->SceneRenderPass.get());
			const VkAttachmentLoadOp load = continues ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
			ASSERT_EQ(pass.Attachments.size(), 3u);
			// The order is colour, hit index, depth. The references checked below, 0, 1 and 2,
			// rely on it.
			const VkFormat formats[] = { VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_UINT, VK_FORMAT_D32_SFLOAT };
			for (int i = 0; i < 3; i++)
			{
				const VkAttachmentDescription& a = pass.Attachments[i];
				const bool depth = i == 2;
				EXPECT_EQ(a.format, formats[i]) << i;
				EXPECT_EQ(a.samples, samples) << i;
				EXPECT_EQ(a.loadOp, load) << i;
				EXPECT_EQ(a.storeOp, VK_ATTACHMENT_STORE_OP_STORE) << i;
				EXPECT_EQ(a.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE) << i;
				EXPECT_EQ(a.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE) << i;
				const VkImageLayout attached = depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
				EXPECT_EQ(a.initialLayout, continues ? attached : VK_IMAGE_LAYOUT_UNDEFINED) << i;
				EXPECT_EQ(a.finalLayout, attached) << i;
			}
			ASSERT_EQ(pass.ColorRefs.size(), 2u);
			EXPECT_EQ(pass.ColorRefs[0].attachment, 0u);
			EXPECT_EQ(pass.ColorRefs[1].attachment, 1u);
			ASSERT_TRUE(pass.HasDepthRef);
			EXPECT_EQ(pass.DepthRef.attachment, 2u);
			EXPECT_EQ(pass.DepthRef.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
			EXPECT_EQ(pass.DependencyCount, 0u);
		}

		// Depth clamping is an optional device feature, so the expected value follows what was
		// enabled on this device.
		const bool depthClamp = Device->Device->EnabledFeatures.Features.depthClamp == VK_TRUE;
		// An assertion that fails in here leaves the lambda and not the test. The callers
		// therefore check HasFatalFailure before they read on.
		auto expectShared = [&](const RecordedPipeline& p, const std::string& what) {
			EXPECT_EQ(p.Samples, samples) << what;
			// The continuing pass needs no pipelines of its own: it differs in load operations and
			// initial layouts, which leaves the two passes compatible.
			EXPECT_EQ(p.RenderPass, Passes->SceneRenderPass->renderPass) << what;
			EXPECT_EQ(p.Layout, Passes->ScenePipelineLayout->layout) << what;
			ASSERT_EQ(p.Bindings.size(), 1u) << what;
			// The stride is 4 bytes of flags, 12 of position, four texture coordinates of 8, 16 of
			// colour and 16 of texture binds: 4 + 12 + 32 + 16 + 16 = 80. That puts the position
			// at 4 and the binds at 64.
			EXPECT_EQ(p.Bindings[0].stride, 80u) << what;
			EXPECT_EQ(p.Bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX) << what;
			ASSERT_EQ(p.Attributes.size(), 8u) << what;
			EXPECT_EQ(p.Attributes[7].location, 7u) << what;
			EXPECT_EQ(p.Attributes[7].offset, 64u) << what;
			EXPECT_EQ(p.Attributes[7].format, VK_FORMAT_R32G32B32A32_SINT) << what;
			EXPECT_EQ(p.Attributes[1].offset, 4u) << what;
			EXPECT_EQ(p.Attributes[1].format, VK_FORMAT_R32G32B32_SFLOAT) << what;
			EXPECT_EQ(p.Viewport.width, 320.0f) << what;
			EXPECT_EQ(p.Viewport.height, 240.0f) << what;
			EXPECT_EQ(p.Scissor.extent.width, 320u) << what;
			EXPECT_EQ(p.Cull, static_cast<VkCullModeFlags>(VK_CULL_MODE_NONE)) << what;
			EXPECT_EQ(p.FrontFace, VK_FRONT_FACE_CLOCKWISE) << what;
			EXPECT_EQ(p.DepthCompare, VK_COMPARE_OP_LESS_OR_EQUAL) << what;
			// The scissor is not in this list, so it is fixed when the pipeline is made and has to
			// match the size of the scene buffers.
			EXPECT_EQ(p.Dynamic, (std::vector<VkDynamicState>{ VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_BLEND_CONSTANTS })) << what;
			ExpectHitAttachment(p, what);
		};

		for (int i = 0; i < VulkanRenderPassManager::NumScenePipelines; i++)
		{
			const std::string what = "scene pipeline " + std::to_string(i);
			const ScenePipelineEntry& entry = Passes->ScenePipelines[i];
			ASSERT_TRUE(entry.Pipeline) << what;
			EXPECT_EQ(Names.NameOf(entry.Pipeline->pipeline), "ScenePipeline") << what;
			// Scene geometry keeps to the depths from 0.1 to 1, which leaves the range below 0.1
			// free for lines and rectangles in front of it.
			EXPECT_EQ(entry.MinDepth, 0.1f) << what;
			EXPECT_EQ(entry.MaxDepth, 1.0f) << what;
			const RecordedPipeline& p = PipelineOf(entry.Pipeline.get());
			expectShared(p, what);
			if (HasFatalFailure())
				return;
			EXPECT_EQ(p.Topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST) << what;
			EXPECT_EQ(p.DepthClamp, depthClamp) << what;
			EXPECT_TRUE(p.DepthBias) << what;
			// The last entry is the glyph mode. It does not follow the bit pattern of the others,
			// so it is checked by itself and skips the rest of the loop.
			if (i == 32)
			{
				// The source factor is the blend constant, which is dynamic state, so the colour
				// is supplied at draw time and not by the pipeline.
				ExpectBlend(p.Blend[0], VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, what);
				EXPECT_FALSE(p.DepthTest || p.DepthWrite) << what;
				EXPECT_EQ(p.BiasConstant, 128.0f) << what;
				EXPECT_EQ(p.BiasSlope, 1.0f) << what;
				continue;
			}
			// The two low bits of the index pick the blend factors. For index 27, 27 & 3 is 3,
			// giving ONE and ZERO; bit 4 is clear, so colour is written; bit 8 is set, so depth is
			// written.
			const VkBlendFactor sources[] = { VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE };
			const VkBlendFactor destinations[] = { VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
				VK_BLEND_FACTOR_ZERO };
			ExpectBlend(p.Blend[0], sources[i & 3], destinations[i & 3], what);
			// A pipeline without colour keeps its blend state and drops its output through an
			// empty write mask.
			EXPECT_EQ(p.Blend[0].colorWriteMask, (i & 4) ? 0u : RenderPassTestAllChannels) << what;
			EXPECT_TRUE(p.DepthTest) << what;
			EXPECT_EQ(p.DepthWrite, (i & 8) != 0) << what;
			// Smaller depths win the test. The positive bias of the plain pipelines therefore
			// moves them away from the viewer, and the negative one of the blended pipelines
			// brings them nearer, which lets a blended surface pass over a plain one at the same
			// depth.
			EXPECT_EQ(p.BiasConstant, (i & 3) == 3 ? 128.0f : -1.0f) << what;
			EXPECT_EQ(p.BiasClamp, 0.0f) << what;
			EXPECT_EQ(p.BiasSlope, (i & 3) == 3 ? 1.0f : -1.0f) << what;
		}

		// The alpha test is what distinguishes the masked pipelines: the same
		// state with the other fragment shader. The flash overlay uses the
		// alpha-blend entry.
		EXPECT_EQ(Passes->GetEndFlashPipeline(), &Passes->ScenePipelines[2]);
		EXPECT_EQ(Passes->GetScenePipeline(PolyFlags::Occlude | PolyFlags::Masked), &Passes->ScenePipelines[27]);

		// Lines and rectangles share their blend, depth and bias state. They differ in topology,
		// and within each kind the two entries differ in depth range.
		for (int kind = 0; kind < 2; kind++)
		{
			const auto& entries = kind == 0 ? Passes->LinePipelines : Passes->RectPipelines;
			for (int i = 0; i < 2; i++)
			{
				const std::string what = std::string(kind == 0 ? "line" : "rectangle") + " pipeline " + std::to_string(i);
				ASSERT_TRUE(entries[i].Pipeline) << what;
				const RecordedPipeline& p = PipelineOf(entries[i].Pipeline.get());
				expectShared(p, what);
				if (HasFatalFailure())
					return;
				EXPECT_EQ(p.Topology, kind == 0 ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST) << what;
				ExpectBlend(p.Blend[0], VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, what);
				// Depth is written here as well, so a later line or rectangle in the same range is
				// tested against earlier ones.
				EXPECT_TRUE(p.DepthTest && p.DepthWrite) << what;
				EXPECT_FALSE(p.DepthBias || p.DepthClamp) << what;
				// Without the scene-depth bit: in front of all scene geometry.
				EXPECT_EQ(entries[i].MinDepth, i == 0 ? 0.0f : 0.1f) << what;
				// Entry 0 ends where the scene's range begins, at 0.1, while entry 1 uses the
				// scene's own 0.1 to 1 and can be hidden by it.
				EXPECT_EQ(entries[i].MaxDepth, i == 0 ? 0.1f : 1.0f) << what;
			}
		}
	}
	ASSERT_EQ(made.size(), 2u);
	// If both requests ended in the same count, the second round would not show that passes and
	// pipelines follow a change of buffers.
	EXPECT_NE(made[0], made[1]) << "the driver offers no two sample counts for the requests";
}

TEST_F(VulkanRenderPassTest, PresentPassFollowsTheSwapChainFormat)
{
	VulkanSwapChain* swapChain = Device->Commands->GetSwapChain();
	swapChain->Create(320, 240, 3, false, false);
	// The format read below comes from a swap chain that was really created, so a lost one ends
	// the test here.
	ASSERT_FALSE(swapChain->Lost());
	// The second round creates the pass and the pipelines over existing ones, and the names and
	// states are checked again on the replacements.
	for (int round = 0; round < 2; round++)
	{
		// The pass has to exist before the pipelines, which are made against it; the handle
		// comparison in the loop below confirms that they use the new one.
		Passes->CreatePresentRenderPass();
		Passes->CreatePresentPipeline();
		ASSERT_TRUE(Passes->PresentRenderPass);
		EXPECT_EQ(Names.NameOf(Passes->PresentRenderPass->renderPass), "PresentRenderPass");
		const RecordedRenderPass& pass = RenderPassOf(Passes->PresentRenderPass.get());
		ASSERT_EQ(pass.Attachments.size(), 1u);
		EXPECT_EQ(pass.Attachments[0].format, swapChain->Format().format);
		// The image is cleared, so its earlier contents and layout are of no interest and the pass
		// can start from the undefined layout.
		EXPECT_EQ(pass.Attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
		EXPECT_EQ(pass.Attachments[0].initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);
		// The present code moves the image to the presentable layout itself.
		EXPECT_EQ(pass.Attachments[0].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		for (const auto& pipeline : Passes->PresentPipelines)
		{
			ASSERT_TRUE(pipeline);
			EXPECT_EQ(Names.NameOf(pipeline->pipeline), "PresentPipeline");
			const RecordedPipeline& p = PipelineOf(pipeline.get());
			EXPECT_EQ(p.RenderPass, Passes->PresentRenderPass->renderPass);
			EXPECT_EQ(p.Layout, Passes->PresentPipelineLayout->layout);
			ASSERT_EQ(p.Blend.size(), 1u);
			EXPECT_EQ(p.Blend[0].blendEnable, VK_FALSE);
		}
	}
}

TEST_F(VulkanRenderPassTest, ScenePipelinesWithoutSceneBuffersFailClearly)
{
	// SetUp makes no scene buffers through MakeSceneBuffers; the reset ensures there are none,
	// whatever the device did by itself.
	Device->Textures->SceneBuffers.reset();
	try
	{
		Passes->CreateRenderPass();
		// This is reached when CreateRenderPass returns normally, and it ends the test with a
		// failure.
		FAIL() << "no error";
	}
	catch (const std::exception& e)
	{
		// The message has to name what is absent, and a search for the words leaves the rest of
		// its text free to change.
		EXPECT_NE(std::string(e.what()).find("scene buffers"), std::string::npos) << e.what();
	}
}
