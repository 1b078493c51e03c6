// Takes the address of one always-inlined operation of each kind, so that
// this object holds an out-of-line copy of each: tools/check-inlining must
// find these before it may report that a benchmark program has none.
#include "core/mat.h"
#include "core/utf8reader.h"
#include "core/vec.h"
#include "package/propertyoffset.h"

vec3 (*InliningProbeCross)(const vec3&, const vec3&) = &cross<float>;
vec3 (*InliningProbeAdd)(const vec3&, const vec3&) = &operator+<float>;
vec3 (*InliningProbeTransformPoint)(const mat4&, const vec3&) = &mat4::TransformPoint;
float& (*InliningProbePropertyRef)(UObject*, const PropertyOffset&) = &PropertyRef<float>;
BitfieldBool (*InliningProbePropertyBool)(UObject*, const PropertyOffset&) = &PropertyBool;
uint32_t (UTF8Reader::*InliningProbeCharacter)() const = &UTF8Reader::Character;
