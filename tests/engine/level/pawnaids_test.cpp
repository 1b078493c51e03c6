// ctest-labels: gamedata
// The pawn's jump and wall aids on pawns of the real Engine.u in a walled
// room (floor at z = -1000): the launch velocity of a jump toward Focus, and
// the hop or side step around a wall, with walls of the test's own close
// around the pawn.
#include "physicsroom.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
	// A pawn of player size standing on the room's floor.
	constexpr float Standing = -1000.0f + 39.0f + 1.0f;
	// Walls half a unit from the pawn's cylinder.
	constexpr float Gap = 17.5f;

	class PawnAids : public leveltest::PhysicsRoom
	{
	protected:
		UPawn* Walker(const vec3& location)
		{
			auto* pawn = Add<UPawn>("Pawn", location, 17.0f, 39.0f);
			pawn->Physics() = 1;
			pawn->JumpZ() = 325.0f;
			pawn->GroundSpeed() = 600.0f;
			pawn->FootRegion<PointRegion>() = pawn->Region<PointRegion>();
			return pawn;
		}

		// Walls ahead (+x), to the right (-y) and to the left (+y) of a pawn at
		// the origin, and a ceiling above it.
		void WallAhead() { AddPlane(vec3(-1.0f, 0.0f, 0.0f), vec3(Gap, 0.0f, 0.0f), vec3(Gap, -1000.0f, -1000.0f), vec3(1000.0f)); }
		void WallRight() { AddPlane(vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, -Gap, 0.0f), vec3(-1000.0f), vec3(1000.0f, -Gap, 1000.0f)); }
		void WallLeft() { AddPlane(vec3(0.0f, -1.0f, 0.0f), vec3(0.0f, Gap, 0.0f), vec3(-1000.0f, Gap, -1000.0f), vec3(1000.0f)); }
		void Ceiling(float z) { AddPlane(vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 0.0f, z), vec3(-1000.0f, -1000.0f, z), vec3(1000.0f)); }
	};
}

// The flight time of a JumpZ jump in steps of 0.05 s (at least one, at most
// five seconds) sets the horizontal speed toward Focus, capped at
// GroundSpeed; the vertical speed is JumpZ. With Focus where the pawn stands
// the jump goes toward Destination; without a zone at the feet gravity is
// -980.
TEST_F(PawnAids, EAdjustJumpAimsAtFocusInTheFlightTime)
{
	struct Case
	{
		const char* label;
		float jumpZ;
		float groundSpeed;
		float gravity;
		bool footZone;
		vec3 focus;
		vec3 destination;
		vec3 expected;
	};
	// 325 at -980: 13 steps, 0.65 s, so 130 units take 200 per second.
	const Case cases[] = {
		{ "130 ahead", 325.0f, 600.0f, -980.0f, true, vec3(130.0f, 0.0f, 0.0f), vec3(0.0f), vec3(200.0f, 0.0f, 325.0f) },
		{ "focus above counts only across", 325.0f, 600.0f, -980.0f, true, vec3(130.0f, 0.0f, 90.0f), vec3(0.0f), vec3(200.0f, 0.0f, 325.0f) },
		{ "GroundSpeed 150 caps the length", 325.0f, 150.0f, -980.0f, true, vec3(0.0f, 130.0f, 0.0f), vec3(0.0f), vec3(0.0f, 150.0f, 325.0f) },
		{ "capped on a diagonal", 325.0f, 150.0f, -980.0f, true, vec3(-130.0f, -130.0f, 0.0f), vec3(0.0f), vec3(-106.066f, -106.066f, 325.0f) },
		{ "JumpZ 0 flies one step", 0.0f, 600.0f, -980.0f, true, vec3(5.0f, 0.0f, 0.0f), vec3(0.0f), vec3(100.0f, 0.0f, 0.0f) },
		{ "half gravity: 26 steps", 325.0f, 600.0f, -490.0f, true, vec3(130.0f, 0.0f, 0.0f), vec3(0.0f), vec3(100.0f, 0.0f, 325.0f) },
		{ "no zone at the feet: -980", 325.0f, 600.0f, -490.0f, false, vec3(130.0f, 0.0f, 0.0f), vec3(0.0f), vec3(200.0f, 0.0f, 325.0f) },
		{ "gravity upward: five seconds", 325.0f, 600.0f, 100.0f, true, vec3(130.0f, 0.0f, 0.0f), vec3(0.0f), vec3(26.0f, 0.0f, 325.0f) },
		{ "focus at the pawn: Destination", 325.0f, 600.0f, -980.0f, true, vec3(0.0f), vec3(0.0f, -65.0f, 0.0f), vec3(0.0f, -100.0f, 325.0f) },
		{ "nowhere to go", 325.0f, 600.0f, -980.0f, true, vec3(0.0f), vec3(0.0f), vec3(0.0f, 0.0f, 325.0f) },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		SetUp();
		const vec3 start(0.0f, 0.0f, Standing);
		UPawn* pawn = Walker(start);
		pawn->JumpZ() = c.jumpZ;
		pawn->GroundSpeed() = c.groundSpeed;
		Zone().ZoneGravity() = vec3(0.0f, 0.0f, c.gravity);
		if (!c.footZone)
			pawn->FootRegion<PointRegion>() = PointRegion();
		pawn->Focus() = start + c.focus;
		pawn->Destination() = start + c.destination;
		const vec3 launch = pawn->EAdjustJump();
		EXPECT_NEAR(launch.x, c.expected.x, 0.01f);
		EXPECT_NEAR(launch.y, c.expected.y, 0.01f);
		EXPECT_EQ(launch.z, c.expected.z);
		EXPECT_EQ(pawn->Location(), start) << "nothing moves";
		checked++;
	}
	EXPECT_EQ(checked, int(std::size(cases)));
}

// With room above and ahead the pawn hops: it falls with JumpZ upward toward
// a point 0.45 of its height up and one unit along Acceleration (straight up
// without one). Against a wall it steps one unit to the side, right of the
// way to Focus first; with both sides blocked it gives up and changes nothing.
TEST_F(PawnAids, PickWallAdjustHopsOrStepsAside)
{
	enum Walls
	{
		None = 0,
		Ahead = 1,
		Right = 2,
		Left = 4,
		Above = 8,
	};
	struct Case
	{
		const char* label;
		int walls;
		vec3 acceleration;
		bool result;
		bool hops;
		vec3 move;
	};
	const float up = 0.45f * 39.0f;
	const Case cases[] = {
		{ "free", None, vec3(300.0f, 0.0f, 0.0f), true, true, vec3(1.0f, 0.0f, up) },
		{ "free, Acceleration on a diagonal", None, vec3(-300.0f, 300.0f, 50.0f), true, true, vec3(-0.7071068f, 0.7071068f, up) },
		{ "zero Acceleration hops straight up past a wall ahead", Ahead, vec3(0.0f), true, true, vec3(0.0f, 0.0f, up) },
		{ "blocked ahead: steps right", Ahead, vec3(300.0f, 0.0f, 0.0f), true, false, vec3(0.0f, -1.0f, 0.0f) },
		{ "blocked ahead and right: steps left", Ahead | Right, vec3(300.0f, 0.0f, 0.0f), true, false, vec3(0.0f, 1.0f, 0.0f) },
		{ "zero Acceleration under a ceiling: steps right", Above, vec3(0.0f), true, false, vec3(0.0f, -1.0f, 0.0f) },
		{ "blocked everywhere", Ahead | Right | Left, vec3(300.0f, 0.0f, 0.0f), false, false, vec3(0.0f) },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		SetUp();
		if (c.walls & Ahead)
			WallAhead();
		if (c.walls & Right)
			WallRight();
		if (c.walls & Left)
			WallLeft();
		if (c.walls & Above)
			Ceiling(Standing + 39.0f + 5.0f);
		const vec3 start(0.0f, 0.0f, Standing);
		UPawn* pawn = Walker(start);
		pawn->Acceleration() = c.acceleration;
		pawn->Velocity() = vec3(0.0f);
		pawn->Focus() = start + vec3(400.0f, 0.0f, 0.0f);
		const vec3 oldDestination(-5.0f, -6.0f, -7.0f);
		pawn->Destination() = oldDestination;
		// Set where the aid should clear it, clear where it should set it or
		// leave it.
		pawn->bFromWall() = c.hops;

		EXPECT_EQ(pawn->PickWallAdjust(), c.result);
		EXPECT_EQ(pawn->Location(), start) << "the tests do not move the pawn";
		const vec3 destination = c.result ? start + c.move : oldDestination;
		EXPECT_NEAR(pawn->Destination().x, destination.x, 1e-4f);
		EXPECT_NEAR(pawn->Destination().y, destination.y, 1e-4f);
		EXPECT_NEAR(pawn->Destination().z, destination.z, 1e-4f);
		if (c.hops)
		{
			EXPECT_EQ(pawn->Physics(), 2);
			EXPECT_EQ(pawn->Velocity().z, 325.0f);
			EXPECT_FALSE(pawn->bFromWall());
		}
		else
		{
			EXPECT_EQ(pawn->Physics(), 1);
			EXPECT_EQ(pawn->Velocity(), vec3(0.0f));
			// A side step sets bFromWall; giving up leaves it clear.
			EXPECT_EQ(bool(pawn->bFromWall()), c.result);
		}
		checked++;
	}
	EXPECT_EQ(checked, int(std::size(cases)));
}
