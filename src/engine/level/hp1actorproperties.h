#pragma once

#include "package/propertyoffset.h"

#include <cstdint>

class PackageManager;
class UClass;
class UObject;

// The Actor properties that only the Harry Potter titles have, bound by name
// on first use: the animation, collision, effect, rendering and sound code of
// those titles reads them through this table. A property that the running
// game's Actor lacks keeps the unbound offset, so its accessor raises
// "Property offset out of bounds!".
struct HP1ActorProperties
{
	PropertyOffset AuxAnims;
	PropertyOffset AnimBone;
	PropertyOffset TweenAlpha;
	PropertyOffset bAnimTransient;
	PropertyOffset bAnimNotReplaceable;
	PropertyOffset bAnimMove;
	PropertyOffset Wideness;
	PropertyOffset CollideType;
	PropertyOffset bAlignBottom;
	PropertyOffset CollisionWidth;
	PropertyOffset SpecularGlow;
	PropertyOffset SpecularWidth;
	PropertyOffset LightRadiusInner;
	PropertyOffset LightSource;
	PropertyOffset bDarkLight;
	PropertyOffset Shadow;
	PropertyOffset Opacity;
	PropertyOffset VisibilityRadius;
	PropertyOffset VisibilityHeight;
	PropertyOffset TransientSoundPitch;
	PropertyOffset SavedPrePivotZ;

	// The table of the game that the manager loads, bound from its class
	// "Engine.Actor" ("HP1: Engine.Actor class not found" when it has none).
	// Bound once; bound again only when that class is another object, as
	// when another game's packages were loaded since.
	static const HP1ActorProperties& Get(PackageManager& manager);
	// The table for an actor (or another object of the game): at once when
	// its class derives from the class the table is bound from, else through
	// the package manager of the object's package.
	static const HP1ActorProperties& Get(UObject* object);
	// The same, or null where the object's game has no class "Engine.Actor"
	// to bind from.
	static const HP1ActorProperties* Find(UObject* object);
	// Binds the table from the game's Actor class.
	static const HP1ActorProperties& Bind(UClass* actorClass);

	// The class the table was bound from; null before the first use.
	UClass* BoundClass = nullptr;
};
