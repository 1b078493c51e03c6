#pragma once

#include "level/actors.h"

// The Engine classes that only Unreal 227 has natively.

QE_DECLARE_NATIVE_CLASS(U227SkeletalMeshInstance, UObject)
QE_DECLARE_NATIVE_CLASS(U227AnimationNotify, UObject)
QE_DECLARE_NATIVE_CLASS(UStaticLightData, UObject)
QE_DECLARE_NATIVE_CLASS(UStaticMeshActor, UActor)
QE_DECLARE_NATIVE_CLASS(UInventoryAttachment, UActor)
QE_DECLARE_NATIVE_CLASS(UWeaponAttachment, UInventoryAttachment)
QE_DECLARE_NATIVE_CLASS(UWeaponMuzzleFlash, UInventoryAttachment)
QE_DECLARE_NATIVE_CLASS(U227Projector, UActor)
QE_DECLARE_NATIVE_CLASS(UDynamicZoneInfo, UZoneInfo)
