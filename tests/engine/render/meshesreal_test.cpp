// ctest-labels: gamedata
// The player meshes of the game data's custom model package drawn as the
// scene draws them: every mesh on an actor of the game's own Actor class, at
// the first and the middle frame of each of its sequences, in both passes.
// Every corner reaching the device is finite, and every face that has a
// material, a visible one and a texture slot reaches the device once.

#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "level/actor.h"
#include "level/levelinstall.h"
#include "native/propertybinding.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "package/ufield.h"

#include "gamedata.h"
#include "realgame.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct RealModels
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<ULodMesh*> Meshes;
		UClass* ActorClass = nullptr;
		UTexture* Skin = nullptr;
	};

	RealModels* Models = nullptr;

	class MeshesReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Models = new RealModels;
			Models->Real = std::make_unique<enginetest::RealGame>(*real);
			AddActorBoundTables();
			AddLevelBoundTables();
			InstallPropertyOffsetBinding();
			Models->Real->TryStart([](PackageManager& manager) {
				Models->ActorClass = manager.FindClass(NameString("Engine.Actor"));
				Package* package = manager.GetPackage(NameString("EpicCustomModels"));
				package->LoadAllObjects();
				for (UObject* object : package->objects)
				{
					if (auto* mesh = UObject::TryCast<ULodMesh>(object))
						Models->Meshes.push_back(mesh);
					else if (auto* texture = UObject::TryCast<UTexture>(object); texture && !Models->Skin && texture->Mipmaps.Count)
						Models->Skin = texture;
				}
			});
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Models;
			Models = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Models && Models->Real->Started() && Models->Real->Error().empty())
				<< "the model package could not be loaded: " << (Models ? Models->Real->Error() : "");
		}
	};

	// The faces of the mesh that reach the device in one of the two passes
	// when every texture slot has a texture.
	int64_t DrawableFaces(ULodMesh* mesh)
	{
		int64_t count = 0;
		for (const LodFace& face : mesh->Faces)
		{
			if (face.MaterialIndex >= mesh->Materials.Count)
				continue;
			const LodMaterial& material = mesh->Materials[face.MaterialIndex];
			if (material.MaterialFlags & PolyFlags::Invisible)
				continue;
			if ((material.MaterialFlags & PolyFlags::Environment) == 0 &&
				(material.MaterialTexture < 0 || uint64_t(material.MaterialTexture) >= mesh->Textures.Count))
				continue;
			count++;
		}
		return count;
	}
}

TEST_F(MeshesReal, EveryFaceOfEveryFrameReachesTheDeviceFinite)
{
	ASSERT_FALSE(Models->Meshes.empty());
	ASSERT_NE(Models->ActorClass, nullptr);
	ASSERT_NE(Models->Skin, nullptr) << "the package has no texture to skin the meshes with";

	qetest::RecordingRenderDevice device;
	RenderSubsystem renderer(&device);
	SceneView& view = renderer.View;
	view.Device = &device;

	UActor* actor = GC::New<UActor>(NameString("MeshesRealActor"), Models->ActorClass, ObjectFlags(0));
	actor->PropertyData.Init(Models->ActorClass);
	actor->Skin() = Models->Skin;
	actor->Texture() = Models->Skin;
	actor->DrawScale() = 1.0f;

	int64_t poses = 0;
	int64_t polygons = 0;
	for (ULodMesh* mesh : Models->Meshes)
	{
		SCOPED_TRACE(mesh->Name.ToString());
		actor->Mesh() = mesh;
		const int64_t expected = DrawableFaces(mesh);
		ASSERT_GT(expected, 0);
		for (const MeshSequence& sequence : mesh->Sequences)
		{
			actor->AnimSequence() = sequence.Name;
			for (float frame : { 0.0f, float(sequence.FrameTotal / 2) / float(std::max(sequence.FrameTotal, 1)) })
			{
				SCOPED_TRACE(sequence.Name.ToString() + " at " + std::to_string(frame));
				actor->AnimFrame() = frame;
				device.Clear();
				if (view.DrawMesh(actor, 0))
					view.DrawMesh(actor, 1);
				int64_t drawn = 0;
				for (const qetest::RecordedRenderCall& call : device.Log)
				{
					if (call.Name != "DrawShadedPolygon")
						continue;
					drawn++;
					ASSERT_EQ(call.Points.size(), 3u);
					for (const ShadedVertex& corner : call.Points)
					{
						for (float value : { corner.Point.x, corner.Point.y, corner.Point.z, corner.U, corner.V, corner.Light.x, corner.Fog.w })
							ASSERT_TRUE(std::isfinite(value));
					}
				}
				EXPECT_EQ(drawn, expected);
				polygons += drawn;
				poses++;
			}
		}
	}
	std::cout << Models->Meshes.size() << " meshes, " << poses << " poses, " << polygons << " triangles drawn\n";
	EXPECT_GE(poses, int64_t(Models->Meshes.size()) * 2);
	EXPECT_GT(polygons, 10000);
}
