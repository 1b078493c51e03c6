/*
 * Builds a small two-room BSP level in memory and records what the scene renderer does with it.
 * The constructor redirects global property offsets, installs its own render host and draw steps,
 * then fills the model with zones, nodes and bounds; the destructor puts the globals back. The
 * draw steps write each call as text into the trace owned by the frame fixture, so a test can
 * compare the order of drawing. Tests then adjust the finished level through helpers that open the
 * door, show the screen, change a far wall cell or file actors on nodes.
 */
#include "scenefixture.h"

#include "core/coords.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "vm/nativefunctions.h"

#include <cstdio>
#include <cstdlib>

namespace scenetest
{
	namespace
	{
		std::string HexFlags(uint32_t flags)
		{
			// "0x", eight digits and the terminator take 11 characters, so any 32-bit value fits.
			char text[16];
			std::snprintf(text, sizeof(text), "0x%08x", flags);
			return text;
		}

		// Corners run round the edge of a rectangle in the plane of constant x. The winding is the
		// same whichever way the wall faces, because the facing comes from the normal given
		// separately to AddPolygonNode.
		std::vector<vec3> Quad(float x, float y0, float y1, float z0, float z1)
		{
			return { vec3(x, y0, z0), vec3(x, y1, z0), vec3(x, y1, z1), vec3(x, y0, z1) };
		}

		std::vector<vec3> FloorQuad(float z, float x0, float x1, float y0, float y1)
		{
			return { vec3(x0, y0, z), vec3(x1, y0, z), vec3(x1, y1, z), vec3(x0, y1, z) };
		}

		std::vector<vec3> SideQuad(float y, float x0, float x1, float z0, float z1)
		{
			return { vec3(x0, y, z0), vec3(x1, y, z0), vec3(x1, y, z1), vec3(x0, y, z1) };
		}

		// The four pieces of the opening wall around the opening.
		std::vector<std::vector<vec3>> FramePieces(float x)
		{
			// The lower and upper strips span the full width, so the side pieces cover only z -64
			// to 64 and nothing overlaps. What remains is the hole from -64 to 64 in both y and z,
			// which the door quad fills exactly.
			return {
				Quad(x, -256.0f, 256.0f, -128.0f, -64.0f),
				Quad(x, -256.0f, 256.0f, 64.0f, 128.0f),
				Quad(x, -256.0f, -64.0f, -64.0f, 64.0f),
				Quad(x, 64.0f, 256.0f, -64.0f, 64.0f),
			};
		}
	}

	/////////////////////////////////////////////////////////////////////////

	std::string RecordingDrawSteps::NodeText(const BspNode* node) const
	{
		// The size test comes first because an empty array has no element 0 to take the address
		// of. A null node or one from another model falls outside the range and is traced as "node
		// ?" instead of giving a meaningless index.
		if (Model && Model->Nodes.Size() > 0 && node >= &Model->Nodes[0] && node < &Model->Nodes[0] + Model->Nodes.Size())
			return "node " + std::to_string(node - &Model->Nodes[0]);
		return "node ?";
	}

	void RecordingDrawSteps::CollectActor(SceneView& view, UActor* actor)
	{
		// Name, depth and serial are copied out at the time of the call, so a test can still check
		// them after the view has been set up again.
		CollectedActors.push_back(Collected{ actor->Name.ToString(), view.Depth, view.ViewSerial });
		// The actor is also put in the view's own list, so this step feeds later passes as well as
		// recording.
		view.Actors.Add(SceneActorRef{ 2, actor });
		trace.Mark("CollectActor " + actor->Name.ToString() + " depth " + std::to_string(view.Depth));
	}

	void RecordingDrawSteps::DrawSurface(SceneView& view, const SurfaceRef& surface)
	{
		trace.Mark("DrawSurface " + NodeText(surface.Node) + (surface.FrontFacing ? " front " : " back ") + HexFlags(surface.PolyFlags) + " depth " +
			std::to_string(view.Depth));
	}

	void RecordingDrawSteps::DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly)
	{
		trace.Mark("DrawMoverOccluder " + (brush ? brush->Name.ToString() : std::string("None")) + " poly " + std::to_string(brushPoly) + " depth " +
			std::to_string(view.Depth));
	}

	void RecordingDrawSteps::DrawActorFirstPass(SceneView& view, const SceneActorRef& actor)
	{
		trace.Mark("DrawActorFirstPass " + (actor.Actor ? actor.Actor->Name.ToString() : std::string("None")) + " depth " + std::to_string(view.Depth));
	}

	void RecordingDrawSteps::DrawActorSecondPass(SceneView& view, const SceneSortItem& item)
	{
		trace.Mark("DrawActorSecondPass " + (item.Actor ? item.Actor->Name.ToString() : std::string("None")) + " kind " + std::to_string(item.Kind) +
			" depth " + std::to_string(view.Depth));
	}

	void RecordingDrawSteps::DrawCoronas(SceneView& view)
	{
		trace.Mark("DrawCoronas depth " + std::to_string(view.Depth));
	}

	void RecordingDrawSteps::MarkWandLightSurfaces(SceneView& /*view*/, int32_t zone)
	{
		// The bare zone number is kept beside the trace text so that tests can compare numbers
		// without parsing strings.
		WandLightZones.push_back(zone);
		trace.Mark("MarkWandLightSurfaces zone " + std::to_string(zone));
	}

	/////////////////////////////////////////////////////////////////////////

	UActor* SceneHost::GetZoneInfo(int32_t zoneNumber)
	{
		// Without a model, or for a number outside ZoneList, the level info is the answer; so it
		// is for an entry whose actor is not a zone info.
		if (Model && zoneNumber >= 0 && uint64_t(zoneNumber) < Model->ZoneList.Size())
		{
			UActor* zone = Model->ZoneList[uint64_t(zoneNumber)].ZoneActor;
			if (UObject::TryCast<UZoneInfo>(zone))
				return zone;
		}
		return LevelInfo;
	}

	/////////////////////////////////////////////////////////////////////////

	SceneFixture::SceneFixture(const std::string& gameId) : Frame(gameId), Steps(Frame.Trace), Model(leveltest::NewModel("SceneModel")), Builder(Model)
	{
		// The offsets are globals, so they are saved before the first change and written back by
		// the destructor. Otherwise tests that run later would read properties at this fixture's
		// offsets.
		savedActor = PropOffsets_Actor;
		savedZoneInfo = PropOffsets_ZoneInfo;
		savedWarpZoneInfo = PropOffsets_WarpZoneInfo;
		savedTexture = PropOffsets_Texture;
		// These have to be in place before the zones, actors and textures are given property
		// values.
		PropOffsets_ZoneInfo.SkyZone = { SkyZoneOffset, 1 };
		PropOffsets_WarpZoneInfo.OtherSideActor = { OtherSideActorOffset, 1 };
		PropOffsets_WarpZoneInfo.OtherSideLevel = { OtherSideLevelOffset, 1 };
		PropOffsets_WarpZoneInfo.WarpCoords = { WarpCoordsOffset, 1 };
		PropOffsets_Actor.Location = { LocationOffset, 1 };
		PropOffsets_Actor.CollisionRadius = { CollisionRadiusOffset, 1 };
		PropOffsets_Texture.bInvisible = { TextureFlagsOffset, 1 };

		// The engine: the frame fixture's answers, with zones.
		static_cast<frametest::FakeRenderHost&>(Host) = Frame.Host;
		// The assignment above copies only the base part of Host, so the two members that
		// GetZoneInfo reads are set separately.
		Host.Model = Model;
		Host.LevelInfo = Frame.LevelInfo;
		// Host and Steps are installed by address, so the fixture must stay where it is for as
		// long as they are installed.
		RenderHost::Install(&Host);
		Steps.Model = Model;
		SceneDrawSteps::Install(&Steps);
		Frame.Level->Model = Model;

		// The zones: the level info's place (0), the rooms, two sky views, the
		// warp zones and a zone without a sky.
		UClass* warp = GC::New<UClass>(NameString("SceneWarpZone"), nullptr, ObjectFlags(0));
		warp->PropertyData.Init(warp);
		warpClass = warp;
		generate = GC::New<UFunction>(NameString("Generate"), nullptr, ObjectFlags(0));
		generate->FunctionFlags = FunctionFlag::Native;
		generate->NativeIndex = 0;
		generate->NativeArgs = true;
		generate->NativeOwner = warp;
		generate->OuterStruct = warp;
		// The callback captures this, so Generate may run only while the fixture exists. It notes
		// the zone's name in both Generated and the trace.
		NativeFunctions::RegisterNativeFunc(warp->Name, NameString("Generate"), 0, [this](UObject* object, ExpressionValue*) {
			Generated.push_back(object->Name.ToString());
			Frame.Trace.Mark(object->Name.ToString() + ".Generate");
			// With this switch on, the zone being generated is linked to WarpB in the same level,
			// whichever zone it is. WarpUnlinked has no other side until then, so a test can watch
			// a link appear during the call.
			if (LinkOnGenerate)
			{
				UWarpZoneInfo* zone = UObject::Cast<UWarpZoneInfo>(object);
				zone->OtherSideActor() = WarpB;
				zone->OtherSideLevel() = Frame.Level;
			}
		});
		warp->ClassFunctions[NameString("Generate")] = generate;

		SkyActor1 = NewObject<UZoneInfo>("SkyZone1");
		SkyActor2 = NewObject<UZoneInfo>("SkyZone2");
		// The position in Zones is the zone number. Slots not assigned below stay null.
		Zones.assign(ZoneCount, nullptr);
		Zones[ZoneRoomA] = NewObject<UZoneInfo>("ZoneRoomA");
		Zones[ZoneRoomB] = NewObject<UZoneInfo>("ZoneRoomB");
		Zones[ZoneSky1] = NewObject<UZoneInfo>("ZoneSky1");
		Zones[ZoneSky2] = NewObject<UZoneInfo>("ZoneSky2");
		Zones[ZoneWarpA] = WarpA = NewObject<UWarpZoneInfo>("WarpA", warp);
		Zones[ZoneWarpB] = WarpB = NewObject<UWarpZoneInfo>("WarpB", warp);
		Zones[ZoneWarpUnlinked] = WarpUnlinked = NewObject<UWarpZoneInfo>("WarpUnlinked", warp);
		Zones[ZonePlain] = NewObject<UZoneInfo>("ZonePlain");
		// The sky views point at separate sky actors, which are not zones of the model themselves.
		// ZonePlain is left without one.
		Zones[ZoneSky1]->SkyZone() = SkyActor1;
		Zones[ZoneSky2]->SkyZone() = SkyActor2;
		WarpA->OtherSideActor() = WarpB;
		WarpA->OtherSideLevel() = Frame.Level;
		WarpB->OtherSideActor() = WarpA;
		WarpB->OtherSideLevel() = Frame.Level;
		// The warp pair: A's frame at the far wall, B's a quarter turn about z
		// away at (0, 0, 1000).
		WarpA->WarpCoords() = Coords(vec3(768.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
		WarpB->WarpCoords() = Coords(vec3(0.0f, 0.0f, 1000.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
		// The sky actors are not in Zones, so the loop below does not reach them and their level
		// is set here.
		for (UActor* actor : { static_cast<UActor*>(SkyActor1), static_cast<UActor*>(SkyActor2) })
			actor->Level() = Frame.LevelInfo;
		// Null slots are added to ZoneList too; skipping one would shift every later zone number.
		for (UZoneInfo* zone : Zones)
		{
			ZoneEntry entry;
			entry.ZoneActor = zone;
			Model->ZoneList.Add(entry);
			if (zone)
			{
				zone->Level() = Frame.LevelInfo;
				Frame.Level->Actors.Add(zone);
			}
		}

		// The opening wall, seen from room A: the root, its frame and the door
		// chained coplanar.
		const vec3 towardsA(-1.0f, 0.0f, 0.0f);
		// Planes here satisfy dot(normal, point) = w. For the wall at x = 256 with normal (-1, 0,
		// 0), w is -256; the origin gives 0, which is greater, so room A lies in front.
		const auto frame = FramePieces(256.0f);
		OpeningWall = AddPolygonNode(towardsA, -256.0f, frame[0], ZoneRoomA, ZoneRoomB);
		for (size_t i = 1; i < frame.size(); i++)
			Builder.Chain(OpeningWall, AddPolygonNode(towardsA, -256.0f, frame[i], ZoneRoomA, ZoneRoomB));
		// The door is a node of its own, so it can be switched without touching the frame around
		// it.
		Door = AddPolygonNode(towardsA, -256.0f, Quad(256.0f, -64.0f, 64.0f, -64.0f, 64.0f), ZoneRoomA, ZoneRoomB);
		Builder.Chain(OpeningWall, Door);

		// Room A: floor, ceiling, -x, -y and +y walls, facing inwards.
		RoomAFloor = AddPolygonNode(vec3(0.0f, 0.0f, 1.0f), -128.0f, FloorQuad(-128.0f, -256.0f, 256.0f, -256.0f, 256.0f), ZoneRoomA, ZoneNone);
		RoomACeiling = AddPolygonNode(vec3(0.0f, 0.0f, -1.0f), -128.0f, FloorQuad(128.0f, -256.0f, 256.0f, -256.0f, 256.0f), ZoneRoomA, ZoneNone);
		const int32_t aBack = AddPolygonNode(vec3(1.0f, 0.0f, 0.0f), -256.0f, Quad(-256.0f, -256.0f, 256.0f, -128.0f, 128.0f), ZoneRoomA, ZoneNone);
		const int32_t aLeft = AddPolygonNode(vec3(0.0f, 1.0f, 0.0f), -256.0f, SideQuad(-256.0f, -256.0f, 256.0f, -128.0f, 128.0f), ZoneRoomA, ZoneNone);
		const int32_t aRight = AddPolygonNode(vec3(0.0f, -1.0f, 0.0f), -256.0f, SideQuad(256.0f, -256.0f, 256.0f, -128.0f, 128.0f), ZoneRoomA, ZoneNone);
		// Each wall hangs in front of the one before. That works because the room is convex and
		// its inside is in front of all its planes.
		Builder.SetFront(OpeningWall, RoomAFloor);
		Builder.SetFront(RoomAFloor, RoomACeiling);
		Builder.SetFront(RoomACeiling, aBack);
		Builder.SetFront(aBack, aLeft);
		Builder.SetFront(aLeft, aRight);
		// The box encloses the whole room and is set on the floor, the first node of room A's
		// front chain.
		RoomABound = AddBound(vec3(-256.0f, -256.0f, -128.0f), vec3(256.0f, 256.0f, 128.0f));
		Model->Nodes[uint64_t(RoomAFloor)].RenderBound = RoomABound;

		// Room B: the far wall's cells, the screen, floor, ceiling, side walls
		// and the opening wall seen from B.
		const vec3 towardsB(-1.0f, 0.0f, 0.0f);
		// The far wall is a grid four cells wide and two high, each 128 units square. Cell 6 has
		// column 2 and row 1, so y0 = -256 + 256 = 0 and z0 = -128 + 128 = 0. Each cell has its
		// own node and surface, which lets SetCell change one alone; cells 1 to 7 are chained to
		// cell 0.
		for (int cell = 0; cell < 8; cell++)
		{
			const float y0 = -256.0f + 128.0f * float(cell % 4);
			const float z0 = -128.0f + 128.0f * float(cell / 4);
			const int32_t node = AddPolygonNode(towardsB, -768.0f, Quad(768.0f, y0, y0 + 128.0f, z0, z0 + 128.0f), ZoneRoomB, ZoneNone);
			FarCells.push_back(node);
			if (cell > 0)
				Builder.Chain(FarCells[0], node);
		}
		// The screen stands 68 units in front of the far wall and has room B on both sides, so it
		// does not divide zones.
		Screen = AddPolygonNode(towardsB, -700.0f, Quad(700.0f, -256.0f, 256.0f, -128.0f, 128.0f), ZoneRoomB, ZoneRoomB);
		RoomBFloor = AddPolygonNode(vec3(0.0f, 0.0f, 1.0f), -128.0f, FloorQuad(-128.0f, 256.0f, 768.0f, -256.0f, 256.0f), ZoneRoomB, ZoneNone);
		RoomBCeiling = AddPolygonNode(vec3(0.0f, 0.0f, -1.0f), -128.0f, FloorQuad(128.0f, 256.0f, 768.0f, -256.0f, 256.0f), ZoneRoomB, ZoneNone);
		const int32_t bLeft = AddPolygonNode(vec3(0.0f, 1.0f, 0.0f), -256.0f, SideQuad(-256.0f, 256.0f, 768.0f, -128.0f, 128.0f), ZoneRoomB, ZoneNone);
		const int32_t bRight = AddPolygonNode(vec3(0.0f, -1.0f, 0.0f), -256.0f, SideQuad(256.0f, 256.0f, 768.0f, -128.0f, 128.0f), ZoneRoomB, ZoneNone);
		const auto frameB = FramePieces(256.0f);
		// The same wall facing the other way: normal and w both change sign, and the front and
		// back zones swap. Only the frame is repeated; no door piece is added on this side.
		OpeningWallFromB = AddPolygonNode(vec3(1.0f, 0.0f, 0.0f), 256.0f, frameB[0], ZoneRoomB, ZoneRoomA);
		for (size_t i = 1; i < frameB.size(); i++)
			Builder.Chain(OpeningWallFromB, AddPolygonNode(vec3(1.0f, 0.0f, 0.0f), 256.0f, frameB[i], ZoneRoomB, ZoneRoomA));
		// Room B has x above 256, which is behind the root plane, so its subtree goes on the back
		// side.
		Builder.SetBack(OpeningWall, FarCells[0]);
		Builder.SetFront(FarCells[0], Screen);
		Builder.SetFront(Screen, RoomBFloor);
		Builder.SetFront(RoomBFloor, RoomBCeiling);
		Builder.SetFront(RoomBCeiling, bLeft);
		Builder.SetFront(bLeft, bRight);
		Builder.SetFront(bRight, OpeningWallFromB);
		RoomBBound = AddBound(vec3(256.0f, -256.0f, -128.0f), vec3(768.0f, 256.0f, 128.0f));
		Model->Nodes[uint64_t(FarCells[0])].RenderBound = RoomBBound;

		// The door starts open and the screen hidden.
		doorCount = Model->Nodes[uint64_t(Door)].VertexCount;
		screenCount = Model->Nodes[uint64_t(Screen)].VertexCount;
		SetDoorClosed(false);
		SetScreenShown(false);
	}

	SceneFixture::~SceneFixture()
	{
		// Generate is taken off the class first, since its callback refers to this fixture.
		warpClass->ClassFunctions.erase(NameString("Generate"));
		SceneDrawSteps::Install(nullptr);
		// Frame is a member and still alive here, so its host can take over again.
		RenderHost::Install(&Frame.Host);
		for (UObject* object : blocks)
			object->PropertyData.FreeBuffer();
		PropOffsets_Actor = savedActor;
		PropOffsets_ZoneInfo = savedZoneInfo;
		PropOffsets_WarpZoneInfo = savedWarpZoneInfo;
		PropOffsets_Texture = savedTexture;
	}

	// Adds one polygon with its own surface and returns the node index. Zones[1] is the front side
	// and Zones[0] the back; swapping them would turn every zone boundary round. The surface takes
	// the polygon's first vertex as its base and a newly added vector as its normal, whose index
	// is therefore the last one.
	int32_t SceneFixture::AddPolygonNode(const vec3& normal, float w, const std::vector<vec3>& polygon, int32_t frontZone, int32_t backZone)
	{
		const int32_t surface = Builder.AddSurface(0);
		const int32_t node = Builder.AddNodeWithPolygon(normal, w, polygon, surface);
		BspNode& n = Model->Nodes[uint64_t(node)];
		n.Zones[1] = frontZone;
		n.Zones[0] = backZone;
		BspSurface& s = Model->Surfaces[uint64_t(surface)];
		s.Base = Model->Verts[uint64_t(n.VertexPool)].Vertex;
		Model->Vectors.Add(normal);
		s.Normal = int32_t(Model->Vectors.Size() - 1);
		return node;
	}

	// The returned index is what a node's RenderBound expects.
	int32_t SceneFixture::AddBound(const vec3& min, const vec3& max)
	{
		Box box;
		box.Min = min;
		box.Max = max;
		box.IsValid = true;
		Model->Bounds.Add(box);
		return int32_t(Model->Bounds.Size() - 1);
	}

	mat4 SceneFixture::WorldToView(const vec3& location, const Rotator& rotation)
	{
		return ViewMatrixFromRotation(location, rotation);
	}

	void SceneFixture::SetupView(const vec3& location, const Rotator& rotation, int32_t depth, bool mirrored)
	{
		SetupView(Frame.Renderer.View, location, rotation, depth, mirrored);
	}

	// The matrix and the axes come from the same rotation, so they agree. Mirroring is only passed
	// on and does not change the matrix made here.
	void SceneFixture::SetupView(SceneView& view, const vec3& location, const Rotator& rotation, int32_t depth, bool mirrored)
	{
		view.Setup(location, WorldToView(location, rotation), Coords::FromRotator(rotation), mirrored, depth, Array<CoverageSpan>(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
	}

	BspSurface& SceneFixture::CellSurface(int cell)
	{
		return Model->Surfaces[uint64_t(Model->Nodes[uint64_t(CellNode(cell))].Surface)];
	}

	// The flags are replaced, not added to. Zones[0] is the back of the cell, so farZone is what a
	// viewer in room B would find behind it.
	void SceneFixture::SetCell(int cell, uint32_t polyFlags, int32_t farZone)
	{
		CellSurface(cell).PolyFlags = polyFlags;
		Model->Nodes[uint64_t(CellNode(cell))].Zones[0] = farZone;
	}

	// An open door stays in the tree and in its coplanar chain but has no vertices, so opening and
	// closing need no rebuild. SetScreenShown works the same way.
	void SceneFixture::SetDoorClosed(bool closed)
	{
		Model->Nodes[uint64_t(Door)].VertexCount = closed ? doorCount : 0;
	}

	void SceneFixture::SetScreenShown(bool shown)
	{
		Model->Nodes[uint64_t(Screen)].VertexCount = shown ? screenCount : 0;
	}

	int32_t SceneFixture::NodeIndex(const BspNode* node) const
	{
		if (Model->Nodes.Size() > 0 && node >= &Model->Nodes[0] && node < &Model->Nodes[0] + Model->Nodes.Size())
			return int32_t(node - &Model->Nodes[0]);
		return -1;
	}

	// Order is kept and a foreign node gives -1, so the result always has one entry per surface.
	std::vector<int32_t> SceneFixture::NodesOf(const Array<SurfaceRef>& surfaces) const
	{
		std::vector<int32_t> nodes;
		for (const SurfaceRef& surface : surfaces)
			nodes.push_back(NodeIndex(surface.Node));
		return nodes;
	}

	UActor* SceneFixture::NewLevelActor(const std::string& name, const vec3& location)
	{
		UActor* actor = NewObject<UActor>(name);
		actor->Level() = Frame.LevelInfo;
		actor->Location() = location;
		// The index is read before the actor is added, so it equals the slot the actor is about to
		// take.
		actor->LevelIndex = int32_t(Frame.Level->Actors.Size());
		Frame.Level->Actors.Add(actor);
		return actor;
	}

	// Puts the actor at the head of the node's list, so the last one filed comes first: filing A
	// and then B gives B, A. The link holds a pointer into Model->Nodes, so add all nodes before
	// filing actors.
	void SceneFixture::FileActor(UActor* actor, int32_t node)
	{
		BspNode& n = Model->Nodes[uint64_t(node)];
		actor->BspLink.Node = &n;
		actor->BspLink.Next = n.FiledActors;
		n.FiledActors = actor;
	}

	UTexture* SceneFixture::NewTexture(const std::string& name, uint32_t word)
	{
		UTexture* texture = NewObject<UTexture>(name);
		// The whole 32-bit word is written, so the caller sets every flag stored in it and not
		// just bInvisible.
		PropertyRef<uint32_t>(texture, PropOffsets_Texture.bInvisible) = word;
		return texture;
	}
}
