/*
 * Maps the script variables of the level's Engine classes to places in an object's data, so that
 * C++ reads them by offset and not by name. Start-up binding fills the shared instances, and
 * accessors then combine an entry with an object and a type the caller names. Within a table the
 * members are sorted by character code, capitals before small letters, which separates related
 * properties; entries for Unreal 227 follow unsorted at the end. A table covers what its own class
 * declares, so an object of a derived class is read through several tables.
 */
#pragma once

#include "package/propertyoffset.h"

// The bound properties of the other Engine classes of the level.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.LevelInfo
struct PropertyOffsets_LevelInfo
{
	PropertyOffset AIProfile;
	PropertyOffset Author;
	PropertyOffset AvgAITime;
	PropertyOffset Brightness;
	PropertyOffset CdTrack;
	PropertyOffset ComputerName;
	// Sorting spreads the clock over the table: Year, Month, Day, DayOfWeek, Hour, Minute, Second
	// and Millisecond are separate entries, and a full time needs each of them.
	PropertyOffset Day;
	PropertyOffset DayOfWeek;
	PropertyOffset DefaultGameType;
	PropertyOffset DefaultTexture;
	// A property of the level object. PhysTrailer decides by the EngineVersion of RunningGame()
	// instead, which describes the running game and is not read through this table.
	PropertyOffset EngineVersion;
	PropertyOffset Game;
	PropertyOffset Hour;
	PropertyOffset HubStackLevel;
	PropertyOffset IdealPlayerCount;
	PropertyOffset LevelAction;
	PropertyOffset LevelEnterText;
	PropertyOffset LocalizedPkg;
	PropertyOffset Millisecond;
	PropertyOffset MinNetVersion;
	PropertyOffset Minute;
	PropertyOffset Month;
	// Head of the list of navigation points. The link to the next one is nextNavigationPoint in
	// the NavigationPoint table, and the walk ends at null.
	PropertyOffset NavigationPointList;
	// IsNetworkClient in placing.cpp compares the level's net mode with 3 to recognise a network
	// client, which then skips parts of PlaceAt.
	PropertyOffset NetMode;
	PropertyOffset NextSwitchCountdown;
	PropertyOffset NextURL;
	PropertyOffset Pauser;
	// Head of the list of pawns. The link from pawn to pawn is a property of Pawn, which has no
	// table in this header.
	PropertyOffset PawnList;
	PropertyOffset PlayerDoppler;
	PropertyOffset RecommendedEnemies;
	PropertyOffset RecommendedTeammates;
	PropertyOffset Screenshot;
	PropertyOffset Second;
	// Song, SongSection and CdTrack are found again in the MusicEvent table. Those belong to the
	// event actor, these to the level, so copying a track between them takes an offset from each
	// table.
	PropertyOffset Song;
	PropertyOffset SongSection;
	// Head of a list linked through Next in the SpawnNotify table.
	PropertyOffset SpawnNotify;
	PropertyOffset Summary;
	PropertyOffset TimeDilation;
	PropertyOffset TimeSeconds;
	PropertyOffset Title;
	PropertyOffset VisibleGroups;
	PropertyOffset Year;
	PropertyOffset bAggressiveLOD;
	PropertyOffset bAllowFOV;
	PropertyOffset bBegunPlay;
	PropertyOffset bCheckWalkSurfaces;
	PropertyOffset bDropDetail;
	PropertyOffset bHighDetailMode;
	PropertyOffset bHumansOnly;
	PropertyOffset bLonePlayer;
	PropertyOffset bLowRes;
	PropertyOffset bNeverPrecache;
	PropertyOffset bNextItems;
	PropertyOffset bNoCheating;
	PropertyOffset bPlayersOnly;
	PropertyOffset bStartup;
	// Unreal 227 only:
	PropertyOffset bSupportsRealCrouching;
	// In games other than Unreal 227 the entries of this part have nothing to bind to. OuterOf in
	// physwalking.cpp shows a guarded read: it uses an entry only if DataOffset leaves room for
	// the value inside the object's data. With 64 bytes of data and an 8-byte pointer, 56 is the
	// last offset it accepts.
	PropertyOffset EdBuildOpt;
	// Separate from Song above, as backup_SongSection is from SongSection; neither follows a
	// change of the other.
	PropertyOffset backup_Song;
	PropertyOffset backup_SongSection;
	PropertyOffset WhiteTexture;
	PropertyOffset TemplateLightTex;
	PropertyOffset EngineSubVersion;
	PropertyOffset FootprintManager;
	PropertyOffset ObjList;
	// The table for the dynamic zones themselves, with NextDynamicZone, is in
	// propertyoffsets_227.h.
	PropertyOffset DynamicZonesList;
	PropertyOffset ReplicationTarget;
};
inline PropertyOffsets_LevelInfo PropOffsets_LevelInfo;

// Engine.Inventory
struct PropertyOffsets_Inventory
{
	// Weapon and Pickup derive from Inventory, and Ammo from Pickup. Their tables do not repeat
	// these entries, so the charge or icon of a weapon is still read through this one.
	PropertyOffset AbsorptionPriority;
	PropertyOffset ActivateSound;
	PropertyOffset ArmorAbsorption;
	PropertyOffset AutoSwitchPriority;
	PropertyOffset BobDamping;
	PropertyOffset Charge;
	PropertyOffset DeActivateSound;
	PropertyOffset FlashCount;
	PropertyOffset Icon;
	PropertyOffset InventoryGroup;
	PropertyOffset ItemArticle;
	PropertyOffset ItemMessageClass;
	PropertyOffset ItemName;
	PropertyOffset M_Activated;
	PropertyOffset M_Deactivated;
	PropertyOffset M_Selected;
	PropertyOffset MaxDesireability;
	PropertyOffset MuzzleFlashMesh;
	PropertyOffset MuzzleFlashScale;
	PropertyOffset MuzzleFlashStyle;
	PropertyOffset MuzzleFlashTexture;
	PropertyOffset NextArmor;
	PropertyOffset OldFlashCount;
	PropertyOffset PickupMessage;
	PropertyOffset PickupMessageClass;
	PropertyOffset PickupSound;
	// An item has three looks: lying in the world (PickupView), in its owner's view (PlayerView)
	// and seen on another player (ThirdPerson). Each has a mesh and a scale entry, but PlayerView
	// alone has an offset.
	PropertyOffset PickupViewMesh;
	PropertyOffset PickupViewScale;
	PropertyOffset PlayerLastTouched;
	PropertyOffset PlayerViewMesh;
	PropertyOffset PlayerViewOffset;
	PropertyOffset PlayerViewScale;
	// ProtectionType1 and ProtectionType2 are two properties, not an array. Each needs its own
	// entry; stepping on from the first is not a way to reach the second.
	PropertyOffset ProtectionType1;
	PropertyOffset ProtectionType2;
	PropertyOffset RespawnSound;
	PropertyOffset RespawnTime;
	PropertyOffset StatusIcon;
	PropertyOffset ThirdPersonMesh;
	PropertyOffset ThirdPersonScale;
	PropertyOffset bActivatable;
	PropertyOffset bActive;
	PropertyOffset bAmbientGlow;
	PropertyOffset bDisplayableInv;
	PropertyOffset bFirstFrame;
	PropertyOffset bHeldItem;
	PropertyOffset bInstantRespawn;
	PropertyOffset bIsAnArmor;
	PropertyOffset bMuzzleFlashParticles;
	PropertyOffset bRotatingPickup;
	PropertyOffset bSleepTouch;
	PropertyOffset bSteadyFlash3rd;
	PropertyOffset bSteadyToggle;
	PropertyOffset bToggleSteadyFlash;
	PropertyOffset bTossedOut;
	// Mover has a myMarker as well, with an entry of its own.
	PropertyOffset myMarker;
};
inline PropertyOffsets_Inventory PropOffsets_Inventory;

// Engine.PlayerReplicationInfo
struct PropertyOffsets_PlayerReplicationInfo
{
	PropertyOffset Deaths;
	PropertyOffset HasFlag;
	PropertyOffset OldName;
	PropertyOffset PacketLoss;
	PropertyOffset Ping;
	PropertyOffset PlayerID;
	PropertyOffset PlayerLocation;
	PropertyOffset PlayerName;
	PropertyOffset PlayerZone;
	PropertyOffset Score;
	// GameInfo has a StartTime too. This one is kept per player, that one per game.
	PropertyOffset StartTime;
	PropertyOffset TalkTexture;
	// Team and TeamID are different properties, and so are PlayerID and PlayerName; none can stand
	// in for its neighbour.
	PropertyOffset Team;
	PropertyOffset TeamID;
	PropertyOffset TeamName;
	PropertyOffset TimeAcc;
	PropertyOffset VoiceType;
	PropertyOffset bAdmin;
	PropertyOffset bFeigningDeath;
	PropertyOffset bIsABot;
	PropertyOffset bIsFemale;
	PropertyOffset bIsSpectator;
	PropertyOffset bWaitingPlayer;
};
inline PropertyOffsets_PlayerReplicationInfo PropOffsets_PlayerReplicationInfo;

// Engine.Weapon
struct PropertyOffsets_Weapon
{
	PropertyOffset AIRating;
	PropertyOffset AdjustedAim;
	// Most alternate-fire entries are named after the primary one with Alt in front, such as
	// AltFireSound and FireSound or bAltInstantHit and bInstantHit. This one breaks the rule: its
	// counterpart is MyDamageType. Code that pairs the two modes by name has to allow for that.
	PropertyOffset AltDamageType;
	PropertyOffset AltFireSound;
	PropertyOffset AltProjectileClass;
	PropertyOffset AltProjectileSpeed;
	PropertyOffset AltRefireRate;
	// AmmoName holds a class despite its name, the kind of ammunition the weapon takes. AmmoType
	// holds the actual Ammo object, whose AmmoAmount is in the Ammo table, and it can be null.
	PropertyOffset AmmoName;
	PropertyOffset AmmoType;
	PropertyOffset CockingSound;
	PropertyOffset DeathMessage;
	PropertyOffset FireOffset;
	PropertyOffset FireSound;
	PropertyOffset FiringSpeed;
	PropertyOffset FlareOffset;
	PropertyOffset FlashC;
	PropertyOffset FlashLength;
	PropertyOffset FlashO;
	PropertyOffset FlashS;
	PropertyOffset FlashTime;
	PropertyOffset FlashY;
	PropertyOffset MFTexture;
	PropertyOffset MaxTargetRange;
	PropertyOffset MessageNoAmmo;
	// Misc1Sound, Misc2Sound and Misc3Sound are three single properties, each bound by itself.
	PropertyOffset Misc1Sound;
	PropertyOffset Misc2Sound;
	PropertyOffset Misc3Sound;
	PropertyOffset MuzzleFlare;
	PropertyOffset MuzzleScale;
	PropertyOffset MyDamageType;
	PropertyOffset NameColor;
	PropertyOffset PickupAmmoCount;
	PropertyOffset ProjectileClass;
	PropertyOffset ProjectileSpeed;
	PropertyOffset RefireRate;
	PropertyOffset ReloadCount;
	PropertyOffset SelectSound;
	// The small letter puts it after SelectSound: the order goes by character code, so names in
	// small letters come last. A new entry belongs where that order places it.
	PropertyOffset aimerror;
	PropertyOffset bAltInstantHit;
	PropertyOffset bAltWarnTarget;
	PropertyOffset bCanThrow;
	PropertyOffset bChangeWeapon;
	PropertyOffset bDrawMuzzleFlash;
	PropertyOffset bHideWeapon;
	PropertyOffset bInstantHit;
	PropertyOffset bLockedOn;
	PropertyOffset bMeleeWeapon;
	PropertyOffset bMuzzleFlash;
	PropertyOffset bOwnsCrosshair;
	PropertyOffset bPointing;
	PropertyOffset bRapidFire;
	PropertyOffset bRecommendAltSplashDamage;
	PropertyOffset bRecommendSplashDamage;
	PropertyOffset bSetFlashTime;
	PropertyOffset bSpecialIcon;
	PropertyOffset bSplashDamage;
	PropertyOffset bWarnTarget;
	PropertyOffset bWeaponStay;
	PropertyOffset bWeaponUp;
	PropertyOffset shakemag;
	PropertyOffset shaketime;
	PropertyOffset shakevert;
};
inline PropertyOffsets_Weapon PropOffsets_Weapon;

// Engine.GameInfo
struct PropertyOffsets_GameInfo
{
	PropertyOffset AdminPassword;
	PropertyOffset AutoAim;
	// First of the chain of mutators. DamageMutator and MessageMutator start chains of their own,
	// and each uses a different link in the Mutator table.
	PropertyOffset BaseMutator;
	PropertyOffset BeaconName;
	PropertyOffset BotMenuType;
	PropertyOffset CurrentID;
	PropertyOffset DMMessageClass;
	PropertyOffset DamageMutator;
	PropertyOffset DeathMessageClass;
	PropertyOffset DefaultPlayerClass;
	PropertyOffset DefaultPlayerName;
	PropertyOffset DefaultPlayerState;
	// Mutator also declares a DefaultWeapon. The two are bound apart and can hold different
	// classes.
	PropertyOffset DefaultWeapon;
	PropertyOffset DemoBuild;
	PropertyOffset DemoHasTuts;
	PropertyOffset Difficulty;
	PropertyOffset EnabledMutators;
	PropertyOffset EnteredMessage;
	PropertyOffset FailedPlaceMessage;
	PropertyOffset FailedSpawnMessage;
	PropertyOffset FailedTeamMessage;
	PropertyOffset GameMenuType;
	PropertyOffset GameName;
	PropertyOffset GameOptionsMenuType;
	PropertyOffset GamePassword;
	// The object in use, while GameReplicationInfoClass is the class it is made from. The object's
	// own properties are read through PropOffsets_GameReplicationInfo.
	PropertyOffset GameReplicationInfo;
	PropertyOffset GameReplicationInfoClass;
	PropertyOffset GameSpeed;
	PropertyOffset GameUMenuType;
	PropertyOffset HUDType;
	PropertyOffset IPBanned;
	PropertyOffset IPPolicies;
	PropertyOffset ItemGoals;
	PropertyOffset KillGoals;
	PropertyOffset LeftMessage;
	PropertyOffset LocalLog;
	PropertyOffset LocalLogFileName;
	PropertyOffset MapListType;
	PropertyOffset MapPrefix;
	PropertyOffset MaxPlayers;
	PropertyOffset MaxSpectators;
	PropertyOffset MaxedOutMessage;
	PropertyOffset MessageMutator;
	PropertyOffset MultiplayerUMenuType;
	PropertyOffset MutatorClass;
	PropertyOffset NameChangedMessage;
	PropertyOffset NeedPassword;
	// GameReplicationInfo has a NumPlayers as well, as the copy meant for clients. Writing through
	// this entry changes the game's count only.
	PropertyOffset NumPlayers;
	PropertyOffset NumSpectators;
	PropertyOffset RulesMenuType;
	PropertyOffset ScoreBoardType;
	PropertyOffset SecretGoals;
	PropertyOffset SentText;
	PropertyOffset ServerLogName;
	PropertyOffset SettingsMenuType;
	PropertyOffset SpecialDamageString;
	PropertyOffset StartTime;
	PropertyOffset StatLogClass;
	PropertyOffset SwitchLevelMessage;
	PropertyOffset WaterZoneType;
	PropertyOffset WorldLog;
	PropertyOffset WorldLogFileName;
	PropertyOffset WrongPassword;
	// bAllowFOV, bHumansOnly and bNoCheating are also in the LevelInfo table. The flags there
	// belong to the map and these to the game type, so a test has to pick the right object along
	// with the right table.
	PropertyOffset bAllowFOV;
	PropertyOffset bAlternateMode;
	PropertyOffset bBatchLocal;
	PropertyOffset bCanChangeSkin;
	PropertyOffset bCanViewOthers;
	PropertyOffset bClassicDeathMessages;
	PropertyOffset bCoopWeaponMode;
	PropertyOffset bDeathMatch;
	PropertyOffset bExternalBatcher;
	PropertyOffset bGameEnded;
	PropertyOffset bHumansOnly;
	PropertyOffset bLocalLog;
	PropertyOffset bLoggingGame;
	PropertyOffset bLowGore;
	PropertyOffset bMuteSpectators;
	PropertyOffset bNoCheating;
	PropertyOffset bNoMonsters;
	PropertyOffset bOverTime;
	PropertyOffset bPauseable;
	PropertyOffset bRestartLevel;
	PropertyOffset bTeamGame;
	PropertyOffset bVeryLowGore;
	PropertyOffset bWorldLog;
	// Unreal 227 only:
	PropertyOffset LastPreloginIP;
	// These additions are not sorted in with the rest, so a search by letter has to look in both
	// parts of the table.
	PropertyOffset LastLoginPlayerNames;
	PropertyOffset LastPreloginIdentity;
	PropertyOffset LastPreloginIdent;
	PropertyOffset MaleGender;
	PropertyOffset FemaleGender;
	PropertyOffset GameRules;
	PropertyOffset AccessManager;
	PropertyOffset AccessManagerClass;
	// A range needs both ends: BleedingDamageMin and BleedingDamageMax are separate entries, and
	// the flags that go with them are bools further down.
	PropertyOffset BleedingDamageMin;
	PropertyOffset BleedingDamageMax;
	PropertyOffset bBleedingEnabled;
	PropertyOffset bBleedingDamageEnabled;
	PropertyOffset bAllHealthStopsBleeding;
	PropertyOffset bBandagesStopBleeding;
	PropertyOffset bMessageAdminsAliases;
	PropertyOffset bLogNewPlayerAliases;
	PropertyOffset bLogDownloadsToClient;
	PropertyOffset bHandleDownloadMessaging;
	PropertyOffset bShowRecoilAnimations;
	PropertyOffset bCastShadow;
	PropertyOffset bDecoShadows;
	PropertyOffset bCastProjectorShadows;
	PropertyOffset bUseRealtimeShadow;
	PropertyOffset bNoWalkInAir;
	PropertyOffset bProjectorDecals;
	PropertyOffset bIsSavedGame;
	PropertyOffset bAlwaysEnhancedSightCheck;
};
inline PropertyOffsets_GameInfo PropOffsets_GameInfo;

// Engine.ZoneInfo
struct PropertyOffsets_ZoneInfo
{
	// LevelInfo derives from ZoneInfo, so these entries also apply to the level's own info object,
	// and likewise to a WarpZoneInfo. Their tables leave them out.
	PropertyOffset AmbientBrightness;
	PropertyOffset AmbientHue;
	PropertyOffset AmbientSaturation;
	PropertyOffset CutoffHz;
	PropertyOffset DamagePerSec;
	PropertyOffset DamageString;
	PropertyOffset DamageType;
	PropertyOffset Delay;
	PropertyOffset EntryActor;
	PropertyOffset EntrySound;
	PropertyOffset EnvironmentMap;
	PropertyOffset ExitActor;
	PropertyOffset ExitSound;
	PropertyOffset FogColor;
	PropertyOffset FogDistance;
	PropertyOffset Gain;
	PropertyOffset LensFlare;
	PropertyOffset LensFlareOffset;
	PropertyOffset LensFlareScale;
	PropertyOffset MasterGain;
	PropertyOffset MaxCarcasses;
	PropertyOffset MaxLightCount;
	PropertyOffset MaxLightingPolyCount;
	PropertyOffset MinLightCount;
	PropertyOffset MinLightingPolyCount;
	PropertyOffset NumCarcasses;
	// The sky zone as an object reference; SkyZoneInfoTag in the 227 part is another property.
	PropertyOffset SkyZone;
	PropertyOffset SpeedOfSound;
	PropertyOffset TexUPanSpeed;
	PropertyOffset TexVPanSpeed;
	PropertyOffset ViewFlash;
	PropertyOffset ViewFog;
	PropertyOffset ZoneFluidFriction;
	PropertyOffset ZoneGravity;
	PropertyOffset ZoneGroundFriction;
	PropertyOffset ZoneName;
	PropertyOffset ZonePlayerCount;
	PropertyOffset ZonePlayerEvent;
	PropertyOffset ZoneTag;
	PropertyOffset ZoneTerminalVelocity;
	PropertyOffset ZoneVelocity;
	PropertyOffset bBounceVelocity;
	PropertyOffset bDestructive;
	PropertyOffset bFogZone;
	PropertyOffset bGravityZone;
	PropertyOffset bKillZone;
	PropertyOffset bMoveProjectiles;
	PropertyOffset bNeutralZone;
	PropertyOffset bNoInventory;
	PropertyOffset bPainZone;
	PropertyOffset bRaytraceReverb;
	PropertyOffset bReverbZone;
	PropertyOffset bWaterZone;
	// Shares its name with the class Engine.locationid, whose objects it refers to. It is the head
	// of a list that goes on through NextLocation in that class's table.
	PropertyOffset locationid;
	// Unreal 227 only:
	PropertyOffset SkyZoneInfoTag;
	PropertyOffset SkyZoneInfoLevelID;
	PropertyOffset MinWalkableZ;
	PropertyOffset ZoneTimeDilation;
	PropertyOffset bDistanceFogClips;
	PropertyOffset bDistanceFog;
	// FogDistance is not part of this block but in the general part above, so distance fog for 227
	// draws on entries from both.
	PropertyOffset FogDistanceStart;
	PropertyOffset bZoneBasedFog;
	PropertyOffset FadeTime;
	PropertyOffset EnvironmentUScale;
	PropertyOffset EnvironmentVScale;
	PropertyOffset EnvironmentColor;
	PropertyOffset DirtyShadowLevel;
	PropertyOffset LightMapDetailLevels;
	PropertyOffset EFXAmbients;
	PropertyOffset VisNotify;
	PropertyOffset bRepZoneProperties;
};
inline PropertyOffsets_ZoneInfo PropOffsets_ZoneInfo;

// Engine.SavedMove
struct PropertyOffsets_SavedMove
{
	PropertyOffset Delta;
	PropertyOffset DodgeMove;
	// Link to the next saved move, null at the end. Whoever takes a move out of the list has to
	// read this before reusing the object.
	PropertyOffset NextMove;
	PropertyOffset TimeStamp;
	PropertyOffset bAltFire;
	PropertyOffset bDuck;
	PropertyOffset bFire;
	PropertyOffset bForceAltFire;
	PropertyOffset bForceFire;
	PropertyOffset bPressedJump;
	PropertyOffset bRun;
};
inline PropertyOffsets_SavedMove PropOffsets_SavedMove;

// Engine.Ammo
struct PropertyOffsets_Ammo
{
	PropertyOffset AmmoAmount;
	PropertyOffset MaxAmmo;
	PropertyOffset PAmmo;
	PropertyOffset ParentAmmo;
	PropertyOffset UsedInWeaponSlot;
};
inline PropertyOffsets_Ammo PropOffsets_Ammo;

// Engine.NavigationPoint
struct PropertyOffsets_NavigationPoint
{
	PropertyOffset ExtraCost;
	// Paths, PrunedPaths and upstreamPaths are script arrays of indexes into the level's reach
	// specs, while VisNoReachPaths is an array of navigation points. An array has one entry here
	// like any other property; its elements are reached from that.
	PropertyOffset Paths;
	PropertyOffset PrunedPaths;
	PropertyOffset RouteCache;
	PropertyOffset VisNoReachPaths;
	PropertyOffset bAutoBuilt;
	PropertyOffset bEndPoint;
	PropertyOffset bEndPointOnly;
	PropertyOffset bNeverUseStrafing;
	PropertyOffset bOneWayPath;
	PropertyOffset bPlayerOnly;
	PropertyOffset bSpecialCost;
	PropertyOffset bTwoWay;
	PropertyOffset bestPathWeight;
	PropertyOffset cost;
	PropertyOffset nextNavigationPoint;
	// nextOrdered, prevOrdered, previousPath, startPath, bestPathWeight and visitedWeight are
	// working values of a path search. They mean something only during or right after one, unlike
	// nextNavigationPoint, which links the level's permanent list.
	PropertyOffset nextOrdered;
	PropertyOffset ownerTeam;
	PropertyOffset prevOrdered;
	PropertyOffset previousPath;
	PropertyOffset startPath;
	PropertyOffset taken;
	PropertyOffset upstreamPaths;
	PropertyOffset visitedWeight;
};
inline PropertyOffsets_NavigationPoint PropOffsets_NavigationPoint;

// Engine.Mutator
struct PropertyOffsets_Mutator
{
	PropertyOffset DefaultWeapon;
	// A mutator can be in several chains at once, and each has its own link: NextMutator,
	// NextDamageMutator, NextMessageMutator and NextHUDMutator. Following the wrong one skips
	// mutators or ends early without any error.
	PropertyOffset NextDamageMutator;
	PropertyOffset NextHUDMutator;
	PropertyOffset NextMessageMutator;
	PropertyOffset NextMutator;
	PropertyOffset bHUDMutator;
};
inline PropertyOffsets_Mutator PropOffsets_Mutator;

// Engine.Mover
struct PropertyOffsets_Mover
{
	// Mover derives from Brush, so its brush properties are read through PropOffsets_Brush.
	// BasePos and BaseRot are the origin that the entries of KeyPos and KeyRot are added to; a key
	// alone is not a world position.
	PropertyOffset BasePos;
	PropertyOffset BaseRot;
	PropertyOffset BrushRaytraceKey;
	PropertyOffset BumpEvent;
	PropertyOffset BumpType;
	PropertyOffset ClientUpdate;
	PropertyOffset ClosedSound;
	PropertyOffset ClosingSound;
	PropertyOffset DamageThreshold;
	PropertyOffset DelayTime;
	PropertyOffset EncroachDamage;
	PropertyOffset Follower;
	PropertyOffset KeyNum;
	PropertyOffset KeyPos;
	PropertyOffset KeyRot;
	PropertyOffset Leader;
	PropertyOffset MoveAmbientSound;
	PropertyOffset MoveTime;
	PropertyOffset MoverEncroachType;
	PropertyOffset MoverGlideType;
	PropertyOffset NumKeys;
	PropertyOffset OldPos;
	PropertyOffset OldPrePivot;
	PropertyOffset OldRot;
	PropertyOffset OpenedSound;
	PropertyOffset OpeningSound;
	PropertyOffset OtherTime;
	PropertyOffset PlayerBumpEvent;
	PropertyOffset PrevKeyNum;
	PropertyOffset RealPosition;
	PropertyOffset RealRotation;
	PropertyOffset RecommendedTrigger;
	PropertyOffset ReturnGroup;
	PropertyOffset SavedPos;
	PropertyOffset SavedRot;
	PropertyOffset SavedTrigger;
	PropertyOffset SimInterpolate;
	PropertyOffset SimOldPos;
	// Here a rotation is kept as three numbers, unlike OldRot, which is one rotator. Sorting gives
	// pitch, roll, yaw, whereas a rotator is written pitch, yaw, roll, so go by name and not by
	// position.
	PropertyOffset SimOldRotPitch;
	PropertyOffset SimOldRotRoll;
	PropertyOffset SimOldRotYaw;
	PropertyOffset StayOpenTime;
	// TriggerActor and TriggerActor2 occur in four tables: Mover, Trigger, Teleporter and
	// WarpZoneMarker. Each pair has offsets of its own, so code that treats these actors alike
	// still has to select by class.
	PropertyOffset TriggerActor;
	PropertyOffset TriggerActor2;
	PropertyOffset WaitingPawn;
	PropertyOffset WorldRaytraceKey;
	PropertyOffset bClientPause;
	PropertyOffset bDamageTriggered;
	PropertyOffset bDelaying;
	PropertyOffset bDynamicLightMover;
	PropertyOffset bOpening;
	PropertyOffset bPlayerOnly;
	PropertyOffset bSlave;
	PropertyOffset bTriggerOnceOnly;
	PropertyOffset bUseTriggered;
	PropertyOffset myMarker;
	PropertyOffset numTriggerEvents;
};
inline PropertyOffsets_Mover PropOffsets_Mover;

// Engine.HUD
struct PropertyOffsets_HUD
{
	PropertyOffset Crosshair;
	PropertyOffset HUDConfigWindowType;
	PropertyOffset HUDMutator;
	PropertyOffset HudMode;
	PropertyOffset MainMenu;
	PropertyOffset MainMenuType;
	// Menu and Carcass have a PlayerOwner too, each with its own entry.
	PropertyOffset PlayerOwner;
	PropertyOffset WhiteColor;
};
inline PropertyOffsets_HUD PropOffsets_HUD;

// Engine.Decoration
struct PropertyOffsets_Decoration
{
	PropertyOffset EffectWhenDestroyed;
	PropertyOffset EndPushSound;
	PropertyOffset PushSound;
	PropertyOffset bBobbing;
	PropertyOffset bOnlyTriggerable;
	PropertyOffset bPushSoundPlaying;
	PropertyOffset bPushable;
	PropertyOffset bSplash;
	PropertyOffset bWasCarried;
	// content2 and content3 go with contents, which sorts after them. They are three properties
	// and not an array, so a loop over them needs the entries listed one by one.
	PropertyOffset content2;
	PropertyOffset content3;
	PropertyOffset contents;
	PropertyOffset numLandings;
};
inline PropertyOffsets_Decoration PropOffsets_Decoration;

// Engine.TestInfo
struct PropertyOffsets_TestInfo
{
	// The entries of this class are bound like those of the others, although names such as bTrue1
	// and bFalse1 tell little about use.
	PropertyOffset MyArray;
	PropertyOffset ST;
	PropertyOffset TestRepStr;
	PropertyOffset bBool1;
	PropertyOffset bBool2;
	PropertyOffset bFalse1;
	PropertyOffset bFalse2;
	PropertyOffset bTrue1;
	PropertyOffset bTrue2;
	PropertyOffset ppp;
	PropertyOffset sxx;
	PropertyOffset v1;
	PropertyOffset v2;
	PropertyOffset xnum;
};
inline PropertyOffsets_TestInfo PropOffsets_TestInfo;

// Engine.GameReplicationInfo
struct PropertyOffsets_GameReplicationInfo
{
	PropertyOffset AdminEmail;
	PropertyOffset AdminName;
	PropertyOffset ElapsedTime;
	PropertyOffset GameClass;
	PropertyOffset GameEndedComments;
	PropertyOffset GameName;
	// The message of the day is four separate strings, not an array of lines.
	PropertyOffset MOTDLine1;
	PropertyOffset MOTDLine2;
	PropertyOffset MOTDLine3;
	PropertyOffset MOTDLine4;
	PropertyOffset NumPlayers;
	// A script array of PlayerReplicationInfo objects. This entry finds the array; a player's
	// score or name then comes from PropOffsets_PlayerReplicationInfo, and an element can be null.
	PropertyOffset PRIArray;
	PropertyOffset Region;
	PropertyOffset RemainingMinute;
	PropertyOffset RemainingTime;
	PropertyOffset SecondCount;
	PropertyOffset ServerName;
	PropertyOffset ShortName;
	PropertyOffset SumFrags;
	PropertyOffset UpdateTimer;
	PropertyOffset bClassicDeathMessages;
	PropertyOffset bStopCountDown;
	PropertyOffset bTeamGame;
};
inline PropertyOffsets_GameReplicationInfo PropOffsets_GameReplicationInfo;

// Engine.Menu
struct PropertyOffsets_Menu
{
	PropertyOffset CenterString;
	PropertyOffset DisabledString;
	PropertyOffset EnabledString;
	PropertyOffset HelpMessage;
	PropertyOffset LeftString;
	PropertyOffset MenuLength;
	PropertyOffset MenuList;
	PropertyOffset MenuTitle;
	PropertyOffset NoString;
	// Refers to the menu this one was opened from, so closing a submenu can return there.
	PropertyOffset ParentMenu;
	PropertyOffset PlayerOwner;
	PropertyOffset RightString;
	PropertyOffset Selection;
	PropertyOffset YesString;
	PropertyOffset bConfigChanged;
	PropertyOffset bExitAllMenus;
};
inline PropertyOffsets_Menu PropOffsets_Menu;

// Engine.LiftExit
struct PropertyOffsets_LiftExit
{
	PropertyOffset LastTriggerTime;
	PropertyOffset LiftTag;
	PropertyOffset LiftTrigger;
	PropertyOffset MyLift;
	PropertyOffset RecommendedTrigger;
};
inline PropertyOffsets_LiftExit PropOffsets_LiftExit;

// Engine.Trigger
struct PropertyOffsets_Trigger
{
	PropertyOffset ClassProximityType;
	PropertyOffset DamageThreshold;
	PropertyOffset Message;
	PropertyOffset ReTriggerDelay;
	PropertyOffset RepeatTriggerTime;
	PropertyOffset TriggerActor;
	PropertyOffset TriggerActor2;
	PropertyOffset TriggerTime;
	PropertyOffset TriggerType;
	PropertyOffset bInitiallyActive;
	PropertyOffset bTriggerOnceOnly;
};
inline PropertyOffsets_Trigger PropOffsets_Trigger;

// Engine.LocalMessage
struct PropertyOffsets_LocalMessage
{
	// ChildMessage refers to another message class, whose own values are read through this same
	// table.
	PropertyOffset ChildMessage;
	PropertyOffset DrawColor;
	PropertyOffset Lifetime;
	PropertyOffset XPos;
	PropertyOffset YPos;
	PropertyOffset bBeep;
	PropertyOffset bCenter;
	PropertyOffset bComplexString;
	PropertyOffset bFadeMessage;
	PropertyOffset bFromBottom;
	PropertyOffset bIsConsoleMessage;
	PropertyOffset bIsSpecial;
	PropertyOffset bIsUnique;
	PropertyOffset bOffsetYPos;
};
inline PropertyOffsets_LocalMessage PropOffsets_LocalMessage;

// Engine.locationid
struct PropertyOffsets_locationid
{
	PropertyOffset LocationName;
	PropertyOffset NextLocation;
	PropertyOffset Radius;
};
inline PropertyOffsets_locationid PropOffsets_locationid;

// Engine.Carcass
struct PropertyOffsets_Carcass
{
	PropertyOffset Bugs;
	PropertyOffset CumulativeDamage;
	PropertyOffset PlayerOwner;
	PropertyOffset bDecorative;
	PropertyOffset bPlayerCarcass;
	PropertyOffset bReducedHeight;
	PropertyOffset bSlidingCarcass;
	// flies and rats come last and Bugs first only because of the capital letter.
	PropertyOffset flies;
	PropertyOffset rats;
};
inline PropertyOffsets_Carcass PropOffsets_Carcass;

// Engine.InterpolationPoint
struct PropertyOffsets_InterpolationPoint
{
	PropertyOffset FovModifier;
	PropertyOffset GameSpeedModifier;
	// Next and Prev link the points of a path in both directions, so inserting or removing one
	// means updating both neighbours. SpawnNotify also has a Next, but no way back.
	PropertyOffset Next;
	PropertyOffset Position;
	PropertyOffset Prev;
	PropertyOffset RateModifier;
	PropertyOffset ScreenFlashFog;
	PropertyOffset ScreenFlashScale;
	PropertyOffset bEndOfPath;
	PropertyOffset bSkipNextPath;
};
inline PropertyOffsets_InterpolationPoint PropOffsets_InterpolationPoint;

// Engine.Projectile
struct PropertyOffsets_Projectile
{
	PropertyOffset Damage;
	PropertyOffset ExploWallOut;
	PropertyOffset ExplosionDecal;
	PropertyOffset ImpactSound;
	PropertyOffset MaxSpeed;
	PropertyOffset MiscSound;
	PropertyOffset MomentumTransfer;
	PropertyOffset MyDamageType;
	PropertyOffset SpawnSound;
	// Script names ignore case but C++ members do not. This is speed with a small letter beside
	// MaxSpeed, while the weather emitter's table in propertyoffsets_227.h has Speed.
	PropertyOffset speed;
};
inline PropertyOffsets_Projectile PropOffsets_Projectile;

// Engine.Teleporter
struct PropertyOffsets_Teleporter
{
	PropertyOffset LastFired;
	PropertyOffset ProductRequired;
	PropertyOffset TargetVelocity;
	PropertyOffset TriggerActor;
	PropertyOffset TriggerActor2;
	PropertyOffset URL;
	PropertyOffset bChangesVelocity;
	PropertyOffset bChangesYaw;
	PropertyOffset bEnabled;
	// bReversesX, bReversesY and bReversesZ are one bool per axis, each with an entry of its own.
	PropertyOffset bReversesX;
	PropertyOffset bReversesY;
	PropertyOffset bReversesZ;
};
inline PropertyOffsets_Teleporter PropOffsets_Teleporter;

// Engine.SpawnNotify
struct PropertyOffsets_SpawnNotify
{
	PropertyOffset ActorClass;
	PropertyOffset Next;
};
inline PropertyOffsets_SpawnNotify PropOffsets_SpawnNotify;

// Engine.Fragment
struct PropertyOffsets_Fragment
{
	PropertyOffset Fragments;
	PropertyOffset bFirstHit;
	// Tells how many elements of Fragments are in use, so a pick from the array has to stay below
	// it.
	PropertyOffset numFragmentTypes;
};
inline PropertyOffsets_Fragment PropOffsets_Fragment;

// Engine.WarpZoneInfo
struct PropertyOffsets_WarpZoneInfo
{
	PropertyOffset Destinations;
	PropertyOffset OtherSideActor;
	// The other side of a warp zone is given by level and actor, found from the address in
	// OtherSideURL. Until that has been resolved both can be null.
	PropertyOffset OtherSideLevel;
	PropertyOffset OtherSideURL;
	PropertyOffset ThisTag;
	PropertyOffset WarpCoords;
	PropertyOffset bNoTeleFrag;
	PropertyOffset iWarpZone;
	// Count that goes with the Destinations array above.
	PropertyOffset numDestinations;
};
inline PropertyOffsets_WarpZoneInfo PropOffsets_WarpZoneInfo;

// Engine.PlayerStart
struct PropertyOffsets_PlayerStart
{
	PropertyOffset TeamNumber;
	PropertyOffset bCoopStart;
	PropertyOffset bEnabled;
	PropertyOffset bSinglePlayerStart;
};
inline PropertyOffsets_PlayerStart PropOffsets_PlayerStart;

// Engine.Pickup
struct PropertyOffsets_Pickup
{
	PropertyOffset ExpireMessage;
	// Weapon reaches its ammunition through AmmoType instead; this reference is declared by
	// Pickup.
	PropertyOffset Inv;
	PropertyOffset NumCopies;
	PropertyOffset bAutoActivate;
	PropertyOffset bCanActivate;
	PropertyOffset bCanHaveMultipleCopies;
};
inline PropertyOffsets_Pickup PropOffsets_Pickup;

// Engine.Brush
struct PropertyOffsets_Brush
{
	PropertyOffset BrushColor;
	PropertyOffset CsgOper;
	PropertyOffset MainScale;
	PropertyOffset PolyFlags;
	// PostPivot belongs to Brush, while PrePivot, which PhysTrailer adds for trailers, is a
	// property of every actor and therefore not in this table.
	PropertyOffset PostPivot;
	PropertyOffset PostScale;
	PropertyOffset TempScale;
	PropertyOffset UnusedLightMesh;
	PropertyOffset bColored;
};
inline PropertyOffsets_Brush PropOffsets_Brush;

// Engine.ScoreBoard
struct PropertyOffsets_ScoreBoard
{
	PropertyOffset OwnerHUD;
	PropertyOffset RegFont;
};
inline PropertyOffsets_ScoreBoard PropOffsets_ScoreBoard;

// Engine.Spectator
struct PropertyOffsets_Spectator
{
	PropertyOffset bChaseCam;
};
inline PropertyOffsets_Spectator PropOffsets_Spectator;

// Engine.InventorySpot
struct PropertyOffsets_InventorySpot
{
	// The item this spot marks. Inventory's myMarker is the reference in the other direction, so
	// the two have to be changed together.
	PropertyOffset markedItem;
};
inline PropertyOffsets_InventorySpot PropOffsets_InventorySpot;

// Engine.Decal
struct PropertyOffsets_Decal
{
	PropertyOffset LastRenderedTime;
	PropertyOffset MultiDecalLevel;
	PropertyOffset SurfList;
};
inline PropertyOffsets_Decal PropOffsets_Decal;

// Engine.PatrolPoint
struct PropertyOffsets_PatrolPoint
{
	PropertyOffset AnimCount;
	PropertyOffset NextPatrolPoint;
	// Nextpatrol is the name the mapper enters, NextPatrolPoint the actor found by it. The first
	// is a name and the second an object reference, so mixing up the entries reads one as the
	// other.
	PropertyOffset Nextpatrol;
	PropertyOffset PatrolAnim;
	PropertyOffset PatrolSound;
	PropertyOffset lookDir;
	PropertyOffset numAnims;
	PropertyOffset pausetime;
};
inline PropertyOffsets_PatrolPoint PropOffsets_PatrolPoint;

// Engine.Counter
struct PropertyOffsets_Counter
{
	PropertyOffset CompleteMessage;
	PropertyOffset CountMessage;
	// Counts down as triggers arrive. OriginalNum keeps the starting number, which a reset needs
	// because this one has been used up.
	PropertyOffset NumToCount;
	PropertyOffset OriginalNum;
	PropertyOffset bShowMessage;
};
inline PropertyOffsets_Counter PropOffsets_Counter;

// Engine.MapList
struct PropertyOffsets_MapList
{
	// Index of the current map within the Maps array below.
	PropertyOffset MapNum;
	PropertyOffset Maps;
};
inline PropertyOffsets_MapList PropOffsets_MapList;

// Engine.Effects
struct PropertyOffsets_Effects
{
	PropertyOffset EffectSound1;
	PropertyOffset EffectSound2;
	PropertyOffset bOnlyTriggerable;
};
inline PropertyOffsets_Effects PropOffsets_Effects;

// Engine.LevelSummary
struct PropertyOffsets_LevelSummary
{
	// Author, IdealPlayerCount, LevelEnterText, RecommendedEnemies, RecommendedTeammates and Title
	// are all in the LevelInfo table too. The summary is a separate object that LevelInfo refers
	// to by Summary, so a change to one set does not show in the other.
	PropertyOffset Author;
	PropertyOffset IdealPlayerCount;
	PropertyOffset LevelEnterText;
	PropertyOffset RecommendedEnemies;
	PropertyOffset RecommendedTeammates;
	PropertyOffset Title;
};
inline PropertyOffsets_LevelSummary PropOffsets_LevelSummary;

// Engine.TriggerLight
struct PropertyOffsets_TriggerLight
{
	PropertyOffset Alpha;
	PropertyOffset ChangeTime;
	PropertyOffset Direction;
	PropertyOffset InitialBrightness;
	PropertyOffset RemainOnTime;
	PropertyOffset SavedTrigger;
	PropertyOffset bDelayFullOn;
	PropertyOffset bInitiallyOn;
	PropertyOffset poundTime;
};
inline PropertyOffsets_TriggerLight PropOffsets_TriggerLight;

// Engine.SpecialEvent
struct PropertyOffsets_SpecialEvent
{
	PropertyOffset Damage;
	PropertyOffset DamageString;
	PropertyOffset DamageType;
	PropertyOffset Message;
	PropertyOffset Sound;
	PropertyOffset bBroadcast;
	PropertyOffset bPlayerViewRot;
};
inline PropertyOffsets_SpecialEvent PropOffsets_SpecialEvent;

// Engine.RoundRobin
struct PropertyOffsets_RoundRobin
{
	// Dispatcher has an OutEvents as well, bound in its own table.
	PropertyOffset OutEvents;
	PropertyOffset bLoop;
	PropertyOffset i;
};
inline PropertyOffsets_RoundRobin PropOffsets_RoundRobin;

// Engine.MusicEvent
struct PropertyOffsets_MusicEvent
{
	PropertyOffset CdTrack;
	PropertyOffset Song;
	PropertyOffset SongSection;
	PropertyOffset Transition;
	PropertyOffset bAffectAllPlayers;
	PropertyOffset bOnceOnly;
	PropertyOffset bSilence;
};
inline PropertyOffsets_MusicEvent PropOffsets_MusicEvent;

// Engine.HomeBase
struct PropertyOffsets_HomeBase
{
	PropertyOffset Extent;
	// PatrolPoint and Ambushpoint each declare a lookDir too. The three classes do not share one
	// entry, although all of them are navigation points.
	PropertyOffset lookDir;
};
inline PropertyOffsets_HomeBase PropOffsets_HomeBase;

// Engine.Dispatcher
struct PropertyOffsets_Dispatcher
{
	// OutDelays and OutEvents are matching arrays: an element of one belongs to the element with
	// the same index in the other.
	PropertyOffset OutDelays;
	PropertyOffset OutEvents;
	PropertyOffset i;
};
inline PropertyOffsets_Dispatcher PropOffsets_Dispatcher;

// Engine.DemoRecSpectator
struct PropertyOffsets_DemoRecSpectator
{
	PropertyOffset PlaybackActor;
	PropertyOffset PlaybackGRI;
};
inline PropertyOffsets_DemoRecSpectator PropOffsets_DemoRecSpectator;

// Engine.DamageType
struct PropertyOffsets_DamageType
{
	PropertyOffset AltName;
	PropertyOffset DamageEffect;
	// A property of the damage type itself. It is not the Name that each UObject has, as used by
	// IsLadderHit.
	PropertyOffset Name;
	// ZoneInfo has ViewFlash and ViewFog too; the zone's values are not read through these
	// entries.
	PropertyOffset ViewFlash;
	PropertyOffset ViewFog;
};
inline PropertyOffsets_DamageType PropOffsets_DamageType;

// Engine.Ambushpoint
struct PropertyOffsets_Ambushpoint
{
	PropertyOffset SightRadius;
	PropertyOffset bSniping;
	PropertyOffset lookDir;
	PropertyOffset survivecount;
};
inline PropertyOffsets_Ambushpoint PropOffsets_Ambushpoint;

// Engine.WarpZoneMarker
struct PropertyOffsets_WarpZoneMarker
{
	PropertyOffset TriggerActor;
	PropertyOffset TriggerActor2;
	PropertyOffset markedWarpZone;
};
inline PropertyOffsets_WarpZoneMarker PropOffsets_WarpZoneMarker;

// Engine.LiftCenter
struct PropertyOffsets_LiftCenter
{
	// LastTriggerTime, LiftTag, LiftTrigger, MyLift and RecommendedTrigger are declared by
	// LiftExit as well. Neither class gets them from the other, so code that handles both ends of
	// a lift ride needs both tables.
	PropertyOffset LastTriggerTime;
	PropertyOffset LiftOffset;
	PropertyOffset LiftTag;
	PropertyOffset LiftTrigger;
	PropertyOffset MaxDist2D;
	PropertyOffset MaxZDiffAdd;
	PropertyOffset MyLift;
	PropertyOffset RecommendedTrigger;
};
inline PropertyOffsets_LiftCenter PropOffsets_LiftCenter;
