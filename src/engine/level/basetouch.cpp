// Bases, zones and touching: the three relations between actors that movement
// keeps current, and the script events their changes raise.
#include "level/actor.h"
#include "level/actors.h"
#include "level/hpphysics.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "level/storyhooks.h"

#include "core/runninggame.h"

#include <algorithm>

namespace
{
	StoryPhysicsHooks* InstalledStoryHooks = nullptr;

	void RefreshStandingCount(UActor* base)
	{
		// The count is a byte and stops at 255, so 300 attached actors also read as 255. It is
		// derived from Attached and has to be refreshed after each change to that list.
		base->StandingCount() = uint8_t(std::min<uint64_t>(base->Attached.Count, 255));
	}

	// The actor's Base, or null when it holds none or no actor.
	UActor* BaseOf(UActor* actor)
	{
		return UObject::TryCast<UActor>(actor->Base());
	}

	Array<ExpressionValue> ObjectArgument(UObject* object)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(object));
		return args;
	}
}

StoryPhysicsHooks* GetStoryPhysicsHooks()
{
	return InstalledStoryHooks;
}

void InstallStoryPhysicsHooks(StoryPhysicsHooks* hooks)
{
	InstalledStoryHooks = hooks;
}

ULevel* UActor::GetLevel()
{
	return TryCast<ULevel>(XLevel());
}

CollisionHash* UActor::GetCollisionHash()
{
	ULevel* level = GetLevel();
	return level ? &level->Collision : nullptr;
}

// Walks down the Base chain, beginning with this actor, so an actor counts as based on itself.
// SetBase relies on that to refuse an actor as its own base.
bool UActor::IsBasedOn(UActor* other)
{
	if (!other)
		return false;
	// A Base chain that loops (a damaged map) ends once it meets itself: the
	// second walker moves at half the speed of the first.
	UActor* fast = this;
	UActor* slow = this;
	bool moveSlow = false;
	while (fast)
	{
		if (fast == other)
			return true;
		fast = BaseOf(fast);
		if (moveSlow)
			slow = BaseOf(slow);
		moveSlow = !moveSlow;
		if (fast && fast == slow)
			return false;
	}
	return false;
}

void UActor::AddAttachedActor(UActor* actor)
{
	if (actor)
		Attached.Add(actor);
}

void UActor::SetBase(UActor* newBase, bool notify)
{
	// An unchanged base raises no event, not even BaseChange when notify is set.
	if (newBase == Base())
		return;
	// No cycles: the new base must not stand on this actor.
	if (newBase && newBase->IsBasedOn(this))
		return;

	UObject* world = Level();
	// The level info can be a base, but it keeps no Attached entry for its actors and gets no
	// Attach or Detach event.
	if (UActor* old = BaseOf(this); old && old != world)
	{
		for (uint64_t i = 0; i < old->Attached.Count; i++)
		{
			if (old->Attached.Data[i] == this)
			{
				// Closes the gap by shifting the later entries down, which keeps the order of the
				// others.
				std::copy(old->Attached.Data + i + 1, old->Attached.Data + old->Attached.Count, old->Attached.Data + i);
				old->Attached.Pop();
				break;
			}
		}
		RefreshStandingCount(old);
		// Base still names the old actor while this handler runs, although the Attached list no
		// longer holds this one.
		CallEvent(old, EventName::Detach, ObjectArgument(this));
	}

	Base() = newBase;
	if (newBase && newBase != world)
	{
		newBase->AddAttachedActor(this);
		RefreshStandingCount(newBase);
		CallEvent(newBase, EventName::Attach, ObjectArgument(this));
	}

	// Raised last, when Base and both Attached lists already show the new state.
	if (notify)
		CallEvent(this, EventName::BaseChange);
}

// Enters an actor whose Base is already set into that base's list, without events. It does not
// look for an existing entry, so a second call would add the actor twice.
void UActor::RegisterWithBase()
{
	UActor* base = BaseOf(this);
	if (!base || base == Level())
		return;
	base->AddAttachedActor(this);
	RefreshStandingCount(base);
}

void UActor::FindInitialBase()
{
	const GameLaunchInfo& game = RunningGame();
	// An AttachTag settles the matter alone: if no actor carries the tag, the search below and the
	// level info are not tried either.
	if (game.EngineVersion >= 220 && AttachTag() != NameString())
	{
		if (ULevel* level = GetLevel())
		{
			const NameString tag = AttachTag();
			for (UActor* candidate : level->Actors)
			{
				if (candidate && candidate->Tag() == tag)
				{
					SetBase(candidate, false);
					break;
				}
			}
		}
		return;
	}

	bool resting = TryCast<UDecoration>(this) || TryCast<UInventory>(this) || TryCast<UPawn>(this);
	if (resting && !Base() && bCollideWorld() && (Physics() == 0 || Physics() == 5))
	{
		if (game.IsHarryPotter() && HPPhysics::IsEnabled())
			FindBaseBelow();
		else if (CollisionHash* hash = GetCollisionHash())
		{
			// What this actor's own cylinder overlaps; the actor itself is among
			// them while it is hashed.
			TraceHitList overlapped = hash->EncroachingActorsAt(Location(), CollisionHeight(), CollisionRadius(), true, false, false);
			for (const CollisionHit& hit : overlapped)
			{
				// The first other actor that overlaps is the only one tried, even if SetBase
				// refuses it.
				if (hit.Actor && hit.Actor != this)
				{
					SetBase(hit.Actor, true);
					break;
				}
			}
		}
	}

	// In versions below 400 an actor still without a base rests on the level info, and no event
	// tells it so.
	if (game.EngineVersion < 400 && !Base())
		SetBase(TryCast<UActor>(Level()), false);
}

// Brings the actor's region up to date, and for a pawn the foot and head regions too. With reset,
// the stored regions are first set back to the level info's zone, so old zones are not compared
// against; with noEvents, the changes are stored silently.
void UActor::UpdateZone(bool noEvents, bool reset)
{
	if (bDeleteMe())
		return;
	auto* levelInfo = TryCast<ULevelInfo>(Level());
	const PointRegion none{ levelInfo, -1, 0 };
	// The level info belongs to its own zone, so no lookup is made for it.
	if (this == levelInfo)
	{
		Region<PointRegion>() = none;
		return;
	}
	UPawn* pawn = TryCast<UPawn>(this);
	if (reset)
	{
		Region<PointRegion>() = none;
		if (pawn)
		{
			pawn->HeadRegion<PointRegion>() = none;
			pawn->FootRegion<PointRegion>() = none;
		}
	}

	ULevel* level = GetLevel();
	UModel* model = level ? level->Collision.Model : nullptr;
	auto regionAt = [&](const vec3& point) { return model ? model->FindRegion(point, levelInfo) : none; };

	const bool events = !noEvents;
	PointRegion current = regionAt(Location());
	UZoneInfo* oldZone = Region<PointRegion>().Zone;
	bool changed = current.Zone != oldZone;
	// ActorLeaving and ZoneChange both run while Region still holds the old zone; only
	// ActorEntered sees the new one. UpdateActorZone differs here, storing the region before
	// ZoneChange.
	if (changed && events)
	{
		if (oldZone)
			CallEvent(oldZone, EventName::ActorLeaving, ObjectArgument(this));
		CallEvent(this, EventName::ZoneChange, ObjectArgument(current.Zone));
	}
	// Stored even when the zone is the same, because the rest of the region may have changed.
	Region<PointRegion>() = current;
	if (changed && events && current.Zone)
		CallEvent(current.Zone, EventName::ActorEntered, ObjectArgument(this));

	// The events may have ended the pawn.
	if (!pawn || bDeleteMe())
		return;
	// The location is read afresh, so a move made by a zone handler counts for the foot and head
	// points. The foot lies one CollisionHeight below the centre, the head one EyeHeight above it.
	PointRegion foot = regionAt(Location() - vec3(0.0f, 0.0f, CollisionHeight()));
	if (foot.Zone != pawn->FootRegion<PointRegion>().Zone && events)
		CallEvent(pawn, EventName::FootZoneChange, ObjectArgument(foot.Zone));
	pawn->FootRegion<PointRegion>() = foot;
	PointRegion head = regionAt(Location() + vec3(0.0f, 0.0f, pawn->EyeHeight()));
	if (head.Zone != pawn->HeadRegion<PointRegion>().Zone && events)
		CallEvent(pawn, EventName::HeadZoneChange, ObjectArgument(head.Zone));
	pawn->HeadRegion<PointRegion>() = head;
	if (!(levelInfo && levelInfo->NetMode() == 3))
	{
		if (auto* info = TryCast<UPlayerReplicationInfo>(pawn->PlayerReplicationInfo()))
			info->PlayerZone() = Region<PointRegion>().Zone;
	}
}

void InitAllActorZones(ULevel* level, int32_t count)
{
	if (!level)
		return;
	for (int32_t i = 0; i < count && uint64_t(i) < level->Actors.Count; i++)
	{
		if (UActor* actor = level->Actors.Data[i])
			actor->UpdateZone(true, true);
	}
}

// The list is a dynamic array in Unreal Tournament 469 and four fixed slots elsewhere. Since it
// can change size while handlers run, loops that raise events ask for the count again on each
// pass.
uint64_t UActor::TouchSlotCount()
{
	if (RunningGame().IsUnrealTournament469())
		return Touching().Count;
	return 4;
}

UObject*& UActor::TouchSlot(uint64_t index)
{
	if (RunningGame().IsUnrealTournament469())
		return *static_cast<UObject**>(Touching().Element(index));
	return PropertyRef<PropertyArray<UObject*, 4>>(this, PropOffsets_Actor.Touching)[index];
}

bool UActor::TouchSlotNotified(uint64_t index) const
{
	// The flag records that this side has had its Touch event and is therefore owed an UnTouch.
	// Slots beyond the end of the flag list count as not notified.
	return index < TouchNotified.Count && TouchNotified.Data[index] != 0;
}

void UActor::SetTouchSlotNotified(uint64_t index, bool notified)
{
	if (index >= TouchNotified.Count)
	{
		// A missing entry already reads as false, so the list grows only to store a true.
		if (!notified)
			return;
		TouchNotified.Resize(index + 1);
	}
	TouchNotified.Data[index] = notified ? 1 : 0;
}

namespace
{
	// The first empty slot, or the slot count when all are taken.
	uint64_t FirstEmptySlot(UActor* actor)
	{
		uint64_t count = actor->TouchSlotCount();
		for (uint64_t i = 0; i < count; i++)
		{
			if (!actor->TouchSlot(i))
				return i;
		}
		return count;
	}

	// Empties the actor's slots that hold other; UnTouch for each that was
	// notified.
	void ClearTouchSlots(UActor* actor, UActor* other)
	{
		for (uint64_t i = 0; i < actor->TouchSlotCount(); i++)
		{
			if (actor->TouchSlot(i) != other)
				continue;
			// The slot and its flag are cleared before UnTouch is raised, so a handler that ends
			// the same touch again finds nothing and no second event follows.
			actor->TouchSlot(i) = nullptr;
			if (actor->TouchSlotNotified(i))
			{
				actor->SetTouchSlotNotified(i, false);
				CallEvent(actor, EventName::UnTouch, ObjectArgument(other));
			}
		}
	}
}

// Records the touch on both sides or on neither: if either list is full, nothing is stored and no
// event is raised. This actor gets its Touch first, then the other.
void UActor::BeginTouch(UActor* other)
{
	if (!other || bDeleteMe() || other->bDeleteMe())
		return;
	if (RunningGame().IsHarryPotter())
	{
		StoryBeginTouch(other);
		return;
	}

	uint64_t count = TouchSlotCount();
	for (uint64_t i = 0; i < count; i++)
	{
		if (TouchSlot(i) == other)
			return;
	}
	uint64_t mine = FirstEmptySlot(this);
	uint64_t theirs = FirstEmptySlot(other);
	if (mine == count || theirs == other->TouchSlotCount())
		return;

	TouchSlot(mine) = other;
	SetTouchSlotNotified(mine, true);
	other->TouchSlot(theirs) = this;
	// The other side stays unnotified until its own Touch is due. If this actor's handler ends the
	// touch, the other slot is emptied without an UnTouch, since that actor never heard of the
	// touch.
	other->SetTouchSlotNotified(theirs, false);

	CallEvent(this, EventName::Touch, ObjectArgument(other));
	if (other->bDeleteMe())
		return;
	// The handler may have moved things: find the slot again.
	for (uint64_t i = 0; i < other->TouchSlotCount(); i++)
	{
		if (other->TouchSlot(i) == this && !other->TouchSlotNotified(i))
		{
			// Set before the event, so that a handler ending the touch at once still brings the
			// matching UnTouch.
			other->SetTouchSlotNotified(i, true);
			CallEvent(other, EventName::Touch, ObjectArgument(this));
			break;
		}
	}
}

namespace
{
	bool IsPawnActor(UActor* actor)
	{
		static const NameString pawn("Pawn");
		return actor->IsA(pawn);
	}

	bool IsPlayerActor(UActor* actor)
	{
		static const NameString isPlayer("bIsPlayer");
		return actor->GetBoolPropertyByName(isPlayer);
	}
}

// Handles one side only. The result is false just when the slot no longer holds the other actor
// after the Touch event. A touch already listed, or one turned away by a full list, returns true,
// so StoryBeginTouch still goes on to the other side.
bool UActor::StoryAddTouch(UActor* other)
{
	const uint64_t count = TouchSlotCount();
	for (uint64_t i = 0; i < count; i++)
	{
		if (TouchSlot(i) == other)
			return true;
	}
	// The free slot with the highest index.
	uint64_t slot = count;
	// The test comes before the decrement, so with four slots this visits 3, 2, 1, 0 and the
	// unsigned index never wraps inside the loop.
	for (uint64_t i = count; i-- > 0;)
	{
		if (!TouchSlot(i))
		{
			slot = i;
			break;
		}
	}
	// A full list: every resting occupant gives way.
	if (slot == count)
	{
		for (uint64_t i = 0; i < count; i++)
		{
			auto* occupant = TryCast<UActor>(TouchSlot(i));
			if (occupant && occupant->Physics() == 0)
			{
				EndTouch(occupant);
				// There is no break, so the highest resting slot is the one used: with slots 0 and
				// 2 resting, both are emptied and slot 2 is taken.
				slot = i;
			}
		}
	}
	if (slot == count)
	{
		// Only a pawn displaces a moving occupant: the first that is no pawn,
		// else, for a player, the first pawn that is no player.
		if (!IsPawnActor(other))
			return true;
		for (uint64_t i = 0; i < count && slot == count; i++)
		{
			auto* occupant = TryCast<UActor>(TouchSlot(i));
			if (occupant && !IsPawnActor(occupant))
				slot = i;
		}
		if (slot == count)
		{
			if (!IsPlayerActor(other))
				return true;
			// Every actor left in the list is a pawn by now, so only players are passed over.
			for (uint64_t i = 0; i < count && slot == count; i++)
			{
				auto* occupant = TryCast<UActor>(TouchSlot(i));
				if (occupant && !IsPlayerActor(occupant))
					slot = i;
			}
			if (slot == count)
				return true;
		}
		// Ends the touch on both sides, with its UnTouch events, before the slot is given away.
		if (auto* occupant = TryCast<UActor>(TouchSlot(slot)))
			EndTouch(occupant);
	}
	TouchSlot(slot) = other;
	SetTouchSlotNotified(slot, true);
	CallEvent(this, EventName::Touch, ObjectArgument(other));
	// The Touch handler may have emptied or reused the slot, so it is checked once more.
	return TouchSlot(slot) == other;
}

void UActor::StoryBeginTouch(UActor* other)
{
	// If this side's handler undid the touch, the other actor is never told of it.
	if (!StoryAddTouch(other))
		return;
	// The result does not matter here: when the other list turns this actor away, the touch stays
	// one-sided.
	other->StoryAddTouch(this);
	// An actor destroyed by a Touch handler leaves the other's list without
	// a word.
	if (bDeleteMe())
	{
		for (uint64_t i = 0; i < other->TouchSlotCount(); i++)
		{
			if (other->TouchSlot(i) == this)
			{
				other->TouchSlot(i) = nullptr;
				other->SetTouchSlotNotified(i, false);
			}
		}
	}
}

void UActor::EndTouch(UActor* other)
{
	if (!other)
		return;
	if (!bDeleteMe())
		ClearTouchSlots(this, other);
	// Tested only now because the UnTouch handlers of the first side may have destroyed the other
	// actor.
	if (!other->bDeleteMe())
		ClearTouchSlots(other, this);
}
