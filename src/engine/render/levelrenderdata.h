#pragma once

#include "core/array.h"
#include "level/level.h"
#include "render/lights.h"

#include <cstdint>
#include <map>

class UActor;

// The working arrays of the light-map computation, kept between surfaces.
struct LightMapWorkspace
{
	Array<uint8_t> ShadowMask;
};

// One cached light map of a surface.
struct LightMapRecord
{
	Array<uint8_t> Pixels;
};

// One cached fog map of a surface.
struct FogMapEntry
{
	Array<uint8_t> Pixels;
};

// The renderer's state of one level that lives from frame to frame: the
// light-map and fog-map caches, the lights of volumetric fog, the light
// pass's counters and tree, and the glow pulse. Owned by its level.
class LevelRenderData : public LevelRenderSlot
{
public:
	LevelRenderData() = default;
	~LevelRenderData() override;
	LevelRenderData(const LevelRenderData&) = delete;
	LevelRenderData& operator=(const LevelRenderData&) = delete;

	// The level's record, built on first use.
	static LevelRenderData& Of(ULevel* level);

	// A level was entered: the caches are dropped and VolumeLights is rebuilt
	// from the model's light list (each light once, those with a
	// "VolumeRadius", in level order).
	void Reset(ULevel* level);
	// Advances the glow pulse (period 1.25 s, between 0.1 and 0.5).
	void UpdateGlow(float deltaTime);

	// The per-frame light pass over the level's actors: flicker, change
	// marks, the light tree (lights.cpp).
	void UpdateLights(ULevel* level);
	// Refreshes the light's change mark at most once per light pass.
	void CheckLightChange(UActor* light);
	// Refreshes the lights that reach the actor (its Lights), when it moved.
	void GatherActorLights(UActor* actor);

	LightMapWorkspace Workspace;
	std::map<uint64_t, LightMapRecord> LightMapCache;
	std::map<uint64_t, FogMapEntry> FogMapCache;
	Array<UActor*> VolumeLights;
	int32_t LightFrame = 0;
	int32_t LightVisitCounter = 0;
	int32_t BrushIdCounter = 1;
	float GlowPhase = 0.0f;
	float Glow = 0.0f;
	Array<UActor*> MapLights;
	LightTree Lights;
};
