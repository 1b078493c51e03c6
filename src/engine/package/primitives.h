#pragma once

#include "core/array.h"
#include "core/nativeclassdecl.h"
#include "core/vec.h"

#include <cstdint>
#include <string>

// Primitives (the shapes that collision and rendering ask for bounds), the
// records of BSP models and the container objects that older packages keep
// them in, and the level base with its actor list.

class UActor;
class UPolys;
class UVectors;
class UBspNodes;
class UBspSurfs;
class UVerts;

struct Box
{
	vec3 Min;
	vec3 Max;
	bool IsValid = false;
};

struct Sphere
{
	float X = 0.0f;
	float Y = 0.0f;
	float Z = 0.0f;
	float W = 0.0f;
};

class UPrimitive : public UObject
{
	QE_NATIVE_CLASS(UPrimitive)
public:
	using UObject::UObject;

	Box PrimitiveBox{ vec3(), vec3(), true };
	Sphere PrimitiveSphere;
};

// A decal fragment attached to a BSP node: the decal, its clipped polygon and
// its per-fragment values.
struct DecalAttachment
{
	UActor* Decal = nullptr;
	Array<vec3> Polygon;
	Array<uint64_t> Values;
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
	Array<DecalAttachment> Decals;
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

	Array<Poly> Polys;
};

class UBspNodes : public UObject
{
	QE_NATIVE_CLASS(UBspNodes)
public:
	using UObject::UObject;

	Array<BspNode> Nodes;
	Array<ZoneEntry> Zones;
};

class UBspSurfs : public UObject
{
	QE_NATIVE_CLASS(UBspSurfs)
public:
	using UObject::UObject;

	Array<BspSurface> Surfaces;
};

class UVectors : public UObject
{
	QE_NATIVE_CLASS(UVectors)
public:
	using UObject::UObject;

	Array<vec3> Vectors;
};

class UVerts : public UObject
{
	QE_NATIVE_CLASS(UVerts)
public:
	using UObject::UObject;

	Array<VertexRef> Verts;
	int32_t SharedSides = 0;
};

// A BSP model: the level geometry and the brushes.
class UModel : public UPrimitive
{
	QE_NATIVE_CLASS(UModel)
public:
	using UPrimitive::UPrimitive;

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
	using UObject::UObject;

	// Null entries are kept; each actor's LevelIndex is its position here.
	Array<UActor*> Actors;
	std::string URLStrings[4];
	int32_t URLNumbers[2] = {};
	Array<std::string> URLOptions;
};
