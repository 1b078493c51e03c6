// ctest-labels: gamedata
// Walking on the titles' physics, with pawns of the real Engine.u on the
// story fixture in a walled room (floor at z = -1000): the passes a step
// splits into, the ledge logic of AI pawns and walking players, a player's
// auto-jump over a gap, the floor search, the slide down a slippery slope and
// the final velocity along the floor. Falling is watched by a spy.
#include "harrypotter/storyphysics.h"
#include "level/modelcollider.h"

#include "storyclasses.h"
#include "storyroom.h"

#include <cmath>

namespace
{
	constexpr float StandingZ = -1000.0f + 39.0f + 1.0f;

	struct FallCall
	{
		float Time;
		int Iterations;
	};

	std::vector<FallCall>& Falls()
	{
		static std::vector<FallCall> falls;
		return falls;
	}

	class StoryWalkingReal : public storytest::StoryRoomTest
	{
	protected:
		void SetUp() override
		{
			StoryRoomTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			Falls().clear();
			HPPhysics::Modes().Falling = [](UActor*, float time, int iterations) { Falls().push_back({ time, iterations }); };
		}

		// A pawn of a class of the test's own (the story fixture gives its
		// Engine class the titles' own properties).
		UPawn* Walker(const char* cls, const vec3& location, const vec3& acceleration)
		{
			auto* pawn = Add<UPawn>(Derived(cls), location);
			pawn->bBlockActors() = true;
			pawn->bBlockPlayers() = true;
			pawn->Physics() = 1;
			pawn->Velocity() = vec3(0.0f);
			pawn->Acceleration() = acceleration * 100000.0f;
			pawn->GroundSpeed() = 200.0f;
			pawn->DesiredSpeed() = 1.0f;
			pawn->AccelRate() = 100000.0f;
			pawn->MaxStepHeight() = 25.0f;
			pawn->MinHitWall() = -0.5f;
			pawn->bCanJump() = false;
			pawn->bIsWalking() = false;
			pawn->bAvoidLedges() = false;
			pawn->bCanFly() = false;
			pawn->Mass() = 100.0f;
			pawn->Role() = 4;
			pawn->SetBase(world->Info, false);
			return pawn;
		}

	};
}

TEST_F(StoryWalkingReal, PassesOfAtMostAFiftiethAndEightAtMost)
{
	// Up to speed in the first update: 200 units a second along x.
	struct Case
	{
		const char* what;
		float time;
		int iterations;
		float distance;
	};
	const Case cases[] = {
		{ "one pass", 0.05f, 0, 10.0f },
		{ "eight passes of 0.05", 1.0f, 0, 80.0f },
		{ "three after the caller's five", 1.0f, 5, 30.0f },
		{ "none after eight", 1.0f, 8, 0.0f },
	};
	// Each pawn on a lane of its own.
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 100.0f;
		UPawn* pawn = Walker("Pawn", vec3(-500.0f, lane, StandingZ), vec3(1.0f, 0.0f, 0.0f));
		HPPhysics::PhysWalking(pawn, c.time, c.iterations);
		EXPECT_NEAR(pawn->Location().x, -500.0f + c.distance, 1e-2f);
		if (c.distance > 0.0f)
		{
			EXPECT_NEAR(pawn->Location().z, -1000.0f + 39.0f + 2.5f, 0.5f) << "kept about 2 above the floor";
		}
		else
		{
			EXPECT_EQ(pawn->Location().z, StandingZ) << "no pass, no floor search";
		}
		EXPECT_EQ(pawn->Physics(), 1);
		EXPECT_TRUE(Falls().empty());
	}

	// Stepping off into the air: 0.07 s is two passes of 0.035, the second
	// handed to falling; 0.05 is one pass with nothing left to fall.
	for (float time : { 0.07f, 0.05f })
	{
		SCOPED_TRACE(time);
		Falls().clear();
		lane += 100.0f;
		UPawn* pawn = Walker("Pawn", vec3(0.0f, lane, 0.0f), vec3(1.0f, 0.0f, 0.0f));
		pawn->bCanJump() = true;
		// Without MayFall to decide, it falls at once.
		pawn->Class->ProbeEventMask &= ~(uint64_t(1) << int32_t(EventName::MayFall));
		HPPhysics::PhysWalking(pawn, time, 0);
		EXPECT_EQ(pawn->Physics(), 2);
		if (time > 0.05f)
		{
			ASSERT_EQ(Falls().size(), 1u);
			EXPECT_NEAR(Falls()[0].Time, 0.035f, 1e-6f);
			EXPECT_EQ(Falls()[0].Iterations, 1);
		}
		else
		{
			EXPECT_TRUE(Falls().empty());
		}
	}
}

TEST_F(StoryWalkingReal, LedgesStopAIPawnsAndWalkingPlayers)
{
	// A platform whose edge is at x = 100, 200 above the floor.
	AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
	const float top = -800.0f + 39.0f + 2.0f;
	struct Case
	{
		const char* what;
		const char* cls;
		bool walking;
		bool canJump;
		bool stays;
	};
	const Case cases[] = {
		{ "an AI pawn without bCanJump", "Pawn", false, false, true },
		// It walks along the edge, never over it.
		{ "a walking player", "PlayerPawn", true, true, true },
		{ "a running player walks off", "PlayerPawn", false, true, false },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		UPawn* pawn = Walker(c.cls, vec3(40.0f, lane, top), vec3(1.0f, 0.0f, 0.0f));
		pawn->bIsWalking() = c.walking;
		pawn->bCanJump() = c.canJump;
		// Until an AI pawn gives up, a player stops or anyone falls.
		pawn->MoveTimer() = 100.0f;
		for (int i = 0; i < 60 && pawn->Physics() == 1 && pawn->MoveTimer() >= 0.0f && !(i > 0 && pawn->Acceleration() == vec3(0.0f)); i++)
			HPPhysics::PhysWalking(pawn, 1.0f / 30.0f, 0);
		if (c.stays)
		{
			EXPECT_EQ(pawn->Physics(), 1);
			EXPECT_LT(pawn->Location().x, 100.0f + 17.0f) << "still on the platform";
			EXPECT_GT(pawn->Location().z, -800.0f);
			if (std::string(c.cls) == "Pawn")
			{
				EXPECT_EQ(pawn->MoveTimer(), -1.0f);
			}
		}
		else
		{
			EXPECT_EQ(pawn->Physics(), 2);
			EXPECT_GT(pawn->Location().x, 100.0f);
		}
	}
}

TEST_F(StoryWalkingReal, ARunningPlayerWithAutoJumpJumpsAGapThatLandsHigher)
{
	// A platform whose edge is at x = 100, 200 above the floor, and across a
	// gap of 120 a second one for the lanes of y > 0 only.
	AddBlock(vec3(-500.0f, -900.0f, -1000.0f), vec3(100.0f, 900.0f, -800.0f));
	AddBlock(vec3(220.0f, 0.0f, -1000.0f), vec3(600.0f, 900.0f, -800.0f));
	const float top = -800.0f + 39.0f + 2.0f;
	struct Case
	{
		const char* what;
		bool autoJump;
		float lane;
		enginetest::StoryEventEffect effect;
		bool jumps;
	};
	const Case cases[] = {
		{ "the far side lands higher", true, 400.0f, {}, true },
		{ "without bAutoJump it walks off", false, 600.0f, {}, false },
		{ "nothing across the gap", true, -400.0f, {}, false },
		{ "a DoJump that destroys the player", true, 200.0f, { true, {} }, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Falls().clear();
		UPawn* player = Walker("PlayerPawn", vec3(40.0f, c.lane, top), vec3(1.0f, 0.0f, 0.0f));
		auto log = std::make_shared<enginetest::EventLog>();
		auto doJump = enginetest::HandleStoryEvent(player->Class, "DoJump", log, c.effect);
		player->bCanJump() = true;
		player->JumpZ() = 325.0f;
		storytest::AutoJump(player) = c.autoJump;
		for (int i = 0; i < 60 && Falls().empty() && !player->bDeleteMe() && player->Physics() == 1; i++)
			HPPhysics::PhysWalking(player, 1.0f / 30.0f, 0);
		if (!c.jumps)
		{
			EXPECT_TRUE(log->empty());
			EXPECT_EQ(player->Physics(), 2) << "it walked off";
			EXPECT_GT(player->Location().x, 100.0f + 17.0f - 1.0f);
			continue;
		}
		ASSERT_EQ(log->size(), 1u);
		ASSERT_EQ((*log)[0].Args.size(), 1u);
		EXPECT_EQ((*log)[0].Args[0].ToFloat(), 1.0f);
		// From the jump point 1.5 R past the edge's face.
		EXPECT_NEAR(player->Location().x, 100.0f + 1.5f * 17.0f, 0.5f);
		if (c.effect.Destroy)
		{
			EXPECT_TRUE(player->bDeleteMe());
			EXPECT_TRUE(Falls().empty()) << "a destroyed player falls no further";
		}
		else
		{
			ASSERT_EQ(Falls().size(), 1u) << "the rest of the step falls";
			EXPECT_GT(Falls()[0].Time, 0.0f);
		}
	}
}

TEST_F(StoryWalkingReal, ASlipperyRampSlidesAndVelocityFollowsTheFloor)
{
	// A ramp rising toward -x, normal (0.6, 0, 0.8), through (0, 0, -900).
	const vec3 n(0.6f, 0.0f, 0.8f);
	AddPlane(n, vec3(0.0f, 0.0f, -900.0f), vec3(-1000.0f), vec3(1000.0f));
	// The pawn's box reaches 17 x 0.6 + 39 x 0.8 = 41.4 along the normal.
	const vec3 resting = vec3(0.0f, 0.0f, -900.0f) + n * 42.4f;
	for (float friction : { 4.0f, 5.0f })
	{
		SCOPED_TRACE(friction);
		Zone().ZoneGroundFriction() = friction;
		UPawn* pawn = Walker("Pawn", resting, vec3(0.0f));
		HPPhysics::PhysWalking(pawn, 0.05f, 0);
		EXPECT_EQ(pawn->Physics(), 1);
		if (friction < 5.0f)
		{
			EXPECT_GT(pawn->Location().x, resting.x + 0.1f) << "0.8 x 4 is below 3.3: it slides down";
		}
		else
		{
			EXPECT_NEAR(pawn->Location().x, resting.x, 1e-3f) << "0.8 x 5 is not";
		}
	}

	// Walking up it: the velocity ends along the ramp at the speed moved.
	Zone().ZoneGroundFriction() = 8.0f;
	UPawn* climber = Walker("Pawn", resting + vec3(200.0f, 0.0f, -150.0f), vec3(-1.0f, 0.0f, 0.0f));
	climber->Location() = vec3(150.0f, 0.0f, -900.0f - 150.0f * 0.75f) + n * 42.4f;
	world->Place(climber, climber->Location());
	const vec3 start = climber->Location();
	for (int i = 0; i < 5; i++)
		HPPhysics::PhysWalking(climber, 0.05f, 0);
	EXPECT_EQ(climber->Physics(), 1);
	EXPECT_LT(climber->Location().x, start.x - 10.0f);
	const vec3 v = climber->Velocity();
	ASSERT_GT(v.Length(), 10.0f);
	EXPECT_NEAR(dot(v, n) / v.Length(), 0.0f, 1e-3f) << "parallel to the floor";
}

TEST_F(StoryWalkingReal, WalkingIntoWallsForFiveSecondsStaysInTheRoom)
{
	// Into a wall, into a corner and up a 20-unit step, at 60 Hz.
	AddBlock(vec3(300.0f, -1000.0f, -1000.0f), vec3(1000.0f, 1000.0f, -980.0f));
	struct Case
	{
		const char* cls;
		vec3 start;
		vec3 acceleration;
	};
	const Case cases[] = {
		{ "Pawn", vec3(-800.0f, 0.0f, StandingZ), vec3(-1.0f, 0.0f, 0.0f) },
		{ "Pawn", vec3(-800.0f, -800.0f, StandingZ), vec3(-1.0f, -1.0f, 0.0f) },
		{ "PlayerPawn", vec3(0.0f, 0.0f, StandingZ), vec3(1.0f, 0.2f, 0.0f) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.cls);
		UPawn* pawn = Walker(c.cls, c.start, c.acceleration);
		pawn->MoveTimer() = 100.0f;
		for (int i = 0; i < 300; i++)
		{
			pawn->TickPhysics(1.0f / 60.0f);
			pawn->Acceleration() = c.acceleration * 100000.0f;
		}
		const vec3 at = pawn->Location();
		EXPECT_EQ(pawn->Physics(), 1);
		for (int k = 0; k < 2; k++)
		{
			EXPECT_LE(std::abs(at[k]), 1000.0f - 17.0f + 0.01f) << k;
		}
		const float floor = at.x + 17.0f > 300.0f ? -980.0f : -1000.0f;
		EXPECT_GE(at.z - 39.0f, floor - 0.01f) << "above the floor under it";
		EXPECT_LE(at.z - 39.0f, floor + 3.0f) << "on it";
	}
}

TEST_F(StoryWalkingReal, AWalkingPlayerStopsAtTheCornerOfAPillar)
{
	// A pillar 100 square whose top is 200 above the floor.
	AddBlock(vec3(-50.0f, -50.0f, -1000.0f), vec3(50.0f, 50.0f, -800.0f));
	UPawn* pawn = Walker("PlayerPawn", vec3(0.0f, 0.0f, -800.0f + 39.0f + 2.0f), vec3(1.0f, 1.0f, 0.0f));
	pawn->bIsWalking() = true;
	pawn->bCanJump() = true;
	for (int i = 0; i < 60 && pawn->Physics() == 1; i++)
	{
		HPPhysics::PhysWalking(pawn, 1.0f / 30.0f, 0);
		if (pawn->Acceleration() == vec3(0.0f))
			break;
	}
	EXPECT_EQ(pawn->Physics(), 1);
	EXPECT_EQ(pawn->Acceleration(), vec3(0.0f));
	EXPECT_GT(pawn->Location().z, -800.0f);
}

TEST_F(StoryWalkingReal, APlayerPushingADecorationSharesItsMomentum)
{
	struct Case
	{
		const char* what;
		float decorationMass;
		float speed;
	};
	const Case cases[] = {
		{ "a third of the mass", 300.0f, 50.0f },
		// Masses that cancel leave the velocity as it was.
		{ "masses summing to 0", -100.0f, 200.0f },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		UPawn* player = Walker("PlayerPawn", vec3(0.0f, lane, StandingZ), vec3(1.0f, 0.0f, 0.0f));
		player->Velocity() = vec3(200.0f, 0.0f, 0.0f);
		auto* crate = Add<UDecoration>("Decoration", vec3(40.0f, lane, StandingZ));
		crate->bBlockActors() = true;
		crate->bBlockPlayers() = true;
		crate->bPushable() = true;
		crate->Mass() = c.decorationMass;
		TraceHit hit;
		HPPhysics::StepUp(player, vec3(0.0f, 0.0f, -1.0f), vec3(1.0f, 0.0f, 0.0f), vec3(20.0f, 0.0f, 0.0f), hit);
		EXPECT_TRUE(player->bJustTeleported());
		EXPECT_NEAR(player->Velocity().x, c.speed, 1e-3f);
	}
}
