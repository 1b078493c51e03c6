/*
 * Starts the script's actor loops: each native turns its arguments into an iterator object and
 * leaves it as the pending one, without walking anything itself. The level or collision hash to
 * search is resolved when the loop starts, and optional arguments get their defaults here, often
 * from the actor the native runs on. Results reach the script through the reference and pointer
 * parameters, so those must refer to the script's own variables. The registering function at the
 * end picks the signatures that fit the running game.
 */
#include "natives/actornatives.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/level.h"
#include "natives/actoriterators.h"
#include "natives/objectiterators.h"
#include "natives/objectservices.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "vm/nativebinding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace
{
	const char* const ActorClass = "Actor";

	// The level whose actors the loops walk: the one being played, else (before
	// the engine says which) the level of the actor the native runs on.
	ULevelBase* LoopLevel(UObject* self)
	{
		if (ULevelBase* level = ObjectNativesHost::Get().CurrentLevel())
			return level;
		// TryCast rather than Cast: a self that is no actor simply has no level here, and the
		// caller receives null.
		UActor* actor = UObject::TryCast<UActor>(self);
		return actor ? actor->GetLevel() : nullptr;
	}

	CollisionHash* LoopHash(UObject* self)
	{
		// Only a ULevel has a collision hash, so another kind of level, or none, gives null. The
		// pointer leads into the level itself; the caller does not own it.
		ULevel* level = UObject::TryCast<ULevel>(LoopLevel(self));
		return level ? &level->Collision : nullptr;
	}

	UClass* ClassArgument(UObject* cls)
	{
		return UObject::Cast<UClass>(cls);
	}

	void AllActors(UObject* self, UObject* cls, UObject*& actor, const std::optional<NameString>& tag)
	{
		// A tag left out becomes a default NameString, so the iterator cannot tell it from an
		// explicitly passed empty name. The iterator is created with new and handed over; nothing
		// here deletes it.
		SetPendingIterator(new AllActorsIterator(LoopLevel(self), ClassArgument(cls), actor, tag.value_or(NameString())));
	}

	void AllActors227(UObject* self, UObject* cls, UObject*& actor, const std::optional<NameString>& tag, const std::optional<NameString>& event)
	{
		SetPendingIterator(new AllActorsIterator(LoopLevel(self), ClassArgument(cls), actor, tag.value_or(NameString()), event.value_or(NameString())));
	}

	void AllActors227Patch11(UObject* self, UObject* cls, UObject*& actor, const std::optional<NameString>& tag, const std::optional<NameString>& event, bool flag)
	{
		// The flag is a plain bool, not an optional, so this form has no default for it. The event
		// is treated like the tag.
		SetPendingIterator(new AllActorsIterator(LoopLevel(self), ClassArgument(cls), actor, tag.value_or(NameString()), event.value_or(NameString()), flag));
	}

	void ChildActors(UObject* self, UObject* cls, UObject*& actor)
	{
		SetPendingIterator(new ChildActorsIterator(UObject::Cast<UActor>(self), ClassArgument(cls), actor));
	}

	void BasedActors(UObject* self, UObject* cls, UObject*& actor)
	{
		SetPendingIterator(new BasedActorsIterator(UObject::Cast<UActor>(self), ClassArgument(cls), actor));
	}

	// Self that is no actor touches nothing.
	void TouchingActors(UObject* self, UObject* cls, UObject*& actor)
	{
		// The class is checked before self is looked at, so a wrong class argument is refused even
		// when self is no actor. An iterator is set in both cases, because the script's loop needs
		// one to run and an empty one ends it without a result.
		UClass* baseClass = ClassArgument(cls);
		if (UActor* toucher = UObject::TryCast<UActor>(self))
			SetPendingIterator(new TouchingActorsIterator(toucher, baseClass, actor));
		else
			SetPendingIterator(new EmptyIterator());
	}

	void TraceActors(UObject* self, UObject* cls, UObject*& actor, vec3& hitLocation, vec3& hitNormal, const vec3& end, const std::optional<vec3>& start, const std::optional<vec3>& extent)
	{
		UActor* tracer = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		// The trace starts at the tracer unless a start is given. The conditional reads the
		// actor's location only when it is needed, which value_or would not do.
		const vec3 from = start ? *start : tracer->Location();
		SetPendingIterator(new TraceActorsIterator(tracer, baseClass, actor, hitLocation, hitNormal, end, from, extent.value_or(vec3(0.0f))));
	}

	void RadiusActors(UObject* self, UObject* cls, UObject*& actor, float radius, const std::optional<vec3>& location)
	{
		UActor* centreActor = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		// Leaving out the location centres the search on self. The radius has no default in this
		// loop, unlike the two visible loops below.
		const vec3 centre = location ? *location : centreActor->Location();
		SetPendingIterator(new RadiusActorsIterator(LoopLevel(self), baseClass, actor, radius, centre));
	}

	void VisibleActors(UObject* self, UObject* cls, UObject*& actor, const std::optional<float>& radius, const std::optional<vec3>& location)
	{
		UActor* viewer = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		const vec3 centre = location ? *location : viewer->Location();
		// A radius left out is passed as 0.0, whereas VisibleCollidingActors falls back on the
		// actor's collision radius. The viewer is passed along with the centre, since the two can
		// be different places.
		SetPendingIterator(new VisibleActorsIterator(viewer, LoopLevel(self), baseClass, actor, radius.value_or(0.0f), centre));
	}

	void VisibleCollidingActors(UObject* self, UObject* cls, UObject*& actor, const std::optional<float>& radius, const std::optional<vec3>& location, const std::optional<bool>& includeHidden)
	{
		UActor* centreActor = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		const float r = radius ? *radius : centreActor->CollisionRadius();
		const vec3 centre = location ? *location : centreActor->Location();
		// Searches the level's collision hash instead of its actor list, so the hash may be null
		// when there is no ULevel. Hidden actors are left out unless the script asks for them.
		SetPendingIterator(new VisibleCollidingActorsIterator(LoopHash(self), baseClass, actor, r, centre, includeHidden.value_or(false)));
	}

	void VisibleCollidingActorsOld(UObject* self, UObject* cls, UObject*& actor, const std::optional<float>& radius, const std::optional<vec3>& location)
	{
		// The older signature lacks the last parameter; passing false gives the same result as
		// leaving it out in the newer form.
		VisibleCollidingActors(self, cls, actor, radius, location, false);
	}

	void IntDescIteratorNative(UObject* self, const std::string& metaClass, std::string* entry, std::string* description, const std::optional<bool>& flag)
	{
		SetPendingIterator(new IntDescIterator(RunningPackageManager(self), metaClass, entry, description, flag.value_or(false)));
	}

	void TraceTexture(UObject* self, UObject* cls, UObject*& actor, NameString& textureName, NameString& textureGroup, int32_t& flags, vec3& hitLocation, vec3& hitNormal, const vec3& end, const std::optional<vec3>& start, const std::optional<vec3>& extent)
	{
		UActor* tracer = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		const vec3 from = start ? *start : tracer->Location();
		// An extent left out is passed as a null pointer, not as the zero vector TraceActors uses,
		// so the iterator can tell a missing extent from one of zero.
		SetPendingIterator(new TraceTextureIterator(LoopHash(self), baseClass, actor, textureName, textureGroup, flags, hitLocation, hitNormal, end, from, extent ? &*extent : nullptr));
	}

	void CycleActors(UObject* self, UObject* cls, UObject*& actor, int32_t& index)
	{
		// The address of the script's own index variable is passed, so the iterator can read where
		// to begin and write back where it stopped.
		SetPendingIterator(new CycleActorsIterator(LoopLevel(self), ClassArgument(cls), actor, &index));
	}

	void TraceVisibleActors(UObject* self, UObject* cls, UObject*& actor, vec3& hitLocation, vec3& hitNormal, const vec3& end, const std::optional<vec3>& start, const std::optional<vec3>& extent)
	{
		UActor* tracer = UObject::Cast<UActor>(self);
		UClass* baseClass = ClassArgument(cls);
		const vec3 from = start ? *start : tracer->Location();
		// Handles start and extent as TraceTexture does and searches the same hash, but has no
		// texture outputs.
		SetPendingIterator(new TraceVisibleActorsIterator(LoopHash(self), baseClass, actor, hitLocation, hitNormal, end, from, extent ? &*extent : nullptr));
	}
}

void RegisterActorIteratorNatives()
{
	const GameLaunchInfo& game = RunningGame();
	// The narrower test comes first, so patch 11 gets the form with five parameters even if the
	// general 227 test holds for it as well. All three forms share index 304, and only one is
	// bound.
	if (game.IsUnreal227Patch11())
		RegisterVMNativeFunc_5(ActorClass, "AllActors", &AllActors227Patch11, 304);
	else if (game.IsUnreal227())
		RegisterVMNativeFunc_4(ActorClass, "AllActors", &AllActors227, 304);
	else
		RegisterVMNativeFunc_3(ActorClass, "AllActors", &AllActors, 304);
	RegisterVMNativeFunc_2(ActorClass, "ChildActors", &ChildActors, 305);
	RegisterVMNativeFunc_2(ActorClass, "BasedActors", &BasedActors, 306);
	RegisterVMNativeFunc_2(ActorClass, "TouchingActors", &TouchingActors, 307);
	RegisterVMNativeFunc_7(ActorClass, "TraceActors", &TraceActors, 309);
	RegisterVMNativeFunc_4(ActorClass, "RadiusActors", &RadiusActors, 310);
	RegisterVMNativeFunc_4(ActorClass, "VisibleActors", &VisibleActors, 311);
	// Version 220 is the dividing line here, as for GetNextSkin: from there on the script can also
	// say whether hidden actors are included.
	if (game.EngineVersion >= 220)
		RegisterVMNativeFunc_5(ActorClass, "VisibleCollidingActors", &VisibleCollidingActors, 312);
	else
		RegisterVMNativeFunc_4(ActorClass, "VisibleCollidingActors", &VisibleCollidingActorsOld, 312);
	if (game.IsUnreal227())
		RegisterVMNativeFunc_4(ActorClass, "IntDescIterator", &IntDescIteratorNative, 313);
	RegisterVMNativeFunc_10(ActorClass, "TraceTexture", &TraceTexture, 1000);
	RegisterVMNativeFunc_3(ActorClass, "CycleActors", &CycleActors, 1002);
	RegisterVMNativeFunc_7(ActorClass, "TraceVisibleActors", &TraceVisibleActors, 1003);
}
