// ctest-labels: gamedata
// Projectiles and rolling actors on the titles' physics, with actors of the
// real Engine.u in a walled room (floor at z = -1000, gravity -950): walls
// with and without bounces, segments of the whole step, water, the speed
// limit of projectiles, rolling down slippery slopes and off edges.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysics.h"

#include "physicsroom.h"
#include "runninggamescope.h"
#include "storyphysicsscope.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
	struct FallHandOver
	{
		float Time = 0.0f;
		int Iterations = 0;
	};

	std::vector<FallHandOver>& FallHandOvers()
	{
		static std::vector<FallHandOver> calls;
		return calls;
	}

	class StoryProjectileReal : public leveltest::PhysicsRoom
	{
	protected:
		void SetUp() override
		{
			PhysicsRoom::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			physics.emplace();
			FallHandOvers().clear();
			HPPhysics::Modes().Falling = [](UActor*, float time, int iterations) { FallHandOvers().push_back({ time, iterations }); };
		}

		void TearDown() override
		{
			physics.reset();
		}

		UActor* Mover(UClass* cls, const vec3& location, const vec3& velocity, uint8_t mode, float radius = 2.0f)
		{
			UActor* actor = Add(cls, location, radius, radius);
			actor->Physics() = mode;
			actor->Role() = 4;
			actor->Velocity() = velocity;
			actor->Acceleration() = vec3(0.0f);
			actor->bBounce() = false;
			if (auto* projectile = UObject::TryCast<UProjectile>(actor))
				projectile->MaxSpeed() = 100000.0f;
			return actor;
		}

		qetest::AlteredGameScope story{ "HP" };

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};
}

TEST_F(StoryProjectileReal, WallsAndBounces)
{
	struct Case
	{
		const char* what;
		bool bounce;
		float speed;
		int hitWalls;
		float endX;
		float velocityX;
	};
	// From x = 0 along +x for 0.1 s; the walls stop a centre of radius 2 at
	// +-995.5. A bouncer's HitWall turns it round, and each segment moves by
	// the velocity of the whole step.
	const Case cases[] = {
		// 1000 units to the wall of 1500: stops, Velocity the move over dt.
		{ "no bounce: HitWall once, stops", false, 15000.0f, 1, 995.5f, 9955.0f },
		// On from the wall by 1500, not by the time left of the step.
		{ "a bounce: the next segment is the whole step's", true, 15000.0f, 1, 995.5f - 1500.0f, -15000.0f },
		// Wall, wall, wall: the third bounce ends the step there (turned
		// round once more by its HitWall).
		{ "a third bounce ends the step", true, 30000.0f, 3, 995.5f, -30000.0f },
	};
	float lane = -900.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		lane += 300.0f;
		UClass* cls = world->Derived("Projectile", "StoryBolt");
		world->Handle(cls, "HitWall", [](UObject* self, UObject*) {
			auto* actor = UObject::Cast<UActor>(self);
			if (actor->bBounce())
				actor->Velocity().x = -actor->Velocity().x;
			return ExpressionValue();
		});
		UActor* bolt = Mover(cls, vec3(0.0f, lane, 0.0f), vec3(c.speed, 0.0f, 0.0f), 6);
		bolt->bBounce() = c.bounce;
		HPPhysics::PhysProjectile(bolt, 0.1f, 0);
		EXPECT_EQ(Count(".HitWall"), size_t(c.hitWalls));
		EXPECT_NEAR(bolt->Location().x, c.endX, 0.05f);
		EXPECT_NEAR(bolt->Velocity().x, c.velocityX, 0.5f);
		EXPECT_EQ(bolt->Physics(), 6);
		EXPECT_TRUE(FallHandOvers().empty());
	}
}

TEST_F(StoryProjectileReal, WaterAndTheSpeedLimit)
{
	struct Case
	{
		const char* what;
		const char* cls;
		bool water;
		float maxSpeed;
		vec3 acceleration;
		float speedAfter;
	};
	// 0.1 s from 100 (or 1000) along +x.
	const Case cases[] = {
		{ "ZoneFluidFriction 5 takes 10 %", "Projectile", true, 100000.0f, vec3(0.0f), 90.0f },
		{ "then the acceleration", "Projectile", true, 100000.0f, vec3(100.0f, 0.0f, 0.0f), 100.0f },
		{ "dry: no friction", "Projectile", false, 100000.0f, vec3(0.0f), 100.0f },
		{ "a Projectile is held to MaxSpeed", "Projectile", false, 60.0f, vec3(0.0f), 60.0f },
		{ "after the acceleration", "Projectile", false, 105.0f, vec3(1000.0f, 0.0f, 0.0f), 105.0f },
		{ "another actor has no limit", "Decoration", false, 60.0f, vec3(1000.0f, 0.0f, 0.0f), 200.0f },
	};
	float lane = -900.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 250.0f;
		Zone().bWaterZone() = c.water;
		Zone().ZoneFluidFriction() = 5.0f;
		UActor* actor = Mover(world->Derived(c.cls, "StoryThrown"), vec3(0.0f, lane, 0.0f), vec3(100.0f, 0.0f, 0.0f), 6);
		if (auto* projectile = UObject::TryCast<UProjectile>(actor))
			projectile->MaxSpeed() = c.maxSpeed;
		actor->Acceleration() = c.acceleration;
		HPPhysics::PhysProjectile(actor, 0.1f, 0);
		EXPECT_NEAR(actor->Location().x, c.speedAfter * 0.1f, 1e-3f);
		EXPECT_NEAR(actor->Velocity().x, c.speedAfter, 1e-2f);
	}
	Zone().bWaterZone() = false;
	Zone().ZoneFluidFriction() = 0.0f;
}

TEST_F(StoryProjectileReal, OutsideTheWorldAProjectileGoes)
{
	UActor* bolt = Mover(world->Derived("Projectile", "StoryLost"), vec3(0.0f), vec3(100.0f, 0.0f, 0.0f), 6);
	bolt->Region<PointRegion>().ZoneNumber = 0;
	HPPhysics::PhysProjectile(bolt, 0.1f, 0);
	EXPECT_TRUE(bolt->bDeleteMe());
	EXPECT_EQ(bolt->Location(), vec3(0.0f));
}

TEST_F(StoryProjectileReal, RollingDownSlipperySlopes)
{
	// A slope of n.Z 0.9 falling toward +x, through (0, 0, -900).
	const vec3 n(std::sqrt(1.0f - 0.81f), 0.0f, 0.9f);
	AddPlane(n, vec3(0.0f, 0.0f, -900.0f), vec3(-1000.0f), vec3(1000.0f, 1000.0f, 0.0f));
	struct Case
	{
		const char* what;
		float groundFriction;
		bool slides;
	};
	// 0.9 x 3.5 = 3.15 is below 3.3; 0.9 x 3.7 = 3.33 is not.
	const Case cases[] = {
		{ "ZoneGroundFriction 3.5 slides", 3.5f, true },
		{ "ZoneGroundFriction 3.7 holds", 3.7f, false },
	};
	const float r = 5.0f;
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 400.0f;
		Zone().ZoneGroundFriction() = c.groundFriction;
		// Resting on the slope: its uphill corner on the surface, 2 above.
		const vec3 start(0.0f, lane, -900.0f + r * n.x / n.z + r + 2.0f);
		UActor* ball = Mover(world->Derived("Decoration", "StoryBall"), start, vec3(0.0f), 7, r);
		HPPhysics::PhysRolling(ball, 0.1f, 0);
		EXPECT_EQ(ball->Physics(), 7);
		EXPECT_EQ(ball->Base(), world->Info);
		// When slippery, downhill along the slope.
		if (c.slides)
		{
			// G = 950 x 0.01 / 7 along the slope: 0.39 G downhill.
			const float g = 950.0f * 0.1f * 0.1f / (2.0f * c.groundFriction);
			EXPECT_NEAR(ball->Location().x, n.x * n.z * g, 0.05f);
			EXPECT_GT(ball->Velocity().x, 0.0f);
		}
		else
		{
			EXPECT_NEAR(ball->Location().x, 0.0f, 1e-3f);
			EXPECT_NEAR(ball->Velocity().x, 0.0f, 1e-2f);
		}
	}
	Zone().ZoneGroundFriction() = 0.0f;
}

TEST_F(StoryProjectileReal, RollingOffAnEdgeFalls)
{
	// A platform whose top is at z = -800 and whose edge is at x = 100.
	AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
	struct Case
	{
		const char* what;
		float startX;
		float speed;
		float dt;
		// The falling step's time (0: none).
		float fallTime;
		float velocityX;
	};
	const Case cases[] = {
		// 20 units to x = 110: no floor within 16; all of the time rolled.
		{ "over the edge in its last pass", 90.0f, 200.0f, 0.1f, 0.0f, 200.0f },
		// Passes of 0.1: the first ends over the edge, 0.2 s falls.
		{ "the rest of the step falls", 90.0f, 200.0f, 0.3f, 0.2f, 200.0f },
		// A move of nothing still looks for the floor.
		{ "at rest over nothing", 200.0f, 0.0f, 0.1f, 0.0f, 0.0f },
	};
	const float r = 5.0f;
	float lane = -400.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		FallHandOvers().clear();
		lane += 200.0f;
		UClass* cls = world->Derived("Decoration", "StoryRoller");
		world->Handle(cls, "Falling");
		const vec3 start(c.startX, lane, -800.0f + r + 1.0f);
		UActor* ball = Mover(cls, start, vec3(c.speed, 0.0f, 0.0f), 7, r);
		HPPhysics::PhysRolling(ball, c.dt, 0);
		EXPECT_EQ(Count(".Falling"), 1u);
		EXPECT_EQ(ball->Physics(), 2);
		EXPECT_EQ(ball->Velocity().z, 0.0f);
		EXPECT_NEAR(ball->Velocity().x, c.velocityX, 1e-2f);
		EXPECT_NEAR(ball->Location().z, start.z, 1e-3f);
		EXPECT_NEAR(ball->Location().x, c.startX + c.speed * 0.1f, 1e-3f);
		if (c.fallTime > 0.0f)
		{
			ASSERT_EQ(FallHandOvers().size(), 1u);
			EXPECT_NEAR(FallHandOvers()[0].Time, c.fallTime, 1e-5f);
			EXPECT_EQ(FallHandOvers()[0].Iterations, 1);
		}
		else
		{
			EXPECT_TRUE(FallHandOvers().empty());
		}
	}
}

TEST_F(StoryProjectileReal, AnEventThatDestroysTheActorEndsTheStep)
{
	AddBlock(vec3(-500.0f, -500.0f, -1000.0f), vec3(100.0f, 500.0f, -800.0f));
	struct Case
	{
		const char* what;
		const char* base;
		const char* event;
		uint8_t mode;
		vec3 start;
		float speed;
		float dt;
	};
	const Case cases[] = {
		// It would bounce twice more in the step.
		{ "a bouncing projectile's HitWall", "Projectile", "HitWall", 6, vec3(0.0f, 0.0f, 0.0f), 30000.0f, 0.1f },
		// It would fall for 0.2 s.
		{ "a roller's Falling", "Decoration", "Falling", 7, vec3(90.0f, 0.0f, -800.0f + 6.0f), 200.0f, 0.3f },
		{ "a roller's HitWall", "Decoration", "HitWall", 7, vec3(-300.0f, -200.0f, -800.0f + 6.0f), 20000.0f, 0.3f },
	};
	float lane = -300.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		FallHandOvers().clear();
		lane += 200.0f;
		UClass* cls = world->Derived(c.base, "StoryDoomed");
		world->Handle(cls, c.event, [](UObject* self, UObject*) {
			UObject::Cast<UActor>(self)->Destroy();
			return ExpressionValue();
		});
		const vec3 start = c.start + vec3(0.0f, lane, 0.0f);
		const vec3 velocity(c.speed, 0.0f, 0.0f);
		UActor* actor = Mover(cls, start, velocity, c.mode, 5.0f);
		actor->bBounce() = true;
		if (c.mode == 6)
			HPPhysics::PhysProjectile(actor, c.dt, 0);
		else
			HPPhysics::PhysRolling(actor, c.dt, 0);
		EXPECT_TRUE(actor->bDeleteMe());
		EXPECT_EQ(world->Log->size(), 1u);
		EXPECT_EQ(actor->Physics(), c.mode);
		EXPECT_TRUE(FallHandOvers().empty());
		// Nothing moved it after the event.
		EXPECT_GT(actor->Location().x, start.x);
		EXPECT_EQ(actor->Velocity(), velocity);
	}
}

TEST_F(StoryProjectileReal, TheActorTickRunsTheModes)
{
	// One frame of 0.05 s through the actor tick, at 100 along +x.
	struct Case
	{
		const char* what;
		const char* cls;
		uint8_t mode;
		float z;
	};
	const Case cases[] = {
		{ "a projectile", "Projectile", 6, 0.0f },
		{ "a pawn flying", "Pawn", 4, 0.0f },
		{ "a decoration rolling on the floor", "Decoration", 7, -1000.0f + 2.5f + 5.0f },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		const vec3 start(0.0f, lane, c.z);
		UActor* actor = Mover(world->Derived(c.cls, "StoryTicked"), start, vec3(100.0f, 0.0f, 0.0f), c.mode, 5.0f);
		if (auto* pawn = UObject::TryCast<UPawn>(actor))
		{
			pawn->Acceleration() = vec3(0.001f, 0.0f, 0.0f);
			pawn->AccelRate() = 1000.0f;
			pawn->AirSpeed() = 1000.0f;
			pawn->DesiredSpeed() = 1.0f;
		}
		actor->TickPhysics(0.05f);
		EXPECT_EQ(actor->Physics(), c.mode);
		EXPECT_NEAR(actor->Location().x, 5.0f, 1e-3f);
		EXPECT_NEAR(actor->Location().z, start.z, 1e-3f);
		EXPECT_NEAR(actor->Velocity().x, 100.0f, 1e-2f);
	}
}

TEST_F(StoryProjectileReal, ABounceIntoFallingGoesOnWithTheSameTime)
{
	// The HitWall turns the bolt round and lets it fall: falling takes the
	// time left of the segment, and the segments go on with it.
	UClass* cls = world->Derived("Projectile", "StoryDropping");
	world->Handle(cls, "HitWall", [](UObject* self, UObject*) {
		auto* actor = UObject::Cast<UActor>(self);
		actor->Velocity().x = -actor->Velocity().x;
		actor->Physics() = 2;
		return ExpressionValue();
	});
	UActor* bolt = Mover(cls, vec3(0.0f), vec3(15000.0f, 0.0f, 0.0f), 6);
	bolt->bBounce() = true;
	HPPhysics::PhysProjectile(bolt, 0.1f, 0);
	// The wall 995.5 into a segment of 1500.
	ASSERT_EQ(FallHandOvers().size(), 1u);
	EXPECT_NEAR(FallHandOvers()[0].Time, (1.0f - 995.5f / 1500.0f) * 0.1f, 1e-5f);
	EXPECT_EQ(FallHandOvers()[0].Iterations, 1);
	EXPECT_EQ(Count(".HitWall"), 1u);
	EXPECT_NEAR(bolt->Location().x, 995.5f - 1500.0f, 0.05f);
	EXPECT_EQ(bolt->Physics(), 2);
}

TEST_F(StoryProjectileReal, ARollerSlidesAlongAWallOrBouncesOffIt)
{
	struct Case
	{
		const char* what;
		bool bounce;
		float endY;
	};
	// 0.1 s at (200, 200) from 15 units before the wall at x = 1000 (a
	// radius of 5): along the wall the whole 20 units, or a bounce that
	// stays at the wall for the rest of the pass.
	const Case cases[] = {
		{ "no bounce: a slide", false, 20.0f },
		{ "a bounce: the pass ends at the wall", true, 0.0f },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		lane += 300.0f;
		UClass* cls = world->Derived("Decoration", "StoryWallRoller");
		world->Handle(cls, "HitWall");
		const vec3 start(980.0f, lane, -1000.0f + 2.5f + 5.0f);
		UActor* ball = Mover(cls, start, vec3(200.0f, 200.0f, 0.0f), 7, 5.0f);
		ball->bBounce() = c.bounce;
		HPPhysics::PhysRolling(ball, 0.1f, 0);
		EXPECT_EQ(ball->Physics(), 7);
		EXPECT_GE(Count(".HitWall"), 1u);
		EXPECT_NEAR(ball->Location().z, start.z, 1e-3f);
		EXPECT_GT(ball->Location().x, 990.0f);
		EXPECT_LT(ball->Location().x, 995.0f);
		if (!c.bounce)
		{
			EXPECT_EQ(Count(".HitWall"), 1u);
			EXPECT_NEAR(ball->Location().y - start.y, c.endY, 0.05f);
		}
		else
		{
			EXPECT_LT(ball->Location().y - start.y, 20.0f);
		}
	}
}
