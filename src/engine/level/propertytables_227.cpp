/*
 * Describes, for 20 script classes in the Engine and Emitter packages, which property name belongs
 * to which slot of a C++ offsets struct, and hands those descriptions to the binding code under a
 * 227 condition. The data has three layers: arrays of rows pair a name with a slot position, one
 * table per class ties an array to the global struct that holds the slots, and a list gathers the
 * tables. Add227BoundTables passes that list on in one call, and no slot is read or filled along
 * the way. A new property needs a struct field and a row; a new class also needs a table and a
 * list entry.
 */
#include "level/levelinstall.h"
#include "native/propertybinding.h"

#include "level/propertyoffsets_227.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "core/vec.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace
{
	// Short name that keeps the rows readable. Rows carry this unrestricted condition because the
	// limit to 227 is stated once per class, in the BoundTable that owns the rows. A row that
	// needs a narrower condition than its table would name another MemberCondition here instead of
	// this alias.
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// A row holds the property name, the byte position of its slot inside the offsets struct, a
	// condition, a kind and a last value that is 0 throughout. The position counts from the start
	// of PropertyOffsets_AnimationNotify, not from the start of a script object, so the address of
	// PropOffsets_AnimationNotify plus that position is the slot. The compiler checks the field
	// named in offsetof but not the string, so a typo in the string still builds. The first row is
	// a property that happens to share its name with the class.
	const BoundMember AnimationNotifyMembers[] = {
		{ "AnimationNotify", offsetof(PropertyOffsets_AnimationNotify, AnimationNotify), Every, UnfixedKind, 0 },
		{ "NumNotifies", offsetof(PropertyOffsets_AnimationNotify, NumNotifies), Every, UnfixedKind, 0 },
		{ "Owner", offsetof(PropertyOffsets_AnimationNotify, Owner), Every, UnfixedKind, 0 },
		{ "bInitialized", offsetof(PropertyOffsets_AnimationNotify, bInitialized), Every, UnfixedKind, 0 },
		{ "bErrorOccured", offsetof(PropertyOffsets_AnimationNotify, bErrorOccured), Every, UnfixedKind, 0 },
	};

	// All four rows are flags by their prefix, yet each has a field of its own in the offsets
	// struct. That is required: offsetof cannot be applied to a bit-field, so packing these fields
	// into bits would stop this array from compiling.
	const BoundMember WeaponMuzzleFlashMembers[] = {
		{ "bConstantMuzzle", offsetof(PropertyOffsets_WeaponMuzzleFlash, bConstantMuzzle), Every, UnfixedKind, 0 },
		{ "bStrobeMuzzle", offsetof(PropertyOffsets_WeaponMuzzleFlash, bStrobeMuzzle), Every, UnfixedKind, 0 },
		{ "bFlashTimer", offsetof(PropertyOffsets_WeaponMuzzleFlash, bFlashTimer), Every, UnfixedKind, 0 },
		{ "bCurrentlyVisible", offsetof(PropertyOffsets_WeaponMuzzleFlash, bCurrentlyVisible), Every, UnfixedKind, 0 },
	};

	// The position comes from offsetof and not from the place of the row in the array. Fields in
	// PropertyOffsets_WeaponAttachment can therefore be reordered, or new ones put between them,
	// and the values here follow at the next build without an edit.
	const BoundMember WeaponAttachmentMembers[] = {
		{ "bCopyDisplay", offsetof(PropertyOffsets_WeaponAttachment, bCopyDisplay), Every, UnfixedKind, 0 },
		{ "WeaponOwner", offsetof(PropertyOffsets_WeaponAttachment, WeaponOwner), Every, UnfixedKind, 0 },
		{ "MyMuzzleFlash", offsetof(PropertyOffsets_WeaponAttachment, MyMuzzleFlash), Every, UnfixedKind, 0 },
		{ "LastUpdateTime", offsetof(PropertyOffsets_WeaponAttachment, LastUpdateTime), Every, UnfixedKind, 0 },
	};

	// A single property is still kept as an array, so its table has the same form as the others
	// and std::size gives 1. Standard C++ has no zero-length arrays, so if this last row were
	// removed, the array and its table would have to go with it.
	const BoundMember DistantLightActorMembers[] = {
		{ "NewLightRadius", offsetof(PropertyOffsets_DistantLightActor, NewLightRadius), Every, UnfixedKind, 0 },
	};

	// None of these 11 names returns in the arrays for XEmitter, XBeamEmitter, XMeshEmitter,
	// XSpriteEmitter, XTrailEmitter or XWeatherEmitter. Among the emitter tables, a property such
	// as bKillNextTick thus has its slot just in PropOffsets_XParticleEmitter, and code that wants
	// it has to go through that global.
	const BoundMember XParticleEmitterMembers[] = {
		{ "ActiveCount", offsetof(PropertyOffsets_XParticleEmitter, ActiveCount), Every, UnfixedKind, 0 },
		{ "bHasInitilized", offsetof(PropertyOffsets_XParticleEmitter, bHasInitilized), Every, UnfixedKind, 0 },
		{ "bKillNextTick", offsetof(PropertyOffsets_XParticleEmitter, bKillNextTick), Every, UnfixedKind, 0 },
		{ "bHasSpecialParts", offsetof(PropertyOffsets_XParticleEmitter, bHasSpecialParts), Every, UnfixedKind, 0 },
		{ "bWasPostDestroyed", offsetof(PropertyOffsets_XParticleEmitter, bWasPostDestroyed), Every, UnfixedKind, 0 },
		{ "bHasInitView", offsetof(PropertyOffsets_XParticleEmitter, bHasInitView), Every, UnfixedKind, 0 },
		{ "PartCombiners", offsetof(PropertyOffsets_XParticleEmitter, PartCombiners), Every, UnfixedKind, 0 },
		{ "bUSNotifyParticles", offsetof(PropertyOffsets_XParticleEmitter, bUSNotifyParticles), Every, UnfixedKind, 0 },
		{ "bNotifyNetReceive", offsetof(PropertyOffsets_XParticleEmitter, bNotifyNetReceive), Every, UnfixedKind, 0 },
		{ "bUSModifyParticles", offsetof(PropertyOffsets_XParticleEmitter, bUSModifyParticles), Every, UnfixedKind, 0 },
		{ "bNotOnPortals", offsetof(PropertyOffsets_XParticleEmitter, bNotOnPortals), Every, UnfixedKind, 0 },
	};

	// The arrays for VelocityForce, KillParticleForce and ParticleConcentrateForce do not repeat
	// these six names. The slot for bEnabled, for example, is found through
	// PropOffsets_XParticleForces and not through the struct of one of those three classes.
	const BoundMember XParticleForcesMembers[] = {
		{ "EffectingRadius", offsetof(PropertyOffsets_XParticleForces, EffectingRadius), Every, UnfixedKind, 0 },
		{ "EffectingBox", offsetof(PropertyOffsets_XParticleForces, EffectingBox), Every, UnfixedKind, 0 },
		{ "EffectPartLifeTime", offsetof(PropertyOffsets_XParticleForces, EffectPartLifeTime), Every, UnfixedKind, 0 },
		{ "OldTagName", offsetof(PropertyOffsets_XParticleForces, OldTagName), Every, UnfixedKind, 0 },
		{ "bEnabled", offsetof(PropertyOffsets_XParticleForces, bEnabled), Every, UnfixedKind, 0 },
		{ "bUseBoxForcePosition", offsetof(PropertyOffsets_XParticleForces, bUseBoxForcePosition), Every, UnfixedKind, 0 },
	};

	// VelocityToAdd and the two flags have rows of exactly the same shape, since UnfixedKind is
	// given for each of them. Nothing in a row tells the reader the type or width of the script
	// property, so code that uses a slot must know the type from elsewhere.
	const BoundMember VelocityForceMembers[] = {
		{ "VelocityToAdd", offsetof(PropertyOffsets_VelocityForce, VelocityToAdd), Every, UnfixedKind, 0 },
		{ "bChangeAcceleration", offsetof(PropertyOffsets_VelocityForce, bChangeAcceleration), Every, UnfixedKind, 0 },
		{ "bInstantChange", offsetof(PropertyOffsets_VelocityForce, bInstantChange), Every, UnfixedKind, 0 },
	};

	// The name is a string literal, which lives as long as the program does. Replacing it with
	// text built at run time would bring in a lifetime to look after, because the array itself
	// also lasts until the program ends.
	const BoundMember KillParticleForceMembers[] = {
		{ "LifeTimeDrainAmount", offsetof(PropertyOffsets_KillParticleForce, LifeTimeDrainAmount), Every, UnfixedKind, 0 },
	};

	// MaxDistance is also a row in ProjectorMembers. The two are unrelated slots in different
	// structs, and their positions need not agree, so a position taken from one array means
	// nothing with the other class's global.
	const BoundMember ParticleConcentrateForceMembers[] = {
		{ "CenterPointOffset", offsetof(PropertyOffsets_ParticleConcentrateForce, CenterPointOffset), Every, UnfixedKind, 0 },
		{ "DrainSpeed", offsetof(PropertyOffsets_ParticleConcentrateForce, DrainSpeed), Every, UnfixedKind, 0 },
		{ "bSetsAcceleration", offsetof(PropertyOffsets_ParticleConcentrateForce, bSetsAcceleration), Every, UnfixedKind, 0 },
		{ "bActorDistanceSuckIn", offsetof(PropertyOffsets_ParticleConcentrateForce, bActorDistanceSuckIn), Every, UnfixedKind, 0 },
		{ "MaxDistance", offsetof(PropertyOffsets_ParticleConcentrateForce, MaxDistance), Every, UnfixedKind, 0 },
	};

	// The longest array, with 119 rows. Each name is written twice, as the string and as the
	// struct field, and the two have to change together: editing just the field breaks the build,
	// while editing just the string builds and binds a different name. This matters for spellings
	// such as ParticleBounchyness and bStatisEmitter, which are keys and must be kept letter for
	// letter. A row added twice also compiles, so search the array before adding one.
	// NextParticleTime, SpawnInterval and ParticleTexCount appear again for XWeatherEmitter, with
	// slots of their own.
	const BoundMember XEmitterMembers[] = {
		{ "NextParticleTime", offsetof(PropertyOffsets_XEmitter, NextParticleTime), Every, UnfixedKind, 0 },
		{ "SpawnInterval", offsetof(PropertyOffsets_XEmitter, SpawnInterval), Every, UnfixedKind, 0 },
		{ "ResetTimer", offsetof(PropertyOffsets_XEmitter, ResetTimer), Every, UnfixedKind, 0 },
		{ "SpeedScaleCount", offsetof(PropertyOffsets_XEmitter, SpeedScaleCount), Every, UnfixedKind, 0 },
		{ "DrawScaleCount", offsetof(PropertyOffsets_XEmitter, DrawScaleCount), Every, UnfixedKind, 0 },
		{ "ParticleTexCount", offsetof(PropertyOffsets_XEmitter, ParticleTexCount), Every, UnfixedKind, 0 },
		{ "ColorScaleCount", offsetof(PropertyOffsets_XEmitter, ColorScaleCount), Every, UnfixedKind, 0 },
		{ "CacheRot", offsetof(PropertyOffsets_XEmitter, CacheRot), Every, UnfixedKind, 0 },
		{ "OldSpawnPosition", offsetof(PropertyOffsets_XEmitter, OldSpawnPosition), Every, UnfixedKind, 0 },
		{ "RendBoundingBox", offsetof(PropertyOffsets_XEmitter, RendBoundingBox), Every, UnfixedKind, 0 },
		{ "SpawnCombiners", offsetof(PropertyOffsets_XEmitter, SpawnCombiners), Every, UnfixedKind, 0 },
		{ "LifeTimeCombiners", offsetof(PropertyOffsets_XEmitter, LifeTimeCombiners), Every, UnfixedKind, 0 },
		{ "DestructCombiners", offsetof(PropertyOffsets_XEmitter, DestructCombiners), Every, UnfixedKind, 0 },
		{ "WallHitCombiners", offsetof(PropertyOffsets_XEmitter, WallHitCombiners), Every, UnfixedKind, 0 },
		{ "TSpawnC", offsetof(PropertyOffsets_XEmitter, TSpawnC), Every, UnfixedKind, 0 },
		{ "TLifeTimeC", offsetof(PropertyOffsets_XEmitter, TLifeTimeC), Every, UnfixedKind, 0 },
		{ "TDestructC", offsetof(PropertyOffsets_XEmitter, TDestructC), Every, UnfixedKind, 0 },
		{ "TWallHitC", offsetof(PropertyOffsets_XEmitter, TWallHitC), Every, UnfixedKind, 0 },
		{ "MaxParticles", offsetof(PropertyOffsets_XEmitter, MaxParticles), Every, UnfixedKind, 0 },
		{ "ParticlesPerSec", offsetof(PropertyOffsets_XEmitter, ParticlesPerSec), Every, UnfixedKind, 0 },
		{ "LODFactor", offsetof(PropertyOffsets_XEmitter, LODFactor), Every, UnfixedKind, 0 },
		{ "LifetimeRange", offsetof(PropertyOffsets_XEmitter, LifetimeRange), Every, UnfixedKind, 0 },
		{ "AutoResetTime", offsetof(PropertyOffsets_XEmitter, AutoResetTime), Every, UnfixedKind, 0 },
		{ "FinishedSpawningTrigger", offsetof(PropertyOffsets_XEmitter, FinishedSpawningTrigger), Every, UnfixedKind, 0 },
		{ "RevolutionOffset", offsetof(PropertyOffsets_XEmitter, RevolutionOffset), Every, UnfixedKind, 0 },
		{ "RevolutionsPerSec", offsetof(PropertyOffsets_XEmitter, RevolutionsPerSec), Every, UnfixedKind, 0 },
		{ "RevolutionTimeScale", offsetof(PropertyOffsets_XEmitter, RevolutionTimeScale), Every, UnfixedKind, 0 },
		{ "RevolutionOffsetUnAxis", offsetof(PropertyOffsets_XEmitter, RevolutionOffsetUnAxis), Every, UnfixedKind, 0 },
		{ "ParticleTextures", offsetof(PropertyOffsets_XEmitter, ParticleTextures), Every, UnfixedKind, 0 },
		{ "ParticleStyle", offsetof(PropertyOffsets_XEmitter, ParticleStyle), Every, UnfixedKind, 0 },
		{ "ParticleSpawnTag", offsetof(PropertyOffsets_XEmitter, ParticleSpawnTag), Every, UnfixedKind, 0 },
		{ "ParticleSpawnCClass", offsetof(PropertyOffsets_XEmitter, ParticleSpawnCClass), Every, UnfixedKind, 0 },
		{ "ParticleKillTag", offsetof(PropertyOffsets_XEmitter, ParticleKillTag), Every, UnfixedKind, 0 },
		{ "ParticleKillCClass", offsetof(PropertyOffsets_XEmitter, ParticleKillCClass), Every, UnfixedKind, 0 },
		{ "ParticleWallHitTag", offsetof(PropertyOffsets_XEmitter, ParticleWallHitTag), Every, UnfixedKind, 0 },
		{ "ParticleWallHitCClass", offsetof(PropertyOffsets_XEmitter, ParticleWallHitCClass), Every, UnfixedKind, 0 },
		{ "CombinedParticleCount", offsetof(PropertyOffsets_XEmitter, CombinedParticleCount), Every, UnfixedKind, 0 },
		{ "ParticleLifeTimeCClass", offsetof(PropertyOffsets_XEmitter, ParticleLifeTimeCClass), Every, UnfixedKind, 0 },
		{ "ParticleLifeTimeSDelay", offsetof(PropertyOffsets_XEmitter, ParticleLifeTimeSDelay), Every, UnfixedKind, 0 },
		{ "FadeInTime", offsetof(PropertyOffsets_XEmitter, FadeInTime), Every, UnfixedKind, 0 },
		{ "FadeOutTime", offsetof(PropertyOffsets_XEmitter, FadeOutTime), Every, UnfixedKind, 0 },
		{ "FadeInMaxAmount", offsetof(PropertyOffsets_XEmitter, FadeInMaxAmount), Every, UnfixedKind, 0 },
		{ "StartingScale", offsetof(PropertyOffsets_XEmitter, StartingScale), Every, UnfixedKind, 0 },
		{ "Scale3DRange", offsetof(PropertyOffsets_XEmitter, Scale3DRange), Every, UnfixedKind, 0 },
		{ "TimeScale", offsetof(PropertyOffsets_XEmitter, TimeScale), Every, UnfixedKind, 0 },
		{ "TimeDrawScale3D", offsetof(PropertyOffsets_XEmitter, TimeDrawScale3D), Every, UnfixedKind, 0 },
		{ "SpriteAnimationType", offsetof(PropertyOffsets_XEmitter, SpriteAnimationType), Every, UnfixedKind, 0 },
		{ "PartSpriteForwardZ", offsetof(PropertyOffsets_XEmitter, PartSpriteForwardZ), Every, UnfixedKind, 0 },
		{ "VisibilityBox", offsetof(PropertyOffsets_XEmitter, VisibilityBox), Every, UnfixedKind, 0 },
		{ "CullDistance", offsetof(PropertyOffsets_XEmitter, CullDistance), Every, UnfixedKind, 0 },
		{ "CullDistanceFadeDist", offsetof(PropertyOffsets_XEmitter, CullDistanceFadeDist), Every, UnfixedKind, 0 },
		{ "BoxLocation", offsetof(PropertyOffsets_XEmitter, BoxLocation), Every, UnfixedKind, 0 },
		{ "SphereCylinderRange", offsetof(PropertyOffsets_XEmitter, SphereCylinderRange), Every, UnfixedKind, 0 },
		{ "SpawnPosType", offsetof(PropertyOffsets_XEmitter, SpawnPosType), Every, UnfixedKind, 0 },
		{ "SpawnOffsetMultiplier", offsetof(PropertyOffsets_XEmitter, SpawnOffsetMultiplier), Every, UnfixedKind, 0 },
		{ "UseActorCoords", offsetof(PropertyOffsets_XEmitter, UseActorCoords), Every, UnfixedKind, 0 },
		{ "VertexLimitBBox", offsetof(PropertyOffsets_XEmitter, VertexLimitBBox), Every, UnfixedKind, 0 },
		{ "SingleIVert", offsetof(PropertyOffsets_XEmitter, SingleIVert), Every, UnfixedKind, 0 },
		{ "TriggerAction", offsetof(PropertyOffsets_XEmitter, TriggerAction), Every, UnfixedKind, 0 },
		{ "SpawnParts", offsetof(PropertyOffsets_XEmitter, SpawnParts), Every, UnfixedKind, 0 },
		{ "SpeedScale", offsetof(PropertyOffsets_XEmitter, SpeedScale), Every, UnfixedKind, 0 },
		{ "ParticleAcceleration", offsetof(PropertyOffsets_XEmitter, ParticleAcceleration), Every, UnfixedKind, 0 },
		{ "BoxVelocity", offsetof(PropertyOffsets_XEmitter, BoxVelocity), Every, UnfixedKind, 0 },
		{ "SphereCylVelocity", offsetof(PropertyOffsets_XEmitter, SphereCylVelocity), Every, UnfixedKind, 0 },
		{ "SpawnVelType", offsetof(PropertyOffsets_XEmitter, SpawnVelType), Every, UnfixedKind, 0 },
		{ "VelocityLossRate", offsetof(PropertyOffsets_XEmitter, VelocityLossRate), Every, UnfixedKind, 0 },
		{ "SpeedTimeScale3D", offsetof(PropertyOffsets_XEmitter, SpeedTimeScale3D), Every, UnfixedKind, 0 },
		{ "ParticleCollision", offsetof(PropertyOffsets_XEmitter, ParticleCollision), Every, UnfixedKind, 0 },
		{ "WallImpactAction", offsetof(PropertyOffsets_XEmitter, WallImpactAction), Every, UnfixedKind, 0 },
		{ "WaterImpactAction", offsetof(PropertyOffsets_XEmitter, WaterImpactAction), Every, UnfixedKind, 0 },
		{ "ParticleExtent", offsetof(PropertyOffsets_XEmitter, ParticleExtent), Every, UnfixedKind, 0 },
		{ "ParticleBounchyness", offsetof(PropertyOffsets_XEmitter, ParticleBounchyness), Every, UnfixedKind, 0 },
		{ "HittingActorKickVelScale", offsetof(PropertyOffsets_XEmitter, HittingActorKickVelScale), Every, UnfixedKind, 0 },
		{ "MinBounceVelocity", offsetof(PropertyOffsets_XEmitter, MinBounceVelocity), Every, UnfixedKind, 0 },
		{ "ImpactSound", offsetof(PropertyOffsets_XEmitter, ImpactSound), Every, UnfixedKind, 0 },
		{ "SpawnSound", offsetof(PropertyOffsets_XEmitter, SpawnSound), Every, UnfixedKind, 0 },
		{ "DestroySound", offsetof(PropertyOffsets_XEmitter, DestroySound), Every, UnfixedKind, 0 },
		{ "MinImpactVelForSnd", offsetof(PropertyOffsets_XEmitter, MinImpactVelForSnd), Every, UnfixedKind, 0 },
		{ "ForcesList", offsetof(PropertyOffsets_XEmitter, ForcesList), Every, UnfixedKind, 0 },
		{ "ForcesTags", offsetof(PropertyOffsets_XEmitter, ForcesTags), Every, UnfixedKind, 0 },
		{ "ParticleColor", offsetof(PropertyOffsets_XEmitter, ParticleColor), Every, UnfixedKind, 0 },
		{ "ParticleColorScale", offsetof(PropertyOffsets_XEmitter, ParticleColorScale), Every, UnfixedKind, 0 },
		{ "CoronaColor", offsetof(PropertyOffsets_XEmitter, CoronaColor), Every, UnfixedKind, 0 },
		{ "CoronaTexture", offsetof(PropertyOffsets_XEmitter, CoronaTexture), Every, UnfixedKind, 0 },
		{ "CoronaFadeTimeScale", offsetof(PropertyOffsets_XEmitter, CoronaFadeTimeScale), Every, UnfixedKind, 0 },
		{ "CoronaMaxScale", offsetof(PropertyOffsets_XEmitter, CoronaMaxScale), Every, UnfixedKind, 0 },
		{ "CoronaScaling", offsetof(PropertyOffsets_XEmitter, CoronaScaling), Every, UnfixedKind, 0 },
		{ "MaxCoronaDistance", offsetof(PropertyOffsets_XEmitter, MaxCoronaDistance), Every, UnfixedKind, 0 },
		{ "CoronaOffset", offsetof(PropertyOffsets_XEmitter, CoronaOffset), Every, UnfixedKind, 0 },
		{ "bRevolutionEnabled", offsetof(PropertyOffsets_XEmitter, bRevolutionEnabled), Every, UnfixedKind, 0 },
		{ "bEffectsVelocity", offsetof(PropertyOffsets_XEmitter, bEffectsVelocity), Every, UnfixedKind, 0 },
		{ "bDisabled", offsetof(PropertyOffsets_XEmitter, bDisabled), Every, UnfixedKind, 0 },
		{ "bRespawnParticles", offsetof(PropertyOffsets_XEmitter, bRespawnParticles), Every, UnfixedKind, 0 },
		{ "bAutoDestroy", offsetof(PropertyOffsets_XEmitter, bAutoDestroy), Every, UnfixedKind, 0 },
		{ "bAutoReset", offsetof(PropertyOffsets_XEmitter, bAutoReset), Every, UnfixedKind, 0 },
		{ "bSpawnInitParticles", offsetof(PropertyOffsets_XEmitter, bSpawnInitParticles), Every, UnfixedKind, 0 },
		{ "bDisableRender", offsetof(PropertyOffsets_XEmitter, bDisableRender), Every, UnfixedKind, 0 },
		{ "bUseRandomTex", offsetof(PropertyOffsets_XEmitter, bUseRandomTex), Every, UnfixedKind, 0 },
		{ "bBoxVisibility", offsetof(PropertyOffsets_XEmitter, bBoxVisibility), Every, UnfixedKind, 0 },
		{ "bAutoVisibilityBox", offsetof(PropertyOffsets_XEmitter, bAutoVisibilityBox), Every, UnfixedKind, 0 },
		{ "bDistanceCulling", offsetof(PropertyOffsets_XEmitter, bDistanceCulling), Every, UnfixedKind, 0 },
		{ "bStatisEmitter", offsetof(PropertyOffsets_XEmitter, bStatisEmitter), Every, UnfixedKind, 0 },
		{ "bNoUpdateOnInvis", offsetof(PropertyOffsets_XEmitter, bNoUpdateOnInvis), Every, UnfixedKind, 0 },
		{ "bRelativeToRotation", offsetof(PropertyOffsets_XEmitter, bRelativeToRotation), Every, UnfixedKind, 0 },
		{ "bUseRelativeLocation", offsetof(PropertyOffsets_XEmitter, bUseRelativeLocation), Every, UnfixedKind, 0 },
		{ "bGradualSpawnCoords", offsetof(PropertyOffsets_XEmitter, bGradualSpawnCoords), Every, UnfixedKind, 0 },
		{ "bUseMeshAnim", offsetof(PropertyOffsets_XEmitter, bUseMeshAnim), Every, UnfixedKind, 0 },
		{ "bVelRelativeToRotation", offsetof(PropertyOffsets_XEmitter, bVelRelativeToRotation), Every, UnfixedKind, 0 },
		{ "bCylRangeBasedOnPos", offsetof(PropertyOffsets_XEmitter, bCylRangeBasedOnPos), Every, UnfixedKind, 0 },
		{ "bAccelRelativeToRot", offsetof(PropertyOffsets_XEmitter, bAccelRelativeToRot), Every, UnfixedKind, 0 },
		{ "bCheckLineOfSight", offsetof(PropertyOffsets_XEmitter, bCheckLineOfSight), Every, UnfixedKind, 0 },
		{ "bActorsBlockSight", offsetof(PropertyOffsets_XEmitter, bActorsBlockSight), Every, UnfixedKind, 0 },
		{ "bParticleCoronaEnabled", offsetof(PropertyOffsets_XEmitter, bParticleCoronaEnabled), Every, UnfixedKind, 0 },
		{ "bCOffsetRelativeToRot", offsetof(PropertyOffsets_XEmitter, bCOffsetRelativeToRot), Every, UnfixedKind, 0 },
		{ "bHasLossVel", offsetof(PropertyOffsets_XEmitter, bHasLossVel), Every, UnfixedKind, 0 },
		{ "bHasAliveParticles", offsetof(PropertyOffsets_XEmitter, bHasAliveParticles), Every, UnfixedKind, 0 },
		{ "bDestruction", offsetof(PropertyOffsets_XEmitter, bDestruction), Every, UnfixedKind, 0 },
		{ "bRotationRequest", offsetof(PropertyOffsets_XEmitter, bRotationRequest), Every, UnfixedKind, 0 },
		{ "BACKUP_Disabled", offsetof(PropertyOffsets_XEmitter, BACKUP_Disabled), Every, UnfixedKind, 0 },
	};

	// These rows are descriptions only. Listing GarbagePtr gives that property a slot like its
	// neighbours; it does not make this code hold the pointer, own what it refers to or take part
	// in the clean-up.
	const BoundMember EmitterGarbageCollectorMembers[] = {
		{ "GarbagePtr", offsetof(PropertyOffsets_EmitterGarbageCollector, GarbagePtr), Every, UnfixedKind, 0 },
		{ "bCleanUp", offsetof(PropertyOffsets_EmitterGarbageCollector, bCleanUp), Every, UnfixedKind, 0 },
		{ "CleanUpTime", offsetof(PropertyOffsets_EmitterGarbageCollector, CleanUpTime), Every, UnfixedKind, 0 },
	};

	// TextureUV occurs here and in XTrailEmitterMembers, so a property name alone does not
	// identify a slot. The package and class strings in the table are what tell the two apart,
	// which is why rows for several classes must not be merged into one array.
	const BoundMember XBeamEmitterMembers[] = {
		{ "BeamTarget", offsetof(PropertyOffsets_XBeamEmitter, BeamTarget), Every, UnfixedKind, 0 },
		{ "NoiseTimeScale", offsetof(PropertyOffsets_XBeamEmitter, NoiseTimeScale), Every, UnfixedKind, 0 },
		{ "NoiseSwapTime", offsetof(PropertyOffsets_XBeamEmitter, NoiseSwapTime), Every, UnfixedKind, 0 },
		{ "Segments", offsetof(PropertyOffsets_XBeamEmitter, Segments), Every, UnfixedKind, 0 },
		{ "TextureUV", offsetof(PropertyOffsets_XBeamEmitter, TextureUV), Every, UnfixedKind, 0 },
		{ "NoiseRange", offsetof(PropertyOffsets_XBeamEmitter, NoiseRange), Every, UnfixedKind, 0 },
		{ "TurnRate", offsetof(PropertyOffsets_XBeamEmitter, TurnRate), Every, UnfixedKind, 0 },
		{ "BeamPointScaling", offsetof(PropertyOffsets_XBeamEmitter, BeamPointScaling), Every, UnfixedKind, 0 },
		{ "StartTexture", offsetof(PropertyOffsets_XBeamEmitter, StartTexture), Every, UnfixedKind, 0 },
		{ "EndTexture", offsetof(PropertyOffsets_XBeamEmitter, EndTexture), Every, UnfixedKind, 0 },
		{ "RenderDataModel", offsetof(PropertyOffsets_XBeamEmitter, RenderDataModel), Every, UnfixedKind, 0 },
		{ "SegmentScales", offsetof(PropertyOffsets_XBeamEmitter, SegmentScales), Every, UnfixedKind, 0 },
		{ "bDynamicNoise", offsetof(PropertyOffsets_XBeamEmitter, bDynamicNoise), Every, UnfixedKind, 0 },
		{ "bDoBeamNoise", offsetof(PropertyOffsets_XBeamEmitter, bDoBeamNoise), Every, UnfixedKind, 0 },
	};

	// RotationsPerSec, InitialRot and ParticleRotation are bound here and again for
	// XSpriteEmitter. Each class has its own struct field for them, so the two classes can have
	// the property at different places without one slot overwriting the other.
	const BoundMember XMeshEmitterMembers[] = {
		{ "ParticleMesh", offsetof(PropertyOffsets_XMeshEmitter, ParticleMesh), Every, UnfixedKind, 0 },
		{ "ParticleFatness", offsetof(PropertyOffsets_XMeshEmitter, ParticleFatness), Every, UnfixedKind, 0 },
		{ "RotationsPerSec", offsetof(PropertyOffsets_XMeshEmitter, RotationsPerSec), Every, UnfixedKind, 0 },
		{ "InitialRot", offsetof(PropertyOffsets_XMeshEmitter, InitialRot), Every, UnfixedKind, 0 },
		{ "ParticleRotation", offsetof(PropertyOffsets_XMeshEmitter, ParticleRotation), Every, UnfixedKind, 0 },
		{ "ParticleAnim", offsetof(PropertyOffsets_XMeshEmitter, ParticleAnim), Every, UnfixedKind, 0 },
		{ "PartAnimRate", offsetof(PropertyOffsets_XMeshEmitter, PartAnimRate), Every, UnfixedKind, 0 },
		{ "PartAnimFrameStart", offsetof(PropertyOffsets_XMeshEmitter, PartAnimFrameStart), Every, UnfixedKind, 0 },
		{ "AnimateByActor", offsetof(PropertyOffsets_XMeshEmitter, AnimateByActor), Every, UnfixedKind, 0 },
		{ "RandAnims", offsetof(PropertyOffsets_XMeshEmitter, RandAnims), Every, UnfixedKind, 0 },
		{ "bRenderParticles", offsetof(PropertyOffsets_XMeshEmitter, bRenderParticles), Every, UnfixedKind, 0 },
		{ "bParticlesRandFrame", offsetof(PropertyOffsets_XMeshEmitter, bParticlesRandFrame), Every, UnfixedKind, 0 },
		{ "bMeshEnvironmentMapping", offsetof(PropertyOffsets_XMeshEmitter, bMeshEnvironmentMapping), Every, UnfixedKind, 0 },
		{ "bRelativeToMoveDir", offsetof(PropertyOffsets_XMeshEmitter, bRelativeToMoveDir), Every, UnfixedKind, 0 },
		{ "bPartAnimLoop", offsetof(PropertyOffsets_XMeshEmitter, bPartAnimLoop), Every, UnfixedKind, 0 },
		{ "bAnimateParticles", offsetof(PropertyOffsets_XMeshEmitter, bAnimateParticles), Every, UnfixedKind, 0 },
	};

	// Three of the five names repeat those of XMeshEmitterMembers; RotNormal and
	// RotateByVelocityScale are found only here. Code that handles both kinds of emitter has to
	// choose the global by the class of the object before it reads a rotation slot.
	const BoundMember XSpriteEmitterMembers[] = {
		{ "RotationsPerSec", offsetof(PropertyOffsets_XSpriteEmitter, RotationsPerSec), Every, UnfixedKind, 0 },
		{ "InitialRot", offsetof(PropertyOffsets_XSpriteEmitter, InitialRot), Every, UnfixedKind, 0 },
		{ "RotNormal", offsetof(PropertyOffsets_XSpriteEmitter, RotNormal), Every, UnfixedKind, 0 },
		{ "ParticleRotation", offsetof(PropertyOffsets_XSpriteEmitter, ParticleRotation), Every, UnfixedKind, 0 },
		{ "RotateByVelocityScale", offsetof(PropertyOffsets_XSpriteEmitter, RotateByVelocityScale), Every, UnfixedKind, 0 },
	};

	// Every offsetof in an array has to name the same struct, because the table supplies one base
	// address and one size for all of its rows. A row copied from XEmitterMembers with its old
	// struct name would still compile, but its position would be applied to
	// PropOffsets_XTrailEmitter and land on another field or past the end. When copying rows
	// between arrays, change the struct name in each of them.
	const BoundMember XTrailEmitterMembers[] = {
		{ "ParticleData", offsetof(PropertyOffsets_XTrailEmitter, ParticleData), Every, UnfixedKind, 0 },
		{ "TrailType", offsetof(PropertyOffsets_XTrailEmitter, TrailType), Every, UnfixedKind, 0 },
		{ "TrailThreshold", offsetof(PropertyOffsets_XTrailEmitter, TrailThreshold), Every, UnfixedKind, 0 },
		{ "MaxTrailLength", offsetof(PropertyOffsets_XTrailEmitter, MaxTrailLength), Every, UnfixedKind, 0 },
		{ "TextureUV", offsetof(PropertyOffsets_XTrailEmitter, TextureUV), Every, UnfixedKind, 0 },
		{ "Trail", offsetof(PropertyOffsets_XTrailEmitter, Trail), Every, UnfixedKind, 0 },
		{ "OldTrailSport", offsetof(PropertyOffsets_XTrailEmitter, OldTrailSport), Every, UnfixedKind, 0 },
		{ "TexOffset", offsetof(PropertyOffsets_XTrailEmitter, TexOffset), Every, UnfixedKind, 0 },
		{ "bSmoothEntryPoint", offsetof(PropertyOffsets_XTrailEmitter, bSmoothEntryPoint), Every, UnfixedKind, 0 },
		{ "bDynamicParticleCount", offsetof(PropertyOffsets_XTrailEmitter, bDynamicParticleCount), Every, UnfixedKind, 0 },
		{ "bTexContinous", offsetof(PropertyOffsets_XTrailEmitter, bTexContinous), Every, UnfixedKind, 0 },
		{ "bSettingTrail", offsetof(PropertyOffsets_XTrailEmitter, bSettingTrail), Every, UnfixedKind, 0 },
	};

	// NextParticleTime, SpawnInterval and ParticleTexCount are listed although XEmitterMembers has
	// them too, so this class gets separate slots for them. Several names differ by a single
	// letter: WallHitEmitters and WallHitEmitter, WaterHitEmitters and WaterHitEmitter, and
	// ParticlesColor here against ParticleColor in XEmitterMembers. These are distinct properties,
	// so check both the string and the field when editing one of them.
	const BoundMember XWeatherEmitterMembers[] = {
		{ "NextParticleTime", offsetof(PropertyOffsets_XWeatherEmitter, NextParticleTime), Every, UnfixedKind, 0 },
		{ "SpawnInterval", offsetof(PropertyOffsets_XWeatherEmitter, SpawnInterval), Every, UnfixedKind, 0 },
		{ "ParticleTexCount", offsetof(PropertyOffsets_XWeatherEmitter, ParticleTexCount), Every, UnfixedKind, 0 },
		{ "LastCamPosition", offsetof(PropertyOffsets_XWeatherEmitter, LastCamPosition), Every, UnfixedKind, 0 },
		{ "VecArea", offsetof(PropertyOffsets_XWeatherEmitter, VecArea), Every, UnfixedKind, 0 },
		{ "CachedCoords", offsetof(PropertyOffsets_XWeatherEmitter, CachedCoords), Every, UnfixedKind, 0 },
		{ "TransfrmCoords", offsetof(PropertyOffsets_XWeatherEmitter, TransfrmCoords), Every, UnfixedKind, 0 },
		{ "NoRainBounds", offsetof(PropertyOffsets_XWeatherEmitter, NoRainBounds), Every, UnfixedKind, 0 },
		{ "SheetModel", offsetof(PropertyOffsets_XWeatherEmitter, SheetModel), Every, UnfixedKind, 0 },
		{ "WallHitEmitters", offsetof(PropertyOffsets_XWeatherEmitter, WallHitEmitters), Every, UnfixedKind, 0 },
		{ "WaterHitEmitters", offsetof(PropertyOffsets_XWeatherEmitter, WaterHitEmitters), Every, UnfixedKind, 0 },
		{ "WallHitEvent", offsetof(PropertyOffsets_XWeatherEmitter, WallHitEvent), Every, UnfixedKind, 0 },
		{ "WallHitEmitter", offsetof(PropertyOffsets_XWeatherEmitter, WallHitEmitter), Every, UnfixedKind, 0 },
		{ "WallHitMinZ", offsetof(PropertyOffsets_XWeatherEmitter, WallHitMinZ), Every, UnfixedKind, 0 },
		{ "WaterHitEvent", offsetof(PropertyOffsets_XWeatherEmitter, WaterHitEvent), Every, UnfixedKind, 0 },
		{ "WaterHitEmitter", offsetof(PropertyOffsets_XWeatherEmitter, WaterHitEmitter), Every, UnfixedKind, 0 },
		{ "PartTextures", offsetof(PropertyOffsets_XWeatherEmitter, PartTextures), Every, UnfixedKind, 0 },
		{ "Position", offsetof(PropertyOffsets_XWeatherEmitter, Position), Every, UnfixedKind, 0 },
		{ "AppearArea", offsetof(PropertyOffsets_XWeatherEmitter, AppearArea), Every, UnfixedKind, 0 },
		{ "ParticlesColor", offsetof(PropertyOffsets_XWeatherEmitter, ParticlesColor), Every, UnfixedKind, 0 },
		{ "Lifetime", offsetof(PropertyOffsets_XWeatherEmitter, Lifetime), Every, UnfixedKind, 0 },
		{ "Speed", offsetof(PropertyOffsets_XWeatherEmitter, Speed), Every, UnfixedKind, 0 },
		{ "Size", offsetof(PropertyOffsets_XWeatherEmitter, Size), Every, UnfixedKind, 0 },
		{ "AppearAreaType", offsetof(PropertyOffsets_XWeatherEmitter, AppearAreaType), Every, UnfixedKind, 0 },
		{ "WeatherType", offsetof(PropertyOffsets_XWeatherEmitter, WeatherType), Every, UnfixedKind, 0 },
		{ "ParticleCount", offsetof(PropertyOffsets_XWeatherEmitter, ParticleCount), Every, UnfixedKind, 0 },
		{ "PartStyle", offsetof(PropertyOffsets_XWeatherEmitter, PartStyle), Every, UnfixedKind, 0 },
		{ "FadeOutDistance", offsetof(PropertyOffsets_XWeatherEmitter, FadeOutDistance), Every, UnfixedKind, 0 },
		{ "bUseAreaSpawns", offsetof(PropertyOffsets_XWeatherEmitter, bUseAreaSpawns), Every, UnfixedKind, 0 },
		{ "bParticleColorEnabled", offsetof(PropertyOffsets_XWeatherEmitter, bParticleColorEnabled), Every, UnfixedKind, 0 },
		{ "bIsEnabled", offsetof(PropertyOffsets_XWeatherEmitter, bIsEnabled), Every, UnfixedKind, 0 },
	};

	// The two bounds are separate rows with separate positions. Nothing here relies on them being
	// next to each other, in the struct or in the script object, so one must not be derived from
	// the other by adding a size.
	const BoundMember XRainRestrictionVolumeMembers[] = {
		{ "BoundsMin", offsetof(PropertyOffsets_XRainRestrictionVolume, BoundsMin), Every, UnfixedKind, 0 },
		{ "BoundsMax", offsetof(PropertyOffsets_XRainRestrictionVolume, BoundsMax), Every, UnfixedKind, 0 },
	};

	// BoxMin, BoxMax, CylinderSize and SphereSize are all bound without regard to ZoneAreaType. A
	// row describes where a property's slot is, not whether its value matters for a given zone, so
	// that choice belongs to the code that reads the values.
	const BoundMember DynamicZoneInfoMembers[] = {
		{ "NextDynamicZone", offsetof(PropertyOffsets_DynamicZoneInfo, NextDynamicZone), Every, UnfixedKind, 0 },
		{ "ZoneAreaType", offsetof(PropertyOffsets_DynamicZoneInfo, ZoneAreaType), Every, UnfixedKind, 0 },
		{ "BoxMin", offsetof(PropertyOffsets_DynamicZoneInfo, BoxMin), Every, UnfixedKind, 0 },
		{ "BoxMax", offsetof(PropertyOffsets_DynamicZoneInfo, BoxMax), Every, UnfixedKind, 0 },
		{ "CylinderSize", offsetof(PropertyOffsets_DynamicZoneInfo, CylinderSize), Every, UnfixedKind, 0 },
		{ "SphereSize", offsetof(PropertyOffsets_DynamicZoneInfo, SphereSize), Every, UnfixedKind, 0 },
		{ "MatchOnlyZone", offsetof(PropertyOffsets_DynamicZoneInfo, MatchOnlyZone), Every, UnfixedKind, 0 },
		{ "bUseRelativeToRotation", offsetof(PropertyOffsets_DynamicZoneInfo, bUseRelativeToRotation), Every, UnfixedKind, 0 },
		{ "bMovesForceTouchUpdate", offsetof(PropertyOffsets_DynamicZoneInfo, bMovesForceTouchUpdate), Every, UnfixedKind, 0 },
		{ "bUpdateTouchers", offsetof(PropertyOffsets_DynamicZoneInfo, bUpdateTouchers), Every, UnfixedKind, 0 },
		{ "OldPose", offsetof(PropertyOffsets_DynamicZoneInfo, OldPose), Every, UnfixedKind, 0 },
	};

	// Some of the 19 names are easily confused, such as Box and VisBox, or bProjectBSP,
	// bProjectBSPBackfaces and bProjectMeshBackfaces. A row that pairs one name with its
	// neighbour's field is valid C++, and the result would be a slot that describes the wrong
	// property.
	const BoundMember ProjectorMembers[] = {
		{ "FrustumPlanes", offsetof(PropertyOffsets_Projector, FrustumPlanes), Every, UnfixedKind, 0 },
		{ "DecalActors", offsetof(PropertyOffsets_Projector, DecalActors), Every, UnfixedKind, 0 },
		{ "DecalNodes", offsetof(PropertyOffsets_Projector, DecalNodes), Every, UnfixedKind, 0 },
		{ "Box", offsetof(PropertyOffsets_Projector, Box), Every, UnfixedKind, 0 },
		{ "VisBox", offsetof(PropertyOffsets_Projector, VisBox), Every, UnfixedKind, 0 },
		{ "TexData", offsetof(PropertyOffsets_Projector, TexData), Every, UnfixedKind, 0 },
		{ "ProjectTexture", offsetof(PropertyOffsets_Projector, ProjectTexture), Every, UnfixedKind, 0 },
		{ "FOV", offsetof(PropertyOffsets_Projector, FOV), Every, UnfixedKind, 0 },
		{ "MaxDistance", offsetof(PropertyOffsets_Projector, MaxDistance), Every, UnfixedKind, 0 },
		{ "ProjectorScale", offsetof(PropertyOffsets_Projector, ProjectorScale), Every, UnfixedKind, 0 },
		{ "ProjectStyle", offsetof(PropertyOffsets_Projector, ProjectStyle), Every, UnfixedKind, 0 },
		{ "bProjectActors", offsetof(PropertyOffsets_Projector, bProjectActors), Every, UnfixedKind, 0 },
		{ "bProjectBSPBackfaces", offsetof(PropertyOffsets_Projector, bProjectBSPBackfaces), Every, UnfixedKind, 0 },
		{ "bProjectMeshBackfaces", offsetof(PropertyOffsets_Projector, bProjectMeshBackfaces), Every, UnfixedKind, 0 },
		{ "bProjectBSP", offsetof(PropertyOffsets_Projector, bProjectBSP), Every, UnfixedKind, 0 },
		{ "bGradualFade", offsetof(PropertyOffsets_Projector, bGradualFade), Every, UnfixedKind, 0 },
		{ "bUseBetterActorAttach", offsetof(PropertyOffsets_Projector, bUseBetterActorAttach), Every, UnfixedKind, 0 },
		{ "bHasAttached", offsetof(PropertyOffsets_Projector, bHasAttached), Every, UnfixedKind, 0 },
		{ "bProjecting", offsetof(PropertyOffsets_Projector, bProjecting), Every, UnfixedKind, 0 },
	};

	// The last of the arrays in the unnamed namespace. They have internal linkage, so other source
	// files cannot name them and reach the rows only through the tables below, which carry a
	// pointer to each array.
	const BoundMember StaticLightDataMembers[] = {
		{ "HasLightmap", offsetof(PropertyOffsets_StaticLightData, HasLightmap), Every, UnfixedKind, 0 },
	};
}

// The values are, in order, package name, class name, condition, address of the offsets global,
// its size in bytes, the rows and the number of rows. The size is that of the whole struct,
// because PropOffsets_AnimationNotify is the object itself and not a pointer to it. The count
// comes from the array, here 5, so adding a row needs no change on this line.
const BoundTable AnimationNotifyTable = { "Engine", "AnimationNotify", TableCondition::Unreal227, &PropOffsets_AnimationNotify, sizeof(PropOffsets_AnimationNotify), AnimationNotifyMembers, std::size(AnimationNotifyMembers) };
// The address and the sizeof name the same global, so the size follows when a field is added to
// the struct. Writing the size as a number would leave it behind.
const BoundTable WeaponMuzzleFlashTable = { "Engine", "WeaponMuzzleFlash", TableCondition::Unreal227, &PropOffsets_WeaponMuzzleFlash, sizeof(PropOffsets_WeaponMuzzleFlash), WeaponMuzzleFlashMembers, std::size(WeaponMuzzleFlashMembers) };
// The package name is given per table and not per row. Six tables name Engine, the first three and
// the last three, and the 14 between them name Emitter.
const BoundTable WeaponAttachmentTable = { "Engine", "WeaponAttachment", TableCondition::Unreal227, &PropOffsets_WeaponAttachment, sizeof(PropOffsets_WeaponAttachment), WeaponAttachmentMembers, std::size(WeaponAttachmentMembers) };
// With one row the count is 1, and the table is otherwise built like the rest, so a class with a
// single property needs no special case.
const BoundTable DistantLightActorTable = { "Emitter", "DistantLightActor", TableCondition::Unreal227, &PropOffsets_DistantLightActor, sizeof(PropOffsets_DistantLightActor), DistantLightActorMembers, std::size(DistantLightActorMembers) };
// Only the address and size of the global are taken. Defining the table reads none of its slots,
// so it makes no difference at this point whether they have been given values yet.
const BoundTable XParticleEmitterTable = { "Emitter", "XParticleEmitter", TableCondition::Unreal227, &PropOffsets_XParticleEmitter, sizeof(PropOffsets_XParticleEmitter), XParticleEmitterMembers, std::size(XParticleEmitterMembers) };
// The rows and the global are matched by hand. All the arrays have the element type BoundMember,
// so putting VelocityForceMembers here would compile and apply that class's positions to this
// struct.
const BoundTable XParticleForcesTable = { "Emitter", "XParticleForces", TableCondition::Unreal227, &PropOffsets_XParticleForces, sizeof(PropOffsets_XParticleForces), XParticleForcesMembers, std::size(XParticleForcesMembers) };
// The array is named twice, once for the pointer and once for the count, and both must be the same
// one. KillParticleForceMembers combined with std::size(VelocityForceMembers) would claim 3 rows
// for an array that has 1.
const BoundTable VelocityForceTable = { "Emitter", "VelocityForce", TableCondition::Unreal227, &PropOffsets_VelocityForce, sizeof(PropOffsets_VelocityForce), VelocityForceMembers, std::size(VelocityForceMembers) };
// The two sizes are in different units: sizeof gives bytes of the struct, std::size gives rows.
// They must not be swapped, and neither can be worked out from the other.
const BoundTable KillParticleForceTable = { "Emitter", "KillParticleForce", TableCondition::Unreal227, &PropOffsets_KillParticleForce, sizeof(PropOffsets_KillParticleForce), KillParticleForceMembers, std::size(KillParticleForceMembers) };
// The class name in quotes is the part that the binding code receives. Renaming the C++ variable,
// struct or array does not change which script class is meant, while editing the string does.
const BoundTable ParticleConcentrateForceTable = { "Emitter", "ParticleConcentrateForce", TableCondition::Unreal227, &PropOffsets_ParticleConcentrateForce, sizeof(PropOffsets_ParticleConcentrateForce), ParticleConcentrateForceMembers, std::size(ParticleConcentrateForceMembers) };
// Passing the array as a pointer loses its length, so the count goes with it as a separate value,
// 119 here.
const BoundTable XEmitterTable = { "Emitter", "XEmitter", TableCondition::Unreal227, &PropOffsets_XEmitter, sizeof(PropOffsets_XEmitter), XEmitterMembers, std::size(XEmitterMembers) };
// The 227 condition is a value stored in the table, not a compile-time switch. The table exists in
// the program whichever game is running, and the condition is there for the code that receives it.
const BoundTable EmitterGarbageCollectorTable = { "Emitter", "EmitterGarbageCollector", TableCondition::Unreal227, &PropOffsets_EmitterGarbageCollector, sizeof(PropOffsets_EmitterGarbageCollector), EmitterGarbageCollectorMembers, std::size(EmitterGarbageCollectorMembers) };
// Holds just the 14 names listed for XBeamEmitter. No link to XEmitterTable is stated, so a name
// from that table has to be looked up through its own global.
const BoundTable XBeamEmitterTable = { "Emitter", "XBeamEmitter", TableCondition::Unreal227, &PropOffsets_XBeamEmitter, sizeof(PropOffsets_XBeamEmitter), XBeamEmitterMembers, std::size(XBeamEmitterMembers) };
// Kept apart from XSpriteEmitterTable in spite of the three shared property names, because one
// table can point to only one offsets global.
const BoundTable XMeshEmitterTable = { "Emitter", "XMeshEmitter", TableCondition::Unreal227, &PropOffsets_XMeshEmitter, sizeof(PropOffsets_XMeshEmitter), XMeshEmitterMembers, std::size(XMeshEmitterMembers) };
const BoundTable XSpriteEmitterTable = { "Emitter", "XSpriteEmitter", TableCondition::Unreal227, &PropOffsets_XSpriteEmitter, sizeof(PropOffsets_XSpriteEmitter), XSpriteEmitterMembers, std::size(XSpriteEmitterMembers) };
const BoundTable XTrailEmitterTable = { "Emitter", "XTrailEmitter", TableCondition::Unreal227, &PropOffsets_XTrailEmitter, sizeof(PropOffsets_XTrailEmitter), XTrailEmitterMembers, std::size(XTrailEmitterMembers) };
// A table of its own with 31 rows, so the names it shares with XEmitterTable are told apart by the
// class string.
const BoundTable XWeatherEmitterTable = { "Emitter", "XWeatherEmitter", TableCondition::Unreal227, &PropOffsets_XWeatherEmitter, sizeof(PropOffsets_XWeatherEmitter), XWeatherEmitterMembers, std::size(XWeatherEmitterMembers) };
const BoundTable XRainRestrictionVolumeTable = { "Emitter", "XRainRestrictionVolume", TableCondition::Unreal227, &PropOffsets_XRainRestrictionVolume, sizeof(PropOffsets_XRainRestrictionVolume), XRainRestrictionVolumeMembers, std::size(XRainRestrictionVolumeMembers) };
// From here the package changes back to Engine. When a table is added by copying a line, the
// package string is the value most easily carried over by mistake.
const BoundTable DynamicZoneInfoTable = { "Engine", "DynamicZoneInfo", TableCondition::Unreal227, &PropOffsets_DynamicZoneInfo, sizeof(PropOffsets_DynamicZoneInfo), DynamicZoneInfoMembers, std::size(DynamicZoneInfoMembers) };
const BoundTable ProjectorTable = { "Engine", "Projector", TableCondition::Unreal227, &PropOffsets_Projector, sizeof(PropOffsets_Projector), ProjectorMembers, std::size(ProjectorMembers) };
// A const object at namespace scope is private to its source file unless an extern declaration
// comes before it. Code elsewhere that refers to one of these tables by name therefore depends on
// such a declaration.
const BoundTable StaticLightDataTable = { "Engine", "StaticLightData", TableCondition::Unreal227, &PropOffsets_StaticLightData, sizeof(PropOffsets_StaticLightData), StaticLightDataMembers, std::size(StaticLightDataMembers) };

// Hands all 20 tables over without testing which game is running, because each table carries its
// own TableCondition. It keeps no record of having run, so a second call passes the same 20
// addresses again.
void Add227BoundTables()
{
	// The list holds pointers, so the tables are not copied. Being static, it stays valid after
	// the function returns, as do the tables it points to. Neither the pointers nor the tables can
	// be changed through it. A table defined above but left out here still compiles and is simply
	// not passed on, so each new table needs its entry.
	static const BoundTable* const tables[] = {
		&AnimationNotifyTable,
		&WeaponMuzzleFlashTable,
		&WeaponAttachmentTable,
		&DistantLightActorTable,
		&XParticleEmitterTable,
		&XParticleForcesTable,
		&VelocityForceTable,
		&KillParticleForceTable,
		&ParticleConcentrateForceTable,
		&XEmitterTable,
		&EmitterGarbageCollectorTable,
		&XBeamEmitterTable,
		&XMeshEmitterTable,
		&XSpriteEmitterTable,
		&XTrailEmitterTable,
		&XWeatherEmitterTable,
		&XRainRestrictionVolumeTable,
		&DynamicZoneInfoTable,
		&ProjectorTable,
		&StaticLightDataTable,
	};
	// No count is passed and the list has no null entry at its end, so the length, 20, has to come
	// from the type of the array. Keep tables a real array: turning it into a plain pointer first
	// would lose that length.
	AddBoundTables(tables);
}
