// ctest-labels: gamedata
// Walking pawns of the real Engine.u in a walled room (floor at z = -1000):
// steps, walls, ledges, pushing decorations, the Deus Ex ladder and the
// second Harry Potter title's step smoothing.
#include "physicsroom.h"

#include "errorcapture.h"
#include "level/storyhooks.h"

#include <gtest/gtest.h>

namespace
{
	// A pawn of player size standing on the room's floor.
	constexpr float Standing = -1000.0f + 39.0f + 1.0f;

	class WalkingReal : public leveltest::PhysicsRoom
	{
	protected:
		UPawn* Walker(UClass* cls, const vec3& location, const vec3& velocity)
		{
			auto* pawn = Add<UPawn>(cls, location);
			pawn->bBlockActors() = true;
			pawn->bBlockPlayers() = true;
			pawn->Physics() = 1;
			pawn->Velocity() = velocity;
			pawn->Acceleration() = vec3(0.0f);
			pawn->GroundSpeed() = 1000.0f;
			pawn->DesiredSpeed() = 1.0f;
			pawn->AccelRate() = 500.0f;
			pawn->MaxStepHeight() = 25.0f;
			pawn->bCanJump() = false;
			pawn->bIsWalking() = false;
			pawn->Mass() = 100.0f;
			return pawn;
		}

		class GameScope
		{
		public:
			explicit GameScope(const char* id) : saved(&RunningGame()), game(RunningGame())
			{
				game.GameExecutableName = id;
				SetRunningGame(&game);
			}
			~GameScope() { SetRunningGame(saved); }

		private:
			const GameLaunchInfo* saved;
			GameLaunchInfo game;
		};
	};
}

TEST_F(WalkingReal, StepsUpToMaxStepHeightAreClimbedInOneSubStep)
{
	struct Case
	{
		float stepHeight;
		bool climbed;
	};
	for (const Case& c : { Case{ 20.0f, true }, Case{ 25.0f, true }, Case{ 30.0f, false } })
	{
		SCOPED_TRACE(c.stepHeight);
		SetUp();
		AddBlock(vec3(100.0f, -500.0f, -1000.0f), vec3(500.0f, 500.0f, -1000.0f + c.stepHeight));
		UPawn* pawn = Walker(world->Class("Pawn"), vec3(80.0f, 0.0f, Standing), vec3(600.0f, 0.0f, 0.0f));

		pawn->PhysWalking(0.02f);
		EXPECT_EQ(pawn->Physics(), 1);
		if (c.climbed)
		{
			// Up, forward onto the step, down onto its top.
			EXPECT_NEAR(pawn->Location().z, -1000.0f + c.stepHeight + 39.0f, 1.5f);
			EXPECT_GT(pawn->Location().x, 84.0f);
		}
		else
		{
			EXPECT_NEAR(pawn->Location().z, Standing, 1.5f);
			EXPECT_LT(pawn->Location().x, 83.0f);
		}
		EXPECT_EQ(pawn->Velocity().z, 0.0f);
	}
}

TEST_F(WalkingReal, OnlyNearlyVerticalWallsRaiseHitWall)
{
	struct Case
	{
		float normalZ;
		size_t hitWalls;
	};
	for (const Case& c : { Case{ 0.0f, 1 }, Case{ 0.19f, 1 }, Case{ 0.25f, 0 } })
	{
		SCOPED_TRACE(c.normalZ);
		SetUp();
		const float nx = std::sqrt(1.0f - c.normalZ * c.normalZ);
		AddPlane(vec3(-nx, 0.0f, c.normalZ), vec3(200.0f, 0.0f, -1000.0f), vec3(200.0f, -1000.0f, -1000.0f), vec3(1000.0f));
		UClass* cls = world->Derived("Pawn", "Walker");
		world->Handle(cls, "HitWall");
		// Heading at the wall, a little to the side: it slides.
		UPawn* pawn = Walker(cls, vec3(175.0f, 0.0f, Standing), vec3(600.0f, 100.0f, 0.0f));
		pawn->PhysWalking(0.02f);
		EXPECT_EQ(Count(".HitWall"), c.hitWalls);
	}
}

TEST_F(WalkingReal, AtALedgeMayFallDecides)
{
	struct Case
	{
		const char* what;
		bool canJump;
		bool mayFallClears;
		uint8_t physics;
		size_t mayFalls;
	};
	const Case cases[] = {
		{ "without bCanJump it falls", false, false, 2, 0 },
		// Asked after the move and again at the end of the iteration.
		{ "MayFall that keeps bCanJump: it falls", true, false, 2, 2 },
		{ "MayFall that clears bCanJump: back, stopped", true, true, 1, 1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		// A platform whose edge is at x = 100, 200 units above the floor.
		AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
		UClass* cls = world->Derived("Pawn", "Edger");
		const bool clears = c.mayFallClears;
		world->Handle(cls, "MayFall", [clears](UObject* self, UObject*) {
			if (clears)
				UObject::Cast<UPawn>(self)->bCanJump() = false;
			return ExpressionValue();
		});
		const vec3 start(110.0f, 0.0f, -800.0f + 40.0f);
		UPawn* pawn = Walker(cls, start, vec3(600.0f, 0.0f, 0.0f));
		pawn->Acceleration() = vec3(500.0f, 0.0f, 0.0f);
		pawn->bCanJump() = c.canJump;

		pawn->PhysWalking(0.02f);
		EXPECT_EQ(Count(".MayFall"), c.mayFalls);
		EXPECT_EQ(pawn->Physics(), c.physics);
		if (c.mayFallClears)
		{
			EXPECT_NEAR(pawn->Location().x, start.x, 1e-3f);
			EXPECT_EQ(pawn->Velocity(), vec3(0.0f));
			EXPECT_EQ(pawn->Acceleration(), vec3(0.0f));
		}
		else
		{
			EXPECT_EQ(pawn->Base(), nullptr);
		}
	}

	// Standing still with no floor within reach: falling, without a move.
	SetUp();
	UPawn* pawn = Walker(world->Class("Pawn"), vec3(0.0f, 0.0f, -500.0f), vec3(0.0f));
	pawn->SetBase(world->Info, false);
	pawn->PhysWalking(0.02f);
	EXPECT_EQ(pawn->Physics(), 2);
	EXPECT_EQ(pawn->Base(), nullptr);
	EXPECT_EQ(pawn->Location(), vec3(0.0f, 0.0f, -500.0f));
}

TEST_F(WalkingReal, APlayerPushingAnEqualMassKeepsHalfItsVelocity)
{
	UClass* cls = world->Derived("PlayerPawn", "Pusher");
	world->Handle(cls, "HitWall");
	UPawn* player = Walker(cls, vec3(20.0f, 0.0f, Standing), vec3(300.0f, 0.0f, 0.0f));
	auto* crate = Add<UDecoration>("Decoration", vec3(60.0f, 0.0f, Standing), 20.0f, 39.0f);
	crate->bBlockPlayers() = true;
	crate->bBlockActors() = true;
	crate->Mass() = 100.0f;

	struct Case
	{
		const char* what;
		bool pushable;
		float velocityX;
		size_t hitWalls;
	};
	const Case cases[] = {
		// Pushing: half the velocity, one HitWall, no measured velocity.
		{ "pushable", true, 150.0f, 1 },
		// Outside the story titles a player meeting another actor neither
		// slides nor raises HitWall; its velocity is what it really moved.
		{ "not pushable", false, -1.0f, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		world->Place(player, vec3(20.0f, 0.0f, Standing));
		player->Velocity() = vec3(300.0f, 0.0f, 0.0f);
		crate->bPushable() = c.pushable;
		player->PhysWalking(0.02f);
		EXPECT_EQ(Count(".HitWall"), c.hitWalls);
		if (c.velocityX >= 0.0f)
			EXPECT_NEAR(player->Velocity().x, c.velocityX, 1e-3f);
		else
			EXPECT_LT(player->Velocity().x, 300.0f);
	}
}

TEST_F(WalkingReal, DeusExClimbsLaddersAndWalksOnAtTheTop)
{
	for (const char* game : { "DeusEx", "UnrealTournament" })
	{
		SCOPED_TRACE(game);
		SetUp();
		GameScope scope(game);
		// A wall 100 units high whose texture lies in the group "Ladder".
		AddBlock(vec3(200.0f, -500.0f, -1000.0f), vec3(600.0f, 500.0f, -900.0f), AddGroupSurface("ladder"));
		UPawn* pawn = Walker(world->Class("Pawn"), vec3(175.0f, 0.0f, Standing), vec3(600.0f, 0.0f, 0.0f));
		pawn->Acceleration() = vec3(500.0f, 0.0f, 0.0f);

		pawn->PhysWalking(0.02f);
		const bool deusEx = std::string(game) == "DeusEx";
		EXPECT_EQ(pawn->OnLadder, deusEx);
		if (!deusEx)
		{
			EXPECT_NEAR(pawn->Location().z, Standing, 1.5f);
			continue;
		}
		EXPECT_EQ(pawn->LadderNormal, vec3(1.0f, 0.0f, 0.0f));

		// Walking into the ladder climbs it, until no ladder lies ahead.
		int steps = 0;
		while (pawn->OnLadder && steps < 100)
		{
			pawn->PhysWalking(0.02f);
			steps++;
		}
		EXPECT_FALSE(pawn->OnLadder);
		EXPECT_GT(pawn->Location().z, -900.0f + 30.0f);
		EXPECT_EQ(pawn->Physics(), 1);
		// On top it walks on over the wall.
		for (int i = 0; i < 30; i++)
			pawn->PhysWalking(0.02f);
		EXPECT_EQ(pawn->Physics(), 1);
		EXPECT_FALSE(pawn->OnLadder);
		EXPECT_GT(pawn->Location().x, 200.0f);
		EXPECT_NEAR(pawn->Location().z, -900.0f + 40.0f, 1.5f);
	}
}

TEST_F(WalkingReal, TheSecondStoryTitleSmoothsSteps)
{
	// The title's properties, declared on a class of the test's own.
	UClass* cls = world->Derived("Pawn", "Stepper");
	const uint64_t slots = (cls->StructSize + 7) & ~uint64_t(7);
	cls->StructSize = slots + 3 * sizeof(float);
	cls->PropertyData.Init(cls);
	const PropertyOffset savedHeight = PropOffsets_Pawn.StepHeight;
	const PropertyOffset savedWidth = PropOffsets_Pawn.StepWidth;
	const PropertyOffset savedPivot = PropOffsets_Actor.SavedPrePivotZ;
	PropOffsets_Pawn.StepHeight = { slots, 1 };
	PropOffsets_Pawn.StepWidth = { slots + 4, 1 };
	PropOffsets_Actor.SavedPrePivotZ = { slots + 8, 1 };

	struct Case
	{
		const char* what;
		uint8_t physics;
		vec3 moved;
		float saved;
		float expected;
	};
	const Case cases[] = {
		{ "8 across, 16 up", 1, vec3(8.0f, 0.0f, 16.0f), 0.0f, -12.0f },
		{ "8 across, 16 down", 1, vec3(0.0f, 8.0f, -16.0f), 0.0f, 12.0f },
		{ "decay toward 0", 1, vec3(8.0f, 0.0f, 0.0f), 10.0f, 6.0f },
		{ "decay stops at 0", 1, vec3(8.0f, 0.0f, 0.0f), -3.0f, 0.0f },
		{ "far across: the whole step", 1, vec3(64.0f, 0.0f, 0.0f), 20.0f, 4.0f },
		{ "not walking", 2, vec3(8.0f, 0.0f, 16.0f), 7.0f, 0.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		auto* pawn = Add<UPawn>(cls, vec3());
		pawn->StepHeight<float>() = 16.0f;
		pawn->StepWidth<float>() = 32.0f;
		pawn->SavedPrePivotZ<float>() = c.saved;
		pawn->Physics() = c.physics;
		pawn->OldLocation() = vec3();
		pawn->Location() = c.moved;
		pawn->StepSmoothing();
		EXPECT_NEAR(pawn->SavedPrePivotZ<float>(), c.expected, 1e-5f);
	}

	PropOffsets_Pawn.StepHeight = savedHeight;
	PropOffsets_Pawn.StepWidth = savedWidth;
	PropOffsets_Actor.SavedPrePivotZ = savedPivot;

	// Where the scripts lack the properties, the step raises the error.
	auto* plain = Add<UPawn>("Pawn", vec3());
	plain->Physics() = 1;
	EXPECT_EQ(qetest::ErrorMessage([&] { plain->StepSmoothing(); }), "Property offset out of bounds!");
}

TEST_F(WalkingReal, AWalkerDestroyedByATouchMovesNoMore)
{
	// Touching a trigger on its way destroys the walker; without its step
	// ending there, the floor probe's move would enter the destroyed pawn in
	// the collision hash again.
	UClass* cls = world->Derived("Pawn", "Doomed");
	world->Handle(cls, "Touch", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->Destroy();
		return ExpressionValue();
	});
	UPawn* pawn = Walker(cls, vec3(0.0f, 0.0f, Standing), vec3(600.0f, 0.0f, 0.0f));
	Add("Decoration", vec3(40.0f, 0.0f, Standing), 20.0f, 39.0f);
	pawn->PhysWalking(0.02f);
	EXPECT_TRUE(pawn->bDeleteMe());
	EXPECT_FALSE(pawn->InCollisionHash);
	EXPECT_EQ(world->Level->Collision.CylinderActors(pawn->Location(), 39.0f, 17.0f).Count, 1u);
}

TEST_F(WalkingReal, TheStoryTitlesDecideAtLedgesThroughFalling)
{
	struct Case
	{
		const char* what;
		bool canJump;
		bool isWalking;
		uint8_t physics;
		size_t fallings;
	};
	const Case cases[] = {
		{ "bCanJump: Falling, then it falls", true, false, 2, 1 },
		{ "bIsWalking: it stops where it was", true, true, 1, 0 },
		{ "without bCanJump it stops", false, false, 1, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		GameScope scope("HP");
		AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
		UClass* cls = world->Derived("Pawn", "StoryEdger");
		world->Handle(cls, "Falling");
		world->Handle(cls, "MayFall");
		const vec3 start(110.0f, 0.0f, -800.0f + 40.0f);
		UPawn* pawn = Walker(cls, start, vec3(600.0f, 0.0f, 0.0f));
		pawn->bCanJump() = c.canJump;
		pawn->bIsWalking() = c.isWalking;
		pawn->SetBase(world->Info, false);

		pawn->PhysWalking(0.02f);
		EXPECT_EQ(Count(".Falling"), c.fallings);
		EXPECT_EQ(Count(".MayFall"), c.canJump ? 1u : 0u);
		EXPECT_EQ(pawn->Physics(), c.physics);
		if (c.physics == 2)
		{
			EXPECT_EQ(pawn->Base(), nullptr);
		}
		else
		{
			EXPECT_EQ(pawn->Location(), start);
			EXPECT_EQ(pawn->Velocity(), vec3(0.0f));
		}
	}
}

TEST_F(WalkingReal, TheStoryTitlesPhysicsAnswersMountingAndPlacesTrailers)
{
	struct Hooks : StoryPhysicsHooks
	{
		void Tick(UActor*, float) override {}
		bool FindSpot(UActor*, float, float, vec3&) override { return true; }
		bool TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit) override
		{
			Mounts.push_back({ pawn, up, hit.Normal });
			return Mounting;
		}
		void PlaceTrailer(UActor* trailer) override { Trailers.push_back(trailer); }
		struct Mount
		{
			UPawn* Pawn;
			vec3 Up;
			vec3 Normal;
		};
		std::vector<Mount> Mounts;
		std::vector<UActor*> Trailers;
		bool Mounting = true;
	} hooks;
	InstallStoryPhysicsHooks(&hooks);
	struct Uninstall
	{
		~Uninstall() { InstallStoryPhysicsHooks(nullptr); }
	} uninstall;
	GameScope scope("Game");

	// A walker at the +x wall: the titles' physics mounts it, the step ends
	// there without stepping up.
	UPawn* walker = Walker(world->Class("Pawn"), vec3(975.0f, 0.0f, Standing), vec3(600.0f, 0.0f, 0.0f));
	walker->PhysWalking(0.02f);
	ASSERT_EQ(hooks.Mounts.size(), 1u);
	EXPECT_EQ(hooks.Mounts[0].Pawn, walker);
	EXPECT_EQ(hooks.Mounts[0].Up, vec3(0.0f, 0.0f, 1.0f));
	EXPECT_EQ(hooks.Mounts[0].Normal, vec3(-1.0f, 0.0f, 0.0f));
	EXPECT_NEAR(walker->Location().z, Standing, 1e-3f);

	// A falling pawn asks too, but its answer changes nothing.
	UPawn* faller = Walker(world->Class("Pawn"), vec3(-975.0f, 0.0f, 0.0f), vec3(-600.0f, 0.0f, 0.0f));
	faller->Physics() = 2;
	faller->PhysFalling(0.02f);
	ASSERT_EQ(hooks.Mounts.size(), 2u);
	EXPECT_EQ(hooks.Mounts[1].Pawn, faller);
	EXPECT_EQ(faller->Physics(), 2);

	// The titles place trailers themselves.
	UActor* trailer = world->Spawn("Effects", vec3(), 1.0f, 1.0f, false);
	trailer->Owner() = walker;
	trailer->PhysTrailer(0.02f);
	EXPECT_EQ(hooks.Trailers, std::vector<UActor*>{ trailer });
	EXPECT_EQ(trailer->Location(), vec3());
}
