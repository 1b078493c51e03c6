// BSP models, their records and the container objects, read from object data
// built byte by byte in both package layouts and saved back; the zone and leaf
// of a point, the light-map spheres and the collision-hull box; and stored
// indices that point outside the lists.
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "level/level.h"
#include "level/model.h"
#include "package/textures.h"

#include "core/file.h"
#include "core/logger.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "level/actors.h"

#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace pkgtest;

namespace
{
	// A class with only the Object properties.
	UClass* MakeObjectClass(const char* name)
	{
		UClass* cls = AllocNativeObject<UClass>(NameString(name), nullptr, 0);
		cls->Properties = Array<UProperty*>();
		AddProperty<UPointerProperty>(cls, "Outer", 0, PropertyFlag::Native);
		AddProperty<UPointerProperty>(cls, "Class", 8, PropertyFlag::Native);
		AddProperty<UNameProperty>(cls, "Name", 16, PropertyFlag::Native);
		AddProperty<UIntProperty>(cls, "ObjectFlags", 24, PropertyFlag::Native);
		cls->StructSize = 32;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		return cls;
	}

	void PutFloat(Bytes& out, float v)
	{
		uint32_t bits;
		std::memcpy(&bits, &v, 4);
		PutI32(out, int32_t(bits));
	}
	void PutVec(Bytes& out, float x, float y, float z)
	{
		PutFloat(out, x);
		PutFloat(out, y);
		PutFloat(out, z);
	}
	void PutU64(Bytes& out, uint64_t v)
	{
		PutI32(out, int32_t(uint32_t(v)));
		PutI32(out, int32_t(uint32_t(v >> 32)));
	}

	// One node as the file stores it.
	struct StoredNode
	{
		float Plane[4];
		int32_t Back;
		int32_t Front;
		int32_t Zones[2];
		int32_t Leaves[2];
		int32_t Surface = 0;
		int32_t CollisionBound = -1;
	};

	void PutNode(Bytes& out, const StoredNode& n)
	{
		for (float p : n.Plane)
			PutFloat(out, p);
		PutU64(out, 0x0123456789ABCDEFull);
		PutU8(out, 0x21);
		PutIndex(out, 7); // VertexPool
		PutIndex(out, n.Surface);
		PutIndex(out, n.Back);
		PutIndex(out, n.Front);
		PutIndex(out, -1); // Coplanar
		PutIndex(out, n.CollisionBound);
		PutIndex(out, 300); // RenderBound
		PutIndex(out, n.Zones[0]);
		PutIndex(out, n.Zones[1]);
		PutU8(out, 4);
		PutI32(out, n.Leaves[0]);
		PutI32(out, n.Leaves[1]);
	}

	// One surface: texture and actor references, then the indices.
	struct StoredSurface
	{
		int32_t TextureRef;
		int32_t Base;
		int32_t TextureU;
		int32_t TextureV;
		int32_t LightMap;
		int32_t ActorRef;
	};

	void PutSurface(Bytes& out, const StoredSurface& s)
	{
		PutIndex(out, s.TextureRef);
		PutI32(out, 0x40);
		PutIndex(out, s.Base);
		PutIndex(out, 0); // Normal
		PutIndex(out, s.TextureU);
		PutIndex(out, s.TextureV);
		PutIndex(out, s.LightMap);
		PutIndex(out, 5); // BrushPoly
		PutI16(out, -3);
		PutI16(out, 9);
		PutIndex(out, s.ActorRef);
	}

	void PutZone(Bytes& out, int32_t actorRef, uint64_t first, uint64_t second)
	{
		PutIndex(out, actorRef);
		PutU64(out, first);
		PutU64(out, second);
	}

	// The tagged list's end, the primitive box (IsValid byte given) and sphere.
	void PutPrimitive(Bytes& out, int32_t version, uint8_t validByte)
	{
		PutIndex(out, 0);
		PutVec(out, -1, -2, -3);
		PutVec(out, 4, 5, 6);
		PutU8(out, validByte);
		PutVec(out, 1, 2, 3);
		if (version >= 62)
			PutFloat(out, 9);
	}

	// The model fields after the node, surface and zone lists: one light map
	// (base (10,20,30), axes X and Y, scale 2 by 4, 4 by 2 texels), light
	// bits, one bounds box, a hull with its box, a leaf and a light run.
	void PutModelTail(Bytes& out, int32_t polysRef, int32_t lightRef, int32_t sizeV = 2)
	{
		PutIndex(out, polysRef);
		PutIndex(out, 1); // light maps
		PutI32(out, 0);
		PutVec(out, 0, 0, 0);
		PutIndex(out, 4);
		PutIndex(out, sizeV);
		PutFloat(out, 2);
		PutFloat(out, 4);
		PutI32(out, 0);
		PutIndex(out, 3); // light bits
		PutU8(out, 0xA5);
		PutU8(out, 0x5A);
		PutU8(out, 0xFF);
		PutIndex(out, 1); // bounds
		PutVec(out, 0, 0, 0);
		PutVec(out, 1, 1, 1);
		PutU8(out, 1);
		PutIndex(out, 9); // leaf hulls: node 2, node 1 flipped, end, box
		PutI32(out, 2);
		PutI32(out, 0x40000001);
		PutI32(out, -1);
		for (float f : { -8.0f, -7.0f, -6.0f, 5.0f, 6.0f, 7.0f })
		{
			uint32_t bits;
			std::memcpy(&bits, &f, 4);
			PutI32(out, int32_t(bits));
		}
		PutIndex(out, 1); // leaves
		PutIndex(out, 1);
		PutIndex(out, 0);
		PutIndex(out, -1);
		PutU64(out, 0xF0);
		PutIndex(out, 2); // lights: one light, then the run's end
		PutIndex(out, lightRef);
		PutIndex(out, 0);
	}

	// Three nodes: the root splits on x = 0 (front: node 1, back: node 2);
	// node 1 splits on y = 10 without children.
	const std::vector<StoredNode> TreeNodes = {
		{ { 1, 0, 0, 0 }, 2, 1, { 1, 2 }, { 10, 11 }, 0, 0 },
		{ { 0, 1, 0, 10 }, -1, -1, { 3, 4 }, { 12, 13 } },
		{ { 0, 0, 1, 0 }, -1, -1, { 5, 200 }, { 14, 15 } },
	};

	// The inline lists of a version-62 model: vectors X and Y, the base point,
	// the three nodes, one surface with a light map, two vertex references and
	// zoneCount zones.
	void PutInlineLists(Bytes& out, int32_t textureRef, int32_t actorRef, int32_t zoneActorRef, int32_t zoneCount)
	{
		PutIndex(out, 2);
		PutVec(out, 1, 0, 0);
		PutVec(out, 0, 1, 0);
		PutIndex(out, 1);
		PutVec(out, 10, 20, 30);
		PutIndex(out, int64_t(TreeNodes.size()));
		for (const StoredNode& n : TreeNodes)
			PutNode(out, n);
		PutIndex(out, 1);
		PutSurface(out, { textureRef, 0, 0, 1, 0, actorRef });
		PutIndex(out, 2);
		PutIndex(out, 0);
		PutIndex(out, 1);
		PutIndex(out, 1);
		PutIndex(out, 0);
		PutI32(out, 17); // SharedSides
		PutI32(out, zoneCount);
		for (int32_t i = 0; i < zoneCount; i++)
			PutZone(out, i == 1 ? zoneActorRef : 0, uint64_t(i) + 1, uint64_t(i) << 40);
	}

	// An in-memory package of the version under test; objects join it as exports.
	class BspData : public ::testing::Test
	{
	protected:
		Package* MakePackage(int32_t version)
		{
			std::string name = "QeBsp" + std::to_string(version) + "_" + std::to_string(packageCount++);
			Package* package = NewPackageFromStrings(&manager, name.c_str(), "");
			package->version = version;
			for (const char* name : { "None", "QeLabel" })
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
			return package;
		}

		template<typename T>
		T* NewExport(Package* package, const char* name, const char* className = "Object")
		{
			return pkgtest::AddExport<T>(package, name, MakeObjectClass(className));
		}

		// Loads the object; returns whether the whole data was read.
		static bool LoadFrom(UObject* object, const Bytes& bytes)
		{
			return pkgtest::LoadObjectFrom(object, bytes);
		}

		// What the object's Save writes. The writer numbers exports in the order
		// of first reference, so fixtures reference their objects in export order.
		static Bytes Saved(UObject* object)
		{
			return pkgtest::SavedObject(object);
		}

		PackageManager manager{ UT469() };
		int packageCount = 0;
	};

	/////////////////////////////////////////////////////////////////////////
	// Primitives and containers

	// Version 61 spheres have no W; a save writes W only from version 62. Any
	// non-zero IsValid byte reads as valid and is written back as 1.
	TEST_F(BspData, PrimitiveSphereAndBoxByVersion)
	{
		struct Case
		{
			int32_t LoadVersion;
			int32_t SaveVersion;
			uint8_t ValidByte;
			bool Valid;
			float W;
		};
		const Case cases[] = {
			{ 61, 61, 1, true, 0.0f },
			{ 61, 62, 2, true, 0.0f },
			{ 62, 62, 0, false, 9.0f },
			{ 62, 61, 255, true, 9.0f },
			{ 69, 69, 1, true, 9.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("load " + std::to_string(c.LoadVersion) + ", save " + std::to_string(c.SaveVersion));
			Package* package = MakePackage(c.LoadVersion);
			UPrimitive* primitive = NewExport<UPrimitive>(package, "QePrim");
			Bytes bytes;
			PutPrimitive(bytes, c.LoadVersion, c.ValidByte);
			ASSERT_TRUE(LoadFrom(primitive, bytes));
			EXPECT_EQ(primitive->PrimitiveBox.Min, vec3(-1, -2, -3));
			EXPECT_EQ(primitive->PrimitiveBox.Max, vec3(4, 5, 6));
			EXPECT_EQ(primitive->PrimitiveBox.IsValid, c.Valid);
			EXPECT_EQ(primitive->PrimitiveSphere.X, 1.0f);
			EXPECT_EQ(primitive->PrimitiveSphere.Z, 3.0f);
			EXPECT_EQ(primitive->PrimitiveSphere.W, c.W);

			package->version = c.SaveVersion;
			Bytes expected;
			PutPrimitive(expected, 61, c.Valid ? 1 : 0);
			if (c.SaveVersion >= 62)
				PutFloat(expected, c.W);
			EXPECT_EQ(Saved(primitive), expected);
		}
	}

	// Each container reads its records after the two counts and writes the
	// length twice; the second count is ignored.
	TEST_F(BspData, ContainersRoundTrip)
	{
		Package* package = MakePackage(61);
		UTexture* texture = NewExport<UTexture>(package, "QeTex");
		UActor* actor = NewExport<UActor>(package, "QeActor");
		UBrush* brush = NewExport<UBrush>(package, "QeBrush");

		// Vectors: stored second count 99 comes back as the length.
		UVectors* vectors = NewExport<UVectors>(package, "QeVectors");
		Bytes vb;
		PutIndex(vb, 0);
		PutI32(vb, 2);
		PutI32(vb, 99);
		PutVec(vb, 1, 2, 3);
		PutVec(vb, -4, 5.5f, 6);
		ASSERT_TRUE(LoadFrom(vectors, vb));
		ASSERT_EQ(vectors->Vectors.Count, 2u);
		EXPECT_EQ(vectors->Vectors[1], vec3(-4, 5.5f, 6));
		PatchI32(vb, 5, 2);
		EXPECT_EQ(Saved(vectors), vb);

		// Surfaces: a full one, then one with a null texture and actor.
		UBspSurfs* surfs = NewExport<UBspSurfs>(package, "QeSurfs");
		Bytes sb;
		PutIndex(sb, 0);
		PutI32(sb, 2);
		PutI32(sb, 2);
		PutSurface(sb, { 1, 3, 4, 5, 6, 2 });
		PutSurface(sb, { 0, 0, 0, 0, -1, 0 });
		ASSERT_TRUE(LoadFrom(surfs, sb));
		ASSERT_EQ(surfs->Surfaces.Count, 2u);
		const BspSurface& s0 = surfs->Surfaces[0];
		EXPECT_EQ(s0.Texture, texture);
		EXPECT_EQ(s0.Actor, actor);
		EXPECT_EQ(s0.PolyFlags, 0x40u);
		EXPECT_EQ(s0.Base, 3);
		EXPECT_EQ(s0.TextureV, 5);
		EXPECT_EQ(s0.LightMap, 6);
		EXPECT_EQ(s0.BrushPoly, 5);
		EXPECT_EQ(s0.PanU, -3);
		EXPECT_EQ(s0.PanV, 9);
		EXPECT_EQ(surfs->Surfaces[1].Texture, nullptr);
		EXPECT_EQ(surfs->Surfaces[1].Actor, nullptr);
		EXPECT_EQ(Saved(surfs), sb);

		// Nodes with their zone list.
		UBspNodes* nodes = NewExport<UBspNodes>(package, "QeNodes");
		Bytes nb;
		PutIndex(nb, 0);
		PutI32(nb, 1);
		PutI32(nb, 1);
		PutNode(nb, { { 1, 2, 3, 4 }, -1, 5, { 6, 7 }, { -8, 9 }, 2, 3 });
		PutIndex(nb, 2);
		PutZone(nb, 2, 1, 2);
		PutZone(nb, 0, 3, 0xFFFFFFFFFFFFFFFFull);
		ASSERT_TRUE(LoadFrom(nodes, nb));
		ASSERT_EQ(nodes->Nodes.Count, 1u);
		const BspNode& n = nodes->Nodes[0];
		EXPECT_EQ(n.Plane[3], 4.0f);
		EXPECT_EQ(n.Mask, 0x0123456789ABCDEFull);
		EXPECT_EQ(n.Flags, 0x21);
		EXPECT_EQ(n.VertexPool, 7);
		EXPECT_EQ(n.Surface, 2);
		EXPECT_EQ(n.Back, -1);
		EXPECT_EQ(n.Front, 5);
		EXPECT_EQ(n.Coplanar, -1);
		EXPECT_EQ(n.CollisionBound, 3);
		EXPECT_EQ(n.RenderBound, 300);
		EXPECT_EQ(n.Zones[1], 7);
		EXPECT_EQ(n.VertexCount, 4);
		EXPECT_EQ(n.Leaves[0], -8);
		ASSERT_EQ(nodes->Zones.Count, 2u);
		EXPECT_EQ(nodes->Zones[0].ZoneActor, actor);
		EXPECT_EQ(nodes->Zones[1].SecondMask, 0xFFFFFFFFFFFFFFFFull);
		// The actor is the first object this save refers to.
		Bytes savedNodes = nb;
		savedNodes[savedNodes.size() - 34] = 1;
		EXPECT_EQ(Saved(nodes), savedNodes);

		// Vertex references and SharedSides.
		UVerts* verts = NewExport<UVerts>(package, "QeVerts");
		Bytes rb;
		PutIndex(rb, 0);
		PutI32(rb, 2);
		PutI32(rb, 2);
		for (int v : { 1, 100, 2000, -1 })
			PutIndex(rb, v);
		PutIndex(rb, 4321);
		ASSERT_TRUE(LoadFrom(verts, rb));
		ASSERT_EQ(verts->Verts.Count, 2u);
		EXPECT_EQ(verts->Verts[1].Vertex, 2000);
		EXPECT_EQ(verts->Verts[1].Side, -1);
		EXPECT_EQ(verts->SharedSides, 4321);
		EXPECT_EQ(Saved(verts), rb);

		// Polygons: vertices, brush actor, texture, label.
		UPolys* polys = NewExport<UPolys>(package, "QePolys");
		auto polyBytes = [](int32_t brushRef, int32_t textureRef, int32_t labelName)
		{
			Bytes pb;
			PutIndex(pb, 0);
			PutI32(pb, 1);
			PutI32(pb, 1);
			PutIndex(pb, 3);
			PutVec(pb, 1, 1, 1);
			PutVec(pb, 0, 0, 1);
			PutVec(pb, 1, 0, 0);
			PutVec(pb, 0, 1, 0);
			PutVec(pb, 0, 0, 0);
			PutVec(pb, 64, 0, 0);
			PutVec(pb, 0, 64, 0);
			PutI32(pb, 0x100);
			PutIndex(pb, brushRef);
			PutIndex(pb, textureRef);
			PutIndex(pb, labelName);
			PutIndex(pb, -1);
			PutIndex(pb, 12);
			PutI16(pb, 1);
			PutI16(pb, -1);
			return pb;
		};
		ASSERT_TRUE(LoadFrom(polys, polyBytes(3, 1, 1)));
		ASSERT_EQ(polys->Polys.Count, 1u);
		const Poly& p = polys->Polys[0];
		ASSERT_EQ(p.Vertices.Count, 3u);
		EXPECT_EQ(p.Vertices[2], vec3(0, 64, 0));
		EXPECT_EQ(p.PolyFlags, 0x100u);
		EXPECT_EQ(p.Actor, brush);
		EXPECT_EQ(p.Texture, texture);
		EXPECT_EQ(p.Label, NameString("QeLabel"));
		EXPECT_EQ(p.Link, -1);
		EXPECT_EQ(p.BrushPoly, 12);
		EXPECT_EQ(p.PanV, -1);
		// A fresh writer numbers objects by first reference (the brush, then the
		// texture) and names as it meets them: "None", "QeBrush", "QeTex", "QeLabel".
		EXPECT_EQ(Saved(polys), polyBytes(1, 2, 3));
	}

	// Counts of zero or below read no records but still consume the second
	// count; a file that ends after the first count, or a count larger than
	// the data, raises.
	TEST_F(BspData, ContainerCounts)
	{
		Package* package = MakePackage(61);
		for (int32_t count : { 0, -5 })
		{
			UVectors* vectors = NewExport<UVectors>(package, "QeEmpty");
			Bytes b;
			PutIndex(b, 0);
			PutI32(b, count);
			PutI32(b, 123);
			ASSERT_TRUE(LoadFrom(vectors, b));
			EXPECT_EQ(vectors->Vectors.Count, 0u);
		}

		UBspNodes* nodes = NewExport<UBspNodes>(package, "QeShort");
		Bytes shortData;
		PutIndex(shortData, 0);
		PutI32(shortData, 1);
		EXPECT_ERROR_LINE(LoadFrom(nodes, shortData), "Unexpected end of file");

		UBspSurfs* surfs = NewExport<UBspSurfs>(package, "QeHuge");
		Bytes huge;
		PutIndex(huge, 0);
		PutI32(huge, 0x7FFFFFFF);
		PutI32(huge, 0);
		PutSurface(huge, { 0, 0, 0, 0, 0, 0 });
		try
		{
			LoadFrom(surfs, huge);
			ADD_FAILURE() << "a count beyond the data loaded";
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_NE(FirstLine(e).find("BSP surface count 2147483647 exceeds"), std::string::npos) << FirstLine(e);
		}

		// A polygon whose vertex count runs past the data.
		UPolys* polys = NewExport<UPolys>(package, "QePolyHuge");
		Bytes pb;
		PutIndex(pb, 0);
		PutI32(pb, 1);
		PutI32(pb, 1);
		PutIndex(pb, 1000000);
		for (int i = 0; i < 20; i++)
			PutVec(pb, 0, 0, 0);
		EXPECT_THROW(LoadFrom(polys, pb), std::runtime_error);
	}

	// A reference of the wrong class raises the checked-read error.
	TEST_F(BspData, SurfaceTextureOfWrongClass)
	{
		Package* package = MakePackage(61);
		NewExport<UActor>(package, "QeNotATexture", "Actor");
		UBspSurfs* surfs = NewExport<UBspSurfs>(package, "QeSurfs");
		Bytes sb;
		PutIndex(sb, 0);
		PutI32(sb, 1);
		PutI32(sb, 1);
		PutSurface(sb, { 1, 0, 0, 0, 0, 0 });
		EXPECT_ERROR_LINE(LoadFrom(surfs, sb), "Could not cast object QeNotATexture (class Actor) to class UTexture");
	}

	// Null actor entries stay in place and count towards the next actor's index.
	TEST_F(BspData, LevelActorsKeepNullEntries)
	{
		Package* package = MakePackage(69);
		UActor* a = NewExport<UActor>(package, "QeA");
		UActor* b = NewExport<UActor>(package, "QeB");
		ULevelBase* level = NewExport<ULevelBase>(package, "QeLevel");
		Bytes lb;
		PutIndex(lb, 0);
		PutI32(lb, 4);
		PutI32(lb, 4);
		for (int ref : { 0, 1, 0, 2 })
			PutIndex(lb, ref);
		for (const char* s : { "unreal", "localhost", "DM-Qe", "Portal" })
		{
			PutIndex(lb, int64_t(std::strlen(s)) + 1);
			lb.insert(lb.end(), s, s + std::strlen(s) + 1);
		}
		PutIndex(lb, 1);
		PutIndex(lb, 5);
		lb.insert(lb.end(), { 'N', 'a', 'm', 'e', 0 });
		PutI32(lb, 7777);
		PutI32(lb, 1);
		ASSERT_TRUE(LoadFrom(level, lb));
		ASSERT_EQ(level->Actors.Count, 4u);
		EXPECT_EQ(level->Actors[0], nullptr);
		EXPECT_EQ(level->Actors[1], a);
		EXPECT_EQ(level->Actors[2], nullptr);
		EXPECT_EQ(level->Actors[3], b);
		EXPECT_EQ(a->LevelIndex, 1);
		EXPECT_EQ(b->LevelIndex, 3);
		EXPECT_EQ(level->URLStrings[2], "DM-Qe");
		ASSERT_EQ(level->URLOptions.Count, 1u);
		EXPECT_EQ(level->URLOptions[0], "Name");
		EXPECT_EQ(level->URLNumbers[0], 7777);
		EXPECT_EQ(Saved(level), lb);
	}

	// A level's path links follow its actors and URL; its model reference
	// comes first. The save writes the same bytes back.
	TEST_F(BspData, LevelPathLinksRoundTripAndTruncation)
	{
		Package* package = MakePackage(69);
		UNavigationPoint* a = NewExport<UNavigationPoint>(package, "QeNodeA", "NavigationPoint");
		UNavigationPoint* b = NewExport<UNavigationPoint>(package, "QeNodeB", "NavigationPoint");
		ULevel* level = NewExport<ULevel>(package, "QeLevel", "Level");
		auto levelBase = [](Bytes& out) {
			PutIndex(out, 0);
			PutI32(out, 2);
			PutI32(out, 2);
			for (int ref : { 1, 2 })
				PutIndex(out, ref);
			for (const char* text : { "unreal", "localhost", "DM-Qe", "Portal" })
			{
				PutIndex(out, int64_t(std::strlen(text)) + 1);
				out.insert(out.end(), text, text + std::strlen(text) + 1);
			}
			PutIndex(out, 0);
			PutI32(out, 7777);
			PutI32(out, 0);
		};
		auto link = [](Bytes& out, int32_t distance, int start, int end, uint8_t pruned) {
			PutI32(out, distance);
			PutIndex(out, start);
			PutIndex(out, end);
			PutI32(out, 40);
			PutI32(out, 60);
			PutI32(out, 0x11);
			PutU8(out, pruned);
		};

		Bytes lb;
		levelBase(lb);
		PutIndex(lb, 0); // no model
		PutIndex(lb, 2);
		link(lb, 300, 1, 2, 0);
		link(lb, 310, 2, 0, 1);
		ASSERT_TRUE(LoadFrom(level, lb));
		EXPECT_EQ(level->Model, nullptr);
		ASSERT_EQ(level->PathLinks.Count, 2u);
		EXPECT_EQ(level->PathLinks[0].Start, a);
		EXPECT_EQ(level->PathLinks[0].End, b);
		EXPECT_EQ(level->PathLinks[1].Start, b);
		EXPECT_EQ(level->PathLinks[1].End, nullptr);
		EXPECT_EQ(level->PathLinks[1].Distance, 310);
		EXPECT_EQ(level->PathLinks[1].CollisionHeight, 60);
		EXPECT_EQ(level->PathLinks[1].Flags, 0x11);
		EXPECT_EQ(level->PathLinks[1].bPruned, 1);
		EXPECT_EQ(Saved(level), lb);

		// The last link cut short: the error, the first link kept.
		Bytes cut(lb.begin(), lb.end() - 1);
		EXPECT_ERROR_LINE(LoadFrom(level, cut), "Unexpected end of file");
		EXPECT_EQ(level->PathLinks.Count, 1u);

		// A huge count with no links behind it costs nothing before the error.
		Bytes hostile;
		levelBase(hostile);
		PutIndex(hostile, 0);
		PutIndex(hostile, 0x3FFFFFFF);
		EXPECT_ERROR_LINE(LoadFrom(level, hostile), "Unexpected end of file");
		EXPECT_EQ(level->PathLinks.Count, 0u);

		// A model reference to something else, a link end that is no path node.
		Bytes notModel;
		levelBase(notModel);
		PutIndex(notModel, 1);
		EXPECT_ERROR_LINE(LoadFrom(level, notModel), "Could not cast object QeNodeA (class NavigationPoint) to class UModel");
		Bytes notNode;
		levelBase(notNode);
		PutIndex(notNode, 0);
		PutIndex(notNode, 1);
		link(notNode, 1, 3, 1, 0);
		EXPECT_ERROR_LINE(LoadFrom(level, notNode), "Could not cast object QeLevel (class Level) to class UNavigationPoint");
	}

	// What a map stores after its path links (a copy of its time and its text
	// blocks) is kept as read and saved back byte for byte; a file may end
	// after its links, and bytes there that name no object are kept as they are.
	TEST_F(BspData, LevelTailAfterPathLinksKeptAsRead)
	{
		Package* package = MakePackage(69);
		UNavigationPoint* node = NewExport<UNavigationPoint>(package, "QeNode", "NavigationPoint");
		UTextBuffer* text = NewExport<UTextBuffer>(package, "QeText", "TextBuffer");
		ULevel* level = NewExport<ULevel>(package, "QeLevel", "Level");
		Bytes head;
		PutIndex(head, 0);
		PutI32(head, 1);
		PutI32(head, 1);
		PutIndex(head, 1);
		for (const char* part : { "unreal", "localhost", "DM-Qe", "Portal" })
		{
			PutIndex(head, int64_t(std::strlen(part)) + 1);
			head.insert(head.end(), part, part + std::strlen(part) + 1);
		}
		PutIndex(head, 0);
		PutI32(head, 7777);
		PutI32(head, 0);
		PutIndex(head, 0); // no model
		PutIndex(head, 0); // no path links

		auto time = [](float seconds, uint32_t word) {
			Bytes out;
			PutFloat(out, seconds);
			PutI32(out, int32_t(word));
			return out;
		};
		auto plus = [](Bytes a, const Bytes& b) {
			a.insert(a.end(), b.begin(), b.end());
			return a;
		};
		// The game's maps: fourteen blocks, the fourth the editor's text buffer.
		Bytes gameBlocks(14, 0);
		gameBlocks[3] = 2;

		struct Case
		{
			const char* Name;
			Bytes Tail;
			bool HasTime;
			float Seconds;
			uint32_t Word;
			std::vector<UObject*> Blocks;
			uint64_t Unread;
		};
		const std::vector<UObject*> none;
		std::vector<UObject*> game(14, nullptr);
		game[3] = text;
		const Case cases[] = {
			{ "nothing after the links", {}, false, 0.0f, 0, none, 0 },
			{ "the game's form", plus(time(17.25f, 0), gameBlocks), true, 17.25f, 0, game, 0 },
			{ "a time with a word and no blocks", time(-3.5f, 0xDEADBEEF), true, -3.5f, 0xDEADBEEF, none, 0 },
			{ "an actor among the blocks", plus(time(1, 0), Bytes{ 1, 0 }), true, 1.0f, 0, { node, nullptr }, 0 },
			{ "an import the package lacks", plus(time(1, 0), Bytes{ 0, 0x81 }), true, 1.0f, 0, none, 2 },
			{ "an index past the exports", plus(time(2, 7), Bytes{ 0, 40, 0 }), true, 2.0f, 7, none, 3 },
			{ "an index cut short", plus(time(2, 0), Bytes{ 0x40 }), true, 2.0f, 0, none, 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Bytes bytes = plus(head, c.Tail);
			ASSERT_TRUE(LoadFrom(level, bytes));
			EXPECT_EQ(level->HasSavedTime, c.HasTime);
			EXPECT_EQ(level->SavedTimeSeconds, c.Seconds);
			EXPECT_EQ(level->SavedTimeWord, c.Word);
			EXPECT_EQ(std::vector<UObject*>(level->TextBlocks.begin(), level->TextBlocks.end()), c.Blocks);
			EXPECT_EQ(level->UnreadTail.size(), c.Unread);
			EXPECT_EQ(Saved(level), bytes);
		}

		// A time copy cut short is a truncated file.
		Bytes cut = plus(head, Bytes{ 0, 0, 0x80, 0x3F, 0 });
		EXPECT_ERROR_LINE(LoadFrom(level, cut), "Unexpected end of file");
	}

	/////////////////////////////////////////////////////////////////////////
	// The model

	// Checks the lists that both layouts give the model.
	void ExpectTreeModel(UModel* model, UTexture* texture, UActor* actor, UZoneInfo* zone, UPolys* polys, UActor* light)
	{
		ASSERT_EQ(model->Vectors.Count, 2u);
		EXPECT_EQ(model->Vectors[1], vec3(0, 1, 0));
		ASSERT_EQ(model->Points.Count, 1u);
		ASSERT_EQ(model->Nodes.Count, 3u);
		EXPECT_EQ(model->Nodes[0].Front, 1);
		EXPECT_EQ(model->Nodes[2].Zones[1], 200);
		ASSERT_EQ(model->Surfaces.Count, 1u);
		EXPECT_EQ(model->Surfaces[0].Texture, texture);
		EXPECT_EQ(model->Surfaces[0].Actor, actor);
		ASSERT_EQ(model->Verts.Count, 2u);
		EXPECT_EQ(model->Verts[1].Vertex, 1);
		ASSERT_EQ(model->ZoneList.Count, 64u);
		EXPECT_EQ(model->ZoneList[1].ZoneActor, zone);
		EXPECT_EQ(model->ZoneList[2].FirstMask, 3u);
		EXPECT_EQ(model->ZoneList[3].ZoneActor, nullptr);
		EXPECT_EQ(model->ZoneList[63].FirstMask, 0u);
		EXPECT_EQ(model->Polys, polys);
		ASSERT_EQ(model->LightMaps.Count, 1u);
		EXPECT_EQ(model->LightMaps[0].SizeU, 4);
		EXPECT_EQ(model->LightMaps[0].ScaleV, 4.0f);
		ASSERT_EQ(model->LightBits.Count, 3u);
		EXPECT_EQ(model->LightBits[1], 0x5A);
		ASSERT_EQ(model->Bounds.Count, 1u);
		EXPECT_TRUE(model->Bounds[0].IsValid);
		ASSERT_EQ(model->LeafHulls.Count, 9u);
		ASSERT_EQ(model->LeafList.Count, 1u);
		EXPECT_EQ(model->LeafList[0].LeafIndex2, -1);
		EXPECT_EQ(model->LeafList[0].LeafMask, 0xF0u);
		ASSERT_EQ(model->Lights.Count, 2u);
		EXPECT_EQ(model->Lights[0], light);
		EXPECT_EQ(model->Lights[1], nullptr);
	}

	// A version-62 model holds its lists inline; three stored zones are padded
	// to 64, and the save writes all 64.
	TEST_F(BspData, InlineModelPadsZonesTo64)
	{
		Package* package = MakePackage(62);
		UTexture* texture = NewExport<UTexture>(package, "QeTex");
		UActor* actor = NewExport<UActor>(package, "QeActor");
		UZoneInfo* zone = NewExport<UZoneInfo>(package, "QeZone");
		UPolys* polys = NewExport<UPolys>(package, "QePolys");
		UActor* light = NewExport<UActor>(package, "QeLight");
		UModel* model = NewExport<UModel>(package, "QeModel");

		auto build = [](int32_t zoneCount)
		{
			Bytes b;
			PutPrimitive(b, 62, 1);
			PutInlineLists(b, 1, 2, 3, zoneCount);
			PutModelTail(b, 4, 5);
			PutI32(b, 1); // RootOutside
			PutI32(b, 77); // LinkState
			return b;
		};
		ASSERT_TRUE(LoadFrom(model, build(3)));
		ExpectTreeModel(model, texture, actor, zone, polys, light);
		EXPECT_EQ(model->SharedSides, 17);
		EXPECT_EQ(model->RootOutside, 1);
		EXPECT_EQ(model->LinkState, 77);
		// Each light map gets the next number of a process-wide count.
		int32_t serial = model->LightMaps[0].Serial;
		ASSERT_TRUE(LoadFrom(model, build(3)));
		EXPECT_EQ(model->LightMaps[0].Serial, serial + 1);

		// Saved: 64 zones, the padding empty.
		Bytes expected;
		PutPrimitive(expected, 62, 1);
		PutInlineLists(expected, 1, 2, 3, 3);
		size_t zoneCountAt = expected.size() - 3 * 17 - 4;
		PatchI32(expected, zoneCountAt, 64);
		for (int i = 3; i < 64; i++)
			PutZone(expected, 0, 0, 0);
		PutModelTail(expected, 4, 5);
		PutI32(expected, 1);
		PutI32(expected, 77);
		EXPECT_EQ(Saved(model), expected);
	}

	// A version-61 model copies its lists from the five container objects and
	// writes back the references, not the lists.
	TEST_F(BspData, OlderModelCopiesContainers)
	{
		Package* package = MakePackage(61);
		UVectors* vectors = NewExport<UVectors>(package, "QeVectors");
		UVectors* points = NewExport<UVectors>(package, "QePoints");
		UBspNodes* nodes = NewExport<UBspNodes>(package, "QeNodes");
		UBspSurfs* surfs = NewExport<UBspSurfs>(package, "QeSurfs");
		UVerts* verts = NewExport<UVerts>(package, "QeVerts");
		UPolys* polys = NewExport<UPolys>(package, "QePolys");
		UActor* light = NewExport<UActor>(package, "QeLight");
		UObject* legacy = NewExport<UObject>(package, "QeLegacy");
		UTexture* texture = NewExport<UTexture>(package, "QeTex");
		UActor* actor = NewExport<UActor>(package, "QeActor");
		UZoneInfo* zone = NewExport<UZoneInfo>(package, "QeZone");
		UModel* model = NewExport<UModel>(package, "QeModel");

		// The containers as their own loads would leave them.
		vectors->Vectors = { vec3(1, 0, 0), vec3(0, 1, 0) };
		points->Vectors = { vec3(10, 20, 30) };
		for (const StoredNode& stored : TreeNodes)
		{
			BspNode node;
			std::memcpy(node.Plane, stored.Plane, sizeof(node.Plane));
			node.Back = stored.Back;
			node.Front = stored.Front;
			node.Zones[0] = stored.Zones[0];
			node.Zones[1] = stored.Zones[1];
			node.Leaves[0] = stored.Leaves[0];
			node.Leaves[1] = stored.Leaves[1];
			nodes->Nodes.Add(node);
		}
		nodes->Nodes[0].Decals.Add(BspNodeDecal{ actor, { vec3(1, 2, 3) }, { vec2(0.5f, 42.0f) } });
		for (int i = 0; i < 3; i++)
			nodes->Zones.Add(ZoneEntry{ i == 1 ? zone : nullptr, uint64_t(i) + 1, 0 });
		BspSurface surface;
		surface.Texture = texture;
		surface.Actor = actor;
		surface.TextureV = 1;
		surfs->Surfaces.Add(surface);
		verts->Verts = { VertexRef{ 0, 1 }, VertexRef{ 1, 0 } };
		verts->SharedSides = 17;

		Bytes b;
		PutPrimitive(b, 61, 1);
		for (int ref = 1; ref <= 5; ref++)
			PutIndex(b, ref);
		PutModelTail(b, 6, 7);
		PutIndex(b, 8);
		PutIndex(b, 0);
		PutI32(b, 0);
		PutI32(b, 3);
		ASSERT_TRUE(LoadFrom(model, b));
		ExpectTreeModel(model, texture, actor, zone, polys, light);
		EXPECT_EQ(model->SharedSides, 17);
		EXPECT_EQ(model->LegacyObjects[0], legacy);
		EXPECT_EQ(model->LegacyObjects[1], nullptr);
		// The node copies carry their decals; the container keeps its own.
		ASSERT_EQ(model->Nodes[0].Decals.Count, 1u);
		EXPECT_EQ(model->Nodes[0].Decals[0].Polygon[0], vec3(1, 2, 3));
		EXPECT_NE(model->Nodes[0].Decals.Data, nodes->Nodes[0].Decals.Data);
		EXPECT_EQ(nodes->Zones.Count, 3u);
		EXPECT_EQ(Saved(model), b);
	}

	// Null container references leave the lists empty and still give 64 zones.
	TEST_F(BspData, OlderModelWithoutContainers)
	{
		Package* package = MakePackage(61);
		UModel* model = NewExport<UModel>(package, "QeModel");
		Bytes b;
		PutPrimitive(b, 61, 1);
		for (int i = 0; i < 6; i++)
			PutIndex(b, 0);
		for (int i = 0; i < 6; i++)
			PutIndex(b, 0); // empty lists
		PutIndex(b, 0); // the two extra references
		PutIndex(b, 0);
		PutI32(b, 0);
		PutI32(b, 0);
		ASSERT_TRUE(LoadFrom(model, b));
		EXPECT_EQ(model->Nodes.Count, 0u);
		EXPECT_EQ(model->ZoneList.Count, 64u);
	}

	/////////////////////////////////////////////////////////////////////////
	// Regions, light-map spheres, hull boxes

	class BspModel : public BspData
	{
	protected:
		void SetUp() override
		{
			Bytes b;
			PutPrimitive(b, 62, 1);
			PutInlineLists(b, 0, 0, 1, 3);
			PutModelTail(b, 0, 0);
			PutI32(b, 0);
			PutI32(b, 0);
			ASSERT_TRUE(LoadFrom(model, b));
		}

		Package* package = MakePackage(62);
		UZoneInfo* zone = NewExport<UZoneInfo>(package, "QeZone");
		UModel* model = NewExport<UModel>(package, "QeModel");
		UZoneInfo* levelInfo = AllocNativeObject<UZoneInfo>(NameString("QeLevelInfo"), MakeObjectClass("LevelInfo"), 0);
	};

	// The walk goes front when d >= 0 and a front child exists, back when d <= 0
	// and a back child exists; the stopping node's side picks zone and leaf.
	// Zone 200 lies past the 64 zone entries and a zone without an actor has
	// none: both answer the LevelInfo. A NaN distance stops at the root, back side.
	TEST_F(BspModel, FindRegionFrontBackAndNaN)
	{
		const float nan = std::numeric_limits<float>::quiet_NaN();
		struct Case
		{
			vec3 Point;
			int32_t Leaf;
			uint8_t Zone;
			bool ZoneActor;
		};
		const Case cases[] = {
			{ vec3(5, 20, 0), 13, 4, false },   // front, then above y = 10
			{ vec3(5, 3, 0), 12, 3, false },    // front, then below
			{ vec3(0, 3, 0), 12, 3, false },    // on the root plane: front
			{ vec3(5, 10, 0), 13, 4, false },   // on node 1's plane: its front side
			{ vec3(-5, 0, 1), 15, 200, false }, // back, then above z = 0: zone past the list
			{ vec3(-5, 0, -1), 14, 5, false },  // back, below
			{ vec3(nan, 0, 0), 10, 1, true },   // NaN: stop at the root, back side
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE("point " + std::to_string(c.Point.x) + ", " + std::to_string(c.Point.y) + ", " + std::to_string(c.Point.z));
			PointRegion region = model->FindRegion(c.Point, levelInfo);
			EXPECT_EQ(region.iLeaf, c.Leaf);
			EXPECT_EQ(region.ZoneNumber, c.Zone);
			EXPECT_EQ(region.Zone, c.ZoneActor ? zone : levelInfo);
		}

		// A root with only a back child: a point on its plane goes back.
		model->Nodes[0].Front = -1;
		PointRegion region = model->FindRegion(vec3(0, 0, 1), levelInfo);
		EXPECT_EQ(region.iLeaf, 15);
		// Zone numbers keep their low 8 bits.
		model->Nodes[2].Zones[1] = 0x101;
		EXPECT_EQ(model->FindRegion(vec3(0, 0, 1), levelInfo).Zone, zone);
	}

	// Children outside the node list count as none, and a tree that loops
	// back on itself ends its walk.
	TEST_F(BspModel, FindRegionHostileChildren)
	{
		model->Nodes[0].Front = 3;
		model->Nodes[0].Back = 1000000;
		PointRegion region = model->FindRegion(vec3(5, 0, 0), levelInfo);
		EXPECT_EQ(region.iLeaf, 11);
		region = model->FindRegion(vec3(-5, 0, 0), levelInfo);
		EXPECT_EQ(region.iLeaf, 10);

		model->Nodes[0].Front = 1;
		model->Nodes[1].Front = 0;
		model->Nodes[1].Back = 0;
		region = model->FindRegion(vec3(5, 20, 0), levelInfo);
		EXPECT_TRUE(region.iLeaf == 11 || region.iLeaf == 13) << region.iLeaf;
	}

	// An empty model answers zone 0, leaf 0 and logs once per process.
	TEST_F(BspData, FindRegionOnEmptyModelLogsOnce)
	{
		Package* package = MakePackage(62);
		UModel* first = NewExport<UModel>(package, "QeEmptyA");
		UModel* second = NewExport<UModel>(package, "QeEmptyB");
		auto count = []()
		{
			int n = 0;
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				n += line.Text.rfind("Model.FindRegion encountered an empty model: ", 0) == 0;
			return n;
		};
		int before = count();
		PointRegion region = first->FindRegion(vec3(1, 2, 3));
		EXPECT_EQ(region.iLeaf, 0);
		EXPECT_EQ(region.ZoneNumber, 0);
		second->FindRegion(vec3(1, 2, 3));
		first->FindRegion(vec3(1, 2, 3));
		EXPECT_EQ(before, 0);
		EXPECT_EQ(count(), 1);
	}

	// The light-map sphere around the texel centres: with base (10,20,30),
	// axes X and Y, scale 2 by 4 and 4 by 2 texels the corners span x 9..15 and
	// y 20..24; with one row only the row at 0.5 counts.
	TEST_F(BspModel, LightMapSphere)
	{
		const BspSurface& surface = model->Surfaces[0];
		EXPECT_NEAR(surface.LightMapCenter.x, 12.0f, 1e-4f);
		EXPECT_NEAR(surface.LightMapCenter.y, 22.0f, 1e-4f);
		EXPECT_NEAR(surface.LightMapCenter.z, 30.0f, 1e-4f);
		EXPECT_NEAR(surface.LightMapRadius, std::sqrt(13.0f), 1e-4f);

		model->LightMaps[0].SizeV = 1;
		model->ComputeLightMapSpheres();
		EXPECT_NEAR(model->Surfaces[0].LightMapCenter.x, 12.0f, 1e-4f);
		EXPECT_NEAR(model->Surfaces[0].LightMapCenter.y, 20.0f, 1e-4f);
		EXPECT_NEAR(model->Surfaces[0].LightMapRadius, 3.0f, 1e-4f);
	}

	// A light map index equal to the count, or indices of points and vectors
	// outside their lists, leave the zero sphere.
	TEST_F(BspModel, LightMapSphereWithBadIndices)
	{
		struct Case
		{
			const char* What;
			int32_t BspSurface::*Field;
			int32_t Value;
		};
		const Case cases[] = {
			{ "light map = count", &BspSurface::LightMap, 1 },
			{ "negative light map", &BspSurface::LightMap, -1 },
			{ "base past points", &BspSurface::Base, 1 },
			{ "U past vectors", &BspSurface::TextureU, 2 },
			{ "V negative", &BspSurface::TextureV, -7 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			model->ComputeLightMapSpheres();
			ASSERT_GT(model->Surfaces[0].LightMapRadius, 0.0f);
			BspSurface saved = model->Surfaces[0];
			model->Surfaces[0].*c.Field = c.Value;
			model->ComputeLightMapSpheres();
			EXPECT_EQ(model->Surfaces[0].LightMapCenter, vec3(0, 0, 0));
			EXPECT_EQ(model->Surfaces[0].LightMapRadius, 0.0f);
			model->Surfaces[0] = saved;
		}
	}

	// The box after a hull's terminator; a start whose box would leave the list
	// gives an invalid box.
	TEST_F(BspModel, CollisionHullBox)
	{
		Box box = model->GetCollisionHullBox(model->Nodes[0].CollisionBound);
		EXPECT_TRUE(box.IsValid);
		EXPECT_EQ(box.Min, vec3(-8, -7, -6));
		EXPECT_EQ(box.Max, vec3(5, 6, 7));
		// Starting at the terminator itself gives the same box.
		EXPECT_EQ(model->GetCollisionHullBox(2).Max, vec3(5, 6, 7));

		for (int32_t start : { -1, 3, 9, 1000 })
		{
			SCOPED_TRACE(start);
			EXPECT_FALSE(model->GetCollisionHullBox(start).IsValid);
		}
		model->LeafHulls.Pop();
		EXPECT_FALSE(model->GetCollisionHullBox(0).IsValid);
	}
}
