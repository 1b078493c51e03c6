/*
 * Describes the script properties of fifty classes in the Engine package as constant data and
 * hands the descriptions over for binding. Each class has an array of rows in the anonymous
 * namespace, where a row pairs a property name with the position of its slot in that class's
 * PropertyOffsets struct, a game condition, and the kind and byte size of the value. A BoundTable
 * then joins those rows to the global PropOffsets object that the positions refer to.
 * AddLevelBoundTables passes the addresses of all the tables to AddBoundTables in one call.
 * Nothing here reads or writes a property; the code supplies only names, positions and types.
 */
#include "level/levelinstall.h"
#include "native/propertybinding.h"

#include "level/propertyoffsets_level.h"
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
	// Short form for the third field of a row that applies in every game. It is a MemberCondition,
	// so it cannot stand in for the condition of a BoundTable, which has its own TableCondition
	// type and is written out in full further down.
	constexpr MemberCondition Every = MemberCondition::EveryGame;
	// Short form for rows that apply only under the Unreal227 condition. The LevelInfo, GameInfo
	// and ZoneInfo rows are the ones that use it, and each time it comes with UnfixedKind and a
	// size of 0, so such a row gives a name and a slot but states no value type or width.
	constexpr MemberCondition Unreal227 = MemberCondition::Unreal227;

	// A row reads: property name, slot position, condition, value kind, value size. The offsetof
	// is a position inside PropertyOffsets_LevelInfo, the struct of offsets, and not a position
	// inside a LevelInfo object. A misspelt struct member fails to compile, but the quoted name is
	// plain data that the compiler can't check, so keep the two spelled alike. AIProfile shows the
	// array form: the kind is that of one element, Int, while the size is that of the whole
	// PropertyArray of 8.
	const BoundMember LevelInfoMembers[] = {
		{ "AIProfile", offsetof(PropertyOffsets_LevelInfo, AIProfile), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 8>) },
		{ "Author", offsetof(PropertyOffsets_LevelInfo, Author), Every, ValueKind::String, sizeof(std::string) },
		{ "AvgAITime", offsetof(PropertyOffsets_LevelInfo, AvgAITime), Every, ValueKind::Float, sizeof(float) },
		{ "Brightness", offsetof(PropertyOffsets_LevelInfo, Brightness), Every, ValueKind::Float, sizeof(float) },
		{ "CdTrack", offsetof(PropertyOffsets_LevelInfo, CdTrack), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "ComputerName", offsetof(PropertyOffsets_LevelInfo, ComputerName), Every, ValueKind::String, sizeof(std::string) },
		{ "Day", offsetof(PropertyOffsets_LevelInfo, Day), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DayOfWeek", offsetof(PropertyOffsets_LevelInfo, DayOfWeek), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DefaultGameType", offsetof(PropertyOffsets_LevelInfo, DefaultGameType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DefaultTexture", offsetof(PropertyOffsets_LevelInfo, DefaultTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "EngineVersion", offsetof(PropertyOffsets_LevelInfo, EngineVersion), Every, ValueKind::String, sizeof(std::string) },
		{ "Game", offsetof(PropertyOffsets_LevelInfo, Game), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Hour", offsetof(PropertyOffsets_LevelInfo, Hour), Every, ValueKind::Int, sizeof(int32_t) },
		{ "HubStackLevel", offsetof(PropertyOffsets_LevelInfo, HubStackLevel), Every, ValueKind::Int, sizeof(int32_t) },
		{ "IdealPlayerCount", offsetof(PropertyOffsets_LevelInfo, IdealPlayerCount), Every, ValueKind::String, sizeof(std::string) },
		{ "LevelAction", offsetof(PropertyOffsets_LevelInfo, LevelAction), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "LevelEnterText", offsetof(PropertyOffsets_LevelInfo, LevelEnterText), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalizedPkg", offsetof(PropertyOffsets_LevelInfo, LocalizedPkg), Every, ValueKind::String, sizeof(std::string) },
		{ "Millisecond", offsetof(PropertyOffsets_LevelInfo, Millisecond), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MinNetVersion", offsetof(PropertyOffsets_LevelInfo, MinNetVersion), Every, ValueKind::String, sizeof(std::string) },
		{ "Minute", offsetof(PropertyOffsets_LevelInfo, Minute), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Month", offsetof(PropertyOffsets_LevelInfo, Month), Every, ValueKind::Int, sizeof(int32_t) },
		{ "NavigationPointList", offsetof(PropertyOffsets_LevelInfo, NavigationPointList), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NetMode", offsetof(PropertyOffsets_LevelInfo, NetMode), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "NextSwitchCountdown", offsetof(PropertyOffsets_LevelInfo, NextSwitchCountdown), Every, ValueKind::Float, sizeof(float) },
		{ "NextURL", offsetof(PropertyOffsets_LevelInfo, NextURL), Every, ValueKind::String, sizeof(std::string) },
		{ "Pauser", offsetof(PropertyOffsets_LevelInfo, Pauser), Every, ValueKind::String, sizeof(std::string) },
		{ "PawnList", offsetof(PropertyOffsets_LevelInfo, PawnList), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlayerDoppler", offsetof(PropertyOffsets_LevelInfo, PlayerDoppler), Every, ValueKind::Float, sizeof(float) },
		{ "RecommendedEnemies", offsetof(PropertyOffsets_LevelInfo, RecommendedEnemies), Every, ValueKind::Int, sizeof(int32_t) },
		{ "RecommendedTeammates", offsetof(PropertyOffsets_LevelInfo, RecommendedTeammates), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Screenshot", offsetof(PropertyOffsets_LevelInfo, Screenshot), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Second", offsetof(PropertyOffsets_LevelInfo, Second), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Song", offsetof(PropertyOffsets_LevelInfo, Song), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SongSection", offsetof(PropertyOffsets_LevelInfo, SongSection), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "SpawnNotify", offsetof(PropertyOffsets_LevelInfo, SpawnNotify), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Summary", offsetof(PropertyOffsets_LevelInfo, Summary), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TimeDilation", offsetof(PropertyOffsets_LevelInfo, TimeDilation), Every, ValueKind::Float, sizeof(float) },
		{ "TimeSeconds", offsetof(PropertyOffsets_LevelInfo, TimeSeconds), Every, ValueKind::Float, sizeof(float) },
		{ "Title", offsetof(PropertyOffsets_LevelInfo, Title), Every, ValueKind::String, sizeof(std::string) },
		{ "VisibleGroups", offsetof(PropertyOffsets_LevelInfo, VisibleGroups), Every, ValueKind::String, sizeof(std::string) },
		{ "Year", offsetof(PropertyOffsets_LevelInfo, Year), Every, ValueKind::Int, sizeof(int32_t) },
		{ "bAggressiveLOD", offsetof(PropertyOffsets_LevelInfo, bAggressiveLOD), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bAllowFOV", offsetof(PropertyOffsets_LevelInfo, bAllowFOV), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bBegunPlay", offsetof(PropertyOffsets_LevelInfo, bBegunPlay), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCheckWalkSurfaces", offsetof(PropertyOffsets_LevelInfo, bCheckWalkSurfaces), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDropDetail", offsetof(PropertyOffsets_LevelInfo, bDropDetail), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHighDetailMode", offsetof(PropertyOffsets_LevelInfo, bHighDetailMode), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHumansOnly", offsetof(PropertyOffsets_LevelInfo, bHumansOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLonePlayer", offsetof(PropertyOffsets_LevelInfo, bLonePlayer), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLowRes", offsetof(PropertyOffsets_LevelInfo, bLowRes), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNeverPrecache", offsetof(PropertyOffsets_LevelInfo, bNeverPrecache), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNextItems", offsetof(PropertyOffsets_LevelInfo, bNextItems), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoCheating", offsetof(PropertyOffsets_LevelInfo, bNoCheating), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPlayersOnly", offsetof(PropertyOffsets_LevelInfo, bPlayersOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bStartup", offsetof(PropertyOffsets_LevelInfo, bStartup), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSupportsRealCrouching", offsetof(PropertyOffsets_LevelInfo, bSupportsRealCrouching), Unreal227, UnfixedKind, 0 },
		{ "EdBuildOpt", offsetof(PropertyOffsets_LevelInfo, EdBuildOpt), Unreal227, UnfixedKind, 0 },
		{ "backup_Song", offsetof(PropertyOffsets_LevelInfo, backup_Song), Unreal227, UnfixedKind, 0 },
		{ "backup_SongSection", offsetof(PropertyOffsets_LevelInfo, backup_SongSection), Unreal227, UnfixedKind, 0 },
		{ "WhiteTexture", offsetof(PropertyOffsets_LevelInfo, WhiteTexture), Unreal227, UnfixedKind, 0 },
		{ "TemplateLightTex", offsetof(PropertyOffsets_LevelInfo, TemplateLightTex), Unreal227, UnfixedKind, 0 },
		{ "EngineSubVersion", offsetof(PropertyOffsets_LevelInfo, EngineSubVersion), Unreal227, UnfixedKind, 0 },
		{ "FootprintManager", offsetof(PropertyOffsets_LevelInfo, FootprintManager), Unreal227, UnfixedKind, 0 },
		{ "ObjList", offsetof(PropertyOffsets_LevelInfo, ObjList), Unreal227, UnfixedKind, 0 },
		{ "DynamicZonesList", offsetof(PropertyOffsets_LevelInfo, DynamicZonesList), Unreal227, UnfixedKind, 0 },
		{ "ReplicationTarget", offsetof(PropertyOffsets_LevelInfo, ReplicationTarget), Unreal227, UnfixedKind, 0 },
	};

	// The size of a String row is sizeof(std::string), which is the size of the string object and
	// has nothing to do with how long the text is. Object rows use the size of a pointer, for
	// meshes, sounds and class references alike: ItemMessageClass is described just as Icon is.
	// Both sizes come from the build, for example 8 bytes for the pointer on a 64-bit target and 4
	// on a 32-bit one, so don't replace them with literal numbers.
	const BoundMember InventoryMembers[] = {
		{ "AbsorptionPriority", offsetof(PropertyOffsets_Inventory, AbsorptionPriority), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ActivateSound", offsetof(PropertyOffsets_Inventory, ActivateSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ArmorAbsorption", offsetof(PropertyOffsets_Inventory, ArmorAbsorption), Every, ValueKind::Int, sizeof(int32_t) },
		{ "AutoSwitchPriority", offsetof(PropertyOffsets_Inventory, AutoSwitchPriority), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "BobDamping", offsetof(PropertyOffsets_Inventory, BobDamping), Every, ValueKind::Float, sizeof(float) },
		{ "Charge", offsetof(PropertyOffsets_Inventory, Charge), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DeActivateSound", offsetof(PropertyOffsets_Inventory, DeActivateSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "FlashCount", offsetof(PropertyOffsets_Inventory, FlashCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Icon", offsetof(PropertyOffsets_Inventory, Icon), Every, ValueKind::Object, sizeof(UObject*) },
		{ "InventoryGroup", offsetof(PropertyOffsets_Inventory, InventoryGroup), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "ItemArticle", offsetof(PropertyOffsets_Inventory, ItemArticle), Every, ValueKind::String, sizeof(std::string) },
		{ "ItemMessageClass", offsetof(PropertyOffsets_Inventory, ItemMessageClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ItemName", offsetof(PropertyOffsets_Inventory, ItemName), Every, ValueKind::String, sizeof(std::string) },
		{ "M_Activated", offsetof(PropertyOffsets_Inventory, M_Activated), Every, ValueKind::String, sizeof(std::string) },
		{ "M_Deactivated", offsetof(PropertyOffsets_Inventory, M_Deactivated), Every, ValueKind::String, sizeof(std::string) },
		{ "M_Selected", offsetof(PropertyOffsets_Inventory, M_Selected), Every, ValueKind::String, sizeof(std::string) },
		{ "MaxDesireability", offsetof(PropertyOffsets_Inventory, MaxDesireability), Every, ValueKind::Float, sizeof(float) },
		{ "MuzzleFlashMesh", offsetof(PropertyOffsets_Inventory, MuzzleFlashMesh), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MuzzleFlashScale", offsetof(PropertyOffsets_Inventory, MuzzleFlashScale), Every, ValueKind::Float, sizeof(float) },
		{ "MuzzleFlashStyle", offsetof(PropertyOffsets_Inventory, MuzzleFlashStyle), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MuzzleFlashTexture", offsetof(PropertyOffsets_Inventory, MuzzleFlashTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NextArmor", offsetof(PropertyOffsets_Inventory, NextArmor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OldFlashCount", offsetof(PropertyOffsets_Inventory, OldFlashCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "PickupMessage", offsetof(PropertyOffsets_Inventory, PickupMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "PickupMessageClass", offsetof(PropertyOffsets_Inventory, PickupMessageClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PickupSound", offsetof(PropertyOffsets_Inventory, PickupSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PickupViewMesh", offsetof(PropertyOffsets_Inventory, PickupViewMesh), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PickupViewScale", offsetof(PropertyOffsets_Inventory, PickupViewScale), Every, ValueKind::Float, sizeof(float) },
		{ "PlayerLastTouched", offsetof(PropertyOffsets_Inventory, PlayerLastTouched), Every, ValueKind::Name, sizeof(NameString) },
		{ "PlayerViewMesh", offsetof(PropertyOffsets_Inventory, PlayerViewMesh), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlayerViewOffset", offsetof(PropertyOffsets_Inventory, PlayerViewOffset), Every, ValueKind::Vector, sizeof(vec3) },
		{ "PlayerViewScale", offsetof(PropertyOffsets_Inventory, PlayerViewScale), Every, ValueKind::Float, sizeof(float) },
		{ "ProtectionType1", offsetof(PropertyOffsets_Inventory, ProtectionType1), Every, ValueKind::Name, sizeof(NameString) },
		{ "ProtectionType2", offsetof(PropertyOffsets_Inventory, ProtectionType2), Every, ValueKind::Name, sizeof(NameString) },
		{ "RespawnSound", offsetof(PropertyOffsets_Inventory, RespawnSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RespawnTime", offsetof(PropertyOffsets_Inventory, RespawnTime), Every, ValueKind::Float, sizeof(float) },
		{ "StatusIcon", offsetof(PropertyOffsets_Inventory, StatusIcon), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ThirdPersonMesh", offsetof(PropertyOffsets_Inventory, ThirdPersonMesh), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ThirdPersonScale", offsetof(PropertyOffsets_Inventory, ThirdPersonScale), Every, ValueKind::Float, sizeof(float) },
		{ "bActivatable", offsetof(PropertyOffsets_Inventory, bActivatable), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bActive", offsetof(PropertyOffsets_Inventory, bActive), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bAmbientGlow", offsetof(PropertyOffsets_Inventory, bAmbientGlow), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDisplayableInv", offsetof(PropertyOffsets_Inventory, bDisplayableInv), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFirstFrame", offsetof(PropertyOffsets_Inventory, bFirstFrame), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHeldItem", offsetof(PropertyOffsets_Inventory, bHeldItem), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bInstantRespawn", offsetof(PropertyOffsets_Inventory, bInstantRespawn), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsAnArmor", offsetof(PropertyOffsets_Inventory, bIsAnArmor), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMuzzleFlashParticles", offsetof(PropertyOffsets_Inventory, bMuzzleFlashParticles), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRotatingPickup", offsetof(PropertyOffsets_Inventory, bRotatingPickup), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSleepTouch", offsetof(PropertyOffsets_Inventory, bSleepTouch), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSteadyFlash3rd", offsetof(PropertyOffsets_Inventory, bSteadyFlash3rd), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSteadyToggle", offsetof(PropertyOffsets_Inventory, bSteadyToggle), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bToggleSteadyFlash", offsetof(PropertyOffsets_Inventory, bToggleSteadyFlash), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTossedOut", offsetof(PropertyOffsets_Inventory, bTossedOut), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "myMarker", offsetof(PropertyOffsets_Inventory, myMarker), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// Kinds can't be guessed from the names here. Deaths and Score are Float although they look
	// like counts, Team is a Byte while TeamID is an Int, and PlayerLocation is an Object rather
	// than a Vector. StartTime is an Int in this class but a Float in GameInfo, so a row copied
	// between the two needs its kind and size changed as well as its struct name.
	const BoundMember PlayerReplicationInfoMembers[] = {
		{ "Deaths", offsetof(PropertyOffsets_PlayerReplicationInfo, Deaths), Every, ValueKind::Float, sizeof(float) },
		{ "HasFlag", offsetof(PropertyOffsets_PlayerReplicationInfo, HasFlag), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OldName", offsetof(PropertyOffsets_PlayerReplicationInfo, OldName), Every, ValueKind::String, sizeof(std::string) },
		{ "PacketLoss", offsetof(PropertyOffsets_PlayerReplicationInfo, PacketLoss), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Ping", offsetof(PropertyOffsets_PlayerReplicationInfo, Ping), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PlayerID", offsetof(PropertyOffsets_PlayerReplicationInfo, PlayerID), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PlayerLocation", offsetof(PropertyOffsets_PlayerReplicationInfo, PlayerLocation), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlayerName", offsetof(PropertyOffsets_PlayerReplicationInfo, PlayerName), Every, ValueKind::String, sizeof(std::string) },
		{ "PlayerZone", offsetof(PropertyOffsets_PlayerReplicationInfo, PlayerZone), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Score", offsetof(PropertyOffsets_PlayerReplicationInfo, Score), Every, ValueKind::Float, sizeof(float) },
		{ "StartTime", offsetof(PropertyOffsets_PlayerReplicationInfo, StartTime), Every, ValueKind::Int, sizeof(int32_t) },
		{ "TalkTexture", offsetof(PropertyOffsets_PlayerReplicationInfo, TalkTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Team", offsetof(PropertyOffsets_PlayerReplicationInfo, Team), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "TeamID", offsetof(PropertyOffsets_PlayerReplicationInfo, TeamID), Every, ValueKind::Int, sizeof(int32_t) },
		{ "TeamName", offsetof(PropertyOffsets_PlayerReplicationInfo, TeamName), Every, ValueKind::String, sizeof(std::string) },
		{ "TimeAcc", offsetof(PropertyOffsets_PlayerReplicationInfo, TimeAcc), Every, ValueKind::Int, sizeof(int32_t) },
		{ "VoiceType", offsetof(PropertyOffsets_PlayerReplicationInfo, VoiceType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bAdmin", offsetof(PropertyOffsets_PlayerReplicationInfo, bAdmin), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFeigningDeath", offsetof(PropertyOffsets_PlayerReplicationInfo, bFeigningDeath), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsABot", offsetof(PropertyOffsets_PlayerReplicationInfo, bIsABot), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsFemale", offsetof(PropertyOffsets_PlayerReplicationInfo, bIsFemale), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsSpectator", offsetof(PropertyOffsets_PlayerReplicationInfo, bIsSpectator), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWaitingPlayer", offsetof(PropertyOffsets_PlayerReplicationInfo, bWaitingPlayer), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// The b prefix is no proof of a Bool: bMuzzleFlash is a Byte of size 1, while its neighbours
	// such as bMeleeWeapon are Bool with the size of a uint32_t, 4 bytes. The same care is needed
	// among the Flash rows, where FlashS is an Int and FlashC, FlashO and FlashY are Float.
	// AltDamageType and MyDamageType hold names, not references to a damage class.
	const BoundMember WeaponMembers[] = {
		{ "AIRating", offsetof(PropertyOffsets_Weapon, AIRating), Every, ValueKind::Float, sizeof(float) },
		{ "AdjustedAim", offsetof(PropertyOffsets_Weapon, AdjustedAim), Every, ValueKind::Rotator, sizeof(Rotator) },
		{ "AltDamageType", offsetof(PropertyOffsets_Weapon, AltDamageType), Every, ValueKind::Name, sizeof(NameString) },
		{ "AltFireSound", offsetof(PropertyOffsets_Weapon, AltFireSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "AltProjectileClass", offsetof(PropertyOffsets_Weapon, AltProjectileClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "AltProjectileSpeed", offsetof(PropertyOffsets_Weapon, AltProjectileSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "AltRefireRate", offsetof(PropertyOffsets_Weapon, AltRefireRate), Every, ValueKind::Float, sizeof(float) },
		{ "AmmoName", offsetof(PropertyOffsets_Weapon, AmmoName), Every, ValueKind::Object, sizeof(UObject*) },
		{ "AmmoType", offsetof(PropertyOffsets_Weapon, AmmoType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CockingSound", offsetof(PropertyOffsets_Weapon, CockingSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DeathMessage", offsetof(PropertyOffsets_Weapon, DeathMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "FireOffset", offsetof(PropertyOffsets_Weapon, FireOffset), Every, ValueKind::Vector, sizeof(vec3) },
		{ "FireSound", offsetof(PropertyOffsets_Weapon, FireSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "FiringSpeed", offsetof(PropertyOffsets_Weapon, FiringSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "FlareOffset", offsetof(PropertyOffsets_Weapon, FlareOffset), Every, ValueKind::Float, sizeof(float) },
		{ "FlashC", offsetof(PropertyOffsets_Weapon, FlashC), Every, ValueKind::Float, sizeof(float) },
		{ "FlashLength", offsetof(PropertyOffsets_Weapon, FlashLength), Every, ValueKind::Float, sizeof(float) },
		{ "FlashO", offsetof(PropertyOffsets_Weapon, FlashO), Every, ValueKind::Float, sizeof(float) },
		{ "FlashS", offsetof(PropertyOffsets_Weapon, FlashS), Every, ValueKind::Int, sizeof(int32_t) },
		{ "FlashTime", offsetof(PropertyOffsets_Weapon, FlashTime), Every, ValueKind::Float, sizeof(float) },
		{ "FlashY", offsetof(PropertyOffsets_Weapon, FlashY), Every, ValueKind::Float, sizeof(float) },
		{ "MFTexture", offsetof(PropertyOffsets_Weapon, MFTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MaxTargetRange", offsetof(PropertyOffsets_Weapon, MaxTargetRange), Every, ValueKind::Float, sizeof(float) },
		{ "MessageNoAmmo", offsetof(PropertyOffsets_Weapon, MessageNoAmmo), Every, ValueKind::String, sizeof(std::string) },
		{ "Misc1Sound", offsetof(PropertyOffsets_Weapon, Misc1Sound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Misc2Sound", offsetof(PropertyOffsets_Weapon, Misc2Sound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Misc3Sound", offsetof(PropertyOffsets_Weapon, Misc3Sound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MuzzleFlare", offsetof(PropertyOffsets_Weapon, MuzzleFlare), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MuzzleScale", offsetof(PropertyOffsets_Weapon, MuzzleScale), Every, ValueKind::Float, sizeof(float) },
		{ "MyDamageType", offsetof(PropertyOffsets_Weapon, MyDamageType), Every, ValueKind::Name, sizeof(NameString) },
		{ "NameColor", offsetof(PropertyOffsets_Weapon, NameColor), Every, ValueKind::Color, sizeof(Color) },
		{ "PickupAmmoCount", offsetof(PropertyOffsets_Weapon, PickupAmmoCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ProjectileClass", offsetof(PropertyOffsets_Weapon, ProjectileClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ProjectileSpeed", offsetof(PropertyOffsets_Weapon, ProjectileSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "RefireRate", offsetof(PropertyOffsets_Weapon, RefireRate), Every, ValueKind::Float, sizeof(float) },
		{ "ReloadCount", offsetof(PropertyOffsets_Weapon, ReloadCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "SelectSound", offsetof(PropertyOffsets_Weapon, SelectSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "aimerror", offsetof(PropertyOffsets_Weapon, aimerror), Every, ValueKind::Float, sizeof(float) },
		{ "bAltInstantHit", offsetof(PropertyOffsets_Weapon, bAltInstantHit), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bAltWarnTarget", offsetof(PropertyOffsets_Weapon, bAltWarnTarget), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCanThrow", offsetof(PropertyOffsets_Weapon, bCanThrow), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bChangeWeapon", offsetof(PropertyOffsets_Weapon, bChangeWeapon), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDrawMuzzleFlash", offsetof(PropertyOffsets_Weapon, bDrawMuzzleFlash), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHideWeapon", offsetof(PropertyOffsets_Weapon, bHideWeapon), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bInstantHit", offsetof(PropertyOffsets_Weapon, bInstantHit), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLockedOn", offsetof(PropertyOffsets_Weapon, bLockedOn), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMeleeWeapon", offsetof(PropertyOffsets_Weapon, bMeleeWeapon), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMuzzleFlash", offsetof(PropertyOffsets_Weapon, bMuzzleFlash), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bOwnsCrosshair", offsetof(PropertyOffsets_Weapon, bOwnsCrosshair), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPointing", offsetof(PropertyOffsets_Weapon, bPointing), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRapidFire", offsetof(PropertyOffsets_Weapon, bRapidFire), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRecommendAltSplashDamage", offsetof(PropertyOffsets_Weapon, bRecommendAltSplashDamage), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRecommendSplashDamage", offsetof(PropertyOffsets_Weapon, bRecommendSplashDamage), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSetFlashTime", offsetof(PropertyOffsets_Weapon, bSetFlashTime), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSpecialIcon", offsetof(PropertyOffsets_Weapon, bSpecialIcon), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSplashDamage", offsetof(PropertyOffsets_Weapon, bSplashDamage), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWarnTarget", offsetof(PropertyOffsets_Weapon, bWarnTarget), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWeaponStay", offsetof(PropertyOffsets_Weapon, bWeaponStay), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWeaponUp", offsetof(PropertyOffsets_Weapon, bWeaponUp), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "shakemag", offsetof(PropertyOffsets_Weapon, shakemag), Every, ValueKind::Float, sizeof(float) },
		{ "shaketime", offsetof(PropertyOffsets_Weapon, shaketime), Every, ValueKind::Float, sizeof(float) },
		{ "shakevert", offsetof(PropertyOffsets_Weapon, shakevert), Every, ValueKind::Float, sizeof(float) },
	};

	// The menu rows mix two ways of naming a class. GameMenuType, HUDType and ScoreBoardType are
	// Object rows, but BotMenuType, GameOptionsMenuType, GameUMenuType, MultiplayerUMenuType,
	// RulesMenuType and SettingsMenuType are String rows. IPPolicies is the one array row, a
	// String kind with the size of a PropertyArray of 255 strings. The Unreal227 rows form a block
	// at the end and restart the alphabet, so the array as a whole isn't sorted by name and can't
	// be searched as if it were.
	const BoundMember GameInfoMembers[] = {
		{ "AdminPassword", offsetof(PropertyOffsets_GameInfo, AdminPassword), Every, ValueKind::String, sizeof(std::string) },
		{ "AutoAim", offsetof(PropertyOffsets_GameInfo, AutoAim), Every, ValueKind::Float, sizeof(float) },
		{ "BaseMutator", offsetof(PropertyOffsets_GameInfo, BaseMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "BeaconName", offsetof(PropertyOffsets_GameInfo, BeaconName), Every, ValueKind::String, sizeof(std::string) },
		{ "BotMenuType", offsetof(PropertyOffsets_GameInfo, BotMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "CurrentID", offsetof(PropertyOffsets_GameInfo, CurrentID), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DMMessageClass", offsetof(PropertyOffsets_GameInfo, DMMessageClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DamageMutator", offsetof(PropertyOffsets_GameInfo, DamageMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DeathMessageClass", offsetof(PropertyOffsets_GameInfo, DeathMessageClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DefaultPlayerClass", offsetof(PropertyOffsets_GameInfo, DefaultPlayerClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DefaultPlayerName", offsetof(PropertyOffsets_GameInfo, DefaultPlayerName), Every, ValueKind::String, sizeof(std::string) },
		{ "DefaultPlayerState", offsetof(PropertyOffsets_GameInfo, DefaultPlayerState), Every, ValueKind::Name, sizeof(NameString) },
		{ "DefaultWeapon", offsetof(PropertyOffsets_GameInfo, DefaultWeapon), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DemoBuild", offsetof(PropertyOffsets_GameInfo, DemoBuild), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DemoHasTuts", offsetof(PropertyOffsets_GameInfo, DemoHasTuts), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Difficulty", offsetof(PropertyOffsets_GameInfo, Difficulty), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "EnabledMutators", offsetof(PropertyOffsets_GameInfo, EnabledMutators), Every, ValueKind::String, sizeof(std::string) },
		{ "EnteredMessage", offsetof(PropertyOffsets_GameInfo, EnteredMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "FailedPlaceMessage", offsetof(PropertyOffsets_GameInfo, FailedPlaceMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "FailedSpawnMessage", offsetof(PropertyOffsets_GameInfo, FailedSpawnMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "FailedTeamMessage", offsetof(PropertyOffsets_GameInfo, FailedTeamMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "GameMenuType", offsetof(PropertyOffsets_GameInfo, GameMenuType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "GameName", offsetof(PropertyOffsets_GameInfo, GameName), Every, ValueKind::String, sizeof(std::string) },
		{ "GameOptionsMenuType", offsetof(PropertyOffsets_GameInfo, GameOptionsMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "GamePassword", offsetof(PropertyOffsets_GameInfo, GamePassword), Every, ValueKind::String, sizeof(std::string) },
		{ "GameReplicationInfo", offsetof(PropertyOffsets_GameInfo, GameReplicationInfo), Every, ValueKind::Object, sizeof(UObject*) },
		{ "GameReplicationInfoClass", offsetof(PropertyOffsets_GameInfo, GameReplicationInfoClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "GameSpeed", offsetof(PropertyOffsets_GameInfo, GameSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "GameUMenuType", offsetof(PropertyOffsets_GameInfo, GameUMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "HUDType", offsetof(PropertyOffsets_GameInfo, HUDType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "IPBanned", offsetof(PropertyOffsets_GameInfo, IPBanned), Every, ValueKind::String, sizeof(std::string) },
		{ "IPPolicies", offsetof(PropertyOffsets_GameInfo, IPPolicies), Every, ValueKind::String, sizeof(PropertyArray<std::string, 255>) },
		{ "ItemGoals", offsetof(PropertyOffsets_GameInfo, ItemGoals), Every, ValueKind::Int, sizeof(int32_t) },
		{ "KillGoals", offsetof(PropertyOffsets_GameInfo, KillGoals), Every, ValueKind::Int, sizeof(int32_t) },
		{ "LeftMessage", offsetof(PropertyOffsets_GameInfo, LeftMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalLog", offsetof(PropertyOffsets_GameInfo, LocalLog), Every, ValueKind::Object, sizeof(UObject*) },
		{ "LocalLogFileName", offsetof(PropertyOffsets_GameInfo, LocalLogFileName), Every, ValueKind::String, sizeof(std::string) },
		{ "MapListType", offsetof(PropertyOffsets_GameInfo, MapListType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MapPrefix", offsetof(PropertyOffsets_GameInfo, MapPrefix), Every, ValueKind::String, sizeof(std::string) },
		{ "MaxPlayers", offsetof(PropertyOffsets_GameInfo, MaxPlayers), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxSpectators", offsetof(PropertyOffsets_GameInfo, MaxSpectators), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxedOutMessage", offsetof(PropertyOffsets_GameInfo, MaxedOutMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "MessageMutator", offsetof(PropertyOffsets_GameInfo, MessageMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MultiplayerUMenuType", offsetof(PropertyOffsets_GameInfo, MultiplayerUMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "MutatorClass", offsetof(PropertyOffsets_GameInfo, MutatorClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NameChangedMessage", offsetof(PropertyOffsets_GameInfo, NameChangedMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "NeedPassword", offsetof(PropertyOffsets_GameInfo, NeedPassword), Every, ValueKind::String, sizeof(std::string) },
		{ "NumPlayers", offsetof(PropertyOffsets_GameInfo, NumPlayers), Every, ValueKind::Int, sizeof(int32_t) },
		{ "NumSpectators", offsetof(PropertyOffsets_GameInfo, NumSpectators), Every, ValueKind::Int, sizeof(int32_t) },
		{ "RulesMenuType", offsetof(PropertyOffsets_GameInfo, RulesMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "ScoreBoardType", offsetof(PropertyOffsets_GameInfo, ScoreBoardType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SecretGoals", offsetof(PropertyOffsets_GameInfo, SecretGoals), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SentText", offsetof(PropertyOffsets_GameInfo, SentText), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ServerLogName", offsetof(PropertyOffsets_GameInfo, ServerLogName), Every, ValueKind::String, sizeof(std::string) },
		{ "SettingsMenuType", offsetof(PropertyOffsets_GameInfo, SettingsMenuType), Every, ValueKind::String, sizeof(std::string) },
		{ "SpecialDamageString", offsetof(PropertyOffsets_GameInfo, SpecialDamageString), Every, ValueKind::String, sizeof(std::string) },
		{ "StartTime", offsetof(PropertyOffsets_GameInfo, StartTime), Every, ValueKind::Float, sizeof(float) },
		{ "StatLogClass", offsetof(PropertyOffsets_GameInfo, StatLogClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SwitchLevelMessage", offsetof(PropertyOffsets_GameInfo, SwitchLevelMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "WaterZoneType", offsetof(PropertyOffsets_GameInfo, WaterZoneType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "WorldLog", offsetof(PropertyOffsets_GameInfo, WorldLog), Every, ValueKind::Object, sizeof(UObject*) },
		{ "WorldLogFileName", offsetof(PropertyOffsets_GameInfo, WorldLogFileName), Every, ValueKind::String, sizeof(std::string) },
		{ "WrongPassword", offsetof(PropertyOffsets_GameInfo, WrongPassword), Every, ValueKind::String, sizeof(std::string) },
		{ "bAllowFOV", offsetof(PropertyOffsets_GameInfo, bAllowFOV), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bAlternateMode", offsetof(PropertyOffsets_GameInfo, bAlternateMode), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bBatchLocal", offsetof(PropertyOffsets_GameInfo, bBatchLocal), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCanChangeSkin", offsetof(PropertyOffsets_GameInfo, bCanChangeSkin), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCanViewOthers", offsetof(PropertyOffsets_GameInfo, bCanViewOthers), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bClassicDeathMessages", offsetof(PropertyOffsets_GameInfo, bClassicDeathMessages), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCoopWeaponMode", offsetof(PropertyOffsets_GameInfo, bCoopWeaponMode), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDeathMatch", offsetof(PropertyOffsets_GameInfo, bDeathMatch), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bExternalBatcher", offsetof(PropertyOffsets_GameInfo, bExternalBatcher), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bGameEnded", offsetof(PropertyOffsets_GameInfo, bGameEnded), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHumansOnly", offsetof(PropertyOffsets_GameInfo, bHumansOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLocalLog", offsetof(PropertyOffsets_GameInfo, bLocalLog), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLoggingGame", offsetof(PropertyOffsets_GameInfo, bLoggingGame), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLowGore", offsetof(PropertyOffsets_GameInfo, bLowGore), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMuteSpectators", offsetof(PropertyOffsets_GameInfo, bMuteSpectators), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoCheating", offsetof(PropertyOffsets_GameInfo, bNoCheating), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoMonsters", offsetof(PropertyOffsets_GameInfo, bNoMonsters), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOverTime", offsetof(PropertyOffsets_GameInfo, bOverTime), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPauseable", offsetof(PropertyOffsets_GameInfo, bPauseable), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRestartLevel", offsetof(PropertyOffsets_GameInfo, bRestartLevel), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTeamGame", offsetof(PropertyOffsets_GameInfo, bTeamGame), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bVeryLowGore", offsetof(PropertyOffsets_GameInfo, bVeryLowGore), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWorldLog", offsetof(PropertyOffsets_GameInfo, bWorldLog), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "LastPreloginIP", offsetof(PropertyOffsets_GameInfo, LastPreloginIP), Unreal227, UnfixedKind, 0 },
		{ "LastLoginPlayerNames", offsetof(PropertyOffsets_GameInfo, LastLoginPlayerNames), Unreal227, UnfixedKind, 0 },
		{ "LastPreloginIdentity", offsetof(PropertyOffsets_GameInfo, LastPreloginIdentity), Unreal227, UnfixedKind, 0 },
		{ "LastPreloginIdent", offsetof(PropertyOffsets_GameInfo, LastPreloginIdent), Unreal227, UnfixedKind, 0 },
		{ "MaleGender", offsetof(PropertyOffsets_GameInfo, MaleGender), Unreal227, UnfixedKind, 0 },
		{ "FemaleGender", offsetof(PropertyOffsets_GameInfo, FemaleGender), Unreal227, UnfixedKind, 0 },
		{ "GameRules", offsetof(PropertyOffsets_GameInfo, GameRules), Unreal227, UnfixedKind, 0 },
		{ "AccessManager", offsetof(PropertyOffsets_GameInfo, AccessManager), Unreal227, UnfixedKind, 0 },
		{ "AccessManagerClass", offsetof(PropertyOffsets_GameInfo, AccessManagerClass), Unreal227, UnfixedKind, 0 },
		{ "BleedingDamageMin", offsetof(PropertyOffsets_GameInfo, BleedingDamageMin), Unreal227, UnfixedKind, 0 },
		{ "BleedingDamageMax", offsetof(PropertyOffsets_GameInfo, BleedingDamageMax), Unreal227, UnfixedKind, 0 },
		{ "bBleedingEnabled", offsetof(PropertyOffsets_GameInfo, bBleedingEnabled), Unreal227, UnfixedKind, 0 },
		{ "bBleedingDamageEnabled", offsetof(PropertyOffsets_GameInfo, bBleedingDamageEnabled), Unreal227, UnfixedKind, 0 },
		{ "bAllHealthStopsBleeding", offsetof(PropertyOffsets_GameInfo, bAllHealthStopsBleeding), Unreal227, UnfixedKind, 0 },
		{ "bBandagesStopBleeding", offsetof(PropertyOffsets_GameInfo, bBandagesStopBleeding), Unreal227, UnfixedKind, 0 },
		{ "bMessageAdminsAliases", offsetof(PropertyOffsets_GameInfo, bMessageAdminsAliases), Unreal227, UnfixedKind, 0 },
		{ "bLogNewPlayerAliases", offsetof(PropertyOffsets_GameInfo, bLogNewPlayerAliases), Unreal227, UnfixedKind, 0 },
		{ "bLogDownloadsToClient", offsetof(PropertyOffsets_GameInfo, bLogDownloadsToClient), Unreal227, UnfixedKind, 0 },
		{ "bHandleDownloadMessaging", offsetof(PropertyOffsets_GameInfo, bHandleDownloadMessaging), Unreal227, UnfixedKind, 0 },
		{ "bShowRecoilAnimations", offsetof(PropertyOffsets_GameInfo, bShowRecoilAnimations), Unreal227, UnfixedKind, 0 },
		{ "bCastShadow", offsetof(PropertyOffsets_GameInfo, bCastShadow), Unreal227, UnfixedKind, 0 },
		{ "bDecoShadows", offsetof(PropertyOffsets_GameInfo, bDecoShadows), Unreal227, UnfixedKind, 0 },
		{ "bCastProjectorShadows", offsetof(PropertyOffsets_GameInfo, bCastProjectorShadows), Unreal227, UnfixedKind, 0 },
		{ "bUseRealtimeShadow", offsetof(PropertyOffsets_GameInfo, bUseRealtimeShadow), Unreal227, UnfixedKind, 0 },
		{ "bNoWalkInAir", offsetof(PropertyOffsets_GameInfo, bNoWalkInAir), Unreal227, UnfixedKind, 0 },
		{ "bProjectorDecals", offsetof(PropertyOffsets_GameInfo, bProjectorDecals), Unreal227, UnfixedKind, 0 },
		{ "bIsSavedGame", offsetof(PropertyOffsets_GameInfo, bIsSavedGame), Unreal227, UnfixedKind, 0 },
		{ "bAlwaysEnhancedSightCheck", offsetof(PropertyOffsets_GameInfo, bAlwaysEnhancedSightCheck), Unreal227, UnfixedKind, 0 },
	};

	// The array rows come in two lengths that belong together: Delay and Gain hold 6 bytes each,
	// while LensFlare, LensFlareOffset and LensFlareScale hold 12 elements each. A row has no
	// field for an element count, so the length is present only through sizeof of the
	// PropertyArray type. ViewFlash is a Vector here but a Float in DamageType, and locationid is
	// an Object row although its name suggests a number. The last seventeen rows carry the
	// Unreal227 condition.
	const BoundMember ZoneInfoMembers[] = {
		{ "AmbientBrightness", offsetof(PropertyOffsets_ZoneInfo, AmbientBrightness), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "AmbientHue", offsetof(PropertyOffsets_ZoneInfo, AmbientHue), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "AmbientSaturation", offsetof(PropertyOffsets_ZoneInfo, AmbientSaturation), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "CutoffHz", offsetof(PropertyOffsets_ZoneInfo, CutoffHz), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DamagePerSec", offsetof(PropertyOffsets_ZoneInfo, DamagePerSec), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DamageString", offsetof(PropertyOffsets_ZoneInfo, DamageString), Every, ValueKind::String, sizeof(std::string) },
		{ "DamageType", offsetof(PropertyOffsets_ZoneInfo, DamageType), Every, ValueKind::Name, sizeof(NameString) },
		{ "Delay", offsetof(PropertyOffsets_ZoneInfo, Delay), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 6>) },
		{ "EntryActor", offsetof(PropertyOffsets_ZoneInfo, EntryActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "EntrySound", offsetof(PropertyOffsets_ZoneInfo, EntrySound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "EnvironmentMap", offsetof(PropertyOffsets_ZoneInfo, EnvironmentMap), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ExitActor", offsetof(PropertyOffsets_ZoneInfo, ExitActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ExitSound", offsetof(PropertyOffsets_ZoneInfo, ExitSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "FogColor", offsetof(PropertyOffsets_ZoneInfo, FogColor), Every, ValueKind::Color, sizeof(Color) },
		{ "FogDistance", offsetof(PropertyOffsets_ZoneInfo, FogDistance), Every, ValueKind::Float, sizeof(float) },
		{ "Gain", offsetof(PropertyOffsets_ZoneInfo, Gain), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 6>) },
		{ "LensFlare", offsetof(PropertyOffsets_ZoneInfo, LensFlare), Every, ValueKind::Object, sizeof(PropertyArray<UObject*, 12>) },
		{ "LensFlareOffset", offsetof(PropertyOffsets_ZoneInfo, LensFlareOffset), Every, ValueKind::Float, sizeof(PropertyArray<float, 12>) },
		{ "LensFlareScale", offsetof(PropertyOffsets_ZoneInfo, LensFlareScale), Every, ValueKind::Float, sizeof(PropertyArray<float, 12>) },
		{ "MasterGain", offsetof(PropertyOffsets_ZoneInfo, MasterGain), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MaxCarcasses", offsetof(PropertyOffsets_ZoneInfo, MaxCarcasses), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxLightCount", offsetof(PropertyOffsets_ZoneInfo, MaxLightCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MaxLightingPolyCount", offsetof(PropertyOffsets_ZoneInfo, MaxLightingPolyCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MinLightCount", offsetof(PropertyOffsets_ZoneInfo, MinLightCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MinLightingPolyCount", offsetof(PropertyOffsets_ZoneInfo, MinLightingPolyCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "NumCarcasses", offsetof(PropertyOffsets_ZoneInfo, NumCarcasses), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SkyZone", offsetof(PropertyOffsets_ZoneInfo, SkyZone), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SpeedOfSound", offsetof(PropertyOffsets_ZoneInfo, SpeedOfSound), Every, ValueKind::Float, sizeof(float) },
		{ "TexUPanSpeed", offsetof(PropertyOffsets_ZoneInfo, TexUPanSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "TexVPanSpeed", offsetof(PropertyOffsets_ZoneInfo, TexVPanSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "ViewFlash", offsetof(PropertyOffsets_ZoneInfo, ViewFlash), Every, ValueKind::Vector, sizeof(vec3) },
		{ "ViewFog", offsetof(PropertyOffsets_ZoneInfo, ViewFog), Every, ValueKind::Vector, sizeof(vec3) },
		{ "ZoneFluidFriction", offsetof(PropertyOffsets_ZoneInfo, ZoneFluidFriction), Every, ValueKind::Float, sizeof(float) },
		{ "ZoneGravity", offsetof(PropertyOffsets_ZoneInfo, ZoneGravity), Every, ValueKind::Vector, sizeof(vec3) },
		{ "ZoneGroundFriction", offsetof(PropertyOffsets_ZoneInfo, ZoneGroundFriction), Every, ValueKind::Float, sizeof(float) },
		{ "ZoneName", offsetof(PropertyOffsets_ZoneInfo, ZoneName), Every, ValueKind::String, sizeof(std::string) },
		{ "ZonePlayerCount", offsetof(PropertyOffsets_ZoneInfo, ZonePlayerCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ZonePlayerEvent", offsetof(PropertyOffsets_ZoneInfo, ZonePlayerEvent), Every, ValueKind::Name, sizeof(NameString) },
		{ "ZoneTag", offsetof(PropertyOffsets_ZoneInfo, ZoneTag), Every, ValueKind::Name, sizeof(NameString) },
		{ "ZoneTerminalVelocity", offsetof(PropertyOffsets_ZoneInfo, ZoneTerminalVelocity), Every, ValueKind::Float, sizeof(float) },
		{ "ZoneVelocity", offsetof(PropertyOffsets_ZoneInfo, ZoneVelocity), Every, ValueKind::Vector, sizeof(vec3) },
		{ "bBounceVelocity", offsetof(PropertyOffsets_ZoneInfo, bBounceVelocity), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDestructive", offsetof(PropertyOffsets_ZoneInfo, bDestructive), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFogZone", offsetof(PropertyOffsets_ZoneInfo, bFogZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bGravityZone", offsetof(PropertyOffsets_ZoneInfo, bGravityZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bKillZone", offsetof(PropertyOffsets_ZoneInfo, bKillZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMoveProjectiles", offsetof(PropertyOffsets_ZoneInfo, bMoveProjectiles), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNeutralZone", offsetof(PropertyOffsets_ZoneInfo, bNeutralZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoInventory", offsetof(PropertyOffsets_ZoneInfo, bNoInventory), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPainZone", offsetof(PropertyOffsets_ZoneInfo, bPainZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRaytraceReverb", offsetof(PropertyOffsets_ZoneInfo, bRaytraceReverb), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bReverbZone", offsetof(PropertyOffsets_ZoneInfo, bReverbZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWaterZone", offsetof(PropertyOffsets_ZoneInfo, bWaterZone), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "locationid", offsetof(PropertyOffsets_ZoneInfo, locationid), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SkyZoneInfoTag", offsetof(PropertyOffsets_ZoneInfo, SkyZoneInfoTag), Unreal227, UnfixedKind, 0 },
		{ "SkyZoneInfoLevelID", offsetof(PropertyOffsets_ZoneInfo, SkyZoneInfoLevelID), Unreal227, UnfixedKind, 0 },
		{ "MinWalkableZ", offsetof(PropertyOffsets_ZoneInfo, MinWalkableZ), Unreal227, UnfixedKind, 0 },
		{ "ZoneTimeDilation", offsetof(PropertyOffsets_ZoneInfo, ZoneTimeDilation), Unreal227, UnfixedKind, 0 },
		{ "bDistanceFogClips", offsetof(PropertyOffsets_ZoneInfo, bDistanceFogClips), Unreal227, UnfixedKind, 0 },
		{ "bDistanceFog", offsetof(PropertyOffsets_ZoneInfo, bDistanceFog), Unreal227, UnfixedKind, 0 },
		{ "FogDistanceStart", offsetof(PropertyOffsets_ZoneInfo, FogDistanceStart), Unreal227, UnfixedKind, 0 },
		{ "bZoneBasedFog", offsetof(PropertyOffsets_ZoneInfo, bZoneBasedFog), Unreal227, UnfixedKind, 0 },
		{ "FadeTime", offsetof(PropertyOffsets_ZoneInfo, FadeTime), Unreal227, UnfixedKind, 0 },
		{ "EnvironmentUScale", offsetof(PropertyOffsets_ZoneInfo, EnvironmentUScale), Unreal227, UnfixedKind, 0 },
		{ "EnvironmentVScale", offsetof(PropertyOffsets_ZoneInfo, EnvironmentVScale), Unreal227, UnfixedKind, 0 },
		{ "EnvironmentColor", offsetof(PropertyOffsets_ZoneInfo, EnvironmentColor), Unreal227, UnfixedKind, 0 },
		{ "DirtyShadowLevel", offsetof(PropertyOffsets_ZoneInfo, DirtyShadowLevel), Unreal227, UnfixedKind, 0 },
		{ "LightMapDetailLevels", offsetof(PropertyOffsets_ZoneInfo, LightMapDetailLevels), Unreal227, UnfixedKind, 0 },
		{ "EFXAmbients", offsetof(PropertyOffsets_ZoneInfo, EFXAmbients), Unreal227, UnfixedKind, 0 },
		{ "VisNotify", offsetof(PropertyOffsets_ZoneInfo, VisNotify), Unreal227, UnfixedKind, 0 },
		{ "bRepZoneProperties", offsetof(PropertyOffsets_ZoneInfo, bRepZoneProperties), Unreal227, UnfixedKind, 0 },
	};

	// Each button or action flag is its own Bool row with the size of a full uint32_t. A row has
	// no field for a bit position, so if several flags share one word, that can't be read from
	// this array. DodgeMove is the exception among the actions: it is a Byte, so it can hold more
	// than two states. NextMove is a pointer-sized Object row.
	const BoundMember SavedMoveMembers[] = {
		{ "Delta", offsetof(PropertyOffsets_SavedMove, Delta), Every, ValueKind::Float, sizeof(float) },
		{ "DodgeMove", offsetof(PropertyOffsets_SavedMove, DodgeMove), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "NextMove", offsetof(PropertyOffsets_SavedMove, NextMove), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TimeStamp", offsetof(PropertyOffsets_SavedMove, TimeStamp), Every, ValueKind::Float, sizeof(float) },
		{ "bAltFire", offsetof(PropertyOffsets_SavedMove, bAltFire), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDuck", offsetof(PropertyOffsets_SavedMove, bDuck), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFire", offsetof(PropertyOffsets_SavedMove, bFire), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bForceAltFire", offsetof(PropertyOffsets_SavedMove, bForceAltFire), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bForceFire", offsetof(PropertyOffsets_SavedMove, bForceFire), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPressedJump", offsetof(PropertyOffsets_SavedMove, bPressedJump), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRun", offsetof(PropertyOffsets_SavedMove, bRun), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// UsedInWeaponSlot is a Byte row whose size is that of a PropertyArray of 10, so the kind
	// alone would make it look like a single byte. When such an array changes length, the number
	// in the template argument is what has to change; the kind stays as it is.
	const BoundMember AmmoMembers[] = {
		{ "AmmoAmount", offsetof(PropertyOffsets_Ammo, AmmoAmount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxAmmo", offsetof(PropertyOffsets_Ammo, MaxAmmo), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PAmmo", offsetof(PropertyOffsets_Ammo, PAmmo), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ParentAmmo", offsetof(PropertyOffsets_Ammo, ParentAmmo), Every, ValueKind::Object, sizeof(UObject*) },
		{ "UsedInWeaponSlot", offsetof(PropertyOffsets_Ammo, UsedInWeaponSlot), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 10>) },
	};

	// Four rows are arrays of 16, and they differ in what they hold: Paths, PrunedPaths and
	// upstreamPaths are Int, while VisNoReachPaths is Object. Mixing up the element type would
	// change the size as well as the kind wherever a pointer and an int32_t differ in width. The
	// flag named taken is a Bool in spite of having no b prefix, and ownerTeam is a Name and not a
	// team number.
	const BoundMember NavigationPointMembers[] = {
		{ "ExtraCost", offsetof(PropertyOffsets_NavigationPoint, ExtraCost), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Paths", offsetof(PropertyOffsets_NavigationPoint, Paths), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 16>) },
		{ "PrunedPaths", offsetof(PropertyOffsets_NavigationPoint, PrunedPaths), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 16>) },
		{ "RouteCache", offsetof(PropertyOffsets_NavigationPoint, RouteCache), Every, ValueKind::Object, sizeof(UObject*) },
		{ "VisNoReachPaths", offsetof(PropertyOffsets_NavigationPoint, VisNoReachPaths), Every, ValueKind::Object, sizeof(PropertyArray<UObject*, 16>) },
		{ "bAutoBuilt", offsetof(PropertyOffsets_NavigationPoint, bAutoBuilt), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bEndPoint", offsetof(PropertyOffsets_NavigationPoint, bEndPoint), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bEndPointOnly", offsetof(PropertyOffsets_NavigationPoint, bEndPointOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNeverUseStrafing", offsetof(PropertyOffsets_NavigationPoint, bNeverUseStrafing), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOneWayPath", offsetof(PropertyOffsets_NavigationPoint, bOneWayPath), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPlayerOnly", offsetof(PropertyOffsets_NavigationPoint, bPlayerOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSpecialCost", offsetof(PropertyOffsets_NavigationPoint, bSpecialCost), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTwoWay", offsetof(PropertyOffsets_NavigationPoint, bTwoWay), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bestPathWeight", offsetof(PropertyOffsets_NavigationPoint, bestPathWeight), Every, ValueKind::Int, sizeof(int32_t) },
		{ "cost", offsetof(PropertyOffsets_NavigationPoint, cost), Every, ValueKind::Int, sizeof(int32_t) },
		{ "nextNavigationPoint", offsetof(PropertyOffsets_NavigationPoint, nextNavigationPoint), Every, ValueKind::Object, sizeof(UObject*) },
		{ "nextOrdered", offsetof(PropertyOffsets_NavigationPoint, nextOrdered), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ownerTeam", offsetof(PropertyOffsets_NavigationPoint, ownerTeam), Every, ValueKind::Name, sizeof(NameString) },
		{ "prevOrdered", offsetof(PropertyOffsets_NavigationPoint, prevOrdered), Every, ValueKind::Object, sizeof(UObject*) },
		{ "previousPath", offsetof(PropertyOffsets_NavigationPoint, previousPath), Every, ValueKind::Object, sizeof(UObject*) },
		{ "startPath", offsetof(PropertyOffsets_NavigationPoint, startPath), Every, ValueKind::Object, sizeof(UObject*) },
		{ "taken", offsetof(PropertyOffsets_NavigationPoint, taken), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "upstreamPaths", offsetof(PropertyOffsets_NavigationPoint, upstreamPaths), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 16>) },
		{ "visitedWeight", offsetof(PropertyOffsets_NavigationPoint, visitedWeight), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// The four Next rows are separate Object slots, each for one link to another object, so a
	// rename or removal of one leaves the others untouched. DefaultWeapon also occurs in GameInfo
	// with the same kind and size, but the row can't be shared, because its offsetof is taken from
	// a different struct.
	const BoundMember MutatorMembers[] = {
		{ "DefaultWeapon", offsetof(PropertyOffsets_Mutator, DefaultWeapon), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NextDamageMutator", offsetof(PropertyOffsets_Mutator, NextDamageMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NextHUDMutator", offsetof(PropertyOffsets_Mutator, NextHUDMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NextMessageMutator", offsetof(PropertyOffsets_Mutator, NextMessageMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NextMutator", offsetof(PropertyOffsets_Mutator, NextMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bHUDMutator", offsetof(PropertyOffsets_Mutator, bHUDMutator), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Positions and rotations are paired as a Vector row and a Rotator row: BasePos with BaseRot,
	// OldPos with OldRot, SavedPos with SavedRot, RealPosition with RealRotation. KeyPos and
	// KeyRot follow the same pairing as arrays of 8, and their two lengths should stay equal if
	// either is changed. The simulated rotation breaks the pattern: SimOldPos is one Vector, but
	// its rotation is split into three Int rows for pitch, roll and yaw. KeyNum, PrevKeyNum and
	// NumKeys are single bytes.
	const BoundMember MoverMembers[] = {
		{ "BasePos", offsetof(PropertyOffsets_Mover, BasePos), Every, ValueKind::Vector, sizeof(vec3) },
		{ "BaseRot", offsetof(PropertyOffsets_Mover, BaseRot), Every, ValueKind::Rotator, sizeof(Rotator) },
		{ "BrushRaytraceKey", offsetof(PropertyOffsets_Mover, BrushRaytraceKey), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "BumpEvent", offsetof(PropertyOffsets_Mover, BumpEvent), Every, ValueKind::Name, sizeof(NameString) },
		{ "BumpType", offsetof(PropertyOffsets_Mover, BumpType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "ClientUpdate", offsetof(PropertyOffsets_Mover, ClientUpdate), Every, ValueKind::Int, sizeof(int32_t) },
		{ "ClosedSound", offsetof(PropertyOffsets_Mover, ClosedSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ClosingSound", offsetof(PropertyOffsets_Mover, ClosingSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DamageThreshold", offsetof(PropertyOffsets_Mover, DamageThreshold), Every, ValueKind::Float, sizeof(float) },
		{ "DelayTime", offsetof(PropertyOffsets_Mover, DelayTime), Every, ValueKind::Float, sizeof(float) },
		{ "EncroachDamage", offsetof(PropertyOffsets_Mover, EncroachDamage), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Follower", offsetof(PropertyOffsets_Mover, Follower), Every, ValueKind::Object, sizeof(UObject*) },
		{ "KeyNum", offsetof(PropertyOffsets_Mover, KeyNum), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "KeyPos", offsetof(PropertyOffsets_Mover, KeyPos), Every, ValueKind::Vector, sizeof(PropertyArray<vec3, 8>) },
		{ "KeyRot", offsetof(PropertyOffsets_Mover, KeyRot), Every, ValueKind::Rotator, sizeof(PropertyArray<Rotator, 8>) },
		{ "Leader", offsetof(PropertyOffsets_Mover, Leader), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MoveAmbientSound", offsetof(PropertyOffsets_Mover, MoveAmbientSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MoveTime", offsetof(PropertyOffsets_Mover, MoveTime), Every, ValueKind::Float, sizeof(float) },
		{ "MoverEncroachType", offsetof(PropertyOffsets_Mover, MoverEncroachType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MoverGlideType", offsetof(PropertyOffsets_Mover, MoverGlideType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "NumKeys", offsetof(PropertyOffsets_Mover, NumKeys), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "OldPos", offsetof(PropertyOffsets_Mover, OldPos), Every, ValueKind::Vector, sizeof(vec3) },
		{ "OldPrePivot", offsetof(PropertyOffsets_Mover, OldPrePivot), Every, ValueKind::Vector, sizeof(vec3) },
		{ "OldRot", offsetof(PropertyOffsets_Mover, OldRot), Every, ValueKind::Rotator, sizeof(Rotator) },
		{ "OpenedSound", offsetof(PropertyOffsets_Mover, OpenedSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OpeningSound", offsetof(PropertyOffsets_Mover, OpeningSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OtherTime", offsetof(PropertyOffsets_Mover, OtherTime), Every, ValueKind::Float, sizeof(float) },
		{ "PlayerBumpEvent", offsetof(PropertyOffsets_Mover, PlayerBumpEvent), Every, ValueKind::Name, sizeof(NameString) },
		{ "PrevKeyNum", offsetof(PropertyOffsets_Mover, PrevKeyNum), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "RealPosition", offsetof(PropertyOffsets_Mover, RealPosition), Every, ValueKind::Vector, sizeof(vec3) },
		{ "RealRotation", offsetof(PropertyOffsets_Mover, RealRotation), Every, ValueKind::Rotator, sizeof(Rotator) },
		{ "RecommendedTrigger", offsetof(PropertyOffsets_Mover, RecommendedTrigger), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ReturnGroup", offsetof(PropertyOffsets_Mover, ReturnGroup), Every, ValueKind::Name, sizeof(NameString) },
		{ "SavedPos", offsetof(PropertyOffsets_Mover, SavedPos), Every, ValueKind::Vector, sizeof(vec3) },
		{ "SavedRot", offsetof(PropertyOffsets_Mover, SavedRot), Every, ValueKind::Rotator, sizeof(Rotator) },
		{ "SavedTrigger", offsetof(PropertyOffsets_Mover, SavedTrigger), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SimInterpolate", offsetof(PropertyOffsets_Mover, SimInterpolate), Every, ValueKind::Vector, sizeof(vec3) },
		{ "SimOldPos", offsetof(PropertyOffsets_Mover, SimOldPos), Every, ValueKind::Vector, sizeof(vec3) },
		{ "SimOldRotPitch", offsetof(PropertyOffsets_Mover, SimOldRotPitch), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SimOldRotRoll", offsetof(PropertyOffsets_Mover, SimOldRotRoll), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SimOldRotYaw", offsetof(PropertyOffsets_Mover, SimOldRotYaw), Every, ValueKind::Int, sizeof(int32_t) },
		{ "StayOpenTime", offsetof(PropertyOffsets_Mover, StayOpenTime), Every, ValueKind::Float, sizeof(float) },
		{ "TriggerActor", offsetof(PropertyOffsets_Mover, TriggerActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TriggerActor2", offsetof(PropertyOffsets_Mover, TriggerActor2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "WaitingPawn", offsetof(PropertyOffsets_Mover, WaitingPawn), Every, ValueKind::Object, sizeof(UObject*) },
		{ "WorldRaytraceKey", offsetof(PropertyOffsets_Mover, WorldRaytraceKey), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bClientPause", offsetof(PropertyOffsets_Mover, bClientPause), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDamageTriggered", offsetof(PropertyOffsets_Mover, bDamageTriggered), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDelaying", offsetof(PropertyOffsets_Mover, bDelaying), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDynamicLightMover", offsetof(PropertyOffsets_Mover, bDynamicLightMover), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOpening", offsetof(PropertyOffsets_Mover, bOpening), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPlayerOnly", offsetof(PropertyOffsets_Mover, bPlayerOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSlave", offsetof(PropertyOffsets_Mover, bSlave), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTriggerOnceOnly", offsetof(PropertyOffsets_Mover, bTriggerOnceOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bUseTriggered", offsetof(PropertyOffsets_Mover, bUseTriggered), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "myMarker", offsetof(PropertyOffsets_Mover, myMarker), Every, ValueKind::Object, sizeof(UObject*) },
		{ "numTriggerEvents", offsetof(PropertyOffsets_Mover, numTriggerEvents), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// HUDConfigWindowType is a String while MainMenuType beside it is an Object, so one names its
	// class as text and the other refers to it. HudMode and Crosshair are both Int with the size
	// of an int32_t, although elsewhere in these tables a mode such as NetMode is a Byte.
	const BoundMember HUDMembers[] = {
		{ "Crosshair", offsetof(PropertyOffsets_HUD, Crosshair), Every, ValueKind::Int, sizeof(int32_t) },
		{ "HUDConfigWindowType", offsetof(PropertyOffsets_HUD, HUDConfigWindowType), Every, ValueKind::String, sizeof(std::string) },
		{ "HUDMutator", offsetof(PropertyOffsets_HUD, HUDMutator), Every, ValueKind::Object, sizeof(UObject*) },
		{ "HudMode", offsetof(PropertyOffsets_HUD, HudMode), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MainMenu", offsetof(PropertyOffsets_HUD, MainMenu), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MainMenuType", offsetof(PropertyOffsets_HUD, MainMenuType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlayerOwner", offsetof(PropertyOffsets_HUD, PlayerOwner), Every, ValueKind::Object, sizeof(UObject*) },
		{ "WhiteColor", offsetof(PropertyOffsets_HUD, WhiteColor), Every, ValueKind::Color, sizeof(Color) },
	};

	// The content rows are three separate Object slots, content2, content3 and contents, rather
	// than one array of 3. Their order follows character codes, in which digits sort before
	// letters, so contents comes last. The same ordering puts names with a capital first, then
	// those with a lower-case first letter, which is why bBobbing follows PushSound.
	const BoundMember DecorationMembers[] = {
		{ "EffectWhenDestroyed", offsetof(PropertyOffsets_Decoration, EffectWhenDestroyed), Every, ValueKind::Object, sizeof(UObject*) },
		{ "EndPushSound", offsetof(PropertyOffsets_Decoration, EndPushSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PushSound", offsetof(PropertyOffsets_Decoration, PushSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bBobbing", offsetof(PropertyOffsets_Decoration, bBobbing), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOnlyTriggerable", offsetof(PropertyOffsets_Decoration, bOnlyTriggerable), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPushSoundPlaying", offsetof(PropertyOffsets_Decoration, bPushSoundPlaying), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPushable", offsetof(PropertyOffsets_Decoration, bPushable), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSplash", offsetof(PropertyOffsets_Decoration, bSplash), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWasCarried", offsetof(PropertyOffsets_Decoration, bWasCarried), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "content2", offsetof(PropertyOffsets_Decoration, content2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "content3", offsetof(PropertyOffsets_Decoration, content3), Every, ValueKind::Object, sizeof(UObject*) },
		{ "contents", offsetof(PropertyOffsets_Decoration, contents), Every, ValueKind::Object, sizeof(UObject*) },
		{ "numLandings", offsetof(PropertyOffsets_Decoration, numLandings), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// One row here has UnfixedKind and a size of 0 under the Every condition, which shows that an
	// unstated type isn't tied to Unreal227. MyArray is an Int array of 2. The Bool rows with True
	// and False in their names are described in exactly the same way as each other; the table
	// holds no default values, so those names say nothing to the code.
	const BoundMember TestInfoMembers[] = {
		{ "MyArray", offsetof(PropertyOffsets_TestInfo, MyArray), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 2>) },
		{ "ST", offsetof(PropertyOffsets_TestInfo, ST), Every, UnfixedKind, 0 },
		{ "TestRepStr", offsetof(PropertyOffsets_TestInfo, TestRepStr), Every, ValueKind::String, sizeof(std::string) },
		{ "bBool1", offsetof(PropertyOffsets_TestInfo, bBool1), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bBool2", offsetof(PropertyOffsets_TestInfo, bBool2), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFalse1", offsetof(PropertyOffsets_TestInfo, bFalse1), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFalse2", offsetof(PropertyOffsets_TestInfo, bFalse2), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTrue1", offsetof(PropertyOffsets_TestInfo, bTrue1), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTrue2", offsetof(PropertyOffsets_TestInfo, bTrue2), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "ppp", offsetof(PropertyOffsets_TestInfo, ppp), Every, ValueKind::Float, sizeof(float) },
		{ "sxx", offsetof(PropertyOffsets_TestInfo, sxx), Every, ValueKind::String, sizeof(std::string) },
		{ "v1", offsetof(PropertyOffsets_TestInfo, v1), Every, ValueKind::Vector, sizeof(vec3) },
		{ "v2", offsetof(PropertyOffsets_TestInfo, v2), Every, ValueKind::Vector, sizeof(vec3) },
		{ "xnum", offsetof(PropertyOffsets_TestInfo, xnum), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// PRIArray is an Object row sized as a PropertyArray of 32 pointers, so its byte size doubles
	// between a 32-bit and a 64-bit build if the array is no more than its elements. Region states
	// no kind and has a size of 0, although it applies in every game. SecondCount and UpdateTimer
	// are Float, while ElapsedTime, RemainingTime and RemainingMinute are Int. The four MOTDLine
	// rows are separate strings and not an array.
	const BoundMember GameReplicationInfoMembers[] = {
		{ "AdminEmail", offsetof(PropertyOffsets_GameReplicationInfo, AdminEmail), Every, ValueKind::String, sizeof(std::string) },
		{ "AdminName", offsetof(PropertyOffsets_GameReplicationInfo, AdminName), Every, ValueKind::String, sizeof(std::string) },
		{ "ElapsedTime", offsetof(PropertyOffsets_GameReplicationInfo, ElapsedTime), Every, ValueKind::Int, sizeof(int32_t) },
		{ "GameClass", offsetof(PropertyOffsets_GameReplicationInfo, GameClass), Every, ValueKind::String, sizeof(std::string) },
		{ "GameEndedComments", offsetof(PropertyOffsets_GameReplicationInfo, GameEndedComments), Every, ValueKind::String, sizeof(std::string) },
		{ "GameName", offsetof(PropertyOffsets_GameReplicationInfo, GameName), Every, ValueKind::String, sizeof(std::string) },
		{ "MOTDLine1", offsetof(PropertyOffsets_GameReplicationInfo, MOTDLine1), Every, ValueKind::String, sizeof(std::string) },
		{ "MOTDLine2", offsetof(PropertyOffsets_GameReplicationInfo, MOTDLine2), Every, ValueKind::String, sizeof(std::string) },
		{ "MOTDLine3", offsetof(PropertyOffsets_GameReplicationInfo, MOTDLine3), Every, ValueKind::String, sizeof(std::string) },
		{ "MOTDLine4", offsetof(PropertyOffsets_GameReplicationInfo, MOTDLine4), Every, ValueKind::String, sizeof(std::string) },
		{ "NumPlayers", offsetof(PropertyOffsets_GameReplicationInfo, NumPlayers), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PRIArray", offsetof(PropertyOffsets_GameReplicationInfo, PRIArray), Every, ValueKind::Object, sizeof(PropertyArray<UObject*, 32>) },
		{ "Region", offsetof(PropertyOffsets_GameReplicationInfo, Region), Every, UnfixedKind, 0 },
		{ "RemainingMinute", offsetof(PropertyOffsets_GameReplicationInfo, RemainingMinute), Every, ValueKind::Int, sizeof(int32_t) },
		{ "RemainingTime", offsetof(PropertyOffsets_GameReplicationInfo, RemainingTime), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SecondCount", offsetof(PropertyOffsets_GameReplicationInfo, SecondCount), Every, ValueKind::Float, sizeof(float) },
		{ "ServerName", offsetof(PropertyOffsets_GameReplicationInfo, ServerName), Every, ValueKind::String, sizeof(std::string) },
		{ "ShortName", offsetof(PropertyOffsets_GameReplicationInfo, ShortName), Every, ValueKind::String, sizeof(std::string) },
		{ "SumFrags", offsetof(PropertyOffsets_GameReplicationInfo, SumFrags), Every, ValueKind::Int, sizeof(int32_t) },
		{ "UpdateTimer", offsetof(PropertyOffsets_GameReplicationInfo, UpdateTimer), Every, ValueKind::Float, sizeof(float) },
		{ "bClassicDeathMessages", offsetof(PropertyOffsets_GameReplicationInfo, bClassicDeathMessages), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bStopCountDown", offsetof(PropertyOffsets_GameReplicationInfo, bStopCountDown), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTeamGame", offsetof(PropertyOffsets_GameReplicationInfo, bTeamGame), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// HelpMessage and MenuList are parallel in shape, both String arrays of 24, while MenuLength
	// and Selection are single Int values. Raising the length of one array without the other would
	// leave the two described with different extents. The remaining String rows are single
	// std::string objects, so ten of the sixteen rows describe text of some form and need the
	// string header for their sizeof.
	const BoundMember MenuMembers[] = {
		{ "CenterString", offsetof(PropertyOffsets_Menu, CenterString), Every, ValueKind::String, sizeof(std::string) },
		{ "DisabledString", offsetof(PropertyOffsets_Menu, DisabledString), Every, ValueKind::String, sizeof(std::string) },
		{ "EnabledString", offsetof(PropertyOffsets_Menu, EnabledString), Every, ValueKind::String, sizeof(std::string) },
		{ "HelpMessage", offsetof(PropertyOffsets_Menu, HelpMessage), Every, ValueKind::String, sizeof(PropertyArray<std::string, 24>) },
		{ "LeftString", offsetof(PropertyOffsets_Menu, LeftString), Every, ValueKind::String, sizeof(std::string) },
		{ "MenuLength", offsetof(PropertyOffsets_Menu, MenuLength), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MenuList", offsetof(PropertyOffsets_Menu, MenuList), Every, ValueKind::String, sizeof(PropertyArray<std::string, 24>) },
		{ "MenuTitle", offsetof(PropertyOffsets_Menu, MenuTitle), Every, ValueKind::String, sizeof(std::string) },
		{ "NoString", offsetof(PropertyOffsets_Menu, NoString), Every, ValueKind::String, sizeof(std::string) },
		{ "ParentMenu", offsetof(PropertyOffsets_Menu, ParentMenu), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlayerOwner", offsetof(PropertyOffsets_Menu, PlayerOwner), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RightString", offsetof(PropertyOffsets_Menu, RightString), Every, ValueKind::String, sizeof(std::string) },
		{ "Selection", offsetof(PropertyOffsets_Menu, Selection), Every, ValueKind::Int, sizeof(int32_t) },
		{ "YesString", offsetof(PropertyOffsets_Menu, YesString), Every, ValueKind::String, sizeof(std::string) },
		{ "bConfigChanged", offsetof(PropertyOffsets_Menu, bConfigChanged), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bExitAllMenus", offsetof(PropertyOffsets_Menu, bExitAllMenus), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// LiftTag and LiftTrigger are Name rows, while MyLift and RecommendedTrigger are Object rows,
	// so the class holds both a name to look for and a reference to an object. The same five names
	// occur in the LiftCenter rows with the same kinds; a change of type in one class should be
	// checked against the other.
	const BoundMember LiftExitMembers[] = {
		{ "LastTriggerTime", offsetof(PropertyOffsets_LiftExit, LastTriggerTime), Every, ValueKind::Float, sizeof(float) },
		{ "LiftTag", offsetof(PropertyOffsets_LiftExit, LiftTag), Every, ValueKind::Name, sizeof(NameString) },
		{ "LiftTrigger", offsetof(PropertyOffsets_LiftExit, LiftTrigger), Every, ValueKind::Name, sizeof(NameString) },
		{ "MyLift", offsetof(PropertyOffsets_LiftExit, MyLift), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RecommendedTrigger", offsetof(PropertyOffsets_LiftExit, RecommendedTrigger), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// The three time values, ReTriggerDelay, RepeatTriggerTime and TriggerTime, are Float rows,
	// and TriggerType is a Byte. TriggerActor and TriggerActor2 are two Object slots, not an
	// array, and the same pair occurs in Mover, Teleporter and WarpZoneMarker. Every one of those
	// rows takes its position from its own struct, so the pair can't be moved into a common array.
	const BoundMember TriggerMembers[] = {
		{ "ClassProximityType", offsetof(PropertyOffsets_Trigger, ClassProximityType), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DamageThreshold", offsetof(PropertyOffsets_Trigger, DamageThreshold), Every, ValueKind::Float, sizeof(float) },
		{ "Message", offsetof(PropertyOffsets_Trigger, Message), Every, ValueKind::String, sizeof(std::string) },
		{ "ReTriggerDelay", offsetof(PropertyOffsets_Trigger, ReTriggerDelay), Every, ValueKind::Float, sizeof(float) },
		{ "RepeatTriggerTime", offsetof(PropertyOffsets_Trigger, RepeatTriggerTime), Every, ValueKind::Float, sizeof(float) },
		{ "TriggerActor", offsetof(PropertyOffsets_Trigger, TriggerActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TriggerActor2", offsetof(PropertyOffsets_Trigger, TriggerActor2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TriggerTime", offsetof(PropertyOffsets_Trigger, TriggerTime), Every, ValueKind::Float, sizeof(float) },
		{ "TriggerType", offsetof(PropertyOffsets_Trigger, TriggerType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bInitiallyActive", offsetof(PropertyOffsets_Trigger, bInitiallyActive), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTriggerOnceOnly", offsetof(PropertyOffsets_Trigger, bTriggerOnceOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Lifetime is an Int here, unlike most time values in these tables, which are Float. XPos and
	// YPos are two Float rows and not a Vector. DrawColor uses the Color kind with the size of the
	// Color type, so a change to that type carries over to this row without an edit.
	const BoundMember LocalMessageMembers[] = {
		{ "ChildMessage", offsetof(PropertyOffsets_LocalMessage, ChildMessage), Every, ValueKind::Object, sizeof(UObject*) },
		{ "DrawColor", offsetof(PropertyOffsets_LocalMessage, DrawColor), Every, ValueKind::Color, sizeof(Color) },
		{ "Lifetime", offsetof(PropertyOffsets_LocalMessage, Lifetime), Every, ValueKind::Int, sizeof(int32_t) },
		{ "XPos", offsetof(PropertyOffsets_LocalMessage, XPos), Every, ValueKind::Float, sizeof(float) },
		{ "YPos", offsetof(PropertyOffsets_LocalMessage, YPos), Every, ValueKind::Float, sizeof(float) },
		{ "bBeep", offsetof(PropertyOffsets_LocalMessage, bBeep), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCenter", offsetof(PropertyOffsets_LocalMessage, bCenter), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bComplexString", offsetof(PropertyOffsets_LocalMessage, bComplexString), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFadeMessage", offsetof(PropertyOffsets_LocalMessage, bFadeMessage), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFromBottom", offsetof(PropertyOffsets_LocalMessage, bFromBottom), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsConsoleMessage", offsetof(PropertyOffsets_LocalMessage, bIsConsoleMessage), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsSpecial", offsetof(PropertyOffsets_LocalMessage, bIsSpecial), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bIsUnique", offsetof(PropertyOffsets_LocalMessage, bIsUnique), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOffsetYPos", offsetof(PropertyOffsets_LocalMessage, bOffsetYPos), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// The array name keeps the lower-case spelling of its class because the struct, the offsets
	// object and the quoted class name all use it. ZoneInfo has a member with this same name, but
	// that one is a pointer-sized Object slot in another struct and is not described by these
	// rows.
	const BoundMember locationidMembers[] = {
		{ "LocationName", offsetof(PropertyOffsets_locationid, LocationName), Every, ValueKind::String, sizeof(std::string) },
		{ "NextLocation", offsetof(PropertyOffsets_locationid, NextLocation), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Radius", offsetof(PropertyOffsets_locationid, Radius), Every, ValueKind::Float, sizeof(float) },
	};

	// flies and rats are single bytes and sort after the Bool rows because they start with later
	// lower-case letters. Bugs, despite its plural name, is one Object row with the size of one
	// pointer. CumulativeDamage is an Int, so it isn't interchangeable with Projectile's Damage,
	// which is a Float.
	const BoundMember CarcassMembers[] = {
		{ "Bugs", offsetof(PropertyOffsets_Carcass, Bugs), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CumulativeDamage", offsetof(PropertyOffsets_Carcass, CumulativeDamage), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PlayerOwner", offsetof(PropertyOffsets_Carcass, PlayerOwner), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bDecorative", offsetof(PropertyOffsets_Carcass, bDecorative), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPlayerCarcass", offsetof(PropertyOffsets_Carcass, bPlayerCarcass), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bReducedHeight", offsetof(PropertyOffsets_Carcass, bReducedHeight), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSlidingCarcass", offsetof(PropertyOffsets_Carcass, bSlidingCarcass), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "flies", offsetof(PropertyOffsets_Carcass, flies), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "rats", offsetof(PropertyOffsets_Carcass, rats), Every, ValueKind::Byte, sizeof(uint8_t) },
	};

	// Position is an Int, not a Vector, which is easy to get wrong from the name. The three
	// modifier rows and ScreenFlashScale are Float, and ScreenFlashFog is the only Vector. Next
	// and Prev are two Object slots for links in both directions, whereas SpawnNotify has a Next
	// slot alone.
	const BoundMember InterpolationPointMembers[] = {
		{ "FovModifier", offsetof(PropertyOffsets_InterpolationPoint, FovModifier), Every, ValueKind::Float, sizeof(float) },
		{ "GameSpeedModifier", offsetof(PropertyOffsets_InterpolationPoint, GameSpeedModifier), Every, ValueKind::Float, sizeof(float) },
		{ "Next", offsetof(PropertyOffsets_InterpolationPoint, Next), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Position", offsetof(PropertyOffsets_InterpolationPoint, Position), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Prev", offsetof(PropertyOffsets_InterpolationPoint, Prev), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RateModifier", offsetof(PropertyOffsets_InterpolationPoint, RateModifier), Every, ValueKind::Float, sizeof(float) },
		{ "ScreenFlashFog", offsetof(PropertyOffsets_InterpolationPoint, ScreenFlashFog), Every, ValueKind::Vector, sizeof(vec3) },
		{ "ScreenFlashScale", offsetof(PropertyOffsets_InterpolationPoint, ScreenFlashScale), Every, ValueKind::Float, sizeof(float) },
		{ "bEndOfPath", offsetof(PropertyOffsets_InterpolationPoint, bEndOfPath), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSkipNextPath", offsetof(PropertyOffsets_InterpolationPoint, bSkipNextPath), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Damage is a Float in this class but an Int in SpecialEvent, and MomentumTransfer is an Int
	// among Float neighbours, so each kind has to be taken from its own class. MyDamageType is a
	// Name with the size of NameString. The lower-case speed row is a separate slot from MaxSpeed
	// and comes last in the character ordering.
	const BoundMember ProjectileMembers[] = {
		{ "Damage", offsetof(PropertyOffsets_Projectile, Damage), Every, ValueKind::Float, sizeof(float) },
		{ "ExploWallOut", offsetof(PropertyOffsets_Projectile, ExploWallOut), Every, ValueKind::Float, sizeof(float) },
		{ "ExplosionDecal", offsetof(PropertyOffsets_Projectile, ExplosionDecal), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ImpactSound", offsetof(PropertyOffsets_Projectile, ImpactSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MaxSpeed", offsetof(PropertyOffsets_Projectile, MaxSpeed), Every, ValueKind::Float, sizeof(float) },
		{ "MiscSound", offsetof(PropertyOffsets_Projectile, MiscSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MomentumTransfer", offsetof(PropertyOffsets_Projectile, MomentumTransfer), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MyDamageType", offsetof(PropertyOffsets_Projectile, MyDamageType), Every, ValueKind::Name, sizeof(NameString) },
		{ "SpawnSound", offsetof(PropertyOffsets_Projectile, SpawnSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "speed", offsetof(PropertyOffsets_Projectile, speed), Every, ValueKind::Float, sizeof(float) },
	};

	// The destination is a String row, URL, while ProductRequired is a Name, so two values that
	// both look like text have different kinds and sizes: std::string against NameString. The
	// three reverse flags are separate Bool rows for X, Y and Z, and TargetVelocity is one Vector
	// row with all its components together.
	const BoundMember TeleporterMembers[] = {
		{ "LastFired", offsetof(PropertyOffsets_Teleporter, LastFired), Every, ValueKind::Float, sizeof(float) },
		{ "ProductRequired", offsetof(PropertyOffsets_Teleporter, ProductRequired), Every, ValueKind::Name, sizeof(NameString) },
		{ "TargetVelocity", offsetof(PropertyOffsets_Teleporter, TargetVelocity), Every, ValueKind::Vector, sizeof(vec3) },
		{ "TriggerActor", offsetof(PropertyOffsets_Teleporter, TriggerActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TriggerActor2", offsetof(PropertyOffsets_Teleporter, TriggerActor2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "URL", offsetof(PropertyOffsets_Teleporter, URL), Every, ValueKind::String, sizeof(std::string) },
		{ "bChangesVelocity", offsetof(PropertyOffsets_Teleporter, bChangesVelocity), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bChangesYaw", offsetof(PropertyOffsets_Teleporter, bChangesYaw), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bEnabled", offsetof(PropertyOffsets_Teleporter, bEnabled), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bReversesX", offsetof(PropertyOffsets_Teleporter, bReversesX), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bReversesY", offsetof(PropertyOffsets_Teleporter, bReversesY), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bReversesZ", offsetof(PropertyOffsets_Teleporter, bReversesZ), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// ActorClass is a class reference but is described as a plain Object with the size of a
	// pointer, as class references are in the other tables. The class name also occurs as a member
	// of LevelInfo; that member is a single Object slot, while the rows here describe what is
	// inside the object.
	const BoundMember SpawnNotifyMembers[] = {
		{ "ActorClass", offsetof(PropertyOffsets_SpawnNotify, ActorClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Next", offsetof(PropertyOffsets_SpawnNotify, Next), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// Fragments is an Object array of 11 and numFragmentTypes is a separate Int. Nothing in the
	// rows links the two, so the count isn't a length that binding can use to size the array; the
	// length comes from the PropertyArray type alone.
	const BoundMember FragmentMembers[] = {
		{ "Fragments", offsetof(PropertyOffsets_Fragment, Fragments), Every, ValueKind::Object, sizeof(PropertyArray<UObject*, 11>) },
		{ "bFirstHit", offsetof(PropertyOffsets_Fragment, bFirstHit), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "numFragmentTypes", offsetof(PropertyOffsets_Fragment, numFragmentTypes), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// WarpCoords is the only row in these tables of kind Coords, and it is the reason the
	// coordinate header is needed here. Destinations is a String array of 8 and numDestinations is
	// a separate Int. OtherSideLevel and OtherSideActor are Object references, while OtherSideURL
	// is text and ThisTag is a Name, so the four values that identify the two sides use three
	// different kinds.
	const BoundMember WarpZoneInfoMembers[] = {
		{ "Destinations", offsetof(PropertyOffsets_WarpZoneInfo, Destinations), Every, ValueKind::String, sizeof(PropertyArray<std::string, 8>) },
		{ "OtherSideActor", offsetof(PropertyOffsets_WarpZoneInfo, OtherSideActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OtherSideLevel", offsetof(PropertyOffsets_WarpZoneInfo, OtherSideLevel), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OtherSideURL", offsetof(PropertyOffsets_WarpZoneInfo, OtherSideURL), Every, ValueKind::String, sizeof(std::string) },
		{ "ThisTag", offsetof(PropertyOffsets_WarpZoneInfo, ThisTag), Every, ValueKind::Name, sizeof(NameString) },
		{ "WarpCoords", offsetof(PropertyOffsets_WarpZoneInfo, WarpCoords), Every, ValueKind::Coords, sizeof(Coords) },
		{ "bNoTeleFrag", offsetof(PropertyOffsets_WarpZoneInfo, bNoTeleFrag), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "iWarpZone", offsetof(PropertyOffsets_WarpZoneInfo, iWarpZone), Every, ValueKind::Int, sizeof(int32_t) },
		{ "numDestinations", offsetof(PropertyOffsets_WarpZoneInfo, numDestinations), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// TeamNumber is a Byte, as Team is in PlayerReplicationInfo, so both take the size of a
	// uint8_t, 1 byte. bEnabled is also found in Teleporter, where it is likewise a Bool, but each
	// class keeps its own slot for it.
	const BoundMember PlayerStartMembers[] = {
		{ "TeamNumber", offsetof(PropertyOffsets_PlayerStart, TeamNumber), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bCoopStart", offsetof(PropertyOffsets_PlayerStart, bCoopStart), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bEnabled", offsetof(PropertyOffsets_PlayerStart, bEnabled), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSinglePlayerStart", offsetof(PropertyOffsets_PlayerStart, bSinglePlayerStart), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// NumCopies is an Int and says how the count is stored, while bCanHaveMultipleCopies beside it
	// is only a Bool. The ability to activate is held as bCanActivate in this class and as
	// bActivatable in Inventory; these are two different properties with two slots, not two
	// spellings of one.
	const BoundMember PickupMembers[] = {
		{ "ExpireMessage", offsetof(PropertyOffsets_Pickup, ExpireMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "Inv", offsetof(PropertyOffsets_Pickup, Inv), Every, ValueKind::Object, sizeof(UObject*) },
		{ "NumCopies", offsetof(PropertyOffsets_Pickup, NumCopies), Every, ValueKind::Int, sizeof(int32_t) },
		{ "bAutoActivate", offsetof(PropertyOffsets_Pickup, bAutoActivate), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCanActivate", offsetof(PropertyOffsets_Pickup, bCanActivate), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCanHaveMultipleCopies", offsetof(PropertyOffsets_Pickup, bCanHaveMultipleCopies), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// The three scale rows, MainScale, PostScale and TempScale, state no kind and have a size of 0
	// although they apply in every game. PolyFlags is described as one Int, so a set of flags
	// travels here as a whole number and not as separate Bool rows. PostPivot is a Vector and must
	// not be confused with PostScale, which differs from it in both remaining fields.
	const BoundMember BrushMembers[] = {
		{ "BrushColor", offsetof(PropertyOffsets_Brush, BrushColor), Every, ValueKind::Color, sizeof(Color) },
		{ "CsgOper", offsetof(PropertyOffsets_Brush, CsgOper), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MainScale", offsetof(PropertyOffsets_Brush, MainScale), Every, UnfixedKind, 0 },
		{ "PolyFlags", offsetof(PropertyOffsets_Brush, PolyFlags), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PostPivot", offsetof(PropertyOffsets_Brush, PostPivot), Every, ValueKind::Vector, sizeof(vec3) },
		{ "PostScale", offsetof(PropertyOffsets_Brush, PostScale), Every, UnfixedKind, 0 },
		{ "TempScale", offsetof(PropertyOffsets_Brush, TempScale), Every, UnfixedKind, 0 },
		{ "UnusedLightMesh", offsetof(PropertyOffsets_Brush, UnusedLightMesh), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bColored", offsetof(PropertyOffsets_Brush, bColored), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Both rows are Object references of pointer size. A font is described no differently from a
	// HUD object, since the row records only that the value is an object and not which class it
	// must have.
	const BoundMember ScoreBoardMembers[] = {
		{ "OwnerHUD", offsetof(PropertyOffsets_ScoreBoard, OwnerHUD), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RegFont", offsetof(PropertyOffsets_ScoreBoard, RegFont), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// An array with one row is still written as an array, so that std::size and the table
	// definition work on it as they do on the large ones. A further property needs only a further
	// row; no count has to be edited.
	const BoundMember SpectatorMembers[] = {
		{ "bChaseCam", offsetof(PropertyOffsets_Spectator, bChaseCam), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// The single row is an Object of pointer size. It names the item from the side of the spot,
	// while Inventory has a myMarker row of the same kind, so the two classes each hold a
	// reference slot of their own.
	const BoundMember InventorySpotMembers[] = {
		{ "markedItem", offsetof(PropertyOffsets_InventorySpot, markedItem), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// SurfList is the only row in these tables of kind Array. Its size is that of ScriptArray and
	// not of a PropertyArray, and no element type or element count is stated. That sets it apart
	// from the fixed arrays elsewhere, which use the kind of their element: by kind, Maps in
	// MapList is a String, while SurfList is an Array.
	const BoundMember DecalMembers[] = {
		{ "LastRenderedTime", offsetof(PropertyOffsets_Decal, LastRenderedTime), Every, ValueKind::Float, sizeof(float) },
		{ "MultiDecalLevel", offsetof(PropertyOffsets_Decal, MultiDecalLevel), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SurfList", offsetof(PropertyOffsets_Decal, SurfList), Every, ValueKind::Array, sizeof(ScriptArray) },
	};

	// NextPatrolPoint and Nextpatrol differ in more than letter case: the first is an Object
	// reference and the second is a Name. Swapping them would compile, since both struct members
	// exist, but would give each the wrong kind and size. The same holds for numAnims, a Byte, and
	// AnimCount, an Int.
	const BoundMember PatrolPointMembers[] = {
		{ "AnimCount", offsetof(PropertyOffsets_PatrolPoint, AnimCount), Every, ValueKind::Int, sizeof(int32_t) },
		{ "NextPatrolPoint", offsetof(PropertyOffsets_PatrolPoint, NextPatrolPoint), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Nextpatrol", offsetof(PropertyOffsets_PatrolPoint, Nextpatrol), Every, ValueKind::Name, sizeof(NameString) },
		{ "PatrolAnim", offsetof(PropertyOffsets_PatrolPoint, PatrolAnim), Every, ValueKind::Name, sizeof(NameString) },
		{ "PatrolSound", offsetof(PropertyOffsets_PatrolPoint, PatrolSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "lookDir", offsetof(PropertyOffsets_PatrolPoint, lookDir), Every, ValueKind::Vector, sizeof(vec3) },
		{ "numAnims", offsetof(PropertyOffsets_PatrolPoint, numAnims), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "pausetime", offsetof(PropertyOffsets_PatrolPoint, pausetime), Every, ValueKind::Float, sizeof(float) },
	};

	// NumToCount and OriginalNum are both Byte, so they are stored in the range 0 to 255.
	// CompleteMessage and CountMessage are separate strings, each with its own slot, and
	// bShowMessage is a Bool with the size of a 32-bit word.
	const BoundMember CounterMembers[] = {
		{ "CompleteMessage", offsetof(PropertyOffsets_Counter, CompleteMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "CountMessage", offsetof(PropertyOffsets_Counter, CountMessage), Every, ValueKind::String, sizeof(std::string) },
		{ "NumToCount", offsetof(PropertyOffsets_Counter, NumToCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "OriginalNum", offsetof(PropertyOffsets_Counter, OriginalNum), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bShowMessage", offsetof(PropertyOffsets_Counter, bShowMessage), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Maps is the longest array in these tables, a String array of 4096. Its size grows with the
	// host's std::string: if the string object takes 32 bytes, the elements alone come to 4096 *
	// 32 = 131072 bytes. That makes it important to keep sizeof on the PropertyArray type and not
	// on std::string. MapNum is a single Int.
	const BoundMember MapListMembers[] = {
		{ "MapNum", offsetof(PropertyOffsets_MapList, MapNum), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Maps", offsetof(PropertyOffsets_MapList, Maps), Every, ValueKind::String, sizeof(PropertyArray<std::string, 4096>) },
	};

	// EffectSound1 and EffectSound2 are two numbered Object slots and not an array of 2, so each
	// needs its own row. bOnlyTriggerable has the same name and type as a Decoration row, but its
	// position comes from this class's struct.
	const BoundMember EffectsMembers[] = {
		{ "EffectSound1", offsetof(PropertyOffsets_Effects, EffectSound1), Every, ValueKind::Object, sizeof(UObject*) },
		{ "EffectSound2", offsetof(PropertyOffsets_Effects, EffectSound2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bOnlyTriggerable", offsetof(PropertyOffsets_Effects, bOnlyTriggerable), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// All six names also occur in LevelInfo with the same kinds and sizes. They are repeated
	// because a position in PropertyOffsets_LevelSummary means nothing in
	// PropertyOffsets_LevelInfo. IdealPlayerCount is a String in both classes, although
	// RecommendedEnemies and RecommendedTeammates are Int. If one of these types changes in one
	// class, compare the row in the other.
	const BoundMember LevelSummaryMembers[] = {
		{ "Author", offsetof(PropertyOffsets_LevelSummary, Author), Every, ValueKind::String, sizeof(std::string) },
		{ "IdealPlayerCount", offsetof(PropertyOffsets_LevelSummary, IdealPlayerCount), Every, ValueKind::String, sizeof(std::string) },
		{ "LevelEnterText", offsetof(PropertyOffsets_LevelSummary, LevelEnterText), Every, ValueKind::String, sizeof(std::string) },
		{ "RecommendedEnemies", offsetof(PropertyOffsets_LevelSummary, RecommendedEnemies), Every, ValueKind::Int, sizeof(int32_t) },
		{ "RecommendedTeammates", offsetof(PropertyOffsets_LevelSummary, RecommendedTeammates), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Title", offsetof(PropertyOffsets_LevelSummary, Title), Every, ValueKind::String, sizeof(std::string) },
	};

	// Direction is a Float here, not a Vector or a Rotator, and Alpha and InitialBrightness are
	// Float too, while zone brightness is a Byte. SavedTrigger is an Object and also occurs in
	// Mover. poundTime comes last only because of its lower-case first letter; it is a Float like
	// the other time rows.
	const BoundMember TriggerLightMembers[] = {
		{ "Alpha", offsetof(PropertyOffsets_TriggerLight, Alpha), Every, ValueKind::Float, sizeof(float) },
		{ "ChangeTime", offsetof(PropertyOffsets_TriggerLight, ChangeTime), Every, ValueKind::Float, sizeof(float) },
		{ "Direction", offsetof(PropertyOffsets_TriggerLight, Direction), Every, ValueKind::Float, sizeof(float) },
		{ "InitialBrightness", offsetof(PropertyOffsets_TriggerLight, InitialBrightness), Every, ValueKind::Float, sizeof(float) },
		{ "RemainOnTime", offsetof(PropertyOffsets_TriggerLight, RemainOnTime), Every, ValueKind::Float, sizeof(float) },
		{ "SavedTrigger", offsetof(PropertyOffsets_TriggerLight, SavedTrigger), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bDelayFullOn", offsetof(PropertyOffsets_TriggerLight, bDelayFullOn), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bInitiallyOn", offsetof(PropertyOffsets_TriggerLight, bInitiallyOn), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "poundTime", offsetof(PropertyOffsets_TriggerLight, poundTime), Every, ValueKind::Float, sizeof(float) },
	};

	// Damage is an Int and DamageType a Name, the same pairing of number and name that ZoneInfo
	// has with DamagePerSec and DamageType. DamageString and Message are strings. Sound is an
	// Object of pointer size, since it refers to a sound and doesn't hold its name.
	const BoundMember SpecialEventMembers[] = {
		{ "Damage", offsetof(PropertyOffsets_SpecialEvent, Damage), Every, ValueKind::Int, sizeof(int32_t) },
		{ "DamageString", offsetof(PropertyOffsets_SpecialEvent, DamageString), Every, ValueKind::String, sizeof(std::string) },
		{ "DamageType", offsetof(PropertyOffsets_SpecialEvent, DamageType), Every, ValueKind::Name, sizeof(NameString) },
		{ "Message", offsetof(PropertyOffsets_SpecialEvent, Message), Every, ValueKind::String, sizeof(std::string) },
		{ "Sound", offsetof(PropertyOffsets_SpecialEvent, Sound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "bBroadcast", offsetof(PropertyOffsets_SpecialEvent, bBroadcast), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPlayerViewRot", offsetof(PropertyOffsets_SpecialEvent, bPlayerViewRot), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// OutEvents is a Name array of 16. Dispatcher has an array of the same name and kind with only
	// 8 elements, so the length must be set per class: copying the row across with its size would
	// describe twice, or half, the right number of names.
	const BoundMember RoundRobinMembers[] = {
		{ "OutEvents", offsetof(PropertyOffsets_RoundRobin, OutEvents), Every, ValueKind::Name, sizeof(PropertyArray<NameString, 16>) },
		{ "bLoop", offsetof(PropertyOffsets_RoundRobin, bLoop), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "i", offsetof(PropertyOffsets_RoundRobin, i), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// CdTrack, Song and SongSection match the LevelInfo rows of the same names in kind and size:
	// Byte, Object, Byte. Song is a reference and SongSection a small number, so the pair can't be
	// treated as two numbers. Transition is a Byte as well, and the remaining rows are Bool.
	const BoundMember MusicEventMembers[] = {
		{ "CdTrack", offsetof(PropertyOffsets_MusicEvent, CdTrack), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Song", offsetof(PropertyOffsets_MusicEvent, Song), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SongSection", offsetof(PropertyOffsets_MusicEvent, SongSection), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Transition", offsetof(PropertyOffsets_MusicEvent, Transition), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bAffectAllPlayers", offsetof(PropertyOffsets_MusicEvent, bAffectAllPlayers), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bOnceOnly", offsetof(PropertyOffsets_MusicEvent, bOnceOnly), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSilence", offsetof(PropertyOffsets_MusicEvent, bSilence), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Extent is a single Float, although the word is often used for a box with three sides; only
	// lookDir is a Vector here. lookDir has the same kind in PatrolPoint and Ambushpoint, each
	// with its own struct member.
	const BoundMember HomeBaseMembers[] = {
		{ "Extent", offsetof(PropertyOffsets_HomeBase, Extent), Every, ValueKind::Float, sizeof(float) },
		{ "lookDir", offsetof(PropertyOffsets_HomeBase, lookDir), Every, ValueKind::Vector, sizeof(vec3) },
	};

	// OutDelays and OutEvents are parallel arrays of 8, the first Float and the second Name. Their
	// lengths agree now only because both template arguments say 8, so a change to one calls for
	// the same change to the other. Their byte sizes differ, as a float and a NameString need not
	// have the same width.
	const BoundMember DispatcherMembers[] = {
		{ "OutDelays", offsetof(PropertyOffsets_Dispatcher, OutDelays), Every, ValueKind::Float, sizeof(PropertyArray<float, 8>) },
		{ "OutEvents", offsetof(PropertyOffsets_Dispatcher, OutEvents), Every, ValueKind::Name, sizeof(PropertyArray<NameString, 8>) },
		{ "i", offsetof(PropertyOffsets_Dispatcher, i), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// Both rows are Object references of pointer size. They show why a row needs the position as
	// well as the type: apart from the name, the position in the struct is all that tells these
	// two apart, and exchanging the two offsetof expressions would still compile.
	const BoundMember DemoRecSpectatorMembers[] = {
		{ "PlaybackActor", offsetof(PropertyOffsets_DemoRecSpectator, PlaybackActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "PlaybackGRI", offsetof(PropertyOffsets_DemoRecSpectator, PlaybackGRI), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// This class has a property that is itself called Name and is of kind Name; the quoted string
	// is the property's name and the kind is its type. AltName is a String, so the two names
	// differ in storage. ViewFlash is a Float in this class and a Vector in ZoneInfo, while
	// ViewFog is a Vector in both.
	const BoundMember DamageTypeMembers[] = {
		{ "AltName", offsetof(PropertyOffsets_DamageType, AltName), Every, ValueKind::String, sizeof(std::string) },
		{ "DamageEffect", offsetof(PropertyOffsets_DamageType, DamageEffect), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Name", offsetof(PropertyOffsets_DamageType, Name), Every, ValueKind::Name, sizeof(NameString) },
		{ "ViewFlash", offsetof(PropertyOffsets_DamageType, ViewFlash), Every, ValueKind::Float, sizeof(float) },
		{ "ViewFog", offsetof(PropertyOffsets_DamageType, ViewFog), Every, ValueKind::Vector, sizeof(vec3) },
	};

	// survivecount is a Byte, so it is stored as 0 to 255, unlike most counts in these tables,
	// which are Int. SightRadius is a Float. The class name is spelled with a lower-case p, and
	// the struct, the offsets object and the quoted name all follow that spelling.
	const BoundMember AmbushpointMembers[] = {
		{ "SightRadius", offsetof(PropertyOffsets_Ambushpoint, SightRadius), Every, ValueKind::Float, sizeof(float) },
		{ "bSniping", offsetof(PropertyOffsets_Ambushpoint, bSniping), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "lookDir", offsetof(PropertyOffsets_Ambushpoint, lookDir), Every, ValueKind::Vector, sizeof(vec3) },
		{ "survivecount", offsetof(PropertyOffsets_Ambushpoint, survivecount), Every, ValueKind::Byte, sizeof(uint8_t) },
	};

	// markedWarpZone is an Object reference, as markedItem is in InventorySpot. All three rows
	// have equal kind and size, so a mistake in their positions wouldn't show up as a type
	// difference; check the name against the offsetof by eye when editing.
	const BoundMember WarpZoneMarkerMembers[] = {
		{ "TriggerActor", offsetof(PropertyOffsets_WarpZoneMarker, TriggerActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TriggerActor2", offsetof(PropertyOffsets_WarpZoneMarker, TriggerActor2), Every, ValueKind::Object, sizeof(UObject*) },
		{ "markedWarpZone", offsetof(PropertyOffsets_WarpZoneMarker, markedWarpZone), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// MaxDist2D and MaxZDiffAdd are separate Float limits, while LiftOffset is a Vector with all
	// its components in one row. The other five rows have the names and kinds of the LiftExit
	// rows. As in the other arrays, an added row is counted by std::size without further edits,
	// but it needs a matching member in the offsets struct first.
	const BoundMember LiftCenterMembers[] = {
		{ "LastTriggerTime", offsetof(PropertyOffsets_LiftCenter, LastTriggerTime), Every, ValueKind::Float, sizeof(float) },
		{ "LiftOffset", offsetof(PropertyOffsets_LiftCenter, LiftOffset), Every, ValueKind::Vector, sizeof(vec3) },
		{ "LiftTag", offsetof(PropertyOffsets_LiftCenter, LiftTag), Every, ValueKind::Name, sizeof(NameString) },
		{ "LiftTrigger", offsetof(PropertyOffsets_LiftCenter, LiftTrigger), Every, ValueKind::Name, sizeof(NameString) },
		{ "MaxDist2D", offsetof(PropertyOffsets_LiftCenter, MaxDist2D), Every, ValueKind::Float, sizeof(float) },
		{ "MaxZDiffAdd", offsetof(PropertyOffsets_LiftCenter, MaxZDiffAdd), Every, ValueKind::Float, sizeof(float) },
		{ "MyLift", offsetof(PropertyOffsets_LiftCenter, MyLift), Every, ValueKind::Object, sizeof(UObject*) },
		{ "RecommendedTrigger", offsetof(PropertyOffsets_LiftCenter, RecommendedTrigger), Every, ValueKind::Object, sizeof(UObject*) },
	};
}

// A table reads: package, class, table condition, address of the offsets object, its byte size,
// the rows, the number of rows. The table applies in every game, while eleven of its rows are
// limited to Unreal227, so both levels of condition matter. std::size counts rows and not bytes:
// 56 unconditional rows plus 11 make 67. The same pointer field takes a different struct type in
// each table, so the compiler can't tell if the rows and the object belong to different classes.
const BoundTable LevelInfoTable = { "Engine", "LevelInfo", TableCondition::EveryGame, &PropOffsets_LevelInfo, sizeof(PropOffsets_LevelInfo), LevelInfoMembers, std::size(LevelInfoMembers) };
// The rows use the type PropertyOffsets_Inventory and the table uses the object
// PropOffsets_Inventory; the two spellings name a struct and its instance. A row position added to
// the address given here reaches the slot for that property.
const BoundTable InventoryTable = { "Engine", "Inventory", TableCondition::EveryGame, &PropOffsets_Inventory, sizeof(PropOffsets_Inventory), InventoryMembers, std::size(InventoryMembers) };
// The quoted class name is a string the compiler doesn't check, whereas a wrong spelling of the
// object or the rows array stops the build. Take the class name from the same word used in those
// two identifiers.
const BoundTable PlayerReplicationInfoTable = { "Engine", "PlayerReplicationInfo", TableCondition::EveryGame, &PropOffsets_PlayerReplicationInfo, sizeof(PropOffsets_PlayerReplicationInfo), PlayerReplicationInfoMembers, std::size(PlayerReplicationInfoMembers) };
// The size field is that of the offsets object for Weapon, not of a Weapon instance. It follows
// the struct by itself when a slot is added, as the row count, now 62, follows the array.
const BoundTable WeaponTable = { "Engine", "Weapon", TableCondition::EveryGame, &PropOffsets_Weapon, sizeof(PropOffsets_Weapon), WeaponMembers, std::size(WeaponMembers) };
// The largest table, with 86 unconditional rows and 28 for Unreal227, 114 in all. Its own
// condition is still EveryGame; narrowing it to one game would take the unconditional rows out
// along with the rest, so keep such limits on the rows.
const BoundTable GameInfoTable = { "Engine", "GameInfo", TableCondition::EveryGame, &PropOffsets_GameInfo, sizeof(PropOffsets_GameInfo), GameInfoMembers, std::size(GameInfoMembers) };
// Holds 54 unconditional rows and 17 for Unreal227, so std::size gives 71. Together with LevelInfo
// and GameInfo this is one of the three tables in which the row conditions differ from the table's
// own.
const BoundTable ZoneInfoTable = { "Engine", "ZoneInfo", TableCondition::EveryGame, &PropOffsets_ZoneInfo, sizeof(PropOffsets_ZoneInfo), ZoneInfoMembers, std::size(ZoneInfoMembers) };
// Eleven rows, all unconditional, so the table condition settles the matter alone. The object's
// address is taken and its contents are not copied, which means the table refers to the one global
// PropOffsets_SavedMove.
const BoundTable SavedMoveTable = { "Engine", "SavedMove", TableCondition::EveryGame, &PropOffsets_SavedMove, sizeof(PropOffsets_SavedMove), SavedMoveMembers, std::size(SavedMoveMembers) };
// Five rows with one array among them. The array counts as one row, so the 10 elements of
// UsedInWeaponSlot add nothing to the number given here.
const BoundTable AmmoTable = { "Engine", "Ammo", TableCondition::EveryGame, &PropOffsets_Ammo, sizeof(PropOffsets_Ammo), AmmoMembers, std::size(AmmoMembers) };
// The 24 rows include four arrays of 16, which again count as one row each. The rows belong to
// this class alone; properties with the same names in Mover, such as bPlayerOnly, are reached
// through that class's table.
const BoundTable NavigationPointTable = { "Engine", "NavigationPoint", TableCondition::EveryGame, &PropOffsets_NavigationPoint, sizeof(PropOffsets_NavigationPoint), NavigationPointMembers, std::size(NavigationPointMembers) };
// Six rows against one offsets object. The address is used with &, so the table depends on where
// the object is and not on the values it holds when the table is set up.
const BoundTable MutatorTable = { "Engine", "Mutator", TableCondition::EveryGame, &PropOffsets_Mutator, sizeof(PropOffsets_Mutator), MutatorMembers, std::size(MutatorMembers) };
// Of the unconditional tables this one has the most rows, 57. Its two key arrays give it more
// values than rows, which matters if the row count is ever read as a count of values.
const BoundTable MoverTable = { "Engine", "Mover", TableCondition::EveryGame, &PropOffsets_Mover, sizeof(PropOffsets_Mover), MoverMembers, std::size(MoverMembers) };
// Eight rows. The class name is in capitals throughout, and the string has to be kept the same as
// the identifiers, since nothing ties them together at compile time.
const BoundTable HUDTable = { "Engine", "HUD", TableCondition::EveryGame, &PropOffsets_HUD, sizeof(PropOffsets_HUD), HUDMembers, std::size(HUDMembers) };
// Thirteen rows. When a table line like this is copied for a new class, five places have to change
// together with the table's own name: the class string, the object in both address and size, and
// the rows array in both pointer and count.
const BoundTable DecorationTable = { "Engine", "Decoration", TableCondition::EveryGame, &PropOffsets_Decoration, sizeof(PropOffsets_Decoration), DecorationMembers, std::size(DecorationMembers) };
// The count of 14 includes the row that states no kind, because std::size counts array elements
// whatever they contain. A size of 0 in a row is therefore not an end marker.
const BoundTable TestInfoTable = { "Engine", "TestInfo", TableCondition::EveryGame, &PropOffsets_TestInfo, sizeof(PropOffsets_TestInfo), TestInfoMembers, std::size(TestInfoMembers) };
// Not the same thing as the GameReplicationInfo member of GameInfo. That member is one Object slot
// in another struct, while this table describes the 23 properties of the class itself.
const BoundTable GameReplicationInfoTable = { "Engine", "GameReplicationInfo", TableCondition::EveryGame, &PropOffsets_GameReplicationInfo, sizeof(PropOffsets_GameReplicationInfo), GameReplicationInfoMembers, std::size(GameReplicationInfoMembers) };
// Sixteen rows, two of them arrays of 24 strings. The pointer to the rows stays good for the whole
// run, because the arrays are defined at namespace scope and have static storage.
const BoundTable MenuTable = { "Engine", "Menu", TableCondition::EveryGame, &PropOffsets_Menu, sizeof(PropOffsets_Menu), MenuMembers, std::size(MenuMembers) };
// Five rows. All five names return in the LiftCenter table, but each table points to its own
// offsets object, so the two classes can have different layouts.
const BoundTable LiftExitTable = { "Engine", "LiftExit", TableCondition::EveryGame, &PropOffsets_LiftExit, sizeof(PropOffsets_LiftExit), LiftExitMembers, std::size(LiftExitMembers) };
// Eleven rows, all unconditional. The class string Trigger is also the start of TriggerLight, a
// separate class with its own table, so the names must be told apart in full.
const BoundTable TriggerTable = { "Engine", "Trigger", TableCondition::EveryGame, &PropOffsets_Trigger, sizeof(PropOffsets_Trigger), TriggerMembers, std::size(TriggerMembers) };
// Fourteen rows. The last two fields come from the same array, and naming a different array in
// just one of them would give a count that doesn't fit the rows pointed to.
const BoundTable LocalMessageTable = { "Engine", "LocalMessage", TableCondition::EveryGame, &PropOffsets_LocalMessage, sizeof(PropOffsets_LocalMessage), LocalMessageMembers, std::size(LocalMessageMembers) };
// The class string and the table name are both lower-case, unlike the other tables. Changing the
// case in one place breaks the build if it is an identifier, but goes unnoticed if it is the
// string.
const BoundTable locationidTable = { "Engine", "locationid", TableCondition::EveryGame, &PropOffsets_locationid, sizeof(PropOffsets_locationid), locationidMembers, std::size(locationidMembers) };
// Nine rows. The rows array is in the anonymous namespace and so can't be reached by name from
// other source files; this table is what makes the rows available outside.
const BoundTable CarcassTable = { "Engine", "Carcass", TableCondition::EveryGame, &PropOffsets_Carcass, sizeof(PropOffsets_Carcass), CarcassMembers, std::size(CarcassMembers) };
// Ten rows. Giving the size of the offsets object alongside its address lets code that has only
// the table know how far the object extends, as the address alone no longer carries the struct
// type.
const BoundTable InterpolationPointTable = { "Engine", "InterpolationPoint", TableCondition::EveryGame, &PropOffsets_InterpolationPoint, sizeof(PropOffsets_InterpolationPoint), InterpolationPointMembers, std::size(InterpolationPointMembers) };
// Ten rows. Both the row positions and the object size come from the same struct definition, so
// reordering the struct's members needs no change here, only a rebuild.
const BoundTable ProjectileTable = { "Engine", "Projectile", TableCondition::EveryGame, &PropOffsets_Projectile, sizeof(PropOffsets_Projectile), ProjectileMembers, std::size(ProjectileMembers) };
// Twelve rows. Teleporter, Mover, Trigger and WarpZoneMarker each bind their own TriggerActor pair
// through their own object, so the equal names don't collide between tables.
const BoundTable TeleporterTable = { "Engine", "Teleporter", TableCondition::EveryGame, &PropOffsets_Teleporter, sizeof(PropOffsets_Teleporter), TeleporterMembers, std::size(TeleporterMembers) };
// Two rows, and the count is taken with std::size all the same, so a third property can't be left
// out by a forgotten number.
const BoundTable SpawnNotifyTable = { "Engine", "SpawnNotify", TableCondition::EveryGame, &PropOffsets_SpawnNotify, sizeof(PropOffsets_SpawnNotify), SpawnNotifyMembers, std::size(SpawnNotifyMembers) };
// Three rows, although the class describes more than three values: the 11 Fragments sit behind one
// row, one slot and one size.
const BoundTable FragmentTable = { "Engine", "Fragment", TableCondition::EveryGame, &PropOffsets_Fragment, sizeof(PropOffsets_Fragment), FragmentMembers, std::size(FragmentMembers) };
// Nine rows. WarpZoneInfo and WarpZoneMarker are two classes with two offsets objects, so check
// the whole word when editing either line.
const BoundTable WarpZoneInfoTable = { "Engine", "WarpZoneInfo", TableCondition::EveryGame, &PropOffsets_WarpZoneInfo, sizeof(PropOffsets_WarpZoneInfo), WarpZoneInfoMembers, std::size(WarpZoneInfoMembers) };
// Four rows. A const object at namespace scope has internal linkage unless an earlier declaration
// makes it extern, so where a table is to be used by name in other source files, its declaration
// must be visible before this definition.
const BoundTable PlayerStartTable = { "Engine", "PlayerStart", TableCondition::EveryGame, &PropOffsets_PlayerStart, sizeof(PropOffsets_PlayerStart), PlayerStartMembers, std::size(PlayerStartMembers) };
// Six rows. As a plain address is stored, the offsets object must outlive the table's use; it does
// if PropOffsets_Pickup is a namespace-scope object, since those last for the whole run.
const BoundTable PickupTable = { "Engine", "Pickup", TableCondition::EveryGame, &PropOffsets_Pickup, sizeof(PropOffsets_Pickup), PickupMembers, std::size(PickupMembers) };
// Nine rows, of which three state no kind and no size. They remain part of the count and have
// valid slot positions, so filtering them is a matter for the rows and not for this line.
const BoundTable BrushTable = { "Engine", "Brush", TableCondition::EveryGame, &PropOffsets_Brush, sizeof(PropOffsets_Brush), BrushMembers, std::size(BrushMembers) };
// Two rows. The package string is Engine here as in the other tables of this group; together with
// the class string it identifies the class that the rows describe.
const BoundTable ScoreBoardTable = { "Engine", "ScoreBoard", TableCondition::EveryGame, &PropOffsets_ScoreBoard, sizeof(PropOffsets_ScoreBoard), ScoreBoardMembers, std::size(ScoreBoardMembers) };
// The row count is 1, and the rows field still receives a pointer to the first element, as the
// array converts to one here.
const BoundTable SpectatorTable = { "Engine", "Spectator", TableCondition::EveryGame, &PropOffsets_Spectator, sizeof(PropOffsets_Spectator), SpectatorMembers, std::size(SpectatorMembers) };
// A table of one row. InventorySpot and Inventory begin alike but have separate structs, objects
// and arrays, and all of the fields on this line have to use the longer name.
const BoundTable InventorySpotTable = { "Engine", "InventorySpot", TableCondition::EveryGame, &PropOffsets_InventorySpot, sizeof(PropOffsets_InventorySpot), InventorySpotMembers, std::size(InventorySpotMembers) };
// Three rows, with the dynamic SurfList among them. The size on this line is that of the offsets
// object, so it doesn't depend on how many surfaces a decal has.
const BoundTable DecalTable = { "Engine", "Decal", TableCondition::EveryGame, &PropOffsets_Decal, sizeof(PropOffsets_Decal), DecalMembers, std::size(DecalMembers) };
// Eight rows. The positions in the rows are relative to the start of the object named here, so
// pairing the rows with the object of some other class would lead to unrelated slots.
const BoundTable PatrolPointTable = { "Engine", "PatrolPoint", TableCondition::EveryGame, &PropOffsets_PatrolPoint, sizeof(PropOffsets_PatrolPoint), PatrolPointMembers, std::size(PatrolPointMembers) };
// Five rows. No field of the table depends on values known only at run time: the strings are
// literals, the sizes and the count are compile-time constants, and the rest are addresses.
const BoundTable CounterTable = { "Engine", "Counter", TableCondition::EveryGame, &PropOffsets_Counter, sizeof(PropOffsets_Counter), CounterMembers, std::size(CounterMembers) };
// The count is 2 even though Maps has 4096 elements. Equally, the size of the offsets object
// reflects its slots and isn't the size of the map names.
const BoundTable MapListTable = { "Engine", "MapList", TableCondition::EveryGame, &PropOffsets_MapList, sizeof(PropOffsets_MapList), MapListMembers, std::size(MapListMembers) };
// Three rows. The class name is plural, and so are the object and the rows array.
const BoundTable EffectsTable = { "Engine", "Effects", TableCondition::EveryGame, &PropOffsets_Effects, sizeof(PropOffsets_Effects), EffectsMembers, std::size(EffectsMembers) };
// Six rows with the same names as six of the LevelInfo rows. The separate table is needed because
// the class string and the offsets object both differ.
const BoundTable LevelSummaryTable = { "Engine", "LevelSummary", TableCondition::EveryGame, &PropOffsets_LevelSummary, sizeof(PropOffsets_LevelSummary), LevelSummaryMembers, std::size(LevelSummaryMembers) };
// Nine rows. The rows must be defined above this point, because std::size needs the full array
// type with its length and not just a declaration.
const BoundTable TriggerLightTable = { "Engine", "TriggerLight", TableCondition::EveryGame, &PropOffsets_TriggerLight, sizeof(PropOffsets_TriggerLight), TriggerLightMembers, std::size(TriggerLightMembers) };
// Seven rows. Damage, DamageString and DamageType occur in other classes as well, and the class
// string on this line is what says whose properties these are.
const BoundTable SpecialEventTable = { "Engine", "SpecialEvent", TableCondition::EveryGame, &PropOffsets_SpecialEvent, sizeof(PropOffsets_SpecialEvent), SpecialEventMembers, std::size(SpecialEventMembers) };
// Three rows. Its OutEvents is twice as long as the one in Dispatcher, which is a difference
// between the rows arrays; the two table lines look the same apart from the class name.
const BoundTable RoundRobinTable = { "Engine", "RoundRobin", TableCondition::EveryGame, &PropOffsets_RoundRobin, sizeof(PropOffsets_RoundRobin), RoundRobinMembers, std::size(RoundRobinMembers) };
// Seven rows, all unconditional. A property limited to one game could be added here without
// touching this line, since the row carries its own condition.
const BoundTable MusicEventTable = { "Engine", "MusicEvent", TableCondition::EveryGame, &PropOffsets_MusicEvent, sizeof(PropOffsets_MusicEvent), MusicEventMembers, std::size(MusicEventMembers) };
// Two rows. The table is const, as are its rows, so binding can't record results in either of
// them; the offsets object is the only thing on this line that may be changeable.
const BoundTable HomeBaseTable = { "Engine", "HomeBase", TableCondition::EveryGame, &PropOffsets_HomeBase, sizeof(PropOffsets_HomeBase), HomeBaseMembers, std::size(HomeBaseMembers) };
// Three rows, two of them the parallel arrays of 8. The rows don't state that the arrays belong
// together, so neither the table nor its count would reveal a mismatch.
const BoundTable DispatcherTable = { "Engine", "Dispatcher", TableCondition::EveryGame, &PropOffsets_Dispatcher, sizeof(PropOffsets_Dispatcher), DispatcherMembers, std::size(DispatcherMembers) };
// Two rows. DemoRecSpectator and Spectator each have their own table, and the chase camera flag is
// described in the other one.
const BoundTable DemoRecSpectatorTable = { "Engine", "DemoRecSpectator", TableCondition::EveryGame, &PropOffsets_DemoRecSpectator, sizeof(PropOffsets_DemoRecSpectator), DemoRecSpectatorMembers, std::size(DemoRecSpectatorMembers) };
// The class DamageType is bound here, whereas the DamageType members of ZoneInfo and SpecialEvent
// are Name values in other structs. Searching for the word finds both uses.
const BoundTable DamageTypeTable = { "Engine", "DamageType", TableCondition::EveryGame, &PropOffsets_DamageType, sizeof(PropOffsets_DamageType), DamageTypeMembers, std::size(DamageTypeMembers) };
// Four rows. The lower-case p in the class string matches the identifiers; keep it that way when a
// similar class is added nearby.
const BoundTable AmbushpointTable = { "Engine", "Ambushpoint", TableCondition::EveryGame, &PropOffsets_Ambushpoint, sizeof(PropOffsets_Ambushpoint), AmbushpointMembers, std::size(AmbushpointMembers) };
// Three rows. This table has the object and rows of WarpZoneMarker, so its TriggerActor slots are
// separate from those of Mover, Trigger and Teleporter.
const BoundTable WarpZoneMarkerTable = { "Engine", "WarpZoneMarker", TableCondition::EveryGame, &PropOffsets_WarpZoneMarker, sizeof(PropOffsets_WarpZoneMarker), WarpZoneMarkerMembers, std::size(WarpZoneMarkerMembers) };
// Eight rows. Defining a table isn't enough to have it bound: it also needs an entry in the list
// inside AddLevelBoundTables, or its rows are left unused by that function.
const BoundTable LiftCenterTable = { "Engine", "LiftCenter", TableCondition::EveryGame, &PropOffsets_LiftCenter, sizeof(PropOffsets_LiftCenter), LiftCenterMembers, std::size(LiftCenterMembers) };

// Gets its effect through a single call to AddBoundTables, with no condition tested first;
// conditions are left to the fields in the tables and rows. It returns nothing and keeps no record
// of having run, so a second call would pass the same fifty tables again. Call it once, before
// anything relies on these properties being bound.
void AddLevelBoundTables()
{
	// Lists the tables by address, so no table is copied. The array is static, which keeps it
	// alive after the function returns in case the callee holds on to it; an automatic array would
	// be gone by then. The entries follow the order of the definitions above, fifty of each, which
	// makes it easy to compare the two lists when a class is added or removed. A table left out
	// here still compiles, so the comparison has to be made by hand.
	static const BoundTable* const tables[] = {
		&LevelInfoTable,
		&InventoryTable,
		&PlayerReplicationInfoTable,
		&WeaponTable,
		&GameInfoTable,
		&ZoneInfoTable,
		&SavedMoveTable,
		&AmmoTable,
		&NavigationPointTable,
		&MutatorTable,
		&MoverTable,
		&HUDTable,
		&DecorationTable,
		&TestInfoTable,
		&GameReplicationInfoTable,
		&MenuTable,
		&LiftExitTable,
		&TriggerTable,
		&LocalMessageTable,
		&locationidTable,
		&CarcassTable,
		&InterpolationPointTable,
		&ProjectileTable,
		&TeleporterTable,
		&SpawnNotifyTable,
		&FragmentTable,
		&WarpZoneInfoTable,
		&PlayerStartTable,
		&PickupTable,
		&BrushTable,
		&ScoreBoardTable,
		&SpectatorTable,
		&InventorySpotTable,
		&DecalTable,
		&PatrolPointTable,
		&CounterTable,
		&MapListTable,
		&EffectsTable,
		&LevelSummaryTable,
		&TriggerLightTable,
		&SpecialEventTable,
		&RoundRobinTable,
		&MusicEventTable,
		&HomeBaseTable,
		&DispatcherTable,
		&DemoRecSpectatorTable,
		&DamageTypeTable,
		&AmbushpointTable,
		&WarpZoneMarkerTable,
		&LiftCenterTable,
	};
	// The array is passed under its own name with no separate count, so no number has to be kept
	// in step with the list above. Don't first store it in a pointer variable, as that would lose
	// the length that belongs to the array's type.
	AddBoundTables(tables);
}
