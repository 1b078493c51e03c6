// ctest-labels: gamedata
// The steps the physics modes are built from, on actors of the real
// Engine.u in a walled room: the velocity update, the sliding move, the step
// onto a floor, landing, hitting walls, falling out of the world and the
// velocity measured from the move.
#include "physicsroom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
	class PhysicsStepReal : public leveltest::PhysicsRoom
	{
	};
}

TEST_F(PhysicsStepReal, CalcVelocityBrakesSteersAndLimits)
{
	UActor* actor = Add("Actor", vec3());

	// No acceleration: 100 - 100 x 8 x 2 x 0.1 would reverse; it stops.
	actor->Acceleration() = vec3(0.0f);
	actor->Velocity() = vec3(100.0f, 0.0f, 0.0f);
	EXPECT_EQ(actor->CalcVelocity(0.1f, 1000.0f, 8.0f, 1000.0f), 0.0f);
	EXPECT_EQ(actor->Velocity(), vec3(0.0f));

	// Braking is twice the friction: 100 x (1 - 2 x 2 x 0.1) = 60.
	actor->Velocity() = vec3(0.0f, 100.0f, 0.0f);
	EXPECT_NEAR(actor->CalcVelocity(0.1f, 1000.0f, 2.0f, 1000.0f), 60.0f, 1e-4f);
	EXPECT_NEAR(actor->Velocity().y, 60.0f, 1e-4f);

	// The threshold on the squared acceleration: at exactly 0.0001 the
	// velocity brakes (friction 1, dt 0.1: x 0.8); just above it turns
	// toward the acceleration, which points across the velocity.
	float exact = 0.01f;
	while (exact * exact > 0.0001f)
		exact = std::nextafter(exact, 0.0f);
	while (exact * exact < 0.0001f)
		exact = std::nextafter(exact, 1.0f);
	ASSERT_EQ(exact * exact, 0.0001f) << "no float squares to 0.0001 exactly";
	actor->Acceleration() = vec3(0.0f, exact, 0.0f);
	actor->Velocity() = vec3(100.0f, 0.0f, 0.0f);
	actor->CalcVelocity(0.1f, 1000.0f, 1.0f, 1000.0f);
	EXPECT_NEAR(actor->Velocity().x, 80.0f, 1e-3f);
	EXPECT_NEAR(actor->Velocity().y, exact * 0.1f, 1e-6f);

	float above = std::nextafter(exact, 1.0f);
	actor->Acceleration() = vec3(0.0f, above, 0.0f);
	actor->Velocity() = vec3(100.0f, 0.0f, 0.0f);
	actor->CalcVelocity(0.1f, 1000.0f, 1.0f, 1000.0f);
	// v - (v - dir x |v|) x 0.1 = (90, 10), then the acceleration's bit.
	EXPECT_NEAR(actor->Velocity().x, 90.0f, 1e-3f);
	EXPECT_NEAR(actor->Velocity().y, 10.0f + above * 0.1f, 1e-4f);

	// The acceleration is clamped to maxAccel; the speed to maxSpeed, while
	// the unclamped speed is returned.
	actor->Acceleration() = vec3(3000.0f, 0.0f, 0.0f);
	actor->Velocity() = vec3(200.0f, 0.0f, 0.0f);
	float speed = actor->CalcVelocity(0.1f, 1000.0f, 0.0f, 250.0f);
	EXPECT_NEAR(speed, 300.0f, 1e-3f);
	EXPECT_NEAR(length(actor->Velocity()), 250.0f, 1e-3f);
	EXPECT_NEAR(actor->Acceleration().x, 1000.0f, 1e-3f);
}

TEST_F(PhysicsStepReal, MoveWithSlideSlidesOnceAndHeadOnEndsWithItsZeroSlide)
{
	UActor* actor = Add("Actor", vec3(0.0f, 0.0f, 0.0f), 10.0f, 10.0f);

	// Head on into the +x wall at 1000 (contact at 990): the slide is zero
	// and its "move" reports the full way.
	CollisionHit headOn = actor->MoveWithSlide(vec3(2000.0f, 0.0f, 0.0f));
	EXPECT_EQ(headOn.Time, 1.0f);
	EXPECT_EQ(headOn.Actor, nullptr);
	EXPECT_NEAR(actor->Location().x, 989.0f, 1.01f);
	EXPECT_LT(actor->Location().x, 990.0f);

	// At an angle: the slide runs along the wall for the rest of the way.
	world->Place(actor, vec3(900.0f, 0.0f, 0.0f));
	CollisionHit slid = actor->MoveWithSlide(vec3(200.0f, 200.0f, 0.0f));
	EXPECT_EQ(slid.Time, 1.0f);
	EXPECT_LT(actor->Location().x, 990.0f);
	EXPECT_GT(actor->Location().y, 150.0f);
}

TEST_F(PhysicsStepReal, StepOntoFloorTakesSlopesUpToFortyFiveDegrees)
{
	struct Case
	{
		const char* what;
		float normalZ;
		bool walkable;
	};
	const Case cases[] = {
		{ "level floor", 1.0f, true },
		{ "45 degrees", 0.7071068f, true },
		{ "steeper", 0.7070f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		float nx = std::sqrt(1.0f - c.normalZ * c.normalZ);
		AddPlane(vec3(-nx, 0.0f, c.normalZ), vec3(0.0f, 0.0f, -500.0f), vec3(-1000.0f), vec3(1000.0f, 1000.0f, 1000.0f));
		auto* pawn = Add<UPawn>("Pawn", vec3(0.0f, 0.0f, -400.0f), 17.0f, 39.0f);

		// Nothing within reach: no floor, no move.
		EXPECT_FALSE(pawn->StepOntoFloor(vec3(0.0f, 0.0f, -10.0f)));
		EXPECT_EQ(pawn->Location(), vec3(0.0f, 0.0f, -400.0f));

		bool stepped = pawn->StepOntoFloor(vec3(0.0f, 0.0f, -200.0f));
		EXPECT_EQ(stepped, c.walkable);
		if (c.walkable)
		{
			EXPECT_LT(pawn->Location().z, -400.0f);
			EXPECT_EQ(pawn->Base(), world->Info);
		}
		else
		{
			EXPECT_EQ(pawn->Location(), vec3(0.0f, 0.0f, -400.0f));
			EXPECT_EQ(pawn->Base(), nullptr);
		}
	}
}

TEST_F(PhysicsStepReal, LandingStopsADecorationAndMakesAPawnWalk)
{
	struct Case
	{
		const char* cls;
		uint8_t physicsAfter;
		bool keepsVelocity;
	};
	const Case cases[] = {
		{ "Decoration", 0, false },
		{ "Pawn", 1, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.cls);
		UClass* cls = world->Derived(c.cls, "Lander");
		world->Handle(cls, "Landed");
		UActor* actor = Add(cls, vec3());
		UActor* floor = Add("Decoration", vec3(0.0f, 0.0f, -100.0f));
		actor->Physics() = 2;
		actor->Velocity() = vec3(10.0f, 0.0f, -300.0f);
		world->Log->clear();

		actor->ProcessLanded(floor, vec3(0.0f, 0.0f, 1.0f));
		EXPECT_EQ(actor->Base(), floor);
		EXPECT_EQ(Count(".Landed"), 1u);
		EXPECT_EQ(actor->Physics(), c.physicsAfter);
		EXPECT_EQ(actor->Velocity() == vec3(10.0f, 0.0f, -300.0f), c.keepsVelocity);

		// Without a floor actor the level is the base.
		actor->Physics() = 2;
		actor->ProcessLanded(nullptr, vec3(0.0f, 0.0f, 1.0f));
		EXPECT_EQ(actor->Base(), world->Info);
	}

	// A Landed handler that changes the mode has the last word.
	UClass* cls = world->Derived("Pawn", "Swimmer");
	world->Handle(cls, "Landed", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->SetPhysics(3);
		return ExpressionValue();
	});
	UActor* swimmer = Add(cls, vec3(300.0f, 0.0f, 0.0f));
	swimmer->Physics() = 2;
	swimmer->ProcessLanded(nullptr, vec3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(swimmer->Physics(), 3);
}

TEST_F(PhysicsStepReal, HitWallNamesTheLevelForAHitWithoutAnActor)
{
	UClass* cls = world->Derived("Actor", "Waller");
	world->Handle(cls, "HitWall");
	UActor* actor = Add(cls, vec3());
	UActor* other = Add("Decoration", vec3(100.0f, 0.0f, 0.0f));
	CollisionHit hit;
	hit.Time = 0.5f;
	hit.Normal = vec3(-1.0f, 0.0f, 0.0f);
	actor->RaiseHitWall(hit);
	hit.Actor = other;
	actor->RaiseHitWall(hit);
	ASSERT_EQ(world->Log->size(), 2u);
	EXPECT_EQ((*world->Log)[0].Argument, nullptr) << "the normal comes first";
	EXPECT_EQ(Count(".HitWall"), 2u);
}

TEST_F(PhysicsStepReal, FallingOutOfTheWorldAndThePawnPrologue)
{
	UClass* cls = world->Derived("Pawn", "Faller");
	world->Handle(cls, "FellOutOfWorld");
	auto* pawn = Add<UPawn>(cls, vec3(0.0f, 0.0f, 0.0f));
	UActor* plain = Add("Actor", vec3(200.0f, 0.0f, 0.0f));

	EXPECT_FALSE(pawn->CheckFellOutOfWorld());
	EXPECT_EQ(plain->FinishPawnMove(), nullptr);

	pawn->OldLocation() = vec3(5.0f, 5.0f, 5.0f);
	pawn->bJustTeleported() = true;
	EXPECT_EQ(pawn->FinishPawnMove(), pawn);
	EXPECT_EQ(pawn->OldLocation(), pawn->Location());
	EXPECT_FALSE(pawn->bJustTeleported());
	EXPECT_TRUE(world->Log->empty());

	// Zone 0: FellOutOfWorld, and the old location stays.
	pawn->Region<PointRegion>().ZoneNumber = 0;
	pawn->OldLocation() = vec3(5.0f, 5.0f, 5.0f);
	pawn->bJustTeleported() = true;
	EXPECT_EQ(pawn->FinishPawnMove(), nullptr);
	EXPECT_EQ(pawn->OldLocation(), vec3(5.0f, 5.0f, 5.0f));
	EXPECT_TRUE(pawn->bJustTeleported());
	EXPECT_TRUE(pawn->CheckFellOutOfWorld());
	EXPECT_EQ(Count(".FellOutOfWorld"), 2u);

	// The Harry Potter titles test the zone only while walking.
	const GameLaunchInfo* saved = &RunningGame();
	GameLaunchInfo story = *saved;
	story.GameExecutableName = "HP";
	SetRunningGame(&story);
	pawn->Physics() = 2;
	EXPECT_EQ(pawn->FinishPawnMove(), pawn);
	pawn->Physics() = 1;
	EXPECT_EQ(pawn->FinishPawnMove(), nullptr);
	SetRunningGame(saved);
	EXPECT_EQ(Count(".FellOutOfWorld"), 3u);
}

TEST_F(PhysicsStepReal, VelocityFromMoveLeavesATeleportAlone)
{
	UActor* actor = Add("Actor", vec3(10.0f, 0.0f, 0.0f));
	actor->OldLocation() = vec3(0.0f, 0.0f, 0.0f);
	actor->Velocity() = vec3(1.0f, 2.0f, 3.0f);
	actor->bJustTeleported() = true;
	actor->VelocityFromMove(0.02f);
	EXPECT_EQ(actor->Velocity(), vec3(1.0f, 2.0f, 3.0f));
	actor->bJustTeleported() = false;
	actor->VelocityFromMove(0.02f);
	EXPECT_NEAR(actor->Velocity().x, 500.0f, 1e-3f);

	EXPECT_FALSE(actor->PhysicsChanged(actor->Physics()));
	EXPECT_TRUE(actor->PhysicsChanged(uint8_t(actor->Physics() + 1)));
	actor->bDeleteMe() = true;
	EXPECT_TRUE(actor->PhysicsChanged(actor->Physics()));
	actor->bDeleteMe() = false;
}

TEST_F(PhysicsStepReal, ADestroyedActorIsNotMovedBackIntoTheHash)
{
	UActor* actor = Add("Decoration", vec3(0.0f, 0.0f, 0.0f));
	ASSERT_TRUE(actor->InCollisionHash);
	ASSERT_TRUE(actor->Destroy());
	EXPECT_FALSE(actor->InCollisionHash);
	for (const vec3& delta : { vec3(10.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -100.0f) })
	{
		CollisionHit hit = actor->MoveWithSlide(delta);
		EXPECT_EQ(hit.Time, 0.0f);
		EXPECT_FALSE(actor->StepOntoFloor(delta));
	}
	EXPECT_EQ(actor->Location(), vec3(0.0f));
	EXPECT_FALSE(actor->InCollisionHash);
}
