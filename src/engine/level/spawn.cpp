/*
 * Brings actors into a running level and takes them out again. Spawn checks the class and the
 * place, makes the object, copies the world it belongs to from the spawner, files it in the
 * level's actor list and collision, and only then, if play has begun, raises the start-up events.
 * Destroy marks the actor as deleted first and then undoes those links one after another, ending
 * with its slot in the actor list. The two meet in LevelIndex: Spawn records the slot there and
 * Destroy clears exactly that slot.
 */
#include "level/actor.h"
#include "level/actoraudio.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"
#include "package/package.h"
#include "package/propertyoffsets_core.h"
#include "package/ufield.h"
#include "vm/frame.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

// Spawning actors at run time and taking them out of play.

namespace
{
	constexpr uint32_t ClassAbstract = 0x1;

	// The running number of the next spawned actor of each class, for the
	// whole process.
	std::map<NameString, int32_t>& SpawnNameCounters()
	{
		// Lives as long as the process, so the numbering goes on across level changes; a class
		// seen for the first time starts at 0.
		static std::map<NameString, int32_t> counters;
		return counters;
	}

	// Set while NotifySpawn runs, so that an actor spawned by a notifier's own handler is not
	// announced in turn, which could recurse without end.
	bool SpawnNotifyInProgress = false;

	// The object's Outer property; null where its block has none.
	UObject** OuterOf(UObject* object)
	{
		const PropertyOffset& offset = PropOffsets_Object.Outer;
		const PropertyDataBlock& block = object->PropertyData;
		// The size is tested first because the subtraction would wrap in a smaller block. With
		// 8-byte pointers and a block of 32 bytes, 24 is the last offset accepted.
		if (block.Size < sizeof(UObject*) || offset.DataOffset > block.Size - sizeof(UObject*))
			return nullptr;
		return &PropertyRef<UObject*>(object, offset);
	}

	bool LevelHasActorNamed(ULevel* level, const NameString& name)
	{
		if (!level)
			return false;
		for (UActor* actor : level->Actors)
		{
			// Entries can be null, since Destroy empties a slot without removing it.
			if (actor && actor->Name == name)
				return true;
		}
		return false;
	}

	NameString NextSpawnName(UClass* cls, ULevel* level)
	{
		// Held by reference, so each number tried is used up. If Light3 is taken and the counter
		// stands at 3, the name becomes Light4 and the counter is left at 5.
		int32_t& counter = SpawnNameCounters()[cls->Name];
		bool skipTaken = RunningGame().IsHarryPotter();
		while (true)
		{
			NameString name(cls->Name.ToString() + std::to_string(counter++));
			if (!skipTaken || !LevelHasActorNamed(level, name))
				return name;
		}
	}

	// Lets the level's spawn notifiers see the new actor, each one whose
	// class it is of in chain order; each may replace it. A notifier that
	// answers None ends the spawn with no actor.
	UActor* NotifySpawn(ULevelInfo* levelInfo, UActor* actor)
	{
		struct Guard
		{
			Guard() { SpawnNotifyInProgress = true; }
			// Runs on every way out, also when the script code or ThrowError throws; otherwise
			// later spawns would never be announced again.
			~Guard() { SpawnNotifyInProgress = false; }
		} guard;

		auto* notify = UObject::TryCast<USpawnNotify>(levelInfo->SpawnNotify());
		while (notify && actor)
		{
			auto* cls = UObject::TryCast<UClass>(notify->ActorClass());
			// Tests the current actor, so after a replacement the rest of the chain is matched
			// against the replacement's class.
			if (cls && actor->IsA(cls->Name))
			{
				Array<ExpressionValue> args;
				args.Add(ExpressionValue::FromObject(actor));
				ExpressionValue result = CallEvent(notify, EventName::SpawnNotification, std::move(args));
				if (result.IsNone())
					return nullptr;
				if (result.GetType() != ExpressionValueType::Object)
					ThrowError("Not an object value");
				UObject* replacement = result.ToObject();
				// An object value holding null also leaves no actor, which ends the loop and the
				// spawn.
				actor = replacement ? UObject::Cast<UActor>(replacement) : nullptr;
			}
			notify = UObject::TryCast<USpawnNotify>(notify->Next());
		}
		return actor;
	}

	// The touched actors in slot order: the dynamic array of Unreal
	// Tournament 469, four fixed slots elsewhere. Read again at every step,
	// as ending a touch changes them.
	UActor* TouchingAt(UActor* actor, uint64_t index, bool dynamic)
	{
		if (dynamic)
		{
			ScriptArray& touching = actor->Touching();
			if (index >= touching.Count)
				return nullptr;
			return UObject::TryCast<UActor>(*static_cast<UObject**>(touching.Element(index)));
		}
		auto& slots = PropertyRef<PropertyArray<UObject*, 4>>(actor, PropOffsets_Actor.Touching);
		return index < 4 ? UObject::TryCast<UActor>(slots[index]) : nullptr;
	}

	uint64_t TouchingCount(UActor* actor, bool dynamic)
	{
		// The fixed layout reports 4 whether or not the slots are filled; TouchingAt answers null
		// for the empty ones.
		return dynamic ? actor->Touching().Count : 4;
	}
}

UActor* UActor::Spawn(UClass* cls, UActor* owner, const NameString* tag, const vec3* location, const Rotator* rotation)
{
	const GameLaunchInfo& game = RunningGame();
	if (!cls)
	{
		LogMessage("Could not spawn class: null");
		return nullptr;
	}
	if (cls->ClassFlags & ClassAbstract)
	{
		LogMessage("Could not spawn class: " + cls->Name.ToString());
		return nullptr;
	}

	vec3 spot = location ? *location : Location();
	Rotator turn = rotation ? *rotation : Rotation();

	// Read from the class, as no actor exists yet. A failed search returns before a name number is
	// used or anything has to be undone.
	if (PropertyBool(cls, PropOffsets_Actor.bCollideWorld) || PropertyBool(cls, PropOffsets_Actor.bCollideWhenPlacing))
	{
		float radius = PropertyRef<float>(cls, PropOffsets_Actor.CollisionRadius);
		float height = PropertyRef<float>(cls, PropOffsets_Actor.CollisionHeight);
		if (!FindSpot(spot, radius, height, true))
		{
			LogMessage("Could not find usable location when trying to spawn: " + cls->Name.ToString());
			return nullptr;
		}
	}

	auto* level = UObject::TryCast<ULevel>(XLevel());
	NameString name = NextSpawnName(cls, level);

	::Package* package = LevelHost::Get().LevelPackage();
	// Without a package from the host, the level's own is taken, or the spawner's when there is no
	// level.
	if (!package)
		package = level ? level->Package : Package;
	if (!package)
		ThrowError("Could not spawn class: " + cls->Name.ToString() + " (the spawner has no package)");
	UActor* actor = UObject::Cast<UActor>(package->NewObject(name, cls, ObjectFlags(0x4000), true));
	if (game.IsHarryPotter())
	{
		if (StoryActorHooks* hooks = GetStoryActorHooks())
			hooks->InitSpawned(actor);
	}

	if (UObject** outer = OuterOf(actor))
	{
		UObject** levelOuter = level ? OuterOf(level) : nullptr;
		*outer = levelOuter ? *levelOuter : nullptr;
	}
	actor->XLevel() = XLevel();
	actor->Level() = Level();
	// An empty tag counts as none given, and the class name is used.
	actor->Tag() = (tag && !(*tag == NameString())) ? *tag : cls->Name;
	actor->Instigator() = Instigator();
	actor->Brush() = nullptr;
	actor->Location() = spot;
	actor->OldLocation() = spot;
	actor->Rotation() = turn;
	// Only a starting value: InitActorZone runs further down, and only once play has begun.
	actor->Region<PointRegion>().Zone = UObject::TryCast<UZoneInfo>(Level());

	if (level)
	{
		// Must be read before the Add, while the count still equals the slot the actor is about to
		// get.
		actor->LevelIndex = int32_t(level->Actors.Count);
		level->Actors.Add(actor);
		level->Collision.AddActor(actor);
	}

	actor->SetOwner(owner);

	auto* levelInfo = UObject::TryCast<ULevelInfo>(Level());
	// Before play begins the actor is returned with no events raised; CallEvent would drop them
	// anyway.
	if (!levelInfo || !levelInfo->bBegunPlay())
		return actor;

	CallEvent(actor, EventName::Spawned);
	CallEvent(actor, EventName::PreBeginPlay);
	CallEvent(actor, EventName::BeginPlay);
	// A handler may have destroyed the actor; the caller then gets null and the remaining start-up
	// steps are skipped.
	if (actor->bDeleteMe())
		return nullptr;

	actor->InitActorZone();
	CallEvent(actor, EventName::PostBeginPlay);
	CallEvent(actor, EventName::SetInitialState);
	if (game.IsDeusEx())
		CallEventByName(actor, NameString("PostPostBeginPlay"));
	actor->FindInitialBase();

	if (game.EngineVersion >= 400 && !SpawnNotifyInProgress)
		actor = NotifySpawn(levelInfo, actor);
	return actor;
}

bool UActor::Destroy()
{
	const GameLaunchInfo& game = RunningGame();
	if (bStatic() || bNoDelete())
		return false;
	// A second call, for example from the Destroyed handler, ends here because the mark is set
	// before the tear-down starts.
	if (bDeleteMe())
		return true;

	// A Destroy from the EndState handler goes on without a second EndState.
	if (game.IsHarryPotter() && !EndingStateForDestroy && StateFrame && StateFrame->StateFunc &&
		IsEventEnabled(static_cast<int32_t>(EventName::EndState)))
	{
		// EndState has to be raised before bDeleteMe is set, as CallEvent delivers nothing but
		// Destroyed to an actor being deleted.
		EndingStateForDestroy = true;
		try
		{
			CallEvent(this, EventName::EndState);
		}
		catch (...)
		{
			EndingStateForDestroy = false;
			throw;
		}
		EndingStateForDestroy = false;
		// The handler's own Destroy has then done the whole tear-down.
		if (bDeleteMe())
			return true;
	}

	bDeleteMe() = true;
	if (game.IsHarryPotter())
	{
		if (StoryActorHooks* hooks = GetStoryActorHooks())
			hooks->ForgetActor(this);
	}
	SetBase(nullptr, true);
	ActorAudioHost::Get().StopAmbientSound(this);
	// The render node's list holds plain pointers to its actors, so the actor must leave it here.
	UnlinkRenderNode();
	auto* level = UObject::TryCast<ULevel>(XLevel());
	if (level)
		level->Collision.RemoveActor(this);
	CallEvent(this, EventName::Destroyed);

	bool dynamicTouching = game.IsUnrealTournament469();
	for (uint64_t i = 0; i < TouchingCount(this, dynamicTouching); i++)
	{
		if (UActor* other = TouchingAt(this, i, dynamicTouching))
			EndTouch(other);
	}

	SetOwner(nullptr);
	if (game.IsHP2())
		ClearTickParentLinks();
	// Each step takes the last entry out; an entry that its call leaves in
	// place is dropped, so that the loops always end.
	while (Children.Count > 0)
	{
		uint64_t count = Children.Count;
		if (UActor* child = Children[count - 1])
			child->SetOwner(nullptr);
		// An unchanged count means the entry is still there, as with a null entry, and it is cut
		// off by hand.
		if (Children.Count == count)
			Children.Resize(count - 1);
	}
	while (Attached.Count > 0)
	{
		uint64_t count = Attached.Count;
		if (UActor* rider = Attached[count - 1])
			rider->SetBase(nullptr, true);
		if (Attached.Count == count)
			Attached.Resize(count - 1);
	}

	if (LevelIndex == -1)
		throw std::runtime_error("Actor index was never set!");
	// Only the actor's own slot is cleared.
	if (level && LevelIndex >= 0 && uint64_t(LevelIndex) < level->Actors.Count && level->Actors[LevelIndex] == this)
		level->Actors[LevelIndex] = nullptr;
	// The slot is emptied, not erased, so the LevelIndex of the other actors stays right.
	return true;
}
