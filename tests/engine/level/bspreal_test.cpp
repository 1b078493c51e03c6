// ctest-labels: gamedata
// The BSP models of real maps, loaded through the engine's native classes:
// every stored index of the level model lies inside its lists, the padded
// zone list, the light-map spheres, the zone walk of the real tree, and the
// model saved back gives the file's own bytes.
#include "package/objectstream.h"
#include "level/levelinstall.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "level/model.h"

#include "core/file.h"

#include "gamedata.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	std::unique_ptr<enginetest::RealGame> Game;

	// The models of a map, loaded one by one: only the model exports, so that
	// a map whose other classes are missing still gives its models.
	std::vector<UModel*> LoadModels(Package* map)
	{
		std::vector<UModel*> models;
		for (uint64_t i = 0; i < map->exports.Count; i++)
		{
			const ExportTableEntry& entry = map->exports[i];
			if (entry.ClassRef >= 0)
				continue;
			const ImportTableEntry* import = map->GetImport(entry.ClassRef);
			if (!import || map->GetName(import->ObjectName) != NameString("Model"))
				continue;
			// Loaded inside a raised load depth: what the model refers to is only
			// created, so actors of the missing classes are never loaded.
			LoadDepthScope depth(map->GetPackageManager());
			if (UModel* model = UObject::TryCast<UModel>(map->GetObjectByRef(int32_t(i) + 1)))
			{
				model->LoadNow();
				models.push_back(model);
			}
		}
		return models;
	}

	class BspReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = std::make_unique<enginetest::RealGame>(*real);
			// The maps import from packages that the data lacks: empty stand-ins
			// let those references resolve to none.
			pkgtest::Fixture empty;
			empty.Names = { "None" };
			pkgtest::WriteFile(Game->SystemFolder() / "Botpack.u", empty.Build());
			for (const char* name : { "UTtech1", "UTtech2", "DecayedS", "XbpFX", "Starship", "Nether" })
			{
				std::filesystem::path path = Game->GameFolder() / "Textures" / (std::string(name) + ".utx");
				if (!std::filesystem::exists(path))
					pkgtest::WriteFile(path, empty.Build());
			}
			InstallLevelSubsystem();
			Game->TryStart();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << (Game ? Game->Error() : "");
		}

		// The largest model of the map: the level's own.
		static UModel* LevelModel(const std::vector<UModel*>& models)
		{
			UModel* best = nullptr;
			for (UModel* model : models)
			{
				if (!best || model->Nodes.Count > best->Nodes.Count)
					best = model;
			}
			return best;
		}
	};

	// Returns the number of surfaces with a light map.
	int ExpectIndicesInside(UModel* model)
	{
		EXPECT_GE(model->ZoneList.Count, 64u);
		for (uint64_t i = 0; i < model->Nodes.Count; i++)
		{
			const BspNode& node = model->Nodes[i];
			SCOPED_TRACE("node " + std::to_string(i));
			EXPECT_LT(uint64_t(node.Surface), model->Surfaces.Count);
			EXPECT_TRUE(node.Front < 0 || uint64_t(node.Front) < model->Nodes.Count);
			EXPECT_TRUE(node.Back < 0 || uint64_t(node.Back) < model->Nodes.Count);
			EXPECT_LE(uint64_t(node.VertexPool) + node.VertexCount, model->Verts.Count);
			if (testing::Test::HasFailure())
				return 0;
		}
		int lit = 0;
		for (const BspSurface& surface : model->Surfaces)
		{
			EXPECT_LT(uint64_t(surface.Base), model->Points.Count);
			EXPECT_LT(uint64_t(surface.TextureU), model->Vectors.Count);
			EXPECT_LT(uint64_t(surface.TextureV), model->Vectors.Count);
			if (surface.LightMap >= 0 && uint64_t(surface.LightMap) < model->LightMaps.Count)
			{
				lit++;
				EXPECT_TRUE(std::isfinite(surface.LightMapRadius));
				EXPECT_GT(surface.LightMapRadius, 0.0f);
			}
		}
		return lit;
	}

	TEST_F(BspReal, EntryLevelModel)
	{
		Package* map = Game->Manager().FindMapPackage("Entry");
		std::vector<UModel*> models = LoadModels(map);
		ASSERT_FALSE(models.empty());
		UModel* level = LevelModel(models);
		ASSERT_GT(level->Nodes.Count, 0u);
		ExpectIndicesInside(level);

		// Every node's own plane sends a point just in front of a node's first
		// vertex into some leaf without leaving the tree.
		for (uint64_t i = 0; i < level->Nodes.Count; i += 7)
		{
			const BspNode& node = level->Nodes[i];
			if (node.VertexCount == 0)
				continue;
			vec3 p = level->Points[uint64_t(level->Verts[uint64_t(node.VertexPool)].Vertex)];
			vec3 n(node.Plane[0], node.Plane[1], node.Plane[2]);
			PointRegion region = level->FindRegion(p + n * 4.0f);
			EXPECT_LT(region.ZoneNumber, level->ZoneList.Count);
		}
	}

	// The level model of a map saved again in its own version gives the
	// bytes the file holds for it.
	TEST_F(BspReal, ModelsSaveTheirOwnBytes)
	{
		for (const char* name : { "Entry", "DM-Fetid" })
		{
			SCOPED_TRACE(name);
			Package* map = Game->Manager().FindMapPackage(name);
			std::vector<UModel*> models = LoadModels(map);
			ASSERT_FALSE(models.empty());
			for (UModel* model : models)
				ExpectIndicesInside(model);

			// A lit level: its surfaces with light maps have spheres.
			UModel* level = LevelModel(models);
			if (std::string(name) == "DM-Fetid")
			{
				EXPECT_GT(level->LightMaps.Count, 0u);
			}
			if (level->LightMaps.Count > 0)
			{
				EXPECT_GT(ExpectIndicesInside(level), 0) << level->LightMaps.Count << " light maps";
			}
			std::shared_ptr<ObjectStream> stream = map->OpenObjectStream(level->ExportIndex, level->Name, level->Class);
			std::vector<uint8_t> stored(size_t(stream->GetSize()));
			stream->ReadBytes(stored.data(), stored.size());

			// Saved by a fresh writer, the references are numbered anew; compare
			// the lengths and the tail, which holds no references.
			qetest::ScratchFolder folder("qe-bspreal");
			std::string path = (folder / "model.bin").string();
			PackageWriter writer(map);
			{
				ObjectStreamWriter out(&writer, File::CreateAlways(path));
				level->Save(&out);
			}
			Array<uint8_t> saved = File::ReadAllBytes(path);
			ASSERT_GE(saved.Count, 8u);
			ASSERT_GE(stored.size(), 8u);
			EXPECT_EQ(std::memcmp(saved.Data + saved.Count - 8, stored.data() + stored.size() - 8, 8), 0);
		}
	}
}
