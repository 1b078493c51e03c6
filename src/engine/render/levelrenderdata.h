#pragma once

#include "core/array.h"
#include "level/level.h"
#include "render/fogsamples.h"
#include "render/lights.h"
#include "render/renderdevice.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <compare>
#include <map>

class UActor;
class UModel;
class UMover;
struct SurfaceFacet;

// The shadow values of the light being added to a light map: per texel the
// filtered values that the intensity functions take, and the unpacked bits.
struct ShadowMask
{
	int32_t Width = 0;
	int32_t Height = 0;
	Array<float> Values;
	Array<float> RawBits;

	// Every value 1: a light without shadowing. entry must be usable
	// (LightMapEntryUsable).
	void SetFull(UModel* model, int32_t entry);
	// Unpacks the plane of bits of the k-th light of the entry's run (a
	// plane that does not lie wholly in the model's light bits is unlit)
	// and filters it: half the texel, a quarter of each edge neighbour and
	// an eighth of each corner, edge texels repeated; a fully lit texel
	// reaches 2.
	void LoadLightBits(UModel* model, int32_t entry, int32_t k);
};

// One cached light map: a single mip level of four floats per texel (R, G,
// B, A; rows top to bottom), the change values it was built for and its
// colours after ambient and static lights.
struct LightMapRecord
{
	int32_t Format = 53;
	// Width, Height and the pixels (Width x Height x 16 bytes) as the
	// device reads a mip level.
	TextureMip Mip;
	int32_t StaticStamp = -1;
	int32_t DynamicStamp = -1;
	Array<vec3> SavedStatic;
};

// One cached fog map: the light-pass frame it was built in (0 when new) and
// its pixels.
struct FogMapEntry
{
	int32_t Stamp = 0;
	bool HasRecord = false;
	LightMapRecord Record;
};

// What tells two cached light or fog maps apart: the light-map id of the
// model's entry, the ambient bytes of the zone, the kind (1 light map, 2
// fog map) and, for a dynamically lit mover, the mover's BrushId (0
// otherwise). Each is a field of its own, so no two maps can meet.
struct LightMapKey
{
	int32_t Id = 0;
	uint8_t AmbientHue = 0;
	uint8_t AmbientSaturation = 0;
	uint8_t AmbientBrightness = 0;
	uint8_t Kind = 0;
	int32_t BrushId = 0;

	auto operator<=>(const LightMapKey&) const = default;
};

// The working arrays of the light-map computation, shared by all light maps
// of a level and used by one at a time; they only grow.
struct LightMapWorkspace
{
	int32_t Width = 0;
	int32_t Height = 0;
	// Accumulated RGB and the world position sampled, per texel, row by row.
	Array<vec3> Colors;
	Array<vec3> TexelPositions;
	// The facet's normal, normalised (zero when it has no length), and origin.
	vec3 SurfaceNormal;
	vec3 SurfaceOrigin;
	ShadowMask Shadow;
	Array<float> Intensities;

	// Takes the entry's size and the facet (its ZAxis is the normal) and
	// computes the sample positions. entry must be usable.
	void Setup(UModel* model, const SurfaceFacet& facet, int32_t entry);
	// The sample of texel (row i, column j) is the point of the facet's plane
	// at light-map coordinates u = j, v = i + 1/2.
	void ComputeTexelPositions(const SurfaceFacet& facet, const LightMapEntry& entry);
	// Every texel takes the zone's ambient colour (black without a zone).
	void FillAmbient(UActor* zone);
	// The lights of the entry's run, each through its plane of shadow bits.
	void AddStaticLights(UModel* model, int32_t entry);
	// The lights of the list, unshadowed.
	void AddDynamicLights(UModel* model, int32_t entry, const Array<UActor*>& lights);
	// One light: its intensities at every texel, then its colour added.
	void AddLight(UActor* light);
	// Adds the light's colour times the intensities, each channel held at 1.
	void AccumulateLight(UActor* light);
	void SaveStatic(LightMapRecord& record);
	void RestoreStatic(const LightMapRecord& record);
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

	// Light maps and fog maps (lightmaps.cpp). Each answers a description
	// of the cached map, rebuilt when its lights changed, or the empty
	// description (no mips) when the surface has none.
	// A surface of the level model (or of any model with light maps).
	TextureInfo GetSurfaceLightMap(const BspSurface& surface, UActor* zone, UModel* model);
	// Polygon polyIndex of the mover's brush model: the light map of the
	// brush's surface whose BrushPoly names the polygon.
	TextureInfo GetMoverLightMap(UMover* mover, int32_t polyIndex, UActor* zone, UModel* brush);
	// The common builder: entry index of model, the facet in world space
	// (ZAxis the normal), the sphere the lights must reach, the dynamically
	// lit mover or null, whether special-lit lights count, and extra lights
	// or null.
	TextureInfo GetLightMap(UModel* model, int32_t index, const SurfaceFacet& facet, UActor* zone, const vec3& center, float radius, UMover* mover,
		bool specialLit, const Array<UActor*>* extraLights);
	// Fog maps: the colour and opacity of the level's volumetric lights seen
	// from the view location through each texel, for surfaces drawn in a fog
	// zone; rebuilt once per light pass in which they are asked for. The
	// empty description without a fog zone or a light map.
	TextureInfo GetSurfaceFogMap(const BspSurface& surface, UActor* fogZone, UModel* model);
	TextureInfo GetMoverFogMap(UMover* mover, int32_t polyIndex, UActor* fogZone, UModel* brush);
	TextureInfo GetFogMap(UModel* model, int32_t index, const SurfaceFacet& facet, UActor* fogZone);

	LightMapWorkspace Workspace;
	std::map<LightMapKey, LightMapRecord> LightMapCache;
	std::map<LightMapKey, FogMapEntry> FogMapCache;
	Array<UActor*> VolumeLights;
	int32_t LightFrame = 0;
	int32_t LightVisitCounter = 0;
	int32_t BrushIdCounter = 1;
	float GlowPhase = 0.0f;
	float Glow = 0.0f;
	Array<UActor*> MapLights;
	LightTree Lights;
	// The story titles' lights that reach a dynamically lit mover's polygon,
	// and the samples of the fog map being built.
	Array<UActor*> MoverExtraLights;
	FogSamples FogWorkspace;
};
