// The story titles' particle systems: each visible ParticleFX actor brings
// its simulation up to date, is lit once at its location and draws its live
// particles, oldest first, as textured and coloured polygons, all with one
// texture and one set of poly flags. What each particle becomes depends on
// the system's RenderPrimitive: billboards (or screen rectangles for a
// shell-only system) always, and before them a ribbon through the particles,
// a triangle per particle and falling drops or streaks.

#include "render/particles.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/model.h"
#include "level/particlefxproperties.h"
#include "package/textures.h"
#include "render/actorlighting.h"
#include "render/levelrenderdata.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include <algorithm>
#include <cmath>

namespace
{
	// The RenderPrimitive values.
	constexpr uint8_t ParticlePrimAll = 0;
	constexpr uint8_t ParticlePrimBillboards = 1;
	constexpr uint8_t ParticlePrimDrops = 2;
	constexpr uint8_t ParticlePrimTriangles = 3;
	constexpr uint8_t ParticlePrimTriTube = 4;

	constexpr const char* ParticleTriTubeMessage =
		"HP1: ParticleFX RenderPrimitive PPRIM_TriTube is not drawn (the original fails an assert after drawing it)";

	// Texture coordinates per vertex, in drawing order.
	const vec2 BillboardCoords[4] = { vec2(0.0f, 1.0f), vec2(1.0f, 1.0f), vec2(1.0f, 0.0f), vec2(0.0f, 0.0f) };
	const vec2 ScreenRectCoords[4] = { vec2(0.0f, 1.0f), vec2(0.0f, 0.0f), vec2(1.0f, 0.0f), vec2(1.0f, 1.0f) };
	const vec2 RibbonCoords[4] = { vec2(0.0f, 0.0f), vec2(0.0f, 1.0f), vec2(1.0f, 1.0f), vec2(1.0f, 0.0f) };
	const vec2 TriangleCoords[3] = { vec2(0.0f, 0.0f), vec2(1.0f, 0.0f), vec2(1.0f, 1.0f) };
	const vec2 DropCoords[4] = { vec2(0.0f, 1.0f), vec2(1.0f, 1.0f), vec2(1.0f, 0.0f), vec2(0.0f, 0.0f) };
	const vec2 StreakCoords[4] = { vec2(0.0f, 0.0f), vec2(0.0f, 1.0f), vec2(1.0f, 1.0f), vec2(1.0f, 0.0f) };

	// Everything one system's drawing shares, filled once per call.
	struct ParticleDrawContext
	{
		SceneView* View = nullptr;
		UActor* Actor = nullptr;
		TextureInfo Texture;
		uint32_t PolyFlags = 0;
		vec2 UVScale = vec2(1.0f, 1.0f);
		vec3 ViewLocation;
		vec3 Forward;
		vec3 Right;
		// Points to increasing screen y.
		vec3 Down;
		// Pixels per world unit at distance 1.
		float ProjectionScale = 1.0f;
		vec4 LightColor;
		// Read once per system for the particle colours: the actor's
		// Opacity (second title) or ScaleGlow, and its Style.
		float GlowScale = 1.0f;
		uint8_t Style = 0;
	};

	// v scaled to unit length; a zero vector stays zero.
	vec3 ParticleNormalise(const vec3& v)
	{
		return v * (1.0f / std::sqrt(dot(v, v) + 1e-12f));
	}

	void DrawParticlePolygon(ParticleDrawContext& c, const vec3* positions, const vec2* coords, const vec3* colors, int n)
	{
		ShadedVertex points[4];
		for (int i = 0; i < n; i++)
		{
			ShadedVertex& point = points[i];
			point.Point = positions[i];
			point.Light = colors[i];
			point.U = coords[i].x * c.UVScale.x;
			point.V = coords[i].y * c.UVScale.y;
			point.Fog = vec4(0.0f);
			point.LightAlpha = 1.0f;
		}
		c.View->Device->DrawShadedPolygon(&c.View->Frame, &c.Texture, points, n, c.PolyFlags);
	}

	// The light colour times the particle's colour, faded by its alpha and
	// the actor's glow; a modulated system fades toward grey, which
	// modulates nothing.
	vec3 GetParticleColor(const ParticleDrawContext& c, const Particle& particle)
	{
		vec3 color(c.LightColor.x * particle.Color.x, c.LightColor.y * particle.Color.y, c.LightColor.z * particle.Color.z);
		const float f = c.GlowScale * particle.Alpha;
		if (f < 1.0f)
		{
			color = color * f;
			if (c.Style == 4)
				color = color + vec3((1.0f - f) * 0.5f);
		}
		return color;
	}

	// The light of the whole system at the actor's location, seen from the
	// viewer; white for an unlit system.
	vec4 GetParticleFXLight(const ParticleDrawContext& c)
	{
		UActor* actor = c.Actor;
		if (actor->bUnlit())
			return vec4(1.0f, 1.0f, 1.0f, 1.0f);
		const vec3 location = actor->Location();
		ActorLightEnvironment environment{};
		if (ULevel* level = RenderHost::Get().CurrentLevel())
		{
			LevelRenderData& data = LevelRenderData::Of(level);
			data.GatherActorLights(actor);
			UActor* zone = RenderHost::Get().GetZoneInfo(actor->Region<PointRegion>().ZoneNumber);
			ActorLightEnvironment::Build(data, environment, actor, zone, location, 0.0f);
		}
		// Without a level there is nothing to light the system: it stays dark.
		const vec3 light = ActorLightEnvironment::ShadePoint(environment, location, -c.Forward, false, true);
		return vec4(light, 1.0f);
	}

	// A quad facing the viewer per particle in front of it. A particle that
	// covers more than half the viewport fades for good: the larger its
	// weight, the sooner.
	void DrawParticleBillboards(ParticleDrawContext& c, std::list<Particle>& particles)
	{
		const float half = c.View->Frame.FX * c.View->Frame.FY * 0.5f;
		for (Particle& p : particles)
		{
			const float depth = dot(p.Location - c.ViewLocation, c.Forward);
			if (depth < 1.0f)
				continue;
			const float k = c.ProjectionScale / depth;
			const float area = p.Length * p.Width * (k * k) * (float(p.ThinningTag) + 1.0f) * 0.25f;
			if (area > half)
			{
				// The lowered alpha stays in the particle. It is kept at 0 or
				// above: a negative alpha would draw the particle later, once
				// small again, with negative light.
				const float alpha = std::min(p.Alpha, (2.0f * half - area) / half);
				if (alpha <= 0.0f)
				{
					p.Alpha = std::min(p.Alpha, 0.0f);
					continue;
				}
				p.Alpha = alpha;
			}

			const float hw = p.Width * 0.5f;
			const float hl = p.Length * 0.5f;
			vec2 offsets[4] = { vec2(-hw, -hl), vec2(hw, -hl), vec2(hw, hl), vec2(-hw, hl) };
			if (!(p.SpinRate == 0.0f))
			{
				const float cs = std::cos(p.Rotation);
				const float sn = std::sin(p.Rotation);
				for (vec2& o : offsets)
					o = vec2(o.x * cs - o.y * sn, o.x * sn + o.y * cs);
			}
			vec3 positions[4];
			for (int i = 0; i < 4; i++)
				positions[i] = p.Location + c.Right * offsets[i].x + c.Down * offsets[i].y;
			const vec3 color = GetParticleColor(c, p);
			const vec3 colors[4] = { color, color, color, color };
			DrawParticlePolygon(c, positions, BillboardCoords, colors, 4);
		}
	}

	// A shell-only system keeps screen positions in its particles: x and y
	// in pixels from the viewport's top-left corner, z the depth.
	void DrawScreenParticles(ParticleDrawContext& c, std::list<Particle>& particles)
	{
		const float fx2 = c.View->Frame.FX2;
		const float fy2 = c.View->Frame.FY2;
		for (const Particle& p : particles)
		{
			const float z = p.Location.z;
			if (z < 1.0f)
				continue;
			const float cw = std::trunc(p.Width * 0.5f);
			const float cl = std::trunc(p.Length * 0.5f);
			const float x = p.Location.x;
			const float y = p.Location.y;
			const vec3 centre = c.ViewLocation + c.Forward * z;
			auto world = [&](float sx, float sy) {
				return centre + c.Right * ((sx - fx2) * z / c.ProjectionScale) + c.Down * ((sy - fy2) * z / c.ProjectionScale);
			};
			const vec3 positions[4] = { world(x - cw, y + cl), world(x - cw, y - cl), world(x + cw, y - cl), world(x + cw, y + cl) };
			const vec3 color = GetParticleColor(c, p);
			const vec3 colors[4] = { color, color, color, color };
			DrawParticlePolygon(c, positions, ScreenRectCoords, colors, 4);
		}
	}

	// A band twice the particles' Width wide from each particle to the next,
	// turned to face the viewer; no depth cut-off.
	void DrawParticleRibbon(ParticleDrawContext& c, std::list<Particle>& particles)
	{
		vec3 direction(0.0f);
		const Particle* previous = nullptr;
		vec3 previousNormal(0.0f);
		for (auto it = particles.begin(); it != particles.end(); ++it)
		{
			const Particle& p = *it;
			auto next = std::next(it);
			if (next != particles.end())
				direction = ParticleNormalise(next->Location - p.Location);
			const vec3 toParticle = ParticleNormalise(p.Location - c.ViewLocation);
			vec3 normal = ParticleNormalise(cross(toParticle, direction));
			if (previous)
			{
				if (dot(normal, previousNormal) < 0.0f)
					normal = -normal;
				const Particle& q = *previous;
				const vec3 positions[4] = {
					q.Location - previousNormal * q.Width,
					p.Location - normal * p.Width,
					p.Location + normal * p.Width,
					q.Location + previousNormal * q.Width,
				};
				const vec3 qColor = GetParticleColor(c, q);
				const vec3 pColor = GetParticleColor(c, p);
				const vec3 colors[4] = { qColor, pColor, pColor, qColor };
				DrawParticlePolygon(c, positions, RibbonCoords, colors, 4);
			}
			previous = &p;
			previousNormal = normal;
		}
	}

	// One triangle per particle, turned in world space by its angle in
	// steps of 1/65536 of a turn; no depth cut-off.
	void DrawParticleTriangles(ParticleDrawContext& c, std::list<Particle>& particles)
	{
		for (const Particle& p : particles)
		{
			// The low 16 bits of the angle in 65535ths, taken as the
			// remainder so that no value overflows the conversion.
			const float turns = std::trunc(p.Rotation * 65535.0f);
			double steps = std::isfinite(turns) ? std::fmod(double(turns), 65536.0) : 0.0;
			if (steps < 0.0)
				steps += 65536.0;
			const float a = float(int32_t(steps)) * 9.58738e-5f;
			const float cs = std::cos(a);
			const float sn = std::sin(a);
			const vec3 x(cs * cs, cs * sn, sn);
			const vec3 y(-sn, cs, 0.0f);
			const float l = p.Length * 0.5f;
			const float w = p.Width * 0.5f;
			const vec3 positions[3] = {
				p.Location - x * l - y * w,
				p.Location + x * l + y * w,
				p.Location - x * l + y * w,
			};
			const vec3 color = GetParticleColor(c, p);
			const vec3 colors[3] = { color, color, color };
			DrawParticlePolygon(c, positions, TriangleCoords, colors, 3);
		}
	}

	// A particle that has fallen: a quad from its head back along its
	// motion, the tail end pointed, its width shrinking as it lengthens.
	// k is ProjectionScale / depth of the particle.
	void DrawParticleStreak(ParticleDrawContext& c, const Particle& p, float k, const vec3& color)
	{
		const float speed = length(p.Velocity);
		const vec3 s = speed <= 1e-8f ? vec3(0.0f) : (p.Velocity / speed) * std::sqrt(speed) * p.Length;
		const float sLength = length(s);
		const float w = p.Width;
		const float r = std::sqrt(w * w * w * 1.0471967f * 3.0f / ((sLength + w) * 3.1416f));
		const float e = std::sqrt(dot(c.Right, s) * dot(c.Right, s) + dot(c.Down, s) * dot(c.Down, s));
		const float f = e > r ? (e / sLength) * (e - r) + r : r;

		const vec3 tail = p.Location - s;
		const float tailDepth = dot(tail - c.ViewLocation, c.Forward);
		if (tailDepth < 1.0f)
			return;
		const vec3 toTail = tail - c.ViewLocation;
		const vec3 toHead = p.Location - c.ViewLocation;
		const float dx = dot(c.Right, toTail) * c.ProjectionScale / tailDepth - dot(c.Right, toHead) * k;
		const float dy = dot(c.Down, toTail) * c.ProjectionScale / tailDepth - dot(c.Down, toHead) * k;
		const float len = std::sqrt(dx * dx + dy * dy);
		if (len < 1e-6f)
			return;
		const float ux = dx / len;
		const float uy = dy / len;

		const vec3 positions[4] = {
			p.Location + c.Right * (-uy * r) + c.Down * (ux * r),
			p.Location + c.Right * (-ux * r) + c.Down * (-uy * r),
			p.Location + c.Right * (uy * r) + c.Down * (-ux * r),
			p.Location + c.Right * (ux * f) + c.Down * (uy * f),
		};
		const vec3 colors[4] = { color, color, color, color };
		DrawParticlePolygon(c, positions, StreakCoords, colors, 4);
	}

	// A drop hanging below each particle still dripping; a streak for each
	// one that has let go.
	void DrawParticleDrops(ParticleDrawContext& c, std::list<Particle>& particles)
	{
		for (const Particle& p : particles)
		{
			const float depth = dot(p.Location - c.ViewLocation, c.Forward);
			if (depth < 1.0f)
				continue;
			const vec3 color = GetParticleColor(c, p);
			if (p.DripTime <= 0.0f)
			{
				DrawParticleStreak(c, p, c.ProjectionScale / depth, color);
				continue;
			}
			const float hw = p.Width * 0.5f;
			const float hl = p.Length * 0.5f;
			const vec3 positions[4] = {
				p.Location,
				p.Location + c.Right * hw + c.Down * (1.5f * hl),
				p.Location + c.Down * (2.0f * hl),
				p.Location - c.Right * hw + c.Down * (1.5f * hl),
			};
			const vec3 colors[4] = { color, color, color, color };
			DrawParticlePolygon(c, positions, DropCoords, colors, 4);
		}
	}
}

void SceneView::DrawParticleFX(UActor* actor)
{
	RenderSubsystem* renderer = Renderer;
	if (!actor || !renderer || !Device)
		return;

	RenderStoryHooks& hooks = RenderStoryHooks::Get();
	if (!hooks.RenderUpdate(actor, 0.0f))
		return;
	ParticleSystemState* state = hooks.FindState(actor);
	if (!state || state->Particles.empty())
		return;

	const ParticleFXProperties& props = ParticleFXProperties::Get(actor);
	const uint8_t prim = PropertyRef<uint8_t>(actor, props.RenderPrimitive);
	if (prim > ParticlePrimTriTube)
		return;
	if (prim == ParticlePrimTriTube)
	{
		static bool logged = false;
		if (!logged)
		{
			logged = true;
			LogMessage(ParticleTriTubeMessage);
		}
		return;
	}

	UTexture* texture = UObject::TryCast<UTexture>(PropertyRef<UObject*>(actor, props.Textures));
	if (!texture)
		return;
	renderer->UpdateTexture(texture);
	UTexture* frame = RenderSubsystem::GetAnimFrame(texture);
	renderer->UpdateTexture(frame);

	ParticleDrawContext c;
	c.View = this;
	c.Actor = actor;
	renderer->GetUnscaledTextureInfo(c.Texture, frame);

	const uint32_t flags = PolyFlags::TwoSided | PolyFlags::Unlit | RenderSubsystem::StylePolyFlags(actor->Style()) | RenderSubsystem::TextureFlagWord(frame);
	if (flags & PolyFlags::Invisible)
		return;
	c.PolyFlags = flags;

	c.UVScale = vec2(std::max(1.0f, float(c.Texture.USize) - 1.0f), std::max(1.0f, float(c.Texture.VSize) - 1.0f));
	c.ViewLocation = ViewLocation.xyz();
	c.Forward = ViewCoords.XAxis;
	c.Right = ViewCoords.YAxis;
	c.Down = -ViewCoords.ZAxis;
	c.ProjectionScale = Frame.FX2 / std::tan(Frame.FovAngle * 0.017453292f * 0.5f);
	c.Style = actor->Style();
	c.GlowScale = RunningGame().IsHP2() ? PropertyRef<float>(actor, HP1ActorProperties::Get(actor).Opacity) : actor->ScaleGlow();

	vec4& lightColor = PropertyRef<vec4>(actor, props.LightColor);
	lightColor = GetParticleFXLight(c);
	c.LightColor = lightColor;

	std::list<Particle>& particles = state->Particles;
	switch (prim)
	{
	case ParticlePrimAll:
		DrawParticleRibbon(c, particles);
		DrawParticleTriangles(c, particles);
		DrawParticleDrops(c, particles);
		break;
	case ParticlePrimDrops:
		DrawParticleDrops(c, particles);
		break;
	case ParticlePrimTriangles:
		DrawParticleTriangles(c, particles);
		DrawParticleDrops(c, particles);
		break;
	case ParticlePrimBillboards:
	default:
		break;
	}

	if (PropertyBool(actor, props.bShellOnly))
		DrawScreenParticles(c, particles);
	else
		DrawParticleBillboards(c, particles);

	renderer->ActorsDrawn++;
}
