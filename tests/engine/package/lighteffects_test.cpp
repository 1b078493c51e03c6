// The light effect patterns: which pattern each LightEffect value picks, the
// inside test at the radius, the cone, shell and disc shapes, and the input
// weight that scales every result.
#include "package/lighteffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
	// A radius whose reciprocal is exact, so that distances given as fractions
	// of it give those fractions exactly.
	constexpr float Radius = 128.0f;

	LightEffectLight MakeLight(uint8_t effect)
	{
		LightEffectLight light;
		light.Location = vec3(10.0f, 20.0f, 30.0f);
		light.Radius = Radius;
		light.LightEffect = effect;
		light.TimeSeconds = 1.5f;
		return light;
	}

	// The intensity of one point at light + offset, on a surface facing along
	// the offset (so the cosine term is 1), with the given input weight.
	float Intensity(const LightEffectLight& light, const vec3& offset, float input = 1.0f)
	{
		vec3 point = light.Location + offset;
		float length = offset.Length();
		vec3 normal = length > 0.0f ? offset / length : vec3(0.0f, 0.0f, 1.0f);
		float output = -1.0f;
		ApplyLightEffect(light, 1, 1, &point, normal, &input, &output);
		return output;
	}

	// A grid of points scattered around the light, some outside its radius.
	std::vector<float> GridOutput(const LightEffectLight& light)
	{
		std::vector<vec3> points;
		for (int y = 0; y < 6; y++)
			for (int x = 0; x < 7; x++)
				points.push_back(light.Location + vec3(x * 31.0f - 90.0f, y * 27.0f - 70.0f, 40.0f));
		std::vector<float> input(points.size(), 0.75f);
		std::vector<float> output(points.size(), -1.0f);
		ApplyLightEffect(light, 7, 6, points.data(), vec3(0.0f, 0.6f, 0.8f), input.data(), output.data());
		return output;
	}
}

TEST(LightEffects, ValuesWithoutAPatternFallBackToTheStandardFalloff)
{
	std::vector<float> standard = GridOutput(MakeLight(0));
	bool anyLit = false;
	for (float value : standard)
		anyLit = anyLit || value > 0.0f;
	ASSERT_TRUE(anyLit);
	for (uint8_t effect : { 7, 11, 19, 20, 25, 255 })
		EXPECT_EQ(GridOutput(MakeLight(effect)), standard) << "LightEffect " << int(effect);
}

TEST(LightEffects, StandardFalloffScaledByCosineAndInput)
{
	// w = 0.75: (2w³ + 1 - 3w²) / w = 0.15625 / 0.75.
	LightEffectLight light = MakeLight(0);
	EXPECT_NEAR(Intensity(light, vec3(0.0f, 0.0f, 0.75f * Radius), 0.5f), 0.5f * 0.15625f / 0.75f, 1e-5f);

	// A surface seen at 60 degrees gets half of it.
	vec3 point = light.Location + vec3(0.0f, 0.0f, 0.75f * Radius);
	vec3 normal(0.0f, std::sqrt(0.75f), 0.5f);
	float input = 1.0f;
	float output = 0.0f;
	ApplyLightEffect(light, 1, 1, &point, normal, &input, &output);
	EXPECT_NEAR(output, 0.5f * 0.15625f / 0.75f, 1e-5f);
}

TEST(LightEffects, PointOnTheRadiusIsOutside)
{
	struct Case
	{
		uint8_t Effect;
		uint8_t LightCone;
		vec3 Direction;
	};
	// Each pattern with its light aimed at the point's direction, so that a
	// point just inside is lit.
	const Case cases[] = {
		{ 0, 0, { 1.0f, 0.0f, 0.0f } },
		{ 1, 0, { 0.0f, 1.0f, 0.0f } },
		{ 6, 0, { 0.0f, 0.0f, 1.0f } },
		// Phase 0, period 0: the beam points along -y.
		{ 4, 0, { 0.0f, -1.0f, 0.0f } },
		// Pitch and yaw 0: the cone faces +x.
		{ 8, 255, { 1.0f, 0.0f, 0.0f } },
		{ 12, 255, { 1.0f, 0.0f, 0.0f } },
	};
	for (const Case& c : cases)
	{
		LightEffectLight light = MakeLight(c.Effect);
		light.LightCone = c.LightCone;
		light.LightPeriod = 0;
		light.LightPhase = 0;
		EXPECT_GT(Intensity(light, c.Direction * (0.5f * Radius)), 0.0f) << "LightEffect " << int(c.Effect);
		EXPECT_EQ(Intensity(light, c.Direction * Radius), 0.0f) << "LightEffect " << int(c.Effect);
	}
}

TEST(LightEffects, ConeOfZeroLightsNothing)
{
	LightEffectLight light = MakeLight(8);
	light.LightCone = 0;
	EXPECT_EQ(Intensity(light, vec3(0.0f)), 0.0f);
	EXPECT_EQ(Intensity(light, vec3(0.3f * Radius, 0.0f, 0.0f)), 0.0f);
	for (float value : GridOutput(light))
		EXPECT_EQ(value, 0.0f);
}

TEST(LightEffects, SpotConeFallsOffAwayFromItsAxis)
{
	LightEffectLight light = MakeLight(8);
	light.LightCone = 255;
	// Yaw a quarter turn: the cone faces +y.
	light.Yaw = 16384;
	float onAxis = Intensity(light, vec3(0.0f, 0.4f * Radius, 0.0f));
	float offAxis = Intensity(light, vec3(0.2f * Radius, 0.4f * Radius, 0.0f));
	float behind = Intensity(light, vec3(0.0f, -0.4f * Radius, 0.0f));
	EXPECT_NEAR(onAxis, FalloffTable()[int(0.16f * 1023.0f)], 1e-5f);
	EXPECT_GT(offAxis, 0.0f);
	EXPECT_LT(offAxis, onAxis);
	EXPECT_EQ(behind, 0.0f);
	// Roll and the bits above 16 do not matter.
	light.Yaw = 16384 + 65536 * 3;
	EXPECT_EQ(Intensity(light, vec3(0.0f, 0.4f * Radius, 0.0f)), onAxis);
}

TEST(LightEffects, ShellIsABandJustInsideTheRadius)
{
	struct Case
	{
		float Fraction;
		float Expected;
	};
	const Case cases[] = {
		{ 0.9f, 1.0f },
		{ 0.85f, 0.5f },
		{ 0.99f, 0.1f },
		{ 0.8f, 0.0f },
		{ 1.0f, 0.0f },
		{ 0.5f, 0.0f },
		{ 1.2f, 0.0f },
	};
	LightEffectLight light = MakeLight(14);
	for (const Case& c : cases)
	{
		// No cosine term: the surface faces away from the light.
		vec3 point = light.Location + vec3(c.Fraction * Radius, 0.0f, 0.0f);
		float input = 0.5f;
		float output = -1.0f;
		ApplyLightEffect(light, 1, 1, &point, vec3(0.0f, 0.0f, 1.0f), &input, &output);
		EXPECT_NEAR(output, 0.5f * c.Expected, 1e-5f) << "at " << c.Fraction << " of the radius";
	}
}

TEST(LightEffects, DiscIgnoresHeight)
{
	LightEffectLight light = MakeLight(17);
	float flat = Intensity(light, vec3(0.6f * Radius, 0.0f, 0.0f));
	EXPECT_NEAR(flat, 1.0f - 0.36f, 1e-5f);
	for (float z : { -3.0f * Radius, -0.5f * Radius, 0.7f * Radius, 10.0f * Radius })
		EXPECT_NEAR(Intensity(light, vec3(0.6f * Radius, 0.0f, z)), flat, 1e-5f) << "height " << z;
	EXPECT_EQ(Intensity(light, vec3(0.0f, 1.5f * Radius, 0.0f)), 0.0f);
}

TEST(LightEffects, LinearAndNoneLightEveryPointByDistanceOnly)
{
	LightEffectLight linear = MakeLight(13);
	EXPECT_NEAR(Intensity(linear, vec3(0.25f * Radius, 0.0f, 0.0f), 0.5f), 0.5f * 0.75f, 1e-6f);
	EXPECT_EQ(Intensity(linear, vec3(2.0f * Radius, 0.0f, 0.0f)), 0.0f);

	for (float value : GridOutput(MakeLight(15)))
		EXPECT_EQ(value, 0.0f);
}

TEST(LightEffects, RotatingBeamStandsStillWithoutPeriod)
{
	LightEffectLight light = MakeLight(4);
	// A quarter turn: sine 1, cosine 0, so the beam points along -x.
	light.LightPhase = 64;
	light.LightPeriod = 0;
	vec3 inBeam(-0.5f * Radius, 0.0f, 0.0f);
	light.TimeSeconds = 0.0f;
	float early = Intensity(light, inBeam);
	light.TimeSeconds = 123.25f;
	EXPECT_GT(early, 0.0f);
	EXPECT_EQ(Intensity(light, inBeam), early);
	EXPECT_EQ(Intensity(light, vec3(0.0f, -0.5f * Radius, 0.0f)), 0.0f);

	// With a period the beam turns away.
	light.LightPeriod = 40;
	light.TimeSeconds = 0.25f;
	EXPECT_EQ(Intensity(light, inBeam), 0.0f);
}

TEST(LightEffects, RippleVariesWithTimeAroundTheFalloff)
{
	LightEffectLight light = MakeLight(1);
	vec3 offset(0.0f, 0.0f, 0.5f * Radius);
	float falloff = FalloffTable()[int(0.25f * 1023.0f)];
	for (float time : { 0.0f, 0.3f, 1.1f, 2.7f })
	{
		light.TimeSeconds = time;
		float value = Intensity(light, offset);
		EXPECT_GE(value, falloff * 0.2f - 1e-6f);
		EXPECT_LE(value, falloff + 1e-6f);
	}
	light.TimeSeconds = 0.0f;
	float first = Intensity(light, offset);
	light.TimeSeconds = 0.4f;
	EXPECT_NE(Intensity(light, offset), first);
}

TEST(LightEffects, TablesHoldTheirCurves)
{
	EXPECT_NEAR(SineTable()[256], 1.0f, 1e-6f);
	EXPECT_NEAR(CosineTable()[512], -1.0f, 1e-6f);
	EXPECT_NEAR(SineTable()[100], std::sin(100 * 0.006135923151542969), 1e-6);
	EXPECT_EQ(FalloffTable()[0], 1.0f);
	float d = std::sqrt(1023.0f * 0.0009765625f + 0.0001f);
	EXPECT_NEAR(FalloffTable()[1023], (2.0f * d * d * d + 1.0f - 3.0f * d * d) / d, 1e-6f);
	for (int i = 1; i < LightTableSize; i++)
		ASSERT_LE(FalloffTable()[i], FalloffTable()[i - 1]) << i;
}
