// ctest-labels: gamedata
// Collision settings, placing and turning actors of the real Engine.u, and
// the physics tick: its sub-steps, the pending touches it hands to script,
// and the Harry Potter titles' choice between their own physics and the
// standard one (made once per process, so asked in child processes).
#include "level/hpphysics.h"
#include "level/storyhooks.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <cstdlib>

using leveltest::RealWorld;

namespace
{
	class PhysicsReal : public leveltest::RealWorldTest
	{
	};

	// An actor whose rotation update records each sub-step.
	class StepRecorder : public UActor
	{
	public:
		using UActor::UActor;
		// The base update is not called, so a tick leaves the rotation as it was and Steps holds
		// the times passed in, in call order.
		void UpdateRotation(float deltaTime) override { Steps.push_back(deltaTime); }
		std::vector<float> Steps;
	};

	// Builds the recorder by hand and gives it just what the tick tests need: property data, level
	// links and a physics mode. Init has to come first, since the fields set after it live in that
	// data.
	StepRecorder* NewRecorder(RealWorld& world, uint8_t physics)
	{
		UClass* cls = world.Class("Actor");
		auto* actor = GC::New<StepRecorder>(NameString("QeStepRecorder"), cls, ObjectFlags(0));
		actor->PropertyData.Init(cls);
		actor->Level() = world.Info;
		actor->XLevel() = world.Level;
		actor->Physics() = physics;
		return actor;
	}

	// Stands in for the story title's own physics: it counts the ticks handed to it and moves
	// nothing. FindSpot reports success and leaves the vector as it came.
	class RecordingStoryHooks : public StoryPhysicsHooks
	{
	public:
		void Tick(UActor*, float) override { Ticks++; }
		bool FindSpot(UActor*, float, float, vec3&) override { return true; }
		int Ticks = 0;
	};
}

TEST_F(PhysicsReal, TheTickRunsSubStepsOfAtMostTwoHundredths)
{
	struct Case
	{
		const char* what;
		uint8_t physics;
		float dt;
		std::vector<float> steps;
	};
	// The rest of the time becomes the last sub-step: 0.05 s gives 0.02, 0.02 and 0.01. At 0.1 s
	// the count must be exactly five, so a rounding remainder may not add a sixth.
	const Case cases[] = {
		{ "walking, 0.05 s", 1, 0.05f, { 0.02f, 0.02f, 0.01f } },
		{ "0.1 s runs five", 2, 0.1f, { 0.02f, 0.02f, 0.02f, 0.02f, 0.02f } },
		{ "mode 5 still turns", 5, 0.03f, { 0.02f, 0.01f } },
		{ "modes above 11 still turn", 12, 0.02f, { 0.02f } },
		{ "mode 0 does not turn", 0, 0.05f, {} },
		{ "no time", 1, 0.0f, {} },
		{ "negative time", 1, -0.05f, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		StepRecorder* actor = NewRecorder(*world, c.physics);
		actor->TickPhysics(c.dt);
		// Stops the test on a mismatch, because the loop below indexes both lists by the expected
		// size.
		ASSERT_EQ(actor->Steps.size(), c.steps.size());
		for (size_t i = 0; i < c.steps.size(); i++)
			EXPECT_NEAR(actor->Steps[i], c.steps[i], 1e-6f);
	}

	// A deleted actor stops.
	StepRecorder* deleted = NewRecorder(*world, 1);
	// In mode 1 the same 0.05 s gives three steps above, so an empty list here comes from the flag
	// alone.
	deleted->bDeleteMe() = true;
	deleted->TickPhysics(0.05f);
	EXPECT_TRUE(deleted->Steps.empty());
}

TEST_F(PhysicsReal, PendingTouchesAreHandedOverOnePerSubStep)
{
	UClass* cls = world->Derived("Actor", "PostToucher");
	world->Handle(cls, "PostTouch");
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	UActor* first = world->Spawn(cls, vec3(), 10.0f, 10.0f, false);
	UActor* second = world->Spawn(cls, vec3(), 10.0f, 10.0f, false);
	// The pending touches form a list linked through the actors' own PendingTouch fields: actor,
	// then first, then second.
	actor->PendingTouch() = first;
	first->PendingTouch() = second;
	actor->Physics() = 0;

	// With no time to run there is no sub-step, so the list must stay whole for the next tick.
	actor->TickPhysics(0.0f);
	actor->TickPhysics(-1.0f);
	EXPECT_TRUE(world->Log->empty());

	// Mode 0 does not turn the actor but still hands over touches. The 0.06 s covers both entries,
	// in list order, each called with the ticking actor as its argument.
	actor->TickPhysics(0.06f);
	ASSERT_EQ(world->Log->size(), 2u);
	EXPECT_EQ((*world->Log)[0].Object, first);
	EXPECT_EQ((*world->Log)[0].Argument, actor);
	EXPECT_EQ((*world->Log)[1].Object, second);
	EXPECT_EQ(actor->PendingTouch(), nullptr);
	// The link of a handed-over actor is cleared too, or first would still lead to second.
	EXPECT_EQ(first->PendingTouch(), nullptr);
}

TEST_F(PhysicsReal, OnlyAYawTurnCarriesTheRiders)
{
	UActor* turntable = world->Spawn("Actor", vec3(), 50.0f, 10.0f, false);
	auto* rider = world->Spawn<UPawn>(world->Class("Pawn"), vec3(100.0f, 0.0f, 30.0f), 10.0f, 10.0f, false);
	UActor* passenger = world->Spawn("Actor", vec3(100.0f, 0.0f, 60.0f), 5.0f, 5.0f, false);
	rider->SetBase(turntable, false);
	passenger->SetBase(rider, false);
	// A start yaw other than zero shows that a turn is added to the rider's own yaw and does not
	// replace it.
	rider->Rotation() = Rotator(0, 100, 0);
	rider->ViewRotation() = Rotator(0, 100, 0);

	struct Case
	{
		const char* what;
		Rotator rotation;
	};
	// The turntable is not reset between cases. The last one goes from yaw 0 to 65536, a whole
	// turn, which is stored unwrapped but counts as no turn for the riders.
	const Case unmoved[] = {
		{ "pitch only", Rotator(4000, 0, 0) },
		{ "roll too", Rotator(4000, 0, 3000) },
		{ "a full turn of yaw", Rotator(4000, 65536, 3000) },
	};
	for (const Case& c : unmoved)
	{
		SCOPED_TRACE(c.what);
		EXPECT_TRUE(turntable->SetRotation(c.rotation));
		EXPECT_EQ(turntable->Rotation().Yaw, c.rotation.Yaw);
		EXPECT_EQ(rider->Location(), vec3(100.0f, 0.0f, 30.0f));
		EXPECT_EQ(rider->Rotation().Pitch, 0);
		EXPECT_EQ(rider->Rotation().Yaw, 100);
	}

	// A quarter turn: the rider goes round the centre and turns, its view
	// too, and its own rider turns with it.
	turntable->SetRotation(Rotator(4000, 65536 + 16384, 3000));
	// Yaw goes from 65536 to 81920, a change of 16384 or 90 degrees, so (100, 0) about the
	// turntable's centre becomes (0, 100) and the height stays.
	EXPECT_NEAR(rider->Location().x, 0.0f, 1e-3f);
	EXPECT_NEAR(rider->Location().y, 100.0f, 1e-3f);
	EXPECT_EQ(rider->Location().z, 30.0f);
	EXPECT_EQ(rider->Rotation().Yaw, 100 + 16384);
	EXPECT_EQ(rider->ViewRotation().Yaw, 100 + 16384);
	EXPECT_NEAR(passenger->Location().x, 0.0f, 1e-3f);
	EXPECT_NEAR(passenger->Location().y, 100.0f, 1e-3f);
}

TEST_F(PhysicsReal, CollisionSettingsKeepTheHashCurrent)
{
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f);
	ASSERT_TRUE(actor->InCollisionHash);
	EXPECT_TRUE(actor->SetCollisionSize(300.0f, 40.0f));
	EXPECT_EQ(actor->HashedExtent, vec3(300.0f, 300.0f, 40.0f));
	// The probe at x = 290 is within the new radius of 300 but far outside the old 10, so it finds
	// the actor only if the hash was updated with the size.
	EXPECT_EQ(world->Level->Collision.CylinderActors(vec3(290.0f, 0.0f, 0.0f), 1.0f, 1.0f).Count, 1u);

	// The first argument decides whether the actor is in the hash; the blocking flags are kept
	// even while it is out.
	actor->SetCollision(false, true, true);
	EXPECT_FALSE(actor->InCollisionHash);
	EXPECT_TRUE(actor->bBlockActors());
	EXPECT_TRUE(actor->bBlockPlayers());
	actor->SetCollision(true, false, false);
	EXPECT_TRUE(actor->InCollisionHash);

	actor->OnLadder = true;
	actor->SetPhysics(2);
	EXPECT_EQ(actor->Physics(), 2);
	EXPECT_FALSE(actor->OnLadder);
}

TEST_F(PhysicsReal, SetLocationTouchesOnlyOncePlayHasBegun)
{
	UClass* cls = world->Derived("Actor", "Placed");
	world->Handle(cls, "Touch");
	world->Handle(cls, "UnTouch");
	UActor* actor = world->Spawn(cls, vec3(), 10.0f, 10.0f);
	UActor* other = world->Spawn(cls, vec3(500.0f, 0.0f, 0.0f), 10.0f, 10.0f);

	world->Info->bBegunPlay() = false;
	// At x = 505 the actor is 5 from the other and their radii add up to 20, so they overlap, yet
	// no event is sent and no touch slot filled.
	EXPECT_TRUE(actor->SetLocation(vec3(505.0f, 0.0f, 0.0f)));
	EXPECT_EQ(actor->Location(), vec3(505.0f, 0.0f, 0.0f));
	EXPECT_TRUE(world->Log->empty());
	EXPECT_EQ(actor->TouchSlot(0), nullptr);

	world->Info->bBegunPlay() = true;
	EXPECT_TRUE(actor->SetLocation(vec3(495.0f, 0.0f, 0.0f)));
	// Still 5 apart, but now each of the two actors gets its Touch.
	ASSERT_EQ(world->Log->size(), 2u);
	EXPECT_EQ(actor->TouchSlot(0), other);
	world->Log->clear();
	EXPECT_TRUE(actor->SetLocation(vec3(0.0f, 0.0f, 0.0f)));
	// Both actors share one class, so the two UnTouch calls, one for each side, log the same name.
	std::string prefix = cls->Name.ToString() + ".";
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ prefix + "UnTouch", prefix + "UnTouch" }));
}

// The environment variable is read once per process: each setting is asked in
// a child of its own. "1" gives the first title the standard dispatch; "0"
// and an empty value its own physics.
TEST_F(PhysicsReal, TheEnvironmentChoosesTheStoryTitlesPhysics)
{
	struct Case
	{
		const char* value;
		bool standard;
	};
	const Case cases[] = { { "1", true }, { "yes", true }, { "0", false }, { "", false } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string("TARNWICK_QE_PHYSICS=") + c.value);
		RealWorld& w = *world;
		// The variable, running game and hooks are changed only in the child, which reports
		// through its exit code because a failed expectation there would not reach the parent.
		// Three recorded steps and no hook tick mean the standard physics; no steps and one hook
		// tick mean the title's own. A mix of the two fails, as does an IsEnabled that disagrees
		// with the expected choice.
		EXPECT_EXIT(
			{
				setenv("TARNWICK_QE_PHYSICS", c.value, 1);
				GameLaunchInfo story = RunningGame();
				story.GameExecutableName = "HP";
				SetRunningGame(&story);
				RecordingStoryHooks hooks;
				InstallStoryPhysicsHooks(&hooks);
				StepRecorder* actor = NewRecorder(w, 1);
				actor->TickPhysics(0.05f);
				bool standard = actor->Steps.size() == 3 && hooks.Ticks == 0;
				bool own = actor->Steps.empty() && hooks.Ticks == 1;
				std::_Exit(standard == c.standard && (standard || own) && HPPhysics::IsEnabled() != c.standard ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}
}
