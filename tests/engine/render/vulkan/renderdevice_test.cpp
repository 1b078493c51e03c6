// ctest-labels: display
// The Vulkan render device on the software driver: construction and its report.

#include "errorcapture.h"
#include "lavapipe.h"

#include "launcher/launchersettings.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/widget.h"

#include <algorithm>

namespace
{
	// Builds the render device on the software driver and checks its report and projection state,
	// then checks helper functions that need no device: dither values, device names, the bindless
	// check, blur weights, present variants and the letterbox. The fixture notes how many
	// validation lines exist before a test and turns each later one into a failure. Tests keep the
	// device in a local variable, so it is gone before TearDown closes the window it was made on.
	class VulkanRenderDeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ValidationBefore = vulkantest::ValidationLines().size();
			ASSERT_TRUE(vulkantest::UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
			Window = vulkantest::OpenVulkanWindow();
		}

		void TearDown() override
		{
			Window.reset();
			LauncherSettings::Get().RenderDevice.UseDebugLayer = false;
			std::vector<std::string> lines = vulkantest::ValidationLines();
			for (size_t i = ValidationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		std::unique_ptr<Widget> Window;
		size_t ValidationBefore = 0;
	};
}

TEST_F(VulkanRenderDeviceTest, ConstructionReportsTheDevice)
{
	auto device = std::make_unique<VulkanRenderDevice>(Window.get());
	ASSERT_TRUE(device->Device);
	EXPECT_TRUE(device->Commands && device->Samplers && device->Textures && device->Buffers && device->Shaders && device->Uploads && device->DescriptorSets
		&& device->RenderPasses && device->Framebuffers);
	std::vector<std::string> logged;
	for (const LogMessageLine& line : Logger::Instance().GetLines())
		logged.push_back(line.Text);
	EXPECT_NE(std::find(logged.begin(), logged.end(), "Vulkan device type: cpu"), logged.end());
	EXPECT_TRUE(device->Device->Instance->DebugLayerActive);

	// The null texture and the dither image reach the GPU with the first submission.
	ASSERT_TRUE(device->Textures->NullTextureView && device->Textures->DitherImageView);
	EXPECT_EQ(device->Textures->DitherImage->width, 8);
	device->Commands->WaitForTransfer();
	device.reset();
}

TEST(VulkanTextures, DitherValuesFollowTheOrderedPattern)
{
	const std::array<float, 64> values = VulkanTextureManager::DitherValues();
	// The values are (n + 0.5) / 64 for a rank n from 0 to 63: 0.5 / 64, 16.5 / 64 and 8.5 / 64
	// for the first three.
	EXPECT_EQ(values[0], 0.0078125f);
	EXPECT_EQ(values[1], 0.2578125f);
	EXPECT_EQ(values[2], 0.1328125f);
	const int lastRow[8] = { 54, 38, 62, 46, 55, 39, 63, 47 };
	for (int x = 0; x < 8; x++)
		EXPECT_EQ(values[56 + x], (lastRow[x] + 0.5f) / 64.0f) << x;
}

TEST(VulkanRenderDeviceReport, DeviceTypesAndVersions)
{
	EXPECT_EQ(VulkanDeviceTypeName(VK_PHYSICAL_DEVICE_TYPE_CPU), "cpu");
	EXPECT_EQ(VulkanDeviceTypeName(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), "discrete gpu");
	// Vulkan's named device types run from 0 to 4, so 5 and -2 lie outside them and come back as
	// plain decimal numbers, sign included.
	EXPECT_EQ(VulkanDeviceTypeName(static_cast<VkPhysicalDeviceType>(5)), "5");
	EXPECT_EQ(VulkanDeviceTypeName(static_cast<VkPhysicalDeviceType>(-2)), "-2");
	EXPECT_EQ(VulkanVersionText(VK_MAKE_VERSION(1, 3, 25)), "1.3.25");
}

TEST(VulkanRenderDeviceReport, BindlessNeedsAllThreeFeatures)
{
	// Each round switches off one of the three features and leaves the other two on, so a check
	// that overlooked one of them would fail in that round.
	for (int missing = 0; missing < 3; missing++)
	{
		VkPhysicalDeviceDescriptorIndexingFeatures features = {};
		features.descriptorBindingPartiallyBound = missing != 0;
		features.runtimeDescriptorArray = missing != 1;
		features.shaderSampledImageArrayNonUniformIndexing = missing != 2;
		EXPECT_EQ(qetest::ErrorText([&] { CheckBindlessSupport(features); }), "Pelloran requires a GPU that supports bindless textures!") << missing;
	}
	VkPhysicalDeviceDescriptorIndexingFeatures all = {};
	all.descriptorBindingPartiallyBound = all.runtimeDescriptorArray = all.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
	EXPECT_NO_THROW(CheckBindlessSupport(all));
}

TEST_F(VulkanRenderDeviceTest, SceneFrameSetsTheProjectionFactors)
{
	auto device = std::make_unique<VulkanRenderDevice>(Window.get());
	SceneFrame frame;
	frame.Width = 800;
	frame.Height = 600;
	frame.FX = 800.0f;
	frame.FY = 600.0f;
	frame.FX2 = 400.0f;
	frame.FY2 = 300.0f;
	frame.FovAngle = 90.0f;
	device->SetSceneFrame(&frame);
	// Half of 90 degrees has a tangent of 1, and 600 / 800 is 0.75. The two factors below agree
	// because 2 / 800 and 2 * 0.75 / 600 are both 0.0025.
	EXPECT_FLOAT_EQ(device->RProjZ, 1.0f);
	EXPECT_FLOAT_EQ(device->Aspect, 0.75f);
	EXPECT_FLOAT_EQ(device->RFX2, 0.0025f);
	EXPECT_FLOAT_EQ(device->RFY2, 0.0025f);
	EXPECT_EQ(device->CurrentFrame, &frame);
	EXPECT_EQ(device->Viewport.width, 800.0f);
	EXPECT_EQ(device->Viewport.minDepth, 0.1f);
	EXPECT_EQ(device->Viewport.maxDepth, 1.0f);
	// Outside a frame a flush only empties the caches.
	device->Flush(true);
	EXPECT_FALSE(device->IsLocked);
}

TEST(VulkanPostProcessing, BlurWeightsAreANormalisedGaussian)
{
	// The amounts are 0.6 and 0.6 + 1.9 = 2.5, a narrow and a wide curve.
	for (float amount : { 0.6f, 0.6f + 255 * 0.00745098f })
	{
		float weights[8] = {};
		ComputeBlurSamples(7, amount, weights);
		float sum = 0.0f;
		for (int i = 0; i < 7; i++)
			sum += weights[i];
		EXPECT_NEAR(sum, 1.0f, 1e-5f) << amount;
		// The centre weight comes first, followed by pairs of equal weight at growing distance
		// from it: 1 and 2, 3 and 4, 5 and 6.
		EXPECT_EQ(weights[1], weights[2]);
		EXPECT_EQ(weights[3], weights[4]);
		EXPECT_EQ(weights[5], weights[6]);
		EXPECT_GT(weights[0], weights[1]);
		EXPECT_GT(weights[1], weights[3]);
		EXPECT_EQ(weights[7], 0.0f) << "the eighth weight is not set";
	}
	EXPECT_NEAR(0.6f + 255 * 0.00745098f, 2.5f, 1e-5f);
}

TEST(VulkanPostProcessing, PresentVariantAndLetterbox)
{
	PresentConstants neutral;
	EXPECT_EQ(VulkanRenderDevice::GetPresentVariant(false, 0, 1, neutral), 0);
	PresentConstants contrast;
	contrast.Contrast = 1.2f;
	// 9 is 1 + (2 << 2), the same form as the 2 + (3 << 2) = 14 expected below: two low bits, and
	// a number from bit 2 upwards.
	EXPECT_EQ(VulkanRenderDevice::GetPresentVariant(true, 0, 1, contrast), 9);
	EXPECT_EQ(VulkanRenderDevice::GetPresentVariant(false, 1, 5, contrast), 2 + (3 << 2));

	VkRect2D box = VulkanRenderDevice::GetLetterbox(1920, 1200, 1920, 1080);
	EXPECT_EQ(box.offset.x, 0);
	// The 120 rows left over are split evenly, 60 above and 60 below.
	EXPECT_EQ(box.offset.y, 60);
	EXPECT_EQ(box.extent.width, 1920u);
	EXPECT_EQ(box.extent.height, 1080u);
	box = VulkanRenderDevice::GetLetterbox(800, 600, 800, 600);
	EXPECT_EQ(box.offset.x, 0);
	EXPECT_EQ(box.offset.y, 0);
	EXPECT_EQ(box.extent.width, 800u);
}
