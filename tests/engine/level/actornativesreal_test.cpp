// ctest-labels: gamedata
// The level's Actor natives on actors of the real Engine.u in a room with
// solid slabs behind its walls (-1000 to 1000 on each axis): the noise slots
// of MakeNoise, the sight test of PlayerCanSeeMe, the scripted moves Move and
// MoveSmooth, and the zone at a location.
#include "core/logger.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

using leveltest::RealWorld;

namespace
{
	// The room and its actors come from the base class. The helpers below fix only what the
	// natives read from pawns: their view and their order in the level's list.
	// GetLocZoneFindsTheZoneOfALocation replaces the world with one of its own.
	class ActorNativesReal : public leveltest::RealRoomTest
	{
	protected:
		// Sets every view property after the spawn, so that no class default can decide a sight
		// test: the eyes are level with the location and the pawn looks along +x in first person.
		// Tests that need another view overwrite these afterwards.
		UPawn* NewPawn(const vec3& location)
		{
			auto* pawn = world->Spawn<UPawn>(world->Class("Pawn"), location, 17.0f, 39.0f, false);
			pawn->BaseEyeHeight() = 0.0f;
			pawn->bBehindView() = false;
			pawn->ViewRotation() = Rotator();
			return pawn;
		}

		// The pawn list of the level: the pawns in this order.
		void ListPawns(std::initializer_list<UPawn*> pawns)
		{
			// link holds the address of the pointer to fill next: first the list head, then each
			// pawn's nextPawn. Ending with a null write clears a link left by an earlier call, and
			// with no pawns it empties the list head itself.
			UObject** link = &world->Info->PawnList();
			for (UPawn* pawn : pawns)
			{
				*link = pawn;
				link = &pawn->nextPawn();
			}
			*link = nullptr;
		}
	};

	// Counts whole-text matches, so a caller can tell a message logged once from one logged on
	// every call.
	size_t LoggedLines(const std::string& text)
	{
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		return size_t(std::count_if(lines.begin(), lines.end(), [&](const LogMessageLine& line) { return line.Text == text; }));
	}

	struct NoiseSlot
	{
		float time;
		vec3 spot;
		float loudness;
	};
}

// Each case loads both slots and the level's clock, makes one noise and compares all six slot
// fields, so a noise written to the wrong slot, or to both, fails as well.
TEST_F(ActorNativesReal, MakeNoiseKeepsTheTwoLatestNoisesApart)
{
	struct Case
	{
		const char* what;
		NoiseSlot slot1;
		NoiseSlot slot2;
		float now;
		vec3 at;
		float loudness;
		// The slot that takes the noise (0: neither).
		int slot;
	};
	// With time 0 this spot makes a slot that is both old and distant; its negation is equally far
	// from the origin on the other side.
	const vec3 far(800.0f, 0.0f, 0.0f);
	// A slot's age is now minus its time. At 10.1 a slot from 10.0 is 0.1 s old and still covers a
	// like noise; at 10.25 it no longer does. Covering allows some difference: (30, 30, 0) is
	// about 42 units from the origin and 0.9 is a little quieter than 1.0, yet the noise is
	// dropped, while a slot of 0.5 is overwritten.
	const Case cases[] = {
		{ "the first noise goes to slot 1", { 0.0f, far, 0.0f }, { 0.0f, far, 0.0f }, 10.0f, vec3(), 1.0f, 1 },
		{ "the same noise 0.1 s later from the same spot changes nothing", { 10.0f, vec3(), 1.0f }, { 0.0f, far, 0.0f }, 10.1f, vec3(), 1.0f, 0 },
		{ "... also covered by slot 2", { 0.0f, far, 0.0f }, { 10.0f, vec3(30.0f, 30.0f, 0.0f), 0.9f }, 10.1f, vec3(), 1.0f, 0 },
		{ "a much louder one is not covered", { 10.0f, vec3(), 0.5f }, { 10.0f, far, 0.0f }, 10.1f, vec3(), 1.0f, 1 },
		{ "0.25 s later it is not covered either", { 10.0f, vec3(), 1.0f }, { 10.1f, far, 0.0f }, 10.25f, vec3(), 1.0f, 1 },
		{ "0.19 s after slot 2's noise, 100 units off, slot 1 recent: slot 2", { 10.1f, far, 1.0f }, { 10.0f, vec3(), 1.0f }, 10.19f, vec3(100.0f, 0.0f, 0.0f), 1.0f, 2 },
		{ "both recent, within 50 units of slot 1: slot 1", { 10.1f, vec3(40.0f, 0.0f, 0.0f), 0.5f }, { 10.1f, far, 1.0f }, 10.2f, vec3(), 1.0f, 1 },
		{ "both recent, far from both, louder than slot 2: slot 2", { 10.1f, far, 1.0f }, { 10.1f, -far, 0.5f }, 10.2f, vec3(), 0.6f, 2 },
		{ "... quieter than slot 2: neither", { 10.1f, far, 1.0f }, { 10.1f, -far, 0.5f }, 10.2f, vec3(), 0.4f, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The pawn stands 500 units above the origin while the maker is at the case's spot, so the
		// comparison shows that the maker's location is stored and not the instigator's.
		UPawn* instigator = NewPawn(vec3(0.0f, 0.0f, 500.0f));
		UActor* maker = world->Spawn("Actor", c.at);
		maker->Instigator() = instigator;
		instigator->noise1time() = c.slot1.time;
		instigator->noise1spot() = c.slot1.spot;
		instigator->noise1loudness() = c.slot1.loudness;
		instigator->noise2time() = c.slot2.time;
		instigator->noise2spot() = c.slot2.spot;
		instigator->noise2loudness() = c.slot2.loudness;
		world->Info->TimeSeconds() = c.now;
		world->Info->NetMode() = 0;

		maker->MakeNoise(c.loudness);
		// The slot that takes the noise must get all three new values and the other must keep its
		// own. For slot 0 both expectations are the old contents.
		NoiseSlot expected1 = c.slot == 1 ? NoiseSlot{ c.now, c.at, c.loudness } : c.slot1;
		NoiseSlot expected2 = c.slot == 2 ? NoiseSlot{ c.now, c.at, c.loudness } : c.slot2;
		EXPECT_EQ(instigator->noise1time(), expected1.time);
		EXPECT_EQ(instigator->noise1spot(), expected1.spot);
		EXPECT_EQ(instigator->noise1loudness(), expected1.loudness);
		EXPECT_EQ(instigator->noise2time(), expected2.time);
		EXPECT_EQ(instigator->noise2spot(), expected2.spot);
		EXPECT_EQ(instigator->noise2loudness(), expected2.loudness);
	}

	// Nothing without an instigator or in a network client; an instigator
	// that is not a pawn is refused.
	UPawn* instigator = NewPawn(vec3());
	UActor* maker = world->Spawn("Actor", vec3());
	// A noise that got through would leave 20 in one of the slots, which the times read next would
	// reveal.
	world->Info->TimeSeconds() = 20.0f;
	const float time1 = instigator->noise1time();
	const float time2 = instigator->noise2time();
	maker->Instigator() = nullptr;
	maker->MakeNoise(1.0f);
	// The instigator is valid again, so only the net mode is left to stop this noise.
	maker->Instigator() = instigator;
	world->Info->NetMode() = 3;
	maker->MakeNoise(1.0f);
	EXPECT_EQ(instigator->noise1time(), time1);
	EXPECT_EQ(instigator->noise2time(), time2);
	// Back to the mode in which the cases above stored noises, so the wrong class of instigator is
	// the only thing that can stop the next call.
	world->Info->NetMode() = 0;
	maker->Instigator() = world->Spawn("Actor", vec3());
	try
	{
		maker->MakeNoise(1.0f);
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("to class UPawn"), std::string::npos) << e.what();
	}
}

// The actor is asked, and the viewers are found through the level's pawn list, so each case must
// build that list before the call.
TEST_F(ActorNativesReal, PlayerCanSeeMeAsksThePawnsNearbyThatFaceTheActor)
{
	struct Case
	{
		const char* what;
		vec3 viewer;
		// Pitch, yaw and roll, with 65536 units to a full turn: pitch 16384 looks straight up. The
		// two yaws near the limit put it between 74 and 76 degrees off the view direction.
		Rotator view;
		bool behindView;
		// Added to the pawn's height to get the point it sees from. At z 700, a height of 400 puts
		// the eyes at 1100, beyond the ceiling at 1000, and a height of 100 puts them at 800,
		// inside the room.
		float eyeHeight;
		vec3 target;
		bool seen;
	};
	// Yaw 32768 looks along -x; 19297 is 106 degrees (74 off -x), 18932 104.
	const Case cases[] = {
		{ "a pawn 400 units off looking at it", vec3(400.0f, 0.0f, 0.0f), Rotator(0, 32768, 0), false, 0.0f, vec3(), true },
		{ "more than 500 units off", vec3(501.0f, 0.0f, 0.0f), Rotator(0, 32768, 0), false, 0.0f, vec3(), false },
		{ "looking away", vec3(400.0f, 0.0f, 0.0f), Rotator(0, 0, 0), false, 0.0f, vec3(), false },
		{ "74 degrees off its view", vec3(400.0f, 0.0f, 0.0f), Rotator(0, 19297, 0), false, 0.0f, vec3(), true },
		{ "76 degrees off its view", vec3(400.0f, 0.0f, 0.0f), Rotator(0, 18932, 0), false, 0.0f, vec3(), false },
		{ "in behind view it sees all round", vec3(400.0f, 0.0f, 0.0f), Rotator(0, 0, 0), true, 0.0f, vec3(), true },
		{ "a wall between them", vec3(1200.0f, 0.0f, 0.0f), Rotator(0, 32768, 0), false, 0.0f, vec3(800.0f, 0.0f, 0.0f), false },
		{ "from its eyes above the ceiling it sees nothing", vec3(0.0f, 0.0f, 700.0f), Rotator(16384, 0, 0), false, 400.0f, vec3(0.0f, 0.0f, 990.0f), false },
		{ "... from eyes below it, it does", vec3(0.0f, 0.0f, 700.0f), Rotator(16384, 0, 0), false, 100.0f, vec3(0.0f, 0.0f, 990.0f), true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* target = world->Spawn("Actor", c.target);
		UPawn* viewer = NewPawn(c.viewer);
		viewer->ViewRotation() = c.view;
		viewer->bBehindView() = c.behindView;
		viewer->BaseEyeHeight() = c.eyeHeight;
		// A pawn that would see it is ahead in the list, but too far away.
		UPawn* distant = NewPawn(c.target + vec3(0.0f, 600.0f, 0.0f));
		// Seeing all round leaves distance as the only reason to pass over this pawn, and the
		// search must then go on to the viewer behind it.
		distant->bBehindView() = true;
		// Relinking for every case keeps the pawns of earlier cases from being asked.
		ListPawns({ distant, viewer });
		EXPECT_EQ(target->PlayerCanSeeMe(), c.seen);
	}

	// A pawn is not its own viewer.
	UPawn* alone = NewPawn(vec3());
	// With an all-round view and no distance to itself, the pawn would count as a viewer if it
	// were not skipped.
	alone->bBehindView() = true;
	ListPawns({ alone });
	EXPECT_FALSE(alone->PlayerCanSeeMe());
	UPawn* other = NewPawn(vec3(100.0f, 0.0f, 0.0f));
	other->bBehindView() = true;
	ListPawns({ alone, other });
	EXPECT_TRUE(alone->PlayerCanSeeMe());

	// A pawn list that loops back on itself ends.
	ListPawns({ alone, other });
	// Closes the loop: alone, other, then alone again.
	other->nextPawn() = alone;
	// Without behind view, other at x 100 looks along +x, away from alone at x 0. Nobody sees the
	// actor, so the search has to follow the loop instead of stopping early at a viewer.
	other->bBehindView() = false;
	EXPECT_FALSE(alone->PlayerCanSeeMe());
}

// The two results have opposite senses: Move returns true when the whole move was made, MoveSmooth
// returns true when it was blocked.
TEST_F(ActorNativesReal, MoveAndMoveSmooth)
{
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f);
	actor->bCollideWorld() = true;

	// A free move is made in full.
	EXPECT_TRUE(actor->Move(vec3(100.0f, 0.0f, 0.0f)));
	EXPECT_EQ(actor->Location(), vec3(100.0f, 0.0f, 0.0f));
	// Into the wall at x 1000: false, stopped where the move hit.
	vec3 before = actor->Location();
	EXPECT_FALSE(actor->Move(vec3(2000.0f, 0.0f, 0.0f)));
	// With radius 10 the centre can come no nearer to the wall than 990. The lower bound leaves
	// room for the small gap the move keeps.
	EXPECT_GT(actor->Location().x, 985.0f);
	EXPECT_LE(actor->Location().x, 990.0f);
	EXPECT_EQ(actor->Location().y, before.y);

	struct Case
	{
		const char* what;
		vec3 start;
		vec3 delta;
		bool blocked;
		vec3 end;
	};
	// In the second case the actor meets the wall after about 89 of its 200 units in x, with y
	// near 44.5, and slides the rest of y to 100. In the corner the slide along the first wall is
	// itself stopped by the second, at 989.
	const Case cases[] = {
		{ "a free move", vec3(), vec3(50.0f, 20.0f, 0.0f), false, vec3(50.0f, 20.0f, 0.0f) },
		{ "along the wall after hitting it: the slide was free", vec3(900.0f, 0.0f, 0.0f), vec3(200.0f, 100.0f, 0.0f), false, vec3(989.0f, 100.0f, 0.0f) },
		{ "head-on: the slide is nothing, no move: blocked", vec3(900.0f, 0.0f, 0.0f), vec3(200.0f, 0.0f, 0.0f), true, vec3(989.0f, 0.0f, 0.0f) },
		{ "into a corner: the slide is blocked too", vec3(980.0f, 980.0f, 0.0f), vec3(100.0f, 50.0f, 0.0f), true, vec3(989.0f, 989.0f, 0.0f) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Place(actor, c.start);
		EXPECT_EQ(actor->MoveSmooth(c.delta), c.blocked);
		// The gap kept from a wall is not pinned down exactly, hence one unit of tolerance in x
		// and y. No case moves in z, so that must stay exact.
		EXPECT_NEAR(actor->Location().x, c.end.x, 1.0f);
		EXPECT_NEAR(actor->Location().y, c.end.y, 1.0f);
		EXPECT_EQ(actor->Location().z, 0.0f);
	}
}

TEST_F(ActorNativesReal, GetLocZoneFindsTheZoneOfALocation)
{
	// A level of its own: zone 1 above z = 0, zone 2 below.
	world = std::make_unique<RealWorld>();
	leveltest::BspBuilder builder(world->Model);
	int32_t node = builder.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	// Index 1 is the side the plane's normal points to: z 50 lies 50 in front of the plane and
	// gets zone 1, z -50 lies behind it and gets zone 2.
	world->Model->Nodes[node].Zones[1] = 1;
	world->Model->Nodes[node].Zones[0] = 2;
	auto* air = world->Spawn<UZoneInfo>(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false);
	auto* pool = world->Spawn<UZoneInfo>(world->Class("ZoneInfo"), vec3(), 0.0f, 0.0f, false);
	// The list is indexed by zone number, so zones 1 and 2 need three entries; entry 0 gets no
	// actor here.
	world->Model->ZoneList.Resize(3);
	world->Model->ZoneList[1].ZoneActor = air;
	world->Model->ZoneList[2].ZoneActor = pool;

	// Without a model the level is one zone: its LevelInfo.
	EXPECT_EQ(world->Info->GetLocZone(vec3(0.0f, 0.0f, -50.0f)).Zone, world->Info);

	// Attached only now, so that the check above ran on a level without a model.
	world->Level->Model = world->Model;
	PointRegion above = world->Info->GetLocZone(vec3(0.0f, 0.0f, 50.0f));
	EXPECT_EQ(above.Zone, air);
	EXPECT_EQ(above.ZoneNumber, 1);
	// The actor argument changes nothing and is reported once.
	const std::string message = "Unimplemented: ULevelInfo.GetLocZone() - U227k optional parameter InActor";
	// Two calls are needed to show that the report is not repeated.
	for (int i = 0; i < 2; i++)
	{
		PointRegion below = world->Info->GetLocZone(vec3(0.0f, 0.0f, -50.0f), air);
		EXPECT_EQ(below.Zone, pool);
		EXPECT_EQ(below.ZoneNumber, 2);
	}
	// The logger is shared by the whole process, so this count also includes lines logged before
	// this test.
	EXPECT_EQ(LoggedLines(message), 1u);
}
