// ctest-labels: gamedata
// The player meshes of the game data's custom model package, loaded through
// the engine's native classes: every frame's vertices are there, every face
// reaches a wedge and every wedge a vertex of a frame, the normals are unit
// length or zero, and a mesh saved and loaded again keeps its data.
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/meshes.h"
#include "package/textures.h"

#include "core/file.h"
#include "package/ufield.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// State shared by the tests of this suite. Only Real is owned here; Models and Meshes are
	// plain pointers to objects reached through its manager, so they must not be used once Real is
	// gone.
	struct RealMeshes
	{
		std::unique_ptr<enginetest::RealGame> Real;
		Package* Models = nullptr;
		std::vector<ULodMesh*> Meshes;
	};

	// Null until the suite has found a game folder. The tests share what it points to, so a test
	// that changed a mesh would change what the next one sees.
	RealMeshes* Game = nullptr;

	class MeshesReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// Without a game folder Game stays null, and the checks in SetUp stand between that
			// and the test bodies, which dereference it freely.
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new RealMeshes;
			Game->Real = std::make_unique<enginetest::RealGame>(*real);
			Game->Real->TryStart([&](PackageManager& manager) {
				Game->Models = manager.GetPackage(NameString("EpicCustomModels"));
				Game->Models->LoadAllObjects();
				for (UObject* object : Game->Models->objects)
				{
					// The package holds other kinds of objects too; the cast gives null for them
					// and they are left out.
					if (ULodMesh* mesh = UObject::TryCast<ULodMesh>(object))
						Game->Meshes.push_back(mesh);
				}
			});
		}

		static void TearDownTestSuite()
		{
			// The registrar is set through a static call rather than on Game's own manager, so
			// deleting Game would not reset it. The delete is harmless when no game was found,
			// since Game is null then.
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			// Game is tested first so that Real is not reached through a null pointer, and the
			// message repeats the test for the same reason. A failed assertion here keeps the test
			// body from running.
			ASSERT_TRUE(Game && Game->Real->Started() && Game->Real->Error().empty()) << "the model package could not be loaded: " << (Game ? Game->Real->Error() : "");
		}
	};

	TEST_F(MeshesReal, PlayerMeshesAreConsistent)
	{
		ASSERT_FALSE(Game->Meshes.empty());
		for (ULodMesh* mesh : Game->Meshes)
		{
			SCOPED_TRACE(mesh->Name.ToString());
			ASSERT_GT(mesh->FrameCount, 0);
			ASSERT_GT(mesh->FrameVertexCount, 0);
			// With 10 frames of 300 vertices the array must hold 3000. Both factors are widened
			// first, so the product is not cut to 32 bits.
			EXPECT_EQ(mesh->Vertices.Count, uint64_t(mesh->FrameCount) * uint64_t(mesh->FrameVertexCount));
			EXPECT_EQ(mesh->VertexNormals.Count, mesh->Vertices.Count);
			EXPECT_FALSE(mesh->Faces.IsEmpty());
			EXPECT_FALSE(mesh->Sequences.IsEmpty());

			for (const LodFace& face : mesh->Faces)
			{
				ASSERT_LT(face.Wedge0, mesh->Wedges.Count);
				ASSERT_LT(face.Wedge1, mesh->Wedges.Count);
				ASSERT_LT(face.Wedge2, mesh->Wedges.Count);
				EXPECT_LT(face.MaterialIndex, mesh->Materials.Count);
			}
			// Wedge vertices are counted from behind the special vertices. With 300 vertices a
			// frame and 4 special ones, 295 is the last valid wedge vertex, as 295 + 4 = 299. The
			// triangles below index the frame directly, without that shift.
			for (const LodWedge& wedge : mesh->Wedges)
				ASSERT_LT(int32_t(wedge.Vertex) + mesh->SpecialVertexCount, mesh->FrameVertexCount);
			for (const MeshTriangle& triangle : mesh->Triangles)
			{
				for (uint16_t index : triangle.VertexIndices)
					ASSERT_LT(int32_t(index), mesh->FrameVertexCount);
			}

			// A sequence's frames lie within the mesh, and its notifies are in time order.
			for (const MeshSequence& sequence : mesh->Sequences)
			{
				SCOPED_TRACE(sequence.Name.ToString());
				EXPECT_GE(sequence.StartFrame, 0);
				// The sum is one past the last frame: 10 frames from frame 20 end at 29, so 30 may
				// equal the frame count.
				EXPECT_LE(sequence.StartFrame + sequence.FrameTotal, mesh->FrameCount);
				// Starting at 1 keeps i - 1 in range and skips sequences with no notify or just
				// one. Equal times are allowed.
				for (uint64_t i = 1; i < sequence.Notifies.Count; i++)
					EXPECT_LE(sequence.Notifies[i - 1].Time, sequence.Notifies[i].Time);
			}

			// Zero normals are accepted one by one, so this count is what makes a mesh with
			// nothing but zero normals fail.
			int unit = 0;
			for (const vec3& n : mesh->VertexNormals)
			{
				float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
				if (len != 0.0f)
				{
					EXPECT_NEAR(len, 1.0f, 1e-4f);
					unit++;
				}
			}
			EXPECT_GT(unit, 0);
		}
	}

	// The model package saved whole and opened again gives the same meshes, and
	// saving the reloaded package writes the same bytes.
	TEST_F(MeshesReal, SavedPackageLoadsAgain)
	{
		ASSERT_FALSE(Game->Meshes.empty());
		qetest::ScratchFolder folder("qe-meshesreal");
		std::string first = (folder / "first.u").string();
		std::string second = (folder / "second.u").string();
		Game->Models->Save(nullptr, first);

		Package* reloaded = NewPackageFromPath(&Game->Real->Manager(), "EpicCustomModels", first);
		reloaded->LoadAllObjects();
		int compared = 0;
		for (ULodMesh* mesh : Game->Meshes)
		{
			SCOPED_TRACE(mesh->Name.ToString());
			ULodMesh* copy = nullptr;
			// Slots may be null. The search runs to the end, so the last object of that name
			// decides the result.
			for (UObject* object : reloaded->objects)
			{
				if (object && object->Name == mesh->Name)
					copy = UObject::TryCast<ULodMesh>(object);
			}
			ASSERT_NE(copy, nullptr);
			// The counts must match before the bytes are compared, or memcmp could read past the
			// shorter array.
			ASSERT_EQ(copy->Vertices.Count, mesh->Vertices.Count);
			EXPECT_EQ(std::memcmp(copy->Vertices.Data, mesh->Vertices.Data, mesh->Vertices.Count * sizeof(vec3)), 0);
			ASSERT_EQ(copy->Faces.Count, mesh->Faces.Count);
			ASSERT_EQ(copy->Wedges.Count, mesh->Wedges.Count);
			for (uint64_t i = 0; i < copy->Wedges.Count; i++)
				EXPECT_EQ(copy->Wedges[i].Vertex, mesh->Wedges[i].Vertex);
			ASSERT_EQ(copy->Sequences.Count, mesh->Sequences.Count);
			for (uint64_t i = 0; i < copy->Sequences.Count; i++)
			{
				EXPECT_EQ(copy->Sequences[i].Name, mesh->Sequences[i].Name);
				EXPECT_EQ(copy->Sequences[i].FrameTotal, mesh->Sequences[i].FrameTotal);
				EXPECT_EQ(copy->Sequences[i].Notifies.Count, mesh->Sequences[i].Notifies.Count);
			}
			ASSERT_EQ(copy->Textures.Count, mesh->Textures.Count);
			for (uint64_t i = 0; i < copy->Textures.Count; i++)
			{
				// Both null or both set: this makes the name comparison below free to dereference
				// the copy.
				ASSERT_EQ(copy->Textures[i] == nullptr, mesh->Textures[i] == nullptr);
				if (mesh->Textures[i])
				{
					EXPECT_EQ(copy->Textures[i]->Name, mesh->Textures[i]->Name);
				}
			}
			EXPECT_EQ(std::memcmp(copy->MeshTransform.Matrix, mesh->MeshTransform.Matrix, sizeof(mesh->MeshTransform.Matrix)), 0);
			compared++;
		}
		EXPECT_EQ(compared, int(Game->Meshes.size()));

		reloaded->Save(nullptr, second);
		// Comparing whole files also covers data the loop above leaves out, such as normals and
		// materials.
		EXPECT_TRUE(pkgtest::ReadFile(first) == pkgtest::ReadFile(second)) << "the saved reload differs from the first save";
	}
}
