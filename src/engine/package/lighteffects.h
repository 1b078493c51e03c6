#pragma once

#include "core/vec.h"

#include <cstdint>

// The light effects: how strongly one light lights every sample point of a
// surface's light map. The light actor's LightEffect byte picks the pattern
// (plain falloff, ripples, cones, a rotating beam, a shell, a flat disc, none).
// Also the shared sine, cosine and falloff tables (1024 entries each) that the
// patterns and the wave texture read.

// The values of a light actor that the effects read. The actor classes live in
// a library above this one, which fills this record from the light actor:
// "Location", "LightEffect", "LightCone", "LightPeriod", "LightPhase", the low
// 16 bits of "Rotation" Pitch and Yaw, the radius in world units and the
// "TimeSeconds" of the light's level.
struct LightEffectLight
{
	vec3 Location;
	float Radius = 0.0f;
	uint8_t LightEffect = 0;
	uint8_t LightCone = 0;
	uint8_t LightPeriod = 0;
	uint8_t LightPhase = 0;
	int32_t Pitch = 0;
	int32_t Yaw = 0;
	float TimeSeconds = 0.0f;
};

// Everything one effect function works from, for one light and one surface.
struct LightEffectContext
{
	const LightEffectLight* Light = nullptr;
	int32_t Count = 0;
	const vec3* Points = nullptr;
	float* Output = nullptr;
	vec3 LightPos;
	float Radius = 0.0f;
	float InvRadius = 0.0f;
	float InvRadiusSq = 0.0f;
	vec3 Normal;
	const float* Input = nullptr;
};

constexpr int LightTableSize = 1024;

// sin and cos of i × 2π / 1024, and min(1, (2d³ + 1 - 3d²) / d) with
// d = sqrt(i / 1024 + 0.0001). Built together on first use.
const float* SineTable();
const float* CosineTable();
const float* FalloffTable();

// Writes one intensity per point (width × height of them) into output: the
// pattern that light.LightEffect chooses, times the point's input weight.
void ApplyLightEffect(const LightEffectLight& light, int32_t width, int32_t height, const vec3* points, const vec3& normal, const float* input, float* output);
