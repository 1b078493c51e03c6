// ctest-labels: gamedata
// Pawns walking on the titles' physics through DM-Fetid's level model from
// each of its player starts: AI pawns and walking and running players sent
// into walls, up stairs and over ledges for 5 s at 60 Hz never end a frame
// inside the world's geometry, and end with their Velocity along the floor;
// a decoration dropped onto its floors lands where the closed form says.
#include "harrypotter/harrypotterinstall.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"

#include "fetidworld.h"
#include "runninggamescope.h"
#include "storyphysicsscope.h"
#include "storyclasses.h"
#include "worldwalking.h"

#include <cmath>
#include <optional>

namespace
{
	class FetidWalkingReal : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (HasFatalFailure() || IsSkipped())
				return;
			physics.emplace();
		}

		void TearDown() override
		{
			physics.reset();
		}

		qetest::AlteredGameScope story{ "HP" };

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};
}

TEST_F(FetidWalkingReal, PawnsNeverEndAFrameInsideTheWorld)
{
	ASSERT_NE(Fetid->Level, nullptr);
	ASSERT_EQ(Fetid->Starts.size(), leveltest::FetidMap::PlayerStarts);
	std::vector<vec3> starts;
	for (UActor* start : Fetid->Starts)
		starts.push_back(start->Location());
	int classes = 0;
	storytest::WorldWalks walks;
	storytest::WalkFromStarts(*world, Fetid->Level, starts, [&](const char* base) {
		return storytest::StoryPawnClass(world->Class(base), "QeFetidWalker" + std::to_string(++classes));
	}, walks);
	if (HasFatalFailure())
		return;
	const int pawns = int(leveltest::FetidMap::PlayerStarts) * storytest::WalkKinds * 4;
	EXPECT_EQ(walks.Pawns, pawns);
	EXPECT_EQ(walks.Frames, pawns * storytest::WalkFrames);
	// Most of them got somewhere; many end moving along a floor (the others
	// stand against a wall or fall).
	EXPECT_GT(walks.Moved, pawns / 2);
	EXPECT_GT(walks.FloorsChecked, pawns / 4);
}

TEST_F(FetidWalkingReal, ADropOntoItsFloorsLandsWhereTheClosedFormSays)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	world->Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
	world->Info->ZoneVelocity() = vec3(0.0f);
	world->Info->ZoneTerminalVelocity() = 2500.0f;
	world->Info->bWaterZone() = false;
	UClass* cls = world->Derived("Decoration", "QeFetidDropped");
	world->Handle(cls, "Landed");
	// From 80 above the floor under each player start where there is room: a
	// fall of sqrt(2 x 80 / 950) = 0.41 s.
	const vec3 extent(20.0f, 20.0f, 20.0f);
	ModelCollider collider(Fetid->Level);
	int drops = 0;
	int checked = 0;
	for (UActor* start : Fetid->Starts)
	{
		SCOPED_TRACE(drops);
		TraceHit floor;
		const vec3 from = start->Location();
		ASSERT_FALSE(ModelCollider::Trace(floor, collider, from - vec3(0.0f, 0.0f, 500.0f), from, extent)) << "a floor under the start";
		ASSERT_GT(floor.Normal.z, 0.7f);
		const vec3 top = floor.Location + vec3(0.0f, 0.0f, 80.0f);
		TraceHit room;
		if (!ModelCollider::CheckPoint(room, collider, top, extent))
			continue;
		auto* decoration = UObject::Cast<UDecoration>(world->Spawn(cls, top, 20.0f, 20.0f, false));
		decoration->bCollideWorld() = true;
		decoration->Region<PointRegion>() = Fetid->Level->FindRegion(top, world->Info);
		decoration->Physics() = 2;
		decoration->Role() = 4;
		decoration->Mass() = 100.0f;
		decoration->Velocity() = vec3(0.0f);
		decoration->Acceleration() = vec3(0.0f);
		decoration->numLandings() = 0;
		int ticks = 0;
		while (decoration->Physics() == 2 && ticks < 120)
		{
			decoration->TickPhysics(1.0f / 60.0f);
			ticks++;
			if (decoration->Physics() == 2)
			{
				const float t = float(ticks) / 60.0f;
				EXPECT_NEAR(decoration->Location().z, top.z - 0.5f * 950.0f * t * t, 1.0f) << ticks;
				checked++;
			}
		}
		EXPECT_EQ(decoration->Physics(), 0);
		// On the floor, kept a little above it as the walking keeps pawns.
		EXPECT_GE(decoration->Location().z, floor.Location.z - 0.01f);
		EXPECT_LE(decoration->Location().z, floor.Location.z + 3.0f);
		EXPECT_NEAR(decoration->Location().x, top.x, 1e-3f);
		EXPECT_GE(ticks, 24);
		EXPECT_LE(ticks, 25);
		drops++;
	}
	EXPECT_GE(drops, int(leveltest::FetidMap::PlayerStarts) / 2);
	EXPECT_GE(checked, drops * 23);
}
