#pragma once

// The scene on real maps, for the scene checks and benchmarks: an Engine on a
// scratch copy of the real game (stand-in Botpack.u) with Entry loaded by
// LoadMap, and DM-Fetid's level model taken from its map alone (empty
// stand-ins for the packages the data lacks, no actors) in a level built
// around it. The views: each of Entry's player starts, and points 4 units in
// front of every 16th node's polygon of DM-Fetid, looking at it. The renderer
// sees a 1024 x 768 viewport with a field of view of 90 degrees.

#include "core/coords.h"
#include "core/mat.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "render/renderhost.h"
#include "render/sceneview.h"

#include "engineonscratchgame.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ULevel;
class UModel;
struct BspNode;
struct BspSurface;

namespace scenereal
{
	// One view point of a level.
	struct ScenePoint
	{
		vec3 Location;
		Rotator Rotation;
		std::string Label;
		// The node whose polygon the view looks at, or -1.
		int32_t Node = -1;
	};

	// The world-to-view matrix of the scene entry: the inverse of the
	// rotation's frame, then the swap to view axes (x right, y down, z
	// forward), after the translation to the location.
	mat4 SceneWorldToView(const vec3& location, const Rotator& rotation);

	// The rotation that looks along the direction (no roll).
	Rotator RotationAlong(const vec3& direction);

	// Sets the view up at the point as the scene entry does for the game view.
	void SetupAt(SceneView& view, const ScenePoint& point);

	// A surface the view gathered: its node, the model's surface the node
	// names and the zone number on its visible side (the node's front zone
	// when it faces the viewer, else its back zone), whose zone actor lights
	// it.
	struct ViewSurface
	{
		const BspNode* Node = nullptr;
		const BspSurface* Surface = nullptr;
		int32_t Zone = 0;
	};

	// The surfaces of the view's opaque list, then those of its sorted list,
	// in list order; a node whose surface lies outside the model's list is
	// left out.
	std::vector<ViewSurface> ViewSurfaces(const SceneView& view, UModel* model);

	// DM-Fetid's model-only load leaves the light actors of its light list and
	// the zone actors of its zone list unloaded, with no properties to read.
	// Gives each of them that has none the defaults of its class (lights at
	// the origin with the class's type, brightness and radius; zones without
	// ambient light), so that light maps can be built over the map's own
	// entries and shadow bits. Answers how many it gave.
	int64_t GiveUnloadedActorsClassDefaults(UModel* model);

	// The real levels and their view points, made once for a program.
	class SceneRealWorld
	{
	public:
		// Null when the game data is absent (error left empty) or when the
		// world could not be made (error says why).
		static std::unique_ptr<SceneRealWorld> Open(const std::filesystem::path& realGameFolder, std::string& error);
		~SceneRealWorld();
		SceneRealWorld(const SceneRealWorld&) = delete;
		SceneRealWorld& operator=(const SceneRealWorld&) = delete;

		// The zone actor of a zone of the level's model; its LevelInfo (for
		// DM-Fetid a stand-in of the real class) when the zone has none.
		UActor* ZoneActor(ULevel* level, int32_t zoneNumber);
		UActor* LevelInfoOf(ULevel* level);

		enginetest::EngineOnScratchGame Game;
		ULevel* Entry = nullptr;
		std::vector<ScenePoint> EntryViews;
		ULevel* Fetid = nullptr;
		std::vector<ScenePoint> FetidViews;
		// DM-Fetid's nodes.
		size_t FetidNodes = 0;

	private:
		explicit SceneRealWorld(const std::filesystem::path& realGameFolder);
		UActor* fetidLevelInfo = nullptr;
	};

	// The engine as the scene sees it: the engine's own answers, with a
	// 1024 x 768 viewport, a field of view of 90 degrees and the level the
	// checks choose. Installed for as long as it lives; the engine's host
	// comes back when it goes.
	class SceneRealHost : public RenderHost
	{
	public:
		SceneRealHost(SceneRealWorld& world, RenderSubsystem* renderer);
		~SceneRealHost() override;
		SceneRealHost(const SceneRealHost&) = delete;
		SceneRealHost& operator=(const SceneRealHost&) = delete;

		RenderSubsystem* Renderer() override { return renderer; }
		int32_t ViewportWidth() override { return 1024; }
		int32_t ViewportHeight() override { return 768; }
		float ViewFOV() override { return 90.0f; }
		ULevel* CurrentLevel() override { return Level; }
		vec3 ViewLocation() override { return View.Location; }
		Rotator ViewRotation() override { return View.Rotation; }
		UActor* GetZoneInfo(int32_t zoneNumber) override { return world.ZoneActor(Level, zoneNumber); }

		ULevel* Level = nullptr;
		// What ViewLocation and ViewRotation answer.
		ScenePoint View;

	private:
		SceneRealWorld& world;
		RenderSubsystem* renderer;
		RenderHost* engineHost;
	};

	// The actor collection as a list: every actor the walk meets joins the
	// view's actors under its draw type. Installed for as long as it lives.
	class CollectingDrawSteps : public SceneDrawSteps
	{
	public:
		CollectingDrawSteps();
		~CollectingDrawSteps() override;
		CollectingDrawSteps(const CollectingDrawSteps&) = delete;
		CollectingDrawSteps& operator=(const CollectingDrawSteps&) = delete;

		void CollectActor(SceneView& view, UActor* actor) override;
	};
}
