#pragma once

#include "core/vec.h"

#include <cstdint>

class UActor;

// The actor lighting of the two story titles (game ids "HP" and "Game"), as
// their skeletal mesh drawer uses it: before a mesh is drawn, Build gathers
// an ambient term from the zone and the glow, the strongest nearby lights
// (at most 16) whose visibility is tested by line traces spread over frames
// and fades in and out, the factors of a diffuse and specular reflection,
// and the fog volumes of the BSP leaf the actor stands in. The drawer then
// asks ShadeVertex for the light of each vertex and GetFog for the fog of
// each corner. Light colours and time effects, and the cache of how visible
// each light is to each lit actor, are the story light model's
// (storylighting.h).

// One light of the environment.
struct StoryLight
{
	vec3 Position;
	// Zero unless Kind is 1.
	vec3 Direction;
	// The light's LightSource: 1 directed by its rotation, 2 along the
	// vertex normal, anything else a point light.
	uint8_t Kind = 0;
	// World units.
	float Radius = 0.0f;
	float InverseFalloff = 0.0f;
	// Negative for a dark light.
	vec3 Color;
	bool Dark = false;
};

// One volume light of the actor's leaf, seen from the viewer.
struct StoryFogVolume
{
	// The light's location relative to the viewer, and its squared length.
	vec3 Position;
	float DistanceSquared = 0.0f;
	// Of the volume's radius w: w², 1 / w and 1 / w².
	float RadiusSquared = 0.0f;
	float InverseRadius = 0.0f;
	float InverseRadiusSquared = 0.0f;
	float Brightness = 0.0f;
	vec3 Color;
	float FogFactor = 0.0f;
	// The viewer lies inside the sphere.
	bool Inside = false;
	// The light's LightSource is 2: fog grows with the distance alone.
	bool Uniform = false;
};

// The lighting of one drawn mesh, on the drawer's stack.
struct StoryLightEnvironment
{
	static constexpr int32_t MaxLights = 16;
	static constexpr int32_t MaxFogVolumes = 16;
	// Accepted lights per kind (static lights, and all lights) in one Build.
	static constexpr int32_t LightBudget = 3;

	// The starting colour of every lit vertex.
	vec3 Ambient;
	// The light of vertices of unlit faces (all three channels the same).
	vec3 UnlitLight;
	float Diffuse = 0.0f;
	// 0: no specular term.
	float Specular = 0.0f;
	// Subtracted from the squared cosine of the reflection.
	float SpecularThreshold = 0.0f;
	// The widened diffuse curve.
	bool Shiny = false;
	// The engine's view location.
	vec3 Viewer;
	StoryLight Lights[MaxLights];
	int32_t LightCount = 0;
	StoryFogVolume FogVolumes[MaxFogVolumes];
	int32_t FogCount = 0;

	// Fills the environment of the drawn actor (its glow, scale and flags)
	// lit by the surroundings of the light actor (the pawn for a carried
	// weapon, else the actor itself) in the zone (that of the actor's
	// Region; may be null). Starts the story light model's frame, and keeps
	// the light actor's visibility levels in its cache: a light that turns
	// visible fades in, one that turns hidden fades out, by the frame's fade
	// step. Static lights are traced against the level's BSP once in 16
	// frames, at a frame chosen by their place in the level (every one when
	// the light actor is lit for the first time).
	static void Build(StoryLightEnvironment& environment, UActor* actor, UActor* lightActor, UActor* zone);

	// Fills a light record from the light at its visibility level (0..255).
	static void AddLight(StoryLight& record, UActor* light, int32_t level);

	// The volume lights of the light actor's leaf, at most 16, the ones with
	// LightSource 2 last.
	static void CollectFogVolumes(StoryLightEnvironment& environment, UActor* lightActor);

	// The light at a vertex (position, unit normal), each channel at most 1.
	static vec3 ShadeVertex(const StoryLightEnvironment& environment, const vec3& position, const vec3& normal);

	// The fog between the viewer and a point: colour and amount, each 0..1.
	static vec4 GetFog(const StoryLightEnvironment& environment, const vec3& point);
};
