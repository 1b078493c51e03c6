// Hits of swept boxes against the level geometry and the actors' own shapes:
// the upright cylinder's line and overlap tests, the collection of every hit
// along a trace (clipped past the first level hit, movers flush with walls
// first, at most 64), the first hit that a set of flags accepts, overlaps at
// a point and the actors in the way of a placement.
#include "level/tracecollect.h"

#include "level/collisionhash.h"
#include "level/model.h"
#include "level/pawn.h"

#include "actorfixture.h"
#include "hashedroom.h"
#include "bspfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	using leveltest::ActorFixture;

	const vec3 Zero(0.0f, 0.0f, 0.0f);

	std::vector<UActor*> ActorsOf(const Array<TraceHit>& hits)
	{
		std::vector<UActor*> result;
		for (const TraceHit& hit : hits)
			result.push_back(hit.Actor);
		return result;
	}

	TEST(NormalOrZero, UnitOrZero)
	{
		EXPECT_EQ(NormalOrZero(vec3(3.0f, 0.0f, 4.0f)), vec3(0.6f, 0.0f, 0.8f));
		EXPECT_EQ(NormalOrZero(Zero), Zero);
	}

	class ActorShapes : public ::testing::Test
	{
	protected:
		ActorFixture actors;
	};

	// A cylinder of radius 20 and half-height 40 at the origin.
	TEST_F(ActorShapes, CylinderLineCheck)
	{
		UActor* actor = actors.New("Cylinder", Zero, 20.0f, 40.0f);
		struct Case
		{
			const char* name;
			vec3 start;
			vec3 end;
			vec3 extent;
			bool hits;
			float time;
			vec3 normal;
		};
		const Case cases[] = {
			{ "from the side", vec3(-100.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), Zero, true, 80.0f / 200.0f - 0.001f, vec3(-1.0f, 0.0f, 0.0f) },
			{ "a box from the side", vec3(-100.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), vec3(10.0f), true, 70.0f / 200.0f - 0.001f, vec3(-1.0f, 0.0f, 0.0f) },
			{ "down onto the top", vec3(5.0f, 0.0f, 100.0f), vec3(5.0f, 0.0f, -100.0f), Zero, true, 60.0f / 200.0f - 0.001f, vec3(0.0f, 0.0f, 1.0f) },
			{ "up into the bottom", vec3(5.0f, 0.0f, -100.0f), vec3(5.0f, 0.0f, 100.0f), Zero, true, 60.0f / 200.0f - 0.001f, vec3(0.0f, 0.0f, -1.0f) },
			{ "slanting onto the top", vec3(-50.0f, 0.0f, 90.0f), vec3(50.0f, 0.0f, -10.0f), Zero, true, 0.5f - 0.001f, vec3(0.0f, 0.0f, 1.0f) },
			{ "passing beside", vec3(-100.0f, 21.0f, 0.0f), vec3(100.0f, 21.0f, 0.0f), Zero, false, 1.0f, Zero },
			{ "tangent", vec3(-100.0f, 20.0f, 0.0f), vec3(100.0f, 20.0f, 0.0f), Zero, false, 1.0f, Zero },
			{ "passing over", vec3(-100.0f, 0.0f, 41.0f), vec3(100.0f, 0.0f, 41.0f), Zero, false, 1.0f, Zero },
			{ "stopping short", vec3(-100.0f, 0.0f, 0.0f), vec3(-21.0f, 0.0f, 0.0f), Zero, false, 1.0f, Zero },
			{ "from inside, moving out", vec3(5.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), Zero, false, 1.0f, Zero },
			{ "from inside, moving in", vec3(15.0f, 0.0f, 0.0f), vec3(-100.0f, 0.0f, 0.0f), Zero, true, 0.0f, vec3(1.0f, 0.0f, 0.0f) },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			TraceHit hit;
			bool clear = CylinderLineCheck(hit, actor, test.end, test.start, test.extent);
			EXPECT_EQ(!clear, test.hits);
			if (!test.hits)
				continue;
			EXPECT_NEAR(hit.Time, test.time, 1e-5f);
			EXPECT_NEAR(hit.Normal.x, test.normal.x, 1e-5f);
			EXPECT_NEAR(hit.Normal.y, test.normal.y, 1e-5f);
			EXPECT_EQ(hit.Normal.z, test.normal.z);
			EXPECT_EQ(hit.Actor, actor);
			EXPECT_EQ(hit.Model, nullptr);
			vec3 expected = test.start + (test.end - test.start) * hit.Time;
			EXPECT_NEAR(hit.Location.x, expected.x, 1e-3f);
			EXPECT_NEAR(hit.Location.z, expected.z, 1e-3f);
		}
	}

	// Turned a quarter in pitch the cylinder lies along world x: a line
	// along y 30 units off its centre passes the upright one but meets it.
	TEST_F(ActorShapes, TurnedCylinders)
	{
		UActor* actor = actors.New("Lying", Zero, 20.0f, 40.0f);
		const vec3 start(30.0f, -100.0f, 0.0f);
		const vec3 end(30.0f, 100.0f, 0.0f);
		TraceHit hit;
		EXPECT_TRUE(CylinderLineCheck(hit, actor, end, start, Zero));
		actor->Rotation() = Rotator(16384, 0, 0);
		ASSERT_FALSE(RotatedCylinderLineCheck(hit, actor, end, start, Zero));
		EXPECT_NEAR(hit.Time, 0.4f - 0.001f, 1e-5f);
		EXPECT_NEAR(hit.Location.x, 30.0f, 1e-3f);
		EXPECT_NEAR(hit.Location.y, -100.0f + 200.0f * hit.Time, 1e-3f);
		EXPECT_NEAR(hit.Location.z, 0.0f, 1e-3f);
		EXPECT_NEAR(hit.Normal.y, -1.0f, 1e-5f);
		EXPECT_NEAR(hit.Normal.Length(), 1.0f, 1e-5f);

		TraceHit overlap;
		EXPECT_TRUE(CylinderOverlapCheck(overlap, actor, vec3(35.0f, 0.0f, 0.0f), vec3(2.0f)));
		EXPECT_FALSE(RotatedCylinderOverlapCheck(overlap, actor, vec3(35.0f, 0.0f, 0.0f), vec3(2.0f)));
		EXPECT_TRUE(RotatedCylinderOverlapCheck(overlap, actor, vec3(0.0f, 0.0f, 25.0f), vec3(2.0f)));
	}

	TEST_F(ActorShapes, CylinderOverlapCheck)
	{
		UActor* actor = actors.New("Cylinder", Zero, 20.0f, 40.0f);
		TraceHit hit;
		// Strict on both the side and the caps.
		EXPECT_TRUE(CylinderOverlapCheck(hit, actor, vec3(30.0f, 0.0f, 0.0f), vec3(10.0f)));
		EXPECT_TRUE(CylinderOverlapCheck(hit, actor, vec3(0.0f, 0.0f, 50.0f), vec3(10.0f)));
		EXPECT_FALSE(CylinderOverlapCheck(hit, actor, vec3(0.0f, 29.0f, 0.0f), vec3(10.0f)));
		EXPECT_EQ(hit.Actor, actor);
		EXPECT_EQ(hit.Normal, vec3(0.0f, 1.0f, 0.0f));
		// The shape test of the kind: the cylinder, and for a brush its model.
		EXPECT_FALSE(UActor::ShapeOverlapCheck(hit, actor, vec3(0.0f, 0.0f, 49.0f), vec3(10.0f)));
		TraceHit line;
		EXPECT_FALSE(UActor::ShapeLineCheck(line, actor, vec3(100.0f, 0.0f, 0.0f), vec3(-100.0f, 0.0f, 0.0f), Zero));
	}

	class TraceCollection : public leveltest::HashedRoom
	{
	};

	TEST_F(TraceCollection, ActorsAreLookedForUpToFiveUnitsPastTheLevelHit)
	{
		// The +x wall at 1000; a line of 200 units from 899.5 meets it at
		// distance 100 after the pull-back, Time 0.5.
		const vec3 start(899.5f, 0.0f, 0.0f);
		const vec3 end(1099.5f, 0.0f, 0.0f);
		Array<TraceHit> hits = CollectTraceHits(hash, end, start, Zero, true, actors.LevelInfo);
		ASSERT_EQ(hits.Count, 1u);
		EXPECT_EQ(hits[0].Actor, actors.LevelInfo);
		EXPECT_FLOAT_EQ(hits[0].Time, 0.5f);

		// Actors are looked for over 52.5 % of the way: to 105 units.
		UActor* near = Add("Near", vec3(899.5f + 103.0f + 20.0f, 0.0f, 0.0f));
		Add("Far", vec3(899.5f + 106.0f + 20.0f, 0.0f, 300.0f));
		Add("Beyond", vec3(899.5f + 110.0f + 20.0f, 0.0f, 0.0f));
		hits = CollectTraceHits(hash, end, start, Zero, true, actors.LevelInfo);
		ASSERT_EQ(hits.Count, 2u);
		EXPECT_EQ(hits[0].Actor, actors.LevelInfo);
		EXPECT_EQ(hits[1].Actor, near);
		float clip = 105.0f * 0.5f / 100.0001f;
		EXPECT_NEAR(hits[1].Time, (103.0f / 105.0f - 0.001f) * clip, 1e-3f);

		// Without the world every actor along the whole way.
		hits = CollectTraceHits(hash, end, start, Zero, true, nullptr);
		EXPECT_EQ(hits.Count, 2u);
		// Without actors and world: nothing.
		EXPECT_TRUE(CollectTraceHits(hash, end, start, Zero, false, nullptr).IsEmpty());
	}

	TEST_F(TraceCollection, AMoverFlushWithAWallSortsFirst)
	{
		// The mover's face 1 unit behind the +x wall.
		UMover* mover = AddMover("Mover", vec3(1033.0f, 0.0f, 0.0f));
		Add("Pawn", vec3(980.0f, 200.0f, 0.0f));
		const vec3 start(800.0f, 0.0f, 0.0f);
		const vec3 end(1100.0f, 0.0f, 0.0f);
		Array<TraceHit> hits = CollectTraceHits(hash, end, start, Zero, false, actors.LevelInfo);
		EXPECT_EQ(ActorsOf(hits), (std::vector<UActor*>{ mover, actors.LevelInfo }));
		EXPECT_LT(hits[0].Time, hits[1].Time);
		EXPECT_EQ(hits[0].Normal, vec3(-1.0f, 0.0f, 0.0f));

		// Farther behind the wall it is not flush: the wall comes first.
		hash.RemoveActor(mover);
		mover->Location() = vec3(1035.0f, 0.0f, 0.0f);
		hash.AddActor(mover);
		hits = CollectTraceHits(hash, end, start, Zero, false, actors.LevelInfo);
		EXPECT_EQ(ActorsOf(hits), (std::vector<UActor*>{ actors.LevelInfo, mover }));
	}

	TEST_F(TraceCollection, FirstBlockingHitByFlags)
	{
		// Along +x from the origin: a pawn, a decoration-like actor, a zone, a
		// mover, then the wall.
		UPawn* pawn = Add<UPawn>("Pawn", vec3(100.0f, 0.0f, 0.0f));
		UActor* other = Add("Other", vec3(200.0f, 0.0f, 0.0f));
		UZoneInfo* zone = Add<UZoneInfo>("Zone", vec3(300.0f, 0.0f, 0.0f));
		UMover* mover = AddMover("Mover", vec3(500.0f, 0.0f, 0.0f));
		UActor* tracer = actors.New("Tracer", vec3(0.0f, 500.0f, 0.0f), 10.0f, 10.0f);
		const vec3 start(0.0f, 0.0f, 0.0f);
		const vec3 end(2000.0f, 0.0f, 0.0f);

		struct Case
		{
			const char* name;
			uint32_t flags;
			UActor* expected;
		};
		const Case cases[] = {
			{ "movers and level", 6, mover },
			{ "level only", 4, actors.LevelInfo },
			{ "zones alone collect nothing", 8, nullptr },
			{ "zones with others that all block", 8 | 16, zone },
			{ "others that all block", 16, nullptr },
			{ "movers alone", 2, mover },
			{ "blocking actors", 7, pawn },
			{ "all", 23, pawn },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			TraceHit out;
			out.Item = 77;
			bool none = TraceFirstBlockingHit(hash, out, tracer, end, start, test.flags, Zero);
			EXPECT_EQ(none, test.expected == nullptr);
			EXPECT_EQ(out.Actor, test.expected);
			if (none)
			{
				EXPECT_EQ(out.Time, 1.0f);
				EXPECT_EQ(out.Item, 77);
			}
		}

		// A tracer that nothing blocks: the others count, the nearest first.
		tracer->bBlockActors() = false;
		TraceHit out;
		EXPECT_FALSE(TraceFirstBlockingHit(hash, out, tracer, end, start, 16, Zero));
		EXPECT_EQ(out.Actor, pawn);
		// Movers are taken only as movers.
		EXPECT_TRUE(TraceFirstBlockingHit(hash, out, tracer, end, start, 1, Zero));
		hash.RemoveActor(pawn);
		EXPECT_FALSE(TraceFirstBlockingHit(hash, out, nullptr, end, start, 16, Zero));
		EXPECT_EQ(out.Actor, other);

		// The tracer's owner never counts: the mover is skipped for the wall.
		tracer->Owner() = mover;
		EXPECT_FALSE(TraceFirstBlockingHit(hash, out, tracer, end, start, 6, Zero));
		EXPECT_EQ(out.Actor, actors.LevelInfo);
	}

	TEST_F(TraceCollection, AtMostSixtyFourHits)
	{
		for (int i = 0; i < 100; i++)
			Add("Crowd" + std::to_string(i), vec3(-900.0f + 15.0f * float(i), 0.0f, 0.0f), 5.0f, 5.0f);
		Array<TraceHit> hits = CollectTraceHits(hash, vec3(1500.0f, 0.0f, 0.0f), vec3(-950.0f, 0.0f, 0.0f), Zero, true, actors.LevelInfo);
		EXPECT_EQ(hits.Count, 64u);
		EXPECT_EQ(hits[hits.Count - 1].Actor, actors.LevelInfo);
		for (uint64_t i = 1; i < hits.Count; i++)
			EXPECT_LE(hits[i - 1].Time, hits[i].Time);
	}

	TEST_F(TraceCollection, OverlapsAtAPoint)
	{
		UActor* a = Add("A", vec3(0.0f, 0.0f, 0.0f));
		UActor* b = Add("B", vec3(30.0f, 0.0f, 0.0f));
		Add("Away", vec3(300.0f, 0.0f, 0.0f));
		Array<TraceHit> overlaps = CollectOverlaps(hash, vec3(10.0f, 0.0f, 0.0f), vec3(5.0f), actors.LevelInfo, true);
		EXPECT_EQ(ActorsOf(overlaps), (std::vector<UActor*>{ a, b }));

		// Near the floor the level comes first; its record pushes out upwards.
		overlaps = CollectOverlaps(hash, vec3(0.0f, 0.0f, -990.0f), vec3(16.0f), actors.LevelInfo, true);
		ASSERT_EQ(overlaps.Count, 1u);
		EXPECT_EQ(overlaps[0].Actor, actors.LevelInfo);
		EXPECT_EQ(overlaps[0].Normal, vec3(0.0f, 0.0f, 1.0f));
		TraceHit nearest;
		EXPECT_FALSE(FindNearestOverlap(hash, nearest, vec3(0.0f, 0.0f, -990.0f), vec3(16.0f), actors.LevelInfo, true));
		EXPECT_EQ(nearest.Actor, actors.LevelInfo);
		EXPECT_TRUE(FindNearestOverlap(hash, nearest, vec3(0.0f, 500.0f, 0.0f), vec3(16.0f), actors.LevelInfo, true));

		// An actor being deleted is no longer met.
		b->bDeleteMe() = true;
		EXPECT_EQ(ActorsOf(CollectOverlaps(hash, vec3(10.0f, 0.0f, 0.0f), vec3(5.0f), nullptr, true)), std::vector<UActor*>{ a });
	}

	TEST_F(TraceCollection, ActorsInTheWayOfAPlacement)
	{
		UActor* mover = actors.New("Placed", vec3(-500.0f, 0.0f, 0.0f), 20.0f, 40.0f);
		hash.AddActor(mover);
		UActor* standing = Add("Standing", vec3(30.0f, 0.0f, 0.0f));
		UMover* moving = AddMover("MovingBrush", vec3(0.0f, 30.0f, 0.0f));
		UMover* fixed = AddMover("StaticBrush", vec3(0.0f, -25.0f, 0.0f));
		fixed->bStatic() = true;
		Add("Away", vec3(200.0f, 0.0f, 0.0f));
		Array<TraceHit> in = UActor::ActorsOverlappingPlacement(hash, mover, vec3(0.0f, 0.0f, 0.0f), Rotator(0, 1000, 0));
		EXPECT_EQ(ActorsOf(in), (std::vector<UActor*>{ fixed, standing }));
		(void)moving;
		// The actor is back where it stood.
		EXPECT_EQ(mover->Location(), vec3(-500.0f, 0.0f, 0.0f));
		EXPECT_EQ(mover->Rotation().Yaw, 0);
	}
}
