#pragma once

#include "core/array.h"
#include "core/gc.h"
#include "core/vec.h"

#include <cstdint>
#include <unordered_map>

class UActor;
class ULevel;
class UObject;

// The light model of the two story titles (game ids "HP" and "Game"): light
// colours from hue, saturation and brightness, the time effects that a
// light's LightType chooses, the palette colours of the texture-palette
// effects, and the state that these effects and the titles' actor lighting
// share from frame to frame.

// How visible one light is to one lit actor: 0..255, odd while the light was
// visible at its last check, even while it fades out.
struct LightVisibilityEntry
{
	UActor* Light = nullptr;
	int32_t Level = 0;
};

// What the visibility cache keeps per lit actor: the lights that reached it
// (at most MaxLights) and the level time at which it was last lit.
struct LightVisibilityList
{
	static constexpr int32_t MaxLights = 16;

	Array<LightVisibilityEntry> Lights;
	float LastLitTime = 0.0f;
};

// The process's one state of the story light model. It follows the current
// level and advances once per level time, when the first actor of a frame is
// lit: the fade step, the strobe, the random table and the list of lights.
class StoryLightingState
{
public:
	static constexpr int32_t RandomCount = 256;

	// The state, created on first use and kept until the process ends.
	static StoryLightingState& Get();

	// Called before each actor of a story title is lit; works once per level
	// time of the current level (the engine's, or the actor's own level when
	// the engine has none). A level change empties the visibility cache and
	// makes the next frame's fade step 0.
	void BeginFrame(UActor* actor);

	// The next number of the generator, uniform in [0, 1).
	float NextRandom();

	// Back to the state the process starts with.
	void Reset();

	// The level the state belongs to.
	ULevel* Level = nullptr;
	// A level given back may be followed by another at its address.
	GCReclaimWatch Reclaims;
	// The level's TimeSeconds at the last frame; -1 before the first.
	float Time = -1.0f;
	// Frames seen, one per new level time.
	int32_t FrameCounter = 0;
	// How far a visibility level moves per frame: the frame's time × 768,
	// 0..255, and 0 on a level's first frame.
	int32_t FadeStep = 0;
	// Flips every frame; strobing lights are dark while it is set.
	bool Strobe = false;
	// Uniform numbers in [0, 1), drawn anew every frame.
	float Random[RandomCount] = {};
	// The level's actors whose LightType and LightBrightness are both not 0,
	// in level order.
	Array<UActor*> Lights;
	// Per lit actor: the lights that reached it and how visible they are.
	std::unordered_map<UActor*, LightVisibilityList> VisibilityCache;
	// The minimal-standard generator (multiplier 48271, modulus 2^31 - 1).
	uint32_t Generator = 1;
};

// A light colour from hue, saturation and brightness bytes: hue 0 red, 85
// green, 170 blue; saturation 0 the pure hue, 255 grey. Full brightness
// gives a level of about 0.8213 per channel, not 1.
vec3 HsbToLightColor(uint8_t hue, uint8_t saturation, uint8_t brightness);

// The light's colour at the current time of its level: the colour of its hue
// and saturation (or, for the palette effects 8 and 9, of its Skin's palette).
// The brightness passed in (normally LightBrightness / 255) comes back
// modulated by the LightType's effect and clamped to 0..1.
vec3 EvaluateLightEffect(UActor* light, float& brightness);

// The colour of palette entry index of the texture's Palette, of length 1
// (zero for black), with the brightness scaled by the entry's luminance.
// Without a palette, or for an index outside it: black, brightness unchanged.
vec3 PaletteLightColor(UObject* texture, int32_t index, float& brightness);
