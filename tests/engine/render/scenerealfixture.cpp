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
#include "standinbotpack.h"
#include "realmap.h"
#include "render/actordrawing.h"
#include "render/rendersubsystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <set>
#include <string>

namespace scenereal
{
	mat4 SceneWorldToView(const vec3& location, const Rotator& rotation)
	{
		return ViewMatrixFromRotation(location, rotation);
	}

	// The first angle comes from the height over the horizontal length, the second from the
	// horizontal direction, so the direction need not have unit length. The cast truncates towards
	// zero.
	Rotator RotationAlong(const vec3& d)
	{
		// 65536 units make a full turn, so this is 65536 / (2 * pi). The direction (0, 1, 0) gives
		// a first angle of 0 and a second of about 16384, a quarter turn.
		const float toUnits = 10430.378f;
		return Rotator(int32_t(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * toUnits), int32_t(std::atan2(d.y, d.x) * toUnits), 0);
	}

	void SetupAt(SceneView& view, const ScenePoint& point)
	{
		// The matrix and the Coords must come from the same rotation, or the view would transform
		// points by one frame and judge directions by another.
		view.Setup(point.Location, SceneWorldToView(point.Location, point.Rotation), Coords::FromRotator(point.Rotation), false, 0, Array<CoverageSpan>(),
			vec4(0.0f, 0.0f, 0.0f, 1.0f));
	}

	// The result points into the view's nodes and the model's surface array, so it is good only
	// while both stay unchanged.
	std::vector<ViewSurface> ViewSurfaces(const SceneView& view, UModel* model)
	{
		std::vector<ViewSurface> surfaces;
		auto add = [&](const SurfaceRef& ref) {
			// The sign is tested before the cast, because a negative index cast to unsigned would
			// become a huge number. Zones[1] is the front side and Zones[0] the back.
			if (!ref.Node || ref.Node->Surface < 0 || uint64_t(ref.Node->Surface) >= model->Surfaces.Count)
				return;
			surfaces.push_back({ ref.Node, &model->Surfaces[uint64_t(ref.Node->Surface)], ref.Node->Zones[ref.FrontFacing ? 1 : 0] });
		};
		for (const SurfaceRef& ref : view.OpaqueSurfaces)
			add(ref);
		for (const SceneSortItem& item : view.SortItems)
		{
			// The sorted list mixes actors with surfaces; an item with an actor has no surface to
			// report.
			if (!item.Actor)
				add(item.Surface);
		}
		return surfaces;
	}

	int64_t GiveUnloadedActorsClassDefaults(UModel* model)
	{
		int64_t given = 0;
		// Objects that already hold properties are left alone, so a loaded actor keeps its own
		// values, and an actor listed twice is counted once when its class gave it properties.
		auto giveDefaults = [&](UObject* object) {
			if (object && object->PropertyData.Size == 0 && object->Class)
			{
				// Given in place of its load: it counts as loaded.
				object->PropertyData.Init(object->Class);
				object->PendingLoad.reset();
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
			// The engine is made later by SceneRealWorld, because the empty packages must be in
			// the scratch folder first.
			options.makeEngine = false;
			// CTF-Coret's actors refer to actors of these Botpack classes:
			// bare stand-ins let those be made (never loaded).
			std::vector<std::pair<std::string, std::string>> classes = enginetest::EntryMapBotpackClasses();
			for (const char* name : { "AlternatePath", "DefensePoint", "FlagBase", "JumpSpot", "TranslocStart", "translocdest" })
				classes.emplace_back(name, "NavigationPoint");
			for (const char* name : { "BladeHopper", "Kicker", "lightbox", "tubelight" })
				classes.emplace_back(name, "Decoration");
			for (const char* name : { "BulletBox", "EClip", "HealthVial", "MedBox", "Miniammo", "RocketPack", "ShockCore", "ShockRifle", "SniperRifle",
					 "ThighPads", "UDamage", "UT_Eightball", "UT_FlakCannon", "armor2", "flakammo", "minigun2", "ripper" })
				classes.emplace_back(name, "Inventory");
			options.botpack = classes;
			return options;
		}

		// The packages that DM-Fetid and CTF-Coret (and XbpFX, for its
		// procedural textures) import from and the data lacks: empty
		// stand-ins let those references resolve to none. Those the data
		// holds are used as they are.
		void WriteEmptyStandIns(const std::filesystem::path& gameFolder)
		{
			pkgtest::Fixture empty;
			// A name table with the single entry None and nothing else set: the package can be
			// opened but offers no objects.
			empty.Names = { "None" };
			auto standIn = [&](const std::filesystem::path& path) {
				if (!enginetest::HasPackageFile(path.parent_path(), path.filename().string()))
					pkgtest::WriteFile(path, empty.Build());
			};
			for (const char* name : { "UTtech1", "UTtech2", "DecayedS", "XbpFX", "Starship", "Nether", "Skybox", "firebr", "genfluid", "XFX" })
				standIn(gameFolder / "Textures" / (std::string(name) + ".utx"));
			standIn(gameFolder / "System" / "UnrealI.u");
			if (!enginetest::HasPackageFile(gameFolder / "System", "UnrealShare.u"))
				enginetest::WriteStandInPackage(gameFolder, "UnrealShare", { { "Fan2", "Decoration" } });
		}

		// Loads one actor of a map export by export, as the level tests take
		// maps apart: what it refers to is only made. False when it has no
		// properties afterwards (its class is one the data lacks).
		bool LoadMapActor(PackageManager& manager, UObject* actor)
		{
			if (!actor)
				return false;
			try
			{
				LoadDepthScope depth(&manager);
				actor->LoadNow();
			}
			catch (const std::exception&)
			{
				// A failed load becomes a plain false, so one actor that cannot be read does not
				// end the building of the world.
				return false;
			}
			return actor->PropertyData.Size != 0 && !actor->PendingLoad;
		}

		// Tells whether every vertex of the node can be looked up, so that callers may index Verts
		// and Points without further checks. The sum is made in 64 bits and cannot wrap, and fewer
		// than three vertices enclose no area.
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

	// The steps depend on each other: packages before engine, engine before maps, each model
	// before its views. A missing model or class throws, which Open turns into an error text.
	SceneRealWorld::SceneRealWorld(const std::filesystem::path& realGameFolder) : Game(realGameFolder, SceneGameOptions())
	{
		WriteEmptyStandIns(Game.scratch.GameFolder());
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
		// Dropped as soon as the model is taken, so that loads still queued for its references are
		// not run later.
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
			// The mean of the corners. A square from (0, 0, 0) to (64, 64, 0) has its centre at
			// (32, 32, 0); with the normal (0, 0, 1) the view stands at (32, 32, 4) and looks
			// straight down.
			centre *= 1.0f / float(node.VertexCount);
			const vec3 normal(node.Plane[0], node.Plane[1], node.Plane[2]);
			FetidViews.push_back({ centre + normal * 4.0f, RotationAlong(-normal), "DM-Fetid node " + std::to_string(i), int32_t(i) });
		}

		// CTF-Coret's level model with its zones, their sky zones and its
		// lights (those of classes the data holds), and three of its player
		// starts.
		Package* coret = engine.Packages->FindMapPackage("CTF-Coret");
		UModel* coretModel = leveltest::LevelModel(leveltest::LoadModels(coret));
		engine.Packages->pendingLoads.Clear();
		if (!coretModel || coretModel->Nodes.Count == 0)
			ThrowError("CTF-Coret has no level model");
		// The zones find their sky zone as the game's zones do when play
		// begins: the level's (last) sky zone.
		std::vector<UActor*> skyZones = leveltest::LoadEngineActors(coret, "SkyZoneInfo");
		CoretSkyZones = int64_t(skyZones.size());
		for (const ZoneEntry& zone : coretModel->ZoneList)
		{
			// Zones without an actor, or whose actor did not load, are neither counted nor given a
			// sky.
			if (!LoadMapActor(*engine.Packages, zone.ZoneActor))
				continue;
			CoretZones++;
			UZoneInfo* info = UObject::TryCast<UZoneInfo>(zone.ZoneActor);
			if (info && !skyZones.empty())
				info->SkyZone() = skyZones.back();
		}
		// The bool adds 0 or 1, so this counts the entries that loaded.
		for (UActor* light : coretModel->Lights)
			CoretLights += LoadMapActor(*engine.Packages, light);
		std::vector<UActor*> coretStarts = leveltest::LoadEngineActors(coret, "PlayerStart");
		std::vector<UActor*> coretInfos = leveltest::LoadEngineActors(coret, "LevelInfo");
		engine.Packages->pendingLoads.Clear();
		Coret = GC::New<ULevel>(NameString("QeSceneCoret"), nullptr, ObjectFlags(0));
		Coret->Model = coretModel;
		// The map's own LevelInfo is preferred; a new object of the class takes its place only
		// when the map yields none.
		coretLevelInfo = coretInfos.empty() ? nullptr : coretInfos.front();
		if (!coretLevelInfo)
			coretLevelInfo = UObject::TryCast<UActor>(engine.Packages->GetTransientPackage()->NewObject(NameString("QeSceneCoretLevelInfo"), levelInfoClass, ObjectFlags(0), true));
		// The LevelInfo is the zone of the zones without an actor.
		UZoneInfo* levelZone = UObject::TryCast<UZoneInfo>(coretLevelInfo);
		// Nothing is written to a LevelInfo without properties, nor when the map has no sky zone.
		if (levelZone && levelZone->PropertyData.Size != 0 && !skyZones.empty())
			levelZone->SkyZone() = skyZones.back();
		// One start inside, and two that see the sky through the level's
		// backdrops.
		for (const char* name : { "PlayerStart8", "PlayerStart13", "PlayerStart6" })
		{
			for (UActor* start : coretStarts)
			{
				if (start->Name == NameString(name))
					CoretViews.push_back({ start->Location(), start->Rotation(), "CTF-Coret " + start->Name.ToString(), -1 });
			}
		}
	}

	SceneRealWorld::~SceneRealWorld() = default;

	std::unique_ptr<SceneRealWorld> SceneRealWorld::Open(const std::filesystem::path& realGameFolder, std::string& error)
	{
		try
		{
			// The constructor is private, so std::make_unique cannot reach it.
			return std::unique_ptr<SceneRealWorld>(new SceneRealWorld(realGameFolder));
		}
		catch (const std::exception& e)
		{
			error = e.what();
			return nullptr;
		}
	}

	// Any level other than the two built here, Entry included, gets the engine's own LevelInfo.
	UActor* SceneRealWorld::LevelInfoOf(ULevel* level)
	{
		if (level == Fetid)
			return fetidLevelInfo;
		if (level == Coret)
			return coretLevelInfo;
		return Game.engine->LevelInfo;
	}

	// A null level, a number outside the zone list and an entry that is no UZoneInfo all end at
	// the LevelInfo.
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

	// The current host is remembered in the initializer list, before the body replaces it. Nested
	// hosts must therefore be destroyed in reverse order.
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

	// Leaves no steps installed rather than bringing back earlier ones, so two installations
	// should not overlap.
	CollectingDrawSteps::~CollectingDrawSteps()
	{
		SceneDrawSteps::Install(nullptr);
	}

	void CollectingDrawSteps::CollectActor(SceneView& view, UActor* actor)
	{
		view.Actors.Add({ actor->DrawType(), actor });
	}

	// The inner device is not owned and must outlive this one. API and Window are copied once,
	// here.
	SurfaceTallyDevice::SurfaceTallyDevice(RenderDevice* inner) : inner(inner)
	{
		API = inner->API;
		Window = inner->Window;
	}

	void SurfaceTallyDevice::Flush(bool allowPrecache)
	{
		inner->Flush(allowPrecache);
	}

	void SurfaceTallyDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
	{
		// The renderer sees only this object, so a brightness set on it has to be handed on before
		// the inner device locks.
		inner->Brightness = Brightness;
		inner->Lock(flashScale, flashFog, screenClear, hitData, hitSize);
	}

	void SurfaceTallyDevice::Unlock(bool blit)
	{
		inner->Unlock(blit);
	}

	// Each call counts as one surface, even without a texture. A texture of package Engine, or one
	// without a package, does not count as real.
	void SurfaceTallyDevice::DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet)
	{
		Surfaces++;
		UTexture* texture = surface && surface->Texture ? surface->Texture->Texture : nullptr;
		const std::string package = texture && texture->Package ? texture->Package->GetPackageName().ToString() : std::string();
		RealTextureSurfaces += !package.empty() && package != "Engine";
		LightMappedSurfaces += surface && surface->LightMap;
		inner->DrawSurface(frame, surface, facet);
	}

	// This call and the ones below are passed on without counting, so the tallies cover
	// DrawSurface alone.
	void SurfaceTallyDevice::DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags)
	{
		inner->DrawShadedPolygon(frame, texture, points, numPoints, polyFlags);
	}

	void SurfaceTallyDevice::DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl,
		float z, vec4* color, vec4* fog, uint32_t polyFlags)
	{
		inner->DrawTile(frame, texture, x, y, xl, yl, u, v, ul, vl, z, color, fog, polyFlags);
	}

	void SurfaceTallyDevice::Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		inner->Draw3DLine(frame, color, lineFlags, p1, p2);
	}

	void SurfaceTallyDevice::Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		inner->Draw2DLine(frame, color, lineFlags, p1, p2);
	}

	void SurfaceTallyDevice::Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z)
	{
		inner->Draw2DRect(frame, color, lineFlags, x1, y1, x2, y2, z);
	}

	void SurfaceTallyDevice::ClearZ(const SceneFrame* frame)
	{
		inner->ClearZ(frame);
	}

	void SurfaceTallyDevice::PushHitRecord(const uint8_t* data, int count)
	{
		inner->PushHitRecord(data, count);
	}

	void SurfaceTallyDevice::PopHitRecord(int count, bool force)
	{
		inner->PopHitRecord(count, force);
	}

	void SurfaceTallyDevice::ReadPixels(uint32_t* pixels, int width, int height)
	{
		inner->ReadPixels(pixels, width, height);
	}

	void SurfaceTallyDevice::DrawFlashOverlay()
	{
		inner->DrawFlashOverlay();
	}

	void SurfaceTallyDevice::SetSceneFrame(SceneFrame* frame)
	{
		inner->SetSceneFrame(frame);
	}

	void SurfaceTallyDevice::CacheTexture(TextureInfo* texture, uint32_t polyFlags)
	{
		inner->CacheTexture(texture, polyFlags);
	}

	// The answer is the inner device's, so the renderer picks formats that the real device can
	// take.
	bool SurfaceTallyDevice::IsTextureFormatSupported(int format)
	{
		return inner->IsTextureFormatSupported(format);
	}

	void SurfaceTallyDevice::UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height)
	{
		inner->UpdateTextureRegion(texture, x, y, width, height);
	}
}

namespace scenereal
{
	void DrawCoretViewsWithRealTextures(SceneRealWorld& world, RenderDevice* device, int width, int height, vec4 screenClear,
		const std::function<std::vector<uint32_t>()>& pixels, const std::function<void()>& afterView)
	{
		// A fatal check leaves this function at once, whereas the EXPECT checks below let the
		// remaining views run.
		ASSERT_EQ(world.CoretViews.size(), 3u);
		SurfaceTallyDevice tally(device);
		RenderSubsystem renderer(&tally);
		SceneRealHost host(world, &renderer);
		host.Width = width;
		host.Height = height;
		host.Level = world.Coret;
		// A scope object, so the steps are removed on every way out. It is declared last and goes
		// first, before the host and the renderer.
		struct ActorDrawingScope
		{
			ActorDrawingScope() { SceneDrawSteps::Install(&GetActorDrawing()); }
			~ActorDrawingScope() { SceneDrawSteps::Install(nullptr); }
		} actorDrawing;

		int64_t surfaces = 0;
		int64_t real = 0;
		for (const ScenePoint& point : world.CoretViews)
		{
			SCOPED_TRACE(point.Label);
			host.View = point;
			// The tallies start again for each view; the sums over all views are kept apart in
			// surfaces and real.
			tally.Surfaces = tally.RealTextureSurfaces = tally.LightMappedSurfaces = 0;
			tally.Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), screenClear, nullptr, nullptr);
			renderer.DrawScene();
			tally.Unlock(true);
			std::set<uint32_t> colours;
			// The mask drops the top byte, so 0xFF102030 and 0x00102030 are one colour. The frame
			// is read only after Unlock.
			for (uint32_t pixel : pixels())
				colours.insert(pixel & 0xFFFFFF);
			std::cout << point.Label << ": " << tally.Surfaces << " surfaces, " << tally.RealTextureSurfaces << " with a real texture, "
					  << tally.LightMappedSurfaces << " light-mapped; " << colours.size() << " colours" << std::endl;
			EXPECT_GE(tally.Surfaces, 50);
			// Nine tenths in whole numbers: of 60 surfaces, 54 with a real texture pass (540
			// against 540) and 53 do not. The next check asks for half in the same way.
			EXPECT_GE(tally.RealTextureSurfaces * 10, tally.Surfaces * 9);
			EXPECT_GE(tally.LightMappedSurfaces * 2, tally.Surfaces);
			EXPECT_GT(colours.size(), 500u) << "textured, lit walls are not a few flat colours";
			// An empty std::function tests false, so callers may leave the argument out.
			if (afterView)
				afterView();
			surfaces += tally.Surfaces;
			real += tally.RealTextureSurfaces;
		}
		// 374 surfaces drawn from the three starts, 370 of them with a real
		// texture (the scene checks count the same on the recording device).
		EXPECT_GE(surfaces, 350);
		// The floors lie 24 and 30 below those counts, leaving room for small changes, yet far
		// above the 150 surfaces that three views at their own minimum would give.
		EXPECT_GE(real, 340);
	}
}
