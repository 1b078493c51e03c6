// ctest-labels: gamedata
// The titles' physics tick as the actor tick reaches it: which mode step each
// Physics value runs for pawns, other actors and the interpolation manager
// (the modes watched by spies), what the tick refuses, the rotation decision,
// a pawn's timers and the PendingTouch chain.
#include "storyworld.h"

#include <cmath>
#include <limits>

namespace
{
	std::vector<std::string>& Calls()
	{
		static std::vector<std::string> calls;
		return calls;
	}

	// Every mode step records its name; the moving brush moves one unit.
	HPPhysics::ModeSteps Spies()
	{
		HPPhysics::ModeSteps spies;
		spies.Walking = [](UPawn*, float, int) { Calls().push_back("Walking"); };
		spies.Falling = [](UActor*, float, int) { Calls().push_back("Falling"); };
		spies.Swimming = [](UPawn*, float, int) { Calls().push_back("Swimming"); };
		spies.Flying = [](UPawn*, float, int) { Calls().push_back("Flying"); };
		spies.Projectile = [](UActor*, float, int) { Calls().push_back("Projectile"); };
		spies.Rolling = [](UActor*, float, int) { Calls().push_back("Rolling"); };
		spies.MovingBrush = [](UActor* actor, float) {
			Calls().push_back("MovingBrush");
			actor->Location() += vec3(1.0f, 0.0f, 0.0f);
		};
		spies.Trailer = [](UActor*, float) { Calls().push_back("Trailer"); };
		spies.PawnRotation = [](UPawn*, float, const vec3&) { Calls().push_back("PawnRotation"); };
		spies.ActorRotation = [](UActor*, float) { Calls().push_back("ActorRotation"); };
		return spies;
	}

	class PhysicsTickReal : public storytest::StoryWorldTest
	{
	protected:
		void SetUp() override
		{
			StoryWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			Calls().clear();
			HPPhysics::Modes() = Spies();
		}

		// A pawn that wants to turn, and an actor that spins.
		UPawn* Turner(UClass* cls = nullptr)
		{
			auto* pawn = world->Spawn<UPawn>(cls ? cls : world->Class("Pawn"), vec3(), 10.0f, 10.0f, false);
			pawn->DesiredRotation() = Rotator(0, 1000, 0);
			return pawn;
		}

		UActor* Spinner(UClass* cls = nullptr)
		{
			UActor* actor = world->Spawn(cls ? cls : world->Class("Actor"), vec3(), 10.0f, 10.0f, false);
			actor->RotationRate() = Rotator(0, 0x10000 + 500, 0);
			return actor;
		}
	};
}

TEST_F(PhysicsTickReal, EachPhysicsRunsItsModeThenTheRotation)
{
	struct Case
	{
		uint8_t physics;
		const char* pawnMode;
		const char* actorMode;
	};
	const Case cases[] = {
		{ 0, nullptr, nullptr },
		{ 1, "Walking", nullptr },
		{ 2, "Falling", "Falling" },
		{ 3, "Swimming", nullptr },
		{ 4, "Flying", nullptr },
		{ 5, nullptr, nullptr },
		{ 6, "Projectile", "Projectile" },
		{ 7, "Rolling", "Rolling" },
		{ 8, nullptr, nullptr },
		{ 9, nullptr, "MovingBrush" },
		{ 10, nullptr, nullptr },
		{ 11, "Trailer", "Trailer" },
		{ 12, nullptr, nullptr },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("Physics " + std::to_string(c.physics));
		UPawn* pawn = Turner();
		UActor* actor = Spinner();
		for (UActor* a : { static_cast<UActor*>(pawn), actor })
		{
			a->Physics() = c.physics;
			Calls().clear();
			a->TickPhysics(0.05f);
			std::vector<std::string> expected;
			const char* mode = a == pawn ? c.pawnMode : c.actorMode;
			if (mode)
				expected.push_back(mode);
			// Nothing at all for Physics 0; a pawn in Physics 10 keeps its rotation.
			if (c.physics != 0 && !(a == pawn && c.physics == 10))
				expected.push_back(a == pawn ? "PawnRotation" : "ActorRotation");
			EXPECT_EQ(Calls(), expected) << (a == pawn ? "pawn" : "actor");
		}
		if (c.physics == 9)
		{
			EXPECT_EQ(actor->OldLocation(), vec3(0.0f));
			EXPECT_NEAR(actor->Velocity().x, 20.0f, 1e-4f) << "the distance moved over the time";
		}
	}

	// The interpolation manager runs no mode step in any Physics; with 8 it
	// runs its interpolation, where a manager without an Owner destroys
	// itself.
	UClass* manager = enginetest::NewDerivedClass(world->Class("Actor"), "InterpolationManager");
	for (uint8_t physics : { 1, 2, 8, 9 })
	{
		UActor* actor = Spinner(manager);
		actor->Physics() = physics;
		Calls().clear();
		actor->TickPhysics(0.05f);
		EXPECT_TRUE(Calls().empty()) << int(physics);
		EXPECT_EQ(bool(actor->bDeleteMe()), physics == 8) << int(physics);
	}

	// An actor whose rate is zero in the low 16 bits does not turn.
	UActor* still = Spinner();
	still->RotationRate() = Rotator(0x10000, -0x20000, 0);
	still->Physics() = 2;
	Calls().clear();
	still->TickPhysics(0.05f);
	EXPECT_EQ(Calls(), std::vector<std::string>{ "Falling" });
}

TEST_F(PhysicsTickReal, RoleThreeAndNoTimeDoNothing)
{
	struct Case
	{
		const char* what;
		uint8_t role;
		float time;
	};
	const Case cases[] = {
		{ "a simulated proxy", 3, 0.05f },
		{ "time 0", 4, 0.0f },
		{ "negative time", 4, -0.05f },
		{ "time NaN", 4, std::numeric_limits<float>::quiet_NaN() },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = Turner();
		UActor* touched = world->Spawn("Actor", vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
		pawn->Physics() = 2;
		pawn->Role() = c.role;
		pawn->MoveTimer() = 1.0f;
		pawn->PendingTouch() = touched;
		Calls().clear();
		pawn->TickPhysics(c.time);
		EXPECT_TRUE(Calls().empty());
		EXPECT_EQ(pawn->MoveTimer(), 1.0f);
		EXPECT_EQ(pawn->PendingTouch(), touched);
	}

	// Reached directly, as AutonomousPhysics does, the dispatch refuses them too.
	for (float time : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
	{
		UPawn* pawn = Turner();
		pawn->Physics() = 2;
		pawn->MoveTimer() = 1.0f;
		Calls().clear();
		HPPhysics::Dispatch(pawn, time);
		EXPECT_TRUE(Calls().empty()) << time;
		EXPECT_EQ(pawn->MoveTimer(), 1.0f);
	}
}

TEST_F(PhysicsTickReal, PawnsTurnByTitleAndKeepTheirTimers)
{
	UPawn* pawn = Turner();
	pawn->Physics() = 2;
	pawn->AvgPhysicsTime() = 0.0f;
	pawn->MoveTimer() = 1.0f;
	pawn->TickPhysics(0.05f);
	EXPECT_NEAR(pawn->AvgPhysicsTime(), 0.01f, 1e-7f);
	EXPECT_NEAR(pawn->MoveTimer(), 0.95f, 1e-6f);

	// The first title turns a pawn that wants to turn, or banks; a pawn at its
	// desired rotation with no roll rate does not turn; a player always does.
	struct Case
	{
		const char* what;
		const char* cls;
		Rotator desired;
		int32_t rollRate;
		bool rotateToDesired;
		bool fixedDirection;
		bool rotatesInHP;
		bool rotatesInGame;
	};
	const Case cases[] = {
		{ "toward its desired rotation", "Pawn", Rotator(0, 1000, 0), 0, true, false, true, true },
		{ "the same in the low 16 bits", "Pawn", Rotator(0x10000, 0, 0), 0, true, false, false, false },
		{ "a roll rate in the first title", "Pawn", Rotator(), 100, true, false, true, false },
		{ "without bRotateToDesired in the second", "Pawn", Rotator(0, 1000, 0), 0, false, false, true, false },
		{ "a fixed direction in the second", "Pawn", Rotator(), 0, false, true, false, true },
		{ "a player", "PlayerPawn", Rotator(), 0, false, false, true, true },
	};
	// The second title's step smoothing reads its own Pawn properties.
	auto withRoom = [](UClass* cls) { cls->StructSize = ((cls->StructSize + 7) & ~uint64_t(7)) + 16; };
	UClass* stepper = enginetest::NewDerivedClass(world->Class("Pawn"), "StoryStepper", withRoom);
	UClass* playerStepper = enginetest::NewDerivedClass(world->Class("PlayerPawn"), "StoryPlayerStepper", withRoom);
	const PropertyOffset savedPivot = PropOffsets_Actor.SavedPrePivotZ;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		for (const char* game : { "HP", "Game" })
		{
			qetest::AlteredGameScope scope(game);
			const bool second = std::string(game) == "Game";
			UClass* cls = std::string(c.cls) == "Pawn" ? stepper : playerStepper;
			UPawn* turner = world->Spawn<UPawn>(cls, vec3(), 10.0f, 10.0f, false);
			PropOffsets_Actor.SavedPrePivotZ = { cls->StructSize - 8, 1 };
			turner->DesiredRotation() = c.desired;
			turner->RotationRate() = Rotator(0, 0, c.rollRate);
			turner->bRotateToDesired() = c.rotateToDesired;
			turner->bFixedRotationDir() = c.fixedDirection;
			turner->Physics() = 2;
			Calls().clear();
			turner->TickPhysics(0.05f);
			std::vector<std::string> expected{ "Falling" };
			if (second ? c.rotatesInGame : c.rotatesInHP)
				expected.push_back("PawnRotation");
			EXPECT_EQ(Calls(), expected) << game;

			// Physics 8 turns a pawn in the first title only.
			turner->Physics() = 8;
			Calls().clear();
			turner->TickPhysics(0.05f);
			expected.clear();
			if (!second && c.rotatesInHP)
				expected.push_back("PawnRotation");
			EXPECT_EQ(Calls(), expected) << game << " in Physics 8";
		}
	}
	PropOffsets_Actor.SavedPrePivotZ = savedPivot;
}

TEST_F(PhysicsTickReal, OneLinkOfThePendingTouchChainPerStep)
{
	UClass* cls = world->Derived("Actor", "StoryToucher");
	bool clearing = false;
	UActor* a = nullptr;
	world->Handle(cls, "PostTouch", [&](UObject*, UObject*) {
		if (clearing)
			a->PendingTouch() = nullptr;
		return ExpressionValue();
	});
	for (bool clears : { false, true })
	{
		SCOPED_TRACE(clears ? "a handler that clears the chain" : "the chain");
		clearing = clears;
		world->Log->clear();
		a = world->Spawn(cls, vec3(), 10.0f, 10.0f, false);
		UActor* b = world->Spawn(cls, vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
		UActor* c = world->Spawn(cls, vec3(200.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
		a->PendingTouch() = b;
		b->PendingTouch() = c;
		a->Physics() = 2;
		a->TickPhysics(0.05f);
		ASSERT_EQ(world->Log->size(), 1u);
		EXPECT_EQ((*world->Log)[0].Object, b);
		EXPECT_EQ((*world->Log)[0].Argument, a);
		EXPECT_EQ(a->PendingTouch(), clears ? nullptr : c);
		EXPECT_EQ(b->PendingTouch(), clears ? c : nullptr);
	}
}
