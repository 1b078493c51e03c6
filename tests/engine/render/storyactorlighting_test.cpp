// The story titles' actor lighting: reflection factors, ambient and glow, the
// visibility of nearby lights that is traced now and then and fades, the
// light budget, the vertex shading, and the fog of the leaf's volume lights.
#include "propertyblocks.h"
#include "render/storyactorlighting.h"
#include "render/renderhost.h"
#include "render/storylighting.h"

#include "bspfixture.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// The engine's view location and current level, as the test sets them.
	struct StoryActorLightingHost : RenderHost
	{
		vec3 View;
		ULevel* Level = nullptr;
		vec3 ViewLocation() override { return View; }
		ULevel* CurrentLevel() override { return Level; }
	};

	void ExpectStoryActorColor(const vec3& actual, const vec3& expected, float tolerance, const std::string& label)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance) << label;
		EXPECT_NEAR(actual.y, expected.y, tolerance) << label;
		EXPECT_NEAR(actual.z, expected.z, tolerance) << label;
	}

	// A level of the story titles made without packages: every object has a
	// zeroed block of this fixture's layout, the engine's offsets of the
	// properties read are bound to it while the fixture lives, and the
	// titles' own Actor properties come from an in-memory Actor class. The
	// level's model is a big room with a solid block from x = 100 to 200
	// (y and z within ±300) that blocks lines through it.
	class StoryActorLightingTest : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RotationOffset = 16;
		static constexpr uint64_t LevelOffset = 32;
		static constexpr uint64_t XLevelOffset = 40;
		static constexpr uint64_t RegionOffset = 48;
		static constexpr uint64_t ScaleGlowOffset = 64;
		static constexpr uint64_t DrawScaleOffset = 68;
		static constexpr uint64_t LifeSpanOffset = 72;
		static constexpr uint64_t SkinOffset = 80;
		static constexpr uint64_t LightBytesOffset = 88;
		static constexpr uint64_t VolumeBytesOffset = 96;
		static constexpr uint64_t FlagsOffset = 100;
		static constexpr uint64_t SpecularGlowOffset = 104;
		static constexpr uint64_t SpecularWidthOffset = 108;
		static constexpr uint64_t LightRadiusInnerOffset = 109;
		static constexpr uint64_t LightSourceOffset = 110;
		static constexpr uint64_t DarkLightOffset = 112;
		static constexpr uint64_t TimeSecondsOffset = 120;
		static constexpr uint64_t BrightnessOffset = 124;
		static constexpr uint64_t ZoneBytesOffset = 128;
		static constexpr uint64_t BlockSize = 160;

		static constexpr uint32_t UnlitBit = 1;
		static constexpr uint32_t SpecialLitBit = 2;
		static constexpr uint32_t StaticBit = 4;
		static constexpr uint32_t MovableBit = 8;
		static constexpr uint32_t DeleteMeBit = 16;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedZoneInfo = PropOffsets_ZoneInfo;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.LifeSpan = { LifeSpanOffset, 1 };
			PropOffsets_Actor.Skin = { SkinOffset, 1 };
			PropOffsets_Actor.LightType = { LightBytesOffset + 0, 1 };
			PropOffsets_Actor.LightBrightness = { LightBytesOffset + 1, 1 };
			PropOffsets_Actor.LightHue = { LightBytesOffset + 2, 1 };
			PropOffsets_Actor.LightSaturation = { LightBytesOffset + 3, 1 };
			PropOffsets_Actor.LightRadius = { LightBytesOffset + 4, 1 };
			PropOffsets_Actor.LightPeriod = { LightBytesOffset + 5, 1 };
			PropOffsets_Actor.LightPhase = { LightBytesOffset + 6, 1 };
			PropOffsets_Actor.AmbientGlow = { LightBytesOffset + 7, 1 };
			PropOffsets_Actor.VolumeBrightness = { VolumeBytesOffset + 0, 1 };
			PropOffsets_Actor.VolumeFog = { VolumeBytesOffset + 1, 1 };
			PropOffsets_Actor.VolumeRadius = { VolumeBytesOffset + 2, 1 };
			PropOffsets_Actor.bUnlit = { FlagsOffset, UnlitBit };
			PropOffsets_Actor.bSpecialLit = { FlagsOffset, SpecialLitBit };
			PropOffsets_Actor.bStatic = { FlagsOffset, StaticBit };
			PropOffsets_Actor.bMovable = { FlagsOffset, MovableBit };
			PropOffsets_Actor.bDeleteMe = { FlagsOffset, DeleteMeBit };
			PropOffsets_LevelInfo.TimeSeconds = { TimeSecondsOffset, 1 };
			PropOffsets_LevelInfo.Brightness = { BrightnessOffset, 1 };
			PropOffsets_ZoneInfo.AmbientHue = { ZoneBytesOffset + 0, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { ZoneBytesOffset + 1, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { ZoneBytesOffset + 2, 1 };

			// The titles' Actor class with the properties read here.
			ActorClass = GC::New<UClass>(NameString("StoryActorLightingActor"), nullptr, ObjectFlags(0));
			ActorClass->PropertyData.Init(ActorClass);
			auto addProperty = [&](UProperty* property, uint64_t offset, uint32_t mask = 0) {
				property->DataOffset = offset;
				if (mask)
					property->BitMask = mask;
				ActorClass->Properties.Add(property);
			};
			addProperty(GC::New<UFloatProperty>(NameString("SpecularGlow"), nullptr, ObjectFlags(0)), SpecularGlowOffset);
			addProperty(GC::New<UByteProperty>(NameString("SpecularWidth"), nullptr, ObjectFlags(0)), SpecularWidthOffset);
			addProperty(GC::New<UByteProperty>(NameString("LightRadiusInner"), nullptr, ObjectFlags(0)), LightRadiusInnerOffset);
			addProperty(GC::New<UByteProperty>(NameString("LightSource"), nullptr, ObjectFlags(0)), LightSourceOffset);
			addProperty(GC::New<UBoolProperty>(NameString("bDarkLight"), nullptr, ObjectFlags(0)), DarkLightOffset, 1);
			const HP1ActorProperties& story = HP1ActorProperties::Bind(ActorClass);
			ASSERT_EQ(story.LightSource.DataOffset, LightSourceOffset);

			Level = GC::New<ULevel>(NameString("StoryActorLightingLevel"), nullptr, ObjectFlags(0));
			LevelInfo = NewObject<ULevelInfo>("StoryActorLightingInfo");
			LevelInfo->Level() = LevelInfo;
			LevelInfo->XLevel() = Level;
			LevelInfo->Brightness() = 1.0f;
			LevelInfo->LevelIndex = 0;
			Level->Actors.Add(LevelInfo);

			Model = leveltest::NewModel("StoryActorLightingModel");
			leveltest::BspBuilder builder(Model);
			leveltest::Shape room = builder.AddRoom(vec3(-2000.0f), vec3(2000.0f), true);
			builder.SetFront(room.Last, builder.AddBlock(vec3(100.0f, -300.0f, -300.0f), vec3(200.0f, 300.0f, 300.0f)).Root);
			// Leaf 0 holds the actor; its light run is filled by the fog tests.
			Model->LeafList.Add(BspLeaf{ 0, -1, -1, 0 });
			Level->Model = Model;

			Zone = NewObject<UZoneInfo>("StoryActorLightingZone");
			Actor = NewActor("Lit", vec3(0.0f));
			Actor->ScaleGlow() = 1.0f;
			Host.Level = Level;
			RenderHost::Install(&Host);
			StoryLightingState::Get().Reset();
		}

		void TearDown() override
		{
			StoryLightingState::Get().Reset();
			RenderHost::Install(nullptr);
			PropOffsets_Actor = savedActor;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_ZoneInfo = savedZoneInfo;
		}

		template<typename T>
		T* NewObject(const std::string& name, UClass* cls = nullptr)
		{
			return blocks.New<T>(name, cls);
		}

		// An actor of the titles' Actor class in the level, in leaf 0.
		UActor* NewActor(const std::string& name, const vec3& location)
		{
			UActor* actor = NewObject<UActor>(name, ActorClass);
			actor->Location() = location;
			actor->Level() = LevelInfo;
			actor->XLevel() = Level;
			actor->DrawScale() = 1.0f;
			actor->Region<PointRegion>() = PointRegion{ Zone, 0, 1 };
			actor->LevelIndex = int32_t(Level->Actors.Size());
			Level->Actors.Add(actor);
			return actor;
		}

		// A steady white light (type 1, brightness 255, saturation 255) with a
		// radius of (radius + 1) × 25 units.
		UActor* AddLight(const std::string& name, const vec3& location, uint8_t radius, uint32_t flags = StaticBit)
		{
			UActor* light = NewActor(name, location);
			light->LightType() = 1;
			light->LightBrightness() = 255;
			light->LightSaturation() = 255;
			light->LightRadius() = radius;
			PropertyRef<uint32_t>(light, { FlagsOffset, 1 }) = flags;
			return light;
		}

		uint8_t& LightSource(UActor* actor) { return PropertyRef<uint8_t>(actor, { LightSourceOffset, 1 }); }

		// Lights the actor at this level time.
		StoryLightEnvironment Build(float time, UActor* zone = nullptr)
		{
			LevelInfo->TimeSeconds() = time;
			StoryLightEnvironment environment;
			StoryLightEnvironment::Build(environment, Actor, Actor, zone);
			return environment;
		}

		// The visibility level the cache keeps for the light; 0 when unlisted.
		int32_t CachedLevel(UActor* light)
		{
			auto& cache = StoryLightingState::Get().VisibilityCache;
			auto it = cache.find(Actor);
			if (it == cache.end())
				return 0;
			for (const LightVisibilityEntry& entry : it->second.Lights)
			{
				if (entry.Light == light)
					return entry.Level;
			}
			return 0;
		}

		// The record of the light in the environment, or null.
		static const StoryLight* Find(const StoryLightEnvironment& environment, UActor* light)
		{
			for (int32_t i = 0; i < environment.LightCount; i++)
			{
				if (environment.Lights[i].Position == light->Location())
					return &environment.Lights[i];
			}
			return nullptr;
		}

		StoryActorLightingHost Host;
		UClass* ActorClass = nullptr;
		ULevel* Level = nullptr;
		ULevelInfo* LevelInfo = nullptr;
		UModel* Model = nullptr;
		UZoneInfo* Zone = nullptr;
		UActor* Actor = nullptr;

	private:
		qetest::PropertyBlocks blocks{ BlockSize };
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_ZoneInfo savedZoneInfo;
	};

	// The grey of a white light at full brightness.
	const float StoryActorFull = 0.8213f;
}

TEST_F(StoryActorLightingTest, ReflectionFactorsAmbientAndUnlitLight)
{
	Zone->AmbientHue() = 0;
	Zone->AmbientSaturation() = 255;
	Zone->AmbientBrightness() = 255;
	struct Case
	{
		const char* Label;
		float ScaleGlow;
		uint8_t AmbientGlow;
		float SpecularGlow;
		uint8_t SpecularWidth;
		bool WithZone;
		float Diffuse, Specular, Threshold;
		bool Shiny;
		float Glow, Unlit;
	};
	// q = 1 - SpecularWidth / 170; threshold q²; specular 2 × SpecularGlow /
	// (1 - q²)².
	const Case cases[] = {
		{ "ScaleGlow 0.7 is shiny", 0.7f, 0, 0.0f, 0, false, 1.4f, 6.0f, 1.0f, true, 0.0f, 0.35f },
		{ "ScaleGlow 0.70001 is not", 0.70001f, 0, 0.0f, 0, false, 1.40002f, 0.0f, 1.0f, false, 0.0f, 0.350005f },
		{ "width 85", 1.0f, 0, 0.5f, 85, false, 2.0f, 1.0f / 0.5625f, 0.25f, false, 0.0f, 0.5f },
		{ "width 255 wraps past the normal", 1.0f, 0, 0.5f, 255, false, 2.0f, 1.0f / 0.5625f, 0.25f, false, 0.0f, 0.5f },
		{ "width 0 has no specular", 1.0f, 0, 3.0f, 0, false, 2.0f, 0.0f, 1.0f, false, 0.0f, 0.5f },
		{ "shiny replaces the specular", 0.7f, 0, 0.5f, 85, false, 1.4f, 6.0f, 0.25f, true, 0.0f, 0.35f },
		// The glow is AmbientGlow / 255, the unlit light AmbientGlow / 256.
		{ "steady glow", 0.4f, 128, 0.0f, 0, false, 0.8f, 0.0f, 1.0f, false, 128.0f / 255.0f, 0.7f },
		{ "unlit light at most 1", 1.5f, 200, 0.0f, 0, false, 3.0f, 0.0f, 1.0f, false, 200.0f / 255.0f, 1.0f },
		// At level time 0.2: 0.25 + 0.2 × sin(1.6).
		{ "pulsing glow", 0.5f, 255, 0.0f, 0, false, 1.0f, 0.0f, 1.0f, false, 0.25f + 0.2f * std::sin(1.6f), 1.0f },
		{ "zone times the diffuse", 0.5f, 10, 0.0f, 0, true, 1.0f, 0.0f, 1.0f, false, 10.0f / 255.0f, 10.0f / 256.0f + 0.25f },
	};
	for (const Case& c : cases)
	{
		Actor->ScaleGlow() = c.ScaleGlow;
		Actor->AmbientGlow() = c.AmbientGlow;
		PropertyRef<float>(Actor, { SpecularGlowOffset, 1 }) = c.SpecularGlow;
		PropertyRef<uint8_t>(Actor, { SpecularWidthOffset, 1 }) = c.SpecularWidth;
		Host.View = vec3(1.0f, 2.0f, 3.0f);
		const StoryLightEnvironment e = Build(0.2f, c.WithZone ? Zone : nullptr);
		EXPECT_FLOAT_EQ(e.Diffuse, c.Diffuse) << c.Label;
		EXPECT_NEAR(e.Specular, c.Specular, 1e-5f) << c.Label;
		EXPECT_NEAR(e.SpecularThreshold, c.Threshold, 1e-6f) << c.Label;
		EXPECT_EQ(e.Shiny, c.Shiny) << c.Label;
		const float zone = c.WithZone ? StoryActorFull * c.Diffuse : 0.0f;
		ExpectStoryActorColor(e.Ambient, vec3(zone + c.Glow), 1e-4f, std::string(c.Label) + ": ambient");
		ExpectStoryActorColor(e.UnlitLight, vec3(c.Unlit), 1e-6f, std::string(c.Label) + ": unlit light");
		EXPECT_EQ(e.Viewer, vec3(1.0f, 2.0f, 3.0f)) << c.Label;
	}
}

TEST_F(StoryActorLightingTest, UnlitActorsAndActorsOutsideTheTreeGetNoLightsOrFog)
{
	UActor* light = AddLight("Near", vec3(-50.0f, 0.0f, 0.0f), 10);
	UActor* volume = AddLight("Volume", vec3(-60.0f, 0.0f, 0.0f), 1);
	volume->VolumeBrightness() = 64;
	Model->Lights.Add(volume);
	Model->Lights.Add(nullptr);
	Model->LeafList[0].LeafLights = 0;

	struct Case
	{
		const char* Label;
		bool Unlit;
		int32_t Leaf;
		int32_t Lights, Fog;
	};
	const Case cases[] = {
		{ "lit", false, 0, 1, 1 },
		{ "bUnlit", true, 0, 0, 0 },
		{ "outside the tree", false, -1, 0, 0 },
		// A leaf past the model's leaves has lights but no fog.
		{ "past the leaves", false, 5, 1, 0 },
	};
	for (const Case& c : cases)
	{
		StoryLightingState::Get().Reset();
		Actor->bUnlit() = c.Unlit;
		Actor->AmbientGlow() = 51;
		Actor->Region<PointRegion>().iLeaf = c.Leaf;
		const StoryLightEnvironment e = Build(1.0f);
		EXPECT_EQ(e.LightCount, c.Lights) << c.Label;
		EXPECT_EQ(e.FogCount, c.Fog) << c.Label;
		ExpectStoryActorColor(e.Ambient, vec3(51.0f / 255.0f), 1e-6f, c.Label);
		ExpectStoryActorColor(e.UnlitLight, vec3(51.0f / 256.0f + 0.5f), 1e-6f, c.Label);
		if (c.Lights)
		{
				EXPECT_NE(Find(e, light), nullptr) << c.Label;
		}
	}
}

TEST_F(StoryActorLightingTest, NewActorSeesAVisibleStaticLightAtOnce)
{
	// Static lights, one 50 units away in the open, one 210 away behind the
	// block.
	UActor* open = AddLight("Open", vec3(-50.0f, 0.0f, 0.0f), 10);
	UActor* blocked = AddLight("Blocked", vec3(210.0f, 0.0f, 0.0f), 10);
	LevelInfo->Brightness() = 0.5f;

	float time = 1.0f;
	for (int frame = 0; frame < 40; frame++, time += 0.02f)
	{
		const StoryLightEnvironment e = Build(time);
		ASSERT_EQ(e.LightCount, 1) << "frame " << frame;
		const StoryLight* record = Find(e, open);
		ASSERT_NE(record, nullptr) << "frame " << frame;
		// Full level from the first frame on: the light's colour × the
		// level's Brightness.
		EXPECT_EQ(CachedLevel(open), 255) << "frame " << frame;
		ExpectStoryActorColor(record->Color, vec3(StoryActorFull * 0.5f), 1e-4f, "open light");
		EXPECT_EQ(CachedLevel(blocked), 0) << "frame " << frame;
	}
	EXPECT_EQ(StoryLightingState::Get().FadeStep, 15);

	// A static light that the actor has not seen fades in from 0 even when
	// nothing blocks it, once its trace frame comes.
	StoryLightingState& state = StoryLightingState::Get();
	blocked->Location() = vec3(0.0f, 60.0f, 0.0f);
	std::vector<int32_t> levels;
	for (int frame = 0; frame < 16; frame++, time += 0.02f)
	{
		Build(time);
		levels.push_back(CachedLevel(blocked));
		if (levels.back() == 0)
		{
				EXPECT_NE((uint32_t(blocked->LevelIndex) ^ uint32_t(state.FrameCounter)) & 15u, 0u) << "frame " << frame;
		}
	}
	const auto first = std::find(levels.begin(), levels.end(), 15);
	ASSERT_NE(first, levels.end());
	EXPECT_TRUE(std::all_of(levels.begin(), first, [](int32_t level) { return level == 0; }));
	int32_t expected = 15;
	for (auto it = first; it != levels.end(); ++it, expected = std::min(expected + 15, 255) | 1)
		EXPECT_EQ(*it, expected);
}

TEST_F(StoryActorLightingTest, BlockedLightLosesTheFadeStepEveryFrame)
{
	struct Case
	{
		const char* Label;
		uint32_t Flags;
	};
	// A static light and a light that is neither static nor movable are both
	// traced once in 16 frames.
	for (const Case& c : { Case{ "static", StaticBit }, Case{ "dynamic", 0u } })
	{
		StoryLightingState::Get().Reset();
		UActor* light = AddLight(std::string("Light") + c.Label, vec3(-50.0f, 0.0f, 0.0f), 20, c.Flags);
		float time = 2.0f;
		for (int frame = 0; frame < 3; frame++, time += 0.02f)
			Build(time);
		ASSERT_EQ(CachedLevel(light), 255) << c.Label;

		// Behind the block now; the light keeps its verdict until its trace
		// frame, then fades by 15 a frame (the low bit cleared).
		light->Location() = vec3(300.0f, 0.0f, 0.0f);
		std::vector<int32_t> levels;
		std::vector<float> reds;
		std::vector<int32_t> frames;
		for (int frame = 0; frame < 40; frame++, time += 0.02f)
		{
			const StoryLightEnvironment e = Build(time);
			frames.push_back(StoryLightingState::Get().FrameCounter);
			levels.push_back(CachedLevel(light));
			const StoryLight* record = Find(e, light);
			reds.push_back(record ? record->Color.x : 0.0f);
		}
		const auto fading = std::find_if(levels.begin(), levels.end(), [](int32_t level) { return level != 255; });
		ASSERT_NE(fading, levels.end()) << c.Label;
		EXPECT_LE(fading - levels.begin(), 15) << c.Label;
		const std::vector<int32_t> expected = { 240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0 };
		ASSERT_GE(levels.end() - fading, int64_t(expected.size())) << c.Label;
		EXPECT_EQ(std::vector<int32_t>(fading, fading + int64_t(expected.size())), expected) << c.Label;
		// Faded out, it stays out while blocked.
		EXPECT_TRUE(std::all_of(fading + int64_t(expected.size()), levels.end(), [](int32_t level) { return level == 0; })) << c.Label;

		// It was found blocked in its own trace frame.
		const size_t at = size_t(fading - levels.begin());
		EXPECT_EQ((uint32_t(light->LevelIndex) ^ uint32_t(frames[at])) & 15u, 0u) << c.Label;

		// The light's colour follows its level and stops at 0.
		EXPECT_NEAR(reds[at], StoryActorFull * 240.0f / 255.0f, 1e-4f) << c.Label;
		EXPECT_NEAR(reds[at + 14], StoryActorFull * 16.0f / 255.0f, 1e-4f) << c.Label;
		EXPECT_EQ(reds[at + 15], 0.0f) << c.Label;
		light->LightType() = 0;
	}
}

TEST_F(StoryActorLightingTest, MovableLightsNeedNoTrace)
{
	UActor* movable = AddLight("Movable", vec3(300.0f, 0.0f, 0.0f), 20, MovableBit);
	// A static light with bMovable is still traced.
	UActor* staticMovable = AddLight("StaticMovable", vec3(300.0f, 10.0f, 0.0f), 20, StaticBit | MovableBit);
	for (float time = 1.0f; time < 1.5f; time += 0.05f)
	{
		const StoryLightEnvironment e = Build(time);
		EXPECT_NE(Find(e, movable), nullptr);
		EXPECT_EQ(CachedLevel(movable), 255);
		EXPECT_EQ(Find(e, staticMovable), nullptr);
	}
}

TEST_F(StoryActorLightingTest, LightBudgetAndThreshold)
{
	// Around the actor at 40 units, all in the open.
	const vec3 places[] = { { -40.0f, 0.0f, 0.0f }, { 0.0f, 40.0f, 0.0f }, { 0.0f, -40.0f, 0.0f }, { 0.0f, 0.0f, 40.0f }, { 0.0f, 0.0f, -40.0f } };
	struct Case
	{
		const char* Label;
		std::vector<uint32_t> Flags;
		// Lights of the environment after a few frames, by index.
		std::vector<int> Lit;
	};
	const Case cases[] = {
		{ "four equal static lights give three", { StaticBit, StaticBit, StaticBit, StaticBit }, { 0, 1, 2 } },
		// Static lights count only against their own budget; other lights
		// against all accepted ones.
		{ "three movable, then static", { MovableBit, MovableBit, MovableBit, StaticBit, StaticBit }, { 0, 1, 2, 3, 4 } },
		{ "three static, then movable", { StaticBit, StaticBit, StaticBit, MovableBit }, { 0, 1, 2 } },
	};
	for (const Case& c : cases)
	{
		StoryLightingState::Get().Reset();
		std::vector<UActor*> lights;
		for (size_t i = 0; i < c.Flags.size(); i++)
			lights.push_back(AddLight(std::string(c.Label) + std::to_string(i), places[i], 10, c.Flags[i]));
		StoryLightEnvironment e;
		// Past the fading of lights rejected on the first frame.
		for (float time = 1.0f; time < 1.8f; time += 0.05f)
			e = Build(time);
		std::vector<int> lit;
		for (size_t i = 0; i < lights.size(); i++)
		{
			if (Find(e, lights[i]))
				lit.push_back(int(i));
		}
		EXPECT_EQ(lit, c.Lit) << c.Label;
		for (UActor* light : lights)
			light->LightType() = 0;
	}

	// A light weaker than an eighth of the strongest visible one is dropped:
	// priority (1 - d / R) × brightness × 1024.
	StoryLightingState::Get().Reset();
	UActor* strong = AddLight("Strong", vec3(-10.0f, 0.0f, 0.0f), 10);
	UActor* weak = AddLight("Weak", vec3(0.0f, 260.0f, 0.0f), 10);
	UActor* fair = AddLight("Fair", vec3(0.0f, -220.0f, 0.0f), 10);
	const StoryLightEnvironment e = Build(1.0f);
	EXPECT_NE(Find(e, strong), nullptr);
	EXPECT_EQ(Find(e, weak), nullptr);
	EXPECT_NE(Find(e, fair), nullptr);
}

TEST_F(StoryActorLightingTest, LightsOnlyOfTheSameSpecialLightingAndWithinTheirRadius)
{
	UActor* special = AddLight("Special", vec3(-40.0f, 0.0f, 0.0f), 10, StaticBit | SpecialLitBit);
	UActor* plain = AddLight("Plain", vec3(0.0f, 40.0f, 0.0f), 10);
	// A radius of 275 units: 280 away is out of reach.
	UActor* far = AddLight("Far", vec3(0.0f, -280.0f, 0.0f), 10);
	StoryLightEnvironment e = Build(1.0f);
	EXPECT_EQ(Find(e, special), nullptr);
	EXPECT_NE(Find(e, plain), nullptr);
	EXPECT_EQ(Find(e, far), nullptr);

	StoryLightingState::Get().Reset();
	Actor->bSpecialLit() = true;
	e = Build(1.0f);
	EXPECT_NE(Find(e, special), nullptr);
	EXPECT_EQ(Find(e, plain), nullptr);
}

TEST_F(StoryActorLightingTest, LightRecords)
{
	UActor* light = AddLight("Spot", vec3(10.0f, 20.0f, 30.0f), 3);
	light->LightHue() = 85;
	light->LightSaturation() = 0;
	light->LightBrightness() = 128;
	LevelInfo->Brightness() = 2.0f;
	PropertyRef<uint8_t>(light, { LightRadiusInnerOffset, 1 }) = 64;
	light->Rotation() = Rotator(16384, 0, 0);
	struct Case
	{
		const char* Label;
		uint8_t Source;
		bool Dark;
		vec3 Direction;
	};
	// Rotation pitch 16384 faces straight up.
	const Case cases[] = {
		{ "point", 0, false, vec3(0.0f) },
		{ "directed", 1, false, vec3(0.0f, 0.0f, 1.0f) },
		{ "along the normal", 2, false, vec3(0.0f) },
		{ "dark", 0, true, vec3(0.0f) },
	};
	for (const Case& c : cases)
	{
		LightSource(light) = c.Source;
		PropertyRef<uint32_t>(light, { DarkLightOffset, 1 }) = c.Dark ? 1 : 0;
		StoryLight record;
		StoryLightEnvironment::AddLight(record, light, 51);
		EXPECT_EQ(record.Position, vec3(10.0f, 20.0f, 30.0f)) << c.Label;
		EXPECT_FLOAT_EQ(record.Radius, 100.0f) << c.Label;
		// The inner quarter of the radius is left out of the falloff.
		EXPECT_FLOAT_EQ(record.InverseFalloff, 1.0f / 75.0f) << c.Label;
		EXPECT_EQ(record.Kind, c.Source) << c.Label;
		EXPECT_NEAR(record.Direction.x, c.Direction.x, 1e-5f) << c.Label;
		EXPECT_NEAR(record.Direction.y, c.Direction.y, 1e-5f) << c.Label;
		EXPECT_NEAR(record.Direction.z, c.Direction.z, 1e-5f) << c.Label;
		EXPECT_EQ(record.Dark, c.Dark) << c.Label;
		// Green × 128/255 × Brightness 2 × level 51/255, negated when dark.
		const float green = StoryActorFull * 128.0f / 255.0f * 2.0f * 51.0f / 255.0f * (c.Dark ? -1.0f : 1.0f);
		ExpectStoryActorColor(record.Color, vec3(0.0f, green, 0.0f), 1e-5f, c.Label);
	}

	// A small radius keeps the falloff within 1 unit.
	light->LightRadius() = 0;
	PropertyRef<uint8_t>(light, { LightRadiusInnerOffset, 1 }) = 255;
	StoryLight record;
	StoryLightEnvironment::AddLight(record, light, 255);
	EXPECT_FLOAT_EQ(record.InverseFalloff, 1.0f);
}

TEST(StoryActorShading, VertexLight)
{
	// One light of radius 100 and falloff 1/100 above a vertex at the origin
	// with normal +z, diffuse 1, ambient 0.1.
	auto make = [](const vec3& position, uint8_t kind = 0) {
		StoryLightEnvironment e;
		e.Ambient = vec3(0.1f);
		e.Diffuse = 1.0f;
		e.Viewer = vec3(0.0f, 0.0f, 500.0f);
		e.LightCount = 1;
		e.Lights[0].Position = position;
		e.Lights[0].Kind = kind;
		e.Lights[0].Radius = 100.0f;
		e.Lights[0].InverseFalloff = 0.01f;
		e.Lights[0].Color = vec3(0.5f, 0.25f, 1.0f);
		return e;
	};
	const vec3 up(0.0f, 0.0f, 1.0f);
	const float s60 = std::sqrt(3.0f) / 2.0f;
	struct Case
	{
		const char* Label;
		StoryLightEnvironment Environment;
		// The light's share: colour × this.
		float Share;
	};
	std::vector<Case> cases = {
		{ "straight above", make(vec3(0.0f, 0.0f, 40.0f)), 0.6f },
		{ "at 60 degrees", make(vec3(40.0f * s60, 0.0f, 20.0f)), 0.6f * 0.5f },
		{ "at its radius", make(vec3(0.0f, 0.0f, 100.0f)), 0.0f },
		// Beyond the radius the falloff turns negative.
		{ "just beyond its radius", make(vec3(0.0f, 0.0f, 110.0f)), -0.1f },
		{ "behind the vertex", make(vec3(0.0f, 0.0f, -40.0f)), 0.0f },
		{ "along the normal from below", make(vec3(0.0f, 0.0f, -40.0f), 2), 0.6f },
	};
	Case directed{ "directed", make(vec3(0.0f, 0.0f, 40.0f), 1), 0.6f * 0.8f };
	directed.Environment.Lights[0].Direction = vec3(0.6f, 0.0f, 0.8f);
	cases.push_back(directed);
	Case near{ "falloff at most 1", make(vec3(0.0f, 0.0f, 1.0f)), 1.0f };
	near.Environment.Lights[0].InverseFalloff = 0.05f;
	cases.push_back(near);
	// The widened curve: (v + 1)² - 1.5.
	Case shiny{ "shiny", make(vec3(0.0f, 0.0f, 40.0f)), 0.6f * 2.5f };
	shiny.Environment.Shiny = true;
	cases.push_back(shiny);
	Case shinySide{ "shiny at 90 degrees", make(vec3(40.0f, 0.0f, 0.0f)), 0.0f };
	shinySide.Environment.Shiny = true;
	cases.push_back(shinySide);
	for (const Case& c : cases)
	{
		const vec3 color = StoryLightEnvironment::ShadeVertex(c.Environment, vec3(0.0f), up);
		const vec3 expected = vec3(0.1f) + vec3(0.5f, 0.25f, 1.0f) * c.Share;
		ExpectStoryActorColor(color, vec3(std::min(expected.x, 1.0f), std::min(expected.y, 1.0f), std::min(expected.z, 1.0f)), 1e-5f, c.Label);
	}

	// Channels stop at 1; a dark light takes light away down to 0.
	StoryLightEnvironment bright = make(vec3(0.0f, 0.0f, 10.0f));
	bright.Diffuse = 3.0f;
	ExpectStoryActorColor(StoryLightEnvironment::ShadeVertex(bright, vec3(0.0f), up), vec3(1.0f, 0.1f + 0.75f * 0.9f, 1.0f), 1e-5f, "bright");
	StoryLightEnvironment dark = make(vec3(0.0f, 0.0f, 40.0f));
	dark.Lights[0].Color = vec3(-0.1f, -0.5f, 0.0f);
	dark.Lights[0].Dark = true;
	ExpectStoryActorColor(StoryLightEnvironment::ShadeVertex(dark, vec3(0.0f), up), vec3(0.1f - 0.06f, 0.0f, 0.1f), 1e-5f, "dark");
	// With no lights the ambient alone.
	StoryLightEnvironment none = make(vec3(0.0f));
	none.LightCount = 0;
	ExpectStoryActorColor(StoryLightEnvironment::ShadeVertex(none, vec3(0.0f), up), vec3(0.1f), 0.0f, "no lights");
}

TEST(StoryActorShading, SpecularReflection)
{
	// The light at 45 degrees on one side, the viewer on the other: the
	// mirror direction, squared cosine 1. Specular 2 over threshold 0.25.
	StoryLightEnvironment e;
	e.Ambient = vec3(0.0f);
	e.Diffuse = 0.0f;
	e.Specular = 2.0f;
	e.SpecularThreshold = 0.25f;
	e.LightCount = 1;
	e.Lights[0].Position = vec3(-10.0f, 0.0f, 10.0f);
	e.Lights[0].Radius = 100.0f;
	e.Lights[0].InverseFalloff = 0.01f;
	e.Lights[0].Color = vec3(0.25f);
	const float falloff = (100.0f - std::sqrt(200.0f)) * 0.01f;
	const vec3 up(0.0f, 0.0f, 1.0f);
	struct Case
	{
		const char* Label;
		vec3 Viewer;
		float Strength;
	};
	const Case cases[] = {
		{ "in the mirror direction", vec3(30.0f, 0.0f, 30.0f), 2.0f * 0.75f },
		// At 45 degrees from the reflection: cos² 1/2, a quarter over the
		// threshold.
		{ "off the mirror direction", vec3(0.0f, 0.0f, 30.0f), 2.0f * (0.5f - 0.25f) },
		{ "where the light is", vec3(-30.0f, 0.0f, 30.0f), 0.0f },
		{ "at the vertex", vec3(0.0f), 0.0f },
	};
	for (const Case& c : cases)
	{
		e.Viewer = c.Viewer;
		const vec3 color = StoryLightEnvironment::ShadeVertex(e, vec3(0.0f), up);
		ExpectStoryActorColor(color, vec3(0.25f * falloff * c.Strength), 1e-5f, c.Label);
	}
}

namespace
{
	// One fog volume of the environment: centre, radius w, brightness, colour
	// and fog factor, seen from the viewer.
	StoryFogVolume StoryActorFogVolume(const vec3& viewer, const vec3& centre, float w, float brightness, bool uniform = false)
	{
		StoryFogVolume volume;
		volume.Position = centre - viewer;
		volume.DistanceSquared = dot(volume.Position, volume.Position);
		volume.RadiusSquared = w * w;
		volume.InverseRadius = 1.0f / w;
		volume.InverseRadiusSquared = 1.0f / (w * w);
		volume.Brightness = brightness;
		volume.Color = vec3(0.2f, 0.1f, 0.05f);
		volume.FogFactor = 0.5f;
		volume.Inside = volume.RadiusSquared > volume.DistanceSquared;
		volume.Uniform = uniform;
		return volume;
	}

	// The fog amount f of a volume by the midpoint rule: brightness × 3 / w
	// × the integral of max(0, 1 - r² / w²) from the viewer to the point.
	double StoryActorFogByQuadrature(const vec3& viewer, const vec3& point, const vec3& centre, double w, double brightness)
	{
		const int steps = 20000;
		double sum = 0.0;
		const double length = std::sqrt(double(dot(point - viewer, point - viewer)));
		for (int i = 0; i < steps; i++)
		{
			const double t = (i + 0.5) / steps;
			const double x = viewer.x + (point.x - viewer.x) * t - centre.x;
			const double y = viewer.y + (point.y - viewer.y) * t - centre.y;
			const double z = viewer.z + (point.z - viewer.z) * t - centre.z;
			sum += std::max(0.0, 1.0 - (x * x + y * y + z * z) / (w * w));
		}
		return std::min(1.0, brightness * 3.0 / w * sum * length / steps);
	}
}

TEST(StoryActorFog, AmountMatchesTheIntegralAlongTheLineOfSight)
{
	struct Case
	{
		const char* Label;
		vec3 Viewer, Point, Centre;
		float Radius;
	};
	const Case cases[] = {
		{ "through the whole sphere", vec3(0.0f), vec3(400.0f, 0.0f, 0.0f), vec3(200.0f, 30.0f, 0.0f), 100.0f },
		{ "ending inside", vec3(0.0f), vec3(220.0f, 0.0f, 0.0f), vec3(200.0f, 30.0f, 0.0f), 100.0f },
		{ "viewer inside, point beyond", vec3(0.0f), vec3(400.0f, 0.0f, 0.0f), vec3(40.0f, 20.0f, 10.0f), 100.0f },
		// The centre behind the viewer: only the inside flag lets it count.
		{ "viewer and point inside, centre behind", vec3(0.0f), vec3(50.0f, 0.0f, 0.0f), vec3(-40.0f, 10.0f, 0.0f), 100.0f },
		{ "viewer inside, point ahead beyond", vec3(0.0f), vec3(300.0f, 10.0f, 0.0f), vec3(-40.0f, 10.0f, 0.0f), 100.0f },
		{ "ending before the sphere", vec3(0.0f), vec3(80.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 0.0f), 100.0f },
		{ "missing the sphere", vec3(0.0f), vec3(400.0f, 0.0f, 0.0f), vec3(200.0f, 150.0f, 0.0f), 100.0f },
		{ "behind the viewer", vec3(0.0f), vec3(400.0f, 0.0f, 0.0f), vec3(-200.0f, 0.0f, 0.0f), 100.0f },
		{ "a point at the viewer", vec3(5.0f), vec3(5.0f), vec3(20.0f, 0.0f, 0.0f), 100.0f },
	};
	for (const Case& c : cases)
	{
		StoryLightEnvironment e;
		e.Viewer = c.Viewer;
		e.FogCount = 1;
		e.FogVolumes[0] = StoryActorFogVolume(c.Viewer, c.Centre, c.Radius, 0.2f);
		const vec4 fog = StoryLightEnvironment::GetFog(e, c.Point);
		const float f = float(StoryActorFogByQuadrature(c.Viewer, c.Point, c.Centre, c.Radius, 0.2));
		// r = 2f × colour, a = min(1, 2f × fog factor).
		EXPECT_NEAR(fog.w, std::min(1.0f, 2.0f * f * 0.5f), 1e-4f) << c.Label;
		EXPECT_NEAR(fog.x, std::min(1.0f, 2.0f * f * 0.2f), 1e-4f) << c.Label;
		EXPECT_NEAR(fog.z, std::min(1.0f, 2.0f * f * 0.05f), 1e-4f) << c.Label;
		if (std::string(c.Label) == "viewer and point inside, centre behind")
		{
				EXPECT_GT(fog.w, 0.01f);
		}
	}
}

TEST(StoryActorFog, UniformVolumesAndLayering)
{
	StoryLightEnvironment e;
	e.Viewer = vec3(0.0f);
	e.FogCount = 2;
	// A uniform volume grows with the distance alone: 30 × 0.5 / 100.
	e.FogVolumes[0] = StoryActorFogVolume(e.Viewer, vec3(1000.0f), 100.0f, 0.5f, true);
	vec4 fog = StoryLightEnvironment::GetFog(e, vec3(0.0f, 30.0f, 0.0f));
	e.FogCount = 1;
	const vec4 single = StoryLightEnvironment::GetFog(e, vec3(0.0f, 30.0f, 0.0f));
	EXPECT_NEAR(single.w, 0.3f * 0.5f, 1e-6f);
	EXPECT_NEAR(single.x, 0.3f * 0.2f, 1e-6f);
	// Far away the amount is 1: opaque, twice the colour.
	const vec4 far = StoryLightEnvironment::GetFog(e, vec3(0.0f, 3000.0f, 0.0f));
	EXPECT_EQ(far.w, 1.0f);
	EXPECT_NEAR(far.x, 0.4f, 1e-6f);

	// A second volume covers the first by its opacity and adds its colour.
	e.FogCount = 2;
	e.FogVolumes[1] = e.FogVolumes[0];
	e.FogVolumes[1].Color = vec3(0.0f, 0.0f, 1.0f);
	e.FogVolumes[1].FogFactor = 1.0f;
	fog = StoryLightEnvironment::GetFog(e, vec3(0.0f, 30.0f, 0.0f));
	EXPECT_NEAR(fog.w, 0.15f + 0.3f, 1e-6f);
	EXPECT_NEAR(fog.x, 0.7f * 0.06f, 1e-6f);
	EXPECT_NEAR(fog.z, 0.3f + 0.7f * 0.3f * 0.05f, 1e-6f);
}

TEST_F(StoryActorLightingTest, FogVolumesOfTheLeaf)
{
	Host.View = vec3(-100.0f, 0.0f, 0.0f);
	LevelInfo->Brightness() = 0.5f;
	auto volumeLight = [&](const char* name, const vec3& location, uint8_t source) {
		UActor* light = AddLight(name, location, 10);
		light->LightBrightness() = 128;
		light->VolumeBrightness() = 32;
		light->VolumeFog() = 51;
		light->VolumeRadius() = 3;
		LightSource(light) = source;
		return light;
	};
	// A run of the model's light list from index 1, ended by a null entry.
	Model->Lights.Add(nullptr);
	UActor* first = volumeLight("UniformA", vec3(-60.0f, 0.0f, 0.0f), 2);
	UActor* second = volumeLight("Plain", vec3(100.0f, 0.0f, 0.0f), 0);
	UActor* deleted = volumeLight("Deleted", vec3(0.0f), 0);
	deleted->bDeleteMe() = true;
	UActor* third = volumeLight("UniformB", vec3(0.0f, 50.0f, 0.0f), 2);
	UActor* fourth = volumeLight("Directed", vec3(-100.0f, 90.0f, 0.0f), 1);
	UActor* after = volumeLight("AfterTheRun", vec3(0.0f), 0);
	for (UActor* light : { first, second, deleted, third, fourth })
		Model->Lights.Add(light);
	Model->Lights.Add(nullptr);
	Model->Lights.Add(after);
	Model->LeafList[0].LeafLights = 1;

	StoryLightEnvironment e;
	e.Viewer = Host.View;
	StoryLightEnvironment::CollectFogVolumes(e, Actor);
	ASSERT_EQ(e.FogCount, 4);
	// Uniform volumes last, each group in list order.
	const vec3 order[] = { second->Location(), fourth->Location(), first->Location(), third->Location() };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(e.FogVolumes[i].Position, order[i] - Host.View) << i;
	const StoryFogVolume& plain = e.FogVolumes[0];
	EXPECT_FALSE(plain.Uniform);
	EXPECT_TRUE(e.FogVolumes[2].Uniform);
	EXPECT_FLOAT_EQ(plain.DistanceSquared, 200.0f * 200.0f);
	EXPECT_FLOAT_EQ(plain.RadiusSquared, 100.0f * 100.0f);
	EXPECT_FLOAT_EQ(plain.InverseRadius, 0.01f);
	EXPECT_FLOAT_EQ(plain.InverseRadiusSquared, 0.0001f);
	EXPECT_FALSE(plain.Inside);
	EXPECT_TRUE(e.FogVolumes[1].Inside);
	EXPECT_FLOAT_EQ(plain.FogFactor, 0.2f);
	// Brightness 128/255: the colour takes it with the level's Brightness,
	// the fog brightness with VolumeBrightness / 64.
	ExpectStoryActorColor(plain.Color, vec3(StoryActorFull * 128.0f / 255.0f * 0.5f), 1e-5f, "colour");
	EXPECT_NEAR(plain.Brightness, 32.0f * 128.0f / 255.0f / 64.0f, 1e-6f);

	// At most 16.
	Model->Lights.Clear();
	for (int i = 0; i < 20; i++)
		Model->Lights.Add(second);
	Model->LeafList[0].LeafLights = 0;
	e.FogCount = 0;
	StoryLightEnvironment::CollectFogVolumes(e, Actor);
	EXPECT_EQ(e.FogCount, StoryLightEnvironment::MaxFogVolumes);

	// A run starting past the list gives none.
	Model->LeafList[0].LeafLights = 25;
	e.FogCount = 0;
	StoryLightEnvironment::CollectFogVolumes(e, Actor);
	EXPECT_EQ(e.FogCount, 0);
}
