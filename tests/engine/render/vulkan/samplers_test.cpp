// ctest-labels: display
// The device's samplers: the four scene variants and the two samplers of
// post-processing, as the driver is asked to make them.

#include "renderdevicefixture.h"

#include "render/vulkan/vulkansamplers.h"

#include <map>

namespace
{
	// The create info of every sampler made while installed, by handle.
	class RecordedSamplers
	{
	public:
		// Swaps the global entry point for Record and keeps the old one in Forward. Pair each call
		// with Remove: a second Install in a row would save Record as its own forward, and the
		// next creation would call itself without end.
		void Install()
		{
			Infos().clear();
			Forward() = vkCreateSampler;
			vkCreateSampler = &Record;
		}
		// Puts the driver's function back but leaves Infos filled, because the test reads the
		// records after the hook is gone.
		void Remove() { vkCreateSampler = Forward(); }

		// The map is static because Record is a plain function pointer and gets no object to store
		// into.
		static std::map<VkSampler, VkSamplerCreateInfo>& Infos()
		{
			static std::map<VkSampler, VkSamplerCreateInfo> infos;
			return infos;
		}

	private:
		static PFN_vkCreateSampler& Forward()
		{
			static PFN_vkCreateSampler forward = nullptr;
			return forward;
		}
		static VKAPI_ATTR VkResult VKAPI_CALL Record(VkDevice device, const VkSamplerCreateInfo* info, const VkAllocationCallbacks* allocator, VkSampler* sampler)
		{
			VkResult result = Forward()(device, info, allocator, sampler);
			// The handle is only meaningful after a success, so a failed creation leaves no
			// record. The struct is copied since the caller's may be gone by the time the test
			// reads it.
			if (result == VK_SUCCESS)
				Infos()[*sampler] = *info;
			return result;
		}
	};

	using VulkanSamplersTest = vulkantest::RenderDeviceTest;

	struct SamplerExpectation
	{
		const char* what;
		VkFilter filter;
		VkSamplerMipmapMode mipmapMode;
		VkSamplerAddressMode addressMode;
		bool anisotropy;
		const char* debugName;
	};

	// One filter stands for both minification and magnification, and one address mode for all
	// three axes. Anisotropy expects a maximum of 8 when on and 1 when off.
	void ExpectSampler(const VkSamplerCreateInfo& info, const SamplerExpectation& expected, float lodBias)
	{
		SCOPED_TRACE(expected.what);
		EXPECT_EQ(info.minFilter, expected.filter);
		EXPECT_EQ(info.magFilter, expected.filter);
		EXPECT_EQ(info.mipmapMode, expected.mipmapMode);
		EXPECT_EQ(info.addressModeU, expected.addressMode);
		EXPECT_EQ(info.addressModeV, expected.addressMode);
		EXPECT_EQ(info.addressModeW, expected.addressMode);
		EXPECT_EQ(info.anisotropyEnable, expected.anisotropy ? VK_TRUE : VK_FALSE);
		EXPECT_EQ(info.maxAnisotropy, expected.anisotropy ? 8.0f : 1.0f);
		EXPECT_EQ(info.mipLodBias, lodBias);
		EXPECT_EQ(info.compareEnable, VK_FALSE);
		EXPECT_EQ(info.minLod, 0.0f);
		EXPECT_EQ(info.maxLod, 100.0f);
		EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_INT_OPAQUE_BLACK);
		EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
	}
}

TEST_F(VulkanSamplersTest, SceneVariantsAndPostProcessingSamplers)
{
	// The scene samplers are compared with a literal -0.5 below, so the test stops here if the
	// renderer has another bias. No hook is installed yet, so leaving early is harmless.
	ASSERT_EQ(Renderer->LODBias, -0.5f);
	RecordedSamplers recorded;
	vulkantest::RecordedNames names;
	recorded.Install();
	names.Install();
	// A second sampler manager, made as the device makes its own.
	auto samplers = std::make_unique<VulkanSamplerManager>(Renderer.get());
	// Both hooks come off before the next ASSERT, which returns from the test when it fails and
	// would otherwise leave them in place.
	names.Remove();
	recorded.Remove();
	// Four scene variants plus two post-processing samplers. The map is keyed by handle, so this
	// also demands six distinct handles.
	ASSERT_EQ(RecordedSamplers::Infos().size(), 6u);

	// Variant bit 0 filters nearest, bit 1 mirrors at the edges.
	const SamplerExpectation scene[4] = {
		{ "variant 0", VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, true, "SceneSampler" },
		{ "variant 1", VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, true, "SceneSampler" },
		{ "variant 2", VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, true, "SceneSampler" },
		{ "variant 3", VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE, true, "SceneSampler" },
	};
	for (int variant = 0; variant < 4; variant++)
	{
		ASSERT_TRUE(samplers->Samplers[variant]);
		VkSampler handle = samplers->Samplers[variant]->sampler;
		// Looked up with count first, because operator[] would insert a zeroed record for an
		// unknown handle.
		ASSERT_TRUE(RecordedSamplers::Infos().count(handle)) << variant;
		ExpectSampler(RecordedSamplers::Infos()[handle], scene[variant], -0.5f);
		EXPECT_EQ(names.NameOf(handle), scene[variant].debugName);
	}

	// Post-processing samplers differ from the scene's in having no anisotropy and, as passed
	// below, a bias of 0 whatever the renderer's LODBias.
	const SamplerExpectation nearestRepeat = { "ppNearestRepeat", VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, false, "ppNearestRepeat" };
	const SamplerExpectation linearClamp = { "ppLinearClamp", VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, "ppLinearClamp" };
	for (auto [sampler, expected] : { std::make_pair(samplers->PPNearestRepeat.get(), nearestRepeat), std::make_pair(samplers->PPLinearClamp.get(), linearClamp) })
	{
		ASSERT_TRUE(sampler);
		ASSERT_TRUE(RecordedSamplers::Infos().count(sampler->sampler));
		ExpectSampler(RecordedSamplers::Infos()[sampler->sampler], expected, 0.0f);
		EXPECT_EQ(names.NameOf(sampler->sampler), expected.debugName);
	}

	// The device's own are there too, one per variant.
	for (const auto& sampler : Renderer->Samplers->Samplers)
		EXPECT_TRUE(sampler && sampler->sampler != VK_NULL_HANDLE);
	EXPECT_TRUE(Renderer->Samplers->PPNearestRepeat && Renderer->Samplers->PPLinearClamp);
	samplers.reset();
}
