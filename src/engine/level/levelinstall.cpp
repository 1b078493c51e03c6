/*
 * Hands the level library's native classes and property tables to the engine at start-up.
 * InstallLevelSubsystem installs the script runtime, passes on RegisterNativeClasses as a callback
 * and adds the three groups of bound tables. The callback later receives a package manager and
 * ties C++ types to class names in the Engine package. When that manager runs Unreal 227, it goes
 * on with further Engine classes and those of the Emitter package. The choice between games is
 * thus made per manager, inside the callback, and not at install time.
 */
#include "level/levelinstall.h"

#include "level/actors.h"
#include "level/classes227.h"
#include "level/emitters.h"
#include "level/level.h"
#include "level/model.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"

namespace
{
	// Each call ties a C++ type to a package, a class name and the name of its parent class. The
	// parent is given without a package. Parents come before their children throughout, so a new
	// class belongs below its parent's line; only Object and Primitive are named as parents
	// without being registered here.
	void RegisterNativeClasses(PackageManager& m)
	{
		// The package names are built once and shared by the calls below; the Emitter one is used
		// only in the 227 branch.
		NameString emitter("Emitter");
		NameString engine("Engine");

		m.RegisterNativeClass<UModel>(engine, "Model", "Primitive");
		m.RegisterNativeClass<ULevelBase>(engine, "LevelBase", "Object");
		m.RegisterNativeClass<ULevel>(engine, "Level", "LevelBase");
		m.RegisterNativeClass<ULevelSummary>(engine, "LevelSummary", "Object");
		// These five are the container objects in which older packages keep a model's polygons,
		// nodes, surfaces, vectors and vertices. They must stay registered for such packages even
		// though UModel has arrays of its own for the same records.
		m.RegisterNativeClass<UPolys>(engine, "Polys", "Object");
		m.RegisterNativeClass<UBspNodes>(engine, "BspNodes", "Object");
		m.RegisterNativeClass<UBspSurfs>(engine, "BspSurfs", "Object");
		m.RegisterNativeClass<UVectors>(engine, "Vectors", "Object");
		m.RegisterNativeClass<UVerts>(engine, "Verts", "Object");
		// Root of the actor classes below. A chain can be several steps long: Camera names
		// PlayerPawn, which names Pawn, which names Actor.
		m.RegisterNativeClass<UActor>(engine, "Actor", "Object");
		m.RegisterNativeClass<ULight>(engine, "Light", "Actor");
		m.RegisterNativeClass<UInventory>(engine, "Inventory", "Actor");
		m.RegisterNativeClass<UWeapon>(engine, "Weapon", "Inventory");
		m.RegisterNativeClass<UNavigationPoint>(engine, "NavigationPoint", "Actor");
		m.RegisterNativeClass<ULiftExit>(engine, "LiftExit", "NavigationPoint");
		m.RegisterNativeClass<ULiftCenter>(engine, "LiftCenter", "NavigationPoint");
		m.RegisterNativeClass<UWarpZoneMarker>(engine, "WarpZoneMarker", "NavigationPoint");
		m.RegisterNativeClass<UInventorySpot>(engine, "InventorySpot", "NavigationPoint");
		m.RegisterNativeClass<UTriggerMarker>(engine, "TriggerMarker", "NavigationPoint");
		m.RegisterNativeClass<UButtonMarker>(engine, "ButtonMarker", "NavigationPoint");
		m.RegisterNativeClass<UPlayerStart>(engine, "PlayerStart", "NavigationPoint");
		m.RegisterNativeClass<UTeleporter>(engine, "Teleporter", "NavigationPoint");
		m.RegisterNativeClass<UPathNode>(engine, "PathNode", "NavigationPoint");
		m.RegisterNativeClass<UDecoration>(engine, "Decoration", "Actor");
		m.RegisterNativeClass<UCarcass>(engine, "Carcass", "Decoration");
		m.RegisterNativeClass<UProjectile>(engine, "Projectile", "Actor");
		m.RegisterNativeClass<UKeypoint>(engine, "Keypoint", "Actor");
		m.RegisterNativeClass<Ulocationid>(engine, "locationid", "Keypoint");
		m.RegisterNativeClass<UInterpolationPoint>(engine, "InterpolationPoint", "Keypoint");
		m.RegisterNativeClass<UTriggers>(engine, "Triggers", "Actor");
		m.RegisterNativeClass<UTrigger>(engine, "Trigger", "Triggers");
		m.RegisterNativeClass<UHUD>(engine, "HUD", "Actor");
		m.RegisterNativeClass<UMenu>(engine, "Menu", "Actor");
		m.RegisterNativeClass<UInfo>(engine, "Info", "Actor");
		m.RegisterNativeClass<UMutator>(engine, "Mutator", "Info");
		m.RegisterNativeClass<UGameInfo>(engine, "GameInfo", "Info");
		m.RegisterNativeClass<UZoneInfo>(engine, "ZoneInfo", "Info");
		// A LevelInfo is itself a ZoneInfo, which fits UModel::FindRegion answering the LevelInfo
		// for a point whose zone has no actor.
		m.RegisterNativeClass<ULevelInfo>(engine, "LevelInfo", "ZoneInfo");
		m.RegisterNativeClass<UWarpZoneInfo>(engine, "WarpZoneInfo", "ZoneInfo");
		m.RegisterNativeClass<USkyZoneInfo>(engine, "SkyZoneInfo", "ZoneInfo");
		m.RegisterNativeClass<USavedMove>(engine, "SavedMove", "Info");
		m.RegisterNativeClass<UReplicationInfo>(engine, "ReplicationInfo", "Info");
		m.RegisterNativeClass<UPlayerReplicationInfo>(engine, "PlayerReplicationInfo", "ReplicationInfo");
		m.RegisterNativeClass<UGameReplicationInfo>(engine, "GameReplicationInfo", "ReplicationInfo");
		m.RegisterNativeClass<UInternetInfo>(engine, "InternetInfo", "Info");
		m.RegisterNativeClass<UDecal>(engine, "Decal", "Actor");
		m.RegisterNativeClass<USpawnNotify>(engine, "SpawnNotify", "Actor");
		m.RegisterNativeClass<UBrush>(engine, "Brush", "Actor");
		m.RegisterNativeClass<UMover>(engine, "Mover", "Brush");
		m.RegisterNativeClass<UPawn>(engine, "Pawn", "Actor");
		m.RegisterNativeClass<UScout>(engine, "Scout", "Pawn");
		m.RegisterNativeClass<UPlayerPawn>(engine, "PlayerPawn", "Pawn");
		m.RegisterNativeClass<UCamera>(engine, "Camera", "PlayerPawn");

		// Other games never get these classes, so code that looks one up by name has to allow for
		// its absence.
		if (m.IsUnreal227())
		{
			// The 227 in some C++ type names stays on the C++ side; the registered name is the
			// plain one, here SkeletalMeshInstance.
			m.RegisterNativeClass<U227SkeletalMeshInstance>(engine, "SkeletalMeshInstance", "Object");
			m.RegisterNativeClass<U227AnimationNotify>(engine, "AnimationNotify", "Object");
			m.RegisterNativeClass<UStaticLightData>(engine, "StaticLightData", "Object");
			m.RegisterNativeClass<UStaticMeshActor>(engine, "StaticMeshActor", "Actor");
			m.RegisterNativeClass<UInventoryAttachment>(engine, "InventoryAttachment", "Actor");
			m.RegisterNativeClass<UWeaponAttachment>(engine, "WeaponAttachment", "InventoryAttachment");
			m.RegisterNativeClass<UWeaponMuzzleFlash>(engine, "WeaponMuzzleFlash", "InventoryAttachment");
			m.RegisterNativeClass<U227Projector>(engine, "Projector", "Actor");
			m.RegisterNativeClass<UDynamicZoneInfo>(engine, "DynamicZoneInfo", "ZoneInfo");
			// The class lives in Emitter while its parent Light is registered in Engine, so a
			// parent may come from the other package.
			m.RegisterNativeClass<UDistantLightActor>(emitter, "DistantLightActor", "Light");
			m.RegisterNativeClass<UEmitterRC>(emitter, "EmitterRC", "Actor");
			m.RegisterNativeClass<UXParticleEmitter>(emitter, "XParticleEmitter", "Actor");
			m.RegisterNativeClass<UXParticleForces>(emitter, "XParticleForces", "Actor");
			m.RegisterNativeClass<UVelocityForce>(emitter, "VelocityForce", "XParticleForces");
			m.RegisterNativeClass<UKillParticleForce>(emitter, "KillParticleForce", "XParticleForces");
			m.RegisterNativeClass<UParticleConcentrateForce>(emitter, "ParticleConcentrateForce", "XParticleForces");
			m.RegisterNativeClass<UXEmitter>(emitter, "XEmitter", "XParticleEmitter");
			m.RegisterNativeClass<UEmitterGarbageCollector>(emitter, "EmitterGarbageCollector", "Info");
			m.RegisterNativeClass<UXTrailParticle>(emitter, "XTrailParticle", "Actor");
			m.RegisterNativeClass<UXBeamEmitter>(emitter, "XBeamEmitter", "XEmitter");
			m.RegisterNativeClass<UXMeshEmitter>(emitter, "XMeshEmitter", "XEmitter");
			m.RegisterNativeClass<UXSpriteEmitter>(emitter, "XSpriteEmitter", "XEmitter");
			m.RegisterNativeClass<UXWeatherEmitter>(emitter, "XWeatherEmitter", "XParticleEmitter");
			m.RegisterNativeClass<UXTrailEmitter>(emitter, "XTrailEmitter", "XEmitter");
			m.RegisterNativeClass<UXRainRestrictionVolume>(emitter, "XRainRestrictionVolume", "Actor");
		}
	}
}

void InstallLevelSubsystem()
{
	InstallLevelScriptRuntime();
	// The function is only handed over here; it needs a package manager, which this install
	// doesn't have.
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddLevelBoundTables();
	AddActorBoundTables();
	// Added whatever the game, unlike the 227 classes, because no package manager is at hand here
	// to ask.
	Add227BoundTables();
}
