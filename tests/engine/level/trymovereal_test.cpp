// ctest-labels: gamedata
// The swept move of actors of the real Engine.u: the zero-move threshold,
// which actors block which (players and projectiles by bBlockPlayers, the
// rest by bBlockActors), test-only moves, riders carried along, movers that
// encroach under script control, and the bumps and touches a move raises.
#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>

using leveltest::RealWorld;

namespace
{
	class TryMoveReal : public leveltest::RealWorldTest
	{
	};

	// The smallest float x with x * x not below 1e-8 (in float arithmetic).
	float SmallestTracedLength()
	{
		float x = std::sqrt(1e-8f);
		while (x * x >= 1e-8f)
			x = std::nextafter(x, 0.0f);
		while (x * x < 1e-8f)
			x = std::nextafter(x, 1.0f);
		return x;
	}
}

TEST_F(TryMoveReal, MovesBelowTheThresholdAreNotTraced)
{
	// A blocker half a unit ahead: any traced move toward it stops at once.
	UActor* mover = world->Spawn("Pawn", vec3(), 10.0f, 10.0f);
	UActor* blocker = world->Spawn("Pawn", vec3(20.5f, 0.0f, 0.0f), 10.0f, 10.0f);
	mover->bBlockActors() = true;
	blocker->bBlockActors() = true;

	float traced = SmallestTracedLength();
	float untraced = std::nextafter(traced, 0.0f);
	ASSERT_LT(untraced * untraced, 1e-8f);

	CollisionHit below = mover->TryMove(vec3(untraced, 0.0f, 0.0f), false, true);
	EXPECT_EQ(below.Time, 1.0f);
	EXPECT_EQ(below.Actor, nullptr);
	EXPECT_EQ(mover->Location().x, 0.0f);

	CollisionHit at = mover->TryMove(vec3(traced, 0.0f, 0.0f), false, true);
	EXPECT_EQ(at.Time, 0.0f);
	EXPECT_EQ(at.Actor, blocker);
	EXPECT_EQ(at.Normal, vec3(-1.0f, 0.0f, 0.0f));

	// Static or immovable actors are refused.
	mover->bMovable() = false;
	EXPECT_EQ(mover->TryMove(vec3(-50.0f, 0.0f, 0.0f), false, true).Time, 0.0f);
	mover->bMovable() = true;
	mover->bStatic() = true;
	EXPECT_EQ(mover->TryMove(vec3(-50.0f, 0.0f, 0.0f), false, true).Time, 0.0f);
	EXPECT_EQ(mover->Location().x, 0.0f);
}

TEST_F(TryMoveReal, WhoBlocksWhom)
{
	struct Flags
	{
		const char* cls;
		bool blockActors;
		bool blockPlayers;
	};
	struct Case
	{
		const char* what;
		Flags mover;
		Flags other;
		bool blocked;
	};
	const Case cases[] = {
		{ "pawns block pawns by bBlockActors", { "Pawn", true, false }, { "Pawn", true, false }, true },
		{ "... both must have it", { "Pawn", true, false }, { "Pawn", false, true }, false },
		{ "a player passes a pawn without bBlockPlayers", { "PlayerPawn", true, true }, { "Pawn", true, false }, false },
		{ "a player is blocked by bBlockPlayers", { "PlayerPawn", true, true }, { "Pawn", false, true }, true },
		{ "a pawn without bBlockPlayers passes a player", { "Pawn", true, false }, { "PlayerPawn", true, true }, false },
		{ "a projectile by bBlockPlayers", { "Projectile", false, true }, { "Decoration", false, true }, true },
		{ "a projectile passes bBlockActors alone", { "Projectile", true, false }, { "Decoration", true, false }, false },
		{ "no block flags: the full way", { "Actor", false, false }, { "Decoration", true, true }, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RealWorld w;
		UClass* otherClass = w.Derived(c.other.cls, "Obstacle");
		w.Handle(otherClass, "Touch");
		w.Handle(otherClass, "UnTouch");
		w.Handle(otherClass, "Bump");
		UActor* mover = w.Spawn(c.mover.cls, vec3(), 10.0f, 10.0f);
		UActor* other = w.Spawn(otherClass, vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		mover->bBlockActors() = c.mover.blockActors;
		mover->bBlockPlayers() = c.mover.blockPlayers;
		other->bBlockActors() = c.other.blockActors;
		other->bBlockPlayers() = c.other.blockPlayers;

		CollisionHit hit = mover->TryMove(vec3(200.0f, 0.0f, 0.0f), false, true);
		if (c.blocked)
		{
			// One unit short of the contact at 80.
			EXPECT_EQ(hit.Actor, other);
			EXPECT_NEAR(hit.Time, 79.0f / 200.0f, 1e-5f);
			EXPECT_NEAR(mover->Location().x, 79.0f, 1e-3f);
			EXPECT_EQ(w.Handlers(), std::vector<std::string>{ otherClass->Name.ToString() + ".Bump" });
		}
		else
		{
			// Through it: Touch on the way, UnTouch once it is left behind.
			EXPECT_EQ(hit.Time, 1.0f);
			EXPECT_EQ(mover->Location().x, 200.0f);
			std::string prefix = otherClass->Name.ToString() + ".";
			EXPECT_EQ(w.Handlers(), (std::vector<std::string>{ prefix + "Touch", prefix + "UnTouch" }));
		}
	}
}

TEST_F(TryMoveReal, TestOnlyReportsTheHitWithoutMoving)
{
	UActor* mover = world->Spawn("Pawn", vec3(), 10.0f, 10.0f);
	UActor* wall = world->Spawn("Pawn", vec3(0.0f, 100.0f, 0.0f), 10.0f, 10.0f);
	mover->bBlockActors() = true;
	wall->bBlockActors() = true;
	CollisionHit hit = mover->TryMove(vec3(0.0f, 200.0f, 0.0f), true, true);
	EXPECT_EQ(hit.Actor, wall);
	EXPECT_NEAR(hit.Time, 79.0f / 200.0f, 1e-5f);
	EXPECT_EQ(hit.Normal, vec3(0.0f, -1.0f, 0.0f));
	EXPECT_EQ(mover->Location(), vec3());

	// A platform in the way that the mover stands on blocks only ordinary moves.
	mover->SetBase(wall, false);
	EXPECT_EQ(mover->TryMove(vec3(0.0f, 200.0f, 0.0f), true, true).Actor, wall);
	EXPECT_EQ(mover->TryMove(vec3(0.0f, 200.0f, 0.0f), true, false).Time, 1.0f);
}

// A mover (Engine.Mover with a block brush 100 x 100 x 20) pushing into a
// pawn: EncroachingOn decides; true puts the mover back while its rider keeps
// its new place, false lets EncroachedBy follow on the pawn.
TEST_F(TryMoveReal, EncroachingOnDecidesWhetherTheMoverStays)
{
	for (bool refuse : { true, false })
	{
		SCOPED_TRACE(refuse ? "EncroachingOn true" : "EncroachingOn false");
		RealWorld w;
		UClass* moverClass = w.Derived("Mover", "Lift");
		UClass* pawnClass = w.Derived("Pawn", "Victim");
		w.Handle(moverClass, "EncroachingOn", [refuse](UObject*, UObject*) { return ExpressionValue::FromBool(refuse); });
		w.Handle(pawnClass, "EncroachedBy");

		UModel* brush = leveltest::NewModel("QeLiftBrush");
		leveltest::BspBuilder builder(brush);
		builder.AddBlock(vec3(-50.0f, -50.0f, -10.0f), vec3(50.0f, 50.0f, 10.0f));
		brush->PrimitiveBox = Box{ vec3(-50.0f, -50.0f, -10.0f), vec3(50.0f, 50.0f, 10.0f), true };

		UActor* lift = w.Spawn(moverClass, vec3(), 100.0f, 50.0f, false);
		lift->Brush() = brush;
		lift->bCollideActors() = true;
		lift->bBlockActors() = true;
		lift->bBlockPlayers() = true;
		w.Level->Collision.AddActor(lift);
		UActor* victim = w.Spawn(pawnClass, vec3(80.0f, 0.0f, 0.0f), 17.0f, 20.0f);
		victim->bBlockActors() = true;
		UActor* rider = w.Spawn("Actor", vec3(0.0f, 0.0f, 30.0f), 5.0f, 5.0f, false);
		rider->SetBase(lift, false);

		CollisionHit hit = lift->TryMove(vec3(30.0f, 0.0f, 0.0f), false, true);
		EXPECT_EQ(rider->Location(), vec3(30.0f, 0.0f, 30.0f));
		std::string lift_ = moverClass->Name.ToString() + ".";
		if (refuse)
		{
			EXPECT_EQ(hit.Time, 0.0f);
			EXPECT_EQ(lift->Location(), vec3());
			EXPECT_EQ(lift->HashedCenter, vec3());
			EXPECT_EQ(w.Handlers(), std::vector<std::string>{ lift_ + "EncroachingOn" });
		}
		else
		{
			EXPECT_EQ(hit.Time, 1.0f);
			EXPECT_EQ(lift->Location(), vec3(30.0f, 0.0f, 0.0f));
			EXPECT_EQ(w.Handlers(), (std::vector<std::string>{ lift_ + "EncroachingOn", pawnClass->Name.ToString() + ".EncroachedBy" }));
		}
		ASSERT_FALSE(w.Log->empty());
		EXPECT_EQ((*w.Log)[0].Argument, victim);
	}
}

// The first rider bumps into a post on the carried move and steps off its
// base in the Bump handler; the next riders are still carried.
TEST_F(TryMoveReal, ARiderThatDetachesDoesNotSkipTheNext)
{
	UClass* riderClass = world->Derived("Pawn", "Rider");
	world->Handle(riderClass, "Bump", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->SetBase(nullptr, false);
		return ExpressionValue();
	});
	UActor* platform = world->Spawn("Actor", vec3(), 50.0f, 10.0f, false);
	UActor* first = world->Spawn(riderClass, vec3(0.0f, 0.0f, 30.0f), 10.0f, 10.0f);
	UActor* second = world->Spawn("Actor", vec3(0.0f, 300.0f, 30.0f), 10.0f, 10.0f, false);
	UActor* third = world->Spawn("Actor", vec3(0.0f, -300.0f, 30.0f), 10.0f, 10.0f, false);
	UActor* post = world->Spawn("Pawn", vec3(30.0f, 0.0f, 30.0f), 5.0f, 10.0f);
	first->bBlockActors() = true;
	post->bBlockActors() = true;
	for (UActor* rider : { first, second, third })
		rider->SetBase(platform, false);

	platform->TryMove(vec3(40.0f, 0.0f, 0.0f), false, true);
	EXPECT_EQ(first->Base(), nullptr);
	EXPECT_NEAR(first->Location().x, 14.0f, 1e-3f);
	EXPECT_EQ(second->Location(), vec3(40.0f, 300.0f, 30.0f));
	EXPECT_EQ(third->Location(), vec3(40.0f, -300.0f, 30.0f));
	ASSERT_EQ(platform->Attached.Count, 2u);
	EXPECT_EQ(platform->Attached.Data[0], second);
}
