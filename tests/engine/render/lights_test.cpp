// The lights of a frame: the light pass over a level's actors (flicker and
// change marks), the light tree and its sphere query against a brute force,
// the change test, the lights near an actor, and the colours of lights.
#include "propertyblocks.h"
#include "lightlayout.h"
#include "render/levelrenderdata.h"
#include "render/lights.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "package/ufield.h"

#include "bspfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
	// Actors, a level and its LevelInfo, textures and palettes made without
	// script classes: the script properties the lights read live in small
	// blocks of this fixture's layout while it lives; the engine's bindings
	// come back when it goes.
	class LightsTest : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t LevelOffset = 16;
		static constexpr uint64_t XLevelOffset = 24;
		static constexpr uint64_t SkinOffset = 32;
		static constexpr uint64_t LifeSpanOffset = 40;
		static constexpr uint64_t DrawScaleOffset = 44;
		static constexpr uint64_t LightBytesOffset = 48;
		static constexpr uint64_t FlagsOffset = 56;
		static constexpr uint64_t TimeSecondsOffset = 64;
		static constexpr uint64_t PaletteOffset = 72;
		static constexpr uint64_t BlockSize = 96;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedBitmap = PropOffsets_Bitmap;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_Actor.Skin = { SkinOffset, 1 };
			PropOffsets_Actor.LifeSpan = { LifeSpanOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			qetest::BindActorLightBytes(LightBytesOffset);
			PropOffsets_Actor.bCorona = { FlagsOffset, 1 };
			PropOffsets_Actor.bSpecialLit = { FlagsOffset, 2 };
			PropOffsets_Actor.bUnlit = { FlagsOffset, 4 };
			PropOffsets_Actor.bBlockActors = { FlagsOffset, 8 };
			PropOffsets_LevelInfo.TimeSeconds = { TimeSecondsOffset, 1 };
			PropOffsets_Bitmap.Palette = { PaletteOffset, 1 };

			LevelInfo = NewObject<ULevelInfo>("LevelInfo0");
			Level = GC::New<ULevel>(NameString("LightsLevel"), nullptr, ObjectFlags(0));
		}

		void TearDown() override
		{
			PropOffsets_Actor = savedActor;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_Bitmap = savedBitmap;
		}

		// An object of class T with a zeroed block of the fixture's layout.
		template<typename T>
		T* NewObject(const std::string& name, UClass* cls = nullptr)
		{
			return blocks.New<T>(name, cls);
		}

		// An actor of the level at the location, not yet a light.
		UActor* NewActor(const std::string& name, const vec3& location, UClass* cls = nullptr)
		{
			UActor* actor = NewObject<UActor>(name, cls);
			actor->Location() = location;
			actor->Level() = LevelInfo;
			actor->XLevel() = Level;
			actor->DrawScale() = 1.0f;
			return actor;
		}

		// A steady white light of the level (type 1, brightness 255, the
		// radius byte given: (radius + 1) * 25 units), listed in the level.
		UActor* AddLight(const std::string& name, const vec3& location, uint8_t radius = 3)
		{
			UActor* light = NewActor(name, location);
			light->LightType() = 1;
			light->LightBrightness() = 255;
			light->LightRadius() = radius;
			Level->Actors.Add(light);
			return light;
		}

		void SetTime(float seconds) { LevelInfo->TimeSeconds() = seconds; }

		LevelRenderData& Data() { return LevelRenderData::Of(Level); }

		ULevelInfo* LevelInfo = nullptr;
		ULevel* Level = nullptr;

	private:
		qetest::PropertyBlocks blocks{ BlockSize };
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_Bitmap savedBitmap;
	};

	std::string ColorText(const vec3& c)
	{
		return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ")";
	}

	void ExpectColor(const vec3& actual, const vec3& expected)
	{
		SCOPED_TRACE("got " + ColorText(actual) + ", expected " + ColorText(expected));
		EXPECT_FLOAT_EQ(actual.x, expected.x);
		EXPECT_FLOAT_EQ(actual.y, expected.y);
		EXPECT_FLOAT_EQ(actual.z, expected.z);
	}

	TEST_F(LightsTest, ANewActorHasTheInitialLightState)
	{
		UActor* actor = GC::New<UActor>(NameString("Fresh"), nullptr, ObjectFlags(0));
		EXPECT_EQ(actor->LightCache.Location, vec3(0.0f));
		EXPECT_EQ(actor->LightCache.Radius, 0.0f);
		EXPECT_EQ(actor->LightCache.LightType, 0);
		EXPECT_EQ(actor->LightCache.LightEffect, 0);
		EXPECT_EQ(actor->LightCache.LightHue, 0);
		EXPECT_EQ(actor->LightCache.LightSaturation, 0);
		EXPECT_EQ(actor->LightCache.LightBrightness, 0);
		EXPECT_EQ(actor->LightCache.LastChangeFrame, -1);
		EXPECT_EQ(actor->LightCache.LastCheckFrame, -1);
		EXPECT_EQ(actor->LightCache.GatherMark, -1);
		EXPECT_FALSE(actor->FlickerOn);
		EXPECT_EQ(actor->NextFlickerTime, 0.0f);
		EXPECT_TRUE(actor->LightsDirty);
		EXPECT_EQ(actor->LightsLocation, vec3(0.0f));
		EXPECT_TRUE(actor->Lights.IsEmpty());
		EXPECT_EQ(actor->LightColor.Color, vec3(0.0f));
		for (float factor : actor->LightColor.Factors)
			EXPECT_EQ(factor, -1.0f);
		EXPECT_EQ(actor->LightColor.Location, vec3(0.0f));
		EXPECT_EQ(actor->RenderStamp, -1);
	}

	TEST(BrightnessCurve, IsTheSquareRootCurveUpTo104)
	{
		EXPECT_EQ(BrightnessCurve[0], 0.0f);
		EXPECT_EQ(BrightnessCurve[255], 104.0f);
		for (int i = 1; i < 256; i++)
		{
			SCOPED_TRACE(i);
			const double exact = 104.0 * std::sqrt(double(i) / 255.0);
			// The nearest float: within half a unit in the last place.
			const double ulp = double(std::nextafter(float(exact), 1000.0f)) - double(float(exact));
			EXPECT_LE(std::fabs(double(BrightnessCurve[i]) - exact), ulp * 0.5 + 1e-12);
			EXPECT_GT(BrightnessCurve[i], BrightnessCurve[i - 1]);
		}
	}

	TEST(HsbToColor, HuesSaturationsAndBrightnesses)
	{
		const float peak = 104.0f / 255.0f;
		// Full brightness, no saturation: the pure hues at a peak of 104 / 255.
		ExpectColor(HsbToColor(0, 0, 255), vec3(peak, 0.0f, 0.0f));
		const vec3 green = HsbToColor(85, 0, 255);
		EXPECT_NEAR(green.x, 0.0f, 1e-6f);
		EXPECT_NEAR(green.y, peak, 1e-6f);
		EXPECT_NEAR(green.z, 0.0f, 1e-5f);
		const vec3 blue = HsbToColor(170, 0, 255);
		EXPECT_NEAR(blue.x, 0.0f, 1e-5f);
		EXPECT_NEAR(blue.y, 0.0f, 1e-6f);
		EXPECT_NEAR(blue.z, peak, 1e-6f);
		// Half way from red to green: both channels near half the peak.
		const vec3 yellow = HsbToColor(42, 0, 255);
		EXPECT_NEAR(yellow.x + yellow.y, peak, 1e-5f);
		EXPECT_NEAR(yellow.x, peak * 0.506f, 0.002f);
		EXPECT_EQ(yellow.z, 0.0f);

		// Saturation raises the floor toward the peak: 100 gives
		// 100 * 0.4 + 2 = 42 of 104, 249 about 0.98 of it but still tints.
		ExpectColor(HsbToColor(0, 100, 255), vec3(peak, 42.0f / 255.0f, 42.0f / 255.0f));
		const vec3 pale = HsbToColor(0, 249, 255);
		EXPECT_GT(pale.x, pale.y);
		EXPECT_NEAR(pale.y / pale.x, (249.0f * 0.4f + 2.0f) / 104.0f, 1e-5f);
		EXPECT_LT(pale.y, pale.x);
		EXPECT_GT(pale.y, 0.97f * peak);
		// 250 and above: grey at the curve's value, whatever the hue.
		for (int saturation : { 250, 255 })
		{
			for (int hue : { 0, 100, 200 })
			{
				ExpectColor(HsbToColor(uint8_t(hue), uint8_t(saturation), 255), vec3(peak));
				ExpectColor(HsbToColor(uint8_t(hue), uint8_t(saturation), 64), vec3(BrightnessCurve[64] / 255.0f));
			}
		}
		// Brightness 0: black, tinted or grey.
		ExpectColor(HsbToColor(30, 100, 0), vec3(0.0f));
		ExpectColor(HsbToColor(30, 255, 0), vec3(0.0f));
		// Lower brightness scales along the curve.
		ExpectColor(HsbToColor(0, 0, 64), vec3(BrightnessCurve[64] / 255.0f, 0.0f, 0.0f));
	}

	// The light types' colours at set times: pulses, blinks, flicker,
	// strobe, the palette effects and a light's period 0 taken as 1.
	TEST_F(LightsTest, LightColorsOverTime)
	{
		UClass* lightClass = GC::New<UClass>(NameString("PaletteLight"), nullptr, ObjectFlags(0));
		lightClass->PropertyData.Data = std::calloc(1, BlockSize);
		lightClass->PropertyData.Size = BlockSize;
		PropertyRef<float>(lightClass, PropOffsets_Actor.LifeSpan) = 10.0f;

		UPalette* palette = GC::New<UPalette>(NameString("Ramp"), nullptr, ObjectFlags(0));
		for (uint32_t i = 0; i < 4; i++)
			palette->Colors.Add(0xFF000000u | (i * 10u) | ((i * 10u + 1u) << 8) | ((i * 10u + 2u) << 16));
		UPalette* empty = GC::New<UPalette>(NameString("Empty"), nullptr, ObjectFlags(0));
		UTexture* skin = NewObject<UTexture>("RampTexture");
		skin->Palette() = palette;
		UTexture* plainSkin = NewObject<UTexture>("PlainTexture");
		UTexture* emptySkin = NewObject<UTexture>("EmptyTexture");
		emptySkin->Palette() = empty;
		auto entry = [](uint32_t i) { return vec3(float(i * 10) / 255.0f, float(i * 10 + 1) / 255.0f, float(i * 10 + 2) / 255.0f); };

		UActor* light = NewActor("Light", vec3(0.0f), lightClass);
		light->LightHue() = 0;
		light->LightSaturation() = 0;
		light->LightBrightness() = 200;
		const vec3 full = HsbToColor(0, 0, 200);
		const vec3 black(0.0f);

		struct Case
		{
			const char* name;
			uint8_t type;
			uint8_t period;
			uint8_t phase;
			float time;
			vec3 expected;
			float lifeSpan = 0.0f;
			UTexture* skin = nullptr;
			bool flickerOn = false;
			float classLifeSpan = 10.0f;
		};
		// Period P: a cycle lasts P / 40 seconds; period 0 acts as 1, so a
		// quarter cycle is 1 / 160 s.
		const float quarter = 1.0f / 160.0f;
		const Case cases[] = {
			{ "steady", 1, 0, 0, 3.0f, full },
			{ "unknown type: steady", 200, 0, 0, 3.0f, full },
			{ "pulse at its mid point", 2, 1, 0, 0.0f, HsbToColor(0, 0, uint8_t(200 * 0.65f)) },
			{ "pulse at its peak, period 1", 2, 1, 0, quarter, HsbToColor(0, 0, 200) },
			{ "pulse at its peak, period 0", 2, 0, 0, quarter, HsbToColor(0, 0, 200) },
			// 0.65 - 0.35 in floats falls just below 0.3: 59.99..., truncated.
			{ "pulse at its trough, period 0", 2, 0, 0, 3.0f * quarter, HsbToColor(0, 0, 59) },
			{ "pulse by its phase alone", 2, 10, 64, 0.0f, HsbToColor(0, 0, uint8_t(200.0f * (0.65f + 0.35f * std::sin(2.0f * 3.14159265f * (64.0f / 255.0f))))) },
			{ "subtle pulse at its trough", 7, 0, 0, 3.0f * quarter, HsbToColor(0, 0, 120) },
			{ "subtle pulse at its peak", 7, 1, 0, quarter, HsbToColor(0, 0, 200) },
			{ "blink, first half", 3, 0, 0, 0.5f / 40.0f, full },
			{ "blink, second half, period 0", 3, 0, 0, 1.5f / 40.0f, black },
			{ "blink, second half, period 1", 3, 1, 0, 1.5f / 40.0f, black },
			{ "blink, second half, period 2", 3, 2, 0, 1.5f / 40.0f, full },
			{ "blink, the phase moves it", 3, 1, 255, 0.5f / 40.0f, black },
			{ "flicker on", 4, 0, 0, 0.0f, full, 0.0f, nullptr, true },
			{ "flicker off", 4, 0, 0, 0.0f, black },
			{ "strobe on", 5, 0, 0, 0.05f, full },
			{ "strobe off", 5, 0, 0, 0.15f, black },
			{ "palette once, half its life", 8, 0, 0, 0.0f, entry(2), 5.0f, skin },
			{ "palette once, just begun", 8, 0, 0, 0.0f, entry(3), 9.9f, skin },
			{ "palette once, at its full life: the last colour", 8, 0, 0, 0.0f, entry(3), 10.0f, skin },
			{ "palette once, beyond its class's life: the last colour", 8, 0, 0, 0.0f, entry(3), 1e30f, skin },
			{ "palette once, infinite life: the last colour", 8, 0, 0, 0.0f, entry(3), std::numeric_limits<float>::infinity(), skin },
			{ "palette once, nearly over", 8, 0, 0, 0.0f, entry(0), 0.01f, skin },
			{ "palette once, class without a life: the first colour", 8, 0, 0, 0.0f, entry(0), 5.0f, skin, false, 0.0f },
			{ "palette once, class with a negative life: the first colour", 8, 0, 0, 0.0f, entry(0), 5.0f, skin, false, -3.0f },
			{ "palette once, life over", 8, 0, 0, 0.0f, black, 0.0f, skin },
			{ "palette once, NaN life", 8, 0, 0, 0.0f, black, std::numeric_limits<float>::quiet_NaN(), skin },
			{ "palette once, no skin", 8, 0, 0, 0.0f, black, 5.0f, nullptr },
			{ "palette once, skin without palette", 8, 0, 0, 0.0f, black, 5.0f, plainSkin },
			{ "palette once, empty palette", 8, 0, 0, 0.0f, black, 5.0f, emptySkin },
			{ "palette loop by its phase", 9, 0, 128, 0.0f, entry(2), 1.0f, skin },
			{ "palette loop, period 0 as 1", 9, 0, 0, 0.3f / 40.0f, entry(1), 1.0f, skin },
			{ "palette loop, period 1", 9, 1, 0, 0.3f / 40.0f, entry(1), 1.0f, skin },
			{ "palette loop, period 2", 9, 2, 0, 0.3f / 40.0f, entry(0), 1.0f, skin },
			{ "palette loop, wrapped", 9, 1, 0, 2.8f / 40.0f, entry(3), 1.0f, skin },
			{ "palette loop, life over", 9, 1, 0, 0.3f / 40.0f, black, 0.0f, skin },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			light->LightType() = test.type;
			light->LightPeriod() = test.period;
			light->LightPhase() = test.phase;
			light->LifeSpan() = test.lifeSpan;
			light->Skin() = test.skin;
			light->FlickerOn = test.flickerOn;
			PropertyRef<float>(lightClass, PropOffsets_Actor.LifeSpan) = test.classLifeSpan;
			SetTime(test.time);
			ExpectColor(GetLightColor(light), test.expected);
		}
		lightClass->PropertyData.FreeBuffer();

		// An actor without a class: a palette-once light stays on the first colour.
		UActor* classless = NewActor("Classless", vec3(0.0f));
		classless->LightType() = 8;
		classless->LifeSpan() = 5.0f;
		classless->Skin() = skin;
		ExpectColor(GetLightColor(classless), entry(0));
	}

	// Which lights the light pass collects and marks changed, by type,
	// effect and period.
	TEST_F(LightsTest, TheLightPassCollectsLightsAndMarksThoseThatVary)
	{
		struct Case
		{
			uint8_t type;
			uint8_t effect;
			uint8_t period;
			bool marked;
		};
		const Case cases[] = {
			{ 1, 0, 0, false },
			{ 6, 0, 0, false },
			{ 6, 4, 0, false },
			{ 6, 4, 3, true },
			{ 1, 4, 0, false },
			{ 1, 4, 3, true },
			{ 2, 4, 0, true },
			{ 2, 0, 0, true },
			{ 3, 7, 0, true },
			{ 7, 255, 0, true },
			{ 1, 1, 0, true },
			{ 1, 2, 0, true },
			{ 1, 3, 0, true },
			{ 1, 5, 0, true },
			{ 6, 6, 0, true },
			{ 1, 9, 0, true },
			{ 1, 10, 0, true },
			{ 1, 16, 0, true },
			{ 1, 18, 0, true },
			{ 1, 7, 0, false },
			{ 1, 8, 0, false },
			{ 1, 11, 0, false },
			{ 1, 15, 0, false },
			{ 1, 17, 0, false },
			{ 1, 19, 0, false },
			{ 6, 255, 0, false },
		};
		std::vector<UActor*> lights;
		Level->Actors.Add(nullptr);
		for (const Case& test : cases)
		{
			UActor* light = AddLight("Light" + std::to_string(lights.size()), vec3(float(lights.size()) * 10.0f, 0.0f, 0.0f));
			light->LightType() = test.type;
			light->LightEffect() = test.effect;
			light->LightPeriod() = test.period;
			lights.push_back(light);
			// Actors that are no lights between them.
			UActor* dark = AddLight("Dark" + std::to_string(lights.size()), vec3(0.0f));
			dark->LightType() = 0;
			UActor* unlit = AddLight("Unlit" + std::to_string(lights.size()), vec3(0.0f));
			unlit->LightBrightness() = 0;
			Level->Actors.Add(nullptr);
		}

		LevelRenderData& data = Data();
		for (int32_t frame = 1; frame <= 2; frame++)
		{
			data.UpdateLights(Level);
			EXPECT_EQ(data.LightFrame, frame);
			ASSERT_EQ(data.Lights.TreeLights.Size(), lights.size());
			for (size_t i = 0; i < lights.size(); i++)
			{
				const Case& test = cases[i];
				SCOPED_TRACE("type " + std::to_string(test.type) + " effect " + std::to_string(test.effect) + " period " + std::to_string(test.period));
				EXPECT_EQ(data.Lights.TreeLights[i], lights[i]);
				EXPECT_EQ(lights[i]->LightCache.LastChangeFrame, test.marked ? frame : -1);
			}
		}
	}

	TEST_F(LightsTest, AFlickeringLightDrawsItsStateEvery40Milliseconds)
	{
		UActor* light = AddLight("Flicker", vec3(0.0f));
		light->LightType() = 4;
		LevelRenderData& data = Data();

		SetTime(1.0f);
		data.UpdateLights(Level);
		EXPECT_FLOAT_EQ(light->NextFlickerTime, 1.04f);
		// Not again before that time, however often the pass runs; the state
		// stays as drawn.
		const bool drawn = light->FlickerOn;
		for (float time : { 1.0f, 1.02f, 1.04f })
		{
			SetTime(time);
			light->FlickerOn = drawn;
			data.UpdateLights(Level);
			EXPECT_FLOAT_EQ(light->NextFlickerTime, 1.04f);
			EXPECT_EQ(light->FlickerOn, drawn);
		}
		SetTime(1.05f);
		data.UpdateLights(Level);
		EXPECT_FLOAT_EQ(light->NextFlickerTime, 1.09f);

		// A fair coin over many draws.
		int on = 0;
		const int draws = 400;
		for (int i = 0; i < draws; i++)
		{
			SetTime(2.0f + float(i) * 0.05f);
			data.UpdateLights(Level);
			on += light->FlickerOn ? 1 : 0;
			EXPECT_EQ(GetLightColor(light), light->FlickerOn ? HsbToColor(0, 0, 255) : vec3(0.0f));
		}
		EXPECT_GT(on, draws / 2 - 60);
		EXPECT_LT(on, draws / 2 + 60);

		// Other types never draw.
		light->LightType() = 1;
		const float next = light->NextFlickerTime;
		SetTime(1000.0f);
		data.UpdateLights(Level);
		EXPECT_EQ(light->NextFlickerTime, next);
	}

	// The light's change mark: at most one check per light pass, and a change
	// in any of the seven values marks it.
	TEST_F(LightsTest, CheckLightChangeOncePerFrameAndOnEachValue)
	{
		UActor* light = AddLight("Light", vec3(10.0f, 20.0f, 30.0f));
		LevelRenderData& data = Data();

		data.UpdateLights(Level);
		data.CheckLightChange(light);
		EXPECT_EQ(light->LightCache.LastCheckFrame, 1);
		EXPECT_EQ(light->LightCache.LastChangeFrame, 1);
		EXPECT_EQ(light->LightCache.Location, vec3(10.0f, 20.0f, 30.0f));
		EXPECT_EQ(light->LightCache.Radius, 100.0f);
		EXPECT_EQ(light->LightCache.LightType, 1);
		EXPECT_EQ(light->LightCache.LightBrightness, 255);

		// A change within the frame is seen only in the next one.
		light->LightHue() = 9;
		data.CheckLightChange(light);
		EXPECT_EQ(light->LightCache.LightHue, 0);
		data.UpdateLights(Level);
		data.CheckLightChange(light);
		EXPECT_EQ(light->LightCache.LastChangeFrame, 2);
		EXPECT_EQ(light->LightCache.LightHue, 9);
		// Nothing changed: no mark.
		data.UpdateLights(Level);
		data.CheckLightChange(light);
		EXPECT_EQ(light->LightCache.LastCheckFrame, 3);
		EXPECT_EQ(light->LightCache.LastChangeFrame, 2);

		struct Change
		{
			const char* name;
			void (*apply)(UActor*);
		};
		const Change changes[] = {
			{ "Location x", [](UActor* a) { a->Location().x += 1.0f; } },
			{ "Location y", [](UActor* a) { a->Location().y -= 0.5f; } },
			{ "Location z", [](UActor* a) { a->Location().z += 0.25f; } },
			{ "radius", [](UActor* a) { a->LightRadius()++; } },
			{ "radius through DrawScale is not one", [](UActor* a) { a->DrawScale() = 4.0f; } },
			{ "type", [](UActor* a) { a->LightType() = 6; } },
			{ "effect", [](UActor* a) { a->LightEffect() = 13; } },
			{ "hue", [](UActor* a) { a->LightHue() = 200; } },
			{ "saturation", [](UActor* a) { a->LightSaturation() = 250; } },
			{ "brightness", [](UActor* a) { a->LightBrightness() = 17; } },
			{ "period is not one", [](UActor* a) { a->LightPeriod() = 33; } },
			{ "phase is not one", [](UActor* a) { a->LightPhase() = 33; } },
		};
		for (const Change& change : changes)
		{
			SCOPED_TRACE(change.name);
			const bool counts = std::string(change.name).find("not one") == std::string::npos;
			const int32_t before = light->LightCache.LastChangeFrame;
			change.apply(light);
			data.UpdateLights(Level);
			data.CheckLightChange(light);
			EXPECT_EQ(light->LightCache.LastChangeFrame, counts ? data.LightFrame : before);
			data.UpdateLights(Level);
			data.CheckLightChange(light);
			EXPECT_EQ(light->LightCache.LastChangeFrame, counts ? data.LightFrame - 1 : before);
		}

		// A NaN coordinate never equals its cache: changed in every frame.
		light->Location().y = std::numeric_limits<float>::quiet_NaN();
		for (int i = 0; i < 2; i++)
		{
			data.UpdateLights(Level);
			data.CheckLightChange(light);
			EXPECT_EQ(light->LightCache.LastChangeFrame, data.LightFrame);
		}
	}

	// The tree's structure: one leaf per light with its cube of influence
	// grown by 0.1, children before parents, the root last.
	void CheckTreeShape(const LightTree& tree)
	{
		const uint64_t count = tree.TreeLights.Size();
		if (count == 0)
		{
			EXPECT_EQ(tree.Root, -1);
			EXPECT_TRUE(tree.Nodes.IsEmpty());
			return;
		}
		ASSERT_EQ(tree.Nodes.Size(), count * 2 - 1);
		EXPECT_EQ(tree.Root, int32_t(tree.Nodes.Size() - 1));
		std::vector<int> leaves(count, 0);
		for (uint64_t k = 0; k < tree.Nodes.Size(); k++)
		{
			const LightTreeNode& node = tree.Nodes[k];
			EXPECT_EQ(node.BoxCenter, (node.BoxMin + node.BoxMax) * 0.5f);
			EXPECT_EQ(node.BoxHalfSize, (node.BoxMax - node.BoxMin) * 0.5f);
			if (node.LightIndex != -1)
			{
				EXPECT_EQ(node.FirstChild, -1);
				EXPECT_EQ(node.SecondChild, -1);
				ASSERT_LT(uint64_t(node.LightIndex), count);
				leaves[uint64_t(node.LightIndex)]++;
				UActor* light = tree.TreeLights[uint64_t(node.LightIndex)];
				const float r = light->LightRadiusInUnits();
				EXPECT_EQ(node.BoxMin, light->Location() - vec3(r) - vec3(0.1f));
				EXPECT_EQ(node.BoxMax, light->Location() + vec3(r) + vec3(0.1f));
			}
			else
			{
				ASSERT_GE(node.FirstChild, 0);
				ASSERT_GE(node.SecondChild, 0);
				EXPECT_LT(uint64_t(node.FirstChild), k);
				EXPECT_LT(uint64_t(node.SecondChild), k);
				for (int32_t child : { node.FirstChild, node.SecondChild })
				{
					const LightTreeNode& inner = tree.Nodes[uint64_t(child)];
					for (int axis = 0; axis < 3; axis++)
					{
						EXPECT_LE(node.BoxMin[axis], inner.BoxMin[axis]);
						EXPECT_GE(node.BoxMax[axis], inner.BoxMax[axis]);
					}
				}
			}
		}
		for (int seen : leaves)
			EXPECT_EQ(seen, 1);
	}

	// What a query must return: every light whose leaf box the sphere
	// reaches, and with a single light that light whatever the sphere.
	std::vector<UActor*> BruteForceQuery(const LightTree& tree, const vec3& point, float radius)
	{
		std::vector<UActor*> found;
		for (const LightTreeNode& node : tree.Nodes)
		{
			if (node.LightIndex != -1 && (tree.Nodes.Size() == 1 || SphereOverlapsBox(point, radius, node.BoxMin, node.BoxMax)))
				found.push_back(tree.TreeLights[uint64_t(node.LightIndex)]);
		}
		std::sort(found.begin(), found.end());
		return found;
	}

	// The order a query gives its lights in: depth first from the root (whose
	// box is not tested), a node's light, then its first subtree, then its
	// second, entering a child only when the sphere reaches its box.
	void ReferenceQueryNode(const LightTree& tree, const vec3& point, float radius, int32_t k, std::vector<UActor*>& found)
	{
		const LightTreeNode& node = tree.Nodes[uint64_t(k)];
		if (node.LightIndex != -1)
			found.push_back(tree.TreeLights[uint64_t(node.LightIndex)]);
		for (int32_t child : { node.FirstChild, node.SecondChild })
		{
			if (child != -1 && SphereOverlapsBox(point, radius, tree.Nodes[uint64_t(child)].BoxMin, tree.Nodes[uint64_t(child)].BoxMax))
				ReferenceQueryNode(tree, point, radius, child, found);
		}
	}

	TEST_F(LightsTest, TheTreeQueryEqualsABruteForceOverRandomLights)
	{
		std::mt19937 random(20261215u);
		std::uniform_real_distribution<float> coordinate(-3000.0f, 3000.0f);
		std::uniform_real_distribution<float> unit(0.0f, 1.0f);
		std::uniform_int_distribution<int> radiusByte(0, 40);
		LevelRenderData& data = Data();
		uint64_t checkedQueries = 0;
		uint64_t foundTotal = 0;

		// Level sizes, scattered and in clusters with repeated positions.
		struct Layout
		{
			int count;
			bool clustered;
		};
		for (const Layout& layout : { Layout{ 0, false }, Layout{ 1, false }, Layout{ 2, false }, Layout{ 3, false }, Layout{ 17, false },
				 Layout{ 200, false }, Layout{ 500, false }, Layout{ 60, true } })
		{
			SCOPED_TRACE(std::to_string(layout.count) + (layout.clustered ? " clustered" : " scattered"));
			Level->Actors.Clear();
			std::vector<UActor*> lights;
			for (int i = 0; i < layout.count; i++)
			{
				vec3 location(coordinate(random), coordinate(random), coordinate(random) * 0.2f);
				if (layout.clustered)
					location = vec3(float(i % 4) * 50.0f, float(i % 3) * 0.5f, i % 5 == 0 ? 7.0f : 0.0f);
				lights.push_back(AddLight("Light" + std::to_string(i), location, uint8_t(radiusByte(random))));
				// Not every actor is a light.
				if (i % 7 == 3)
					Level->Actors.Add(NewActor("Dark", location));
			}
			data.UpdateLights(Level);
			ASSERT_EQ(data.Lights.TreeLights.Size(), lights.size());
			CheckTreeShape(data.Lights);

			for (int q = 0; q < 400; q++)
			{
				const vec3 point(coordinate(random), coordinate(random), coordinate(random) * 0.2f);
				// Small, large, zero spheres; a few exactly at a light.
				float radius = unit(random) < 0.2f ? 0.0f : unit(random) * unit(random) * 2500.0f;
				vec3 at = point;
				if (!lights.empty() && q % 10 == 0)
					at = lights[uint64_t(q) % lights.size()]->Location();
				data.Lights.Query(at, radius);
				std::vector<UActor*> found(data.Lights.Found.begin(), data.Lights.Found.end());
				std::vector<UActor*> inOrder;
				if (data.Lights.Root != -1)
					ReferenceQueryNode(data.Lights, at, radius, data.Lights.Root, inOrder);
				EXPECT_EQ(found, inOrder) << "query " << q << ": the lights in another order";
				std::sort(found.begin(), found.end());
				EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end()) << "a light found twice";
				const std::vector<UActor*> expected = BruteForceQuery(data.Lights, at, radius);
				EXPECT_EQ(found, expected) << "query " << q;
				// Every light whose own sphere reaches into the query sphere is
				// among them.
				for (UActor* light : lights)
				{
					const vec3 d = light->Location() - at;
					const float reach = radius + light->LightRadiusInUnits();
					if (dot(d, d) < reach * reach * 0.999f)
					{
						EXPECT_TRUE(std::binary_search(found.begin(), found.end(), light));
					}
				}
				checkedQueries++;
				foundTotal += found.size();
			}
		}
		EXPECT_EQ(checkedQueries, 8u * 400u);
		// The queries were not all empty or all full.
		EXPECT_GT(foundTotal, 1000u);
	}

	TEST_F(LightsTest, OneLightIsFoundByEveryQuery)
	{
		UActor* light = AddLight("Only", vec3(0.0f), 0);
		LevelRenderData& data = Data();
		data.UpdateLights(Level);
		ASSERT_EQ(data.Lights.Nodes.Size(), 1u);
		EXPECT_EQ(data.Lights.Root, 0);
		for (const vec3& point : { vec3(0.0f), vec3(1e6f, 0.0f, 0.0f), vec3(-5e4f, 3e4f, 2e4f) })
		{
			for (float radius : { 0.0f, 1.0f, 1e9f })
			{
				data.Lights.Query(point, radius);
				ASSERT_EQ(data.Lights.Found.Size(), 1u);
				EXPECT_EQ(data.Lights.Found[0], light);
			}
		}
	}

	TEST_F(LightsTest, TreeSplitsAtTheMeanAndHalvesWhatItCannotSplit)
	{
		LevelRenderData& data = Data();

		// No lights: nothing to find.
		data.UpdateLights(Level);
		EXPECT_EQ(data.Lights.Root, -1);
		data.Lights.Query(vec3(0.0f), 1e9f);
		EXPECT_TRUE(data.Lights.Found.IsEmpty());

		// Two lights at one position: no plane separates them, the range is
		// halved and both leaves are built, in list order.
		UActor* a = AddLight("A", vec3(5.0f, 5.0f, 5.0f));
		UActor* b = AddLight("B", vec3(5.0f, 5.0f, 5.0f));
		data.UpdateLights(Level);
		CheckTreeShape(data.Lights);
		ASSERT_EQ(data.Lights.Nodes.Size(), 3u);
		const LightTreeNode& root = data.Lights.Nodes[2];
		EXPECT_EQ(root.LightIndex, -1);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(root.FirstChild)].LightIndex, 0);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(root.SecondChild)].LightIndex, 1);
		data.Lights.Query(vec3(5.0f), 0.0f);
		ASSERT_EQ(data.Lights.Found.Size(), 2u);
		EXPECT_EQ(data.Lights.Found[0], a);
		EXPECT_EQ(data.Lights.Found[1], b);

		// Along x at 0, 100 and 1000 (the mean 366.7): the front group (the
		// light at 1000) comes first; then 0 and 100 split at 50.
		Level->Actors.Clear();
		AddLight("X0", vec3(0.0f, 0.0f, 0.0f));
		AddLight("X100", vec3(100.0f, 0.0f, 0.0f));
		AddLight("X1000", vec3(1000.0f, 0.0f, 0.0f));
		data.UpdateLights(Level);
		CheckTreeShape(data.Lights);
		const LightTreeNode& top = data.Lights.Nodes[uint64_t(data.Lights.Root)];
		EXPECT_EQ(data.Lights.Nodes[uint64_t(top.FirstChild)].LightIndex, 2);
		const LightTreeNode& rest = data.Lights.Nodes[uint64_t(top.SecondChild)];
		EXPECT_EQ(data.Lights.Nodes[uint64_t(rest.FirstChild)].LightIndex, 1);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(rest.SecondChild)].LightIndex, 0);
		EXPECT_EQ(top.BoxMin, vec3(-100.1f, -100.1f, -100.1f));
		EXPECT_EQ(top.BoxMax, vec3(1100.1f, 100.1f, 100.1f));

		// A light exactly at the mean goes to the front group: at -100, 0 and
		// 100 the front holds 0 and 100, the back -100.
		Level->Actors.Clear();
		AddLight("Minus", vec3(-100.0f, 0.0f, 0.0f));
		AddLight("Zero", vec3(0.0f, 0.0f, 0.0f));
		AddLight("Plus", vec3(100.0f, 0.0f, 0.0f));
		data.UpdateLights(Level);
		CheckTreeShape(data.Lights);
		const LightTreeNode& tie = data.Lights.Nodes[uint64_t(data.Lights.Root)];
		const LightTreeNode& tieFront = data.Lights.Nodes[uint64_t(tie.FirstChild)];
		EXPECT_EQ(tieFront.LightIndex, -1);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(tieFront.FirstChild)].LightIndex, 2);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(tieFront.SecondChild)].LightIndex, 1);
		EXPECT_EQ(data.Lights.Nodes[uint64_t(tie.SecondChild)].LightIndex, 0);

		// The largest extent is split first: spread along y, the lights split
		// on y although x also separates them.
		Level->Actors.Clear();
		AddLight("Y0", vec3(0.0f, 0.0f, 0.0f));
		AddLight("Y1", vec3(10.0f, 1000.0f, 0.0f));
		AddLight("Y2", vec3(20.0f, 2000.0f, 0.0f));
		AddLight("Y3", vec3(-30.0f, 3000.0f, 0.0f));
		data.UpdateLights(Level);
		CheckTreeShape(data.Lights);
		const LightTreeNode& ySplit = data.Lights.Nodes[uint64_t(data.Lights.Root)];
		const LightTreeNode& yFront = data.Lights.Nodes[uint64_t(ySplit.FirstChild)];
		const LightTreeNode& yBack = data.Lights.Nodes[uint64_t(ySplit.SecondChild)];
		EXPECT_EQ(yFront.BoxMin.y, 2000.0f - 100.0f - 0.1f);
		EXPECT_EQ(yBack.BoxMax.y, 1000.0f + 100.0f + 0.1f);
	}

	TEST(SphereOverlapsBox, TouchingCountsAndCornersUseTheRealDistance)
	{
		const vec3 lo(0.0f, 0.0f, 0.0f);
		const vec3 hi(10.0f, 10.0f, 10.0f);
		EXPECT_TRUE(SphereOverlapsBox(vec3(5.0f), 0.0f, lo, hi));
		EXPECT_TRUE(SphereOverlapsBox(vec3(13.0f, 5.0f, 5.0f), 3.0f, lo, hi));
		EXPECT_FALSE(SphereOverlapsBox(vec3(13.0f, 5.0f, 5.0f), 2.99f, lo, hi));
		EXPECT_TRUE(SphereOverlapsBox(vec3(-3.0f, 5.0f, 5.0f), 3.0f, lo, hi));
		// Off a corner: 3-4-0 gives distance 5.
		EXPECT_TRUE(SphereOverlapsBox(vec3(13.0f, -4.0f, 5.0f), 5.0f, lo, hi));
		EXPECT_FALSE(SphereOverlapsBox(vec3(13.0f, -4.0f, 5.0f), 4.99f, lo, hi));
		EXPECT_FALSE(SphereOverlapsBox(vec3(12.0f, 12.0f, 12.0f), 3.4f, lo, hi));
		EXPECT_TRUE(SphereOverlapsBox(vec3(12.0f, 12.0f, 12.0f), 3.47f, lo, hi));
	}

	TEST_F(LightsTest, TheLightsNearAnActor)
	{
		UActor* actor = NewActor("Pawn", vec3(0.0f));
		actor->BspLink.BoxMin = vec3(-20.0f, -20.0f, -40.0f);
		actor->BspLink.BoxMax = vec3(20.0f, 20.0f, 40.0f);
		Level->Actors.Add(actor);
		// Radius byte 3: 100 units.
		UActor* near = AddLight("Near", vec3(50.0f, 0.0f, 0.0f));
		UActor* corona = AddLight("Corona", vec3(0.0f, 10.0f, 0.0f));
		corona->bCorona() = true;
		UActor* special = AddLight("Special", vec3(0.0f, -10.0f, 0.0f));
		special->bSpecialLit() = true;
		UActor* edge = AddLight("Edge", vec3(0.0f, 0.0f, 100.0f));
		UActor* far = AddLight("Far", vec3(0.0f, 0.0f, -600.0f), 30);
		UActor* beyond = AddLight("Beyond", vec3(0.0f, 0.0f, 200.0f));
		LevelRenderData& data = Data();
		data.UpdateLights(Level);

		// Corona lights never; special lighting only for its own kind; the
		// edge of the radius is outside.
		data.GatherActorLights(actor);
		EXPECT_FALSE(actor->LightsDirty);
		EXPECT_EQ(actor->LightsLocation, vec3(0.0f));
		std::vector<UActor*> lights(actor->Lights.begin(), actor->Lights.end());
		std::sort(lights.begin(), lights.end());
		std::vector<UActor*> expected = { near, far };
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(lights, expected);
		(void)edge;
		(void)beyond;

		actor->bSpecialLit() = true;
		actor->LightsDirty = true;
		data.GatherActorLights(actor);
		ASSERT_EQ(actor->Lights.Size(), 1u);
		EXPECT_EQ(actor->Lights[0], special);
		actor->bSpecialLit() = false;

		// The list stands while the actor stands, even as lights change;
		// moving rebuilds it.
		actor->LightsDirty = true;
		data.GatherActorLights(actor);
		near->Location() = vec3(5000.0f, 0.0f, 0.0f);
		data.UpdateLights(Level);
		data.GatherActorLights(actor);
		EXPECT_EQ(actor->Lights.Size(), 2u);
		actor->Location() = vec3(0.0f, 0.0f, -0.5f);
		data.GatherActorLights(actor);
		ASSERT_EQ(actor->Lights.Size(), 1u);
		EXPECT_EQ(actor->Lights[0], far);
		EXPECT_EQ(actor->LightsLocation, vec3(0.0f, 0.0f, -0.5f));

		// A corona light stays out however close.
		corona->Location() = vec3(0.0f, 0.0f, -0.5f);
		data.UpdateLights(Level);
		actor->LightsDirty = true;
		data.GatherActorLights(actor);
		for (UActor* light : actor->Lights)
			EXPECT_NE(light, corona);

		// An unlit actor gets an empty list.
		actor->bUnlit() = true;
		actor->LightsDirty = true;
		data.GatherActorLights(actor);
		EXPECT_TRUE(actor->Lights.IsEmpty());
		EXPECT_FALSE(actor->LightsDirty);
	}

	TEST_F(LightsTest, WallsOfTheLevelBlockLights)
	{
		// A room with a solid block from x = 100 to 200 standing in it.
		UModel* model = leveltest::NewModel("LightsModel");
		leveltest::BspBuilder builder(model);
		leveltest::Shape room = builder.AddRoom(vec3(-2000.0f), vec3(2000.0f), true);
		builder.SetFront(room.Last, builder.AddBlock(vec3(100.0f, -300.0f, -300.0f), vec3(200.0f, 300.0f, 300.0f)).Root);
		Level->Model = model;
		Level->Collision.Init(LevelInfo, Level, model);

		UActor* actor = NewActor("Pawn", vec3(0.0f));
		actor->BspLink.BoxMin = vec3(-20.0f);
		actor->BspLink.BoxMax = vec3(20.0f);
		UActor* behindWall = AddLight("BehindWall", vec3(300.0f, 0.0f, 0.0f), 20);
		UActor* open = AddLight("Open", vec3(-300.0f, 0.0f, 0.0f), 20);
		UActor* beside = AddLight("Beside", vec3(150.0f, 600.0f, 0.0f), 30);
		LevelRenderData& data = Data();
		data.UpdateLights(Level);
		data.GatherActorLights(actor);
		std::vector<UActor*> lights(actor->Lights.begin(), actor->Lights.end());
		std::sort(lights.begin(), lights.end());
		std::vector<UActor*> expected = { open, beside };
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(lights, expected);
		(void)behindWall;
	}
}
