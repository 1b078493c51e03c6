#include "scenerealfixture.h"

#include "app/engine.h"
#include "core/errors.h"
#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "package/ufield.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "packagefixture.h"
#include "realmap.h"

#include <cmath>
#include <exception>
#include <string>

namespace scenereal
{
	mat4 SceneWorldToView(const vec3& location, const Rotator& rotation)
	{
		return ViewMatrixFromRotation(location, rotation);
	}

	Rotator RotationAlong(const vec3& d)
	{
		const float toUnits = 10430.378f;
		return Rotator(int32_t(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * toUnits), int32_t(std::atan2(d.y, d.x) * toUnits), 0);
	}

	void SetupAt(SceneView& view, const ScenePoint& point)
	{
		view.Setup(point.Location, SceneWorldToView(point.Location, point.Rotation), Coords::FromRotator(point.Rotation), false, 0, Array<CoverageSpan>(),
			vec4(0.0f, 0.0f, 0.0f, 1.0f));
	}

	std::vector<ViewSurface> ViewSurfaces(const SceneView& view, UModel* model)
	{
		std::vector<ViewSurface> surfaces;
		auto add = [&](const SurfaceRef& ref) {
			if (!ref.Node || ref.Node->Surface < 0 || uint64_t(ref.Node->Surface) >= model->Surfaces.Count)
				return;
			surfaces.push_back({ ref.Node, &model->Surfaces[uint64_t(ref.Node->Surface)], ref.Node->Zones[ref.FrontFacing ? 1 : 0] });
		};
		for (const SurfaceRef& ref : view.OpaqueSurfaces)
			add(ref);
		for (const SceneSortItem& item : view.SortItems)
		{
			if (!item.Actor)
				add(item.Surface);
		}
		return surfaces;
	}

	int64_t GiveUnloadedActorsClassDefaults(UModel* model)
	{
		int64_t given = 0;
		auto giveDefaults = [&](UObject* object) {
			if (object && object->PropertyData.Size == 0 && object->Class)
			{
				object->PropertyData.Init(object->Class);
				given++;
			}
		};
		for (UActor* light : model->Lights)
			giveDefaults(light);
		for (const ZoneEntry& zone : model->ZoneList)
			giveDefaults(zone.ZoneActor);
		return given;
	}

	namespace
	{
		enginetest::ScratchGameOptions SceneGameOptions()
		{
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			options.makeEngine = false;
			return options;
		}

		// The texture packages that DM-Fetid imports from and the data lacks:
		// empty stand-ins let those references resolve to none.
		void WriteEmptyTexturePackages(const std::filesystem::path& gameFolder)
		{
			pkgtest::Fixture empty;
			empty.Names = { "None" };
			for (const char* name : { "UTtech1", "UTtech2", "DecayedS", "XbpFX", "Starship", "Nether" })
			{
				std::filesystem::path path = gameFolder / "Textures" / (std::string(name) + ".utx");
				if (!std::filesystem::exists(path))
					pkgtest::WriteFile(path, empty.Build());
			}
		}

		bool HasPolygon(UModel* model, const BspNode& node)
		{
			if (node.VertexCount < 3 || node.VertexPool < 0 || uint64_t(node.VertexPool) + node.VertexCount > model->Verts.Count)
				return false;
			for (int i = 0; i < node.VertexCount; i++)
			{
				const int32_t point = model->Verts[uint64_t(node.VertexPool) + uint64_t(i)].Vertex;
				if (point < 0 || uint64_t(point) >= model->Points.Count)
					return false;
			}
			return true;
		}
	}

	SceneRealWorld::SceneRealWorld(const std::filesystem::path& realGameFolder) : Game(realGameFolder, SceneGameOptions())
	{
		WriteEmptyTexturePackages(Game.scratch.GameFolder());
		Game.MakeEngine();
		Game.LoadEntry();
		Engine& engine = *Game.engine;

		// Entry: the view of each player start. The actors are filed in the
		// BSP as the scene entry files them every frame.
		Entry = engine.Level;
		for (UActor* actor : Entry->Actors)
		{
			if (!actor)
				continue;
			actor->UpdateRenderBounds();
			if (actor->IsA(NameString("PlayerStart")))
				EntryViews.push_back({ actor->Location(), actor->Rotation(), "Entry " + actor->Name.ToString(), -1 });
		}

		// DM-Fetid's level model alone; what it refers to stays unloaded.
		Package* map = engine.Packages->FindMapPackage("DM-Fetid");
		UModel* model = leveltest::LevelModel(leveltest::LoadModels(map));
		engine.Packages->pendingLoads.Clear();
		if (!model || model->Nodes.Count == 0)
			ThrowError("DM-Fetid has no level model");
		Fetid = GC::New<ULevel>(NameString("QeSceneFetid"), nullptr, ObjectFlags(0));
		Fetid->Model = model;
		FetidNodes = model->Nodes.Count;
		UClass* levelInfoClass = engine.Packages->FindClass(NameString("Engine.LevelInfo"));
		if (!levelInfoClass)
			ThrowError("Engine.LevelInfo is missing");
		fetidLevelInfo = UObject::TryCast<UActor>(engine.Packages->GetTransientPackage()->NewObject(NameString("QeSceneFetidLevelInfo"), levelInfoClass, ObjectFlags(0), true));

		// 4 units in front of every 16th node's polygon, looking at its centre.
		for (uint64_t i = 0; i < model->Nodes.Count; i += 16)
		{
			const BspNode& node = model->Nodes[i];
			if (!HasPolygon(model, node))
				continue;
			vec3 centre(0.0f);
			for (int v = 0; v < node.VertexCount; v++)
				centre += model->Points[uint64_t(model->Verts[uint64_t(node.VertexPool) + uint64_t(v)].Vertex)];
			centre *= 1.0f / float(node.VertexCount);
			const vec3 normal(node.Plane[0], node.Plane[1], node.Plane[2]);
			FetidViews.push_back({ centre + normal * 4.0f, RotationAlong(-normal), "DM-Fetid node " + std::to_string(i), int32_t(i) });
		}
	}

	SceneRealWorld::~SceneRealWorld() = default;

	std::unique_ptr<SceneRealWorld> SceneRealWorld::Open(const std::filesystem::path& realGameFolder, std::string& error)
	{
		try
		{
			return std::unique_ptr<SceneRealWorld>(new SceneRealWorld(realGameFolder));
		}
		catch (const std::exception& e)
		{
			error = e.what();
			return nullptr;
		}
	}

	UActor* SceneRealWorld::LevelInfoOf(ULevel* level)
	{
		if (level == Fetid)
			return fetidLevelInfo;
		return Game.engine->LevelInfo;
	}

	UActor* SceneRealWorld::ZoneActor(ULevel* level, int32_t zoneNumber)
	{
		UModel* model = level ? level->Model : nullptr;
		if (model && zoneNumber >= 0 && uint64_t(zoneNumber) < model->ZoneList.Count)
		{
			if (UActor* zone = UObject::TryCast<UZoneInfo>(model->ZoneList[uint64_t(zoneNumber)].ZoneActor))
				return zone;
		}
		return LevelInfoOf(level);
	}

	SceneRealHost::SceneRealHost(SceneRealWorld& world, RenderSubsystem* renderer) : world(world), renderer(renderer), engineHost(&RenderHost::Get())
	{
		RenderHost::Install(this);
	}

	SceneRealHost::~SceneRealHost()
	{
		RenderHost::Install(engineHost);
	}

	CollectingDrawSteps::CollectingDrawSteps()
	{
		SceneDrawSteps::Install(this);
	}

	CollectingDrawSteps::~CollectingDrawSteps()
	{
		SceneDrawSteps::Install(nullptr);
	}

	void CollectingDrawSteps::CollectActor(SceneView& view, UActor* actor)
	{
		view.Actors.Add({ actor->DrawType(), actor });
	}
}
