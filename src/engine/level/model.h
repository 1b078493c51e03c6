#pragma once

#include "core/array.h"
#include "package/nativeclassdecl.h"
#include "package/primitive.h"
#include "core/vec.h"

#include <cstdint>
#include <string>

// The records of BSP models, the container objects that older packages keep
// them in, the model itself, and the level base with its actor list.

class UActor;
class UZoneInfo;
class ObjectStream;
class ObjectStreamWriter;
class UPolys;
class UVectors;
class UBspNodes;
class UBspSurfs;
class UVerts;

// One piece of a decal on a BSP node: the decal (not owned), the piece's
// polygon in world space, and one texture coordinate (u, v) per point, in
// texels of the decal's texture.
struct BspNodeDecal
{
	UActor* Decal = nullptr;
	Array<vec3> Polygon;
	Array<vec2> TexCoords;
};

struct BspNode
{
	float Plane[4] = {};
	uint64_t Mask = 0;
	uint8_t Flags = 0;
	int32_t VertexPool = 0;
	int32_t Surface = 0;
	int32_t Back = 0;
	int32_t Front = 0;
	int32_t Coplanar = 0;
	int32_t CollisionBound = 0;
	int32_t RenderBound = 0;
	int32_t Zones[2] = {};
	uint8_t VertexCount = 0;
	int32_t Leaves[2] = {};
	uint64_t RuntimeWord = 0;
	Array<BspNodeDecal> Decals;
	// The first of the actors filed at this node for drawing (their render
	// boxes straddle its plane); the rest follow through UActor::BspLink.
	UActor* FiledActors = nullptr;
};

class UTexture;

struct BspSurface
{
	UTexture* Texture = nullptr;
	uint32_t PolyFlags = 0;
	int32_t Base = 0;
	int32_t Normal = 0;
	int32_t TextureU = 0;
	int32_t TextureV = 0;
	int32_t LightMap = 0;
	int32_t BrushPoly = 0;
	int16_t PanU = 0;
	int16_t PanV = 0;
	UActor* Actor = nullptr;
	vec3 LightMapCenter;
	float LightMapRadius = 0.0f;
};

struct VertexRef
{
	int32_t Vertex = 0;
	int32_t Side = 0;
};

struct ZoneEntry
{
	UActor* ZoneActor = nullptr;
	uint64_t FirstMask = 0;
	uint64_t SecondMask = 0;
};

struct Poly
{
	vec3 Base;
	vec3 Normal;
	vec3 TextureU;
	vec3 TextureV;
	Array<vec3> Vertices;
	uint32_t PolyFlags = 0;
	UActor* Actor = nullptr;
	UTexture* Texture = nullptr;
	NameString Label;
	int32_t Link = 0;
	int32_t BrushPoly = 0;
	int16_t PanU = 0;
	int16_t PanV = 0;
};

// Where a point lies in a model: its zone actor, leaf and zone number.
struct PointRegion
{
	UZoneInfo* Zone = nullptr;
	int32_t iLeaf = 0;
	uint8_t ZoneNumber = 0;
};

struct LightMapEntry
{
	int32_t DataOffset = 0;
	vec3 Pan;
	int32_t SizeU = 0;
	int32_t SizeV = 0;
	float ScaleU = 0.0f;
	float ScaleV = 0.0f;
	int32_t LightActors = 0;
	int32_t Serial = 0;
};

struct BspLeaf
{
	int32_t LeafIndex0 = 0;
	int32_t LeafLights = 0;
	int32_t LeafIndex2 = 0;
	uint64_t LeafMask = 0;
};

class UPolys : public UObject
{
	QE_NATIVE_CLASS(UPolys)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<Poly> Polys;
};

class UBspNodes : public UObject
{
	QE_NATIVE_CLASS(UBspNodes)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<BspNode> Nodes;
	Array<ZoneEntry> Zones;
};

class UBspSurfs : public UObject
{
	QE_NATIVE_CLASS(UBspSurfs)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<BspSurface> Surfaces;
};

class UVectors : public UObject
{
	QE_NATIVE_CLASS(UVectors)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<vec3> Vectors;
};

class UVerts : public UObject
{
	QE_NATIVE_CLASS(UVerts)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<VertexRef> Verts;
	int32_t SharedSides = 0;
};

// A BSP model: the level geometry and the brushes.
class UModel : public UPrimitive
{
	QE_NATIVE_CLASS(UModel)
public:
	// Its polygons, the container objects of an older package and its lights.
	GCBlock* MarkReferences(GCBlock* head) override;
	using UPrimitive::UPrimitive;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The zone actor, leaf and zone number of a point. A zone without a zone
	// actor, or a zone number past ZoneList, answers levelInfo (the level's
	// LevelInfo, which the caller supplies).
	PointRegion FindRegion(const vec3& point, UZoneInfo* levelInfo = nullptr);

	// The bounding box stored after the collision hull that starts at entry
	// hullStart of LeafHulls; not valid when the hull or its box lies outside it.
	Box GetCollisionHullBox(int32_t hullStart) const;

	// Whether the segment from a to b lies wholly in empty space. Every node
	// without flag 0x01 bounds solid space here, polygon or not.
	bool FastLineCheck(const vec3& a, const vec3& b);

	// Computes every surface's LightMapCenter and LightMapRadius.
	void ComputeLightMapSpheres();

	Array<vec3> Vectors;
	Array<vec3> Points;
	Array<BspNode> Nodes;
	Array<BspSurface> Surfaces;
	Array<VertexRef> Verts;
	// The container objects of an older package.
	UVectors* VectorsObject = nullptr;
	UVectors* PointsObject = nullptr;
	UBspNodes* NodesObject = nullptr;
	UBspSurfs* SurfacesObject = nullptr;
	UVerts* VertsObject = nullptr;
	UObject* LegacyObjects[2] = {};
	int32_t SharedSides = 0;
	Array<ZoneEntry> ZoneList;
	UPolys* Polys = nullptr;
	Array<LightMapEntry> LightMaps;
	Array<uint8_t> LightBits;
	Array<Box> Bounds;
	Array<int32_t> LeafHulls;
	Array<BspLeaf> LeafList;
	Array<UActor*> Lights;
	int32_t RootOutside = 0;
	int32_t LinkState = 0;
};

// The part of a level that its package stores: the actors and the level's
// URL record, which is kept only to be written back.
class ULevelBase : public UObject
{
	QE_NATIVE_CLASS(ULevelBase)
public:
	// Its actors, besides its values.
	GCBlock* MarkReferences(GCBlock* head) override;
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// Null entries are kept; each actor's LevelIndex is its position here.
	Array<UActor*> Actors;
	// The second Harry Potter title: applies the working file of the map's
	// persistent actors to this level: stored values over the actors still
	// here, the missing ones spawned, the ones the file doesn't list
	// destroyed. A level without persistent actors leaves the file unread;
	// failures are logged (level/persistentactors.h).
	void LoadPersistentActors(const std::string& mapName);
	std::string URLStrings[4];
	int32_t URLNumbers[2] = {};
	Array<std::string> URLOptions;
};

// The record layouts shared by the container objects and UModel (boxes and
// vectors are the primitives'). Each read
// takes the fields in file order; each write gives them back the same way.
namespace BspRecord
{
	void ReadBspNode(ObjectStream* stream, BspNode& node);
	void WriteBspNode(ObjectStreamWriter* stream, const BspNode& node);
	void ReadBspSurface(ObjectStream* stream, BspSurface& surface);
	void WriteBspSurface(ObjectStreamWriter* stream, const BspSurface& surface);
	void ReadVertexRef(ObjectStream* stream, VertexRef& vert);
	void WriteVertexRef(ObjectStreamWriter* stream, const VertexRef& vert);
	void ReadZoneEntry(ObjectStream* stream, ZoneEntry& zone);
	void WriteZoneEntry(ObjectStreamWriter* stream, const ZoneEntry& zone);
}

// The smallest number of bytes each record takes in a file, for checking
// stored counts against the data left.
namespace PrimitiveRecordBytes
{
	constexpr uint64_t Vector = 12;
	constexpr uint64_t BoxRecord = 25;
	constexpr uint64_t Node = 43;
	constexpr uint64_t Surface = 16;
	constexpr uint64_t Vertex = 2;
	constexpr uint64_t Zone = 17;
	constexpr uint64_t PolyRecord = 62;
	constexpr uint64_t Reference = 1;
}

// Reads nothing: turns a stored count into a record count. A count of zero
// or below gives no records; a larger one must fit in the data left.
uint64_t CheckedRecordCount(ObjectStream* stream, int64_t count, uint64_t minItemBytes, const char* what);
