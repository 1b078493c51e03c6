#pragma once

// A level for scene tests: two rooms joined by an opening, built node by node
// as a BSP model, with zone actors (two sky views, a linked warp-zone pair,
// an unlinked warp zone, a plain zone), a recording SceneDrawSteps and the
// fake engine of framefixture.h.
//
// World axes: x forward, y right, z up. Room A spans (-256, -256, -128) to
// (256, 256, 128), room B (256, -256, -128) to (768, 256, 128). The wall at
// x = 256 between them has an opening of y, z in [-64, 64], which a door
// polygon can close. Room B's far wall at x = 768 is a grid of 8 cells, each
// a polygon of its own with its own surface, so that a test can turn any
// cell into a sky, warp or mirror portal (cell = row * 4 + column; columns
// from y = -256 in steps of 128, row 0 below z = 0, row 1 above). A screen
// polygon at x = 700, off by default, hides the whole far wall from room B.
//
// The tree (the view's near side first):
//   root: the opening wall facing room A (plane x = 256, front towards A),
//         its frame of four pieces and the door chained coplanar;
//   front: room A's floor, ceiling, -x, -y and +y walls, each the front
//         child of the one before; render bound: room A's box;
//   back:  room B's far-wall cells, the screen, floor, ceiling, -y, +y walls
//         and the opening wall seen from B, each the front child of the one
//         before; render bound: room B's box.
// Every node's polygon has a surface of its own (base point: its first
// vertex, normal: its plane's), so flags can be changed per polygon.

#include "bspfixture.h"
#include "framefixture.h"

#include "level/actors.h"
#include "render/sceneview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scenetest
{
	// The draw steps of a scene, noted in the frame's trace: each entry names
	// the step and what it got. The actor collection appends the actor to the
	// view's Actors (draw type 2).
	class RecordingDrawSteps : public SceneDrawSteps
	{
	public:
		explicit RecordingDrawSteps(frametest::FrameTrace& trace) : trace(trace) {}

		void CollectActor(SceneView& view, UActor* actor) override;
		void DrawSurface(SceneView& view, const SurfaceRef& surface) override;
		void DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly) override;
		void DrawActorFirstPass(SceneView& view, const SceneActorRef& actor) override;
		void DrawActorSecondPass(SceneView& view, const SceneSortItem& item) override;
		void DrawCoronas(SceneView& view) override;
		void MarkWandLightSurfaces(SceneView& view, int32_t zone) override;

		// The actors collected, by name, with the depth of the collecting view.
		struct Collected
		{
			std::string Actor;
			int32_t Depth = 0;
			int32_t Serial = 0;
		};
		std::vector<Collected> CollectedActors;
		std::vector<int32_t> WandLightZones;
		// Node index of a SurfaceRef's node in the fixture's model (-1 when
		// not one of them), for readable entries.
		UModel* Model = nullptr;

	private:
		std::string NodeText(const BspNode* node) const;
		frametest::FrameTrace& trace;
	};

	// The engine with zones: the frame fixture's answers plus GetZoneInfo and
	// the Deus Ex root window.
	struct SceneHost : frametest::FakeRenderHost
	{
		UActor* GetZoneInfo(int32_t zoneNumber) override;
		UObject* RootWindow() override { return Root; }

		UModel* Model = nullptr;
		UActor* LevelInfo = nullptr;
		UObject* Root = nullptr;
	};

	class SceneFixture
	{
	public:
		// Zone numbers of the model.
		enum Zone : int32_t
		{
			ZoneNone = 0,
			ZoneRoomA = 1,
			ZoneRoomB = 2,
			ZoneSky1 = 3,
			ZoneSky2 = 4,
			ZoneWarpA = 5,
			ZoneWarpB = 6,
			ZoneWarpUnlinked = 7,
			ZonePlain = 8,
			ZoneCount = 9,
		};

		// Block layout of the fixture's own objects, past the frame fixture's.
		static constexpr uint64_t SkyZoneOffset = 96;
		static constexpr uint64_t OtherSideActorOffset = 104;
		static constexpr uint64_t OtherSideLevelOffset = 112;
		static constexpr uint64_t WarpCoordsOffset = 120;
		static constexpr uint64_t LocationOffset = 168;
		static constexpr uint64_t CollisionRadiusOffset = 180;
		static constexpr uint64_t TextureFlagsOffset = 184;
		static constexpr uint64_t BlockSize = 256;

		// The middle of each room.
		static inline const vec3 RoomACentre{ 0.0f, 0.0f, 0.0f };
		static inline const vec3 RoomBCentre{ 512.0f, 0.0f, 0.0f };

		explicit SceneFixture(const std::string& gameId = "UnrealTournament");
		~SceneFixture();
		SceneFixture(const SceneFixture&) = delete;
		SceneFixture& operator=(const SceneFixture&) = delete;

		// The game's world-to-view matrix of a view at location turned by
		// rotation (view x right, y down, z forward).
		static mat4 WorldToView(const vec3& location, const Rotator& rotation = Rotator());

		// Sets up the renderer's view (or another) at location with rotation.
		void SetupView(const vec3& location, const Rotator& rotation = Rotator(), int32_t depth = 0, bool mirrored = false);
		void SetupView(SceneView& view, const vec3& location, const Rotator& rotation = Rotator(), int32_t depth = 0, bool mirrored = false);

		// The far-wall cell's node and surface, and turning it into a portal:
		// its poly flags and the zone on its far side (Zones entry 0).
		int32_t CellNode(int cell) const { return FarCells[size_t(cell)]; }
		BspSurface& CellSurface(int cell);
		void SetCell(int cell, uint32_t polyFlags, int32_t farZone = ZoneNone);

		// Closes or opens the opening between the rooms; shows or hides the
		// screen in front of the far wall.
		void SetDoorClosed(bool closed);
		void SetScreenShown(bool shown);

		// The index of a node of the model, or -1.
		int32_t NodeIndex(const BspNode* node) const;
		// The node indices of a list of surface references.
		std::vector<int32_t> NodesOf(const Array<SurfaceRef>& surfaces) const;

		// An actor of the level (in its actor list, on a block of the fixture's
		// layout), filed at the node: it becomes the head of the node's list.
		UActor* NewLevelActor(const std::string& name, const vec3& location);
		void FileActor(UActor* actor, int32_t node);

		// A texture whose bool flag word (the word of bInvisible) is word.
		UTexture* NewTexture(const std::string& name, uint32_t word);

		// An object of class T on a zeroed block of the fixture's layout.
		template<typename T>
		T* NewObject(const std::string& name, UClass* cls = nullptr)
		{
			T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
			return object;
		}

		frametest::FrameFixture Frame;
		SceneHost Host;
		RecordingDrawSteps Steps;
		UModel* Model = nullptr;
		leveltest::BspBuilder Builder;

		// Nodes.
		int32_t OpeningWall = -1;
		int32_t Door = -1;
		int32_t RoomAFloor = -1;
		int32_t RoomACeiling = -1;
		int32_t RoomBFloor = -1;
		int32_t RoomBCeiling = -1;
		int32_t Screen = -1;
		int32_t OpeningWallFromB = -1;
		std::vector<int32_t> FarCells;
		// The render bounds of the rooms (indices of Model->Bounds).
		int32_t RoomABound = -1;
		int32_t RoomBBound = -1;

		// Zone actors: the zones' own, and the sky zones their SkyZone names.
		std::vector<UZoneInfo*> Zones;
		UActor* SkyActor1 = nullptr;
		UActor* SkyActor2 = nullptr;
		UWarpZoneInfo* WarpA = nullptr;
		UWarpZoneInfo* WarpB = nullptr;
		UWarpZoneInfo* WarpUnlinked = nullptr;

		// "Generate" raised on a warp zone: the zones it reached, in order.
		// With LinkOnGenerate the handler links the zone to WarpB.
		std::vector<std::string> Generated;
		bool LinkOnGenerate = false;

	private:
		int32_t AddPolygonNode(const vec3& normal, float w, const std::vector<vec3>& polygon, int32_t frontZone, int32_t backZone);
		int32_t AddBound(const vec3& min, const vec3& max);

		UClass* warpClass = nullptr;
		UFunction* generate = nullptr;
		uint8_t doorCount = 0;
		uint8_t screenCount = 0;
		std::vector<UObject*> blocks;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_ZoneInfo savedZoneInfo;
		PropertyOffsets_WarpZoneInfo savedWarpZoneInfo;
		PropertyOffsets_Texture savedTexture;
	};
}
