#pragma once

#include "core/color.h"
#include "core/rotator.h"

#include <cstdint>

// The value arithmetic of Actor's natives: the colour operators and Deus Ex's
// biased random rotation.

// Per channel, all four: the sum capped at 255; the difference floored at 0.
Color AddColors(const Color& a, const Color& b);
Color SubtractColors(const Color& a, const Color& b);
// R, G and B scaled by the factor, clamped to 0..255 and rounded half away
// from zero; A unchanged.
Color ScaleColor(const Color& color, float factor);

// A draw of the runtime generator (0..32767) as a value in [-1, 1], biased
// toward the ends by the distribution (clamped to 0..1; 0 leaves it as
// drawn): sign(v) x |v| / (d x |v| + 1 - d).
float BiasedUnitValue(int draw, float distribution);
// The central yaw and pitch moved by their biased draws scaled to half a turn
// (32768 units) either way, truncated toward zero; roll 0.
Rotator BiasedRotation(int32_t centralYaw, float yawDistribution, int yawDraw, int32_t centralPitch, float pitchDistribution, int pitchDraw);
