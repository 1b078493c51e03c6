/*
 * Gathers Vulkan create info through chained setters, then passes it to a single vkCreate call in
 * each Create. The create info holds raw pointers into vectors and structs that belong to the
 * builder, so a count and pointer have to be refreshed after a vector grows, and the builder must
 * stay alive until Create has returned. Handles taken from layouts and render passes are borrowed
 * and must still be valid at that time. Shaders take a longer path: their SPIR-V is stored when
 * added, and becomes modules only inside GraphicsPipelineBuilder::Create. The created handle and
 * the result code go to WrapCreated, which gives the caller an owning pointer.
 */
#include "render/vulkan/vulkanpipelinebuilders.h"
#include "render/vulkan/vulkancreated.h"
#include "render/vulkan/vulkanerror.h"

ColorBlendAttachmentBuilder::ColorBlendAttachmentBuilder()
{
	// The struct starts zeroed, and a zero mask would write no channel at all.
	colorBlendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
	colorBlendAttachment.blendEnable = VK_FALSE;
	// With ONE, ZERO and ADD the result is source * 1 + destination * 0, which is the plain
	// source, so these factors agree with blending being off.
	colorBlendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
	colorBlendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
	colorBlendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
	colorBlendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
	colorBlendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
	colorBlendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
}

ColorBlendAttachmentBuilder& ColorBlendAttachmentBuilder::BlendMode(VkBlendOp op, VkBlendFactor src, VkBlendFactor dst)
{
	colorBlendAttachment.blendEnable = VK_TRUE;
	colorBlendAttachment.srcColorBlendFactor = src;
	colorBlendAttachment.dstColorBlendFactor = dst;
	colorBlendAttachment.colorBlendOp = op;
	colorBlendAttachment.srcAlphaBlendFactor = src;
	colorBlendAttachment.dstAlphaBlendFactor = dst;
	colorBlendAttachment.alphaBlendOp = op;
	return *this;
}

/////////////////////////////////////////////////////////////////////////////

PipelineLayoutBuilder::PipelineLayoutBuilder()
{
	// The rest stays zero, which describes a valid layout without descriptor sets or push
	// constants.
	pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
}

// The order of the calls sets the set number the shaders use: the first layout added is set 0, the
// next is set 1. The pointer is read at once and must not be null.
PipelineLayoutBuilder& PipelineLayoutBuilder::AddSetLayout(VulkanDescriptorSetLayout* setLayout)
{
	setLayouts.push_back(setLayout->layout);
	pipelineLayoutInfo.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
	// Taken again after each push_back, since growth can move the array and leave the old pointer
	// dangling.
	pipelineLayoutInfo.pSetLayouts = setLayouts.data();
	return *this;
}

// Offset and size are in bytes and are narrowed to 32 bits. Vulkan wants both to be multiples of
// 4, and wants a shader stage to appear in no more than one range of a layout. Eight floats from
// the start, for instance, are offset 0 and size 32.
PipelineLayoutBuilder& PipelineLayoutBuilder::AddPushConstantRange(VkShaderStageFlags stageFlags, size_t offset, size_t size)
{
	VkPushConstantRange range = {};
	range.stageFlags = stageFlags;
	range.offset = static_cast<uint32_t>(offset);
	range.size = static_cast<uint32_t>(size);
	pushConstantRanges.push_back(range);
	pipelineLayoutInfo.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
	pipelineLayoutInfo.pPushConstantRanges = pushConstantRanges.data();
	return *this;
}

std::unique_ptr<VulkanPipelineLayout> PipelineLayoutBuilder::Create(VulkanDevice* device)
{
	VkPipelineLayout layout = VK_NULL_HANDLE;
	// The driver reads the arrays during this call, so the builder may go away afterwards.
	VkResult result = vkCreatePipelineLayout(device->device, &pipelineLayoutInfo, nullptr, &layout);
	return WrapCreated<VulkanPipelineLayout>(device, result, "Could not create pipeline layout", layout, VK_OBJECT_TYPE_PIPELINE_LAYOUT, debugName);
}

/////////////////////////////////////////////////////////////////////////////

RenderPassBuilder::RenderPassBuilder()
{
	renderPassInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
}

// Goes through AddDepthStencilAttachment, so both kinds share one list and one numbering.
RenderPassBuilder& RenderPassBuilder::AddAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load, VkAttachmentStoreOp store, VkImageLayout initialLayout, VkImageLayout finalLayout)
{
	return AddDepthStencilAttachment(format, samples, load, store, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, initialLayout, finalLayout);
}

// An attachment's index is its place in the order of adding, counted from 0, and the subpass
// references name it by that index. A load op of LOAD needs an initial layout other than
// UNDEFINED, because UNDEFINED lets the driver drop the old contents.
RenderPassBuilder& RenderPassBuilder::AddDepthStencilAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load, VkAttachmentStoreOp store, VkAttachmentLoadOp stencilLoad, VkAttachmentStoreOp stencilStore, VkImageLayout initialLayout, VkImageLayout finalLayout)
{
	VkAttachmentDescription attachment = {};
	attachment.format = format;
	attachment.samples = samples;
	attachment.loadOp = load;
	attachment.storeOp = store;
	attachment.stencilLoadOp = stencilLoad;
	attachment.stencilStoreOp = stencilStore;
	attachment.initialLayout = initialLayout;
	attachment.finalLayout = finalLayout;
	attachments.push_back(attachment);
	renderPassInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
	renderPassInfo.pAttachments = attachments.data();
	return *this;
}

// Has to come before the attachment references, which go to the newest subpass. The two lists grow
// together, so subpasses[i] points into *subpassData[i].
RenderPassBuilder& RenderPassBuilder::AddSubpass()
{
	VkSubpassDescription subpass = {};
	subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
	subpasses.push_back(subpass);
	// Held on the heap so that the address of depthRef stays the same when subpassData grows;
	// stored by value, it would move and the subpass would point at freed memory.
	subpassData.push_back(std::make_unique<SubpassData>());
	renderPassInfo.subpassCount = static_cast<uint32_t>(subpasses.size());
	renderPassInfo.pSubpasses = subpasses.data();
	return *this;
}

// The place of a reference in the subpass is the fragment shader's output location: the first call
// feeds location 0, the second location 1. The index is that of an attachment in the render pass,
// and need not be the same number.
RenderPassBuilder& RenderPassBuilder::AddSubpassColorAttachmentRef(uint32_t index, VkImageLayout layout)
{
	VkAttachmentReference colorAttachmentRef = {};
	colorAttachmentRef.attachment = index;
	colorAttachmentRef.layout = layout;
	SubpassData& data = *subpassData.back();
	data.colorRefs.push_back(colorAttachmentRef);
	subpasses.back().colorAttachmentCount = static_cast<uint32_t>(data.colorRefs.size());
	// colorRefs may have moved when it grew, so the pointer is renewed.
	subpasses.back().pColorAttachments = data.colorRefs.data();
	return *this;
}

// A subpass has one depth reference, so a second call overwrites the first. Without a call the
// pointer stays null and the subpass has no depth attachment.
RenderPassBuilder& RenderPassBuilder::AddSubpassDepthStencilAttachmentRef(uint32_t index, VkImageLayout layout)
{
	SubpassData& data = *subpassData.back();
	data.depthRef.attachment = index;
	data.depthRef.layout = layout;
	subpasses.back().pDepthStencilAttachment = &data.depthRef;
	return *this;
}

// No subpass dependencies are filled in, so the waits between passes have to come from barriers
// recorded around them.
std::unique_ptr<VulkanRenderPass> RenderPassBuilder::Create(VulkanDevice* device)
{
	VkRenderPass renderPass = VK_NULL_HANDLE;
	VkResult result = vkCreateRenderPass(device->device, &renderPassInfo, nullptr, &renderPass);
	return WrapCreated<VulkanRenderPass>(device, result, "Could not create render pass", renderPass, VK_OBJECT_TYPE_RENDER_PASS, debugName);
}

/////////////////////////////////////////////////////////////////////////////

GraphicsPipelineBuilder::GraphicsPipelineBuilder()
{
	vertexInputInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;

	inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
	// These are defaults that Topology can override; the zeroed value would have meant a point
	// list.
	inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
	inputAssembly.primitiveRestartEnable = VK_FALSE;

	viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
	viewportState.viewportCount = 1;
	// Points at the builder's own member, so Viewport and Scissor may be called later and still
	// take effect. It is also why a copied builder would be wrong: its pointers would lead into
	// the source.
	viewportState.pViewports = &viewport;
	viewportState.scissorCount = 1;
	viewportState.pScissors = &scissor;

	rasterizer.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
	rasterizer.depthClampEnable = VK_FALSE;
	rasterizer.rasterizerDiscardEnable = VK_FALSE;
	rasterizer.polygonMode = VK_POLYGON_MODE_FILL;
	// Zero is not a usable width, and widths other than 1.0 need a device feature.
	rasterizer.lineWidth = 1.0f;
	rasterizer.cullMode = VK_CULL_MODE_NONE;
	rasterizer.frontFace = VK_FRONT_FACE_CLOCKWISE;
	rasterizer.depthBiasEnable = VK_FALSE;

	multisampling.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
	multisampling.sampleShadingEnable = VK_FALSE;
	// Has to match the sample count of the attachments drawn to; RasterizationSamples changes it.
	multisampling.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
	multisampling.minSampleShading = 1.0f;

	colorBlending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
	colorBlending.logicOpEnable = VK_FALSE;
	colorBlending.logicOp = VK_LOGIC_OP_COPY;

	depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
	// Depth test and depth write are still off here, as the struct is zeroed, so this comparison
	// counts only after DepthStencilEnable. Equal depths pass.
	depthStencil.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
	depthStencil.depthBoundsTestEnable = VK_FALSE;
	depthStencil.minDepthBounds = 0.0f;
	depthStencil.maxDepthBounds = 1.0f;
	depthStencil.stencilTestEnable = VK_FALSE;

	dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;

	pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
	// The sub-structs are linked once, here. The setters change them in place and need not touch
	// pipelineInfo.
	pipelineInfo.pVertexInputState = &vertexInputInfo;
	pipelineInfo.pInputAssemblyState = &inputAssembly;
	pipelineInfo.pViewportState = &viewportState;
	pipelineInfo.pRasterizationState = &rasterizer;
	pipelineInfo.pMultisampleState = &multisampling;
	pipelineInfo.pDepthStencilState = &depthStencil;
	pipelineInfo.pColorBlendState = &colorBlending;
	pipelineInfo.pDynamicState = &dynamicState;
	pipelineInfo.subpass = 0;
	// A null handle and -1 mean that the pipeline derives from no other.
	pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
	pipelineInfo.basePipelineIndex = -1;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::RasterizationSamples(VkSampleCountFlagBits samples)
{
	multisampling.rasterizationSamples = samples;
	return *this;
}

// Counts from 0 in the order of AddSubpass on the render pass given to RenderPass.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::Subpass(int index)
{
	pipelineInfo.subpass = index;
	return *this;
}

// Keeps just the handle, so the layout object has to outlive Create.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::Layout(VulkanPipelineLayout* layout)
{
	pipelineInfo.layout = layout->layout;
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::RenderPass(VulkanRenderPass* renderPass)
{
	pipelineInfo.renderPass = renderPass->renderPass;
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::Topology(VkPrimitiveTopology topology)
{
	inputAssembly.topology = topology;
	return *this;
}

// Ignored by Vulkan if AddDynamicState names the viewport, in which case it is set while
// recording.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::Viewport(float x, float y, float width, float height, float minDepth, float maxDepth)
{
	viewport.x = x;
	viewport.y = y;
	viewport.width = width;
	viewport.height = height;
	viewport.minDepth = minDepth;
	viewport.maxDepth = maxDepth;
	return *this;
}

// The extent is unsigned, so width and height must not be negative: -1 would become 4294967295.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::Scissor(int x, int y, int width, int height)
{
	scissor.offset.x = x;
	scissor.offset.y = y;
	scissor.extent.width = width;
	scissor.extent.height = height;
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::Cull(VkCullModeFlags cullMode, VkFrontFace frontFace)
{
	rasterizer.cullMode = cullMode;
	rasterizer.frontFace = frontFace;
	return *this;
}

// Vulkan writes no depth while the test is off, so write has an effect only together with test.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::DepthStencilEnable(bool test, bool write, bool stencil)
{
	depthStencil.depthTestEnable = test ? VK_TRUE : VK_FALSE;
	depthStencil.depthWriteEnable = write ? VK_TRUE : VK_FALSE;
	depthStencil.stencilTestEnable = stencil ? VK_TRUE : VK_FALSE;
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::DepthClampEnable(bool value)
{
	rasterizer.depthClampEnable = value ? VK_TRUE : VK_FALSE;
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::DepthBias(bool enable, float biasConstantFactor, float biasClamp, float biasSlopeFactor)
{
	rasterizer.depthBiasEnable = enable ? VK_TRUE : VK_FALSE;
	rasterizer.depthBiasConstantFactor = biasConstantFactor;
	rasterizer.depthBiasClamp = biasClamp;
	rasterizer.depthBiasSlopeFactor = biasSlopeFactor;
	return *this;
}

// The state is copied, so a temporary builder may be passed. The order must follow the colour
// references of the subpass, and the count must equal theirs.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddColorBlendAttachment(const ColorBlendAttachmentBuilder& state)
{
	colorBlendAttachments.push_back(state.colorBlendAttachment);
	colorBlending.attachmentCount = static_cast<uint32_t>(colorBlendAttachments.size());
	colorBlending.pAttachments = colorBlendAttachments.data();
	return *this;
}

namespace
{
	VkPipelineShaderStageCreateInfo ShaderStage(VkShaderStageFlagBits stage)
	{
		VkPipelineShaderStageCreateInfo info = {};
		info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
		info.stage = stage;
		// The entry point of the SPIR-V must have this name. The module is left null until Create
		// has made it.
		info.pName = "main";
		return info;
	}
}

// Stage and code are pushed together, so shaderStages[i] and shaderCodes[i] describe the same
// shader; Create relies on that.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddVertexShader(std::vector<uint32_t> spirv)
{
	shaderStages.push_back(ShaderStage(VK_SHADER_STAGE_VERTEX_BIT));
	shaderCodes.push_back(std::move(spirv));
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddFragmentShader(std::vector<uint32_t> spirv)
{
	shaderStages.push_back(ShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT));
	shaderCodes.push_back(std::move(spirv));
	return *this;
}

GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddVertexBufferBinding(int index, size_t stride)
{
	VkVertexInputBindingDescription desc = {};
	desc.binding = index;
	desc.stride = static_cast<uint32_t>(stride);
	// The data advances per vertex: with a stride of 32, vertex 3 starts at byte 96.
	desc.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
	vertexInputBindings.push_back(desc);
	vertexInputInfo.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexInputBindings.size());
	vertexInputInfo.pVertexBindingDescriptions = vertexInputBindings.data();
	return *this;
}

// The offset counts bytes from the start of a vertex in the given binding. With a stride of 32 and
// an offset of 12, vertex 2 reads from byte 2 * 32 + 12 = 76.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddVertexAttribute(int location, int binding, VkFormat format, size_t offset)
{
	VkVertexInputAttributeDescription desc = {};
	desc.location = location;
	desc.binding = binding;
	desc.format = format;
	desc.offset = static_cast<uint32_t>(offset);
	vertexInputAttributes.push_back(desc);
	vertexInputInfo.vertexAttributeDescriptionCount = static_cast<uint32_t>(vertexInputAttributes.size());
	vertexInputInfo.pVertexAttributeDescriptions = vertexInputAttributes.data();
	return *this;
}

// A state named here is taken from the command buffer and not from the pipeline, so it has to be
// set before drawing.
GraphicsPipelineBuilder& GraphicsPipelineBuilder::AddDynamicState(VkDynamicState state)
{
	dynamicStates.push_back(state);
	dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
	dynamicState.pDynamicStates = dynamicStates.data();
	return *this;
}

std::unique_ptr<VulkanPipeline> GraphicsPipelineBuilder::Create(VulkanDevice* device)
{
	// Without a state of its own, the pipeline gets one colour attachment with blending off.
	if (colorBlendAttachments.empty())
		AddColorBlendAttachment(ColorBlendAttachmentBuilder());
	colorBlending.attachmentCount = static_cast<uint32_t>(colorBlendAttachments.size());
	colorBlending.pAttachments = colorBlendAttachments.data();

	// Every module made here is destroyed before this returns or raises.
	struct Modules
	{
		VulkanDevice* device;
		std::vector<VkShaderModule> list;
		// Vulkan lets a module go once the pipelines made from it exist, so nothing has to keep
		// these.
		~Modules()
		{
			for (VkShaderModule module : list)
				vkDestroyShaderModule(device->device, module, nullptr);
		}
	} modules{ device, {} };

	for (size_t i = 0; i < shaderStages.size(); i++)
	{
		VkShaderModuleCreateInfo createInfo = {};
		createInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
		// Vulkan counts bytes here, not words: 250 words are 1000 bytes.
		createInfo.codeSize = shaderCodes[i].size() * sizeof(uint32_t);
		createInfo.pCode = shaderCodes[i].data();
		VkShaderModule module = VK_NULL_HANDLE;
		VkResult result = vkCreateShaderModule(device->device, &createInfo, nullptr, &module);
		if (result != VK_SUCCESS)
			VulkanError("Could not create vulkan shader module");
		// Listed before it is named, so that a failure in between still destroys it.
		modules.list.push_back(module);
		if (debugName)
			device->SetObjectName(debugName, reinterpret_cast<uint64_t>(module), VK_OBJECT_TYPE_SHADER_MODULE);
		// The handle is stale once Create returns. A second Create makes new modules and
		// overwrites it.
		shaderStages[i].module = module;
	}

	// Set here and not while adding, since the stages are complete only once they have their
	// modules.
	pipelineInfo.stageCount = static_cast<uint32_t>(shaderStages.size());
	pipelineInfo.pStages = shaderStages.data();

	VkPipeline pipeline = VK_NULL_HANDLE;
	VkResult result = vkCreateGraphicsPipelines(device->device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);
	// The return value is formed before the modules are destroyed.
	return WrapCreated<VulkanPipeline>(device, result, "Could not create graphics pipeline", pipeline, VK_OBJECT_TYPE_PIPELINE, debugName);
}
