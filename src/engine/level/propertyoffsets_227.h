/*
 * Lets C++ code reach script variables of these classes by a stored offset instead of looking up
 * their names at each access. Each struct is a plain set of PropertyOffset members, and the inline
 * variable after it is the one copy the whole program shares. Nothing here fills or checks an
 * entry, so the start-up binding has to run before a table is read. An entry tells where a value
 * lies, not its type: the reader supplies that, and must apply the entry to an object of the class
 * named above the table or of one derived from it.
 */
#pragma once

#include "package/propertyoffset.h"

// The bound properties of the classes that only Unreal 227 binds: its own Engine classes and the package Emitter.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.AnimationNotify
struct PropertyOffsets_AnimationNotify
{
	// This property has the same name as its script class. The prefix on the struct's name keeps
	// the two apart in C++.
	PropertyOffset AnimationNotify;
	PropertyOffset NumNotifies;
	// A property this class declares itself. It is not the Owner of an actor that PhysTrailer
	// follows, so the two offsets must not be exchanged.
	PropertyOffset Owner;
	PropertyOffset bInitialized;
	PropertyOffset bErrorOccured;
};
// The inline keyword makes this one object across all source files that include the header.
// Without it each of them would define its own and linking would fail; with static instead, each
// would hold a private copy and binding one would leave the others unbound.
inline PropertyOffsets_AnimationNotify PropOffsets_AnimationNotify;

// Engine.WeaponMuzzleFlash
struct PropertyOffsets_WeaponMuzzleFlash
{
	PropertyOffset bConstantMuzzle;
	PropertyOffset bStrobeMuzzle;
	PropertyOffset bFlashTimer;
	PropertyOffset bCurrentlyVisible;
};
inline PropertyOffsets_WeaponMuzzleFlash PropOffsets_WeaponMuzzleFlash;

// Engine.WeaponAttachment
struct PropertyOffsets_WeaponAttachment
{
	PropertyOffset bCopyDisplay;
	PropertyOffset WeaponOwner;
	PropertyOffset MyMuzzleFlash;
	PropertyOffset LastUpdateTime;
};
inline PropertyOffsets_WeaponAttachment PropOffsets_WeaponAttachment;

// Emitter.DistantLightActor
struct PropertyOffsets_DistantLightActor
{
	// One property still gets its own table, because a table belongs to a script class whatever
	// the number of its entries.
	PropertyOffset NewLightRadius;
};
inline PropertyOffsets_DistantLightActor PropOffsets_DistantLightActor;

// Emitter.XParticleEmitter
struct PropertyOffsets_XParticleEmitter
{
	PropertyOffset ActiveCount;
	// The spelling is kept as it is, here and in names such as bErrorOccured or bStatisEmitter,
	// because an entry goes with the property of that name. Correcting it would part the two.
	PropertyOffset bHasInitilized;
	PropertyOffset bKillNextTick;
	PropertyOffset bHasSpecialParts;
	PropertyOffset bWasPostDestroyed;
	PropertyOffset bHasInitView;
	PropertyOffset PartCombiners;
	PropertyOffset bUSNotifyParticles;
	PropertyOffset bNotifyNetReceive;
	PropertyOffset bUSModifyParticles;
	PropertyOffset bNotOnPortals;
};
inline PropertyOffsets_XParticleEmitter PropOffsets_XParticleEmitter;

// Emitter.XParticleForces
struct PropertyOffsets_XParticleForces
{
	PropertyOffset EffectingRadius;
	PropertyOffset EffectingBox;
	PropertyOffset EffectPartLifeTime;
	PropertyOffset OldTagName;
	// Teleporter and PlayerStart have a bEnabled of their own in propertyoffsets_level.h. Equal
	// names say nothing about equal offsets, so the table has to match the object's class.
	PropertyOffset bEnabled;
	PropertyOffset bUseBoxForcePosition;
};
// The three force tables that follow repeat none of these entries. Code that wants bEnabled or
// EffectingRadius has to take it from this instance.
inline PropertyOffsets_XParticleForces PropOffsets_XParticleForces;

// Emitter.VelocityForce
struct PropertyOffsets_VelocityForce
{
	PropertyOffset VelocityToAdd;
	PropertyOffset bChangeAcceleration;
	PropertyOffset bInstantChange;
};
inline PropertyOffsets_VelocityForce PropOffsets_VelocityForce;

// Emitter.KillParticleForce
struct PropertyOffsets_KillParticleForce
{
	PropertyOffset LifeTimeDrainAmount;
};
inline PropertyOffsets_KillParticleForce PropOffsets_KillParticleForce;

// Emitter.ParticleConcentrateForce
struct PropertyOffsets_ParticleConcentrateForce
{
	PropertyOffset CenterPointOffset;
	PropertyOffset DrainSpeed;
	PropertyOffset bSetsAcceleration;
	PropertyOffset bActorDistanceSuckIn;
	PropertyOffset MaxDistance;
};
inline PropertyOffsets_ParticleConcentrateForce PropOffsets_ParticleConcentrateForce;

// Emitter.XEmitter
struct PropertyOffsets_XEmitter
{
	PropertyOffset NextParticleTime;
	PropertyOffset SpawnInterval;
	PropertyOffset ResetTimer;
	PropertyOffset SpeedScaleCount;
	PropertyOffset DrawScaleCount;
	PropertyOffset ParticleTexCount;
	PropertyOffset ColorScaleCount;
	PropertyOffset CacheRot;
	PropertyOffset OldSpawnPosition;
	PropertyOffset RendBoundingBox;
	PropertyOffset SpawnCombiners;
	PropertyOffset LifeTimeCombiners;
	PropertyOffset DestructCombiners;
	PropertyOffset WallHitCombiners;
	// This and the next three follow the same order as the four Combiners members above: spawn,
	// lifetime, destruct, wall hit. They are properties of their own, so binding one set does not
	// bind the other.
	PropertyOffset TSpawnC;
	PropertyOffset TLifeTimeC;
	PropertyOffset TDestructC;
	PropertyOffset TWallHitC;
	PropertyOffset MaxParticles;
	PropertyOffset ParticlesPerSec;
	PropertyOffset LODFactor;
	PropertyOffset LifetimeRange;
	PropertyOffset AutoResetTime;
	PropertyOffset FinishedSpawningTrigger;
	PropertyOffset RevolutionOffset;
	PropertyOffset RevolutionsPerSec;
	PropertyOffset RevolutionTimeScale;
	PropertyOffset RevolutionOffsetUnAxis;
	PropertyOffset ParticleTextures;
	PropertyOffset ParticleStyle;
	// Spawn, kill and wall hit each have a Tag entry and a CClass entry. The lifetime set further
	// down breaks the pattern: it has a CClass and an SDelay but no Tag, so code that handles all
	// four alike needs a special case for it.
	PropertyOffset ParticleSpawnTag;
	PropertyOffset ParticleSpawnCClass;
	PropertyOffset ParticleKillTag;
	PropertyOffset ParticleKillCClass;
	PropertyOffset ParticleWallHitTag;
	PropertyOffset ParticleWallHitCClass;
	PropertyOffset CombinedParticleCount;
	PropertyOffset ParticleLifeTimeCClass;
	PropertyOffset ParticleLifeTimeSDelay;
	PropertyOffset FadeInTime;
	PropertyOffset FadeOutTime;
	PropertyOffset FadeInMaxAmount;
	PropertyOffset StartingScale;
	PropertyOffset Scale3DRange;
	PropertyOffset TimeScale;
	PropertyOffset TimeDrawScale3D;
	PropertyOffset SpriteAnimationType;
	PropertyOffset PartSpriteForwardZ;
	PropertyOffset VisibilityBox;
	PropertyOffset CullDistance;
	PropertyOffset CullDistanceFadeDist;
	PropertyOffset BoxLocation;
	PropertyOffset SphereCylinderRange;
	PropertyOffset SpawnPosType;
	PropertyOffset SpawnOffsetMultiplier;
	PropertyOffset UseActorCoords;
	PropertyOffset VertexLimitBBox;
	PropertyOffset SingleIVert;
	PropertyOffset TriggerAction;
	PropertyOffset SpawnParts;
	PropertyOffset SpeedScale;
	PropertyOffset ParticleAcceleration;
	// BoxVelocity, SphereCylVelocity and SpawnVelType mirror BoxLocation, SphereCylinderRange and
	// SpawnPosType above. The names are close enough to mix up, and since all members have the
	// same C++ type the compiler will not notice.
	PropertyOffset BoxVelocity;
	PropertyOffset SphereCylVelocity;
	PropertyOffset SpawnVelType;
	PropertyOffset VelocityLossRate;
	PropertyOffset SpeedTimeScale3D;
	PropertyOffset ParticleCollision;
	PropertyOffset WallImpactAction;
	PropertyOffset WaterImpactAction;
	PropertyOffset ParticleExtent;
	PropertyOffset ParticleBounchyness;
	PropertyOffset HittingActorKickVelScale;
	PropertyOffset MinBounceVelocity;
	PropertyOffset ImpactSound;
	PropertyOffset SpawnSound;
	PropertyOffset DestroySound;
	PropertyOffset MinImpactVelForSnd;
	PropertyOffset ForcesList;
	PropertyOffset ForcesTags;
	PropertyOffset ParticleColor;
	PropertyOffset ParticleColorScale;
	PropertyOffset CoronaColor;
	PropertyOffset CoronaTexture;
	PropertyOffset CoronaFadeTimeScale;
	PropertyOffset CoronaMaxScale;
	PropertyOffset CoronaScaling;
	PropertyOffset MaxCoronaDistance;
	PropertyOffset CoronaOffset;
	// From here to bRotationRequest the names carry the script's b prefix for a bool. UnrealScript
	// packs neighbouring bools into a shared 32-bit word, so several of these can lie at the same
	// offset and differ only in their bit.
	PropertyOffset bRevolutionEnabled;
	PropertyOffset bEffectsVelocity;
	PropertyOffset bDisabled;
	PropertyOffset bRespawnParticles;
	PropertyOffset bAutoDestroy;
	PropertyOffset bAutoReset;
	PropertyOffset bSpawnInitParticles;
	PropertyOffset bDisableRender;
	PropertyOffset bUseRandomTex;
	PropertyOffset bBoxVisibility;
	PropertyOffset bAutoVisibilityBox;
	PropertyOffset bDistanceCulling;
	PropertyOffset bStatisEmitter;
	PropertyOffset bNoUpdateOnInvis;
	PropertyOffset bRelativeToRotation;
	PropertyOffset bUseRelativeLocation;
	PropertyOffset bGradualSpawnCoords;
	PropertyOffset bUseMeshAnim;
	PropertyOffset bVelRelativeToRotation;
	PropertyOffset bCylRangeBasedOnPos;
	PropertyOffset bAccelRelativeToRot;
	PropertyOffset bCheckLineOfSight;
	PropertyOffset bActorsBlockSight;
	PropertyOffset bParticleCoronaEnabled;
	PropertyOffset bCOffsetRelativeToRot;
	PropertyOffset bHasLossVel;
	PropertyOffset bHasAliveParticles;
	PropertyOffset bDestruction;
	PropertyOffset bRotationRequest;
	// A property apart from bDisabled above; writing one leaves the other as it was.
	PropertyOffset BACKUP_Disabled;
};
// One instance serves all emitters of the class, since an offset is the same for each of them.
// What differs from emitter to emitter lies in the object's own property data, so nothing about a
// single emitter may be stored here.
inline PropertyOffsets_XEmitter PropOffsets_XEmitter;

// Emitter.EmitterGarbageCollector
struct PropertyOffsets_EmitterGarbageCollector
{
	PropertyOffset GarbagePtr;
	PropertyOffset bCleanUp;
	PropertyOffset CleanUpTime;
};
inline PropertyOffsets_EmitterGarbageCollector PropOffsets_EmitterGarbageCollector;

// Emitter.XBeamEmitter
struct PropertyOffsets_XBeamEmitter
{
	PropertyOffset BeamTarget;
	PropertyOffset NoiseTimeScale;
	PropertyOffset NoiseSwapTime;
	PropertyOffset Segments;
	// XTrailEmitter has a TextureUV too, bound separately in its own table.
	PropertyOffset TextureUV;
	PropertyOffset NoiseRange;
	PropertyOffset TurnRate;
	PropertyOffset BeamPointScaling;
	PropertyOffset StartTexture;
	PropertyOffset EndTexture;
	PropertyOffset RenderDataModel;
	PropertyOffset SegmentScales;
	PropertyOffset bDynamicNoise;
	PropertyOffset bDoBeamNoise;
};
inline PropertyOffsets_XBeamEmitter PropOffsets_XBeamEmitter;

// Emitter.XMeshEmitter
struct PropertyOffsets_XMeshEmitter
{
	PropertyOffset ParticleMesh;
	PropertyOffset ParticleFatness;
	// RotationsPerSec, InitialRot and ParticleRotation appear again for XSpriteEmitter with their
	// own offsets. XEmitter has the similar RevolutionsPerSec, which is a different property.
	PropertyOffset RotationsPerSec;
	PropertyOffset InitialRot;
	PropertyOffset ParticleRotation;
	PropertyOffset ParticleAnim;
	PropertyOffset PartAnimRate;
	PropertyOffset PartAnimFrameStart;
	PropertyOffset AnimateByActor;
	PropertyOffset RandAnims;
	PropertyOffset bRenderParticles;
	PropertyOffset bParticlesRandFrame;
	PropertyOffset bMeshEnvironmentMapping;
	PropertyOffset bRelativeToMoveDir;
	PropertyOffset bPartAnimLoop;
	PropertyOffset bAnimateParticles;
};
inline PropertyOffsets_XMeshEmitter PropOffsets_XMeshEmitter;

// Emitter.XSpriteEmitter
struct PropertyOffsets_XSpriteEmitter
{
	PropertyOffset RotationsPerSec;
	PropertyOffset InitialRot;
	PropertyOffset RotNormal;
	PropertyOffset ParticleRotation;
	PropertyOffset RotateByVelocityScale;
};
inline PropertyOffsets_XSpriteEmitter PropOffsets_XSpriteEmitter;

// Emitter.XTrailEmitter
struct PropertyOffsets_XTrailEmitter
{
	PropertyOffset ParticleData;
	PropertyOffset TrailType;
	PropertyOffset TrailThreshold;
	PropertyOffset MaxTrailLength;
	PropertyOffset TextureUV;
	PropertyOffset Trail;
	PropertyOffset OldTrailSport;
	PropertyOffset TexOffset;
	PropertyOffset bSmoothEntryPoint;
	PropertyOffset bDynamicParticleCount;
	PropertyOffset bTexContinous;
	PropertyOffset bSettingTrail;
};
inline PropertyOffsets_XTrailEmitter PropOffsets_XTrailEmitter;

// Emitter.XWeatherEmitter
struct PropertyOffsets_XWeatherEmitter
{
	// NextParticleTime, SpawnInterval and ParticleTexCount are also in the XEmitter table. Code
	// shared by both kinds of emitter has to choose the table by class first.
	PropertyOffset NextParticleTime;
	PropertyOffset SpawnInterval;
	PropertyOffset ParticleTexCount;
	PropertyOffset LastCamPosition;
	PropertyOffset VecArea;
	PropertyOffset CachedCoords;
	PropertyOffset TransfrmCoords;
	PropertyOffset NoRainBounds;
	PropertyOffset SheetModel;
	// WallHitEmitters and WaterHitEmitters differ by one letter from WallHitEmitter and
	// WaterHitEmitter below, and all four are separate properties.
	PropertyOffset WallHitEmitters;
	PropertyOffset WaterHitEmitters;
	PropertyOffset WallHitEvent;
	PropertyOffset WallHitEmitter;
	PropertyOffset WallHitMinZ;
	PropertyOffset WaterHitEvent;
	PropertyOffset WaterHitEmitter;
	PropertyOffset PartTextures;
	PropertyOffset Position;
	PropertyOffset AppearArea;
	PropertyOffset ParticlesColor;
	PropertyOffset Lifetime;
	PropertyOffset Speed;
	PropertyOffset Size;
	PropertyOffset AppearAreaType;
	PropertyOffset WeatherType;
	PropertyOffset ParticleCount;
	PropertyOffset PartStyle;
	PropertyOffset FadeOutDistance;
	PropertyOffset bUseAreaSpawns;
	PropertyOffset bParticleColorEnabled;
	PropertyOffset bIsEnabled;
};
inline PropertyOffsets_XWeatherEmitter PropOffsets_XWeatherEmitter;

// Emitter.XRainRestrictionVolume
struct PropertyOffsets_XRainRestrictionVolume
{
	PropertyOffset BoundsMin;
	PropertyOffset BoundsMax;
};
inline PropertyOffsets_XRainRestrictionVolume PropOffsets_XRainRestrictionVolume;

// Engine.DynamicZoneInfo
struct PropertyOffsets_DynamicZoneInfo
{
	// Entries such as ZoneGravity or ZoneVelocity are not repeated here. They are in the table for
	// Engine.ZoneInfo in propertyoffsets_level.h.
	PropertyOffset NextDynamicZone;
	PropertyOffset ZoneAreaType;
	PropertyOffset BoxMin;
	PropertyOffset BoxMax;
	PropertyOffset CylinderSize;
	PropertyOffset SphereSize;
	PropertyOffset MatchOnlyZone;
	PropertyOffset bUseRelativeToRotation;
	PropertyOffset bMovesForceTouchUpdate;
	PropertyOffset bUpdateTouchers;
	PropertyOffset OldPose;
};
inline PropertyOffsets_DynamicZoneInfo PropOffsets_DynamicZoneInfo;

// Engine.Projector
struct PropertyOffsets_Projector
{
	PropertyOffset FrustumPlanes;
	PropertyOffset DecalActors;
	PropertyOffset DecalNodes;
	PropertyOffset Box;
	PropertyOffset VisBox;
	PropertyOffset TexData;
	PropertyOffset ProjectTexture;
	PropertyOffset FOV;
	// Not the MaxDistance of ParticleConcentrateForce, which has its own entry above.
	PropertyOffset MaxDistance;
	PropertyOffset ProjectorScale;
	PropertyOffset ProjectStyle;
	PropertyOffset bProjectActors;
	PropertyOffset bProjectBSPBackfaces;
	PropertyOffset bProjectMeshBackfaces;
	PropertyOffset bProjectBSP;
	PropertyOffset bGradualFade;
	PropertyOffset bUseBetterActorAttach;
	PropertyOffset bHasAttached;
	PropertyOffset bProjecting;
};
inline PropertyOffsets_Projector PropOffsets_Projector;

// Engine.StaticLightData
struct PropertyOffsets_StaticLightData
{
	PropertyOffset HasLightmap;
};
// A further class needs the same pair of struct and inline instance, and its entries also have to
// be bound at start-up; declaring them here only makes room for the offsets.
inline PropertyOffsets_StaticLightData PropOffsets_StaticLightData;
