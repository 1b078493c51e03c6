#pragma once

// Light maps and fog maps: textures of four floats per texel that the
// renderer computes on the CPU for BSP surfaces and mover polygons and
// caches per level (LevelRenderData). A light map is the zone's ambient
// colour plus, for every light that reaches the surface, the light's colour
// times its intensity at each texel; the model's static lights are shadowed
// by the model's light bits, other lights are not.

#include "core/array.h"
#include "core/mat.h"
#include "core/vec.h"
#include "package/lighteffects.h"
#include "render/textureinfo.h"

#include <cstdint>

class UActor;
class UModel;
class UMover;
class UZoneInfo;
struct LightMapWorkspace;
struct LightMapEntry;

// The largest width and height of a light map, in texels.
constexpr int32_t MaxLightMapSize = 8192;

// Light-map data comes from packages unchecked. An entry is usable when its
// index lies in the model's list, its size is 1 to MaxLightMapSize each way,
// its first light is -1 or lies in the model's light list, and its pan and
// scales are finite. Null when it is not.
const LightMapEntry* UsableLightMapEntry(UModel* model, int32_t index);

// The light-map coordinates (u, v) of a world point for an entry laid over
// a facet: texel column j covers u in [j, j + 1), row i covers v in [i, i + 1).
vec2 LightMapCoordinates(const LightMapEntry& entry, const vec3& origin, const vec3& xAxis, const vec3& yAxis, const vec3& point);

// What the light effects read of a light actor.
LightEffectLight MakeLightEffectLight(UActor* light);

// The description of no light or fog map: no mips, scales 1, size 1 x 1.
TextureInfo EmptyLightMapInfo();

// The pose a mover's light maps are computed in: its current pose when it
// is lit dynamically, else the pose at its BrushRaytraceKey:
// T(BasePos + KeyPos[k]) R(BaseRot + KeyRot[k]) S(MainScale) T(-PrePivot).
mat4 MoverLightMapPose(UMover* mover);

// The lights of the level model's permeating run of the leaf the mover is in
// that lie in front of the plane through point with the normal and share
// the mover's bSpecialLit, appended to the list.
void GatherPermeatingLights(UMover* mover, const vec3& point, const vec3& normal, Array<UActor*>& list);

// The object-to-world matrix of a brush actor at its current pose:
// T(Location) R(Rotation) S(MainScale) T(-PrePivot).
mat4 GetBrushMatrix(UActor* actor);

// The story titles (game ids "HP" and "Game") light their maps their own way.
// The zone's ambient colour: each channel of its light colour in steps of
// 2 / 255, floor(c x 64) of them.
vec3 StoryAmbientColor(UZoneInfo* zone);
// The intensities of the common effects (0 to 3 and 13) by the titles'
// falloff over the squared distance in 4096 steps, with the light's inner
// radius and, except for effect 13, its LightSource: 1 lights along the
// light's facing, 2 everywhere alike, any other value by the light's height
// over the surface. False (nothing written) for the other effects.
bool StoryLightMapIntensity(UActor* light, LightMapWorkspace& work);
// Adds (or, for a dark light, takes away) the light's colour times its
// brightness and the level's Brightness, each channel held below 254 / 255.
void StoryAccumulateLight(UActor* light, LightMapWorkspace& work);
