#pragma once

#include "core/array.h"
#include "core/coords.h"
#include "core/mat.h"
#include "core/nativeclassdecl.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "package/primitives.h"

#include <cstdint>

// Vertex-animated, level-of-detail, skeletal and static meshes and skeletal
// animations, as their loaders fill them.

class UTexture;

struct MeshTriangle
{
	uint16_t VertexIndices[3] = {};
	uint8_t TexCoords[6] = {};
	uint32_t TriangleFlags = 0;
	int32_t TextureIndex = 0;
};

struct MeshNotify
{
	float Time = 0.0f;
	NameString Function;
};

struct MeshSequence
{
	NameString Name;
	NameString Group;
	int32_t StartFrame = 0;
	int32_t FrameTotal = 0;
	Array<MeshNotify> Notifies;
	float Rate = 0.0f;
};

struct MeshConnect
{
	int32_t ConnectValue1 = 0;
	int32_t ConnectValue2 = 0;
};

class UMesh : public UPrimitive
{
	QE_NATIVE_CLASS(UMesh)
public:
	using UPrimitive::UPrimitive;

	// The vertex positions of all frames, frame after frame.
	Array<vec3> Vertices;
	Array<MeshTriangle> Triangles;
	Array<MeshSequence> Sequences;
	Array<MeshConnect> Connections;
	Box MeshBoundingBox{ vec3(), vec3(), true };
	Sphere MeshBoundingSphere;
	Array<int32_t> LinkList;
	Array<UTexture*> Textures;
	Array<Box> BoundingBoxes;
	Array<Sphere> BoundingSpheres;
	int32_t FrameVertexCount = 0;
	int32_t FrameCount = 0;
	int32_t FlagWord1 = 0;
	int32_t FlagWord2 = 0;
	vec3 Scale;
	vec3 Origin;
	Rotator RotationOrigin;
	int32_t MeshValue1 = 0;
	int32_t MeshValue2 = 0;
	Array<float> ExtraFloats;
	// One normal per entry of Vertices, computed after load.
	Array<vec3> VertexNormals;
	// Computed after load; all zeros until then.
	mat4 MeshTransform;
};

struct LodFace
{
	uint16_t Wedge0 = 0;
	uint16_t Wedge1 = 0;
	uint16_t Wedge2 = 0;
	uint16_t MaterialIndex = 0;
};

struct LodWedge
{
	uint16_t Vertex = 0;
	uint8_t U = 0;
	uint8_t V = 0;
};

struct LodMaterial
{
	int32_t MaterialFlags = 0;
	int32_t MaterialTexture = 0;
};

class ULodMesh : public UMesh
{
	QE_NATIVE_CLASS(ULodMesh)
public:
	using UMesh::UMesh;

	Array<uint16_t> LodIndicesA;
	Array<uint16_t> LodIndicesB;
	Array<LodFace> Faces;
	Array<uint16_t> LodIndicesC;
	Array<LodWedge> Wedges;
	Array<LodMaterial> Materials;
	Array<LodFace> ExtraFaces;
	int32_t LodInt1 = 0;
	int32_t SpecialVertexCount = 0;
	float LodFloat1 = 0.0f;
	float LodFloat2 = 0.0f;
	float LodFloat3 = 0.0f;
	int32_t LodInt2 = 0;
	float LodFloat4 = 0.0f;
	float LodFloat5 = 0.0f;
	Array<uint16_t> VertexRemap;
	int32_t LodInt3 = 0;
};

struct SkeletalWedge
{
	uint16_t Vertex = 0;
	uint16_t WedgeFlags = 0;
	float U = 0.0f;
	float V = 0.0f;
};

struct MeshBone
{
	NameString Name;
	uint32_t BoneFlags = 0;
	float BoneFloats[11] = {};
	int32_t BoneInt1 = 0;
	int32_t BoneInt2 = 0;
};

struct WeightRecordA
{
	int16_t Values[4] = {};
};

struct WeightRecordB
{
	int16_t Values[2] = {};
};

class UAnimation;

class USkeletalMesh : public ULodMesh
{
	QE_NATIVE_CLASS(USkeletalMesh)
public:
	using ULodMesh::ULodMesh;

	Array<SkeletalWedge> SkeletalWedges;
	Array<vec3> SkeletalPoints;
	Array<MeshBone> Bones;
	Array<WeightRecordA> WeightRecordsA;
	Array<WeightRecordB> WeightRecordsB;
	Array<vec3> SecondPoints;
	int32_t SkeletalInt1 = 0;
	UAnimation* Animation = nullptr;
	// Out of range means no weapon bone.
	int32_t WeaponBoneIndex = 0;
	Coords WeaponCoords;
};

// Keeps the fields of UMesh; only the primitive part is filled.
QE_DECLARE_NATIVE_CLASS(UStaticMesh, UMesh)

struct AnimationBone
{
	NameString Name;
	int32_t BoneValue1 = 0;
	int32_t BoneValue2 = 0;
};

struct AnimTrack
{
	int32_t TrackFlags = 0;
	Array<quaternion> RotationKeys;
	Array<vec3> PositionKeys;
	Array<float> KeyTimes;
};

struct AnimMove
{
	float MoveFloats[4] = {};
	int32_t MoveInt1 = 0;
	int32_t MoveInt2 = 0;
	Array<int32_t> BoneIndexList;
	Array<AnimTrack> Tracks;
	AnimTrack RootTrack;
};

class UAnimation : public UObject
{
	QE_NATIVE_CLASS(UAnimation)
public:
	using UObject::UObject;

	Array<AnimationBone> AnimBones;
	Array<AnimMove> Moves;
};
