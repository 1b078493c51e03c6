// Meshes, level-of-detail and skeletal meshes, animations and static meshes
// read from object data built byte by byte in each package version's layout,
// saved back to the same bytes, and the values computed after load (normals
// and the mesh transform). Damaged data is refused with a clear error.
#include "package/meshes.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"

#include "core/file.h"
#include "package/properties.h"
#include "package/ufield.h"

#include "errorcapture.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace pkgtest;
using qetest::ErrorMessage;

namespace
{
	void PutF32(Bytes& out, float v)
	{
		uint32_t bits;
		std::memcpy(&bits, &v, 4);
		PutI32(out, int32_t(bits));
	}

	void PutU16(Bytes& out, uint16_t v) { PutI16(out, int16_t(v)); }

	void PutI64(Bytes& out, uint64_t v)
	{
		for (int i = 0; i < 8; i++)
			out.push_back(uint8_t((v >> (8 * i)) & 0xff));
	}

	// The packed word, written out from the bit fields.
	uint32_t Word32(int x, int y, int z)
	{
		return (uint32_t(x) & 0x7FF) | ((uint32_t(y) & 0x7FF) << 11) | ((uint32_t(z) & 0x3FF) << 22);
	}

	uint64_t Word64(int x, int y, int z)
	{
		return uint64_t(uint16_t(x)) | (uint64_t(uint16_t(y)) << 16) | (uint64_t(uint16_t(z)) << 32);
	}

	struct Notify
	{
		float Time;
		int32_t Function;
	};

	struct Triangle
	{
		uint16_t A, B, C;
	};

	// What the mesh data holds; the defaults make two frames of four vertices.
	struct MeshSpec
	{
		int32_t Version = 69;
		bool Wide = false;
		std::vector<std::array<int, 3>> Vertices = {
			{ 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 20, 0, 0 },
			{ 0, 0, 0 }, { 10, 0, 0 }, { 0, 0, 10 }, { 30, 0, 0 },
		};
		std::vector<Triangle> Triangles = { { 0, 1, 2 }, { 0, 1, 3 } };
		std::vector<Notify> Notifies = { { 0.5f, 4 }, { 0.2f, 3 }, { 0.5f, 5 } };
		uint8_t MeshBoxValid = 1;
		uint8_t FrameBoxValid = 0;
		int32_t FrameVertexCount = 4;
		int32_t FrameCount = 2;
		float ScaleXYZ[3] = { 1, 1, 1 };
		float OriginXYZ[3] = { 0, 0, 0 };
		int32_t Pitch = 0, Yaw = 0, Roll = 0;
		// Added to the vertex list's end position.
		int32_t VertexEndError = 0;
	};

	void PutBox(Bytes& out, float lo, float hi, uint8_t valid)
	{
		for (int i = 0; i < 3; i++)
			PutF32(out, lo);
		for (int i = 0; i < 3; i++)
			PutF32(out, hi);
		PutU8(out, valid);
	}

	void PutSphere(Bytes& out, int32_t version, float r)
	{
		PutF32(out, 1);
		PutF32(out, 2);
		PutF32(out, 3);
		if (version >= 62)
			PutF32(out, r);
	}

	// Runs body between an end position (from version 62) and fills it in.
	void PutLazy(Bytes& out, int32_t version, const std::function<void()>& body, int32_t error = 0)
	{
		size_t at = out.size();
		if (version >= 62)
			PutI32(out, 0);
		body();
		if (version >= 62)
			PatchI32(out, at, int32_t(out.size()) + error);
	}

	// The mesh data from an empty tagged list on; the object data starts at
	// file position 0.
	Bytes MeshBytes(const MeshSpec& m)
	{
		Bytes out;
		const int32_t v = m.Version;
		PutIndex(out, 0);
		PutBox(out, -1, 1, 1);
		PutSphere(out, v, 7);
		PutLazy(out, v, [&] {
			PutIndex(out, int64_t(m.Vertices.size()));
			for (const auto& p : m.Vertices)
			{
				if (m.Wide)
					PutI64(out, Word64(p[0], p[1], p[2]));
				else
					PutI32(out, int32_t(Word32(p[0], p[1], p[2])));
			}
		}, m.VertexEndError);
		PutLazy(out, v, [&] {
			PutIndex(out, int64_t(m.Triangles.size()));
			for (const Triangle& t : m.Triangles)
			{
				PutU16(out, t.A);
				PutU16(out, t.B);
				PutU16(out, t.C);
				for (uint8_t uv : { 1, 2, 3, 4, 5, 6 })
					PutU8(out, uv);
				PutI32(out, 0x20);
				PutI32(out, 1);
			}
		});
		PutIndex(out, 1);
		PutIndex(out, 1); // Walk
		PutIndex(out, 2); // Group1
		PutI32(out, 0);
		PutI32(out, m.FrameCount);
		PutIndex(out, int64_t(m.Notifies.size()));
		for (const Notify& n : m.Notifies)
		{
			PutF32(out, n.Time);
			PutIndex(out, n.Function);
		}
		PutF32(out, 15.0f);
		PutLazy(out, v, [&] {
			PutIndex(out, 1);
			PutI32(out, 3);
			PutI32(out, 4);
		});
		PutBox(out, -2, 2, m.MeshBoxValid);
		PutSphere(out, v, 9);
		PutLazy(out, v, [&] {
			PutIndex(out, 2);
			PutI32(out, 11);
			PutI32(out, 12);
		});
		PutIndex(out, 1);
		PutIndex(out, 0); // a null texture
		PutIndex(out, 1);
		PutBox(out, -3, 3, m.FrameBoxValid);
		PutIndex(out, 1);
		PutSphere(out, v, 5);
		PutI32(out, m.FrameVertexCount);
		PutI32(out, m.FrameCount);
		PutI32(out, 6);
		PutI32(out, 7);
		for (float f : m.ScaleXYZ)
			PutF32(out, f);
		for (float f : m.OriginXYZ)
			PutF32(out, f);
		PutI32(out, m.Pitch);
		PutI32(out, m.Yaw);
		PutI32(out, m.Roll);
		PutI32(out, 8);
		PutI32(out, 9);
		if (v == 65)
		{
			PutF32(out, 0.25f);
		}
		else if (v >= 66)
		{
			PutIndex(out, 2);
			PutF32(out, 0.25f);
			PutF32(out, 0.75f);
		}
		return out;
	}

	struct Face
	{
		uint16_t W0, W1, W2, Material;
	};

	// The level-of-detail data after a mesh's: one frame of a special vertex and
	// three wedge vertices by default.
	struct LodSpec
	{
		std::vector<Face> Faces = { { 0, 1, 2, 0 } };
		std::vector<uint16_t> WedgeVertices = { 0, 1, 2 };
		int32_t SpecialVertexCount = 1;
	};

	Bytes LodBytes(const LodSpec& l)
	{
		Bytes out;
		auto indices = [&](std::vector<uint16_t> values) {
			PutIndex(out, int64_t(values.size()));
			for (uint16_t value : values)
				PutU16(out, value);
		};
		auto faces = [&](const std::vector<Face>& list) {
			PutIndex(out, int64_t(list.size()));
			for (const Face& f : list)
			{
				PutU16(out, f.W0);
				PutU16(out, f.W1);
				PutU16(out, f.W2);
				PutU16(out, f.Material);
			}
		};
		indices({ 1, 2 });
		indices({});
		faces(l.Faces);
		indices({ 7 });
		PutIndex(out, int64_t(l.WedgeVertices.size()));
		for (uint16_t w : l.WedgeVertices)
		{
			PutU16(out, w);
			PutU8(out, uint8_t(w * 10));
			PutU8(out, 255);
		}
		PutIndex(out, 1);
		PutI32(out, 0x40);
		PutI32(out, 0);
		faces({ { 2, 1, 0, 0 } });
		PutI32(out, 21);
		PutI32(out, l.SpecialVertexCount);
		PutF32(out, 1.5f);
		PutF32(out, 2.5f);
		PutF32(out, 3.5f);
		PutI32(out, 22);
		PutF32(out, 4.5f);
		PutF32(out, 5.5f);
		indices({ 0, 1 });
		PutI32(out, 23);
		return out;
	}

	// One frame: a special vertex far away, then a face in the x-z plane.
	MeshSpec LodMeshSpec()
	{
		MeshSpec m;
		m.Vertices = { { 100, 100, 100 }, { 0, 0, 0 }, { 10, 0, 0 }, { 0, 0, 10 } };
		m.Triangles = {};
		m.Notifies = {};
		m.FrameVertexCount = 4;
		m.FrameCount = 1;
		return m;
	}

	Bytes Cat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& part : parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	}

	template<typename T>
	T* AddNativeProperty(UClass* cls, const char* name, uint64_t offset)
	{
		return pkgtest::AddProperty<T>(cls, name, offset, PropertyFlag::Native);
	}

	// A class with only the Object properties.
	UClass* MakeObjectClass(const char* name)
	{
		UClass* cls = AllocNativeObject<UClass>(NameString(name), nullptr, 0);
		cls->Properties = Array<UProperty*>();
		AddNativeProperty<UPointerProperty>(cls, "Outer", 0);
		AddNativeProperty<UPointerProperty>(cls, "Class", 8);
		AddNativeProperty<UNameProperty>(cls, "Name", 16);
		AddNativeProperty<UIntProperty>(cls, "ObjectFlags", 24);
		cls->StructSize = 32;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		return cls;
	}

	GameLaunchInfo LaunchOf(const char* gameId)
	{
		GameLaunchInfo info = UT469();
		info.GameExecutableName = gameId;
		return info;
	}

	// In-memory packages whose name table holds the names the data uses, in the
	// order a save first uses them, so that saving writes the same indices.
	class MeshData : public ::testing::Test
	{
	protected:
		Package* MakePackage(PackageManager& owner, int32_t version)
		{
			Package* package = NewPackageFromStrings(&owner, ("QeMeshes" + std::to_string(version)).c_str(), "");
			package->version = version;
			for (const char* name : { "None", "Walk", "Group1", "Step", "Land", "Jump" })
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
			return package;
		}

		template<typename T>
		T* NewExport(Package* package, const char* name)
		{
			return pkgtest::AddExport<T>(package, name, MakeObjectClass("Mesh"));
		}

		// Loads the object from the bytes; returns whether the whole data was read.
		static bool LoadFrom(UObject* object, const Bytes& bytes)
		{
			return pkgtest::LoadObjectFrom(object, bytes);
		}

		static Bytes Saved(UObject* object)
		{
			return pkgtest::SavedObject(object);
		}

		static void ExpectVec(const vec3& v, float x, float y, float z)
		{
			EXPECT_FLOAT_EQ(v.x, x);
			EXPECT_FLOAT_EQ(v.y, y);
			EXPECT_FLOAT_EQ(v.z, z);
		}

		PackageManager manager{ UT469() };
	};

	/////////////////////////////////////////////////////////////////////////
	// Packed vertices

	TEST(PackedVertex, Unpacks32BitWords)
	{
		struct Case
		{
			uint32_t Word;
			float X, Y, Z;
		};
		const Case cases[] = {
			{ 0x00000400u, -1024, 0, 0 },
			{ 0x80000000u, 0, 0, -512 },
			{ 0x000003FFu, 1023, 0, 0 },
			{ 0x00200000u, 0, -1024, 0 },
			{ 0x001FF800u, 0, 1023, 0 },
			{ 0x7FC00000u, 0, 0, 511 },
			{ 0xFFFFFFFFu, -1, -1, -1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Word);
			vec3 v = UMesh::UnpackVertex32(c.Word);
			EXPECT_EQ(v.x, c.X);
			EXPECT_EQ(v.y, c.Y);
			EXPECT_EQ(v.z, c.Z);
			EXPECT_EQ(UMesh::PackVertex32(v), c.Word);
		}
	}

	TEST(PackedVertex, Unpacks64BitWords)
	{
		vec3 v = UMesh::UnpackVertex64(0xABCD8000FFFF7FFFull);
		EXPECT_EQ(v.x, 32767.0f);
		EXPECT_EQ(v.y, -1.0f);
		EXPECT_EQ(v.z, -32768.0f);
		// Bits 48-63 are not used and written as zero.
		EXPECT_EQ(UMesh::PackVertex64(v), 0x00008000FFFF7FFFull);
	}

	TEST(PackedVertex, PackingRoundsHalvesAwayFromZero)
	{
		EXPECT_EQ(UMesh::PackVertex32(vec3(0.5f, -0.5f, 1.5f)), Word32(1, -1, 2));
		EXPECT_EQ(UMesh::PackVertex32(vec3(0.49f, -2.5f, -0.4f)), Word32(0, -3, 0));
		EXPECT_EQ(UMesh::PackVertex64(vec3(2.5f, -2.5f, 0.0f)), Word64(3, -3, 0));
	}

	/////////////////////////////////////////////////////////////////////////
	// Vertex-animated meshes

	// Every version's layout loads, and saving writes the same bytes (with the
	// notifies in time order and box validity as 0 or 1).
	TEST_F(MeshData, LoadsAndSavesEveryVersionsLayout)
	{
		for (int32_t version : { 61, 62, 64, 65, 66, 69 })
		{
			SCOPED_TRACE("version " + std::to_string(version));
			Package* package = MakePackage(manager, version);
			UMesh* mesh = NewExport<UMesh>(package, "QeMesh");
			MeshSpec spec;
			spec.Version = version;
			spec.MeshBoxValid = 2;
			spec.FrameBoxValid = 2;
			ASSERT_TRUE(LoadFrom(mesh, MeshBytes(spec)));

			ASSERT_EQ(mesh->Vertices.Count, 8u);
			ExpectVec(mesh->Vertices[6], 0, 0, 10);
			ASSERT_EQ(mesh->Triangles.Count, 2u);
			EXPECT_EQ(mesh->Triangles[1].VertexIndices[2], 3);
			EXPECT_EQ(mesh->Triangles[0].TexCoords[5], 6);
			EXPECT_EQ(mesh->Triangles[0].TriangleFlags, 0x20u);
			ASSERT_EQ(mesh->Sequences.Count, 1u);
			EXPECT_EQ(mesh->Sequences[0].Name, NameString("Walk"));
			EXPECT_EQ(mesh->Sequences[0].Group, NameString("Group1"));
			EXPECT_EQ(mesh->Sequences[0].Rate, 15.0f);
			// A mesh box byte of 2 is valid, a frame box byte of 2 is not.
			EXPECT_TRUE(mesh->MeshBoundingBox.IsValid);
			ASSERT_EQ(mesh->BoundingBoxes.Count, 1u);
			EXPECT_FALSE(mesh->BoundingBoxes[0].IsValid);
			EXPECT_EQ(mesh->MeshBoundingSphere.W, version >= 62 ? 9.0f : 0.0f);
			EXPECT_EQ(mesh->PrimitiveSphere.W, version >= 62 ? 7.0f : 0.0f);
			ASSERT_EQ(mesh->Textures.Count, 1u);
			EXPECT_EQ(mesh->Textures[0], nullptr);
			EXPECT_EQ(mesh->LinkList.Count, 2u);
			EXPECT_EQ(mesh->Connections[0].ConnectValue2, 4);
			EXPECT_EQ(mesh->MeshValue2, 9);
			size_t extra = version < 65 ? 0 : version == 65 ? 1 : 2;
			EXPECT_EQ(mesh->ExtraFloats.Count, extra);

			MeshSpec expected = spec;
			expected.Notifies = { { 0.2f, 3 }, { 0.5f, 4 }, { 0.5f, 5 } };
			expected.MeshBoxValid = 1;
			expected.FrameBoxValid = 0;
			EXPECT_EQ(Saved(mesh), MeshBytes(expected));
		}
	}

	// Notifies are sorted by time; equal times keep their file order.
	TEST_F(MeshData, NotifiesSortStably)
	{
		Package* package = MakePackage(manager, 69);
		UMesh* mesh = NewExport<UMesh>(package, "QeMesh");
		MeshSpec spec;
		spec.Notifies = { { 0.5f, 4 }, { 0.2f, 3 }, { 0.5f, 5 }, { 0.1f, 1 }, { 0.5f, 2 } };
		ASSERT_TRUE(LoadFrom(mesh, MeshBytes(spec)));
		const Array<MeshNotify>& notifies = mesh->Sequences[0].Notifies;
		ASSERT_EQ(notifies.Count, 5u);
		const float times[] = { 0.1f, 0.2f, 0.5f, 0.5f, 0.5f };
		const char* functions[] = { "Walk", "Step", "Land", "Jump", "Group1" };
		for (uint64_t i = 0; i < 5; i++)
		{
			EXPECT_EQ(notifies[i].Time, times[i]);
			EXPECT_EQ(notifies[i].Function, NameString(functions[i])) << i;
		}
	}

	// Deus Ex stores 64-bit vertices; they load and are saved in the same layout.
	TEST_F(MeshData, DeusExVerticesRoundTrip)
	{
		PackageManager deusEx{ LaunchOf("DeusEx") };
		Package* package = MakePackage(deusEx, 69);
		UMesh* mesh = NewExport<UMesh>(package, "QeMesh");
		MeshSpec spec;
		spec.Wide = true;
		spec.Notifies = {};
		spec.Vertices = { { 0, 0, 0 }, { 2000, 0, 0 }, { 0, -30000, 0 }, { 5, 6, 32767 } };
		spec.FrameCount = 1;
		ASSERT_TRUE(LoadFrom(mesh, MeshBytes(spec)));
		ASSERT_EQ(mesh->Vertices.Count, 4u);
		ExpectVec(mesh->Vertices[1], 2000, 0, 0);
		ExpectVec(mesh->Vertices[2], 0, -30000, 0);
		ExpectVec(mesh->Vertices[3], 5, 6, 32767);
		EXPECT_EQ(Saved(mesh), MeshBytes(spec));

		// The same words are not 32-bit vertices for another game.
		UMesh* other = NewExport<UMesh>(MakePackage(manager, 69), "QeMesh");
		EXPECT_EQ(ErrorMessage([&] { LoadFrom(other, MeshBytes(spec)); }), "Unexpected lazy array size: QeMeshes69.QeMesh ends an array at 63, where its header says 79");
	}

	// Normals: per frame, the unit face normals added up and normalised; a
	// collinear triangle adds nothing, so a vertex only it uses stays zero.
	TEST_F(MeshData, NormalsPerFrame)
	{
		Package* package = MakePackage(manager, 69);
		UMesh* mesh = NewExport<UMesh>(package, "QeMesh");
		ASSERT_TRUE(LoadFrom(mesh, MeshBytes(MeshSpec())));
		ASSERT_EQ(mesh->VertexNormals.Count, 8u);
		for (int i : { 0, 1, 2 })
			ExpectVec(mesh->VertexNormals[i], 0, 0, 1);
		ExpectVec(mesh->VertexNormals[3], 0, 0, 0);
		for (int i : { 4, 5, 6 })
			ExpectVec(mesh->VertexNormals[i], 0, -1, 0);
		ExpectVec(mesh->VertexNormals[7], 0, 0, 0);
	}

	// The transform rotates, scales and moves the origin to 0: a point p goes
	// to R(scale * (p - origin)).
	TEST_F(MeshData, MeshTransform)
	{
		Package* package = MakePackage(manager, 69);
		UMesh* mesh = NewExport<UMesh>(package, "QeMesh");
		MeshSpec spec;
		spec.ScaleXYZ[0] = 2;
		spec.ScaleXYZ[1] = 3;
		spec.ScaleXYZ[2] = 4;
		spec.OriginXYZ[0] = 1;
		spec.OriginXYZ[1] = 5;
		spec.Yaw = 16384 + 65536; // only the low 16 bits count
		ASSERT_TRUE(LoadFrom(mesh, MeshBytes(spec)));
		vec4 p = mat4::Transform(mesh->MeshTransform, vec4(2, 5, 1, 1));
		// Scaled offset (2, 0, 4); the yaw frame's columns map X to (0, 1, 0) and
		// Z to itself.
		EXPECT_NEAR(p.x, 0.0f, 1e-5f);
		EXPECT_NEAR(p.y, 2.0f, 1e-5f);
		EXPECT_NEAR(p.z, 4.0f, 1e-5f);
		EXPECT_EQ(p.w, 1.0f);
	}

	// The end positions before the lazy lists must match; stored counts and
	// indices must stay inside the data and the lists.
	TEST_F(MeshData, DamagedMeshesAreRefused)
	{
		struct Case
		{
			const char* What;
			std::function<void(MeshSpec&)> Damage;
			std::string Message;
		};
		const Case cases[] = {
			{ "vertex end position one further", [](MeshSpec& m) { m.VertexEndError = 1; }, "Unexpected lazy array size: QeMeshes69.QeMesh ends an array at 79, where its header says 80" },
			{ "vertex end position one short", [](MeshSpec& m) { m.VertexEndError = -1; }, "Unexpected lazy array size: QeMeshes69.QeMesh ends an array at 79, where its header says 78" },
			{ "triangle corner past the frame", [](MeshSpec& m) { m.Triangles.push_back({ 0, 4, 1 }); },
				"Mesh QeMeshes69.QeMesh has a triangle corner 4 past its 4 vertices per frame" },
			{ "more frames than vertices", [](MeshSpec& m) { m.FrameCount = 3; }, "Mesh QeMeshes69.QeMesh has 3 frames of 4 vertices but only 8 vertices" },
			{ "negative frame count", [](MeshSpec& m) { m.FrameCount = -1; }, "Mesh QeMeshes69.QeMesh has a negative frame count (-1 frames of 4 vertices)" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			UMesh* mesh = NewExport<UMesh>(MakePackage(manager, 69), "QeMesh");
			MeshSpec spec;
			c.Damage(spec);
			EXPECT_EQ(ErrorMessage([&] { LoadFrom(mesh, MeshBytes(spec)); }), c.Message);
		}

		// Counts past the data and data cut short.
		MeshSpec old;
		old.Version = 61;
		Bytes oldBytes = MeshBytes(old);
		Bytes hugeCount = Cat({ Bytes(oldBytes.begin(), oldBytes.begin() + 1 + 25 + 12), Compact(1000000) });
		UMesh* mesh = NewExport<UMesh>(MakePackage(manager, 61), "QeMesh");
		EXPECT_EQ(ErrorMessage([&] { LoadFrom(mesh, hugeCount); }), "Mesh vertex count 1000000 exceeds the 0 bytes left in QeMeshes61.QeMesh");
		Bytes whole = MeshBytes(MeshSpec());
		UMesh* cut = NewExport<UMesh>(MakePackage(manager, 69), "QeMesh");
		EXPECT_EQ(ErrorMessage([&] { LoadFrom(cut, Bytes(whole.begin(), whole.end() - 12)); }), "Unexpected end of file");
	}

	/////////////////////////////////////////////////////////////////////////
	// Level-of-detail meshes

	// The LOD lists load and save back; the normals come from the faces through
	// the wedges, after each frame's special vertices.
	TEST_F(MeshData, LodMeshLoadsAndSaves)
	{
		Package* package = MakePackage(manager, 69);
		ULodMesh* mesh = NewExport<ULodMesh>(package, "QeLod");
		Bytes bytes = Cat({ MeshBytes(LodMeshSpec()), LodBytes(LodSpec()) });
		ASSERT_TRUE(LoadFrom(mesh, bytes));
		EXPECT_EQ(mesh->LodIndicesA.Count, 2u);
		EXPECT_EQ(mesh->LodIndicesC[0], 7);
		ASSERT_EQ(mesh->Wedges.Count, 3u);
		EXPECT_EQ(mesh->Wedges[2].U, 20);
		EXPECT_EQ(mesh->Materials[0].MaterialFlags, 0x40);
		EXPECT_EQ(mesh->ExtraFaces[0].Wedge0, 2);
		EXPECT_EQ(mesh->SpecialVertexCount, 1);
		EXPECT_EQ(mesh->LodFloat5, 5.5f);
		EXPECT_EQ(mesh->VertexRemap.Count, 2u);
		EXPECT_EQ(mesh->LodInt3, 23);
		ASSERT_EQ(mesh->VertexNormals.Count, 4u);
		ExpectVec(mesh->VertexNormals[0], 0, 0, 0);
		for (int i : { 1, 2, 3 })
			ExpectVec(mesh->VertexNormals[i], 0, -1, 0);
		EXPECT_EQ(Saved(mesh), bytes);
	}

	TEST_F(MeshData, DamagedLodMeshesAreRefused)
	{
		struct Case
		{
			const char* What;
			std::function<void(LodSpec&)> Damage;
			std::string Message;
		};
		const Case cases[] = {
			{ "face corner past the wedges", [](LodSpec& l) { l.Faces.push_back({ 0, 3, 1, 0 }); }, "Mesh QeMeshes69.QeLod has a face corner 3 past its 3 wedges" },
			{ "wedge vertex past the frame", [](LodSpec& l) { l.WedgeVertices[1] = 3; },
				"Mesh QeMeshes69.QeLod has a wedge vertex 3 past its 3 wedge vertices per frame" },
			{ "more special vertices than a frame", [](LodSpec& l) { l.SpecialVertexCount = 5; },
				"Mesh QeMeshes69.QeLod has 5 special vertices in frames of 4 vertices" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			ULodMesh* mesh = NewExport<ULodMesh>(MakePackage(manager, 69), "QeLod");
			LodSpec lod;
			c.Damage(lod);
			EXPECT_EQ(ErrorMessage([&] { LoadFrom(mesh, Cat({ MeshBytes(LodMeshSpec()), LodBytes(lod) })); }), c.Message);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Skeletal meshes, animations and static meshes

	// The skeletal data after the LOD data; a null animation loads and saves as null.
	TEST_F(MeshData, SkeletalMeshLoadsAndSaves)
	{
		Package* package = MakePackage(manager, 69);
		USkeletalMesh* mesh = NewExport<USkeletalMesh>(package, "QeSkel");
		Bytes skeletal;
		PutIndex(skeletal, 1);
		PutU16(skeletal, 2);
		PutU16(skeletal, 0x8001);
		PutF32(skeletal, 0.25f);
		PutF32(skeletal, 0.75f);
		PutIndex(skeletal, 1);
		for (float f : { 1.0f, 2.0f, 3.0f })
			PutF32(skeletal, f);
		PutIndex(skeletal, 1);
		PutIndex(skeletal, 1); // Walk
		PutI32(skeletal, 0x11);
		for (int i = 0; i < 11; i++)
			PutF32(skeletal, float(i));
		PutI32(skeletal, -1);
		PutI32(skeletal, 3);
		PutIndex(skeletal, 1);
		for (int16_t v : { 1, -2, 3, -4 })
			PutI16(skeletal, v);
		PutIndex(skeletal, 2);
		for (int16_t v : { 5, 6, 7, 8 })
			PutI16(skeletal, v);
		PutIndex(skeletal, 0);
		PutI32(skeletal, 42);
		PutIndex(skeletal, 0); // no animation
		PutI32(skeletal, 0);
		for (int i = 0; i < 12; i++)
			PutF32(skeletal, float(i) * 0.5f);
		MeshSpec meshPart = LodMeshSpec();
		Bytes bytes = Cat({ MeshBytes(meshPart), LodBytes(LodSpec()), skeletal });
		ASSERT_TRUE(LoadFrom(mesh, bytes));
		ASSERT_EQ(mesh->SkeletalWedges.Count, 1u);
		EXPECT_EQ(mesh->SkeletalWedges[0].WedgeFlags, 0x8001);
		EXPECT_EQ(mesh->SkeletalWedges[0].V, 0.75f);
		ASSERT_EQ(mesh->Bones.Count, 1u);
		EXPECT_EQ(mesh->Bones[0].Name, NameString("Walk"));
		EXPECT_EQ(mesh->Bones[0].BoneFloats[10], 10.0f);
		EXPECT_EQ(mesh->Bones[0].BoneInt1, -1);
		EXPECT_EQ(mesh->WeightRecordsA[0].Values[3], -4);
		EXPECT_EQ(mesh->WeightRecordsB[1].Values[1], 8);
		EXPECT_EQ(mesh->SkeletalInt1, 42);
		EXPECT_EQ(mesh->Animation, nullptr);
		ExpectVec(mesh->WeaponCoords.Origin, 0, 0.5f, 1);
		ExpectVec(mesh->WeaponCoords.ZAxis, 4.5f, 5, 5.5f);
		EXPECT_EQ(Saved(mesh), bytes);
	}

	Bytes TrackBytes(int32_t flags)
	{
		Bytes out;
		PutI32(out, flags);
		PutIndex(out, 1);
		for (float f : { 0.0f, 0.0f, 0.0f, 1.0f })
			PutF32(out, f);
		PutIndex(out, 2);
		for (float f : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f })
			PutF32(out, f);
		PutIndex(out, 2);
		PutF32(out, 0.0f);
		PutF32(out, 0.5f);
		return out;
	}

	Bytes AnimationBytes()
	{
		Bytes out;
		PutIndex(out, 0);
		PutIndex(out, 2);
		PutIndex(out, 1); // Walk
		PutI32(out, 1);
		PutI32(out, 2);
		PutIndex(out, 2); // Group1
		PutI32(out, 3);
		PutI32(out, 4);
		PutIndex(out, 1);
		for (float f : { 0.5f, 1.5f, 2.5f, 3.5f })
			PutF32(out, f);
		PutI32(out, 7);
		PutI32(out, 8);
		PutIndex(out, 2);
		PutI32(out, 0);
		PutI32(out, 1);
		PutIndex(out, 2);
		Bytes t1 = TrackBytes(1), t2 = TrackBytes(2), root = TrackBytes(3);
		return Cat({ out, t1, t2, root });
	}

	// Bones and moves load, and saving twice writes the same bytes as the data.
	TEST_F(MeshData, AnimationLoadsAndSaves)
	{
		Package* package = MakePackage(manager, 69);
		UAnimation* animation = NewExport<UAnimation>(package, "QeAnim");
		Bytes fixed = AnimationBytes();
		ASSERT_TRUE(LoadFrom(animation, fixed));
		ASSERT_EQ(animation->AnimBones.Count, 2u);
		EXPECT_EQ(animation->AnimBones[0].Name, NameString("Walk"));
		EXPECT_EQ(animation->AnimBones[1].BoneValue2, 4);
		ASSERT_EQ(animation->Moves.Count, 1u);
		const AnimMove& move = animation->Moves[0];
		EXPECT_EQ(move.MoveFloats[3], 3.5f);
		EXPECT_EQ(move.MoveInt2, 8);
		EXPECT_EQ(move.BoneIndexList.Count, 2u);
		ASSERT_EQ(move.Tracks.Count, 2u);
		EXPECT_EQ(move.Tracks[1].TrackFlags, 2);
		EXPECT_EQ(move.RootTrack.TrackFlags, 3);
		EXPECT_EQ(move.RootTrack.RotationKeys[0].w, 1.0f);
		ExpectVec(move.RootTrack.PositionKeys[1], 4, 5, 6);
		EXPECT_EQ(move.RootTrack.KeyTimes[1], 0.5f);

		Bytes first = Saved(animation);
		Bytes second = Saved(animation);
		EXPECT_EQ(first, second);
		EXPECT_EQ(first, fixed);
	}

	// In the two story titles the data goes to the installed loader and the
	// fields stay empty; the id comparison is exact.
	TEST_F(MeshData, StoryTitlesAnimationsGoToTheirLoader)
	{
		struct Case
		{
			const char* GameId;
			bool Story;
		};
		const Case cases[] = { { "HP", true }, { "Game", true }, { "hp", false }, { "HP2", false }, { "UnrealTournament", false } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.GameId);
			PackageManager game{ LaunchOf(c.GameId) };
			Package* package = MakePackage(game, 69);
			UAnimation* animation = NewExport<UAnimation>(package, "QeAnim");
			UAnimation* seen = nullptr;
			HP1Anim::InstallLoader([&](UAnimation* a, ObjectStream* stream) {
				seen = a;
				stream->Skip(int64_t(stream->GetSize()) - int64_t(stream->GetPosition()));
			});
			bool whole = LoadFrom(animation, AnimationBytes());
			HP1Anim::InstallLoader({});
			EXPECT_TRUE(whole);
			EXPECT_EQ(seen, c.Story ? animation : nullptr);
			EXPECT_EQ(animation->AnimBones.Count, c.Story ? 0u : 2u);
			EXPECT_EQ(animation->Moves.Count, c.Story ? 0u : 1u);
			if (c.Story)
			{
				// Saving writes the tagged list's end and two zero counts.
				EXPECT_EQ(Saved(animation), Cat({ Compact(0), Compact(0), Compact(0) }));
			}
		}
	}

	// A saved static mesh holds its tagged list and bounds, and loads again.
	TEST_F(MeshData, StaticMeshSavesWhatItLoads)
	{
		for (int32_t version : { 61, 69 })
		{
			SCOPED_TRACE("version " + std::to_string(version));
			Package* package = MakePackage(manager, version);
			UStaticMesh* mesh = NewExport<UStaticMesh>(package, "QeStatic");
			mesh->PrimitiveBox = Box{ vec3(-1, -2, -3), vec3(4, 5, 6), false };
			mesh->PrimitiveSphere = Sphere{ 1, 2, 3, 4 };
			Bytes saved = Saved(mesh);
			EXPECT_EQ(saved.size(), 1u + 25u + (version >= 62 ? 16u : 12u));

			UStaticMesh* again = NewExport<UStaticMesh>(package, "QeStatic2");
			// Data after the bounds is left unread.
			Bytes withRest = Cat({ saved, { 1, 2, 3 } });
			EXPECT_FALSE(LoadFrom(again, withRest));
			ExpectVec(again->PrimitiveBox.Min, -1, -2, -3);
			ExpectVec(again->PrimitiveBox.Max, 4, 5, 6);
			EXPECT_FALSE(again->PrimitiveBox.IsValid);
			EXPECT_EQ(again->PrimitiveSphere.Z, 3.0f);
			EXPECT_EQ(again->PrimitiveSphere.W, version >= 62 ? 4.0f : 0.0f);
			EXPECT_TRUE(LoadFrom(again, saved));
		}
	}
}
