// ctest-labels: gamedata
// Traces through DM-Fetid's level model, taken from the map export by export:
// from every player start a line and a walking-sized box straight down land
// on a floor; the walk finds every polygon that a test of all polygons finds;
// and the model's tree and hulls stay within the bounds that the traces
// enforce against damaged models.
#include "level/modeltracer.h"

#include "level/actor.h"
#include "level/model.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "bspfixture.h"
#include "gamedata.h"
#include "realgame.h"
#include "realmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
	leveltest::FetidMap Fetid;

	class ModelTracerReal : public ::testing::Test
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

		static dvec3 Widen(const vec3& v) { return dvec3(v.x, v.y, v.z); }

		// The actor's Location, read through the class's own property list.
		static vec3 LocationOf(UActor* actor)
		{
			void* value = actor->PropertyValueRefByName(NameString("Location"));
			if (!value)
				return vec3(0, 0, 0);
			return *static_cast<vec3*>(value);
		}
	};

	// From every player start a line 2000 units down meets a floor (normal z
	// above 0.7) on the world actor, and a box the size of a player swept the
	// same way lands on one too.
	TEST_F(ModelTracerReal, PlayerStartsStandAboveFloors)
	{
		// Every export of the class loaded as an actor.
		ASSERT_EQ(Fetid.Starts.size(), Fetid.PlayerStartExports);
		ASSERT_EQ(Fetid.Starts.size(), leveltest::FetidMap::PlayerStarts);
		size_t checked = 0;
		size_t clear = 0;
		for (UActor* start : Fetid.Starts)
		{
			vec3 at = LocationOf(start);
			dvec3 location = Widen(at);
			SCOPED_TRACE(start->Name.ToString() + " at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z));
			ASSERT_NE(at, vec3(0, 0, 0));
			const dvec3 down(0, 0, -1);

			TraceHitList line = ModelTracer::LineTrace(Fetid.World, Fetid.Level, location, 0, down, 2000, false);
			ASSERT_FALSE(line.IsEmpty());
			EXPECT_EQ(line[0].Actor, Fetid.World);
			EXPECT_GT(line[0].Normal.z, 0.7f);
			EXPECT_GT(line[0].Time, 0.0f);
			EXPECT_LT(line[0].Time, 2000.0f);
			EXPECT_TRUE(ModelTracer::LineBlocked(Fetid.World, Fetid.Level, location, 0, down, 2000, false));
			EXPECT_TRUE(ModelTracer::LineBlocked(Fetid.World, Fetid.Level, location, 0, down, 2000, true));

			TraceHitList box = ModelTracer::BoxTrace(Fetid.World, Fetid.Level, location, 0, down, 2000, dvec3(17, 17, 39), false);
			ASSERT_FALSE(box.IsEmpty());
			EXPECT_EQ(box[0].Actor, Fetid.World);
			EXPECT_GE(box[0].Normal.z, 0.7f);
			// The box's bottom reaches the floor no later than the line does.
			EXPECT_LE(box[0].Time, line[0].Time);

			// A start whose box already reaches into the floor or a step
			// beside it (some stand lower than a player's half-height above the
			// floor) stops at once and overlaps there. Otherwise, where the sweep stopped the box at most
			// touches the floor: half a unit higher it overlaps nothing, a unit
			// lower the floor's hull.
			const vec3 extent(17, 17, 39);
			if (box[0].Time == 0.0f)
			{
				EXPECT_FALSE(ModelTracer::PointCheck(Fetid.World, Fetid.Level, at, extent, false).IsEmpty());
			}
			else
			{
				vec3 rest = at - vec3(0, 0, box[0].Time);
				EXPECT_TRUE(ModelTracer::PointCheck(Fetid.World, Fetid.Level, rest + vec3(0, 0, 0.5f), extent, false).IsEmpty());
				EXPECT_FALSE(ModelTracer::PointCheck(Fetid.World, Fetid.Level, rest - vec3(0, 0, 1), extent, false).IsEmpty());
				clear++;
			}
			checked++;
		}
		EXPECT_EQ(checked, leveltest::FetidMap::PlayerStarts);
		EXPECT_GT(clear, 0u);
	}

	// The walk cuts subtrees by the planes only where no polygon can lie: on
	// lines through the level it reports the same polygons, at the same times,
	// as a test of every polygon of the model.
	TEST_F(ModelTracerReal, WalkFindsWhatEveryPolygonFinds)
	{
		vec3 low = Fetid.Level->Points[0];
		vec3 high = Fetid.Level->Points[0];
		for (const vec3& p : Fetid.Level->Points)
		{
			low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
			high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
		}
		std::mt19937 random(5489);
		auto inside = [&]()
		{
			std::uniform_real_distribution<double> x(low.x, high.x), y(low.y, high.y), z(low.z, high.z);
			return dvec3(x(random), y(random), z(random));
		};

		size_t segments = 0;
		size_t hits = 0;
		for (int i = 0; i < 300; i++)
		{
			dvec3 a = inside();
			dvec3 b = inside();
			dvec3 d = b - a;
			double length = std::sqrt(dot(d, d));
			if (length < 1.0)
				continue;
			d = d / length;
			SCOPED_TRACE(i);

			std::vector<std::pair<int32_t, float>> expected;
			for (uint64_t n = 0; n < Fetid.Level->Nodes.Count; n++)
			{
				double t = ModelTracer::PolygonHitTime(Fetid.Level, Fetid.Level->Nodes[n], a, 0, d, length);
				if (t < length)
					expected.emplace_back(int32_t(n), float(t));
			}
			std::vector<std::pair<int32_t, float>> found;
			for (const CollisionHit& hit : ModelTracer::LineTrace(Fetid.World, Fetid.Level, a, 0, d, length, false))
				found.emplace_back(int32_t(hit.SurfaceNode - Fetid.Level->Nodes.Data), hit.Time);
			std::sort(expected.begin(), expected.end());
			std::sort(found.begin(), found.end());
			ASSERT_EQ(found, expected);
			EXPECT_EQ(ModelTracer::LineBlocked(Fetid.World, Fetid.Level, a, 0, d, length, false), !expected.empty());
			segments++;
			hits += found.size();
		}
		EXPECT_GT(segments, 250u);
		EXPECT_GT(hits, 500u);
	}

	// In the real tree every node, coplanar ones included, is reached once
	// from the root, so a walk never needs more visits than there are nodes;
	// and no hull comes near the plane count taken for damage.
	TEST_F(ModelTracerReal, TreeAndHullsWithinTheTracersBounds)
	{
		std::vector<int> reached(Fetid.Level->Nodes.Count, 0);
		std::vector<int32_t> pending{ 0 };
		size_t visits = 0;
		while (!pending.empty() && visits <= Fetid.Level->Nodes.Count)
		{
			int32_t index = pending.back();
			pending.pop_back();
			for (int32_t member = index; member >= 0; member = Fetid.Level->Nodes[uint64_t(member)].Coplanar)
			{
				ASSERT_LT(uint64_t(member), Fetid.Level->Nodes.Count);
				reached[size_t(member)]++;
				visits++;
			}
			const BspNode& node = Fetid.Level->Nodes[uint64_t(index)];
			if (node.Front >= 0)
				pending.push_back(node.Front);
			if (node.Back >= 0)
				pending.push_back(node.Back);
		}
		EXPECT_EQ(std::count_if(reached.begin(), reached.end(), [](int n) { return n > 1; }), 0);
		EXPECT_EQ(std::count(reached.begin(), reached.end(), 1), std::ptrdiff_t(Fetid.Level->Nodes.Count));

		size_t hulls = 0;
		size_t longest = 0;
		for (const BspNode& node : Fetid.Level->Nodes)
		{
			if (node.CollisionBound < 0)
				continue;
			size_t run = 0;
			for (uint64_t t = uint64_t(node.CollisionBound); t < Fetid.Level->LeafHulls.Count && Fetid.Level->LeafHulls[t] >= 0; t++)
				run++;
			longest = std::max(longest, run);
			hulls++;
			EXPECT_TRUE(Fetid.Level->GetCollisionHullBox(node.CollisionBound).IsValid);
		}
		EXPECT_GT(hulls, 100u);
		EXPECT_LT(longest, 64u) << "longest hull run";
	}
}
