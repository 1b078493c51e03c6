/*
 * Declares four chainable builders whose setters return the builder itself, so a description can
 * be written as one expression. Three of them end in Create, which makes the Vulkan object; the
 * blend builder has none, and its struct is copied into a graphics pipeline. The usual order is
 * layout and render pass first, since the graphics pipeline takes handles from both.
 */
#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <memory>
#include <vector>

// Builders of what the renderer draws with: render passes, pipeline layouts,
// graphics pipelines and the blending of a colour attachment.

class ColorBlendAttachmentBuilder
{
public:
	// Blending off, ONE/ZERO/ADD for colour and alpha, every channel written.
	ColorBlendAttachmentBuilder();

	// Blending on; colour and alpha both take these values.
	ColorBlendAttachmentBuilder& BlendMode(VkBlendOp op, VkBlendFactor src, VkBlendFactor dst);

	// Read directly by GraphicsPipelineBuilder::AddColorBlendAttachment.
	VkPipelineColorBlendAttachmentState colorBlendAttachment = {};
};

class PipelineLayoutBuilder
{
public:
	PipelineLayoutBuilder();

	// The first call becomes set 0, the next set 1, and so on.
	PipelineLayoutBuilder& AddSetLayout(VulkanDescriptorSetLayout* setLayout);
	PipelineLayoutBuilder& AddPushConstantRange(VkShaderStageFlags stageFlags, size_t offset, size_t size);
	// Stores the pointer and not the text, so the string must live until Create; a literal does.
	PipelineLayoutBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanPipelineLayout> Create(VulkanDevice* device);

	// Its array pointers lead into the two vectors below, so a change to those vectors must renew
	// them.
	VkPipelineLayoutCreateInfo pipelineLayoutInfo = {};
	std::vector<VkDescriptorSetLayout> setLayouts;
	std::vector<VkPushConstantRange> pushConstantRanges;
	const char* debugName = nullptr;
};

class RenderPassBuilder
{
public:
	RenderPassBuilder();

	// Stencil load and store are DONT_CARE.
	RenderPassBuilder& AddAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load, VkAttachmentStoreOp store, VkImageLayout initialLayout, VkImageLayout finalLayout);
	// For attachments whose stencil part has to be kept or cleared too.
	RenderPassBuilder& AddDepthStencilAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load, VkAttachmentStoreOp store, VkAttachmentLoadOp stencilLoad, VkAttachmentStoreOp stencilStore, VkImageLayout initialLayout, VkImageLayout finalLayout);
	// Call this before the references below; they need a subpass to attach to.
	RenderPassBuilder& AddSubpass();
	// These add to the last subpass.
	RenderPassBuilder& AddSubpassColorAttachmentRef(uint32_t index, VkImageLayout layout);
	RenderPassBuilder& AddSubpassDepthStencilAttachmentRef(uint32_t index, VkImageLayout layout);
	RenderPassBuilder& DebugName(const char* name) { debugName = name; return *this; }

	std::unique_ptr<VulkanRenderPass> Create(VulkanDevice* device);

	// Storage for the references of one subpass, which VkSubpassDescription only points at.
	struct SubpassData
	{
		std::vector<VkAttachmentReference> colorRefs;
		VkAttachmentReference depthRef = {};
	};

	VkRenderPassCreateInfo renderPassInfo = {};
	std::vector<VkAttachmentDescription> attachments;
	std::vector<VkSubpassDescription> subpasses;
	// Runs parallel to subpasses. The pointers keep each SubpassData at a fixed address while the
	// vector grows.
	std::vector<std::unique_ptr<SubpassData>> subpassData;
	const char* debugName = nullptr;
};

class GraphicsPipelineBuilder
{
public:
	GraphicsPipelineBuilder();
	// pipelineInfo and viewportState point at members of this same object, so a copy would
	// describe the original and dangle once that was gone.
	GraphicsPipelineBuilder(const GraphicsPipelineBuilder&) = delete;
	GraphicsPipelineBuilder& operator=(const GraphicsPipelineBuilder&) = delete;

	GraphicsPipelineBuilder& RasterizationSamples(VkSampleCountFlagBits samples);
	// Zero if not called.
	GraphicsPipelineBuilder& Subpass(int index);
	GraphicsPipelineBuilder& Layout(VulkanPipelineLayout* layout);
	GraphicsPipelineBuilder& RenderPass(VulkanRenderPass* renderPass);
	GraphicsPipelineBuilder& Topology(VkPrimitiveTopology topology);
	GraphicsPipelineBuilder& Viewport(float x, float y, float width, float height, float minDepth = 0.0f, float maxDepth = 1.0f);
	GraphicsPipelineBuilder& Scissor(int x, int y, int width, int height);
	GraphicsPipelineBuilder& Cull(VkCullModeFlags cullMode, VkFrontFace frontFace);
	GraphicsPipelineBuilder& DepthStencilEnable(bool test, bool write, bool stencil);
	GraphicsPipelineBuilder& DepthClampEnable(bool value);
	GraphicsPipelineBuilder& DepthBias(bool enable, float biasConstantFactor, float biasClamp, float biasSlopeFactor);
	GraphicsPipelineBuilder& AddColorBlendAttachment(const ColorBlendAttachmentBuilder& state);
	// Takes the words by value, so a caller can move them in.
	GraphicsPipelineBuilder& AddVertexShader(std::vector<uint32_t> spirv);
	GraphicsPipelineBuilder& AddFragmentShader(std::vector<uint32_t> spirv);
	GraphicsPipelineBuilder& AddVertexBufferBinding(int index, size_t stride);
	GraphicsPipelineBuilder& AddVertexAttribute(int location, int binding, VkFormat format, size_t offset);
	GraphicsPipelineBuilder& AddDynamicState(VkDynamicState state);
	// Names the shader modules as well as the pipeline. The text is not copied.
	GraphicsPipelineBuilder& DebugName(const char* name) { debugName = name; return *this; }

	// Shader modules live only while the pipeline is created, and never
	// survive a failure.
	std::unique_ptr<VulkanPipeline> Create(VulkanDevice* device);

	// The root of the description: it points at the structs below, and those point at the vectors.
	VkGraphicsPipelineCreateInfo pipelineInfo = {};
	VkPipelineVertexInputStateCreateInfo vertexInputInfo = {};
	VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
	VkViewport viewport = {};
	VkRect2D scissor = {};
	VkPipelineViewportStateCreateInfo viewportState = {};
	VkPipelineRasterizationStateCreateInfo rasterizer = {};
	VkPipelineMultisampleStateCreateInfo multisampling = {};
	VkPipelineColorBlendStateCreateInfo colorBlending = {};
	VkPipelineDepthStencilStateCreateInfo depthStencil = {};
	VkPipelineDynamicStateCreateInfo dynamicState = {};

	// One entry per shader, matched by index with shaderCodes.
	std::vector<VkPipelineShaderStageCreateInfo> shaderStages;
	std::vector<VkPipelineColorBlendAttachmentState> colorBlendAttachments;
	std::vector<VkVertexInputBindingDescription> vertexInputBindings;
	std::vector<VkVertexInputAttributeDescription> vertexInputAttributes;
	std::vector<VkDynamicState> dynamicStates;
	// Kept until Create, because modules are made only there.
	std::vector<std::vector<uint32_t>> shaderCodes;
	const char* debugName = nullptr;
};
