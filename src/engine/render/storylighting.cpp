#include "render/storylighting.h"

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
	constexpr uint32_t StoryGeneratorModulus = 2147483647u;
	constexpr uint32_t StoryGeneratorMultiplier = 48271u;

	// Level times of the effects are scaled by 35 × 65536 per second.
	constexpr double StoryEffectTimeScale = 2293760.0;

	// A cached list not lit for this many seconds is dropped.
	constexpr float StoryCacheLifetime = 10.0f;

	// The integer part of a double as a 64-bit number: the effects' phase
	// counters keep counting past 32 bits (a light at period 1 passes 2^31
	// after about a quarter of an hour). What no integer can hold gives 0.
	int64_t StoryTruncate(double value)
	{
		if (!(std::fabs(value) < 9.0e18))
			return 0;
		return int64_t(value);
	}

	int64_t StoryRound(double value)
	{
		if (!(std::fabs(value) < 9.0e18))
			return 0;
		return int64_t(std::round(value));
	}

	// The TimeSeconds of the actor's LevelInfo; null when it has none.
	ULevelInfo* StoryLevelInfoOf(UActor* actor)
	{
		return UObject::TryCast<ULevelInfo>(actor->Level());
	}

	float StoryClampUnit(float value)
	{
		// NaN becomes 0 too.
		if (!(value > 0.0f))
			return 0.0f;
		return std::min(value, 1.0f);
	}

	// The sine pulse of the types 2 and 7 over 16384 steps of a turn.
	float StoryPulse(int64_t counter)
	{
		const int64_t k = (counter >> 2) & 0x3FFF;
		return std::sin(float(k) * (2.0f * std::numbers::pi_v<float> / 16384.0f));
	}
}

StoryLightingState& StoryLightingState::Get()
{
	// Never destroyed: lights may still be evaluated while the process ends.
	static StoryLightingState* state = new StoryLightingState();
	return *state;
}

void StoryLightingState::Reset()
{
	Level = nullptr;
	Time = -1.0f;
	FrameCounter = 0;
	FadeStep = 0;
	Strobe = false;
	std::fill(std::begin(Random), std::end(Random), 0.0f);
	Lights.Clear();
	VisibilityCache.clear();
	Generator = 1;
}

float StoryLightingState::NextRandom()
{
	if (Generator == 0 || Generator >= StoryGeneratorModulus)
		Generator = 1;
	Generator = uint32_t(uint64_t(Generator) * StoryGeneratorMultiplier % StoryGeneratorModulus);
	// 1 .. 2^31 - 2 onto the 2^24 floats of [0, 1) that are multiples of 2^-24.
	return float((Generator - 1) >> 7) * (1.0f / 16777216.0f);
}

void StoryLightingState::BeginFrame(UActor* actor)
{
	if (!actor)
		return;

	ULevel* current = RenderHost::Get().CurrentLevel();
	if (!current)
		current = actor->GetLevel();
	if (current != Level || Reclaims.ObjectsWereGivenBack())
	{
		Level = current;
		Time = -1.0f;
		VisibilityCache.clear();
	}

	ULevelInfo* info = StoryLevelInfoOf(actor);
	if (!info)
		return;
	const float now = info->TimeSeconds();
	if (now == Time)
		return;

	if (Time < 0.0f)
	{
		FadeStep = 0;
	}
	else
	{
		// Clamped before the conversion, so that a jump of any size (or a
		// level time that went back) stays within 0..255.
		const float step = (now - Time) * 768.0f;
		FadeStep = step > 0.0f ? int32_t(std::min(step, 255.0f)) : 0;
	}
	Time = now;
	FrameCounter = int32_t(uint32_t(FrameCounter) + 1u);
	Strobe = !Strobe;

	for (float& value : Random)
		value = NextRandom();

	Lights.Clear();
	if (Level)
	{
		for (UActor* candidate : Level->Actors)
		{
			if (candidate && candidate->LightType() != 0 && candidate->LightBrightness() != 0)
				Lights.Add(candidate);
		}
	}

	if ((FrameCounter & 255) == 0)
	{
		std::erase_if(VisibilityCache, [now](const auto& item) {
			const float lastLit = item.second.LastLitTime;
			return now - lastLit > StoryCacheLifetime || lastLit > now;
		});
	}
}

vec3 HsbToLightColor(uint8_t hue, uint8_t saturation, uint8_t brightness)
{
	const float b = float(brightness) * 0.005490196f;
	const float level = std::clamp(0.7f * b / (std::sqrt(b) + 0.01f), 0.0f, 1.0f);

	const float h = float(hue);
	vec3 weight;
	if (hue < 86)
		weight = vec3((85.0f - h) / 85.0f, h / 85.0f, 0.0f);
	else if (hue <= 170)
		weight = vec3(0.0f, (170.0f - h) / 85.0f, (h - 85.0f) / 85.0f);
	else
		weight = vec3((h - 170.0f) / 85.0f, 0.0f, (255.0f - h) / 84.0f);

	const float s = float(saturation) / 255.0f;
	return vec3(((1.0f - weight.x) * s + weight.x) * level,
		((1.0f - weight.y) * s + weight.y) * level,
		((1.0f - weight.z) * s + weight.z) * level);
}

vec3 PaletteLightColor(UObject* texture, int32_t index, float& brightness)
{
	UBitmap* bitmap = UObject::TryCast<UBitmap>(texture);
	if (!bitmap)
		return vec3(0.0f);
	UPalette* palette = UObject::TryCast<UPalette>(bitmap->Palette());
	if (!palette || index < 0 || uint64_t(index) >= palette->Colors.Size())
		return vec3(0.0f);

	uint8_t bytes[4];
	std::memcpy(bytes, &palette->Colors[index], sizeof(bytes));
	const vec3 rgb { float(bytes[0]), float(bytes[1]), float(bytes[2]) };
	brightness *= (2.0f * rgb.x + 3.0f * rgb.y + rgb.z) * 0.001822917f;
	const float length = std::sqrt(rgb.x * rgb.x + rgb.y * rgb.y + rgb.z * rgb.z);
	if (length == 0.0f)
		return vec3(0.0f);
	return vec3(rgb.x / length, rgb.y / length, rgb.z / length);
}

vec3 EvaluateLightEffect(UActor* light, float& brightness)
{
	vec3 color = HsbToLightColor(light->LightHue(), light->LightSaturation(), 255);
	const uint8_t type = light->LightType();
	if (type <= 9)
	{
		ULevelInfo* info = StoryLevelInfoOf(light);
		const double time = info ? double(info->TimeSeconds()) : 0.0;
		const uint8_t period = light->LightPeriod();
		const double period1 = double(std::max<uint8_t>(period, 1));
		const double phase = double(light->LightPhase()) * 256.0;
		const double x = time * StoryEffectTimeScale / period1 + phase;

		switch (type)
		{
		case 0:
			brightness = 0.0f;
			break;
		case 2:
			brightness *= 0.6f + 0.39f * StoryPulse(StoryTruncate(x));
			break;
		case 3:
		{
			const double blink = time * StoryEffectTimeScale / (double(period) + 1.0) + phase;
			if (StoryTruncate(blink) & 1)
				brightness = 0.0f;
			break;
		}
		case 4:
		{
			// Each light reads its own entry of the frame's random table,
			// chosen by its place in the level's actor list.
			const StoryLightingState& state = StoryLightingState::Get();
			const float r = state.Random[uint32_t(light->LevelIndex) & 255u];
			brightness = r >= 0.5f ? brightness * r : 0.0f;
			break;
		}
		case 5:
			if (StoryLightingState::Get().Strobe)
				brightness = 0.0f;
			break;
		case 7:
			brightness *= 0.9f + 0.09f * StoryPulse(StoryRound(x));
			break;
		case 8:
		{
			UBitmap* skin = UObject::TryCast<UBitmap>(light->Skin());
			if (skin && skin->Palette())
			{
				const float lifeSpan = light->LifeSpan();
				const float defaultLifeSpan = light->DefaultLifeSpan();
				const float fraction = defaultLifeSpan != 0.0f ? StoryClampUnit(1.0f - lifeSpan / defaultLifeSpan) : 0.0f;
				color = PaletteLightColor(skin, int32_t(fraction * 255.0f), brightness);
			}
			break;
		}
		case 9:
		{
			UBitmap* skin = UObject::TryCast<UBitmap>(light->Skin());
			if (skin && skin->Palette())
			{
				const double cycle = (double(light->LightPhase()) + time * 35.0 / period1) * 256.0;
				const int32_t index = int32_t(StoryTruncate(cycle) & 0xFF) % 255;
				color = PaletteLightColor(skin, index, brightness);
			}
			break;
		}
		default:
			break;
		}
	}
	brightness = StoryClampUnit(brightness);
	return color;
}
