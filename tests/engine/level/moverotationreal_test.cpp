// ctest-labels: gamedata
// Moves with rotation of actors of the real Engine.u: the lookahead pulled
// back from what blocks, pure turns, riders carried and turned, the list of
// actors being moved kept right through errors, refused non-finite moves,
// movers pushing pawns and asking EncroachingOn, and the blocking rule.
#include "level/moverotation.h"
#include "level/modelcollider.h"

#include "core/errors.h"
#include "core/logger.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>

using leveltest::RealWorld;

namespace
{
	class MoveRotationReal : public leveltest::RealWorldTest
	{
	};

	// A 64-unit block model, as movers take for their brush.
	UModel* BlockModel(const char* name)
	{
		UModel* block = leveltest::NewModel(name);
		leveltest::BspBuilder(block).AddBlock(vec3(-32.0f), vec3(32.0f));
		block->RootOutside = 1;
		block->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
		return block;
	}

	int CountLines(const std::string& prefix)
	{
		int n = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
			n += line.Text.rfind(prefix, 0) == 0;
		return n;
	}
}

// A pawn moved by 10 toward a blocker whose surface is 5 ahead: the sweep
// reports it at 5/12 of the 12-unit swept vector, the pull-back gives 0.3 and
// the pawn stops 2 units short. One unit ahead the pulled-back time is
// negative: no move at all.
TEST_F(MoveRotationReal, TheLookaheadIsPulledBackFromWhatBlocks)
{
	struct Case
	{
		const char* what;
		float gap;
		float time;
		bool moved;
	};
	const Case cases[] = {
		{ "a wall 5 ahead", 5.0f, 0.3f, true },
		{ "a wall 1 ahead", 1.0f, 0.0f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RealWorld w;
		UActor* pawn = w.Spawn("Pawn", vec3(), 10.0f, 10.0f);
		UActor* wall = w.Spawn("Decoration", vec3(20.0f + c.gap, 0.0f, 0.0f), 10.0f, 10.0f);
		pawn->bBlockActors() = true;
		wall->bBlockActors() = true;

		TraceHit hit;
		EXPECT_EQ(pawn->MoveWithRotation(vec3(10.0f, 0.0f, 0.0f), pawn->Rotation(), hit), c.moved);
		EXPECT_NEAR(hit.Time, c.time, 2e-3f);
		EXPECT_EQ(hit.Actor, wall);
		EXPECT_NEAR(pawn->Location().x, c.moved ? c.gap - 2.0f : 0.0f, 0.02f);
		EXPECT_TRUE(MovingActors().IsEmpty());
	}

	// Nothing in the way: the whole move, Time 1.
	RealWorld w;
	UActor* free = w.Spawn("Pawn", vec3(), 10.0f, 10.0f);
	TraceHit hit;
	EXPECT_TRUE(free->MoveWithRotation(vec3(10.0f, 5.0f, 0.0f), Rotator(0, 100, 0), hit));
	EXPECT_EQ(hit.Time, 1.0f);
	EXPECT_EQ(free->Location(), vec3(10.0f, 5.0f, 0.0f));
	EXPECT_EQ(free->Rotation().Yaw, 100);

	// Static and immovable actors stay.
	free->bMovable() = false;
	EXPECT_FALSE(free->MoveWithRotation(vec3(10.0f, 0.0f, 0.0f), free->Rotation(), hit));
	EXPECT_EQ(free->Location(), vec3(10.0f, 5.0f, 0.0f));
}

// A turn in place of an actor nobody stands on only stores the rotation: its
// touches are left alone (a full move would end the touch of an actor it no
// longer overlaps). A rotation equal in the low 16 bits is no change at all.
// With a rider the full move runs and carries the rider round in the sense of
// the turn, turning it and its view too.
TEST_F(MoveRotationReal, PureTurnsAndRiders)
{
	UClass* cls = world->Derived("Actor", "Turner");
	world->Handle(cls, "UnTouch");
	UActor* turner = world->Spawn(cls, vec3(), 50.0f, 10.0f);
	UActor* far = world->Spawn(cls, vec3(500.0f, 0.0f, 0.0f), 10.0f, 10.0f);
	turner->BeginTouch(far);
	ASSERT_EQ(turner->TouchSlot(0), far);
	world->Log->clear();

	TraceHit hit;
	EXPECT_TRUE(turner->MoveWithRotation(vec3(0.00005f, 0.0f, 0.0f), Rotator(0, 4000, 0), hit));
	EXPECT_EQ(turner->Rotation().Yaw, 4000);
	EXPECT_EQ(turner->Location(), vec3());
	EXPECT_EQ(turner->TouchSlot(0), far);
	EXPECT_TRUE(world->Log->empty());

	turner->Rotation() = Rotator(0, 0, 0);
	EXPECT_TRUE(turner->MoveWithRotation(vec3(), Rotator(65536, 65536, -65536), hit));
	EXPECT_EQ(turner->Rotation().Yaw, 0);
	EXPECT_EQ(turner->Rotation().Pitch, 0);

	auto* rider = world->Spawn<UPawn>(world->Class("Pawn"), vec3(100.0f, 0.0f, 30.0f), 10.0f, 10.0f, false);
	rider->SetBase(turner, false);
	rider->Rotation() = Rotator(0, 100, 0);
	rider->ViewRotation() = Rotator(0, 100, 0);
	ASSERT_EQ(turner->StandingCount(), 1);

	EXPECT_TRUE(turner->MoveWithRotation(vec3(), Rotator(0, 16384, 0), hit));
	EXPECT_EQ(turner->Rotation().Yaw, 16384);
	EXPECT_NEAR(rider->Location().x, 0.0f, 1e-3f);
	EXPECT_NEAR(rider->Location().y, 100.0f, 1e-3f);
	EXPECT_EQ(rider->Location().z, 30.0f);
	EXPECT_EQ(rider->Rotation().Yaw, 100 + 16384);
	EXPECT_EQ(rider->ViewRotation().Yaw, 100 + 16384);
	// The full move ran: the touch of the far actor ended.
	EXPECT_EQ(turner->TouchSlot(0), nullptr);

	// A move carries the rider by the same vector.
	EXPECT_TRUE(turner->MoveWithRotation(vec3(10.0f, 0.0f, 0.0f), turner->Rotation(), hit));
	EXPECT_NEAR(rider->Location().x, 10.0f, 1e-3f);
	EXPECT_NEAR(rider->Location().y, 100.0f, 1e-3f);
}

// An error raised deep in a move (an EncroachingOn handler of a rider that
// answers with a number) leaves no actor on the list of actors being moved,
// and the rider where it was.
TEST_F(MoveRotationReal, TheMovingListIsEmptyAfterAnError)
{
	UClass* encroacher = world->Derived("Actor", "Encroacher");
	world->Handle(encroacher, "EncroachingOn", [](UObject*, UObject*) { return ExpressionValue::FromInt(3); });
	UActor* platform = world->Spawn("Actor", vec3(), 50.0f, 10.0f, false);
	UActor* rider = world->Spawn(encroacher, vec3(0.0f, 0.0f, 30.0f), 10.0f, 10.0f, false);
	UActor* blocker = world->Spawn("Decoration", vec3(35.0f, 0.0f, 30.0f), 10.0f, 10.0f);
	rider->bBlockActors() = true;
	blocker->bBlockActors() = true;
	rider->SetBase(platform, false);

	TraceHit hit;
	try
	{
		platform->MoveWithRotation(vec3(20.0f, 0.0f, 0.0f), Rotator(0, 100, 0), hit);
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("Not a bool value"), std::string::npos) << e.what();
	}
	EXPECT_TRUE(MovingActors().IsEmpty());
	EXPECT_EQ(rider->Location().x, 0.0f);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ encroacher->Name.ToString() + ".EncroachingOn" });
}

// Non-finite moves are refused with a logged line, at most 20 in a run.
TEST_F(MoveRotationReal, NonFiniteMovesAreRefusedAndLoggedTwentyTimes)
{
	UActor* actor = world->Spawn("Actor", vec3(1.0f, 2.0f, 3.0f), 10.0f, 10.0f);
	const float nan = std::nanf("");
	const vec3 refused[] = { vec3(nan, 0.0f, 0.0f), vec3(0.0f, INFINITY, 0.0f), vec3(0.0f, 0.0f, -INFINITY) };
	for (int i = 0; i < 25; i++)
	{
		TraceHit hit;
		hit.Time = 0.5f;
		hit.Actor = actor;
		EXPECT_FALSE(actor->MoveWithRotation(refused[i % 3], Rotator(0, 100, 0), hit));
		EXPECT_EQ(hit.Time, 1.0f);
		EXPECT_EQ(hit.Actor, nullptr);
		EXPECT_EQ(hit.Item, -1);
	}
	EXPECT_EQ(actor->Location(), vec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(actor->Rotation().Yaw, 0);
	EXPECT_EQ(CountLines("Refused moving "), 20);
	EXPECT_EQ(RefusedMoveCount(), 20);
	EXPECT_EQ(CountLines("Refused moving " + actor->Name.ToString() + " by or to a non-finite vector (0.000000,inf,0.000000)"), 7);
}

// A movable brush moving onto a pawn pushes it out of the way; a pawn that
// cannot get out of the way (a blocking decoration right behind it) stays
// where it stood and EncroachingOn decides: true refuses the mover's move.
TEST_F(MoveRotationReal, AMoverPushesAPawnAndAsksEncroachingOn)
{
	struct Case
	{
		const char* what;
		bool wallBehind;
		bool refuse;
	};
	const Case cases[] = {
		{ "free space: pushed, nothing asked", false, false },
		{ "stuck, the mover gives way", true, true },
		{ "stuck, the mover goes on", true, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RealWorld w;
		leveltest::BspBuilder(w.Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		UClass* moverClass = w.Derived("Mover", "Pusher");
		bool refuse = c.refuse;
		w.Handle(moverClass, "EncroachingOn", [refuse](UObject*, UObject*) { return ExpressionValue::FromBool(refuse); });
		auto* mover = w.Spawn<UMover>(moverClass, vec3(), 10.0f, 10.0f);
		w.Level->Collision.RemoveActor(mover);
		mover->Brush() = BlockModel("QePusherBlock");
		mover->bCollideWorld() = true;
		mover->bBlockActors() = true;
		mover->bBlockPlayers() = true;
		w.Level->Collision.AddActor(mover);
		UActor* pawn = w.Spawn("Pawn", vec3(60.0f, 0.0f, 0.0f), 20.0f, 20.0f);
		pawn->bBlockActors() = true;
		pawn->bCollideWorld() = true;
		if (c.wallBehind)
		{
			UActor* wall = w.Spawn("Decoration", vec3(100.0f, 0.0f, 0.0f), 20.0f, 40.0f);
			wall->bBlockActors() = true;
		}

		TraceHit hit;
		bool moved = mover->MoveWithRotation(vec3(20.0f, 0.0f, 0.0f), mover->Rotation(), hit);
		std::vector<std::string> expected;
		if (c.wallBehind)
			expected.push_back(moverClass->Name.ToString() + ".EncroachingOn");
		EXPECT_EQ(w.Handlers(), expected);
		EXPECT_EQ(moved, !c.refuse);
		EXPECT_EQ(mover->Location().x, c.refuse ? 0.0f : 20.0f);
		// Pushed the whole way; or, stuck against the wall, back where it stood.
		EXPECT_NEAR(pawn->Location().x, c.wallBehind ? 60.0f : 80.0f, 1e-3f);
		EXPECT_TRUE(MovingActors().IsEmpty());
	}
}

// The blocking rule: the world by bCollideWorld; a brush by bCollideWorld on
// the other side and bBlockPlayers toward a player with a viewport, else
// bBlockActors; between other actors each must block the other, by
// bBlockPlayers toward a player or projectile.
TEST_F(MoveRotationReal, TheBlockingRule)
{
	struct Side
	{
		const char* cls;
		bool collideWorld;
		bool blockActors;
		bool blockPlayers;
		bool brush;
	};
	struct Case
	{
		const char* what;
		Side self;
		Side other;
		bool blocks;
	};
	const Case cases[] = {
		{ "pawns by bBlockActors", { "Pawn", false, true, false, false }, { "Pawn", false, true, false, false }, true },
		{ "... on both sides", { "Pawn", false, true, false, false }, { "Pawn", false, false, true, false }, false },
		{ "a projectile is met with bBlockPlayers", { "Projectile", false, true, false, false }, { "Decoration", false, false, true, false }, true },
		{ "... and meets with bBlockActors", { "Projectile", false, false, true, false }, { "Decoration", false, false, true, false }, false },
		{ "a pawn toward a projectile by bBlockPlayers", { "Decoration", false, false, true, false }, { "Projectile", false, true, false, false }, true },
		{ "a brush needs the mover's bCollideWorld", { "Pawn", false, true, true, false }, { "Mover", false, true, true, true }, false },
		{ "a brush blocks by bBlockActors", { "Pawn", true, false, false, false }, { "Mover", false, true, false, true }, true },
		{ "a PlayerPawn without a viewport is no player", { "PlayerPawn", true, false, false, false }, { "Mover", false, true, false, true }, true },
		{ "a moving brush needs the other's bCollideWorld", { "Mover", false, true, true, true }, { "Pawn", false, true, true, false }, false },
		{ "a moving brush blocks by its bBlockActors", { "Mover", false, true, false, true }, { "Pawn", true, false, false, false }, true },
	};
	UModel* block = BlockModel("QeRuleBlock");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RealWorld w;
		auto make = [&](const Side& side, const vec3& at) {
			UActor* actor = w.Spawn(side.cls, at, 10.0f, 10.0f, false);
			actor->bCollideWorld() = side.collideWorld;
			actor->bBlockActors() = side.blockActors;
			actor->bBlockPlayers() = side.blockPlayers;
			if (side.brush)
				actor->Brush() = block;
			return actor;
		};
		UActor* self = make(c.self, vec3());
		UActor* other = make(c.other, vec3(100.0f, 0.0f, 0.0f));
		EXPECT_EQ(self->ShouldBlock(other), c.blocks);
	}

	RealWorld w;
	UActor* actor = w.Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	actor->bCollideWorld() = true;
	EXPECT_TRUE(actor->ShouldBlock(w.Info));
	actor->bCollideWorld() = false;
	actor->bBlockActors() = true;
	EXPECT_FALSE(actor->ShouldBlock(w.Info));
}

// Cylinders overlap strictly; brushes and the LevelInfo never.
TEST_F(MoveRotationReal, CylindersOverlapStrictly)
{
	UActor* a = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	UActor* b = world->Spawn("Actor", vec3(19.9f, 0.0f, 19.9f), 10.0f, 10.0f, false);
	EXPECT_TRUE(a->CylindersOverlap(b));
	world->Place(b, vec3(20.0f, 0.0f, 0.0f));
	EXPECT_FALSE(a->CylindersOverlap(b));
	world->Place(b, vec3(0.0f, 0.0f, 20.0f));
	EXPECT_FALSE(a->CylindersOverlap(b));
	world->Place(b, vec3());
	EXPECT_FALSE(a->CylindersOverlap(world->Info));
	auto* brush = world->Spawn<UMover>(world->Class("Mover"), vec3(), 10.0f, 10.0f, false);
	brush->Brush() = BlockModel("QeOverlapBlock");
	EXPECT_FALSE(a->CylindersOverlap(brush));
	EXPECT_FALSE(brush->CylindersOverlap(a));
}

// What a move raises: Bump on what blocked it, then on the mover; Touch on
// what it passed through on the way (not blocking), UnTouch once it is left
// behind; a quiet move raises none of them.
TEST_F(MoveRotationReal, BumpTouchAndUnTouch)
{
	UClass* moverClass = world->Derived("Pawn", "Walker");
	UClass* otherClass = world->Derived("Decoration", "Thing");
	for (UClass* cls : { moverClass, otherClass })
	{
		for (const char* event : { "Bump", "Touch", "UnTouch" })
			world->Handle(cls, event);
	}
	UActor* walker = world->Spawn(moverClass, vec3(), 10.0f, 10.0f);
	UActor* passed = world->Spawn(otherClass, vec3(50.0f, 0.0f, 0.0f), 10.0f, 10.0f);
	UActor* wall = world->Spawn(otherClass, vec3(200.0f, 0.0f, 0.0f), 10.0f, 10.0f);
	walker->bBlockActors() = true;
	wall->bBlockActors() = true;
	const std::string m = moverClass->Name.ToString() + ".";
	const std::string o = otherClass->Name.ToString() + ".";

	TraceHit hit;
	EXPECT_TRUE(walker->MoveWithRotation(vec3(300.0f, 0.0f, 0.0f), walker->Rotation(), hit));
	EXPECT_EQ(hit.Actor, wall);
	// 2 units short of the contact at 180 (less the sweep's own back-off).
	EXPECT_NEAR(walker->Location().x, 178.0f, 0.5f);
	ASSERT_EQ(world->Handlers(), (std::vector<std::string>{ o + "Bump", m + "Bump", m + "Touch", o + "Touch", m + "UnTouch", o + "UnTouch" }));
	EXPECT_EQ((*world->Log)[0].Object, wall);
	EXPECT_EQ((*world->Log)[0].Argument, walker);
	EXPECT_EQ((*world->Log)[3].Object, passed);

	// Quiet: through the passed actor and back, nothing raised.
	world->Log->clear();
	EXPECT_TRUE(walker->MoveWithRotation(vec3(-128.0f, 0.0f, 0.0f), walker->Rotation(), hit, true));
	EXPECT_NEAR(walker->Location().x, 50.0f, 0.5f);
	EXPECT_TRUE(world->Log->empty());
	EXPECT_EQ(walker->TouchSlot(0), nullptr);
}

// The second title's push of a turning mover: ten times the way another
// actor is carried by the turn (roll, then pitch, then yaw).
TEST_F(MoveRotationReal, RotationPushOffset)
{
	struct Case
	{
		const char* what;
		vec3 other;
		Rotator turn;
		vec3 push;
	};
	const Case cases[] = {
		{ "a quarter turn of yaw", vec3(100.0f, 0.0f, 0.0f), Rotator(0, 16384, 0), vec3(-1000.0f, 1000.0f, 0.0f) },
		{ "a quarter turn of roll back", vec3(0.0f, 100.0f, 0.0f), Rotator(0, 0, -16384), vec3(0.0f, -1000.0f, 1000.0f) },
		{ "a quarter turn of pitch", vec3(100.0f, 0.0f, 0.0f), Rotator(16384, 0, 0), vec3(-1000.0f, 0.0f, 1000.0f) },
		{ "no turn", vec3(30.0f, 40.0f, 50.0f), Rotator(0, 65536, 0), vec3() },
	};
	UActor* mover = world->Spawn("Actor", vec3(10.0f, 20.0f, 30.0f), 10.0f, 10.0f, false);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* other = world->Spawn("Actor", mover->Location() + c.other, 10.0f, 10.0f, false);
		vec3 push = mover->RotationPushOffset(other, c.turn);
		EXPECT_NEAR(push.x, c.push.x, 1e-2f);
		EXPECT_NEAR(push.y, c.push.y, 1e-2f);
		EXPECT_NEAR(push.z, c.push.z, 1e-2f);
	}
}
