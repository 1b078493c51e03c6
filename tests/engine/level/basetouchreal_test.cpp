// ctest-labels: gamedata
// Bases, zones and touching on actors of the real Engine.u: base changes with
// their events and the refusal of cycles, the standing count, the touch slots
// (four fixed ones, or the dynamic array of Unreal Tournament 469) with Touch
// raised once per side, the story titles' own slot rules, and the zone events
// of a pawn stepping into water.
#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using leveltest::RealWorld;

namespace
{
	class BaseTouchReal : public leveltest::RealWorldTest
	{
	};
}

TEST_F(BaseTouchReal, BaseChangesRaiseTheirEventsAndCyclesAreRefused)
{
	UClass* cls = world->Derived("Actor", "BaseProbe");
	for (const char* event : { "Attach", "Detach", "BaseChange" })
		world->Handle(cls, event);
	UActor* lift = world->Spawn(cls, vec3(0.0f, 0.0f, 0.0f));
	UActor* crate = world->Spawn(cls, vec3(0.0f, 0.0f, 30.0f));
	UActor* rider = world->Spawn(cls, vec3(0.0f, 0.0f, 60.0f));
	std::string prefix = cls->Name.ToString() + ".";

	crate->SetBase(lift);
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ prefix + "Attach", prefix + "BaseChange" }));
	EXPECT_EQ((*world->Log)[0].Object, lift);
	EXPECT_EQ((*world->Log)[0].Argument, crate);
	rider->SetBase(crate, false);
	EXPECT_EQ(lift->StandingCount(), 1);
	EXPECT_EQ(crate->StandingCount(), 1);

	// Onto itself, onto what stands on it directly or through a chain: nothing
	// changes and no event is raised.
	world->Log->clear();
	lift->SetBase(lift);
	lift->SetBase(crate);
	lift->SetBase(rider);
	crate->SetBase(rider);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{});
	EXPECT_EQ(lift->Base(), nullptr);
	EXPECT_EQ(crate->Base(), lift);
	EXPECT_EQ(rider->Base(), crate);
	EXPECT_TRUE(rider->IsBasedOn(lift));
	EXPECT_FALSE(lift->IsBasedOn(rider));

	// The same base again: nothing.
	crate->SetBase(lift);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{});

	// The world as base: Detach on the old base, no Attach, BaseChange.
	crate->SetBase(world->Info);
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ prefix + "Detach", prefix + "BaseChange" }));
	EXPECT_EQ((*world->Log)[0].Object, lift);
	EXPECT_EQ(lift->StandingCount(), 0);
	EXPECT_EQ(lift->Attached.Count, 0u);
	EXPECT_EQ(world->Info->Attached.Count, 0u);
}

TEST_F(BaseTouchReal, StandingCountStopsAt255)
{
	UActor* platform = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	std::vector<UActor*> riders;
	for (int i = 0; i < 300; i++)
	{
		riders.push_back(world->Spawn("Actor", vec3(0.0f, 0.0f, 20.0f), 1.0f, 1.0f, false));
		riders.back()->SetBase(platform);
	}
	EXPECT_EQ(platform->StandingCount(), 255);
	ASSERT_EQ(platform->Attached.Count, 300u);

	// Leaving takes out the first occurrence and keeps the order of the rest.
	riders[10]->SetBase(nullptr);
	ASSERT_EQ(platform->Attached.Count, 299u);
	EXPECT_EQ(platform->Attached.Data[9], riders[9]);
	EXPECT_EQ(platform->Attached.Data[10], riders[11]);
	EXPECT_EQ(platform->StandingCount(), 255);
	for (int i = 0; i < 100; i++)
		riders[100 + i]->SetBase(nullptr);
	EXPECT_EQ(platform->StandingCount(), 199);

	// Map load enters a based actor without events.
	UActor* loaded = world->Spawn("Actor", vec3(), 1.0f, 1.0f, false);
	loaded->Base() = platform;
	loaded->RegisterWithBase();
	EXPECT_EQ(platform->Attached.Last(), loaded);
	EXPECT_EQ(platform->StandingCount(), 200);
}

TEST_F(BaseTouchReal, TouchIsRaisedOncePerSideAndUnTouchOnlyAfterTouch)
{
	UClass* cls = world->Derived("Actor", "TouchProbe");
	world->Handle(cls, "Touch");
	world->Handle(cls, "UnTouch");
	UActor* a = world->Spawn(cls, vec3());
	UActor* b = world->Spawn(cls, vec3(5.0f, 0.0f, 0.0f));
	std::string prefix = cls->Name.ToString() + ".";

	a->BeginTouch(b);
	ASSERT_EQ(world->Handlers(), (std::vector<std::string>{ prefix + "Touch", prefix + "Touch" }));
	EXPECT_EQ((*world->Log)[0].Object, a);
	EXPECT_EQ((*world->Log)[0].Argument, b);
	EXPECT_EQ((*world->Log)[1].Object, b);
	EXPECT_EQ(a->TouchSlot(0), b);
	EXPECT_EQ(b->TouchSlot(0), a);
	// Touching again, from either side: nothing.
	a->BeginTouch(b);
	b->BeginTouch(a);
	EXPECT_EQ(world->Log->size(), 2u);

	world->Log->clear();
	b->EndTouch(a);
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ prefix + "UnTouch", prefix + "UnTouch" }));
	EXPECT_EQ((*world->Log)[0].Object, b);
	EXPECT_EQ((*world->Log)[1].Object, a);
	EXPECT_EQ(a->TouchSlot(0), nullptr);
	EXPECT_EQ(b->TouchSlot(0), nullptr);

	// A deleted actor touches nothing.
	world->Log->clear();
	b->bDeleteMe() = true;
	a->BeginTouch(b);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{});
	EXPECT_EQ(a->TouchSlot(0), nullptr);
}

TEST_F(BaseTouchReal, ATouchHandlerThatDestroysTheOtherEndsTheTouch)
{
	UClass* cls = world->Derived("Actor", "Destroyer");
	world->Handle(cls, "Touch", [](UObject* self, UObject* other) {
		(void)self;
		UObject::Cast<UActor>(other)->Destroy();
		return ExpressionValue();
	});
	world->Handle(cls, "UnTouch");
	UActor* a = world->Spawn(cls, vec3());
	UActor* b = world->Spawn(cls, vec3(5.0f, 0.0f, 0.0f));

	a->BeginTouch(b);
	ASSERT_GE(world->Log->size(), 1u);
	EXPECT_EQ((*world->Log)[0].Object, a);
	EXPECT_TRUE(b->bDeleteMe());
	// Its destruction untouched A (the UnTouch on A, none on B, whose Touch
	// never ran); both slots are empty.
	EXPECT_EQ(world->Handlers(), (std::vector<std::string>{ cls->Name.ToString() + ".Touch", cls->Name.ToString() + ".UnTouch" }));
	EXPECT_EQ((*world->Log)[1].Object, a);
	EXPECT_EQ(a->TouchSlot(0), nullptr);
}

// The slots of a game with four fixed ones (the script array Touching[4]): a
// class of the test's own keeps them behind Actor's properties, and the
// running game is one without the 469 patch while the test runs.
TEST_F(BaseTouchReal, AFifthOverlapInAFourSlotGameGetsNothing)
{
	UClass* cls = world->Derived("Actor", "FourSlots");
	const uint64_t slots = (cls->StructSize + 7) & ~uint64_t(7);
	cls->StructSize = slots + 4 * sizeof(UObject*);
	cls->PropertyData.Init(cls);
	world->Handle(cls, "Touch");

	const GameLaunchInfo* saved = &RunningGame();
	GameLaunchInfo classic = *saved;
	classic.MajorPatch = 436;
	classic.EngineVersion = 436;
	PropertyOffset savedTouching = PropOffsets_Actor.Touching;
	SetRunningGame(&classic);
	PropOffsets_Actor.Touching = { slots, 1 };

	UActor* center = world->Spawn(cls, vec3());
	std::vector<UActor*> others;
	for (int i = 0; i < 5; i++)
		others.push_back(world->Spawn(cls, vec3(float(i), 0.0f, 0.0f)));
	for (UActor* other : others)
		center->BeginTouch(other);

	EXPECT_EQ(center->TouchSlotCount(), 4u);
	for (uint64_t i = 0; i < 4; i++)
		EXPECT_EQ(center->TouchSlot(i), others[i]);
	EXPECT_EQ(others[4]->TouchSlot(0), nullptr);
	EXPECT_EQ(world->Log->size(), 8u);
	for (const leveltest::EventCall& call : *world->Log)
		EXPECT_NE(call.Object, others[4]);

	PropOffsets_Actor.Touching = savedTouching;
	SetRunningGame(saved);
}

namespace
{
	// The story titles' four fixed Touching slots on classes of the test's
	// own under Actor, Pawn and PlayerPawn: the slots lie at one offset
	// behind the properties of all three, and the running game is the first
	// title while the scope lasts.
	class StoryTouch
	{
	public:
		explicit StoryTouch(RealWorld& world) : world(world), savedTouching(PropOffsets_Actor.Touching)
		{
			const char* bases[] = { "Actor", "Pawn", "PlayerPawn" };
			uint64_t slots = 0;
			for (const char* base : bases)
				slots = std::max(slots, (world.Class(base)->StructSize + 7) & ~uint64_t(7));
			static int made = 0;
			for (int i = 0; i < 3; i++)
			{
				// The size set before the defaults are laid out.
				const std::string name = std::string("StoryToucher") + bases[i] + std::to_string(++made);
				classes[i] = enginetest::NewDerivedClass(world.Class(bases[i]), name.c_str(), [&](UClass* c) { c->StructSize = slots + 4 * sizeof(UObject*); });
				classes[i]->ProbeEventMask = ~uint64_t(0);
				world.Handle(classes[i], "Touch");
				world.Handle(classes[i], "UnTouch");
			}
			PropOffsets_Actor.Touching = { slots, 1 };
		}
		~StoryTouch() { PropOffsets_Actor.Touching = savedTouching; }
		StoryTouch(const StoryTouch&) = delete;
		StoryTouch& operator=(const StoryTouch&) = delete;

		UActor* Actor(uint8_t physics = 0) { return Spawn(classes[0], physics); }
		UPawn* Pawn(bool player, uint8_t physics = 1)
		{
			auto* pawn = UObject::Cast<UPawn>(Spawn(classes[player ? 2 : 1], physics));
			pawn->bIsPlayer() = player;
			return pawn;
		}

		// "Object.Event" for each logged call, Object the index in the
		// spawned actors.
		std::vector<std::string> Calls() const
		{
			std::vector<std::string> calls;
			for (const leveltest::EventCall& call : *world.Log)
			{
				const auto at = std::find(spawned.begin(), spawned.end(), call.Object);
				calls.push_back(std::to_string(at - spawned.begin()) + "." + call.Handler.substr(call.Handler.find('.') + 1));
			}
			return calls;
		}

		std::vector<UActor*> spawned;

	private:
		UActor* Spawn(UClass* cls, uint8_t physics)
		{
			UActor* actor = world.Spawn(cls, vec3(float(spawned.size()), 0.0f, 0.0f));
			actor->Physics() = physics;
			spawned.push_back(actor);
			return actor;
		}

		RealWorld& world;
		PropertyOffset savedTouching;
		UClass* classes[3] = {};
		qetest::AlteredGameScope story{ "HP" };
	};

	std::vector<UObject*> Slots(UActor* actor)
	{
		std::vector<UObject*> slots;
		for (uint64_t i = 0; i < actor->TouchSlotCount(); i++)
			slots.push_back(actor->TouchSlot(i));
		return slots;
	}
}

TEST_F(BaseTouchReal, StoryTouchesFillTheSlotsFromTheTop)
{
	StoryTouch touch(*world);
	UActor* a = touch.Actor();
	UActor* b = touch.Actor();
	UActor* c = touch.Actor();
	a->BeginTouch(b);
	a->BeginTouch(c);
	EXPECT_EQ(a->TouchSlotCount(), 4u);
	EXPECT_EQ(Slots(a), (std::vector<UObject*>{ nullptr, nullptr, c, b }));
	EXPECT_EQ(Slots(b), (std::vector<UObject*>{ nullptr, nullptr, nullptr, a }));
	// This actor hears first, then the other.
	EXPECT_EQ(touch.Calls(), (std::vector<std::string>{ "0.Touch", "1.Touch", "0.Touch", "2.Touch" }));
	// Again: nothing.
	world->Log->clear();
	b->BeginTouch(a);
	EXPECT_TRUE(world->Log->empty());
}

TEST_F(BaseTouchReal, AFullStoryListGivesWayByItsRules)
{
	struct Case
	{
		const char* what;
		// The occupants of slots 0 to 3: 'a' an actor, 'p' a pawn, 'P' a
		// player; upper case among actors is not used. Resting (Physics 0)
		// or moving.
		const char* occupants;
		bool resting;
		// The newcomer: 'a', 'p' or 'P'.
		char newcomer;
		// The slot it takes (-1: not recorded).
		int slot;
		// The occupants released, by slot.
		std::vector<int> released;
	};
	const Case cases[] = {
		{ "four resting actors all give way, the newcomer takes slot 3", "aaaa", true, 'a', 3, { 0, 1, 2, 3 } },
		{ "an actor meeting four moving ones is not recorded", "aaaa", false, 'a', -1, {} },
		{ "a pawn displaces the first that is no pawn", "papa", false, 'p', 1, { 1 } },
		{ "a creature displaces no pawn", "pPpP", false, 'p', -1, {} },
		{ "a player displaces the first creature", "PpPp", false, 'P', 1, { 1 } },
		{ "nor any player", "PPPP", false, 'P', -1, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		world->Log->clear();
		StoryTouch touch(*world);
		auto make = [&](char kind, bool resting) -> UActor* {
			const uint8_t physics = resting ? 0 : 2;
			return kind == 'a' ? touch.Actor(physics) : touch.Pawn(kind == 'P', physics);
		};
		UActor* center = touch.Actor();
		std::vector<UActor*> occupants;
		for (int i = 0; i < 4; i++)
		{
			occupants.push_back(make(c.occupants[i], c.resting));
			center->TouchSlot(uint64_t(i)) = occupants.back();
			center->SetTouchSlotNotified(uint64_t(i), true);
			occupants.back()->TouchSlot(3) = center;
			occupants.back()->SetTouchSlotNotified(3, true);
		}
		UActor* newcomer = make(c.newcomer, false);
		EXPECT_TRUE(center->StoryAddTouch(newcomer));

		std::vector<std::string> expected;
		for (int slot : c.released)
		{
			// UnTouch on the center, then on the occupant (spawned second on).
			expected.push_back("0.UnTouch");
			expected.push_back(std::to_string(slot + 1) + ".UnTouch");
			EXPECT_EQ(occupants[size_t(slot)]->TouchSlot(3), nullptr);
		}
		if (c.slot >= 0)
		{
			expected.push_back("0.Touch");
			EXPECT_EQ(center->TouchSlot(uint64_t(c.slot)), newcomer);
			EXPECT_TRUE(center->TouchSlotNotified(uint64_t(c.slot)));
		}
		else
		{
			for (int i = 0; i < 4; i++)
				EXPECT_EQ(center->TouchSlot(uint64_t(i)), occupants[size_t(i)]);
		}
		EXPECT_EQ(touch.Calls(), expected);
	}
}

TEST_F(BaseTouchReal, AStoryTouchUndoneOrDestroyedInItsHandlerLeavesTheOtherUntold)
{
	StoryTouch touch(*world);
	UActor* a = touch.Pawn(false);
	UActor* b = touch.Actor();
	// A's Touch handler ends the touch at once: B never hears of it.
	world->Handle(a->Class, "Touch", [](UObject* self, UObject* other) {
		UObject::Cast<UActor>(self)->EndTouch(UObject::Cast<UActor>(other));
		return ExpressionValue();
	});
	a->BeginTouch(b);
	EXPECT_EQ(touch.Calls(), (std::vector<std::string>{ "0.Touch", "0.UnTouch" }));
	EXPECT_EQ(Slots(a), std::vector<UObject*>(4, nullptr));
	EXPECT_EQ(Slots(b), std::vector<UObject*>(4, nullptr));

	// A player that destroys itself in its Touch handler leaves B's list
	// without an UnTouch on B.
	world->Log->clear();
	UActor* c = touch.Pawn(true);
	world->Handle(c->Class, "Touch", [](UObject* self, UObject*) {
		UObject::Cast<UActor>(self)->Destroy();
		return ExpressionValue();
	});
	c->BeginTouch(b);
	EXPECT_TRUE(c->bDeleteMe());
	EXPECT_FALSE(b->bDeleteMe());
	EXPECT_EQ(Slots(b), std::vector<UObject*>(4, nullptr));
	const std::vector<std::string> calls = touch.Calls();
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls[0], "2.Touch");
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "1.UnTouch"), 0);
}

// A pawn stepping down into water: the Location's zone first (ActorLeaving on
// the old zone, ZoneChange, ActorEntered on the new), then the feet, then the
// head. The model: one plane at z = 0, air above (zone 1), water below (2).
TEST_F(BaseTouchReal, SteppingIntoWaterRaisesTheZoneEventsInOrder)
{
	UClass* zoneClass = world->Derived("ZoneInfo", "ZoneProbe");
	UClass* pawnClass = world->Derived("Pawn", "Diver");
	world->Handle(zoneClass, "ActorLeaving");
	world->Handle(zoneClass, "ActorEntered");
	for (const char* event : { "ZoneChange", "FootZoneChange", "HeadZoneChange" })
		world->Handle(pawnClass, event);

	leveltest::BspBuilder builder(world->Model);
	int32_t node = builder.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	world->Model->Nodes[node].Zones[1] = 1;
	world->Model->Nodes[node].Zones[0] = 2;
	UActor* air = world->Spawn(zoneClass, vec3(), 0.0f, 0.0f, false);
	UActor* water = world->Spawn(zoneClass, vec3(), 0.0f, 0.0f, false);
	world->Model->ZoneList.Resize(3);
	world->Model->ZoneList[1].ZoneActor = air;
	world->Model->ZoneList[2].ZoneActor = water;

	auto* pawn = world->Spawn<UPawn>(pawnClass, vec3(0.0f, 0.0f, 100.0f), 17.0f, 39.0f);
	pawn->EyeHeight() = 20.0f;
	pawn->UpdateZone(true, true);
	EXPECT_EQ(world->Log->size(), 0u);
	EXPECT_EQ(pawn->Region<PointRegion>().Zone, air);
	EXPECT_EQ(pawn->FootRegion<PointRegion>().Zone, air);

	world->Place(pawn, vec3(0.0f, 0.0f, -100.0f));
	pawn->UpdateZone(false, false);
	std::string zone = zoneClass->Name.ToString() + ".";
	std::string diver = pawnClass->Name.ToString() + ".";
	ASSERT_EQ(world->Handlers(), (std::vector<std::string>{ zone + "ActorLeaving", diver + "ZoneChange", zone + "ActorEntered", diver + "FootZoneChange", diver + "HeadZoneChange" }));
	const std::vector<leveltest::EventCall>& log = *world->Log;
	EXPECT_EQ(log[0].Object, air);
	EXPECT_EQ(log[0].Argument, pawn);
	EXPECT_EQ(log[1].Argument, water);
	EXPECT_EQ(log[2].Object, water);
	EXPECT_EQ(log[3].Argument, water);
	EXPECT_EQ(log[4].Argument, water);
	EXPECT_EQ(pawn->Region<PointRegion>().ZoneNumber, 2);
	EXPECT_EQ(pawn->HeadRegion<PointRegion>().Zone, water);

	// Back up without events: all three regions follow silently.
	world->Log->clear();
	world->Place(pawn, vec3(0.0f, 0.0f, 100.0f));
	pawn->UpdateZone(true, false);
	EXPECT_EQ(world->Log->size(), 0u);
	EXPECT_EQ(pawn->Region<PointRegion>().Zone, air);
	EXPECT_EQ(pawn->FootRegion<PointRegion>().Zone, air);
	EXPECT_EQ(pawn->HeadRegion<PointRegion>().Zone, air);

	// Only the feet in the water: no zone change, only FootZoneChange.
	world->Place(pawn, vec3(0.0f, 0.0f, 20.0f));
	pawn->UpdateZone(false, false);
	EXPECT_EQ(world->Handlers(), std::vector<std::string>{ diver + "FootZoneChange" });
}

TEST_F(BaseTouchReal, InitialBaseIsTheActorBelowADecoration)
{
	UActor* crate = world->Spawn("Decoration", vec3(0.0f, 0.0f, 0.0f), 20.0f, 20.0f);
	UActor* vase = world->Spawn("Decoration", vec3(0.0f, 0.0f, 35.0f), 10.0f, 16.0f);
	UActor* lone = world->Spawn("Decoration", vec3(500.0f, 0.0f, 0.0f), 10.0f, 16.0f);
	for (UActor* actor : { crate, vase, lone })
	{
		actor->bCollideWorld() = true;
		actor->Physics() = 0;
		actor->Base() = nullptr;
	}
	// The vase rests on the crate; the lone one only on the floor.
	vase->FindInitialBase();
	EXPECT_EQ(vase->Base(), crate);
	lone->FindInitialBase();
	ASSERT_GE(RunningGame().EngineVersion, 400);
	EXPECT_EQ(lone->Base(), nullptr);

	// An AttachTag picks the first actor with that Tag, whatever lies below.
	UActor* hook = world->Spawn("Actor", vec3(900.0f, 0.0f, 0.0f));
	hook->Tag() = NameString("Hook");
	lone->AttachTag() = NameString("Hook");
	lone->FindInitialBase();
	EXPECT_EQ(lone->Base(), hook);
}
