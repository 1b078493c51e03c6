// The lighting environment of a drawn actor: zone ambient and glow, the
// actor's nearest lights in list order, the viewer, and the light volumes on
// the line of sight.

#include "render/actorlighting.h"

#include "render/fogsamples.h"

#include "level/actor.h"
#include "level/actors.h"
#include "render/levelrenderdata.h"
#include "render/lights.h"
#include "render/renderhost.h"

#include <cmath>

void ActorLightEnvironment::Build(LevelRenderData& data, ActorLightEnvironment& environment, UActor* actor, UActor* zone, const vec3& sphereCenter, float sphereRadius)
{
	// Glow 255 pulses with the level; any other value is a steady glow.
	const uint8_t ambientGlow = actor->AmbientGlow();
	const float glow = ambientGlow == 255 ? data.Glow : float(ambientGlow) / 255.0f;
	vec3 ambient(0.0f);
	if (UZoneInfo* zoneInfo = UObject::TryCast<UZoneInfo>(zone))
		ambient = HsbToColor(zoneInfo->AmbientHue(), zoneInfo->AmbientSaturation(), zoneInfo->AmbientBrightness());
	environment.Ambient = ambient + vec3(glow);
	environment.LightScale = actor->ScaleGlow() * 1.5f;

	int32_t lightCount = 0;
	for (UActor* light : actor->Lights)
	{
		if (lightCount == MaxLights)
			break;
		if (!light)
			continue;
		PointLight& entry = environment.Lights[lightCount++];
		entry.Position = light->Location();
		const float radius = light->LightRadiusInUnits();
		entry.InvRadiusSquared = 1.0f / (radius * radius);
		entry.Color = GetLightColor(light);
	}
	environment.LightCount = lightCount;

	const vec3 viewer = RenderHost::Get().ViewLocation();
	environment.Viewer = viewer;

	int32_t volumeCount = 0;
	for (UActor* light : data.VolumeLights)
	{
		if (volumeCount == MaxFogVolumes)
			break;
		if (!light)
			continue;
		FogSamples::UpdateVolumeValues(light);
		const UActor::LightColorRecord& volume = light->LightColor;
		const float density = volume.Factors[0];
		if (!(density > 0.0f))
			continue;
		const float radius = volume.Factors[2];
		if (!CrossesVolume(viewer, volume.Location, radius, sphereCenter, sphereRadius))
			continue;
		FogVolume& entry = environment.FogVolumes[volumeCount++];
		entry.Color = volume.Color;
		entry.Density = density;
		entry.OpacityFactor = volume.Factors[1];
		entry.Radius = radius;
		entry.Center = volume.Location;
	}
	environment.FogVolumeCount = volumeCount;
}

bool ActorLightEnvironment::CrossesVolume(const vec3& viewer, const vec3& volumeCenter, float volumeRadius, const vec3& sphereCenter, float sphereRadius)
{
	const float grown = volumeRadius + sphereRadius;
	const float grownSquared = grown * grown;
	const vec3 toVolume = volumeCenter - viewer;
	const float distanceSquared = dot(toVolume, toVolume);
	if (grownSquared >= distanceSquared)
		return true;

	const vec3 toSphere = sphereCenter - viewer;
	const float sphereDistance = length(toSphere);
	if (!(sphereDistance > 1.0f / 8388608.0f))
		return false;
	// The closest approach of the ray toward the sphere's centre to the
	// volume's centre, and where the ray enters the grown volume.
	const float along = dot(toSphere / sphereDistance, toVolume);
	const float missSquared = distanceSquared - along * along;
	if (along < 0.0f || grownSquared < missSquared)
		return false;
	const float entry = along - std::sqrt(grownSquared - missSquared);
	return entry >= 0.0f && entry <= sphereDistance;
}
