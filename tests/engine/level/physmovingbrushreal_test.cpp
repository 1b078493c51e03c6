// ctest-labels: gamedata
// Movers of the real Engine.u travelling between key frames: the standard
// routine's rate, glide and arrival, a blocked mover trying again, and the
// Harry Potter titles' routine with their Mover's own alpha and rate (on a
// Mover class of the test's own that declares the titles' properties) and
// the second title's springy arrival.
#include "level/moverphysics.h"

#include "package/properties.h"

#include "core/errors.h"

#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cmath>

using leveltest::RealWorld;

namespace
{
	class MovingBrushReal : public leveltest::RealWorldTest
	{
	};

	// A class named Mover below the real one that declares the story titles'
	// Mover properties after the inherited ones.
	UClass* StoryMoverClass(RealWorld& w)
	{
		UClass* base = w.Class("Mover");
		UClass* cls = GC::New<UClass>(NameString("Mover"), base, ObjectFlags(0));
		cls->Package = base->Package;
		cls->Properties = base->Properties;
		cls->Alignment = base->Alignment;
		cls->ProbeEventMask = ~uint64_t(0);
		uint64_t offset = (base->StructSize + 3) & ~uint64_t(3);
		auto add = [&](UProperty* property, uint64_t size) {
			property->DataOffset = offset;
			offset += size;
			cls->Properties.Add(property);
		};
		add(GC::New<UFloatProperty>(NameString("PhysAlpha"), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UFloatProperty>(NameString("PhysRate"), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UFloatProperty>(NameString("MoverSpringTime"), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UFloatProperty>(NameString("MoverMaxAmplitude"), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UByteProperty>(NameString("MoverFluctuations"), nullptr, ObjectFlags(0)), 4);
		for (const char* name : { "HitPosition", "HitNormal" })
		{
			auto* vector = GC::New<UFloatProperty>(NameString(name), nullptr, ObjectFlags(0));
			vector->ArrayDimension = 3;
			add(vector, 12);
		}
		cls->StructSize = offset;
		cls->PropertyData.Init(cls);
		return cls;
	}

	template<typename T>
	T& Story(UMover* mover, MoverStoryPropertyTable::Entry entry)
	{
		PropertyOffset offset;
		offset.DataOffset = uint64_t(MoverStoryProperties(mover).Entries[entry].Offset);
		return PropertyRef<T>(mover, offset);
	}

	// A mover on its way from the origin to key 1 at (1000, 0, 0), turning to
	// yaw 4000, not colliding.
	UMover* NewMover(RealWorld& w, UClass* cls)
	{
		auto* mover = w.Spawn<UMover>(cls, vec3(), 10.0f, 10.0f, false);
		mover->Physics() = 9;
		mover->KeyNum() = 1;
		mover->PrevKeyNum() = 0;
		mover->NumKeys() = 2;
		mover->KeyPos()[1] = vec3(1000.0f, 0.0f, 0.0f);
		mover->KeyRot()[1] = Rotator(0, 4000, 0);
		mover->BasePos() = vec3();
		mover->BaseRot() = Rotator();
		mover->OldPos() = vec3();
		mover->OldRot() = Rotator();
		mover->MoverGlideType() = 0;
		mover->PhysAlpha() = 0.0f;
		mover->bInterpolating() = true;
		return mover;
	}
}

// The rate in key distances per second, the smooth start of glide type 1 and
// a key number above 7 taken as 7.
TEST_F(MovingBrushReal, TheRateAndGlideShapeTheWay)
{
	struct Case
	{
		const char* what;
		uint8_t glide;
		uint8_t key;
		float x;
	};
	const Case cases[] = {
		{ "straight", 0, 1, 10.0f },
		{ "glide type 1", 1, 1, 1000.0f * 0.000298f },
		{ "key 9 is key 7", 0, 9, 5.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RealWorld w;
		UMover* mover = NewMover(w, w.Class("Mover"));
		mover->MoverGlideType() = c.glide;
		mover->KeyNum() = c.key;
		mover->KeyPos()[7] = vec3(500.0f, 0.0f, 0.0f);
		mover->KeyRot()[7] = Rotator(0, 4000, 0);
		mover->PhysRate() = 0.5f;
		mover->PhysMovingBrush(0.02f);
		EXPECT_NEAR(mover->PhysAlpha(), 0.01f, 1e-7f);
		EXPECT_NEAR(mover->Location().x, c.x, 1e-3f);
		EXPECT_EQ(mover->OldLocation(), vec3());
		EXPECT_NEAR(mover->Velocity().x, c.x / 0.02f, 0.05f);
		EXPECT_TRUE(mover->bInterpolating());
	}
}

// An overshoot reaches alpha 1 exactly: the key's pose, one InterpolateEnd
// with None, interpolation over; the time left is not used.
TEST_F(MovingBrushReal, ArrivingEndsTheMoveWithOneInterpolateEnd)
{
	UClass* cls = world->Derived("Mover", "Door");
	world->Handle(cls, "InterpolateEnd");
	UMover* mover = NewMover(*world, cls);
	mover->PhysAlpha() = 0.995f;
	mover->PhysRate() = 1.0f;
	mover->PhysMovingBrush(0.02f);
	EXPECT_EQ(mover->PhysAlpha(), 1.0f);
	EXPECT_EQ(mover->Location(), vec3(1000.0f, 0.0f, 0.0f));
	EXPECT_EQ(mover->Rotation().Yaw, 4000);
	EXPECT_FALSE(mover->bInterpolating());
	ASSERT_EQ(world->Log->size(), 1u);
	EXPECT_EQ((*world->Log)[0].Handler, cls->Name.ToString() + ".InterpolateEnd");
	EXPECT_EQ((*world->Log)[0].Argument, nullptr);

	// Nothing more once arrived; no time is no velocity change.
	mover->PhysMovingBrush(0.02f);
	EXPECT_EQ(world->Log->size(), 1u);
	mover->Velocity() = vec3(1.0f, 2.0f, 3.0f);
	mover->PhysMovingBrush(0.0f);
	EXPECT_EQ(mover->Velocity(), vec3(1.0f, 2.0f, 3.0f));
}

// A mover whose move a pawn refuses (EncroachingOn true) keeps its alpha and
// rotation and tries again in each step; one already at alpha 1 ends the
// step instead of trying the same move forever.
TEST_F(MovingBrushReal, ABlockedMoverTriesAgainEachStep)
{
	UClass* cls = world->Derived("Mover", "Blocked");
	world->Handle(cls, "EncroachingOn", [](UObject*, UObject*) { return ExpressionValue::FromBool(true); });
	UModel* block = leveltest::NewModel("QeDoorBlock");
	leveltest::BspBuilder(block).AddBlock(vec3(-32.0f), vec3(32.0f));
	block->RootOutside = 1;
	block->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
	UMover* mover = NewMover(*world, cls);
	mover->Brush() = block;
	mover->bCollideActors() = true;
	mover->bBlockActors() = true;
	mover->bBlockPlayers() = true;
	world->Level->Collision.AddActor(mover);
	UActor* pawn = world->Spawn("Pawn", vec3(50.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	pawn->bBlockActors() = true;
	pawn->bBlockPlayers() = true;
	mover->PhysRate() = 1.0f;

	for (int step = 1; step <= 3; step++)
	{
		mover->PhysMovingBrush(0.02f);
		EXPECT_EQ(mover->PhysAlpha(), 0.0f);
		EXPECT_EQ(mover->Location(), vec3());
		EXPECT_EQ(mover->Rotation().Yaw, 0);
		EXPECT_TRUE(mover->bInterpolating());
		EXPECT_EQ(world->Log->size(), size_t(step));
	}

	// At the key already: one try per step.
	mover->PhysAlpha() = 1.0f;
	mover->KeyPos()[1] = vec3(20.0f, 0.0f, 0.0f);
	world->Log->clear();
	mover->PhysMovingBrush(0.02f);
	EXPECT_EQ(world->Log->size(), 1u);
	EXPECT_EQ(mover->Location(), vec3());
}

// Not a mover, or not interpolating: nothing moves, the velocity follows.
TEST_F(MovingBrushReal, OnlyInterpolatingMoversMove)
{
	UActor* actor = world->Spawn("Actor", vec3(5.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
	actor->bInterpolating() = true;
	actor->PhysRate() = 1.0f;
	actor->Velocity() = vec3(9.0f, 9.0f, 9.0f);
	actor->PhysMovingBrush(0.02f);
	EXPECT_EQ(actor->Location(), vec3(5.0f, 0.0f, 0.0f));
	EXPECT_EQ(actor->Velocity(), vec3());
	EXPECT_EQ(actor->OldLocation(), vec3(5.0f, 0.0f, 0.0f));

	UMover* mover = NewMover(*world, world->Class("Mover"));
	mover->bInterpolating() = false;
	mover->PhysRate() = 1.0f;
	mover->PhysMovingBrush(0.02f);
	EXPECT_EQ(mover->Location(), vec3());
	EXPECT_EQ(mover->PhysAlpha(), 0.0f);
}

// The second title's arrival: straight to the key at d, then dips each half
// as deep as the one before; a move time of 0 counts as d 0.75.
TEST_F(MovingBrushReal, TheSpringyArrivalOfTheSecondTitle)
{
	qetest::AlteredGameScope game("Game");
	UMover* mover = NewMover(*world, StoryMoverClass(*world));
	mover->MoveTime() = 2.0f;
	Story<float>(mover, MoverStoryPropertyTable::MoverSpringTime) = 0.5f;
	Story<float>(mover, MoverStoryPropertyTable::MoverMaxAmplitude) = 0.2f;
	Story<uint8_t>(mover, MoverStoryPropertyTable::MoverFluctuations) = 2;

	struct Case
	{
		float x;
		float eased;
	};
	const Case cases[] = {
		{ 0.375f, 0.5f },
		{ 0.75f, 1.0f },
		{ 0.78125f, 0.9f },
		{ 0.8125f, 0.8f },
		{ 0.875f, 1.0f },
		{ 0.9375f, 0.9f },
		{ 1.0f, 1.0f },
		{ 1.5f, 1.0f },
	};
	for (const Case& c : cases)
		EXPECT_NEAR(MoverSpringEase(mover, c.x), c.eased, 1e-5f) << "alpha " << c.x;

	// Out-of-range settings fall back: d 0.75, amplitude 0.1, one dip.
	mover->MoveTime() = 0.0f;
	Story<float>(mover, MoverStoryPropertyTable::MoverMaxAmplitude) = 1.0f;
	Story<uint8_t>(mover, MoverStoryPropertyTable::MoverFluctuations) = 0;
	EXPECT_NEAR(MoverSpringEase(mover, 0.375f), 0.5f, 1e-6f);
	EXPECT_NEAR(MoverSpringEase(mover, 0.875f), 0.9f, 1e-5f);
	mover->MoveTime() = 0.4f;
	EXPECT_NEAR(MoverSpringEase(mover, 0.375f), 0.5f, 1e-6f);
}

// The story titles' routine moves by their Mover's own alpha and rate (the
// Actor's stay), raises "KeyFrameReached" on arrival, glides with the spring
// only toward the last key, and a move that is blocked stops the mover and
// records the hit.
TEST_F(MovingBrushReal, TheStoryTitlesRoutine)
{
	qetest::AlteredGameScope game("Game");
	UClass* cls = StoryMoverClass(*world);
	world->Handle(cls, "KeyFrameReached");
	UMover* mover = NewMover(*world, cls);
	mover->MoverGlideType() = 2;
	mover->MoveTime() = 2.0f;
	Story<float>(mover, MoverStoryPropertyTable::MoverSpringTime) = 0.5f;
	Story<float>(mover, MoverStoryPropertyTable::PhysRate) = 0.5f;
	mover->PhysRate() = 7.0f;

	mover->PhysMovingBrush(0.02f);
	EXPECT_NEAR(Story<float>(mover, MoverStoryPropertyTable::PhysAlpha), 0.01f, 1e-7f);
	EXPECT_EQ(mover->PhysAlpha(), 0.0f);
	EXPECT_NEAR(mover->Location().x, 1000.0f * 0.01f / 0.75f, 1e-3f);
	EXPECT_NEAR(mover->Velocity().x, mover->Location().x / 0.02f, 1e-2f);

	// Toward a key that is not the last one: straight.
	mover->NumKeys() = 3;
	Story<float>(mover, MoverStoryPropertyTable::PhysAlpha) = 0.0f;
	UMover::StoryMoverStep(mover, 0.02f);
	EXPECT_NEAR(mover->Location().x, 10.0f, 1e-3f);

	Story<float>(mover, MoverStoryPropertyTable::PhysAlpha) = 0.995f;
	UMover::StoryMoverStep(mover, 0.02f);
	EXPECT_EQ(Story<float>(mover, MoverStoryPropertyTable::PhysAlpha), 1.0f);
	EXPECT_EQ(mover->Location(), vec3(1000.0f, 0.0f, 0.0f));
	EXPECT_FALSE(mover->bInterpolating());
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ cls->Name.ToString() + ".KeyFrameReached" });

	// Blocked by a pawn on the way: stopped where it met it, hit recorded.
	world->Level->Collision.RemoveActor(mover);
	mover->bCollideActors() = true;
	mover->bBlockActors() = true;
	world->Level->Collision.AddActor(mover);
	UActor* pawn = world->Spawn("Pawn", vec3(1100.0f, 0.0f, 0.0f), 10.0f, 10.0f);
	pawn->bBlockActors() = true;
	mover->OldPos() = mover->Location();
	mover->KeyPos()[1] = vec3(1200.0f, 0.0f, 0.0f);
	mover->bInterpolating() = true;
	Story<float>(mover, MoverStoryPropertyTable::PhysAlpha) = 0.0f;
	Story<float>(mover, MoverStoryPropertyTable::PhysRate) = 100.0f;
	mover->MoverGlideType() = 0;
	UMover::StoryMoverStep(mover, 0.02f);
	EXPECT_FALSE(mover->bInterpolating());
	EXPECT_LT(mover->Location().x, 1081.0f);
	EXPECT_GT(mover->Location().x, 1070.0f);
	EXPECT_EQ(Story<vec3>(mover, MoverStoryPropertyTable::HitNormal), vec3(-1.0f, 0.0f, 0.0f));
	EXPECT_GT(Story<vec3>(mover, MoverStoryPropertyTable::HitPosition).x, 1070.0f);
	EXPECT_EQ(world->Handlers().size(), 1u);
}

// The first title's Mover must declare its own PhysAlpha.
TEST_F(MovingBrushReal, TheStoryTitlesNeedTheirOwnMoverAlpha)
{
	qetest::AlteredGameScope game("HP");
	UMover* mover = NewMover(*world, world->Derived("Mover", "PlainMover"));
	try
	{
		mover->PhysMovingBrush(0.02f);
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_EQ(std::string(e.what()).rfind("HP1: expected Mover.PhysAlpha to shadow Actor.PhysAlpha", 0), 0u) << e.what();
	}
	EXPECT_EQ(mover->Location(), vec3());

	// Anything but a mover is left alone.
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	EXPECT_EQ(UMover::StoryMoverStep(actor, 0.02f), 0.0f);
}

// In the story titles a mover that collides with the world falls with its
// zone's gravity, its key frames along; one that does not stays.
TEST_F(MovingBrushReal, StoryMoversFallWithTheirKeyFrames)
{
	qetest::AlteredGameScope game("HP");
	leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
	world->Info->ZoneGravity() = vec3(0.0f, 0.0f, -100.0f);
	for (bool collideWorld : { false, true })
	{
		SCOPED_TRACE(collideWorld ? "colliding with the world" : "not colliding");
		UMover* mover = NewMover(*world, StoryMoverClass(*world));
		mover->bCollideWorld() = collideWorld;
		mover->Region<PointRegion>().Zone = world->Info;
		mover->Velocity() = vec3();
		Story<float>(mover, MoverStoryPropertyTable::PhysAlpha) = 0.0f;
		Story<float>(mover, MoverStoryPropertyTable::PhysRate) = 0.0f;
		UMover::StoryMoverStep(mover, 0.02f);
		const float drop = collideWorld ? -100.0f * 0.02f * 0.02f / 2.0f : 0.0f;
		EXPECT_NEAR(mover->Location().z, drop, 1e-6f);
		EXPECT_NEAR(mover->KeyPos()[1].z, drop, 1e-6f);
		EXPECT_NEAR(mover->OldPos().z, drop, 1e-6f);
		EXPECT_NEAR(mover->Velocity().z, collideWorld ? -2.0f : 0.0f, 1e-6f);
		EXPECT_TRUE(mover->bInterpolating());
	}
}
