// ctest-labels: gamedata
// Swimming and flying on the titles' physics, with pawns of the real
// Engine.u in a walled room (floor at z = -1000, gravity -950) whose lower
// half (below z = 0) is a water zone: leaving the water at the water line,
// the jump out, the head above water, a script's vertical speed, entering
// the water, a flyer's step up and flying out of the world.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyphysics.h"
#include "level/modelcollider.h"

#include "core/logger.h"

#include "physicsroom.h"
#include "runninggamescope.h"
#include "storyphysicsscope.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace
{
	// What a watched mode step was handed.
	struct HandedOver
	{
		std::string Mode;
		float Time = 0.0f;
		int Iterations = 0;
		vec3 Velocity;
	};

	std::vector<HandedOver>& HandOvers()
	{
		static std::vector<HandedOver> calls;
		return calls;
	}

	class StorySwimmingReal : public leveltest::PhysicsRoom
	{
	protected:
		void SetUp() override
		{
			PhysicsRoom::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			physics.emplace();
			HandOvers().clear();
			// Water below z = 0: the node's back is zone 2, its front zone 1.
			water = UObject::Cast<UZoneInfo>(world->Spawn(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false));
			water->bWaterZone() = true;
			water->ZoneGravity() = vec3(0.0f, 0.0f, -950.0f);
			water->ZoneFluidFriction() = 0.0f;
			water->ZoneVelocity() = vec3(0.0f);
			leveltest::BspBuilder builder(world->Model);
			surface = builder.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
			builder.SetFront(last, surface);
			ZoneAll();
			world->Model->Nodes[uint64_t(surface)].Zones[0] = 2;
			world->Model->ZoneList.Resize(3);
			world->Model->ZoneList[2].ZoneActor = water;
			ASSERT_EQ(world->Model->FindRegion(vec3(0.0f, 0.0f, -1.0f), world->Info).Zone, water);
			ASSERT_EQ(world->Model->FindRegion(vec3(0.0f, 0.0f, 1.0f), world->Info).Zone, world->Info);
		}

		void TearDown() override
		{
			physics.reset();
		}

		// The falling, flying and swimming steps record what they were given.
		static void WatchHandOvers()
		{
			HPPhysics::Modes().Falling = [](UActor* actor, float time, int iterations) { HandOvers().push_back({ "Falling", time, iterations, actor->Velocity() }); };
			HPPhysics::Modes().Flying = [](UPawn* pawn, float time, int iterations) { HandOvers().push_back({ "Flying", time, iterations, pawn->Velocity() }); };
			HPPhysics::Modes().Swimming = [](UPawn* pawn, float time, int iterations) { HandOvers().push_back({ "Swimming", time, iterations, pawn->Velocity() }); };
		}

		// A pawn of the class at the place, its zones as the place says,
		// moving at that velocity: without buoyancy, its acceleration along
		// the velocity so that the water's friction does not turn it.
		UPawn* Swimmer(UClass* cls, const vec3& location, const vec3& velocity, uint8_t mode = 3)
		{
			auto* pawn = Add<UPawn>(cls, location);
			pawn->EyeHeight() = 0.0f;
			pawn->UpdateZone(true, true);
			pawn->Physics() = mode;
			pawn->Role() = 4;
			pawn->Velocity() = velocity;
			pawn->Acceleration() = SafeNormal(velocity) * 0.001f;
			pawn->AccelRate() = 1000.0f;
			pawn->WaterSpeed() = 1000.0f;
			pawn->AirSpeed() = 1000.0f;
			pawn->DesiredSpeed() = 1.0f;
			pawn->Mass() = 100.0f;
			pawn->Buoyancy() = 100.0f;
			pawn->MaxStepHeight() = 25.0f;
			return pawn;
		}

		UZoneInfo* water = nullptr;
		int32_t surface = -1;
		qetest::AlteredGameScope story{ "HP" };

	private:
		std::optional<storytest::StoryPhysicsScope> physics;
	};

	float HorizontalSpeed(const vec3& v)
	{
		return std::sqrt(v.x * v.x + v.y * v.y);
	}
}

TEST_F(StorySwimmingReal, LeavingTheWaterStopsAtTheWaterLineAndFallsTheRest)
{
	WatchHandOvers();
	struct Case
	{
		const char* what;
		vec3 velocity;
		// Physics set by the script when the pawn leaves the water (0: none).
		uint8_t scriptMode;
		const char* next;
		float vzAfter;
	};
	// 0.2 s from z = -10: the move ends 10 units under the surface or more
	// above it. Leaving with 0 < Vz < 160 jumps: 40 + 0.4 x horizontal speed.
	const Case cases[] = {
		{ "straight up at 300 keeps its speed", vec3(0.0f, 0.0f, 300.0f), 0, "Falling", 300.0f },
		{ "up at 100, 300 sideways: 40 + 0.4 x 300", vec3(300.0f, 0.0f, 100.0f), 0, "Falling", 160.0f },
		{ "up at 100 alone: 40 + 0.4 x 0", vec3(0.0f, 0.0f, 100.0f), 0, "Falling", 40.0f },
		{ "up at 159, 100 sideways: 80", vec3(0.0f, 100.0f, 159.0f), 0, "Falling", 80.0f },
		{ "up at 160 or more keeps it", vec3(100.0f, 0.0f, 160.0f), 0, "Falling", 160.0f },
		{ "a script that makes it fly: the rest flies", vec3(0.0f, 0.0f, 300.0f), 4, "Flying", 300.0f },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		HandOvers().clear();
		lane += 250.0f;
		UClass* cls = world->Derived("Pawn", "StoryLeaver");
		const uint8_t scriptMode = c.scriptMode;
		world->Handle(cls, "ZoneChange", [scriptMode](UObject* self, UObject*) {
			if (scriptMode)
				UObject::Cast<UActor>(self)->Physics() = scriptMode;
			return ExpressionValue();
		});
		const vec3 start(0.0f, lane, -10.0f);
		UPawn* pawn = Swimmer(cls, start, c.velocity);
		ASSERT_EQ(pawn->Region<PointRegion>().Zone, water);
		const float dt = 0.2f;
		HPPhysics::PhysSwimming(pawn, dt, 2);

		// Within a unit above the water line, on the path of the move.
		EXPECT_GT(pawn->Location().z, 0.0f);
		EXPECT_LE(pawn->Location().z, 1.0f);
		EXPECT_EQ(pawn->Region<PointRegion>().Zone, world->Info);
		const vec3 moved = pawn->Location() - start;
		EXPECT_NEAR(moved.x * c.velocity.z, moved.z * c.velocity.x, 1e-2f);
		EXPECT_EQ(pawn->Physics(), c.scriptMode ? c.scriptMode : 2);
		// The part of the move given back, in time, goes on with one more
		// iteration.
		const float full = (c.velocity * dt).Length();
		const float timeLeft = (full - moved.Length()) / full * dt;
		ASSERT_EQ(HandOvers().size(), 1u);
		EXPECT_EQ(HandOvers()[0].Mode, c.next);
		EXPECT_NEAR(HandOvers()[0].Time, timeLeft, 1e-4f);
		EXPECT_EQ(HandOvers()[0].Iterations, 3);
		// The velocity of the step is the move over the time it took.
		EXPECT_NEAR(HorizontalSpeed(pawn->Velocity()), HorizontalSpeed(c.velocity), 0.05f);
		EXPECT_NEAR(pawn->Velocity().z, c.vzAfter, 0.05f);
	}
}

TEST_F(StorySwimmingReal, UnderWaterAndWithTheHeadOut)
{
	struct Case
	{
		const char* what;
		bool headOut;
		float vz;
		float vzAfter;
	};
	// 0.1 s deep in the water: it stays wet and swims on.
	const Case cases[] = {
		{ "head out, 300 up: damped by 1 - dt", true, 300.0f, 270.0f },
		{ "head out, 100 up: not above 100", true, 100.0f, 100.0f },
		{ "head under, 300 up", false, 300.0f, 300.0f },
		{ "head out, sinking", true, -300.0f, -300.0f },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		WatchHandOvers();
		HandOvers().clear();
		lane += 250.0f;
		const vec3 start(0.0f, lane, -500.0f);
		UPawn* pawn = Swimmer(world->Class("Pawn"), start, vec3(0.0f, 0.0f, c.vz));
		if (c.headOut)
			pawn->HeadRegion<PointRegion>().Zone = world->Info;
		HPPhysics::PhysSwimming(pawn, 0.1f, 0);
		EXPECT_NEAR(pawn->Location().z, start.z + c.vzAfter * 0.1f, 1e-2f);
		EXPECT_NEAR(pawn->Velocity().z, c.vzAfter, 0.05f);
		EXPECT_EQ(pawn->Physics(), 3);
		EXPECT_TRUE(HandOvers().empty());
	}
}

TEST_F(StorySwimmingReal, AScriptsVerticalSpeedDuringTheMoveIsKept)
{
	// The eyes (20 above the centre) come out of the water during the move,
	// the centre stays in it.
	struct Case
	{
		const char* what;
		bool setsSpeed;
		float vzAfter;
	};
	const Case cases[] = {
		{ "HeadZoneChange sets Vz 77", true, 77.0f },
		{ "no script: the move's own", false, 200.0f },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 250.0f;
		world->Log->clear();
		UClass* cls = world->Derived("Pawn", "StorySurfacer");
		const bool setsSpeed = c.setsSpeed;
		world->Handle(cls, "HeadZoneChange", [setsSpeed](UObject* self, UObject*) {
			if (setsSpeed)
				UObject::Cast<UActor>(self)->Velocity().z = 77.0f;
			return ExpressionValue();
		});
		UPawn* pawn = Swimmer(cls, vec3(0.0f, lane, -30.0f), vec3(100.0f, 0.0f, 200.0f));
		pawn->EyeHeight() = 20.0f;
		pawn->UpdateZone(true, true);
		ASSERT_EQ(pawn->HeadRegion<PointRegion>().Zone, water);
		HPPhysics::PhysSwimming(pawn, 0.1f, 0);
		EXPECT_EQ(pawn->HeadRegion<PointRegion>().Zone, world->Info);
		EXPECT_EQ(Count(".HeadZoneChange"), 1u);
		EXPECT_NEAR(pawn->Location().z, -10.0f, 1e-2f);
		EXPECT_NEAR(pawn->Velocity().x, 100.0f, 0.05f);
		EXPECT_NEAR(pawn->Velocity().z, c.vzAfter, 0.05f);
	}
}

TEST_F(StorySwimmingReal, AZonesCurrentPushesAllButPlayersInGentleOnes)
{
	struct Case
	{
		const char* what;
		const char* cls;
		float current;
		bool pushed;
	};
	const Case cases[] = {
		{ "a pawn in a current of 100", "Pawn", 100.0f, true },
		{ "a player in a current of 300", "PlayerPawn", 300.0f, false },
		{ "a player in a current of 301", "PlayerPawn", 301.0f, true },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 250.0f;
		water->ZoneVelocity() = vec3(c.current, 0.0f, 0.0f);
		UPawn* pawn = Swimmer(world->Class(c.cls), vec3(0.0f, lane, -500.0f), vec3(0.0f, 0.0f, 0.0f));
		HPPhysics::PhysSwimming(pawn, 0.02f, 0);
		// Pushed by the current x 25 x dt for dt.
		EXPECT_NEAR(pawn->Location().x, c.pushed ? c.current * 25.0f * 0.02f * 0.02f : 0.0f, 1e-3f);
	}
	water->ZoneVelocity() = vec3(0.0f);
}

TEST_F(StorySwimmingReal, EnteringTheWaterStartsAtTheWaterLine)
{
	WatchHandOvers();
	struct Case
	{
		const char* what;
		// The pass went from here to there in 0.1 s.
		vec3 from;
		vec3 to;
		std::optional<vec3> startVelocity;
		float remaining;
		vec3 velocityAfter;
	};
	const Case cases[] = {
		// 2 x 5000 - 5000 = 5000, held to 4000.
		{ "in at 5000: at most 4000", vec3(0.0f, 0.0f, 250.0f), vec3(0.0f, 0.0f, -250.0f), vec3(0.0f, 0.0f, -5000.0f), 0.0f, vec3(0.0f, 0.0f, -4000.0f) },
		// 2 x v - vStart.
		{ "the start velocity of a fall", vec3(0.0f, 0.0f, 20.0f), vec3(0.0f, 0.0f, -20.0f), vec3(0.0f, 0.0f, -300.0f), 0.05f, vec3(0.0f, 0.0f, -500.0f) },
		// -160 < Vz < 0: -80 - 0.7 x 200.
		{ "sinking in slowly: -80 - 0.7 x 200", vec3(0.0f, 0.0f, 5.0f), vec3(20.0f, 0.0f, -5.0f), std::nullopt, 0.0f, vec3(200.0f, 0.0f, -220.0f) },
		{ "at -170 it keeps its speed", vec3(0.0f, 0.0f, 8.5f), vec3(20.0f, 0.0f, -8.5f), std::nullopt, 0.0f, vec3(200.0f, 0.0f, -170.0f) },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		HandOvers().clear();
		lane += 250.0f;
		const vec3 offset(0.0f, lane, 0.0f);
		UPawn* pawn = Swimmer(world->Class("Pawn"), c.to + offset, vec3(0.0f));
		pawn->OldLocation() = c.from + offset;
		// As the pass that moved it left it.
		pawn->bJustTeleported() = false;
		ASSERT_EQ(pawn->Region<PointRegion>().Zone, water);
		const float timeTick = 0.1f;
		HPPhysics::StartSwimming(pawn, c.startVelocity ? &*c.startVelocity : nullptr, timeTick, c.remaining, 4);

		// Just inside the water, on the path of the pass; the time given
		// back joins the rest of the step.
		EXPECT_LT(pawn->Location().z, 0.0f);
		EXPECT_GE(pawn->Location().z, -1.0f);
		EXPECT_EQ(pawn->OldLocation(), c.from + offset);
		EXPECT_NEAR(pawn->Velocity().x, c.velocityAfter.x, 0.1f);
		EXPECT_NEAR(pawn->Velocity().z, c.velocityAfter.z, 0.1f);
		const float back = (c.to + offset - pawn->Location()).Length();
		const float remaining = c.remaining + back * timeTick / (c.to - c.from).Length();
		if (remaining > 0.01f)
		{
			ASSERT_EQ(HandOvers().size(), 1u);
			EXPECT_EQ(HandOvers()[0].Mode, "Swimming");
			EXPECT_NEAR(HandOvers()[0].Time, remaining, 1e-4f);
			EXPECT_EQ(HandOvers()[0].Iterations, 4);
		}
		else
		{
			EXPECT_TRUE(HandOvers().empty());
		}
	}
}

TEST_F(StorySwimmingReal, AFallIntoTheWaterSwimsTheRestOfTheStep)
{
	WatchHandOvers();
	HPPhysics::Modes().Falling = HPPhysics::OwnModes().Falling;
	// The script makes the pawn swim when it enters the water, as the
	// titles' pawns do.
	UClass* cls = world->Derived("Pawn", "StoryDiver");
	world->Handle(cls, "ZoneChange", [this](UObject* self, UObject* zone) {
		if (zone == water)
			UObject::Cast<UActor>(self)->Physics() = 3;
		return ExpressionValue();
	});
	UPawn* pawn = Swimmer(cls, vec3(0.0f, 0.0f, 300.0f), vec3(0.0f, 0.0f, -5000.0f), 2);
	pawn->Acceleration() = vec3(0.0f);
	pawn->AirControl() = 0.0f;
	pawn->GroundSpeed() = 400.0f;
	HPPhysics::PhysFalling(pawn, 0.1f, 0);
	EXPECT_EQ(pawn->Physics(), 3);
	EXPECT_LT(pawn->Location().z, 0.0f);
	EXPECT_GE(pawn->Location().z, -1.0f);
	ASSERT_EQ(HandOvers().size(), 1u);
	EXPECT_EQ(HandOvers()[0].Mode, "Swimming");
	EXPECT_EQ(HandOvers()[0].Iterations, 1);
	EXPECT_NEAR(HandOvers()[0].Velocity.Length(), 4000.0f, 0.1f);
	// The fall took 300 of its 505 units: the rest of 0.1 s swims.
	EXPECT_NEAR(HandOvers()[0].Time, 0.1f * (1.0f - 300.0f / (5000.0f + 0.05f * 950.0f) / 0.1f), 1e-3f);
}

TEST_F(StorySwimmingReal, AFlyerStepsUpOverLowWallsAndSlidesDownHighOnes)
{
	// A block 20 units high (its hull 2.5 units off its faces: top -977.5,
	// side x = 97.5) in front of a flyer of radius 17 and height 39.
	AddBlock(vec3(100.0f, -500.0f, -1000.0f), vec3(500.0f, 500.0f, -980.0f));
	struct Case
	{
		const char* what;
		vec3 start;
		vec3 velocity;
		vec3 end;
		vec3 velocityAfter;
	};
	const Case cases[] = {
		// Flying level: up onto the block and 40 units on; the climb is no
		// speed.
		{ "level: a step up", vec3(50.0f, 0.0f, -1000.0f + 39.0f + 1.0f), vec3(400.0f, 0.0f, 0.0f), vec3(90.0f, 0.0f, -977.5f + 39.0f), vec3(400.0f, 0.0f, 0.0f) },
		// Diving (gravity along the velocity 0.7) at the room's wall at x =
		// 1000 (the hit 2.5 units back along the move: x = 1000 - 17 - 1.77):
		// down its face, the whole 30 units.
		{ "diving: a slide", vec3(975.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, -300.0f), vec3(981.23f, 0.0f, -30.0f), vec3(62.3f, 0.0f, -300.0f) },
	};
	float lane = -400.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 200.0f;
		const vec3 offset(0.0f, lane, 0.0f);
		UPawn* pawn = Swimmer(world->Class("Pawn"), c.start + offset, c.velocity, 4);
		HPPhysics::PhysFlying(pawn, 0.1f, 0);
		EXPECT_NEAR(pawn->Location().x, c.end.x, 0.1f);
		EXPECT_NEAR(pawn->Location().z, c.end.z, 0.1f);
		EXPECT_NEAR(pawn->Velocity().x, c.velocityAfter.x, 1.0f);
		EXPECT_NEAR(pawn->Velocity().z, c.velocityAfter.z, 1.0f);
	}
}

TEST_F(StorySwimmingReal, FlyingOutOfTheWorld)
{
	struct Case
	{
		const char* what;
		const char* cls;
		bool isPlayer;
		bool collideWorld;
		bool destroyed;
		bool moves;
	};
	const Case cases[] = {
		{ "a pawn is destroyed", "Pawn", false, true, true, false },
		{ "a player stays where it is", "PlayerPawn", true, true, false, false },
		{ "without bCollideWorld it flies on", "Pawn", false, false, false, true },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 250.0f;
		const vec3 start(0.0f, lane, 500.0f);
		UPawn* pawn = Swimmer(world->Class(c.cls), start, vec3(100.0f, 0.0f, 0.0f), 4);
		pawn->bIsPlayer() = c.isPlayer;
		pawn->bCollideWorld() = c.collideWorld;
		pawn->Region<PointRegion>().ZoneNumber = 0;
		const size_t lines = Logger::Instance().GetLines().size();
		HPPhysics::PhysFlying(pawn, 0.1f, 0);
		EXPECT_EQ(bool(pawn->bDeleteMe()), c.destroyed);
		// The destruction logs lines of its own after this one.
		std::list<LogMessageLine> log = Logger::Instance().GetLines();
		log.erase(log.begin(), std::next(log.begin(), std::ptrdiff_t(lines)));
		const std::string line = pawn->Name.ToString() + " flew out of the world!";
		EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const LogMessageLine& l) { return l.Text == line; }), c.destroyed ? 1 : 0);
		if (!c.destroyed)
		{
			EXPECT_NEAR(pawn->Location().x, c.moves ? 10.0f : 0.0f, 1e-2f);
		}
	}
}

TEST_F(StorySwimmingReal, WalkingIntoTheWaterSwimsTheRestOfTheStep)
{
	// Below z = 0 only x > 100 is water: the floor is dry up to there.
	leveltest::BspBuilder builder(world->Model);
	const int32_t shore = builder.AddNode(vec3(1.0f, 0.0f, 0.0f), 100.0f);
	builder.SetBack(surface, shore);
	world->Model->Nodes[uint64_t(shore)].Zones[1] = 2;
	world->Model->Nodes[uint64_t(shore)].Zones[0] = 1;
	ASSERT_EQ(world->Model->FindRegion(vec3(99.0f, 0.0f, -900.0f), world->Info).Zone, world->Info);
	ASSERT_EQ(world->Model->FindRegion(vec3(101.0f, 0.0f, -900.0f), world->Info).Zone, water);

	WatchHandOvers();
	UClass* cls = world->Derived("Pawn", "StoryWader");
	world->Handle(cls, "ZoneChange", [this](UObject* self, UObject* zone) {
		if (zone == water)
			UObject::Cast<UActor>(self)->Physics() = 3;
		return ExpressionValue();
	});
	UPawn* pawn = Swimmer(cls, vec3(90.0f, 0.0f, -1000.0f + 2.5f + 39.0f), vec3(300.0f, 0.0f, 0.0f), 1);
	pawn->Acceleration() = vec3(1000.0f, 0.0f, 0.0f);
	pawn->GroundSpeed() = 300.0f;
	pawn->bCanJump() = true;
	ASSERT_EQ(pawn->Region<PointRegion>().Zone, world->Info);
	HPPhysics::PhysWalking(pawn, 0.1f, 0);
	// The first pass of 0.05 s (15 units) enters the water; the pawn goes
	// back to just inside it and swims the rest.
	EXPECT_EQ(pawn->Physics(), 3);
	EXPECT_GT(pawn->Location().x, 100.0f);
	EXPECT_LE(pawn->Location().x, 101.0f);
	EXPECT_EQ(pawn->OldLocation().x, 90.0f);
	ASSERT_EQ(HandOvers().size(), 1u);
	EXPECT_EQ(HandOvers()[0].Mode, "Swimming");
	EXPECT_EQ(HandOvers()[0].Iterations, 1);
	EXPECT_NEAR(HandOvers()[0].Time, 0.05f + (105.0f - pawn->Location().x) / 300.0f, 1e-4f);
	EXPECT_NEAR(HandOvers()[0].Velocity.x, 300.0f, 0.05f);
}

TEST_F(StorySwimmingReal, NoTimeKeepsTheVelocity)
{
	// Reached with no time (AutonomousPhysics calls the modes directly): no
	// division by it, the velocity stays as it was.
	WatchHandOvers();
	struct Case
	{
		const char* what;
		void (*step)(UPawn* pawn);
		uint8_t mode;
		bool stays;
	};
	const Case cases[] = {
		{ "swimming", [](UPawn* pawn) { HPPhysics::PhysSwimming(pawn, 0.0f, 0); }, 3, true },
		{ "flying", [](UPawn* pawn) { HPPhysics::PhysFlying(pawn, 0.0f, 0); }, 4, true },
		{ "projectile", [](UPawn* pawn) { HPPhysics::PhysProjectile(pawn, 0.0f, 0); }, 6, true },
		{ "rolling", [](UPawn* pawn) { HPPhysics::PhysRolling(pawn, 0.0f, 0); }, 7, true },
		// Put back at the water line from the pass's start 600 above.
		{ "entering the water in a pass of no time", [](UPawn* pawn) { HPPhysics::StartSwimming(pawn, nullptr, 0.0f, 0.0f, 0); }, 3, false },
	};
	float lane = -800.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 250.0f;
		const vec3 start(0.0f, lane, -500.0f);
		UPawn* pawn = Swimmer(world->Class("Pawn"), start, vec3(50.0f, 0.0f, -200.0f), c.mode);
		pawn->OldLocation() = start + vec3(0.0f, 0.0f, 600.0f);
		pawn->bJustTeleported() = false;
		c.step(pawn);
		if (c.stays)
		{
			EXPECT_EQ(pawn->Location(), start);
		}
		else
		{
			EXPECT_NEAR(pawn->Location().z, -0.5f, 0.5f);
		}
		EXPECT_NEAR(pawn->Velocity().x, 50.0f, 1e-3f);
		EXPECT_NEAR(pawn->Velocity().z, -200.0f, 1e-3f);
	}
}

TEST_F(StorySwimmingReal, ASwimmersWallSlideScalesTheTimeLeftByWhatItGaveBack)
{
	// Down and into the wall at x = 1000 (no step-up while sinking this
	// steeply): the slide down the wall stays in the water. The time left is
	// scaled by (1 - the slide's hit time) x the part the slide gave back, so
	// a slide that stays in the water leaves no time at all, blocked or not.
	struct Case
	{
		const char* what;
		float z;
		vec3 delta;
		bool blocked;
	};
	const Case cases[] = {
		{ "a free slide in the water", -500.0f, vec3(30.0f, 0.0f, -60.0f), false },
		{ "a slide onto the floor", -1000.0f + 39.0f + 15.0f, vec3(30.0f, 0.0f, -20.0f), true },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		UPawn* pawn = Swimmer(world->Class("Pawn"), vec3(1000.0f - 17.0f - 20.0f, lane, c.z), c.delta * 10.0f);
		TraceHit hit;
		HPPhysics::MoveActor(pawn, c.delta, hit);
		ASSERT_LT(hit.Time, 1.0f);
		ASSERT_NEAR(hit.Normal.x, -1.0f, 1e-4f);
		const float z = pawn->Location().z;
		const float slide = c.delta.z * (1.0f - hit.Time);
		float timeLeft = 0.3f;
		HPPhysics::SwimmingHitWall(pawn, c.delta, hit, timeLeft);
		EXPECT_EQ(timeLeft, 0.0f);
		if (c.blocked)
		{
			EXPECT_GT(pawn->Location().z - z, slide + 0.5f);
			EXPECT_GE(pawn->Location().z, -1000.0f + 39.0f);
		}
		else
		{
			EXPECT_NEAR(pawn->Location().z - z, slide, 1e-2f);
		}
		EXPECT_EQ(pawn->Physics(), 3);
	}
}
