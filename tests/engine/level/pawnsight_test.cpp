// ctest-labels: gamedata
// Sight and targeting on pawns of the real Engine.u: CanSee's radius, field
// of view and three sight points; LineOfSightTo's distance from the Location
// and Unreal 227's SightCheckType; RateTarget's limits; and the pickers'
// team filter, tie rule and what they leave out.

#include "core/runninggame.h"

#include "errorcapture.h"
#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
	// Between the looker at the origin and +x: a wall from x 150 to 250
	// that reaches down only to z -5, so a line from the origin to
	// (400, 0, -20) passes below it while lines to z 0 and above are cut.
	const vec3 WallMin(150.0f, -100.0f, -5.0f);
	const vec3 WallMax(250.0f, 100.0f, 200.0f);

	// The running game as it is, but Unreal 227 by id and patch.
	class Unreal227Scope
	{
	public:
		Unreal227Scope() : previous(&RunningGame()), info(RunningGame())
		{
			info.GameExecutableName = "Unreal";
			info.MajorPatch = 227;
			SetRunningGame(&info);
		}
		~Unreal227Scope() { SetRunningGame(previous); }
		Unreal227Scope(const Unreal227Scope&) = delete;
		Unreal227Scope& operator=(const Unreal227Scope&) = delete;

	private:
		const GameLaunchInfo* previous;
		GameLaunchInfo info;
	};

	class PawnSight : public leveltest::RealWorldTest
	{
	protected:
		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			leveltest::BspBuilder(world->Model).AddBlock(WallMin, WallMax);
		}

		// A living pawn of no team that looks along +x from its Location.
		UPawn* NewPawn(const vec3& location, float height = 39.0f, UClass* cls = nullptr)
		{
			auto* pawn = world->Spawn<UPawn>(cls ? cls : world->Class("Pawn"), location, 17.0f, height, false);
			pawn->Rotation() = Rotator();
			pawn->BaseEyeHeight() = 0.0f;
			pawn->SightRadius() = 500.0f;
			pawn->PeripheralVision() = 0.0f;
			pawn->Health() = 100;
			pawn->bIsPlayer() = false;
			pawn->PlayerReplicationInfo() = nullptr;
			pawn->nextPawn() = nullptr;
			return pawn;
		}

		// The level's pawn list, in this order.
		void List(std::initializer_list<UPawn*> pawns)
		{
			UObject** link = &world->Info->PawnList();
			for (UPawn* pawn : pawns)
			{
				*link = pawn;
				link = &pawn->nextPawn();
			}
			*link = nullptr;
		}

		// A game in the level, a team game or not.
		void Game(bool teamGame)
		{
			auto* game = UObject::Cast<UGameInfo>(world->Spawn("GameInfo", vec3(), 1.0f, 1.0f, false));
			game->bTeamGame() = teamGame;
			world->Info->Game() = game;
		}

		void JoinTeam(UPawn* pawn, uint8_t team)
		{
			auto* info = UObject::Cast<UPlayerReplicationInfo>(world->Spawn("PlayerReplicationInfo", vec3(), 1.0f, 1.0f, false));
			info->Team() = team;
			pawn->PlayerReplicationInfo() = info;
		}
	};
}

TEST_F(PawnSight, CanSeeAsksRadiusFieldOfViewAndThreeSightPoints)
{
	const float diagonalCosine = SafeDirection(vec3(300.0f, 300.0f, 0.0f)).x;
	struct Case
	{
		const char* what;
		Rotator rotation;
		float peripheralVision;
		vec3 target;
		float targetHeight;
		bool seen;
	};
	const Case cases[] = {
		{ "exactly at SightRadius", Rotator(), 0.0f, vec3(0.0f, 500.0f, 0.0f), 39.0f, true },
		{ "SightRadius + 0.01", Rotator(), 0.0f, vec3(0.0f, 500.01f, 0.0f), 39.0f, false },
		{ "at SightRadius but behind", Rotator(), 0.0f, vec3(-500.0f, 0.0f, 0.0f), 39.0f, false },
		{ "yaw 16384 looks along +y", Rotator(0, 16384, 0), 0.5f, vec3(0.0f, 400.0f, 0.0f), 39.0f, true },
		{ "... and not along -x", Rotator(0, 16384, 0), 0.5f, vec3(-400.0f, 0.0f, 0.0f), 39.0f, false },
		{ "yaw 65536 + 16384 looks along +y", Rotator(0, 65536 + 16384, 0), 0.5f, vec3(0.0f, 400.0f, 0.0f), 39.0f, true },
		{ "... and not along -y", Rotator(0, 65536 + 16384, 0), 0.5f, vec3(0.0f, -400.0f, 0.0f), 39.0f, false },
		{ "roll turns nothing", Rotator(0, 16384, 16384), 0.5f, vec3(0.0f, 400.0f, 0.0f), 39.0f, true },
		{ "pitch 16384 looks up", Rotator(16384, 0, 0), 0.5f, vec3(0.0f, -300.0f, 400.0f), 39.0f, true },
		{ "PeripheralVision equal to the cosine", Rotator(), diagonalCosine, vec3(300.0f, 300.0f, 0.0f), 39.0f, true },
		{ "PeripheralVision just above it", Rotator(), std::nextafter(diagonalCosine, 1.0f), vec3(300.0f, -300.0f, 0.0f), 39.0f, false },
		{ "behind the wall, only the lower point in sight", Rotator(), 0.0f, vec3(400.0f, 0.0f, 0.0f), 40.0f, true },
		{ "behind the wall, no point in sight", Rotator(), 0.0f, vec3(400.0f, 0.0f, 0.0f), 0.0f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* looker = NewPawn(vec3());
		looker->Rotation() = c.rotation;
		looker->PeripheralVision() = c.peripheralVision;
		UActor* target = world->Spawn("Actor", c.target, 10.0f, c.targetHeight, false);
		EXPECT_EQ(looker->CanSee(target), c.seen);
	}
	EXPECT_FALSE(NewPawn(vec3())->CanSee(nullptr));
}

TEST_F(PawnSight, CanSeeLooksFromTheEyesAndLineOfSightMeasuresFromTheLocation)
{
	UPawn* looker = NewPawn(vec3());
	looker->BaseEyeHeight() = 100.0f;
	// 500 from the Location, more from the eyes 100 units up.
	UActor* atRadius = world->Spawn("Actor", vec3(0.0f, 500.0f, 0.0f), 10.0f, 39.0f, false);
	EXPECT_FALSE(looker->CanSee(atRadius));
	EXPECT_TRUE(looker->LineOfSightTo(atRadius));

	looker->BaseEyeHeight() = 0.0f;
	struct Case
	{
		const char* what;
		vec3 target;
		float targetHeight;
		bool ignoreDistance;
		bool inSight;
	};
	const Case cases[] = {
		{ "behind: no field of view", vec3(-300.0f, 0.0f, 0.0f), 39.0f, false, true },
		{ "twice SightRadius", vec3(0.0f, 1000.0f, 0.0f), 39.0f, false, false },
		{ "twice SightRadius, distance ignored", vec3(0.0f, 1000.0f, 0.0f), 39.0f, true, true },
		{ "behind the wall, distance ignored: the traces decide", vec3(400.0f, 0.0f, 0.0f), 0.0f, true, false },
		{ "behind the wall, the lower point in sight", vec3(400.0f, 0.0f, 0.0f), 40.0f, false, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* target = world->Spawn("Actor", c.target, 10.0f, c.targetHeight, false);
		EXPECT_EQ(looker->LineOfSightTo(target, c.ignoreDistance), c.inSight);
	}
	EXPECT_FALSE(looker->LineOfSightTo(nullptr));
}

TEST_F(PawnSight, Unreal227SightCheckType)
{
	// Unreal 227 declares SightCheckType; a class of the test's own gives it
	// a byte after the properties of Pawn.
	UClass* cls = world->Derived("Pawn", "QeSightChecker");
	const uint64_t slot = (cls->StructSize + 7) & ~uint64_t(7);
	cls->StructSize = slot + 8;
	cls->PropertyData.Init(cls);
	const PropertyOffset saved = PropOffsets_Pawn.SightCheckType;
	PropOffsets_Pawn.SightCheckType = { slot, 1 };

	UPawn* player = NewPawn(vec3(200.0f, 0.0f, 300.0f));
	player->bIsPlayer() = true;
	UPawn* creature = NewPawn(vec3(0.0f, 200.0f, 300.0f));
	UActor* thing = world->Spawn("Actor", vec3(0.0f, -200.0f, 300.0f), 10.0f, 10.0f, false);

	struct Case
	{
		bool unreal227;
		uint8_t checkType;
		// "1" in sight, "0" not, otherwise the end of the error raised.
		const char* player;
		const char* creature;
		const char* thing;
	};
	const Case cases[] = {
		{ true, 2, "0", "0", "0" },
		{ true, 0, "1", "0", "to class UPawn" },
		{ true, 1, "1", "1", "1" },
		{ false, 2, "1", "1", "1" },
		{ false, 0, "1", "1", "1" },
	};
	auto answer = [](UPawn* looker, UActor* other) {
		std::string text;
		std::string error = qetest::ErrorMessage([&] { text = looker->LineOfSightTo(other) ? "1" : "0"; });
		return error == "(no error)" ? text : error;
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.unreal227 ? "Unreal 227" : "another game") + ", SightCheckType " + std::to_string(c.checkType));
		UPawn* looker = NewPawn(vec3(0.0f, 0.0f, 300.0f), 39.0f, cls);
		looker->SightCheckType<uint8_t>() = c.checkType;
		std::unique_ptr<Unreal227Scope> scope = c.unreal227 ? std::make_unique<Unreal227Scope>() : nullptr;
		EXPECT_EQ(answer(looker, player), c.player);
		EXPECT_EQ(answer(looker, creature), c.creature);
		const std::string seenThing = answer(looker, thing);
		if (std::string(c.thing).size() > 1)
		{
			EXPECT_NE(seenThing.find(") to class UPawn"), std::string::npos) << seenThing;
		}
		else
		{
			EXPECT_EQ(seenThing, c.thing);
		}
	}
	PropOffsets_Pawn.SightCheckType = saved;

	// Other games never read it: Pawn itself has no such property there.
	EXPECT_TRUE(NewPawn(vec3(0.0f, 0.0f, 300.0f))->LineOfSightTo(thing));
}

TEST_F(PawnSight, RateTargetLimits)
{
	const float diagonalAim = 100.0f / length(vec3(100.0f, 100.0f, 0.0f));
	struct Case
	{
		const char* what;
		vec3 candidate;
		float bestAim;
		float sightRadius;
		bool rated;
		float aim;
		float dist;
	};
	const Case cases[] = {
		{ "at ProjStart", vec3(0.0f, 0.0f, 300.0f), 0.0f, 5000.0f, false, 0.0f, -1.0f },
		{ "2500.5 away", vec3(2500.5f, 0.0f, 300.0f), 0.0f, 5000.0f, false, 0.0f, -1.0f },
		{ "2500 away", vec3(2500.0f, 0.0f, 300.0f), 0.0f, 5000.0f, true, 1.0f, 2500.0f },
		{ "behind, whatever BestAim allows", vec3(-100.0f, 0.0f, 300.0f), -1.0f, 5000.0f, false, -1.0f, -1.0f },
		{ "aim below BestAim", vec3(100.0f, 100.0f, 300.0f), diagonalAim + 0.001f, 5000.0f, false, diagonalAim + 0.001f, -1.0f },
		{ "aim equal to BestAim", vec3(100.0f, 100.0f, 300.0f), diagonalAim, 5000.0f, true, diagonalAim, length(vec3(100.0f, 100.0f, 0.0f)) },
		{ "out of sight", vec3(1000.0f, 0.0f, 300.0f), 0.0f, 500.0f, false, 0.0f, -1.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Shooting along +x from 300 units up, over the wall.
		UPawn* shooter = NewPawn(vec3(-50.0f, 0.0f, 300.0f));
		shooter->SightRadius() = c.sightRadius;
		UActor* candidate = world->Spawn("Actor", c.candidate, 10.0f, 0.0f, false);
		float bestAim = c.bestAim;
		float bestDist = -1.0f;
		EXPECT_EQ(shooter->RateTarget(candidate, bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 300.0f)), c.rated);
		EXPECT_FLOAT_EQ(bestAim, c.aim);
		EXPECT_FLOAT_EQ(bestDist, c.dist);
	}
}

TEST_F(PawnSight, PickTargetSparesTheTeamOnlyInATeamGame)
{
	// Everyone 300 units up, clear of the wall; the picker shoots along +x.
	UPawn* picker = NewPawn(vec3(0.0f, 0.0f, 300.0f));
	UPawn* dead = NewPawn(vec3(200.0f, 0.0f, 300.0f));
	dead->Health() = 0;
	UPawn* mate = NewPawn(vec3(300.0f, 0.0f, 300.0f));
	UPawn* loner = NewPawn(vec3(300.0f, 10.0f, 300.0f));
	UPawn* enemy = NewPawn(vec3(300.0f, 40.0f, 300.0f));
	JoinTeam(picker, 0);
	JoinTeam(mate, 0);
	JoinTeam(enemy, 1);
	// The dead one, last and straight ahead, would win every tie.
	List({ picker, mate, loner, enemy, dead });

	auto pick = [&]() {
		float bestAim = 0.9f;
		float bestDist = 0.0f;
		return picker->PickTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location());
	};

	world->Info->Game() = nullptr;
	EXPECT_EQ(pick(), mate) << "a level without a game has no teams";
	Game(false);
	EXPECT_EQ(pick(), mate) << "no team game";
	Game(true);
	EXPECT_EQ(pick(), loner) << "a team game spares the team, not those of no team";
	{
		qetest::AlteredGameScope old(nullptr, 219);
		EXPECT_EQ(pick(), mate) << "engine 219 has no teams";
	}
	mate->PlayerReplicationInfo() = nullptr;
	EXPECT_EQ(pick(), mate) << "a mate without replication info is rated";
	JoinTeam(mate, 0);
	picker->PlayerReplicationInfo() = nullptr;
	EXPECT_EQ(pick(), mate) << "a picker without replication info spares nobody";

	// Only the enemy within the aim asked for.
	JoinTeam(picker, 0);
	float bestAim = 0.99f;
	float bestDist = 0.0f;
	loner->Health() = 0;
	EXPECT_EQ(picker->PickTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), enemy);
	EXPECT_FLOAT_EQ(bestDist, length(vec3(300.0f, 40.0f, 0.0f)));
	bestAim = 0.999f;
	EXPECT_EQ(picker->PickTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), nullptr);
	EXPECT_FLOAT_EQ(bestAim, 0.999f);
}

TEST_F(PawnSight, PickTargetTakesTheLaterOnATieAndEndsALoopedList)
{
	UPawn* picker = NewPawn(vec3(0.0f, 0.0f, 300.0f));
	picker->SightRadius() = 5000.0f;
	UPawn* near = NewPawn(vec3(300.0f, 0.0f, 300.0f));
	UPawn* far = NewPawn(vec3(600.0f, 0.0f, 300.0f));
	List({ picker, near, far });
	float bestAim = 0.0f;
	float bestDist = 0.0f;
	EXPECT_EQ(picker->PickTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), far);
	EXPECT_FLOAT_EQ(bestDist, 600.0f);

	// A hostile list that comes back on itself ends after as many pawns as
	// the level has actors.
	far->nextPawn() = picker;
	bestAim = 0.0f;
	EXPECT_EQ(picker->PickTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), far);
}

TEST_F(PawnSight, PickAnyTargetRatesProjectileTargetsThatAreNoPawns)
{
	UPawn* picker = NewPawn(vec3(0.0f, 0.0f, 300.0f));
	UPawn* pawn = NewPawn(vec3(200.0f, 0.0f, 300.0f));
	pawn->bProjTarget() = true;
	UActor* target = world->Spawn("Actor", vec3(300.0f, 20.0f, 300.0f), 10.0f, 10.0f, false);
	target->bProjTarget() = true;
	UActor* plain = world->Spawn("Actor", vec3(300.0f, 0.0f, 300.0f), 10.0f, 10.0f, false);
	plain->bProjTarget() = false;
	List({ picker, pawn });

	float bestAim = 0.9f;
	float bestDist = 0.0f;
	EXPECT_EQ(picker->PickAnyTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), target);
	EXPECT_FLOAT_EQ(bestDist, length(vec3(300.0f, 20.0f, 0.0f)));
	bestAim = 0.9999f;
	EXPECT_EQ(picker->PickAnyTarget(bestAim, bestDist, vec3(1.0f, 0.0f, 0.0f), picker->Location()), nullptr);
}
