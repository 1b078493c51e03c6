#include "level/actor.h"
#include "level/level.h"
#include "level/pawn.h"

#include "package/propertyoffset.h"
#include "package/ufield.h"

#include <unordered_map>

namespace
{
	// The four properties of the second Harry Potter title's Actor class that
	// its tick order and special pause use, bound by name the first time an
	// actor of a class needs them (inherited properties included, so every
	// class under the title's Actor binds the same offsets). A property the
	// class lacks stays unbound: its accessor then raises "Property offset out
	// of bounds!" instead of reading another property's data.
	struct TickDependencyProperties
	{
		PropertyOffset TickParent;
		PropertyOffset TickParent2;
		PropertyOffset bCanMoveInSpecialPause;
		PropertyOffset bInSpecialPause;
	};

	const TickDependencyProperties& PropertiesFor(UActor* actor)
	{
		static std::unordered_map<UClass*, TickDependencyProperties> bound;
		static UClass* lastClass = nullptr;
		static const TickDependencyProperties* last = nullptr;
		// Another class may live at the address of one given back.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
		{
			bound.clear();
			lastClass = nullptr;
			last = nullptr;
		}
		UClass* cls = actor->Class;
		if (cls == lastClass && last)
			return *last;
		auto [entry, added] = bound.try_emplace(cls);
		if (added)
		{
			entry->second.TickParent = FindPropertyOffset(cls, "TickParent");
			entry->second.TickParent2 = FindPropertyOffset(cls, "TickParent2");
			entry->second.bCanMoveInSpecialPause = FindPropertyOffset(cls, "bCanMoveInSpecialPause");
			entry->second.bInSpecialPause = FindPropertyOffset(cls, "bInSpecialPause");
		}
		lastClass = cls;
		last = &entry->second;
		return entry->second;
	}

	ULevel* HeldLevel = nullptr;
}

ULevel* SpecialPauseLevel()
{
	return HeldLevel;
}

void SetSpecialPauseLevel(ULevel* level)
{
	HeldLevel = level;
}

UObject*& UActor::TickParent()
{
	return PropertyRef<UObject*>(this, PropertiesFor(this).TickParent);
}

UObject*& UActor::TickParent2()
{
	return PropertyRef<UObject*>(this, PropertiesFor(this).TickParent2);
}

BitfieldBool UActor::bCanMoveInSpecialPause()
{
	return PropertyBool(this, PropertiesFor(this).bCanMoveInSpecialPause);
}

BitfieldBool UActor::bInSpecialPause()
{
	return PropertyBool(this, PropertiesFor(this).bInSpecialPause);
}

UActor* UActor::GetTickDependency(int index)
{
	if (index == 0)
		return TryCast<UActor>(TickParent());
	if (index == 1)
		return TryCast<UActor>(TickParent2());
	// An owner that waits for this actor is not made a dependency of it, so
	// that parent and child never wait on each other.
	auto* owner = TryCast<UActor>(Owner());
	if (!owner || owner->TickParent() == this || owner->TickParent2() == this)
		return nullptr;
	return owner;
}

void UActor::ClearTickParentLinks()
{
	auto* level = TryCast<ULevel>(XLevel());
	if (!level)
		return;
	for (UActor* actor : level->Actors)
	{
		if (!actor)
			continue;
		if (actor->TickParent() == this)
			actor->TickParent() = nullptr;
		if (actor->TickParent2() == this)
			actor->TickParent2() = nullptr;
	}
}

bool UActor::UpdateSpecialPause(float deltaTime)
{
	if (HeldLevel && XLevel() == HeldLevel)
	{
		// The player's input is read during the pause.
		if (auto* player = TryCast<UPlayerPawn>(this))
			player->RaisePlayerInput(deltaTime);
		if (!bCanMoveInSpecialPause())
			return false;
		bInSpecialPause() = true;
		return true;
	}
	bInSpecialPause() = false;
	return true;
}
