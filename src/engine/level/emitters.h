/*
 * Gives C++ code typed access to the script properties of the particle emitter and force classes.
 * Each accessor hands its object and one entry of a PropOffsets_ table to PropertyAccess and
 * passes the result on unchanged; the accessors keep no value of their own. The caller picks T,
 * while the class that declares the accessor picks the table, so a derived object still reads an
 * inherited property through its base's table. The tables have to be bound before the first call,
 * since the offset is read afresh on each one.
 */
#pragma once

#include "package/propertyoffset.h"
#include "level/actors.h"
#include "level/propertyoffsets_227.h"

// Unreal 227's particle emitters and forces (package Emitter).

class UDistantLightActor : public ULight
{
	// The macro takes the class's own name, and the public label after it sets the access for what
	// follows, whatever the macro leaves behind. A class added by copying must change the name
	// here, the base in the inherited constructors and the table in its accessors.
	QE_NATIVE_CLASS(UDistantLightActor)
public:
	using ULight::ULight;

	// Script properties, through the offsets bound at start-up (PropOffsets_DistantLightActor).
	template<typename T> decltype(auto) NewLightRadius() { return PropertyAccess<T>(this, PropOffsets_DistantLightActor.NewLightRadius); }
};

// No accessor is written for this class, so the short macro form with the class and its base is
// enough. Properties it has as an actor are reached through UActor.
QE_DECLARE_NATIVE_CLASS(UEmitterRC, UActor)

class UXParticleEmitter : public UActor
{
	// The shared base of UXEmitter and UXWeatherEmitter. What is declared here can be reached
	// through a pointer to either branch, but a UXWeatherEmitter has none of the accessors that
	// UXEmitter adds.
	QE_NATIVE_CLASS(UXParticleEmitter)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_XParticleEmitter).
	template<typename T> decltype(auto) ActiveCount() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.ActiveCount); }
	// T cannot be deduced, as there is no argument to take it from, so a call has to spell it out
	// after the accessor's name. The member name on the right must match the offset table's,
	// spelling included.
	template<typename T> decltype(auto) bHasInitilized() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bHasInitilized); }
	// The decltype(auto) return type keeps exactly what PropertyAccess returns. With plain auto a
	// returned reference would become a copy, and an assignment through the accessor would no
	// longer reach the object.
	template<typename T> decltype(auto) bKillNextTick() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bKillNextTick); }
	template<typename T> decltype(auto) bHasSpecialParts() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bHasSpecialParts); }
	template<typename T> decltype(auto) bWasPostDestroyed() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bWasPostDestroyed); }
	// An entry of its own beside bHasInitilized: setting one leaves the other as it was, so code
	// that resets an emitter has to consider both.
	template<typename T> decltype(auto) bHasInitView() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bHasInitView); }
	// This one belongs to the base and is therefore present on a UXWeatherEmitter too, unlike the
	// four further Combiners properties that UXEmitter adds through its own table.
	template<typename T> decltype(auto) PartCombiners() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.PartCombiners); }
	template<typename T> decltype(auto) bUSNotifyParticles() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bUSNotifyParticles); }
	template<typename T> decltype(auto) bNotifyNetReceive() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bNotifyNetReceive); }
	// Differs from bUSNotifyParticles in one word only. Both compile with the same T, so a mix-up
	// between them in a caller is not caught by the compiler.
	template<typename T> decltype(auto) bUSModifyParticles() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bUSModifyParticles); }
	template<typename T> decltype(auto) bNotOnPortals() { return PropertyAccess<T>(this, PropOffsets_XParticleEmitter.bNotOnPortals); }
};

// The base of the three force classes below. Its properties are declared once, so code can look at
// the reach and the enabled state of a force through a UXParticleForces pointer without knowing
// the kind; the properties that are special to a kind need the derived type.
class UXParticleForces : public UActor
{
	QE_NATIVE_CLASS(UXParticleForces)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_XParticleForces).
	template<typename T> decltype(auto) EffectingRadius() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.EffectingRadius); }
	template<typename T> decltype(auto) EffectingBox() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.EffectingBox); }
	template<typename T> decltype(auto) EffectPartLifeTime() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.EffectPartLifeTime); }
	template<typename T> decltype(auto) OldTagName() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.OldTagName); }
	template<typename T> decltype(auto) bEnabled() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.bEnabled); }
	// Neither EffectingRadius nor EffectingBox consults this flag or bEnabled. Both values can be
	// read at any time, and a caller that has to choose between them must read the flags itself.
	template<typename T> decltype(auto) bUseBoxForcePosition() { return PropertyAccess<T>(this, PropOffsets_XParticleForces.bUseBoxForcePosition); }
};

// Calls on one such object go through two tables: bEnabled through PropOffsets_XParticleForces and
// VelocityToAdd through PropOffsets_VelocityForce. Both tables must be bound before the object is
// used fully.
class UVelocityForce : public UXParticleForces
{
	QE_NATIVE_CLASS(UVelocityForce)
public:
	using UXParticleForces::UXParticleForces;

	// Script properties, through the offsets bound at start-up (PropOffsets_VelocityForce).
	template<typename T> decltype(auto) VelocityToAdd() { return PropertyAccess<T>(this, PropOffsets_VelocityForce.VelocityToAdd); }
	template<typename T> decltype(auto) bChangeAcceleration() { return PropertyAccess<T>(this, PropOffsets_VelocityForce.bChangeAcceleration); }
	// Stored apart from bChangeAcceleration, so the two flags can be set in all four combinations;
	// a caller has to decide what each combination means to it.
	template<typename T> decltype(auto) bInstantChange() { return PropertyAccess<T>(this, PropOffsets_VelocityForce.bInstantChange); }
};

// A sibling of the other forces, not a base of them. Code that walks a mixed list of forces must
// cast to this class before it can ask for LifeTimeDrainAmount.
class UKillParticleForce : public UXParticleForces
{
	QE_NATIVE_CLASS(UKillParticleForce)
public:
	using UXParticleForces::UXParticleForces;

	// Script properties, through the offsets bound at start-up (PropOffsets_KillParticleForce).
	template<typename T> decltype(auto) LifeTimeDrainAmount() { return PropertyAccess<T>(this, PropOffsets_KillParticleForce.LifeTimeDrainAmount); }
};

class UParticleConcentrateForce : public UXParticleForces
{
	QE_NATIVE_CLASS(UParticleConcentrateForce)
public:
	using UXParticleForces::UXParticleForces;

	// Script properties, through the offsets bound at start-up (PropOffsets_ParticleConcentrateForce).
	template<typename T> decltype(auto) CenterPointOffset() { return PropertyAccess<T>(this, PropOffsets_ParticleConcentrateForce.CenterPointOffset); }
	// Not the same property as LifeTimeDrainAmount, in spite of the shared word: the two belong to
	// sibling classes and to different tables.
	template<typename T> decltype(auto) DrainSpeed() { return PropertyAccess<T>(this, PropOffsets_ParticleConcentrateForce.DrainSpeed); }
	// UVelocityForce has bChangeAcceleration for its own side. Neither flag is declared in
	// UXParticleForces, so general code over forces cannot ask for them without a cast.
	template<typename T> decltype(auto) bSetsAcceleration() { return PropertyAccess<T>(this, PropOffsets_ParticleConcentrateForce.bSetsAcceleration); }
	template<typename T> decltype(auto) bActorDistanceSuckIn() { return PropertyAccess<T>(this, PropOffsets_ParticleConcentrateForce.bActorDistanceSuckIn); }
	// Exists beside the inherited EffectingRadius on the same object. A change to one does not
	// carry over to the other, so code that resizes this force has two values to look at.
	template<typename T> decltype(auto) MaxDistance() { return PropertyAccess<T>(this, PropOffsets_ParticleConcentrateForce.MaxDistance); }
};

// The base of the beam, mesh, sprite and trail emitters. The accessors are not virtual: the static
// type of the pointer decides which names are found, so a UXEmitter pointer reaches everything
// down to BACKUP_Disabled but nothing that the four derived classes add.
class UXEmitter : public UXParticleEmitter
{
	QE_NATIVE_CLASS(UXEmitter)
public:
	using UXParticleEmitter::UXParticleEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XEmitter).
	template<typename T> decltype(auto) NextParticleTime() { return PropertyAccess<T>(this, PropOffsets_XEmitter.NextParticleTime); }
	// UXWeatherEmitter has NextParticleTime, SpawnInterval and ParticleTexCount as well, read
	// through its own table. The two classes share no base that declares them, so common code must
	// be a template, and there the call needs the template keyword before the accessor's name.
	template<typename T> decltype(auto) SpawnInterval() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnInterval); }
	template<typename T> decltype(auto) ResetTimer() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ResetTimer); }
	// The count accessors return stored numbers and do not work them out from another property
	// when read. Code that changes a list, such as ParticleTextures, cannot rely on the matching
	// count following through these accessors.
	template<typename T> decltype(auto) SpeedScaleCount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpeedScaleCount); }
	template<typename T> decltype(auto) DrawScaleCount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.DrawScaleCount); }
	template<typename T> decltype(auto) ParticleTexCount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleTexCount); }
	template<typename T> decltype(auto) ColorScaleCount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ColorScaleCount); }
	// Returns what was last stored and is not worked out from the actor's current Rotation, so the
	// two can differ. The same holds for OldSpawnPosition and the actor's Location.
	template<typename T> decltype(auto) CacheRot() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CacheRot); }
	template<typename T> decltype(auto) OldSpawnPosition() { return PropertyAccess<T>(this, PropOffsets_XEmitter.OldSpawnPosition); }
	// One of three box entries with similar names, along with VisibilityBox and VertexLimitBBox.
	// None of the three is derived from another when it is read, so pick the one the calling code
	// really means.
	template<typename T> decltype(auto) RendBoundingBox() { return PropertyAccess<T>(this, PropOffsets_XEmitter.RendBoundingBox); }
	template<typename T> decltype(auto) SpawnCombiners() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnCombiners); }
	template<typename T> decltype(auto) LifeTimeCombiners() { return PropertyAccess<T>(this, PropOffsets_XEmitter.LifeTimeCombiners); }
	template<typename T> decltype(auto) DestructCombiners() { return PropertyAccess<T>(this, PropOffsets_XEmitter.DestructCombiners); }
	template<typename T> decltype(auto) WallHitCombiners() { return PropertyAccess<T>(this, PropOffsets_XEmitter.WallHitCombiners); }
	// TSpawnC, TLifeTimeC, TDestructC and TWallHitC follow the order of the four Combiners entries
	// above, but have offsets of their own. A write to SpawnCombiners, for example, does not show
	// up in TSpawnC.
	template<typename T> decltype(auto) TSpawnC() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TSpawnC); }
	template<typename T> decltype(auto) TLifeTimeC() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TLifeTimeC); }
	template<typename T> decltype(auto) TDestructC() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TDestructC); }
	template<typename T> decltype(auto) TWallHitC() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TWallHitC); }
	// The upper limit and the inherited ActiveCount are separate entries. Lowering this number
	// does not by itself lower the other, so code that sizes or indexes storage must know which of
	// the two it relies on.
	template<typename T> decltype(auto) MaxParticles() { return PropertyAccess<T>(this, PropOffsets_XEmitter.MaxParticles); }
	template<typename T> decltype(auto) ParticlesPerSec() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticlesPerSec); }
	template<typename T> decltype(auto) LODFactor() { return PropertyAccess<T>(this, PropOffsets_XEmitter.LODFactor); }
	template<typename T> decltype(auto) LifetimeRange() { return PropertyAccess<T>(this, PropOffsets_XEmitter.LifetimeRange); }
	// Can be read whatever bAutoReset holds, and ResetTimer is a third entry beside them. Changing
	// this value leaves a ResetTimer that was already set as it is.
	template<typename T> decltype(auto) AutoResetTime() { return PropertyAccess<T>(this, PropOffsets_XEmitter.AutoResetTime); }
	template<typename T> decltype(auto) FinishedSpawningTrigger() { return PropertyAccess<T>(this, PropOffsets_XEmitter.FinishedSpawningTrigger); }
	// The Revolution values keep what they hold when bRevolutionEnabled is off; the flag is not
	// looked at here. Code that applies them has to test it first.
	template<typename T> decltype(auto) RevolutionOffset() { return PropertyAccess<T>(this, PropOffsets_XEmitter.RevolutionOffset); }
	template<typename T> decltype(auto) RevolutionsPerSec() { return PropertyAccess<T>(this, PropOffsets_XEmitter.RevolutionsPerSec); }
	template<typename T> decltype(auto) RevolutionTimeScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.RevolutionTimeScale); }
	template<typename T> decltype(auto) RevolutionOffsetUnAxis() { return PropertyAccess<T>(this, PropOffsets_XEmitter.RevolutionOffsetUnAxis); }
	template<typename T> decltype(auto) ParticleTextures() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleTextures); }
	template<typename T> decltype(auto) ParticleStyle() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleStyle); }
	// Spawn, kill and wall hit have a Tag and a CClass accessor each. The life time set has a
	// CClass and an SDelay but no Tag accessor, so code that handles the four events in one loop
	// has to treat that one differently.
	template<typename T> decltype(auto) ParticleSpawnTag() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleSpawnTag); }
	template<typename T> decltype(auto) ParticleSpawnCClass() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleSpawnCClass); }
	template<typename T> decltype(auto) ParticleKillTag() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleKillTag); }
	template<typename T> decltype(auto) ParticleKillCClass() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleKillCClass); }
	template<typename T> decltype(auto) ParticleWallHitTag() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleWallHitTag); }
	template<typename T> decltype(auto) ParticleWallHitCClass() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleWallHitCClass); }
	template<typename T> decltype(auto) CombinedParticleCount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CombinedParticleCount); }
	template<typename T> decltype(auto) ParticleLifeTimeCClass() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleLifeTimeCClass); }
	template<typename T> decltype(auto) ParticleLifeTimeSDelay() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleLifeTimeSDelay); }
	// The fade times are handed over as stored, with no comparison to LifetimeRange. Code that
	// divides by one of them has to expect 0, and code that adds them up has to expect a sum
	// longer than a particle's life.
	template<typename T> decltype(auto) FadeInTime() { return PropertyAccess<T>(this, PropOffsets_XEmitter.FadeInTime); }
	template<typename T> decltype(auto) FadeOutTime() { return PropertyAccess<T>(this, PropOffsets_XEmitter.FadeOutTime); }
	template<typename T> decltype(auto) FadeInMaxAmount() { return PropertyAccess<T>(this, PropOffsets_XEmitter.FadeInMaxAmount); }
	template<typename T> decltype(auto) StartingScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.StartingScale); }
	template<typename T> decltype(auto) Scale3DRange() { return PropertyAccess<T>(this, PropOffsets_XEmitter.Scale3DRange); }
	// Not a factor that the other accessors already include: RevolutionTimeScale, SpeedTimeScale3D
	// and CoronaFadeTimeScale have entries of their own and come back without this value applied.
	template<typename T> decltype(auto) TimeScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TimeScale); }
	template<typename T> decltype(auto) TimeDrawScale3D() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TimeDrawScale3D); }
	template<typename T> decltype(auto) SpriteAnimationType() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpriteAnimationType); }
	template<typename T> decltype(auto) PartSpriteForwardZ() { return PropertyAccess<T>(this, PropOffsets_XEmitter.PartSpriteForwardZ); }
	template<typename T> decltype(auto) VisibilityBox() { return PropertyAccess<T>(this, PropOffsets_XEmitter.VisibilityBox); }
	// Returned whether or not bDistanceCulling is set. A caller must test that flag itself, and
	// CullDistanceFadeDist is a further separate value that does not move when this one changes.
	template<typename T> decltype(auto) CullDistance() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CullDistance); }
	template<typename T> decltype(auto) CullDistanceFadeDist() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CullDistanceFadeDist); }
	template<typename T> decltype(auto) BoxLocation() { return PropertyAccess<T>(this, PropOffsets_XEmitter.BoxLocation); }
	template<typename T> decltype(auto) SphereCylinderRange() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SphereCylinderRange); }
	// BoxLocation and SphereCylinderRange can both hold values at the same time, and neither
	// accessor looks at this type. The code that places a particle has to read it and pick between
	// them.
	template<typename T> decltype(auto) SpawnPosType() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnPosType); }
	template<typename T> decltype(auto) SpawnOffsetMultiplier() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnOffsetMultiplier); }
	template<typename T> decltype(auto) UseActorCoords() { return PropertyAccess<T>(this, PropOffsets_XEmitter.UseActorCoords); }
	template<typename T> decltype(auto) VertexLimitBBox() { return PropertyAccess<T>(this, PropOffsets_XEmitter.VertexLimitBBox); }
	template<typename T> decltype(auto) SingleIVert() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SingleIVert); }
	template<typename T> decltype(auto) TriggerAction() { return PropertyAccess<T>(this, PropOffsets_XEmitter.TriggerAction); }
	template<typename T> decltype(auto) SpawnParts() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnParts); }
	template<typename T> decltype(auto) SpeedScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpeedScale); }
	template<typename T> decltype(auto) ParticleAcceleration() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleAcceleration); }
	template<typename T> decltype(auto) BoxVelocity() { return PropertyAccess<T>(this, PropOffsets_XEmitter.BoxVelocity); }
	template<typename T> decltype(auto) SphereCylVelocity() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SphereCylVelocity); }
	// The velocity side has its own type beside BoxVelocity and SphereCylVelocity. It is
	// independent of SpawnPosType, so a box for the position can go together with another choice
	// for the velocity.
	template<typename T> decltype(auto) SpawnVelType() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnVelType); }
	template<typename T> decltype(auto) VelocityLossRate() { return PropertyAccess<T>(this, PropOffsets_XEmitter.VelocityLossRate); }
	template<typename T> decltype(auto) SpeedTimeScale3D() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpeedTimeScale3D); }
	template<typename T> decltype(auto) ParticleCollision() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleCollision); }
	// Wall and water actions are two entries, and ParticleCollision is a third. Reading an action
	// says nothing about whether collision is switched on.
	template<typename T> decltype(auto) WallImpactAction() { return PropertyAccess<T>(this, PropOffsets_XEmitter.WallImpactAction); }
	template<typename T> decltype(auto) WaterImpactAction() { return PropertyAccess<T>(this, PropOffsets_XEmitter.WaterImpactAction); }
	template<typename T> decltype(auto) ParticleExtent() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleExtent); }
	// The spelling is that of the table's member. Renaming it means changing PropOffsets_XEmitter
	// and the callers in the same step.
	template<typename T> decltype(auto) ParticleBounchyness() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleBounchyness); }
	template<typename T> decltype(auto) HittingActorKickVelScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.HittingActorKickVelScale); }
	template<typename T> decltype(auto) MinBounceVelocity() { return PropertyAccess<T>(this, PropOffsets_XEmitter.MinBounceVelocity); }
	template<typename T> decltype(auto) ImpactSound() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ImpactSound); }
	template<typename T> decltype(auto) SpawnSound() { return PropertyAccess<T>(this, PropOffsets_XEmitter.SpawnSound); }
	template<typename T> decltype(auto) DestroySound() { return PropertyAccess<T>(this, PropOffsets_XEmitter.DestroySound); }
	// Stored apart from MinBounceVelocity, so the limit for the sound and the limit for the bounce
	// can differ; changing one of them leaves the other where it was.
	template<typename T> decltype(auto) MinImpactVelForSnd() { return PropertyAccess<T>(this, PropOffsets_XEmitter.MinImpactVelForSnd); }
	// ForcesList and ForcesTags are read through separate offsets, and neither is rebuilt from the
	// other on access. After changing the tags, the list still holds what it held before.
	template<typename T> decltype(auto) ForcesList() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ForcesList); }
	template<typename T> decltype(auto) ForcesTags() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ForcesTags); }
	template<typename T> decltype(auto) ParticleColor() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleColor); }
	template<typename T> decltype(auto) ParticleColorScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.ParticleColorScale); }
	// The corona values from here to CoronaOffset are available whatever bParticleCoronaEnabled
	// says, so a reader that draws from them must check that flag first.
	template<typename T> decltype(auto) CoronaColor() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaColor); }
	template<typename T> decltype(auto) CoronaTexture() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaTexture); }
	template<typename T> decltype(auto) CoronaFadeTimeScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaFadeTimeScale); }
	template<typename T> decltype(auto) CoronaMaxScale() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaMaxScale); }
	template<typename T> decltype(auto) CoronaScaling() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaScaling); }
	template<typename T> decltype(auto) MaxCoronaDistance() { return PropertyAccess<T>(this, PropOffsets_XEmitter.MaxCoronaDistance); }
	template<typename T> decltype(auto) CoronaOffset() { return PropertyAccess<T>(this, PropOffsets_XEmitter.CoronaOffset); }
	template<typename T> decltype(auto) bRevolutionEnabled() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bRevolutionEnabled); }
	template<typename T> decltype(auto) bEffectsVelocity() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bEffectsVelocity); }
	template<typename T> decltype(auto) bDisabled() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bDisabled); }
	template<typename T> decltype(auto) bRespawnParticles() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bRespawnParticles); }
	template<typename T> decltype(auto) bAutoDestroy() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bAutoDestroy); }
	template<typename T> decltype(auto) bAutoReset() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bAutoReset); }
	template<typename T> decltype(auto) bSpawnInitParticles() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bSpawnInitParticles); }
	template<typename T> decltype(auto) bDisableRender() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bDisableRender); }
	template<typename T> decltype(auto) bUseRandomTex() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bUseRandomTex); }
	// Reading VisibilityBox does not depend on this flag or on bAutoVisibilityBox. Code that
	// writes the box by hand should look at both flags, since they are stored independently of it.
	template<typename T> decltype(auto) bBoxVisibility() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bBoxVisibility); }
	template<typename T> decltype(auto) bAutoVisibilityBox() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bAutoVisibilityBox); }
	template<typename T> decltype(auto) bDistanceCulling() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bDistanceCulling); }
	template<typename T> decltype(auto) bStatisEmitter() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bStatisEmitter); }
	template<typename T> decltype(auto) bNoUpdateOnInvis() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bNoUpdateOnInvis); }
	// One of four flags about rotation: bVelRelativeToRotation, bAccelRelativeToRot and
	// bCOffsetRelativeToRot are separate entries. Turning this one on leaves the other three
	// unchanged.
	template<typename T> decltype(auto) bRelativeToRotation() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bRelativeToRotation); }
	template<typename T> decltype(auto) bUseRelativeLocation() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bUseRelativeLocation); }
	template<typename T> decltype(auto) bGradualSpawnCoords() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bGradualSpawnCoords); }
	template<typename T> decltype(auto) bUseMeshAnim() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bUseMeshAnim); }
	template<typename T> decltype(auto) bVelRelativeToRotation() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bVelRelativeToRotation); }
	template<typename T> decltype(auto) bCylRangeBasedOnPos() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bCylRangeBasedOnPos); }
	template<typename T> decltype(auto) bAccelRelativeToRot() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bAccelRelativeToRot); }
	template<typename T> decltype(auto) bCheckLineOfSight() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bCheckLineOfSight); }
	// Kept apart from bCheckLineOfSight, so it can be set while that flag is off. Code that acts
	// on it has to look at both.
	template<typename T> decltype(auto) bActorsBlockSight() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bActorsBlockSight); }
	template<typename T> decltype(auto) bParticleCoronaEnabled() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bParticleCoronaEnabled); }
	template<typename T> decltype(auto) bCOffsetRelativeToRot() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bCOffsetRelativeToRot); }
	template<typename T> decltype(auto) bHasLossVel() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bHasLossVel); }
	// A stored flag, not a test of the inherited ActiveCount at the moment of the call. Code that
	// changes the count has to see to the flag separately.
	template<typename T> decltype(auto) bHasAliveParticles() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bHasAliveParticles); }
	template<typename T> decltype(auto) bDestruction() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bDestruction); }
	template<typename T> decltype(auto) bRotationRequest() { return PropertyAccess<T>(this, PropOffsets_XEmitter.bRotationRequest); }
	// A second stored value beside bDisabled. Writing bDisabled does not update it, so the two can
	// differ, and code that means the current state should read bDisabled.
	template<typename T> decltype(auto) BACKUP_Disabled() { return PropertyAccess<T>(this, PropOffsets_XEmitter.BACKUP_Disabled); }
};

// Derives from UInfo and not from an emitter class, so none of the particle accessors above are
// available on it; it has to be handled apart from the emitters.
class UEmitterGarbageCollector : public UInfo
{
	QE_NATIVE_CLASS(UEmitterGarbageCollector)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_EmitterGarbageCollector).
	template<typename T> decltype(auto) GarbagePtr() { return PropertyAccess<T>(this, PropOffsets_EmitterGarbageCollector.GarbagePtr); }
	template<typename T> decltype(auto) bCleanUp() { return PropertyAccess<T>(this, PropOffsets_EmitterGarbageCollector.bCleanUp); }
	// The time and bCleanUp are independent entries: setting the time does not raise the flag.
	// Reading GarbagePtr neither hands over nor releases what it refers to.
	template<typename T> decltype(auto) CleanUpTime() { return PropertyAccess<T>(this, PropOffsets_EmitterGarbageCollector.CleanUpTime); }
};

// An actor class of its own, not an emitter: a pointer to it does not convert to UXEmitter or to
// UXTrailEmitter, which is declared further down.
QE_DECLARE_NATIVE_CLASS(UXTrailParticle, UActor)

class UXBeamEmitter : public UXEmitter
{
	QE_NATIVE_CLASS(UXBeamEmitter)
public:
	using UXEmitter::UXEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XBeamEmitter).
	template<typename T> decltype(auto) BeamTarget() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.BeamTarget); }
	// The noise values, this one with NoiseSwapTime and NoiseRange, come back whatever
	// bDoBeamNoise and bDynamicNoise hold. The flags have to be read separately.
	template<typename T> decltype(auto) NoiseTimeScale() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.NoiseTimeScale); }
	template<typename T> decltype(auto) NoiseSwapTime() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.NoiseSwapTime); }
	template<typename T> decltype(auto) Segments() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.Segments); }
	// UXTrailEmitter has a TextureUV too. The two classes are siblings with different tables, and
	// UXEmitter declares no such name, so a pointer to the base reaches neither.
	template<typename T> decltype(auto) TextureUV() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.TextureUV); }
	template<typename T> decltype(auto) NoiseRange() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.NoiseRange); }
	template<typename T> decltype(auto) TurnRate() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.TurnRate); }
	template<typename T> decltype(auto) BeamPointScaling() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.BeamPointScaling); }
	template<typename T> decltype(auto) StartTexture() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.StartTexture); }
	template<typename T> decltype(auto) EndTexture() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.EndTexture); }
	template<typename T> decltype(auto) RenderDataModel() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.RenderDataModel); }
	// Segments and SegmentScales are separate entries, and reading one does not adjust it to the
	// other. Code that walks the scales by segment number must check that both fit together.
	template<typename T> decltype(auto) SegmentScales() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.SegmentScales); }
	template<typename T> decltype(auto) bDynamicNoise() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.bDynamicNoise); }
	template<typename T> decltype(auto) bDoBeamNoise() { return PropertyAccess<T>(this, PropOffsets_XBeamEmitter.bDoBeamNoise); }
};

// Reads through three tables: its own, that of UXEmitter and that of UXParticleEmitter. For
// example, ParticleMesh, MaxParticles and ActiveCount on one object each come from a different
// table.
class UXMeshEmitter : public UXEmitter
{
	QE_NATIVE_CLASS(UXMeshEmitter)
public:
	using UXEmitter::UXEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XMeshEmitter).
	template<typename T> decltype(auto) ParticleMesh() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.ParticleMesh); }
	template<typename T> decltype(auto) ParticleFatness() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.ParticleFatness); }
	// RotationsPerSec, InitialRot and ParticleRotation are declared again in UXSpriteEmitter with
	// that class's offsets. Do not use one class's table entry on an object of the other, even
	// though the names agree.
	template<typename T> decltype(auto) RotationsPerSec() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.RotationsPerSec); }
	template<typename T> decltype(auto) InitialRot() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.InitialRot); }
	template<typename T> decltype(auto) ParticleRotation() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.ParticleRotation); }
	template<typename T> decltype(auto) ParticleAnim() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.ParticleAnim); }
	// The animation values can be read while bAnimateParticles is off, and bPartAnimLoop is stored
	// on its own as well, so a caller has to combine them itself.
	template<typename T> decltype(auto) PartAnimRate() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.PartAnimRate); }
	template<typename T> decltype(auto) PartAnimFrameStart() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.PartAnimFrameStart); }
	template<typename T> decltype(auto) AnimateByActor() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.AnimateByActor); }
	template<typename T> decltype(auto) RandAnims() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.RandAnims); }
	// The inherited bDisableRender is a different entry with the opposite sense in its name. Both
	// can be true at once, so code that asks whether to draw has to read the two.
	template<typename T> decltype(auto) bRenderParticles() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bRenderParticles); }
	template<typename T> decltype(auto) bParticlesRandFrame() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bParticlesRandFrame); }
	template<typename T> decltype(auto) bMeshEnvironmentMapping() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bMeshEnvironmentMapping); }
	template<typename T> decltype(auto) bRelativeToMoveDir() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bRelativeToMoveDir); }
	template<typename T> decltype(auto) bPartAnimLoop() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bPartAnimLoop); }
	template<typename T> decltype(auto) bAnimateParticles() { return PropertyAccess<T>(this, PropOffsets_XMeshEmitter.bAnimateParticles); }
};

// A sibling of UXMeshEmitter: it repeats three accessor names from there but has no animation
// accessors. The offsets come from its own table, so a shared helper must be a template on the
// class.
class UXSpriteEmitter : public UXEmitter
{
	QE_NATIVE_CLASS(UXSpriteEmitter)
public:
	using UXEmitter::UXEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XSpriteEmitter).
	template<typename T> decltype(auto) RotationsPerSec() { return PropertyAccess<T>(this, PropOffsets_XSpriteEmitter.RotationsPerSec); }
	template<typename T> decltype(auto) InitialRot() { return PropertyAccess<T>(this, PropOffsets_XSpriteEmitter.InitialRot); }
	template<typename T> decltype(auto) RotNormal() { return PropertyAccess<T>(this, PropOffsets_XSpriteEmitter.RotNormal); }
	template<typename T> decltype(auto) ParticleRotation() { return PropertyAccess<T>(this, PropOffsets_XSpriteEmitter.ParticleRotation); }
	// Separate from RotationsPerSec and not multiplied into it on access; a caller that wants both
	// effects has to apply each of them.
	template<typename T> decltype(auto) RotateByVelocityScale() { return PropertyAccess<T>(this, PropOffsets_XSpriteEmitter.RotateByVelocityScale); }
};

// Comes straight from UXParticleEmitter and not from UXEmitter, so a cast to UXEmitter is not
// possible. Where it repeats a name from there, such as SpawnInterval, the value lies behind a
// different table.
class UXWeatherEmitter : public UXParticleEmitter
{
	QE_NATIVE_CLASS(UXWeatherEmitter)
public:
	using UXParticleEmitter::UXParticleEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XWeatherEmitter).
	template<typename T> decltype(auto) NextParticleTime() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.NextParticleTime); }
	template<typename T> decltype(auto) SpawnInterval() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.SpawnInterval); }
	template<typename T> decltype(auto) ParticleTexCount() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.ParticleTexCount); }
	template<typename T> decltype(auto) LastCamPosition() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.LastCamPosition); }
	template<typename T> decltype(auto) VecArea() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.VecArea); }
	template<typename T> decltype(auto) CachedCoords() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.CachedCoords); }
	template<typename T> decltype(auto) TransfrmCoords() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.TransfrmCoords); }
	template<typename T> decltype(auto) NoRainBounds() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.NoRainBounds); }
	template<typename T> decltype(auto) SheetModel() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.SheetModel); }
	// WallHitEmitters and WallHitEmitter differ by one letter but are two entries, and so are
	// WaterHitEmitters and WaterHitEmitter. The compiler accepts either name, so check which one
	// the caller needs.
	template<typename T> decltype(auto) WallHitEmitters() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WallHitEmitters); }
	template<typename T> decltype(auto) WaterHitEmitters() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WaterHitEmitters); }
	template<typename T> decltype(auto) WallHitEvent() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WallHitEvent); }
	template<typename T> decltype(auto) WallHitEmitter() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WallHitEmitter); }
	template<typename T> decltype(auto) WallHitMinZ() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WallHitMinZ); }
	template<typename T> decltype(auto) WaterHitEvent() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WaterHitEvent); }
	template<typename T> decltype(auto) WaterHitEmitter() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WaterHitEmitter); }
	// Named PartTextures here and ParticleTextures in UXEmitter. PartStyle and ParticlesColor also
	// differ in spelling from their like-named entries there, which matters when searching for
	// uses or moving code between the classes.
	template<typename T> decltype(auto) PartTextures() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.PartTextures); }
	template<typename T> decltype(auto) Position() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.Position); }
	template<typename T> decltype(auto) AppearArea() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.AppearArea); }
	template<typename T> decltype(auto) ParticlesColor() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.ParticlesColor); }
	template<typename T> decltype(auto) Lifetime() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.Lifetime); }
	template<typename T> decltype(auto) Speed() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.Speed); }
	template<typename T> decltype(auto) Size() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.Size); }
	// AppearArea and Position are returned without regard to this type or to bUseAreaSpawns; the
	// caller has to read those and choose.
	template<typename T> decltype(auto) AppearAreaType() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.AppearAreaType); }
	template<typename T> decltype(auto) WeatherType() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.WeatherType); }
	// Not the inherited ActiveCount: that one is read through PropOffsets_XParticleEmitter, this
	// one through the weather table, and the two may hold different numbers.
	template<typename T> decltype(auto) ParticleCount() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.ParticleCount); }
	template<typename T> decltype(auto) PartStyle() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.PartStyle); }
	template<typename T> decltype(auto) FadeOutDistance() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.FadeOutDistance); }
	template<typename T> decltype(auto) bUseAreaSpawns() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.bUseAreaSpawns); }
	template<typename T> decltype(auto) bParticleColorEnabled() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.bParticleColorEnabled); }
	// UXEmitter has bDisabled in place of this, with the opposite sense in its name, so a test
	// cannot be copied from one class to the other without turning it round.
	template<typename T> decltype(auto) bIsEnabled() { return PropertyAccess<T>(this, PropOffsets_XWeatherEmitter.bIsEnabled); }
};

// Adds the trail properties to UXEmitter's. The spawn and colour properties stay those of the base
// and are read through PropOffsets_XEmitter, also for a trail.
class UXTrailEmitter : public UXEmitter
{
	QE_NATIVE_CLASS(UXTrailEmitter)
public:
	using UXEmitter::UXEmitter;

	// Script properties, through the offsets bound at start-up (PropOffsets_XTrailEmitter).
	template<typename T> decltype(auto) ParticleData() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.ParticleData); }
	template<typename T> decltype(auto) TrailType() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.TrailType); }
	template<typename T> decltype(auto) TrailThreshold() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.TrailThreshold); }
	// The limit is handed over as stored and is independent of TrailThreshold; neither is adjusted
	// when the other is written.
	template<typename T> decltype(auto) MaxTrailLength() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.MaxTrailLength); }
	template<typename T> decltype(auto) TextureUV() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.TextureUV); }
	template<typename T> decltype(auto) Trail() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.Trail); }
	template<typename T> decltype(auto) OldTrailSport() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.OldTrailSport); }
	template<typename T> decltype(auto) TexOffset() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.TexOffset); }
	template<typename T> decltype(auto) bSmoothEntryPoint() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.bSmoothEntryPoint); }
	// Stored apart from the inherited MaxParticles, which comes back as it is whether this flag is
	// set or not.
	template<typename T> decltype(auto) bDynamicParticleCount() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.bDynamicParticleCount); }
	template<typename T> decltype(auto) bTexContinous() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.bTexContinous); }
	template<typename T> decltype(auto) bSettingTrail() { return PropertyAccess<T>(this, PropOffsets_XTrailEmitter.bSettingTrail); }
};

// A plain actor class with no link by type to UXWeatherEmitter. That class's NoRainBounds is an
// entry of its own, and reading it does not look at the bounds kept here.
class UXRainRestrictionVolume : public UActor
{
	QE_NATIVE_CLASS(UXRainRestrictionVolume)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_XRainRestrictionVolume).
	template<typename T> decltype(auto) BoundsMin() { return PropertyAccess<T>(this, PropOffsets_XRainRestrictionVolume.BoundsMin); }
	// The two corners are separate entries, and no accessor puts them in order. Code that writes
	// them has to keep the minimum at or below the maximum on X, Y and Z if it later treats them
	// as a box.
	template<typename T> decltype(auto) BoundsMax() { return PropertyAccess<T>(this, PropOffsets_XRainRestrictionVolume.BoundsMax); }
};
