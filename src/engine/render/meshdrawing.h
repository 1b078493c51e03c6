#pragma once

#include "core/array.h"
#include "core/mat.h"
#include "core/vec.h"

#include <cstdint>

class UActor;
class ULodMesh;
struct ShadedVertex;

// World positions of a LOD mesh's special vertices, collected while it is
// drawn; the first three are the corners of the triangle a pawn carries its
// weapon on.
using SpecialVertexList = Array<vec3>;

// The frames of a mesh's main animation channel: the first vertex of the
// two frames the pose tweens between (A towards B by TweenAlpha) and of the
// frame it blends into (C, by BlendAlpha, while the actor tweens into a new
// sequence). Offsets are vertex indices into the mesh's positions.
struct MeshFrames
{
	int64_t A = 0;
	int64_t B = 0;
	int64_t C = 0;
	float TweenAlpha = 0.0f;
	float BlendAlpha = 0.0f;
};

// One of Deus Ex's blend channels: its frames as above (SecondAlpha blends
// towards C) and the weight it is added to the pose with, relative to the
// mesh's first frame.
struct MeshBlendChannel
{
	int64_t A = 0;
	int64_t B = 0;
	int64_t C = 0;
	float TweenAlpha = 0.0f;
	float SecondAlpha = 0.0f;
	float Weight = 0.0f;
};

constexpr int32_t MaxMeshBlendChannels = 4;

// One vertex of the mesh being drawn, placed once and shared by the faces
// that use it: its world position and normal, the fog there, and its light
// for the unlit and two-sided flags in LightKey (0xFF: not lit yet). Stamp
// names the mesh drawing that placed it.
struct MeshVertexPlacement
{
	vec3 Point;
	vec3 Normal;
	vec3 Light;
	vec4 Fog;
	uint32_t Stamp = 0;
	uint8_t LightKey = 0xFF;
};

class UMesh;

// The main channel's frames of the actor's mesh: from the sequence named by
// the animating actor's AnimSequence (the mesh's first when none is named
// so) at its AnimFrame; below 0 the actor tweens from its AnimTween record
// into the sequence's first frame. The animating actor is the Owner of a
// bAnimByOwner actor from engine 220 on. False when the mesh has no
// sequence, the sequence no frames or the frame is not finite: nothing is
// drawn then.
bool ChooseMeshFrames(UActor* actor, UMesh* mesh, MeshFrames& frames);
// Deus Ex's blend channels of the actor's mesh, packed in slot order into
// channels (room for MaxMeshBlendChannels); their count.
int32_t ChooseMeshBlendChannels(UActor* actor, UMesh* mesh, MeshBlendChannel* channels);
// The frame a weapon is placed in on the special triangle (p1, p2, p3): X
// along p1 to p2, Y normal to the triangle, Z = X cross Y, the origin at the
// midpoint of p1 and p3.
mat4 SpecialTriangleFrame(const vec3& p1, const vec3& p2, const vec3& p3);

// Appends the world position of each corner of the LOD mesh's special faces
// at the frames given (no fatness, no blend channel) to the list; stops at
// the first corner whose vertex lies outside the mesh's positions.
void CollectSpecialVertices(SpecialVertexList& list, ULodMesh* mesh, const mat4& objectMatrix, const MeshFrames& frames);

// The story titles' opacity of a drawn mesh: below 1 its triangles are
// alpha-blended instead of translucent or modulated, and their light and fog
// colours are scaled by it.
void ApplyOpacityToPolyFlags(float opacity, uint32_t& polyFlags);
void ApplyOpacityToVertices(float opacity, ShadedVertex* vertices, int count);
