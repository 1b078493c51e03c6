// ctest-labels: gamedata
// The collision hash over DM-Fetid's level model, taken from the map export
// by export: under every player start a line through the hash lands on the
// floor, on the world actor, and a player-sized cylinder sunk into that floor
// overlaps the level's hulls, reported on the world actor exactly once.
#include "level/collisionhash.h"

#include "level/actor.h"
#include "level/model.h"
#include "level/modeltracer.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "bspfixture.h"
#include "gamedata.h"
#include "realgame.h"
#include "realmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	leveltest::FetidMap Fetid;

	class CollisionHashReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { Fetid.Open(); }
		static void TearDownTestSuite() { Fetid.Close(); }

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Fetid.Game && Fetid.Game->Started()) << (Fetid.Game ? Fetid.Game->Error() : "");
			ASSERT_NE(Fetid.Level, nullptr);
			ASSERT_GT(Fetid.Level->Nodes.Count, 0u);
		}

		// The actor's Location, read through the class's own property list.
		static vec3 LocationOf(UActor* actor)
		{
			void* value = actor->PropertyValueRefByName(NameString("Location"));
			return value ? *static_cast<vec3*>(value) : vec3();
		}
	};

	TEST_F(CollisionHashReal, PlayerStartsStandOnTheWorld)
	{
		ASSERT_EQ(Fetid.Starts.size(), leveltest::FetidMap::PlayerStarts);
		CollisionHash hash;
		hash.Init(Fetid.World, nullptr, Fetid.Level);

		size_t checked = 0;
		size_t severalHulls = 0;
		for (UActor* start : Fetid.Starts)
		{
			vec3 at = LocationOf(start);
			SCOPED_TRACE(start->Name.ToString() + " at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z));
			ASSERT_NE(at, vec3());

			// A line 2000 units down: the floor, on the world actor, once.
			vec3 below = at - vec3(0.0f, 0.0f, 2000.0f);
			TraceHitList down = hash.TraceHits(at, below, 0.0f, 0.0f, true, true, false);
			ASSERT_EQ(down.Count(), 1u);
			EXPECT_EQ(down[0].Actor, Fetid.World);
			EXPECT_GT(down[0].Normal.z, 0.7f);
			EXPECT_TRUE(hash.TraceBlocked(at, below, nullptr, false, true, false));

			// Where the line met the floor (the time stops one unit short).
			float floor = at.z - (down[0].Time * 2000.0f + 1.0f);
			vec3 sunk(at.x, at.y, floor - 10.0f);
			TraceHitList overlaps = hash.EncroachingActorsAt(sunk, 39.0f, 17.0f, false, true, false);
			ASSERT_EQ(overlaps.Count(), 1u);
			EXPECT_EQ(overlaps[0].Actor, Fetid.World);
			EXPECT_NE(overlaps[0].SurfaceNode, nullptr);
			// However many of the level's hulls the cylinder reaches.
			uint64_t hulls = ModelTracer::PointCheck(Fetid.World, Fetid.Level, sunk, vec3(17.0f, 17.0f, 39.0f), false).Count();
			EXPECT_GE(hulls, 1u);
			if (hulls > 1)
				severalHulls++;
			checked++;
		}
		EXPECT_EQ(checked, leveltest::FetidMap::PlayerStarts);
		EXPECT_GT(severalHulls, 0u);
	}
}
