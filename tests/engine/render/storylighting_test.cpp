#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/renderhost.h"
#include "render/storylighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
	// The story light model over script objects of the test's own: every
	// object gets a zeroed block of this layout, and the engine's offsets of
	// the properties read are bound to it while a fixture lives.
	class StoryLightScene
	{
	public:
		static constexpr uint64_t LevelOffset = 0;
		static constexpr uint64_t XLevelOffset = 8;
		static constexpr uint64_t SkinOffset = 16;
		static constexpr uint64_t LifeSpanOffset = 24;
		static constexpr uint64_t LightTypeOffset = 28;
		static constexpr uint64_t LightBrightnessOffset = 29;
		static constexpr uint64_t LightHueOffset = 30;
		static constexpr uint64_t LightSaturationOffset = 31;
		static constexpr uint64_t LightPeriodOffset = 32;
		static constexpr uint64_t LightPhaseOffset = 33;
		static constexpr uint64_t TimeSecondsOffset = 40;
		static constexpr uint64_t PaletteOffset = 48;
		static constexpr uint64_t BlockSize = 64;

		StoryLightScene()
		{
			savedActor = PropOffsets_Actor;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedBitmap = PropOffsets_Bitmap;
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Skin = { SkinOffset, 1 };
			PropOffsets_Actor.LifeSpan = { LifeSpanOffset, 1 };
			PropOffsets_Actor.LightType = { LightTypeOffset, 1 };
			PropOffsets_Actor.LightBrightness = { LightBrightnessOffset, 1 };
			PropOffsets_Actor.LightHue = { LightHueOffset, 1 };
			PropOffsets_Actor.LightSaturation = { LightSaturationOffset, 1 };
			PropOffsets_Actor.LightPeriod = { LightPeriodOffset, 1 };
			PropOffsets_Actor.LightPhase = { LightPhaseOffset, 1 };
			PropOffsets_LevelInfo.TimeSeconds = { TimeSecondsOffset, 1 };
			PropOffsets_Bitmap.Palette = { PaletteOffset, 1 };

			LightClass = GC::New<UClass>(NameString("StoryTestLight"), nullptr, ObjectFlags(0));
			GiveBlock(LightClass);
			Level = NewLevel("StoryTestLevel");
			Info = Level->Actors[0];
			StoryLightingState::Get().Reset();
		}

		~StoryLightScene()
		{
			StoryLightingState::Get().Reset();
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_Bitmap = savedBitmap;
		}

		StoryLightScene(const StoryLightScene&) = delete;
		StoryLightScene& operator=(const StoryLightScene&) = delete;

		// A level whose first actor is its LevelInfo.
		ULevel* NewLevel(const char* name)
		{
			ULevel* level = GC::New<ULevel>(NameString(name), nullptr, ObjectFlags(0));
			auto* info = GC::New<ULevelInfo>(NameString(std::string(name) + "Info"), nullptr, ObjectFlags(0));
			GiveBlock(info);
			info->Level() = info;
			info->XLevel() = level;
			info->LevelIndex = 0;
			level->Actors.Add(info);
			return level;
		}

		// A light of the test's light class, appended to the level's actors.
		UActor* AddLight(uint8_t type, uint8_t brightness = 255, ULevel* level = nullptr)
		{
			if (!level)
				level = Level;
			auto* light = GC::New<UActor>(NameString("StoryTestLight" + std::to_string(++counter)), LightClass, ObjectFlags(0));
			GiveBlock(light);
			light->Level() = level->Actors[0];
			light->XLevel() = level;
			light->LightType() = type;
			light->LightBrightness() = brightness;
			light->LevelIndex = int32_t(level->Actors.Size());
			level->Actors.Add(light);
			return light;
		}

		// A texture whose palette holds these R, G, B colours (alpha 255).
		UTexture* NewPaletteTexture(const std::vector<std::array<uint8_t, 3>>& colors)
		{
			auto* palette = GC::New<UPalette>(NameString("StoryTestPalette" + std::to_string(++counter)), nullptr, ObjectFlags(0));
			for (const auto& rgb : colors)
			{
				const uint8_t bytes[4] = { rgb[0], rgb[1], rgb[2], 255 };
				uint32_t color = 0;
				std::memcpy(&color, bytes, sizeof(color));
				palette->Colors.Add(color);
			}
			UTexture* texture = NewTexture();
			texture->Palette() = palette;
			return texture;
		}

		UTexture* NewTexture()
		{
			auto* texture = GC::New<UTexture>(NameString("StoryTestTexture" + std::to_string(++counter)), nullptr, ObjectFlags(0));
			GiveBlock(texture);
			return texture;
		}

		float& DefaultLifeSpan() { return PropertyRef<float>(LightClass, PropOffsets_Actor.LifeSpan); }

		void SetTime(float seconds, ULevel* level = nullptr)
		{
			UObject::Cast<ULevelInfo>((level ? level : Level)->Actors[0])->TimeSeconds() = seconds;
		}

		// A frame at this level time, as the lighting of an actor starts it.
		void Frame(float seconds, ULevel* level = nullptr)
		{
			SetTime(seconds, level);
			StoryLightingState::Get().BeginFrame((level ? level : Level)->Actors[0]);
		}

		// The brightness that EvaluateLightEffect returns for this one.
		static float Brightness(UActor* light, float brightness = 0.8f)
		{
			EvaluateLightEffect(light, brightness);
			return brightness;
		}

		UClass* LightClass = nullptr;
		ULevel* Level = nullptr;
		UActor* Info = nullptr;

	private:
		void GiveBlock(UObject* object)
		{
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
		}

		std::vector<UObject*> blocks;
		int counter = 0;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_Bitmap savedBitmap;
	};

	// The engine's current level, as the render host tells it.
	struct StoryLightHost : RenderHost
	{
		ULevel* Level = nullptr;
		ULevel* CurrentLevel() override { return Level; }
	};

	void StoryExpectColor(const vec3& color, float r, float g, float b, float tolerance, const std::string& label)
	{
		EXPECT_NEAR(color.x, r, tolerance) << label;
		EXPECT_NEAR(color.y, g, tolerance) << label;
		EXPECT_NEAR(color.z, b, tolerance) << label;
	}
}

TEST(StoryLightColor, HueSaturationAndBrightness)
{
	// Full brightness is a level of 0.7 × 1.4 / (sqrt(1.4) + 0.01).
	const float full = 0.8213f;
	// Brightness 128: B = 128 × 1.4 / 255.
	const double half = 128.0 * 1.4 / 255.0;
	const float halfLevel = float(0.7 * half / (std::sqrt(half) + 0.01));
	struct Case
	{
		uint8_t Hue, Saturation, Brightness;
		float R, G, B;
	};
	const Case cases[] = {
		{ 0, 0, 255, full, 0.0f, 0.0f },
		{ 0, 255, 255, full, full, full },
		{ 85, 0, 255, 0.0f, full, 0.0f },
		{ 170, 0, 255, 0.0f, 0.0f, full },
		// From 171 on the blue weight falls over 84 steps, the red rises over 85.
		{ 171, 0, 255, full / 85.0f, 0.0f, full },
		{ 255, 0, 255, full, 0.0f, 0.0f },
		{ 128, 0, 255, 0.0f, full * 42.0f / 85.0f, full * 43.0f / 85.0f },
		// Half saturation lifts the missing channels halfway to the level.
		{ 0, 128, 255, full, full * 128.0f / 255.0f, full * 128.0f / 255.0f },
		{ 0, 0, 128, halfLevel, 0.0f, 0.0f },
		{ 0, 0, 0, 0.0f, 0.0f, 0.0f },
		{ 100, 0, 0, 0.0f, 0.0f, 0.0f },
		{ 200, 255, 0, 0.0f, 0.0f, 0.0f },
	};
	for (const Case& c : cases)
		StoryExpectColor(HsbToLightColor(c.Hue, c.Saturation, c.Brightness), c.R, c.G, c.B, 1e-4f,
			"hue " + std::to_string(c.Hue) + " saturation " + std::to_string(c.Saturation) + " brightness " + std::to_string(c.Brightness));
}

TEST(StoryLightColor, PaletteEntryColourAndLuminance)
{
	StoryLightScene scene;
	UTexture* texture = scene.NewPaletteTexture({ { 0, 0, 0 }, { 3, 4, 0 }, { 255, 255, 255 } });

	float brightness = 0.5f;
	StoryExpectColor(PaletteLightColor(texture, 1, brightness), 0.6f, 0.8f, 0.0f, 1e-6f, "entry 1");
	EXPECT_NEAR(brightness, 0.5f * (2 * 3 + 3 * 4) * 7.0f / 3840.0f, 1e-7f);

	// White keeps a brightness of 6 × 255 × 7 / 3840, a little under 2.8.
	brightness = 1.0f;
	StoryExpectColor(PaletteLightColor(texture, 2, brightness), 0.57735f, 0.57735f, 0.57735f, 1e-5f, "white");
	EXPECT_NEAR(brightness, 2.7890625f, 1e-5f);

	brightness = 0.5f;
	StoryExpectColor(PaletteLightColor(texture, 0, brightness), 0.0f, 0.0f, 0.0f, 0.0f, "black");
	EXPECT_EQ(brightness, 0.0f);

	// Outside the palette, without one or without a texture: black, the
	// brightness as it was.
	UTexture* plain = scene.NewTexture();
	struct Case
	{
		UObject* Texture;
		int32_t Index;
	};
	for (const Case& c : { Case{ texture, 3 }, Case{ texture, -1 }, Case{ plain, 0 }, Case{ nullptr, 0 }, Case{ scene.Info, 0 } })
	{
		brightness = 0.5f;
		StoryExpectColor(PaletteLightColor(c.Texture, c.Index, brightness), 0.0f, 0.0f, 0.0f, 0.0f, "index " + std::to_string(c.Index));
		EXPECT_EQ(brightness, 0.5f);
	}
}

TEST(StoryLightEffect, SteadyTypesAndTheirColour)
{
	StoryLightScene scene;
	scene.SetTime(12.3f);
	struct Case
	{
		uint8_t Type;
		float Brightness;
		float Expected;
	};
	// 0 is dark; 1 and 6 are steady; types above 9 have no effect.
	const Case cases[] = {
		{ 0, 0.8f, 0.0f },
		{ 1, 0.8f, 0.8f },
		{ 6, 0.8f, 0.8f },
		{ 10, 0.8f, 0.8f },
		{ 255, 0.8f, 0.8f },
		// What comes back is clamped to 0..1.
		{ 1, 1.7f, 1.0f },
		{ 12, -0.5f, 0.0f },
		{ 1, std::nanf(""), 0.0f },
	};
	for (const Case& c : cases)
	{
		UActor* light = scene.AddLight(c.Type);
		light->LightHue() = 170;
		light->LightSaturation() = 0;
		float brightness = c.Brightness;
		const vec3 color = EvaluateLightEffect(light, brightness);
		EXPECT_FLOAT_EQ(brightness, c.Expected) << "type " << int(c.Type) << " from " << c.Brightness;
		// The colour is the hue's at full brightness, whatever the type.
		StoryExpectColor(color, 0.0f, 0.0f, 0.8213f, 1e-4f, "type " + std::to_string(c.Type));
	}
}

TEST(StoryLightEffect, PulsesAndBlinks)
{
	StoryLightScene scene;
	// The effects count 35 × 65536 steps per second of level time, over the
	// period, plus the phase × 256; a pulse takes 65536 steps.
	constexpr float Step = 1.0f / 2293760.0f;
	struct Case
	{
		const char* Label;
		uint8_t Type, Period, Phase;
		float Time;
		float Expected;
	};
	const Case cases[] = {
		{ "pulse at its start", 2, 1, 0, 0.0f, 0.6f },
		{ "pulse a quarter on by phase", 2, 1, 64, 0.0f, 0.99f },
		{ "pulse a quarter on by time", 2, 1, 0, 16386 * Step, 0.99f },
		{ "pulse of period 0 as period 1", 2, 0, 0, 16386 * Step, 0.99f },
		{ "pulse of period 2 an eighth on", 2, 2, 0, 16388 * Step, 0.6f + 0.39f * 0.70710678f },
		{ "pulse three quarters on", 2, 1, 192, 0.0f, 0.21f },
		// 2048 s at period 1 is 35 × 2^27 steps, past 32 bits: the quarter
		// of the phase still shows.
		{ "pulse after 2048 seconds", 2, 1, 64, 2048.0f, 0.99f },
		{ "subtle pulse a quarter on", 7, 1, 64, 0.0f, 0.99f },
		{ "subtle pulse three quarters on", 7, 1, 192, 0.0f, 0.81f },
		{ "subtle pulse of period 0", 7, 0, 0, 16386 * Step, 0.99f },
		// A blink is dark while its step count is odd, counted over period + 1.
		{ "blink on an even step", 3, 0, 0, 2.5f * Step, 1.0f },
		{ "blink on an odd step", 3, 0, 0, 1.5f * Step, 0.0f },
		{ "blink of period 1 over 2", 3, 1, 0, 5.0f * Step, 1.0f },
		{ "blink of period 1 on an odd step", 3, 1, 0, 3.0f * Step, 0.0f },
	};
	for (const Case& c : cases)
	{
		UActor* light = scene.AddLight(c.Type);
		light->LightPeriod() = c.Period;
		light->LightPhase() = c.Phase;
		scene.SetTime(c.Time);
		EXPECT_NEAR(StoryLightScene::Brightness(light, 1.0f), c.Expected, 1e-4f) << c.Label;
	}
}

TEST(StoryLightEffect, StrobeIsDarkEveryOtherFrame)
{
	StoryLightScene scene;
	UActor* light = scene.AddLight(5);
	std::vector<float> seen;
	for (int frame = 0; frame < 6; frame++)
	{
		scene.Frame(1.0f + 0.02f * float(frame));
		seen.push_back(StoryLightScene::Brightness(light));
		// Lighting more actors in the same frame changes nothing.
		scene.Frame(1.0f + 0.02f * float(frame));
		EXPECT_EQ(StoryLightScene::Brightness(light), seen.back());
	}
	EXPECT_EQ(seen, (std::vector<float>{ 0.0f, 0.8f, 0.0f, 0.8f, 0.0f, 0.8f }));
}

TEST(StoryLightEffect, FlickerReadsTheLightsOwnRandomEntry)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	std::fill(std::begin(state.Random), std::end(state.Random), 0.9f);
	UActor* light = scene.AddLight(4);
	const int32_t entry = light->LevelIndex;

	state.Random[entry] = 0.75f;
	EXPECT_FLOAT_EQ(StoryLightScene::Brightness(light), 0.8f * 0.75f);
	state.Random[entry] = 0.5f;
	EXPECT_FLOAT_EQ(StoryLightScene::Brightness(light), 0.4f);
	// Below one half the light is out.
	state.Random[entry] = 0.49f;
	EXPECT_EQ(StoryLightScene::Brightness(light), 0.0f);

	// The entry is the light's place in the level modulo 256; a light not in
	// a level reads the last entry.
	light->LevelIndex = entry + 256 * 3;
	EXPECT_EQ(StoryLightScene::Brightness(light), 0.0f);
	light->LevelIndex = -1;
	state.Random[255] = 0.6f;
	EXPECT_FLOAT_EQ(StoryLightScene::Brightness(light), 0.8f * 0.6f);

	// Over frames a flickering light is sometimes out and sometimes lit, at
	// brightnesses spread over the upper half.
	light->LevelIndex = entry;
	int dark = 0;
	float lowest = 1.0f;
	float highest = 0.0f;
	for (int frame = 0; frame < 200; frame++)
	{
		scene.Frame(1.0f + 0.02f * float(frame));
		const float value = StoryLightScene::Brightness(light, 1.0f);
		if (value == 0.0f)
		{
			dark++;
		}
		else
		{
			lowest = std::min(lowest, value);
			highest = std::max(highest, value);
		}
	}
	EXPECT_GT(dark, 60);
	EXPECT_LT(dark, 140);
	EXPECT_GE(lowest, 0.5f);
	EXPECT_LT(lowest, 0.6f);
	EXPECT_GT(highest, 0.9f);
}

TEST(StoryLightEffect, PaletteOnceFollowsTheLifeSpan)
{
	StoryLightScene scene;
	std::vector<std::array<uint8_t, 3>> colors(256, { 0, 0, 255 });
	colors[0] = { 255, 0, 0 };
	colors[127] = { 0, 255, 0 };
	UTexture* texture = scene.NewPaletteTexture(colors);
	const float redBrightness = 0.8f * 2.0f * 255.0f * 7.0f / 3840.0f;
	const float greenBrightness = std::min(1.0f, 0.8f * 3.0f * 255.0f * 7.0f / 3840.0f);
	struct Case
	{
		const char* Label;
		float LifeSpan, DefaultLifeSpan;
		vec3 Color;
		float Brightness;
	};
	const Case cases[] = {
		{ "class default 0", 5.0f, 0.0f, vec3(1.0f, 0.0f, 0.0f), redBrightness },
		{ "just spawned", 10.0f, 10.0f, vec3(1.0f, 0.0f, 0.0f), redBrightness },
		{ "half its life", 5.0f, 10.0f, vec3(0.0f, 1.0f, 0.0f), greenBrightness },
		{ "longer than the default", 20.0f, 10.0f, vec3(1.0f, 0.0f, 0.0f), redBrightness },
		{ "at the end", 0.0f, 10.0f, vec3(0.0f, 0.0f, 1.0f), std::min(1.0f, 0.8f * 255.0f * 7.0f / 3840.0f) },
	};
	for (const Case& c : cases)
	{
		UActor* light = scene.AddLight(8);
		light->Skin() = texture;
		light->LifeSpan() = c.LifeSpan;
		scene.DefaultLifeSpan() = c.DefaultLifeSpan;
		float brightness = 0.8f;
		StoryExpectColor(EvaluateLightEffect(light, brightness), c.Color.x, c.Color.y, c.Color.z, 1e-6f, c.Label);
		EXPECT_NEAR(brightness, c.Brightness, 1e-6f) << c.Label;
	}

	// Without a palette the light keeps its hue and brightness.
	UActor* light = scene.AddLight(8);
	light->Skin() = scene.NewTexture();
	float brightness = 0.8f;
	StoryExpectColor(EvaluateLightEffect(light, brightness), 0.8213f, 0.0f, 0.0f, 1e-4f, "no palette");
	EXPECT_FLOAT_EQ(brightness, 0.8f);
}

TEST(StoryLightEffect, PaletteLoopFollowsTheTime)
{
	StoryLightScene scene;
	std::vector<std::array<uint8_t, 3>> colors(256, { 0, 0, 255 });
	colors[0] = { 255, 0, 0 };
	colors[128] = { 0, 255, 0 };
	UTexture* texture = scene.NewPaletteTexture(colors);
	UTexture* small = scene.NewPaletteTexture({ { 255, 0, 0 }, { 0, 255, 0 } });
	struct Case
	{
		const char* Label;
		UTexture* Texture;
		uint8_t Period, Phase;
		// The level time in 1/35 s; the index is 256 × (phase + this ÷ period).
		float Ticks;
		vec3 Color;
	};
	const Case cases[] = {
		{ "start", texture, 1, 0, 0.0f, vec3(1.0f, 0.0f, 0.0f) },
		{ "half a tick", texture, 1, 0, 128.5f / 256.0f, vec3(0.0f, 1.0f, 0.0f) },
		{ "period 0 as 1", texture, 0, 0, 128.5f / 256.0f, vec3(0.0f, 1.0f, 0.0f) },
		{ "period 2", texture, 2, 0, 257.0f / 256.0f, vec3(0.0f, 1.0f, 0.0f) },
		{ "whole ticks wrap", texture, 1, 3, 7.0f + 0.5f / 256.0f, vec3(1.0f, 0.0f, 0.0f) },
		// Index 255 is taken modulo 255.
		{ "index 255", texture, 1, 0, 255.5f / 256.0f, vec3(1.0f, 0.0f, 0.0f) },
		{ "index 1", texture, 1, 0, 1.5f / 256.0f, vec3(0.0f, 0.0f, 1.0f) },
		// Beyond a small palette: black.
		{ "outside a small palette", small, 1, 0, 128.5f / 256.0f, vec3(0.0f) },
		{ "inside a small palette", small, 1, 0, 1.5f / 256.0f, vec3(0.0f, 1.0f, 0.0f) },
	};
	for (const Case& c : cases)
	{
		UActor* light = scene.AddLight(9);
		light->Skin() = c.Texture;
		light->LightPeriod() = c.Period;
		light->LightPhase() = c.Phase;
		scene.SetTime(c.Ticks / 35.0f);
		float brightness = 0.5f;
		StoryExpectColor(EvaluateLightEffect(light, brightness), c.Color.x, c.Color.y, c.Color.z, 1e-6f, c.Label);
	}
}

TEST(StoryLightingState, FadeStepFollowsTheFrameTime)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	struct Step
	{
		float Time;
		int32_t FadeStep;
		int32_t Frames;
	};
	const Step steps[] = {
		{ 4.0f, 0, 1 },
		{ 4.1f, 76, 2 },
		// The same level time is the same frame.
		{ 4.1f, 76, 2 },
		{ 4.1f + 1.0f / 3.0f, 255, 3 },
		{ 60.0f, 255, 4 },
		{ 60.001f, 0, 5 },
		// A level time that goes back gives 0.
		{ 30.0f, 0, 6 },
		{ 30.02f, 15, 7 },
	};
	for (const Step& step : steps)
	{
		scene.Frame(step.Time);
		EXPECT_EQ(state.FadeStep, step.FadeStep) << "at " << step.Time;
		EXPECT_EQ(state.FrameCounter, step.Frames) << "at " << step.Time;
		EXPECT_EQ(state.Time, step.Time);
	}
}

TEST(StoryLightingState, RandomTableComesFromTheMinimalStandardGenerator)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	// The standard library's generator of the same name is the check.
	std::minstd_rand reference;
	for (int frame = 0; frame < 3; frame++)
	{
		scene.Frame(float(frame));
		uint32_t value = 0;
		for (int i = 0; i < StoryLightingState::RandomCount; i++)
		{
			value = uint32_t(reference());
			ASSERT_EQ(state.Random[i], float((value - 1) >> 7) / 16777216.0f) << "frame " << frame << " entry " << i;
			ASSERT_GE(state.Random[i], 0.0f);
			ASSERT_LT(state.Random[i], 1.0f);
		}
		EXPECT_EQ(state.Generator, value);
	}

	// The generator's 10000th number from seed 1 is the one the C++ standard
	// gives; its values spread evenly over [0, 1).
	state.Reset();
	double sum = 0.0;
	float lowest = 1.0f;
	float highest = 0.0f;
	for (int i = 0; i < 10000; i++)
	{
		const float value = state.NextRandom();
		sum += value;
		lowest = std::min(lowest, value);
		highest = std::max(highest, value);
	}
	EXPECT_EQ(state.Generator, 399268537u);
	EXPECT_NEAR(sum / 10000.0, 0.5, 0.01);
	EXPECT_LT(lowest, 0.001f);
	EXPECT_GT(highest, 0.999f);
	EXPECT_LT(highest, 1.0f);
}

TEST(StoryLightingState, LightsOfTheLevelInOrder)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	UActor* steady = scene.AddLight(1);
	scene.AddLight(0);
	scene.Level->Actors.Add(nullptr);
	scene.AddLight(2, 0);
	UActor* pulse = scene.AddLight(2);
	UActor* odd = scene.AddLight(200, 1);

	scene.Frame(1.0f);
	EXPECT_EQ(std::vector<UActor*>(state.Lights.begin(), state.Lights.end()), (std::vector<UActor*>{ steady, pulse, odd }));

	// Rebuilt with the next frame, not before.
	steady->LightBrightness() = 0;
	scene.Frame(1.0f);
	EXPECT_EQ(state.Lights.Size(), 3u);
	scene.Frame(1.05f);
	EXPECT_EQ(std::vector<UActor*>(state.Lights.begin(), state.Lights.end()), (std::vector<UActor*>{ pulse, odd }));
}

TEST(StoryLightingState, LevelChangeStartsAfresh)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	StoryLightHost host;
	RenderHost::Install(&host);
	ULevel* other = scene.NewLevel("StoryTestOtherLevel");
	UActor* first = scene.AddLight(1);
	UActor* second = scene.AddLight(1, 255, other);

	host.Level = scene.Level;
	scene.Frame(5.0f);
	scene.Frame(5.1f);
	EXPECT_EQ(state.FadeStep, 76);
	state.VisibilityCache[first].LastLitTime = 5.1f;

	// The engine's level decides, even for an actor of another level.
	host.Level = other;
	scene.Frame(5.2f);
	EXPECT_EQ(state.Level, other);
	EXPECT_EQ(state.FadeStep, 0);
	EXPECT_TRUE(state.VisibilityCache.empty());
	EXPECT_EQ(std::vector<UActor*>(state.Lights.begin(), state.Lights.end()), (std::vector<UActor*>{ second }));
	scene.Frame(5.3f, other);
	EXPECT_EQ(state.FadeStep, 76);

	// Without an engine level, the actor's own level.
	host.Level = nullptr;
	scene.Frame(5.4f);
	EXPECT_EQ(state.Level, scene.Level);
	EXPECT_EQ(state.FadeStep, 0);
	EXPECT_EQ(std::vector<UActor*>(state.Lights.begin(), state.Lights.end()), (std::vector<UActor*>{ first }));
	RenderHost::Install(nullptr);

	// An actor without a LevelInfo starts no frame.
	const int32_t frames = state.FrameCounter;
	first->Level() = nullptr;
	state.BeginFrame(first);
	state.BeginFrame(nullptr);
	EXPECT_EQ(state.FrameCounter, frames);
}

TEST(StoryLightingState, StaleVisibilityListsGoEvery256Frames)
{
	StoryLightScene scene;
	StoryLightingState& state = StoryLightingState::Get();
	UActor* recent = scene.AddLight(1);
	UActor* old = scene.AddLight(1);
	UActor* future = scene.AddLight(1);
	UActor* edge = scene.AddLight(1);

	// Frame 256 falls at 0.1 × 255 = 25.5 s.
	float time = 0.0f;
	for (int frame = 1; frame < 256; frame++)
	{
		scene.Frame(time);
		time += 0.1f;
	}
	state.VisibilityCache[recent].LastLitTime = time - 1.0f;
	state.VisibilityCache[old].LastLitTime = time - 10.5f;
	state.VisibilityCache[future].LastLitTime = time + 1.0f;
	state.VisibilityCache[edge].LastLitTime = time - 9.5f;
	state.VisibilityCache[edge].Lights.Add({ recent, 255 });
	ASSERT_EQ(state.FrameCounter, 255);
	EXPECT_EQ(state.VisibilityCache.size(), 4u);

	scene.Frame(time);
	ASSERT_EQ(state.FrameCounter, 256);
	EXPECT_EQ(state.VisibilityCache.size(), 2u);
	EXPECT_TRUE(state.VisibilityCache.count(recent));
	EXPECT_TRUE(state.VisibilityCache.count(edge));
	EXPECT_EQ(state.VisibilityCache[edge].Lights.Size(), 1u);

	// Between the 256th frames nothing goes.
	state.VisibilityCache[old].LastLitTime = 0.0f;
	scene.Frame(time + 0.1f);
	EXPECT_EQ(state.VisibilityCache.size(), 3u);
}
