// ctest-labels: gamedata
// Pawns walking on the titles' physics through DM-Fetid's level model from
// each of its player starts: AI pawns and walking and running players sent
// into walls, up stairs and over ledges for 5 s at 60 Hz never end a frame
// inside the world's geometry, and end with their Velocity along the floor.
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
