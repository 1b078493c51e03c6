/*
 * Gives native code typed access to script properties of a set of engine classes. Each accessor
 * hands the object and an offset from its class's PropOffsets block to PropertyAccess, and the
 * caller picks the type T. The classes declare no data members for these properties, so the offset
 * blocks have to be bound before an accessor is first used. Classes without accessors are declared
 * by a single macro line, and a base class has to stand above the classes that derive from it.
 */
#pragma once

#include "package/propertyoffset.h"
#include "level/actors.h"
#include "level/propertyoffsets_227.h"

// The Engine classes that only Unreal 227 has natively.

QE_DECLARE_NATIVE_CLASS(U227SkeletalMeshInstance, UObject)

class U227AnimationNotify : public UObject
{
	// The inherited constructors below are the only ones written out here, so an object is built
	// just as a plain UObject is.
	QE_NATIVE_CLASS(U227AnimationNotify)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_AnimationNotify).
	template<typename T> decltype(auto) AnimationNotify() { return PropertyAccess<T>(this, PropOffsets_AnimationNotify.AnimationNotify); }
	// T has to fit the type the script declares for the property, because neither the accessor nor
	// its name states one. The same holds for the other accessors in this header.
	template<typename T> decltype(auto) NumNotifies() { return PropertyAccess<T>(this, PropOffsets_AnimationNotify.NumNotifies); }
	template<typename T> decltype(auto) Owner() { return PropertyAccess<T>(this, PropOffsets_AnimationNotify.Owner); }
	template<typename T> decltype(auto) bInitialized() { return PropertyAccess<T>(this, PropOffsets_AnimationNotify.bInitialized); }
	// The spelling follows the member of the offset block, so the two can only be renamed
	// together.
	template<typename T> decltype(auto) bErrorOccured() { return PropertyAccess<T>(this, PropOffsets_AnimationNotify.bErrorOccured); }
};

// Derives from UObject, not UActor, so it has no place in the collision hash, which takes actors.
class UStaticLightData : public UObject
{
	QE_NATIVE_CLASS(UStaticLightData)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_StaticLightData).
	template<typename T> decltype(auto) HasLightmap() { return PropertyAccess<T>(this, PropOffsets_StaticLightData.HasLightmap); }
};

// UInventoryAttachment has to be complete before the two weapon classes below, which derive from
// it and inherit its constructors.
QE_DECLARE_NATIVE_CLASS(UStaticMeshActor, UActor)
QE_DECLARE_NATIVE_CLASS(UInventoryAttachment, UActor)

class UWeaponAttachment : public UInventoryAttachment
{
	QE_NATIVE_CLASS(UWeaponAttachment)
public:
	using UInventoryAttachment::UInventoryAttachment;

	// Script properties, through the offsets bound at start-up (PropOffsets_WeaponAttachment).
	template<typename T> decltype(auto) bCopyDisplay() { return PropertyAccess<T>(this, PropOffsets_WeaponAttachment.bCopyDisplay); }
	// decltype(auto) passes on exactly what PropertyAccess returns. If that is a reference, the
	// caller can assign through it; a plain auto return would make a copy.
	template<typename T> decltype(auto) WeaponOwner() { return PropertyAccess<T>(this, PropOffsets_WeaponAttachment.WeaponOwner); }
	template<typename T> decltype(auto) MyMuzzleFlash() { return PropertyAccess<T>(this, PropOffsets_WeaponAttachment.MyMuzzleFlash); }
	template<typename T> decltype(auto) LastUpdateTime() { return PropertyAccess<T>(this, PropOffsets_WeaponAttachment.LastUpdateTime); }
};

// A sibling of UWeaponAttachment: a cast from one to the other fails, and what they share comes
// through UInventoryAttachment.
class UWeaponMuzzleFlash : public UInventoryAttachment
{
	QE_NATIVE_CLASS(UWeaponMuzzleFlash)
public:
	using UInventoryAttachment::UInventoryAttachment;

	// Script properties, through the offsets bound at start-up (PropOffsets_WeaponMuzzleFlash).
	template<typename T> decltype(auto) bConstantMuzzle() { return PropertyAccess<T>(this, PropOffsets_WeaponMuzzleFlash.bConstantMuzzle); }
	// Each flag has its own offset entry and is reached on its own, so setting one through its
	// accessor does not update the others.
	template<typename T> decltype(auto) bStrobeMuzzle() { return PropertyAccess<T>(this, PropOffsets_WeaponMuzzleFlash.bStrobeMuzzle); }
	template<typename T> decltype(auto) bFlashTimer() { return PropertyAccess<T>(this, PropOffsets_WeaponMuzzleFlash.bFlashTimer); }
	template<typename T> decltype(auto) bCurrentlyVisible() { return PropertyAccess<T>(this, PropOffsets_WeaponMuzzleFlash.bCurrentlyVisible); }
};

// Derives straight from UActor, so code that sorts actors into pawns, movers and zone infos puts a
// projector with the remaining ones.
class U227Projector : public UActor
{
	QE_NATIVE_CLASS(U227Projector)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Projector).
	template<typename T> decltype(auto) FrustumPlanes() { return PropertyAccess<T>(this, PropOffsets_Projector.FrustumPlanes); }
	template<typename T> decltype(auto) DecalActors() { return PropertyAccess<T>(this, PropOffsets_Projector.DecalActors); }
	template<typename T> decltype(auto) DecalNodes() { return PropertyAccess<T>(this, PropOffsets_Projector.DecalNodes); }
	// Inside this class the plain name Box means this accessor and hides the Box type. Code added
	// here that needs the type has to qualify it, for example as ::Box.
	template<typename T> decltype(auto) Box() { return PropertyAccess<T>(this, PropOffsets_Projector.Box); }
	template<typename T> decltype(auto) VisBox() { return PropertyAccess<T>(this, PropOffsets_Projector.VisBox); }
	template<typename T> decltype(auto) TexData() { return PropertyAccess<T>(this, PropOffsets_Projector.TexData); }
	template<typename T> decltype(auto) ProjectTexture() { return PropertyAccess<T>(this, PropOffsets_Projector.ProjectTexture); }
	template<typename T> decltype(auto) FOV() { return PropertyAccess<T>(this, PropOffsets_Projector.FOV); }
	template<typename T> decltype(auto) MaxDistance() { return PropertyAccess<T>(this, PropOffsets_Projector.MaxDistance); }
	template<typename T> decltype(auto) ProjectorScale() { return PropertyAccess<T>(this, PropOffsets_Projector.ProjectorScale); }
	template<typename T> decltype(auto) ProjectStyle() { return PropertyAccess<T>(this, PropOffsets_Projector.ProjectStyle); }
	template<typename T> decltype(auto) bProjectActors() { return PropertyAccess<T>(this, PropOffsets_Projector.bProjectActors); }
	template<typename T> decltype(auto) bProjectBSPBackfaces() { return PropertyAccess<T>(this, PropOffsets_Projector.bProjectBSPBackfaces); }
	template<typename T> decltype(auto) bProjectMeshBackfaces() { return PropertyAccess<T>(this, PropOffsets_Projector.bProjectMeshBackfaces); }
	template<typename T> decltype(auto) bProjectBSP() { return PropertyAccess<T>(this, PropOffsets_Projector.bProjectBSP); }
	template<typename T> decltype(auto) bGradualFade() { return PropertyAccess<T>(this, PropOffsets_Projector.bGradualFade); }
	template<typename T> decltype(auto) bUseBetterActorAttach() { return PropertyAccess<T>(this, PropOffsets_Projector.bUseBetterActorAttach); }
	template<typename T> decltype(auto) bHasAttached() { return PropertyAccess<T>(this, PropOffsets_Projector.bHasAttached); }
	template<typename T> decltype(auto) bProjecting() { return PropertyAccess<T>(this, PropOffsets_Projector.bProjecting); }
};

// Because it is a UZoneInfo, a cast to that class succeeds. A trace therefore accepts it through
// the ZoneInfos filter and not through Others.
class UDynamicZoneInfo : public UZoneInfo
{
	QE_NATIVE_CLASS(UDynamicZoneInfo)
public:
	using UZoneInfo::UZoneInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_DynamicZoneInfo).
	template<typename T> decltype(auto) NextDynamicZone() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.NextDynamicZone); }
	template<typename T> decltype(auto) ZoneAreaType() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.ZoneAreaType); }
	// BoxMin and BoxMax are separate properties, and the accessors do not check that one lies
	// below the other.
	template<typename T> decltype(auto) BoxMin() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.BoxMin); }
	template<typename T> decltype(auto) BoxMax() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.BoxMax); }
	template<typename T> decltype(auto) CylinderSize() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.CylinderSize); }
	template<typename T> decltype(auto) SphereSize() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.SphereSize); }
	template<typename T> decltype(auto) MatchOnlyZone() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.MatchOnlyZone); }
	template<typename T> decltype(auto) bUseRelativeToRotation() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.bUseRelativeToRotation); }
	template<typename T> decltype(auto) bMovesForceTouchUpdate() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.bMovesForceTouchUpdate); }
	template<typename T> decltype(auto) bUpdateTouchers() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.bUpdateTouchers); }
	// Like the rest of the block this reads the stored property and computes nothing, so it is as
	// recent as the last write to it.
	template<typename T> decltype(auto) OldPose() { return PropertyAccess<T>(this, PropOffsets_DynamicZoneInfo.OldPose); }
};
