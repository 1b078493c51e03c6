#include "natives/actorarithmetic.h"

#include "core/random.h"

#include <algorithm>
#include <cmath>

namespace
{
	uint8_t ScaleChannel(uint8_t channel, float factor)
	{
		float scaled = std::clamp(float(channel) * factor, 0.0f, 255.0f);
		// A NaN factor gives NaN, which no comparison lets through.
		if (!(scaled >= 0.0f))
			return 0;
		return uint8_t(std::lround(scaled));
	}

	// Rotator sums wrap in 32 bits.
	int32_t WrappingAdd(int32_t a, int32_t b)
	{
		return int32_t(uint32_t(a) + uint32_t(b));
	}

	// Half a turn: a biased value of -1 or 1 turns that far from the centre.
	constexpr float HalfTurn = 32768.0f;
}

Color AddColors(const Color& a, const Color& b)
{
	auto add = [](uint8_t x, uint8_t y) { return uint8_t(std::min(int(x) + int(y), 255)); };
	return Color(add(a.R, b.R), add(a.G, b.G), add(a.B, b.B), add(a.A, b.A));
}

Color SubtractColors(const Color& a, const Color& b)
{
	auto subtract = [](uint8_t x, uint8_t y) { return uint8_t(std::max(int(x) - int(y), 0)); };
	return Color(subtract(a.R, b.R), subtract(a.G, b.G), subtract(a.B, b.B), subtract(a.A, b.A));
}

Color ScaleColor(const Color& color, float factor)
{
	return Color(ScaleChannel(color.R, factor), ScaleChannel(color.G, factor), ScaleChannel(color.B, factor), color.A);
}

float BiasedUnitValue(int draw, float distribution)
{
	const float v = float(draw) * (1.0f / float(RuntimeRandMax)) * 2.0f - 1.0f;
	float d = std::clamp(distribution, 0.0f, 1.0f);
	if (!(d >= 0.0f))
		d = 0.0f;
	const float magnitude = std::fabs(v);
	const float divisor = d * magnitude + (1.0f - d);
	// Only a draw of exactly the centre with the full bias leaves nothing to
	// divide: it stays at the centre.
	if (divisor == 0.0f)
		return 0.0f;
	const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
	return sign * magnitude / divisor;
}

Rotator BiasedRotation(int32_t centralYaw, float yawDistribution, int yawDraw, int32_t centralPitch, float pitchDistribution, int pitchDraw)
{
	const int32_t yawOffset = int32_t(BiasedUnitValue(yawDraw, yawDistribution) * HalfTurn);
	const int32_t pitchOffset = int32_t(BiasedUnitValue(pitchDraw, pitchDistribution) * HalfTurn);
	return Rotator(WrappingAdd(centralPitch, pitchOffset), WrappingAdd(centralYaw, yawOffset), 0);
}
