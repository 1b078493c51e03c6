#include "render/lights.h"

#include "render/levelrenderdata.h"

// Placeholder bodies; the light pass is being written.
const float BrightnessCurve[256] = {};
void LightTree::Build() {}
int32_t LightTree::BuildRange(int32_t*, int32_t, const vec4*, int32_t*) { return -1; }
void LightTree::Query(const vec3&, float) { Found.Clear(); }
void LightTree::QueryNode(const vec3&, float, int32_t) {}
bool SphereOverlapsBox(const vec3&, float, const vec3&, const vec3&) { return false; }
vec3 HsbToColor(uint8_t, uint8_t, uint8_t) { return vec3(0.0f); }
vec3 GetLightColor(UActor*) { return vec3(0.0f); }
void LevelRenderData::UpdateLights(ULevel*) {}
void LevelRenderData::CheckLightChange(UActor*) {}
void LevelRenderData::GatherActorLights(UActor*) {}
