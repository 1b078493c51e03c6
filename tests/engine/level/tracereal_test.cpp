// ctest-labels: gamedata
// The trace natives and the spot search on actors of the real Engine.u in a
// room with solid slabs behind its walls (-1000 to 1000 on each axis): which
// actors a trace may stop at, what it reports, and the order in which the
// free places around a blocked point are tried.
#include "realworld.h"

#include <gtest/gtest.h>

using leveltest::RealWorld;

namespace
{
	class TraceReal : public leveltest::RealRoomTest
	{
	};

	// A trace from the origin along +x ends one unit short of the wall.
	constexpr float WallTime = 999.0f / 2000.0f;
}

TEST_F(TraceReal, TraceStopsAtPawnsAndTargetsOnlyWhenTracingActors)
{
	struct Case
	{
		const char* what;
		const char* cls;
		bool projTarget;
		bool blockActors;
		bool blockPlayers;
		bool traceActors;
		bool stops;
	};
	const Case cases[] = {
		{ "a pawn, world only", "Pawn", false, true, true, false, false },
		{ "a pawn, tracing actors", "Pawn", false, false, false, true, true },
		{ "a decoration without flags", "Decoration", false, false, false, true, false },
		{ "... with bProjTarget", "Decoration", true, false, false, true, true },
		{ "... with bBlockActors alone", "Decoration", false, true, false, true, false },
		{ "... with both block flags", "Decoration", false, true, true, true, true },
		{ "... with both block flags, world only", "Decoration", false, true, true, false, false },
		{ "a zone info", "ZoneInfo", true, true, true, true, false },
	};
	UActor* tracer = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* target = world->Spawn(c.cls, vec3(500.0f, 0.0f, 0.0f), 20.0f, 20.0f);
		target->bProjTarget() = c.projTarget;
		target->bBlockActors() = c.blockActors;
		target->bBlockPlayers() = c.blockPlayers;

		vec3 hitLocation, hitNormal;
		UActor* hit = tracer->Trace(hitLocation, hitNormal, vec3(2000.0f, 0.0f, 0.0f), nullptr, c.traceActors);
		if (c.stops)
		{
			EXPECT_EQ(hit, target);
			EXPECT_NEAR(hitLocation.x, 479.0f, 1e-2f);
			EXPECT_EQ(hitNormal, vec3(-1.0f, 0.0f, 0.0f));
		}
		else
		{
			EXPECT_EQ(hit, world->Info);
			EXPECT_NEAR(hitLocation.x, 2000.0f * WallTime, 1e-2f);
			EXPECT_EQ(hitNormal, vec3(-1.0f, 0.0f, 0.0f));
		}
		world->Level->Collision.RemoveActor(target);
	}

	// The tracer's own owner never stops it.
	UActor* owner = world->Spawn("Pawn", vec3(300.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	tracer->SetOwner(owner);
	vec3 hitLocation, hitNormal;
	EXPECT_EQ(tracer->Trace(hitLocation, hitNormal, vec3(2000.0f, 0.0f, 0.0f), nullptr, true), world->Info);

	// From an explicit start; a trace of no length hits nothing.
	vec3 start(0.0f, 500.0f, 0.0f);
	EXPECT_EQ(tracer->Trace(hitLocation, hitNormal, vec3(0.0f, 2000.0f, 0.0f), &start), world->Info);
	EXPECT_NEAR(hitLocation.y, 999.0f, 1e-2f);
	EXPECT_EQ(tracer->Trace(hitLocation, hitNormal, start, &start, true), nullptr);
	EXPECT_EQ(hitLocation, start);
	EXPECT_EQ(hitNormal, vec3());

	// Unreal 227's variant can leave the world out: through the wall.
	EXPECT_EQ(tracer->Trace227(hitLocation, hitNormal, vec3(0.0f, 2000.0f, 0.0f), &start, false, vec3(), false), nullptr);
	EXPECT_EQ(hitLocation, vec3(0.0f, 2000.0f, 0.0f));
	EXPECT_EQ(tracer->Trace227(hitLocation, hitNormal, vec3(0.0f, 2000.0f, 0.0f), &start, false, vec3(), true), world->Info);
}

TEST_F(TraceReal, AChallengeHudSeesZoneInfos)
{
	UClass* hud = world->Class("HUD");
	UClass* challenge = enginetest::NewDerivedClass(hud, "ChallengeHUD");
	UClass* derived = enginetest::NewDerivedClass(challenge, "QeTeamHUD");
	UActor* zone = world->Spawn("ZoneInfo", vec3(500.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	(void)zone;

	struct Case
	{
		UClass* cls;
		bool seesZone;
	};
	const Case cases[] = { { hud, false }, { challenge, true }, { derived, true } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.cls->Name.ToString());
		UActor* tracer = world->Spawn(c.cls, vec3(), 10.0f, 10.0f, false);
		for (bool traceActors : { false, true })
		{
			vec3 hitLocation, hitNormal;
			UActor* hit = tracer->Trace(hitLocation, hitNormal, vec3(2000.0f, 0.0f, 0.0f), nullptr, traceActors);
			EXPECT_EQ(hit, c.seesZone ? zone : static_cast<UActor*>(world->Info));
		}
	}
}

TEST_F(TraceReal, FastTraceTraceThisActorAndIsOverlapping)
{
	UActor* tracer = world->Spawn("Pawn", vec3(), 20.0f, 20.0f);
	UActor* other = world->Spawn("Pawn", vec3(500.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	other->bBlockActors() = true;

	// FastTrace sees only the world.
	EXPECT_TRUE(tracer->FastTrace(vec3(900.0f, 0.0f, 0.0f)));
	EXPECT_FALSE(tracer->FastTrace(vec3(1100.0f, 0.0f, 0.0f)));
	vec3 outside(1100.0f, 0.0f, 0.0f);
	EXPECT_TRUE(tracer->FastTrace(vec3(1200.0f, 0.0f, 0.0f), &outside));

	vec3 hitLocation(7.0f, 7.0f, 7.0f), hitNormal(7.0f, 7.0f, 7.0f);
	EXPECT_TRUE(tracer->TraceThisActor(vec3(900.0f, 0.0f, 0.0f), vec3(), hitLocation, hitNormal));
	EXPECT_NEAR(hitLocation.x, 479.0f, 1e-2f);
	EXPECT_EQ(hitNormal, vec3(-1.0f, 0.0f, 0.0f));
	// Only the tracer itself on the line: nothing, and nothing written.
	hitLocation = hitNormal = vec3(7.0f, 7.0f, 7.0f);
	EXPECT_FALSE(tracer->TraceThisActor(vec3(0.0f, 300.0f, 0.0f), vec3(0.0f, -300.0f, 0.0f), hitLocation, hitNormal));
	EXPECT_EQ(hitLocation, vec3(7.0f, 7.0f, 7.0f));

	EXPECT_FALSE(tracer->IsOverlapping(other));
	EXPECT_FALSE(tracer->IsOverlapping(nullptr));
	EXPECT_FALSE(tracer->IsOverlapping(world->Model));
	world->Place(other, vec3(30.0f, 0.0f, 0.0f));
	EXPECT_TRUE(tracer->IsOverlapping(other));
}

// The 27 places around a blocked point, at max(radius, height): z outermost,
// then y, then x, each 0, +1, -1. Only the world counts: an actor standing on
// the place found does not move the search on.
TEST_F(TraceReal, FindSpotTakesTheFirstFreeLatticePoint)
{
	UActor* seeker = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	struct Case
	{
		const char* what;
		vec3 location;
		float radius;
		float height;
		bool found;
		vec3 expected;
	};
	const Case cases[] = {
		{ "free already", vec3(0.0f, 0.0f, 0.0f), 10.0f, 10.0f, true, vec3(0.0f, 0.0f, 0.0f) },
		{ "in the floor: straight up", vec3(0.0f, 0.0f, -995.0f), 10.0f, 10.0f, true, vec3(0.0f, 0.0f, -985.0f) },
		{ "in the floor and the -x wall: up and +x", vec3(-995.0f, 0.0f, -995.0f), 10.0f, 10.0f, true, vec3(-985.0f, 0.0f, -985.0f) },
		{ "in the floor and the +x wall: up and -x", vec3(995.0f, 0.0f, -995.0f), 10.0f, 10.0f, true, vec3(985.0f, 0.0f, -985.0f) },
		{ "the step is the larger size", vec3(-995.0f, 0.0f, 0.0f), 5.0f, 10.0f, true, vec3(-985.0f, 0.0f, 0.0f) },
		{ "deep in a wall: nothing", vec3(1008.0f, 0.0f, 0.0f), 1.0f, 1.0f, false, vec3(1008.0f, 0.0f, 0.0f) },
	};
	UActor* bystander = world->Spawn("Pawn", vec3(0.0f, 0.0f, -985.0f), 20.0f, 20.0f);
	bystander->bBlockActors() = true;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		vec3 location = c.location;
		EXPECT_EQ(seeker->FindSpot(location, c.radius, c.height, true), c.found);
		EXPECT_EQ(location, c.expected);
	}

	// Without the check, the wall is fine.
	vec3 inWall(1008.0f, 0.0f, 0.0f);
	EXPECT_TRUE(seeker->FindSpot(inWall, 10.0f, 10.0f, false));
	EXPECT_EQ(inWall, vec3(1008.0f, 0.0f, 0.0f));

	// SetLocation searches when the actor collides with the world.
	seeker->bCollideWorld() = true;
	EXPECT_TRUE(seeker->SetLocation(vec3(0.0f, 0.0f, -995.0f)));
	EXPECT_EQ(seeker->Location(), vec3(0.0f, 0.0f, -985.0f));
	EXPECT_FALSE(seeker->SetLocation(vec3(1008.0f, 0.0f, 0.0f)));
	EXPECT_EQ(seeker->Location(), vec3(0.0f, 0.0f, -985.0f));
	seeker->bCollideWorld() = false;
	seeker->bCollideWhenPlacing() = false;
	EXPECT_TRUE(seeker->SetLocation(vec3(1008.0f, 0.0f, 0.0f)));
	EXPECT_EQ(seeker->Location(), vec3(1008.0f, 0.0f, 0.0f));
}
