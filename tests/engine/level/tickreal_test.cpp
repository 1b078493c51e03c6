// ctest-labels: gamedata
// The level's tick pass and the actor's tick over actors of the real
// Engine.u: the order of owners, life spans, pausing, latent Sleep, timers,
// Role and the rotation update.
#include "level/storyhooks.h"
#include "core/runninggame.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "vm/frame.h"

#include "realactorfixture.h"
#include "runninggamescope.h"

#include <algorithm>
#include <cmath>

using leveltest::EventBit;

namespace
{
	// A class under the real one with what the second Harry Potter title's
	// Actor class adds for its tick order and special pause: TickParent,
	// TickParent2, bCanMoveInSpecialPause and bInSpecialPause behind the
	// base's properties.
	UClass* NewSecondTitleActor(UClass* base)
	{
		static int count = 0;
		std::string name = "SecondTitle" + base->Name.ToString() + std::to_string(++count);
		UClass* cls = GC::New<UClass>(NameString(name), base, ObjectFlags(0));
		cls->Package = base->Package;
		cls->Properties = base->Properties;
		cls->Alignment = base->Alignment;
		const uint64_t start = (base->StructSize + 7) & ~uint64_t(7);
		auto add = [&](UProperty* property, uint64_t offset, uint32_t mask) {
			property->DataOffset = offset;
			property->BitMask = mask;
			cls->Properties.Add(property);
		};
		add(GC::New<UObjectProperty>(NameString("TickParent"), nullptr, ObjectFlags(0)), start, 1);
		add(GC::New<UObjectProperty>(NameString("TickParent2"), nullptr, ObjectFlags(0)), start + 8, 1);
		add(GC::New<UBoolProperty>(NameString("bCanMoveInSpecialPause"), nullptr, ObjectFlags(0)), start + 16, 1);
		add(GC::New<UBoolProperty>(NameString("bInSpecialPause"), nullptr, ObjectFlags(0)), start + 16, 2);
		cls->StructSize = start + 24;
		cls->PropertyData.Init(cls);
		return cls;
	}
}

namespace
{
	class TickReal : public leveltest::RealActors
	{
	protected:
		// A level whose LevelInfo has the second title's properties too.
		ULevel* NewSecondTitleLevel()
		{
			if (!infoClass)
				infoClass = NewSecondTitleActor(Find("Engine.LevelInfo"));
			return NewLevel(true, infoClass);
		}

		UClass* infoClass = nullptr;
	};
}

TEST_F(TickReal, OwnersTickFirstAndEveryActorOnce)
{
	UClass* cls = NewClass(actorClass, "TickProbe");
	Handle(cls, "Tick");
	ULevel* level = NewLevel();
	UActor* child = AddActor(level, cls, "Child");
	UActor* owner = AddActor(level, cls, "Owner");
	UActor* loner = AddActor(level, cls, "Loner");
	child->SetOwner(owner);
	// A and B own each other: the cycle ends, each ticks once.
	UActor* a = AddActor(level, cls, "CycleA");
	UActor* b = AddActor(level, cls, "CycleB");
	a->Owner() = b;
	b->Owner() = a;

	level->TickActors(0.1f, false);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick Owner", "Tick Child", "Tick Loner", "Tick CycleB", "Tick CycleA" }));
	ASSERT_EQ((*log)[0].Args.size(), 1u);
	EXPECT_FLOAT_EQ((*log)[0].Args[0].ToFloat(), 0.1f);

	// The next pass ticks them all again, once each.
	log->clear();
	level->TickActors(0.1f, false);
	EXPECT_EQ(log->size(), 5u);
	(void)loner;

	// An actor spawned during the pass is appended and ticked in it when its
	// bTicked differs from the flag.
	UClass* spawning = NewClass(actorClass, "Spawning");
	UActor* made = nullptr;
	Handle(spawning, "Tick", [&](UObject* object, ExpressionValue*) {
		if (!made)
			made = static_cast<UActor*>(object)->Spawn(cls);
	});
	AddActor(level, spawning, "Parent");
	log->clear();
	level->TickActors(0.1f, false);
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(level->Actors[made->LevelIndex], made);
	EXPECT_EQ(made->LevelIndex, int32_t(level->Actors.Count) - 1);
	std::vector<std::string> lines = Logged();
	// The pass ran with the flag set; the new actor's bTicked (its class
	// default) was clear.
	EXPECT_FALSE(level->TickFlag);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Tick " + made->Name.ToString()), 1);
	EXPECT_EQ(lines.size(), 7u);
}

TEST_F(TickReal, LifeSpanExpiresOnceAndTheListIsCompacted)
{
	UClass* cls = NewClass(actorClass, "LifeProbe");
	Handle(cls, "Expired");
	Handle(cls, "Destroyed");
	ULevel* level = NewLevel();
	UActor* first = AddActor(level, cls, "First");
	UActor* mortal = AddActor(level, cls, "Mortal");
	UActor* last = AddActor(level, cls, "Last");
	mortal->LifeSpan() = 0.25f;
	// Below Role 2 a life span never runs down.
	UActor* proxy = AddActor(level, cls, "Proxy");
	proxy->LifeSpan() = 0.05f;
	proxy->Role() = 1;

	for (int pass = 1; pass <= 3; pass++)
	{
		SCOPED_TRACE(pass);
		level->TickActors(0.1f, false);
		if (pass < 3)
		{
			EXPECT_TRUE(log->empty());
			EXPECT_EQ(level->Actors.Count, 5u);
		}
	}
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Expired Mortal", "Destroyed Mortal" }));
	EXPECT_TRUE(mortal->bDeleteMe());
	EXPECT_EQ(mortal->LifeSpan(), 0.0f);
	EXPECT_FLOAT_EQ(proxy->LifeSpan(), 0.05f);
	ASSERT_EQ(level->Actors.Count, 4u);
	std::vector<UActor*> expected = { InfoOf(level), first, last, proxy };
	for (size_t i = 0; i < expected.size(); i++)
	{
		EXPECT_EQ(level->Actors[i], expected[i]);
		EXPECT_EQ(expected[i]->LevelIndex, int32_t(i));
	}

	log->clear();
	level->TickActors(0.1f, false);
	EXPECT_TRUE(log->empty());
}

TEST_F(TickReal, PausedAndPlayersOnly)
{
	UClass* playerClass = NewClass(Find("Engine.PlayerPawn"), "PlayerProbe");
	UClass* cls = NewClass(actorClass, "PauseProbe");
	Handle(playerClass, "Tick");
	Handle(playerClass, "PlayerInput");
	Handle(playerClass, "PlayerTick");
	Handle(cls, "Tick");
	Handle(cls, "Expired");
	ULevel* level = NewLevel();
	auto* player = AddActor<UPlayerPawn>(level, playerClass, "Player");
	player->Player() = InfoOf(level);
	UActor* always = AddActor(level, cls, "Always");
	always->bAlwaysTick() = true;
	always->LifeSpan() = 0.1f;
	UActor* plain = AddActor(level, cls, "Plain");
	bool plainTicked = plain->bTicked();

	level->TickActors(0.1f, true);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "PlayerInput Player", "Tick Always", "Expired Always" }));
	EXPECT_EQ(plain->bTicked(), plainTicked);
	EXPECT_TRUE(always->bDeleteMe());

	// With the current LevelInfo's bPlayersOnly, player pawns and bAlwaysTick
	// actors tick fully; the others are left as they are.
	struct PlayersOnlyHost : LevelHost
	{
		ULevelInfo* Info = nullptr;
		ULevelInfo* CurrentLevelInfo() override { return Info; }
	} host;
	host.Info = InfoOf(level);
	host.Info->bPlayersOnly() = true;
	LevelHost::Install(&host);
	UActor* always2 = AddActor(level, cls, "Always2");
	always2->bAlwaysTick() = true;
	// The paused pass left the player's bTicked as it was and flipped the
	// flag, so that pass after it would take the player as ticked: flip it
	// back.
	ASSERT_EQ(player->bTicked(), level->TickFlag);
	level->TickFlag = !level->TickFlag;
	log->clear();
	level->TickActors(0.1f, false);
	LevelHost::Install(nullptr);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick Player", "PlayerInput Player", "PlayerTick Player", "Tick Always2" }));
	EXPECT_EQ(plain->bTicked(), plainTicked);
}

TEST_F(TickReal, ActorTick)
{
	UClass* cls = NewClass(actorClass, "ActorTickProbe");
	UState* state = enginetest::AddState(cls, "Sleeping", 0, ~uint64_t(0));
	(void)state;
	Handle(cls, "Tick");
	Handle(cls, "Timer");
	ULevel* level = NewLevel();

	// Sleep 1.0 at 0.1 s ticks ends in the 10th tick. Role 1 keeps the state
	// code (none here) from running; the countdown runs all the same.
	{
		UActor* sleeper = AddActor(level, cls, "Sleeper");
		sleeper->Role() = 1;
		sleeper->GotoState(NameString("Sleeping"), NameString());
		ASSERT_TRUE(sleeper->StateFrame);
		sleeper->StateFrame->LatentAction = 2;
		sleeper->LatentFloat() = 1.0f;
		int endedIn = 0;
		for (int tick = 1; tick <= 12 && !endedIn; tick++)
		{
			sleeper->Tick(0.1f);
			if (sleeper->StateFrame->LatentAction == 0)
				endedIn = tick;
		}
		EXPECT_EQ(endedIn, 10);
	}

	struct TimerCase
	{
		const char* what;
		bool loop;
		uint8_t role;
		float rate;
		float counter;
		float tick;
		size_t timers;
		float rateAfter;
	};
	const TimerCase timerCases[] = {
		{ "looping fires three times in 0.35 s", true, 4, 0.1f, 0.0f, 0.35f, 3, 0.1f },
		{ "not looping fires once, the rate set to 0 first", false, 4, 0.1f, 0.0f, 0.35f, 1, 0.0f },
		{ "a counter equal to the rate does not fire", true, 4, 0.5f, 0.25f, 0.25f, 0, 0.5f },
		{ "Role 1: timers run, no Tick event", true, 1, 0.1f, 0.0f, 0.15f, 1, 0.1f },
		{ "no rate, no timer", true, 4, 0.0f, 0.0f, 1.0f, 0, 0.0f },
	};
	for (const TimerCase& c : timerCases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = AddActor(level, cls);
		actor->bTimerLoop() = c.loop;
		actor->Role() = c.role;
		actor->TimerRate() = c.rate;
		actor->TimerCounter() = c.counter;
		log->clear();
		actor->Tick(c.tick);
		size_t timers = 0;
		size_t ticks = 0;
		for (const std::string& line : Logged())
		{
			timers += line.rfind("Timer", 0) == 0;
			ticks += line.rfind("Tick", 0) == 0;
		}
		EXPECT_EQ(timers, c.timers);
		EXPECT_EQ(ticks, c.role >= 2 ? 1u : 0u);
		EXPECT_FLOAT_EQ(actor->TimerRate(), c.rateAfter);
	}
}

TEST_F(TickReal, RotationUpdate)
{
	UClass* cls = NewClass(actorClass, "TurnProbe");
	Handle(cls, "EndedRotation");
	ULevel* level = NewLevel();

	struct Case
	{
		const char* what;
		bool toDesired;
		bool fixedDir;
		Rotator start;
		Rotator desired;
		Rotator rate;
		// The rotation after each update, and the update that raised EndedRotation (0: none).
		std::vector<Rotator> steps;
		int endedIn;
	};
	const Case cases[] = {
		{ "the shorter way down through 65535", true, false, { 0, 0, 0 }, { 0, 49152, 0 }, { 0, 16384, 0 }, { { 0, 49152, 0 } }, 1 },
		{ "a fixed direction goes up the long way", true, true, { 0, 0, 0 }, { 0, 49152, 0 }, { 0, 16384, 0 },
			{ { 0, 16384, 0 }, { 0, 32768, 0 }, { 0, 49152, 0 } }, 3 },
		{ "a negative fixed rate goes down", true, true, { 0, 0, 0 }, { 0, 49152, 0 }, { 0, -10000, 0 }, { { 0, 55536, 0 }, { 0, 49152, 0 } }, 2 },
		{ "only the low 16 bits are compared", true, false, { 0, 65536 + 100, 0 }, { 0, 100, 0 }, { 0, 5, 0 }, { { 0, 65636, 0 } }, 0 },
		{ "all three components at their rates", true, false, { 100, 200, 65000 }, { 0, 300, 500 }, { 40, 1000, 600 },
			{ { 60, 300, 64 }, { 20, 300, 500 }, { 0, 300, 500 } }, 3 },
		{ "constant turn without a desired rotation: no wrap", false, true, { 0, 65000, 0 }, { 0, 0, 0 }, { 10, 1000, -5 },
			{ { 10, 66000, -5 } }, 0 },
		{ "nothing without either flag", false, false, { 1, 2, 3 }, { 0, 0, 0 }, { 10, 1000, 5 }, { { 1, 2, 3 } }, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = AddActor(level, cls);
		actor->bRotateToDesired() = c.toDesired;
		actor->bFixedRotationDir() = c.fixedDir;
		actor->Rotation() = c.start;
		actor->DesiredRotation() = c.desired;
		actor->RotationRate() = c.rate;
		log->clear();
		int endedIn = 0;
		for (size_t i = 0; i < c.steps.size(); i++)
		{
			actor->UpdateRotation(1.0f);
			const Rotator& r = actor->Rotation();
			EXPECT_EQ(r.Pitch, c.steps[i].Pitch) << "update " << i + 1;
			EXPECT_EQ(r.Yaw, c.steps[i].Yaw) << "update " << i + 1;
			EXPECT_EQ(r.Roll, c.steps[i].Roll) << "update " << i + 1;
			if (!log->empty() && !endedIn)
				endedIn = int(i) + 1;
		}
		EXPECT_EQ(endedIn, c.endedIn);
		EXPECT_LE(log->size(), 1u);
	}
}

TEST(RotationSteps, ShorterWayAndFixedDirection)
{
	struct Case
	{
		int32_t current, target, step, shorter, fixed;
	};
	const Case cases[] = {
		{ 0, 49152, 16384, 49152, 16384 },
		{ 49152, 0, 16384, 0, 65535 & (49152 + 16384) },
		// A difference of exactly 32768: up when current > target, down when below.
		{ 40000, 7232, 100, 40100, 40100 },
		{ 7232, 40000, 100, 7132, 7332 },
		{ 100, 200, 1000, 200, 200 },
		{ 65500, 100, 50, 14, 14 },
		{ 100, 65500, 50, 50, 150 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.target));
		EXPECT_EQ(UActor::StepRotationComponent(c.current, c.target, c.step), c.shorter);
		EXPECT_EQ(UActor::StepRotationFixedDir(c.current, c.target, c.step), c.fixed);
	}
	// A negative step turns down, stopping at the target.
	EXPECT_EQ(UActor::StepRotationFixedDir(100, 65500, -50), 50);
	EXPECT_EQ(UActor::StepRotationFixedDir(100, 80, -50), 80);
}

TEST_F(TickReal, ZoneUpdate)
{
	UClass* zoneClass = NewClass(Find("Engine.ZoneInfo"), "ZoneProbe");
	UClass* infoClass = NewClass(Find("Engine.LevelInfo"), "InfoProbe");
	UClass* cls = NewClass(actorClass, "Mover");
	for (UClass* c : { zoneClass, infoClass })
	{
		Handle(c, "ActorLeaving");
		Handle(c, "ActorEntered");
	}
	Handle(cls, "ZoneChange");
	ULevel* level = NewLevel(true, infoClass);
	ULevelInfo* info = InfoOf(level);
	auto* zone = AddActor<UZoneInfo>(level, zoneClass, "Pool");

	// A level without a model is all one zone: its LevelInfo.
	UActor* actor = AddActor(level, cls, "Swimmer");
	actor->Region<PointRegion>().Zone = zone;
	actor->UpdateActorZone();
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "ActorLeaving Pool", "ZoneChange Swimmer", "ActorEntered " + info->Name.ToString() }));
	EXPECT_EQ(actor->Region<PointRegion>().Zone, info);
	ASSERT_EQ(log->size(), 3u);
	EXPECT_EQ((*log)[0].Args[0].ToObject(), actor);
	EXPECT_EQ((*log)[1].Args[0].ToObject(), info);
	// Staying in the zone raises nothing.
	log->clear();
	actor->UpdateActorZone();
	EXPECT_TRUE(log->empty());

	// Zone set-up: a water zone makes an actor swim, not a projectile.
	info->bWaterZone() = true;
	UActor* diver = AddActor(level, cls, "Diver");
	diver->InitActorZone();
	EXPECT_EQ(diver->Region<PointRegion>().Zone, info);
	EXPECT_EQ(diver->Physics(), 3);
	UActor* shot = AddActor(level, NewClass(Find("Engine.Projectile"), "Shot"));
	shot->Physics() = 6;
	shot->InitActorZone();
	EXPECT_EQ(shot->Physics(), 6);
	info->bWaterZone() = false;
	log->clear();

	// The level's own zone update: the region, no events.
	info->Region<PointRegion>().Zone = zone;
	info->UpdateActorZone();
	EXPECT_TRUE(log->empty());
	EXPECT_EQ(info->Region<PointRegion>().Zone, info);

	struct Case
	{
		const char* what;
		const char* base;
		bool destructive;
		bool noInventory;
		bool owned;
		bool destroyed;
	};
	const Case cases[] = {
		{ "a carcass in a destructive zone", "Engine.Carcass", true, false, false, true },
		{ "a carcass elsewhere", "Engine.Carcass", false, true, false, false },
		{ "unowned inventory where none may lie", "Engine.Inventory", false, true, false, true },
		{ "owned inventory stays", "Engine.Inventory", false, true, true, false },
		{ "another actor in a destructive zone", "Engine.Decoration", true, true, false, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		info->bDestructive() = c.destructive;
		info->bNoInventory() = c.noInventory;
		UActor* item = AddActor(level, NewClass(Find(c.base), "ZoneItem"));
		if (c.owned)
			item->Owner() = actor;
		item->UpdateActorZone();
		EXPECT_EQ(bool(item->bDeleteMe()), c.destroyed);
	}
}

// In the second title an actor's two tick parents and its owner tick before
// it, except an owner that waits for the actor itself; parents that wait on
// each other tick once each. Other games follow the owner only.
TEST_F(TickReal, SecondTitleTicksParentsFirst)
{
	UClass* cls = NewClass(NewSecondTitleActor(actorClass), "Kid");
	Handle(cls, "Tick");
	ULevel* level = NewSecondTitleLevel();
	UActor* a = AddActor(level, cls, "A");
	UActor* b = AddActor(level, cls, "B");
	UActor* c = AddActor(level, cls, "C");
	UActor* d = AddActor(level, cls, "D");
	a->TickParent() = b;
	a->TickParent2() = c;
	a->Owner() = d;
	// E is owned by F, which waits for E: F is no dependency of E.
	UActor* e = AddActor(level, cls, "E");
	UActor* f = AddActor(level, cls, "F");
	e->Owner() = f;
	f->TickParent2() = e;
	// G and H are each other's parent.
	UActor* g = AddActor(level, cls, "G");
	UActor* h = AddActor(level, cls, "H");
	g->TickParent() = h;
	h->TickParent() = g;

	EXPECT_EQ(e->GetTickDependency(2), nullptr);
	EXPECT_EQ(a->GetTickDependency(2), d);
	{
		qetest::AlteredGameScope second("Game");
		level->TickActors(0.1f, false);
	}
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick B", "Tick C", "Tick D", "Tick A", "Tick E", "Tick F", "Tick H", "Tick G" }));

	// Elsewhere the parents mean nothing: only the owner goes first.
	log->clear();
	level->TickActors(0.1f, false);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick D", "Tick A", "Tick B", "Tick C", "Tick F", "Tick E", "Tick G", "Tick H" }));
}

TEST_F(TickReal, SecondTitleDestroyClearsTickParentLinks)
{
	UClass* cls = NewClass(NewSecondTitleActor(actorClass), "Linked");
	ULevel* level = NewSecondTitleLevel();
	UActor* gone = AddActor(level, cls, "Gone");
	UActor* both = AddActor(level, cls, "Both");
	UActor* second = AddActor(level, cls, "Second");
	UActor* other = AddActor(level, cls, "Other");
	UActor* kept = AddActor(level, cls, "Kept");
	both->TickParent() = gone;
	both->TickParent2() = gone;
	second->TickParent2() = gone;
	kept->TickParent() = other;

	// Other games leave the links alone.
	EXPECT_TRUE(other->Destroy());
	EXPECT_EQ(kept->TickParent(), other);
	{
		qetest::AlteredGameScope secondTitle("Game");
		EXPECT_TRUE(gone->Destroy());
	}
	EXPECT_EQ(both->TickParent(), nullptr);
	EXPECT_EQ(both->TickParent2(), nullptr);
	EXPECT_EQ(second->TickParent2(), nullptr);
	EXPECT_EQ(kept->TickParent(), other);
}

// While its level is held, a player pawn still reads its input and only
// actors that may move in the pause tick; released, every actor ticks and
// none is marked as ticking in the pause.
TEST_F(TickReal, SecondTitleSpecialPause)
{
	UClass* cls = NewClass(NewSecondTitleActor(actorClass), "Held");
	UClass* playerClass = NewClass(NewSecondTitleActor(Find("Engine.PlayerPawn")), "HeldPlayer");
	Handle(cls, "Tick");
	Handle(playerClass, "Tick");
	Handle(playerClass, "PlayerInput");
	ULevel* level = NewSecondTitleLevel();
	ULevel* elsewhere = NewSecondTitleLevel();
	auto* player = AddActor<UPlayerPawn>(level, playerClass, "Player");
	player->Player() = InfoOf(level);
	UActor* mover = AddActor(level, cls, "Mover");
	mover->bCanMoveInSpecialPause() = true;
	UActor* still = AddActor(level, cls, "Still");
	still->bInSpecialPause() = true;
	UActor* away = AddActor(elsewhere, cls, "Away");
	away->bInSpecialPause() = true;

	qetest::AlteredGameScope second("Game");
	SetSpecialPauseLevel(level);
	level->TickActors(0.1f, false);
	elsewhere->TickActors(0.1f, false);
	SetSpecialPauseLevel(nullptr);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "PlayerInput Player", "Tick Mover", "Tick Away" }));
	EXPECT_TRUE(mover->bInSpecialPause());
	EXPECT_TRUE(still->bInSpecialPause());
	EXPECT_FALSE(away->bInSpecialPause());

	log->clear();
	level->TickActors(0.1f, false);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick Player", "PlayerInput Player", "Tick Mover", "Tick Still" }));
	EXPECT_FALSE(mover->bInSpecialPause());
	EXPECT_FALSE(still->bInSpecialPause());
}

// The Harry Potter titles' particle and pose steps: particles before the
// actor's own tick (an actor they destroy ticks no further), the pose after
// it, new actors set up and destroyed ones forgotten. No other game calls them.
TEST_F(TickReal, StoryActorHooks)
{
	struct Recorder : StoryActorHooks
	{
		std::vector<std::string> calls;
		UActor* burnOut = nullptr;
		UClass* watched = nullptr;
		void TickParticles(UActor* actor, float) override
		{
			if (actor->Class != watched)
				return;
			calls.push_back("particles " + actor->Name.ToString());
			if (actor == burnOut)
				actor->Destroy();
		}
		void InitSpawned(UActor* actor) override { calls.push_back("spawned " + actor->Class->Name.ToString()); }
		void ForgetActor(UActor* actor) override { calls.push_back("forget " + actor->Name.ToString()); }
		void UpdatePose(UActor* actor) override
		{
			if (actor->Class == watched)
				calls.push_back("pose " + actor->Name.ToString());
		}
	} hooks;
	InstallStoryActorHooks(&hooks);
	UClass* cls = NewClass(actorClass, "Sparks");
	hooks.watched = cls;
	Handle(cls, "Tick");
	ULevel* level = NewLevel();
	UActor* lit = AddActor(level, cls, "Lit");
	UActor* spent = AddActor(level, cls, "Spent");
	hooks.burnOut = spent;

	level->TickActors(0.1f, false);
	EXPECT_TRUE(hooks.calls.empty());
	{
		qetest::AlteredGameScope first("HP");
		level->TickActors(0.1f, false);
		EXPECT_EQ(hooks.calls, (std::vector<std::string>{ "particles Lit", "pose Lit", "particles Spent", "forget Spent" }));
		hooks.calls.clear();
		EXPECT_NE(lit->Spawn(cls), nullptr);
		EXPECT_EQ(hooks.calls, (std::vector<std::string>{ "spawned " + cls->Name.ToString() }));
	}
	InstallStoryActorHooks(nullptr);
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Tick Lit", "Tick Spent", "Tick Lit" }));
}
