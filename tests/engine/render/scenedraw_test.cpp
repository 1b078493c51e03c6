// The scene's draw order: portals as nested views (sky first, each followed by
// ClearZ), the depth-only re-draw of portal polygons, the opaque list, the two
// actor passes and the distance sort by game; the nested views' locations,
// matrices, coords, mirrored flags and portal planes. The lists are built by
// hand on a view whose renderer draws on the recording device; the engine has
// no current level unless a test needs the model's surfaces (a model without
// nodes), so nested views find nothing to walk.

#include "framefixture.h"
#include "scenefixture.h"

#include "core/coords.h"
#include "level/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using Trace = std::vector<std::string>;

namespace
{
	// The block layout of the script properties the portal pass reads.
	constexpr uint64_t DrawLocationOffset = 0;
	constexpr uint64_t DrawRotationOffset = 16;
	constexpr uint64_t DrawOtherSideActorOffset = 32;
	constexpr uint64_t DrawOtherSideLevelOffset = 40;
	constexpr uint64_t DrawWarpCoordsOffset = 48;
	constexpr uint64_t DrawBlockSize = 128;

	std::string DrawHex(uint32_t value)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "0x%x", value);
		return text;
	}


	bool SameMatrix(const mat4& a, const mat4& b)
	{
		for (int i = 0; i < 16; i++)
		{
			if (std::fabs(a[i] - b[i]) > 1e-3f)
				return false;
		}
		return true;
	}

	void ExpectNear3(const vec3& actual, const vec3& expected, const std::string& what)
	{
		EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
		EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
		EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
	}

	void ExpectNear4(const vec4& actual, const vec4& expected, const std::string& what)
	{
		EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
		EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
		EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
		EXPECT_NEAR(actual.w, expected.w, 1e-3f) << what;
	}

	// Where the matrix puts a world point, in view space.
	vec3 ToView(const mat4& worldToView, const vec3& point)
	{
		return mat4::Transform(worldToView, vec4(point, 1.0f)).xyz();
	}

	class SceneDrawTest;

	// The draw steps, noted in the fixture's trace.
	struct RecordingDrawSteps : SceneDrawSteps
	{
		explicit RecordingDrawSteps(SceneDrawTest& test) : test(test) {}
		void DrawSurface(SceneView& view, const SurfaceRef& surface) override;
		void DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly) override;
		void DrawActorFirstPass(SceneView& view, const SceneActorRef& actor) override;
		void DrawActorSecondPass(SceneView& view, const SceneSortItem& item) override;
		void DrawCoronas(SceneView& view) override;

		SceneDrawTest& test;
	};

	class SceneDrawTest : public ::testing::Test
	{
	public:
		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedWarpZone = PropOffsets_WarpZoneInfo;
			PropOffsets_Actor.Location = { DrawLocationOffset, 1 };
			PropOffsets_Actor.Rotation = { DrawRotationOffset, 1 };
			PropOffsets_WarpZoneInfo.OtherSideActor = { DrawOtherSideActorOffset, 1 };
			PropOffsets_WarpZoneInfo.OtherSideLevel = { DrawOtherSideLevelOffset, 1 };
			PropOffsets_WarpZoneInfo.WarpCoords = { DrawWarpCoordsOffset, 1 };

			UseGame("UnrealTournament");
			RenderHost::Install(&Host);
			SceneDrawSteps::Install(&Steps);

			// Six nodes whose surfaces are in the model (the model has no
			// nodes of its own, so a walk finds nothing).
			Nodes.resize(6);
			Model = GC::New<UModel>(NameString("DrawModel"), nullptr, ObjectFlags(0));
			for (int i = 0; i < 6; i++)
			{
				Nodes[i].Surface = i;
				BspSurface surface;
				surface.Base = i;
				surface.Normal = i;
				Model->Surfaces.Add(surface);
				Model->Points.Add(vec3(10.0f * i, 0.0f, 0.0f));
				Model->Vectors.Add(vec3(-1.0f, 0.0f, 0.0f));
			}
			Level = GC::New<ULevel>(NameString("DrawLevel"), nullptr, ObjectFlags(0));
			Level->Model = Model;
			Host.Level = nullptr;

			View.Device = &Device;
			View.SetupFrame(ViewMatrixFromRotation(vec3(1.0f, 2.0f, 3.0f), Rotator()));
			View.ViewLocation = vec4(1.0f, 2.0f, 3.0f, 1.0f);
			View.ViewCoords = Coords::FromRotator(Rotator());
			Label(View.Frame.WorldToView, "view");
		}

		void TearDown() override
		{
			SceneDrawSteps::Install(nullptr);
			RenderHost::Install(nullptr);
			SetRunningGame(nullptr);
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_WarpZoneInfo = savedWarpZone;
		}

		void UseGame(const std::string& id)
		{
			Game.GameExecutableName = id;
			SetRunningGame(&Game);
		}

		template<typename T>
		T* NewObject(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, DrawBlockSize);
			object->PropertyData.Size = DrawBlockSize;
			blocks.push_back(object);
			return object;
		}

		UActor* NewSkyZone(const std::string& name, const vec3& location, const Rotator& rotation)
		{
			UActor* sky = NewObject<UActor>(name);
			sky->Location() = location;
			sky->Rotation() = rotation;
			return sky;
		}

		// A linked pair of warp zones; the first is returned.
		UWarpZoneInfo* NewWarpPair(const Coords& here, const Coords& there)
		{
			UWarpZoneInfo* a = NewObject<UWarpZoneInfo>("WarpA");
			UWarpZoneInfo* b = NewObject<UWarpZoneInfo>("WarpB");
			a->WarpCoords() = here;
			b->WarpCoords() = there;
			a->OtherSideActor() = b;
			b->OtherSideActor() = a;
			a->OtherSideLevel() = Level;
			b->OtherSideLevel() = Level;
			return a;
		}

		SurfaceRef Ref(int node, uint32_t flags, bool front = false) { return SurfaceRef{ &Nodes[node], front, flags }; }

		int NodeIndex(const BspNode* node) const { return static_cast<int>(node - Nodes.data()); }

		PortalView& AddPortal(UActor* sky, UWarpZoneInfo* warp, std::initializer_list<SurfaceRef> surfaces, std::initializer_list<CoverageSpan> spans)
		{
			PortalView portal;
			portal.SkyZone = sky;
			portal.WarpZone = warp;
			for (const SurfaceRef& surface : surfaces)
				portal.Surfaces.Add(surface);
			for (const CoverageSpan& span : spans)
				portal.Spans.Add(span);
			View.Portals.Add(std::move(portal));
			return View.Portals.Last();
		}

		// Gives the frames with this world-to-view matrix a name in the trace.
		void Label(const mat4& worldToView, const std::string& name) { frameLabels.emplace_back(worldToView, name); }

		std::string FrameName(const SceneFrame& frame) const
		{
			for (const auto& [matrix, name] : frameLabels)
			{
				if (SameMatrix(matrix, frame.WorldToView))
					return name;
			}
			return "another frame";
		}

		std::string ViewName(const SceneView& view) const { return &view == &View ? "" : " in " + FrameName(view.Frame); }

		void Mark(const std::string& entry)
		{
			CatchUp();
			trace.push_back(entry);
		}

		// Empties the device's log; the trace keeps what it caught of it.
		void ClearDeviceLog()
		{
			CatchUp();
			Device.Clear();
			seen = 0;
		}

		const Trace& GetTrace()
		{
			CatchUp();
			return trace;
		}

		GameLaunchInfo Game;
		qetest::RecordingRenderDevice Device;
		frametest::FakeRenderHost Host;
		RenderSubsystem Renderer{ &Device };
		SceneView& View = Renderer.View;
		RecordingDrawSteps Steps{ *this };
		std::vector<BspNode> Nodes;
		UModel* Model = nullptr;
		ULevel* Level = nullptr;
		// Distances of the sort items the first actor pass appends, by actor.
		std::vector<std::pair<UActor*, float>> DeferredActors;

	private:
		void CatchUp()
		{
			for (; seen < Device.Log.size(); seen++)
			{
				const qetest::RecordedRenderCall& call = Device.Log[seen];
				trace.push_back(call.Frame ? call.Name + " " + FrameName(*call.Frame) : call.Name);
			}
		}

		Trace trace;
		size_t seen = 0;
		std::vector<std::pair<mat4, std::string>> frameLabels;
		std::vector<UObject*> blocks;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_WarpZoneInfo savedWarpZone;
	};

	void RecordingDrawSteps::DrawSurface(SceneView& view, const SurfaceRef& surface)
	{
		test.Mark("surface " + std::to_string(test.NodeIndex(surface.Node)) + " " + DrawHex(surface.PolyFlags) + (surface.FrontFacing ? " front" : " back") +
			test.ViewName(view));
	}

	void RecordingDrawSteps::DrawMoverOccluder(SceneView& view, UActor* brush, int32_t brushPoly)
	{
		test.Mark("occluder " + brush->Name.ToString() + " " + std::to_string(brushPoly) + test.ViewName(view));
	}

	void RecordingDrawSteps::DrawActorFirstPass(SceneView& view, const SceneActorRef& actor)
	{
		test.Mark("first " + actor.Actor->Name.ToString() + " " + std::to_string(actor.DrawType) + test.ViewName(view));
		for (const auto& [deferred, distance] : test.DeferredActors)
		{
			if (deferred == actor.Actor)
			{
				SceneSortItem item;
				item.Kind = static_cast<int32_t>(actor.DrawType);
				item.Actor = actor.Actor;
				item.DistanceSquared = distance;
				view.SortItems.Add(item);
			}
		}
	}

	void RecordingDrawSteps::DrawActorSecondPass(SceneView& view, const SceneSortItem& item)
	{
		test.Mark("second " + item.Actor->Name.ToString() + " " + std::to_string(item.Kind) + test.ViewName(view));
	}

	void RecordingDrawSteps::DrawCoronas(SceneView& view)
	{
		test.Mark("coronas" + test.ViewName(view));
	}

	SceneSortItem SurfaceItem(SurfaceRef surface, float distanceSquared)
	{
		SceneSortItem item;
		item.Surface = surface;
		item.DistanceSquared = distanceSquared;
		return item;
	}
}

TEST_F(SceneDrawTest, ViewWithoutPortalsSetsItsFrameBeforeEachListAndDrawsTheListsInOrder)
{
	UActor* pawn = NewObject<UActor>("Pawn0");
	UActor* glass = NewObject<UActor>("Glass0");
	View.OpaqueSurfaces.Add(Ref(2, 0, true));
	View.OpaqueSurfaces.Add(Ref(1, PolyFlags::TwoSided, false));
	View.Actors.Add(SceneActorRef{ 2, pawn });
	View.Actors.Add(SceneActorRef{ 3, glass });
	View.SortItems.Add(SurfaceItem(Ref(3, PolyFlags::Translucent, true), 400.0f));
	// The first pass defers the glass to the sorted pass, nearer than the surface.
	DeferredActors.emplace_back(glass, 100.0f);

	View.DrawWorld();

	EXPECT_EQ(GetTrace(), (Trace{ "SetSceneFrame view", "SetSceneFrame view", "surface 2 0x0 front", "surface 1 0x100 back", "SetSceneFrame view", "first Pawn0 2",
							  "first Glass0 3", "SetSceneFrame view", "second Glass0 3", "surface 3 0x4 front" }));
	// The frame passed is the view's own, not a copy.
	for (const qetest::RecordedRenderCall& call : Device.Log)
		EXPECT_TRUE(SameMatrix(call.Frame->WorldToView, View.Frame.WorldToView));
}

TEST_F(SceneDrawTest, SkyViewsComeFirstEachFollowedByClearZThenPortalPolygonsGoIntoTheDepth)
{
	UActor* skyA = NewSkyZone("SkyA", vec3(100.0f, 0.0f, 0.0f), Rotator());
	UActor* skyB = NewSkyZone("SkyB", vec3(0.0f, 200.0f, 0.0f), Rotator(0, 16384, 0));
	UWarpZoneInfo* warp = NewWarpPair(Coords(vec3(0.0f), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)),
		Coords(vec3(0.0f, 5000.0f, 0.0f), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)));
	UActor* mover = NewObject<UActor>("Mover0");

	// The walk met a mover's mirror, a warp zone and then two sky zones.
	PortalView& mirror = AddPortal(nullptr, nullptr, {}, { { 7, 0, 10 } });
	mirror.Brush = mover;
	mirror.BrushPoly = 3;
	mirror.PlanePoint = vec3(50.0f, 0.0f, 0.0f);
	mirror.PlaneNormal = vec3(-1.0f, 0.0f, 0.0f);
	AddPortal(nullptr, warp, { Ref(4, PolyFlags::WarpPortal, true) }, { { 2, 0, 10 } });
	AddPortal(skyA, nullptr, { Ref(1, PolyFlags::Backdrop, true), Ref(2, PolyFlags::Backdrop | PolyFlags::TwoSided, false) },
		{ { 5, 30, 40 }, { 1, 50, 60 }, { 5, 10, 20 }, { 1, 5, 8 } });
	AddPortal(skyB, nullptr, { Ref(3, PolyFlags::Backdrop, true) }, { { 3, 0, 10 } });
	View.OpaqueSurfaces.Add(Ref(5, 0, true));

	PortalViewSetup setup;
	for (const PortalView& portal : View.Portals)
	{
		ASSERT_TRUE(View.GetPortalViewSetup(portal, setup));
		Label(setup.WorldToView, portal.SkyZone ? portal.SkyZone->Name.ToString() : portal.WarpZone ? "warp" : "mirror");
	}

	View.DrawWorld();

	Trace expected;
	for (const char* nested : { "SkyA", "SkyB", "mirror", "warp" })
	{
		// The nested view's frame, then its own five steps (nothing to draw
		// but the frames), then ClearZ with its frame.
		for (int i = 0; i < 5; i++)
			expected.push_back(std::string("SetSceneFrame ") + nested);
		expected.push_back(std::string("ClearZ ") + nested);
	}
	for (const char* entry : { "SetSceneFrame view", "surface 1 0x80000081 front", "surface 2 0x80000181 front", "surface 3 0x80000081 front", "occluder Mover0 3",
			 "surface 4 0x84000001 front", "SetSceneFrame view", "surface 5 0x0 front", "SetSceneFrame view", "SetSceneFrame view" })
		expected.push_back(entry);
	EXPECT_EQ(GetTrace(), expected);

	// Sky first, each group in the walk's order; the spans sorted by row, then start.
	ASSERT_EQ(View.Portals.Size(), 4u);
	EXPECT_EQ(View.Portals[0].SkyZone, skyA);
	EXPECT_EQ(View.Portals[1].SkyZone, skyB);
	EXPECT_EQ(View.Portals[2].Brush, mover);
	EXPECT_EQ(View.Portals[3].WarpZone, warp);
	std::vector<std::vector<int64_t>> spans;
	for (const CoverageSpan& span : View.Portals[0].Spans)
		spans.push_back({ span.Row, span.Start, span.End });
	EXPECT_EQ(spans, (std::vector<std::vector<int64_t>>{ { 1, 5, 8 }, { 1, 50, 60 }, { 5, 10, 20 }, { 5, 30, 40 } }));
	// A backdrop is not drawn again.
	EXPECT_EQ(View.OpaqueSurfaces.Size(), 1u);
	EXPECT_TRUE(View.SortItems.IsEmpty());
}

TEST_F(SceneDrawTest, PortalPolygonsAreDrawnAgainByTheirStoredFlags)
{
	Host.Level = Level;
	View.ViewLocation = vec4(0.0f, 3.0f, 4.0f, 1.0f);
	UWarpZoneInfo* warp = NewWarpPair(Coords(vec3(0.0f), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)),
		Coords(vec3(0.0f), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)));
	UActor* sky = NewSkyZone("Sky", vec3(0.0f), Rotator());

	struct Case
	{
		const char* Name;
		int Kind; // 0 sky, 1 warp, 2 level mirror
		uint32_t Flags;
		// Where the stored polygon is drawn after its depth-only copy.
		const char* Then; // "", "opaque" or "sorted"
	};
	const Case cases[] = {
		{ "backdrop", 0, PolyFlags::Backdrop, "" },
		{ "translucent backdrop", 0, PolyFlags::Backdrop | PolyFlags::Translucent, "sorted" },
		{ "masked warp", 1, PolyFlags::WarpPortal | PolyFlags::Masked, "opaque" },
		{ "invisible warp", 1, PolyFlags::WarpPortal | PolyFlags::Invisible, "opaque" },
		{ "modulated warp", 1, PolyFlags::WarpPortal | PolyFlags::Modulated, "sorted" },
		{ "mirror", 2, PolyFlags::Mirror | PolyFlags::TwoSided, "" },
		{ "translucent mirror", 2, PolyFlags::Mirror | PolyFlags::Translucent, "sorted" },
		{ "masked mirror", 2, PolyFlags::Mirror | PolyFlags::Masked, "opaque" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		View.Portals.Clear();
		View.OpaqueSurfaces.Clear();
		View.SortItems.Clear();
		ClearDeviceLog();
		const size_t start = GetTrace().size();

		const SurfaceRef stored = Ref(2, c.Flags, false);
		AddPortal(c.Kind == 0 ? sky : nullptr, c.Kind == 1 ? warp : nullptr, { stored }, { { 0, 0, 4 } });
		View.DrawPortalViews();

		// The depth-only copy: front-facing, invisible and occluding.
		const Trace& trace = GetTrace();
		ASSERT_GE(trace.size(), start + 1);
		EXPECT_EQ(trace.back(), "surface 2 " + DrawHex(c.Flags | 0x80000001u) + " front");
		EXPECT_EQ(trace[trace.size() - 2], "SetSceneFrame view");

		const std::string then = c.Then;
		ASSERT_EQ(View.OpaqueSurfaces.Size(), then == "opaque" ? 1u : 0u);
		ASSERT_EQ(View.SortItems.Size(), then == "sorted" ? 1u : 0u);
		const SurfaceRef* again = then == "opaque" ? &View.OpaqueSurfaces[0] : then == "sorted" ? &View.SortItems[0].Surface : nullptr;
		if (again)
		{
			// The stored reference, unchanged.
			EXPECT_EQ(again->Node, stored.Node);
			EXPECT_EQ(again->PolyFlags, stored.PolyFlags);
			EXPECT_FALSE(again->FrontFacing);
		}
		if (then == "sorted")
		{
			// Surface 2's base point is (20, 0, 0).
			EXPECT_EQ(View.SortItems[0].Kind, 0);
			EXPECT_EQ(View.SortItems[0].Actor, nullptr);
			EXPECT_FLOAT_EQ(View.SortItems[0].DistanceSquared, 20.0f * 20.0f + 3.0f * 3.0f + 4.0f * 4.0f);
		}

		// And then drawn in its pass, as it was stored.
		const size_t before = GetTrace().size();
		View.DrawOpaqueSurfaces();
		View.DrawActorsFirstPass();
		View.SortItemsByDistance();
		View.DrawSortedItems();
		Trace rest(GetTrace().begin() + static_cast<std::ptrdiff_t>(before), GetTrace().end());
		const std::string drawn = "surface 2 " + DrawHex(c.Flags) + " back";
		if (then == "opaque")
			EXPECT_EQ(rest, (Trace{ "SetSceneFrame view", drawn, "SetSceneFrame view", "SetSceneFrame view" }));
		else if (then == "sorted")
			EXPECT_EQ(rest, (Trace{ "SetSceneFrame view", "SetSceneFrame view", "SetSceneFrame view", drawn }));
		else
			EXPECT_EQ(rest, (Trace{ "SetSceneFrame view", "SetSceneFrame view", "SetSceneFrame view" }));
	}
}

TEST_F(SceneDrawTest, MoverMirrorWithoutSurfacesDrawsOnlyItsOccluderAfterTheNestedView)
{
	UActor* mover = NewObject<UActor>("Mover1");
	PortalView& mirror = AddPortal(nullptr, nullptr, {}, { { 0, 0, 4 } });
	mirror.Brush = mover;
	mirror.BrushPoly = 0;
	mirror.PlanePoint = vec3(100.0f, 0.0f, 0.0f);
	mirror.PlaneNormal = vec3(-1.0f, 0.0f, 0.0f);
	PortalViewSetup setup;
	ASSERT_TRUE(View.GetPortalViewSetup(mirror, setup));
	Label(setup.WorldToView, "mirror");

	View.DrawPortalViews();

	EXPECT_EQ(GetTrace(), (Trace{ "SetSceneFrame mirror", "SetSceneFrame mirror", "SetSceneFrame mirror", "SetSceneFrame mirror", "SetSceneFrame mirror",
							  "ClearZ mirror", "SetSceneFrame view", "occluder Mover1 0" }));
	EXPECT_TRUE(View.OpaqueSurfaces.IsEmpty());
	EXPECT_TRUE(View.SortItems.IsEmpty());
}

TEST_F(SceneDrawTest, NestedViewsDrawNoCoronas)
{
	UActor* sky = NewSkyZone("Sky", vec3(0.0f), Rotator());
	UActor* light = NewObject<UActor>("Light0");
	AddPortal(sky, nullptr, { Ref(1, PolyFlags::Backdrop, true) }, { { 0, 0, 4 } });
	View.CoronaLights.Add(light);

	View.DrawWorld();
	for (const std::string& entry : GetTrace())
		EXPECT_EQ(entry.find("coronas"), std::string::npos) << entry;

	// Only the view's own corona pass draws them, once, when the scene asks.
	View.DrawCoronas();
	EXPECT_EQ(GetTrace().back(), "coronas");
}

TEST_F(SceneDrawTest, SortedPassOrderFollowsTheGame)
{
	struct Case
	{
		const char* Game;
		bool FarthestFirst;
	};
	const Case cases[] = { { "UnrealTournament", false }, { "Unreal", false }, { "DeusEx", false }, { "HP", true }, { "Game", true } };
	UActor* actor = NewObject<UActor>("Sprite0");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Game);
		UseGame(c.Game);
		View.SortItems.Clear();
		View.SortItems.Add(SurfaceItem(Ref(1, PolyFlags::Translucent), 10.0f));
		View.SortItems.Add(SurfaceItem(Ref(2, PolyFlags::Translucent), 20.0f));
		SceneSortItem actorItem;
		actorItem.Kind = 1;
		actorItem.Actor = actor;
		actorItem.DistanceSquared = 15.0f;
		View.SortItems.Add(actorItem);
		View.SortItems.Add(SurfaceItem(Ref(3, PolyFlags::Modulated), 5.0f));

		const size_t before = GetTrace().size();
		View.SortItemsByDistance();
		View.DrawSortedItems();
		Trace drawn(GetTrace().begin() + static_cast<std::ptrdiff_t>(before), GetTrace().end());
		Trace nearestFirst{ "SetSceneFrame view", "surface 3 0x40 back", "surface 1 0x4 back", "second Sprite0 1", "surface 2 0x4 back" };
		Trace farthestFirst{ "SetSceneFrame view", "surface 2 0x4 back", "second Sprite0 1", "surface 1 0x4 back", "surface 3 0x40 back" };
		EXPECT_EQ(drawn, c.FarthestFirst ? farthestFirst : nearestFirst);
	}
}

TEST_F(SceneDrawTest, DistancesThatAreNotNumbersSortAsFarthest)
{
	// Enough items for the sort's partitioning to run; a broken order there
	// reads past the list.
	for (const char* game : { "UnrealTournament", "HP" })
	{
		SCOPED_TRACE(game);
		UseGame(game);
		View.SortItems.Clear();
		for (int i = 0; i < 200; i++)
		{
			const float distance = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>((i * 37) % 101);
			View.SortItems.Add(SurfaceItem(Ref(1, PolyFlags::Translucent), distance));
		}
		View.SortItemsByDistance();
		ASSERT_EQ(View.SortItems.Size(), 200u);
		const bool farthestFirst = std::string(game) == "HP";
		float previous = farthestFirst ? std::numeric_limits<float>::infinity() : -1.0f;
		for (const SceneSortItem& item : View.SortItems)
		{
			const float key = std::isnan(item.DistanceSquared) ? std::numeric_limits<float>::infinity() : item.DistanceSquared;
			if (farthestFirst)
				EXPECT_LE(key, previous);
			else
				EXPECT_GE(key, previous);
			previous = key;
		}
	}
}

TEST_F(SceneDrawTest, SkyViewLooksFromTheSkyZoneTurnedByItsRotation)
{
	struct Case
	{
		const char* Name;
		Rotator ViewRotation;
		Rotator SkyRotation;
		// World offsets from the sky zone's location and where the nested
		// view sees them.
		std::vector<std::pair<vec3, vec3>> Points;
		Coords Expected;
	};
	const Case cases[] = {
		// The sky zone turned by yaw 16384: what lies at -y of it is ahead,
		// +x of it to the right, and up is up.
		{ "sky yaw 16384", Rotator(), Rotator(0, 16384, 0),
			{ { vec3(0, -100, 0), vec3(0, 0, 100) }, { vec3(100, 0, 0), vec3(100, 0, 0) }, { vec3(0, 0, 100), vec3(0, -100, 0) } },
			Coords(vec3(0.0f), vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, 1)) },
		// An unturned sky zone: the game view's rotation from the sky zone's
		// location; the view turned by yaw 16384 looks along +y, +x is left.
		{ "view yaw 16384", Rotator(0, 16384, 0), Rotator(),
			{ { vec3(0, 100, 0), vec3(0, 0, 100) }, { vec3(100, 0, 0), vec3(-100, 0, 0) }, { vec3(0, 0, 100), vec3(0, -100, 0) } },
			Coords(vec3(0.0f), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1)) },
	};
	const vec3 skyLocation(500.0f, 600.0f, 700.0f);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		UActor* sky = NewSkyZone("Sky", skyLocation, c.SkyRotation);
		View.ViewCoords = Coords::FromRotator(c.ViewRotation);
		View.SetupFrame(ViewMatrixFromRotation(vec3(1.0f, 2.0f, 3.0f), c.ViewRotation));
		View.Mirrored = true;
		View.Portals.Clear();
		PortalView& portal = AddPortal(sky, nullptr, { Ref(1, PolyFlags::Backdrop, true) }, { { 0, 0, 4 } });

		PortalViewSetup setup;
		ASSERT_TRUE(View.GetPortalViewSetup(portal, setup));
		ExpectNear3(setup.Location, skyLocation, "location");
		for (const auto& [offset, seen] : c.Points)
			ExpectNear3(ToView(setup.WorldToView, skyLocation + offset), seen, "point");
		ExpectNear3(setup.ViewCoords.Origin, c.Expected.Origin, "coords origin");
		ExpectNear3(setup.ViewCoords.XAxis, c.Expected.XAxis, "coords x");
		ExpectNear3(setup.ViewCoords.YAxis, c.Expected.YAxis, "coords y");
		ExpectNear3(setup.ViewCoords.ZAxis, c.Expected.ZAxis, "coords z");
		EXPECT_TRUE(setup.Mirrored) << "a sky view keeps the view's reflection";
		ExpectNear4(setup.PortalPlane, vec4(0.0f, 0.0f, 0.0f, 1.0f), "plane");

		// The nested view is drawn with that matrix.
		ClearDeviceLog();
		View.DrawPortalViews();
		ASSERT_FALSE(Device.Log.empty());
		ASSERT_TRUE(Device.Log[0].Frame.has_value());
		EXPECT_TRUE(SameMatrix(Device.Log[0].Frame->WorldToView, setup.WorldToView));
	}
}

TEST_F(SceneDrawTest, MirrorViewReflectsAboutTheMirrorPlane)
{
	// The view at (40, 10, 0) looks along +x at a mirror in the plane x = 100
	// that faces it: from the level's surface, or from a mover's plane.
	Host.Level = Level;
	Model->Points[2] = vec3(100.0f, 0.0f, 0.0f);
	Model->Vectors[2] = vec3(-1.0f, 0.0f, 0.0f);
	for (bool mover : { false, true })
	{
		for (bool mirrored : { false, true })
		{
			SCOPED_TRACE(std::string(mover ? "mover" : "level") + (mirrored ? " mirror in a mirror" : " mirror"));
			const vec3 location(40.0f, 10.0f, 0.0f);
			View.SetupFrame(ViewMatrixFromRotation(location, Rotator()));
			View.ViewLocation = vec4(location, 1.0f);
			View.ViewCoords = Coords::FromRotator(Rotator());
			View.Mirrored = mirrored;
			View.Portals.Clear();
			PortalView& portal = AddPortal(nullptr, nullptr, {}, { { 0, 0, 4 } });
			if (mover)
			{
				portal.Brush = NewObject<UActor>("Mover2");
				portal.BrushPoly = 1;
				portal.PlanePoint = vec3(100.0f, 55.0f, 9.0f);
				portal.PlaneNormal = vec3(-1.0f, 0.0f, 0.0f);
			}
			else
			{
				portal.Surfaces.Add(Ref(2, PolyFlags::Mirror, true));
			}

			PortalViewSetup setup;
			ASSERT_TRUE(View.GetPortalViewSetup(portal, setup));
			ExpectNear3(setup.Location, vec3(160.0f, 10.0f, 0.0f), "location");
			// (130, 10, 0) in front of the mirror is seen 30 ahead; a point
			// on the mirror stays where it was.
			ExpectNear3(ToView(setup.WorldToView, vec3(130.0f, 10.0f, 0.0f)), vec3(0.0f, 0.0f, 30.0f), "reflected point");
			ExpectNear3(ToView(setup.WorldToView, vec3(100.0f, 30.0f, 5.0f)), vec3(20.0f, -5.0f, 60.0f), "point on the mirror");
			ExpectNear3(setup.ViewCoords.XAxis, vec3(-1.0f, 0.0f, 0.0f), "coords x");
			ExpectNear3(setup.ViewCoords.YAxis, vec3(0.0f, 1.0f, 0.0f), "coords y");
			ExpectNear3(setup.ViewCoords.ZAxis, vec3(0.0f, 0.0f, 1.0f), "coords z");
			ExpectNear3(setup.ViewCoords.Origin, vec3(0.0f), "coords origin");
			// The viewer's side of the mirror: x <= 100.
			ExpectNear4(setup.PortalPlane, vec4(-1.0f, 0.0f, 0.0f, 100.0f), "plane");
			EXPECT_EQ(setup.Mirrored, !mirrored);
		}
	}

	// A level mirror whose surface is not in the model gets no nested view.
	Host.Level = nullptr;
	View.Portals.Clear();
	PortalView& portal = AddPortal(nullptr, nullptr, { Ref(2, PolyFlags::Mirror, true) }, { { 0, 0, 4 } });
	PortalViewSetup setup;
	EXPECT_FALSE(View.GetPortalViewSetup(portal, setup));
	ClearDeviceLog();
	View.DrawPortalViews();
	EXPECT_EQ(GetTrace().back(), "surface 2 0x88000001 front");
	ASSERT_EQ(Device.Log.size(), 1u);
	EXPECT_EQ(Device.Log[0].Name, "SetSceneFrame");
}

TEST_F(SceneDrawTest, WarpViewLooksFromTheOtherSideBeyondTheWarpedPortal)
{
	// This side at (1000, 0, 0) unturned; the other side at (0, 2000, 0)
	// turned by yaw 16384. The portal polygon lies in the plane x = 950.
	UWarpZoneInfo* warp = NewWarpPair(Coords(vec3(1000.0f, 0.0f, 0.0f), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)),
		Coords(vec3(0.0f, 2000.0f, 0.0f), vec3(0, 1, 0), vec3(-1, 0, 0), vec3(0, 0, 1)));
	Nodes[4].Plane[0] = 1.0f;
	Nodes[4].Plane[3] = 950.0f;

	struct Case
	{
		const char* Name;
		vec3 Eye;
		vec3 Location;
		vec4 Plane;
	};
	const Case cases[] = {
		// Behind the portal plane: the warped view sees y <= 2050.
		{ "eye behind the plane", vec3(900.0f, 0.0f, 0.0f), vec3(0.0f, 2100.0f, 0.0f), vec4(0.0f, -1.0f, 0.0f, 2050.0f) },
		// In front of it: y >= 2050.
		{ "eye in front of the plane", vec3(1000.0f, 0.0f, 0.0f), vec3(0.0f, 2000.0f, 0.0f), vec4(0.0f, 1.0f, 0.0f, -2050.0f) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		View.SetupFrame(ViewMatrixFromRotation(c.Eye, Rotator()));
		View.ViewLocation = vec4(c.Eye, 1.0f);
		View.ViewCoords = Coords::FromRotator(Rotator());
		View.Portals.Clear();
		PortalView& portal = AddPortal(nullptr, warp, { Ref(4, PolyFlags::WarpPortal, true) }, { { 0, 0, 4 } });

		PortalViewSetup setup;
		ASSERT_TRUE(View.GetPortalViewSetup(portal, setup));
		ExpectNear3(setup.Location, c.Location, "location");
		// The warped view faces -y: 100 along -y is ahead, +x is to the right.
		ExpectNear3(setup.ViewCoords.XAxis, vec3(0.0f, -1.0f, 0.0f), "coords x");
		ExpectNear3(setup.ViewCoords.YAxis, vec3(1.0f, 0.0f, 0.0f), "coords y");
		ExpectNear3(setup.ViewCoords.ZAxis, vec3(0.0f, 0.0f, 1.0f), "coords z");
		ExpectNear3(ToView(setup.WorldToView, c.Location + vec3(0.0f, -100.0f, 0.0f)), vec3(0.0f, 0.0f, 100.0f), "ahead");
		ExpectNear3(ToView(setup.WorldToView, c.Location + vec3(100.0f, 0.0f, 0.0f)), vec3(100.0f, 0.0f, 0.0f), "right");
		ExpectNear4(setup.PortalPlane, c.Plane, "plane");
		EXPECT_FALSE(setup.Mirrored);
	}
}

// A mirrored nested view gets the mirror plane as its near clip plane; one
// reflected twice keeps the default.
TEST_F(SceneDrawTest, NestedMirrorViewsClipAtTheMirrorUnlessReflectedTwice)
{
	for (bool mirrored : { false, true })
	{
		SCOPED_TRACE(mirrored ? "mirror in a mirror" : "mirror");
		const vec3 location(40.0f, 10.0f, 0.0f);
		View.SetupFrame(ViewMatrixFromRotation(location, Rotator()));
		View.ViewLocation = vec4(location, 1.0f);
		View.ViewCoords = Coords::FromRotator(Rotator());
		View.Mirrored = mirrored;
		View.Depth = mirrored ? 1 : 0;
		View.Portals.Clear();
		PortalView& portal = AddPortal(nullptr, nullptr, {}, { { 0, 0, 4 } });
		portal.Brush = NewObject<UActor>("Mover3");
		portal.PlanePoint = vec3(100.0f, 0.0f, 0.0f);
		portal.PlaneNormal = vec3(-1.0f, 0.0f, 0.0f);

		ClearDeviceLog();
		View.DrawPortalViews();
		ASSERT_FALSE(Device.Log.empty());
		ASSERT_TRUE(Device.Log[0].Frame.has_value());
		// The mirror lies 60 ahead of the reflected eye.
		ExpectNear4(Device.Log[0].Frame->NearClip, mirrored ? vec4(0.0f, 0.0f, 1.0f, -1.0f) : vec4(0.0f, 0.0f, 1.0f, -60.0f), "near clip");
	}
}

// The whole draw of a view that the walk filled: room B's far wall with two
// mirrors (one translucent), two sky zones and a masked warp polygon.
TEST(SceneDrawWalked, PortalsOfAWalkedViewAreDrawnSkyFirstThenTheirPolygonsIntoTheDepth)
{
	using Z = scenetest::SceneFixture;
	scenetest::SceneFixture f;
	// The sky zones' rotation lives past the fixture's own block layout.
	struct RotationBinding
	{
		RotationBinding() { PropOffsets_Actor.Rotation = { 192, 1 }; }
		~RotationBinding() { PropOffsets_Actor.Rotation = saved; }
		PropertyOffset saved = PropOffsets_Actor.Rotation;
	} rotationBinding;
	// The sky zones lie beyond the far plane, so that their views meet no
	// portal of their own and the nested views stay one deep.
	f.SkyActor1->Location() = vec3(-100000.0f, 0.0f, 0.0f);
	f.SkyActor2->Location() = vec3(-100000.0f, 5000.0f, 0.0f);
	f.SetCell(0, PolyFlags::Mirror, 0);
	f.SetCell(1, PolyFlags::Backdrop, Z::ZoneSky1);
	f.SetCell(2, PolyFlags::WarpPortal | PolyFlags::Masked, Z::ZoneWarpA);
	f.SetCell(3, PolyFlags::Mirror | PolyFlags::Translucent, 0);
	f.SetCell(4, PolyFlags::Backdrop, Z::ZoneSky2);
	SceneView& view = f.Frame.Renderer.View;
	f.SetupView(view, vec3(512.0f, 0.0f, 0.0f));
	ASSERT_EQ(view.Portals.Size(), 4u);
	f.Frame.Trace.Clear();
	f.Frame.Device.Clear();

	view.DrawWorld();

	// Sky first, then the mirror and the warp zone in the order the walk met them.
	ASSERT_EQ(view.Portals.Size(), 4u);
	EXPECT_EQ(view.Portals[0].SkyZone, f.SkyActor1);
	EXPECT_EQ(view.Portals[1].SkyZone, f.SkyActor2);
	EXPECT_EQ(view.Portals[2].WarpZone, nullptr);
	EXPECT_EQ(view.Portals[3].WarpZone, f.WarpA);

	// Each nested view: its frame, its own lists, ClearZ with its frame.
	std::vector<const qetest::RecordedRenderCall*> clears;
	for (const qetest::RecordedRenderCall& call : f.Frame.Device.Log)
	{
		if (call.Name == "ClearZ")
			clears.push_back(&call);
	}
	ASSERT_EQ(clears.size(), 4u);
	for (size_t i = 0; i < 4; i++)
	{
		PortalViewSetup setup;
		ASSERT_TRUE(view.GetPortalViewSetup(view.Portals[i], setup));
		EXPECT_TRUE(SameMatrix(clears[i]->Frame->WorldToView, setup.WorldToView)) << "record " << i;
	}
	// The reflected view clips at the mirror, 256 ahead of the reflected
	// eye; the others keep the default plane.
	ExpectNear4(clears[2]->Frame->NearClip, vec4(0.0f, 0.0f, 1.0f, -256.0f), "mirror near clip");
	for (size_t i : { 0, 1, 3 })
		EXPECT_EQ(clears[i]->Frame->NearClip.w, -1.0f) << "record " << i;

	// After the last nested view: this view's frame and the depth-only
	// portal polygons, then the lists; the masked warp polygon again in the
	// opaque pass, the translucent mirror in the sorted pass.
	const Trace& trace = f.Frame.Trace.Get();
	const auto lastClear = std::find(trace.rbegin(), trace.rend(), "ClearZ");
	ASSERT_NE(lastClear, trace.rend());
	Trace after(lastClear.base(), trace.end());
	auto cell = [&](int index, uint32_t flags, bool front) {
		char text[16];
		std::snprintf(text, sizeof(text), "0x%08x", flags);
		return "DrawSurface node " + std::to_string(f.CellNode(index)) + (front ? " front " : " back ") + text + " depth 0";
	};
	const Trace portalPass{ "SetSceneFrame", cell(1, 0x80000081u, true), cell(4, 0x80000081u, true), cell(0, 0x88000001u, true),
		cell(3, 0x88000005u, true), cell(2, 0x84000003u, true), "SetSceneFrame" };
	ASSERT_GE(after.size(), portalPass.size());
	EXPECT_EQ(Trace(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(portalPass.size())), portalPass);
	const auto opaqueEnd = std::find(after.begin() + static_cast<std::ptrdiff_t>(portalPass.size()), after.end(), "SetSceneFrame");
	ASSERT_NE(opaqueEnd, after.end());
	EXPECT_EQ(*(opaqueEnd - 1), cell(2, PolyFlags::WarpPortal | PolyFlags::Masked, true)) << "the masked warp polygon ends the opaque pass";
	EXPECT_EQ(after.back(), cell(3, PolyFlags::Mirror | PolyFlags::Translucent, true)) << "the translucent mirror is drawn in the sorted pass";
	for (const std::string& entry : trace)
		EXPECT_EQ(entry.find("DrawCoronas"), std::string::npos) << entry;
}
