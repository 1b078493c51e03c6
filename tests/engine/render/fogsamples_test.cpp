#include "render/fogsamples.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/model.h"
#include "level/propertyoffsets_actor.h"
#include "render/lights.h"
#include "render/renderdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Light actors whose script properties live in small blocks of this
	// test's own layout, and a model whose light-map entries the test sets.
	class FogFixture : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t HueOffset = 12;
		static constexpr uint64_t SaturationOffset = 13;
		static constexpr uint64_t BrightnessOffset = 14;
		static constexpr uint64_t VolumeBrightnessOffset = 15;
		static constexpr uint64_t VolumeFogOffset = 16;
		static constexpr uint64_t VolumeRadiusOffset = 17;
		static constexpr uint64_t BlockSize = 32;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.LightHue = { HueOffset, 1 };
			PropOffsets_Actor.LightSaturation = { SaturationOffset, 1 };
			PropOffsets_Actor.LightBrightness = { BrightnessOffset, 1 };
			PropOffsets_Actor.VolumeBrightness = { VolumeBrightnessOffset, 1 };
			PropOffsets_Actor.VolumeFog = { VolumeFogOffset, 1 };
			PropOffsets_Actor.VolumeRadius = { VolumeRadiusOffset, 1 };
			Model = GC::New<UModel>(NameString("FogModel"), nullptr, ObjectFlags(0));
		}

		void TearDown() override
		{
			for (UActor* actor : blocks)
				actor->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
		}

		// A light with the given volume properties; its volume values are
		// computed on first use.
		UActor* NewVolumeLight(const vec3& location, uint8_t volumeRadius, uint8_t brightness = 255, uint8_t volumeBrightness = 64, uint8_t volumeFog = 255,
			uint8_t hue = 0, uint8_t saturation = 0)
		{
			UActor* light = GC::New<UActor>(NameString("FogLight" + std::to_string(blocks.size())), nullptr, ObjectFlags(0));
			light->PropertyData.Data = std::calloc(1, BlockSize);
			light->PropertyData.Size = BlockSize;
			blocks.push_back(light);
			light->Location() = location;
			light->VolumeRadius() = volumeRadius;
			light->LightBrightness() = brightness;
			light->VolumeBrightness() = volumeBrightness;
			light->VolumeFog() = volumeFog;
			light->LightHue() = hue;
			light->LightSaturation() = saturation;
			return light;
		}

		// A light whose volume values are already there, so the colour is known
		// whatever the hue conversion gives.
		UActor* NewComputedLight(const vec3& centre, float radius, const vec3& color, float density, float fogFactor)
		{
			UActor* light = NewVolumeLight(centre, 0);
			light->LightColor.Color = color;
			light->LightColor.Factors[0] = density;
			light->LightColor.Factors[1] = fogFactor;
			light->LightColor.Factors[2] = radius;
			light->LightColor.Location = centre;
			return light;
		}

		// Appends a light-map entry to the model and returns its index.
		int32_t AddEntry(int32_t sizeU, int32_t sizeV, const vec3& pan, float scaleU, float scaleV)
		{
			LightMapEntry entry;
			entry.Pan = pan;
			entry.SizeU = sizeU;
			entry.SizeV = sizeV;
			entry.ScaleU = scaleU;
			entry.ScaleV = scaleV;
			Model->LightMaps.Add(entry);
			return int32_t(Model->LightMaps.Size() - 1);
		}

		// One sample at the point: a 1x1 map on axis-aligned unit axes whose
		// U pan cancels the half-texel offset.
		void SampleAt(FogSamples& samples, const vec3& point)
		{
			SurfaceFacet facet;
			facet.Origin = point;
			facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
			facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
			facet.ZAxis = vec3(0.0f, 0.0f, 1.0f);
			ASSERT_TRUE(samples.Setup(Model, facet, AddEntry(1, 1, vec3(8.0f, 0.0f, 0.0f), 16.0f, 16.0f)));
			ASSERT_EQ(samples.Positions[0], point);
		}

		UModel* Model = nullptr;

	private:
		std::vector<UActor*> blocks;
		PropertyOffsets_Actor savedActor;
	};

	// Simpson's rule for the integral of max(0, 1 − |q|²) along the ray from
	// the viewer to the sample, q the point in units of the sphere's radius
	// from its centre, times 3/4 (a ray through a whole sphere gives 1).
	double FogSimpsonIntegral(const vec3& viewer, const vec3& sample, const vec3& centre, double radius)
	{
		const double dx = double(sample.x) - viewer.x, dy = double(sample.y) - viewer.y, dz = double(sample.z) - viewer.z;
		const double length = std::sqrt(dx * dx + dy * dy + dz * dz) / radius;
		// t runs from 0 at the viewer to length at the sample.
		auto integrand = [&](double t) {
			const double s = t / length;
			const double qx = (viewer.x + s * dx - centre.x) / radius;
			const double qy = (viewer.y + s * dy - centre.y) / radius;
			const double qz = (viewer.z + s * dz - centre.z) / radius;
			return std::max(0.0, 1.0 - (qx * qx + qy * qy + qz * qz));
		};
		// Steps of at most 1/2000 of the radius, an even count.
		int64_t steps = std::max<int64_t>(2000, int64_t(std::ceil(length * 2000.0)));
		steps += steps % 2;
		const double h = length / double(steps);
		double sum = integrand(0.0) + integrand(length);
		for (int64_t i = 1; i < steps; i++)
			sum += integrand(double(i) * h) * (i % 2 ? 4.0 : 2.0);
		return 0.75 * sum * h / 3.0;
	}

	// The integral, read back from a sample: with a white colour, density
	// 1/4 and fog factor 1/4, one light leaves r = g = b = u and a = u / 2.
	constexpr float UnitDensity = 0.25f;
	constexpr float HalfFog = 0.25f;
}

TEST_F(FogFixture, VolumeIntegralMatchesQuadrature)
{
	struct Case
	{
		const char* Name;
		vec3 Viewer;
		vec3 Centre;
		float Radius;
		vec3 Sample;
		// The integral is known to be 0 or 1 besides the quadrature.
		float Exact;
	};
	const Case cases[] = {
		{ "through the centre of a sphere between viewer and sample", { 0, 0, 0 }, { 100, 0, 0 }, 25, { 200, 0, 0 }, 1.0f },
		{ "off-centre chord", { 0, 0, 0 }, { 100, 15, -5 }, 25, { 200, 0, 0 }, -1.0f },
		{ "viewer inside the sphere", { 0, 0, 0 }, { 10, 5, 0 }, 50, { 300, 40, 0 }, -1.0f },
		{ "viewer inside, sample beyond the far side", { 20, -10, 5 }, { 0, 0, 0 }, 75, { -400, 30, 10 }, -1.0f },
		{ "sample inside the sphere", { 0, 0, 0 }, { 200, 0, 0 }, 50, { 190, 10, 0 }, -1.0f },
		{ "viewer and sample inside", { 0, 0, 0 }, { 10, 0, 0 }, 100, { 40, 30, 0 }, -1.0f },
		{ "sphere wholly behind the viewer", { 0, 0, 0 }, { -100, 0, 0 }, 25, { 200, 0, 0 }, 0.0f },
		{ "sphere behind the viewer, viewer near its surface", { 0, 0, 0 }, { -30, 0, 0 }, 25, { 200, 0, 0 }, 0.0f },
		{ "sphere wholly beyond the sample", { 0, 0, 0 }, { 300, 0, 0 }, 25, { 200, 0, 0 }, 0.0f },
		{ "sphere beyond the sample, sample near its surface", { 0, 0, 0 }, { 226, 0, 0 }, 25, { 200, 0, 0 }, 0.0f },
		{ "ray passing beside the sphere", { 0, 0, 0 }, { 100, 40, 0 }, 25, { 200, 0, 0 }, 0.0f },
		{ "viewer far from a small sphere", { -20000, 0, 0 }, { 30000, 10, 0 }, 25, { 30100, 0, 0 }, -1.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		FogSamples samples;
		SampleAt(samples, c.Sample);
		samples.AddVolumeLight(NewComputedLight(c.Centre, c.Radius, vec3(1.0f, 1.0f, 1.0f), UnitDensity, HalfFog), c.Viewer);
		const double expected = FogSimpsonIntegral(c.Viewer, c.Sample, c.Centre, c.Radius);
		if (c.Exact >= 0.0f)
		{
			EXPECT_NEAR(expected, c.Exact, 1e-5);
		}
		const vec4 color = samples.Colors[0];
		EXPECT_NEAR(color.x, expected, 1e-4);
		EXPECT_EQ(color.y, color.x);
		EXPECT_EQ(color.z, color.x);
		EXPECT_NEAR(color.w, expected / 2.0, 5e-5);
		if (c.Exact == 0.0f)
		{
			EXPECT_EQ(color, vec4(0.0f, 0.0f, 0.0f, 0.0f));
		}
	}
}

TEST_F(FogFixture, GridSamplesIntegrateEachRay)
{
	// A tilted surface with skewed, unequal axes; the sphere reaches part of
	// the grid, so samples inside, outside and across its edge all occur.
	SurfaceFacet facet;
	facet.Origin = vec3(50.0f, -20.0f, 10.0f);
	facet.XAxis = vec3(1.0f, 0.0f, 0.5f);
	facet.YAxis = vec3(0.3f, 2.0f, 0.0f);
	const int32_t entry = AddEntry(7, 5, vec3(-20.0f, -30.0f, 0.0f), 16.0f, 8.0f);
	FogSamples samples;
	ASSERT_TRUE(samples.Setup(Model, facet, entry));
	ASSERT_EQ(samples.Width, 7);
	ASSERT_EQ(samples.Height, 5);

	const vec3 viewer(-150.0f, 40.0f, 200.0f);
	const vec3 centre(60.0f, -25.0f, 20.0f);
	const float radius = 30.0f;
	samples.AddVolumeLight(NewComputedLight(centre, radius, vec3(1.0f, 1.0f, 1.0f), UnitDensity, HalfFog), viewer);
	int reached = 0;
	for (int32_t i = 0; i < samples.Height; i++)
	{
		for (int32_t j = 0; j < samples.Width; j++)
		{
			SCOPED_TRACE("row " + std::to_string(i) + ", column " + std::to_string(j));
			const uint64_t k = uint64_t(i) * 7 + uint64_t(j);
			const double expected = FogSimpsonIntegral(viewer, samples.Positions[k], centre, radius);
			EXPECT_NEAR(samples.Colors[k].x, expected, 1e-4);
			EXPECT_NEAR(samples.Colors[k].w, expected / 2.0, 5e-5);
			reached += expected > 0.01 ? 1 : 0;
		}
	}
	EXPECT_GE(reached, 20);
	EXPECT_LE(reached, 30);
}

TEST_F(FogFixture, SamplesLieOnTheLightMapTexels)
{
	// A 1x1 map on orthonormal axes: one sample at pan U − ½ UScale, pan V.
	{
		SurfaceFacet facet;
		facet.Origin = vec3(100.0f, 200.0f, 300.0f);
		facet.XAxis = vec3(0.0f, 1.0f, 0.0f);
		facet.YAxis = vec3(0.0f, 0.0f, -1.0f);
		FogSamples samples;
		ASSERT_TRUE(samples.Setup(Model, facet, AddEntry(1, 1, vec3(40.0f, 12.0f, 999.0f), 32.0f, 64.0f)));
		EXPECT_EQ(samples.Width, 1);
		EXPECT_EQ(samples.Height, 1);
		EXPECT_EQ(samples.Positions[0], vec3(100.0f, 200.0f + 40.0f - 16.0f, 300.0f - 12.0f));
		EXPECT_EQ(samples.Colors[0], vec4(0.0f, 0.0f, 0.0f, 0.0f));
	}

	// Skewed axes of different lengths: every sample satisfies both texel
	// equations and lies in the axes' plane through the origin.
	SurfaceFacet facet;
	facet.Origin = vec3(-64.0f, 32.0f, 8.0f);
	facet.XAxis = vec3(0.5f, 0.25f, 0.0f);
	facet.YAxis = vec3(0.25f, -1.0f, 0.75f);
	const vec3 pan(-8.0f, 5.0f, 0.0f);
	const float scaleU = 16.0f, scaleV = 24.0f;
	FogSamples samples;
	ASSERT_TRUE(samples.Setup(Model, facet, AddEntry(4, 3, pan, scaleU, scaleV)));
	const vec3 normal = cross(facet.XAxis, facet.YAxis);
	for (int32_t i = 0; i < 3; i++)
	{
		for (int32_t j = 0; j < 4; j++)
		{
			SCOPED_TRACE("row " + std::to_string(i) + ", column " + std::to_string(j));
			const vec3 d = samples.Positions[uint64_t(i) * 4 + uint64_t(j)] - facet.Origin;
			EXPECT_NEAR(dot(facet.XAxis, d), pan.x + (float(j) - 0.5f) * scaleU, 1e-3f);
			EXPECT_NEAR(dot(facet.YAxis, d), pan.y + float(i) * scaleV, 1e-3f);
			EXPECT_NEAR(dot(normal, d), 0.0f, 1e-3f);
		}
	}

	// Axes that span no plane give finite positions.
	const vec3 degenerate[][2] = { { vec3(1.0f, 0.0f, 0.0f), vec3(2.0f, 0.0f, 0.0f) }, { vec3(0.0f), vec3(0.0f, 1.0f, 0.0f) }, { vec3(0.0f), vec3(0.0f) } };
	for (const auto& axes : degenerate)
	{
		SurfaceFacet flat;
		flat.XAxis = axes[0];
		flat.YAxis = axes[1];
		ASSERT_TRUE(samples.Setup(Model, flat, AddEntry(3, 2, pan, scaleU, scaleV)));
		for (uint64_t k = 0; k < 6; k++)
			EXPECT_TRUE(std::isfinite(samples.Positions[k].x) && std::isfinite(samples.Positions[k].y) && std::isfinite(samples.Positions[k].z));
	}
}

TEST_F(FogFixture, BadEntriesLeaveNothingToSample)
{
	SurfaceFacet facet;
	facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
	facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
	const int32_t good = AddEntry(3, 3, vec3(0.0f), 16.0f, 16.0f);
	const int32_t zeroWidth = AddEntry(0, 3, vec3(0.0f), 16.0f, 16.0f);
	const int32_t negativeHeight = AddEntry(3, -2, vec3(0.0f), 16.0f, 16.0f);
	const int32_t tooWide = AddEntry(8193, 1, vec3(0.0f), 16.0f, 16.0f);
	const int32_t tooTall = AddEntry(1, 8193, vec3(0.0f), 16.0f, 16.0f);
	const int32_t hostile = AddEntry(0x40000000, 0x40000000, vec3(0.0f), 16.0f, 16.0f);
	UActor* light = NewComputedLight(vec3(0.0f, 0.0f, 0.0f), 1000.0f, vec3(1.0f), 1.0f, 1.0f);

	FogSamples samples;
	for (int32_t index : { zeroWidth, negativeHeight, tooWide, tooTall, hostile, -1, int32_t(Model->LightMaps.Size()), 1 << 30 })
	{
		SCOPED_TRACE("entry " + std::to_string(index));
		ASSERT_TRUE(samples.Setup(Model, facet, good));
		EXPECT_FALSE(samples.Setup(Model, facet, index));
		EXPECT_EQ(samples.Width, 0);
		EXPECT_EQ(samples.Height, 0);
		samples.AddVolumeLight(light, vec3(0.0f, 0.0f, 500.0f));
		for (uint64_t k = 0; k < 9; k++)
			EXPECT_EQ(samples.Colors[k], vec4(0.0f, 0.0f, 0.0f, 0.0f));
	}
	EXPECT_FALSE(samples.Setup(nullptr, facet, 0));
	EXPECT_EQ(samples.Width, 0);

	// The largest map allowed is sampled.
	const int32_t widest = AddEntry(8192, 2, vec3(0.0f), 16.0f, 16.0f);
	EXPECT_TRUE(samples.Setup(Model, facet, widest));
	EXPECT_EQ(samples.Width, 8192);
}

TEST_F(FogFixture, ArraysOnlyGrowAndSetupClearsColours)
{
	SurfaceFacet facet;
	facet.XAxis = vec3(1.0f, 0.0f, 0.0f);
	facet.YAxis = vec3(0.0f, 1.0f, 0.0f);
	const int32_t big = AddEntry(5, 4, vec3(0.0f), 16.0f, 16.0f);
	const int32_t small = AddEntry(2, 2, vec3(0.0f), 16.0f, 16.0f);
	UActor* light = NewComputedLight(vec3(30.0f, 30.0f, 0.0f), 200.0f, vec3(1.0f), 1.0f, 1.0f);

	FogSamples samples;
	ASSERT_TRUE(samples.Setup(Model, facet, big));
	samples.AddVolumeLight(light, vec3(30.0f, 30.0f, 400.0f));
	ASSERT_GT(samples.Colors[0].w, 0.0f);
	ASSERT_TRUE(samples.Setup(Model, facet, small));
	EXPECT_EQ(samples.Colors.Size(), 20u);
	EXPECT_EQ(samples.Positions.Size(), 20u);
	for (uint64_t k = 0; k < 4; k++)
		EXPECT_EQ(samples.Colors[k], vec4(0.0f, 0.0f, 0.0f, 0.0f));
	// Row 1 of the 2x2 map starts at its second entry pair.
	EXPECT_EQ(samples.Positions[2], vec3(-8.0f, 16.0f, 0.0f));
}

TEST_F(FogFixture, LightsBlendInOrder)
{
	// Every sample ray passes through the whole of each sphere: u = 1.
	const vec3 viewer(0.0f, 0.0f, 0.0f);
	FogSamples samples;
	SampleAt(samples, vec3(400.0f, 0.0f, 0.0f));
	// v = 4 × 0.125 = 0.5, w = 0.5 × 0.5 × 2 = 0.5.
	UActor* red = NewComputedLight(vec3(100.0f, 0.0f, 0.0f), 50.0f, vec3(1.0f, 0.0f, 0.0f), 0.125f, 0.5f);
	// v = 4 × 0.0625 = 0.25, w = 0.25 × 1 × 2 = 0.5.
	UActor* green = NewComputedLight(vec3(250.0f, 0.0f, 0.0f), 50.0f, vec3(0.0f, 1.0f, 0.0f), 0.0625f, 1.0f);

	samples.AddVolumeLight(red, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.5f, 0.0f, 0.0f, 0.5f));
	samples.AddVolumeLight(green, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.25f, 0.25f, 0.0f, 1.0f));

	SampleAt(samples, vec3(400.0f, 0.0f, 0.0f));
	samples.AddVolumeLight(green, viewer);
	samples.AddVolumeLight(red, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.5f, 0.125f, 0.0f, 1.0f));

	// A dense light saturates: v and w at most 1, so the old colour is
	// replaced by the light's, and alpha stays at 1.
	UActor* dense = NewComputedLight(vec3(100.0f, 0.0f, 0.0f), 50.0f, vec3(0.25f, 0.5f, 0.75f), 2.0f, 1.0f);
	samples.AddVolumeLight(dense, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.25f, 0.5f, 0.75f, 1.0f));
	// Colours add up to at most 1.
	UActor* white = NewComputedLight(vec3(100.0f, 0.0f, 0.0f), 50.0f, vec3(0.9f, 0.9f, 0.9f), 2.0f, 0.0f);
	samples.AddVolumeLight(white, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(FogFixture, VolumeValuesComeFromTheLightOnce)
{
	UActor* light = NewVolumeLight(vec3(100.0f, 0.0f, 0.0f), 3, 200, 8, 51, 40, 100);
	FogSamples samples;
	SampleAt(samples, vec3(300.0f, 0.0f, 0.0f));
	samples.AddVolumeLight(light, vec3(0.0f, 0.0f, 0.0f));

	const UActor::LightColorRecord& volume = light->LightColor;
	EXPECT_FLOAT_EQ(volume.Factors[0], 200.0f / 255.0f * 8.0f / 64.0f);
	EXPECT_FLOAT_EQ(volume.Factors[1], 0.2f);
	EXPECT_EQ(volume.Factors[2], 100.0f);
	EXPECT_EQ(volume.Location, vec3(100.0f, 0.0f, 0.0f));
	// The colour takes brightness 128, not the light's own.
	EXPECT_EQ(volume.Color, HsbToColor(40, 100, 128));
	// Through the middle of the sphere: u = 1, v = 4 × density, w = v × 0.4.
	const float v = 4.0f * volume.Factors[0];
	EXPECT_NEAR(samples.Colors[0].w, v * 0.4f, 1e-5f);
	const vec4 first = samples.Colors[0];

	// Whatever changes after the first use, the light keeps its values: the
	// same sample gets the same colour.
	light->LightHue() = 200;
	light->LightSaturation() = 0;
	light->LightBrightness() = 10;
	light->VolumeBrightness() = 255;
	light->VolumeFog() = 0;
	light->VolumeRadius() = 0;
	light->Location() = vec3(-500.0f, 0.0f, 0.0f);
	SampleAt(samples, vec3(300.0f, 0.0f, 0.0f));
	samples.AddVolumeLight(light, vec3(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(samples.Colors[0], first);
	EXPECT_EQ(volume.Color, HsbToColor(40, 100, 128));
	EXPECT_EQ(volume.Location, vec3(100.0f, 0.0f, 0.0f));
	EXPECT_EQ(volume.Factors[2], 100.0f);
}

TEST_F(FogFixture, VolumeColourTakesBrightness128)
{
	// At brightness byte 128 a channel peaks at 104 × √(128 ÷ 255) ÷ 255,
	// whatever the light's own brightness.
	const float peak = 104.0f * std::sqrt(128.0f / 255.0f) / 255.0f;
	struct Case
	{
		const char* Name;
		uint8_t Hue;
		uint8_t Saturation;
		vec3 Color;
	};
	const Case cases[] = {
		{ "red", 0, 0, vec3(peak, 0.0f, 0.0f) },
		{ "green", 85, 0, vec3(0.0f, peak, 0.0f) },
		{ "blue", 170, 0, vec3(0.0f, 0.0f, peak) },
		{ "grey", 30, 250, vec3(peak, peak, peak) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		UActor* light = NewVolumeLight(vec3(100.0f, 0.0f, 0.0f), 1, 255, 8, 0, c.Hue, c.Saturation);
		FogSamples::UpdateVolumeValues(light);
		EXPECT_NEAR(light->LightColor.Color.x, c.Color.x, 1e-4f);
		EXPECT_NEAR(light->LightColor.Color.y, c.Color.y, 1e-4f);
		EXPECT_NEAR(light->LightColor.Color.z, c.Color.z, 1e-4f);
	}

	// A red light tints the sample red (u = 1, v = 0.5, no fog); turned green
	// after its first use, it still tints red.
	UActor* light = NewVolumeLight(vec3(100.0f, 0.0f, 0.0f), 1, 255, 8, 0, 0, 0);
	FogSamples samples;
	for (int use = 0; use < 2; use++)
	{
		SCOPED_TRACE(use == 0 ? "first use" : "after the hue change");
		SampleAt(samples, vec3(400.0f, 0.0f, 0.0f));
		samples.AddVolumeLight(light, vec3(0.0f, 0.0f, 0.0f));
		EXPECT_NEAR(samples.Colors[0].x, 0.5f * peak, 1e-4f);
		EXPECT_EQ(samples.Colors[0].y, 0.0f);
		EXPECT_EQ(samples.Colors[0].z, 0.0f);
		EXPECT_EQ(samples.Colors[0].w, 0.0f);
		light->LightHue() = 85;
	}
}

TEST_F(FogFixture, LightWithoutDensityChangesNothing)
{
	const vec3 viewer(0.0f, 0.0f, 0.0f);
	FogSamples samples;
	SampleAt(samples, vec3(400.0f, 0.0f, 0.0f));
	samples.AddVolumeLight(NewComputedLight(vec3(100.0f, 0.0f, 0.0f), 50.0f, vec3(0.5f, 0.25f, 1.0f), 0.125f, 0.5f), viewer);
	const vec4 before = samples.Colors[0];
	ASSERT_GT(before.w, 0.0f);

	// LightBrightness 0, or VolumeBrightness 0: density 0, yet the values are
	// computed.
	UActor* dark = NewVolumeLight(vec3(200.0f, 0.0f, 0.0f), 5, 0, 64, 255);
	UActor* thin = NewVolumeLight(vec3(200.0f, 0.0f, 0.0f), 5, 255, 0, 255);
	for (UActor* light : { dark, thin })
	{
		samples.AddVolumeLight(light, viewer);
		EXPECT_EQ(samples.Colors[0], before);
		EXPECT_EQ(light->LightColor.Factors[0], 0.0f);
		EXPECT_EQ(light->LightColor.Factors[2], 150.0f);
	}
}

TEST_F(FogFixture, NoFogAddsColourWithoutAlpha)
{
	const vec3 viewer(0.0f, 0.0f, 0.0f);
	UActor* light = NewVolumeLight(vec3(100.0f, 0.0f, 0.0f), 1, 255, 8, 0);
	FogSamples::UpdateVolumeValues(light);
	EXPECT_EQ(light->LightColor.Factors[1], 0.0f);
	// Stands in for the hue's colour, so that the tint shows.
	light->LightColor.Color = vec3(0.5f, 0.25f, 0.125f);

	FogSamples samples;
	SampleAt(samples, vec3(400.0f, 0.0f, 0.0f));
	samples.Colors[0] = vec4(0.25f, 0.25f, 0.25f, 0.5f);
	samples.AddVolumeLight(light, viewer);
	// u = 1, v = 4 × 8 / 64 = 0.5: the colour adds v × colour, nothing fades.
	EXPECT_EQ(samples.Colors[0], vec4(0.5f, 0.375f, 0.3125f, 0.5f));
}

TEST_F(FogFixture, SampleAtTheViewerIsLeftAlone)
{
	const vec3 viewer(100.0f, 0.0f, 0.0f);
	FogSamples samples;
	SampleAt(samples, viewer);
	samples.AddVolumeLight(NewComputedLight(viewer, 50.0f, vec3(1.0f), 1.0f, 1.0f), viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.0f, 0.0f, 0.0f, 0.0f));
	samples.AddVolumeLight(nullptr, viewer);
	EXPECT_EQ(samples.Colors[0], vec4(0.0f, 0.0f, 0.0f, 0.0f));
}
