// Line and hull traces through BSP models built field by field: a room with a
// block on its floor, coplanar chains, polygon fans, hulls with and without
// plane references, trees deeper than 64 pending nodes, and damaged models
// (references outside their lists, loops in the node links, unterminated
// hulls) that must give no hit rather than a crash or a hang.
#include "level/modeltracer.h"

#include "level/model.h"

#include "bspfixture.h"
#include "errorcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using leveltest::BspBuilder;
using leveltest::HullRef;
using leveltest::Shape;

namespace
{
	std::vector<float> Times(const TraceHitList& hits)
	{
		std::vector<float> times;
		for (const CollisionHit& hit : hits)
			times.push_back(hit.Time);
		return times;
	}

	// A room 1024 by 1024 by 256 (floor at z = 0) whose walls own slabs 16
	// units thick, and a block x 100..200, y -50..50, z 0..100 standing on
	// the floor, hanging in front of the room's last wall.
	//   nodes 0-5: floor, ceiling, -x, +x, -y, +y walls (surface 0)
	//   nodes 6-11: block faces +x, -x, +y, -y, +z, -z (surface 1); 11 owns
	//   the block's hull
	class RoomModel : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			roomSurface = bsp.AddSurface();
			blockSurface = bsp.AddSurface();
			room = bsp.AddRoom(vec3(-512, -512, 0), vec3(512, 512, 256), true, roomSurface);
			block = bsp.AddBlock(vec3(100, -50, 0), vec3(200, 50, 100), blockSurface);
			bsp.SetFront(room.Last, block.Root);
		}

		// A new model built as SetUp builds it.
		void SetUpFresh()
		{
			model = leveltest::NewModel();
			bsp = BspBuilder(model);
			SetUp();
		}

		TraceHitList Line(const dvec3& start, const dvec3& direction, double tmin, double tmax, bool visibility = false)
		{
			TraceHitList hits = ModelTracer::LineTrace(actor, model, start, tmin, direction, tmax, visibility);
			// LineBlocked answers whether LineTrace finds anything.
			EXPECT_EQ(ModelTracer::LineBlocked(actor, model, start, tmin, direction, tmax, visibility), !hits.IsEmpty());
			for (const CollisionHit& hit : hits)
			{
				EXPECT_EQ(hit.Actor, actor);
				EXPECT_LE(hit.Normal.x * direction.x + hit.Normal.y * direction.y + hit.Normal.z * direction.z, 0.0);
			}
			return hits;
		}

		TraceHitList Sweep(const dvec3& start, const dvec3& direction, double tmax, const dvec3& extent, double tmin = 0.0)
		{
			return ModelTracer::BoxTrace(actor, model, start, tmin, direction, tmax, extent, false);
		}

		int32_t NodeIndex(const BspNode* node) const
		{
			return node ? int32_t(node - model->Nodes.Data) : -1;
		}

		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		BspBuilder bsp{ model };
		int32_t roomSurface = 0;
		int32_t blockSurface = 0;
		Shape room;
		Shape block;
	};

	/////////////////////////////////////////////////////////////////////////
	// Line traces

	// The segment S + D t for tmin <= t < tmax: a start on a polygon is no
	// hit, a hit at tmax is left out and one at tmin kept, t counts in the
	// unit of D; hits come sorted by time with normals against D.
	TEST_F(RoomModel, LineTraceRanges)
	{
		struct Case
		{
			const char* What;
			dvec3 Start;
			dvec3 Direction;
			double Tmin;
			double Tmax;
			std::vector<float> Times;
			std::vector<int32_t> Nodes;
		};
		const Case cases[] = {
			{ "down onto the floor", { 0, 0, 128 }, { 0, 0, -1 }, 0, 1000, { 128 }, { 0 } },
			{ "through the block to the far wall", { -400, 0, 50 }, { 1, 0, 0 }, 0, 2000, { 500, 600, 912 }, { 7, 6, 3 } },
			{ "back the other way", { 400, 0, 50 }, { -1, 0, 0 }, 0, 2000, { 200, 300, 912 }, { 6, 7, 2 } },
			{ "start on the floor, going down", { 0, 0, 0 }, { 0, 0, -1 }, 0, 100, {}, {} },
			{ "start on the floor, going up to the ceiling at tmax", { 0, 0, 0 }, { 0, 0, 1 }, 0, 256, {}, {} },
			{ "the ceiling just before tmax", { 0, 0, 0 }, { 0, 0, 1 }, 0, 256.5, { 256 }, { 1 } },
			{ "the floor at exactly tmin", { 0, 0, 128 }, { 0, 0, -1 }, 128, 1000, { 128 }, { 0 } },
			{ "the floor just before tmin", { 0, 0, 128 }, { 0, 0, -1 }, 128.01, 1000, {}, {} },
			{ "a direction of length 2", { 0, 0, 128 }, { 0, 0, -2 }, 0, 1000, { 64 }, { 0 } },
			{ "in front of every plane it meets", { -300, -300, 200 }, { 1, 0, 0 }, 0, 100, {}, {} },
			{ "beside the block", { -400, 60, 50 }, { 1, 0, 0 }, 0, 2000, { 912 }, { 3 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			TraceHitList hits = Line(c.Start, c.Direction, c.Tmin, c.Tmax);
			EXPECT_EQ(Times(hits), c.Times);
			std::vector<int32_t> nodes;
			for (const CollisionHit& hit : hits)
			{
				nodes.push_back(NodeIndex(hit.SurfaceNode));
				EXPECT_EQ(hit.PlaneNode, hit.SurfaceNode);
			}
			EXPECT_EQ(nodes, c.Nodes);
		}

		// The normals: the floor's as stored; the block's +x face turned
		// against the ray.
		TraceHitList down = Line({ 0, 0, 128 }, { 0, 0, -1 }, 0, 1000);
		ASSERT_EQ(down.Count(), 1u);
		EXPECT_EQ(down[0].Normal, vec3(0, 0, 1));
		TraceHitList across = Line({ -400, 0, 50 }, { 1, 0, 0 }, 0, 2000);
		ASSERT_EQ(across.Count(), 3u);
		for (const CollisionHit& hit : across)
			EXPECT_EQ(hit.Normal, vec3(-1, 0, 0));
	}

	// Non-solid surfaces (PolyFlags 8) are never hit; with visibility set the
	// polygons of nodes with flag 4 are skipped but the nodes below them are
	// still walked (the block hangs below the -x wall).
	TEST_F(RoomModel, LineTraceNonSolidAndVisibility)
	{
		struct Case
		{
			const char* What;
			std::vector<int32_t> FlaggedNodes;
			uint32_t BlockPolyFlags;
			bool Visibility;
			std::vector<float> Times;
		};
		const Case cases[] = {
			{ "nothing marked", {}, 0, false, { 200, 300, 912 } },
			{ "nothing marked, visibility", {}, 0, true, { 200, 300, 912 } },
			{ "-x wall marked, visibility", { 2 }, 0, true, { 200, 300 } },
			{ "-x wall marked, no visibility", { 2 }, 0, false, { 200, 300, 912 } },
			{ "floor, ceiling and walls marked, visibility", { 0, 1, 2, 3, 4, 5 }, 0, true, { 200, 300 } },
			{ "block faces marked, visibility", { 6, 7 }, 0, true, { 912 } },
			{ "block not solid", {}, 8, false, { 912 } },
			{ "block not solid, other flags too", {}, 8 | 1 | 0x100, true, { 912 } },
			{ "block with other flags", {}, 0xFFFFFFF7u, false, { 200, 300, 912 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			for (uint64_t i = 0; i < model->Nodes.Count; i++)
				model->Nodes[i].Flags = 0;
			for (int32_t node : c.FlaggedNodes)
				model->Nodes[uint64_t(node)].Flags = 4;
			model->Surfaces[uint64_t(blockSurface)].PolyFlags = c.BlockPolyFlags;
			EXPECT_EQ(Times(Line({ 400, 0, 50 }, { -1, 0, 0 }, 0, 2000, c.Visibility)), c.Times);
		}
	}

	// A hit below 1 needs an actor; at 1 or beyond it does not.
	TEST_F(RoomModel, LineTraceWithoutActor)
	{
		EXPECT_EQ(qetest::ErrorMessage([&] { ModelTracer::LineTrace(nullptr, model, { 0, 0, 0.5 }, 0, { 0, 0, -1 }, 10, false); }),
			"Tried to add a hit without an actor");
		TraceHitList hits = ModelTracer::LineTrace(nullptr, model, { 0, 0, 128 }, 0, { 0, 0, -1 }, 1000, false);
		ASSERT_EQ(hits.Count(), 1u);
		EXPECT_EQ(hits[0].Actor, nullptr);
		EXPECT_TRUE(ModelTracer::LineBlocked(nullptr, model, { 0, 0, 0.5 }, 0, { 0, 0, -1 }, 10, false));
	}

	// A floor of three coplanar polygons: the head (x -100..0), a second with
	// its plane stored the other way round (x 0..100) and a third over both
	// (x -50..100). Polygons hit at the same time come in chain order, each
	// with the head's normal turned against the ray.
	TEST(ModelTracerChain, CoplanarPolygonsInChainOrder)
	{
		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		BspBuilder bsp(model);
		int32_t head = bsp.AddNode(vec3(0, 0, 1), 0, { vec3(-100, -100, 0), vec3(0, -100, 0), vec3(0, 100, 0), vec3(-100, 100, 0) });
		int32_t flipped = bsp.AddNode(vec3(0, 0, -1), 0, { vec3(0, -100, 0), vec3(100, -100, 0), vec3(100, 100, 0), vec3(0, 100, 0) });
		int32_t over = bsp.AddNode(vec3(0, 0, 1), 0, { vec3(-50, -100, 0), vec3(100, -100, 0), vec3(100, 100, 0), vec3(-50, 100, 0) });
		bsp.Chain(head, flipped);
		bsp.Chain(head, over);

		struct Case
		{
			const char* What;
			dvec3 Start;
			dvec3 Direction;
			std::vector<int32_t> Nodes;
			vec3 Normal;
		};
		const Case cases[] = {
			{ "down through the second and third", { 50, 0, 10 }, { 0, 0, -1 }, { flipped, over }, vec3(0, 0, 1) },
			{ "down through the head and third", { -25, 0, 10 }, { 0, 0, -1 }, { head, over }, vec3(0, 0, 1) },
			{ "down through the head only", { -75, 0, 10 }, { 0, 0, -1 }, { head }, vec3(0, 0, 1) },
			{ "up through the second and third", { 50, 0, -10 }, { 0, 0, 1 }, { flipped, over }, vec3(0, 0, -1) },
			{ "down, slanted", { 40, 0, 10 }, { 1, 0, -1 }, { flipped, over }, vec3(0, 0, 1) },
			{ "outside all three", { 150, 0, 10 }, { 0, 0, -1 }, {}, vec3() },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			TraceHitList hits = ModelTracer::LineTrace(actor, model, c.Start, 0, c.Direction, 100, false);
			std::vector<int32_t> nodes;
			for (const CollisionHit& hit : hits)
			{
				nodes.push_back(int32_t(hit.SurfaceNode - model->Nodes.Data));
				EXPECT_EQ(hit.PlaneNode, &model->Nodes[uint64_t(head)]);
				EXPECT_EQ(hit.Normal, c.Normal);
				EXPECT_FLOAT_EQ(hit.Time, 10.0f);
			}
			EXPECT_EQ(nodes, c.Nodes);
			EXPECT_EQ(ModelTracer::LineBlocked(actor, model, c.Start, 0, c.Direction, 100, false), !c.Nodes.empty());
		}
	}

	// A hexagon is tested as a fan from its first vertex: a point inside any
	// of the four triangles is hit, a point outside the polygon is not; a
	// polygon of two vertices, or one seen edge-on, never is.
	TEST(ModelTracerChain, PolygonFans)
	{
		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		BspBuilder bsp(model);
		std::vector<vec3> hexagon;
		for (int i = 0; i < 6; i++)
		{
			double angle = i * 3.14159265358979 / 3.0;
			hexagon.push_back(vec3(float(100 * std::cos(angle)), float(100 * std::sin(angle)), 0.0f));
		}
		int32_t node = bsp.AddNodeWithPolygon(vec3(0, 0, 1), 0, hexagon);

		struct Case
		{
			double X, Y;
			bool Hit;
		};
		const Case cases[] = {
			{ 50, 70, true },    // first triangle
			{ 0, 20, true },     // second
			{ 0, -20, true },    // third
			{ 50, -70, true },   // last
			{ 0, 0, true },      // on the edge between the second and third
			{ 99, 0, true },     // close to the first vertex
			{ 95, 40, false },   // outside, beside an edge
			{ 0, -99, false },   // outside, past the bottom edge
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Y));
			TraceHitList hits = ModelTracer::LineTrace(actor, model, { c.X, c.Y, 5 }, 0, { 0, 0, -1 }, 10, false);
			ASSERT_EQ(hits.Count(), c.Hit ? 1u : 0u);
			if (c.Hit)
			{
				EXPECT_FLOAT_EQ(hits[0].Time, 5.0f);
			}
		}

		// Edge-on: a ray in the polygon's plane; and a node whose polygon has
		// only two vertices.
		EXPECT_TRUE(ModelTracer::LineTrace(actor, model, { -200, 0, 0 }, 0, { 1, 0, 0 }, 400, false).IsEmpty());
		model->Nodes[uint64_t(node)].VertexCount = 2;
		EXPECT_TRUE(ModelTracer::LineTrace(actor, model, { 0, 0, 5 }, 0, { 0, 0, -1 }, 10, false).IsEmpty());
	}

	/////////////////////////////////////////////////////////////////////////
	// Point checks

	// A box overlaps a hull unless the hull's box or one of its planes
	// separates them; touching a face from outside is overlapping. The
	// block's hull is node 11's; the floor slab's node 0's.
	TEST_F(RoomModel, PointCheckTouchAndSeparation)
	{
		struct Case
		{
			const char* What;
			vec3 Point;
			vec3 Extent;
			std::vector<int32_t> Nodes;
		};
		const Case cases[] = {
			{ "standing on the floor", vec3(0, 0, 39), vec3(17, 17, 39), { 0 } },
			{ "just above the floor", vec3(0, 0, 39.01f), vec3(17, 17, 39), {} },
			{ "touching the block's +x face", vec3(217, 0, 50), vec3(17, 17, 39), { 11 } },
			{ "just off the block's +x face", vec3(217.01f, 0, 50), vec3(17, 17, 39), {} },
			{ "touching the block's top", vec3(150, 0, 139), vec3(17, 17, 39), { 11 } },
			{ "inside the block and on the floor", vec3(150, 0, 20), vec3(10, 10, 20), { 0, 11 } },
			{ "in mid-air", vec3(-200, -200, 128), vec3(17, 17, 39), {} },
			{ "a point without extent inside the block", vec3(150, 0, 50), vec3(0, 0, 0), { 11 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			TraceHitList hits = ModelTracer::PointCheck(actor, model, c.Point, c.Extent, false);
			std::vector<int32_t> nodes;
			for (const CollisionHit& hit : hits)
			{
				nodes.push_back(NodeIndex(hit.SurfaceNode));
				EXPECT_EQ(hit.PlaneNode, hit.SurfaceNode);
				EXPECT_EQ(hit.Time, 0.0f);
				EXPECT_EQ(hit.Normal, vec3(0, 0, 0));
				EXPECT_EQ(hit.Actor, actor);
			}
			EXPECT_EQ(nodes, c.Nodes);
		}
	}

	// A wedge hull (behind the plane x + z = 100, box 0..100 on every axis):
	// a box in the box's corner beyond the slope is separated by the plane;
	// the same hull without plane references is overlapped by any box that
	// overlaps its box. A reference with the front-side flag keeps the hull in
	// front of the plane.
	TEST(ModelTracerHulls, PointCheckPlanesAndBoxOnly)
	{
		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		BspBuilder bsp(model);
		const float r = float(1.0 / std::sqrt(2.0));
		int32_t root = bsp.AddNode(vec3(0, 0, 1), -1000);
		int32_t slope = bsp.AddNode(vec3(r, 0, r), 100 * r);
		int32_t flippedSlope = bsp.AddNode(vec3(-r, 0, -r), -100 * r);

		struct Case
		{
			const char* What;
			std::vector<HullRef> Refs;
			vec3 Point;
			bool Overlaps;
		};
		const Case cases[] = {
			{ "under the slope", { { slope, false } }, vec3(20, 50, 20), true },
			{ "in the corner beyond the slope", { { slope, false } }, vec3(90, 50, 90), false },
			{ "corner, box only", {}, vec3(90, 50, 90), true },
			{ "outside the box, box only", {}, vec3(120, 50, 50), false },
			{ "corner, reversed plane with the front-side flag", { { flippedSlope, true } }, vec3(90, 50, 90), false },
			{ "under, reversed plane with the front-side flag", { { flippedSlope, true } }, vec3(20, 50, 20), true },
			{ "corner, front side of the slope", { { slope, true } }, vec3(90, 50, 90), true },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			model->LeafHulls = Array<int32_t>();
			std::vector<int32_t> words;
			for (const HullRef& ref : c.Refs)
				words.push_back(ref.Node | (ref.FrontSide ? 0x40000000 : 0));
			words.push_back(-1);
			for (float v : { 0.f, 0.f, 0.f, 100.f, 100.f, 100.f })
				words.push_back(leveltest::FloatWord(v));
			model->Nodes[uint64_t(root)].CollisionBound = bsp.AddHullWords(words);
			TraceHitList hits = ModelTracer::PointCheck(actor, model, c.Point, vec3(2, 2, 2), false);
			EXPECT_EQ(hits.Count(), c.Overlaps ? 1u : 0u);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Box traces

	// The box enters where it first touches, 0.1 short of it, never below 0;
	// a box starting on a face and moving into it hits at 0; one moving along
	// a face is stopped only when it reaches more than 0.1 into the hull's
	// box; tmax is excluded and tmin included.
	TEST_F(RoomModel, BoxTraceEntry)
	{
		const dvec3 down(0, 0, -1);
		const dvec3 east(1, 0, 0);
		const dvec3 ext(17, 17, 39);
		struct Case
		{
			const char* What;
			dvec3 Start;
			dvec3 Direction;
			double Tmin;
			double Tmax;
			std::vector<float> Times;
			std::vector<int32_t> Nodes;
			vec3 Normal;
		};
		const Case cases[] = {
			{ "down onto the floor", { 0, 0, 200 }, down, 0, 500, { 161 }, { 0 }, vec3(0, 0, 1) },
			{ "down onto the block", { 150, 0, 200 }, down, 0, 150, { 61 }, { 11 }, vec3(0, 0, 1) },
			{ "starting on the floor, moving into it", { 0, 0, 39 }, down, 0, 500, { 0 }, { 0 }, vec3(0, 0, 1) },
			{ "starting 0.05 into the floor slab's box", { 0, 0, 38.95 }, down, 0, 500, { 0 }, { 0 }, vec3(0, 0, 1) },
			{ "starting on the floor, moving up", { 0, 0, 39 }, { 0, 0, 1 }, 0, 100, {}, {}, vec3() },
			{ "east into the block's -x face", { -100, 0, 50 }, east, 0, 500, { 183 }, { 11 }, vec3(-1, 0, 0) },
			{ "east, sliding 0.05 into the block's top", { -100, 0, 138.95 }, east, 0, 500, {}, {}, vec3() },
			{ "east, reaching 0.15 into the block's top", { -100, 0, 138.85 }, east, 0, 500, { 183 }, { 11 }, vec3(-1, 0, 0) },
			{ "east, above the block", { -100, 0, 140 }, east, 0, 500, {}, {}, vec3() },
			{ "the floor just past tmax", { 0, 0, 200 }, down, 0, 160.99, {}, {}, vec3() },
			{ "the floor just before tmax", { 0, 0, 200 }, down, 0, 161.01, { 161 }, { 0 }, vec3(0, 0, 1) },
			{ "the floor just after tmin", { 0, 0, 200 }, down, 160.99, 500, { 161 }, { 0 }, vec3(0, 0, 1) },
			{ "the floor just before tmin", { 0, 0, 200 }, down, 161.01, 500, {}, {}, vec3() },
			{ "a zero-length sweep", { 0, 0, 200 }, down, 0, 0, {}, {}, vec3() },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			TraceHitList hits = Sweep(c.Start, c.Direction, c.Tmax, ext, c.Tmin);
			std::vector<float> times;
			std::vector<int32_t> nodes;
			for (const CollisionHit& hit : hits)
			{
				times.push_back(std::round(hit.Time * 1000.0f) / 1000.0f);
				nodes.push_back(NodeIndex(hit.SurfaceNode));
				EXPECT_EQ(hit.PlaneNode, hit.SurfaceNode);
				EXPECT_EQ(hit.Normal, c.Normal);
				EXPECT_EQ(hit.Actor, actor);
				EXPECT_GE(hit.Time, 0.0f);
			}
			EXPECT_EQ(times, c.Times);
			EXPECT_EQ(nodes, c.Nodes);
		}
	}

	// Hulls whose own planes decide: a box entering through a slope stops 0.1
	// short of where it touches; at the start, that pull-back stops at 0. Of
	// planes that give the same entry the first clipped gives the normal: the
	// hull's box planes in the order +x, -x, +y, -y, +z, -z, then the hull's
	// planes in reference order.
	TEST(ModelTracerHulls, BoxTraceSlopesAndTies)
	{
		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		BspBuilder bsp(model);
		const float r = float(1.0 / std::sqrt(2.0));
		int32_t root = bsp.AddNode(vec3(0, 0, 1), -1000);
		int32_t plusX = bsp.AddNode(vec3(1, 0, 0), 10);
		int32_t plusY = bsp.AddNode(vec3(0, 1, 0), 10);
		int32_t slope = bsp.AddNode(vec3(r, 0, r), 0);

		struct Case
		{
			const char* What;
			std::vector<HullRef> Refs;
			vec3 BoxMin;
			vec3 BoxMax;
			dvec3 Start;
			dvec3 Direction;
			float Time;
			vec3 Normal;
		};
		const double d = 1.0 / std::sqrt(2.0);
		const Case cases[] = {
			// The slope x + z = 0 under a box reaching 100 above it: the box
			// (extent 1) touches it when its centre is sqrt(2) above it.
			{ "onto a slope", { { slope, false } }, vec3(-100, -100, -100), vec3(100, 100, 100), { 50 + 50 * d, 0, 50 * d - 50 }, { -d, 0, -d }, float(50 - std::sqrt(2.0) - 0.1), vec3(r, 0, r) },
			{ "starting 0.05 from a slope", { { slope, false } }, vec3(-100, -100, -100), vec3(100, 100, 100), { 50 + (std::sqrt(2.0) + 0.05) * d, 0, -50 + (std::sqrt(2.0) + 0.05) * d }, { -d, 0, -d }, 0.0f, vec3(r, 0, r) },
			{ "into a box corner: +x before +y", {}, vec3(-10, -10, -10), vec3(10, 10, 10), { 31, 31, 0 }, { -d, -d, 0 }, float(20.1 * std::sqrt(2.0) - 0.1), vec3(1, 0, 0) },
			{ "into a box corner: -x before -y", {}, vec3(-10, -10, -10), vec3(10, 10, 10), { -31, -31, 0 }, { d, d, 0 }, float(20.1 * std::sqrt(2.0) - 0.1), vec3(-1, 0, 0) },
			{ "into a hull corner: +x first in reference order", { { plusX, false }, { plusY, false } }, vec3(-100, -100, -100), vec3(100, 100, 100), { 31, 31, 0 }, { -d, -d, 0 }, float(20 * std::sqrt(2.0) - 0.1), vec3(1, 0, 0) },
			{ "into a hull corner: +y first in reference order", { { plusY, false }, { plusX, false } }, vec3(-100, -100, -100), vec3(100, 100, 100), { 31, 31, 0 }, { -d, -d, 0 }, float(20 * std::sqrt(2.0) - 0.1), vec3(0, 1, 0) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			model->LeafHulls = Array<int32_t>();
			std::vector<int32_t> words;
			for (const HullRef& ref : c.Refs)
				words.push_back(ref.Node | (ref.FrontSide ? 0x40000000 : 0));
			words.push_back(-1);
			for (float v : { c.BoxMin.x, c.BoxMin.y, c.BoxMin.z, c.BoxMax.x, c.BoxMax.y, c.BoxMax.z })
				words.push_back(leveltest::FloatWord(v));
			model->Nodes[uint64_t(root)].CollisionBound = bsp.AddHullWords(words);
			TraceHitList hits = ModelTracer::BoxTrace(actor, model, c.Start, 0, c.Direction, 200, { 1, 1, 1 }, false);
			ASSERT_EQ(hits.Count(), 1u);
			EXPECT_NEAR(hits[0].Time, c.Time, 1e-3);
			EXPECT_NEAR(hits[0].Normal.x, c.Normal.x, 1e-6);
			EXPECT_NEAR(hits[0].Normal.y, c.Normal.y, 1e-6);
			EXPECT_NEAR(hits[0].Normal.z, c.Normal.z, 1e-6);
		}
	}

	// A combed tree: a spine of nodes on one plane, each with a leaf on the
	// other side; every node has a polygon and a hull around the same spot,
	// so every trace meets them all at one time and the list shows the walk's
	// order. Spines far deeper than 64 pending nodes lose nothing.
	struct Comb
	{
		std::vector<int32_t> Spine;
		std::vector<int32_t> Leaves;
	};

	Comb BuildComb(BspBuilder& bsp, int depth, bool spineInFront)
	{
		Comb comb;
		auto node = [&]()
		{
			int32_t n = bsp.AddNode(vec3(1, 0, 0), 0, { vec3(0, -10, -10), vec3(0, 10, -10), vec3(0, 10, 10), vec3(0, -10, 10) });
			bsp.AddHull(n, {}, vec3(-5, -5, -5), vec3(5, 5, 5));
			return n;
		};
		for (int i = 0; i < depth; i++)
		{
			int32_t spine = node();
			int32_t leaf = node();
			if (!comb.Spine.empty())
			{
				if (spineInFront)
					bsp.SetFront(comb.Spine.back(), spine);
				else
					bsp.SetBack(comb.Spine.back(), spine);
			}
			if (spineInFront)
				bsp.SetBack(spine, leaf);
			else
				bsp.SetFront(spine, leaf);
			comb.Spine.push_back(spine);
			comb.Leaves.push_back(leaf);
		}
		return comb;
	}

	std::vector<int32_t> HitNodes(UModel* model, const TraceHitList& hits)
	{
		std::vector<int32_t> nodes;
		for (const CollisionHit& hit : hits)
			nodes.push_back(int32_t(hit.SurfaceNode - model->Nodes.Data));
		return nodes;
	}

	TEST(ModelTracerDepth, DeepTreesKeepEveryNodeInOrder)
	{
		for (int depth : { 1, 10, 63, 64, 65, 100, 1000 })
		{
			SCOPED_TRACE(depth);
			UActor* actor = leveltest::NewActor();

			// Line traces and point checks take a node, its front subtree, then
			// its back subtree: the spine runs to the front, its leaves wait.
			{
				UModel* model = leveltest::NewModel();
				BspBuilder bsp(model);
				Comb comb = BuildComb(bsp, depth, true);
				std::vector<int32_t> expected = comb.Spine;
				expected.insert(expected.end(), comb.Leaves.rbegin(), comb.Leaves.rend());
				EXPECT_EQ(HitNodes(model, ModelTracer::LineTrace(actor, model, { -5, 0, 0 }, 0, { 1, 0, 0 }, 10, false)), expected);
				EXPECT_EQ(HitNodes(model, ModelTracer::PointCheck(actor, model, vec3(0, 0, 0), vec3(1, 1, 1), false)), expected);
			}

			// The box trace takes the back subtree first: the spine runs to the
			// back, its front leaves wait.
			{
				UModel* model = leveltest::NewModel();
				BspBuilder bsp(model);
				Comb comb = BuildComb(bsp, depth, false);
				std::vector<int32_t> expected = comb.Spine;
				expected.insert(expected.end(), comb.Leaves.rbegin(), comb.Leaves.rend());
				TraceHitList hits = ModelTracer::BoxTrace(actor, model, { 0, 0, 20 }, 0, { 0, 0, -1 }, 30, { 1, 1, 1 }, false);
				EXPECT_EQ(HitNodes(model, hits), expected);
			}
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Damaged models

	// Every reference outside its list, loop in the node links, and malformed
	// hull gives no hit from the damaged part, while the sound parts still
	// answer; no walk runs away. Probes: a line down onto the floor, a box
	// swept down onto the floor, a box standing on the floor, and a line and a
	// box across the room through the block.
	TEST_F(RoomModel, DamagedModels)
	{
		struct Probe
		{
			std::vector<float> Down;
			bool BoxFloor;
			bool PointFloor;
		};
		struct Case
		{
			const char* What;
			std::function<void(UModel*, BspBuilder&)> Damage;
			Probe Expected;
		};
		const float junk = 1e30f;
		const Case cases[] = {
			{ "sound", [](UModel*, BspBuilder&) {}, { { 128 }, true, true } },
			{ "floor vertices past the pool", [](UModel* m, BspBuilder&) { m->Nodes[0].VertexPool = int32_t(m->Verts.Count) - 2; }, { {}, true, true } },
			{ "floor vertices at a negative entry", [](UModel* m, BspBuilder&) { m->Nodes[0].VertexPool = -1; }, { {}, true, true } },
			{ "floor point past the points", [](UModel* m, BspBuilder&) { m->Verts[uint64_t(m->Nodes[0].VertexPool) + 2].Vertex = 1000000; }, { {}, true, true } },
			{ "floor point negative", [](UModel* m, BspBuilder&) { m->Verts[uint64_t(m->Nodes[0].VertexPool)].Vertex = -3; }, { {}, true, true } },
			{ "floor surface past the surfaces", [](UModel* m, BspBuilder&) { m->Nodes[0].Surface = 2; }, { {}, true, true } },
			{ "front child past the nodes", [](UModel* m, BspBuilder&) { m->Nodes[0].Front = 1 << 30; }, { { 128 }, true, true } },
			{ "back child past the nodes", [](UModel* m, BspBuilder&) { m->Nodes[0].Back = 12; }, { { 128 }, true, true } },
			{ "front child loops to the root", [](UModel* m, BspBuilder&) { m->Nodes[0].Front = 0; }, { { 128 }, true, true } },
			{ "every child is the root", [](UModel* m, BspBuilder&) { for (BspNode& n : m->Nodes) n.Front = n.Back = 0; }, { { 128 }, true, true } },
			{ "last wall loops to the floor", [](UModel* m, BspBuilder&) { m->Nodes[5].Front = 0; m->Nodes[11].Back = 0; }, { { 128 }, true, true } },
			{ "floor's coplanar link to itself", [](UModel* m, BspBuilder&) { m->Nodes[0].Coplanar = 0; }, { { 128 }, true, true } },
			{ "coplanar loop of two", [](UModel* m, BspBuilder&) { m->Nodes[0].Coplanar = 1; m->Nodes[1].Coplanar = 0; }, { { 128 }, true, true } },
			{ "coplanar link past the nodes", [](UModel* m, BspBuilder&) { m->Nodes[0].Coplanar = 99999; }, { { 128 }, true, true } },
			{ "floor hull past the pool", [](UModel* m, BspBuilder&) { m->Nodes[0].CollisionBound = 1 << 30; }, { { 128 }, false, false } },
			{ "floor hull names a node past the nodes", [](UModel* m, BspBuilder&) { m->LeafHulls[uint64_t(m->Nodes[0].CollisionBound)] = 0x3FFFFFFF; }, { { 128 }, false, false } },
			{ "floor hull, front side of a node past the nodes", [](UModel* m, BspBuilder&) { m->LeafHulls[uint64_t(m->Nodes[0].CollisionBound)] = 0x40000000 | 500000; }, { { 128 }, false, false } },
			{ "floor hull unterminated at the pool's end", [](UModel* m, BspBuilder& b) { m->Nodes[0].CollisionBound = b.AddHullWords({ 0, 0, 0 }); }, { { 128 }, false, false } },
			{ "floor hull's box cut short", [](UModel* m, BspBuilder& b) { m->Nodes[0].CollisionBound = b.AddHullWords({ 0, -1, 0, 0, 0, 0, 0 }); }, { { 128 }, false, false } },
			{ "floor hull longer than any real hull", [](UModel* m, BspBuilder& b) {
				 std::vector<int32_t> words(300, 0);
				 words.push_back(-1);
				 for (float v : { -512.f, -512.f, -16.f, 512.f, 512.f, 0.f })
					 words.push_back(leveltest::FloatWord(v));
				 m->Nodes[0].CollisionBound = b.AddHullWords(words); }, { { 128 }, false, false } },
			{ "non-finite planes", [junk](UModel* m, BspBuilder&) { m->Nodes[3].Plane[0] = junk * junk; m->Nodes[4].Plane[3] = std::nanf(""); }, { { 128 }, true, true } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			SetUpFresh();
			c.Damage(model, bsp);
			EXPECT_EQ(Times(Line({ 0, 0, 128 }, { 0, 0, -1 }, 0, 1000)), c.Expected.Down);
			TraceHitList box = Sweep({ 0, 0, 200 }, { 0, 0, -1 }, 500, { 17, 17, 39 });
			EXPECT_EQ(!box.IsEmpty(), c.Expected.BoxFloor);
			EXPECT_LE(box.Count(), model->Nodes.Count);
			TraceHitList point = ModelTracer::PointCheck(actor, model, vec3(0, 0, 39), vec3(17, 17, 39), false);
			EXPECT_EQ(!point.IsEmpty(), c.Expected.PointFloor);
			EXPECT_LE(point.Count(), model->Nodes.Count);
			// Across the room: whatever is left of the tree answers, boundedly.
			EXPECT_LE(Line({ -400, 0, 50 }, { 1, 0, 0 }, 0, 2000).Count(), model->Nodes.Count);
			EXPECT_LE(Sweep({ -400, 0, 50 }, { 1, 0, 0 }, 2000, { 17, 17, 39 }).Count(), model->Nodes.Count);
		}
	}

	// A model without nodes gives no hits, whatever else it holds.
	TEST(ModelTracerEmpty, NoNodesNoHits)
	{
		UModel* model = leveltest::NewModel();
		UActor* actor = leveltest::NewActor();
		model->Points.Add(vec3(0, 0, 0));
		model->LeafHulls.Add(-1);
		EXPECT_TRUE(ModelTracer::LineTrace(actor, model, { 0, 0, 10 }, 0, { 0, 0, -1 }, 100, false).IsEmpty());
		EXPECT_FALSE(ModelTracer::LineBlocked(actor, model, { 0, 0, 10 }, 0, { 0, 0, -1 }, 100, false));
		EXPECT_TRUE(ModelTracer::PointCheck(actor, model, vec3(0, 0, 0), vec3(10, 10, 10), false).IsEmpty());
		EXPECT_TRUE(ModelTracer::BoxTrace(actor, model, { 0, 0, 10 }, 0, { 0, 0, -1 }, 100, { 1, 1, 1 }, false).IsEmpty());
	}
}
