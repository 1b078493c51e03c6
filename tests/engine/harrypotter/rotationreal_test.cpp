// ctest-labels: gamedata
// The titles' rotation step on actors of the real Engine.u: the turn of one
// component (against a reference that turns one unit at a time), the
// EndedRotation of an actor that arrives, and a pawn's bank.
#include "storyworld.h"

#include <random>

namespace
{
	using RotationReal = storytest::StoryWorldTest;

	// The turn the slow way: the direction chosen once at the start, then one
	// unit at a time, stopping on the desired value.
	int32_t TurnByUnits(bool fixedDirection, bool toDesired, int32_t current, int32_t desired, int32_t step)
	{
		int32_t c = current & 0xffff;
		const int32_t d = desired & 0xffff;
		int32_t direction;
		if (fixedDirection)
			direction = step > 0 ? 1 : -1;
		else if (!toDesired)
			return c;
		else if (c <= d)
			direction = d - c < 32768 ? 1 : -1;
		else
			direction = c - d < 32768 ? -1 : 1;
		const int32_t units = step < 0 ? -step : step;
		for (int32_t i = 0; i < units; i++)
		{
			if (toDesired && c == d)
				break;
			c = (c + direction) & 0xffff;
		}
		return c;
	}
}

TEST_F(RotationReal, FixedTurnTakesTheShortWayOrItsFixedDirection)
{
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	struct Case
	{
		const char* what;
		bool fixedDirection;
		bool toDesired;
		int32_t current;
		int32_t desired;
		int32_t step;
		int32_t turned;
	};
	const Case cases[] = {
		{ "up through 65535", false, true, 65000, 500, 1000, 464 },
		{ "down through 0", false, true, 500, 65000, 1000, 65036 },
		{ "half a turn from below goes down", false, true, 0, 32768, 1000, 65536 - 1000 },
		{ "half a turn from above goes up", false, true, 32768, 0, 1000, 33768 },
		{ "a negative step turns as far", false, true, 0, 5000, -1000, 1000 },
		{ "stops on the desired value", false, true, 100, 600, 1000, 600 },
		{ "no step", false, true, 100, 600, 0, 100 },
		{ "not to desired stays", false, false, 100, 600, 1000, 100 },
		{ "values outside 16 bits are brought in", false, true, -100, 500, 1000, 500 },
		{ "a fixed spin ignores the desired value", true, false, 65000, 65100, 1000, 464 },
		{ "a fixed direction stops on the desired value", true, true, 65000, 500, 2000, 500 },
		{ "... going down", true, true, 500, 65000, -2000, 65000 },
		{ "... and goes the long way", true, true, 500, 400, 1000, 1500 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		actor->bFixedRotationDir() = c.fixedDirection;
		actor->bRotateToDesired() = c.toDesired;
		EXPECT_EQ(HPPhysics::FixedTurn(actor, c.current, c.desired, c.step), c.turned);
	}

	std::mt19937 random(7);
	std::uniform_int_distribution<int32_t> angle(-70000, 140000);
	std::uniform_int_distribution<int32_t> step(-3000, 3000);
	int compared = 0;
	for (int fixed = 0; fixed < 2; fixed++)
	{
		for (int toDesired = 0; toDesired < 2; toDesired++)
		{
			actor->bFixedRotationDir() = fixed != 0;
			actor->bRotateToDesired() = toDesired != 0;
			for (int i = 0; i < 2000; i++)
			{
				int32_t c = angle(random);
				int32_t d = angle(random);
				int32_t s = step(random);
				if (i % 50 == 0)
					d = c + 32768;
				int32_t expected = s == 0 ? (c & 0xffff) : TurnByUnits(fixed != 0, toDesired != 0, c, d, s);
				ASSERT_EQ(HPPhysics::FixedTurn(actor, c, d, s), expected) << c << " toward " << d << " by " << s << " fixed " << fixed << " to desired " << toDesired;
				compared++;
			}
		}
	}
	EXPECT_EQ(compared, 8000);
}

TEST_F(RotationReal, AnActorThatArrivesHearsEndedRotationOnce)
{
	UClass* cls = world->Derived("Actor", "StoryTurner");
	world->Handle(cls, "EndedRotation");
	UActor* actor = world->Spawn(cls, vec3(), 10.0f, 10.0f, false);
	actor->bRotateToDesired() = true;
	actor->DesiredRotation() = Rotator(0, 1500, 0x10000);
	actor->RotationRate() = Rotator(0, 20000, 20000);
	HPPhysics::ActorRotation(actor, 0.05f);
	EXPECT_EQ(actor->Rotation().Yaw, 1000);
	EXPECT_EQ(actor->Rotation().Roll, 0) << "already there in the low 16 bits";
	EXPECT_TRUE(world->Log->empty());
	HPPhysics::ActorRotation(actor, 0.05f);
	EXPECT_EQ(actor->Rotation().Yaw, 1500);
	EXPECT_EQ(world->Log->size(), 1u);
	HPPhysics::ActorRotation(actor, 0.05f);
	EXPECT_EQ(world->Log->size(), 1u) << "a later step raises nothing";

	// A rate that truncates to 0 does not move it.
	actor->DesiredRotation() = Rotator(0, 3000, 0);
	actor->RotationRate() = Rotator(0, 19, 0);
	HPPhysics::ActorRotation(actor, 0.05f);
	EXPECT_EQ(actor->Rotation().Yaw, 1500);
}

TEST_F(RotationReal, APawnBanksWithinItsRollRate)
{
	UPawn* pawn = world->Spawn<UPawn>(world->Class("Pawn"), vec3(), 10.0f, 10.0f, false);
	pawn->AccelRate() = 500.0f;
	pawn->Physics() = 1;

	// No roll rate: the roll ends at 0.
	pawn->Rotation() = Rotator(0, 0, 3000);
	pawn->RotationRate() = Rotator(0, 0, 0);
	HPPhysics::PawnPhysicsRotation(pawn, 0.05f, vec3());
	EXPECT_EQ(pawn->Rotation().Roll, 0);
	EXPECT_TRUE(pawn->bRotateToDesired());

	// Slow walking relaxes it by min(1, 8 dt): from 1000 to 600 (599 with the
	// float time 0.05 a hair above it, truncated), and from the upper half
	// toward 65536.
	pawn->RotationRate() = Rotator(0, 0, 4000);
	pawn->Rotation() = Rotator(0, 0, 1000);
	HPPhysics::PawnPhysicsRotation(pawn, 0.05f, vec3());
	EXPECT_EQ(pawn->Rotation().Roll, 599);
	pawn->Rotation() = Rotator(0, 0, 64536);
	HPPhysics::PawnPhysicsRotation(pawn, 0.05f, vec3());
	EXPECT_EQ(pawn->Rotation().Roll, 64936);

	// Turning hard at speed, to either side, for a second: never past the rate.
	for (float side : { 1.0f, -1.0f })
	{
		pawn->Rotation() = Rotator(0, 4000, 0);
		pawn->DesiredRotation() = pawn->Rotation();
		int32_t lowest = 65536;
		int32_t highest = -1;
		for (int i = 0; i < 20; i++)
		{
			const vec3 before(400.0f, 0.0f, 0.0f);
			pawn->Velocity() = before + vec3(0.0f, 5000.0f * side * 0.05f, 0.0f);
			HPPhysics::PawnPhysicsRotation(pawn, 0.05f, before);
			int32_t roll = pawn->Rotation().Roll & 0xffff;
			lowest = std::min(lowest, roll);
			highest = std::max(highest, roll);
		}
		SCOPED_TRACE(side);
		if (side > 0)
		{
			EXPECT_GT(highest, 3000) << "it banks";
			EXPECT_LE(highest, 4000);
		}
		else
		{
			EXPECT_LT(lowest, 65536 - 3000) << "it banks";
			EXPECT_GE(lowest, 65536 - 4000);
		}
	}
}
