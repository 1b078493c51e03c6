#pragma once

#include "core/vec.h"
#include "package/propertyoffset.h"

#include <vector>

class UActor;
class UClass;
class UObject;

// The properties of the story titles' wind class "Engine.Wind", bound by name
// on first use ("HP1: Engine.Wind class not found" without the class; the
// next use tries again). A property the class lacks keeps the unbound offset.
struct WindProperties
{
	PropertyOffset WindSpeed;
	PropertyOffset WindRadius;
	PropertyOffset WindRadiusInner;
	PropertyOffset WindFluctuation;
	PropertyOffset WindFlucPeriod;
	PropertyOffset WindSource;
	PropertyOffset bPermeating;
	PropertyOffset Fluc;
	PropertyOffset FlucVel;

	UClass* BoundClass = nullptr;

	// The table of the running game, bound through the object's package
	// manager on the first call.
	static const WindProperties& Get(UObject* object);
	static const WindProperties& Bind(UClass* windClass);
	// Whether the object is a wind actor (false before the table is bound).
	static bool IsWind(UObject* object);
};

// A value noise on a lattice of 32-unit cells, each component in
// [-0.5, 0.5]; its permutation table is shuffled from the script generator
// on the first call.
vec3 WindNoise(const vec3& point);

// The story titles' wind actors: each blows within WindRadius squared units of
// itself, outward or along its rotation, with a gust that wanders by a random
// walk advanced every tick.
namespace Wind
{
	// Advances a wind actor's gust (Fluc, FlucVel) by dt; nothing for other
	// actors or a wind without fluctuation.
	void TickActor(UActor* actor, float dt);
	// The sum of the forces of every live wind actor of the actor's level.
	vec3 GetWindAt(UActor* actor, const vec3& point);
	// One wind actor's force at the point (zero outside its reach or behind
	// world geometry unless it permeates).
	vec3 ForceAt(UActor* wind, const vec3& point);
	// The wind actors of the actor's level, walked once per level time.
	const std::vector<UActor*>& GetWindActors(UActor* actor);
	// GetWind's body: ForceAt of a wind actor itself, zero for other actors.
	vec3 GetWind(UObject* self, const vec3& location);
	// Replaces Wind.GetWind (index 425).
	void RegisterNatives();
}
