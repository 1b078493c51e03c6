// The collision hash's box listing, the actors at an actor's own cylinder,
// the level's polygons along a ray, and the first hit of a trace that a
// filter accepts (never the tracer or its owners).
#include "level/collisionhash.h"

#include "level/level.h"
#include "level/model.h"
#include "level/pawn.h"

#include "actorfixture.h"
#include "hashedroom.h"
#include "bspfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
	using leveltest::ActorFixture;

	std::vector<UActor*> ActorsOf(const Array<UActor*>& actors)
	{
		return std::vector<UActor*>(actors.begin(), actors.end());
	}

	class HashQueries : public leveltest::HashedRoom
	{
	};

	TEST_F(HashQueries, ActorsInBoxInCellOrderEachOnce)
	{
		// B spans four cells and is met first in the lowest of them; A only in
		// a higher one; C is listed but its shape is far from the box's.
		UActor* a = Add("A", vec3(300.0f, 300.0f, 10.0f), 10.0f, 10.0f);
		UActor* b = Add("B", vec3(256.0f, 256.0f, 10.0f), 100.0f, 10.0f);
		UActor* c = Add("C", vec3(500.0f, 500.0f, 10.0f), 5.0f, 5.0f);
		Add("Away", vec3(2000.0f, 0.0f, 0.0f), 5.0f, 5.0f);
		EXPECT_EQ(ActorsOf(hash.ActorsInBox(vec3(0.0f), vec3(511.0f, 511.0f, 20.0f))), (std::vector<UActor*>{ b, a, c }));
		// A box of 100 cells along an axis meets nobody.
		EXPECT_TRUE(hash.ActorsInBox(vec3(0.0f), vec3(25600.0f, 10.0f, 10.0f)).IsEmpty());
		EXPECT_EQ(hash.ActorsInBox(vec3(0.0f), vec3(25343.0f, 10.0f, 10.0f)).Count, 2u);
	}

	TEST_F(HashQueries, ActorsAtOwnCylinderIncludeItself)
	{
		UActor* self = Add("Self", vec3(0.0f, 0.0f, 0.0f));
		UActor* touching = Add("Overlapping", vec3(39.0f, 0.0f, 0.0f));
		Add("Beside", vec3(40.0f, 0.0f, 100.0f));
		TraceHitList hits = hash.ActorsAtOwnCylinder(self);
		std::vector<UActor*> found;
		for (const CollisionHit& hit : hits)
			found.push_back(hit.Actor);
		std::vector<UActor*> expected{ self, touching };
		std::sort(expected.begin(), expected.end(), [](UActor* x, UActor* y) { return uintptr_t(x) < uintptr_t(y); });
		EXPECT_EQ(found, expected);
	}

	TEST_F(HashQueries, TraceWorldFindsTheLevelsPolygonsOnly)
	{
		Add("InTheWay", vec3(0.0f, 0.0f, -500.0f));
		TraceHitList hits = hash.TraceWorld(vec3(0.0f, 0.0f, 0.0f), 0.0f, vec3(0.0f, 0.0f, -1.0f), 2000.0f, false);
		ASSERT_EQ(hits.Count(), 1u);
		EXPECT_EQ(hits[0].Actor, actors.LevelInfo);
		EXPECT_EQ(hits[0].Time, 1000.0f);
		// Not reached within the distances.
		EXPECT_TRUE(hash.TraceWorld(vec3(0.0f, 0.0f, 0.0f), 0.0f, vec3(0.0f, 0.0f, -1.0f), 999.0f, false).IsEmpty());
	}

	TEST_F(HashQueries, TraceFirstHitByFilter)
	{
		// Along +x: a pawn at 100, another actor at 200, a mover at 400, the
		// wall at 1000.
		UPawn* pawn = Add<UPawn>("Pawn", vec3(100.0f, 0.0f, 0.0f));
		UActor* other = Add("Other", vec3(200.0f, 0.0f, 0.0f));
		UMover* mover = AddMover("Mover", vec3(400.0f, 0.0f, 0.0f));
		UActor* tracer = actors.New("Tracer", vec3(0.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		const vec3 start(0.0f, 0.0f, 0.0f);
		const vec3 end(2000.0f, 0.0f, 0.0f);
		const vec3 line(0.0f, 0.0f, 0.0f);

		auto filter = [](bool pawns, bool movers, bool others, bool world) {
			TraceFilter f;
			f.Pawns = pawns;
			f.Movers = movers;
			f.Others = others;
			f.World = world;
			return f;
		};
		struct Case
		{
			const char* name;
			TraceFilter filter;
			UActor* expected;
		};
		const Case cases[] = {
			{ "movers alone find nothing", filter(false, true, false, false), nullptr },
			{ "movers and world", filter(false, true, false, true), mover },
			{ "world", filter(false, false, false, true), actors.LevelInfo },
			{ "pawns", filter(true, false, false, false), pawn },
			{ "others", filter(false, false, true, false), other },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			CollisionHit hit = hash.TraceFirstHit(start, end, tracer, line, test.filter);
			EXPECT_EQ(hit.Actor, test.expected);
			if (!test.expected)
			{
				EXPECT_EQ(hit.Time, 1.0f);
				EXPECT_EQ(hit.Normal, vec3());
				EXPECT_EQ(hit.SurfaceNode, nullptr);
			}
		}
		// The pawn's hit: one unit short of its surface at 80.
		EXPECT_FLOAT_EQ(hash.TraceFirstHit(start, end, tracer, line, filter(true, false, false, false)).Time, 79.0f / 2000.0f);

		// Only targets among the others: neither blocking both nor a target.
		TraceFilter targets = filter(false, false, true, false);
		targets.OthersOnlyTargets = true;
		other->bBlockPlayers() = false;
		EXPECT_EQ(hash.TraceFirstHit(start, end, tracer, line, targets).Actor, nullptr);
		other->bProjTarget() = true;
		EXPECT_EQ(hash.TraceFirstHit(start, end, tracer, line, targets).Actor, other);

		// The tracer, even when listed and nearest, and its owner are never hit.
		hash.RemoveActor(tracer);
		tracer->Location() = vec3(100.0f, 0.0f, 0.0f);
		tracer->Owner() = other;
		hash.AddActor(tracer);
		TraceFilter everything = filter(true, true, true, true);
		EXPECT_EQ(hash.TraceFirstHit(vec3(50.0f, 0.0f, 0.0f), end, tracer, line, everything).Actor, pawn);
		EXPECT_EQ(hash.TraceFirstHit(vec3(150.0f, 0.0f, 0.0f), end, tracer, line, everything).Actor, mover);
		EXPECT_EQ(hash.TraceFirstHit(vec3(150.0f, 0.0f, 0.0f), end, nullptr, line, everything).Actor, other);
	}

	TEST(LevelCollision, EachLevelKeepsItsHash)
	{
		ActorFixture actors;
		ULevel* level = GC::New<ULevel>(NameString("Level"), nullptr, ObjectFlags(0));
		UModel* model = leveltest::NewModel("Model");
		level->Collision.Init(actors.LevelInfo, level, model);
		UActor* actor = actors.New("Listed", vec3(), 10.0f, 10.0f);
		level->Collision.AddActor(actor);
		EXPECT_TRUE(actor->InCollisionHash);
		EXPECT_EQ(level->Collision.Level, level);
		EXPECT_EQ(level->Collision.WorldActor, actors.LevelInfo);
		EXPECT_EQ(ActorsOf(level->Collision.ActorsInBox(vec3(-1.0f), vec3(1.0f))), std::vector<UActor*>{ actor });
		level->Collision.RemoveActor(actor);
	}
}
