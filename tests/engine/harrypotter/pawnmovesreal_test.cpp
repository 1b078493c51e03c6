// ctest-labels: gamedata
// The titles' pawn movement with pawns of the real Engine.u in the walled
// room of the physics tests (floor at z = -1000): when the steering step
// reports arrival in each title, the turn's facing test, the roll's easing,
// the start of a fall, the stop at an edge and the player's auto-jump.
#include "harrypotter/storypawnmoves.h"
#include "level/hpphysics.h"

#include "runninggamescope.h"
#include "storyclasses.h"
#include "storyroom.h"

namespace
{
	constexpr float Standing = -1000.0f + 39.0f + 2.0f;

	void ExpectRotation(const Rotator& actual, const Rotator& expected)
	{
		EXPECT_EQ(actual.Pitch, expected.Pitch);
		EXPECT_EQ(actual.Yaw, expected.Yaw);
		EXPECT_EQ(actual.Roll, expected.Roll);
	}

	class StoryPawnMovesReal : public storytest::StoryRoomTest
	{
	protected:
		UPawn* Walker(const vec3& location = vec3(0.0f, 0.0f, Standing))
		{
			auto* pawn = Add<UPawn>("Pawn", location);
			pawn->Physics() = 1;
			pawn->Role() = 4;
			pawn->AccelRate() = 500.0f;
			pawn->MoveTimer() = 2.0f;
			pawn->OldLocation() = location;
			pawn->Velocity() = vec3(0.0f);
			pawn->MeleeRange() = 50.0f;
			pawn->AvgPhysicsTime() = 0.0f;
			return pawn;
		}
	};
}

TEST_F(StoryPawnMovesReal, TheStepArrivesAsEachTitleSays)
{
	struct Case
	{
		const char* what;
		const char* game;
		// Where the pawn was at the last tick and where the destination lies,
		// from the pawn (at the origin of the lane).
		vec3 moved;
		vec3 destination;
		vec3 velocity;
		bool arrived;
		float moveTimer;
	};
	const Case cases[] = {
		{ "first title: 15 units away, 300 higher, arrives (walking ignores the height)", "HP", vec3(0.0f), vec3(15.0f, 0.0f, 300.0f), vec3(0.0f), true, 2.0f },
		{ "first title: 17 units away does not", "HP", vec3(0.0f), vec3(17.0f, 0.0f, 0.0f), vec3(0.0f), false, 2.0f },
		{ "second title: stuck, 3.9 units away, arrives", "Game", vec3(0.0f), vec3(3.9f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), true, 2.0f },
		{ "second title: stuck, 5 units away, does not, its timer cut to 0.25", "Game", vec3(0.0f), vec3(5.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f),
			false, 0.25f },
		{ "second title: overshot by 18 units arrives", "Game", vec3(60.0f, 0.0f, 0.0f), vec3(-18.0f, 0.0f, 0.0f), vec3(0.0f), true, 2.0f },
		{ "second title: 10 units short does not", "Game", vec3(60.0f, 0.0f, 0.0f), vec3(10.0f, 0.0f, 0.0f), vec3(0.0f), false, 2.0f },
		{ "second title: a short last move does not count", "Game", vec3(5.0f, 0.0f, 0.0f), vec3(-18.0f, 0.0f, 0.0f), vec3(0.0f), false, 2.0f },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		qetest::AlteredGameScope game{ c.game };
		const vec3 at(0.0f, lane, Standing);
		lane += 150.0f;
		UPawn* pawn = Walker(at);
		pawn->OldLocation() = at - c.moved;
		pawn->Velocity() = c.velocity;
		pawn->Acceleration() = vec3(1.0f, 2.0f, 3.0f);
		EXPECT_EQ(HPPhysics::MoveToward(pawn, at + c.destination), c.arrived);
		EXPECT_FLOAT_EQ(pawn->MoveTimer(), c.moveTimer);
		if (c.arrived)
			EXPECT_EQ(pawn->Acceleration(), vec3(0.0f));
		else
			EXPECT_GT(dot(pawn->Acceleration(), c.destination), 0.0f);
	}
}

TEST_F(StoryPawnMovesReal, TowardAPawnArrivalIsTheTwoRadiiAndMeleeRange)
{
	// 17 + 17 + 0.8 x 50 = 74, whatever the arrival test said.
	const float distances[] = { 73.9f, 74.1f };
	float lane = -800.0f;
	for (float distance : distances)
	{
		SCOPED_TRACE(distance);
		UPawn* pawn = Walker(vec3(0.0f, lane, Standing));
		auto* target = Add<UPawn>("Pawn", vec3(distance, lane, Standing));
		lane += 200.0f;
		pawn->MoveTarget() = target;
		EXPECT_EQ(HPPhysics::MoveToward(pawn, target->Location()), distance < 74.0f);
	}
	// Its timer run out gives up before that.
	UPawn* pawn = Walker(vec3(0.0f, 500.0f, Standing));
	pawn->MoveTarget() = Add<UPawn>("Pawn", vec3(300.0f, 500.0f, Standing));
	pawn->MoveTimer() = -0.1f;
	EXPECT_TRUE(HPPhysics::MoveToward(pawn, vec3(300.0f, 500.0f, Standing)));
}

TEST_F(StoryPawnMovesReal, APawnNearItsDestinationSlowsDown)
{
	// 50 units left at 400 units/s over ticks of 0.1 s: 50 < 400 x 0.1 x 1.4.
	UPawn* pawn = Walker();
	pawn->OldLocation() = pawn->Location();
	pawn->Velocity() = vec3(400.0f, 0.0f, 0.0f);
	pawn->AvgPhysicsTime() = 0.1f;
	pawn->DesiredSpeed() = 1.0f;
	pawn->bReducedSpeed() = false;
	EXPECT_FALSE(HPPhysics::MoveToward(pawn, pawn->Location() + vec3(50.0f, 0.0f, 0.0f)));
	EXPECT_TRUE(pawn->bReducedSpeed());
	EXPECT_FLOAT_EQ(pawn->DesiredSpeed(), 0.5f);
	// Only once: the second step keeps the half, bounded by 200 / speed.
	pawn->Velocity() = vec3(800.0f, 0.0f, 0.0f);
	EXPECT_FALSE(HPPhysics::MoveToward(pawn, pawn->Location() + vec3(50.0f, 0.0f, 0.0f)));
	EXPECT_FLOAT_EQ(pawn->DesiredSpeed(), 0.25f);
}

TEST_F(StoryPawnMovesReal, ASwimmerThatCannotStrafeKeepsItsAccelerationOnArrival)
{
	UPawn* pawn = Walker();
	pawn->Physics() = 3;
	pawn->bCanStrafe() = false;
	pawn->Rotation() = Rotator(0, 16384, 0);
	pawn->Acceleration() = vec3(0.0f, 7.0f, 0.0f);
	EXPECT_TRUE(HPPhysics::MoveToward(pawn, pawn->Location() + vec3(5.0f, 0.0f, 0.0f)));
	EXPECT_EQ(pawn->Acceleration(), vec3(0.0f, 7.0f, 0.0f));
	// Away from it, it accelerates along its facing, not toward the point.
	EXPECT_FALSE(HPPhysics::MoveToward(pawn, pawn->Location() + vec3(500.0f, 0.0f, 0.0f)));
	EXPECT_NEAR(pawn->Acceleration().x, 0.0f, 0.01f);
	EXPECT_NEAR(pawn->Acceleration().y, 500.0f, 0.01f);
}

TEST_F(StoryPawnMovesReal, TheTurnFacesWithin100Units)
{
	struct Case
	{
		int32_t yaw;
		bool facing;
	};
	// The point lies straight along +x: desired yaw 0.
	const Case cases[] = { { 99, true }, { 100, false }, { 65436, true }, { 65435, false }, { 65536 + 50, true } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.yaw);
		UPawn* pawn = Walker();
		pawn->Rotation() = Rotator(0, c.yaw, 0);
		EXPECT_EQ(HPPhysics::RotateToward(pawn, pawn->Location() + vec3(300.0f, 0.0f, 200.0f)), c.facing);
		// Walking looks level.
		ExpectRotation(pawn->DesiredRotation(), Rotator(0, 0, 0));
	}
	// A flyer looks up at it: atan2(1, 1) x 10430.378.
	UPawn* flyer = Walker();
	flyer->Physics() = 4;
	HPPhysics::RotateToward(flyer, flyer->Location() + vec3(0.0f, 100.0f, 100.0f));
	ExpectRotation(flyer->DesiredRotation(), Rotator(8192, 16384, 0));
}

TEST_F(StoryPawnMovesReal, TheRollRelaxesTowardZero)
{
	struct Case
	{
		int32_t roll;
		int32_t rate;
		float seconds;
		int32_t expected;
	};
	const Case cases[] = {
		{ 65000, 1000, 0.2f, 65536 },
		{ 100, 1000, 0.05f, 60 },
		{ 65436, 1000, 0.05f, 65476 },
		{ 100, 0, 0.05f, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.roll);
		UPawn* pawn = Walker();
		pawn->Rotation() = Rotator(0, 0, c.roll);
		pawn->DesiredRotation() = Rotator(0, 0, 0);
		pawn->RotationRate() = Rotator(0, 0, c.rate);
		pawn->bRotateToDesired() = false;
		pawn->bFixedRotationDir() = true;
		HPPhysics::PawnRotation(pawn, c.seconds);
		EXPECT_EQ(pawn->Rotation().Roll, c.expected);
		EXPECT_TRUE(pawn->bRotateToDesired());
		EXPECT_FALSE(pawn->bFixedRotationDir());
	}
	// Yaw and pitch step at their rates the short way round.
	UPawn* pawn = Walker();
	pawn->Rotation() = Rotator(65000, 100, 0);
	pawn->DesiredRotation() = Rotator(1000, 65000, 0);
	pawn->RotationRate() = Rotator(2000, 1000, 0);
	HPPhysics::PawnRotation(pawn, 0.1f);
	ExpectRotation(pawn->Rotation(), Rotator(65200, 0, 0));
	// The player turns the same way through its rotation update.
	auto* player = Add<UPawn>("PlayerPawn", vec3(300.0f, 0.0f, Standing));
	player->Rotation() = Rotator(0, 0, 0);
	player->DesiredRotation() = Rotator(0, 5000, 0);
	player->RotationRate() = Rotator(0, 10000, 0);
	player->UpdateRotation(0.1f);
	EXPECT_EQ(player->Rotation().Yaw, 1000);
}

TEST_F(StoryPawnMovesReal, AFallStartsLevelAndAnEdgeStopGivesUpTheMove)
{
	UClass* cls = Derived("Pawn");
	world->Handle(cls, "Falling");
	auto* pawn = Add<UPawn>(cls, vec3(0.0f, 0.0f, Standing));
	pawn->Physics() = 1;
	pawn->Velocity() = vec3(100.0f, 0.0f, 50.0f);
	EXPECT_TRUE(HPPhysics::StartFalling(pawn));
	EXPECT_EQ(pawn->Physics(), 2);
	EXPECT_EQ(pawn->Velocity(), vec3(100.0f, 0.0f, 0.0f));
	EXPECT_EQ(Count("Falling"), 1u);
	// Only a walker's start is made level.
	pawn->Velocity() = vec3(0.0f, 0.0f, 50.0f);
	EXPECT_TRUE(HPPhysics::StartFalling(pawn));
	EXPECT_EQ(pawn->Velocity().z, 50.0f);

	// A walker that may not jump goes back to where it was and gives up.
	auto* walker = Add<UPawn>(cls, vec3(300.0f, 0.0f, Standing));
	walker->Physics() = 1;
	walker->bCanJump() = false;
	walker->OldLocation() = vec3(280.0f, 0.0f, Standing);
	walker->Velocity() = vec3(200.0f, 0.0f, 0.0f);
	walker->Acceleration() = vec3(500.0f, 0.0f, 0.0f);
	walker->MoveTimer() = 3.0f;
	EXPECT_TRUE(HPPhysics::WalkOffLedge(walker));
	EXPECT_EQ(walker->Location(), vec3(280.0f, 0.0f, Standing));
	EXPECT_EQ(walker->Velocity(), vec3(0.0f));
	EXPECT_EQ(walker->Acceleration(), vec3(0.0f));
	EXPECT_FLOAT_EQ(walker->MoveTimer(), -1.0f);
	EXPECT_EQ(walker->Physics(), 1);
}

TEST_F(StoryPawnMovesReal, APlayerAutoJumpsAGapOnlyWhenTheJumpLandsHigher)
{
	// Two ledges 100 high with a gap from x = 0 to 100 between them; the
	// player has just walked off the first, running at 300 toward the
	// second: the jump lands on it, the fall in the gap.
	AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(0.0f, 500.0f, -900.0f));
	AddBlock(vec3(100.0f, -500.0f, -1000.0f), vec3(500.0f, 500.0f, -900.0f));
	UClass* cls = Derived("PlayerPawn");
	world->Handle(cls, "DoJump", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->Physics() = 2;
		return ExpressionValue();
	});
	struct Case
	{
		const char* what;
		bool autoJump;
		vec3 acceleration;
		float jumpZ;
		bool jumps;
	};
	const Case cases[] = {
		{ "across the gap", true, vec3(2000.0f, 0.0f, 0.0f), 325.0f, true },
		{ "without bAutoJump", false, vec3(2000.0f, 0.0f, 0.0f), 325.0f, false },
		{ "without horizontal acceleration", true, vec3(0.0f, 0.0f, 100.0f), 325.0f, false },
		{ "a jump too weak to land higher", true, vec3(2000.0f, 0.0f, 0.0f), 10.0f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		auto* player = Add<UPawn>(cls, vec3(5.0f, 0.0f, -900.0f + 39.0f + 2.0f));
		player->Physics() = 1;
		player->Rotation() = Rotator(0, 0, 0);
		player->Velocity() = vec3(300.0f, 0.0f, 0.0f);
		player->Acceleration() = c.acceleration;
		player->JumpZ() = c.jumpZ;
		storytest::MaxMountHeight(player) = 0.0f;
		storytest::AutoJump(player) = c.autoJump;
		EXPECT_EQ(HPPhysics::TryAutoJump(player), c.jumps);
		EXPECT_EQ(Count("DoJump"), c.jumps ? 1u : 0u);
		if (c.jumps)
		{
			// Taken to the take-off point beyond the edge: 1.5 radii out
			// from where the trace met the face (a unit off it).
			EXPECT_NEAR(player->Location().x, 1.0f + 25.5f, 0.05f);
		}
		player->Destroy();
	}
}
