#pragma once

#include "core/array.h"
#include "core/coords.h"
#include "core/mat.h"
#include "package/nativeclassdecl.h"
#include "core/quaternion.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "package/primitive.h"

#include <cstdint>
#include <functional>
#include <string>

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

	// The primitive bounds, then the vertices (32-bit packed words, 64-bit in
	// Deus Ex), triangles, sequences (notifies sorted by time, stably) and the
	// further lists; the four lists of packages from version 62 on are each
	// preceded by the file position after them. Every stored index must lie
	// inside the lists it reaches: a mesh that points outside is refused.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// Packed vertex words; rounding halves away from zero when packing.
	static vec3 UnpackVertex32(uint32_t word);
	static vec3 UnpackVertex64(uint64_t word);
	static uint32_t PackVertex32(const vec3& v);
	static uint64_t PackVertex64(const vec3& v);

	// The animation sequence an actor plays under the name: the first one of
	// that name, else the mesh's first sequence; null only for a mesh without
	// sequences.
	const MeshSequence* FindSequence(const NameString& name) const;

protected:
	// Adds the unit normal of the face P0 P1 P2 (nothing for a degenerate face)
	// to the normals of the three vertices.
	void AddFaceNormal(uint64_t i0, uint64_t i1, uint64_t i2);
	// Makes every normal unit length, or zero when it is too short.
	void NormalizeNormals();
	// Raises unless frames x vertices per frame fit in Vertices and the leading
	// (special) vertices fit in a frame.
	void CheckFrames(int32_t leadingVertices);
	std::string MeshName() const;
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

	// UMesh's data, then the level-of-detail lists; the normals are then built
	// again from the faces through the wedges.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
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

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The index of the first bone of the name (loading the mesh first when
	// its load was put off); -1 when none has it.
	int32_t FindBone(const NameString& name);
};

// Keeps the fields of UMesh; only the primitive part is filled. Loading reads
// the tagged properties and the bounds and leaves the rest of the data unread;
// saving writes the same, so that a saved static mesh loads again.
class UStaticMesh : public UMesh
{
	QE_NATIVE_CLASS(UStaticMesh)
public:
	using UMesh::UMesh;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
};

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

	// In the two story titles (game ids "HP" and "Game") the data after the
	// tagged properties goes to the installed story animation loader and the
	// fields stay empty; saving then writes two zero counts.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
};

// The story titles' animation loader. The subsystem that keeps those titles'
// animation data installs it; it gets the animation and its stream positioned
// after the tagged properties and reads the rest itself. With none installed
// the data is left unread (logged once) and the animation stays empty.
namespace HP1Anim
{
	using Loader = std::function<void(UAnimation* animation, ObjectStream* stream)>;
	// Replaces the loader; an empty function removes it.
	void InstallLoader(Loader loader);
	void LoadAnimation(UAnimation* animation, ObjectStream* stream);
}
