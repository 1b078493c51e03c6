#pragma once

#include "core/vec.h"

#include <cstdint>

class LevelRenderData;
class UActor;

// The lighting of one drawn actor, filled just before its mesh or its
// particles are drawn and read by the vertex shading and the volumetric fog:
// the zone's ambient colour with the actor's glow, a light scale, the first
// eight lights of the actor's light list, the viewer, and the first four
// light volumes that the line of sight to the actor crosses. A plain record
// on the drawing code's stack; building it allocates nothing.
struct ActorLightEnvironment
{
	static constexpr int32_t MaxLights = 8;
	static constexpr int32_t MaxFogVolumes = 4;

	// One point light: its location, 1 / radius², and its colour now.
	struct PointLight
	{
		vec3 Position;
		float InvRadiusSquared = 0.0f;
		vec3 Color;
	};

	// One crossed light volume: its colour, density, opacity factor, radius
	// and centre.
	struct FogVolume
	{
		vec3 Color;
		float Density = 0.0f;
		float OpacityFactor = 0.0f;
		float Radius = 0.0f;
		vec3 Center;
	};

	vec3 Ambient;
	float LightScale = 0.0f;
	PointLight Lights[MaxLights];
	int32_t LightCount = 0;
	vec3 Viewer;
	FogVolume FogVolumes[MaxFogVolumes];
	int32_t FogVolumeCount = 0;

	// Fills the environment of the actor, lit in the zone (the zone actor of
	// its Region; null or a non-zone actor adds no zone ambient) and drawn
	// within the sphere (centre and radius in world units). The viewer is the
	// engine's view location of this frame. The actor's Lights should have
	// been refreshed with LevelRenderData::GatherActorLights first; the light
	// volumes are the level's VolumeLights, each light's volume values
	// computed on its first use and kept from then on.
	static void Build(LevelRenderData& data, ActorLightEnvironment& environment, UActor* actor, UActor* zone, const vec3& sphereCenter, float sphereRadius);

	// Whether a light volume (centre, radius) is crossed by the line of sight
	// from the viewer to a drawn sphere: the viewer lies inside the volume
	// grown by the sphere's radius, or the ray from the viewer toward the
	// sphere's centre enters the grown volume in front of the viewer and no
	// farther than that centre.
	// The vertex light of a point with a unit normal: the sum over the lights
	// of colour x cosine x falloff, scaled, plus the ambient, times 3 and
	// clamped to 1 per channel. A back-facing light adds nothing unless
	// two-sided, which takes the cosine's magnitude; unlit gives 0.5 grey.
	static vec3 ShadePoint(const ActorLightEnvironment& environment, const vec3& point, const vec3& normal, bool unlit, bool twoSided);
	// The fog of the light volumes between the viewer and the point: colour
	// (r, g, b) to add and the amount (a) the point's own colour is covered by.
	static vec4 GetVolumeFog(const ActorLightEnvironment& environment, const vec3& point);

	static bool CrossesVolume(const vec3& viewer, const vec3& volumeCenter, float volumeRadius, const vec3& sphereCenter, float sphereRadius);
};
