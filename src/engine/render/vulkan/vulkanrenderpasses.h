#pragma once

#include "render/vulkan/vulkanobjects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class VulkanRenderDevice;

// A scene pipeline and the viewport depth range it draws in.
struct ScenePipelineEntry
{
	std::unique_ptr<VulkanPipeline> Pipeline;
	float MinDepth = 0.1f;
	float MaxDepth = 1.0f;
};

// The render passes, pipeline layouts and pipelines of the device: one scene
// pipeline per blend state, the line and rectangle pipelines, and those of
// bloom, present and screenshots.
class VulkanRenderPassManager
{
public:
	explicit VulkanRenderPassManager(VulkanRenderDevice* renderer);
	~VulkanRenderPassManager();
	VulkanRenderPassManager(const VulkanRenderPassManager&) = delete;
	VulkanRenderPassManager& operator=(const VulkanRenderPassManager&) = delete;

	static constexpr int NumScenePipelines = 33;
	static constexpr int NumPresentPipelines = 16;

	// The two scene render passes, for the current scene buffers; the scene,
	// line and rectangle pipelines made for the old ones go with them. Fails
	// without scene buffers.
	void CreateRenderPass();
	// The scene, line and rectangle pipelines.
	void CreatePipelines();
	// The present render pass for the swap chain's format (the old present
	// pipelines go with the old pass), then its pipelines.
	void CreatePresentRenderPass();
	void CreatePresentPipeline();
	// The entry a draw with these poly flags uses.
	ScenePipelineEntry* GetScenePipeline(uint32_t polyFlags);
	// The entry of the flash overlay (the alpha-blend entry).
	ScenePipelineEntry* GetEndFlashPipeline();
	// The index of the scene pipeline of the poly flags.
	static int GetScenePipelineIndex(uint32_t polyFlags);

	std::unique_ptr<VulkanPipelineLayout> ScenePipelineLayout;
	std::unique_ptr<VulkanRenderPass> SceneRenderPass;
	std::unique_ptr<VulkanRenderPass> SceneRenderPassContinue;
	std::array<ScenePipelineEntry, NumScenePipelines> ScenePipelines;
	std::array<ScenePipelineEntry, 2> LinePipelines;
	std::array<ScenePipelineEntry, 2> RectPipelines;

	std::unique_ptr<VulkanPipelineLayout> PresentPipelineLayout;
	std::unique_ptr<VulkanRenderPass> PresentRenderPass;
	std::array<std::unique_ptr<VulkanPipeline>, NumPresentPipelines> PresentPipelines;
	std::array<std::unique_ptr<VulkanPipeline>, NumPresentPipelines> ScreenshotPipelines;

	std::unique_ptr<VulkanPipelineLayout> BloomPipelineLayout;
	std::unique_ptr<VulkanPipeline> BloomExtract;
	std::unique_ptr<VulkanPipeline> BloomCombine;
	std::unique_ptr<VulkanPipeline> BloomCopy;
	std::unique_ptr<VulkanPipeline> BloomBlurVertical;
	std::unique_ptr<VulkanPipeline> BloomBlurHorizontal;
	std::unique_ptr<VulkanRenderPass> PPRenderPass;
	std::unique_ptr<VulkanRenderPass> PPRenderPassCombine;

private:
	void CreateScenePipelineLayout();
	void CreatePresentPipelineLayout();
	void CreateBloomPipelineLayout();
	// "PPRenderPass" and "PPRenderPassCombine".
	void CreateBloomRenderPass();
	void CreateScreenshotPipeline();
	void CreateBloomPipeline();
	// The rectangle, line and scene pipelines, last first.
	void DestroyScenePipelines();
	// The sample count of the current scene buffers.
	VkSampleCountFlagBits GetSceneSamples() const;
	// A full-screen pass: "shaders/PPStep.vert", no vertex input, one colour
	// attachment, blending ONE + ONE when additive, no depth test.
	std::unique_ptr<VulkanPipeline> CreatePostProcessPipeline(const std::vector<uint32_t>& fragmentShader, VulkanPipelineLayout* layout,
		VulkanRenderPass* renderPass, bool additive, const char* name);

	VulkanRenderDevice* renderer = nullptr;
};
