// The lighting environment of a drawn actor: zone ambient with a steady or
// pulsing glow, the light scale, the first eight lights of the actor's list,
// the viewer, and the light volumes on the line of sight with their volume
// values computed once.
#include "lightlayout.h"
#include "render/actorlighting.h"
#include "render/fogsamples.h"
#include "render/levelrenderdata.h"
#include "render/lights.h"
#include "render/renderhost.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	std::string ActorLightingVecText(const vec3& v)
	{
		return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
	}

	void ExpectActorLightingVec(const vec3& actual, const vec3& expected)
	{
		SCOPED_TRACE("got " + ActorLightingVecText(actual) + ", expected " + ActorLightingVecText(expected));
		EXPECT_FLOAT_EQ(actual.x, expected.x);
		EXPECT_FLOAT_EQ(actual.y, expected.y);
		EXPECT_FLOAT_EQ(actual.z, expected.z);
	}

	// A host whose view location is set by the test.
	struct ActorLightingHost : RenderHost
	{
		vec3 View;
		vec3 ViewLocation() override { return View; }
	};

	// Actors, zones and a level made without script classes: the script
	// properties read here live in small blocks of this fixture's layout
	// while it lives; the engine's bindings come back when it goes.
	class ActorLightingTest : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t LevelOffset = 16;
		static constexpr uint64_t DrawScaleOffset = 24;
		static constexpr uint64_t ScaleGlowOffset = 28;
		static constexpr uint64_t TimeSecondsOffset = 32;
		static constexpr uint64_t LightBytesOffset = 40;
		static constexpr uint64_t VolumeBytesOffset = 48;
		static constexpr uint64_t ZoneBytesOffset = 56;
		static constexpr uint64_t BlockSize = 64;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedZoneInfo = PropOffsets_ZoneInfo;
			savedLevelInfo = PropOffsets_LevelInfo;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_LevelInfo.TimeSeconds = { TimeSecondsOffset, 1 };
			qetest::BindActorLightBytes(LightBytesOffset);
			PropOffsets_Actor.AmbientGlow = { VolumeBytesOffset + 0, 1 };
			PropOffsets_Actor.VolumeBrightness = { VolumeBytesOffset + 1, 1 };
			PropOffsets_Actor.VolumeFog = { VolumeBytesOffset + 2, 1 };
			PropOffsets_Actor.VolumeRadius = { VolumeBytesOffset + 3, 1 };
			PropOffsets_ZoneInfo.AmbientHue = { ZoneBytesOffset + 0, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { ZoneBytesOffset + 1, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { ZoneBytesOffset + 2, 1 };

			LevelInfo = NewObject<ULevelInfo>("LevelInfo0");
			Level = GC::New<ULevel>(NameString("ActorLightingLevel"), nullptr, ObjectFlags(0));
			Zone = NewObject<UZoneInfo>("ZoneInfo0");
			Actor = NewActor("Lit", vec3(0.0f));
			Actor->ScaleGlow() = 1.0f;
			RenderHost::Install(&Host);
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_ZoneInfo = savedZoneInfo;
			PropOffsets_LevelInfo = savedLevelInfo;
		}

		// An object of class T with a zeroed block of the fixture's layout.
		template<typename T>
		T* NewObject(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
			return object;
		}

		UActor* NewActor(const std::string& name, const vec3& location)
		{
			UActor* actor = NewObject<UActor>(name);
			actor->Location() = location;
			actor->Level() = LevelInfo;
			actor->DrawScale() = 1.0f;
			return actor;
		}

		// A steady light (type 1, brightness 255) of the hue, with a radius
		// of (radius + 1) * 25 units.
		UActor* NewLight(const std::string& name, const vec3& location, uint8_t radius, uint8_t hue)
		{
			UActor* light = NewActor(name, location);
			light->LightType() = 1;
			light->LightBrightness() = 255;
			light->LightRadius() = radius;
			light->LightHue() = hue;
			return light;
		}

		// A light of the level's volume lights: a volume of (radius + 1) * 25
		// units, VolumeBrightness 64 and VolumeFog 128 unless changed.
		UActor* AddVolumeLight(const std::string& name, const vec3& location, uint8_t radius)
		{
			UActor* light = NewLight(name, location, 10, 0);
			light->VolumeRadius() = radius;
			light->VolumeBrightness() = 64;
			light->VolumeFog() = 128;
			Data().VolumeLights.Add(light);
			return light;
		}

		ActorLightEnvironment Build(const vec3& sphereCenter = vec3(0.0f), float sphereRadius = 0.0f)
		{
			ActorLightEnvironment environment;
			ActorLightEnvironment::Build(Data(), environment, Actor, Zone, sphereCenter, sphereRadius);
			return environment;
		}

		LevelRenderData& Data() { return LevelRenderData::Of(Level); }

		ActorLightingHost Host;
		ULevelInfo* LevelInfo = nullptr;
		ULevel* Level = nullptr;
		UZoneInfo* Zone = nullptr;
		UActor* Actor = nullptr;

	private:
		std::vector<UObject*> blocks;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_ZoneInfo savedZoneInfo;
		PropertyOffsets_LevelInfo savedLevelInfo;
	};

	// The zone's colour plus the glow: a steady AmbientGlow / 255 below 255,
	// the level's pulse at 255; without a zone the glow alone.
	TEST_F(ActorLightingTest, AmbientIsTheZoneColourPlusTheGlow)
	{
		Zone->AmbientHue() = 85;
		Zone->AmbientSaturation() = 40;
		Zone->AmbientBrightness() = 200;
		const vec3 zoneColor = HsbToColor(85, 40, 200);
		ASSERT_GT(zoneColor.y, 0.0f);

		// From phase 0, 0.3125 s puts the pulse at its top (0.5), then 0.625 s
		// more at its bottom (0.1).
		Data().UpdateGlow(0.3125f);
		ASSERT_FLOAT_EQ(Data().Glow, 0.5f);
		struct Case
		{
			uint8_t Glow;
			float Expected;
		};
		for (const Case& c : { Case{ 0, 0.0f }, Case{ 1, 1.0f / 255.0f }, Case{ 128, 128.0f / 255.0f }, Case{ 254, 254.0f / 255.0f }, Case{ 255, 0.5f } })
		{
			SCOPED_TRACE(int(c.Glow));
			Actor->AmbientGlow() = c.Glow;
			ExpectActorLightingVec(Build().Ambient, zoneColor + vec3(c.Expected));
		}

		Data().UpdateGlow(0.625f);
		ASSERT_NEAR(Data().Glow, 0.1f, 1e-6f);
		Actor->AmbientGlow() = 255;
		ExpectActorLightingVec(Build().Ambient, zoneColor + vec3(Data().Glow));
		Actor->AmbientGlow() = 254;
		ExpectActorLightingVec(Build().Ambient, zoneColor + vec3(254.0f / 255.0f));

		ActorLightEnvironment noZone;
		ActorLightEnvironment::Build(Data(), noZone, Actor, nullptr, vec3(0.0f), 0.0f);
		ExpectActorLightingVec(noZone.Ambient, vec3(254.0f / 255.0f));
		// The level's LevelInfo stands for a zone without a zone actor.
		LevelInfo->AmbientBrightness() = 255;
		ActorLightEnvironment::Build(Data(), noZone, Actor, LevelInfo, vec3(0.0f), 0.0f);
		ExpectActorLightingVec(noZone.Ambient, HsbToColor(0, 0, 255) + vec3(254.0f / 255.0f));
	}

	TEST_F(ActorLightingTest, LightScaleAndViewer)
	{
		Actor->ScaleGlow() = 2.0f;
		Host.View = vec3(10.0f, -20.0f, 30.5f);
		const ActorLightEnvironment environment = Build();
		EXPECT_FLOAT_EQ(environment.LightScale, 3.0f);
		ExpectActorLightingVec(environment.Viewer, Host.View);
		EXPECT_EQ(environment.LightCount, 0);
		EXPECT_EQ(environment.FogVolumeCount, 0);
	}

	// The first eight lights of the list in list order, each with its
	// location, 1 / radius² and its colour at the level's time.
	TEST_F(ActorLightingTest, TheFirstEightLightsOfTheList)
	{
		std::vector<UActor*> lights;
		for (int i = 0; i < 10; i++)
		{
			UActor* light = NewLight("Light" + std::to_string(i), vec3(float(i) * 10.0f, 5.0f, -float(i)), uint8_t(i * 3), uint8_t(i * 25));
			lights.push_back(light);
			Actor->Lights.Add(light);
		}
		// Light 2 blinks and is dark now: 40 periods a second, dark in the
		// second half of every two.
		lights[2]->LightType() = 3;
		LevelInfo->TimeSeconds() = 0.03f;
		ASSERT_EQ(GetLightColor(lights[2]), vec3(0.0f));

		const ActorLightEnvironment environment = Build();
		ASSERT_EQ(environment.LightCount, 8);
		for (int i = 0; i < 8; i++)
		{
			SCOPED_TRACE(i);
			const ActorLightEnvironment::PointLight& light = environment.Lights[i];
			ExpectActorLightingVec(light.Position, lights[i]->Location());
			const float radius = float(i * 3 + 1) * 25.0f;
			EXPECT_FLOAT_EQ(light.InvRadiusSquared, 1.0f / (radius * radius));
			ExpectActorLightingVec(light.Color, i == 2 ? vec3(0.0f) : HsbToColor(uint8_t(i * 25), 0, 255));
		}

		// A shorter list fills only its own entries.
		Actor->Lights.Clear();
		Actor->Lights.Add(lights[9]);
		Actor->Lights.Add(lights[0]);
		const ActorLightEnvironment two = Build();
		ASSERT_EQ(two.LightCount, 2);
		ExpectActorLightingVec(two.Lights[0].Position, lights[9]->Location());
		ExpectActorLightingVec(two.Lights[1].Position, lights[0]->Location());
	}

	// A light's volume values are computed on its first use, whether or not it
	// becomes a fog volume, and never again; the colour is taken at brightness
	// byte 128, the light's brightness entering through the density only.
	TEST_F(ActorLightingTest, VolumeValuesAreComputedOnceAndTheColourIgnoresBrightness)
	{
		Host.View = vec3(0.0f);
		const vec3 inside(10.0f, 0.0f, 0.0f);
		UActor* dimVolume = AddVolumeLight("DimVolume", inside, 3);
		dimVolume->VolumeBrightness() = 0;
		UActor* darkLight = AddVolumeLight("DarkLight", inside, 5);
		darkLight->LightBrightness() = 0;
		UActor* bright = AddVolumeLight("Bright", inside, 7);
		UActor* faint = AddVolumeLight("Faint", inside, 7);
		for (UActor* light : { dimVolume, darkLight, bright, faint })
		{
			light->LightHue() = 170;
			light->LightSaturation() = 60;
			light->VolumeBrightness() = light == dimVolume ? 0 : 128;
		}
		faint->LightBrightness() = 51;
		dimVolume->VolumeFog() = 100;

		const ActorLightEnvironment environment = Build();
		const vec3 volumeColor = HsbToColor(170, 60, 128);
		ASSERT_NE(volumeColor, HsbToColor(170, 60, 255));
		// The viewer stands inside all four; the two without brightness are
		// left out.
		ASSERT_EQ(environment.FogVolumeCount, 2);
		EXPECT_FLOAT_EQ(environment.FogVolumes[0].Density, 2.0f);
		EXPECT_FLOAT_EQ(environment.FogVolumes[1].Density, 0.4f);
		for (int i = 0; i < 2; i++)
		{
			SCOPED_TRACE(i);
			ExpectActorLightingVec(environment.FogVolumes[i].Color, volumeColor);
			EXPECT_FLOAT_EQ(environment.FogVolumes[i].OpacityFactor, 128.0f / 255.0f);
			EXPECT_FLOAT_EQ(environment.FogVolumes[i].Radius, 200.0f);
			ExpectActorLightingVec(environment.FogVolumes[i].Center, inside);
		}

		// The two left out have their values all the same.
		ExpectActorLightingVec(dimVolume->LightColor.Color, volumeColor);
		EXPECT_EQ(dimVolume->LightColor.Factors[0], 0.0f);
		EXPECT_FLOAT_EQ(dimVolume->LightColor.Factors[1], 100.0f / 255.0f);
		EXPECT_FLOAT_EQ(dimVolume->LightColor.Factors[2], 100.0f);
		ExpectActorLightingVec(dimVolume->LightColor.Location, inside);
		EXPECT_EQ(darkLight->LightColor.Factors[0], 0.0f);
		EXPECT_FLOAT_EQ(darkLight->LightColor.Factors[2], 150.0f);

		// Later changes are not seen: the dim volume stays out, and the bright
		// one keeps its colour, density, radius and centre.
		for (UActor* light : { dimVolume, darkLight, bright })
		{
			light->VolumeBrightness() = 255;
			light->LightBrightness() = 255;
			light->LightHue() = 20;
			light->VolumeFog() = 5;
			light->VolumeRadius() = 0;
			light->Location() = vec3(5000.0f, 0.0f, 0.0f);
		}
		const ActorLightEnvironment again = Build();
		ASSERT_EQ(again.FogVolumeCount, 2);
		ExpectActorLightingVec(again.FogVolumes[0].Color, volumeColor);
		EXPECT_FLOAT_EQ(again.FogVolumes[0].Density, 2.0f);
		EXPECT_FLOAT_EQ(again.FogVolumes[0].OpacityFactor, 128.0f / 255.0f);
		EXPECT_FLOAT_EQ(again.FogVolumes[0].Radius, 200.0f);
		ExpectActorLightingVec(again.FogVolumes[0].Center, inside);
		EXPECT_EQ(dimVolume->LightColor.Factors[0], 0.0f);
	}

	// At most four volumes, in the level's order, skipping those without
	// brightness and those off the line of sight.
	TEST_F(ActorLightingTest, AtMostFourVolumesInListOrder)
	{
		Host.View = vec3(0.0f);
		const vec3 sphereCenter(2000.0f, 0.0f, 0.0f);
		std::vector<UActor*> volumes;
		for (int i = 0; i < 7; i++)
			volumes.push_back(AddVolumeLight("Volume" + std::to_string(i), vec3(200.0f + 200.0f * float(i), 0.0f, 0.0f), uint8_t(i)));
		volumes[0]->VolumeBrightness() = 0;
		volumes[2]->Location() = vec3(-500.0f, 0.0f, 0.0f);

		const ActorLightEnvironment environment = Build(sphereCenter, 10.0f);
		ASSERT_EQ(environment.FogVolumeCount, 4);
		const int taken[4] = { 1, 3, 4, 5 };
		for (int k = 0; k < 4; k++)
		{
			SCOPED_TRACE(k);
			UActor* light = volumes[taken[k]];
			ExpectActorLightingVec(environment.FogVolumes[k].Center, light->Location());
			EXPECT_FLOAT_EQ(environment.FogVolumes[k].Radius, float(taken[k] + 1) * 25.0f);
		}
	}

	// The line of sight from the viewer to the drawn sphere against one volume
	// of radius 100, everything placed relative to a viewer away from the
	// origin.
	TEST_F(ActorLightingTest, VolumesOnTheLineOfSight)
	{
		struct Case
		{
			const char* Name;
			vec3 Volume;
			vec3 Sphere;
			float SphereRadius;
			bool Taken;
		};
		const Case cases[] = {
			{ "viewer inside the volume, drawn behind it", vec3(50.0f, 0.0f, 0.0f), vec3(-500.0f, 0.0f, 0.0f), 0.0f, true },
			{ "viewer inside the volume grown by the sphere", vec3(120.0f, 0.0f, 0.0f), vec3(-500.0f, 0.0f, 0.0f), 30.0f, true },
			{ "viewer outside the volume, behind the line of sight", vec3(120.0f, 0.0f, 0.0f), vec3(-500.0f, 0.0f, 0.0f), 0.0f, false },
			{ "volume between viewer and sphere", vec3(500.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 10.0f, true },
			{ "volume behind the viewer", vec3(-500.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 10.0f, false },
			// The grown volume is entered at 890: just beyond the sphere centre,
			// though within its radius, and just before it.
			{ "volume entered beyond the sphere centre", vec3(1000.0f, 0.0f, 0.0f), vec3(885.0f, 0.0f, 0.0f), 10.0f, false },
			{ "volume entered just before the sphere centre", vec3(1000.0f, 0.0f, 0.0f), vec3(895.0f, 0.0f, 0.0f), 10.0f, true },
			{ "volume far beyond the sphere", vec3(3000.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 10.0f, false },
			{ "line of sight passing beside the grown volume", vec3(500.0f, 115.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 10.0f, false },
			{ "line of sight touching only the grown volume", vec3(500.0f, 105.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 10.0f, true },
			{ "oblique line of sight through the volume", vec3(300.0f, 300.0f, 300.0f), vec3(1000.0f, 1000.0f, 1000.0f), 0.0f, true },
			{ "sphere centred on the viewer outside the volume", vec3(500.0f, 0.0f, 0.0f), vec3(0.0f), 10.0f, false },
		};
		const vec3 viewer(1000.0f, -2000.0f, 300.0f);
		Host.View = viewer;
		UActor* light = AddVolumeLight("Volume", vec3(0.0f), 3);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			// The values are computed once; the test moves the volume itself.
			FogSamples::UpdateVolumeValues(light);
			light->LightColor.Location = viewer + c.Volume;
			const ActorLightEnvironment environment = Build(viewer + c.Sphere, c.SphereRadius);
			EXPECT_EQ(environment.FogVolumeCount, c.Taken ? 1 : 0);
			EXPECT_EQ(ActorLightEnvironment::CrossesVolume(viewer, viewer + c.Volume, 100.0f, viewer + c.Sphere, c.SphereRadius), c.Taken);
		}
	}
}
