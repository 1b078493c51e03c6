// ctest-labels: gamedata
// Falling and landing on the titles' physics, with actors of the real
// Engine.u in a walled room (floor at z = -1000, gravity -950): the passes
// and the split at the top of the arc, a drop against its closed form, the
// script's own acceleration, decorations tipping off an edge and bounce zones.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysics.h"
#include "level/hpphysics.h"
#include "level/storyhooks.h"

#include "physicsroom.h"
#include "runninggamescope.h"
#include "storyphysicsscope.h"

#include <cmath>
#include <optional>

namespace
{
	// Fixture that puts the titles' falling code under test in the shared room. The game scope is
	// a plain member and lives as long as the fixture, while the physics scope starts only once
	// the base SetUp has succeeded and ends in TearDown, so it always closes first.
	class StoryFallingReal : public leveltest::PhysicsRoom
	{
	protected:
		void SetUp() override
		{
			PhysicsRoom::SetUp();
			// A skip or fatal failure in the base SetUp returns only from that function, so it has
			// to be checked again here. The optional then stays empty, and resetting it in
			// TearDown does nothing.
			if (IsSkipped() || HasFatalFailure())
				return;
			physics.emplace();
		}

		void TearDown() override
		{
			physics.reset();
		}

		// Puts an actor in falling mode (Physics 2) with authority (Role 4), at rest and without
		// acceleration, so a test sets only the values it is about.
		UActor* Faller(UClass* cls, const vec3& location, float radius = 17.0f, float height = 39.0f)
		{
			UActor* actor = Add(cls, location, radius, height);
			actor->Physics() = 2;
			actor->Role() = 4;
			actor->Velocity() = vec3(0.0f);
			actor->Acceleration() = vec3(0.0f);
			actor->Mass() = 100.0f;
			return actor;
		}

		qetest::AlteredGameScope story{ "HP" };

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};
}

TEST_F(StoryFallingReal, PassesAndTheTopOfTheArc)
{
	// OldLocation is where the last pass started.
	struct Case
	{
		const char* what;
		float time;
		float startVz;
		float gravity;
		float lastPassStart;
	};
	// The last column is in seconds from the start. After a first pass of 0.1 s, the remaining
	// 0.15 s is halved, so the last pass starts at 0.1 + 0.075 = 0.175. In the arc case 100 - 3000
	// x 0.05 = -50, and zero lies 100/150 of the way between the two speeds. The last case also
	// changes sign, from 5 to -2.5, yet stays one pass.
	const Case cases[] = {
		{ "0.08 s is one pass", 0.08f, 0.0f, -950.0f, 0.0f },
		{ "0.25 s is 0.1, 0.075 and 0.075", 0.25f, 0.0f, -950.0f, 0.175f },
		// Mid-step -50 from 100: the pass ends at the top, two thirds in.
		{ "split at the top of the arc", 0.1f, 100.0f, -3000.0f, 0.1f * 2.0f / 3.0f },
		{ "no split for speeds of 5 or less", 0.1f, 5.0f, -150.0f, 0.0f },
	};
	UClass* cls = world->Class("Actor");
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Actors of earlier cases stay in the room, so each case gets its own lane 200 units on.
		lane += 200.0f;
		Zone().ZoneGravity() = vec3(0.0f, 0.0f, c.gravity);
		const vec3 start(0.0f, lane, 0.0f);
		UActor* actor = Faller(cls, start);
		actor->Velocity() = vec3(0.0f, 0.0f, c.startVz);
		HPPhysics::PhysFalling(actor, c.time, 0);
		const float t = c.lastPassStart;
		EXPECT_NEAR(actor->OldLocation().z, start.z + c.startVz * t + 0.5f * c.gravity * t * t, 1e-3f);
		// The whole step against the closed form; the velocity at its end.
		EXPECT_NEAR(actor->Location().z, start.z + c.startVz * c.time + 0.5f * c.gravity * c.time * c.time, 1e-3f);
		EXPECT_NEAR(actor->Velocity().z, c.startVz + c.gravity * c.time, 1e-2f);
	}
}

TEST_F(StoryFallingReal, ADropLandsWhereTheClosedFormSays)
{
	UClass* cls = world->Derived("Decoration", "StoryDropped");
	world->Handle(cls, "Landed");
	const float height = 20.0f;
	// The centre starts 200 units above its resting height of -980, so 200 is the drop in the
	// closed form.
	const vec3 start(0.0f, 0.0f, -1000.0f + height + 200.0f);
	auto* decoration = UObject::Cast<UDecoration>(Faller(cls, start, 20.0f, height));
	decoration->numLandings() = 0;
	int ticks = 0;
	int checked = 0;
	// The limit of 120 ticks, two seconds, ends the loop even if the decoration never lands.
	while (decoration->Physics() == 2 && ticks < 120)
	{
		decoration->TickPhysics(1.0f / 60.0f);
		ticks++;
		// The closed form knows no floor, so the tick that lands is left out.
		if (decoration->Physics() == 2)
		{
			const float t = ticks / 60.0f;
			EXPECT_NEAR(decoration->Location().z, start.z - 0.5f * 950.0f * t * t, 1.0f) << ticks;
			checked++;
		}
	}
	EXPECT_EQ(decoration->Physics(), 0);
	EXPECT_EQ(decoration->Velocity(), vec3(0.0f));
	EXPECT_NEAR(decoration->Location().z, -1000.0f + height, 3.0f);
	// sqrt(2 x 200 / 950) = 0.649 s.
	EXPECT_EQ(ticks, 39);
	// Tick 38 ends at 0.633 s, still in the air, and tick 39 at 0.65 s, just past the impact,
	// which leaves 38 checked positions.
	EXPECT_GE(checked, 38);
	EXPECT_EQ(world->Handlers().size(), 1u);
}

TEST_F(StoryFallingReal, TheScriptsAccelerationComesBack)
{
	UPawn* pawn = UObject::Cast<UPawn>(Faller(world->Class("Pawn"), vec3(0.0f, 0.0f, 0.0f)));
	pawn->AirControl() = 0.05f;
	pawn->AccelRate() = 500.0f;
	pawn->GroundSpeed() = 400.0f;
	pawn->Velocity() = vec3(100.0f, 0.0f, 0.0f);
	pawn->Acceleration() = vec3(1000.0f, 0.0f, 50.0f);
	// Unlimited, 1000 units/s^2 over 0.05 s would add 50 to the speed; the limit leaves 1.25.
	HPPhysics::PhysFalling(pawn, 0.05f, 0);
	EXPECT_EQ(pawn->Acceleration(), vec3(1000.0f, 0.0f, 50.0f));
	// Steered with at most 0.05 x 500 = 25 units/s^2 meanwhile.
	EXPECT_NEAR(pawn->Velocity().x, 100.0f + 25.0f * 0.05f, 1e-2f);
}

TEST_F(StoryFallingReal, DecorationsTipOffEdgesFiveTimesThenLand)
{
	// A platform whose edge is at x = 100; the decoration's centre just over it.
	AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
	UClass* cls = world->Derived("Decoration", "StoryTipping");
	world->Handle(cls, "Landed");
	// The centre is 5 units past the edge, but with a radius of 20 the cylinder still overlaps the
	// platform.
	auto* decoration = UObject::Cast<UDecoration>(Faller(cls, vec3(105.0f, 0.0f, -800.0f + 20.0f + 1.0f), 20.0f, 20.0f));
	decoration->numLandings() = 0;
	for (int landing = 1; landing <= 5; landing++)
	{
		SCOPED_TRACE(landing);
		// Each landing overwrites the velocity, so it is set again to give every round the same
		// fall.
		decoration->Velocity() = vec3(0.0f, 0.0f, -10.0f);
		HPPhysics::ProcessLanded(decoration, vec3(0.0f, 0.0f, 1.0f), world->Info, 0.0f, 0);
		EXPECT_EQ(decoration->Velocity(), vec3(120.0f, 0.0f, 30.0f));
		EXPECT_EQ(decoration->numLandings(), landing);
		// A tip only throws the decoration outward and up; the script's Landed is not called.
		EXPECT_TRUE(world->Log->empty());
	}
	decoration->Velocity() = vec3(0.0f, 0.0f, -10.0f);
	// With the count at 5 the same call stops the decoration, calls Landed and starts the count
	// again from 0.
	HPPhysics::ProcessLanded(decoration, vec3(0.0f, 0.0f, 1.0f), world->Info, 0.0f, 0);
	EXPECT_EQ(world->Log->size(), 1u) << "the sixth is a real landing";
	EXPECT_EQ(decoration->numLandings(), 0);
	EXPECT_EQ(decoration->Physics(), 0);

}

TEST_F(StoryFallingReal, BounceZonesThrowDecorationsButLandPawns)
{
	Zone().bBounceVelocity() = true;
	Zone().ZoneVelocity() = vec3(0.0f, 0.0f, 500.0f);
	UClass* thing = world->Derived("Decoration", "StoryBounced");
	world->Handle(thing, "Landed");
	UClass* walker = world->Derived("Pawn", "StoryBouncedPawn");
	world->Handle(walker, "Landed");
	UActor* decoration = Faller(thing, vec3(0.0f, 0.0f, -1000.0f + 40.0f));
	HPPhysics::ProcessLanded(decoration, vec3(0.0f, 0.0f, 1.0f), world->Info, 0.0f, 0);
	// The decoration came in at rest, so the throw is the zone's 500 plus 80.
	EXPECT_EQ(decoration->Velocity(), vec3(0.0f, 0.0f, 580.0f));
	EXPECT_TRUE(world->Log->empty());
	EXPECT_EQ(decoration->Physics(), 2);

	UActor* pawn = Faller(walker, vec3(200.0f, 0.0f, -1000.0f + 40.0f));
	HPPhysics::ProcessLanded(pawn, vec3(0.0f, 0.0f, 1.0f), world->Info, 0.0f, 0);
	// The decoration logged nothing, so this one entry is the pawn's Landed, after which it walks
	// (Physics 1).
	EXPECT_EQ(world->Log->size(), 1u);
	EXPECT_EQ(pawn->Physics(), 1);
}
