// ctest-labels: gamedata
// Collision against DM-Fetid's level model, taken from the map export by
// export: from every player start a line and a walking-sized box straight
// down land on a floor, through the level's collider and through the
// collection of trace hits; the cheap segment test and the point checks
// agree with them.
#include "level/modelcollider.h"
#include "level/tracecollect.h"

#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/model.h"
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
	std::unique_ptr<enginetest::RealGame> Game;
	UModel* Level = nullptr;
	std::vector<UActor*> Starts;
	UActor* World = nullptr;

	// DM-Fetid has this many player starts.
	constexpr size_t FetidPlayerStarts = 8;

	class ModelColliderReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = std::make_unique<enginetest::RealGame>(*real);
			if (!leveltest::StartGameForMaps(*Game))
				return;
			Package* map = Game->Manager().FindMapPackage("DM-Fetid");
			Level = leveltest::LevelModel(leveltest::LoadModels(map));
			Starts = leveltest::LoadEngineActors(map, "PlayerStart");
			// The level's LevelInfo owns the hits of level geometry; a stand-in
			// takes its place.
			World = leveltest::NewActor("QeLevelInfoStandIn");
		}

		static void TearDownTestSuite()
		{
			Starts.clear();
			Level = nullptr;
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << (Game ? Game->Error() : "");
			ASSERT_NE(Level, nullptr);
			ASSERT_GT(Level->Nodes.Count, 0u);
		}

		// The actor's Location, read through the class's own property list.
		static vec3 LocationOf(UActor* actor)
		{
			void* value = actor->PropertyValueRefByName(NameString("Location"));
			if (!value)
				return vec3(0, 0, 0);
			return *static_cast<vec3*>(value);
		}
	};

	TEST_F(ModelColliderReal, PlayerStartsStandAboveFloors)
	{
		ASSERT_EQ(Starts.size(), FetidPlayerStarts);
		ModelCollider level(Level);
		CollisionHash hash;
		hash.Init(World, nullptr, Level);
		const vec3 extent(17, 17, 39);
		size_t checked = 0;
		for (UActor* start : Starts)
		{
			vec3 at = LocationOf(start);
			SCOPED_TRACE(start->Name.ToString() + " at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z));
			ASSERT_NE(at, vec3(0, 0, 0));
			const vec3 below = at - vec3(0, 0, 2000);

			// The start itself lies in empty space.
			TraceHit point;
			EXPECT_TRUE(ModelCollider::CheckPoint(point, level, at, vec3()));

			TraceHit line;
			ASSERT_FALSE(ModelCollider::Trace(line, level, below, at, vec3()));
			EXPECT_GE(line.Normal.z, 0.7f);
			EXPECT_GT(line.Time, 0.0f);
			EXPECT_LT(line.Time, 1.0f);
			EXPECT_FALSE(Level->FastLineCheck(at, below));

			TraceHit box;
			ASSERT_FALSE(ModelCollider::Trace(box, level, below, at, extent));
			EXPECT_GE(box.Normal.z, 0.7f);
			EXPECT_LE(box.Time, line.Time);
			EXPECT_EQ(box.Model, Level);
			EXPECT_GE(box.Item, 0);

			// Where the box stopped it overlaps nothing; a unit lower, the floor.
			if (box.Time > 0.0f)
			{
				TraceHit rest;
				EXPECT_TRUE(ModelCollider::CheckPoint(rest, level, box.Location, extent));
				EXPECT_FALSE(ModelCollider::CheckPoint(rest, level, box.Location - vec3(0, 0, 1.5f), extent));
			}

			// The same through the collection of hits and the flag-driven trace.
			for (const vec3& size : { vec3(), extent })
			{
				TraceHit first;
				ASSERT_FALSE(TraceFirstBlockingHit(hash, first, nullptr, below, at, 4, size));
				EXPECT_EQ(first.Actor, World);
				EXPECT_GE(first.Normal.z, 0.7f);
			}
			checked++;
		}
		EXPECT_EQ(checked, FetidPlayerStarts);
	}
}
