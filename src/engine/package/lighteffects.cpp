// The light effect patterns over one surface's sample points, and the shared
// sine, cosine and falloff tables.

#include "package/lighteffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
	struct LightTables
	{
		float Sine[LightTableSize];
		float Cosine[LightTableSize];
		float Falloff[LightTableSize];

		LightTables()
		{
			for (int i = 0; i < LightTableSize; i++)
			{
				double angle = i * 0.006135923151542969;
				Sine[i] = float(std::sin(angle));
				Cosine[i] = float(std::cos(angle));
				float d = std::sqrt(float(i) * 0.0009765625f + 0.0001f);
				Falloff[i] = std::min(1.0f, (2.0f * d * d * d + 1.0f - 3.0f * d * d) / d);
			}
		}
	};

	const LightTables& Tables()
	{
		static const LightTables tables;
		return tables;
	}

	// 1024 / 2π: turns an angle in radians into a table index.
	constexpr float AngleToIndex = 162.97466f;

	// The table index of a value truncated toward zero, reduced to its low ten
	// bits as a two's complement integer. A value no integer holds (not finite,
	// or far out of range after hours of level time) reads entry 0.
	int TableIndex(float value)
	{
		if (!(std::fabs(value) < 4.0e18f))
			return 0;
		return int(int64_t(value) & (LightTableSize - 1));
	}

	// What every pattern works out for one point.
	struct PointLight
	{
		float DistSq;
		float Dist;
		// Unit vector from the point to the light; zero at the light itself.
		vec3 Dir;
		bool Inside;
		// |Normal · Dir|.
		float Cosine;
	};

	PointLight MeasurePoint(const LightEffectContext& c, int i)
	{
		PointLight p;
		vec3 d = c.LightPos - c.Points[i];
		p.DistSq = d.LengthSquared();
		p.Dist = std::sqrt(p.DistSq);
		p.Dir = p.Dist > 0.0f ? d / p.Dist : vec3(0.0f);
		p.Inside = p.DistSq * c.InvRadiusSq < 1.0f;
		p.Cosine = std::fabs(dot(c.Normal, p.Dir));
		return p;
	}

	float FalloffOf(const LightEffectContext& c, const PointLight& p)
	{
		return Tables().Falloff[TableIndex(p.DistSq * c.InvRadiusSq * 1023.0f)];
	}

	void LightEffectStandard(const LightEffectContext& c)
	{
		for (int i = 0; i < c.Count; i++)
		{
			PointLight p = MeasurePoint(c, i);
			float value = 0.0f;
			if (p.Inside)
			{
				float w = p.Dist * c.InvRadius;
				value = std::min(1.0f, (2.0f * w * w * w + 1.0f - 3.0f * w * w) / w) * p.Cosine;
			}
			c.Output[i] = value * c.Input[i];
		}
	}

	void Ripple(const LightEffectContext& c, float timeScale)
	{
		const float* sine = Tables().Sine;
		float time = c.Light->TimeSeconds;
		for (int i = 0; i < c.Count; i++)
		{
			PointLight p = MeasurePoint(c, i);
			float value = 0.0f;
			if (p.Inside)
			{
				float wave = sine[TableIndex((p.Dist * 0.04f + timeScale * time) * AngleToIndex)];
				value = FalloffOf(c, p) * p.Cosine * (0.6f + 0.4f * wave);
			}
			c.Output[i] = value * c.Input[i];
		}
	}

	void LightEffectRipple(const LightEffectContext& c) { Ripple(c, 2.0f); }
	void LightEffectRippleFast(const LightEffectContext& c) { Ripple(c, 4.0f); }

	// Full light where Dir · axis is 1, none where 1 - Dir · axis reaches width.
	void Cone(const LightEffectContext& c, const vec3& axis, float width)
	{
		for (int i = 0; i < c.Count; i++)
		{
			PointLight p = MeasurePoint(c, i);
			float value = 0.0f;
			if (p.Inside)
			{
				float a = (1.0f - dot(p.Dir, axis)) / width;
				float s = 1.0f - std::min(1.0f, a);
				value = p.Cosine * FalloffOf(c, p) * s * s;
			}
			c.Output[i] = value * c.Input[i];
		}
	}

	void LightEffectRotatingBeam(const LightEffectContext& c)
	{
		const LightEffectLight& light = *c.Light;
		float phase = light.LightPhase / 255.0f;
		if (light.LightPeriod != 0)
			phase += light.TimeSeconds * 40.0f / light.LightPeriod;
		int k = TableIndex(phase * 6.2831855f * AngleToIndex);
		vec3 axis(Tables().Sine[k], Tables().Cosine[k], 0.0f);
		// 257 / 131072: about 3.6 degrees off the beam's axis.
		Cone(c, axis, 0.0019607544f);
	}

	void LightEffectSpotCone(const LightEffectContext& c)
	{
		const LightEffectLight& light = *c.Light;
		float cone = light.LightCone / 255.0f;
		if (cone == 0.0f)
		{
			for (int i = 0; i < c.Count; i++)
				c.Output[i] = 0.0f;
			return;
		}
		constexpr float RotationToRadians = 9.58738e-5f;
		float pitch = float(light.Pitch & 0xFFFF) * RotationToRadians;
		float yaw = float(light.Yaw & 0xFFFF) * RotationToRadians;
		vec3 facing(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
		// Dir points from the point to the light: on the axis it is -facing.
		Cone(c, -facing, cone);
	}

	void LightEffectLinear(const LightEffectContext& c)
	{
		for (int i = 0; i < c.Count; i++)
		{
			float dist = (c.LightPos - c.Points[i]).Length();
			c.Output[i] = std::max(0.0f, 1.0f - dist * c.InvRadius) * c.Input[i];
		}
	}

	void LightEffectShell(const LightEffectContext& c)
	{
		for (int i = 0; i < c.Count; i++)
		{
			float x = (c.LightPos - c.Points[i]).Length() * c.InvRadius;
			float value = (x > 0.8f && x < 1.0f) ? 1.0f - 10.0f * std::fabs(x - 0.9f) : 0.0f;
			c.Output[i] = value * c.Input[i];
		}
	}

	void LightEffectNone(const LightEffectContext& c)
	{
		for (int i = 0; i < c.Count; i++)
			c.Output[i] = 0.0f;
	}

	void LightEffectDisc(const LightEffectContext& c)
	{
		for (int i = 0; i < c.Count; i++)
		{
			float dx = c.LightPos.x - c.Points[i].x;
			float dy = c.LightPos.y - c.Points[i].y;
			c.Output[i] = std::max(0.0f, 1.0f - (dx * dx + dy * dy) * c.InvRadiusSq) * c.Input[i];
		}
	}

	using EffectFunction = void (*)(const LightEffectContext&);

	EffectFunction EffectFor(uint8_t lightEffect)
	{
		switch (lightEffect)
		{
		case 1: case 2: case 3: case 5: case 9: case 10: case 16: case 18:
			return LightEffectRipple;
		case 4:
			return LightEffectRotatingBeam;
		case 6:
			return LightEffectRippleFast;
		case 8: case 12:
			return LightEffectSpotCone;
		case 13:
			return LightEffectLinear;
		case 14:
			return LightEffectShell;
		case 15:
			return LightEffectNone;
		case 17:
			return LightEffectDisc;
		default:
			// 0, 7, 11, 19 and every value above 19.
			return LightEffectStandard;
		}
	}
}

const float* SineTable()
{
	return Tables().Sine;
}

const float* CosineTable()
{
	return Tables().Cosine;
}

const float* FalloffTable()
{
	return Tables().Falloff;
}

void ApplyLightEffect(const LightEffectLight& light, int32_t width, int32_t height, const vec3* points, const vec3& normal, const float* input, float* output)
{
	Tables();
	int64_t count = int64_t(width) * height;
	if (width <= 0 || height <= 0 || count > INT32_MAX)
		return;

	LightEffectContext context;
	context.Light = &light;
	context.Count = int32_t(count);
	context.Points = points;
	context.Output = output;
	context.LightPos = light.Location;
	context.Radius = light.Radius;
	context.InvRadius = 1.0f / light.Radius;
	context.InvRadiusSq = context.InvRadius * context.InvRadius;
	context.Normal = normal;
	context.Input = input;
	EffectFor(light.LightEffect)(context);
}
