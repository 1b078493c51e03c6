#pragma once

#include "core/url.h"
#include "level/actor.h"

// The Engine package's actor classes. Their state is their script properties;
// only LevelInfo and Decal keep native members of their own.

QE_DECLARE_NATIVE_CLASS(ULight, UActor)
QE_DECLARE_NATIVE_CLASS(UInventory, UActor)
QE_DECLARE_NATIVE_CLASS(UWeapon, UInventory)
QE_DECLARE_NATIVE_CLASS(UNavigationPoint, UActor)
QE_DECLARE_NATIVE_CLASS(ULiftExit, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(ULiftCenter, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UWarpZoneMarker, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UInventorySpot, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UTriggerMarker, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UButtonMarker, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UPlayerStart, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UTeleporter, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UPathNode, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UDecoration, UActor)
QE_DECLARE_NATIVE_CLASS(UCarcass, UDecoration)
QE_DECLARE_NATIVE_CLASS(UProjectile, UActor)
QE_DECLARE_NATIVE_CLASS(UKeypoint, UActor)
// The script class is spelled "locationid".
QE_DECLARE_NATIVE_CLASS(Ulocationid, UKeypoint)
QE_DECLARE_NATIVE_CLASS(UInterpolationPoint, UKeypoint)
QE_DECLARE_NATIVE_CLASS(UTriggers, UActor)
QE_DECLARE_NATIVE_CLASS(UTrigger, UTriggers)
QE_DECLARE_NATIVE_CLASS(UHUD, UActor)
QE_DECLARE_NATIVE_CLASS(UMenu, UActor)
QE_DECLARE_NATIVE_CLASS(UInfo, UActor)
QE_DECLARE_NATIVE_CLASS(UMutator, UInfo)
QE_DECLARE_NATIVE_CLASS(UGameInfo, UInfo)
QE_DECLARE_NATIVE_CLASS(UZoneInfo, UInfo)

class ULevelInfo : public UZoneInfo
{
	QE_NATIVE_CLASS(ULevelInfo)
public:
	using UZoneInfo::UZoneInfo;

	// The URL of the loaded map; the engine stores it here and reads its options.
	URL LevelURL;
};

QE_DECLARE_NATIVE_CLASS(UWarpZoneInfo, UZoneInfo)
QE_DECLARE_NATIVE_CLASS(USkyZoneInfo, UZoneInfo)
QE_DECLARE_NATIVE_CLASS(USavedMove, UInfo)
QE_DECLARE_NATIVE_CLASS(UReplicationInfo, UInfo)
QE_DECLARE_NATIVE_CLASS(UPlayerReplicationInfo, UReplicationInfo)
QE_DECLARE_NATIVE_CLASS(UGameReplicationInfo, UReplicationInfo)
QE_DECLARE_NATIVE_CLASS(UInternetInfo, UInfo)

class UDecal : public UActor
{
	QE_NATIVE_CLASS(UDecal)
public:
	using UActor::UActor;

	// The BSP records that hold a fragment of this decal; detaching removes the
	// decal's fragments from each of them.
	Array<BspNode*> AttachedSurfaces;
};

QE_DECLARE_NATIVE_CLASS(USpawnNotify, UActor)
QE_DECLARE_NATIVE_CLASS(UBrush, UActor)
QE_DECLARE_NATIVE_CLASS(UMover, UBrush)
QE_DECLARE_NATIVE_CLASS(UPawn, UActor)
QE_DECLARE_NATIVE_CLASS(UScout, UPawn)
QE_DECLARE_NATIVE_CLASS(UPlayerPawn, UPawn)
QE_DECLARE_NATIVE_CLASS(UCamera, UPlayerPawn)
