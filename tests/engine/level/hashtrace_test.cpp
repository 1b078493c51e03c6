// Segments through the collision hash: lines and boxes against actors'
// cylinders (times pulled back one unit, each actor once at its nearest hit,
// the cap and side normals), the ray and cylinder geometry itself, and the
// blocked-line test.
#include "level/collisionhash.h"
#include "level/modeltracer.h"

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

	constexpr double NoHit = 1e9;

	TEST(RayHitsCylinder, EntryParameters)
	{
		// A cylinder around the z axis: radius 10, from z = -20 to 20.
		const dvec3 center(0.0, 0.0, 0.0);
		struct Case
		{
			const char* name;
			dvec3 start;
			dvec3 direction;
			double expected;
		};
		const double diagonal = std::sqrt(0.5);
		const Case cases[] = {
			{ "side from outside", dvec3(-50.0, 0.0, 0.0), dvec3(1.0, 0.0, 0.0), 40.0 },
			{ "side, pointing away", dvec3(-50.0, 0.0, 0.0), dvec3(-1.0, 0.0, 0.0), NoHit },
			{ "passing beside", dvec3(-50.0, 10.5, 0.0), dvec3(1.0, 0.0, 0.0), NoHit },
			{ "above the top plane", dvec3(-50.0, 0.0, 20.5), dvec3(1.0, 0.0, 0.0), NoHit },
			{ "from inside, out through the side", dvec3(0.0, 0.0, 0.0), dvec3(1.0, 0.0, 0.0), NoHit },
			{ "from inside, up the axis: the cap ahead", dvec3(0.0, 0.0, 0.0), dvec3(0.0, 0.0, 1.0), 20.0 },
			{ "from inside, down off the axis: the cap ahead", dvec3(3.0, 4.0, 5.0), dvec3(0.0, 0.0, -1.0), 25.0 },
			{ "down onto the top cap", dvec3(5.0, 0.0, 100.0), dvec3(0.0, 0.0, -1.0), 80.0 },
			{ "up into the bottom cap", dvec3(5.0, 0.0, -100.0), dvec3(0.0, 0.0, 1.0), 80.0 },
			{ "parallel outside", dvec3(11.0, 0.0, 100.0), dvec3(0.0, 0.0, -1.0), NoHit },
			{ "slanting onto the top cap", dvec3(-30.0, 0.0, 50.0), dvec3(diagonal, 0.0, -diagonal), 30.0 / diagonal },
			{ "slanting into the side", dvec3(-30.0, 0.0, 25.0), dvec3(diagonal, 0.0, -diagonal), 20.0 / diagonal },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			double t = RayHitsCylinder(test.start, test.direction, NoHit, center, 20.0, 10.0);
			if (test.expected == NoHit)
			{
				EXPECT_EQ(t, NoHit);
			}
			else
			{
				EXPECT_NEAR(t, test.expected, 1e-9);
			}
		}

		// Without height there is nothing to hit, even along the axis.
		EXPECT_EQ(RayHitsCylinder(dvec3(0.0, 0.0, 10.0), dvec3(0.0, 0.0, -1.0), NoHit, center, 0.0, 10.0), NoHit);
		EXPECT_EQ(RayHitsCylinder(dvec3(-50.0, 0.0, 0.0), dvec3(1.0, 0.0, 0.0), NoHit, center, 0.0, 10.0), NoHit);
	}

	TEST(RayHitsCylinder, Discs)
	{
		double t = -1.0;
		EXPECT_TRUE(RayHitsDisc(dvec3(1.0, 0.0, 10.0), dvec3(0.0, 0.0, -1.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
		EXPECT_EQ(t, 10.0);
		// Either face.
		EXPECT_TRUE(RayHitsDisc(dvec3(1.0, 0.0, -10.0), dvec3(0.0, 0.0, 1.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
		EXPECT_EQ(t, 10.0);
		// The rim counts; beyond it, behind the start or parallel: no hit.
		EXPECT_TRUE(RayHitsDisc(dvec3(2.0, 0.0, 10.0), dvec3(0.0, 0.0, -1.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
		EXPECT_FALSE(RayHitsDisc(dvec3(2.001, 0.0, 10.0), dvec3(0.0, 0.0, -1.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
		EXPECT_FALSE(RayHitsDisc(dvec3(1.0, 0.0, 10.0), dvec3(0.0, 0.0, 1.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
		EXPECT_FALSE(RayHitsDisc(dvec3(1.0, 0.0, 10.0), dvec3(1.0, 0.0, 0.0), dvec3(), dvec3(0.0, 0.0, 1.0), 2.0, t));
	}

	class HashTrace : public ::testing::Test
	{
	protected:
		UActor* Add(const std::string& name, const vec3& location, float radius, float height)
		{
			UActor* actor = actors.New(name, location, radius, height);
			hash.AddActor(actor);
			return actor;
		}

		TraceHitList Line(const vec3& start, const vec3& end)
		{
			return hash.TraceHits(start, end, 0.0f, 0.0f, true, false, false);
		}

		ActorFixture actors;
		CollisionHash hash;
	};

	TEST_F(HashTrace, TimesArePulledBackOneUnit)
	{
		struct Case
		{
			const char* name;
			float surfaceX;
			float time; // < 0: no hit
		};
		const Case cases[] = {
			{ "half way", 50.0f, 0.49f },
			{ "half a unit beyond the end", 100.5f, 0.995f },
			{ "one unit beyond the end", 101.0f, -1.0f },
			{ "less than a unit from the start", 0.5f, 0.0f },
			{ "behind the start", -20.0f, -1.0f },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			CollisionHash fresh;
			UActor* actor = actors.New(test.name, vec3(test.surfaceX + 10.0f, 0.0f, 0.0f), 10.0f, 30.0f);
			if (test.surfaceX < 0.0f)
				actor->Location().x = test.surfaceX - 10.0f;
			fresh.AddActor(actor);
			TraceHitList hits = fresh.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), 0.0f, 0.0f, true, false, false);
			if (test.time < 0.0f)
			{
				EXPECT_TRUE(hits.IsEmpty());
				continue;
			}
			ASSERT_EQ(hits.Count(), 1u);
			EXPECT_FLOAT_EQ(hits[0].Time, test.time);
			EXPECT_EQ(hits[0].Normal, vec3(-1.0f, 0.0f, 0.0f));
			EXPECT_EQ(hits[0].Actor, actor);
			EXPECT_EQ(hits[0].SurfaceNode, nullptr);
			EXPECT_EQ(hits[0].PlaneNode, nullptr);
		}
	}

	TEST_F(HashTrace, SortedByTimeEachActorOnce)
	{
		UActor* far = Add("Far", vec3(300.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		UActor* near = Add("Near", vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		// In eight cells, on the way.
		UActor* corner = Add("Corner", vec3(512.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		TraceHitList hits = Line(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f));
		ASSERT_EQ(hits.Count(), 3u);
		EXPECT_EQ(hits[0].Actor, near);
		EXPECT_EQ(hits[1].Actor, far);
		EXPECT_EQ(hits[2].Actor, corner);
		EXPECT_FLOAT_EQ(hits[0].Time, 89.0f / 1000.0f);
		EXPECT_FLOAT_EQ(hits[2].Time, 501.0f / 1000.0f);
	}

	TEST_F(HashTrace, DegenerateTracesAreEmpty)
	{
		Add("Around", vec3(0.0f, 0.0f, 0.0f), 50.0f, 50.0f);
		// Start equal to end, even inside an actor.
		EXPECT_TRUE(Line(vec3(1.0f, 2.0f, 3.0f), vec3(1.0f, 2.0f, 3.0f)).IsEmpty());
		EXPECT_TRUE(hash.TraceHits(vec3(), vec3(), 10.0f, 10.0f, true, true, false).IsEmpty());
		// Neither actors nor world.
		EXPECT_TRUE(hash.TraceHits(vec3(-100.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), 0.0f, 0.0f, false, false, false).IsEmpty());
		// Not finite.
		const float inf = std::numeric_limits<float>::infinity();
		EXPECT_TRUE(Line(vec3(-100.0f, 0.0f, 0.0f), vec3(inf, 0.0f, 0.0f)).IsEmpty());
		EXPECT_TRUE(Line(vec3(-100.0f, 0.0f, 0.0f), vec3(std::nanf(""), 0.0f, 0.0f)).IsEmpty());
		// A trace that starts inside the cylinder and leaves through the side.
		EXPECT_TRUE(Line(vec3(0.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 0.0f)).IsEmpty());
	}

	TEST_F(HashTrace, CapsAndSides)
	{
		UActor* post = Add("Post", vec3(0.0f, 0.0f, 0.0f), 10.0f, 20.0f);
		struct Case
		{
			const char* name;
			vec3 start;
			vec3 end;
			float time;
			vec3 normal;
		};
		const Case cases[] = {
			// From inside along the axis: the cap ahead, up or down.
			{ "up from inside", vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 100.0f), 19.0f / 100.0f, vec3(0.0f, 0.0f, 1.0f) },
			{ "down from inside", vec3(2.0f, 0.0f, 10.0f), vec3(2.0f, 0.0f, -190.0f), 29.0f / 200.0f, vec3(0.0f, 0.0f, -1.0f) },
			// Onto the rim: no horizontal room left, no vertical room either: the cap.
			{ "down onto the rim", vec3(10.0f, 0.0f, 100.0f), vec3(10.0f, 0.0f, -100.0f), 79.0f / 200.0f, vec3(0.0f, 0.0f, 1.0f) },
			{ "down onto the top", vec3(-3.0f, 4.0f, 100.0f), vec3(-3.0f, 4.0f, -100.0f), 79.0f / 200.0f, vec3(0.0f, 0.0f, 1.0f) },
			{ "into the side just below the rim", vec3(0.0f, -100.0f, 19.0f), vec3(0.0f, 100.0f, 19.0f), 89.0f / 200.0f, vec3(0.0f, -1.0f, 0.0f) },
			{ "slanting into the side", vec3(-100.0f, 0.0f, 90.0f), vec3(100.0f, 0.0f, -110.0f), 0.0f, vec3(-1.0f, 0.0f, 0.0f) },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			TraceHitList hits = Line(test.start, test.end);
			ASSERT_EQ(hits.Count(), 1u);
			EXPECT_EQ(hits[0].Actor, post);
			if (test.time > 0.0f)
			{
				EXPECT_NEAR(hits[0].Time, test.time, 1e-6f);
			}
			EXPECT_NEAR(hits[0].Normal.x, test.normal.x, 1e-6f);
			EXPECT_NEAR(hits[0].Normal.y, test.normal.y, 1e-6f);
			EXPECT_NEAR(hits[0].Normal.z, test.normal.z, 1e-6f);
		}
	}

	TEST_F(HashTrace, BoxesGrowTheCylinders)
	{
		Add("Post", vec3(0.0f, 0.0f, 0.0f), 10.0f, 20.0f);
		vec3 start(-100.0f, 0.0f, 0.0f);
		vec3 end(100.0f, 0.0f, 0.0f);
		// Both extents positive: radius 15, so the side is met at x = -15.
		TraceHitList grown = hash.TraceHits(start, end, 5.0f, 5.0f, true, false, false);
		ASSERT_EQ(grown.Count(), 1u);
		EXPECT_FLOAT_EQ(grown[0].Time, 84.0f / 200.0f);
		EXPECT_EQ(grown[0].Normal, vec3(-1.0f, 0.0f, 0.0f));
		// Only one extent positive: the cylinder as it is.
		TraceHitList flat = hash.TraceHits(start, end, 0.0f, 5.0f, true, false, false);
		ASSERT_EQ(flat.Count(), 1u);
		EXPECT_FLOAT_EQ(flat[0].Time, 89.0f / 200.0f);
		// Passing over the top: only the grown cylinder is met.
		EXPECT_EQ(hash.TraceHits(vec3(-100.0f, 0.0f, 22.0f), vec3(100.0f, 0.0f, 22.0f), 5.0f, 5.0f, true, false, false).Count(), 1u);
		EXPECT_TRUE(hash.TraceHits(vec3(-100.0f, 0.0f, 22.0f), vec3(100.0f, 0.0f, 22.0f), 0.0f, 5.0f, true, false, false).IsEmpty());
	}

	TEST_F(HashTrace, WhichActorsAreTraced)
	{
		// A flat actor is never hit; one with a brush that is no mover neither.
		Add("Flat", vec3(100.0f, 0.0f, 0.0f), 10.0f, 0.0f);
		UActor* brush = actors.New<UBrush>("Brush", vec3(200.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		brush->Brush() = actors.LevelInfo;
		hash.AddActor(brush);
		EXPECT_TRUE(Line(vec3(0.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f)).IsEmpty());

		UActor* post = Add("Post", vec3(250.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		EXPECT_EQ(Line(vec3(0.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f)).Count(), 1u);
		// Actors only when asked for, and never in sight tests.
		EXPECT_TRUE(hash.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f), 0.0f, 0.0f, false, true, false).IsEmpty());
		EXPECT_TRUE(hash.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f), 0.0f, 0.0f, true, false, true).IsEmpty());
		// A trace whose box spans 100 cells meets no actors.
		EXPECT_TRUE(Line(vec3(0.0f, 0.0f, 0.0f), vec3(25600.0f, 0.0f, 0.0f)).IsEmpty());
		EXPECT_EQ(Line(vec3(0.0f, 0.0f, 0.0f), vec3(25343.0f, 0.0f, 0.0f)).Count(), 1u);
		(void)post;
	}

	TEST_F(HashTrace, BlockedLines)
	{
		UActor* post = Add("Post", vec3(60.0f, 0.0f, 0.0f), 10.0f, 20.0f);
		vec3 start(0.0f, 0.0f, 0.0f);
		vec3 end(100.0f, 0.0f, 0.0f);
		EXPECT_TRUE(hash.TraceBlocked(start, end, nullptr, true, false, false));
		// The ignored actor, and actors that do not block, let it through.
		EXPECT_FALSE(hash.TraceBlocked(start, end, post, true, false, false));
		post->bBlockActors() = false;
		EXPECT_FALSE(hash.TraceBlocked(start, end, nullptr, true, false, false));
		post->bBlockActors() = true;
		// Ordinary actors count only when asked for, and never in sight tests.
		EXPECT_FALSE(hash.TraceBlocked(start, end, nullptr, false, true, false));
		EXPECT_FALSE(hash.TraceBlocked(start, end, nullptr, true, false, true));
		// Up to one unit beyond the end.
		EXPECT_TRUE(hash.TraceBlocked(start, vec3(49.5f, 0.0f, 0.0f), nullptr, true, false, false));
		EXPECT_FALSE(hash.TraceBlocked(start, vec3(48.5f, 0.0f, 0.0f), nullptr, true, false, false));
		// Lines of 0.01 units or less are never blocked, even inside an actor.
		EXPECT_FALSE(hash.TraceBlocked(vec3(60.0f, 0.0f, 0.0f), vec3(60.005f, 0.0f, 0.0f), nullptr, true, true, false));
		EXPECT_FALSE(hash.TraceBlocked(vec3(49.995f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f), nullptr, true, true, false));
		EXPECT_FALSE(hash.TraceBlocked(start, start, nullptr, true, true, false));
	}

	// The level: a room whose +x wall stands at x = 1000.5, solid slabs behind
	// the walls, a block standing in it off the x axis. Movers: a solid block
	// of 64 units.
	class HashTraceModels : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			level = leveltest::NewModel("Level");
			leveltest::BspBuilder builder(level);
			leveltest::Shape room = builder.AddRoom(vec3(-2000.0f, -2000.0f, -2000.0f), vec3(1000.5f, 2000.0f, 2000.0f), true);
			builder.SetFront(room.Last, builder.AddBlock(vec3(100.0f, 300.0f, -50.0f), vec3(200.0f, 400.0f, 50.0f)).Root);
			hash.Init(actors.LevelInfo, nullptr, level);
			brush = leveltest::NewModel("Block");
			leveltest::BspBuilder(brush).AddBlock(vec3(-32.0f), vec3(32.0f));
			brush->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
		}

		UMover* AddMover(const vec3& location, const vec3& scale, const Rotator& rotation = Rotator())
		{
			UMover* mover = actors.New<UMover>("Mover", location, 10.0f, 10.0f);
			mover->Brush() = brush;
			mover->Rotation() = rotation;
			ActorFixture::SetMainScale(mover, scale);
			hash.AddActor(mover);
			return mover;
		}

		ActorFixture actors;
		CollisionHash hash;
		UModel* level = nullptr;
		UModel* brush = nullptr;
	};

	TEST_F(HashTraceModels, TheLevelIsHitOnceAtItsNearestPolygon)
	{
		// 1000 units, the wall half a unit beyond the end.
		TraceHitList hits = hash.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 0.0f, 0.0f, true, true, false);
		ASSERT_EQ(hits.Count(), 1u);
		EXPECT_FLOAT_EQ(hits[0].Time, 0.9995f);
		EXPECT_EQ(hits[0].Actor, actors.LevelInfo);
		EXPECT_EQ(hits[0].Normal, vec3(-1.0f, 0.0f, 0.0f));
		EXPECT_NE(hits[0].SurfaceNode, nullptr);

		// Through the block and on to the wall: three polygons, the nearest kept.
		TraceHitList through = hash.TraceHits(vec3(0.0f, 350.0f, 0.0f), vec3(1100.0f, 350.0f, 0.0f), 0.0f, 0.0f, false, true, false);
		EXPECT_EQ(ModelTracer::LineTrace(actors.LevelInfo, level, dvec3(0.0, 350.0, 0.0), 0.0, dvec3(1.0, 0.0, 0.0), 1101.0, false).Count(), 3u);
		ASSERT_EQ(through.Count(), 1u);
		EXPECT_FLOAT_EQ(through[0].Time, 99.0f / 1100.0f);
		EXPECT_EQ(through[0].Normal, vec3(-1.0f, 0.0f, 0.0f));

		// Not asked for, or start equal to end: nothing.
		EXPECT_TRUE(hash.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 0.0f, 0.0f, true, false, false).IsEmpty());
		EXPECT_TRUE(hash.TraceHits(vec3(1000.5f, 0.0f, 0.0f), vec3(1000.5f, 0.0f, 0.0f), 0.0f, 0.0f, true, true, false).IsEmpty());

		// A box meets the solid behind the wall sooner. With only one extent
		// positive the actors' cylinders are not grown, but the level is
		// still traced with a box.
		UActor* post = actors.New("Post", vec3(500.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		hash.AddActor(post);
		TraceHitList box = hash.TraceHits(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 0.0f, 20.0f, true, true, false);
		ASSERT_EQ(box.Count(), 2u);
		EXPECT_EQ(box[0].Actor, post);
		EXPECT_FLOAT_EQ(box[0].Time, 489.0f / 1000.0f);
		EXPECT_EQ(box[1].Actor, actors.LevelInfo);
		EXPECT_LT(box[1].Time, 0.99f);
		EXPECT_GT(box[1].Time, 0.97f);
	}

	TEST_F(HashTraceModels, MoversAreWorldGeometry)
	{
		// Scaled (2, 2, 1): the block's face stands at x = -64.
		UMover* mover = AddMover(vec3(0.0f, 0.0f, 0.0f), vec3(2.0f, 2.0f, 1.0f));
		vec3 start(-200.0f, 0.0f, 0.0f);
		vec3 end(200.0f, 0.0f, 0.0f);
		// Only with the world; entering and leaving, it is reported once.
		EXPECT_TRUE(hash.TraceHits(start, end, 0.0f, 0.0f, true, false, false).IsEmpty());
		TraceHitList hits = hash.TraceHits(start, end, 0.0f, 0.0f, false, true, false);
		ASSERT_EQ(hits.Count(), 1u);
		EXPECT_EQ(hits[0].Actor, mover);
		EXPECT_FLOAT_EQ(hits[0].Time, 135.0f / 400.0f);
		EXPECT_EQ(hits[0].Normal, vec3(-1.0f, 0.0f, 0.0f));
		EXPECT_NE(hits[0].SurfaceNode, nullptr);

		// A box reaches it sooner, its extent divided by the scale.
		TraceHitList box = hash.TraceHits(start, end, 8.0f, 8.0f, false, true, false);
		ASSERT_EQ(box.Count(), 1u);
		EXPECT_EQ(box[0].Actor, mover);
		EXPECT_NEAR(box[0].Time, (200.0f - 64.0f - 8.0f - 1.0f) / 400.0f, 0.002f);

		// Blocked even when actors are not traced, and in sight tests.
		EXPECT_TRUE(hash.TraceBlocked(start, end, nullptr, false, true, true));
		EXPECT_FALSE(hash.TraceBlocked(start, end, mover, false, true, true));
		EXPECT_FALSE(hash.TraceBlocked(start, end, nullptr, true, false, false));
	}

	TEST_F(HashTraceModels, TurnedMoversGiveWorldNormals)
	{
		// A quarter turn with the scale on x: the long side lies along y.
		UMover* mover = AddMover(vec3(0.0f, 0.0f, 0.0f), vec3(2.0f, 1.0f, 1.0f), Rotator(0, 16384, 0));
		TraceHitList along = hash.TraceHits(vec3(0.0f, -200.0f, 0.0f), vec3(0.0f, 200.0f, 0.0f), 0.0f, 0.0f, false, true, false);
		ASSERT_EQ(along.Count(), 1u);
		EXPECT_EQ(along[0].Actor, mover);
		EXPECT_NEAR(along[0].Time, 135.0f / 400.0f, 1e-5f);
		EXPECT_NEAR(along[0].Normal.x, 0.0f, 1e-6f);
		EXPECT_NEAR(along[0].Normal.y, -1.0f, 1e-6f);

		TraceHitList across = hash.TraceHits(vec3(200.0f, 0.0f, 0.0f), vec3(-200.0f, 0.0f, 0.0f), 0.0f, 0.0f, false, true, false);
		ASSERT_EQ(across.Count(), 1u);
		EXPECT_NEAR(across[0].Time, 167.0f / 400.0f, 1e-5f);
		EXPECT_NEAR(across[0].Normal.x, 1.0f, 1e-6f);
		EXPECT_NEAR(across[0].Normal.y, 0.0f, 1e-6f);
	}

	TEST_F(HashTraceModels, BlockedByTheLevel)
	{
		EXPECT_TRUE(hash.TraceBlocked(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), nullptr, false, true, false));
		EXPECT_FALSE(hash.TraceBlocked(vec3(0.0f, 0.0f, 0.0f), vec3(998.0f, 0.0f, 0.0f), nullptr, false, true, false));
		EXPECT_FALSE(hash.TraceBlocked(vec3(0.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), nullptr, true, false, false));
		// Never over 0.01 units, even across the wall.
		EXPECT_FALSE(hash.TraceBlocked(vec3(1000.498f, 0.0f, 0.0f), vec3(1000.503f, 0.0f, 0.0f), nullptr, true, true, false));
	}
}
