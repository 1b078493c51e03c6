// ctest-labels: gamedata
// The scene's set-up on real maps, seen from 1024 x 768 with a field of view
// of 90 degrees: Entry loaded by the engine (from each player start) and
// DM-Fetid's level model alone (from points just in front of its node
// polygons). At each view point the view's zone is the model's region of the
// point; what the walk gathers with hidden subtrees culled is part of what it
// gathers when every box counts as visible; two set-ups gather the same; the
// walk enters no node twice; and a drawn world counts one visible frame for
// the view and one for each nested view.

#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "render/actordrawing.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "gamedata.h"
#include "recordingrenderdevice.h"
#include "scenerealfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
	using scenereal::ScenePoint;

	// A surface entry as a comparable value.
	using SceneSurfaceKey = std::tuple<const BspNode*, bool, uint32_t>;

	SceneSurfaceKey KeyOf(const SurfaceRef& surface)
	{
		return { surface.Node, surface.FrontFacing, surface.PolyFlags };
	}

	struct ScenePortalCopy
	{
		std::vector<SceneSurfaceKey> Surfaces;
		std::vector<std::tuple<int64_t, int16_t, int16_t>> Spans;
		const void* SkyZone = nullptr;
		const void* WarpZone = nullptr;
		const void* Brush = nullptr;

		bool operator==(const ScenePortalCopy&) const = default;
	};

	// What one set-up gathered, in the view's order.
	struct SceneLists
	{
		int32_t Zone = 0;
		std::vector<SceneSurfaceKey> Opaque;
		// The surfaces of the sorted list, with their distances.
		std::vector<std::pair<SceneSurfaceKey, float>> Sorted;
		std::vector<std::pair<uint32_t, const UActor*>> Actors;
		std::vector<const UActor*> Coronas;
		std::vector<ScenePortalCopy> Portals;
		int32_t NodesEntered = 0;

		bool operator==(const SceneLists&) const = default;
	};

	SceneLists CopyLists(const SceneView& view)
	{
		SceneLists lists;
		lists.Zone = view.ViewZone;
		for (const SurfaceRef& surface : view.OpaqueSurfaces)
			lists.Opaque.push_back(KeyOf(surface));
		for (const SceneSortItem& item : view.SortItems)
		{
			if (!item.Actor)
				lists.Sorted.push_back({ KeyOf(item.Surface), item.DistanceSquared });
		}
		for (const SceneActorRef& actor : view.Actors)
			lists.Actors.push_back({ actor.DrawType, actor.Actor });
		for (UActor* light : view.CoronaLights)
			lists.Coronas.push_back(light);
		for (const PortalView& portal : view.Portals)
		{
			ScenePortalCopy copy;
			for (const SurfaceRef& surface : portal.Surfaces)
				copy.Surfaces.push_back(KeyOf(surface));
			for (const CoverageSpan& span : portal.Spans)
				copy.Spans.push_back({ span.Row, span.Start, span.End });
			copy.SkyZone = portal.SkyZone;
			copy.WarpZone = portal.WarpZone;
			copy.Brush = portal.Brush;
			lists.Portals.push_back(std::move(copy));
		}
		lists.NodesEntered = view.NodesEntered;
		return lists;
	}

	// Every entry of part is one of whole.
	template<typename T>
	std::vector<T> Missing(const std::vector<T>& part, const std::vector<T>& whole)
	{
		std::set<T> all(whole.begin(), whole.end());
		std::vector<T> missing;
		for (const T& entry : part)
		{
			if (!all.count(entry))
				missing.push_back(entry);
		}
		return missing;
	}

	std::vector<SceneSurfaceKey> SortedSurfaces(const SceneLists& lists)
	{
		std::vector<SceneSurfaceKey> surfaces;
		for (const auto& item : lists.Sorted)
			surfaces.push_back(item.first);
		return surfaces;
	}

	std::vector<SceneSurfaceKey> PortalSurfaces(const SceneLists& lists)
	{
		std::vector<SceneSurfaceKey> surfaces;
		for (const ScenePortalCopy& portal : lists.Portals)
			surfaces.insert(surfaces.end(), portal.Surfaces.begin(), portal.Surfaces.end());
		return surfaces;
	}

	// The distinct nodes the view's last walk marked, less the coplanar
	// partners: the walk takes a partner's polygon with its node's without
	// entering it.
	int32_t MarkedTreeNodes(const SceneView& view, UModel* model)
	{
		std::vector<bool> partner(model->Nodes.Count, false);
		for (const BspNode& node : model->Nodes)
		{
			if (node.Coplanar >= 0 && uint64_t(node.Coplanar) < model->Nodes.Count)
				partner[uint64_t(node.Coplanar)] = true;
		}
		int32_t marked = 0;
		for (uint64_t i = 0; i < view.VisitMarks.Count && i < model->Nodes.Count; i++)
			marked += view.VisitMarks[i] == view.VisitSerial && !partner[i];
		return marked;
	}

	// How much the checks of one level saw.
	struct SceneTally
	{
		int Views = 0;
		int WithOpaque = 0;
		int WithSorted = 0;
		int WithActors = 0;
		int WithPortals = 0;
		int NestedViews = 0;
		int64_t NodesEntered = 0;
		int64_t NodesEnteredForced = 0;
		std::set<int32_t> Zones;
		// Views that look at a node's polygon, and those that gathered it.
		int LookingAtNode = 0;
		int NodeGathered = 0;
	};

	std::unique_ptr<scenereal::SceneRealWorld> World;
	std::string WorldError;

	// The renderer of the checks, one for the whole run as the engine has
	// one: the serials of its views stamp the actors of the levels.
	struct SceneRealRenderer
	{
		explicit SceneRealRenderer(scenereal::SceneRealWorld& world) : Tally(&Device), Renderer(&Tally), Host(world, &Renderer) {}

		qetest::RecordingRenderDevice Device;
		scenereal::SurfaceTallyDevice Tally;
		RenderSubsystem Renderer;
		scenereal::SceneRealHost Host;
	};
	std::unique_ptr<SceneRealRenderer> Drawing;

	class SceneReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (real)
				World = scenereal::SceneRealWorld::Open(*real, WorldError);
			if (World)
				Drawing = std::make_unique<SceneRealRenderer>(*World);
		}

		static void TearDownTestSuite()
		{
			Drawing.reset();
			World.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(World && Drawing) << WorldError;
			device = &Drawing->Device;
			tally = &Drawing->Tally;
			renderer = &Drawing->Renderer;
			host = &Drawing->Host;
		}

		// The checks at one view point of the level.
		void CheckViewPoint(ULevel* level, const ScenePoint& point, SceneTally& tally)
		{
			SCOPED_TRACE(point.Label);
			host->Level = level;
			SceneView& view = renderer->View;
			UModel* model = level->Model;

			view.ForceBoxesVisible = false;
			scenereal::SetupAt(view, point);
			const SceneLists culled = CopyLists(view);

			// The view's zone is the region's.
			UZoneInfo* levelInfo = UObject::TryCast<UZoneInfo>(World->LevelInfoOf(level));
			EXPECT_EQ(culled.Zone, int32_t(model->FindRegion(point.Location, levelInfo).ZoneNumber));

			// The walk entered each node it counts once.
			EXPECT_EQ(culled.NodesEntered, MarkedTreeNodes(view, model));
			EXPECT_GT(culled.NodesEntered, 0);
			EXPECT_LE(uint64_t(culled.NodesEntered), model->Nodes.Count);

			// A second set-up gathers the same.
			scenereal::SetupAt(view, point);
			EXPECT_TRUE(CopyLists(view) == culled) << "a second set-up gathered other lists";

			// With every box visible the walk gathers at least as much.
			view.ForceBoxesVisible = true;
			scenereal::SetupAt(view, point);
			view.ForceBoxesVisible = false;
			const SceneLists whole = CopyLists(view);
			EXPECT_EQ(whole.NodesEntered, MarkedTreeNodes(view, model));
			EXPECT_GE(whole.NodesEntered, culled.NodesEntered);
			EXPECT_EQ(Missing(culled.Opaque, whole.Opaque).size(), 0u) << "opaque surfaces gathered only with culling";
			EXPECT_EQ(Missing(SortedSurfaces(culled), SortedSurfaces(whole)).size(), 0u) << "sorted surfaces gathered only with culling";
			EXPECT_EQ(Missing(culled.Actors, whole.Actors).size(), 0u) << "actors gathered only with culling";
			EXPECT_EQ(Missing(PortalSurfaces(culled), PortalSurfaces(whole)).size(), 0u) << "portal surfaces gathered only with culling";

			// The drawn world: one visible frame for the view and one for each
			// nested view, which ends with a ClearZ.
			device->Clear();
			renderer->ViewsDrawn = 0;
			scenereal::SetupAt(view, point);
			view.DrawWorld();
			const std::vector<std::string> calls = device->Names();
			const int nested = int(std::count(calls.begin(), calls.end(), std::string("ClearZ")));
			EXPECT_EQ(renderer->ViewsDrawn, 1 + nested);

			tally.Views++;
			tally.WithOpaque += !culled.Opaque.empty();
			tally.WithSorted += !culled.Sorted.empty();
			tally.WithActors += !culled.Actors.empty();
			tally.WithPortals += !culled.Portals.empty();
			tally.NestedViews += nested;
			tally.NodesEntered += culled.NodesEntered;
			tally.NodesEnteredForced += whole.NodesEntered;
			tally.Zones.insert(culled.Zone);
			if (point.Node >= 0)
			{
				// The polygon 4 units ahead fills the middle of the picture.
				tally.LookingAtNode++;
				const BspNode* node = &model->Nodes[uint64_t(point.Node)];
				tally.NodeGathered += std::any_of(culled.Opaque.begin(), culled.Opaque.end(), [&](const SceneSurfaceKey& key) { return std::get<0>(key) == node && std::get<1>(key); });
			}
		}

		static void Report(const char* name, const SceneTally& tally)
		{
			std::printf("%s: %d views in %zu zones, %d with opaque surfaces, %d with sorted surfaces, %d with actors, %d with portals, %d nested views; nodes "
						"entered %lld culled, %lld with every box visible; %d of %d views gathered the polygon they look at\n",
				name, tally.Views, tally.Zones.size(), tally.WithOpaque, tally.WithSorted, tally.WithActors, tally.WithPortals, tally.NestedViews,
				(long long)tally.NodesEntered, (long long)tally.NodesEnteredForced, tally.NodeGathered, tally.LookingAtNode);
		}

		// The run's renderer, set once the levels are there.
		qetest::RecordingRenderDevice* device = nullptr;
		scenereal::SurfaceTallyDevice* tally = nullptr;
		RenderSubsystem* renderer = nullptr;
		scenereal::SceneRealHost* host = nullptr;
		scenereal::CollectingDrawSteps steps;
	};

	// The scene entry builds the matrix the checks set up with, and fills the
	// frame from the engine's 1024 x 768 viewport and field of view.
	TEST_F(SceneReal, TheSceneEntrySetsUpTheViewAsTheChecksDo)
	{
		ASSERT_FALSE(World->EntryViews.empty());
		const ScenePoint& point = World->EntryViews.front();
		host->Level = World->Entry;
		host->View = point;
		device->Clear();
		renderer->ViewsDrawn = 0;
		renderer->DrawScene();

		const SceneFrame& frame = renderer->View.Frame;
		EXPECT_EQ(frame.Width, 1024);
		EXPECT_EQ(frame.Height, 768);
		EXPECT_EQ(frame.FovAngle, 90.0f);
		const mat4 expected = scenereal::SceneWorldToView(point.Location, point.Rotation);
		EXPECT_EQ(std::memcmp(frame.WorldToView.Matrix, expected.Matrix, sizeof(expected.Matrix)), 0);
		const std::vector<std::string> calls = device->Names();
		EXPECT_EQ(renderer->ViewsDrawn, 1 + int(std::count(calls.begin(), calls.end(), std::string("ClearZ"))));
	}

	TEST_F(SceneReal, EntryFromEachPlayerStart)
	{
		ASSERT_FALSE(World->EntryViews.empty());
		SceneTally tally;
		for (const ScenePoint& point : World->EntryViews)
			CheckViewPoint(World->Entry, point, tally);
		Report("Entry", tally);
		EXPECT_EQ(tally.Views, int(World->EntryViews.size()));
		// From every start the walk finds walls, and the actors around it.
		EXPECT_EQ(tally.WithOpaque, tally.Views);
		EXPECT_EQ(tally.WithActors, tally.Views);
		EXPECT_GE(tally.NodesEnteredForced, tally.NodesEntered);
	}

	TEST_F(SceneReal, FetidFromInFrontOfItsNodePolygons)
	{
		SceneTally tally;
		for (const ScenePoint& point : World->FetidViews)
			CheckViewPoint(World->Fetid, point, tally);
		Report("DM-Fetid", tally);

		// Drawn, the surfaces of UTtech2 and XbpFX (the texture packages of
		// DM-Fetid's that the data holds) show their real textures; the
		// others the default texture.
		host->Level = World->Fetid;
		this->tally->Surfaces = this->tally->RealTextureSurfaces = 0;
		SceneDrawSteps::Install(&GetActorDrawing());
		for (const ScenePoint& point : World->FetidViews)
		{
			host->View = point;
			renderer->DrawScene();
		}
		SceneDrawSteps::Install(&steps);
		std::printf("DM-Fetid: %lld surfaces drawn, %lld with a real texture\n", (long long)this->tally->Surfaces, (long long)this->tally->RealTextureSurfaces);
		EXPECT_GE(this->tally->Surfaces, int64_t(tally.Views));
		EXPECT_GE(this->tally->RealTextureSurfaces * 10, this->tally->Surfaces);
		EXPECT_LT(this->tally->RealTextureSurfaces, this->tally->Surfaces);

		// Every 16th node, nearly all with a polygon.
		EXPECT_GE(tally.Views, int(World->FetidNodes / 16 * 3 / 4));
		EXPECT_GE(tally.Views, 100);
		// The views lie in more than one zone. Nearly every view gathers the
		// polygon it looks at as a front-facing opaque one (one a sliver
		// between pixel centres may miss), and the culling skips most of the
		// tree. The level has no actors.
		EXPECT_GE(tally.Zones.size(), 2u);
		EXPECT_EQ(tally.LookingAtNode, tally.Views);
		EXPECT_GE(tally.NodeGathered, tally.LookingAtNode * 9 / 10);
		EXPECT_EQ(tally.WithOpaque, tally.Views);
		EXPECT_LT(tally.NodesEntered * 2, tally.NodesEnteredForced);
		EXPECT_EQ(tally.WithActors, 0);
	}

	// CTF-Coret from three of its player starts: the walk's checks hold, and
	// the frame draws most of its surfaces with the level's real textures
	// (loaded by the renderer as it meets them), light-mapped from the
	// level's lights; the sky zones open their views.
	TEST_F(SceneReal, CoretFromThreePlayerStartsWithItsRealTextures)
	{
		ASSERT_EQ(World->CoretViews.size(), 3u);
		EXPECT_GE(World->CoretZones, 2);
		EXPECT_GE(World->CoretSkyZones, 1);
		EXPECT_GE(World->CoretLights, 100);
		SceneTally walk;
		int nestedViews = 0;
		int64_t surfaces = 0;
		int64_t real = 0;
		for (const ScenePoint& point : World->CoretViews)
		{
			CheckViewPoint(World->Coret, point, walk);
			SCOPED_TRACE(point.Label);
			host->Level = World->Coret;
			host->View = point;
			tally->Surfaces = tally->RealTextureSurfaces = tally->LightMappedSurfaces = 0;
			device->Clear();
			SceneDrawSteps::Install(&GetActorDrawing());
			renderer->DrawScene();
			SceneDrawSteps::Install(&steps);
			const std::vector<std::string> calls = device->Names();
			nestedViews += int(std::count(calls.begin(), calls.end(), std::string("ClearZ")));
			std::printf("%s: %lld surfaces drawn, %lld with a real texture, %lld light-mapped\n", point.Label.c_str(), (long long)tally->Surfaces,
				(long long)tally->RealTextureSurfaces, (long long)tally->LightMappedSurfaces);
			EXPECT_GE(tally->Surfaces, 50);
			EXPECT_GE(tally->RealTextureSurfaces * 10, tally->Surfaces * 9) << "nearly every surface has its own texture";
			EXPECT_GE(tally->LightMappedSurfaces * 2, tally->Surfaces);
			surfaces += tally->Surfaces;
			real += tally->RealTextureSurfaces;
		}
		// 374 surfaces drawn from the three starts, 370 of them with a real
		// texture.
		EXPECT_GE(surfaces, 350);
		EXPECT_GE(real, 340);
		Report("CTF-Coret", walk);
		EXPECT_EQ(nestedViews, 2) << "two starts see the sky";
		// Every texture the views met loaded.
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			EXPECT_NE(line.Text.rfind("Drawing without ", 0), 0u) << line.Text;
		EXPECT_EQ(walk.WithOpaque, walk.Views);
		EXPECT_EQ(walk.WithActors, 0);
	}

	// A texture whose load fails (its record names an export the package
	// lacks) is drawn without: the failure is logged once, nothing raises,
	// and it is not loaded again.
	TEST_F(SceneReal, ATextureWhoseLoadFailsIsDrawnWithout)
	{
		PackageManager& packages = *World->Game.engine->Packages;
		Package* map = packages.FindMapPackage("CTF-Coret");
		UClass* textureClass = packages.FindClass(NameString("Engine.Texture"));
		ASSERT_TRUE(map && textureClass);
		UTexture* broken = GC::New<UTexture>(NameString("QeBrokenTexture"), nullptr, ObjectFlags(0));
		broken->PendingLoad = std::make_unique<PendingLoad>();
		broken->PendingLoad->Package = map;
		broken->PendingLoad->ExportIndex = int32_t(map->exports.Count) + 5;
		broken->PendingLoad->Name = broken->Name;
		broken->PendingLoad->Class = textureClass;

		auto failures = [] {
			int count = 0;
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				count += line.Text.rfind("Drawing without ", 0) == 0 && line.Text.find("QeBrokenTexture") != std::string::npos;
			return count;
		};
		const int before = failures();
		UTexture* drawn = nullptr;
		ASSERT_NO_THROW(drawn = RenderSubsystem::LoadedTexture(broken));
		EXPECT_EQ(drawn, nullptr);
		EXPECT_EQ(RenderSubsystem::TextureFlagWord(broken), 0u);
		EXPECT_EQ(RenderSubsystem::LoadedTexture(broken), nullptr);
		EXPECT_EQ(failures(), before + 1);
		RenderSubsystem::ForgetFailedTextureLoads();
	}
}
