// ctest-labels: gamedata
// Actors of the real Engine.u moving along chains of InterpolationPoints: the
// four-point and the straight path, arrivals with their InterpolateEnd pairs
// and the time left over, moving backward, points passed over, chains that
// loop, and a player's field of view.
#include "level/moverphysics.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <cmath>

using leveltest::RealWorld;

namespace
{
	class InterpolatingReal : public leveltest::RealWorldTest
	{
	};

	// Points at the locations, linked through Next and Prev in order.
	std::vector<UInterpolationPoint*> Chain(RealWorld& w, UClass* cls, const std::vector<vec3>& locations)
	{
		std::vector<UInterpolationPoint*> points;
		for (const vec3& location : locations)
		{
			auto* point = w.Spawn<UInterpolationPoint>(cls, location, 10.0f, 10.0f, false);
			point->RateModifier() = 1.0f;
			point->GameSpeedModifier() = 1.0f;
			point->FovModifier() = 1.0f;
			point->bSkipNextPath() = false;
			point->Next() = nullptr;
			point->Prev() = nullptr;
			if (!points.empty())
			{
				points.back()->Next() = point;
				point->Prev() = points.back();
			}
			points.push_back(point);
		}
		return points;
	}

	UActor* Traveller(RealWorld& w, UClass* cls, UInterpolationPoint* target, float alpha, float rate)
	{
		UActor* actor = w.Spawn(cls, target->Location(), 10.0f, 10.0f, false);
		actor->Physics() = 8;
		actor->bInterpolating() = true;
		actor->Target() = target;
		actor->PhysAlpha() = alpha;
		actor->PhysRate() = rate;
		return actor;
	}
}

// With both neighbours present the path is the four-point spline: at alpha 0
// it is (0.5625 P + C + 0.5625 N) / 2.125, not C. Without them it is the
// straight line, the rotation blended per component and truncated.
TEST_F(InterpolatingReal, TheFourPointAndTheStraightPath)
{
	UClass* pointClass = world->Class("InterpolationPoint");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), vec3(200.0f, 100.0f, 0.0f), vec3(300.0f, 0.0f, 50.0f) });
	UActor* actor = Traveller(*world, world->Class("Actor"), points[1], 0.0f, 1e-6f);
	actor->PhysInterpolating(0.02f);
	const vec3 expected = (points[0]->Location() * 0.5625f + points[1]->Location() + points[2]->Location() * 0.5625f) / 2.125f;
	EXPECT_NEAR(actor->Location().x, expected.x, 1e-3f);
	EXPECT_NEAR(actor->Location().y, expected.y, 1e-3f);
	EXPECT_NEAR(actor->Location().z, expected.z, 1e-3f);
	EXPECT_EQ(actor->Target(), points[1]);

	// The rotator blend: integer components, weights 0.5625, 1, 0.5625, 0.
	Rotator blended = RotatorSplineBlend(Rotator(0, 1000, 0), Rotator(0, 2000, 17), Rotator(0, 3001, 0), Rotator(5, 9999, 0), 0.0f);
	EXPECT_EQ(blended.Yaw, int32_t((1.0f / 2.125f) * float(562 + 2000 + 1688)));
	EXPECT_EQ(blended.Roll, 8);
	EXPECT_EQ(blended.Pitch, 0);

	RealWorld w;
	auto two = Chain(w, w.Class("InterpolationPoint"), { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f) });
	two[0]->Rotation() = Rotator(0, 0, 0);
	two[1]->Rotation() = Rotator(0, 999, -999);
	UActor* straight = Traveller(w, w.Class("Actor"), two[0], 0.0f, 12.5f);
	straight->PhysInterpolating(0.02f);
	EXPECT_NEAR(straight->PhysAlpha(), 0.25f, 1e-6f);
	EXPECT_NEAR(straight->Location().x, 25.0f, 1e-4f);
	EXPECT_EQ(straight->Rotation().Yaw, 249);
	EXPECT_EQ(straight->Rotation().Roll, -249);
	EXPECT_NEAR(straight->Velocity().x, 25.0f / 0.02f, 0.01f);
}

// Overshooting the end of a segment by a quarter at rate 2 leaves 0.125 s,
// spent on the next segment after InterpolateEnd on the point (with the
// actor) and on the actor (with the point).
TEST_F(InterpolatingReal, ArrivalsRaiseTheirEventsAndGoOnWithTheTimeLeft)
{
	UClass* pointClass = world->Derived("InterpolationPoint", "Stop");
	UClass* actorClass = world->Derived("Actor", "Rider");
	world->Handle(pointClass, "InterpolateEnd");
	world->Handle(actorClass, "InterpolateEnd");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), vec3(100.0f, 200.0f, 0.0f) });
	UActor* actor = Traveller(*world, actorClass, points[0], 0.85f, 2.0f);

	actor->PhysInterpolating(0.2f);
	ASSERT_EQ(world->Log->size(), 2u);
	EXPECT_EQ((*world->Log)[0].Object, points[0]);
	EXPECT_EQ((*world->Log)[0].Argument, actor);
	EXPECT_EQ((*world->Log)[1].Object, actor);
	EXPECT_EQ((*world->Log)[1].Argument, points[0]);
	EXPECT_EQ(actor->Target(), points[1]);
	EXPECT_NEAR(actor->PhysAlpha(), 0.25f, 1e-5f);
	EXPECT_NEAR(actor->Location().x, 100.0f, 1e-3f);
	EXPECT_NEAR(actor->Location().y, 50.0f, 1e-3f);

	// At the end of the chain the motion stops; interpolation stays on.
	world->Log->clear();
	actor->PhysInterpolating(1.0f);
	EXPECT_EQ(world->Log->size(), 2u);
	EXPECT_EQ(actor->Target(), points[2]);
	EXPECT_EQ(actor->PhysAlpha(), 0.0f);
	EXPECT_NEAR(actor->Location().y, 200.0f, 1e-3f);
	EXPECT_TRUE(actor->bInterpolating());
	actor->PhysInterpolating(1.0f);
	EXPECT_EQ(world->Log->size(), 2u);
	EXPECT_EQ(actor->Velocity(), vec3());
}

// Backward: arriving at the start of the segment sets alpha 1 and goes on
// from the point before.
TEST_F(InterpolatingReal, MovingBackward)
{
	UClass* pointClass = world->Class("InterpolationPoint");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 0.0f) });
	UActor* actor = Traveller(*world, world->Class("Actor"), points[1], 0.1f, -1.0f);
	actor->PhysInterpolating(0.2f);
	EXPECT_EQ(actor->Target(), points[0]);
	EXPECT_NEAR(actor->PhysAlpha(), 0.9f, 1e-5f);
	EXPECT_NEAR(actor->Location().x, 90.0f, 1e-3f);
}

// Nothing moves without a rate, without bInterpolating, or without a target
// and its next point; a target of another class is an error.
TEST_F(InterpolatingReal, WhatStopsTheMotion)
{
	UClass* pointClass = world->Class("InterpolationPoint");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f) });
	UActor* actor = Traveller(*world, world->Class("Actor"), points[0], 0.0f, 0.0f);
	actor->Velocity() = vec3(5.0f, 5.0f, 5.0f);
	actor->PhysInterpolating(0.02f);
	EXPECT_EQ(actor->Location(), vec3());
	EXPECT_EQ(actor->Velocity(), vec3());

	actor->PhysRate() = 1.0f;
	actor->bInterpolating() = false;
	actor->PhysInterpolating(0.02f);
	EXPECT_EQ(actor->Location(), vec3());

	actor->bInterpolating() = true;
	actor->Target() = points[1];
	actor->PhysInterpolating(0.02f);
	EXPECT_EQ(actor->Location(), vec3());

	// No time: not even the velocity changes.
	actor->Velocity() = vec3(5.0f, 5.0f, 5.0f);
	actor->PhysInterpolating(0.0f);
	EXPECT_EQ(actor->Velocity(), vec3(5.0f, 5.0f, 5.0f));

	actor->Target() = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	EXPECT_THROW(actor->PhysInterpolating(0.02f), std::exception);
}

// Points marked bSkipNextPath never become the target; a loop of marked
// points leads nowhere, and a chain that loops at a huge rate ends the step.
TEST_F(InterpolatingReal, SkippedPointsAndLoopingChains)
{
	UClass* pointClass = world->Class("InterpolationPoint");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f) });
	points[1]->bSkipNextPath() = true;
	UActor* actor = Traveller(*world, world->Class("Actor"), points[0], 0.99f, 1.0f);
	actor->PhysInterpolating(0.02f);
	EXPECT_EQ(actor->Target(), points[2]);

	// A ring of two marked points after the first.
	points[2]->bSkipNextPath() = true;
	points[2]->Next() = points[1];
	actor->Target() = points[0];
	actor->PhysAlpha() = 0.99f;
	actor->PhysInterpolating(0.02f);
	EXPECT_EQ(actor->Target(), nullptr);

	// A ring of plain points run at a rate that never uses up the time.
	RealWorld w;
	auto ring = Chain(w, w.Class("InterpolationPoint"), { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f) });
	ring[1]->Next() = ring[0];
	ring[0]->Prev() = ring[1];
	UActor* spinner = Traveller(w, w.Class("Actor"), ring[0], 0.0f, 1e30f);
	spinner->PhysInterpolating(0.02f);
	EXPECT_TRUE(spinner->Target() == ring[0] || spinner->Target() == ring[1]);
}

// A player on a path: the points' field of view scales the class's default,
// the flash follows the points, and the level's game speed too.
TEST_F(InterpolatingReal, APlayersViewFollowsThePoints)
{
	UClass* pointClass = world->Class("InterpolationPoint");
	auto points = Chain(*world, pointClass, { vec3(0.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f) });
	for (UInterpolationPoint* point : points)
	{
		point->FovModifier() = 0.5f;
		point->ScreenFlashScale() = 0.25f;
		point->ScreenFlashFog() = vec3(0.1f, 0.2f, 0.3f);
	}
	points[1]->GameSpeedModifier() = 3.0f;
	UClass* playerClass = world->Class("PlayerPawn");
	auto* player = static_cast<UPlayerPawn*>(Traveller(*world, playerClass, points[0], 0.5f, 1.0f));
	const float defaultFov = PropertyRef<float>(playerClass, PropOffsets_Pawn.FovAngle);
	ASSERT_GT(defaultFov, 0.0f);
	player->FovAngle() = 1.0f;
	player->PhysInterpolating(0.02f);
	EXPECT_FLOAT_EQ(player->FovAngle(), defaultFov * 0.5f);
	EXPECT_FLOAT_EQ(player->DesiredFlashScale(), 0.25f);
	EXPECT_EQ(player->FlashScale(), vec3(0.25f, 0.25f, 0.25f));
	EXPECT_NEAR(player->FlashFog().z, 0.3f, 1e-6f);
	EXPECT_FLOAT_EQ(world->Info->TimeDilation(), 2.0f);
	EXPECT_EQ(player->ViewRotation().Yaw, player->Rotation().Yaw);
	EXPECT_EQ(player->ViewRotation().Pitch, player->Rotation().Pitch);
}
