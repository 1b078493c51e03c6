#pragma once

#include "package/propertyoffset.h"

class PackageManager;
class UClass;
class UObject;

// The properties of the story titles' particle-system class
// "Engine.ParticleFX", bound by name on first use: the particle simulation
// and the scene drawing read them through this table. A property that the
// running game's class lacks keeps the unbound offset, so its accessor
// raises "Property offset out of bounds!".
struct ParticleFXProperties
{
	PropertyOffset ParticlesPerSec;
	PropertyOffset SourceWidth;
	PropertyOffset SourceHeight;
	PropertyOffset SourceDepth;
	PropertyOffset Period;
	PropertyOffset AngularSpreadWidth;
	PropertyOffset AngularSpreadHeight;
	PropertyOffset bSteadyState;
	PropertyOffset bPrime;
	PropertyOffset Speed;
	PropertyOffset Lifetime;
	PropertyOffset ColorStart;
	PropertyOffset ColorEnd;
	PropertyOffset AlphaStart;
	PropertyOffset AlphaEnd;
	PropertyOffset SizeWidth;
	PropertyOffset SizeLength;
	PropertyOffset SizeEndScale;
	PropertyOffset SpinRate;
	PropertyOffset DripTime;
	PropertyOffset bUpdate;
	PropertyOffset bVelocityRelative;
	PropertyOffset bSystemRelative;
	PropertyOffset ParentBlend;
	PropertyOffset LOD;
	PropertyOffset AlphaDelay;
	PropertyOffset ColorDelay;
	PropertyOffset SizeDelay;
	PropertyOffset AlphaGrowPeriod;
	PropertyOffset SizeGrowPeriod;
	PropertyOffset Chaos;
	PropertyOffset ChaosDelay;
	PropertyOffset Elasticity;
	PropertyOffset Attraction;
	PropertyOffset Damping;
	PropertyOffset Distribution;
	PropertyOffset Pattern;
	PropertyOffset WindModifier;
	PropertyOffset bWindPerParticle;
	PropertyOffset GravityModifier;
	PropertyOffset Gravity;
	PropertyOffset ParticlesAlive;
	PropertyOffset ParticlesMax;
	PropertyOffset Textures;
	PropertyOffset ColorPalette;
	PropertyOffset RenderPrimitive;
	PropertyOffset EmitDelay;
	PropertyOffset LastUpdateLocation;
	PropertyOffset LastEmitLocation;
	PropertyOffset LastUpdateRotation;
	PropertyOffset EmissionResidue;
	PropertyOffset Age;
	PropertyOffset ElapsedTime;
	PropertyOffset ParticlesEmitted;
	PropertyOffset LightColor;
	PropertyOffset CurrentPriorityTag;
	PropertyOffset bShellOnly;
	PropertyOffset bEmit;

	// The table of the game that the manager loads ("HP1: Engine.ParticleFX
	// class not found" when it has no such class). Bound once; bound again
	// when that class is another object, and after objects were given back
	// (the class may be gone and its address taken by another).
	static const ParticleFXProperties& Get(PackageManager& manager);
	// The table for an object of the game: at once when its class derives
	// from the class the table is bound from, else through the package
	// manager of the object's package.
	static const ParticleFXProperties& Get(UObject* object);
	static const ParticleFXProperties& Bind(UClass* particleClass);
	// Whether the object is a ParticleFX of the class the table is bound
	// from (false before the table is bound).
	static bool IsParticleFX(UObject* object);
	// Whether the table has been bound to a class.
	static bool IsBound();

	// The class the table was bound from; null before the first use.
	UClass* BoundClass = nullptr;
};
