// The scene view's set-up and BSP walk on a synthetic two-room level: the
// view's zone, front-to-back order and culling, actor collection once per
// view, the classification of polygons into the opaque list, the sorted list
// and sky, warp-zone and mirror portal records, the depth rules of nested
// views, the eye and the warp transforms, Deus Ex's render viewport, and
// hostile model indices.

#include "scenefixture.h"

#include "core/runninggame.h"
#include "render/viewportwindows.h"
#include "level/hp1actorproperties.h"
#include "package/uproperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using scenetest::SceneFixture;

namespace
{
	// The match is on the node's address, so the pointer must come from the same Model->Nodes
	// array that the view walked, and must be taken after the last node was added to it.
	bool WalkListsHold(const Array<SurfaceRef>& list, const BspNode* node)
	{
		return std::any_of(list.begin(), list.end(), [&](const SurfaceRef& s) { return s.Node == node; });
	}

	// Sort items wrap a surface reference next to their kind and distance, so the node sits one
	// level deeper here than in the opaque list.
	bool WalkSortsHold(const Array<SceneSortItem>& list, const BspNode* node)
	{
		return std::any_of(list.begin(), list.end(), [&](const SceneSortItem& s) { return s.Surface.Node == node; });
	}

	// Whether the node's polygon reached any list or portal of the view.
	bool WalkListed(const SceneView& view, const BspNode* node)
	{
		// A false result does not tell why the polygon is absent: it may be culled, invisible,
		// back-facing or rejected for a bad index. Tests that care about the reason set up the
		// level so that one cause remains.
		if (WalkListsHold(view.OpaqueSurfaces, node) || WalkSortsHold(view.SortItems, node))
			return true;
		for (const PortalView& portal : view.Portals)
		{
			if (WalkListsHold(portal.Surfaces, node))
				return true;
		}
		return false;
	}

	// Gathers the opaque list, the sort list and the surfaces of the portal records into one list.
	// Duplicates are kept on purpose, so that a polygon listed twice still shows up twice.
	std::vector<const BspNode*> WalkAllListed(const SceneView& view)
	{
		std::vector<const BspNode*> nodes;
		for (const SurfaceRef& s : view.OpaqueSurfaces)
			nodes.push_back(s.Node);
		for (const SceneSortItem& s : view.SortItems)
			nodes.push_back(s.Surface.Node);
		for (const PortalView& portal : view.Portals)
			for (const SurfaceRef& s : portal.Surfaces)
				nodes.push_back(s.Node);
		// The order is by address, which means nothing for the view but is what std::includes and
		// std::adjacent_find need from their input. Walk order is lost here, so order tests use
		// the view's own lists.
		std::sort(nodes.begin(), nodes.end());
		return nodes;
	}

	// Equal means the same spans in the same sequence. Two buffers that cover the same pixels but
	// hand them out in another order count as different, which the fan-order tests depend on.
	bool WalkSameSpans(const Array<CoverageSpan>& a, const Array<CoverageSpan>& b)
	{
		if (a.Size() != b.Size())
			return false;
		for (uint64_t i = 0; i < a.Size(); i++)
		{
			if (a[i].Row != b[i].Row || a[i].Start != b[i].Start || a[i].End != b[i].End)
				return false;
		}
		return true;
	}

	// The far cells of room B, as node pointers.
	const BspNode* WalkCell(SceneFixture& f, int cell)
	{
		// CellNode gives an index, and the pointer goes into the array's storage. Fetch it again
		// after nodes are added, because the array may have moved.
		return &f.Model->Nodes[uint64_t(f.CellNode(cell))];
	}

	// Every polygon but the given cells' only tests the coverage buffer, so
	// that those cells meet an untouched buffer.
	void WalkOnlyCellsFill(SceneFixture& f, std::initializer_list<int> cells)
	{
		// The loop runs over surfaces and not nodes, because the flags live on the surface. It has
		// to run before the view is set up, and it adds the flag without removing those a test has
		// already set.
		for (uint64_t i = 0; i < f.Model->Surfaces.Size(); i++)
		{
			bool kept = false;
			// A surface is kept when any of the named cells uses it, so the cells may be given in
			// any order.
			for (int cell : cells)
				kept = kept || f.Model->Nodes[uint64_t(f.CellNode(cell))].Surface == int32_t(i);
			if (!kept)
				f.Model->Surfaces[i].PolyFlags |= PolyFlags::Invisible;
		}
	}

	// Gives the NodesEntered value of a walk that culls nothing. Coplanar links must be -1 or
	// valid indices, since they are used directly as positions in the vector; models with damaged
	// links cannot be counted this way.
	int32_t WalkReachableNodes(SceneFixture& f)
	{
		// Every node but the coplanar members of a chain is entered by the walk.
		std::vector<bool> coplanar(f.Model->Nodes.Size(), false);
		for (const BspNode& node : f.Model->Nodes)
		{
			// A negative link ends the chain. The first node of a chain is not marked, because no
			// other node's Coplanar names it, so a chain of eight cells adds one to the count.
			if (node.Coplanar >= 0)
				coplanar[size_t(node.Coplanar)] = true;
		}
		return int32_t(std::count(coplanar.begin(), coplanar.end(), false));
	}
}

/////////////////////////////////////////////////////////////////////////////
// Set-up

TEST(SceneWalk, SetupCountsTheViewAndTakesTheNextSerialAndTheDevice)
{
	SceneFixture f;
	// The two counters start from different values, neither of them zero, so that a mix-up of the
	// two or a reset during set-up shows in the results: 3 becomes 4, and 41 is handed out while
	// 42 waits.
	f.Frame.Renderer.ViewsDrawn = 3;
	f.Frame.Renderer.NextViewSerial = 41;

	f.SetupView(SceneFixture::RoomBCentre);
	SceneView& view = f.Frame.Renderer.View;
	EXPECT_EQ(f.Frame.Renderer.ViewsDrawn, 4);
	EXPECT_EQ(view.ViewSerial, 41);
	EXPECT_EQ(f.Frame.Renderer.NextViewSerial, 42);
	EXPECT_EQ(view.Device, &f.Frame.Device);
	EXPECT_EQ(view.ViewLocation.w, 1.0f);

	// A nested view shares the counter: it never reuses its parent's serial.
	SceneView nested(&f.Frame.Renderer);
	// Set up on the same renderer, the nested view takes 42 and raises the drawn count from 4 to
	// 5.
	f.SetupView(nested, SceneFixture::RoomBCentre, Rotator(), 1);
	EXPECT_EQ(nested.ViewSerial, 42);
	EXPECT_EQ(nested.Depth, 1);
	EXPECT_EQ(f.Frame.Renderer.ViewsDrawn, 5);

	// A renderer made later goes on from there: actors stamped by the first
	// one's views are collected again by its first view.
	RenderSubsystem later(&f.Frame.Device);
	// Serials are compared with the stamps left on actors. If this renderer began again at a
	// number already used, an actor stamped with it would look collected before the walk had
	// reached it.
	SceneView laterView(&later);
	f.SetupView(laterView, SceneFixture::RoomBCentre);
	EXPECT_EQ(laterView.ViewSerial, 43);
}

// The same view is set up twice, first with a whole level and then with a broken one, so the empty
// lists at the end prove that set-up clears them and not merely that they were never filled.
TEST(SceneWalk, WithoutALevelOrModelTheFrameAndCoverageAreSetUpAndNothingIsWalked)
{
	struct Case
	{
		const char* Name;
		// Runs between the two set-ups. Each variant takes away one link of the chain from host to
		// level to model to nodes.
		std::function<void(SceneFixture&)> Break;
	};
	const Case cases[] = {
		{ "no level", [](SceneFixture& f) { f.Host.Level = nullptr; } },
		{ "a level without a model", [](SceneFixture& f) { f.Frame.Level->Model = nullptr; } },
		{ "a model without nodes", [](SceneFixture& f) { f.Frame.Level->Model = leveltest::NewModel("EmptySceneModel"); } },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		SceneView& view = f.Frame.Renderer.View;
		// A walk of the whole level first, so that the lists hold something.
		f.SetCell(1, PolyFlags::Mirror);
		f.SetCell(2, PolyFlags::Translucent);
		f.SetupView(SceneFixture::RoomBCentre);
		// Without these three checks the emptiness expected further down could pass on lists that
		// had been empty all along.
		ASSERT_FALSE(view.OpaqueSurfaces.IsEmpty()) << c.Name;
		ASSERT_FALSE(view.Portals.IsEmpty()) << c.Name;
		ASSERT_FALSE(view.SortItems.IsEmpty()) << c.Name;

		c.Break(f);
		f.SetupView(SceneFixture::RoomBCentre);
		// With nothing to search, the zone falls back to 0, and the zone found by the first walk
		// must not linger.
		EXPECT_EQ(view.ViewZone, 0) << c.Name;
		EXPECT_EQ(view.NodesEntered, 0) << c.Name;
		EXPECT_TRUE(view.OpaqueSurfaces.IsEmpty()) << c.Name;
		EXPECT_TRUE(view.SortItems.IsEmpty()) << c.Name;
		EXPECT_TRUE(view.Portals.IsEmpty()) << c.Name;
		EXPECT_TRUE(view.Actors.IsEmpty()) << c.Name;
		// The frame is still computed from the viewport, 800 pixels wide in the fixture, although
		// there is no world to draw into it.
		EXPECT_EQ(view.Frame.Width, 800) << c.Name;
		EXPECT_EQ(view.ViewLocation.x, SceneFixture::RoomBCentre.x) << c.Name;
		// The coverage buffer was loaded: the whole raster is open.
		CoverageBox ahead;
		// With the view at x = 512 looking along +x, this box starts 88 units ahead and spans 20
		// units each way across, well inside the picture. A buffer still holding the first walk's
		// polygons, or never loaded, could report it hidden.
		ahead.Min[0] = 600.0f, ahead.Min[1] = -10.0f, ahead.Min[2] = -10.0f;
		ahead.Max[0] = 610.0f, ahead.Max[1] = 10.0f, ahead.Max[2] = 10.0f;
		EXPECT_TRUE(view.Coverage.IsBoxVisible(ahead)) << c.Name;
	}
}

// Checks the zone found on the way down the tree against FindRegion for the same point, so that
// the two searches cannot drift apart on ties or on the back side of a plane.
TEST(SceneWalk, ViewZoneIsTheZoneOfTheLeafAtTheLocation)
{
	struct Case
	{
		vec3 Location;
		int32_t Zone;
	};
	const Case cases[] = {
		{ SceneFixture::RoomACentre, SceneFixture::ZoneRoomA },
		{ SceneFixture::RoomBCentre, SceneFixture::ZoneRoomB },
		// On the opening wall's plane: in front of it, so in room A.
		{ vec3(256.0f, 0.0f, 0.0f), SceneFixture::ZoneRoomA },
		// Outside both rooms, below room A's floor: the floor's back side.
		{ vec3(0.0f, 0.0f, -500.0f), SceneFixture::ZoneNone },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		// A fresh fixture for each location keeps an earlier view zone from standing in for one
		// that was not computed.
		f.SetupView(c.Location);
		EXPECT_EQ(f.Frame.Renderer.View.ViewZone, c.Zone) << c.Location.x << " " << c.Location.z;
		// The model's own region search agrees.
		EXPECT_EQ(f.Model->FindRegion(c.Location).ZoneNumber, c.Zone) << c.Location.x << " " << c.Location.z;
	}
}

TEST(SceneWalk, ZoneEntriesOutsideTheZoneListCountAsZoneZero)
{
	// Room B's view location ends at the front of the opening wall seen from B.
	SceneFixture f;
	f.SetupView(SceneFixture::RoomBCentre);
	// Establishes that the walk ends at room B's zone while the entry is intact; otherwise a zone
	// of 0 below would prove nothing.
	ASSERT_EQ(f.Frame.Renderer.View.ViewZone, SceneFixture::ZoneRoomB);
	// Just too large, negative, and far too large: the check has to cover both ends of the range
	// before the number is used to index the zone list.
	for (int32_t zone : { 200, -1, 1 << 30 })
	{
		// Entry 1 belongs to the front side of the node, which is the side on which room B's
		// centre lies.
		f.Model->Nodes[uint64_t(f.OpeningWallFromB)].Zones[1] = zone;
		f.SetupView(SceneFixture::RoomBCentre);
		EXPECT_EQ(f.Frame.Renderer.View.ViewZone, 0) << zone;
	}
}

TEST(SceneWalk, NearClipOfAMirroredNestedViewIsThePortalPlaneInViewSpace)
{
	SceneFixture f;
	SceneView view(&f.Frame.Renderer);
	// The eye stays at room B's centre with no rotation, so world x = 512 is view z = 0.
	// Mirroring, depth and portal plane are the only things that vary between calls.
	auto setup = [&](bool mirrored, int32_t depth, const vec4& plane) {
		view.Setup(SceneFixture::RoomBCentre, SceneFixture::WorldToView(SceneFixture::RoomBCentre), Coords::FromRotator(Rotator()), mirrored, depth, Array<CoverageSpan>(), plane);
	};

	// Unbounded, unmirrored or the game view: the default stays.
	setup(false, 1, vec4(1.0f, 0.0f, 0.0f, -768.0f));
	// The default plane keeps what lies at view z of 1 or more. The portal plane given here is
	// ignored, because the view is not mirrored.
	EXPECT_EQ(view.Frame.NearClip.z, 1.0f);
	EXPECT_EQ(view.Frame.NearClip.w, -1.0f);
	setup(true, 0, vec4(1.0f, 0.0f, 0.0f, -768.0f));
	EXPECT_EQ(view.Frame.NearClip.w, -1.0f);
	// The plane (0, 0, 0, 1) yields 1 for every point and so bounds nothing. It has no direction
	// to clip along, hence the default stays even in a mirrored nested view.
	setup(true, 1, vec4(0.0f, 0.0f, 0.0f, 1.0f));
	EXPECT_EQ(view.Frame.NearClip.w, -1.0f);

	// Visible beyond x = 768: 256 units ahead of the eye along view z.
	setup(true, 1, vec4(1.0f, 0.0f, 0.0f, -768.0f));
	EXPECT_NEAR(view.Frame.NearClip.x, 0.0f, 1e-6f);
	EXPECT_NEAR(view.Frame.NearClip.y, 0.0f, 1e-6f);
	EXPECT_NEAR(view.Frame.NearClip.z, 1.0f, 1e-6f);
	// View z is world x - 512, so x - 768 becomes z - 256. The looser tolerance allows for the
	// rounding of world-sized numbers in the transform.
	EXPECT_NEAR(view.Frame.NearClip.w, -256.0f, 1e-3f);
	EXPECT_EQ(view.Mirrored, true);
	// The plane is also kept in world space as it was passed in, apart from its view-space form in
	// NearClip.
	EXPECT_EQ(view.PortalPlane.w, -768.0f);
}

// Of the three titles tried, one marks surfaces, and it is given the zone number that this set-up
// found. Marking can therefore not come before the view zone is known.
TEST(SceneWalk, SecondStoryTitleMarksTheWandLightSurfacesOfTheViewZone)
{
	struct Case
	{
		const char* Game;
		bool Marks;
	};
	for (const Case& c : { Case{ "Game", true }, Case{ "HP", false }, Case{ "UnrealTournament", false } })
	{
		SceneFixture f(c.Game);
		// Without a player the story shadows have nothing to do.
		f.Host.Actor = nullptr;
		f.SetupView(SceneFixture::RoomBCentre);
		// The comparison is on the whole list, so a second call or a call with another zone would
		// fail too.
		EXPECT_EQ(f.Steps.WandLightZones, c.Marks ? std::vector<int32_t>{ SceneFixture::ZoneRoomB } : std::vector<int32_t>{}) << c.Game;
	}
}

// The exception stands in for a visible effect: it tells that the shadow pass was entered. The
// rows without it must also finish the walk, so an early return would not pass for a skipped pass.
TEST(SceneWalk, StoryShadowsRunForTheStoryTitlesUnlessThePlayerViewsAMapScreen)
{
	// The shadows read the story titles' own Actor properties, which these
	// in-memory actors lack: reaching them raises the missing-class error.
	struct Case
	{
		const char* Game;
		// Values 13, 14 and 15 turn the shadows off, while 0 and 5 leave them on.
		int32_t RendMap;
		bool ReachesShadows;
	};
	const Case cases[] = {
		{ "HP", 0, true },
		{ "Game", 5, true },
		{ "HP", 13, false },
		{ "Game", 14, false },
		{ "HP", 15, false },
		{ "UnrealTournament", 0, false },
		{ "DeusEx", 0, false },
	};
	for (const Case& c : cases)
	{
		SceneFixture f(c.Game);
		// The property needs a place in the player's memory before RendMap() can be used; the
		// offset must be set before the line below writes through it.
		PropOffsets_PlayerPawn.RendMap = { 80, 1 };
		f.Frame.Player->RendMap() = c.RendMap;
		// Gives the pass an actor to look at, 88 units ahead of the view and 100 below it.
		f.NewLevelActor("ShadowCaster", vec3(600.0f, 0.0f, -100.0f));
		if (c.ReachesShadows)
		{
			EXPECT_ANY_THROW(f.SetupView(SceneFixture::RoomBCentre)) << c.Game << " " << c.RendMap;
		}
		else
		{
			EXPECT_NO_THROW(f.SetupView(SceneFixture::RoomBCentre)) << c.Game << " " << c.RendMap;
			// A listed polygon shows that set-up went on to walk the level after leaving the
			// shadows out.
			EXPECT_FALSE(f.Frame.Renderer.View.OpaqueSurfaces.IsEmpty()) << c.Game << " " << c.RendMap;
		}
	}
}

TEST(SceneWalk, StoryShadowsUpdateTheShadowsOfCastersInSight)
{
	// The story titles' Actor class with the properties the shadow pass
	// reads, in the free end of the fixture's blocks.
	constexpr uint64_t VisibilityRadiusOffset = 192;
	constexpr uint64_t VisibilityHeightOffset = 196;
	// The two floats before it fill bytes 192 to 199. The pointer then takes 200 to 207, aligned
	// to eight bytes, and Owner follows at 208. Moving one of these offsets means checking the
	// neighbours for overlap.
	constexpr uint64_t ShadowOffset = 200;
	constexpr uint64_t OwnerOffset = 208;
	// Both flags are bits of the 32-bit word at offset 8. The cases OR them in, so that the other
	// flags in that word keep their values.
	constexpr uint32_t OnlyOwnerSeeBit = 16;
	constexpr uint32_t OwnerNoSeeBit = 32;

	struct Case
	{
		const char* Name;
		// Called once caster, shadow and player are fully linked and before set-up, so each row
		// departs from the working arrangement of the first row in one respect.
		std::function<void(SceneFixture&, UActor* caster, UActor* shadow)> Change;
		bool Updated;
	};
	// The caster stands 200 units ahead and 50 below, about 206 units from the view. A visibility
	// radius of 80 is well short of that. The height row uses 50, exactly the vertical distance,
	// and expects no update. A limit of 0 means no limit, not a limit of nothing.
	const Case cases[] = {
		{ "a caster in sight", [](SceneFixture&, UActor*, UActor*) {}, true },
		{ "hidden", [](SceneFixture&, UActor* caster, UActor*) { caster->bHidden() = true; }, false },
		{ "without a shadow", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<UObject*>(caster, { ShadowOffset, 1 }) = nullptr; }, false },
		{ "its shadow deleted", [](SceneFixture&, UActor*, UActor* shadow) { shadow->bDeleteMe() = true; }, false },
		{ "the view target seen from the eyes", [](SceneFixture& f, UActor* caster, UActor*) { f.Frame.Player->ViewTarget() = caster; }, false },
		{ "the view target from behind", [](SceneFixture& f, UActor* caster, UActor*) {
			 f.Frame.Player->ViewTarget() = caster;
			 // Seen from behind, the view target is part of the picture again, so its shadow is
			 // wanted; seen through its own eyes it is not.
			 f.Frame.Player->bBehindView() = true;
		 }, true },
		{ "visibility radius 0 does not cull", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<float>(caster, { VisibilityRadiusOffset, 1 }) = 0.0f; }, true },
		{ "beyond its visibility radius", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<float>(caster, { VisibilityRadiusOffset, 1 }) = 80.0f; }, false },
		{ "visibility height 0 does not cull", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<float>(caster, { VisibilityHeightOffset, 1 }) = 0.0f; }, true },
		{ "beyond its visibility height", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<float>(caster, { VisibilityHeightOffset, 1 }) = 50.0f; }, false },
		{ "only its owner sees it, not owned", [](SceneFixture&, UActor* caster, UActor*) { PropertyRef<uint32_t>(caster, { 8, 1 }) |= OnlyOwnerSeeBit; }, false },
		{ "only its owner sees it, owned", [](SceneFixture& f, UActor* caster, UActor*) {
			 PropertyRef<uint32_t>(caster, { 8, 1 }) |= OnlyOwnerSeeBit;
			 // The viewing player is the owner here. The flag alone, without this link, is the row
			 // above and stops the update.
			 caster->Owner() = f.Frame.Player;
		 }, true },
		{ "owned and its owner does not see it", [](SceneFixture& f, UActor* caster, UActor*) {
			 PropertyRef<uint32_t>(caster, { 8, 1 }) |= OwnerNoSeeBit;
			 caster->Owner() = f.Frame.Player;
		 }, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		SceneFixture f("HP");
		PropOffsets_PlayerPawn.RendMap = { 80, 1 };
		PropOffsets_Actor.bOnlyOwnerSee = { 8, OnlyOwnerSeeBit };
		PropOffsets_Actor.bOwnerNoSee = { 8, OwnerNoSeeBit };
		// Owner() reads and writes through this offset, so it has to be in place before the cases
		// that assign an owner run.
		PropOffsets_Actor.Owner = { OwnerOffset, 1 };

		UClass* actorClass = f.Frame.NewClassWithEvent("StoryActor", "Unused", false);
		// The offset is written before the property joins the class, because Bind takes the
		// offsets from the class's properties.
		auto addProperty = [&](UProperty* property, uint64_t offset) {
			property->DataOffset = offset;
			actorClass->Properties.Add(property);
		};
		addProperty(GC::New<UFloatProperty>(NameString("VisibilityRadius"), nullptr, ObjectFlags(0)), VisibilityRadiusOffset);
		addProperty(GC::New<UFloatProperty>(NameString("VisibilityHeight"), nullptr, ObjectFlags(0)), VisibilityHeightOffset);
		addProperty(GC::New<UObjectProperty>(NameString("Shadow"), nullptr, ObjectFlags(0)), ShadowOffset);
		// Bind has to come after all three properties were added. The check that follows confirms
		// that it picked up the offsets given here and not those of a class bound earlier.
		const HP1ActorProperties& story = HP1ActorProperties::Bind(actorClass);
		ASSERT_EQ(story.Shadow.DataOffset, ShadowOffset);
		// Makes the in-memory actor class a base of the player's class, which puts the story
		// properties within reach of a lookup that starts at the player.
		f.Frame.Player->Class->BaseStruct = actorClass;

		// From the middle of room B, a caster 200 units ahead and 50 below.
		UActor* caster = f.NewLevelActor("Caster", SceneFixture::RoomBCentre + vec3(200.0f, 0.0f, -50.0f));
		caster->CollisionRadius() = 20.0f;
		// Both limits start far beyond the 206 units to the caster, so neither culls unless a row
		// lowers it.
		PropertyRef<float>(caster, story.VisibilityRadius) = 1000.0f;
		PropertyRef<float>(caster, story.VisibilityHeight) = 1000.0f;
		UActor* shadow = f.NewObject<UActor>("CasterShadow");
		// The class carries an Update event that the fixture records, which is how the test sees
		// the call. The caster's own class has no part in that.
		shadow->Class = f.Frame.NewClassWithEvent("StoryShadow", "Update", true);
		shadow->Level() = f.Frame.LevelInfo;
		PropertyRef<UObject*>(caster, story.Shadow) = shadow;
		c.Change(f, caster, shadow);

		// Drops what was recorded while the objects were made, leaving just the events of this
		// set-up.
		f.Frame.Events.clear();
		f.SetupView(SceneFixture::RoomBCentre);
		// Asks for the right object, the right event and exactly one argument, None. Other events
		// may be recorded beside it without failing the case.
		const bool updated = std::any_of(f.Frame.Events.begin(), f.Frame.Events.end(), [](const auto& e) {
			return e.Label == "CasterShadow.Update" && e.Args == std::vector<std::string>{ "None" };
		});
		EXPECT_EQ(updated, c.Updated);
		// Undoes the link made above, so that the player's class no longer leads to this case's
		// actor class when the fixture goes away.
		f.Frame.Player->Class->BaseStruct = nullptr;
	}
}

/////////////////////////////////////////////////////////////////////////////
// The walk: order, culling, actors

TEST(SceneWalk, OpaquePolygonsCullWhatTheyHide)
{
	// From room A through the opening; the door closes it.
	struct Case
	{
		const char* Name;
		bool DoorClosed;
		bool RoomBBound;
		bool Forced;
		bool RoomBEntered;
		bool RoomBListed;
	};
	const Case cases[] = {
		{ "open", false, true, false, true, true },
		{ "closed: room B's box is hidden", true, true, false, false, false },
		{ "closed, without render bound: entered, nothing visible", true, false, false, true, false },
		{ "closed, every box visible: entered, nothing visible", true, true, true, true, false },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		f.SetDoorClosed(c.DoorClosed);
		// Cell 0 is the root of room B's subtree. A bound of -1 means that there is no box to
		// test, so the subtree has to be entered.
		if (!c.RoomBBound)
			f.Model->Nodes[uint64_t(f.CellNode(0))].RenderBound = -1;
		UActor* inB = f.NewLevelActor("ActorInRoomB", vec3(600.0f, 0.0f, -100.0f));
		// The floor lies below room B's root, so the actor is found only if the subtree is
		// entered. Polygon visibility has no say in it: with the door closed and no box, the actor
		// is still collected.
		f.FileActor(inB, f.RoomBFloor);
		SceneView& view = f.Frame.Renderer.View;
		// Must be set before the view is, since the walk happens during set-up.
		view.ForceBoxesVisible = c.Forced;
		f.SetupView(SceneFixture::RoomACentre);

		const int32_t all = WalkReachableNodes(f);
		// Room B's nodes below its root: the screen, floor, ceiling, two side
		// walls and the wall seen from B.
		const int32_t belowRoomB = 6;
		// Room B's root counts as entered even when its box is hidden, because the node is counted
		// before its box decides about the children. That is why six nodes drop out and not seven.
		EXPECT_EQ(view.NodesEntered, c.RoomBEntered ? all : all - belowRoomB) << c.Name;
		EXPECT_EQ(WalkListed(view, WalkCell(f, 1)), c.RoomBListed) << c.Name;
		EXPECT_EQ(WalkListed(view, &f.Model->Nodes[uint64_t(f.Door)]), c.DoorClosed) << c.Name;
		EXPECT_TRUE(WalkListed(view, &f.Model->Nodes[uint64_t(f.RoomAFloor)])) << c.Name;
		EXPECT_EQ(f.Steps.CollectedActors.size(), c.RoomBEntered ? 1u : 0u) << c.Name;
	}
}

// Box culling may save work but must not add or invent polygons. Two door states, four locations
// and five directions give 40 views on which this is checked.
TEST(SceneWalk, CulledListsAreASubsetOfThoseWithEveryBoxVisible)
{
	for (bool doorClosed : { false, true })
	{
		for (const vec3& location : { SceneFixture::RoomACentre, SceneFixture::RoomBCentre, vec3(-200.0f, 150.0f, 60.0f), vec3(700.0f, -200.0f, -100.0f) })
		{
			// A full turn is 65536, so these are the four quarter turns and, with 8000, a
			// direction of about 44 degrees that is not aligned with the walls.
			for (int yaw : { 0, 16384, 32768, 49152, 8000 })
			{
				SceneFixture f;
				f.SetDoorClosed(doorClosed);
				f.SetCell(2, PolyFlags::Translucent);
				SceneView& view = f.Frame.Renderer.View;
				f.SetupView(location, Rotator(0, yaw, 0));
				// Copied out now, because the next set-up of the same view replaces the lists and
				// the node count.
				const std::vector<const BspNode*> culled = WalkAllListed(view);
				const int32_t culledEntered = view.NodesEntered;
				view.ForceBoxesVisible = true;
				f.SetupView(location, Rotator(0, yaw, 0));
				const std::vector<const BspNode*> forced = WalkAllListed(view);
				// Both lists are sorted, as std::includes requires. Repeats are compared as well:
				// a node listed twice when culled would have to be listed twice when forced.
				EXPECT_TRUE(std::includes(forced.begin(), forced.end(), culled.begin(), culled.end())) << yaw;
				EXPECT_LE(culledEntered, view.NodesEntered);
				// With no box able to reject a subtree, the walk has to enter each node that is
				// not a coplanar member exactly once.
				EXPECT_EQ(view.NodesEntered, WalkReachableNodes(f));
				// The same set-up twice gives the same lists.
				f.SetupView(location, Rotator(0, yaw, 0));
				// The flag is still set for this third set-up, so it is compared with the forced
				// list and not with the culled one.
				EXPECT_EQ(WalkAllListed(view), forced);
			}
		}
	}
}

TEST(SceneWalk, OpaqueListIsFrontToBack)
{
	// From room A the near room's walls come before the opening wall, and the
	// opening wall before room B seen through it.
	SceneFixture f;
	SceneView& view = f.Frame.Renderer.View;
	f.SetupView(SceneFixture::RoomACentre);
	const std::vector<int32_t> order = f.NodesOf(view.OpaqueSurfaces);
	// A node that is absent yields the length of the list. The ASSERT_LT lines below turn that
	// into a test for presence; without them a missing far node would seem to come after
	// everything else.
	auto at = [&](int32_t node) { return std::find(order.begin(), order.end(), node) - order.begin(); };
	ASSERT_LT(at(f.RoomAFloor), int64_t(order.size()));
	ASSERT_LT(at(f.OpeningWall), int64_t(order.size()));
	ASSERT_LT(at(f.CellNode(1)), int64_t(order.size()));
	EXPECT_LT(at(f.RoomAFloor), at(f.OpeningWall));
	EXPECT_LT(at(f.OpeningWall), at(f.CellNode(1)));
	// Room B's floor is seen through the opening too, before the far wall.
	ASSERT_LT(at(f.RoomBFloor), int64_t(order.size()));
	EXPECT_LT(at(f.RoomBFloor), at(f.CellNode(1)));
}

TEST(SceneWalk, ViewOnANodePlaneCountsAsInFront)
{
	// The location lies on room B's floor plane; the eye of the matrix sits
	// above it, looking down, so the floor is visible.
	SceneFixture f;
	SceneView& view = f.Frame.Renderer.View;
	const vec3 onFloor(512.0f, 0.0f, -128.0f);
	const Rotator down(-16384, 0, 0);
	const vec3 eye(512.0f, 0.0f, 0.0f);
	// Setup is called directly because location and matrix disagree here. The location, at
	// distance 0 from the floor, decides the side of each node, while the matrix, 128 units
	// higher, decides what lands in the picture.
	view.Setup(onFloor, SceneFixture::WorldToView(eye, down), Coords::FromRotator(down), false, 0, Array<CoverageSpan>(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
	const BspNode* floor = &f.Model->Nodes[uint64_t(f.RoomBFloor)];
	// The list is searched for the reference itself, since the side that the walk chose is
	// recorded there and not on the node.
	auto it = std::find_if(view.OpaqueSurfaces.begin(), view.OpaqueSurfaces.end(), [&](const SurfaceRef& s) { return s.Node == floor; });
	ASSERT_NE(it, view.OpaqueSurfaces.end());
	EXPECT_TRUE(it->FrontFacing);
	// The floor's front child was the near one: every node below it was
	// walked, and the view zone is room B's.
	EXPECT_EQ(view.ViewZone, SceneFixture::ZoneRoomB);
}

// The renderer marks an actor by writing the view's serial into its RenderStamp. Meeting the same
// stamp again means the actor is already in this view's list, while another view has another
// serial and takes it anew.
TEST(SceneWalk, ActorsAreCollectedOncePerViewAndAgainByEachView)
{
	SceneFixture f;
	UActor* both = f.NewLevelActor("ActorOnTwoNodes", vec3(0.0f, 0.0f, 0.0f));
	UActor* other = f.NewLevelActor("ActorOnFloor", vec3(0.0f, 0.0f, -100.0f));
	// "other" first in the floor's list, then "both", which also heads the
	// ceiling's list.
	f.FileActor(both, f.RoomAFloor);
	// FileActor puts an actor at the head of the node's list, so filing "both" first and "other"
	// second gives the order other, both.
	f.FileActor(other, f.RoomAFloor);
	// Assigned directly instead of filed, because the lists are linked through the actors: "both"
	// is already the tail of the floor's list, and the ceiling can share that tail without
	// changing its link.
	f.Model->Nodes[uint64_t(f.RoomACeiling)].FiledActors = both;

	SceneView& view = f.Frame.Renderer.View;
	f.SetupView(SceneFixture::RoomACentre);
	ASSERT_EQ(view.Actors.Size(), 2u);
	EXPECT_EQ(both->RenderStamp, view.ViewSerial);
	EXPECT_EQ(other->RenderStamp, view.ViewSerial);
	// In the order of the floor's list; the ceiling (entered after the floor,
	// its front child) adds nothing.
	EXPECT_EQ(view.Actors[0].Actor, other);
	EXPECT_EQ(view.Actors[1].Actor, both);

	// A nested view has its own serial and collects them again.
	SceneView nested(&f.Frame.Renderer);
	f.SetupView(nested, SceneFixture::RoomACentre, Rotator(), 1);
	EXPECT_EQ(nested.Actors.Size(), 2u);
	EXPECT_EQ(both->RenderStamp, nested.ViewSerial);

	// The next frame's set-up collects them afresh.
	f.SetupView(SceneFixture::RoomACentre);
	EXPECT_EQ(view.Actors.Size(), 2u);
	// Three set-ups with two actors each. Counting the collection calls catches an actor that was
	// collected twice but listed once.
	EXPECT_EQ(f.Steps.CollectedActors.size(), 6u);
}

/////////////////////////////////////////////////////////////////////////////
// Polygons and portals

TEST(SceneWalk, OrdinaryPolygonsGoToTheListThatTheirFlagsName)
{
	// Listing and filling are independent. A masked polygon is opaque in the list yet leaves the
	// buffer open, since it may have holes, while an occluding one is sorted and still hides what
	// is behind it.
	struct Case
	{
		const char* Name;
		uint32_t PolyFlags;
		uint32_t TextureWord;
		bool Opaque;
		bool Sorted;
		// The cell behind the screen stays visible: the polygon did not fill.
		bool Fills;
	};
	const Case cases[] = {
		{ "plain", 0, 0, true, false, true },
		{ "masked", PolyFlags::Masked, 0, true, false, false },
		{ "translucent", PolyFlags::Translucent, 0, false, true, false },
		{ "modulated", PolyFlags::Modulated, 0, false, true, false },
		{ "occluding", PolyFlags::Occlude, 0, false, true, true },
		{ "invisible", PolyFlags::Invisible, 0, false, false, false },
		{ "a translucent texture", 0, PolyFlags::Translucent, false, true, false },
		{ "an invisible texture", 0, PolyFlags::Invisible, false, false, false },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		// The screen in front of the far wall takes the flags under test.
		f.SetScreenShown(true);
		// The fields are changed on the surface and not on the node, so they must be in place
		// before set-up reads them.
		BspSurface& screen = f.Model->Surfaces[uint64_t(f.Model->Nodes[uint64_t(f.Screen)].Surface)];
		screen.PolyFlags = c.PolyFlags;
		if (c.TextureWord)
			screen.Texture = f.NewTexture("ScreenTexture", c.TextureWord);
		SceneView& view = f.Frame.Renderer.View;
		f.SetupView(SceneFixture::RoomBCentre);

		const BspNode* node = &f.Model->Nodes[uint64_t(f.Screen)];
		EXPECT_EQ(WalkListsHold(view.OpaqueSurfaces, node), c.Opaque) << c.Name;
		EXPECT_EQ(WalkSortsHold(view.SortItems, node), c.Sorted) << c.Name;
		// Cell 1 lies behind the screen, which makes it the probe for filling: it is listed
		// exactly when the screen left the buffer open.
		EXPECT_EQ(WalkListed(view, WalkCell(f, 1)), !c.Fills) << c.Name;
		// Surface and texture flags are joined before the polygon is classified, and the joined
		// word is what the lists carry. A translucent texture thus sorts a surface whose own flags
		// are 0.
		const uint32_t flags = c.PolyFlags | c.TextureWord;
		for (const SurfaceRef& s : view.OpaqueSurfaces)
		{
			if (s.Node == node)
			{
				EXPECT_EQ(s.PolyFlags, flags) << c.Name;
				EXPECT_TRUE(s.FrontFacing) << c.Name;
			}
		}
		// There is no search for the screen's node here, as it is the one polygon in this level
		// that can be sorted. Its expected distance is 35344 + 65536 + 16384 = 117264, left
		// squared because sorting needs just the order.
		for (const SceneSortItem& item : view.SortItems)
		{
			EXPECT_EQ(item.Kind, 0) << c.Name;
			EXPECT_EQ(item.Actor, nullptr) << c.Name;
			EXPECT_EQ(item.Surface.PolyFlags, flags) << c.Name;
			// From the view to the surface's base point, (700, -256, -128).
			EXPECT_FLOAT_EQ(item.DistanceSquared, 188.0f * 188.0f + 256.0f * 256.0f + 128.0f * 128.0f) << c.Name;
		}
	}
}

// Each row sets the flags and far zones of some cells of the far wall and then names the fate of
// each: a record, the opaque list, or no list at all.
TEST(SceneWalk, PortalPolygonsBecomeRecords)
{
	using Z = SceneFixture;
	struct Cell
	{
		int Index;
		uint32_t Flags;
		int32_t FarZone;
	};
	struct Record
	{
		// "sky1", "sky2", "warpA", "warpUnlinked" or "mirror"
		const char* Kind;
		// Cell numbers in the order in which they joined the record, which is the order along the
		// coplanar chain.
		std::vector<int> Cells;
	};
	struct Case
	{
		const char* Name;
		std::vector<Cell> Cells;
		std::vector<Record> Records;
		// Cells drawn as ordinary polygons, and cells that vanish.
		std::vector<int> Ordinary;
		std::vector<int> Gone;
		// These members have defaults so that rows at depth 0, with the screen hidden and no
		// Generate event, can leave them out.
		int32_t Depth = 0;
		bool Screen = false;
		// Lets the fixture's Generate event supply the missing other side, so that the same
		// polygon can be tried with the link failing and succeeding.
		bool LinkOnGenerate = false;
		std::vector<std::string> Generated = {};
	};
	const uint32_t sky = PolyFlags::Backdrop;
	const uint32_t warp = PolyFlags::WarpPortal;
	const uint32_t mirror = PolyFlags::Mirror;
	// Records are opened when a kind or zone is first met and joined afterwards. In the row with
	// every kind, cell 0 opens the mirror record, cells 1 and 2 open two more, cell 3 joins the
	// first, and cell 4 opens the fourth. Depth 3 is the last at which sky and warp are followed;
	// a mirror vanishes there, and from depth 4 on they are all drawn as plain polygons.
	const Case cases[] = {
		{ "a sky", { { 1, sky, Z::ZoneSky1 } }, { { "sky1", { 1 } } }, {}, {} },
		{ "sky polygons of one sky zone share a record, another sky zone has its own",
			{ { 1, sky, Z::ZoneSky1 }, { 2, sky, Z::ZoneSky2 }, { 5, sky, Z::ZoneSky1 } }, { { "sky1", { 1, 5 } }, { "sky2", { 2 } } }, {}, {} },
		{ "a sky polygon whose far zone has no sky zone is ordinary", { { 1, sky, Z::ZonePlain } }, {}, { 1 }, {} },
		{ "a sky polygon into no zone: the level's, without sky", { { 1, sky, Z::ZoneNone } }, {}, { 1 }, {} },
		{ "a backdrop that is also invisible is no portal and is not drawn", { { 1, sky | PolyFlags::Invisible, Z::ZoneSky1 } }, {}, {}, { 1 } },
		{ "two mirrors share one record", { { 0, mirror, 0 }, { 3, mirror, 0 } }, { { "mirror", { 0, 3 } } }, {}, {} },
		{ "a linked warp zone", { { 6, warp, Z::ZoneWarpA } }, { { "warpA", { 6 } } }, {}, {} },
		{ "a warp polygon into zone 0 is ordinary", { { 6, warp, Z::ZoneNone } }, {}, { 6 }, {} },
		{ "a warp polygon into a zone that is no warp zone is ordinary", { { 6, warp, Z::ZonePlain } }, {}, { 6 }, {} },
		{ "an unlinked warp zone gets Generate and stays ordinary", { { 7, warp, Z::ZoneWarpUnlinked } }, {}, { 7 }, {}, 0, false, false,
			{ "WarpUnlinked" } },
		{ "an unlinked warp zone linked by Generate becomes a portal", { { 7, warp, Z::ZoneWarpUnlinked } }, { { "warpUnlinked", { 7 } } }, {}, {}, 0, false,
			true, { "WarpUnlinked" } },
		{ "every kind in one view, records in the order met",
			{ { 0, mirror, 0 }, { 1, sky, Z::ZoneSky1 }, { 2, warp, Z::ZoneWarpA }, { 3, mirror, 0 }, { 4, sky, Z::ZoneSky2 } },
			{ { "mirror", { 0, 3 } }, { "sky1", { 1 } }, { "warpA", { 2 } }, { "sky2", { 4 } } }, {}, {} },
		{ "portals hidden behind an opaque polygon open no record", { { 0, mirror, 0 }, { 1, sky, Z::ZoneSky1 }, { 2, warp, Z::ZoneWarpA } }, {}, {},
			{ 0, 1, 2 }, 0, true },
		{ "at depth 1 a facing mirror is followed", { { 0, mirror, 0 } }, { { "mirror", { 0 } } }, {}, {}, 1 },
		{ "at depth 3 a mirror vanishes, sky and warp are followed", { { 0, mirror, 0 }, { 1, sky, Z::ZoneSky1 }, { 2, warp, Z::ZoneWarpA } },
			{ { "sky1", { 1 } }, { "warpA", { 2 } } }, {}, { 0 }, 3 },
		{ "at depth 4 every portal polygon is ordinary", { { 0, mirror, 0 }, { 1, sky, Z::ZoneSky1 }, { 2, warp, Z::ZoneWarpA } }, {}, { 0, 1, 2 }, {},
			4 },
		{ "at depth 5 too", { { 0, mirror, 0 }, { 1, sky, Z::ZoneSky1 } }, {}, { 0, 1 }, {}, 5 },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		for (const Cell& cell : c.Cells)
			f.SetCell(cell.Index, cell.Flags, cell.FarZone);
		// The screen is a plain polygon in front of the cells and is reached before them. When
		// shown, it fills the buffer and leaves the portals no spans.
		f.SetScreenShown(c.Screen);
		f.LinkOnGenerate = c.LinkOnGenerate;
		// A view of its own is used instead of the renderer's game view, because many rows run at
		// a nested depth.
		SceneView view(&f.Frame.Renderer);
		f.SetupView(view, SceneFixture::RoomBCentre, Rotator(), c.Depth);

		// Has to stop the test on failure, since the loop below indexes the view's records by the
		// expected count.
		ASSERT_EQ(view.Portals.Size(), c.Records.size()) << c.Name;
		for (size_t i = 0; i < c.Records.size(); i++)
		{
			const PortalView& portal = view.Portals[i];
			const std::string kind = c.Records[i].Kind;
			// A mirror is recognised by having neither zone, so both pointers come out null for it
			// and the record must match that.
			UActor* skyZone = kind == "sky1" ? f.SkyActor1 : kind == "sky2" ? f.SkyActor2 : nullptr;
			UWarpZoneInfo* warpZone = kind == "warpA" ? f.WarpA : kind == "warpUnlinked" ? f.WarpUnlinked : nullptr;
			EXPECT_EQ(portal.SkyZone, skyZone) << c.Name << " record " << i;
			EXPECT_EQ(portal.WarpZone, warpZone) << c.Name << " record " << i;
			// The brush fields stay unset, because these portals come from the level's own nodes.
			EXPECT_EQ(portal.Brush, nullptr) << c.Name;
			EXPECT_EQ(portal.BrushPoly, -1) << c.Name;
			ASSERT_EQ(portal.Surfaces.Size(), c.Records[i].Cells.size()) << c.Name << " record " << i;
			for (size_t j = 0; j < c.Records[i].Cells.size(); j++)
			{
				EXPECT_EQ(portal.Surfaces[j].Node, WalkCell(f, c.Records[i].Cells[j])) << c.Name << " record " << i;
				EXPECT_TRUE(portal.Surfaces[j].FrontFacing) << c.Name;
			}
			// A record without spans would have nothing to show through, so a polygon that opens
			// no pixels must not create one.
			EXPECT_FALSE(portal.Spans.IsEmpty()) << c.Name << " record " << i;
		}
		for (int cell : c.Ordinary)
			EXPECT_TRUE(WalkListsHold(view.OpaqueSurfaces, WalkCell(f, cell))) << c.Name << " cell " << cell;
		// Gone is stricter than not being a portal: the polygon must be missing from the opaque
		// and sort lists as well.
		for (int cell : c.Gone)
			EXPECT_FALSE(WalkListed(view, WalkCell(f, cell))) << c.Name << " cell " << cell;
		// Rows that name no event expect an empty list, which also checks that Generate is not
		// sent to zones that are linked, to zone 0, or to zones that are no warp zones.
		EXPECT_EQ(f.Generated, c.Generated) << c.Name;
	}
}

TEST(SceneWalk, PortalSpansAreThoseThePolygonsOpenedAndJoinInOrder)
{
	// Two sky cells of one zone: the record's spans are the first cell's
	// followed by the second's, exactly as the buffer hands them out.
	SceneFixture f;
	f.SetCell(1, PolyFlags::Backdrop, SceneFixture::ZoneSky1);
	f.SetCell(7, PolyFlags::Backdrop, SceneFixture::ZoneSky1);
	WalkOnlyCellsFill(f, { 1, 7 });
	SceneView& view = f.Frame.Renderer.View;
	f.SetupView(SceneFixture::RoomBCentre);
	ASSERT_EQ(view.Portals.Size(), 1u);

	// Replays one cell on a new buffer with the same matrices, with no parent spans and a plane
	// that bounds nothing. That gives the spans the polygon would open by itself, without asking
	// the view.
	auto spansOf = [&](int cell) {
		CoverageBuffer buffer;
		buffer.Reset(mat4::Multiply(view.Frame.Projection, view.Frame.WorldToView), Array<CoverageSpan>(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
		std::vector<vec3> points;
		// The corners are reached in two steps: the node names a run of entries in Verts, and each
		// entry names a point. The stored order is kept, because the spans depend on it.
		const BspNode& node = f.Model->Nodes[uint64_t(f.CellNode(cell))];
		for (int i = 0; i < node.VertexCount; i++)
			points.push_back(f.Model->Points[uint64_t(f.Model->Verts[uint64_t(node.VertexPool + i)].Vertex)]);
		return buffer.CollectPolygonSpans(points.data(), int(points.size()));
	};
	Array<CoverageSpan> expected = spansOf(1);
	for (const CoverageSpan& span : spansOf(7))
		expected.Add(span);
	EXPECT_TRUE(WalkSameSpans(view.Portals[0].Spans, expected));
	// Guards against two empty lists comparing equal.
	EXPECT_GT(view.Portals[0].Spans.Size(), 100u);
}

TEST(SceneWalk, MirroredViewReversesTheFanOrderNotTheFacing)
{
	SceneFixture f;
	f.SetCell(1, PolyFlags::Mirror);
	// Cell 2 stays a filling polygon so that the test can also see a plain surface pass through a
	// mirrored view.
	WalkOnlyCellsFill(f, { 1, 2 });
	SceneView& view = f.Frame.Renderer.View;
	// The last argument makes the view mirrored while the matrix stays that of an ordinary one, so
	// the fan order is the only thing that can change the spans.
	f.SetupView(SceneFixture::RoomBCentre, Rotator(), 0, true);
	ASSERT_EQ(view.Portals.Size(), 1u);
	ASSERT_EQ(view.Portals[0].Surfaces.Size(), 1u);
	// Facing is decided by the side of the plane on which the location lies, and mirroring does
	// not alter that.
	EXPECT_TRUE(view.Portals[0].Surfaces[0].FrontFacing);
	EXPECT_TRUE(WalkListsHold(view.OpaqueSurfaces, WalkCell(f, 2)));

	auto spansOf = [&](bool reversed) {
		CoverageBuffer buffer;
		buffer.Reset(mat4::Multiply(view.Frame.Projection, view.Frame.WorldToView), Array<CoverageSpan>(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
		std::vector<vec3> points;
		const BspNode& node = f.Model->Nodes[uint64_t(f.CellNode(1))];
		for (int i = 0; i < node.VertexCount; i++)
			points.push_back(f.Model->Points[uint64_t(f.Model->Verts[uint64_t(node.VertexPool + i)].Vertex)]);
		// The mirrored walk feeds the corners from last to first, and the replay imitates it here.
		if (reversed)
			std::reverse(points.begin(), points.end());
		return buffer.CollectPolygonSpans(points.data(), int(points.size()));
	};
	// The two fans cover the same pixels in another order.
	ASSERT_FALSE(WalkSameSpans(spansOf(false), spansOf(true)));
	// The check before this one proves that the two orders can be told apart for this cell. If
	// they gave equal spans, this comparison would pass with either order.
	EXPECT_TRUE(WalkSameSpans(view.Portals[0].Spans, spansOf(true)));
}

TEST(SceneWalk, BackFacingPortalsNeedTwoSides)
{
	// From behind room B's far wall (x = 900), looking back into the room.
	const vec3 behind(900.0f, 0.0f, 0.0f);
	// Half a turn of 65536, so the view faces along -x towards the wall.
	const Rotator back(0, 32768, 0);
	struct Case
	{
		const char* Name;
		uint32_t Flags;
		int32_t Depth;
		// The far zone seen from behind is the front side's (Zones entry 1).
		int32_t FrontZone;
		// Null means that no record is expected; whether the polygon is then drawn or vanishes is
		// told by the next member.
		const char* Record;
		bool Ordinary;
	};
	using Z = SceneFixture;
	const Case cases[] = {
		{ "a one-sided sky is ignored", PolyFlags::Backdrop, 0, Z::ZoneSky1, nullptr, false },
		{ "a two-sided sky is followed through its front side's zone", PolyFlags::Backdrop | PolyFlags::TwoSided, 0, Z::ZoneSky1, "sky1", false },
		{ "a one-sided mirror is ignored", PolyFlags::Mirror, 0, Z::ZoneRoomB, nullptr, false },
		{ "a two-sided mirror at depth 0 is followed", PolyFlags::Mirror | PolyFlags::TwoSided, 0, Z::ZoneRoomB, "mirror", false },
		{ "a two-sided mirror facing away at depth 1 vanishes", PolyFlags::Mirror | PolyFlags::TwoSided, 1, Z::ZoneRoomB, nullptr, false },
		{ "a two-sided warp polygon is followed", PolyFlags::WarpPortal | PolyFlags::TwoSided, 0, Z::ZoneWarpA, "warpA", false },
		{ "a two-sided plain polygon is drawn from behind", PolyFlags::TwoSided, 0, Z::ZoneRoomB, nullptr, true },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		// The back side gets no zone and the front side gets the zone under test. Reading the
		// wrong entry would find zone 0, and the sky and warp rows would lose their records.
		f.SetCell(1, c.Flags, Z::ZoneNone);
		f.Model->Nodes[uint64_t(f.CellNode(1))].Zones[1] = c.FrontZone;
		SceneView view(&f.Frame.Renderer);
		f.SetupView(view, behind, back, c.Depth);
		if (c.Record)
		{
			ASSERT_EQ(view.Portals.Size(), 1u) << c.Name;
			const std::string kind = c.Record;
			EXPECT_EQ(view.Portals[0].SkyZone, kind == "sky1" ? f.SkyActor1 : nullptr) << c.Name;
			EXPECT_EQ(view.Portals[0].WarpZone, kind == "warpA" ? f.WarpA : nullptr) << c.Name;
			ASSERT_EQ(view.Portals[0].Surfaces.Size(), 1u) << c.Name;
			// The record remembers that the polygon was seen from behind, although the portal is
			// followed all the same.
			EXPECT_FALSE(view.Portals[0].Surfaces[0].FrontFacing) << c.Name;
			// Cell 1 is the first polygon to reach the buffer. A warp polygon
			// seen from behind is fed in reverse order; the others as stored.
			CoverageBuffer buffer;
			buffer.Reset(mat4::Multiply(view.Frame.Projection, view.Frame.WorldToView), Array<CoverageSpan>(), vec4(0.0f, 0.0f, 0.0f, 1.0f));
			std::vector<vec3> points;
			const BspNode& node = *WalkCell(f, 1);
			for (int i = 0; i < node.VertexCount; i++)
				points.push_back(f.Model->Points[uint64_t(f.Model->Verts[uint64_t(node.VertexPool + i)].Vertex)]);
			// Facing changes the feeding order for warp polygons alone. Sky and mirror polygons
			// keep the stored order even from behind, so a shared rule would break one group or
			// the other.
			if (kind == "warpA")
				std::reverse(points.begin(), points.end());
			EXPECT_TRUE(WalkSameSpans(view.Portals[0].Spans, buffer.CollectPolygonSpans(points.data(), int(points.size())))) << c.Name;
		}
		else
		{
			EXPECT_TRUE(view.Portals.IsEmpty()) << c.Name;
		}
		EXPECT_EQ(WalkListsHold(view.OpaqueSurfaces, WalkCell(f, 1)), c.Ordinary) << c.Name;
		// The other cells are one-sided and seen from behind.
		EXPECT_FALSE(WalkListed(view, WalkCell(f, 2))) << c.Name;
	}
}

/////////////////////////////////////////////////////////////////////////////
// The eye and the warp transforms

TEST(SceneWalk, EyeLocationIsTheOriginOfTheWorldToViewMatrix)
{
	SceneFixture f;
	SceneView& view = f.Frame.Renderer.View;
	// Besides the unrotated case there are two with pitch, yaw and roll together, so that an
	// inverse that ignores the rotation cannot pass.
	for (const Rotator& rotation : { Rotator(), Rotator(1000, 20000, 300), Rotator(-16000, 40000, 9000) })
	{
		const vec3 location(100.0f, -200.0f, 30.0f);
		view.Setup(location, SceneFixture::WorldToView(location, rotation), Coords::FromRotator(rotation), false, 0, Array<CoverageSpan>(),
			vec4(0.0f, 0.0f, 0.0f, 1.0f));
		// The eye is recovered from the matrix and not read from ViewLocation, which may differ
		// from it, as in the test with the view on a node plane.
		const vec3 eye = view.GetEyeLocation();
		EXPECT_NEAR(eye.x, location.x, 0.01f);
		EXPECT_NEAR(eye.y, location.y, 0.01f);
		EXPECT_NEAR(eye.z, location.z, 0.01f);
	}
}

TEST(SceneWalk, WarpTransformsCarryPointsDirectionsAndAxesToTheOtherSide)
{
	// A's frame: identity axes at (768, 0, 0); B's: X (0, 1, 0), Y (-1, 0, 0),
	// Z (0, 0, 1) at (0, 0, 1000).
	SceneFixture f;
	SceneView& view = f.Frame.Renderer.View;
	struct Case
	{
		vec3 In;
		vec3 Point;
		vec3 Direction;
	};
	// For the second row the offset from A is (0, 50, 7). Measured along B's axes it is (50, 0,
	// 7), and adding B's origin gives (50, 0, 1007). Directions skip both origins, so the whole
	// vector (768, 50, 7) is turned into (50, -768, 7).
	const Case cases[] = {
		{ vec3(868.0f, 0.0f, 0.0f), vec3(0.0f, -100.0f, 1000.0f), vec3(0.0f, -868.0f, 0.0f) },
		{ vec3(768.0f, 50.0f, 7.0f), vec3(50.0f, 0.0f, 1007.0f), vec3(50.0f, -768.0f, 7.0f) },
	};
	for (const Case& c : cases)
	{
		const vec3 p = view.WarpPoint(f.WarpA, c.In);
		EXPECT_NEAR(p.x, c.Point.x, 1e-3f);
		EXPECT_NEAR(p.y, c.Point.y, 1e-3f);
		EXPECT_NEAR(p.z, c.Point.z, 1e-3f);
		const vec3 d = view.WarpDirection(f.WarpA, c.In);
		EXPECT_NEAR(d.x, c.Direction.x, 1e-3f);
		EXPECT_NEAR(d.y, c.Direction.y, 1e-3f);
		EXPECT_NEAR(d.z, c.Direction.z, 1e-3f);
	}
	// Back through B lands where it started.
	const vec3 start(800.0f, 30.0f, -20.0f);
	// The offset (32, 30, -20) from A arrives as (30, -32, -20) from B, which is the point (30,
	// -32, 980). The return trip through B has to undo both the turn and the shift.
	const vec3 there = view.WarpPoint(f.WarpA, start);
	const vec3 back = view.WarpPoint(f.WarpB, there);
	EXPECT_NEAR(back.x, start.x, 1e-3f);
	EXPECT_NEAR(back.y, start.y, 1e-3f);
	EXPECT_NEAR(back.z, start.z, 1e-3f);

	const Coords axes(vec3(1.0f, 2.0f, 3.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	// The axes turn like directions, X to (0, -1, 0) and Y to (1, 0, 0), but the origin is handed
	// back as it was. A caller that needs the origin moved has to use WarpPoint for it.
	const Coords warped = view.WarpCoords(f.WarpA, axes);
	EXPECT_EQ(warped.Origin.x, 1.0f);
	EXPECT_EQ(warped.Origin.z, 3.0f);
	EXPECT_NEAR(warped.XAxis.y, -1.0f, 1e-6f);
	EXPECT_NEAR(warped.YAxis.x, 1.0f, 1e-6f);
	EXPECT_NEAR(warped.ZAxis.z, 1.0f, 1e-6f);

	// Without another side nothing moves.
	const vec3 kept = view.WarpPoint(f.WarpUnlinked, start);
	EXPECT_EQ(kept.x, start.x);
	EXPECT_EQ(kept.y, start.y);
}

/////////////////////////////////////////////////////////////////////////////
// Deus Ex's render viewport

namespace
{
	struct WalkRootWindows : ViewportWindows
	{
		// The area is filled in even when the answer is false, so the row without a render
		// viewport also checks that the caller then ignores the numbers it was given.
		bool GetRenderViewport(UObject* /*root*/, RootRenderViewport& out) override
		{
			out = Area;
			return Set;
		}
		RootRenderViewport Area;
		bool Set = true;
	};
}

TEST(SceneWalk, DeusExRenderViewportPlacesTheFrame)
{
	struct Case
	{
		const char* Name;
		RootRenderViewport Area;
		bool Set;
		int32_t X, Y, Width, Height;
	};
	// Viewport 1600 x 1200: window scale 2.
	const Case cases[] = {
		{ "no render viewport: the whole viewport", { 10, 10, 100, 100, 800, 600, 0, 0 }, false, 0, 0, 1600, 1200 },
		{ "covering the whole window: full size at 0", { 0, 0, 800, 600, 800, 600, 7, 9 }, true, 0, 0, 1600, 1200 },
		{ "left of the window and wider: still full", { -5, -5, 900, 700, 800, 600, 7, 9 }, true, 0, 0, 1600, 1200 },
		{ "a part: scaled and offset", { 10, 20, 200, 100.3f, 800, 600, 5, 2.5f }, true, 30, 45, 400, 200 },
		{ "full width, part of the height", { 0, 20, 800, 300, 800, 600, 5, 2 }, true, 0, 44, 1600, 600 },
	};
	for (const Case& c : cases)
	{
		SceneFixture f("DeusEx");
		WalkRootWindows windows;
		windows.Area = c.Area;
		windows.Set = c.Set;
		// The installed pointer refers to a local object of this round, so it has to be taken out
		// again before the round ends; it is needed no longer than the set-up.
		ViewportWindows::Install(&windows);
		UObject* root = f.NewObject<UObject>("RootWindow0");
		f.Host.Root = root;
		// 1600 over the window's 800 and 1200 over its 600 give the scale of 2 that the expected
		// values are based on.
		f.Host.Width = 1600;
		f.Host.Height = 1200;
		SceneView& view = f.Frame.Renderer.View;
		f.SetupView(SceneFixture::RoomBCentre);
		ViewportWindows::Install(nullptr);

		EXPECT_EQ(view.Frame.X, c.X) << c.Name;
		EXPECT_EQ(view.Frame.Y, c.Y) << c.Name;
		EXPECT_EQ(view.Frame.Width, c.Width) << c.Name;
		EXPECT_EQ(view.Frame.Height, c.Height) << c.Name;
		// The half width has to follow the final frame. Computed from the whole viewport, it would
		// be off in the rows that shrink the picture.
		EXPECT_FLOAT_EQ(view.Frame.FX2, view.Frame.FX * 0.5f) << c.Name;
	}
}

/////////////////////////////////////////////////////////////////////////////
// Hostile models

TEST(SceneWalk, BadIndicesSkipTheirPolygonOrSubtreeAndTheWalkEnds)
{
	struct Case
	{
		const char* Name;
		std::function<void(SceneFixture&)> Damage;
		// A cell that must not be listed, and one that still must (-1: none).
		int GoneCell;
		int KeptCell;
	};
	// The kind of damage decides the outcome. A link broken after cell 3 loses cell 4 but keeps
	// cell 1, which came earlier in the chain. A bad render bound skips the subtree, unlike -1,
	// which means no box. A zone number outside the list leaves the polygon in place as an
	// ordinary one.
	const Case cases[] = {
		{ "a child past the end", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.Screen)].Front = 1 << 30; }, -1, 1 },
		{ "a negative child other than -1", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.Screen)].Front = -7; }, -1, 1 },
		{ "a child that leads back to the root", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.OpeningWallFromB)].Front = 0; }, -1, 1 },
		{ "a node that is its own child", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.RoomBFloor)].Back = f.RoomBFloor; }, -1, 1 },
		{ "a coplanar chain that cycles", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(7))].Coplanar = f.CellNode(0); }, -1, 1 },
		{ "a coplanar link past the end", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(3))].Coplanar = 1 << 30; }, 4, 1 },
		{ "a coplanar link to a tree node", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(7))].Coplanar = f.RoomBFloor; }, -1, 1 },
		{ "a vertex pool past the end",
			[](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(2))].VertexPool = int32_t(f.Model->Verts.Size()) - 2; }, 2, 1 },
		{ "a negative vertex pool", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(2))].VertexPool = -2; }, 2, 1 },
		{ "a vertex count past the pool", [](SceneFixture& f) {
			 BspNode& last = f.Model->Nodes[uint64_t(f.OpeningWallFromB)];
			 // The pool start is valid here and only start plus count runs past the end, so
			 // checking the first index is not enough.
			 last.VertexPool = int32_t(f.Model->Verts.Size()) - 4;
			 last.VertexCount = 255;
		 }, -1, 1 },
		{ "a point past the end",
			[](SceneFixture& f) { f.Model->Verts[uint64_t(f.Model->Nodes[uint64_t(f.CellNode(2))].VertexPool + 1)].Vertex = 1 << 30; }, 2, 1 },
		{ "a negative point", [](SceneFixture& f) { f.Model->Verts[uint64_t(f.Model->Nodes[uint64_t(f.CellNode(2))].VertexPool + 3)].Vertex = -1; }, 2, 1 },
		{ "a surface past the end", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(2))].Surface = 1 << 30; }, 2, 1 },
		{ "a surface base past the end", [](SceneFixture& f) { f.CellSurface(2).Base = 1 << 30; }, 2, 1 },
		{ "a surface normal past the end", [](SceneFixture& f) { f.CellSurface(2).Normal = -3; }, 2, 1 },
		{ "a render bound past the end", [](SceneFixture& f) { f.Model->Nodes[uint64_t(f.CellNode(0))].RenderBound = 1 << 30; }, 1, -1 },
		{ "a sky zone number past the zone list", [](SceneFixture& f) { f.SetCell(2, PolyFlags::Backdrop, 200); }, -1, 2 },
		{ "a warp zone number past the zone list", [](SceneFixture& f) { f.SetCell(2, PolyFlags::WarpPortal, 1 << 30); }, -1, 2 },
		{ "a negative warp zone number", [](SceneFixture& f) { f.SetCell(2, PolyFlags::WarpPortal, -9); }, -1, 2 },
	};
	for (const Case& c : cases)
	{
		SceneFixture f;
		c.Damage(f);
		SceneView& view = f.Frame.Renderer.View;
		f.SetupView(SceneFixture::RoomBCentre);
		// Cycles are what this bound catches: a walk that enters no node twice cannot exceed it.
		// The exact count is not used, because WalkReachableNodes cannot take damaged coplanar
		// links.
		EXPECT_LE(view.NodesEntered, int32_t(f.Model->Nodes.Size())) << c.Name;
		if (c.GoneCell >= 0)
		{
			EXPECT_FALSE(WalkListed(view, WalkCell(f, c.GoneCell))) << c.Name;
		}
		if (c.KeptCell >= 0)
		{
			EXPECT_TRUE(WalkListsHold(view.OpaqueSurfaces, WalkCell(f, c.KeptCell))) << c.Name;
		}
		// Nothing is listed twice.
		const std::vector<const BspNode*> listed = WalkAllListed(view);
		// The list is sorted, so a polygon listed twice, for instance through a chain that loops,
		// would have its two entries side by side.
		EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << c.Name;
		// A second set-up walks the same way.
		const int32_t entered = view.NodesEntered;
		// Whatever the walk uses to remember visited nodes must not carry over, or this walk would
		// enter fewer nodes than the first.
		f.SetupView(SceneFixture::RoomBCentre);
		EXPECT_EQ(view.NodesEntered, entered) << c.Name;
	}
}

// The chain is deep enough that a walk calling itself for each child would risk running out of
// stack, so pending nodes have to be kept elsewhere.
TEST(SceneWalk, AVeryDeepTreeIsWalkedWithoutExhaustingTheStack)
{
	// 200000 nested nodes, each the near child of the one before.
	SceneFixture f;
	UModel* model = f.Model;
	const int32_t first = int32_t(model->Nodes.Size());
	for (int32_t i = 0; i < 200000; i++)
	{
		BspNode node;
		node.Plane[0] = -1.0f;
		// The planes face -x at x = 100000 and beyond, so the view at x = 512 is 99488 units in
		// front of the first and one unit more for each that follows. The front child is thus the
		// near one all the way down.
		node.Plane[3] = -100000.0f - float(i);
		// No surface, no other children and no bound: the nodes add depth to the tree and nothing
		// else.
		node.Surface = -1;
		node.Back = -1;
		node.Front = -1;
		node.Coplanar = -1;
		node.RenderBound = -1;
		model->Nodes.Add(node);
		// Linked by index after the node was added, because growing the array may move the nodes
		// already in it.
		if (i > 0)
			model->Nodes[uint64_t(first + i - 1)].Front = first + i;
	}
	// Hung below room B's innermost node.
	model->Nodes[uint64_t(f.OpeningWallFromB)].Front = first;
	SceneView& view = f.Frame.Renderer.View;
	// Keeps the boxes above the chain from cutting it off, which is what makes the exact count
	// below possible.
	view.ForceBoxesVisible = true;
	f.SetupView(SceneFixture::RoomBCentre);
	EXPECT_EQ(view.NodesEntered, WalkReachableNodes(f));
	// Cell 1 belongs to room B's root, above the chain, and its polygon comes after the near
	// subtree. Finding it shows that the walk came back up from the bottom and carried on.
	EXPECT_TRUE(WalkListsHold(view.OpaqueSurfaces, WalkCell(f, 1)));
}
