// ctest-labels: gamedata
// The pawn's tick, zones, turning and latent moves on pawns of the real
// Engine.u: the move timer, the step and the turn toward a point, the pitch
// limit, the pain rules of feet and head, the timers and sight checks of the
// tick, the latent moves ended by the poll, the old engines' refusals and the
// Harry Potter titles' hand-over to their own physics.
#include "core/logger.h"
#include "core/random.h"
#include "level/hpphysics.h"
#include "level/storypawnhooks.h"
#include "vm/frame.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using leveltest::RealWorld;

namespace
{
	class PawnTickReal : public leveltest::RealWorldTest
	{
	protected:
		// A pawn of a class of the test's own, walking, with authority, in a
		// state (so that it has a state frame) without code.
		UPawn* NewPawn(const vec3& location = vec3(), UClass* cls = nullptr)
		{
			if (!cls)
				cls = PawnClass();
			auto* pawn = world->Spawn<UPawn>(cls, location, 17.0f, 39.0f, false);
			pawn->Physics() = 1;
			pawn->Role() = 4;
			pawn->Velocity() = vec3();
			pawn->Acceleration() = vec3();
			pawn->Rotation() = Rotator();
			return pawn;
		}

		UClass* PawnClass()
		{
			if (!pawnClass)
			{
				pawnClass = world->Derived("Pawn", "Walker");
				enginetest::AddState(pawnClass, "Moving", ~uint64_t(0), 0);
			}
			return pawnClass;
		}

		static void EnterState(UPawn* pawn) { pawn->GotoState(NameString("Moving"), NameString()); }
		static int32_t Latent(UPawn* pawn) { return pawn->StateFrame ? pawn->StateFrame->LatentAction : -1; }

		// The pawn's handler calls by event name ("Class.Event" -> "Event").
		std::vector<std::string> Events()
		{
			std::vector<std::string> names;
			for (const std::string& handler : world->Handlers())
				names.push_back(handler.substr(handler.find('.') + 1));
			return names;
		}

		UClass* pawnClass = nullptr;
	};

	// Runs the body with the running game's record changed, and restores it.
	template<typename Change, typename Body>
	void WithGame(Change change, Body body)
	{
		const GameLaunchInfo& previous = RunningGame();
		GameLaunchInfo game = previous;
		change(game);
		SetRunningGame(&game);
		try
		{
			body();
		}
		catch (...)
		{
			SetRunningGame(&previous);
			throw;
		}
		SetRunningGame(&previous);
	}

	size_t LoggedLines(const std::string& text)
	{
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		return size_t(std::count_if(lines.begin(), lines.end(), [&](const LogMessageLine& line) { return line.Text == text; }));
	}
}

TEST_F(PawnTickReal, TheMoveTimerAllowsThirtyPercentAndASecond)
{
	struct Case
	{
		const char* what;
		uint8_t physics;
		float maxSpeed;
		float speed;
		float desiredSpeed;
		float moveTimer;
	};
	// GroundSpeed 400, WaterSpeed 200, AirSpeed 100; the move is 400 units.
	const Case cases[] = {
		{ "walking at full speed", 1, 1.0f, 1.0f, 1.0f, 2.3f },
		{ "falling uses the ground speed", 2, 1.0f, 1.0f, 1.0f, 2.3f },
		{ "spider too", 10, 1.0f, 1.0f, 1.0f, 2.3f },
		{ "swimming", 3, 1.0f, 1.0f, 1.0f, 400.0f * 1.3f / 200.0f + 1.0f },
		{ "flying", 4, 1.0f, 1.0f, 1.0f, 400.0f * 1.3f / 100.0f + 1.0f },
		{ "a speed above the pawn's limit is cut to it", 1, 0.5f, 2.0f, 0.5f, 400.0f * 1.3f / 200.0f + 1.0f },
		{ "a negative speed stops the pawn: half a second", 1, 1.0f, -1.0f, 0.0f, 0.5f },
		{ "no physics: half a second", 0, 1.0f, 1.0f, 1.0f, 0.5f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn(vec3(100.0f, 50.0f, 0.0f));
		EnterState(pawn);
		pawn->Physics() = c.physics;
		pawn->GroundSpeed() = 400.0f;
		pawn->WaterSpeed() = 200.0f;
		pawn->AirSpeed() = 100.0f;
		pawn->MaxDesiredSpeed() = c.maxSpeed;
		pawn->MoveTarget() = pawn;
		pawn->bReducedSpeed() = true;
		vec3 target(100.0f, 450.0f, 0.0f);
		pawn->StartMoveTo(target, c.speed);
		EXPECT_FLOAT_EQ(pawn->DesiredSpeed(), c.desiredSpeed);
		EXPECT_FLOAT_EQ(pawn->MoveTimer(), c.moveTimer);
		EXPECT_EQ(pawn->Destination(), target);
		EXPECT_EQ(pawn->Focus(), target);
		EXPECT_EQ(pawn->MoveTarget(), nullptr);
		EXPECT_FALSE(pawn->bReducedSpeed());
		EXPECT_EQ(Latent(pawn), 5);
	}

	// Toward a pawn the timer is a plain second; toward anything else it is
	// measured; a null target starts nothing.
	UPawn* pawn = NewPawn();
	EnterState(pawn);
	pawn->GroundSpeed() = 400.0f;
	pawn->MaxDesiredSpeed() = 1.0f;
	UPawn* other = NewPawn(vec3(4000.0f, 0.0f, 0.0f));
	pawn->StartMoveToward(other);
	EXPECT_FLOAT_EQ(pawn->MoveTimer(), 1.0f);
	EXPECT_EQ(pawn->MoveTarget(), other);
	EXPECT_EQ(pawn->Destination(), other->Location());
	EXPECT_EQ(Latent(pawn), 6);
	UActor* spot = world->Spawn("Actor", vec3(400.0f, 0.0f, 0.0f));
	pawn->StartMoveToward(spot);
	EXPECT_FLOAT_EQ(pawn->MoveTimer(), 2.3f);
	pawn->StateFrame->LatentAction = 0;
	pawn->StartMoveToward(nullptr);
	EXPECT_EQ(pawn->MoveTarget(), spot);
	EXPECT_EQ(Latent(pawn), 0);

	// A pawn without a state frame takes the move all the same.
	UPawn* stateless = NewPawn();
	stateless->StartMoveTo(vec3(10.0f, 0.0f, 0.0f));
	EXPECT_EQ(stateless->Destination(), vec3(10.0f, 0.0f, 0.0f));
	EXPECT_EQ(stateless->StateFrame, nullptr);
}

TEST_F(PawnTickReal, StepTowardAPoint)
{
	struct Case
	{
		const char* what;
		uint8_t physics;
		vec3 point;
		vec3 velocity;
		float moveTimer;
		bool reached;
		vec3 acceleration;
	};
	// The pawn stands at the origin; AccelRate 500.
	const Case cases[] = {
		{ "a walker's point straight above is reached", 1, vec3(0.0f, 0.0f, 300.0f), vec3(), 1.0f, true, vec3() },
		{ "a flyer's is not: it accelerates up", 4, vec3(0.0f, 0.0f, 300.0f), vec3(), 1.0f, false, vec3(0.0f, 0.0f, 500.0f) },
		{ "a walker accelerates level", 1, vec3(30.0f, 40.0f, 100.0f), vec3(), 1.0f, false, vec3(300.0f, 400.0f, 0.0f) },
		{ "within a unit", 4, vec3(0.5f, 0.5f, 0.5f), vec3(), 1.0f, true, vec3() },
		// 20 units left at 100 units/s: 400 < 100^2 x 0.05 = 500.
		{ "close enough for the speed", 1, vec3(20.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), 1.0f, true, vec3() },
		{ "not yet close enough", 1, vec3(23.0f, 0.0f, 0.0f), vec3(100.0f, 0.0f, 0.0f), 1.0f, false, vec3(500.0f, 0.0f, 0.0f) },
		{ "the move timer ran out", 1, vec3(1000.0f, 0.0f, 0.0f), vec3(), -0.01f, true, vec3() },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn();
		pawn->Physics() = c.physics;
		pawn->AccelRate() = 500.0f;
		pawn->Velocity() = c.velocity;
		pawn->MoveTimer() = c.moveTimer;
		EXPECT_EQ(pawn->MoveTowardPoint(c.point), c.reached);
		EXPECT_NEAR(pawn->Acceleration().x, c.acceleration.x, 1e-3f);
		EXPECT_NEAR(pawn->Acceleration().y, c.acceleration.y, 1e-3f);
		EXPECT_NEAR(pawn->Acceleration().z, c.acceleration.z, 1e-3f);
	}
}

TEST_F(PawnTickReal, TurnTowardAPoint)
{
	struct Case
	{
		const char* what;
		uint8_t physics;
		bool pawnTarget;
		int32_t yaw;
		vec3 point;
		Rotator desired;
		bool facing;
	};
	// The pawn stands at the origin. atan2 x 10430.378, truncated toward zero.
	const Case cases[] = {
		{ "straight ahead", 1, false, 0, vec3(100.0f, 0.0f, 0.0f), Rotator(0, 0, 0), true },
		{ "across the seam: 65535 faces 625", 4, false, 65535, vec3(100.0f, 6.0f, 0.0f), Rotator(0, 625, 0), true },
		{ "across the seam, the other way", 4, false, 500, vec3(100.0f, -10.0f, 0.0f), Rotator(0, -1039, 0), true },
		{ "the low 16 bits of the yaw count", 4, false, 65536 * 3 + 500, vec3(100.0f, 0.0f, 0.0f), Rotator(0, 0, 0), true },
		{ "2536 off across the seam is not facing", 4, false, 63000, vec3(100.0f, 0.0f, 0.0f), Rotator(0, 0, 0), false },
		{ "exactly 2000 off is not facing", 4, false, 2000, vec3(100.0f, 0.0f, 0.0f), Rotator(0, 0, 0), false },
		{ "behind", 4, false, 0, vec3(-100.0f, 1.0f, 0.0f), Rotator(0, 32663, 0), false },
		{ "a flyer looks up", 4, false, 16384, vec3(0.0f, 100.0f, 100.0f), Rotator(8192, 16384, 0), true },
		{ "a walker looks level", 1, false, 16384, vec3(0.0f, 100.0f, 100.0f), Rotator(0, 16384, 0), true },
		{ "... unless it closes in on a pawn", 1, true, 16384, vec3(0.0f, 100.0f, 100.0f), Rotator(8192, 16384, 0), true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn();
		pawn->Physics() = c.physics;
		pawn->Rotation() = Rotator(0, c.yaw, 0);
		pawn->MoveTarget() = c.pawnTarget ? NewPawn(vec3(500.0f, 0.0f, 0.0f)) : world->Spawn("Actor", vec3(500.0f, 0.0f, 0.0f));
		EXPECT_EQ(pawn->RotateToward(c.point), c.facing);
		EXPECT_EQ(pawn->DesiredRotation().Pitch, c.desired.Pitch);
		EXPECT_EQ(pawn->DesiredRotation().Yaw, c.desired.Yaw);
		EXPECT_EQ(pawn->DesiredRotation().Roll, 0);
	}

	// A spider faces everything and keeps its desired rotation.
	UPawn* spider = NewPawn();
	spider->Physics() = 10;
	spider->DesiredRotation() = Rotator(1, 2, 3);
	EXPECT_TRUE(spider->RotateToward(vec3(-100.0f, 0.0f, 0.0f)));
	EXPECT_EQ(spider->DesiredRotation().Yaw, 2);
}

TEST_F(PawnTickReal, TheRotationUpdateStepsTheYawAndLimitsThePitch)
{
	UClass* cls = world->Derived("Pawn", "Turner");
	world->Handle(cls, "EndedRotation");
	struct Case
	{
		const char* what;
		uint8_t physics;
		Rotator start;
		Rotator desired;
		Rotator rate;
		Rotator after;
		bool ended;
	};
	// One update of 0.5 s.
	const Case cases[] = {
		{ "looking up: the pitch jumps to the rate's limit", 1, Rotator(0, 0, 0), Rotator(10000, 0, 0), Rotator(4096, 20000, 0), Rotator(4096, 0, 0), false },
		{ "looking down: 65536 - 4096", 1, Rotator(0, 0, 0), Rotator(60000, 0, 0), Rotator(4096, 20000, 0), Rotator(61440, 0, 0), false },
		{ "a pitch within the limit is reached at once", 1, Rotator(0, 0, 0), Rotator(3000, 0, 0), Rotator(4096, 20000, 0), Rotator(3000, 0, 0), true },
		{ "the yaw steps the shorter way by rate x time", 1, Rotator(0, 1000, 0), Rotator(0, 60000, 0), Rotator(4096, 4000, 0), Rotator(0, 64536, 0), false },
		{ "the yaw arrives", 1, Rotator(0, 1000, 0), Rotator(0, 2000, 0), Rotator(4096, 4000, 0), Rotator(0, 2000, 0), true },
		{ "the roll is left alone", 1, Rotator(0, 0, 5), Rotator(0, 100, 0), Rotator(4096, 4000, 4000), Rotator(0, 100, 5), false },
		{ "agreeing in the low 16 bits: nothing changes", 1, Rotator(65536, -65536, 0), Rotator(0, 0, 0), Rotator(4096, 4000, 0), Rotator(65536, -65536, 0), false },
		{ "a spider does not turn", 10, Rotator(0, 0, 0), Rotator(0, 100, 0), Rotator(4096, 4000, 0), Rotator(0, 0, 0), false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn(vec3(), cls);
		pawn->Physics() = c.physics;
		pawn->Rotation() = c.start;
		pawn->DesiredRotation() = c.desired;
		pawn->RotationRate() = c.rate;
		pawn->bRotateToDesired() = false;
		pawn->bFixedRotationDir() = true;
		world->Log->clear();
		pawn->UpdateRotation(0.5f);
		EXPECT_EQ(pawn->Rotation().Pitch, c.after.Pitch);
		EXPECT_EQ(pawn->Rotation().Yaw, c.after.Yaw);
		EXPECT_EQ(pawn->Rotation().Roll, c.after.Roll);
		EXPECT_EQ(world->Log->size(), c.ended ? 1u : 0u);
		bool turns = c.physics != 10;
		EXPECT_EQ(bool(pawn->bRotateToDesired()), turns);
		EXPECT_EQ(bool(pawn->bFixedRotationDir()), !turns);
	}

	// The physics tick turns a pawn through its own update.
	UPawn* pawn = NewPawn(vec3(), cls);
	pawn->Physics() = 5;
	pawn->DesiredRotation() = Rotator(10000, 0, 0);
	pawn->RotationRate() = Rotator(4096, 0, 0);
	pawn->TickPhysics(0.02f);
	EXPECT_EQ(pawn->Rotation().Pitch, 4096);
}

TEST_F(PawnTickReal, FeetInAPainZoneAndTheHeadUnderWaterStartThePainTimer)
{
	// Zone 1 above z = 0, zone 2 below; the model is the level's.
	UClass* zoneClass = world->Derived("ZoneInfo", "Pool");
	for (const char* event : { "ActorEntered", "ActorLeaving" })
		world->Handle(zoneClass, event);
	UClass* cls = world->Derived("Pawn", "Wader");
	for (const char* event : { "ZoneChange", "FootZoneChange", "HeadZoneChange" })
		world->Handle(cls, event);
	leveltest::BspBuilder builder(world->Model);
	int32_t node = builder.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	world->Model->Nodes[node].Zones[1] = 1;
	world->Model->Nodes[node].Zones[0] = 2;
	auto* air = world->Spawn<UZoneInfo>(zoneClass, vec3(), 0.0f, 0.0f, false);
	auto* pool = world->Spawn<UZoneInfo>(zoneClass, vec3(), 0.0f, 0.0f, false);
	world->Model->ZoneList.Resize(3);
	world->Model->ZoneList[1].ZoneActor = air;
	world->Model->ZoneList[2].ZoneActor = pool;
	world->Level->Model = world->Model;

	struct Case
	{
		const char* what;
		bool pain;
		bool water;
		float fromZ;
		float toZ;
		bool forgetZones;
		float painTime;
		std::vector<std::string> events;
	};
	// CollisionHeight 39, EyeHeight 20: at z 30 the feet are in the pool, the
	// eyes above it; at -100 both are in it. UnderWaterTime 20.
	const Case cases[] = {
		{ "the feet step into a pain zone", true, false, 100.0f, 30.0f, false, 0.1f, { "FootZoneChange" } },
		{ "the head goes under water", false, true, 30.0f, -100.0f, false, 20.0f, { "ZoneChange", "HeadZoneChange" } },
		{ "painful water: only the feet's rule", true, true, 100.0f, -100.0f, false, 0.1f, { "ZoneChange", "FootZoneChange", "HeadZoneChange" } },
		{ "plain water at the feet", false, true, 100.0f, 30.0f, false, 0.0f, { "FootZoneChange" } },
		{ "no zone before: no event, no pain", true, true, 100.0f, -100.0f, true, 0.0f, { "ZoneChange" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		pool->bPainZone() = c.pain;
		pool->bWaterZone() = c.water;
		auto* pawn = NewPawn(vec3(0.0f, 0.0f, c.fromZ), cls);
		pawn->Physics() = 1;
		pawn->EyeHeight() = 20.0f;
		pawn->UnderWaterTime() = 20.0f;
		pawn->InitActorZone();
		pawn->Physics() = 1;
		if (c.forgetZones)
		{
			pawn->FootRegion<PointRegion>().Zone = nullptr;
			pawn->HeadRegion<PointRegion>().Zone = nullptr;
		}
		pawn->PainTime() = 0.0f;
		world->Log->clear();
		world->Place(pawn, vec3(0.0f, 0.0f, c.toZ));
		pawn->UpdateActorZone();
		std::vector<std::string> events;
		for (const std::string& e : Events())
		{
			if (e != "ActorEntered" && e != "ActorLeaving")
				events.push_back(e);
		}
		EXPECT_EQ(events, c.events);
		EXPECT_FLOAT_EQ(pawn->PainTime(), c.painTime);
		EXPECT_EQ(pawn->FootRegion<PointRegion>().Zone, c.toZ < 39.0f ? pool : air);
		EXPECT_EQ(pawn->HeadRegion<PointRegion>().Zone, c.toZ < -20.0f ? pool : air);
	}

	// Zone set-up fills all three regions and the player's zone.
	UPawn* pawn = NewPawn(vec3(0.0f, 0.0f, 30.0f), cls);
	pawn->EyeHeight() = 20.0f;
	auto* info = UObject::Cast<UPlayerReplicationInfo>(world->Spawn("PlayerReplicationInfo", vec3(), 0.0f, 0.0f, false));
	pawn->PlayerReplicationInfo() = info;
	pool->bWaterZone() = false;
	pawn->InitActorZone();
	EXPECT_EQ(pawn->Region<PointRegion>().Zone, air);
	EXPECT_EQ(pawn->FootRegion<PointRegion>().Zone, pool);
	EXPECT_EQ(pawn->HeadRegion<PointRegion>().Zone, air);
	EXPECT_EQ(info->PlayerZone(), air);
	world->Place(pawn, vec3(0.0f, 0.0f, -100.0f));
	pawn->UpdateActorZone();
	EXPECT_EQ(info->PlayerZone(), pool);
}

TEST_F(PawnTickReal, TheTickRunsTheTimersAndTheSightChecks)
{
	UClass* cls = world->Derived("Pawn", "Ticker");
	for (const char* event : { "PainTimer", "SpeechTimer", "EnemyNotVisible", "SeePlayer", "UpdateEyeHeight", "UpdateTactics" })
		world->Handle(cls, event);

	struct Case
	{
		const char* what;
		uint8_t role;
		float painTime;
		float speechTime;
		bool enemy;
		float sightCounter;
		std::vector<std::string> events;
	};
	// Ticks of 0.1 s.
	const Case cases[] = {
		{ "the pain timer runs out", 4, 0.05f, 0.0f, false, 1.0f, { "PainTimer" } },
		{ "the speech timer runs out exactly", 4, 0.0f, 0.1f, false, 1.0f, { "SpeechTimer" } },
		{ "timers still running", 4, 0.5f, 0.5f, false, 1.0f, {} },
		{ "an unseen enemy, when the sight check is due", 4, 0.0f, 0.0f, true, 0.1f, { "EnemyNotVisible" } },
		{ "... not before", 4, 0.0f, 0.0f, true, 0.2f, {} },
		{ "without authority nothing runs", 3, 0.05f, 0.05f, true, 0.05f, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn(vec3(), cls);
		pawn->Physics() = 0;
		pawn->Role() = c.role;
		pawn->PainTime() = c.painTime;
		pawn->SpeechTime() = c.speechTime;
		pawn->SightCounter() = c.sightCounter;
		pawn->Enemy() = c.enemy ? NewPawn(vec3(100.0f, 0.0f, 0.0f)) : nullptr;
		// The enemy stands beyond the pawn's sight.
		pawn->SightRadius() = 50.0f;
		pawn->MoveTimer() = 1.0f;
		world->Log->clear();
		pawn->Tick(0.1f);
		EXPECT_EQ(Events(), c.events);
		EXPECT_FLOAT_EQ(pawn->MoveTimer(), 0.9f);
		if (c.role == 4)
		{
			EXPECT_FLOAT_EQ(pawn->PainTime(), std::max(0.0f, c.painTime - 0.1f));
			EXPECT_FLOAT_EQ(pawn->SpeechTime(), std::max(0.0f, c.speechTime - 0.1f));
		}
		else
		{
			EXPECT_FLOAT_EQ(pawn->PainTime(), c.painTime);
			EXPECT_FLOAT_EQ(pawn->SightCounter(), c.sightCounter);
		}
	}

	// A due sight check draws the next one 0.2 to 0.4 s ahead from the
	// runtime generator.
	UPawn* pawn = NewPawn(vec3(), cls);
	pawn->SightCounter() = 0.05f;
	RuntimeSeed(12345);
	float r = float(RuntimeRand()) / 32767.0f;
	RuntimeSeed(12345);
	pawn->Tick(0.1f);
	EXPECT_FLOAT_EQ(pawn->SightCounter(), -0.05f + 0.4f - 0.2f * r);
	for (int i = 0; i < 50; i++)
	{
		pawn->SightCounter() = 0.0f;
		pawn->Tick(0.0f);
		EXPECT_GE(pawn->SightCounter(), 0.2f);
		EXPECT_LE(pawn->SightCounter(), 0.4f);
	}

	// Tactics from engine 436 with bAdvancedTactics.
	pawn->bAdvancedTactics() = true;
	pawn->SightCounter() = 1.0f;
	world->Log->clear();
	pawn->Tick(0.1f);
	EXPECT_EQ(Events(), std::vector<std::string>{ "UpdateTactics" });
	world->Log->clear();
	WithGame([](GameLaunchInfo& g) { g.EngineVersion = 435; }, [&] { pawn->Tick(0.1f); });
	EXPECT_TRUE(world->Log->empty());
}

TEST_F(PawnTickReal, PlayersFollowTheirRotationOrTheirEyeHeightAndCarryTheirWeapon)
{
	UClass* cls = world->Derived("Pawn", "Looker");
	world->Handle(cls, "UpdateEyeHeight");
	struct Case
	{
		const char* what;
		bool player;
		uint8_t role;
		bool viewTarget;
		int32_t engineVersion;
		bool eyeHeight;
		bool viewFollows;
	};
	const Case cases[] = {
		{ "a player's view follows its rotation", true, 3, false, 469, false, true },
		{ "... with the view target set the eye height is updated", true, 4, true, 469, true, false },
		{ "... and so before engine 400", true, 3, false, 399, true, false },
		{ "not a player", false, 4, false, 469, false, false },
		{ "a simulated player", true, 2, false, 469, false, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn(vec3(), cls);
		pawn->bIsPlayer() = c.player;
		pawn->Role() = c.role;
		pawn->bViewTarget() = c.viewTarget;
		pawn->Physics() = 0;
		pawn->Rotation() = Rotator(100, 200, 300);
		pawn->ViewRotation() = Rotator(1, 2, 3);
		pawn->SightCounter() = 1.0f;
		world->Log->clear();
		WithGame([&](GameLaunchInfo& g) { g.EngineVersion = c.engineVersion; }, [&] { pawn->Tick(0.1f); });
		EXPECT_EQ(world->Log->size(), c.eyeHeight ? 1u : 0u);
		EXPECT_EQ(pawn->ViewRotation().Yaw, c.viewFollows ? 200 : 2);
	}

	// The weapon goes where the pawn is and updates its zone.
	UClass* weaponClass = world->Derived("Weapon", "Held");
	world->Handle(weaponClass, "ZoneChange");
	UPawn* pawn = NewPawn(vec3(300.0f, 20.0f, 10.0f), cls);
	pawn->Physics() = 0;
	UActor* weapon = world->Spawn(weaponClass, vec3(), 5.0f, 5.0f, false);
	weapon->Region<PointRegion>().Zone = nullptr;
	pawn->Weapon() = weapon;
	pawn->SightCounter() = 1.0f;
	world->Log->clear();
	pawn->Tick(0.1f);
	EXPECT_EQ(weapon->Location(), pawn->Location());
	EXPECT_EQ(weapon->Region<PointRegion>().Zone, world->Info);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ weaponClass->Name.ToString() + ".ZoneChange" });
}

TEST_F(PawnTickReal, ThePollEndsEachLatentMoveWhenItIsDone)
{
	struct Case
	{
		const char* what;
		int32_t latent;
		uint8_t physics;
		vec3 destination;
		bool faceTarget;
		bool moveTarget;
		int32_t yaw;
		bool done;
	};
	// The pawn stands at the origin facing +x; the targets stand at (0, 500, 0).
	const Case cases[] = {
		{ "MoveTo on its way", 5, 1, vec3(300.0f, 0.0f, 0.0f), false, false, 0, false },
		{ "MoveTo there", 5, 1, vec3(0.5f, 0.0f, 40.0f), false, false, 0, true },
		{ "StrafeTo there", 7, 4, vec3(0.0f, 0.0f, 0.5f), false, false, 0, true },
		{ "MoveToward without a target", 6, 1, vec3(), false, false, 0, true },
		{ "MoveToward on its way", 6, 1, vec3(), false, true, 0, false },
		{ "StrafeFacing without a target", 8, 1, vec3(300.0f, 0.0f, 0.0f), false, false, 0, true },
		{ "StrafeFacing on its way", 8, 1, vec3(300.0f, 0.0f, 0.0f), true, false, 0, false },
		{ "TurnTo turning", 9, 1, vec3(), false, false, 0, false },
		{ "TurnTo facing", 9, 1, vec3(), false, false, 16384, true },
		{ "TurnToward without a target", 10, 1, vec3(), false, false, 0, true },
		{ "TurnToward facing", 10, 1, vec3(), true, false, 16000, true },
		{ "WaitForLanding while falling", 11, 2, vec3(), false, false, 0, false },
		{ "WaitForLanding landed", 11, 1, vec3(), false, false, 0, true },
		{ "an id the pawn does not poll", 2, 1, vec3(), false, false, 0, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* pawn = NewPawn();
		EnterState(pawn);
		ASSERT_TRUE(pawn->StateFrame);
		UPawn* target = NewPawn(vec3(0.0f, 500.0f, 0.0f));
		pawn->Physics() = c.physics;
		pawn->Rotation() = Rotator(0, c.yaw, 0);
		pawn->Destination() = c.destination;
		pawn->Focus() = vec3(0.0f, 500.0f, 0.0f);
		pawn->FaceTarget() = c.faceTarget ? target : nullptr;
		pawn->MoveTarget() = c.moveTarget ? target : nullptr;
		pawn->MoveTimer() = 5.0f;
		pawn->AccelRate() = 500.0f;
		pawn->StateFrame->LatentAction = c.latent;
		pawn->PollLatentMovement(0.1f);
		EXPECT_EQ(Latent(pawn), c.done ? 0 : c.latent);
		if (c.moveTarget || c.faceTarget)
		{
			EXPECT_EQ(pawn->Focus(), target->Location());
		}
	}

	// The tick polls before the actor's tick; a pawn without authority runs
	// no state code, so the frame is seen as the poll left it. Without
	// physics the pawn does not move: its move gets half a second.
	UPawn* pawn = NewPawn();
	EnterState(pawn);
	pawn->Role() = 1;
	pawn->Physics() = 0;
	pawn->AccelRate() = 1000.0f;
	pawn->StartMoveTo(vec3(0.0f, 400.0f, 0.0f));
	EXPECT_FLOAT_EQ(pawn->MoveTimer(), 0.5f);
	pawn->Tick(0.125f);
	EXPECT_EQ(Latent(pawn), 5);
	EXPECT_NEAR(pawn->Acceleration().y, 1000.0f, 1e-3f);
	EXPECT_EQ(pawn->DesiredRotation().Yaw, 16384);
	// Four ticks use the time up (0 is not yet out of time); the fifth gives up.
	for (int i = 0; i < 3; i++)
		pawn->Tick(0.125f);
	EXPECT_EQ(pawn->MoveTimer(), 0.0f);
	EXPECT_EQ(Latent(pawn), 5);
	pawn->Tick(0.125f);
	EXPECT_EQ(Latent(pawn), 0);
}

TEST_F(PawnTickReal, TheOtherStartsSetUpTheirMoves)
{
	UPawn* pawn = NewPawn();
	EnterState(pawn);
	pawn->GroundSpeed() = 400.0f;
	pawn->MaxDesiredSpeed() = 0.5f;
	UPawn* target = NewPawn(vec3(0.0f, 500.0f, 0.0f));

	// StrafeTo: a player at full speed, others at 0.8 of it.
	for (bool player : { true, false })
	{
		SCOPED_TRACE(player ? "player" : "not a player");
		pawn->bIsPlayer() = player;
		pawn->MoveTarget() = target;
		pawn->StartStrafeTo(vec3(400.0f, 0.0f, 0.0f), vec3(9.0f, 9.0f, 9.0f));
		EXPECT_FLOAT_EQ(pawn->DesiredSpeed(), player ? 0.5f : 0.4f);
		EXPECT_EQ(pawn->MoveTarget(), nullptr);
		EXPECT_EQ(pawn->Destination(), vec3(400.0f, 0.0f, 0.0f));
		EXPECT_EQ(pawn->Focus(), vec3(9.0f, 9.0f, 9.0f));
		EXPECT_FLOAT_EQ(pawn->MoveTimer(), 400.0f * 1.3f / (400.0f * pawn->DesiredSpeed()) + 1.0f);
		EXPECT_EQ(Latent(pawn), 7);
	}

	pawn->DesiredSpeed() = 1.0f;
	pawn->StartStrafeFacing(vec3(0.0f, 400.0f, 0.0f), target);
	EXPECT_EQ(pawn->FaceTarget(), target);
	EXPECT_EQ(pawn->Destination(), vec3(0.0f, 400.0f, 0.0f));
	EXPECT_FLOAT_EQ(pawn->MoveTimer(), 2.3f);
	EXPECT_EQ(Latent(pawn), 8);

	pawn->MoveTarget() = target;
	pawn->StartTurnTo(vec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(pawn->MoveTarget(), nullptr);
	EXPECT_EQ(pawn->Focus(), vec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(Latent(pawn), 9);

	pawn->FaceTarget() = nullptr;
	pawn->StartTurnToward(target);
	EXPECT_EQ(pawn->FaceTarget(), target);
	EXPECT_EQ(pawn->Focus(), target->Location());
	EXPECT_EQ(Latent(pawn), 10);

	pawn->StartWaitForLanding();
	EXPECT_EQ(Latent(pawn), 11);

	// Null targets start nothing.
	pawn->StateFrame->LatentAction = 0;
	pawn->StartStrafeFacing(vec3(), nullptr);
	pawn->StartTurnToward(nullptr);
	EXPECT_EQ(Latent(pawn), 0);
	EXPECT_EQ(pawn->Destination(), vec3(0.0f, 400.0f, 0.0f));
}

TEST_F(PawnTickReal, OldEnginesRefuseStrafeFacingAndTurnToward)
{
	WithGame([](GameLaunchInfo& g) { g.EngineVersion = 219; }, [&] {
		UPawn* pawn = NewPawn();
		EnterState(pawn);
		UPawn* target = NewPawn(vec3(0.0f, 500.0f, 0.0f));
		struct Case
		{
			const char* what;
			int32_t latent;
			const char* message;
		};
		const Case cases[] = {
			{ "StrafeFacing", 8, "Unimplemented: StrafeFacing not implemented for old versions" },
			{ "TurnToward", 10, "Unimplemented: TurnToward not implemented for old versions" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// No FaceTarget is kept before engine 220.
			pawn->FaceTarget() = nullptr;
			if (c.latent == 8)
				pawn->StartStrafeFacing(vec3(0.0f, 400.0f, 0.0f), target);
			else
				pawn->StartTurnToward(target);
			EXPECT_EQ(pawn->FaceTarget(), nullptr);
			EXPECT_EQ(Latent(pawn), c.latent);
			// The message is logged once, however often the poll refuses.
			for (int i = 0; i < 2; i++)
			{
				pawn->StateFrame->LatentAction = c.latent;
				pawn->PollLatentMovement(0.1f);
				EXPECT_EQ(Latent(pawn), 0);
			}
			EXPECT_EQ(LoggedLines(c.message), 1u);
		}
	});
}

namespace
{
	// Story-title hooks that record which operation ran and answer as told.
	class RecordingPawnHooks : public StoryPawnHooks
	{
	public:
		void PawnMoveToward(UPawn*) override { Calls.push_back("PawnMoveToward"); }
		void StartTurnTo(UPawn*) override { Calls.push_back("StartTurnTo"); }
		bool PawnMoveToPoint(UPawn*, const vec3&) override { return Record("PawnMoveToPoint"); }
		bool PawnStepToPoint(UPawn*, const vec3&) override { return Record("PawnStepToPoint"); }
		bool PawnTurnToward(UPawn*, const vec3&) override { return Record("PawnTurnToward"); }
		void PawnRotation(UPawn*, float) override { Calls.push_back("PawnRotation"); }
		bool PollMoveToward(UPawn*) override { return Record("PollMoveToward"); }
		bool PollStrafeFacing(UPawn*) override { return Record("PollStrafeFacing"); }
		bool PollWaitForLanding(UPawn*, float) override { return Record("PollWaitForLanding"); }

		bool Record(const char* call)
		{
			Calls.push_back(call);
			return Answer;
		}

		std::vector<std::string> Calls;
		bool Answer = false;
	};
}

TEST_F(PawnTickReal, TheStoryTitlesHandTheMovesToTheirOwnPhysics)
{
	WithGame([](GameLaunchInfo& g) { g.GameExecutableName = "Game"; }, [&] {
		RecordingPawnHooks hooks;
		InstallStoryPawnHooks(&hooks);
		struct Case
		{
			const char* what;
			int32_t latent;
			std::vector<std::string> calls;
		};
		const Case cases[] = {
			{ "MoveTo", 5, { "PawnTurnToward", "PawnStepToPoint" } },
			{ "MoveToward", 6, { "PollMoveToward" } },
			{ "StrafeFacing", 8, { "PollStrafeFacing" } },
			{ "TurnTo", 9, { "PawnMoveToPoint" } },
			{ "WaitForLanding", 11, { "PollWaitForLanding" } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			for (bool answer : { false, true })
			{
				UPawn* pawn = NewPawn();
				EnterState(pawn);
				hooks.Calls.clear();
				hooks.Answer = answer;
				pawn->StateFrame->LatentAction = c.latent;
				pawn->PollLatentMovement(0.1f);
				EXPECT_EQ(hooks.Calls, c.calls);
				EXPECT_EQ(Latent(pawn), answer ? 0 : c.latent);
			}
		}

		// The starts hand over too; WaitForLanding waits only while falling.
		UPawn* pawn = NewPawn();
		EnterState(pawn);
		UPawn* target = NewPawn(vec3(0.0f, 500.0f, 0.0f));
		hooks.Calls.clear();
		pawn->StartMoveToward(target);
		EXPECT_FLOAT_EQ(pawn->MoveTimer(), 1.2f);
		pawn->StartTurnTo(vec3());
		pawn->StartStrafeFacing(vec3(), target);
		EXPECT_EQ(pawn->Focus(), target->Location());
		EXPECT_EQ(hooks.Calls, (std::vector<std::string>{ "PawnMoveToward", "StartTurnTo", "PawnMoveToward" }));
		pawn->StateFrame->LatentAction = 0;
		pawn->StartWaitForLanding();
		EXPECT_FLOAT_EQ(pawn->LatentFloat(), 2.5f);
		EXPECT_EQ(Latent(pawn), 0);
		pawn->Physics() = 2;
		pawn->StartWaitForLanding();
		EXPECT_EQ(Latent(pawn), 11);

		// The rotation update is theirs; the tick polls in the actor's tick.
		hooks.Calls.clear();
		pawn->UpdateRotation(0.1f);
		EXPECT_EQ(hooks.Calls, std::vector<std::string>{ "PawnRotation" });
		// With their own physics on, the titles keep their own move timer.
		if (HPPhysics::IsEnabled())
		{
			hooks.Calls.clear();
			pawn->Role() = 1;
			pawn->MoveTimer() = 1.0f;
			pawn->Tick(0.1f);
			EXPECT_EQ(hooks.Calls, std::vector<std::string>{ "PollWaitForLanding" });
			EXPECT_FLOAT_EQ(pawn->MoveTimer(), 1.0f);
		}

		// Without hooks every poll is done at once.
		InstallStoryPawnHooks(nullptr);
		pawn->StateFrame->LatentAction = 6;
		pawn->PollLatentMovement(0.1f);
		EXPECT_EQ(Latent(pawn), 0);
	});
	InstallStoryPawnHooks(nullptr);
}
