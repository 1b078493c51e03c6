/*
 * Gives C++ code typed access to the script properties of the Engine package's actor classes. A
 * call on an object adds nothing to it: the accessor takes the class's offset table, which
 * start-up must have bound first, and returns the property in place, so reading and writing go
 * through the same call. Base classes come before the classes built on them, and a derived object
 * uses the base's accessors with the base's table. LevelInfo, Decal and Mover also hold ordinary
 * C++ members, which no offset table describes.
 */
#pragma once

#include "core/color.h"
#include "core/coords.h"
#include "package/propertyoffset.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "core/url.h"
#include "core/vec.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "level/propertyoffsets_level.h"

#include <optional>
#include <string>

// The Engine package's actor classes. Their state is their script properties;
// only LevelInfo and Decal keep native members of their own.

QE_DECLARE_NATIVE_CLASS(ULight, UActor)

class UInventory : public UActor
{
	// A weapon is an inventory item too, so these accessors also serve UWeapon objects and still
	// go through PropOffsets_Inventory there.
	QE_NATIVE_CLASS(UInventory)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Inventory).
	int32_t& AbsorptionPriority() { return PropertyRef<int32_t>(this, PropOffsets_Inventory.AbsorptionPriority); }
	// Object properties come back as UObject*&, whatever class the script declares. Cast and test
	// for null before use; an assignment through the reference is not checked against the script's
	// class.
	UObject*& ActivateSound() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.ActivateSound); }
	int32_t& ArmorAbsorption() { return PropertyRef<int32_t>(this, PropOffsets_Inventory.ArmorAbsorption); }
	// A byte: the range is 0 to 255, and storing 256 leaves 0.
	uint8_t& AutoSwitchPriority() { return PropertyRef<uint8_t>(this, PropOffsets_Inventory.AutoSwitchPriority); }
	float& BobDamping() { return PropertyRef<float>(this, PropOffsets_Inventory.BobDamping); }
	// Signed and not clamped by the accessor, so code that subtracts has to stop at zero itself.
	int32_t& Charge() { return PropertyRef<int32_t>(this, PropOffsets_Inventory.Charge); }
	UObject*& DeActivateSound() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.DeActivateSound); }
	// A byte count goes from 255 back to 0, so a comparison with OldFlashCount should ask whether
	// they differ, not which is larger.
	uint8_t& FlashCount() { return PropertyRef<uint8_t>(this, PropOffsets_Inventory.FlashCount); }
	UObject*& Icon() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.Icon); }
	uint8_t& InventoryGroup() { return PropertyRef<uint8_t>(this, PropOffsets_Inventory.InventoryGroup); }
	// The reference points into the object. Copy the string if it must outlast the actor or stay
	// the same while script runs.
	std::string& ItemArticle() { return PropertyRef<std::string>(this, PropOffsets_Inventory.ItemArticle); }
	// The type does not tell a class from an instance: both are UObject pointers, and the caller
	// has to know which one the property holds.
	UObject*& ItemMessageClass() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.ItemMessageClass); }
	std::string& ItemName() { return PropertyRef<std::string>(this, PropOffsets_Inventory.ItemName); }
	std::string& M_Activated() { return PropertyRef<std::string>(this, PropOffsets_Inventory.M_Activated); }
	std::string& M_Deactivated() { return PropertyRef<std::string>(this, PropOffsets_Inventory.M_Deactivated); }
	std::string& M_Selected() { return PropertyRef<std::string>(this, PropOffsets_Inventory.M_Selected); }
	float& MaxDesireability() { return PropertyRef<float>(this, PropOffsets_Inventory.MaxDesireability); }
	UObject*& MuzzleFlashMesh() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.MuzzleFlashMesh); }
	float& MuzzleFlashScale() { return PropertyRef<float>(this, PropOffsets_Inventory.MuzzleFlashScale); }
	uint8_t& MuzzleFlashStyle() { return PropertyRef<uint8_t>(this, PropOffsets_Inventory.MuzzleFlashStyle); }
	UObject*& MuzzleFlashTexture() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.MuzzleFlashTexture); }
	UObject*& NextArmor() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.NextArmor); }
	// Separate storage from FlashCount; writing one leaves the other as it was.
	uint8_t& OldFlashCount() { return PropertyRef<uint8_t>(this, PropOffsets_Inventory.OldFlashCount); }
	std::string& PickupMessage() { return PropertyRef<std::string>(this, PropOffsets_Inventory.PickupMessage); }
	UObject*& PickupMessageClass() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.PickupMessageClass); }
	UObject*& PickupSound() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.PickupSound); }
	UObject*& PickupViewMesh() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.PickupViewMesh); }
	float& PickupViewScale() { return PropertyRef<float>(this, PropOffsets_Inventory.PickupViewScale); }
	// A NameString, not text: compare it with another name, ask IsNone for the empty one, and use
	// ToString where a string is needed.
	NameString& PlayerLastTouched() { return PropertyRef<NameString>(this, PropOffsets_Inventory.PlayerLastTouched); }
	UObject*& PlayerViewMesh() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.PlayerViewMesh); }
	// The whole vector by reference, so a single component can be changed in place.
	vec3& PlayerViewOffset() { return PropertyRef<vec3>(this, PropOffsets_Inventory.PlayerViewOffset); }
	float& PlayerViewScale() { return PropertyRef<float>(this, PropOffsets_Inventory.PlayerViewScale); }
	NameString& ProtectionType1() { return PropertyRef<NameString>(this, PropOffsets_Inventory.ProtectionType1); }
	NameString& ProtectionType2() { return PropertyRef<NameString>(this, PropOffsets_Inventory.ProtectionType2); }
	UObject*& RespawnSound() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.RespawnSound); }
	float& RespawnTime() { return PropertyRef<float>(this, PropOffsets_Inventory.RespawnTime); }
	UObject*& StatusIcon() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.StatusIcon); }
	UObject*& ThirdPersonMesh() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.ThirdPersonMesh); }
	float& ThirdPersonScale() { return PropertyRef<float>(this, PropOffsets_Inventory.ThirdPersonScale); }
	// C++ has no reference to a packed flag, so flags come back by value as a BitfieldBool, and
	// assigning to the returned value sets the property. Read it into a plain bool to keep a
	// snapshot; with auto the variable would be the BitfieldBool itself.
	BitfieldBool bActivatable() { return PropertyBool(this, PropOffsets_Inventory.bActivatable); }
	BitfieldBool bActive() { return PropertyBool(this, PropOffsets_Inventory.bActive); }
	BitfieldBool bAmbientGlow() { return PropertyBool(this, PropOffsets_Inventory.bAmbientGlow); }
	BitfieldBool bDisplayableInv() { return PropertyBool(this, PropOffsets_Inventory.bDisplayableInv); }
	BitfieldBool bFirstFrame() { return PropertyBool(this, PropOffsets_Inventory.bFirstFrame); }
	BitfieldBool bHeldItem() { return PropertyBool(this, PropOffsets_Inventory.bHeldItem); }
	BitfieldBool bInstantRespawn() { return PropertyBool(this, PropOffsets_Inventory.bInstantRespawn); }
	BitfieldBool bIsAnArmor() { return PropertyBool(this, PropOffsets_Inventory.bIsAnArmor); }
	BitfieldBool bMuzzleFlashParticles() { return PropertyBool(this, PropOffsets_Inventory.bMuzzleFlashParticles); }
	BitfieldBool bRotatingPickup() { return PropertyBool(this, PropOffsets_Inventory.bRotatingPickup); }
	BitfieldBool bSleepTouch() { return PropertyBool(this, PropOffsets_Inventory.bSleepTouch); }
	BitfieldBool bSteadyFlash3rd() { return PropertyBool(this, PropOffsets_Inventory.bSteadyFlash3rd); }
	BitfieldBool bSteadyToggle() { return PropertyBool(this, PropOffsets_Inventory.bSteadyToggle); }
	BitfieldBool bToggleSteadyFlash() { return PropertyBool(this, PropOffsets_Inventory.bToggleSteadyFlash); }
	BitfieldBool bTossedOut() { return PropertyBool(this, PropOffsets_Inventory.bTossedOut); }
	// Follows the flags because the accessors are sorted with capitals before small letters. Their
	// order here has no effect on where a property lies; that comes from the offset table.
	UObject*& myMarker() { return PropertyRef<UObject*>(this, PropOffsets_Inventory.myMarker); }
};

// Adds the weapon's own properties to those of UInventory. Two tables are in use on one object:
// Charge() goes through PropOffsets_Inventory and AIRating() through PropOffsets_Weapon, so both
// have to be bound before a weapon is used.
class UWeapon : public UInventory
{
	QE_NATIVE_CLASS(UWeapon)
public:
	using UInventory::UInventory;

	// Script properties, through the offsets bound at start-up (PropOffsets_Weapon).
	float& AIRating() { return PropertyRef<float>(this, PropOffsets_Weapon.AIRating); }
	Rotator& AdjustedAim() { return PropertyRef<Rotator>(this, PropOffsets_Weapon.AdjustedAim); }
	// Independent of MyDamageType, which holds the other name; neither falls back to the other
	// when it is None.
	NameString& AltDamageType() { return PropertyRef<NameString>(this, PropOffsets_Weapon.AltDamageType); }
	UObject*& AltFireSound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.AltFireSound); }
	// Stored apart from ProjectileClass, as AltProjectileSpeed is from ProjectileSpeed and
	// AltRefireRate from RefireRate. Code that changes one of a pair has to decide about the
	// other.
	UObject*& AltProjectileClass() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.AltProjectileClass); }
	float& AltProjectileSpeed() { return PropertyRef<float>(this, PropOffsets_Weapon.AltProjectileSpeed); }
	float& AltRefireRate() { return PropertyRef<float>(this, PropOffsets_Weapon.AltRefireRate); }
	// An object reference in spite of its name, so it cannot be compared with a NameString or
	// printed as text.
	UObject*& AmmoName() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.AmmoName); }
	UObject*& AmmoType() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.AmmoType); }
	UObject*& CockingSound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.CockingSound); }
	std::string& DeathMessage() { return PropertyRef<std::string>(this, PropOffsets_Weapon.DeathMessage); }
	vec3& FireOffset() { return PropertyRef<vec3>(this, PropOffsets_Weapon.FireOffset); }
	UObject*& FireSound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.FireSound); }
	float& FiringSpeed() { return PropertyRef<float>(this, PropOffsets_Weapon.FiringSpeed); }
	float& FlareOffset() { return PropertyRef<float>(this, PropOffsets_Weapon.FlareOffset); }
	float& FlashC() { return PropertyRef<float>(this, PropOffsets_Weapon.FlashC); }
	float& FlashLength() { return PropertyRef<float>(this, PropOffsets_Weapon.FlashLength); }
	float& FlashO() { return PropertyRef<float>(this, PropOffsets_Weapon.FlashO); }
	// An integer, where FlashC, FlashO and FlashY are floats: assigning 2.9 through this reference
	// stores 2.
	int32_t& FlashS() { return PropertyRef<int32_t>(this, PropOffsets_Weapon.FlashS); }
	float& FlashTime() { return PropertyRef<float>(this, PropOffsets_Weapon.FlashTime); }
	float& FlashY() { return PropertyRef<float>(this, PropOffsets_Weapon.FlashY); }
	UObject*& MFTexture() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.MFTexture); }
	float& MaxTargetRange() { return PropertyRef<float>(this, PropOffsets_Weapon.MaxTargetRange); }
	std::string& MessageNoAmmo() { return PropertyRef<std::string>(this, PropOffsets_Weapon.MessageNoAmmo); }
	UObject*& Misc1Sound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.Misc1Sound); }
	UObject*& Misc2Sound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.Misc2Sound); }
	UObject*& Misc3Sound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.Misc3Sound); }
	UObject*& MuzzleFlare() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.MuzzleFlare); }
	float& MuzzleScale() { return PropertyRef<float>(this, PropOffsets_Weapon.MuzzleScale); }
	NameString& MyDamageType() { return PropertyRef<NameString>(this, PropOffsets_Weapon.MyDamageType); }
	// The whole Color by reference, so one channel can be changed without rebuilding the value.
	Color& NameColor() { return PropertyRef<Color>(this, PropOffsets_Weapon.NameColor); }
	// A 32-bit count, unlike the byte ReloadCount: copying 300 from here to there would leave 300
	// - 256 = 44.
	int32_t& PickupAmmoCount() { return PropertyRef<int32_t>(this, PropOffsets_Weapon.PickupAmmoCount); }
	UObject*& ProjectileClass() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.ProjectileClass); }
	float& ProjectileSpeed() { return PropertyRef<float>(this, PropOffsets_Weapon.ProjectileSpeed); }
	float& RefireRate() { return PropertyRef<float>(this, PropOffsets_Weapon.RefireRate); }
	uint8_t& ReloadCount() { return PropertyRef<uint8_t>(this, PropOffsets_Weapon.ReloadCount); }
	UObject*& SelectSound() { return PropertyRef<UObject*>(this, PropOffsets_Weapon.SelectSound); }
	// Accessors keep the spelling of the offset table's members, capitals included, which is why a
	// few begin with a small letter.
	float& aimerror() { return PropertyRef<float>(this, PropOffsets_Weapon.aimerror); }
	BitfieldBool bAltInstantHit() { return PropertyBool(this, PropOffsets_Weapon.bAltInstantHit); }
	BitfieldBool bAltWarnTarget() { return PropertyBool(this, PropOffsets_Weapon.bAltWarnTarget); }
	BitfieldBool bCanThrow() { return PropertyBool(this, PropOffsets_Weapon.bCanThrow); }
	BitfieldBool bChangeWeapon() { return PropertyBool(this, PropOffsets_Weapon.bChangeWeapon); }
	BitfieldBool bDrawMuzzleFlash() { return PropertyBool(this, PropOffsets_Weapon.bDrawMuzzleFlash); }
	BitfieldBool bHideWeapon() { return PropertyBool(this, PropOffsets_Weapon.bHideWeapon); }
	BitfieldBool bInstantHit() { return PropertyBool(this, PropOffsets_Weapon.bInstantHit); }
	BitfieldBool bLockedOn() { return PropertyBool(this, PropOffsets_Weapon.bLockedOn); }
	BitfieldBool bMeleeWeapon() { return PropertyBool(this, PropOffsets_Weapon.bMeleeWeapon); }
	// Not a flag like its neighbours: a full byte, returned by reference, which can hold values
	// other than 0 and 1. Test it against zero rather than against 1.
	uint8_t& bMuzzleFlash() { return PropertyRef<uint8_t>(this, PropOffsets_Weapon.bMuzzleFlash); }
	BitfieldBool bOwnsCrosshair() { return PropertyBool(this, PropOffsets_Weapon.bOwnsCrosshair); }
	BitfieldBool bPointing() { return PropertyBool(this, PropOffsets_Weapon.bPointing); }
	BitfieldBool bRapidFire() { return PropertyBool(this, PropOffsets_Weapon.bRapidFire); }
	BitfieldBool bRecommendAltSplashDamage() { return PropertyBool(this, PropOffsets_Weapon.bRecommendAltSplashDamage); }
	BitfieldBool bRecommendSplashDamage() { return PropertyBool(this, PropOffsets_Weapon.bRecommendSplashDamage); }
	BitfieldBool bSetFlashTime() { return PropertyBool(this, PropOffsets_Weapon.bSetFlashTime); }
	BitfieldBool bSpecialIcon() { return PropertyBool(this, PropOffsets_Weapon.bSpecialIcon); }
	BitfieldBool bSplashDamage() { return PropertyBool(this, PropOffsets_Weapon.bSplashDamage); }
	BitfieldBool bWarnTarget() { return PropertyBool(this, PropOffsets_Weapon.bWarnTarget); }
	BitfieldBool bWeaponStay() { return PropertyBool(this, PropOffsets_Weapon.bWeaponStay); }
	BitfieldBool bWeaponUp() { return PropertyBool(this, PropOffsets_Weapon.bWeaponUp); }
	// Three separate floats rather than a vector, so a change of all three takes three
	// assignments.
	float& shakemag() { return PropertyRef<float>(this, PropOffsets_Weapon.shakemag); }
	float& shaketime() { return PropertyRef<float>(this, PropOffsets_Weapon.shaketime); }
	float& shakevert() { return PropertyRef<float>(this, PropOffsets_Weapon.shakevert); }
};

// The base of the navigation classes that follow, from ULiftExit to UPathNode, so it has to be
// declared before them. What they share is read through PropOffsets_NavigationPoint whichever of
// them the object is.
class UNavigationPoint : public UActor
{
	QE_NATIVE_CLASS(UNavigationPoint)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_NavigationPoint).
	int32_t& ExtraCost() { return PropertyRef<int32_t>(this, PropOffsets_NavigationPoint.ExtraCost); }
	// Sixteen integers, indices 0 to 15, returned as a reference to the whole array. Bind the
	// result with auto&; plain auto would copy the array, and writes to the copy would not reach
	// the object.
	PropertyArray<int32_t, 16>& Paths() { return PropertyRef<PropertyArray<int32_t, 16>>(this, PropOffsets_NavigationPoint.Paths); }
	// The same shape as Paths but its own storage, so moving an entry from one to the other means
	// writing both.
	PropertyArray<int32_t, 16>& PrunedPaths() { return PropertyRef<PropertyArray<int32_t, 16>>(this, PropOffsets_NavigationPoint.PrunedPaths); }
	// A single object reference, not an array like the properties around it.
	UObject*& RouteCache() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.RouteCache); }
	// Holds object references directly, where Paths, PrunedPaths and upstreamPaths hold integers.
	// Entries can be null and need a cast before use.
	PropertyArray<UObject*, 16>& VisNoReachPaths() { return PropertyRef<PropertyArray<UObject*, 16>>(this, PropOffsets_NavigationPoint.VisNoReachPaths); }
	BitfieldBool bAutoBuilt() { return PropertyBool(this, PropOffsets_NavigationPoint.bAutoBuilt); }
	BitfieldBool bEndPoint() { return PropertyBool(this, PropOffsets_NavigationPoint.bEndPoint); }
	BitfieldBool bEndPointOnly() { return PropertyBool(this, PropOffsets_NavigationPoint.bEndPointOnly); }
	BitfieldBool bNeverUseStrafing() { return PropertyBool(this, PropOffsets_NavigationPoint.bNeverUseStrafing); }
	BitfieldBool bOneWayPath() { return PropertyBool(this, PropOffsets_NavigationPoint.bOneWayPath); }
	BitfieldBool bPlayerOnly() { return PropertyBool(this, PropOffsets_NavigationPoint.bPlayerOnly); }
	BitfieldBool bSpecialCost() { return PropertyBool(this, PropOffsets_NavigationPoint.bSpecialCost); }
	BitfieldBool bTwoWay() { return PropertyBool(this, PropOffsets_NavigationPoint.bTwoWay); }
	// The b here begins the word "best" and marks no flag: this is a signed integer that can be
	// read and written by reference.
	int32_t& bestPathWeight() { return PropertyRef<int32_t>(this, PropOffsets_NavigationPoint.bestPathWeight); }
	// Signed 32-bit arithmetic: a sum that passes 2147483647 is undefined in C++, so very large
	// costs should be limited before they are added.
	int32_t& cost() { return PropertyRef<int32_t>(this, PropOffsets_NavigationPoint.cost); }
	// One of several links to other objects of the level, each typed UObject*. A walk has to cast
	// at each step and stop at null or at an object of another class.
	UObject*& nextNavigationPoint() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.nextNavigationPoint); }
	// Together with prevOrdered this gives two links that are stored separately: inserting or
	// removing a point means updating both neighbours, since neither accessor keeps the other in
	// step.
	UObject*& nextOrdered() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.nextOrdered); }
	NameString& ownerTeam() { return PropertyRef<NameString>(this, PropOffsets_NavigationPoint.ownerTeam); }
	UObject*& prevOrdered() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.prevOrdered); }
	UObject*& previousPath() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.previousPath); }
	UObject*& startPath() { return PropertyRef<UObject*>(this, PropOffsets_NavigationPoint.startPath); }
	// A flag although its name lacks the usual b; it is assigned and read through BitfieldBool
	// like the rest.
	BitfieldBool taken() { return PropertyBool(this, PropOffsets_NavigationPoint.taken); }
	// Sixteen integers as in Paths, with the same index range of 0 to 15.
	PropertyArray<int32_t, 16>& upstreamPaths() { return PropertyRef<PropertyArray<int32_t, 16>>(this, PropOffsets_NavigationPoint.upstreamPaths); }
	int32_t& visitedWeight() { return PropertyRef<int32_t>(this, PropOffsets_NavigationPoint.visitedWeight); }
};

// Shares the properties of UNavigationPoint and adds those that tie the point to a lift. The lift
// itself is a plain object reference, which can be null.
class ULiftExit : public UNavigationPoint
{
	QE_NATIVE_CLASS(ULiftExit)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_LiftExit).
	float& LastTriggerTime() { return PropertyRef<float>(this, PropOffsets_LiftExit.LastTriggerTime); }
	// A name, not a reference: it identifies nothing until it is compared with the name another
	// object carries. MyLift is where an actual object is held.
	NameString& LiftTag() { return PropertyRef<NameString>(this, PropOffsets_LiftExit.LiftTag); }
	NameString& LiftTrigger() { return PropertyRef<NameString>(this, PropOffsets_LiftExit.LiftTrigger); }
	UObject*& MyLift() { return PropertyRef<UObject*>(this, PropOffsets_LiftExit.MyLift); }
	UObject*& RecommendedTrigger() { return PropertyRef<UObject*>(this, PropOffsets_LiftExit.RecommendedTrigger); }
};

// LastTriggerTime, LiftTag, LiftTrigger, MyLift and RecommendedTrigger appear here as in
// ULiftExit, but through another table and without a common base that declares them. Code that
// serves both classes has to cast to each in turn; calling the accessor of one on an object of the
// other would use the wrong offset.
class ULiftCenter : public UNavigationPoint
{
	QE_NATIVE_CLASS(ULiftCenter)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_LiftCenter).
	float& LastTriggerTime() { return PropertyRef<float>(this, PropOffsets_LiftCenter.LastTriggerTime); }
	// A vector in place, so its components can be adjusted one at a time.
	vec3& LiftOffset() { return PropertyRef<vec3>(this, PropOffsets_LiftCenter.LiftOffset); }
	NameString& LiftTag() { return PropertyRef<NameString>(this, PropOffsets_LiftCenter.LiftTag); }
	NameString& LiftTrigger() { return PropertyRef<NameString>(this, PropOffsets_LiftCenter.LiftTrigger); }
	float& MaxDist2D() { return PropertyRef<float>(this, PropOffsets_LiftCenter.MaxDist2D); }
	float& MaxZDiffAdd() { return PropertyRef<float>(this, PropOffsets_LiftCenter.MaxZDiffAdd); }
	UObject*& MyLift() { return PropertyRef<UObject*>(this, PropOffsets_LiftCenter.MyLift); }
	UObject*& RecommendedTrigger() { return PropertyRef<UObject*>(this, PropOffsets_LiftCenter.RecommendedTrigger); }
};

// A navigation point that holds a reference to another object beside the two trigger actors. None
// of the three is typed more closely than UObject*.
class UWarpZoneMarker : public UNavigationPoint
{
	QE_NATIVE_CLASS(UWarpZoneMarker)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_WarpZoneMarker).
	UObject*& TriggerActor() { return PropertyRef<UObject*>(this, PropOffsets_WarpZoneMarker.TriggerActor); }
	UObject*& TriggerActor2() { return PropertyRef<UObject*>(this, PropOffsets_WarpZoneMarker.TriggerActor2); }
	// Cast before use: code that expects a UWarpZoneInfo has to test the result, as the pointer's
	// type promises nothing.
	UObject*& markedWarpZone() { return PropertyRef<UObject*>(this, PropOffsets_WarpZoneMarker.markedWarpZone); }
};

// Has a single property of its own; its paths and costs are those of UNavigationPoint.
class UInventorySpot : public UNavigationPoint
{
	QE_NATIVE_CLASS(UInventorySpot)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_InventorySpot).
	UObject*& markedItem() { return PropertyRef<UObject*>(this, PropOffsets_InventorySpot.markedItem); }
};

// Classes without accessors of their own are declared by the macro alone. Objects of this one are
// read through the accessors inherited from UNavigationPoint and UActor.
QE_DECLARE_NATIVE_CLASS(UTriggerMarker, UNavigationPoint)
QE_DECLARE_NATIVE_CLASS(UButtonMarker, UNavigationPoint)

class UPlayerStart : public UNavigationPoint
{
	// The accessors below are for player starts alone; an object found as a UNavigationPoint has
	// to be cast to this class first.
	QE_NATIVE_CLASS(UPlayerStart)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_PlayerStart).
	uint8_t& TeamNumber() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerStart.TeamNumber); }
	// Three independent flags: setting bCoopStart leaves bSinglePlayerStart and bEnabled as they
	// were, so a start can carry more than one of them.
	BitfieldBool bCoopStart() { return PropertyBool(this, PropOffsets_PlayerStart.bCoopStart); }
	BitfieldBool bEnabled() { return PropertyBool(this, PropOffsets_PlayerStart.bEnabled); }
	BitfieldBool bSinglePlayerStart() { return PropertyBool(this, PropOffsets_PlayerStart.bSinglePlayerStart); }
};

// A navigation point with a destination text, a required name and a set of switches. Each switch
// is stored by itself, and these accessors apply none of them: the code that moves an actor has to
// read them.
class UTeleporter : public UNavigationPoint
{
	QE_NATIVE_CLASS(UTeleporter)
public:
	using UNavigationPoint::UNavigationPoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_Teleporter).
	float& LastFired() { return PropertyRef<float>(this, PropOffsets_Teleporter.LastFired); }
	// A name, so an unset value is None and is tested with IsNone rather than by comparison with
	// an empty string.
	NameString& ProductRequired() { return PropertyRef<NameString>(this, PropOffsets_Teleporter.ProductRequired); }
	vec3& TargetVelocity() { return PropertyRef<vec3>(this, PropOffsets_Teleporter.TargetVelocity); }
	UObject*& TriggerActor() { return PropertyRef<UObject*>(this, PropOffsets_Teleporter.TriggerActor); }
	UObject*& TriggerActor2() { return PropertyRef<UObject*>(this, PropOffsets_Teleporter.TriggerActor2); }
	// Text, not the parsed URL type that ULevelInfo keeps in LevelURL. Inside this class the
	// function hides the type of the same name, so a member that needs the type must write ::URL.
	std::string& URL() { return PropertyRef<std::string>(this, PropOffsets_Teleporter.URL); }
	BitfieldBool bChangesVelocity() { return PropertyBool(this, PropOffsets_Teleporter.bChangesVelocity); }
	BitfieldBool bChangesYaw() { return PropertyBool(this, PropOffsets_Teleporter.bChangesYaw); }
	// Not the bEnabled of UPlayerStart: the two classes declare it separately and each goes
	// through its own table.
	BitfieldBool bEnabled() { return PropertyBool(this, PropOffsets_Teleporter.bEnabled); }
	// One flag for each axis, so any combination of the three can be set.
	BitfieldBool bReversesX() { return PropertyBool(this, PropOffsets_Teleporter.bReversesX); }
	BitfieldBool bReversesY() { return PropertyBool(this, PropOffsets_Teleporter.bReversesY); }
	BitfieldBool bReversesZ() { return PropertyBool(this, PropOffsets_Teleporter.bReversesZ); }
};

// Adds no properties; the class exists as a type of its own so that casts can tell such a point
// from other navigation points.
QE_DECLARE_NATIVE_CLASS(UPathNode, UNavigationPoint)

class UDecoration : public UActor
{
	// Also the base of UCarcass, whose objects reach these accessors by inheritance, through
	// PropOffsets_Decoration.
	QE_NATIVE_CLASS(UDecoration)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Decoration).
	UObject*& EffectWhenDestroyed() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.EffectWhenDestroyed); }
	UObject*& EndPushSound() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.EndPushSound); }
	UObject*& PushSound() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.PushSound); }
	BitfieldBool bBobbing() { return PropertyBool(this, PropOffsets_Decoration.bBobbing); }
	BitfieldBool bOnlyTriggerable() { return PropertyBool(this, PropOffsets_Decoration.bOnlyTriggerable); }
	// State rather than a setting in its form: a stored flag that nothing here keeps in step with
	// a sound actually playing.
	BitfieldBool bPushSoundPlaying() { return PropertyBool(this, PropOffsets_Decoration.bPushSoundPlaying); }
	BitfieldBool bPushable() { return PropertyBool(this, PropOffsets_Decoration.bPushable); }
	BitfieldBool bSplash() { return PropertyBool(this, PropOffsets_Decoration.bSplash); }
	BitfieldBool bWasCarried() { return PropertyBool(this, PropOffsets_Decoration.bWasCarried); }
	// content2, content3 and contents are three separate references, not an array, so code that
	// treats them alike has to name each one and test each for null.
	UObject*& content2() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.content2); }
	UObject*& content3() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.content3); }
	UObject*& contents() { return PropertyRef<UObject*>(this, PropOffsets_Decoration.contents); }
	int32_t& numLandings() { return PropertyRef<int32_t>(this, PropOffsets_Decoration.numLandings); }
};

// Stands two steps below UActor, so a carcass draws on three tables: the actor's, the decoration's
// and its own. A cast to UDecoration is enough for the decoration part.
class UCarcass : public UDecoration
{
	QE_NATIVE_CLASS(UCarcass)
public:
	using UDecoration::UDecoration;

	// Script properties, through the offsets bound at start-up (PropOffsets_Carcass).
	UObject*& Bugs() { return PropertyRef<UObject*>(this, PropOffsets_Carcass.Bugs); }
	// A running integer with no limit of its own. Adding a float through the reference drops the
	// fraction each time: ten additions of 0.9 to 0 leave 0.
	int32_t& CumulativeDamage() { return PropertyRef<int32_t>(this, PropOffsets_Carcass.CumulativeDamage); }
	UObject*& PlayerOwner() { return PropertyRef<UObject*>(this, PropOffsets_Carcass.PlayerOwner); }
	BitfieldBool bDecorative() { return PropertyBool(this, PropOffsets_Carcass.bDecorative); }
	BitfieldBool bPlayerCarcass() { return PropertyBool(this, PropOffsets_Carcass.bPlayerCarcass); }
	BitfieldBool bReducedHeight() { return PropertyBool(this, PropOffsets_Carcass.bReducedHeight); }
	BitfieldBool bSlidingCarcass() { return PropertyBool(this, PropOffsets_Carcass.bSlidingCarcass); }
	// A byte, as is rats: taking 1 from 0 leaves 255, so test for zero before counting down.
	uint8_t& flies() { return PropertyRef<uint8_t>(this, PropOffsets_Carcass.flies); }
	uint8_t& rats() { return PropertyRef<uint8_t>(this, PropOffsets_Carcass.rats); }
};

// Damage and the speeds are floats while MomentumTransfer is an integer, so a scaled momentum
// loses its fraction when it is stored.
class UProjectile : public UActor
{
	QE_NATIVE_CLASS(UProjectile)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Projectile).
	float& Damage() { return PropertyRef<float>(this, PropOffsets_Projectile.Damage); }
	float& ExploWallOut() { return PropertyRef<float>(this, PropOffsets_Projectile.ExploWallOut); }
	UObject*& ExplosionDecal() { return PropertyRef<UObject*>(this, PropOffsets_Projectile.ExplosionDecal); }
	UObject*& ImpactSound() { return PropertyRef<UObject*>(this, PropOffsets_Projectile.ImpactSound); }
	// Not enforced by the speed accessor: code that raises speed has to compare it with this value
	// itself.
	float& MaxSpeed() { return PropertyRef<float>(this, PropOffsets_Projectile.MaxSpeed); }
	UObject*& MiscSound() { return PropertyRef<UObject*>(this, PropOffsets_Projectile.MiscSound); }
	int32_t& MomentumTransfer() { return PropertyRef<int32_t>(this, PropOffsets_Projectile.MomentumTransfer); }
	// The same name as a property of UWeapon, but a separate one: a projectile's damage type does
	// not change when its weapon's does, unless code copies it.
	NameString& MyDamageType() { return PropertyRef<NameString>(this, PropOffsets_Projectile.MyDamageType); }
	UObject*& SpawnSound() { return PropertyRef<UObject*>(this, PropOffsets_Projectile.SpawnSound); }
	float& speed() { return PropertyRef<float>(this, PropOffsets_Projectile.speed); }
};

// Has to stand before Ulocationid and UInterpolationPoint, which derive from it and take over its
// constructors.
QE_DECLARE_NATIVE_CLASS(UKeypoint, UActor)
// The script class is spelled "locationid".
class Ulocationid : public UKeypoint
{
	// UZoneInfo has an accessor called locationid, which returns a reference; this class is a
	// type, and its leading U keeps the two apart.
	QE_NATIVE_CLASS(Ulocationid)
public:
	using UKeypoint::UKeypoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_locationid).
	std::string& LocationName() { return PropertyRef<std::string>(this, PropOffsets_locationid.LocationName); }
	// A link of type UObject*: cast it back to Ulocationid at each step of a walk, and stop when
	// the cast gives null.
	UObject*& NextLocation() { return PropertyRef<UObject*>(this, PropOffsets_locationid.NextLocation); }
	float& Radius() { return PropertyRef<float>(this, PropOffsets_locationid.Radius); }
};

// A key point with links in both directions and a set of modifiers. The modifiers are plain floats
// that take effect where other code reads them; writing one does nothing by itself.
class UInterpolationPoint : public UKeypoint
{
	QE_NATIVE_CLASS(UInterpolationPoint)
public:
	using UKeypoint::UKeypoint;

	// Script properties, through the offsets bound at start-up (PropOffsets_InterpolationPoint).
	float& FovModifier() { return PropertyRef<float>(this, PropOffsets_InterpolationPoint.FovModifier); }
	float& GameSpeedModifier() { return PropertyRef<float>(this, PropOffsets_InterpolationPoint.GameSpeedModifier); }
	// Next and Prev are two independent pointers. Putting a point between two others takes four
	// writes: both links of the new point, Next of the one before and Prev of the one after.
	UObject*& Next() { return PropertyRef<UObject*>(this, PropOffsets_InterpolationPoint.Next); }
	// An integer, not a place in the world; the place of the point is the vector returned by the
	// inherited Location().
	int32_t& Position() { return PropertyRef<int32_t>(this, PropOffsets_InterpolationPoint.Position); }
	UObject*& Prev() { return PropertyRef<UObject*>(this, PropOffsets_InterpolationPoint.Prev); }
	float& RateModifier() { return PropertyRef<float>(this, PropOffsets_InterpolationPoint.RateModifier); }
	vec3& ScreenFlashFog() { return PropertyRef<vec3>(this, PropOffsets_InterpolationPoint.ScreenFlashFog); }
	float& ScreenFlashScale() { return PropertyRef<float>(this, PropOffsets_InterpolationPoint.ScreenFlashScale); }
	BitfieldBool bEndOfPath() { return PropertyBool(this, PropOffsets_InterpolationPoint.bEndOfPath); }
	// Separate from bEndOfPath, so both can be set at once and a reader has to decide which one it
	// tests first.
	BitfieldBool bSkipNextPath() { return PropertyBool(this, PropOffsets_InterpolationPoint.bSkipNextPath); }
};

// The plural is a base class without accessors; the singular UTrigger below derives from it and
// holds the properties.
QE_DECLARE_NATIVE_CLASS(UTriggers, UActor)

class UTrigger : public UTriggers
{
	QE_NATIVE_CLASS(UTrigger)
public:
	using UTriggers::UTriggers;

	// Script properties, through the offsets bound at start-up (PropOffsets_Trigger).
	UObject*& ClassProximityType() { return PropertyRef<UObject*>(this, PropOffsets_Trigger.ClassProximityType); }
	// A name that UMover uses as well, there with an offset of its own; the two values are
	// unrelated.
	float& DamageThreshold() { return PropertyRef<float>(this, PropOffsets_Trigger.DamageThreshold); }
	std::string& Message() { return PropertyRef<std::string>(this, PropOffsets_Trigger.Message); }
	// Stored apart from RepeatTriggerTime and TriggerTime. All three are floats, so the compiler
	// will not notice if one is used in place of another.
	float& ReTriggerDelay() { return PropertyRef<float>(this, PropOffsets_Trigger.ReTriggerDelay); }
	float& RepeatTriggerTime() { return PropertyRef<float>(this, PropOffsets_Trigger.RepeatTriggerTime); }
	UObject*& TriggerActor() { return PropertyRef<UObject*>(this, PropOffsets_Trigger.TriggerActor); }
	UObject*& TriggerActor2() { return PropertyRef<UObject*>(this, PropOffsets_Trigger.TriggerActor2); }
	float& TriggerTime() { return PropertyRef<float>(this, PropOffsets_Trigger.TriggerTime); }
	// A raw byte. This header has no C++ enum for its values, so a comparison has to use the
	// number the script class gives.
	uint8_t& TriggerType() { return PropertyRef<uint8_t>(this, PropOffsets_Trigger.TriggerType); }
	BitfieldBool bInitiallyActive() { return PropertyBool(this, PropOffsets_Trigger.bInitiallyActive); }
	BitfieldBool bTriggerOnceOnly() { return PropertyBool(this, PropOffsets_Trigger.bTriggerOnceOnly); }
};

// Mixes two ways of naming a type: HUDConfigWindowType is text, while MainMenuType is an object
// reference. The text has to be resolved to a class before it can be used; the reference can be
// null.
class UHUD : public UActor
{
	QE_NATIVE_CLASS(UHUD)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_HUD).
	int32_t& Crosshair() { return PropertyRef<int32_t>(this, PropOffsets_HUD.Crosshair); }
	std::string& HUDConfigWindowType() { return PropertyRef<std::string>(this, PropOffsets_HUD.HUDConfigWindowType); }
	UObject*& HUDMutator() { return PropertyRef<UObject*>(this, PropOffsets_HUD.HUDMutator); }
	// Signed, like Crosshair, so a negative value is possible; check the range before using either
	// as an index.
	int32_t& HudMode() { return PropertyRef<int32_t>(this, PropOffsets_HUD.HudMode); }
	UObject*& MainMenu() { return PropertyRef<UObject*>(this, PropOffsets_HUD.MainMenu); }
	UObject*& MainMenuType() { return PropertyRef<UObject*>(this, PropOffsets_HUD.MainMenuType); }
	// The same name in UMenu and UCarcass belongs to other properties; there is no common base
	// through which a PlayerOwner could be read.
	UObject*& PlayerOwner() { return PropertyRef<UObject*>(this, PropOffsets_HUD.PlayerOwner); }
	Color& WhiteColor() { return PropertyRef<Color>(this, PropOffsets_HUD.WhiteColor); }
};

// Keeps its lines in two arrays of 24 strings, with a length and a selection beside them as
// ordinary integers. Nothing here ties these numbers to the arrays.
class UMenu : public UActor
{
	QE_NATIVE_CLASS(UMenu)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Menu).
	std::string& CenterString() { return PropertyRef<std::string>(this, PropOffsets_Menu.CenterString); }
	std::string& DisabledString() { return PropertyRef<std::string>(this, PropOffsets_Menu.DisabledString); }
	std::string& EnabledString() { return PropertyRef<std::string>(this, PropOffsets_Menu.EnabledString); }
	// Returns the array in place; a copy would duplicate 24 strings. Valid indices are 0 to 23.
	PropertyArray<std::string, 24>& HelpMessage() { return PropertyRef<PropertyArray<std::string, 24>>(this, PropOffsets_Menu.HelpMessage); }
	std::string& LeftString() { return PropertyRef<std::string>(this, PropOffsets_Menu.LeftString); }
	// Not limited to the 24 entries of MenuList and HelpMessage, and neither is Selection: check
	// both ends before using such a number as an index.
	int32_t& MenuLength() { return PropertyRef<int32_t>(this, PropOffsets_Menu.MenuLength); }
	PropertyArray<std::string, 24>& MenuList() { return PropertyRef<PropertyArray<std::string, 24>>(this, PropOffsets_Menu.MenuList); }
	std::string& MenuTitle() { return PropertyRef<std::string>(this, PropOffsets_Menu.MenuTitle); }
	std::string& NoString() { return PropertyRef<std::string>(this, PropOffsets_Menu.NoString); }
	UObject*& ParentMenu() { return PropertyRef<UObject*>(this, PropOffsets_Menu.ParentMenu); }
	UObject*& PlayerOwner() { return PropertyRef<UObject*>(this, PropOffsets_Menu.PlayerOwner); }
	std::string& RightString() { return PropertyRef<std::string>(this, PropOffsets_Menu.RightString); }
	int32_t& Selection() { return PropertyRef<int32_t>(this, PropOffsets_Menu.Selection); }
	std::string& YesString() { return PropertyRef<std::string>(this, PropOffsets_Menu.YesString); }
	BitfieldBool bConfigChanged() { return PropertyBool(this, PropOffsets_Menu.bConfigChanged); }
	BitfieldBool bExitAllMenus() { return PropertyBool(this, PropOffsets_Menu.bExitAllMenus); }
};

// The common base of the mutator, game, zone, saved-move, replication and internet info classes
// below, so it has to come first. It adds no accessors; code that holds a UInfo must cast to the
// actual class to reach its properties.
QE_DECLARE_NATIVE_CLASS(UInfo, UActor)

class UMutator : public UInfo
{
	// A mutator carries four next pointers, so it can stand in four chains at the same time.
	// Taking it out of one leaves the other three as they were.
	QE_NATIVE_CLASS(UMutator)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_Mutator).
	UObject*& DefaultWeapon() { return PropertyRef<UObject*>(this, PropOffsets_Mutator.DefaultWeapon); }
	// Walk a chain by the same pointer throughout: changing from this one to NextMutator in
	// mid-walk would leave the damage chain for another.
	UObject*& NextDamageMutator() { return PropertyRef<UObject*>(this, PropOffsets_Mutator.NextDamageMutator); }
	UObject*& NextHUDMutator() { return PropertyRef<UObject*>(this, PropOffsets_Mutator.NextHUDMutator); }
	UObject*& NextMessageMutator() { return PropertyRef<UObject*>(this, PropOffsets_Mutator.NextMessageMutator); }
	UObject*& NextMutator() { return PropertyRef<UObject*>(this, PropOffsets_Mutator.NextMutator); }
	// A stored flag, not derived from the links: setting NextHUDMutator does not set it.
	BitfieldBool bHUDMutator() { return PropertyBool(this, PropOffsets_Mutator.bHUDMutator); }
};

// The rules and settings of a game as one long list of properties, the later ones templates for
// Unreal 227. Several names also exist in UGameReplicationInfo, such as GameName, NumPlayers and
// bTeamGame; those are copies with their own offsets, so a change here does not reach them unless
// code writes both.
class UGameInfo : public UInfo
{
	QE_NATIVE_CLASS(UGameInfo)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_GameInfo).
	std::string& AdminPassword() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.AdminPassword); }
	float& AutoAim() { return PropertyRef<float>(this, PropOffsets_GameInfo.AutoAim); }
	// A single reference, as are DamageMutator and MessageMutator; further mutators hang on the
	// next pointers of UMutator, not here.
	UObject*& BaseMutator() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.BaseMutator); }
	std::string& BeaconName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.BeaconName); }
	std::string& BotMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.BotMenuType); }
	int32_t& CurrentID() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.CurrentID); }
	UObject*& DMMessageClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.DMMessageClass); }
	UObject*& DamageMutator() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.DamageMutator); }
	UObject*& DeathMessageClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.DeathMessageClass); }
	// Refers to a class through a UObject pointer, so cast it to a class before creating anything
	// from it, and allow for null.
	UObject*& DefaultPlayerClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.DefaultPlayerClass); }
	std::string& DefaultPlayerName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.DefaultPlayerName); }
	NameString& DefaultPlayerState() { return PropertyRef<NameString>(this, PropOffsets_GameInfo.DefaultPlayerState); }
	UObject*& DefaultWeapon() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.DefaultWeapon); }
	int32_t& DemoBuild() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.DemoBuild); }
	// An integer in spite of its yes-or-no name: test it against zero, since it can hold values
	// other than 1.
	int32_t& DemoHasTuts() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.DemoHasTuts); }
	uint8_t& Difficulty() { return PropertyRef<uint8_t>(this, PropOffsets_GameInfo.Difficulty); }
	// One string for what sounds like a list, so code that needs single entries has to take it
	// apart.
	std::string& EnabledMutators() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.EnabledMutators); }
	std::string& EnteredMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.EnteredMessage); }
	std::string& FailedPlaceMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.FailedPlaceMessage); }
	std::string& FailedSpawnMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.FailedSpawnMessage); }
	std::string& FailedTeamMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.FailedTeamMessage); }
	// An object reference, where GameOptionsMenuType, GameUMenuType and MultiplayerUMenuType are
	// strings. The similar names need different handling.
	UObject*& GameMenuType() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.GameMenuType); }
	std::string& GameName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.GameName); }
	std::string& GameOptionsMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.GameOptionsMenuType); }
	std::string& GamePassword() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.GamePassword); }
	// Beside GameReplicationInfoClass, and of the same C++ type: exchanging the two compiles
	// without complaint, so take care which one is assigned.
	UObject*& GameReplicationInfo() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.GameReplicationInfo); }
	UObject*& GameReplicationInfoClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.GameReplicationInfoClass); }
	float& GameSpeed() { return PropertyRef<float>(this, PropOffsets_GameInfo.GameSpeed); }
	std::string& GameUMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.GameUMenuType); }
	UObject*& HUDType() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.HUDType); }
	std::string& IPBanned() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.IPBanned); }
	// 255 strings, indices 0 to 254. Always take the result by reference, as a copy would
	// duplicate every one of them.
	PropertyArray<std::string, 255>& IPPolicies() { return PropertyRef<PropertyArray<std::string, 255>>(this, PropOffsets_GameInfo.IPPolicies); }
	int32_t& ItemGoals() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.ItemGoals); }
	int32_t& KillGoals() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.KillGoals); }
	std::string& LeftMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.LeftMessage); }
	UObject*& LocalLog() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.LocalLog); }
	std::string& LocalLogFileName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.LocalLogFileName); }
	UObject*& MapListType() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.MapListType); }
	std::string& MapPrefix() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.MapPrefix); }
	// A plain number beside NumPlayers: raising the count past the maximum is not prevented here,
	// so the comparison belongs to the code that lets a player in.
	int32_t& MaxPlayers() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.MaxPlayers); }
	int32_t& MaxSpectators() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.MaxSpectators); }
	std::string& MaxedOutMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.MaxedOutMessage); }
	UObject*& MessageMutator() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.MessageMutator); }
	std::string& MultiplayerUMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.MultiplayerUMenuType); }
	UObject*& MutatorClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.MutatorClass); }
	std::string& NameChangedMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.NameChangedMessage); }
	// Text, not a flag: it cannot be tested as a condition, and bool code written for it will not
	// compile.
	std::string& NeedPassword() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.NeedPassword); }
	int32_t& NumPlayers() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.NumPlayers); }
	int32_t& NumSpectators() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.NumSpectators); }
	std::string& RulesMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.RulesMenuType); }
	UObject*& ScoreBoardType() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.ScoreBoardType); }
	int32_t& SecretGoals() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.SecretGoals); }
	int32_t& SentText() { return PropertyRef<int32_t>(this, PropOffsets_GameInfo.SentText); }
	std::string& ServerLogName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.ServerLogName); }
	std::string& SettingsMenuType() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.SettingsMenuType); }
	std::string& SpecialDamageString() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.SpecialDamageString); }
	// A float, while the StartTime of UPlayerReplicationInfo is an integer; copying from here to
	// there drops the fraction.
	float& StartTime() { return PropertyRef<float>(this, PropOffsets_GameInfo.StartTime); }
	UObject*& StatLogClass() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.StatLogClass); }
	std::string& SwitchLevelMessage() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.SwitchLevelMessage); }
	UObject*& WaterZoneType() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.WaterZoneType); }
	UObject*& WorldLog() { return PropertyRef<UObject*>(this, PropOffsets_GameInfo.WorldLog); }
	std::string& WorldLogFileName() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.WorldLogFileName); }
	std::string& WrongPassword() { return PropertyRef<std::string>(this, PropOffsets_GameInfo.WrongPassword); }
	// ULevelInfo has a flag of the same name in its own table; the two can differ.
	BitfieldBool bAllowFOV() { return PropertyBool(this, PropOffsets_GameInfo.bAllowFOV); }
	BitfieldBool bAlternateMode() { return PropertyBool(this, PropOffsets_GameInfo.bAlternateMode); }
	BitfieldBool bBatchLocal() { return PropertyBool(this, PropOffsets_GameInfo.bBatchLocal); }
	BitfieldBool bCanChangeSkin() { return PropertyBool(this, PropOffsets_GameInfo.bCanChangeSkin); }
	BitfieldBool bCanViewOthers() { return PropertyBool(this, PropOffsets_GameInfo.bCanViewOthers); }
	BitfieldBool bClassicDeathMessages() { return PropertyBool(this, PropOffsets_GameInfo.bClassicDeathMessages); }
	BitfieldBool bCoopWeaponMode() { return PropertyBool(this, PropOffsets_GameInfo.bCoopWeaponMode); }
	BitfieldBool bDeathMatch() { return PropertyBool(this, PropOffsets_GameInfo.bDeathMatch); }
	BitfieldBool bExternalBatcher() { return PropertyBool(this, PropOffsets_GameInfo.bExternalBatcher); }
	BitfieldBool bGameEnded() { return PropertyBool(this, PropOffsets_GameInfo.bGameEnded); }
	BitfieldBool bHumansOnly() { return PropertyBool(this, PropOffsets_GameInfo.bHumansOnly); }
	// The flag and the LocalLog reference are separate. A set flag does not mean that the
	// reference is non-null, so test the pointer before using it.
	BitfieldBool bLocalLog() { return PropertyBool(this, PropOffsets_GameInfo.bLocalLog); }
	BitfieldBool bLoggingGame() { return PropertyBool(this, PropOffsets_GameInfo.bLoggingGame); }
	BitfieldBool bLowGore() { return PropertyBool(this, PropOffsets_GameInfo.bLowGore); }
	BitfieldBool bMuteSpectators() { return PropertyBool(this, PropOffsets_GameInfo.bMuteSpectators); }
	BitfieldBool bNoCheating() { return PropertyBool(this, PropOffsets_GameInfo.bNoCheating); }
	BitfieldBool bNoMonsters() { return PropertyBool(this, PropOffsets_GameInfo.bNoMonsters); }
	BitfieldBool bOverTime() { return PropertyBool(this, PropOffsets_GameInfo.bOverTime); }
	BitfieldBool bPauseable() { return PropertyBool(this, PropOffsets_GameInfo.bPauseable); }
	BitfieldBool bRestartLevel() { return PropertyBool(this, PropOffsets_GameInfo.bRestartLevel); }
	// UGameReplicationInfo keeps a flag of this name too, which follows this one only when code
	// copies it.
	BitfieldBool bTeamGame() { return PropertyBool(this, PropOffsets_GameInfo.bTeamGame); }
	BitfieldBool bVeryLowGore() { return PropertyBool(this, PropOffsets_GameInfo.bVeryLowGore); }
	BitfieldBool bWorldLog() { return PropertyBool(this, PropOffsets_GameInfo.bWorldLog); }
	// Unreal 227 only:
	template<typename T> decltype(auto) LastPreloginIP() { return PropertyAccess<T>(this, PropOffsets_GameInfo.LastPreloginIP); }
	// Here the caller supplies the type, as in name<T>(), because the accessor fixes none. The
	// type has to match the script property; nothing on this line compares them. decltype(auto)
	// passes on exactly what PropertyAccess returns, where plain auto would turn a reference into
	// a copy and lose writes.
	template<typename T> decltype(auto) LastLoginPlayerNames() { return PropertyAccess<T>(this, PropOffsets_GameInfo.LastLoginPlayerNames); }
	template<typename T> decltype(auto) LastPreloginIdentity() { return PropertyAccess<T>(this, PropOffsets_GameInfo.LastPreloginIdentity); }
	template<typename T> decltype(auto) LastPreloginIdent() { return PropertyAccess<T>(this, PropOffsets_GameInfo.LastPreloginIdent); }
	template<typename T> decltype(auto) MaleGender() { return PropertyAccess<T>(this, PropOffsets_GameInfo.MaleGender); }
	template<typename T> decltype(auto) FemaleGender() { return PropertyAccess<T>(this, PropOffsets_GameInfo.FemaleGender); }
	// A template is compiled only where it is called, so a wrong type given for one of these shows
	// up at the call, not here.
	template<typename T> decltype(auto) GameRules() { return PropertyAccess<T>(this, PropOffsets_GameInfo.GameRules); }
	template<typename T> decltype(auto) AccessManager() { return PropertyAccess<T>(this, PropOffsets_GameInfo.AccessManager); }
	template<typename T> decltype(auto) AccessManagerClass() { return PropertyAccess<T>(this, PropOffsets_GameInfo.AccessManagerClass); }
	template<typename T> decltype(auto) BleedingDamageMin() { return PropertyAccess<T>(this, PropOffsets_GameInfo.BleedingDamageMin); }
	template<typename T> decltype(auto) BleedingDamageMax() { return PropertyAccess<T>(this, PropOffsets_GameInfo.BleedingDamageMax); }
	// The b suggests a flag, but unlike the flags above, this accessor does not say so in its
	// type: the caller must name the type here as well.
	template<typename T> decltype(auto) bBleedingEnabled() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bBleedingEnabled); }
	template<typename T> decltype(auto) bBleedingDamageEnabled() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bBleedingDamageEnabled); }
	template<typename T> decltype(auto) bAllHealthStopsBleeding() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bAllHealthStopsBleeding); }
	template<typename T> decltype(auto) bBandagesStopBleeding() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bBandagesStopBleeding); }
	template<typename T> decltype(auto) bMessageAdminsAliases() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bMessageAdminsAliases); }
	template<typename T> decltype(auto) bLogNewPlayerAliases() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bLogNewPlayerAliases); }
	template<typename T> decltype(auto) bLogDownloadsToClient() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bLogDownloadsToClient); }
	template<typename T> decltype(auto) bHandleDownloadMessaging() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bHandleDownloadMessaging); }
	template<typename T> decltype(auto) bShowRecoilAnimations() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bShowRecoilAnimations); }
	// One of several separate shadow settings; code that turns shadows off altogether has to write
	// each one that applies.
	template<typename T> decltype(auto) bCastShadow() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bCastShadow); }
	template<typename T> decltype(auto) bDecoShadows() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bDecoShadows); }
	template<typename T> decltype(auto) bCastProjectorShadows() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bCastProjectorShadows); }
	template<typename T> decltype(auto) bUseRealtimeShadow() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bUseRealtimeShadow); }
	template<typename T> decltype(auto) bNoWalkInAir() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bNoWalkInAir); }
	template<typename T> decltype(auto) bProjectorDecals() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bProjectorDecals); }
	// Belongs to the Unreal 227 group, and this header makes no test of the running game: the
	// caller has to know that the property exists before using it.
	template<typename T> decltype(auto) bIsSavedGame() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bIsSavedGame); }
	template<typename T> decltype(auto) bAlwaysEnhancedSightCheck() { return PropertyAccess<T>(this, PropOffsets_GameInfo.bAlwaysEnhancedSightCheck); }
};

// The base of ULevelInfo, UWarpZoneInfo and USkyZoneInfo. Since a LevelInfo is itself a zone,
// GetLocZone can return it as the zone of a region when the level has no model.
class UZoneInfo : public UInfo
{
	QE_NATIVE_CLASS(UZoneInfo)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_ZoneInfo).
	uint8_t& AmbientBrightness() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.AmbientBrightness); }
	// Hue, saturation and brightness are three single bytes rather than a Color, so they have to
	// be converted together before they can be mixed with FogColor.
	uint8_t& AmbientHue() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.AmbientHue); }
	uint8_t& AmbientSaturation() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.AmbientSaturation); }
	int32_t& CutoffHz() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.CutoffHz); }
	int32_t& DamagePerSec() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.DamagePerSec); }
	std::string& DamageString() { return PropertyRef<std::string>(this, PropOffsets_ZoneInfo.DamageString); }
	NameString& DamageType() { return PropertyRef<NameString>(this, PropOffsets_ZoneInfo.DamageType); }
	// Six bytes, indices 0 to 5, the same count as Gain, so one index can serve both. MasterGain
	// is a single byte outside the arrays.
	PropertyArray<uint8_t, 6>& Delay() { return PropertyRef<PropertyArray<uint8_t, 6>>(this, PropOffsets_ZoneInfo.Delay); }
	UObject*& EntryActor() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.EntryActor); }
	UObject*& EntrySound() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.EntrySound); }
	UObject*& EnvironmentMap() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.EnvironmentMap); }
	UObject*& ExitActor() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.ExitActor); }
	UObject*& ExitSound() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.ExitSound); }
	Color& FogColor() { return PropertyRef<Color>(this, PropOffsets_ZoneInfo.FogColor); }
	float& FogDistance() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.FogDistance); }
	PropertyArray<uint8_t, 6>& Gain() { return PropertyRef<PropertyArray<uint8_t, 6>>(this, PropOffsets_ZoneInfo.Gain); }
	// LensFlare, LensFlareOffset and LensFlareScale each have 12 entries, so an entry is read with
	// one index, 0 to 11, from all three. The references in the first can be null.
	PropertyArray<UObject*, 12>& LensFlare() { return PropertyRef<PropertyArray<UObject*, 12>>(this, PropOffsets_ZoneInfo.LensFlare); }
	PropertyArray<float, 12>& LensFlareOffset() { return PropertyRef<PropertyArray<float, 12>>(this, PropOffsets_ZoneInfo.LensFlareOffset); }
	PropertyArray<float, 12>& LensFlareScale() { return PropertyRef<PropertyArray<float, 12>>(this, PropOffsets_ZoneInfo.LensFlareScale); }
	uint8_t& MasterGain() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.MasterGain); }
	// A limit stored beside NumCarcasses. Nothing here compares them, so the code that adds a
	// carcass has to.
	int32_t& MaxCarcasses() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.MaxCarcasses); }
	// A byte, while MaxLightingPolyCount is a 32-bit integer: a light count above 255 cannot be
	// stored.
	uint8_t& MaxLightCount() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.MaxLightCount); }
	int32_t& MaxLightingPolyCount() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.MaxLightingPolyCount); }
	uint8_t& MinLightCount() { return PropertyRef<uint8_t>(this, PropOffsets_ZoneInfo.MinLightCount); }
	int32_t& MinLightingPolyCount() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.MinLightingPolyCount); }
	int32_t& NumCarcasses() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.NumCarcasses); }
	UObject*& SkyZone() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.SkyZone); }
	float& SpeedOfSound() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.SpeedOfSound); }
	float& TexUPanSpeed() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.TexUPanSpeed); }
	float& TexVPanSpeed() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.TexVPanSpeed); }
	// A vector of floats, like ViewFog, not a Color: its components can be fractional or negative
	// and are not limited to 0 to 255.
	vec3& ViewFlash() { return PropertyRef<vec3>(this, PropOffsets_ZoneInfo.ViewFlash); }
	vec3& ViewFog() { return PropertyRef<vec3>(this, PropOffsets_ZoneInfo.ViewFog); }
	float& ZoneFluidFriction() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.ZoneFluidFriction); }
	// Stored with each zone, so the value that applies to an actor depends on the zone it is in
	// and has to be read again when that changes.
	vec3& ZoneGravity() { return PropertyRef<vec3>(this, PropOffsets_ZoneInfo.ZoneGravity); }
	float& ZoneGroundFriction() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.ZoneGroundFriction); }
	std::string& ZoneName() { return PropertyRef<std::string>(this, PropOffsets_ZoneInfo.ZoneName); }
	// A stored count, not one worked out on the call: it is right only as long as the code that
	// moves players keeps it up to date.
	int32_t& ZonePlayerCount() { return PropertyRef<int32_t>(this, PropOffsets_ZoneInfo.ZonePlayerCount); }
	// A name; when it is None there is no event to raise, so test it with IsNone first.
	NameString& ZonePlayerEvent() { return PropertyRef<NameString>(this, PropOffsets_ZoneInfo.ZonePlayerEvent); }
	NameString& ZoneTag() { return PropertyRef<NameString>(this, PropOffsets_ZoneInfo.ZoneTag); }
	float& ZoneTerminalVelocity() { return PropertyRef<float>(this, PropOffsets_ZoneInfo.ZoneTerminalVelocity); }
	vec3& ZoneVelocity() { return PropertyRef<vec3>(this, PropOffsets_ZoneInfo.ZoneVelocity); }
	BitfieldBool bBounceVelocity() { return PropertyBool(this, PropOffsets_ZoneInfo.bBounceVelocity); }
	BitfieldBool bDestructive() { return PropertyBool(this, PropOffsets_ZoneInfo.bDestructive); }
	// Independent of FogDistance and FogColor, which keep their values while the flag is off.
	BitfieldBool bFogZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bFogZone); }
	BitfieldBool bGravityZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bGravityZone); }
	BitfieldBool bKillZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bKillZone); }
	BitfieldBool bMoveProjectiles() { return PropertyBool(this, PropOffsets_ZoneInfo.bMoveProjectiles); }
	BitfieldBool bNeutralZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bNeutralZone); }
	BitfieldBool bNoInventory() { return PropertyBool(this, PropOffsets_ZoneInfo.bNoInventory); }
	BitfieldBool bPainZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bPainZone); }
	BitfieldBool bRaytraceReverb() { return PropertyBool(this, PropOffsets_ZoneInfo.bRaytraceReverb); }
	BitfieldBool bReverbZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bReverbZone); }
	BitfieldBool bWaterZone() { return PropertyBool(this, PropOffsets_ZoneInfo.bWaterZone); }
	// Shares its name with the class Ulocationid, but returns a plain object reference that has to
	// be cast to it.
	UObject*& locationid() { return PropertyRef<UObject*>(this, PropOffsets_ZoneInfo.locationid); }
	// Unreal 227 only:
	template<typename T> decltype(auto) SkyZoneInfoTag() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.SkyZoneInfoTag); }
	// A template like the other Unreal 227 properties: the type is written at each call, and two
	// calls that name different types would read the same place in two ways.
	template<typename T> decltype(auto) SkyZoneInfoLevelID() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.SkyZoneInfoLevelID); }
	template<typename T> decltype(auto) MinWalkableZ() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.MinWalkableZ); }
	template<typename T> decltype(auto) ZoneTimeDilation() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.ZoneTimeDilation); }
	template<typename T> decltype(auto) bDistanceFogClips() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.bDistanceFogClips); }
	template<typename T> decltype(auto) bDistanceFog() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.bDistanceFog); }
	// Goes through the template, while FogDistance has a fixed type, so code that uses both writes
	// the two calls differently.
	template<typename T> decltype(auto) FogDistanceStart() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.FogDistanceStart); }
	template<typename T> decltype(auto) bZoneBasedFog() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.bZoneBasedFog); }
	template<typename T> decltype(auto) FadeTime() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.FadeTime); }
	// EnvironmentUScale and EnvironmentVScale are separate properties; a uniform scale means
	// writing both.
	template<typename T> decltype(auto) EnvironmentUScale() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.EnvironmentUScale); }
	template<typename T> decltype(auto) EnvironmentVScale() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.EnvironmentVScale); }
	template<typename T> decltype(auto) EnvironmentColor() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.EnvironmentColor); }
	template<typename T> decltype(auto) DirtyShadowLevel() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.DirtyShadowLevel); }
	template<typename T> decltype(auto) LightMapDetailLevels() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.LightMapDetailLevels); }
	template<typename T> decltype(auto) EFXAmbients() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.EFXAmbients); }
	template<typename T> decltype(auto) VisNotify() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.VisNotify); }
	// The last of the zone's own accessors. ULevelInfo and UWarpZoneInfo inherit the templates
	// too, so they can be called on those objects with the same type arguments.
	template<typename T> decltype(auto) bRepZoneProperties() { return PropertyAccess<T>(this, PropOffsets_ZoneInfo.bRepZoneProperties); }
};

// The zone that also stands for the level as a whole. Actors reach it through Level(), while
// XLevel() gives the ULevel with the model: GetLocZone needs that second object and falls back to
// this one without it. The clock and network mode kept here steer code elsewhere, such as
// MakeNoise.
class ULevelInfo : public UZoneInfo
{
	QE_NATIVE_CLASS(ULevelInfo)
public:
	using UZoneInfo::UZoneInfo;

	// The URL of the loaded map; the engine stores it here and reads its options.
	URL LevelURL;

	// The level's own region is kept current without events.
	void UpdateActorZone() override;

	// The region (zone, leaf, zone number) at a location in the level's
	// model; this LevelInfo without a model. The actor argument changes
	// nothing: when given it is logged once as not implemented.
	PointRegion GetLocZone(const vec3& location, std::optional<UObject*> actor = std::nullopt);

	// Script properties, through the offsets bound at start-up (PropOffsets_LevelInfo).
	PropertyArray<int32_t, 8>& AIProfile() { return PropertyRef<PropertyArray<int32_t, 8>>(this, PropOffsets_LevelInfo.AIProfile); }
	// Text in place, so an assignment through the reference changes what later readers of this
	// LevelInfo see.
	std::string& Author() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.Author); }
	float& AvgAITime() { return PropertyRef<float>(this, PropOffsets_LevelInfo.AvgAITime); }
	float& Brightness() { return PropertyRef<float>(this, PropOffsets_LevelInfo.Brightness); }
	uint8_t& CdTrack() { return PropertyRef<uint8_t>(this, PropOffsets_LevelInfo.CdTrack); }
	std::string& ComputerName() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.ComputerName); }
	// Day, Hour, Minute and the other date parts are separate integers. Read them together without
	// running script in between if they are to describe one moment.
	int32_t& Day() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Day); }
	int32_t& DayOfWeek() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.DayOfWeek); }
	UObject*& DefaultGameType() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.DefaultGameType); }
	UObject*& DefaultTexture() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.DefaultTexture); }
	std::string& EngineVersion() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.EngineVersion); }
	// An object reference that can be null; cast it to UGameInfo and test the result before asking
	// for a game property.
	UObject*& Game() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.Game); }
	int32_t& Hour() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Hour); }
	int32_t& HubStackLevel() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.HubStackLevel); }
	// Text, not a number, so it can hold something like a range; it has to be parsed before it can
	// be compared with a count.
	std::string& IdealPlayerCount() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.IdealPlayerCount); }
	uint8_t& LevelAction() { return PropertyRef<uint8_t>(this, PropOffsets_LevelInfo.LevelAction); }
	std::string& LevelEnterText() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.LevelEnterText); }
	std::string& LocalizedPkg() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.LocalizedPkg); }
	int32_t& Millisecond() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Millisecond); }
	// A string, as EngineVersion is. Comparing such strings directly goes character by character
	// and puts "100" before "99"; convert them to numbers first.
	std::string& MinNetVersion() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.MinNetVersion); }
	int32_t& Minute() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Minute); }
	int32_t& Month() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Month); }
	// A single object reference where a list can begin. Null has to be expected, and each object
	// reached from it needs its own cast.
	UObject*& NavigationPointList() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.NavigationPointList); }
	// A raw byte compared by number: MakeNoise, for one, returns without a noise when it is 3.
	uint8_t& NetMode() { return PropertyRef<uint8_t>(this, PropOffsets_LevelInfo.NetMode); }
	float& NextSwitchCountdown() { return PropertyRef<float>(this, PropOffsets_LevelInfo.NextSwitchCountdown); }
	// Plain text with NextSwitchCountdown beside it as a separate float; LevelURL, by contrast, is
	// a parsed URL and describes the loaded map.
	std::string& NextURL() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.NextURL); }
	// A string, not a flag: ask whether it is empty rather than testing it as a condition.
	std::string& Pauser() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.Pauser); }
	// A UObject pointer like the other lists here. Code that visits pawns, such as MakeNoise and
	// PlayerCanSeeMe, goes through ForEachPawn with this LevelInfo instead of following pointers
	// itself.
	UObject*& PawnList() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.PawnList); }
	float& PlayerDoppler() { return PropertyRef<float>(this, PropOffsets_LevelInfo.PlayerDoppler); }
	int32_t& RecommendedEnemies() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.RecommendedEnemies); }
	int32_t& RecommendedTeammates() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.RecommendedTeammates); }
	UObject*& Screenshot() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.Screenshot); }
	int32_t& Second() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Second); }
	UObject*& Song() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.Song); }
	// A byte beside the Song reference. The two are stored apart, so a change of song that also
	// needs another section takes two writes.
	uint8_t& SongSection() { return PropertyRef<uint8_t>(this, PropOffsets_LevelInfo.SongSection); }
	// One reference; further USpawnNotify actors can be linked through their own Next.
	UObject*& SpawnNotify() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.SpawnNotify); }
	UObject*& Summary() { return PropertyRef<UObject*>(this, PropOffsets_LevelInfo.Summary); }
	// A float factor that nothing here limits, so code that divides by it should allow for zero.
	float& TimeDilation() { return PropertyRef<float>(this, PropOffsets_LevelInfo.TimeDilation); }
	// The level's clock as a float. MakeNoise stamps each noise with it and compares the stamps
	// later: a noise made at 10.0 can still cover a new one at 10.1, but not at 10.3, as 10.0 is
	// not above 10.3 - 0.2.
	float& TimeSeconds() { return PropertyRef<float>(this, PropOffsets_LevelInfo.TimeSeconds); }
	std::string& Title() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.Title); }
	std::string& VisibleGroups() { return PropertyRef<std::string>(this, PropOffsets_LevelInfo.VisibleGroups); }
	int32_t& Year() { return PropertyRef<int32_t>(this, PropOffsets_LevelInfo.Year); }
	BitfieldBool bAggressiveLOD() { return PropertyBool(this, PropOffsets_LevelInfo.bAggressiveLOD); }
	BitfieldBool bAllowFOV() { return PropertyBool(this, PropOffsets_LevelInfo.bAllowFOV); }
	// A stored flag like bStartup beside it; neither is worked out from the other.
	BitfieldBool bBegunPlay() { return PropertyBool(this, PropOffsets_LevelInfo.bBegunPlay); }
	BitfieldBool bCheckWalkSurfaces() { return PropertyBool(this, PropOffsets_LevelInfo.bCheckWalkSurfaces); }
	BitfieldBool bDropDetail() { return PropertyBool(this, PropOffsets_LevelInfo.bDropDetail); }
	BitfieldBool bHighDetailMode() { return PropertyBool(this, PropOffsets_LevelInfo.bHighDetailMode); }
	// UGameInfo has a bHumansOnly as well, with its own storage, and the same goes for
	// bNoCheating.
	BitfieldBool bHumansOnly() { return PropertyBool(this, PropOffsets_LevelInfo.bHumansOnly); }
	BitfieldBool bLonePlayer() { return PropertyBool(this, PropOffsets_LevelInfo.bLonePlayer); }
	BitfieldBool bLowRes() { return PropertyBool(this, PropOffsets_LevelInfo.bLowRes); }
	BitfieldBool bNeverPrecache() { return PropertyBool(this, PropOffsets_LevelInfo.bNeverPrecache); }
	BitfieldBool bNextItems() { return PropertyBool(this, PropOffsets_LevelInfo.bNextItems); }
	BitfieldBool bNoCheating() { return PropertyBool(this, PropOffsets_LevelInfo.bNoCheating); }
	BitfieldBool bPlayersOnly() { return PropertyBool(this, PropOffsets_LevelInfo.bPlayersOnly); }
	BitfieldBool bStartup() { return PropertyBool(this, PropOffsets_LevelInfo.bStartup); }
	// Unreal 227 only:
	template<typename T> decltype(auto) bSupportsRealCrouching() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.bSupportsRealCrouching); }
	template<typename T> decltype(auto) EdBuildOpt() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.EdBuildOpt); }
	// Kept apart from Song, as backup_SongSection is from SongSection: restoring a song means
	// copying both back.
	template<typename T> decltype(auto) backup_Song() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.backup_Song); }
	template<typename T> decltype(auto) backup_SongSection() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.backup_SongSection); }
	template<typename T> decltype(auto) WhiteTexture() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.WhiteTexture); }
	template<typename T> decltype(auto) TemplateLightTex() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.TemplateLightTex); }
	// A template, while EngineVersion is a fixed string accessor: the type of this one has to be
	// given at the call.
	template<typename T> decltype(auto) EngineSubVersion() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.EngineSubVersion); }
	template<typename T> decltype(auto) FootprintManager() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.FootprintManager); }
	template<typename T> decltype(auto) ObjList() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.ObjList); }
	// The type argument decides how the property is read; for a link to another object that is a
	// pointer type, which can hold null.
	template<typename T> decltype(auto) DynamicZonesList() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.DynamicZonesList); }
	template<typename T> decltype(auto) ReplicationTarget() { return PropertyAccess<T>(this, PropOffsets_LevelInfo.ReplicationTarget); }
};

// A zone that also names another side: as text in OtherSideURL, and as references once there are
// objects to refer to. Either reference can be null while the text is set, so test before
// following one.
class UWarpZoneInfo : public UZoneInfo
{
	QE_NATIVE_CLASS(UWarpZoneInfo)
public:
	using UZoneInfo::UZoneInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_WarpZoneInfo).
	PropertyArray<std::string, 8>& Destinations() { return PropertyRef<PropertyArray<std::string, 8>>(this, PropOffsets_WarpZoneInfo.Destinations); }
	UObject*& OtherSideActor() { return PropertyRef<UObject*>(this, PropOffsets_WarpZoneInfo.OtherSideActor); }
	// A separate pointer from OtherSideActor: finding one non-null says nothing about the other.
	UObject*& OtherSideLevel() { return PropertyRef<UObject*>(this, PropOffsets_WarpZoneInfo.OtherSideLevel); }
	std::string& OtherSideURL() { return PropertyRef<std::string>(this, PropOffsets_WarpZoneInfo.OtherSideURL); }
	NameString& ThisTag() { return PropertyRef<NameString>(this, PropOffsets_WarpZoneInfo.ThisTag); }
	// The whole coordinate system by reference. Its origin and axes belong together, so replace it
	// in one assignment where possible instead of leaving it half changed.
	Coords& WarpCoords() { return PropertyRef<Coords>(this, PropOffsets_WarpZoneInfo.WarpCoords); }
	BitfieldBool bNoTeleFrag() { return PropertyBool(this, PropOffsets_WarpZoneInfo.bNoTeleFrag); }
	int32_t& iWarpZone() { return PropertyRef<int32_t>(this, PropOffsets_WarpZoneInfo.iWarpZone); }
	// Not limited to the 8 entries of Destinations: keep the index between 0 and 7 whatever this
	// says.
	int32_t& numDestinations() { return PropertyRef<int32_t>(this, PropOffsets_WarpZoneInfo.numDestinations); }
};

// A zone without properties of its own; code tells it from other zones by a cast and reads it
// through the accessors of UZoneInfo.
QE_DECLARE_NATIVE_CLASS(USkyZoneInfo, UZoneInfo)

class USavedMove : public UInfo
{
	// A record of one move: its length in time, its stamp, its button flags and a link to the next
	// record. The flags are read one by one, so a copy of a move has to transfer each of them.
	QE_NATIVE_CLASS(USavedMove)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_SavedMove).
	float& Delta() { return PropertyRef<float>(this, PropOffsets_SavedMove.Delta); }
	uint8_t& DodgeMove() { return PropertyRef<uint8_t>(this, PropOffsets_SavedMove.DodgeMove); }
	// When a record is taken out of a chain, read this link first and clear or replace it
	// afterwards; otherwise the rest of the chain is lost.
	UObject*& NextMove() { return PropertyRef<UObject*>(this, PropOffsets_SavedMove.NextMove); }
	// A float beside Delta: the stamp and the duration have the same type, so exchanging them goes
	// unnoticed by the compiler.
	float& TimeStamp() { return PropertyRef<float>(this, PropOffsets_SavedMove.TimeStamp); }
	BitfieldBool bAltFire() { return PropertyBool(this, PropOffsets_SavedMove.bAltFire); }
	BitfieldBool bDuck() { return PropertyBool(this, PropOffsets_SavedMove.bDuck); }
	BitfieldBool bFire() { return PropertyBool(this, PropOffsets_SavedMove.bFire); }
	// Separate from bAltFire, as bForceFire is from bFire. Either can be set without the other.
	BitfieldBool bForceAltFire() { return PropertyBool(this, PropOffsets_SavedMove.bForceAltFire); }
	BitfieldBool bForceFire() { return PropertyBool(this, PropOffsets_SavedMove.bForceFire); }
	BitfieldBool bPressedJump() { return PropertyBool(this, PropOffsets_SavedMove.bPressedJump); }
	BitfieldBool bRun() { return PropertyBool(this, PropOffsets_SavedMove.bRun); }
};

// Declared here because the player and game replication classes below derive from it; it offers no
// accessors of its own.
QE_DECLARE_NATIVE_CLASS(UReplicationInfo, UInfo)

class UPlayerReplicationInfo : public UReplicationInfo
{
	// Deaths and Score are floats, while Ping, PlayerID and TeamID are integers, so whole-number
	// output needs a conversion for the first two.
	QE_NATIVE_CLASS(UPlayerReplicationInfo)
public:
	using UReplicationInfo::UReplicationInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_PlayerReplicationInfo).
	float& Deaths() { return PropertyRef<float>(this, PropOffsets_PlayerReplicationInfo.Deaths); }
	// A reference to an object, not a yes or no: null means that none is held, and setting it
	// takes a pointer rather than true.
	UObject*& HasFlag() { return PropertyRef<UObject*>(this, PropOffsets_PlayerReplicationInfo.HasFlag); }
	std::string& OldName() { return PropertyRef<std::string>(this, PropOffsets_PlayerReplicationInfo.OldName); }
	// A byte, while Ping is a 32-bit integer; a loss value above 255 has to be limited before it
	// is stored.
	uint8_t& PacketLoss() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerReplicationInfo.PacketLoss); }
	int32_t& Ping() { return PropertyRef<int32_t>(this, PropOffsets_PlayerReplicationInfo.Ping); }
	int32_t& PlayerID() { return PropertyRef<int32_t>(this, PropOffsets_PlayerReplicationInfo.PlayerID); }
	UObject*& PlayerLocation() { return PropertyRef<UObject*>(this, PropOffsets_PlayerReplicationInfo.PlayerLocation); }
	std::string& PlayerName() { return PropertyRef<std::string>(this, PropOffsets_PlayerReplicationInfo.PlayerName); }
	UObject*& PlayerZone() { return PropertyRef<UObject*>(this, PropOffsets_PlayerReplicationInfo.PlayerZone); }
	float& Score() { return PropertyRef<float>(this, PropOffsets_PlayerReplicationInfo.Score); }
	// An integer here, a float in UGameInfo; a difference between the two is a float.
	int32_t& StartTime() { return PropertyRef<int32_t>(this, PropOffsets_PlayerReplicationInfo.StartTime); }
	UObject*& TalkTexture() { return PropertyRef<UObject*>(this, PropOffsets_PlayerReplicationInfo.TalkTexture); }
	// A byte, unlike TeamID: assigning -1 leaves 255, so a test for a negative team can never
	// succeed here.
	uint8_t& Team() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerReplicationInfo.Team); }
	int32_t& TeamID() { return PropertyRef<int32_t>(this, PropOffsets_PlayerReplicationInfo.TeamID); }
	std::string& TeamName() { return PropertyRef<std::string>(this, PropOffsets_PlayerReplicationInfo.TeamName); }
	int32_t& TimeAcc() { return PropertyRef<int32_t>(this, PropOffsets_PlayerReplicationInfo.TimeAcc); }
	UObject*& VoiceType() { return PropertyRef<UObject*>(this, PropOffsets_PlayerReplicationInfo.VoiceType); }
	BitfieldBool bAdmin() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bAdmin); }
	BitfieldBool bFeigningDeath() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bFeigningDeath); }
	// One of several independent flags; a bot can be a spectator or be waiting as far as the
	// storage goes, so code must not take one flag as ruling out another.
	BitfieldBool bIsABot() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bIsABot); }
	BitfieldBool bIsFemale() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bIsFemale); }
	BitfieldBool bIsSpectator() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bIsSpectator); }
	BitfieldBool bWaitingPlayer() { return PropertyBool(this, PropOffsets_PlayerReplicationInfo.bWaitingPlayer); }
};

// Holds its own copies of game facts, several under the names that UGameInfo uses. Reading them
// here needs no UGameInfo object, but they are only as current as the last write.
class UGameReplicationInfo : public UReplicationInfo
{
	QE_NATIVE_CLASS(UGameReplicationInfo)
public:
	using UReplicationInfo::UReplicationInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_GameReplicationInfo).
	std::string& AdminEmail() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.AdminEmail); }
	std::string& AdminName() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.AdminName); }
	int32_t& ElapsedTime() { return PropertyRef<int32_t>(this, PropOffsets_GameReplicationInfo.ElapsedTime); }
	std::string& GameClass() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.GameClass); }
	std::string& GameEndedComments() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.GameEndedComments); }
	std::string& GameName() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.GameName); }
	// Four separate strings rather than an array, so a loop over the lines is not possible without
	// naming each accessor.
	std::string& MOTDLine1() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.MOTDLine1); }
	std::string& MOTDLine2() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.MOTDLine2); }
	std::string& MOTDLine3() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.MOTDLine3); }
	std::string& MOTDLine4() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.MOTDLine4); }
	int32_t& NumPlayers() { return PropertyRef<int32_t>(this, PropOffsets_GameReplicationInfo.NumPlayers); }
	// Thirty-two object references, indices 0 to 31. Slots can be null, so test each one, and cast
	// it to UPlayerReplicationInfo before reading a player.
	PropertyArray<UObject*, 32>& PRIArray() { return PropertyRef<PropertyArray<UObject*, 32>>(this, PropOffsets_GameReplicationInfo.PRIArray); }
	// The one template in this class: its type is given at the call, where the accessors around it
	// have theirs fixed.
	template<typename T> decltype(auto) Region() { return PropertyAccess<T>(this, PropOffsets_GameReplicationInfo.Region); }
	// Stored beside RemainingTime, not computed from it: writing one leaves the other unchanged.
	int32_t& RemainingMinute() { return PropertyRef<int32_t>(this, PropOffsets_GameReplicationInfo.RemainingMinute); }
	int32_t& RemainingTime() { return PropertyRef<int32_t>(this, PropOffsets_GameReplicationInfo.RemainingTime); }
	// A float, where ElapsedTime is an integer, so fractions of a second can be gathered here
	// without being lost.
	float& SecondCount() { return PropertyRef<float>(this, PropOffsets_GameReplicationInfo.SecondCount); }
	std::string& ServerName() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.ServerName); }
	std::string& ShortName() { return PropertyRef<std::string>(this, PropOffsets_GameReplicationInfo.ShortName); }
	int32_t& SumFrags() { return PropertyRef<int32_t>(this, PropOffsets_GameReplicationInfo.SumFrags); }
	float& UpdateTimer() { return PropertyRef<float>(this, PropOffsets_GameReplicationInfo.UpdateTimer); }
	BitfieldBool bClassicDeathMessages() { return PropertyBool(this, PropOffsets_GameReplicationInfo.bClassicDeathMessages); }
	BitfieldBool bStopCountDown() { return PropertyBool(this, PropOffsets_GameReplicationInfo.bStopCountDown); }
	BitfieldBool bTeamGame() { return PropertyBool(this, PropOffsets_GameReplicationInfo.bTeamGame); }
};

// Declared by the macro alone, like the other classes that only need to exist as a type for casts
// and for the classes built on them.
QE_DECLARE_NATIVE_CLASS(UInternetInfo, UInfo)

class UDecal : public UActor
{
	// Shares state with the level's nodes: AttachDecal fills AttachedNodes, and DetachDecal has to
	// run before those nodes go away, because the pointers do not keep them alive.
	QE_NATIVE_CLASS(UDecal)
public:
	using UActor::UActor;

	// Lays the decal's texture on the nearest surface of its level behind it
	// (against its facing, within traceDistance): one piece per coplanar node
	// of that surface that the quad reaches. direction orients the texture
	// (the native's copy: a random one is chosen when it is nearly zero).
	// Returns the decal's Level, or null when nothing could be attached (no
	// texture or level, no hit, a hit node without a surface, or a surface
	// with poly flag 0x01 or 0x80). Not reentrant.
	UObject* AttachDecal(float traceDistance, vec3& direction);

	// Removes this decal's pieces from every node that lists one.
	void DetachDecal();

	// The nodes that hold a piece of this decal, in the order the pieces were
	// added (a node once per piece); the nodes are not owned.
	Array<BspNode*> AttachedNodes;

	// Script properties, through the offsets bound at start-up (PropOffsets_Decal).
	float& LastRenderedTime() { return PropertyRef<float>(this, PropOffsets_Decal.LastRenderedTime); }
	// An integer property, separate from the native list of nodes: neither is updated by writing
	// the other.
	int32_t& MultiDecalLevel() { return PropertyRef<int32_t>(this, PropOffsets_Decal.MultiDecalLevel); }
	// A script array of variable length, unlike the fixed PropertyArray members elsewhere in this
	// header, so its current length has to be asked before an element is read. It is a different
	// store from AttachedNodes.
	ScriptArray& SurfList() { return PropertyRef<ScriptArray>(this, PropOffsets_Decal.SurfList); }
};

// Links a class of actor to an object that can be told about it, with a Next pointer to the
// following one. ULevelInfo::SpawnNotify() returns a reference where such a chain can begin.
class USpawnNotify : public UActor
{
	QE_NATIVE_CLASS(USpawnNotify)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_SpawnNotify).
	UObject*& ActorClass() { return PropertyRef<UObject*>(this, PropOffsets_SpawnNotify.ActorClass); }
	// Cast back to USpawnNotify at each step; the Next of UInterpolationPoint has the same
	// spelling but another table, so calling it on this object would use the wrong offset.
	UObject*& Next() { return PropertyRef<UObject*>(this, PropOffsets_SpawnNotify.Next); }
};

// The base of UMover, which reaches the brush's scale, pivot and flags through the accessors here.
class UBrush : public UActor
{
	QE_NATIVE_CLASS(UBrush)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_Brush).
	Color& BrushColor() { return PropertyRef<Color>(this, PropOffsets_Brush.BrushColor); }
	// A raw byte without a C++ enum in this header; compare it with the number the script class
	// assigns.
	uint8_t& CsgOper() { return PropertyRef<uint8_t>(this, PropOffsets_Brush.CsgOper); }
	// The three scales take their type from the caller, since this header names no C++ type for
	// them. Use the same type for MainScale, PostScale and TempScale throughout, or the same bytes
	// will be read in different ways.
	template<typename T> decltype(auto) MainScale() { return PropertyAccess<T>(this, PropOffsets_Brush.MainScale); }
	// A set of bits in a signed integer. Test one with &, so that 0x81 & 0x80 gives 0x80, and
	// change one with | or & ~ so that the others survive.
	int32_t& PolyFlags() { return PropertyRef<int32_t>(this, PropOffsets_Brush.PolyFlags); }
	// The vector in place. It is separate from the scales, so changing a scale does not adjust it.
	vec3& PostPivot() { return PropertyRef<vec3>(this, PropOffsets_Brush.PostPivot); }
	template<typename T> decltype(auto) PostScale() { return PropertyAccess<T>(this, PropOffsets_Brush.PostScale); }
	template<typename T> decltype(auto) TempScale() { return PropertyAccess<T>(this, PropOffsets_Brush.TempScale); }
	UObject*& UnusedLightMesh() { return PropertyRef<UObject*>(this, PropOffsets_Brush.UnusedLightMesh); }
	BitfieldBool bColored() { return PropertyBool(this, PropOffsets_Brush.bColored); }
};

// A brush that moves between stored keys. Its properties are the script's, while the light-map
// sphere and BrushId are C++ members with defaults, which exist in the object without any offset
// table.
class UMover : public UBrush
{
	QE_NATIVE_CLASS(UMover)
public:
	using UBrush::UBrush;

	// The Harry Potter titles' key-frame movement of a mover for one step
	// (their Mover's own PhysAlpha and PhysRate, falling with the zone's
	// gravity, the second title's springy arrival, "KeyFrameReached" on
	// arrival). Nothing for an actor that is not a mover; the answer is 0.
	static float StoryMoverStep(UActor* actor, float deltaTime);

	// The sphere that the lights of the mover's light maps must reach, in
	// brush space, set with the first of its polygons that asks for a light
	// map; and the number that keeps its light maps apart from those of
	// every other mover (0 until the renderer gives one).
	bool LightMapSphereValid = false;
	// Meaningless until LightMapSphereValid is true: the zero center and radius are placeholders,
	// not a sphere at the origin. Set both before the flag is relied on.
	vec3 LightMapSphereCenter = vec3(0.0f);
	float LightMapSphereRadius = 0.0f;
	// Zero means that no number has been given yet, so it must not be used to look up light maps;
	// two new movers would share it.
	int32_t BrushId = 0;

	// Script properties, through the offsets bound at start-up (PropOffsets_Mover).
	vec3& BasePos() { return PropertyRef<vec3>(this, PropOffsets_Mover.BasePos); }
	// Rotation to go with BasePos. The two are stored apart, so a new base takes two writes.
	Rotator& BaseRot() { return PropertyRef<Rotator>(this, PropOffsets_Mover.BaseRot); }
	uint8_t& BrushRaytraceKey() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.BrushRaytraceKey); }
	NameString& BumpEvent() { return PropertyRef<NameString>(this, PropOffsets_Mover.BumpEvent); }
	uint8_t& BumpType() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.BumpType); }
	int32_t& ClientUpdate() { return PropertyRef<int32_t>(this, PropOffsets_Mover.ClientUpdate); }
	UObject*& ClosedSound() { return PropertyRef<UObject*>(this, PropOffsets_Mover.ClosedSound); }
	UObject*& ClosingSound() { return PropertyRef<UObject*>(this, PropOffsets_Mover.ClosingSound); }
	// Unrelated to the DamageThreshold of UTrigger, which has its own offset.
	float& DamageThreshold() { return PropertyRef<float>(this, PropOffsets_Mover.DamageThreshold); }
	float& DelayTime() { return PropertyRef<float>(this, PropOffsets_Mover.DelayTime); }
	int32_t& EncroachDamage() { return PropertyRef<int32_t>(this, PropOffsets_Mover.EncroachDamage); }
	// Follower and Leader are separate links between movers. Setting one does not set the matching
	// link on the other mover, so code that joins or parts them has to write both ends.
	UObject*& Follower() { return PropertyRef<UObject*>(this, PropOffsets_Mover.Follower); }
	// A byte that can hold up to 255, while KeyPos and KeyRot have 8 entries: check that it is
	// below 8 before using it as an index.
	uint8_t& KeyNum() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.KeyNum); }
	// Eight positions, indices 0 to 7, matched by the eight rotations of KeyRot. Read both with
	// the same index to get a whole key.
	PropertyArray<vec3, 8>& KeyPos() { return PropertyRef<PropertyArray<vec3, 8>>(this, PropOffsets_Mover.KeyPos); }
	PropertyArray<Rotator, 8>& KeyRot() { return PropertyRef<PropertyArray<Rotator, 8>>(this, PropOffsets_Mover.KeyRot); }
	UObject*& Leader() { return PropertyRef<UObject*>(this, PropOffsets_Mover.Leader); }
	UObject*& MoveAmbientSound() { return PropertyRef<UObject*>(this, PropOffsets_Mover.MoveAmbientSound); }
	// Can be zero, as nothing here limits it, so guard any division that turns it into a rate.
	float& MoveTime() { return PropertyRef<float>(this, PropOffsets_Mover.MoveTime); }
	uint8_t& MoverEncroachType() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.MoverEncroachType); }
	uint8_t& MoverGlideType() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.MoverGlideType); }
	// A stored number, not tied to the size of KeyPos: a loop should stop at this count or at 8,
	// whichever is smaller.
	uint8_t& NumKeys() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.NumKeys); }
	vec3& OldPos() { return PropertyRef<vec3>(this, PropOffsets_Mover.OldPos); }
	// Independent of OldPos and OldRot; restoring a mover's earlier state takes each of them by
	// itself.
	vec3& OldPrePivot() { return PropertyRef<vec3>(this, PropOffsets_Mover.OldPrePivot); }
	Rotator& OldRot() { return PropertyRef<Rotator>(this, PropOffsets_Mover.OldRot); }
	UObject*& OpenedSound() { return PropertyRef<UObject*>(this, PropOffsets_Mover.OpenedSound); }
	UObject*& OpeningSound() { return PropertyRef<UObject*>(this, PropOffsets_Mover.OpeningSound); }
	float& OtherTime() { return PropertyRef<float>(this, PropOffsets_Mover.OtherTime); }
	NameString& PlayerBumpEvent() { return PropertyRef<NameString>(this, PropOffsets_Mover.PlayerBumpEvent); }
	// Beside KeyNum and with the same limit of 7 for a valid index. When the key changes, save the
	// old KeyNum here before overwriting it, or it is lost.
	uint8_t& PrevKeyNum() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.PrevKeyNum); }
	// Kept apart from the actor's inherited Location(): writing here does not move the mover.
	vec3& RealPosition() { return PropertyRef<vec3>(this, PropOffsets_Mover.RealPosition); }
	Rotator& RealRotation() { return PropertyRef<Rotator>(this, PropOffsets_Mover.RealRotation); }
	UObject*& RecommendedTrigger() { return PropertyRef<UObject*>(this, PropOffsets_Mover.RecommendedTrigger); }
	NameString& ReturnGroup() { return PropertyRef<NameString>(this, PropOffsets_Mover.ReturnGroup); }
	vec3& SavedPos() { return PropertyRef<vec3>(this, PropOffsets_Mover.SavedPos); }
	Rotator& SavedRot() { return PropertyRef<Rotator>(this, PropOffsets_Mover.SavedRot); }
	UObject*& SavedTrigger() { return PropertyRef<UObject*>(this, PropOffsets_Mover.SavedTrigger); }
	vec3& SimInterpolate() { return PropertyRef<vec3>(this, PropOffsets_Mover.SimInterpolate); }
	vec3& SimOldPos() { return PropertyRef<vec3>(this, PropOffsets_Mover.SimOldPos); }
	// Three integers stand in for a rotation here, while OldRot and SavedRot use a Rotator. They
	// are listed by name as pitch, roll, yaw, which is not a safe order to copy into a Rotator by
	// position; assign them by field.
	int32_t& SimOldRotPitch() { return PropertyRef<int32_t>(this, PropOffsets_Mover.SimOldRotPitch); }
	int32_t& SimOldRotRoll() { return PropertyRef<int32_t>(this, PropOffsets_Mover.SimOldRotRoll); }
	int32_t& SimOldRotYaw() { return PropertyRef<int32_t>(this, PropOffsets_Mover.SimOldRotYaw); }
	float& StayOpenTime() { return PropertyRef<float>(this, PropOffsets_Mover.StayOpenTime); }
	// TriggerActor and TriggerActor2 are two slots, not an array, and either can be null while the
	// other is set.
	UObject*& TriggerActor() { return PropertyRef<UObject*>(this, PropOffsets_Mover.TriggerActor); }
	UObject*& TriggerActor2() { return PropertyRef<UObject*>(this, PropOffsets_Mover.TriggerActor2); }
	UObject*& WaitingPawn() { return PropertyRef<UObject*>(this, PropOffsets_Mover.WaitingPawn); }
	uint8_t& WorldRaytraceKey() { return PropertyRef<uint8_t>(this, PropOffsets_Mover.WorldRaytraceKey); }
	BitfieldBool bClientPause() { return PropertyBool(this, PropOffsets_Mover.bClientPause); }
	BitfieldBool bDamageTriggered() { return PropertyBool(this, PropOffsets_Mover.bDamageTriggered); }
	BitfieldBool bDelaying() { return PropertyBool(this, PropOffsets_Mover.bDelaying); }
	BitfieldBool bDynamicLightMover() { return PropertyBool(this, PropOffsets_Mover.bDynamicLightMover); }
	// A stored state flag separate from bDelaying, so a reader should not take one as the opposite
	// of the other.
	BitfieldBool bOpening() { return PropertyBool(this, PropOffsets_Mover.bOpening); }
	BitfieldBool bPlayerOnly() { return PropertyBool(this, PropOffsets_Mover.bPlayerOnly); }
	BitfieldBool bSlave() { return PropertyBool(this, PropOffsets_Mover.bSlave); }
	BitfieldBool bTriggerOnceOnly() { return PropertyBool(this, PropOffsets_Mover.bTriggerOnceOnly); }
	BitfieldBool bUseTriggered() { return PropertyBool(this, PropOffsets_Mover.bUseTriggered); }
	// Shares its name with a property of UInventory but uses the mover's table; the two classes
	// have no common declaration of it.
	UObject*& myMarker() { return PropertyRef<UObject*>(this, PropOffsets_Mover.myMarker); }
	// A signed count without a floor: code that counts down has to guard against going below zero.
	int32_t& numTriggerEvents() { return PropertyRef<int32_t>(this, PropOffsets_Mover.numTriggerEvents); }
};
