#include "core/errors.h"
#include "launcher/launchersettings.h"
#include "render/renderdevice.h"

#include "errorcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

namespace
{
	// Every device of this file reads the settings file of a data folder of
	// its own; the process-wide settings are read on first use, so the folder
	// is in place before any test runs.
	class RenderDeviceTest : public ::testing::Test
	{
	public:
		static void SetUpTestSuite()
		{
			Folder = std::make_unique<qetest::ScratchFolder>("qe-renderdevice");
			std::filesystem::create_directories(*Folder / "QuorvelEngine");
			std::ofstream(*Folder / "QuorvelEngine" / "Settings.json")
				<< R"({ "RenderDevice": { "Type": "OpenGL", "UseVSync": false, "Hdr": true, "HdrScale": 300, "Bloom": true,)"
				   R"( "BloomAmount": -1, "Antialias": "MSAA2x", "Gamma": "XOpenGL", "Light": "BrighterActors",)"
				   R"( "GammaCorrectScreenshots": false, "UseDebugLayer": true } })";
			setenv("XDG_DATA_HOME", Folder->Path().c_str(), 1);
		}
		static void TearDownTestSuite() { Folder.reset(); }

	protected:
		void SetUp() override { saved = LauncherSettings::Get().RenderDevice; }
		void TearDown() override { LauncherSettings::Get().RenderDevice = saved; }

		// A device made with the launcher's default "RenderDevice" settings
		// and the given gamma curve.
		static std::unique_ptr<NullRenderDevice> DefaultDevice(GammaMode gamma)
		{
			LauncherSettings::Get().RenderDevice = LauncherSettings::RenderDeviceSettings();
			LauncherSettings::Get().RenderDevice.Gamma = gamma;
			return std::make_unique<NullRenderDevice>();
		}

		static std::unique_ptr<qetest::ScratchFolder> Folder;
		LauncherSettings::RenderDeviceSettings saved;
	};

	std::unique_ptr<qetest::ScratchFolder> RenderDeviceTest::Folder;

	void ExpectPresentConstants(const PresentConstants& c, float contrast, float saturation, float brightness, float hdrScale, vec4 gamma)
	{
		EXPECT_FLOAT_EQ(c.Contrast, contrast);
		EXPECT_FLOAT_EQ(c.Saturation, saturation);
		EXPECT_FLOAT_EQ(c.Brightness, brightness);
		EXPECT_FLOAT_EQ(c.HdrScale, hdrScale);
		EXPECT_FLOAT_EQ(c.GammaCorrection.x, gamma.x);
		EXPECT_FLOAT_EQ(c.GammaCorrection.y, gamma.y);
		EXPECT_FLOAT_EQ(c.GammaCorrection.z, gamma.z);
		EXPECT_FLOAT_EQ(c.GammaCorrection.w, gamma.w);
	}
}

TEST_F(RenderDeviceTest, TakesTheLaunchersRenderDeviceSettingsFromTheSettingsFile)
{
	// The settings as the file gave them, before any test changed them.
	NullRenderDevice device;
	EXPECT_FALSE(device.UseVSync);
	EXPECT_TRUE(device.Hdr);
	EXPECT_EQ(device.HdrScale, 44); // 300, its low byte
	EXPECT_TRUE(device.Bloom);
	EXPECT_EQ(device.BloomAmount, 255); // -1, its low byte
	EXPECT_EQ(device.Antialias, 1);
	EXPECT_EQ(device.GammaMode, 1);
	EXPECT_EQ(device.LightMode, 2);
	EXPECT_FALSE(device.GammaCorrectScreenshots);
	EXPECT_TRUE(device.UseDebugLayer);

	// What the launcher never sets keeps the device's own defaults.
	EXPECT_EQ(device.Window, nullptr);
	EXPECT_FLOAT_EQ(device.Brightness, 0.5f);
	EXPECT_EQ(device.HitX + device.HitY + device.HitWidth + device.HitHeight, 0);
	EXPECT_EQ(device.GammaOffset + device.GammaOffsetRed + device.GammaOffsetGreen + device.GammaOffsetBlue, 0.0f);
	EXPECT_EQ(device.BrightnessLevel, 128);
	EXPECT_EQ(device.ContrastLevel, 128);
	EXPECT_EQ(device.SaturationLevel, 255);
	EXPECT_EQ(device.ColorCorrectMode, 1);
	EXPECT_FLOAT_EQ(device.LODBias, -0.5f);
	EXPECT_FALSE(device.Exec("stat fps"));

	// The launcher's defaults give the device's, except that screenshots are
	// gamma-corrected only when the launcher asks for it.
	LauncherSettings::Get().RenderDevice = LauncherSettings::RenderDeviceSettings();
	NullRenderDevice defaults;
	EXPECT_TRUE(defaults.UseVSync);
	EXPECT_FALSE(defaults.Hdr);
	EXPECT_EQ(defaults.HdrScale, 128);
	EXPECT_EQ(defaults.BloomAmount, 128);
	EXPECT_EQ(defaults.Antialias, 2);
	EXPECT_EQ(defaults.GammaMode, 0);
	EXPECT_EQ(defaults.LightMode, 0);
	EXPECT_FALSE(defaults.GammaCorrectScreenshots);
}

TEST_F(RenderDeviceTest, TheColourCurveOfANewDevice)
{
	const float hdrScale = 128 * 0.011764706f + 0.8f;
	EXPECT_NEAR(hdrScale, 2.3059f, 1e-4f);

	PresentConstants d3d9;
	DefaultDevice(GammaMode::D3D9)->GetPresentConstants(d3d9);
	ExpectPresentConstants(d3d9, 1, 1, 0, hdrScale, vec4(1, 1, 1, 0));

	PresentConstants xopengl;
	DefaultDevice(GammaMode::XOpenGL)->GetPresentConstants(xopengl);
	ExpectPresentConstants(xopengl, 1, 1, 0, hdrScale, vec4(1, 1, 1, 1));

	// The exponent is twice the brightness, kept within 0.05 and 2.99.
	struct Case
	{
		float brightness;
		float exponent;
	};
	for (Case c : { Case{ 0.0f, 0.05f }, Case{ -1.0f, 0.05f }, Case{ 0.8f, 1.6f }, Case{ 2.0f, 2.99f } })
	{
		SCOPED_TRACE(c.brightness);
		auto mode0 = DefaultDevice(GammaMode::D3D9);
		mode0->Brightness = c.brightness;
		PresentConstants out;
		mode0->GetPresentConstants(out);
		ExpectPresentConstants(out, 1, 1, 0, hdrScale, vec4(1 / c.exponent, 1 / c.exponent, 1 / c.exponent, 0));

		auto mode1 = DefaultDevice(GammaMode::XOpenGL);
		mode1->Brightness = c.brightness;
		mode1->GetPresentConstants(out);
		ExpectPresentConstants(out, 1, 1, 0, hdrScale, vec4(1, 1, 1, c.exponent));
	}
}

TEST_F(RenderDeviceTest, TheColourAdjustmentAndGammaOffsets)
{
	auto device = DefaultDevice(GammaMode::D3D9);
	device->ContrastLevel = 255;
	device->SaturationLevel = 0;
	device->BrightnessLevel = 0;
	device->GammaOffset = 0.5f;
	device->GammaOffsetRed = -2.0f;
	device->GammaOffsetBlue = 1.0f;
	device->HdrScale = 0;
	PresentConstants out;
	device->GetPresentConstants(out);
	// The red exponent falls below zero and is held at 0.001.
	ExpectPresentConstants(out, 4, -1, -1.8f, 0.8f, vec4(1000, 1 / 1.5f, 1 / 2.5f, 0));

	device->ContrastLevel = 0;
	device->BrightnessLevel = 255;
	device->GetPresentConstants(out);
	EXPECT_FLOAT_EQ(out.Contrast, 0.1f);
	EXPECT_FLOAT_EQ(out.Brightness, 1.8f);

	// The "XOpenGL" curve takes the offsets alone; an offset sum of -2 or less gives 1.
	device->GammaMode = 1;
	device->GammaOffset = 0.0f;
	device->GammaOffsetRed = -2.5f;
	device->GammaOffsetGreen = 1.0f;
	device->GammaOffsetBlue = 0.0f;
	device->GetPresentConstants(out);
	EXPECT_FLOAT_EQ(out.GammaCorrection.x, 1.0f);
	EXPECT_FLOAT_EQ(out.GammaCorrection.y, 0.5f);
	EXPECT_FLOAT_EQ(out.GammaCorrection.z, 1.0f);
	EXPECT_FLOAT_EQ(out.GammaCorrection.w, 1.0f);
}

TEST_F(RenderDeviceTest, GammaCorrectColorUndoesThePresentCurveAndKeepsAlpha)
{
	for (GammaMode mode : { GammaMode::D3D9, GammaMode::XOpenGL })
	{
		auto device = DefaultDevice(mode);
		const vec4 color(0.25f, 0.5f, 0.75f, 0.3f);
		vec4 out;
		device->GammaCorrectColor(out, color);
		EXPECT_EQ(out, color);

		// At another brightness the line colour goes through the inverse of
		// the "D3D9" curve, whatever the device's mode.
		device->Brightness = 1.0f;
		device->GammaOffsetGreen = -3.0f;
		device->GammaCorrectColor(out, color);
		EXPECT_FLOAT_EQ(out.x, std::pow(0.25f, 2.0f));
		EXPECT_FLOAT_EQ(out.y, std::pow(0.5f, 0.001f));
		EXPECT_FLOAT_EQ(out.z, std::pow(0.75f, 2.0f));
		EXPECT_EQ(out.w, 0.3f);

		device->GammaOffsetGreen = 0.0f;
		PresentConstants present;
		device->GammaMode = 0;
		device->GetPresentConstants(present);
		EXPECT_NEAR(std::pow(out.z, present.GammaCorrection.z), color.z, 1e-6f);
	}
}

TEST_F(RenderDeviceTest, TheFactoryServesVulkanAndOpenGLOnly)
{
	for (RenderAPI api : { RenderAPI::D3D11, RenderAPI::D3D12, RenderAPI::Unspecified, RenderAPI::Bitmap, RenderAPI(9) })
	{
		SCOPED_TRACE(int(api));
		EXPECT_EQ(qetest::ErrorMessage([&] { RenderDevice::Create(nullptr, api); }), "Render API not available on this platform");
	}

	// With nothing installed: the device that draws nothing, of the API asked for.
	for (RenderAPI api : { RenderAPI::Vulkan, RenderAPI::OpenGL })
	{
		std::unique_ptr<RenderDevice> device = RenderDevice::Create(nullptr, api);
		ASSERT_NE(dynamic_cast<NullRenderDevice*>(device.get()), nullptr);
		EXPECT_EQ(device->API, api);
		EXPECT_FALSE(device->IsTextureFormatSupported(0));
	}

	// An installed factory serves its own API only, and is given the window.
	struct MadeDevice : NullRenderDevice
	{
		using NullRenderDevice::NullRenderDevice;
	};
	Widget* const window = reinterpret_cast<Widget*>(uintptr_t(0x1000));
	RenderDevice::InstallFactory(RenderAPI::OpenGL, [](Widget* w) { return std::make_unique<MadeDevice>(w, RenderAPI::OpenGL); });
	RenderDevice::InstallFactory(RenderAPI::D3D11, [](Widget* w) { return std::make_unique<MadeDevice>(w, RenderAPI::D3D11); });
	std::unique_ptr<RenderDevice> made = RenderDevice::Create(window, RenderAPI::OpenGL);
	EXPECT_NE(dynamic_cast<MadeDevice*>(made.get()), nullptr);
	EXPECT_EQ(made->Window, window);
	std::unique_ptr<RenderDevice> vulkan = RenderDevice::Create(window, RenderAPI::Vulkan);
	EXPECT_EQ(dynamic_cast<MadeDevice*>(vulkan.get()), nullptr);
	EXPECT_EQ(vulkan->Window, window);
	EXPECT_EQ(qetest::ErrorMessage([&] { RenderDevice::Create(window, RenderAPI::D3D11); }), "Render API not available on this platform");

	// A factory that gives nothing is an error, not a missing device.
	RenderDevice::InstallFactory(RenderAPI::OpenGL, [](Widget*) { return std::unique_ptr<RenderDevice>(); });
	EXPECT_EQ(qetest::ErrorMessage([&] { RenderDevice::Create(window, RenderAPI::OpenGL); }), "The render device could not be created");

	RenderDevice::InstallFactory(RenderAPI::OpenGL, nullptr);
	RenderDevice::InstallFactory(RenderAPI::D3D11, nullptr);
	EXPECT_NE(dynamic_cast<NullRenderDevice*>(RenderDevice::Create(nullptr, RenderAPI::OpenGL).get()), nullptr);
}

namespace
{
	// A device that fails half-way through its construction, after its base
	// parts and a member that owns memory are made.
	int FailingDevicePartsFreed = 0;

	struct FailingDevicePart
	{
		~FailingDevicePart() { FailingDevicePartsFreed++; }
	};

	struct FailingBase : NullRenderDevice
	{
		~FailingBase() override { FailingDevicePartsFreed++; }
	};

	struct FailingDevice : FailingBase
	{
		FailingDevice()
		{
			owned = std::make_unique<FailingDevicePart>();
			ThrowError("No Vulkan device was found");
		}
		std::unique_ptr<FailingDevicePart> owned;
	};
}

TEST_F(RenderDeviceTest, ADeviceWhoseConstructionFailsIsFreedAndItsErrorPassesOn)
{
	FailingDevicePartsFreed = 0;
	RenderDevice::InstallFactory(RenderAPI::Vulkan, [](Widget*) -> std::unique_ptr<RenderDevice> { return std::make_unique<FailingDevice>(); });
	EXPECT_EQ(qetest::ErrorMessage([] { RenderDevice::Create(nullptr, RenderAPI::Vulkan); }), "No Vulkan device was found");
	RenderDevice::InstallFactory(RenderAPI::Vulkan, nullptr);
	// The member and the base part; the memory itself the sanitizer build checks.
	EXPECT_EQ(FailingDevicePartsFreed, 2);
}

TEST_F(RenderDeviceTest, TheProjectionOfAFrame)
{
	// A 90 degree view of a 200 x 100 frame: the edges of the view volume at
	// depth 1 and 32768 map to the clip box, depth 0 to 1.
	const mat4 projection = GetSceneFrameProjection(90.0f, 200.0f, 100.0f);
	auto project = [&](vec3 p) {
		vec4 clip = mat4::Transform(projection, vec4(p, 1.0f));
		return vec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
	};
	vec3 nearCorner = project(vec3(1.0f, 0.5f, 1.0f));
	EXPECT_NEAR(nearCorner.x, 1.0f, 1e-4f);
	EXPECT_NEAR(std::abs(nearCorner.y), 1.0f, 1e-4f);
	EXPECT_NEAR(nearCorner.z, 0.0f, 1e-4f);
	EXPECT_NEAR(project(vec3(0.0f, 0.0f, 32768.0f)).z, 1.0f, 1e-4f);

	SceneFrame frame;
	EXPECT_EQ(frame.NearClip, vec4(0.0f, 0.0f, 1.0f, -1.0f));
	EXPECT_EQ(frame.Owner, nullptr);
}
