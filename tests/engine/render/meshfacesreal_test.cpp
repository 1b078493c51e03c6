// ctest-labels: gamedata
// The player meshes of the game data's custom model package drawn face by
// face on the recording device: at every frame tried, every face whose
// material is visible and textured reaches the device in exactly one of the
// two passes, at the frame's positions, with finite light, fog and texture
// coordinates inside the texture; no mesh ends early.
#include "lightlayout.h"
#include "propertyblocks.h"
#include "recordingrenderdevice.h"

#include "render/actorlighting.h"
#include "render/levelrenderdata.h"
#include "render/meshdrawing.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "core/gc.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "native/propertybinding.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Filled once by SetUpTestSuite and read by the test. Meshes and Skin are plain pointers to
	// objects loaded through Real, so they are used only while Real exists.
	struct MfrMeshes
	{
		std::unique_ptr<enginetest::RealGame> Real;
		std::vector<ULodMesh*> Meshes;
		// The skins of the meshes live in packages the data lacks: a texture
		// of Engine stands in for every slot, as an actor's Skin would.
		UTexture* Skin = nullptr;
	};

	// Stays null when no game folder is found, so SetUp tests the pointer before it reads anything
	// through it.
	MfrMeshes* Game = nullptr;

	struct MfrHost : RenderHost
	{
		ULevel* Level = nullptr;
		ULevel* CurrentLevel() override { return Level; }
		vec3 ViewLocation() override { return vec3(-500.0f, 0.0f, 0.0f); }
	};

	bool MfrFinite(const vec3& v)
	{
		return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
	}

	class MeshFacesReal : public ::testing::Test
	{
	protected:
		// The actor's script properties read by the faces, in blocks of this
		// test's own layout; the real game's bindings come back afterwards.
		static constexpr uint64_t LocationOffset = 0;
		// The region starts at 16, a multiple of 8, because PointRegion holds a pointer and must
		// be aligned for it.
		static constexpr uint64_t RegionOffset = 16;
		static constexpr uint64_t ScaleGlowOffset = 32;
		static constexpr uint64_t DrawScaleOffset = 36;
		static constexpr uint64_t LightBytesOffset = 40;
		// Three single bytes follow from here, at 48, 49 and 50. The flag word starts at 52 to
		// keep its four-byte alignment, and BlockSize has to reach past it.
		static constexpr uint64_t ByteOffset = 48;
		static constexpr uint64_t FlagsOffset = 52;
		static constexpr uint64_t BlockSize = 64;

		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new MfrMeshes;
			Game->Real = std::make_unique<enginetest::RealGame>(*real);
			// Installed ahead of TryStart so that the binding is already in place while the
			// packages load.
			InstallPropertyOffsetBinding();
			Game->Real->TryStart([&](PackageManager& manager) {
				Package* models = manager.GetPackage(NameString("EpicCustomModels"));
				models->LoadAllObjects();
				for (UObject* object : models->objects)
				{
					// Objects of other classes give null from TryCast and are passed over, so the
					// list holds LOD meshes only.
					if (ULodMesh* mesh = UObject::TryCast<ULodMesh>(object))
						Game->Meshes.push_back(mesh);
				}
				Package* engine = manager.GetPackage(NameString("Engine"));
				engine->LoadAllObjects();
				for (UObject* object : engine->objects)
				{
					UTexture* texture = UObject::TryCast<UTexture>(object);
					// The first texture with a mip at least 64 texels wide is taken and the search
					// ends there. A texture without mips would make its faces undrawable, and they
					// would drop out of the expected count.
					if (texture && !texture->Mipmaps.IsEmpty() && texture->Mipmaps[0].Width >= 64)
					{
						Game->Skin = texture;
						break;
					}
				}
			});
		}

		static void TearDownTestSuite()
		{
			// The two hooks are process-wide, so they are cleared here rather than left set for
			// later suites. Deleting Game is harmless when it is still null.
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Real->Started() && Game->Real->Error().empty())
				<< "the model package could not be loaded: " << (Game ? Game->Real->Error() : "");
			// The real offsets are copied before the first one is overwritten, because TearDown
			// puts this copy back.
			saved = PropOffsets_Actor;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			qetest::BindActorLightBytes(LightBytesOffset);
			PropOffsets_Actor.AmbientGlow = { ByteOffset + 0, 1 };
			PropOffsets_Actor.Style = { ByteOffset + 1, 1 };
			PropOffsets_Actor.Fatness = { ByteOffset + 2, 1 };
			// These five booleans share one word at FlagsOffset and differ only in their masks, 1,
			// 2, 4, 8 and 16. A new flag needs a free bit, or it would change together with
			// another.
			PropOffsets_Actor.bNoSmooth = { FlagsOffset, 1 };
			PropOffsets_Actor.bSelected = { FlagsOffset, 2 };
			PropOffsets_Actor.bMeshEnviroMap = { FlagsOffset, 4 };
			PropOffsets_Actor.bMeshCurvy = { FlagsOffset, 8 };
			PropOffsets_Actor.bUnlit = { FlagsOffset, 16 };
			// The level has to be set before the host is installed, since CurrentLevel hands out
			// this pointer as it stands.
			Host.Level = GC::New<ULevel>(NameString("MeshFacesRealLevel"), nullptr, ObjectFlags(0));
			RenderHost::Install(&Host);
		}

		void TearDown() override
		{
			// Host is a member of the fixture and dies with it, so the global pointer to it is
			// withdrawn first.
			RenderHost::Install(nullptr);
			PropOffsets_Actor = saved;
		}

		// Actors made from here get BlockSize bytes of properties, so every offset above must stay
		// within 64.
		qetest::PropertyBlocks blocks{ BlockSize };
		MfrHost Host;

	private:
		PropertyOffsets_Actor saved;
	};

	TEST_F(MeshFacesReal, PlayerMeshesDrawEveryVisibleFace)
	{
		ASSERT_FALSE(Game->Meshes.empty());
		ASSERT_NE(Game->Skin, nullptr) << "Engine has no texture to stand in for the skins";
		qetest::RecordingRenderDevice device;
		RenderSubsystem renderer(&device);
		// The test calls View directly, without a renderer entry point that might set up the
		// device, so it is assigned by hand.
		renderer.View.Device = &device;

		// A lit actor in zone 1 with a light near the meshes.
		UActor* actor = blocks.New<UActor>("MeshFacesRealActor");
		// The position check below expects corners moved by the object matrix alone, so the scale
		// is 1 and the fatness of 128 must add no displacement.
		actor->DrawScale() = 1.0f;
		actor->ScaleGlow() = 1.0f;
		actor->Fatness() = 128;
		actor->AmbientGlow() = 20;
		actor->Region<PointRegion>() = PointRegion{ nullptr, 0, 1 };
		UActor* light = blocks.New<UActor>("MeshFacesRealLight");
		light->Location() = vec3(-60.0f, 20.0f, 40.0f);
		light->LightType() = 1;
		light->LightBrightness() = 200;
		light->LightSaturation() = 255;
		light->LightRadius() = 10;
		// The light is put straight into the actor's list, so no search through a level is needed
		// for it to count.
		actor->Lights.Add(light);

		// A pure translation, repeated as a plain vector in the position check below; the two must
		// be changed together.
		const mat4 objectMatrix = mat4::Translate(3.0f, -2.0f, 1.0f);
		const mat3 normalMatrix = mat3::Identity();
		uint64_t facesDrawn = 0;
		uint64_t framesDrawn = 0;
		uint64_t positionsChecked = 0;
		uint64_t facesExpected = 0;
		for (ULodMesh* mesh : Game->Meshes)
		{
			SCOPED_TRACE(mesh->Name.ToString());
			// One renderer serves all meshes, so the previous mesh's entries must go. The table is
			// then filled in the order of mesh->Textures, which lets a material's texture number
			// index both.
			renderer.MeshTextureTable.Clear();
			for (UTexture* texture : mesh->Textures)
				renderer.MeshTextureTable.Add(texture ? texture : Game->Skin);

			// The faces that should reach the device, in one pass or the other.
			uint64_t visible = 0;
			for (const LodFace& face : mesh->Faces)
			{
				if (face.MaterialIndex >= mesh->Materials.Size())
					continue;
				const LodMaterial& material = mesh->Materials[face.MaterialIndex];
				// A negative texture number means no texture, and it is tested before the cast to
				// unsigned that the size comparison needs.
				if ((uint32_t(material.MaterialFlags) & PolyFlags::Invisible) || material.MaterialTexture < 0 ||
					uint64_t(material.MaterialTexture) >= mesh->Textures.Size())
					continue;
				UTexture* texture = renderer.MeshTextureTable[uint64_t(material.MaterialTexture)];
				if (texture && !texture->Mipmaps.IsEmpty())
					visible++;
			}

			const int64_t v = mesh->FrameVertexCount;
			// First, middle and last frame: 0, 5 and 9 for a mesh of 10. A mesh with a single
			// frame is drawn three times at frame 0, and the expected count grows by the same
			// three rounds.
			for (int32_t frame : { 0, mesh->FrameCount / 2, mesh->FrameCount - 1 })
			{
				SCOPED_TRACE(frame);
				// The last frame is followed by the first: with 10 frames, (9 + 1) % 10 is 0, so
				// no vertex past the end is read.
				const int64_t next = (frame + 1) % mesh->FrameCount;
				// Frames lie one after another in the vertex array, so a frame's start is its
				// number times the vertices per frame: with 300 vertices, frame 5 starts at 1500.
				const MeshFrames frames{ v * frame, v * next, 0, 0.5f, 0.0f };
				SpecialVertexList specials;
				// Pass 0 draws the opaque faces and returns whether translucent ones were left for
				// pass 1.
				const bool translucentLeft = renderer.View.DrawLodMeshFaces(specials, actor, actor, mesh, mesh->Faces, objectMatrix, normalMatrix, 1.0f,
					mesh->SpecialVertexCount, frames, 0);
				const uint64_t opaque = device.Log.size();
				EXPECT_FALSE(renderer.View.DrawLodMeshFaces(specials, actor, actor, mesh, mesh->Faces, objectMatrix, normalMatrix, 1.0f,
					mesh->SpecialVertexCount, frames, 1));
				// The log is not cleared between the passes, so its size is the sum of both and
				// must equal the number of visible faces.
				EXPECT_EQ(device.Log.size(), visible);
				facesExpected += visible;
				// The result of pass 0 must be true exactly when pass 1 added calls; a wrong false
				// would let a caller skip faces that still need drawing.
				EXPECT_EQ(translucentLeft, device.Log.size() > opaque);

				for (const qetest::RecordedRenderCall& call : device.Log)
				{
					ASSERT_EQ(call.Name, "DrawShadedPolygon");
					ASSERT_EQ(call.Points.size(), 3u);
					ASSERT_TRUE(call.Texture.has_value());
					const float uSize = float(call.Texture->MipSizes.at(0).first);
					const float vSize = float(call.Texture->MipSizes.at(0).second);
					for (const ShadedVertex& point : call.Points)
					{
						ASSERT_TRUE(MfrFinite(point.Point) && MfrFinite(point.Light) && MfrFinite(point.Fog.xyz()));
						for (int c = 0; c < 3; c++)
						{
							ASSERT_GE(point.Light[c], 0.0f);
							ASSERT_LE(point.Light[c], 1.0f);
						}
						// Coordinates are in texels rather than fractions, and the far edge is
						// allowed: 64 is accepted on a texture 64 wide.
						ASSERT_GE(point.U, 0.0f);
						ASSERT_LE(point.U, uSize);
						ASSERT_GE(point.V, 0.0f);
						ASSERT_LE(point.V, vSize);
					}
				}
				facesDrawn += device.Log.size();
				framesDrawn++;
				// Emptied for the next frame, whose count would otherwise include these calls.
				device.Clear();
			}

			// At frame 0 the first opaque face drawn has its first corner at
			// the vertex's position, moved by the object matrix.
			for (const LodFace& face : mesh->Faces)
			{
				if (face.MaterialIndex >= mesh->Materials.Size())
					continue;
				const LodMaterial& material = mesh->Materials[face.MaterialIndex];
				const uint32_t flags = uint32_t(material.MaterialFlags);
				if ((flags & PolyFlags::Invisible) || material.MaterialTexture < 0 || uint64_t(material.MaterialTexture) >= mesh->Textures.Size())
					continue;
				UTexture* texture = renderer.MeshTextureTable[uint64_t(material.MaterialTexture)];
				if (!texture || texture->Mipmaps.IsEmpty())
					continue;
				// Pass 0 leaves such a face out, so the first logged call would belong to another
				// face. The mesh is then not counted as checked, and the comparison at the end of
				// the test fails.
				if (flags & (PolyFlags::Translucent | PolyFlags::Modulated | PolyFlags::AlphaBlend))
					break;
				// Wedges number their vertices from after the special ones: with 6 special
				// vertices, wedge vertex 10 is vertex 16. A remap table, where there is one, is
				// applied to that sum.
				uint64_t vertex = uint64_t(mesh->SpecialVertexCount) + mesh->Wedges[face.Wedge0].Vertex;
				if (!mesh->VertexRemap.IsEmpty())
					vertex = mesh->VertexRemap[vertex];
				SpecialVertexList specials;
				// Default frames read frame 0, whose vertices start at index 0, so Vertices can be
				// indexed below without a frame offset.
				renderer.View.DrawLodMeshFaces(specials, actor, actor, mesh, mesh->Faces, objectMatrix, normalMatrix, 1.0f, mesh->SpecialVertexCount,
					MeshFrames(), 0);
				ASSERT_FALSE(device.Log.empty());
				const vec3 expected = mesh->Vertices[vertex] + vec3(3.0f, -2.0f, 1.0f);
				const vec3 drawn = device.Log[0].Points.at(0).Point;
				EXPECT_NEAR(drawn.x, expected.x, 1e-3f);
				EXPECT_NEAR(drawn.y, expected.y, 1e-3f);
				EXPECT_NEAR(drawn.z, expected.z, 1e-3f);
				positionsChecked++;
				device.Clear();
				break;
			}
		}
		std::cout << "drew " << facesDrawn << " faces of " << Game->Meshes.size() << " meshes at " << framesDrawn << " frames; " << positionsChecked
				  << " first corners placed\n";
		EXPECT_EQ(facesDrawn, facesExpected);
		// A floor that keeps the test from passing when the meshes load with hardly any faces,
		// since zero drawn would equal zero expected.
		EXPECT_GT(facesDrawn, 5000u);
		EXPECT_EQ(positionsChecked, Game->Meshes.size());
	}
}
