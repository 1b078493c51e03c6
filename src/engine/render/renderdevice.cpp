/*
 * Keeps one factory slot per render API and does the colour arithmetic behind the present pass. A
 * new device copies the launcher's settings into its public fields; GetPresentConstants later
 * turns those fields and the current Brightness into shader constants, and GammaCorrectColor
 * raises a colour to the reciprocals of the "D3D9" exponents. A factory has to be installed before
 * Create runs for its API, otherwise Create returns the null device.
 */
#include "render/renderdevice.h"

#include "core/errors.h"
#include "launcher/launchersettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
	std::array<RenderDevice::Factory, 6>& InstalledRenderDeviceFactories()
	{
		// Built on the first call, so a factory can be installed even during static
		// initialisation.
		static std::array<RenderDevice::Factory, 6> factories;
		return factories;
	}

	// The stored integers are kept as their low byte.
	uint8_t SettingLowByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }

	// The gamma exponent that Brightness gives: twice it, kept within 0.05 to 2.99.
	float BrightnessExponent(float brightness) { return std::max(0.05f, std::min(2.99f, 2.0f * brightness)); }
}

RenderDevice::RenderDevice()
{
	const LauncherSettings::RenderDeviceSettings& settings = LauncherSettings::Get().RenderDevice;
	UseVSync = settings.UseVSync;
	Hdr = settings.Hdr;
	// Out-of-range values wrap rather than clamp: 300 becomes 44 and -1 becomes 255.
	HdrScale = SettingLowByte(settings.HdrScale);
	Bloom = settings.Bloom;
	BloomAmount = SettingLowByte(settings.BloomAmount);
	Antialias = SettingLowByte(static_cast<int32_t>(settings.Antialias));
	GammaMode = SettingLowByte(static_cast<int32_t>(settings.Gamma));
	LightMode = SettingLowByte(static_cast<int32_t>(settings.Light));
	GammaCorrectScreenshots = settings.GammaCorrectScreenshots;
	UseDebugLayer = settings.UseDebugLayer;
}

void RenderDevice::InstallFactory(RenderAPI api, Factory factory)
{
	const int index = static_cast<int>(api);
	if (index < 0 || index >= static_cast<int>(InstalledRenderDeviceFactories().size()))
		ThrowError("Render API not available on this platform");
	InstalledRenderDeviceFactories()[index] = std::move(factory);
}

std::unique_ptr<RenderDevice> RenderDevice::Create(Widget* window, RenderAPI api)
{
	// Checked before the table is indexed, so only two slots are ever read.
	if (api != RenderAPI::Vulkan && api != RenderAPI::OpenGL)
		ThrowError("Render API not available on this platform");

	const Factory& factory = InstalledRenderDeviceFactories()[static_cast<int>(api)];
	// Calling an empty std::function would throw std::bad_function_call.
	if (!factory)
		return std::make_unique<NullRenderDevice>(window, api);

	// A device that fails half-way through its construction is freed by the
	// factory's own owning pointer; its error reaches the caller as it is.
	std::unique_ptr<RenderDevice> device = factory(window);
	if (!device)
		ThrowError("The render device could not be created");
	return device;
}

bool RenderDevice::Exec(std::string text)
{
	(void)text;
	return false;
}

void RenderDevice::GetPresentConstants(PresentConstants& out) const
{
	// Maps 0 to 0.8, 128 to about 2.31 and 255 to 3.8.
	out.HdrScale = static_cast<float>(HdrScale) * 0.011764706f + 0.8f;

	const float e = BrightnessExponent(Brightness);
	if (GammaMode == 1)
	{
		// The "XOpenGL" curve: the brightness scales the colour in the present
		// pass; the offsets alone shape the gamma.
		auto channel = [&](float offset) {
			const float s = GammaOffset + offset;
			return s + 2.0f > 0.0f ? 1.0f / (s + 1.0f) : 1.0f;
		};
		// The last component is at least 0.05 here and exactly 0 in the other branch, which tells
		// the curves apart.
		out.GammaCorrection = vec4(channel(GammaOffsetRed), channel(GammaOffsetGreen), channel(GammaOffsetBlue), e);
	}
	else
	{
		// The "D3D9" curve, also for mode values the device does not know.
		const float c = GammaOffset + e;
		// Brightness 0.5 without offsets gives 1, Brightness 1 gives 0.5; the floor caps the
		// result at 1000 when negative offsets cancel the sum.
		auto channel = [&](float offset) { return 1.0f / std::max(0.001f, c + offset); };
		out.GammaCorrection = vec4(channel(GammaOffsetRed), channel(GammaOffsetGreen), channel(GammaOffsetBlue), 0.0f);
	}

	// Two slopes meet at 128: 64 gives 0.5, 128 gives 1, 255 gives 4.
	if (ContrastLevel >= 128)
		out.Contrast = 1.0f + 3.0f * static_cast<float>(ContrastLevel - 128) / 127.0f;
	else
		out.Contrast = std::max(0.1f, static_cast<float>(ContrastLevel) / 128.0f);
	// Runs from -1 at 0 to 1 at 255.
	out.Saturation = 1.0f - 2.0f * static_cast<float>(255 - SaturationLevel) / 255.0f;
	if (BrightnessLevel >= 128)
		out.Brightness = 1.8f * static_cast<float>(BrightnessLevel - 128) / 127.0f;
	else
		out.Brightness = -1.8f * static_cast<float>(128 - BrightnessLevel) / 128.0f;
}

void RenderDevice::GammaCorrectColor(vec4& out, const vec4& in) const
{
	const float e = BrightnessExponent(Brightness) + GammaOffset;
	// At Brightness 1, 0.25 becomes 0.0625, which the present exponent 0.5 brings back to 0.25.
	out.x = std::pow(in.x, std::max(0.001f, e + GammaOffsetRed));
	out.y = std::pow(in.y, std::max(0.001f, e + GammaOffsetGreen));
	out.z = std::pow(in.z, std::max(0.001f, e + GammaOffsetBlue));
	out.w = in.w;
}

mat4 GetSceneFrameProjection(float fovAngle, float fx, float fy)
{
	// With the near plane at 1, this is half the view's width: 1 for 90 degrees, and 0.75
	// vertically at 800x600.
	const float t = std::tan(fovAngle * 0.017453292f * 0.5f);
	const float aspect = fy / fx;
	return mat4::Frustum(-t, t, -aspect * t, aspect * t, 1.0f, 32768.0f, false, 1);
}
