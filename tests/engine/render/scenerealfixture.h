#pragma once

// The scene on real maps, for the scene checks and benchmarks: an Engine on a
// scratch copy of the real game (stand-in Botpack.u) with Entry loaded by
// LoadMap, and the level models of DM-Fetid and CTF-Coret taken from their
// maps alone (empty stand-ins for the packages the data lacks) in levels
// built around them. DM-Fetid has no actors; CTF-Coret has its zones, sky
// zones and lights of Engine classes, loaded one by one. The textures stay
// unloaded until the renderer draws them. The views: each of Entry's player
// starts, points 4 units in front of every 16th node's polygon of DM-Fetid,
// looking at it, and three of CTF-Coret's player starts. The renderer sees a
// 1024 x 768 viewport (unless a check sets another) with a field of view of
// 90 degrees.

#include "core/coords.h"
#include "core/mat.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/sceneview.h"

#include "engineonscratchgame.h"

#include <filesystem>
#include <functional>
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
		ULevel* Coret = nullptr;
		// Three of CTF-Coret's player starts: PlayerStart8 inside, then
		// PlayerStart13 and PlayerStart6, which see the sky.
		std::vector<ScenePoint> CoretViews;
		// CTF-Coret's zone actors, sky zones and lights that loaded.
		int64_t CoretZones = 0;
		int64_t CoretSkyZones = 0;
		int64_t CoretLights = 0;

	private:
		explicit SceneRealWorld(const std::filesystem::path& realGameFolder);
		UActor* fetidLevelInfo = nullptr;
		UActor* coretLevelInfo = nullptr;
	};

	// A device that passes every call on to another and counts the surfaces
	// drawn, and those drawn with a texture of a game package that is not
	// the default texture (the level's own textures).
	class SurfaceTallyDevice : public RenderDevice
	{
	public:
		explicit SurfaceTallyDevice(RenderDevice* inner);

		void Flush(bool allowPrecache) override;
		void Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize) override;
		void Unlock(bool blit) override;
		void DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet) override;
		void DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags) override;
		void DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul, float vl, float z, vec4* color,
			vec4* fog, uint32_t polyFlags) override;
		void Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
		void Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2) override;
		void Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z) override;
		void ClearZ(const SceneFrame* frame) override;
		void PushHitRecord(const uint8_t* data, int count) override;
		void PopHitRecord(int count, bool force) override;
		void ReadPixels(uint32_t* pixels, int width, int height) override;
		void DrawFlashOverlay() override;
		void SetSceneFrame(SceneFrame* frame) override;
		void CacheTexture(TextureInfo* texture, uint32_t polyFlags) override;
		bool IsTextureFormatSupported(int format) override;
		void UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height) override;

		int64_t Surfaces = 0;
		int64_t RealTextureSurfaces = 0;
		int64_t LightMappedSurfaces = 0;

	private:
		RenderDevice* inner;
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
		int32_t ViewportWidth() override { return Width; }
		int32_t ViewportHeight() override { return Height; }
		float ViewFOV() override { return 90.0f; }
		ULevel* CurrentLevel() override { return Level; }
		vec3 ViewLocation() override { return View.Location; }
		Rotator ViewRotation() override { return View.Rotation; }
		UActor* GetZoneInfo(int32_t zoneNumber) override { return world.ZoneActor(Level, zoneNumber); }

		ULevel* Level = nullptr;
		// What ViewLocation and ViewRotation answer.
		ScenePoint View;
		int32_t Width = 1024;
		int32_t Height = 768;

	private:
		SceneRealWorld& world;
		RenderSubsystem* renderer;
		RenderHost* engineHost;
	};

	// Draws CTF-Coret from the three player starts of its views through
	// device, with the level's real textures, and checks each view: the
	// surfaces drawn, how many of them with a real texture and a light map,
	// and the colours of its picture (pixels reads the frame back). afterView
	// runs after each view's checks (a device's own error check).
	void DrawCoretViewsWithRealTextures(SceneRealWorld& world, RenderDevice* device, int width, int height, vec4 screenClear,
		const std::function<std::vector<uint32_t>()>& pixels, const std::function<void()>& afterView = {});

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
