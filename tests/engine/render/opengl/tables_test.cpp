// The device's pure choices: the scene pipeline of poly flags, the bloom
// weights and level sizes, the present variant and the shader sources.

#include "render/opengl/glrenderdevice.h"

#include "launcher/launchersettings.h"

#include <gtest/gtest.h>

namespace
{
	TEST(GLTables, PipelineIndexOfPolyFlagsAfterNormalising)
	{
		struct Case
		{
			uint32_t Flags;
			int Index;
		};
		// The index is a blend number (0 translucent, 1 modulated, 2 alpha blend, 3 opaque) plus 4
		// for invisible, 8 for depth writes and 16 for the mask. Invisible alone is still opaque
		// and so gains depth writes: 3 + 4 + 8 = 15. When translucent and modulated are both set,
		// translucent wins.
		const Case cases[] = {
			{ 0, 3 + 8 },                             // opaque gains depth writes
			{ PolyFlags::Masked, 3 + 8 + 16 },        // masked opaque: alpha test
			{ PolyFlags::Translucent | PolyFlags::Masked, 0 }, // loses the mask and depth writes
			{ PolyFlags::Translucent, 0 },
			{ PolyFlags::Modulated, 1 },
			{ PolyFlags::Modulated | PolyFlags::Masked, 1 + 16 },
			{ PolyFlags::Translucent | PolyFlags::Modulated, 0 },
			{ PolyFlags::AlphaBlend, 2 + 8 },
			{ PolyFlags::AlphaBlend | PolyFlags::Masked, 2 + 8 + 16 },
			{ PolyFlags::Invisible, 3 + 4 + 8 },
			{ PolyFlags::Invisible | PolyFlags::Translucent, 0 + 4 },
			{ PolyFlags::Occlude | PolyFlags::Translucent, 0 + 8 },
			{ PolyFlags::NoSmooth | PolyFlags::TwoSided, 3 + 8 },
			{ 0xFFFFFFFF, 32 },
		};
		for (const Case& c : cases)
			EXPECT_EQ(GLRenderDevice::GetPipelineIndex(GLRenderDevice::NormalizePolyFlags(c.Flags)), c.Index) << std::hex << c.Flags;
		// Must pass through unchanged. It contains the bits of every flag, so normalising it like
		// the others would lose pipeline 32.
		EXPECT_EQ(GLRenderDevice::NormalizePolyFlags(0xFFFFFFFF), 0xFFFFFFFFu);
	}

	TEST(GLTables, BlurWeightsOfBloomAmount128)
	{
		float weights[7] = {};
		// The width is 128 x 0.00745098 + 0.6 = 1.554. Weight 0 is the centre, followed by equal
		// pairs for distances 1, 2 and 3. Each is the centre times exp(-d² / (2 x 1.554²)): for
		// distance 1 that is 0.2625 x 0.813 = 0.2134.
		GLRenderDevice::ComputeBlurSamples(7, 128 * 0.00745098f + 0.6f, weights);
		const float expected[7] = { 0.2625f, 0.2134f, 0.2134f, 0.1146f, 0.1146f, 0.0407f, 0.0407f };
		float sum = 0.0f;
		for (int i = 0; i < 7; i++)
		{
			EXPECT_NEAR(weights[i], expected[i], 0.00015f) << i;
			sum += weights[i];
		}
		EXPECT_NEAR(sum, 1.0f, 1e-5f);

		// The narrowest and widest blurs still sum to one, centre heaviest.
		for (float theta : { 0.6f, 2.5f })
		{
			// 0.6 and 2.5 are the widths of bloom amounts 0 and 255. Entries 1, 3 and 5 are one
			// step further out each time, so comparing them shows the falloff.
			GLRenderDevice::ComputeBlurSamples(7, theta, weights);
			float total = 0.0f;
			for (float w : weights)
				total += w;
			EXPECT_NEAR(total, 1.0f, 1e-5f);
			EXPECT_GT(weights[0], weights[1]);
			EXPECT_GT(weights[3], weights[5]);
		}
	}

	TEST(GLTables, BlurLevelsHalveRoundingUp)
	{
		const auto levels = GLRenderDevice::GetBlurLevelSizes(1920, 1080);
		EXPECT_EQ(levels[0], std::make_pair(960, 540));
		EXPECT_EQ(levels[1], std::make_pair(480, 270));
		EXPECT_EQ(levels[2], std::make_pair(240, 135));
		// 135 is odd, and half of it, 67.5, goes up to 68.
		EXPECT_EQ(levels[3], std::make_pair(120, 68));
		const auto tiny = GLRenderDevice::GetBlurLevelSizes(3, 1);
		EXPECT_EQ(tiny[0], std::make_pair(2, 1));
		// Rounding up takes 3 to 2, then 1, and 1 stays 1, so no level reaches a size of 0.
		EXPECT_EQ(tiny[3], std::make_pair(1, 1));
	}

	TEST(GLTables, PresentVariantOfNeutralAndChangedColourSettings)
	{
		// The settings are shared by the whole process. They are changed only while the device is
		// constructed, which is when it takes its gamma and HDR choice, and are put back at once
		// so other tests see the old ones.
		LauncherSettings::RenderDeviceSettings saved = LauncherSettings::Get().RenderDevice;
		LauncherSettings::Get().RenderDevice.Gamma = GammaMode::D3D9;
		LauncherSettings::Get().RenderDevice.Hdr = false;
		NullRenderDevice device;
		LauncherSettings::Get().RenderDevice = saved;

		PresentConstants neutral;
		device.GetPresentConstants(neutral);
		// The variant is 1 for HDR, plus 2 for gamma mode 1, plus 4 x (colour mode + 1) when a
		// colour setting is not neutral.
		EXPECT_EQ(GLRenderDevice::GetPresentVariant(false, 0, device.ColorCorrectMode, neutral), 0);
		EXPECT_EQ(GLRenderDevice::GetPresentVariant(true, 0, device.ColorCorrectMode, neutral), 1);
		EXPECT_EQ(GLRenderDevice::GetPresentVariant(false, 1, device.ColorCorrectMode, neutral), 2);

		struct Case
		{
			uint8_t Brightness, Contrast, Saturation;
			int Mode;
			int Variant;
		};
		// Neutral is 128, 128, 255; the last row has it and gives 0 whatever the mode. Otherwise
		// the mode is clamped to 0 to 2: 7 counts as 2 and gives 12, -3 counts as 0 and gives 4.
		const Case cases[] = {
			{ 129, 128, 255, 1, 8 },
			{ 128, 100, 255, 0, 4 },
			{ 128, 128, 200, 2, 12 },
			{ 128, 128, 200, 7, 12 },
			{ 128, 128, 200, -3, 4 },
			{ 128, 128, 255, 2, 0 },
		};
		for (const Case& c : cases)
		{
			device.BrightnessLevel = c.Brightness;
			device.ContrastLevel = c.Contrast;
			device.SaturationLevel = c.Saturation;
			PresentConstants constants;
			device.GetPresentConstants(constants);
			EXPECT_EQ(GLRenderDevice::GetPresentVariant(false, 0, c.Mode, constants), c.Variant) << int(c.Brightness) << " " << int(c.Contrast) << " " << int(c.Saturation);
		}
	}

	TEST(GLTables, PresentDefinesInVariantOrder)
	{
		EXPECT_EQ(GLRenderDevice::GetPresentDefines(0), (std::vector<std::string>{ "GAMMA_MODE_D3D9" }));
		EXPECT_EQ(GLRenderDevice::GetPresentDefines(3), (std::vector<std::string>{ "HDR_MODE", "GAMMA_MODE_XOPENGL" }));
		EXPECT_EQ(GLRenderDevice::GetPresentDefines(4), (std::vector<std::string>{ "GAMMA_MODE_D3D9", "COLOR_CORRECT_MODE0" }));
		// 10 is 8 + 2: colour mode 1 with the second gamma mode and no HDR. Likewise 13 is 12 + 1.
		EXPECT_EQ(GLRenderDevice::GetPresentDefines(10), (std::vector<std::string>{ "GAMMA_MODE_XOPENGL", "COLOR_CORRECT_MODE1" }));
		EXPECT_EQ(GLRenderDevice::GetPresentDefines(13), (std::vector<std::string>{ "HDR_MODE", "GAMMA_MODE_D3D9", "COLOR_CORRECT_MODE2" }));
	}

	TEST(GLTables, SevenVirtualFilesAndTheSourcePrefix)
	{
		for (const char* name : { "shaders/Scene.vert", "shaders/Scene.frag", "shaders/PPStep.vert", "shaders/Present.frag", "shaders/BloomExtract.frag",
			"shaders/BloomCombine.frag", "shaders/Blur.frag" })
			EXPECT_NE(GLRenderDevice::GetShaderFile(name).find("void main()"), std::string::npos) << name;
		// Exact, case-sensitive names.
		EXPECT_EQ(GLRenderDevice::GetShaderFile("shaders/scene.vert"), "");
		// An unknown name gives an empty string, not an error, so a caller has to check for it.
		EXPECT_EQ(GLRenderDevice::GetShaderFile("Scene.vert"), "");
		// GLSL wants #version ahead of the defines. The #line directive restarts the count, so
		// line numbers in shader errors refer to the body however many defines there are.
		EXPECT_EQ(GLRenderDevice::BuildShaderSource("body", { "A", "B" }), "#version 420\r\n#define A\r\n#define B\r\n#line 1\r\nbody");
		EXPECT_EQ(GLRenderDevice::BuildShaderSource("", {}), "#version 420\r\n#line 1\r\n");
	}
}
