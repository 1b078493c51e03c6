// ctest-labels: gamedata
// Spawning and destroying actors of the real Engine.u: names, refusals, the
// begin-play events, spawn notification and what Destroy leaves behind.
#include "core/logger.h"
#include "logcapture.h"
#include "core/runninggame.h"

#include "realactorfixture.h"

#include <algorithm>

namespace
{
	// Works on the `log` of the `RealActors` fixture: an event given to `Handle` leaves a line
	// "Event ActorName" there when it is raised, so a test clears `log`, acts, and compares the
	// lines to prove both which events came and in what order.
	class SpawnReal : public leveltest::RealActors
	{
	protected:
		// A spawn notifier of the level for actors of the class, answering
		// with what the function gives for the actor it is shown.
		USpawnNotify* AddNotifier(ULevel* level, UClass* watched, std::function<UObject*(UObject*)> answer)
		{
			// The handler is attached to a class, not to an object, so a class is made for each
			// notifier to carry its own answer.
			UClass* cls = NewClass(Find("Engine.SpawnNotify"), "NotifyProbe");
			// `values[0]` is the actor shown and `values[1]` takes the return value. `answer` is
			// captured by value because the handler runs long after this call has returned.
			Handle(cls, "SpawnNotification", [answer](UObject*, ExpressionValue* values) {
				UObject* result = answer(values[0].ToObject());
				values[1] = ExpressionValue::FromObject(result);
			});
			auto* notify = AddActor<USpawnNotify>(level, cls);
			notify->ActorClass() = watched;
			// Pushed at the head: `Next` has to take the old head before the head is overwritten,
			// or the notifier would link to itself and the rest of the chain would be lost.
			notify->Next() = InfoOf(level)->SpawnNotify();
			InfoOf(level)->SpawnNotify() = notify;
			return notify;
		}
	};

}

TEST_F(SpawnReal, NamesCountPerClassAcrossLevels)
{
	UClass* rocket = enginetest::NewDerivedClass(actorClass, "Rocket");
	// Bit 1 marks an abstract class, which `Spawn` refuses.
	rocket->ClassFlags &= ~uint32_t(1);
	ULevel* first = NewLevel(false);
	ULevel* second = NewLevel(false);
	UActor* spawner1 = AddActor(first, NewClass(actorClass, "Spawner"));
	UActor* spawner2 = AddActor(second, NewClass(actorClass, "Spawner"));

	// The spawns alternate between the levels: a count kept per level would name `r1` Rocket0 and
	// `r2` Rocket1.
	UActor* r0 = spawner1->Spawn(rocket);
	UActor* r1 = spawner2->Spawn(rocket);
	UActor* r2 = spawner1->Spawn(rocket);
	ASSERT_TRUE(r0 && r1 && r2);
	EXPECT_EQ(r0->Name.ToString(), "Rocket0");
	EXPECT_EQ(r1->Name.ToString(), "Rocket1");
	EXPECT_EQ(r2->Name.ToString(), "Rocket2");
	// Entered at the end of the spawner's level, with its index.
	EXPECT_EQ(r1->XLevel(), second);
	EXPECT_EQ(second->Actors[r1->LevelIndex], r1);
	// Slot 0 is the LevelInfo, 1 the spawner, 2 `r0` and 3 `r2`; `r1` takes no slot here.
	EXPECT_EQ(r2->LevelIndex, 3);
	EXPECT_EQ(first->Actors.Count, 4u);
	// No tag was passed, so the tag is the class name.
	EXPECT_EQ(r0->Tag(), NameString("Rocket"));
}

TEST_F(SpawnReal, RefusalsAndPlacement)
{
	ULevel* level = NewLevel();
	UActor* spawner = AddActor(level, NewClass(actorClass, "Spawner"));
	spawner->Location() = vec3(1.0f, 2.0f, 3.0f);
	spawner->Rotation() = Rotator(1, 2, 3);
	spawner->Instigator() = spawner;

	ASSERT_TRUE(actorClass->ClassFlags & 1) << "Engine.Actor is abstract";
	// Starts as a real actor, so the null checked below can only have come from `Spawn`.
	UActor* refused = spawner;
	EXPECT_EQ(qetest::LoggedDuring([&] { refused = spawner->Spawn(actorClass); }), std::vector<std::string>{ "Could not spawn class: Actor" });
	EXPECT_EQ(refused, nullptr);
	refused = spawner;
	EXPECT_EQ(qetest::LoggedDuring([&] { refused = spawner->Spawn(nullptr); }), std::vector<std::string>{ "Could not spawn class: null" });
	EXPECT_EQ(refused, nullptr);
	// The LevelInfo and the spawner: a refused spawn takes no slot.
	EXPECT_EQ(level->Actors.Count, 2u);

	UClass* cls = NewClass(actorClass, "Placed");
	NameString tag("Custom");
	vec3 where(10.0f, 20.0f, 30.0f);
	UActor* owner = AddActor(level, cls);
	// Owner, tag and location are given, the rotation is not: it comes from the spawner, whose yaw
	// is 2, and so does the instigator.
	UActor* placed = spawner->Spawn(cls, owner, &tag, &where);
	ASSERT_NE(placed, nullptr);
	EXPECT_EQ(placed->Location(), where);
	EXPECT_EQ(placed->OldLocation(), where);
	EXPECT_EQ(placed->Rotation().Yaw, 2);
	EXPECT_EQ(placed->Tag(), tag);
	EXPECT_EQ(placed->Instigator(), spawner);
	EXPECT_EQ(placed->Owner(), owner);
	EXPECT_EQ(owner->Children.Count, 1u);
	EXPECT_EQ(placed->Region<PointRegion>().Zone, InfoOf(level));

	// An actor that collides with actors joins the level's collision hash,
	// and leaves it when destroyed.
	UClass* solid = NewClass(actorClass, "Solid");
	// Set in the class before the spawn, because `Spawn` itself enters the actor in the hash and
	// must find the flag and the size already there.
	PropertyBool(solid, PropOffsets_Actor.bCollideActors) = true;
	PropertyRef<float>(solid, PropOffsets_Actor.CollisionRadius) = 10.0f;
	PropertyRef<float>(solid, PropOffsets_Actor.CollisionHeight) = 10.0f;
	UActor* block = spawner->Spawn(solid, nullptr, nullptr, &where);
	ASSERT_NE(block, nullptr);
	EXPECT_TRUE(block->InCollisionHash);
	// `placed` stands at the same point, so a count of 1 also shows that an actor without
	// `bCollideActors` stays out of the hash.
	EXPECT_EQ(level->Collision.CylinderActors(where, 5.0f, 5.0f).Count, 1u);
	EXPECT_TRUE(block->Destroy());
	EXPECT_FALSE(block->InCollisionHash);
	EXPECT_EQ(level->Collision.CylinderActors(where, 5.0f, 5.0f).Count, 0u);
}

TEST_F(SpawnReal, BeginPlayEvents)
{
	UClass* cls = NewClass(actorClass, "BeginProbe");
	for (const char* event : { "Spawned", "PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState", "PostPostBeginPlay" })
		Handle(cls, event);

	// Before play has begun: no events.
	ULevel* loading = NewLevel(false);
	UActor* quiet = AddActor(loading, cls)->Spawn(cls);
	ASSERT_NE(quiet, nullptr);
	EXPECT_TRUE(log->empty());
	EXPECT_EQ(loading->Actors[quiet->LevelIndex], quiet);

	ULevel* level = NewLevel();
	UActor* spawned = AddActor(level, cls)->Spawn(cls);
	ASSERT_NE(spawned, nullptr);
	std::string n = spawned->Name.ToString();
	// PostPostBeginPlay is handled too and yet missing from the list: `Spawn` does not raise it.
	// The actor entered by `AddActor` adds no lines either.
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Spawned " + n, "PreBeginPlay " + n, "BeginPlay " + n, "PostBeginPlay " + n, "SetInitialState " + n }));

	// A BeginPlay that destroys its actor: no actor and no more events.
	UClass* doomed = NewClass(actorClass, "Doomed");
	Handle(doomed, "BeginPlay", [](UObject* object, ExpressionValue*) { static_cast<UActor*>(object)->Destroy(); });
	Handle(doomed, "PostBeginPlay");
	log->clear();
	// The count before the spawn is also the index of the slot the doomed actor will get.
	uint64_t before = level->Actors.Count;
	EXPECT_EQ(level->Actors[0]->Spawn(doomed), nullptr);
	// The one line is BeginPlay's own; PostBeginPlay, handled as well, must not follow it.
	EXPECT_EQ(Logged().size(), 1u);
	// Its slot stays, null, until the tick pass.
	ASSERT_EQ(level->Actors.Count, before + 1);
	EXPECT_EQ(level->Actors[before], nullptr);
}

TEST_F(SpawnReal, SpawnNotification)
{
	UClass* cls = NewClass(actorClass, "Notified");
	UClass* other = NewClass(actorClass, "Other");
	ULevel* level = NewLevel();
	UActor* spawner = AddActor(level, cls);

	// The chain runs from the LevelInfo's SpawnNotify: the last added first.
	std::vector<UObject*> seenByLast, seenByFirst;
	UActor* replacement = nullptr;
	AddNotifier(level, cls, [&](UObject* actor) {
		seenByFirst.push_back(actor);
		return actor;
	});
	AddNotifier(level, cls, [&](UObject* actor) {
		seenByLast.push_back(actor);
		// A spawn inside the notification is not notified.
		replacement = spawner->Spawn(cls);
		return replacement;
	});
	// Added last, so it heads the chain; the walk has to pass over it, as it watches another
	// class.
	AddNotifier(level, other, [&](UObject* actor) { return actor; });

	log->clear();
	UActor* result = spawner->Spawn(cls);
	ASSERT_NE(replacement, nullptr);
	EXPECT_EQ(result, replacement);
	ASSERT_EQ(seenByLast.size(), 1u);
	EXPECT_NE(seenByLast[0], replacement);
	// Each notifier is shown the answer of the one before it: the second sees the original, the
	// first sees the replacement and hands it back as the result of `Spawn`.
	EXPECT_EQ(seenByFirst, std::vector<UObject*>{ replacement });
	// One line for each of the two matching notifiers, none for the nested spawn.
	EXPECT_EQ(log->size(), 2u);

	// Below engine version 400 nobody is notified.
	GameLaunchInfo old = RunningGame();
	const GameLaunchInfo* previous = &RunningGame();
	old.EngineVersion = 399;
	SetRunningGame(&old);
	log->clear();
	UActor* plain = spawner->Spawn(cls);
	// Put back before the next part, which needs notifiers to be asked: as version 399 its spawn
	// would not be refused.
	SetRunningGame(previous);
	EXPECT_NE(plain, nullptr);
	EXPECT_TRUE(log->empty());

	// A notifier answering None: no actor, and the walk ends there.
	ULevel* second = NewLevel();
	UActor* spawner2 = AddActor(second, cls);
	int laterCalls = 0;
	// Added first, so it stands behind the notifier that answers None and must never be reached.
	AddNotifier(second, cls, [&](UObject* actor) {
		laterCalls++;
		return actor;
	});
	AddNotifier(second, cls, [](UObject*) { return nullptr; });
	EXPECT_EQ(spawner2->Spawn(cls), nullptr);
	EXPECT_EQ(laterCalls, 0);
}

TEST_F(SpawnReal, Destroy)
{
	UClass* cls = NewClass(actorClass, "Victim");
	Handle(cls, "Destroyed");
	Handle(cls, "LostChild");
	ULevel* level = NewLevel();
	UActor* owner = AddActor(level, cls, "OwnerActor");
	UActor* victim = AddActor(level, cls, "VictimActor");
	UActor* child = AddActor(level, cls, "ChildActor");
	// The owner holds the victim and the victim holds the child; their slots are 1, 2 and 3.
	victim->SetOwner(owner);
	child->SetOwner(victim);
	log->clear();

	EXPECT_TRUE(victim->Destroy());
	EXPECT_TRUE(victim->bDeleteMe());
	// Only the victim's owner is told of a lost child. The victim's own child is let go without a
	// LostChild, though the class handles it, and is not destroyed along with it.
	EXPECT_EQ(Logged(), (std::vector<std::string>{ "Destroyed VictimActor", "LostChild OwnerActor" }));
	EXPECT_TRUE(victim->Children.IsEmpty());
	EXPECT_TRUE(owner->Children.IsEmpty());
	EXPECT_EQ(child->Owner(), nullptr);
	EXPECT_EQ(victim->Owner(), nullptr);
	EXPECT_FALSE(victim->InCollisionHash);
	EXPECT_EQ(level->Actors[2], nullptr);
	// The slot is emptied but not removed, so the indices of the actors behind it stay valid until
	// the tick pass.
	EXPECT_EQ(level->Actors.Count, 4u);

	// Twice: true and nothing more.
	log->clear();
	EXPECT_TRUE(victim->Destroy());
	EXPECT_TRUE(log->empty());

	// Static and undeletable actors stay.
	child->bStatic() = true;
	EXPECT_FALSE(child->Destroy());
	// Cleared before the other flag is set, so that each is shown to refuse on its own.
	child->bStatic() = false;
	child->bNoDelete() = true;
	EXPECT_FALSE(child->Destroy());
	EXPECT_FALSE(child->bDeleteMe());
	EXPECT_EQ(level->Actors[3], child);

	// The pass drops the slot.
	level->TickActors(0.1f, false);
	EXPECT_EQ(level->Actors.Count, 3u);
	// The child moved from slot 3 to 2, and its index has to follow.
	EXPECT_EQ(child->LevelIndex, 2);

	// A stale index never clears another actor's slot.
	UActor* stale = AddActor(level, cls);
	// The actor really sits in slot 3, while slot 1 is the owner's. `Destroy` may empty a slot
	// only if it holds the actor itself; here it leaves both as they are.
	stale->LevelIndex = 1;
	EXPECT_TRUE(stale->Destroy());
	EXPECT_EQ(level->Actors[1], owner);
	EXPECT_EQ(level->Actors[3], stale);
}

TEST_F(SpawnReal, EndStateOncePerDestruction)
{
	UClass* cls = NewClass(actorClass, "Stateful");
	enginetest::AddState(cls, "Active", ~uint64_t(0), ~uint64_t(0));
	// The handler destroys its actor again: the second Destroy raises no
	// second EndState.
	Handle(cls, "EndState", [](UObject* object, ExpressionValue*) { static_cast<UActor*>(object)->Destroy(); });
	Handle(cls, "Destroyed");
	ULevel* level = NewLevel();

	struct Case
	{
		const char* gameId;
		std::vector<std::string> events;
	};
	const Case cases[] = {
		{ "HP", { "EndState", "Destroyed" } },
		{ "Game", { "EndState", "Destroyed" } },
		{ "UnrealTournament", { "Destroyed" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.gameId);
		// The case before destroyed its actor, so each needs a new one, and it must be in a state
		// for there to be one to end.
		UActor* actor = AddActor(level, cls);
		actor->GotoState(NameString("Active"), NameString());
		ASSERT_EQ(actor->GetStateName(), NameString("Active"));
		log->clear();
		GameLaunchInfo game = RunningGame();
		const GameLaunchInfo* previous = &RunningGame();
		// The executable name decides whether `Destroy` ends the state first: it does for two of
		// the names, not for UnrealTournament.
		game.GameExecutableName = c.gameId;
		SetRunningGame(&game);
		// The result is kept and checked later, so that the running game is restored before any
		// check.
		bool destroyed = actor->Destroy();
		SetRunningGame(previous);
		EXPECT_TRUE(destroyed);
		EXPECT_TRUE(actor->bDeleteMe());
		std::vector<std::string> events;
		// Cuts the actor's name off, since it differs from case to case: "Destroyed VictimActor"
		// would become "Destroyed".
		for (const std::string& line : Logged())
			events.push_back(line.substr(0, line.find(' ')));
		EXPECT_EQ(events, c.events);
	}
}
