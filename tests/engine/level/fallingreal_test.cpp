// ctest-labels: gamedata
// Falling, swimming and flying actors of the real Engine.u in a walled room
// (floor at z = -1000): leaving the world, air control, water friction,
// landing against sliding, bouncing, stepping out of the water and flyers'
// vertical speed.
#include "physicsroom.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
	class FallingReal : public leveltest::PhysicsRoom
	{
	protected:
		UPawn* Faller(UClass* cls, const vec3& location, const vec3& velocity)
		{
			auto* pawn = Add<UPawn>(cls, location);
			pawn->Physics() = 2;
			pawn->Velocity() = velocity;
			pawn->Acceleration() = vec3(0.0f);
			pawn->GroundSpeed() = 400.0f;
			pawn->AccelRate() = 1000.0f;
			pawn->AirControl() = 0.25f;
			pawn->bBounce() = false;
			pawn->FootRegion<PointRegion>() = pawn->Region<PointRegion>();
			return pawn;
		}
	};
}

TEST_F(FallingReal, ZoneZeroRaisesFellOutOfWorldWithoutAMove)
{
	UClass* cls = world->Derived("Pawn", "Lost");
	world->Handle(cls, "FellOutOfWorld");
	UPawn* pawn = Faller(cls, vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, -500.0f));
	pawn->Region<PointRegion>().ZoneNumber = 0;
	pawn->PhysFalling(0.02f);
	EXPECT_EQ(Count(".FellOutOfWorld"), 1u);
	EXPECT_EQ(pawn->Location(), vec3(0.0f));
	EXPECT_EQ(pawn->Velocity(), vec3(0.0f, 0.0f, -500.0f));
}

TEST_F(FallingReal, AirControlComesWithVersion220AndNeverAddsToAFastFall)
{
	struct Case
	{
		const char* what;
		int32_t version;
		vec3 velocity;
		float accelAfter;
		float horizontalAfter;
	};
	const Case cases[] = {
		// 0.25 x 1000 of 2000 asked for; 0.75 of it over the step (x 0.01).
		{ "version 220: AirControl x AccelRate", 220, vec3(0.0f), 250.0f, 250.0f * 1.5f * 0.01f },
		{ "version 219: none", 219, vec3(0.0f), 0.0f, 0.0f },
		// Already faster than GroundSpeed: the horizontal speed stays.
		{ "faster than GroundSpeed", 436, vec3(500.0f, 0.0f, 0.0f), 250.0f, 500.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		qetest::AlteredGameScope scope(nullptr, c.version);
		UPawn* pawn = Faller(world->Class("Pawn"), vec3(0.0f, 0.0f, 0.0f), c.velocity);
		pawn->Acceleration() = vec3(2000.0f, 0.0f, 0.0f);
		pawn->PhysFalling(0.02f);
		EXPECT_NEAR(length(pawn->Acceleration()), c.accelAfter, 1e-3f);
		EXPECT_NEAR(std::sqrt(pawn->Velocity().x * pawn->Velocity().x + pawn->Velocity().y * pawn->Velocity().y), c.horizontalAfter, 1e-3f);
		// The full zone gravity: -950 x 0.02.
		EXPECT_NEAR(pawn->Velocity().z, -19.0f, 1e-3f);
		world->Place(pawn, vec3(500.0f, 0.0f, 0.0f));
	}
}

TEST_F(FallingReal, WaterAtThePawnsFeetSlowsOnlyASinkingPawn)
{
	auto* water = UObject::Cast<UZoneInfo>(world->Spawn(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false));
	water->bWaterZone() = true;
	water->ZoneFluidFriction() = 2.0f;
	struct Case
	{
		float velocityZ;
		float after;
	};
	// Sinking: -100 x (1 - 0.02 x 2) - 19; rising: no friction.
	for (const Case& c : { Case{ -100.0f, -115.0f }, Case{ 100.0f, 81.0f } })
	{
		SCOPED_TRACE(c.velocityZ);
		UPawn* pawn = Faller(world->Class("Pawn"), vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, c.velocityZ));
		pawn->FootRegion<PointRegion>().Zone = water;
		pawn->PhysFalling(0.02f);
		EXPECT_NEAR(pawn->Velocity().z, c.after, 1e-3f);
		world->Place(pawn, vec3(300.0f, 300.0f, 0.0f));
	}

	// A bobbing decoration falls with half the gravity.
	auto* buoy = Add<UDecoration>("Decoration", vec3(-300.0f, 0.0f, 0.0f));
	buoy->Physics() = 2;
	buoy->bBobbing() = true;
	buoy->Velocity() = vec3(0.0f);
	buoy->PhysFalling(0.02f);
	EXPECT_NEAR(buoy->Velocity().z, -9.5f, 1e-4f);
}

TEST_F(FallingReal, ASlopeOf0Point7071LandsAndASteeperOneSlides)
{
	struct Case
	{
		float normalZ;
		size_t landed;
		size_t hitWalls;
	};
	// Either hit raises HitWall (only pawns are spared it); the floor lands.
	for (const Case& c : { Case{ 0.7071f, 1, 1 }, Case{ 0.70709f, 0, 1 } })
	{
		SCOPED_TRACE(c.normalZ);
		SetUp();
		const float nx = std::sqrt(1.0f - c.normalZ * c.normalZ);
		AddPlane(vec3(-nx, 0.0f, c.normalZ), vec3(0.0f, 0.0f, -500.0f), vec3(-1000.0f), vec3(1000.0f));
		UClass* cls = world->Derived("Pawn", "Sloper");
		world->Handle(cls, "Landed");
		world->Handle(cls, "HitWall");
		UPawn* pawn = Faller(cls, vec3(0.0f, 0.0f, -400.0f), vec3(0.0f, 0.0f, -1000.0f));
		for (int i = 0; i < 50 && world->Log->empty(); i++)
			pawn->PhysFalling(0.02f);
		EXPECT_EQ(Count(".Landed"), c.landed);
		EXPECT_EQ(Count(".HitWall"), c.hitWalls);
		EXPECT_EQ(pawn->Physics(), c.landed ? 1 : 2);
	}
}

TEST_F(FallingReal, HittingAPawnRaisesNoHitWallAndBouncersMoveOnMirrored)
{
	// Landing on a pawn's top: no HitWall, but landed, on the pawn.
	UClass* cls = world->Derived("Decoration", "Crate");
	world->Handle(cls, "HitWall", [](UObject* self, UObject*) {
		auto* actor = UObject::Cast<UActor>(self);
		if (actor->bBounce())
			actor->Velocity() = vec3(-1.0f, 0.0f, 0.0f);
		return ExpressionValue();
	});
	world->Handle(cls, "Landed");
	UActor* below = Add("Pawn", vec3(0.0f, 0.0f, -961.0f), 17.0f, 39.0f);
	below->bBlockActors() = true;
	UActor* crate = Add(cls, vec3(0.0f, 0.0f, -850.0f), 10.0f, 10.0f);
	crate->bBlockActors() = true;
	crate->Physics() = 2;
	crate->Velocity() = vec3(0.0f, 0.0f, -1000.0f);
	for (int i = 0; i < 20 && crate->Physics() == 2; i++)
		crate->PhysFalling(0.02f);
	EXPECT_EQ(Count(".HitWall"), 0u);
	EXPECT_EQ(Count(".Landed"), 1u);
	EXPECT_EQ(crate->Base(), below);
	EXPECT_EQ(crate->Physics(), 0);
	EXPECT_EQ(crate->Velocity(), vec3(0.0f));

	// A bouncer against the +x wall (contact at 990): HitWall sets the new
	// velocity, the mirrored step moves it back, its velocity is kept.
	world->Log->clear();
	UActor* ball = Add(cls, vec3(985.0f, 0.0f, 0.0f), 10.0f, 10.0f);
	ball->Physics() = 2;
	ball->bBounce() = true;
	ball->Velocity() = vec3(1000.0f, 0.0f, 0.0f);
	Zone().ZoneGravity() = vec3(0.0f);
	ball->PhysFalling(0.02f);
	EXPECT_EQ(Count(".HitWall"), 1u);
	EXPECT_EQ(ball->Velocity(), vec3(-1.0f, 0.0f, 0.0f));
	// Four units to the wall, then the whole 20-unit step mirrored.
	EXPECT_NEAR(ball->Location().x, 989.0f - 20.0f, 1.01f);
	EXPECT_EQ(ball->Physics(), 2);
}

TEST_F(FallingReal, ASwimmerStepsOutOverALowLedgeAndFalls)
{
	// Water below z = -900, a ledge whose top (z = -940) is under a
	// swimmer's feet once it has stepped up 25 units.
	auto* water = UObject::Cast<UZoneInfo>(world->Spawn(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false));
	water->bWaterZone() = true;
	water->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
	water->ZoneFluidFriction() = 0.0f;
	water->ZoneVelocity() = vec3(0.0f);
	leveltest::BspBuilder builder(world->Model);
	const int32_t surface = builder.AddNode(vec3(0.0f, 0.0f, 1.0f), -900.0f);
	builder.SetFront(last, surface);
	const int32_t ledge = builder.AddBlock(vec3(100.0f, -500.0f, -1000.0f), vec3(500.0f, 500.0f, -940.0f)).Root;
	builder.SetBack(surface, ledge);
	ZoneAll();
	for (uint64_t i = uint64_t(surface); i < world->Model->Nodes.Count; i++)
		world->Model->Nodes[i].Zones[0] = world->Model->Nodes[i].Zones[1] = 2;
	world->Model->Nodes[uint64_t(surface)].Zones[1] = 1;
	world->Model->ZoneList.Resize(3);
	world->Model->ZoneList[2].ZoneActor = water;

	UClass* cls = world->Derived("Pawn", "Swimmer");
	world->Handle(cls, "HitWall");
	auto* pawn = Add<UPawn>(cls, vec3(80.0f, 0.0f, -920.0f));
	pawn->UpdateZone(true, false);
	ASSERT_EQ(pawn->Region<PointRegion>().Zone, water);
	pawn->Physics() = 3;
	pawn->Velocity() = vec3(300.0f, 0.0f, 0.0f);
	pawn->Acceleration() = vec3(0.0f);
	pawn->WaterSpeed() = 300.0f;
	pawn->DesiredSpeed() = 1.0f;
	pawn->MaxStepHeight() = 25.0f;
	pawn->Mass() = 100.0f;
	pawn->Buoyancy() = 100.0f;

	pawn->PhysSwimming(0.02f);
	EXPECT_EQ(Count(".HitWall"), 1u);
	EXPECT_EQ(pawn->Physics(), 2);
	EXPECT_TRUE(pawn->bJustTeleported());
	// Its velocity of the step stays as it was.
	EXPECT_NEAR(pawn->Velocity().x, 300.0f, 1e-3f);
	EXPECT_NEAR(pawn->Location().z, -895.0f, 1e-3f);
	EXPECT_EQ(pawn->Region<PointRegion>().Zone, world->Info);
}

TEST_F(FallingReal, FlyersLoseTheirVerticalSpeedOutsideTheStoryTitles)
{
	for (const char* game : { "UnrealTournament", "HP" })
	{
		SCOPED_TRACE(game);
		qetest::AlteredGameScope scope(game, 0);
		auto* pawn = Add<UPawn>("Pawn", vec3(0.0f, 0.0f, 0.0f));
		pawn->Physics() = 4;
		pawn->Velocity() = vec3(100.0f, 0.0f, 50.0f);
		pawn->Acceleration() = vec3(0.0f);
		pawn->AirSpeed() = 400.0f;
		pawn->DesiredSpeed() = 1.0f;
		pawn->PhysFlying(0.02f);
		EXPECT_NEAR(pawn->Location().z, 1.0f, 1e-4f);
		EXPECT_NEAR(pawn->Velocity().x, 100.0f, 1e-2f);
		EXPECT_NEAR(pawn->Velocity().z, std::string(game) == "HP" ? 50.0f : 0.0f, 1e-2f);
		world->Place(pawn, vec3(0.0f, 300.0f, 0.0f));
	}
}
