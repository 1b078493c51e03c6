// Collision against BSP models placed in the world: lines and boxes through a
// room and a box brush, the rules for which nodes bound solid space, point
// and box checks with their push-out, brushes turned and scaled by their
// actors, and damaged models that must neither crash nor hang.
#include "level/modelcollider.h"

#include "level/model.h"

#include "actorfixture.h"
#include "bspfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
	using leveltest::ActorFixture;
	using leveltest::BspBuilder;

	const vec3 Zero(0.0f, 0.0f, 0.0f);
	const vec3 Player(16.0f, 16.0f, 16.0f);

	// A room from -1000 to 1000 on every axis: nodes 0 to 5 are the floor,
	// ceiling, -x, +x, -y and +y walls; with hulls each owns a slab of solid
	// 16 units thick behind it.
	UModel* Room(bool hulls, int32_t rootOutside = 0)
	{
		UModel* model = leveltest::NewModel("Room");
		BspBuilder(model).AddRoom(vec3(-1000.0f), vec3(1000.0f), hulls);
		model->RootOutside = rootOutside;
		return model;
	}

	TEST(ModelCollider, LinesThroughTheRoom)
	{
		ModelCollider room(Room(false));

		// Down onto the floor: pulled back half a unit, facing the start.
		TraceHit hit;
		EXPECT_FALSE(ModelCollider::Trace(hit, room, vec3(0.0f, 0.0f, -2000.0f), vec3(0.0f, 0.0f, 0.0f), Zero));
		EXPECT_FLOAT_EQ(hit.Time, 1000.0f / 2000.0f - 0.5f / 2000.0f);
		EXPECT_EQ(hit.Normal, vec3(0.0f, 0.0f, 1.0f));
		EXPECT_EQ(hit.Item, 0);
		EXPECT_EQ(hit.Model, room.Model);
		EXPECT_EQ(hit.Actor, nullptr);
		EXPECT_NEAR(hit.Location.z, -999.5f, 1e-3f);

		// A hit at the very end of the segment, one unit past the wall.
		hit = TraceHit();
		EXPECT_FALSE(ModelCollider::Trace(hit, room, vec3(1001.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f), Zero));
		EXPECT_FLOAT_EQ(hit.Time, 999.5f / 1001.0f);
		EXPECT_EQ(hit.Normal, vec3(-1.0f, 0.0f, 0.0f));
		EXPECT_EQ(hit.Item, 3);

		// Starting behind the floor: a hit at the start.
		hit = TraceHit();
		EXPECT_FALSE(ModelCollider::Trace(hit, room, vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -1010.0f), Zero));
		EXPECT_EQ(hit.Time, 0.0f);
		EXPECT_EQ(hit.Location, vec3(0.0f, 0.0f, -1010.0f));

		// Inside the room, and grazing the floor within 0.001 on both ends.
		hit = TraceHit();
		EXPECT_TRUE(ModelCollider::Trace(hit, room, vec3(500.0f, 500.0f, 500.0f), vec3(-500.0f, 0.0f, 0.0f), Zero));
		EXPECT_EQ(hit.Time, 1.0f);
		EXPECT_TRUE(ModelCollider::Trace(hit, room, vec3(500.0f, 0.0f, -1000.0005f), vec3(-500.0f, 0.0f, -999.9995f), Zero));
		EXPECT_TRUE(room.Model->FastLineCheck(vec3(-500.0f, 0.0f, 0.0f), vec3(500.0f, 500.0f, 500.0f)));
		EXPECT_FALSE(room.Model->FastLineCheck(vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -2000.0f)));
	}

	// Which crossings change the outside state: for the collider a node with a
	// polygon and neither flag 0x01 nor 0x20; for FastLineCheck any node
	// without 0x01.
	TEST(ModelCollider, WhichNodesBoundSolidSpace)
	{
		struct Case
		{
			const char* name;
			uint8_t flags;
			bool polygon;
			bool colliderHits;
			bool fastLineClear;
		};
		const Case cases[] = {
			{ "plain wall", 0x00, true, true, false },
			{ "flag 0x01", 0x01, true, false, true },
			{ "flag 0x20", 0x20, true, false, false },
			{ "no polygon", 0x00, false, false, false },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			// Outside at the root: only the floor decides what lies below it.
			UModel* model = Room(false, 1);
			model->Nodes[0].Flags = test.flags;
			if (!test.polygon)
				model->Nodes[0].VertexCount = 0;
			ModelCollider room(model);
			const vec3 start(0.0f, 0.0f, 0.0f);
			const vec3 end(0.0f, 0.0f, -2000.0f);
			TraceHit hit;
			EXPECT_EQ(!ModelCollider::Trace(hit, room, end, start, Zero), test.colliderHits);
			EXPECT_EQ(model->FastLineCheck(start, end), test.fastLineClear);
			TraceHit point;
			EXPECT_EQ(!ModelCollider::CheckPoint(point, room, vec3(0.0f, 0.0f, -1500.0f), Zero), test.colliderHits);
		}
	}

	TEST(ModelCollider, BoxesAgainstTheRoomsHulls)
	{
		ModelCollider room(Room(true));

		// Moving along the +y wall with its face 1 unit short of it: clear.
		TraceHit hit;
		EXPECT_TRUE(ModelCollider::Trace(hit, room, vec3(500.0f, 983.0f, 0.0f), vec3(-500.0f, 983.0f, 0.0f), Player));
		EXPECT_EQ(hit.Time, 1.0f);

		// Moving into it until the face is 2 units deep: the wall's normal and
		// node, pulled back half a unit.
		hit = TraceHit();
		EXPECT_FALSE(ModelCollider::Trace(hit, room, vec3(0.0f, 986.0f, 0.0f), vec3(0.0f, 900.0f, 0.0f), Player));
		EXPECT_FLOAT_EQ(hit.Time, 84.0f / 86.0f - 0.5f / 86.0f);
		EXPECT_EQ(hit.Normal, vec3(0.0f, -1.0f, 0.0f));
		EXPECT_EQ(hit.Item, 5);
		EXPECT_NEAR(hit.Location.y, 900.0f + 86.0f * hit.Time, 1e-3f);

		// Starting inside a slab of solid: a hit at the start.
		hit = TraceHit();
		EXPECT_FALSE(ModelCollider::Trace(hit, room, vec3(0.0f, 0.0f, -990.0f), vec3(0.0f, 0.0f, -1008.0f), vec3(4.0f)));
		EXPECT_EQ(hit.Time, 0.0f);

		// Boxes in the open, in a slab, and touching one.
		TraceHit point;
		EXPECT_TRUE(ModelCollider::CheckPoint(point, room, vec3(0.0f, 0.0f, 0.0f), Player));
		EXPECT_FALSE(ModelCollider::CheckPoint(point, room, vec3(0.0f, 0.0f, -1008.0f), vec3(4.0f)));
		EXPECT_FALSE(ModelCollider::CheckPoint(point, room, vec3(0.0f, 0.0f, -990.0f), Player));
		EXPECT_EQ(point.Normal, vec3(0.0f, 0.0f, 1.0f));
	}

	// A wedge: a roof whose two slopes meet in a ridge along y at z = 64 above
	// a floor at z = 0, 128 units wide and deep; one hull owns all five
	// planes. A box falling onto the ridge stops with its bottom on it: the
	// edge plane of the two slopes bevels the hull there, where the slopes
	// alone would hold the box 16 units higher.
	TEST(ModelCollider, BoxesLandOnAWedgesRidge)
	{
		UModel* model = leveltest::NewModel("Wedge");
		BspBuilder build(model);
		const float s = std::sqrt(0.5f);
		const vec3 normals[5] = { vec3(s, 0.0f, s), vec3(-s, 0.0f, s), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, -1.0f, 0.0f) };
		const float distances[5] = { 64.0f * s, 64.0f * s, 0.0f, 64.0f, 64.0f };
		const std::vector<vec3> faces[5] = {
			{ vec3(0.0f, -64.0f, 64.0f), vec3(64.0f, -64.0f, 0.0f), vec3(64.0f, 64.0f, 0.0f), vec3(0.0f, 64.0f, 64.0f) },
			{ vec3(0.0f, -64.0f, 64.0f), vec3(0.0f, 64.0f, 64.0f), vec3(-64.0f, 64.0f, 0.0f), vec3(-64.0f, -64.0f, 0.0f) },
			{ vec3(-64.0f, -64.0f, 0.0f), vec3(-64.0f, 64.0f, 0.0f), vec3(64.0f, 64.0f, 0.0f), vec3(64.0f, -64.0f, 0.0f) },
			{ vec3(-64.0f, 64.0f, 0.0f), vec3(0.0f, 64.0f, 64.0f), vec3(64.0f, 64.0f, 0.0f) },
			{ vec3(-64.0f, -64.0f, 0.0f), vec3(64.0f, -64.0f, 0.0f), vec3(0.0f, -64.0f, 64.0f) },
		};
		for (int i = 0; i < 5; i++)
		{
			int32_t node = build.AddNodeWithPolygon(normals[i], distances[i], faces[i]);
			if (i > 0)
				build.SetBack(node - 1, node);
		}
		build.AddHull(4, { { 0, false }, { 1, false }, { 2, false }, { 3, false }, { 4, false } }, vec3(-64.0f, -64.0f, 0.0f), vec3(64.0f, 64.0f, 64.0f));
		model->RootOutside = 1;
		ModelCollider wedge(model);

		TraceHit hit;
		ASSERT_FALSE(ModelCollider::Trace(hit, wedge, vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 200.0f), Player));
		EXPECT_NEAR(hit.Time, 120.0f / 200.0f - 0.5f / 200.0f, 1e-5f);
		EXPECT_NEAR(hit.Location.z, 80.5f, 1e-3f);
		EXPECT_NEAR(hit.Normal.z, 1.0f, 1e-5f);

		// Over a slope the slope's plane decides: centre above x = 40, the
		// box's corner at x = 24 meets the slope at z = 40.
		hit = TraceHit();
		ASSERT_FALSE(ModelCollider::Trace(hit, wedge, vec3(40.0f, 0.0f, 0.0f), vec3(40.0f, 0.0f, 200.0f), Player));
		EXPECT_NEAR(hit.Location.z, 56.5f, 1e-3f);
		EXPECT_NEAR(hit.Normal.x, s, 1e-5f);
		EXPECT_NEAR(hit.Normal.z, s, 1e-5f);
		EXPECT_EQ(hit.Item, 0);

		// Resting on the ridge the box overlaps nothing; 2 units lower it does.
		TraceHit point;
		EXPECT_TRUE(ModelCollider::CheckPoint(point, wedge, vec3(0.0f, 0.0f, 80.5f), Player));
		EXPECT_FALSE(ModelCollider::CheckPoint(point, wedge, vec3(0.0f, 0.0f, 78.0f), Player));
		// Lines see the slopes themselves.
		EXPECT_FALSE(ModelCollider::Trace(hit, wedge, vec3(10.0f, 0.0f, 0.0f), vec3(10.0f, 0.0f, 200.0f), Zero));
		EXPECT_NEAR(hit.Location.z, 54.5f, 1e-3f);
	}

	TEST(ModelCollider, PointsFollowTheTree)
	{
		ModelCollider room(Room(false));
		// Exactly on the floor's plane: its back, solid.
		TraceHit hit;
		EXPECT_FALSE(ModelCollider::CheckPoint(hit, room, vec3(0.0f, 0.0f, -1000.0f), Zero));
		EXPECT_EQ(hit.Item, 0 * 2);
		EXPECT_EQ(hit.Time, 0.0f);
		EXPECT_EQ(hit.Location, vec3(0.0f, 0.0f, -1000.0f));
		// Inside: in front of every wall, the last the +y wall.
		EXPECT_TRUE(ModelCollider::CheckPoint(hit, room, vec3(0.0f, 0.0f, -999.0f), Zero));
		EXPECT_EQ(hit.Item, 5 * 2 + 1);
		// Behind the +x wall.
		EXPECT_FALSE(ModelCollider::CheckPoint(hit, room, vec3(1001.0f, 0.0f, 0.0f), Zero));
		EXPECT_EQ(hit.Item, 3 * 2);
	}

	TEST(ModelCollider, ModelsWithoutNodes)
	{
		for (int32_t rootOutside : { 1, 0 })
		{
			SCOPED_TRACE(rootOutside);
			UModel* model = leveltest::NewModel("Empty");
			model->RootOutside = rootOutside;
			ModelCollider empty(model);
			for (const vec3& extent : { Zero, Player })
			{
				TraceHit hit;
				bool clear = ModelCollider::Trace(hit, empty, vec3(100.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 5.0f), extent);
				EXPECT_EQ(clear, rootOutside != 0);
				if (!clear)
				{
					EXPECT_EQ(hit.Time, 0.0f);
					EXPECT_EQ(hit.Normal, vec3(0.0f, 0.0f, 1.0f));
					EXPECT_EQ(hit.Location, vec3(0.0f, 0.0f, 5.0f));
				}
				EXPECT_EQ(ModelCollider::CheckPoint(hit, empty, vec3(), extent), rootOutside != 0);
			}
			EXPECT_EQ(model->FastLineCheck(vec3(), vec3(1.0f, 0.0f, 0.0f)), rootOutside != 0);
		}
	}

	TEST(ModelCollider, FastLineCheckAcrossLeaves)
	{
		// A block of solid in open space.
		UModel* model = leveltest::NewModel("Block");
		BspBuilder(model).AddBlock(vec3(-32.0f), vec3(32.0f));
		model->RootOutside = 1;
		EXPECT_TRUE(model->FastLineCheck(vec3(100.0f, 0.0f, 0.0f), vec3(100.0f, 50.0f, 80.0f)));
		EXPECT_TRUE(model->FastLineCheck(vec3(100.0f, 0.0f, 0.0f), vec3(40.0f, 100.0f, 0.0f)));
		EXPECT_FALSE(model->FastLineCheck(vec3(100.0f, 0.0f, 0.0f), vec3(-100.0f, 0.0f, 0.0f)));
		EXPECT_FALSE(model->FastLineCheck(vec3(0.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)));
	}

	// A box brush of 64 units on an actor of the fixture.
	class BrushCollider : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			brush = leveltest::NewModel("Block");
			BspBuilder(brush).AddBlock(vec3(-32.0f), vec3(32.0f));
			brush->RootOutside = 1;
			brush->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
			mover = actors.New<UMover>("Mover", vec3(500.0f, 0.0f, 0.0f), 10.0f, 10.0f);
			mover->Brush() = brush;
		}

		ActorFixture actors;
		UModel* brush = nullptr;
		UMover* mover = nullptr;
	};

	TEST_F(BrushCollider, TurnedAndScaledBrushes)
	{
		// Yaw 90 degrees, scale 2 along the brush's x: it reaches 64 along world
		// y and 32 along world x.
		mover->Rotation() = Rotator(0, 16384, 0);
		ActorFixture::SetMainScale(mover, vec3(2.0f, 1.0f, 1.0f));
		ModelCollider collider(mover);

		struct Case
		{
			const char* name;
			vec3 start;
			vec3 end;
			float distance;
			vec3 normal;
		};
		const Case cases[] = {
			{ "from +y", vec3(500.0f, 200.0f, 0.0f), vec3(500.0f, 0.0f, 0.0f), 136.0f, vec3(0.0f, 1.0f, 0.0f) },
			{ "from -y", vec3(500.0f, -200.0f, 0.0f), vec3(500.0f, 0.0f, 0.0f), 136.0f, vec3(0.0f, -1.0f, 0.0f) },
			{ "from +x", vec3(700.0f, 0.0f, 0.0f), vec3(500.0f, 0.0f, 0.0f), 168.0f, vec3(1.0f, 0.0f, 0.0f) },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			for (bool clipped : { false, true })
			{
				TraceHit hit;
				bool clear = clipped ? BrushLineCheck(hit, mover, test.end, test.start, Zero) : ModelCollider::Trace(hit, collider, test.end, test.start, Zero);
				ASSERT_FALSE(clear);
				EXPECT_NEAR(hit.Time, (test.distance - 0.5f) / 200.0f, 1e-4f);
				EXPECT_NEAR(hit.Normal.x, test.normal.x, 1e-5f);
				EXPECT_NEAR(hit.Normal.y, test.normal.y, 1e-5f);
				EXPECT_NEAR(hit.Normal.z, test.normal.z, 1e-5f);
				EXPECT_NEAR(hit.Normal.Length(), 1.0f, 1e-5f);
				EXPECT_EQ(hit.Actor, mover);
				EXPECT_EQ(hit.Model, brush);
			}
			// A player-sized box meets the face 16 units earlier.
			TraceHit box;
			ASSERT_FALSE(ModelCollider::Trace(box, collider, test.end, test.start, Player));
			EXPECT_NEAR(box.Time, (test.distance - 16.0f - 0.5f) / 200.0f, 1e-4f);
			EXPECT_NEAR(box.Normal.x, test.normal.x, 1e-5f);
			EXPECT_NEAR(box.Normal.y, test.normal.y, 1e-5f);
		}

		// Far from the brush the clipped check meets nothing.
		TraceHit hit;
		EXPECT_TRUE(BrushLineCheck(hit, mover, vec3(0.0f, 300.0f, 0.0f), vec3(1000.0f, 300.0f, 0.0f), Zero));
		EXPECT_TRUE(BrushLineCheck(hit, mover, vec3(500.0f, 65.0f, 500.0f), vec3(500.0f, 65.0f, -500.0f), Zero));
		EXPECT_FALSE(BrushLineCheck(hit, mover, vec3(500.0f, 63.0f, 500.0f), vec3(500.0f, 63.0f, -500.0f), Zero));
		EXPECT_NEAR(hit.Time, (500.0f - 32.0f - 0.5f) / 1000.0f, 1e-4f);
	}

	TEST_F(BrushCollider, PushOutOfTheLeastPenetratedPlane)
	{
		ModelCollider collider(mover);
		// The box's face 3 units into the brush's +x face.
		TraceHit hit;
		const vec3 center(500.0f + 32.0f + 16.0f - 3.0f, 5.0f, 0.0f);
		EXPECT_FALSE(ModelCollider::CheckPoint(hit, collider, center, Player));
		EXPECT_NEAR(hit.Location.x, center.x + 3.06f, 1e-4f);
		EXPECT_EQ(hit.Location.y, center.y);
		EXPECT_EQ(hit.Normal, vec3(1.0f, 0.0f, 0.0f));
		EXPECT_EQ(hit.Item, 0);
		EXPECT_EQ(hit.Actor, mover);
		// One unit clear of the face.
		EXPECT_TRUE(ModelCollider::CheckPoint(hit, collider, center + vec3(4.0f, 0.0f, 0.0f), Player));
	}

	TEST_F(BrushCollider, BrushesThatCannotBePlacedNeverHit)
	{
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const float inf = std::numeric_limits<float>::infinity();
		for (const vec3& scale : { vec3(0.0f, 1.0f, 1.0f), vec3(1.0f, nan, 1.0f), vec3(1.0f, 1.0f, inf) })
		{
			ActorFixture::SetMainScale(mover, scale);
			ModelCollider collider(mover);
			EXPECT_FALSE(collider.Usable);
			TraceHit hit;
			EXPECT_TRUE(ModelCollider::Trace(hit, collider, vec3(500.0f, 0.0f, 0.0f), vec3(700.0f, 0.0f, 0.0f), Zero));
			EXPECT_TRUE(ModelCollider::Trace(hit, collider, vec3(500.0f, 0.0f, 0.0f), vec3(700.0f, 0.0f, 0.0f), Player));
			EXPECT_TRUE(ModelCollider::CheckPoint(hit, collider, vec3(500.0f, 0.0f, 0.0f), Player));
			EXPECT_TRUE(BrushLineCheck(hit, mover, vec3(500.0f, 0.0f, 0.0f), vec3(700.0f, 0.0f, 0.0f), Zero));
		}
	}

	// Damaged trees and hulls: links out of range or in loops, hull data that
	// runs off the pool or names no node, and hulls of more than 64 planes.
	TEST(ModelCollider, DamagedModelsNeitherCrashNorHang)
	{
		auto traceAll = [](UModel* model) {
			ModelCollider collider(model);
			TraceHit hit;
			const vec3 starts[] = { vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -1008.0f), vec3(990.0f, 990.0f, 990.0f) };
			int hits = 0;
			for (const vec3& start : starts)
			{
				for (const vec3& extent : { Zero, Player })
				{
					hits += !ModelCollider::Trace(hit, collider, start + vec3(0.0f, 0.0f, -3000.0f), start, extent);
					hits += !ModelCollider::Trace(hit, collider, start + vec3(3000.0f, 100.0f, 0.0f), start, extent);
					hits += !ModelCollider::CheckPoint(hit, collider, start, extent);
				}
				hits += !model->FastLineCheck(start, start + vec3(0.0f, 0.0f, -3000.0f));
			}
			return hits;
		};

		// Children out of range or pointing back up the tree.
		for (int32_t child : { 6, 1000000, -7, 0, 2 })
		{
			SCOPED_TRACE(child);
			UModel* model = Room(true);
			model->Nodes[5].Front = child;
			model->Nodes[3].Back = child;
			traceAll(model);
		}

		// Hull data: starts past the pool, unterminated, a box cut short, and
		// a reference to no node.
		for (int damage = 0; damage < 4; damage++)
		{
			SCOPED_TRACE(damage);
			UModel* model = Room(true);
			Array<int32_t>& pool = model->LeafHulls;
			int32_t& bound = model->Nodes[0].CollisionBound;
			if (damage == 0)
				bound = int32_t(pool.Count) + 5;
			if (damage == 1)
			{
				bound = int32_t(pool.Count);
				pool.Add(0);
			}
			if (damage == 2)
			{
				bound = int32_t(pool.Count);
				pool.Add(0);
				pool.Add(-1);
				pool.Add(leveltest::FloatWord(1.0f));
			}
			if (damage == 3)
				pool[uint64_t(bound)] = 99;
			EXPECT_GT(traceAll(model), 0);
			// The floor's hull is gone: a box can pass through it.
			TraceHit hit;
			EXPECT_TRUE(ModelCollider::Trace(hit, ModelCollider(model), vec3(0.0f, 0.0f, -1008.0f), vec3(0.0f, 0.0f, 0.0f), Player));
		}

		// A floor hull of 70 plane references: the first 64 are used and the
		// box follows the terminator.
		UModel* model = Room(true);
		std::vector<int32_t> words(70, 0);
		words.push_back(-1);
		for (float value : { -1000.0f, -1000.0f, -1016.0f, 1000.0f, 1000.0f, -1000.0f })
			words.push_back(leveltest::FloatWord(value));
		model->Nodes[0].CollisionBound = BspBuilder(model).AddHullWords(words);
		TraceHit hit;
		EXPECT_FALSE(ModelCollider::Trace(hit, ModelCollider(model), vec3(0.0f, 0.0f, -1008.0f), vec3(0.0f, 0.0f, 0.0f), Player));
		EXPECT_EQ(hit.Normal, vec3(0.0f, 0.0f, 1.0f));
		EXPECT_NEAR(hit.Time, (1000.0f - 16.0f) / 1008.0f - 0.5f / 1008.0f, 1e-4f);
	}
}
