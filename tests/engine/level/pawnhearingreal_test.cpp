// ctest-labels: gamedata
// Hearing on pawns of the real Engine.u: who may hear whose noise, the reach
// of 4000 units per unit of loudness, the team mates' shortcut, the
// listener's Stimulus against its HearingThreshold, the world blocking the
// line, and HearNoise raised by MakeNoise.

#include "core/runninggame.h"

#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Checks a listener's CanHearNoise answer and the Stimulus it leaves behind, and then the
	// whole way from MakeNoise to a logged HearNoise event. Pawns start neutral, and a test
	// changes just the properties its rule depends on before it asks the listener. Team membership
	// needs both a team game on the level's Info and replication info on the pawns, which one
	// helper sets up together. Whose noise it is comes from the Instigator, so tests set that on
	// the maker before a noise is judged.
	class PawnHearingReal : public leveltest::RealWorldTest
	{
	protected:
		// With Alertness and HearingThreshold at 0 a faint noise is enough, so a refusal must come
		// from the rule under test. Without replication info the pawn has no team until TeamGame
		// gives it one.
		UPawn* NewPawn(UClass* cls, const vec3& location, bool player = false)
		{
			auto* pawn = world->Spawn<UPawn>(cls, location, 17.0f, 39.0f, false);
			pawn->bIsPlayer() = player;
			pawn->Enemy() = nullptr;
			pawn->PlayerReplicationInfo() = nullptr;
			pawn->Alertness() = 0.0f;
			pawn->HearingThreshold() = 0.0f;
			pawn->Stimulus() = 0.0f;
			return pawn;
		}
		UPawn* NewPawn(const char* cls, const vec3& location, bool player = false) { return NewPawn(world->Class(cls), location, player); }

		// A team game in the level, and the pawns in the team given.
		void TeamGame(std::initializer_list<std::pair<UPawn*, uint8_t>> members)
		{
			// The game stays on the level's Info after the call, so a test that goes on to a case
			// without teams has to clear it itself.
			auto* game = UObject::Cast<UGameInfo>(world->Spawn("GameInfo", vec3(), 1.0f, 1.0f, false));
			game->bTeamGame() = true;
			world->Info->Game() = game;
			for (auto [pawn, team] : members)
			{
				auto* info = UObject::Cast<UPlayerReplicationInfo>(world->Spawn("PlayerReplicationInfo", vec3(), 1.0f, 1.0f, false));
				info->Team() = team;
				pawn->PlayerReplicationInfo() = info;
			}
		}
	};
}

TEST_F(PawnHearingReal, ANoiseCarries4000UnitsPerLoudness)
{
	struct Case
	{
		const char* what;
		float distance;
		// Makes both pawns players and puts them on team 1 of a team game.
		bool team;
		float alertness;
		float threshold;
		bool heard;
		// The listener's Stimulus afterwards (negative: left as it was).
		float stimulus;
	};
	// The factor falls with the square of the distance: 0.075 at 4000 units, four times that, 0.3,
	// at 2000, and 4.8 at 500, cut to 2. Alertness adds its product with the factor, but with at
	// most 0.5 of it: 0.3 + 1 x 0.3 = 0.6 at 2000 units, 2 + 1 x 0.5 = 2.5 at 500, and 2 + 0.4 x
	// 0.5 = 2.2 at the noise.
	const Case cases[] = {
		{ "4001 units: never, not even for a team mate", 4001.0f, true, 0.0f, 0.0f, false, -1.0f },
		{ "4001 units: never", 4001.0f, false, 1.0f, 0.0f, false, -1.0f },
		{ "4000 units: a team mate hears it whatever its threshold", 4000.0f, true, 0.0f, 100.0f, true, -1.0f },
		{ "4000 units: 0.075 x alertness + 0.075 reaches the threshold", 4000.0f, false, 0.5f, 0.1125f, true, 0.1125f },
		{ "4000 units: ... or falls short of it", 4000.0f, false, 0.5f, 0.113f, false, 0.1125f },
		{ "2000 units: the factor is 0.3", 2000.0f, false, 1.0f, 0.0f, true, 0.6f },
		{ "500 units: the factor stops at 2", 500.0f, false, 1.0f, 0.0f, true, 2.5f },
		{ "at the noise: the factor is 2", 0.0f, false, 0.4f, 0.0f, true, 2.2f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* maker = NewPawn("Pawn", vec3(), c.team);
		UPawn* listener = NewPawn("Pawn", vec3(c.distance, 0.0f, 0.0f), c.team);
		// All cases share one world, so a team game from the case before would still be in force
		// here.
		world->Info->Game() = nullptr;
		if (c.team)
			TeamGame({ { maker, 1 }, { listener, 1 } });
		maker->Instigator() = maker;
		listener->Alertness() = c.alertness;
		listener->HearingThreshold() = c.threshold;
		// No case computes a negative Stimulus, so -1 afterwards shows that the answer came before
		// the stimulus was worked out.
		listener->Stimulus() = -1.0f;
		EXPECT_EQ(listener->CanHearNoise(maker, 1.0f), c.heard);
		EXPECT_NEAR(listener->Stimulus(), c.stimulus, 1e-6f);
	}
}

TEST_F(PawnHearingReal, TeamMatesAreThoseOfOneTeamOrAnyBefore220)
{
	UPawn* maker = NewPawn("Pawn", vec3(), true);
	UPawn* listener = NewPawn("Pawn", vec3(3000.0f, 0.0f, 0.0f), true);
	maker->Instigator() = maker;
	// At 3000 units the stimulus is about 0.13, so with a threshold of 100 only the team mates'
	// shortcut can answer true.
	listener->HearingThreshold() = 100.0f;
	TeamGame({ { maker, 0 }, { listener, 1 } });
	// Other teams: the stimulus decides, and it falls short.
	EXPECT_FALSE(listener->CanHearNoise(maker, 1.0f));
	{
		qetest::AlteredGameScope old(nullptr, 200);
		EXPECT_TRUE(listener->CanHearNoise(maker, 1.0f));
	}
	UObject::Cast<UPlayerReplicationInfo>(listener->PlayerReplicationInfo())->Team() = 0;
	EXPECT_TRUE(listener->CanHearNoise(maker, 1.0f));
	// Without replication info they are no team mates.
	maker->PlayerReplicationInfo() = nullptr;
	// The listener still has its info, so one side without it is enough to end the shortcut.
	EXPECT_FALSE(listener->CanHearNoise(maker, 1.0f));
}

TEST_F(PawnHearingReal, WhoMayHearWhom)
{
	UClass* kind = world->Derived("Pawn", "QeHearingKind");
	// Derived from kind itself, so the pair can be tried with either one as the maker.
	UClass* subKind = enginetest::NewDerivedClass(kind, "QeHearingSubKind");
	UClass* otherKind = world->Derived("Pawn", "QeHearingOtherKind");
	struct Case
	{
		const char* what;
		bool makerIsPlayer;
		bool enemyIsPlayer;
		UClass* makerClass;
		UClass* listenerClass;
		bool heard;
	};
	UClass* playerPawn = world->Class("PlayerPawn");
	const Case cases[] = {
		{ "a player's noise: not for a PlayerPawn", true, false, kind, playerPawn, false },
		{ "a player's noise: for any other pawn", true, false, kind, otherKind, true },
		{ "an AI hunting a player: not for a PlayerPawn", false, true, kind, playerPawn, false },
		{ "an AI hunting a player: for any other pawn", false, true, kind, otherKind, true },
		{ "an AI's noise: for its own kind", false, false, kind, kind, true },
		{ "... for a kind of its kind", false, false, kind, subKind, true },
		{ "... for the kind it is of", false, false, subKind, kind, true },
		{ "... not for another kind", false, false, kind, otherKind, false },
		{ "... not for a PlayerPawn", false, false, kind, playerPawn, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UPawn* maker = NewPawn(c.makerClass, vec3(), c.makerIsPlayer);
		// At 100 units with a threshold of 0 loudness cannot fail, which leaves the classes and
		// the player flags to decide.
		UPawn* listener = NewPawn(c.listenerClass, vec3(100.0f, 0.0f, 0.0f));
		maker->Instigator() = maker;
		if (c.enemyIsPlayer)
			maker->Enemy() = NewPawn("Pawn", vec3(0.0f, 500.0f, 0.0f), true);
		EXPECT_EQ(listener->CanHearNoise(maker, 1.0f), c.heard);
	}

	// The noise maker's instigator must be a pawn.
	UActor* thing = world->Spawn("Actor", vec3());
	thing->Instigator() = world->Spawn("Actor", vec3());
	UPawn* listener = NewPawn("Pawn", vec3(100.0f, 0.0f, 0.0f));
	try
	{
		listener->CanHearNoise(thing, 1.0f);
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("to class UPawn"), std::string::npos) << e.what();
	}
}

TEST_F(PawnHearingReal, TheWorldBlocksTheNoise)
{
	// The block spans 100 units either side of the x axis, so it cuts the line to the pawn at x =
	// 800 and leaves the y axis open. Both listeners are 800 units away, so distance cannot
	// explain the difference.
	leveltest::BspBuilder(world->Model).AddBlock(vec3(400.0f, -100.0f, -100.0f), vec3(500.0f, 100.0f, 100.0f));
	UPawn* maker = NewPawn("Pawn", vec3());
	maker->Instigator() = maker;
	UPawn* behind = NewPawn("Pawn", vec3(800.0f, 0.0f, 0.0f));
	UPawn* aside = NewPawn("Pawn", vec3(0.0f, 800.0f, 0.0f));
	EXPECT_FALSE(behind->CanHearNoise(maker, 1.0f));
	EXPECT_TRUE(aside->CanHearNoise(maker, 1.0f));
}

TEST_F(PawnHearingReal, MakeNoiseRaisesHearNoiseOnThoseWhoHear)
{
	UClass* kind = world->Derived("Pawn", "QeHearingListener");
	UClass* otherKind = world->Derived("Pawn", "QeHearingStranger");
	// Both classes log the event, so one raised wrongly on the stranger would show in the count.
	world->Handle(kind, "HearNoise");
	world->Handle(otherKind, "HearNoise");
	UPawn* maker = NewPawn(kind, vec3());
	UPawn* near = NewPawn(kind, vec3(300.0f, 0.0f, 0.0f));
	UPawn* far = NewPawn(kind, vec3(5000.0f, 0.0f, 0.0f));
	UPawn* stranger = NewPawn(otherKind, vec3(0.0f, 300.0f, 0.0f));
	// Builds the level's pawn list by hand: link points first at the list's head, then at the
	// nextPawn of the pawn just entered, and the last one is set to null to end the list.
	UObject** link = &world->Info->PawnList();
	for (UPawn* pawn : { maker, near, far, stranger })
	{
		*link = pawn;
		link = &pawn->nextPawn();
	}
	*link = nullptr;
	maker->Instigator() = maker;
	world->Info->TimeSeconds() = 50.0f;
	world->Info->NetMode() = 0;

	maker->MakeNoise(1.0f);
	// One entry rules out the maker itself, the pawn beyond 4000 units and the other kind. It is
	// an ASSERT because the next line reads entry 0.
	ASSERT_EQ(world->Log->size(), 1u);
	EXPECT_EQ((*world->Log)[0].Object, near);
	EXPECT_EQ(near->Stimulus(), 2.0f);
}
