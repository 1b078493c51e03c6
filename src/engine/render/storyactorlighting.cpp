// The story titles' actor lighting: ambient and glow, the strongest nearby
// lights with a visibility that fades, diffuse and specular reflection per
// vertex, and the fog of the leaf's volume lights along the line of sight.

#include "render/storyactorlighting.h"

#include "core/coords.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "render/renderhost.h"
#include "render/storylighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
	// A light near the light actor, before the visibility decision.
	struct StoryActorCandidate
	{
		UActor* Light = nullptr;
		int32_t Priority = 0;
		// Starts as the level remembered from the last Build; the acceptance loop in Build then
		// moves it by one fade step.
		int32_t Level = 0;
	};

	float StoryActorLevelBrightness(UActor* light)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(light->Level());
		return info ? info->Brightness() : 1.0f;
	}

	float StoryActorLevelTime(UActor* actor)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(actor->Level());
		return info ? info->TimeSeconds() : 0.0f;
	}

	// Whether nothing of the level's BSP lies between the light and the lit
	// actor. Without a level model nothing blocks.
	bool StoryActorLineIsFree(UActor* light, UActor* lightActor)
	{
		ULevel* level = lightActor->GetLevel();
		if (!level)
			level = light->GetLevel();
		if (!level || !level->Model)
			return true;
		const ModelCollider collider(level->Model);
		TraceHit hit;
		return ModelCollider::Trace(hit, collider, lightActor->Location(), light->Location(), vec3(0.0f));
	}

	// The priority of a light at distance d within its radius R:
	// (1 - d / R) × LightBrightness × 1024, truncated.
	int32_t StoryActorPriority(float distance, float radius, uint8_t brightness)
	{
		// With distance 250, radius 1000 and brightness 200 this is 0.75 × 200 × 1024 = 153600.
		const float value = (1.0f - distance / radius) * float(brightness) * 1024.0f;
		if (!(value > 0.0f))
			return 0;
		// The bound is the largest float below 2^31, so the conversion cannot overflow.
		return int32_t(std::min(value, 2147483520.0f));
	}
}

void StoryLightEnvironment::Build(StoryLightEnvironment& environment, UActor* actor, UActor* lightActor, UActor* zone)
{
	StoryLightingState& state = StoryLightingState::Get();
	// Must come before the state is read: it refreshes Time, FadeStep, FrameCounter and Lights.
	// Further calls at the same level time return early.
	state.BeginFrame(actor);

	const float scaleGlow = actor->ScaleGlow();
	const HP1ActorProperties& story = HP1ActorProperties::Get(actor);
	environment.Diffuse = 2.0f * scaleGlow;

	// A SpecularWidth of 85 gives q = 0.5, a threshold of 0.25 and u = 0.75, so Specular is 2 ×
	// SpecularGlow / 0.5625. A width of 0 gives u = 0, which would divide by zero and switches the
	// specular term off instead.
	const float q = 1.0f - float(PropertyRef<uint8_t>(actor, story.SpecularWidth)) / 170.0f;
	environment.SpecularThreshold = q * q;
	const float u = 1.0f - q * q;
	environment.Specular = u > 0.0f ? 2.0f * PropertyRef<float>(actor, story.SpecularGlow) / (u * u) : 0.0f;

	// ScaleGlow 0.7 exactly selects the shiny curve.
	environment.Shiny = environment.Diffuse == 1.4f;
	// Only the strength is replaced; the threshold derived from SpecularWidth still applies.
	if (environment.Shiny)
		environment.Specular = 6.0f;

	environment.Viewer = RenderHost::Get().ViewLocation();

	const uint8_t ambientGlow = actor->AmbientGlow();
	// An AmbientGlow of 255 is not a brightness but a switch for pulsing: the glow then swings
	// between 0.05 and 0.45, at 8 radians per second of level time.
	const float glow = ambientGlow == 255 ? 0.25f + 0.2f * std::sin(8.0f * StoryActorLevelTime(actor)) : float(ambientGlow) / 255.0f;
	vec3 zoneColor(0.0f);
	if (UZoneInfo* zoneInfo = UObject::TryCast<UZoneInfo>(zone))
		zoneColor = HsbToLightColor(zoneInfo->AmbientHue(), zoneInfo->AmbientSaturation(), zoneInfo->AmbientBrightness());
	// The glow is added unscaled by Diffuse, and the sum may exceed 1 here because ShadeVertex
	// limits it at the end.
	environment.Ambient = zoneColor * environment.Diffuse + vec3(glow);

	const float unlit = std::clamp(float(ambientGlow) / 256.0f + scaleGlow / 2.0f, 0.0f, 1.0f);
	environment.UnlitLight = vec3(unlit);

	// Both counts are reset before the early return, so an unlit actor, or one outside the BSP
	// leaves, ends up with the ambient terms alone. The records beyond a count may hold old data.
	environment.LightCount = 0;
	environment.FogCount = 0;
	if (actor->bUnlit() || !lightActor || lightActor->Region<PointRegion>().iLeaf == -1)
		return;

	// Has to be asked before the next line, whose operator[] creates the missing entry.
	const bool isNew = state.VisibilityCache.find(lightActor) == state.VisibilityCache.end();
	LightVisibilityList& entry = state.VisibilityCache[lightActor];
	entry.LastLitTime = state.Time;

	// The candidates: the lights that reach the light actor and share its
	// special lighting, with their last visibility level.
	static std::vector<StoryActorCandidate> candidates;
	// The vector is static to keep its capacity between draws, so the previous mesh's candidates
	// must be dropped first.
	candidates.clear();
	const vec3 target = lightActor->Location();
	const bool specialLit = lightActor->bSpecialLit();
	for (UActor* light : state.Lights)
	{
		if (!light || light == lightActor || bool(light->bSpecialLit()) != specialLit)
			continue;
		const float radius = light->LightRadiusInUnits();
		const vec3 offset = light->Location() - target;
		const float distanceSquared = dot(offset, offset);
		if (!(distanceSquared < radius * radius))
			continue;

		// A light without a remembered level starts dark if it is static and fades in, while any
		// other starts fully visible.
		int32_t level = light->bStatic() ? 0 : 255;
		for (const LightVisibilityEntry& seen : entry.Lights)
		{
			if (seen.Light == light)
			{
				level = seen.Level;
				break;
			}
		}
		candidates.push_back({ light, StoryActorPriority(std::sqrt(distanceSquared), radius, light->LightBrightness()), level });
	}
	// Strongest first, equal ones in list order: an insertion sort, which
	// needs no buffer (a mesh is lit on every draw).
	for (size_t i = 1; i < candidates.size(); i++)
	{
		const StoryActorCandidate candidate = candidates[i];
		size_t j = i;
		for (; j > 0 && candidates[j - 1].Priority < candidate.Priority; j--)
			candidates[j] = candidates[j - 1];
		candidates[j] = candidate;
	}

	// The old levels were copied into the candidates above, so the list can now be rebuilt from
	// this frame's results.
	entry.Lights.Clear();
	int32_t threshold = -1;
	int32_t accepted = 0;
	int32_t acceptedStatic = 0;
	const int32_t fadeStep = state.FadeStep;
	for (StoryActorCandidate& candidate : candidates)
	{
		UActor* light = candidate.Light;
		const bool isStatic = light->bStatic();
		bool visible;
		// The candidates are sorted, so the first one accepted is the strongest and sets the
		// threshold to an eighth of its priority: 153600 gives 19200, and weaker lights count as
		// hidden. Until then the threshold is -1, which no priority falls below.
		if (candidate.Priority < threshold)
		{
			visible = false;
		}
		else if ((isStatic ? acceptedStatic : accepted) >= LightBudget)
		{
			// Static lights are counted against static ones, but the others against all accepted
			// lights. Three accepted static lights therefore shut out a weaker movable one, while
			// three movable ones still leave room for static lights.
			visible = false;
		}
		else if (!isStatic && light->bMovable())
		{
			visible = true;
		}
		else if (isNew || ((uint32_t(light->LevelIndex) ^ uint32_t(state.FrameCounter)) & 15u) == 0)
		{
			// The light's place in the level spreads the traces of the
			// lights over 16 frames.
			visible = StoryActorLineIsFree(light, lightActor);
			// On the first lighting of an actor a visible light skips the fade and starts at full
			// level.
			if (visible && isNew)
				candidate.Level = 255;
		}
		else
		{
			// Between traces the low bit of the level carries the last decision, which is why the
			// fades below set or clear it.
			visible = (candidate.Level & 1) != 0;
		}

		if (visible)
		{
			accepted++;
			if (isStatic)
				acceptedStatic++;
			if (threshold == -1)
				threshold = candidate.Priority / 8;
			// A frame of 1/60 s has a fade step of 12, so a level goes 0, 13, 25 and so on,
			// reaching 255 after about a third of a second. Fading out from 41 gives 29, made even
			// as 28.
			candidate.Level = std::min(candidate.Level + fadeStep, 255) | 1;
		}
		else
		{
			candidate.Level = std::max(candidate.Level - fadeStep, 0) & ~1;
		}

		if (candidate.Level > 0 && environment.LightCount < MaxLights)
			AddLight(environment.Lights[environment.LightCount++], light, candidate.Level);
		// A light that is not static stays listed once it has faded out:
		// unlisted, it would count as fully visible again in the next frame
		// and flash up until its next trace or its turn in the budget.
		if ((candidate.Level > 1 || !isStatic) && int32_t(entry.Lights.Size()) < LightVisibilityList::MaxLights)
			entry.Lights.Add({ light, candidate.Level });
	}

	CollectFogVolumes(environment, lightActor);
}

void StoryLightEnvironment::AddLight(StoryLight& record, UActor* light, int32_t level)
{
	const HP1ActorProperties& story = HP1ActorProperties::Get(light);
	record.Position = light->Location();
	record.Radius = light->LightRadiusInUnits();
	// LightRadiusInner is the share of the radius, in 256ths, that gets full light. With 128 and a
	// radius of 1000 the factor is 1 / 500: ShadeVertex then gives 1 up to distance 500 and 0.8 at
	// 600. The lower limit of 1 prevents a division by zero.
	const float inner = float(PropertyRef<uint8_t>(light, story.LightRadiusInner));
	record.InverseFalloff = 1.0f / std::max(1.0f, record.Radius - inner * record.Radius / 256.0f);

	record.Kind = PropertyRef<uint8_t>(light, story.LightSource);
	record.Direction = vec3(0.0f);
	if (record.Kind == 1)
	{
		UPawn* pawn = UObject::TryCast<UPawn>(light);
		record.Direction = Coords::FromRotator(pawn ? pawn->ViewRotation() : light->Rotation()).XAxis;
	}

	float brightness = float(light->LightBrightness()) / 255.0f;
	// The call changes brightness through its reference, so the colour below must be computed
	// after it.
	const vec3 color = EvaluateLightEffect(light, brightness);
	record.Color = color * (brightness * StoryActorLevelBrightness(light) * float(level) / 255.0f);
	record.Dark = PropertyBool(light, story.bDarkLight);
	// The negative colour makes ShadeVertex subtract this light instead of adding it.
	if (record.Dark)
		record.Color = record.Color * -1.0f;
}

void StoryLightEnvironment::CollectFogVolumes(StoryLightEnvironment& environment, UActor* lightActor)
{
	ULevel* level = lightActor->GetLevel();
	UModel* model = level ? level->Model : nullptr;
	if (!model)
		return;
	const int32_t leaf = lightActor->Region<PointRegion>().iLeaf;
	if (leaf < 0 || uint64_t(leaf) >= model->LeafList.Size())
		return;
	const int32_t first = model->LeafList[uint64_t(leaf)].LeafLights;
	if (first < 0)
		return;

	const vec3 viewer = environment.Viewer;
	// A leaf's lights are a run in the model's list that starts at LeafLights and ends at the
	// first null entry.
	for (uint64_t i = uint64_t(first); i < model->Lights.Size() && model->Lights[i] && environment.FogCount < MaxFogVolumes; i++)
	{
		UActor* light = model->Lights[i];
		if (light->bDeleteMe())
			continue;
		float brightness = float(light->LightBrightness()) / 255.0f;
		// Taken before the effect modulates brightness, so the fog's colour keeps the light's base
		// brightness while its density, Brightness, follows the effect.
		const float base = brightness * StoryActorLevelBrightness(light);
		const vec3 color = EvaluateLightEffect(light, brightness);

		StoryFogVolume& volume = environment.FogVolumes[environment.FogCount++];
		volume.Color = color * base;
		volume.Brightness = float(light->VolumeBrightness()) * brightness / 64.0f;
		volume.FogFactor = float(light->VolumeFog()) / 255.0f;
		// A VolumeRadius of 3 gives 100 units. The added 1 keeps w at 25 or more, so the
		// reciprocals are always finite.
		const float w = (float(light->VolumeRadius()) + 1.0f) * 25.0f;
		volume.RadiusSquared = w * w;
		volume.InverseRadius = 1.0f / w;
		volume.InverseRadiusSquared = 1.0f / (w * w);
		volume.Position = light->Location() - viewer;
		volume.DistanceSquared = dot(volume.Position, volume.Position);
		volume.Inside = volume.RadiusSquared > volume.DistanceSquared;
		volume.Uniform = PropertyRef<uint8_t>(light, HP1ActorProperties::Get(light).LightSource) == 2;
	}

	// The uniform ones last, each group in its order, without a buffer from
	// the heap.
	StoryFogVolume ordered[MaxFogVolumes];
	int32_t count = 0;
	// The order matters because GetFog blends the volumes one over another.
	for (int pass = 0; pass < 2; pass++)
	{
		for (int32_t i = 0; i < environment.FogCount; i++)
		{
			if (environment.FogVolumes[i].Uniform == (pass == 1))
				ordered[count++] = environment.FogVolumes[i];
		}
	}
	std::copy(ordered, ordered + count, environment.FogVolumes);
}

vec3 StoryLightEnvironment::ShadeVertex(const StoryLightEnvironment& environment, const vec3& position, const vec3& normal)
{
	vec3 color = environment.Ambient;
	const vec3 toVertex = position - environment.Viewer;
	const float viewDistanceSquared = dot(toVertex, toVertex);
	for (int32_t i = 0; i < environment.LightCount; i++)
	{
		const StoryLight& light = environment.Lights[i];
		const vec3 toLight = light.Position - position;
		const float distanceSquared = dot(toLight, toLight);
		const float distance = std::sqrt(distanceSquared);

		float v;
		vec3 incoming;
		if (light.Kind == 2)
		{
			v = 1.0f;
			// Scaled to the length of toLight, as for the other kinds, so that the specular term
			// can divide by distanceSquared for each of them.
			incoming = normal * distance;
		}
		else if (light.Kind == 1)
		{
			v = dot(light.Direction, normal);
			incoming = light.Direction * distance;
		}
		else
		{
			v = distance > 0.0f ? dot(toLight, normal) / distance : 0.0f;
			incoming = toLight;
		}
		// The shiny curve maps 1 to 2.5, 0.5 to 0.75 and 0 to -0.5; negative results are cut to 0
		// below.
		if (environment.Shiny)
			v = (v + 1.0f) * (v + 1.0f) - 1.5f;

		float amount = std::max(0.0f, environment.Diffuse * v);
		if (environment.Specular > 0.0f)
		{
			// A positive c means the mirrored light heads towards the viewer. The sign must be
			// tested before c is squared, since squaring loses it.
			const vec3 reflected = incoming - normal * (2.0f * dot(normal, incoming));
			const float c = dot(reflected, toVertex);
			const float denominator = distanceSquared * viewDistanceSquared;
			if (c > 0.0f && denominator > 0.0f)
			{
				// This is the squared cosine, found without a square root: a cosine of 0.9 and a
				// threshold of 0.25 leave 0.81 - 0.25 = 0.56.
				const float s = c * c / denominator - environment.SpecularThreshold;
				if (s > 0.0f)
					amount += environment.Specular * s;
			}
		}

		if (amount > 0.0f)
		{
			const float f = std::min(1.0f, (light.Radius - distance) * light.InverseFalloff) * amount;
			color = color + light.Color * f;
			if (light.Dark)
				color = vec3(std::max(color.x, 0.0f), std::max(color.y, 0.0f), std::max(color.z, 0.0f));
		}
	}
	// The upper limit is applied only after all lights, so a dark light can still take from a sum
	// above 1: 1.5 less 0.3 ends as 1, not 0.7.
	return vec3(std::min(color.x, 1.0f), std::min(color.y, 1.0f), std::min(color.z, 1.0f));
}

vec4 StoryLightEnvironment::GetFog(const StoryLightEnvironment& environment, const vec3& point)
{
	vec4 fog(0.0f);
	const vec3 ray = point - environment.Viewer;
	const float lengthSquared = dot(ray, ray);
	for (int32_t i = 0; i < environment.FogCount; i++)
	{
		const StoryFogVolume& volume = environment.FogVolumes[i];
		float f;
		if (volume.Uniform)
		{
			f = std::min(1.0f, std::sqrt(lengthSquared) * volume.Brightness * volume.InverseRadius);
		}
		else
		{
			// Along the ray, measured from the point nearest to the centre:
			// the viewer lies at g', the point at g' - e, and the sphere's
			// chord spans -m..m. The density 1 - r² / w² integrates to
			// u (H - u²) in units of w.
			const float g = dot(ray, volume.Position);
			// Seen from outside, a centre behind the viewer means the ray leads away from the
			// sphere.
			if (!volume.Inside && g < 0.0f)
				continue;
			if (!(lengthSquared > 0.0f))
				continue;
			// The squared distance of the centre from the line of the ray; beyond the squared
			// radius the line misses the sphere.
			const float h = volume.DistanceSquared - g * g / lengthSquared;
			if (!(h <= volume.RadiusSquared))
				continue;
			const float e = std::sqrt(lengthSquared);
			const float m = std::sqrt(volume.RadiusSquared - h);
			const float along = g / e;
			float start;
			float end;
			bool full = false;
			// The viewer is on the chord, or already past its near end, so the fog begins at the
			// viewer rather than at the sphere's surface.
			if (m >= along)
			{
				start = std::max(-m, along - e);
				end = along;
			}
			else
			{
				end = m;
				if (-m > along - e)
				{
					start = -m;
					full = true;
				}
				else
				{
					start = along - e;
				}
			}
			// Empty when the point lies in front of the sphere or the sphere lies behind the
			// viewer.
			if (!(start < end))
				continue;
			const float H = 3.0f - 3.0f * h * volume.InverseRadiusSquared;
			const float uEnd = end * volume.InverseRadius;
			float value;
			if (full)
			{
				// The whole chord is symmetric about its middle, so one half is doubled. Through
				// the centre (H = 3, uEnd = 1) this gives 4; a point halfway from the near surface
				// to the centre gives 2 - 1.375 = 0.625 below.
				value = 2.0f * uEnd * (H - uEnd * uEnd);
			}
			else
			{
				const float uStart = start * volume.InverseRadius;
				value = uEnd * (H - uEnd * uEnd) - uStart * (H - uStart * uStart);
			}
			value *= volume.Brightness;
			if (!(value > 0.0f))
				continue;
			f = std::min(1.0f, value);
		}

		const float f2 = 2.0f * f;
		// The share by which this volume covers the fog gathered so far. With f = 0.25 and a
		// FogFactor of 0.5, f2 is 0.5 and m2 is 0.25: three quarters of the earlier colour remain,
		// half of this volume's colour is added, and the amount grows by 0.25.
		const float m2 = std::min(1.0f, f2 * volume.FogFactor);
		fog.x = std::min(1.0f, f2 * volume.Color.x + (1.0f - m2) * fog.x);
		fog.y = std::min(1.0f, f2 * volume.Color.y + (1.0f - m2) * fog.y);
		fog.z = std::min(1.0f, f2 * volume.Color.z + (1.0f - m2) * fog.z);
		fog.w = std::min(1.0f, m2 + fog.w);
	}
	return fog;
}
