// ctest-labels: gamedata
// Projectiles, rolling actors and trailers of the real Engine.u in a walled
// room (floor at z = -1000).
#include "physicsroom.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

namespace
{
	// The tests call a Phys function directly instead of ticking the level, then read the outcome
	// from the actor's fields or from the logged handler calls.
	class ProjectileReal : public leveltest::PhysicsRoom
	{
	protected:
		// Returns a projectile ready for a direct PhysProjectile call. With no acceleration, no
		// bounce and a speed limit far above the 1000 the tests fly at, a changed velocity comes
		// from what the test itself sets up.
		UProjectile* Shot(UClass* cls, const vec3& location, const vec3& velocity)
		{
			auto* shot = Add<UProjectile>(cls, location, 5.0f, 5.0f);
			shot->Physics() = 6;
			shot->Velocity() = velocity;
			shot->Acceleration() = vec3(0.0f);
			shot->MaxSpeed() = 5000.0f;
			shot->bBounce() = false;
			return shot;
		}
	};
}

TEST_F(ProjectileReal, OutOfTheWorldItIsDestroyedBeforeItMoves)
{
	UClass* cls = world->Derived("Projectile", "Stray");
	world->Handle(cls, "Destroyed");
	UProjectile* shot = Shot(cls, vec3(0.0f), vec3(1000.0f, 0.0f, 0.0f));
	// The shot stays in the middle of the room; zone number 0 alone has to trigger the
	// destruction.
	shot->Region<PointRegion>().ZoneNumber = 0;
	shot->PhysProjectile(0.02f);
	EXPECT_TRUE(shot->bDeleteMe());
	EXPECT_EQ(Count(".Destroyed"), 1u);
	// A move would have covered 1000 x 0.02 = 20 units, so the unchanged location shows that the
	// zone is checked first.
	EXPECT_EQ(shot->Location(), vec3(0.0f));
}

TEST_F(ProjectileReal, WaterSlowsItAndMaxSpeedLimitsIt)
{
	// Spawned without actor collision, so the shots cannot run into the zone actor itself.
	auto* water = UObject::Cast<UZoneInfo>(world->Spawn(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false));
	water->bWaterZone() = true;
	struct Case
	{
		const char* what;
		float friction;
		float maxSpeed;
		float speed;
	};
	// The speeds fit a factor of 1 - friction x 0.2 x dt. Friction 5 takes off 5 x 0.2 x 0.02 =
	// 0.02, leaving 980 of 1000. Friction 600 would give 1 - 2.4, which is negative, and the shot
	// must stop rather than fly backwards.
	const Case cases[] = {
		{ "friction 5 keeps 98 %", 5.0f, 5000.0f, 980.0f },
		{ "friction 600 stops it", 600.0f, 5000.0f, 0.0f },
		{ "MaxSpeed", 0.0f, 700.0f, 700.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		water->ZoneFluidFriction() = c.friction;
		UProjectile* shot = Shot(world->Class("Projectile"), vec3(0.0f), vec3(1000.0f, 0.0f, 0.0f));
		shot->MaxSpeed() = c.maxSpeed;
		shot->Region<PointRegion>().Zone = water;
		shot->PhysProjectile(0.02f);
		// Unhindered, the velocity measured from the move is the one flown.
		EXPECT_NEAR(shot->Velocity().x, c.speed, 1e-2f);
		// The limited speed already applies to this step: 980 x 0.02 = 19.6 units, not 20.
		EXPECT_NEAR(shot->Location().x, c.speed * 0.02f, 1e-3f);
		// The next case fires from the same point, so this shot must be gone by then.
		shot->Destroy();
	}
}

TEST_F(ProjectileReal, HitWallOnlyForLevelGeometryOutsideTheStoryTitles)
{
	struct Case
	{
		const char* game;
		bool atPawn;
		size_t hitWalls;
	};
	const Case cases[] = {
		{ nullptr, false, 1 },
		{ nullptr, true, 0 },
		{ "HP", true, 1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game ? c.game : "UnrealTournament") + (c.atPawn ? ", at a pawn" : ", at a wall"));
		// Builds the world anew for each case, so the log holds only this case's calls and no
		// earlier actor is in the way.
		SetUp();
		qetest::AlteredGameScope scope(c.game, 0);
		UClass* cls = world->Derived("Projectile", "Shot");
		world->Handle(cls, "HitWall");
		if (c.atPawn)
		{
			UActor* target = Add("Pawn", vec3(500.0f, 0.0f, 0.0f));
			target->bBlockPlayers() = true;
		}
		// A full step ends at x = 490, where the shot's radius of 5 reaches 495, so it touches the
		// pawn at 500 if the pawn's radius is more than 5.
		UProjectile* shot = Shot(cls, vec3(470.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f));
		shot->bBlockPlayers() = true;
		// The story titles' rule asks each side: the pawn's bBlockPlayers
		// toward the projectile, the projectile's bBlockActors toward the pawn.
		shot->bBlockActors() = true;
		// From 980 the shot meets the wall at 1000 after about 15 of its 20 units. Place is used
		// because a bare change of Location would leave the collision hash with the old position.
		if (!c.atPawn)
			world->Place(shot, vec3(980.0f, 0.0f, 0.0f));
		// Needed for the distance really covered: a stop after 15 units reads as 15 / 0.02 = 750,
		// not 1000.
		const vec3 start = shot->Location();
		shot->PhysProjectile(0.02f);
		EXPECT_EQ(Count(".HitWall"), c.hitWalls);
		// Stopped short: the velocity is what it really travelled.
		EXPECT_LT(shot->Location().x - start.x, 20.0f);
		EXPECT_NEAR(shot->Velocity().x, (shot->Location().x - start.x) / 0.02f, 1e-2f);
	}

	// A bouncing projectile keeps the velocity its HitWall gave it.
	SetUp();
	UClass* cls = world->Derived("Projectile", "Bouncer");
	world->Handle(cls, "HitWall", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->Velocity() = vec3(-300.0f, 0.0f, 0.0f);
		return ExpressionValue();
	});
	UProjectile* ball = Shot(cls, vec3(980.0f, 0.0f, 0.0f), vec3(1000.0f, 0.0f, 0.0f));
	// Without this flag the velocity would be measured from the move, giving about +750 in place
	// of the handler's -300.
	ball->bBounce() = true;
	ball->PhysProjectile(0.02f);
	EXPECT_EQ(ball->Velocity(), vec3(-300.0f, 0.0f, 0.0f));
}

TEST_F(ProjectileReal, ARollingActorProbesThirteenUnitsForItsFloor)
{
	struct Case
	{
		float gap;
		uint8_t physics;
	};
	// CollisionHeight 19: 19 x 0.5263158 x 1.3 = 13 units.
	for (const Case& c : { Case{ 11.0f, 7 }, Case{ 15.0f, 2 } })
	{
		SCOPED_TRACE(c.gap);
		// The gap is the free space under the cylinder, since the centre stands one collision
		// height above its bottom. 11 lies within the probe and keeps the ball rolling; 15 lies
		// beyond it and switches to physics 2.
		UActor* ball = Add("Decoration", vec3(0.0f, 0.0f, -1000.0f + 19.0f + c.gap), 10.0f, 19.0f);
		ball->Physics() = 7;
		ball->Velocity() = vec3(0.0f);
		ball->Acceleration() = vec3(0.0f);
		ball->PhysRolling(0.02f);
		EXPECT_EQ(ball->Physics(), c.physics);
		if (c.physics == 7)
		{
			// Allows for a ball resting up to about a unit off the floor, while one that was never
			// lowered would be 11 off.
			EXPECT_NEAR(ball->Location().z, -1000.0f + 19.0f, 1.01f);
			EXPECT_EQ(ball->Base(), world->Info);
		}
		// The next ball starts at the same x and y, so this one is moved out of its way.
		world->Place(ball, vec3(300.0f, 300.0f, 0.0f));
		ball->Physics() = 0;
	}

	// Ground friction turns a rolling velocity toward the acceleration:
	// v - (Dv - Da) x |v| x u x dt.
	Zone().ZoneGroundFriction() = 10.0f;
	UActor* ball = Add("Decoration", vec3(0.0f, -500.0f, -1000.0f + 19.0f + 1.0f), 10.0f, 19.0f);
	ball->Physics() = 7;
	ball->Velocity() = vec3(100.0f, 0.0f, 0.0f);
	// So small that it only supplies a direction: Dv = (1, 0), Da = (0, 1). With 100 x 10 x 0.02 =
	// 20, x falls from 100 to 80 and y rises from 0 to 20.
	ball->Acceleration() = vec3(0.0f, 0.001f, 0.0f);
	ball->PhysRolling(0.02f);
	EXPECT_NEAR(ball->Velocity().x, 80.0f, 0.05f);
	EXPECT_NEAR(ball->Velocity().y, 20.0f, 0.05f);
}

TEST_F(ProjectileReal, TrailersFollowTheirOwnerAsTheVersionSays)
{
	struct Case
	{
		const char* what;
		int32_t version;
		bool prePivot;
		bool sameRotation;
		uint8_t drawType;
		vec3 location;
		bool turned;
	};
	// The offset is added along the world axes: x becomes exactly 100 + 10 = 110 although the
	// owner is turned.
	const Case cases[] = {
		{ "400: own PrePivot, no turn", 400, true, false, 2, vec3(110.0f, 20.0f, 30.0f), false },
		{ "400: same rotation", 400, false, true, 2, vec3(100.0f, 20.0f, 30.0f), true },
		{ "below 400: PrePivot ignored, always turned", 399, true, false, 2, vec3(100.0f, 20.0f, 30.0f), true },
		{ "DrawType 1 is never turned", 399, false, true, 1, vec3(100.0f, 20.0f, 30.0f), false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		qetest::AlteredGameScope scope(nullptr, c.version);
		UActor* owner = Add("Pawn", vec3(100.0f, 20.0f, 30.0f));
		owner->Rotation() = Rotator(100, 2000, 300);
		UActor* trailer = world->Spawn("Effects", vec3(), 1.0f, 1.0f, false);
		trailer->Owner() = owner;
		trailer->Physics() = 11;
		// Set in every case, so an expected x of 100 proves that the offset was ignored, not
		// absent.
		trailer->PrePivot() = vec3(10.0f, 0.0f, 0.0f);
		trailer->bTrailerPrePivot() = c.prePivot;
		trailer->bTrailerSameRotation() = c.sameRotation;
		trailer->DrawType() = c.drawType;
		trailer->Rotation() = Rotator(0, 0, 0);
		trailer->PhysTrailer(0.02f);
		EXPECT_EQ(trailer->Location(), c.location);
		EXPECT_EQ(trailer->OldLocation(), c.location);
		EXPECT_EQ(trailer->Rotation().Yaw, c.turned ? 2000 : 0);
		world->Place(owner, vec3(-500.0f, -500.0f, 0.0f));
	}

	// Without an owner nothing happens; in the story titles the titles'
	// physics places it (nothing without it).
	UActor* orphan = world->Spawn("Effects", vec3(1.0f, 2.0f, 3.0f), 1.0f, 1.0f, false);
	orphan->PhysTrailer(0.02f);
	EXPECT_EQ(orphan->Location(), vec3(1.0f, 2.0f, 3.0f));
	qetest::AlteredGameScope story("HP", 0);
	// The owner stands well away, so following it would show as a jump to x = 200.
	orphan->Owner() = Add("Pawn", vec3(200.0f, 0.0f, 0.0f));
	orphan->PhysTrailer(0.02f);
	EXPECT_EQ(orphan->Location(), vec3(1.0f, 2.0f, 3.0f));
}
