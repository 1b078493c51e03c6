// The trace natives of script class Actor: Trace and FastTrace of every game,
// Unreal 227's TraceSurfHitInfo and TraceThisActor, Deus Ex's ParabolicTrace.

#include "natives/actornatives.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "package/textures.h"
#include "vm/nativebinding.h"

#include <optional>

namespace
{
	const char* const ActorClass = "Actor";

	// Supplies Self to each native here as an actor. The cast raises its own error for an object
	// of another class and lets None through, so the null test catches None alone and callers can
	// use the result unchecked.
	UActor* SelfActor(UObject* self)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		if (!actor)
			ThrowError("Accessed None");
		return actor;
	}

	void Trace(UObject* self, vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const std::optional<vec3>& traceStart, std::optional<bool> traceActors, const std::optional<vec3>& extent, UObject*& result)
	{
		UActor* actor = SelfActor(self);
		// An omitted start goes on as a null pointer, which leaves the choice of start to the
		// actor; an omitted extent goes on as a default vec3. The pointer refers to this call's
		// argument, so the callee must not keep it.
		result = actor->Trace(hitLocation, hitNormal, traceEnd, traceStart ? &*traceStart : nullptr, traceActors.value_or(false), extent.value_or(vec3()));
	}

	// Unreal 227: whether the world stops the trace is the caller's; the BSP
	// flags byte changes nothing.
	void Trace227(UObject* self, vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const std::optional<vec3>& traceStart, std::optional<bool> traceActors, const std::optional<vec3>& extent, std::optional<bool> traceWorld, std::optional<uint8_t> bspFlags, UObject*& result)
	{
		(void)bspFlags;
		UActor* actor = SelfActor(self);
		// A caller that leaves traceWorld out gets true, while an omitted traceActors is false: a
		// plain call asks for the world without the actors.
		result = actor->Trace227(hitLocation, hitNormal, traceEnd, traceStart ? &*traceStart : nullptr, traceActors.value_or(false), extent.value_or(vec3()), traceWorld.value_or(true));
	}

	void FastTrace(UObject* self, const vec3& traceEnd, const std::optional<vec3>& traceStart, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		result = actor->FastTrace(traceEnd, traceStart ? &*traceStart : nullptr);
	}

	void TraceSurfHitInfo(UObject* self, const vec3& start, const vec3& end, vec3* hitLocation, vec3* hitNormal, UObject* texture, int32_t* hitFlags, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		// The texture is only checked: an object of another class raises the cast error, None
		// passes, and the trace below never sees it.
		UObject::Cast<UTexture>(texture);
		result = actor->TraceSurfHitInfo(start, end, hitLocation, hitNormal, hitFlags);
	}

	void TraceThisActor(UObject* self, const vec3& traceEnd, const vec3& traceStart, vec3* hitLocation, vec3* hitNormal, const std::optional<vec3>& extent, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		// The trace writes into locals because either out pointer may be null, and because a miss
		// must leave the caller's values as they were.
		vec3 location;
		vec3 normal;
		const bool hit = actor->TraceThisActor(traceEnd, traceStart, location, normal, extent.value_or(vec3()));
		if (hit)
		{
			if (hitLocation)
				*hitLocation = location;
			if (hitNormal)
				*hitNormal = normal;
		}
		result = hit;
	}

	// Every argument the caller leaves out is zero, the start Self's Location.
	void ParabolicTrace(UObject* self, vec3& finalLocation, const std::optional<vec3>& velocity, const std::optional<vec3>& start, std::optional<bool> checkActors, const std::optional<vec3>& extent, std::optional<float> maxTime, std::optional<float> elasticity, std::optional<bool> bounce, std::optional<float> landingSpeed, std::optional<float> step, float& result)
	{
		UActor* actor = SelfActor(self);
		const vec3 from = start ? *start : actor->Location();
		result = actor->ParabolicTrace(finalLocation, velocity.value_or(vec3()), from, checkActors.value_or(false), extent.value_or(vec3()), maxTime.value_or(0.0f), elasticity.value_or(0.0f), bounce.value_or(false), landingSpeed.value_or(0.0f), step.value_or(0.0f));
	}
}

void RegisterActorTraceNatives()
{
	const GameLaunchInfo& game = RunningGame();
	// Both forms claim the same name and index 277, so just one is registered. The digit in the
	// registrar's name counts the script values with the result but without Self: six arguments
	// and a result make 7, and 227's two further arguments make 9.
	if (game.IsUnreal227())
		RegisterVMNativeFunc_9(ActorClass, "Trace", &Trace227, 277);
	else
		RegisterVMNativeFunc_7(ActorClass, "Trace", &Trace, 277);
	RegisterVMNativeFunc_3(ActorClass, "FastTrace", &FastTrace, 548);
	if (game.IsUnreal227())
	{
		RegisterVMNativeFunc_7(ActorClass, "TraceSurfHitInfo", &TraceSurfHitInfo, 1736);
		RegisterVMNativeFunc_6(ActorClass, "TraceThisActor", &TraceThisActor, 1739);
	}
	if (game.IsDeusEx())
		RegisterVMNativeFunc_11(ActorClass, "ParabolicTrace", &ParabolicTrace, 722);
}
