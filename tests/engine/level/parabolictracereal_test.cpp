// ctest-labels: gamedata
// Deus Ex's ParabolicTrace on an actor of the real Engine.u in the walled
// room (-1000 to 1000 on each axis): the steps under the zone's gravity, the
// stop at a hit, the bounce, and the ends that keep a path finite.
#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
	class ParabolicTraceReal : public leveltest::RealRoomTest
	{
	protected:
		UActor* Thrower(const vec3& gravity)
		{
			world->Info->ZoneGravity() = gravity;
			UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
			actor->Region<PointRegion>().Zone = world->Info;
			return actor;
		}
	};
}

TEST_F(ParabolicTraceReal, StopsAtTheFloorItHits)
{
	UActor* actor = Thrower(vec3());
	vec3 end(5.0f);
	// 300 units a step: the fourth step passes the floor at -1000.
	float time = actor->ParabolicTrace(end, vec3(0.0f, 0.0f, -3000.0f), vec3(), false, vec3(), 5.0f, 0.0f, false, 0.0f, 0.1f);
	EXPECT_FLOAT_EQ(time, 0.4f);
	EXPECT_NEAR(end.z, -1000.0f, 1.5f);
	EXPECT_EQ(end.x, 0.0f);

	// With nothing in the way the path runs its time out.
	time = actor->ParabolicTrace(end, vec3(0.0f, 0.0f, -100.0f), vec3(), false, vec3(), 0.5f, 0.0f, false, 0.0f, 0.1f);
	EXPECT_NEAR(time, 0.5f, 1e-5f);
	EXPECT_NEAR(end.z, -50.0f, 1e-3f);
}

// velocity.Z -= step x gravity.Z: the usual negative gravity lifts the path.
TEST_F(ParabolicTraceReal, GravityOfTheZoneTurnsThePath)
{
	UActor* actor = Thrower(vec3(0.0f, 0.0f, -1000.0f));
	vec3 end;
	float time = actor->ParabolicTrace(end, vec3(), vec3(), false, vec3(), 0.2f, 0.0f, false, 0.0f, 0.1f);
	EXPECT_NEAR(time, 0.2f, 1e-6f);
	// Step 1 moves by 0, then velocity.z is 100; step 2 moves by 10.
	EXPECT_NEAR(end.z, 10.0f, 1e-4f);
}

// At the first hit the last normal is zero: no crease, so the velocity
// becomes zero, and a landing speed above 0 ends the path there.
TEST_F(ParabolicTraceReal, TheFirstBounceStops)
{
	UActor* actor = Thrower(vec3());
	vec3 end;
	float time = actor->ParabolicTrace(end, vec3(0.0f, 0.0f, -3000.0f), vec3(), false, vec3(), 5.0f, 0.5f, true, 1.0f, 0.1f);
	EXPECT_FLOAT_EQ(time, 0.4f);
	EXPECT_NEAR(end.z, -1000.0f, 1.5f);
}

// A step that does not advance answers 0 and the start at once; a path never
// takes more than 10000 steps.
TEST_F(ParabolicTraceReal, EveryPathEnds)
{
	UActor* actor = Thrower(vec3());
	const vec3 start(1.0f, 2.0f, 3.0f);
	for (float step : { 0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN() })
	{
		SCOPED_TRACE(step);
		vec3 end(9.0f);
		EXPECT_EQ(actor->ParabolicTrace(end, vec3(1.0f, 0.0f, 0.0f), start, false, vec3(), 10.0f, 0.0f, false, 0.0f, step), 0.0f);
		EXPECT_EQ(end, start);
	}
	vec3 end;
	EXPECT_EQ(actor->ParabolicTrace(end, vec3(1.0f, 0.0f, 0.0f), start, false, vec3(), 0.0f, 0.0f, false, 0.0f, 0.1f), 0.0f);
	EXPECT_EQ(end, start);

	float time = actor->ParabolicTrace(end, vec3(0.001f, 0.0f, 0.0f), start, false, vec3(), 1e9f, 0.0f, false, 0.0f, 1e-3f);
	EXPECT_NEAR(time, 10.0f, 0.01f) << "10000 steps of 0.001 s";
	EXPECT_NEAR(end.x, 1.0f + 0.01f, 1e-3f);
}
