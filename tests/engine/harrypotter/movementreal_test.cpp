// ctest-labels: gamedata
// The routines the titles' physics modes share, on actors of the real
// Engine.u: the velocity update, the HitWall decision, the change of
// Physics, the physics' own random numbers and the search for a free place.
#include "storyworld.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
	// Fixture whose pawns have the fields that CalcVelocity reads set to known values, so the
	// expected velocities in the tests can be worked out by hand.
	class MovementReal : public storytest::StoryWorldTest
	{
	protected:
		UPawn* NewPawn(const char* cls = "Pawn")
		{
			auto* pawn = world->Spawn<UPawn>(world->Class(cls), vec3(), 10.0f, 10.0f, false);
			// This is the cap on acceleration: an input of 5000 for 0.1 s adds 2000 x 0.1 = 200,
			// or 0.3 of that, 60, for a walking player.
			pawn->AccelRate() = 2000.0f;
			pawn->DesiredSpeed() = 1.0f;
			// The zone is set by hand to the level info, so the gravity a test writes to
			// world->Info is the gravity of the pawn's zone.
			pawn->Region<PointRegion>().Zone = world->Info;
			return pawn;
		}
	};

	void ExpectVector(const vec3& actual, const vec3& expected, float tolerance = 1e-3f)
	{
		for (int k = 0; k < 3; k++)
			EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
	}
}

// Each row calls CalcVelocity once on a new pawn, so no velocity carries over from one row to the
// next.
TEST_F(MovementReal, CalcVelocityBrakesTurnsAndLimits)
{
	struct Case
	{
		const char* what;
		const char* cls;
		bool walking;
		vec3 velocity;
		vec3 acceleration;
		float time;
		float maxSpeed;
		float friction;
		bool fluid;
		bool braking;
		vec3 expected;
	};
	// One slice of braking takes 2 x 100 x 0.03 x 8 = 48 from 100. With friction 20 it would take
	// 120 and reverse the pawn, so the result is 0; from a speed of 10 the 5.2 left is under 10
	// and becomes 0 too. Fluid friction leaves 100 x (1 - 2 x 0.1) = 80. Turning moves the
	// velocity by 5 x 0.1 = half of the way to the same speed along the direction.
	const Case cases[] = {
		{ "braking one slice", "Pawn", false, vec3(100.0f, 0.0f, 0.0f), vec3(0.0f), 0.03f, 1000.0f, 8.0f, false, true, vec3(52.0f, 0.0f, 0.0f) },
		// Slices of 0.03 and 0.02: 52, then 52 - 2 x 52 x 0.02 x 8 = 35.36; the
		// average 52 x 0.6 + 35.36 x 0.4.
		{ "braking two slices, averaged", "Pawn", false, vec3(100.0f, 0.0f, 0.0f), vec3(0.0f), 0.05f, 1000.0f, 8.0f, false, true, vec3(45.344f, 0.0f, 0.0f) },
		{ "braking past a reversal stops", "Pawn", false, vec3(100.0f, 0.0f, 0.0f), vec3(0.0f), 0.03f, 1000.0f, 20.0f, false, true, vec3(0.0f) },
		{ "braking below 10 stops", "Pawn", false, vec3(10.0f, 0.0f, 0.0f), vec3(0.0f), 0.03f, 1000.0f, 8.0f, false, true, vec3(0.0f) },
		{ "braking needs no acceleration", "Pawn", false, vec3(100.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), 0.1f, 1000.0f, 8.0f, false, true, vec3(110.0f, 0.0f, 0.0f) },
		{ "fluid friction 2 for 0.1 s", "Pawn", false, vec3(100.0f, 0.0f, 0.0f), vec3(0.0f), 0.1f, 1000.0f, 2.0f, true, false, vec3(80.0f, 0.0f, 0.0f) },
		{ "friction turns toward the direction", "Pawn", false, vec3(0.0f, 100.0f, 0.0f), vec3(0.0f), 0.1f, 1000.0f, 5.0f, false, false, vec3(50.0f, 50.0f, 0.0f) },
		{ "DesiredSpeed 0.5 halves GroundSpeed 400", "Pawn", false, vec3(390.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 0.1f, 400.0f, 0.0f, false, false, vec3(200.0f, 0.0f, 0.0f) },
		{ "acceleration limited to AccelRate", "Pawn", false, vec3(0.0f), vec3(5000.0f, 0.0f, 0.0f), 0.1f, 1000.0f, 0.0f, false, false, vec3(200.0f, 0.0f, 0.0f) },
		{ "a walking player accelerates at 0.3 AccelRate", "PlayerPawn", true, vec3(0.0f), vec3(5000.0f, 0.0f, 0.0f), 0.1f, 1000.0f, 0.0f, false, false, vec3(60.0f, 0.0f, 0.0f) },
		{ "a walking player is eased to 0.3 maxSpeed", "PlayerPawn", true, vec3(400.0f, 0.0f, 0.0f), vec3(0.0f), 0.05f, 400.0f, 4.0f, false, false, vec3(240.0f, 0.0f, 0.0f) },
		{ "... but not below it", "PlayerPawn", true, vec3(130.0f, 0.0f, 0.0f), vec3(0.0f), 0.2f, 400.0f, 4.0f, false, false, vec3(120.0f, 0.0f, 0.0f) },
		{ "a player ignores DesiredSpeed", "PlayerPawn", false, vec3(390.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f), 0.1f, 400.0f, 0.0f, false, false, vec3(400.0f, 0.0f, 0.0f) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn(c.cls);
		// This holds for every row, so a plain pawn given maxSpeed 1000 is limited to 500, which
		// none of those rows reaches. The row with 390 + 100 at maxSpeed 400 is cut to 200, while
		// the player in the last row is cut to 400.
		pawn->DesiredSpeed() = 0.5f;
		pawn->bIsWalking() = c.walking;
		pawn->Velocity() = c.velocity;
		pawn->Acceleration() = c.acceleration;
		// The last argument switches gravity and buoyancy on; it stays false here, so no row gains
		// a vertical speed.
		HPPhysics::CalcVelocity(pawn, vec3(1.0f, 0.0f, 0.0f), c.time, c.maxSpeed, c.friction, c.fluid, c.braking, false);
		ExpectVector(pawn->Velocity(), c.expected);
	}
}

TEST_F(MovementReal, BuoyancyAndNonFiniteValues)
{
	world->Info->ZoneGravity() = vec3(0.0f, 0.0f, -100.0f);
	struct Case
	{
		const char* what;
		float mass;
		float buoyancy;
		float expectedZ;
	};
	// The expected speed is -100 x 0.1 x (1 - buoyancy / mass). Half the mass in buoyancy gives
	// -5; a mass of 0 taken as 1 with buoyancy 2 gives -10 x (1 - 2) = 10, upward.
	const Case cases[] = {
		{ "sinks without buoyancy", 100.0f, 0.0f, -10.0f },
		{ "floats half", 100.0f, 50.0f, -5.0f },
		{ "mass 0 counts as 1", 0.0f, 2.0f, 10.0f },
		{ "negative mass counts as 1", -5.0f, 0.5f, -5.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn();
		pawn->Mass() = c.mass;
		pawn->Buoyancy() = c.buoyancy;
		HPPhysics::CalcVelocity(pawn, vec3(0.0f), 0.1f, 1000.0f, 0.0f, false, false, true);
		ExpectVector(pawn->Velocity(), vec3(0.0f, 0.0f, c.expectedZ));
	}

	// A script's NaN acceleration never reaches Velocity.
	UPawn* pawn = NewPawn();
	pawn->Velocity() = vec3(10.0f, 0.0f, 0.0f);
	// NaN fails every ordered comparison, so a plain limit on size would let it through. The whole
	// update must be dropped and the old velocity kept exactly.
	pawn->Acceleration() = vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
	HPPhysics::CalcVelocity(pawn, vec3(1.0f, 0.0f, 0.0f), 0.1f, 1000.0f, 0.0f, false, false, false);
	EXPECT_EQ(pawn->Velocity(), vec3(10.0f, 0.0f, 0.0f));
}

TEST_F(MovementReal, RandomUnitDrawsFromItsOwnGenerator)
{
	// The reference is drawn in step with RandomUnit, so the physics' generator must be at its
	// start when this test begins; one earlier draw would shift every value.
	std::mt19937 reference(12345);
	for (int i = 0; i < 5; i++)
	{
		// Dropping 8 of the 32 bits leaves 24, which a float holds exactly, so the result is below
		// 1 and can be compared for equality.
		float expected = float(reference() >> 8) * 0x1p-24f;
		EXPECT_EQ(HPPhysics::RandomUnit(), expected) << i;
	}
	// The global generator does not disturb it.
	std::srand(1);
	(void)std::rand();
	EXPECT_EQ(HPPhysics::RandomUnit(), float(reference() >> 8) * 0x1p-24f);
}

TEST_F(MovementReal, SetPhysicsAndItsBase)
{
	UActor* floor = world->Spawn("Actor", vec3(0.0f, 0.0f, -100.0f), 10.0f, 10.0f, false);
	UPawn* pawn = NewPawn();
	pawn->Physics() = 1;
	pawn->SetBase(floor, false);
	pawn->Velocity() = vec3(5.0f);
	pawn->Acceleration() = vec3(6.0f);

	// The same mode changes nothing.
	HPPhysics::SetPhysics(pawn, 1);
	// The base and the velocity set above survive because a call with the current mode returns
	// without effect; a real change to mode 2 below does drop the base.
	EXPECT_EQ(pawn->Base(), floor);
	EXPECT_EQ(pawn->Velocity(), vec3(5.0f));

	// Falling lets go of the base.
	HPPhysics::SetPhysics(pawn, 2);
	EXPECT_EQ(pawn->Physics(), 2);
	EXPECT_EQ(pawn->Base(), nullptr);
	EXPECT_EQ(pawn->Velocity(), vec3(5.0f));

	// Walking takes the base given.
	HPPhysics::SetPhysics(pawn, 1, floor);
	EXPECT_EQ(pawn->Base(), floor);

	// No physics stops the actor.
	HPPhysics::SetPhysics(pawn, 0);
	EXPECT_EQ(pawn->Velocity(), vec3(0.0f));
	EXPECT_EQ(pawn->Acceleration(), vec3(0.0f));

	// A rest mode finds the world just below.
	leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
	UPawn* standing = NewPawn();
	// With a half height of 10 the pawn's underside is at -998, 2 above the floor, near enough for
	// the search below it to find the floor.
	world->Place(standing, vec3(0.0f, 0.0f, -1000.0f + 12.0f));
	standing->bCollideWorld() = true;
	// It starts in another mode, since a call with the mode it already has would change nothing
	// and set no base.
	standing->Physics() = 2;
	HPPhysics::SetPhysics(standing, 5);
	// The level's geometry is no actor, so the level info stands for it as the base.
	EXPECT_EQ(standing->Base(), world->Info);
}

TEST_F(MovementReal, HitWallOnlyForWallsInTheWay)
{
	UClass* walls = world->Derived("Pawn", "StoryWallPawn");
	world->Handle(walls, "HitWall");
	UClass* deaf = world->Derived("Pawn", "StoryDeafPawn");
	// Clearing the probe bit makes the class deaf to HitWall, which is the condition for a walking
	// pawn to give up instead.
	deaf->ProbeEventMask &= ~(uint64_t(1) << int32_t(EventName::HitWall));
	UClass* things = world->Derived("Decoration", "StoryWallThing");
	world->Handle(things, "HitWall");
	UActor* other = world->Spawn("Pawn", vec3(500.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);

	struct Case
	{
		const char* what;
		UClass* cls;
		const char* game;
		uint8_t physics;
		vec3 acceleration;
		vec3 destination;
		vec3 normal;
		bool hitPawn;
		bool raised;
		// Giving up shows in bFromWall under both titles, but only the first also sets MoveTimer
		// to -1; the second leaves it at 1.
		bool gaveUp;
		float moveTimer;
	};
	const vec3 ahead(1000.0f, 0.0f, 0.0f);
	const vec3 wall(-1.0f, 0.0f, 0.0f);
	const Case cases[] = {
		{ "walking toward its destination into a wall", walls, "HP", 1, vec3(1.0f, 0.0f, 0.0f), ahead, wall, false, true, false, 1.0f },
		{ "a pawn never", walls, "HP", 1, vec3(1.0f, 0.0f, 0.0f), ahead, wall, true, false, false, 1.0f },
		{ "not accelerating", walls, "HP", 1, vec3(0.0f), ahead, wall, false, false, false, 1.0f },
		{ "its destination along the wall", walls, "HP", 1, vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1000.0f, 0.0f), wall, false, false, false, 1.0f },
		// The normal is flattened, not made unit again: -0.3 is above MinHitWall.
		{ "walking, a sloped wall by its flat part", walls, "HP", 1, vec3(1.0f, 0.0f, 0.0f), ahead, vec3(-0.3f, 0.0f, 0.95f), false, false, false, 1.0f },
		{ "falling, the same wall whole", walls, "HP", 2, vec3(1.0f, 0.0f, 0.0f), ahead, vec3(-0.6f, 0.0f, 0.8f), false, true, false, 1.0f },
		{ "without the event it gives up, first title", deaf, "HP", 1, vec3(1.0f, 0.0f, 0.0f), ahead, wall, false, false, true, -1.0f },
		{ "... second title", deaf, "Game", 1, vec3(1.0f, 0.0f, 0.0f), ahead, wall, false, false, true, 1.0f },
		{ "... but not while falling", deaf, "HP", 2, vec3(1.0f, 0.0f, 0.0f), ahead, wall, false, false, false, 1.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The scope selects the title for this row only and ends with the iteration.
		qetest::AlteredGameScope scope(c.game);
		world->Log->clear();
		auto* pawn = world->Spawn<UPawn>(c.cls, vec3(), 10.0f, 10.0f, false);
		pawn->Physics() = c.physics;
		pawn->Acceleration() = c.acceleration;
		pawn->Destination() = c.destination;
		// A wall counts when the direction against its normal gives less than this. Head on gives
		// -1, and the normal of x -0.6 met while falling gives -0.6, so both raise the event; -0.3
		// does not.
		pawn->MinHitWall() = -0.5f;
		pawn->MoveTimer() = 1.0f;
		pawn->bFromWall() = false;
		HPPhysics::NotifyHitWall(pawn, c.normal, c.hitPawn ? other : nullptr);
		EXPECT_EQ(world->Log->size(), c.raised ? 1u : 0u);
		EXPECT_EQ(bool(pawn->bFromWall()), c.gaveUp);
		EXPECT_EQ(pawn->MoveTimer(), c.moveTimer);
	}

	// Any other actor hears it when it listens, but never for a pawn.
	world->Log->clear();
	UActor* thing = world->Spawn(things, vec3(), 10.0f, 10.0f, false);
	HPPhysics::NotifyHitWall(thing, wall, nullptr);
	HPPhysics::NotifyHitWall(thing, wall, other);
	// Only the call without a hit actor leaves an entry; the one naming a pawn is silent.
	EXPECT_EQ(world->Log->size(), 1u);
}

TEST_F(MovementReal, FindSpotPushesOutOfTheWalls)
{
	leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	vec3 inside(0.0f, 0.0f, 0.0f);
	EXPECT_TRUE(actor->FindSpot(inside, 10.0f, 20.0f, true));
	EXPECT_EQ(inside, vec3(0.0f)) << "a free place is taken as it is";
	// With radius 10 the actor would reach x = 1005, 5 past the wall at 1000. FindSpot moves the
	// vector it is given, and the bounds below ask for a place clear of the wall but not pushed
	// far from it.
	vec3 wall(995.0f, 0.0f, 0.0f);
	EXPECT_TRUE(actor->FindSpot(wall, 10.0f, 20.0f, true));
	EXPECT_LE(wall.x, 990.0f);
	EXPECT_GT(wall.x, 970.0f);
}
