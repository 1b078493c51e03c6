// ctest-labels: gamedata
// Pawns walking on the titles' physics through DM-Fetid's level model from
// each of its player starts: AI pawns and walking and running players sent
// into walls, up stairs and over ledges for 5 s at 60 Hz never end a frame
// inside the world's geometry, and end with their Velocity along the floor;
// a decoration dropped onto its floors lands where the closed form says;
// a latent MoveTo started through the script natives walks to its point and
// ends.
#include "harrypotter/harrypotterinstall.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"
#include "vm/frame.h"

#include "fetidworld.h"
#include "nativecalls.h"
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

TEST_F(FetidWalkingReal, ALatentMoveToArrivesAndEnds)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	world->Info->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
	world->Info->ZoneVelocity() = vec3(0.0f);
	world->Info->ZoneTerminalVelocity() = 2500.0f;
	world->Info->bWaterZone() = false;
	const vec3 extent(17.0f, 17.0f, 39.0f);
	constexpr float dt = 1.0f / 60.0f;
	int moves = 0;
	int classes = 0;
	for (UActor* start : Fetid->Starts)
	{
		SCOPED_TRACE(moves);
		UClass* cls = storytest::StoryPawnClass(world->Class("Pawn"), "QeFetidMover" + std::to_string(++classes));
		cls->ProbeEventMask = 0;
		auto* pawn = world->Spawn<UPawn>(cls, start->Location(), 17.0f, 39.0f, false);
		pawn->Region<PointRegion>() = Fetid->Level->FindRegion(start->Location(), world->Info);
		pawn->bCollideWorld() = true;
		pawn->Physics() = 2;
		pawn->Role() = 4;
		pawn->GroundSpeed() = 400.0f;
		pawn->AccelRate() = 2048.0f;
		pawn->MaxDesiredSpeed() = 1.0f;
		pawn->MaxStepHeight() = 25.0f;
		pawn->bCanJump() = false;
		pawn->bAvoidLedges() = false;
		pawn->Velocity() = vec3(0.0f);
		pawn->Acceleration() = vec3(0.0f);
		for (int frame = 0; frame < 120 && pawn->Physics() == 2; frame++)
			pawn->TickPhysics(dt);
		if (pawn->Physics() != 1)
			continue;
		// Open floor 150 units ahead in one of sixteen headings.
		const vec3 at = pawn->Location();
		std::optional<vec3> destination;
		for (int heading = 0; heading < 16 && !destination; heading++)
		{
			const float angle = float(heading) * 0.3926991f;
			const vec3 to = at + vec3(std::cos(angle), std::sin(angle), 0.0f) * 150.0f;
			TraceHit hit;
			if (HPPhysics::Trace(pawn, hit, at, to, TraceFlags::LevelGeometry, extent))
				continue;
			if (!HPPhysics::Trace(pawn, hit, to, to - vec3(0.0f, 0.0f, 20.0f), TraceFlags::LevelGeometry, extent) || hit.Normal.z < 0.7f)
				continue;
			destination = to;
		}
		if (!destination)
			continue;

		pawn->GotoState(NameString("Moving"), NameString());
		ASSERT_NE(pawn->StateFrame, nullptr);
		nativetest::CallNative(500, pawn, ExpressionValue::FromVector(*destination));
		ASSERT_EQ(pawn->StateFrame->LatentAction, 5);
		int frames = 0;
		while (pawn->StateFrame->LatentAction == 5 && frames < 300)
		{
			pawn->TickPhysics(dt);
			pawn->PollLatentMovement(dt);
			frames++;
		}
		EXPECT_EQ(pawn->StateFrame->LatentAction, 0);
		const vec3 left = *destination - pawn->Location();
		EXPECT_LT(left.x * left.x + left.y * left.y, 256.0f);
		EXPECT_EQ(pawn->Physics(), 1);
		// 150 units at up to 400 units/s: under half a second, not the timer.
		EXPECT_LT(frames, 90);
		moves++;
	}
	EXPECT_GE(moves, int(leveltest::FetidMap::PlayerStarts) / 2);
}
