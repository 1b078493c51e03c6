/*
 * Lets native code reach fields of Unreal script objects whose memory layout comes from the script
 * packages rather than from a C++ class. A table holds no object data: its members describe
 * positions, and a position has to be combined with an object of the matching script class at the
 * point of use. The tables do not inherit from one another, so a field that a script class gets
 * from its parent is reached through the parent's table. Binding has to run before the first read.
 * Under another game the tables stay unbound, so code that can run there must not depend on them.
 */
#pragma once

#include "package/propertyoffset.h"

// The bound properties of the Deus Ex packages (Extension, DeusEx, DeusExText
// and ConSys). One table per script class, one member per property name, in
// binding order; the process-wide instances start unbound and are bound once
// at start-up, for Deus Ex only.

// ConSys.ConEvent
struct PropertyOffsets_ConEvent
{
	// Leads from an event back to its conversation. The way in the other direction starts at
	// Conversation.eventList and follows nextEvent.
	PropertyOffset Conversation;
	PropertyOffset Label;
	// Tells which event class an object is, and so which of the ConEvent tables may be applied to
	// it. Check it before using, say, PropOffsets_ConEventSpeech: offsets of one event class mean
	// nothing on an object of another.
	PropertyOffset eventType;
	// Link of the singly linked event chain, with null at its end. The tables for the specific
	// event classes have no such member, so a walk uses this table for the link whatever kind of
	// event it has reached.
	PropertyOffset nextEvent;
};
// The inline keyword lets this definition sit in a header that many source files include and gives
// them one shared object. With static instead, every source file would own a separate copy, and a
// binding made in one file would leave the copies in the others unbound.
inline PropertyOffsets_ConEvent PropOffsets_ConEvent;

// ConSys.ConEventRandomLabel
struct PropertyOffsets_ConEventRandomLabel
{
	// Unreal Engine 1 packs neighbouring script bools into one 32-bit word, so several of these
	// flags can have the same byte offset and differ only by bit. A write must keep the other
	// bits: with the word at 6, setting bit 0 has to give 7, while storing a plain 1 would clear
	// the two flags that were set.
	PropertyOffset bCycleEvents;
	PropertyOffset bCycleOnce;
	PropertyOffset bCycleRandom;
	PropertyOffset bLabelsCycled;
	// Counts through labels, so the two belong together: an index kept from a longer list must be
	// brought back into range before it is used on a shorter or empty one.
	PropertyOffset cycleIndex;
	PropertyOffset labels;
};
inline PropertyOffsets_ConEventRandomLabel PropOffsets_ConEventRandomLabel;

// ConSys.Conversation
struct PropertyOffsets_Conversation
{
	PropertyOffset CreatedBy;
	PropertyOffset Description;
	PropertyOffset audioPackageName;
	// This and bCannotBeInterrupted are two separate properties, not one flag and its negation.
	// Both can be set or both clear on the same conversation, so neither can be worked out from
	// the other.
	PropertyOffset bCanBeInterrupted;
	PropertyOffset bCannotBeInterrupted;
	PropertyOffset bDataLinkCon;
	PropertyOffset bDisplayOnce;
	PropertyOffset bFirstPerson;
	PropertyOffset bGenerateAudioNames;
	// The four bInvoke flags are independent bits and more than one can be set, so test them one
	// by one rather than as alternatives. radiusDistance belongs with bInvokeRadius.
	PropertyOffset bInvokeBump;
	PropertyOffset bInvokeFrob;
	PropertyOffset bInvokeRadius;
	PropertyOffset bInvokeSight;
	PropertyOffset bNonInteractive;
	PropertyOffset bRandomCamera;
	PropertyOffset conName;
	PropertyOffset conOwnerName;
	PropertyOffset conversationID;
	// Head of the event chain, null for a conversation without events. The remaining events are
	// reached through PropOffsets_ConEvent.nextEvent.
	PropertyOffset eventList;
	// Head of a second chain, made of flag references and linked by
	// PropOffsets_ConFlagRef.nextFlagRef. It needs a different table from the event chain beside
	// it.
	PropertyOffset flagRefList;
	PropertyOffset lastPlayedTime;
	PropertyOffset ownerRefCount;
	PropertyOffset radiusDistance;
};
inline PropertyOffsets_Conversation PropOffsets_Conversation;

// DeusEx.DeusExDecoration
struct PropertyOffsets_DeusExDecoration
{
	PropertyOffset Flammability;
	PropertyOffset FragType;
	PropertyOffset HitPoints;
	PropertyOffset ItemArticle;
	PropertyOffset ItemName;
	PropertyOffset NextLabel;
	PropertyOffset NextState;
	PropertyOffset bCanBeBase;
	PropertyOffset bExplosive;
	PropertyOffset bFlammable;
	PropertyOffset bFloating;
	PropertyOffset bGenerateFlies;
	// ScriptedPawn has bHighlight and bInvincible as well, at offsets of its own. Code that
	// handles both decorations and pawns must pick the table by the object's class, because the
	// shared names do not make the offsets equal.
	PropertyOffset bHighlight;
	PropertyOffset bInvincible;
	PropertyOffset explosionDamage;
	PropertyOffset explosionRadius;
	PropertyOffset flyGen;
	PropertyOffset gradualHurtCounter;
	PropertyOffset gradualHurtSteps;
	PropertyOffset minDamageThreshold;
	PropertyOffset moverTag;
	PropertyOffset origRot;
	PropertyOffset pushSoundId;
};
inline PropertyOffsets_DeusExDecoration PropOffsets_DeusExDecoration;

// DeusEx.DeusExPlayer
struct PropertyOffsets_DeusExPlayer
{
	// Members are sorted by character code, capitals before lower case, so their order says
	// nothing about the layout of the script object. Neighbours here need not be neighbours in
	// memory, and a run of them must not be copied as one block.
	PropertyOffset ActiveComputer;
	PropertyOffset AddedNanoKey;
	PropertyOffset AugPrefs;
	PropertyOffset AugmentationSystem;
	PropertyOffset BarkManager;
	// BleedRate, ClotPeriod, ConversationActor, DropCounter and swimBubbleTimer also occur in the
	// ScriptedPawn table. A helper shared by players and pawns has to be given the right offset
	// for its object.
	PropertyOffset BleedRate;
	PropertyOffset BurnString;
	PropertyOffset CanCarryOnlyOne;
	PropertyOffset CannotDropHere;
	PropertyOffset CannotLift;
	// Written with a lower-case i in the middle, as is LastinHand below. Unreal names compare
	// without regard to case, but C++ identifiers do not, so native code must repeat this exact
	// spelling.
	PropertyOffset ClientinHandPending;
	PropertyOffset ClotPeriod;
	PropertyOffset CombatDifficulty;
	PropertyOffset ConHistory;
	PropertyOffset ConPlay;
	PropertyOffset ConversationActor;
	PropertyOffset Credits;
	PropertyOffset DXGame;
	PropertyOffset DamageShield;
	PropertyOffset DataLinkPlay;
	PropertyOffset DropCounter;
	PropertyOffset Energy;
	PropertyOffset EnergyDepleted;
	PropertyOffset EnergyDrain;
	PropertyOffset EnergyDrainTotal;
	PropertyOffset EnergyMax;
	// FirstGoal, FirstLog and FirstNote each have a Last counterpart in this table. Code that
	// changes such a list must keep both ends in step: removing the sole entry leaves both null,
	// and appending to an empty list sets both.
	PropertyOffset FirstGoal;
	// Has no Last counterpart in this table, unlike its three neighbours, so the end of the image
	// list has to be found by walking it from here.
	PropertyOffset FirstImage;
	PropertyOffset FirstLog;
	PropertyOffset FirstNote;
	PropertyOffset FlashTimer;
	PropertyOffset FloorMaterial;
	PropertyOffset FrobTarget;
	PropertyOffset FrobTime;
	PropertyOffset GlobalDebugObj;
	PropertyOffset GoalAdded;
	PropertyOffset HUDThemeName;
	PropertyOffset HandsFull;
	PropertyOffset HeadString;
	// Differs from the next member by a single letter, singular against plural. Both have the same
	// C++ type, so a mix-up compiles without complaint and merely yields the wrong text.
	PropertyOffset HealedPointLabel;
	PropertyOffset HealedPointsLabel;
	PropertyOffset InventoryFull;
	PropertyOffset JoltMagnitude;
	PropertyOffset KeyList;
	PropertyOffset KeyRing;
	PropertyOffset LastGoal;
	PropertyOffset LastLog;
	PropertyOffset LastNote;
	PropertyOffset LastRefreshTime;
	PropertyOffset LastinHand;
	PropertyOffset LegsString;
	PropertyOffset MPDamageMult;
	PropertyOffset MaxFrobDistance;
	PropertyOffset MaxRegenPoint;
	PropertyOffset MenuThemeName;
	PropertyOffset NextMap;
	// One of three related members, with NintendoImmunityTimeLeft and the flag bNintendoImmunity.
	// The first two differ only in their ending and are easily swapped.
	PropertyOffset NintendoImmunityTime;
	PropertyOffset NintendoImmunityTimeLeft;
	PropertyOffset NoRoomToLift;
	PropertyOffset NoneString;
	PropertyOffset NoteAdded;
	PropertyOffset PlayerSkin;
	PropertyOffset PoisonString;
	PropertyOffset PrimaryGoalCompleted;
	PropertyOffset QuickSaveGameTitle;
	PropertyOffset RegenRate;
	PropertyOffset RunSilentValue;
	PropertyOffset SecondaryGoalCompleted;
	PropertyOffset ServerTimeDiff;
	PropertyOffset ServerTimeLastRefresh;
	PropertyOffset ShieldStatus;
	PropertyOffset ShieldTimer;
	PropertyOffset SkillPointsAvail;
	PropertyOffset SkillPointsAward;
	PropertyOffset SkillPointsTotal;
	PropertyOffset SkillSystem;
	PropertyOffset TakenOverString;
	PropertyOffset ThemeManager;
	PropertyOffset TooHeavyToLift;
	PropertyOffset TooMuchAmmo;
	PropertyOffset TorsoString;
	PropertyOffset TruePlayerName;
	PropertyOffset UIBackground;
	PropertyOffset ViewModelActor;
	PropertyOffset WallMaterial;
	PropertyOffset WallNormal;
	PropertyOffset WarrenSlot;
	PropertyOffset WarrenTimer;
	PropertyOffset WeaponUnCloak;
	PropertyOffset WithString;
	PropertyOffset WithTheString;
	PropertyOffset aDrone;
	PropertyOffset bAlwaysRun;
	PropertyOffset bAmmoDisplayVisible;
	PropertyOffset bAskedToTrain;
	PropertyOffset bAugDisplayVisible;
	PropertyOffset bAutoReload;
	PropertyOffset bBeltIsMPInventory;
	PropertyOffset bBuySkills;
	PropertyOffset bCanLean;
	PropertyOffset bCompassVisible;
	PropertyOffset bConfirmNoteDeletes;
	PropertyOffset bConfirmSaveDeletes;
	PropertyOffset bCrosshairVisible;
	PropertyOffset bCrouchOn;
	PropertyOffset bDisplayAllGoals;
	PropertyOffset bDisplayAmmoByClip;
	PropertyOffset bDisplayCompletedGoals;
	PropertyOffset bFirstOptionsSynced;
	PropertyOffset bForceDuck;
	PropertyOffset bHUDBackgroundTranslucent;
	PropertyOffset bHUDBordersTranslucent;
	PropertyOffset bHUDBordersVisible;
	PropertyOffset bHUDShowAllAugs;
	PropertyOffset bHelpMessages;
	PropertyOffset bHitDisplayVisible;
	PropertyOffset bIgnoreNextShowMenu;
	PropertyOffset bInHandTransition;
	PropertyOffset bKillerProfile;
	PropertyOffset bMenusTranslucent;
	PropertyOffset bNPCHighlighting;
	PropertyOffset bNintendoImmunity;
	PropertyOffset bObjectBeltVisible;
	PropertyOffset bObjectNames;
	PropertyOffset bQuotesEnabled;
	PropertyOffset bSavingSkillsAugs;
	PropertyOffset bSecondOptionsSynced;
	PropertyOffset bShowAmmoDescriptions;
	PropertyOffset bSpyDroneActive;
	PropertyOffset bStartNewGameAfterIntro;
	PropertyOffset bStartingNewGame;
	PropertyOffset bSubtitles;
	PropertyOffset bToggleCrouch;
	PropertyOffset bToggleWalk;
	PropertyOffset bWarrenEMPField;
	PropertyOffset bWasCrouchOn;
	PropertyOffset curLeanDist;
	PropertyOffset drugEffectTimer;
	// The item held now, and separate from inHandPending, the one asked for next. Either can be
	// null when the hands are empty, and while a change is under way the two differ, so code must
	// decide which of them it means.
	PropertyOffset inHand;
	PropertyOffset inHandPending;
	PropertyOffset invSlots;
	PropertyOffset invulnSph;
	PropertyOffset killProfile;
	PropertyOffset lastFirstPersonConvoActor;
	// Actor and time form a pair, and there is a second pair for the third-person case. Writing
	// one half without the other leaves a time that belongs to a different actor.
	PropertyOffset lastFirstPersonConvoTime;
	PropertyOffset lastThirdPersonConvoActor;
	PropertyOffset lastThirdPersonConvoTime;
	PropertyOffset lastbDuck;
	PropertyOffset logTimeout;
	PropertyOffset maxInvCols;
	PropertyOffset maxInvRows;
	PropertyOffset maxLogLines;
	PropertyOffset mpMsgCode;
	// Separate from mpMsgServerFlags: a bit changed in one of the two does not appear in the other
	// unless code copies it.
	PropertyOffset mpMsgFlags;
	PropertyOffset mpMsgOptionalParam;
	PropertyOffset mpMsgOptionalString;
	PropertyOffset mpMsgServerFlags;
	PropertyOffset mpMsgTime;
	PropertyOffset musicChangeTimer;
	PropertyOffset musicCheckTimer;
	PropertyOffset musicMode;
	PropertyOffset myBurner;
	PropertyOffset myKiller;
	PropertyOffset myPoisoner;
	PropertyOffset myProjKiller;
	PropertyOffset myTurretKiller;
	PropertyOffset poisonCounter;
	PropertyOffset poisonDamage;
	PropertyOffset poisonTimer;
	PropertyOffset prevLeanDist;
	// saveCount and saveTime occur in the DeusExSaveInfo table too. Copying them between the
	// player and a save record takes one table for the source and the other for the destination.
	PropertyOffset saveCount;
	PropertyOffset saveTime;
	PropertyOffset savedSection;
	PropertyOffset spyDroneLevel;
	PropertyOffset spyDroneLevelValue;
	PropertyOffset strStartMap;
	PropertyOffset swimBubbleTimer;
	PropertyOffset swimDuration;
	PropertyOffset swimTimer;
	PropertyOffset translucencyLevel;
};
// The player's flag store and root window are not listed above. DeusExPlayer derives from
// PlayerPawnExt, so both are reached through PropOffsets_PlayerPawnExt on the same object.
inline PropertyOffsets_DeusExPlayer PropOffsets_DeusExPlayer;

// DeusEx.DeusExSaveInfo
struct PropertyOffsets_DeusExSaveInfo
{
	// The save time is spread over six members, Year, Month, Day, Hour, Minute and Second, which
	// alphabetical sorting has scattered through the table. Comparing two saves by age means
	// reading them from Year down to Second, not in the order listed here.
	PropertyOffset Day;
	PropertyOffset Description;
	PropertyOffset DirectoryIndex;
	PropertyOffset Hour;
	PropertyOffset MapName;
	PropertyOffset Minute;
	PropertyOffset MissionLocation;
	PropertyOffset Month;
	PropertyOffset Second;
	PropertyOffset Snapshot;
	PropertyOffset Year;
	PropertyOffset bCheatsEnabled;
	// A property of the save record itself, apart from the player's saveCount. Changing the
	// player's value later does not alter a record that was filled earlier.
	PropertyOffset saveCount;
	PropertyOffset saveTime;
};
inline PropertyOffsets_DeusExSaveInfo PropOffsets_DeusExSaveInfo;

// DeusEx.DumpLocation
struct PropertyOffsets_DumpLocation
{
	PropertyOffset Player;
	// Four members here differ only in the words File, Location and Index. As they all have the
	// type PropertyOffset, the compiler cannot catch one used in place of another, so compare the
	// whole name when editing.
	PropertyOffset currentDumpFileIndex;
	PropertyOffset currentDumpFileLocation;
	PropertyOffset currentDumpLocation;
	PropertyOffset currentDumpLocationIndex;
	PropertyOffset currentUser;
	PropertyOffset dumpFile;
	PropertyOffset dumpFileDirectory;
	PropertyOffset dumpLocationCount;
};
inline PropertyOffsets_DumpLocation PropOffsets_DumpLocation;

// DeusEx.GameDirectory
struct PropertyOffsets_GameDirectory
{
	PropertyOffset currentFilter;
	PropertyOffset directoryList;
	PropertyOffset gameDirectoryType;
	PropertyOffset loadedSaveInfoPointers;
	PropertyOffset tempSaveInfo;
};
inline PropertyOffsets_GameDirectory PropOffsets_GameDirectory;

// DeusEx.ParticleIterator
struct PropertyOffsets_ParticleIterator
{
	// The Owner values go with the bOwner flags further down: OwnerDrawScale with bOwnerScales,
	// and OwnerZoneGravity with bOwnerUsesGravity. Code that changes a value should look at its
	// flag as well.
	PropertyOffset OwnerDrawScale;
	PropertyOffset OwnerLifeSpan;
	PropertyOffset OwnerRiseRate;
	PropertyOffset OwnerZoneGravity;
	PropertyOffset Particles;
	PropertyOffset bOwnerFades;
	PropertyOffset bOwnerScales;
	PropertyOffset bOwnerUsesGravity;
	// Refers into Particles, so it has to stay within the bounds of that storage and must be
	// considered whenever particles are added or cleared.
	PropertyOffset nextFreeParticle;
	PropertyOffset proxy;
};
inline PropertyOffsets_ParticleIterator PropOffsets_ParticleIterator;

// DeusEx.ScriptedPawn
struct PropertyOffsets_ScriptedPawn
{
	PropertyOffset ActorAvoiding;
	PropertyOffset AgitationCheckTimer;
	PropertyOffset AgitationDecayRate;
	PropertyOffset AgitationSustainTime;
	PropertyOffset AgitationTimer;
	PropertyOffset AlarmActor;
	PropertyOffset AlarmTimer;
	// Stored apart from InitialAlliances, so a change to one set is not seen in the other.
	// bAlliancesChanged is a third property and has to be written separately.
	PropertyOffset AlliancesEx;
	PropertyOffset AvoidAccuracy;
	PropertyOffset AvoidBumpTimer;
	PropertyOffset AvoidWallTimer;
	PropertyOffset BackpedalTimer;
	PropertyOffset BaseAccuracy;
	PropertyOffset BaseAssHeight;
	PropertyOffset BeamCheckTimer;
	PropertyOffset BleedRate;
	PropertyOffset BodyIndex;
	PropertyOffset BurnPeriod;
	PropertyOffset CarcassCheckTimer;
	PropertyOffset CarcassHateTimer;
	PropertyOffset CarcassTimer;
	PropertyOffset CarcassType;
	PropertyOffset Carcasses;
	PropertyOffset CheckPeriod;
	PropertyOffset CloakEMPTimer;
	PropertyOffset CloakThreshold;
	PropertyOffset CloseCombatMult;
	PropertyOffset ClotPeriod;
	PropertyOffset ConvOrderTag;
	PropertyOffset ConvOrders;
	PropertyOffset ConversationActor;
	PropertyOffset Cowardice;
	PropertyOffset CrouchRate;
	PropertyOffset CrouchTimer;
	PropertyOffset CycleCandidate;
	PropertyOffset CycleCumulative;
	PropertyOffset CycleDistance;
	PropertyOffset CyclePeriod;
	PropertyOffset CycleTimer;
	PropertyOffset DeathTimer;
	PropertyOffset DesiredPrePivot;
	PropertyOffset DestAttempts;
	PropertyOffset DistressTimer;
	PropertyOffset DropCounter;
	PropertyOffset EnemyLastSeen;
	PropertyOffset EnemyReadiness;
	PropertyOffset EnemyTimeout;
	PropertyOffset EnemyTimer;
	PropertyOffset FearDecayRate;
	PropertyOffset FearLevel;
	PropertyOffset FearSustainTime;
	PropertyOffset FearTimer;
	PropertyOffset FireAngle;
	PropertyOffset FireElevation;
	PropertyOffset FireTimer;
	PropertyOffset FutzTimer;
	PropertyOffset HarmAccuracy;
	PropertyOffset HomeActor;
	PropertyOffset HomeExtent;
	PropertyOffset HomeLoc;
	PropertyOffset HomeRot;
	PropertyOffset HomeTag;
	PropertyOffset InitialAlliances;
	PropertyOffset InitialInventory;
	PropertyOffset LastDestLoc;
	PropertyOffset LastDestPoint;
	PropertyOffset LastPainAnim;
	PropertyOffset LastPainTime;
	PropertyOffset MaxProvocations;
	PropertyOffset MinHealth;
	// Its partner is maxRange with a small m, which the sorting puts near the end of the table.
	// Writing MaxRange in C++ does not compile.
	PropertyOffset MinRange;
	PropertyOffset NextAnim;
	PropertyOffset NextDirection;
	PropertyOffset NumCarcasses;
	PropertyOffset ObstacleTimer;
	PropertyOffset OrderActor;
	PropertyOffset OrderTag;
	PropertyOffset Orders;
	PropertyOffset PlayerAgitationTimer;
	PropertyOffset PotentialEnemyAlliance;
	PropertyOffset PotentialEnemyTimer;
	PropertyOffset PrePivotOffset;
	PropertyOffset PrePivotTime;
	PropertyOffset ProjectileSpeed;
	PropertyOffset RaiseAlarm;
	PropertyOffset RandomWandering;
	PropertyOffset ReactionLevel;
	PropertyOffset ReloadTimer;
	PropertyOffset Restlessness;
	PropertyOffset SeatActor;
	PropertyOffset SeatHack;
	PropertyOffset SeatLocation;
	PropertyOffset SeatSlot;
	PropertyOffset SeekLevel;
	PropertyOffset SeekPawn;
	PropertyOffset SeekType;
	PropertyOffset ShadowScale;
	PropertyOffset SightPercentage;
	PropertyOffset SpecialTimer;
	PropertyOffset SprintRate;
	PropertyOffset StandRate;
	PropertyOffset SurprisePeriod;
	PropertyOffset TakeHitTimer;
	PropertyOffset TurnDirection;
	PropertyOffset WalkSound;
	PropertyOffset WalkingSpeed;
	PropertyOffset Wanderlust;
	PropertyOffset WeaponTimer;
	// Separate from the actor's own location, so moving the actor does not by itself update this
	// value.
	PropertyOffset WorldPosition;
	PropertyOffset bAcceptBump;
	PropertyOffset bAimForHead;
	PropertyOffset bAlliancesChanged;
	PropertyOffset bAlwaysPatrol;
	PropertyOffset bAttacking;
	PropertyOffset bAvoidAim;
	PropertyOffset bAvoidHarm;
	PropertyOffset bBurnedToDeath;
	PropertyOffset bCanBleed;
	PropertyOffset bCanConverse;
	PropertyOffset bCanCrouch;
	PropertyOffset bCanFire;
	PropertyOffset bCanSit;
	PropertyOffset bCanTurnHead;
	PropertyOffset bClearedObstacle;
	PropertyOffset bCloakOn;
	PropertyOffset bConvEndState;
	PropertyOffset bConversationEndedNormally;
	PropertyOffset bCower;
	PropertyOffset bCrouching;
	PropertyOffset bDancing;
	PropertyOffset bDefendHome;
	PropertyOffset bDisappear;
	PropertyOffset bDistressed;
	PropertyOffset bEmitDistress;
	PropertyOffset bEnableCheckDest;
	PropertyOffset bFacingTarget;
	// The bFear, bHate, bLookingFor and bReact families reuse the same endings but do not cover
	// the same set. Fear has Alarm and Projectiles, which bHate lacks, so code that steps through
	// several families in parallel needs a case for the missing members.
	PropertyOffset bFearAlarm;
	PropertyOffset bFearCarcass;
	PropertyOffset bFearDistress;
	PropertyOffset bFearHacking;
	PropertyOffset bFearIndirectInjury;
	PropertyOffset bFearInjury;
	PropertyOffset bFearProjectiles;
	PropertyOffset bFearShot;
	PropertyOffset bFearWeapon;
	PropertyOffset bHasCloak;
	PropertyOffset bHasShadow;
	// Seven endings, against nine in the bFear family. The flags are independent, so one pawn can
	// both fear and hate the same thing and the caller has to settle which reaction comes first.
	PropertyOffset bHateCarcass;
	PropertyOffset bHateDistress;
	PropertyOffset bHateHacking;
	PropertyOffset bHateIndirectInjury;
	PropertyOffset bHateInjury;
	PropertyOffset bHateShot;
	PropertyOffset bHateWeapon;
	PropertyOffset bHighlight;
	PropertyOffset bHokeyPokey;
	PropertyOffset bImportant;
	PropertyOffset bInConversation;
	PropertyOffset bInTransientState;
	PropertyOffset bInWorld;
	PropertyOffset bInitialized;
	PropertyOffset bInterruptSeek;
	PropertyOffset bInterruptState;
	PropertyOffset bInvincible;
	PropertyOffset bKeepWeaponDrawn;
	PropertyOffset bLeaveAfterFleeing;
	PropertyOffset bLikesNeutral;
	// The largest of the four families. Enemy occurs in this one alone, while Futz and LoudNoise
	// are shared with bReact but absent from bFear and bHate.
	PropertyOffset bLookingForAlarm;
	PropertyOffset bLookingForCarcass;
	PropertyOffset bLookingForDistress;
	PropertyOffset bLookingForEnemy;
	PropertyOffset bLookingForFutz;
	PropertyOffset bLookingForHacking;
	PropertyOffset bLookingForIndirectInjury;
	PropertyOffset bLookingForInjury;
	PropertyOffset bLookingForLoudNoise;
	PropertyOffset bLookingForProjectiles;
	PropertyOffset bLookingForShot;
	PropertyOffset bLookingForWeapon;
	PropertyOffset bMustFaceTarget;
	PropertyOffset bNoNegativeAlliances;
	PropertyOffset bPausing;
	PropertyOffset bPlayIdle;
	// Has Presence, which none of the other three families has, and lacks Hacking, Injury and
	// Weapon. Do not build a bReact name from a bFear name without checking that it exists.
	PropertyOffset bReactAlarm;
	PropertyOffset bReactCarcass;
	PropertyOffset bReactDistress;
	PropertyOffset bReactFutz;
	PropertyOffset bReactLoudNoise;
	PropertyOffset bReactPresence;
	PropertyOffset bReactProjectiles;
	PropertyOffset bReactShot;
	PropertyOffset bReadyToReload;
	PropertyOffset bReverseAlliances;
	PropertyOffset bRunningStealthy;
	PropertyOffset bSeatHackUsed;
	PropertyOffset bSeatLocationValid;
	PropertyOffset bSeekCover;
	PropertyOffset bSeekLocation;
	PropertyOffset bSeekPostCombat;
	PropertyOffset bShowPain;
	PropertyOffset bSitAnywhere;
	PropertyOffset bSitInterpolation;
	PropertyOffset bSitting;
	PropertyOffset bSpawnBubbles;
	PropertyOffset bSprint;
	PropertyOffset bStandInterpolation;
	PropertyOffset bStaring;
	PropertyOffset bStunned;
	PropertyOffset bTickVisibleOnly;
	PropertyOffset bUseFallbackWeapons;
	PropertyOffset bUseFirstSeatOnly;
	PropertyOffset bUseHome;
	PropertyOffset bUseSecondaryAttack;
	PropertyOffset bWalkAround;
	// The three bWorld collision flags are properties of their own beside the actor's collision
	// flags. Reading them does not tell whether the pawn collides at this moment, and writing them
	// does not switch its collision.
	PropertyOffset bWorldBlockActors;
	PropertyOffset bWorldBlockPlayers;
	PropertyOffset bWorldCollideActors;
	// The other Cycle members of this table start with a capital C and are listed far above. A
	// member of the same name in the ConEventRandomLabel table belongs to an unrelated class.
	PropertyOffset cycleIndex;
	PropertyOffset destLoc;
	PropertyOffset destPoint;
	PropertyOffset lastPoints;
	PropertyOffset maxRange;
	// poisonCounter, poisonDamage and poisonTimer have the same names in the DeusExPlayer table,
	// but the actor reference does not: it is poisoner here and myPoisoner there. A macro that
	// builds both accesses from one name fails on that member.
	PropertyOffset poisonCounter;
	PropertyOffset poisonDamage;
	PropertyOffset poisonTimer;
	PropertyOffset poisoner;
	PropertyOffset remainingSitTime;
	PropertyOffset remainingStandTime;
	PropertyOffset runAnimMult;
	PropertyOffset seekDistance;
	PropertyOffset sleepTime;
	PropertyOffset swimBubbleTimer;
	PropertyOffset useLoc;
	PropertyOffset useRot;
	PropertyOffset walkAnimMult;
};
inline PropertyOffsets_ScriptedPawn PropOffsets_ScriptedPawn;

// DeusExText.DeusExTextParser
struct PropertyOffsets_DeusExTextParser
{
	PropertyOffset DefaultColor;
	// Begins with a capital while playerFirstName below does not. They are two strings, and
	// setting one leaves the other as it was.
	PropertyOffset PlayerName;
	PropertyOffset Text;
	PropertyOffset bParagraphStarted;
	PropertyOffset lastColor;
	// The members starting with last keep what the parser met most recently, so a caller has to
	// read them before it moves the parser on. A value may also remain from an earlier tag, so
	// lastTag should decide which of them applies.
	PropertyOffset lastEmailCC;
	PropertyOffset lastEmailFrom;
	PropertyOffset lastEmailName;
	PropertyOffset lastEmailSubject;
	PropertyOffset lastEmailTo;
	PropertyOffset lastFileDescription;
	PropertyOffset lastFileName;
	PropertyOffset lastName;
	PropertyOffset lastTag;
	PropertyOffset lastText;
	PropertyOffset playerFirstName;
	PropertyOffset tagEndPos;
	// Parsing progress lives in the object, as positions that refer to Text. If Text is replaced
	// while textPos and tagEndPos stay, they point into a string that is no longer there and can
	// lie past the end of a shorter one.
	PropertyOffset textPos;
};
inline PropertyOffsets_DeusExTextParser PropOffsets_DeusExTextParser;

// Extension.BorderWindow
struct PropertyOffsets_BorderWindow
{
	// Casing is uneven among the four margins: BottomMargin and TopMargin start with capitals,
	// leftMargin and rightMargin do not. The childTopMargin group is a separate set of four.
	PropertyOffset BottomMargin;
	PropertyOffset DragX;
	PropertyOffset DragY;
	PropertyOffset MoveCursor;
	PropertyOffset TopMargin;
	// Each direction has its own flag, so two can be set together when a corner is dragged, for
	// example up and left. Code that ends a drag has to clear all four.
	PropertyOffset bDownDrag;
	PropertyOffset bLeftDrag;
	PropertyOffset bMarginsFromBorder;
	PropertyOffset bResizeable;
	PropertyOffset bRightDrag;
	PropertyOffset bSmoothBorder;
	PropertyOffset bStretchBorder;
	PropertyOffset bUpDrag;
	PropertyOffset borderBottom;
	PropertyOffset borderBottomLeft;
	PropertyOffset borderBottomRight;
	PropertyOffset borderLeft;
	PropertyOffset borderRight;
	PropertyOffset borderStyle;
	PropertyOffset borderTop;
	PropertyOffset borderTopLeft;
	PropertyOffset borderTopRight;
	PropertyOffset center;
	PropertyOffset childBottomMargin;
	PropertyOffset childLeftMargin;
	PropertyOffset childRightMargin;
	PropertyOffset childTopMargin;
	PropertyOffset dragHeight;
	PropertyOffset dragWidth;
	PropertyOffset hMoveCursor;
	PropertyOffset lastMouseX;
	PropertyOffset lastMouseY;
	PropertyOffset leftMargin;
	PropertyOffset rightMargin;
	// Two diagonal cursors are enough for four corners, since opposite corners move along the same
	// diagonal.
	PropertyOffset tlMoveCursor;
	PropertyOffset trMoveCursor;
	PropertyOffset vMoveCursor;
};
inline PropertyOffsets_BorderWindow PropOffsets_BorderWindow;

// Extension.ButtonWindow
struct PropertyOffsets_ButtonWindow
{
	PropertyOffset Info;
	PropertyOffset activateDelay;
	PropertyOffset activateTimer;
	PropertyOffset bAutoRepeat;
	// Kept apart from bMousePressed, so the button can be shown as pressed without the mouse
	// holding it, or the mouse can be down while the button is not. Do not treat the two as one
	// state.
	PropertyOffset bButtonPressed;
	PropertyOffset bEnableRightMouseClick;
	PropertyOffset bMousePressed;
	PropertyOffset clickSound;
	// curTextColor, curTexture and curTileColor belong to the button, next to the TextColor and
	// tileColor of the Window table. Setting the Window values does not by itself change these.
	PropertyOffset curTextColor;
	PropertyOffset curTexture;
	PropertyOffset curTileColor;
	// initialDelay, repeatRate and clickSound occur in the ScaleWindow table as well, where they
	// have offsets of their own.
	PropertyOffset initialDelay;
	PropertyOffset lastInputKey;
	PropertyOffset pressSound;
	PropertyOffset repeatRate;
	PropertyOffset repeatTime;
};
inline PropertyOffsets_ButtonWindow PropOffsets_ButtonWindow;

// Extension.CheckboxWindow
struct PropertyOffsets_CheckboxWindow
{
	PropertyOffset bRightSide;
	PropertyOffset checkboxColor;
	PropertyOffset checkboxSpacing;
	PropertyOffset checkboxStyle;
	PropertyOffset textureHeight;
	PropertyOffset textureWidth;
	// toggleOff and toggleOn are the two pictures, and textureWidth and textureHeight give a
	// single size, so both pictures have to suit the same dimensions. No member of this table
	// records whether the box is checked.
	PropertyOffset toggleOff;
	PropertyOffset toggleOn;
};
inline PropertyOffsets_CheckboxWindow PropOffsets_CheckboxWindow;

// Extension.ClipWindow
struct PropertyOffsets_ClipWindow
{
	PropertyOffset areaHSize;
	PropertyOffset areaVSize;
	PropertyOffset bFillWindow;
	PropertyOffset bForceChildHeight;
	PropertyOffset bForceChildWidth;
	PropertyOffset bSnapToUnits;
	// Members with H and V in their names describe two independent axes. A position such as childH
	// has meaning only beside childHSize and areaHSize of its own axis, so a change of size calls
	// for another look at the position.
	PropertyOffset childH;
	PropertyOffset childHSize;
	PropertyOffset childV;
	PropertyOffset childVSize;
	PropertyOffset hMult;
	PropertyOffset prefHUnits;
	PropertyOffset prefVUnits;
	PropertyOffset vMult;
};
inline PropertyOffsets_ClipWindow PropOffsets_ClipWindow;

// Extension.ComputerWindow
struct PropertyOffsets_ComputerWindow
{
	PropertyOffset FontColor;
	PropertyOffset Player;
	PropertyOffset TextWindow;
	PropertyOffset TextX;
	PropertyOffset TextY;
	PropertyOffset bComputerStartInvoked;
	// Not the same as bShowCursor. Switching one leaves the other as it was, so hiding the cursor
	// for good and hiding it for a moment are separate writes.
	PropertyOffset bCursorVisible;
	PropertyOffset bEchoKey;
	PropertyOffset bFirstTick;
	PropertyOffset bGamePaused;
	PropertyOffset bIgnoreGamePaused;
	PropertyOffset bIgnoreTick;
	PropertyOffset bInvokeComputerStart;
	PropertyOffset bLastLineWrapped;
	PropertyOffset bPauseProcessing;
	PropertyOffset bShowCursor;
	PropertyOffset bWaitingForKey;
	PropertyOffset bWordWrap;
	PropertyOffset backgroundTextures;
	PropertyOffset colGraphicTile;
	PropertyOffset computerSoundVolume;
	PropertyOffset cursorBlinkSpeed;
	PropertyOffset cursorColor;
	PropertyOffset cursorHeight;
	PropertyOffset cursorNextEvent;
	PropertyOffset cursorTexture;
	PropertyOffset cursorWidth;
	PropertyOffset displayBuffer;
	PropertyOffset eventTimeInterval;
	PropertyOffset fadeOutStart;
	PropertyOffset fadeOutTimer;
	PropertyOffset fadeSpeed;
	PropertyOffset fontHeight;
	PropertyOffset fontWidth;
	PropertyOffset inputKey;
	PropertyOffset inputMask;
	PropertyOffset inputWindow;
	// Goes with queuedBufferStart, which refers to this text. Replacing or emptying the text
	// without resetting the start leaves a position beyond the end.
	PropertyOffset queuedBuffer;
	PropertyOffset queuedBufferStart;
	PropertyOffset textCols;
	PropertyOffset textFont;
	PropertyOffset textRows;
	PropertyOffset textSound;
	PropertyOffset throttle;
	PropertyOffset timeCurrent;
	// timeLastEvent, timeNextEvent and timeCurrent are related moments on one clock. Resetting
	// timeCurrent alone would make the next event seem far away or long overdue.
	PropertyOffset timeLastEvent;
	PropertyOffset timeNextEvent;
	PropertyOffset typingSound;
};
inline PropertyOffsets_ComputerWindow PropOffsets_ComputerWindow;

// Extension.EditWindow
struct PropertyOffsets_EditWindow
{
	PropertyOffset bCursorShowing;
	PropertyOffset bDragging;
	PropertyOffset bEditable;
	PropertyOffset bSelectWords;
	PropertyOffset bSingleLine;
	PropertyOffset bUppercaseOnly;
	PropertyOffset blinkDelay;
	PropertyOffset blinkPeriod;
	PropertyOffset blinkStart;
	PropertyOffset bufferList;
	// Position in the undo history, bounded by maxUndos. unchangedUndo is a second position in the
	// same history, so dropping old entries has to shift or invalidate both.
	PropertyOffset currentUndo;
	PropertyOffset deleteSound;
	PropertyOffset dragDelay;
	PropertyOffset editCursor;
	PropertyOffset editCursorColor;
	PropertyOffset editCursorShadow;
	PropertyOffset enterSound;
	PropertyOffset insertColor;
	PropertyOffset insertHeight;
	PropertyOffset insertHookPos;
	PropertyOffset insertPos;
	PropertyOffset insertPrefHeight;
	PropertyOffset insertPrefWidth;
	PropertyOffset insertPreferredCol;
	PropertyOffset insertTexture;
	PropertyOffset insertType;
	PropertyOffset insertWidth;
	PropertyOffset insertX;
	PropertyOffset insertY;
	PropertyOffset inverseColor;
	PropertyOffset lastConfigHeight;
	PropertyOffset lastConfigWidth;
	PropertyOffset maxSize;
	PropertyOffset maxUndos;
	PropertyOffset moveSound;
	PropertyOffset selectColor;
	// A selection is described by two text positions plus a row and an x value for each. Moving
	// selectStart or selectEnd without working out its row and x again leaves the highlight where
	// the old selection was.
	PropertyOffset selectEnd;
	PropertyOffset selectEndRow;
	PropertyOffset selectEndX;
	PropertyOffset selectStart;
	PropertyOffset selectStartRow;
	PropertyOffset selectStartX;
	PropertyOffset selectTexture;
	PropertyOffset showAreaHeight;
	PropertyOffset showAreaWidth;
	PropertyOffset showAreaX;
	PropertyOffset showAreaY;
	PropertyOffset typeSound;
	PropertyOffset unchangedUndo;
};
inline PropertyOffsets_EditWindow PropOffsets_EditWindow;

// Extension.ExtString
struct PropertyOffsets_ExtString
{
	// Four tables have a member named Text: this one, DeusExTextParser, TextWindow and DeusExLog.
	// The classes are different, so the table must match the object that holds the string.
	PropertyOffset Text;
	PropertyOffset speechPage;
};
inline PropertyOffsets_ExtString PropOffsets_ExtString;

// Extension.ExtensionObject
struct PropertyOffsets_ExtensionObject
{
	// No members: the class is looked up and nothing is bound.
};
// An empty struct still occupies at least one byte in C++, so this instance is a real object with
// an address. It keeps the naming uniform, but no field can be read through it.
inline PropertyOffsets_ExtensionObject PropOffsets_ExtensionObject;

// Extension.FlagBase
struct PropertyOffsets_FlagBase
{
	// A setting of the store as a whole, while expiration in the Flag table belongs to a single
	// flag. Changing the default does not rewrite the value already held by existing flags.
	PropertyOffset defaultFlagExpiration;
	// Entry point to the stored flags. Flags that fall in the same bucket are chained through
	// PropOffsets_Flag.nextFlag, so looking at the first one is not enough: compare names until a
	// match or null.
	PropertyOffset hashTable;
};
inline PropertyOffsets_FlagBase PropOffsets_FlagBase;

// Extension.GC
struct PropertyOffsets_GC
{
	PropertyOffset Canvas;
	PropertyOffset HAlign;
	// Separate from textPolyFlags, so a change to the flags used for other drawing does not carry
	// over to text, nor the other way round.
	PropertyOffset PolyFlags;
	PropertyOffset Style;
	PropertyOffset TextColor;
	PropertyOffset VAlign;
	PropertyOffset bDrawEnabled;
	PropertyOffset bFree;
	PropertyOffset bMasked;
	PropertyOffset bModulated;
	PropertyOffset bParseMetachars;
	PropertyOffset bSmoothed;
	PropertyOffset bTextTranslucent;
	PropertyOffset bTranslucent;
	PropertyOffset bWordWrap;
	PropertyOffset baselineOffset;
	// boldFont, normalFont, TextColor, bTextTranslucent, textPlane, textVSpacing, tileColor and
	// tilePlane occur in the Window table under the same names. Moving settings between the two
	// classes takes both tables and a copy for each member.
	PropertyOffset boldFont;
	PropertyOffset gcClipRect;
	PropertyOffset gcCount;
	PropertyOffset gcFree;
	PropertyOffset gcOwner;
	PropertyOffset gcStack;
	PropertyOffset hMultiplier;
	PropertyOffset normalFont;
	PropertyOffset textPlane;
	PropertyOffset textPolyFlags;
	PropertyOffset textVSpacing;
	PropertyOffset tileColor;
	PropertyOffset tilePlane;
	PropertyOffset underlineHeight;
	PropertyOffset underlineTexture;
	PropertyOffset vMultiplier;
};
inline PropertyOffsets_GC PropOffsets_GC;

// Extension.LargeTextWindow
struct PropertyOffsets_LargeTextWindow
{
	PropertyOffset lineHeight;
	// queryRowData and queryTextParams are held apart from rowData and textParams, so measuring
	// the text for a possible size need not disturb the rows laid out for display.
	PropertyOffset queryRowData;
	PropertyOffset queryTextParams;
	PropertyOffset rowData;
	PropertyOffset tempRowData;
	PropertyOffset textParams;
	PropertyOffset vSpace;
};
inline PropertyOffsets_LargeTextWindow PropOffsets_LargeTextWindow;

// Extension.ListWindow
struct PropertyOffsets_ListWindow
{
	PropertyOffset ActivateSound;
	PropertyOffset Delimiter;
	// A second line reference beside focusLine, which allows a range to be selected between the
	// two. Deleting or sorting rows can leave either of them pointing at a different row or at
	// none.
	PropertyOffset anchorLine;
	PropertyOffset bAutoExpandColumns;
	PropertyOffset bAutoSort;
	PropertyOffset bDragging;
	PropertyOffset bHotKeys;
	PropertyOffset bMultiSelect;
	PropertyOffset colMargin;
	PropertyOffset cols;
	PropertyOffset focusColor;
	PropertyOffset focusLine;
	PropertyOffset focusTexture;
	PropertyOffset focusThickness;
	PropertyOffset highlightColor;
	PropertyOffset highlightTexture;
	PropertyOffset hotKeyCol;
	// Collects typed characters and goes with hotKeyTimer. Clearing the text when the time runs
	// out is what separates a new search from the continuation of an old one.
	PropertyOffset hotKeyString;
	PropertyOffset hotKeyTimer;
	PropertyOffset inverseColor;
	PropertyOffset lastIndex;
	PropertyOffset lineSize;
	PropertyOffset moveSound;
	// A count kept beside the selection state of the rows. Code that selects, deselects or deletes
	// a row must adjust it too, or the count drifts away from the rows.
	PropertyOffset numSelected;
	PropertyOffset remainingDelay;
	PropertyOffset rowMargin;
	PropertyOffset rows;
};
inline PropertyOffsets_ListWindow PropOffsets_ListWindow;

// Extension.ModalWindow
struct PropertyOffsets_ModalWindow
{
	PropertyOffset acceleratorTable;
	// Marks acceleratorTable as out of date. A change to a window's acceleratorKey that does not
	// set this flag leaves the old table in use.
	PropertyOffset bDirtyAccelerators;
	PropertyOffset focusMode;
	PropertyOffset preferredFocus;
	PropertyOffset tabGroupWindowList;
};
inline PropertyOffsets_ModalWindow PropOffsets_ModalWindow;

// Extension.PlayerPawnExt
struct PropertyOffsets_PlayerPawnExt
{
	// Has the name of a script class that has its own table here. There is no clash, because the
	// C++ structs carry the PropertyOffsets_ prefix. The member leads to the object, and
	// PropOffsets_FlagBase then applies to that object.
	PropertyOffset FlagBase;
	// Leads to the root of the window tree. RootWindow is itself a Window, so its size and
	// children are read through PropOffsets_Window, while mouse and focus state use
	// PropOffsets_RootWindow.
	PropertyOffset RootWindow;
	PropertyOffset actorCount;
	PropertyOffset actorList;
};
inline PropertyOffsets_PlayerPawnExt PropOffsets_PlayerPawnExt;

// Extension.RadioBoxWindow
struct PropertyOffsets_RadioBoxWindow
{
	PropertyOffset bOneCheck;
	// Refers to one of the toggle buttons and can be null when none is chosen. Removing that
	// button means updating this member as well as toggleButtons.
	PropertyOffset currentSelection;
	PropertyOffset toggleButtons;
};
inline PropertyOffsets_RadioBoxWindow PropOffsets_RadioBoxWindow;

// Extension.RootWindow
struct PropertyOffsets_RootWindow
{
	// The one default cursor here that starts with a capital D. The edit, horizontal, vertical and
	// diagonal cursors are spelled with a small d and therefore sorted far below.
	PropertyOffset DefaultMoveCursor;
	// FocusWindow, grabbedWindow, lastButtonWindow and lastMouseWindow refer to windows that can
	// be destroyed before the root is. Such a window has to be removed from all four, or later
	// input is sent to an object that no longer takes part.
	PropertyOffset FocusWindow;
	PropertyOffset MouseX;
	PropertyOffset MouseY;
	PropertyOffset TickCycles;
	PropertyOffset bClipRender;
	PropertyOffset bCursorVisible;
	PropertyOffset bMouseButtonLocked;
	PropertyOffset bMouseMoveLocked;
	PropertyOffset bMouseMoved;
	PropertyOffset bPositionalSound;
	PropertyOffset bRender;
	PropertyOffset bShowFrames;
	PropertyOffset bShowStats;
	PropertyOffset bStretchRawBackground;
	PropertyOffset clickCount;
	PropertyOffset debugTexture;
	PropertyOffset defaultEditCursor;
	PropertyOffset defaultHorizontalMoveCursor;
	PropertyOffset defaultTopLeftMoveCursor;
	PropertyOffset defaultTopRightMoveCursor;
	PropertyOffset defaultVerticalMoveCursor;
	// The place of the first press, for comparison with maxMouseDist, while multiClickTimeout
	// limits the time. A further press counts toward clickCount only when it is near enough and
	// soon enough.
	PropertyOffset firstButtonMouseX;
	PropertyOffset firstButtonMouseY;
	PropertyOffset frameTimer;
	PropertyOffset grabbedWindow;
	PropertyOffset hMultiplier;
	PropertyOffset handleKeyboardRef;
	PropertyOffset handleMouseRef;
	PropertyOffset initCount;
	PropertyOffset keyDownMap;
	PropertyOffset lastButtonPress;
	PropertyOffset lastButtonType;
	PropertyOffset lastButtonWindow;
	PropertyOffset lastMouseWindow;
	PropertyOffset maxMouseDist;
	PropertyOffset multiClickTimeout;
	PropertyOffset nextRootWindow;
	PropertyOffset paintCycles;
	PropertyOffset parentPawn;
	PropertyOffset prevMouseX;
	PropertyOffset prevMouseY;
	// Goes with rawBackgroundWidth and rawBackgroundHeight. Changing the picture without its size
	// makes readers use the old dimensions on the new data.
	PropertyOffset rawBackground;
	PropertyOffset rawBackgroundHeight;
	PropertyOffset rawBackgroundWidth;
	PropertyOffset rawColor;
	PropertyOffset renderHeight;
	PropertyOffset renderWidth;
	PropertyOffset renderX;
	PropertyOffset renderY;
	PropertyOffset rootFrame;
	PropertyOffset snapshotHeight;
	PropertyOffset snapshotWidth;
	PropertyOffset vMultiplier;
};
inline PropertyOffsets_RootWindow PropOffsets_RootWindow;

// Extension.ScaleManagerWindow
struct PropertyOffsets_ScaleManagerWindow
{
	// Names a child window, not a factor. Its position and range are read through
	// PropOffsets_ScaleWindow, and decButton and incButton are likewise windows.
	PropertyOffset Scale;
	PropertyOffset Spacing;
	PropertyOffset bStretchScaleField;
	PropertyOffset bStretchValueField;
	PropertyOffset childHAlign;
	PropertyOffset childVAlign;
	PropertyOffset decButton;
	PropertyOffset incButton;
	PropertyOffset marginHeight;
	PropertyOffset marginWidth;
	PropertyOffset orientation;
	PropertyOffset valueField;
};
inline PropertyOffsets_ScaleManagerWindow PropOffsets_ScaleManagerWindow;

// Extension.ScaleWindow
struct PropertyOffsets_ScaleWindow
{
	PropertyOffset RemainingTime;
	// Sorting hides a group of similar names. The table has long and short forms side by side,
	// such as scaleHeight and scaleH or tickWidth and tickW, but for the thumb the long forms
	// start with a capital: ThumbHeight with thumbH, ThumbWidth with thumbW. They are different
	// properties, so keep to the form already in use at each place.
	PropertyOffset ThumbHeight;
	PropertyOffset ThumbWidth;
	PropertyOffset absEndScale;
	PropertyOffset absStartScale;
	PropertyOffset bDraggingThumb;
	PropertyOffset bDrawEndTicks;
	PropertyOffset bRepeatScaleTexture;
	PropertyOffset bRepeatThumbTexture;
	PropertyOffset bSpanThumb;
	PropertyOffset bStretchScale;
	PropertyOffset borderPattern;
	PropertyOffset clickSound;
	PropertyOffset currentPos;
	PropertyOffset dragSound;
	PropertyOffset endOffset;
	PropertyOffset enumStrings;
	PropertyOffset fromValue;
	PropertyOffset initialDelay;
	PropertyOffset initialPos;
	PropertyOffset marginHeight;
	PropertyOffset marginWidth;
	PropertyOffset mousePos;
	// A count, not the highest position, so there is one step fewer than there are positions. With
	// 11 positions from 0 to 10 a step is 10 / 10 = 1. With a single position there is no step,
	// and dividing by the count less one would divide by zero.
	PropertyOffset numPositions;
	PropertyOffset orientation;
	PropertyOffset postCapH;
	PropertyOffset postCapHeight;
	PropertyOffset postCapTexture;
	PropertyOffset postCapW;
	PropertyOffset postCapWidth;
	PropertyOffset postCapXOff;
	PropertyOffset postCapYOff;
	PropertyOffset preCapH;
	PropertyOffset preCapHeight;
	PropertyOffset preCapTexture;
	PropertyOffset preCapW;
	PropertyOffset preCapWidth;
	PropertyOffset preCapXOff;
	PropertyOffset preCapYOff;
	PropertyOffset repeatDir;
	PropertyOffset repeatRate;
	PropertyOffset scaleBorderColor;
	PropertyOffset scaleBorderSize;
	PropertyOffset scaleColor;
	PropertyOffset scaleH;
	PropertyOffset scaleHeight;
	PropertyOffset scaleStyle;
	PropertyOffset scaleTexture;
	PropertyOffset scaleW;
	PropertyOffset scaleWidth;
	PropertyOffset scaleX;
	PropertyOffset scaleY;
	PropertyOffset setSound;
	PropertyOffset spanRange;
	PropertyOffset startOffset;
	PropertyOffset thumbBorderColor;
	PropertyOffset thumbBorderSize;
	PropertyOffset thumbColor;
	PropertyOffset thumbH;
	PropertyOffset thumbStep;
	PropertyOffset thumbStyle;
	PropertyOffset thumbTexture;
	PropertyOffset thumbW;
	PropertyOffset thumbX;
	PropertyOffset thumbY;
	PropertyOffset tickColor;
	PropertyOffset tickH;
	PropertyOffset tickHeight;
	PropertyOffset tickStyle;
	PropertyOffset tickTexture;
	PropertyOffset tickW;
	PropertyOffset tickWidth;
	PropertyOffset tickX;
	PropertyOffset tickY;
	// Forms a range with fromValue, which sorting has placed far above. Nothing in the names
	// requires it to be the larger one, so calculations should allow a range that runs downwards.
	PropertyOffset toValue;
	PropertyOffset valueFmt;
};
inline PropertyOffsets_ScaleWindow PropOffsets_ScaleWindow;

// Extension.ScrollAreaWindow
struct PropertyOffsets_ScrollAreaWindow
{
	// Shares its name with a script class but holds a reference to one such window. The scrolling
	// state is in that object and needs PropOffsets_ClipWindow.
	PropertyOffset ClipWindow;
	PropertyOffset DownButton;
	PropertyOffset LeftButton;
	PropertyOffset RightButton;
	PropertyOffset UpButton;
	PropertyOffset bHLastShow;
	PropertyOffset bHideScrollbars;
	PropertyOffset bVLastShow;
	// hScale and vScale refer to scale windows, while hScaleMgr and vScaleMgr refer to the manager
	// windows around them. The two kinds need different tables, PropOffsets_ScaleWindow and
	// PropOffsets_ScaleManagerWindow.
	PropertyOffset hScale;
	PropertyOffset hScaleMgr;
	PropertyOffset marginHeight;
	PropertyOffset marginWidth;
	PropertyOffset scrollbarDistance;
	PropertyOffset vScale;
	PropertyOffset vScaleMgr;
};
inline PropertyOffsets_ScrollAreaWindow PropOffsets_ScrollAreaWindow;

// Extension.TextLogWindow
struct PropertyOffsets_TextLogWindow
{
	// The log's own lines, separate from the Text member in the TextWindow table. Writing Text
	// does not add a line here.
	PropertyOffset Lines;
	PropertyOffset bPaused;
	PropertyOffset bTooTall;
	PropertyOffset textTimeout;
};
inline PropertyOffsets_TextLogWindow PropOffsets_TextLogWindow;

// Extension.TextWindow
struct PropertyOffsets_TextWindow
{
	PropertyOffset HAlign;
	// Partner of minLines, which starts with a small m and is sorted towards the end. Code that
	// sets one should make sure the minimum does not exceed the maximum.
	PropertyOffset MaxLines;
	PropertyOffset MinWidth;
	PropertyOffset Text;
	PropertyOffset VAlign;
	PropertyOffset bTextIsAccelerator;
	PropertyOffset bWordWrap;
	// TextWindow and TileWindow both have hMargin and vMargin, whereas the Window table has
	// hMargin0, hMargin1, vMargin0 and vMargin1. These are different properties, although one
	// window object can have both sets.
	PropertyOffset hMargin;
	PropertyOffset minLines;
	PropertyOffset vMargin;
};
inline PropertyOffsets_TextWindow PropOffsets_TextWindow;

// Extension.TileWindow
struct PropertyOffsets_TileWindow
{
	PropertyOffset bEqualHeight;
	PropertyOffset bEqualWidth;
	PropertyOffset bFillParent;
	PropertyOffset bWrap;
	PropertyOffset hChildAlign;
	PropertyOffset hDirection;
	PropertyOffset hMargin;
	// Major and minor are relative to orientation rather than fixed to horizontal and vertical.
	// Turning the orientation therefore moves the same spacing to the other axis.
	PropertyOffset majorSpacing;
	PropertyOffset minorSpacing;
	PropertyOffset orientation;
	PropertyOffset rowArray;
	PropertyOffset vChildAlign;
	PropertyOffset vDirection;
	PropertyOffset vMargin;
};
inline PropertyOffsets_TileWindow PropOffsets_TileWindow;

// Extension.ToggleWindow
struct PropertyOffsets_ToggleWindow
{
	PropertyOffset disableSound;
	PropertyOffset enableSound;
};
inline PropertyOffsets_ToggleWindow PropOffsets_ToggleWindow;

// Extension.ViewportWindow
struct PropertyOffsets_ViewportWindow
{
	PropertyOffset DefaultColor;
	PropertyOffset DefaultTexture;
	PropertyOffset FOV;
	// The table holds three pairs of place and direction: Location with Rotation, relLocation with
	// relRotation for an offset from originActor, and lastLocation with lastRotation for the
	// previous view. Mixing members of different pairs combines values with different reference
	// points.
	PropertyOffset Location;
	PropertyOffset Rotation;
	PropertyOffset bClearZ;
	PropertyOffset bEnableViewport;
	// Tells an origin actor that has gone away from one that was never set. A null originActor
	// alone looks the same in both cases.
	PropertyOffset bOriginActorDestroyed;
	PropertyOffset bShowActor;
	PropertyOffset bShowWeapons;
	PropertyOffset bUseEyeHeight;
	PropertyOffset bUseViewRotation;
	PropertyOffset bWatchEyeHeight;
	PropertyOffset lastLocation;
	PropertyOffset lastRotation;
	PropertyOffset originActor;
	PropertyOffset relLocation;
	PropertyOffset relRotation;
	PropertyOffset viewportFrame;
	PropertyOffset watchActor;
};
inline PropertyOffsets_ViewportWindow PropOffsets_ViewportWindow;

// Extension.Window
struct PropertyOffsets_Window
{
	PropertyOffset Background;
	PropertyOffset Height;
	PropertyOffset SoundVolume;
	PropertyOffset TextColor;
	PropertyOffset Width;
	PropertyOffset X;
	PropertyOffset Y;
	PropertyOffset acceleratorKey;
	PropertyOffset att;
	PropertyOffset bBeingDestroyed;
	PropertyOffset bConfigured;
	PropertyOffset bDrawRawBackground;
	PropertyOffset bIsInitialized;
	PropertyOffset bIsSelectable;
	PropertyOffset bIsSensitive;
	PropertyOffset bIsVisible;
	// The lastQuery and lastSpecified members, with their two flags, remember a size request and
	// its answer. The answer can be reused only when the new request has the same flags and sizes.
	// bNeedsQuery forces a new calculation, so a change that affects the preferred size has to set
	// it.
	PropertyOffset bLastHeightSpecified;
	PropertyOffset bLastWidthSpecified;
	PropertyOffset bNeedsQuery;
	PropertyOffset bNeedsReconfigure;
	PropertyOffset bSmoothBackground;
	PropertyOffset bSpecialText;
	PropertyOffset bStretchBackground;
	PropertyOffset bTextTranslucent;
	PropertyOffset bTickEnabled;
	PropertyOffset backgroundStyle;
	PropertyOffset boldFont;
	PropertyOffset clientObject;
	// colMajorIndex and rowMajorIndex give a window's place in the two ordered lists of the
	// TabGroupWindow table. They become stale when those lists are rebuilt or reordered.
	PropertyOffset colMajorIndex;
	PropertyOffset defaultCursor;
	PropertyOffset defaultCursorColor;
	PropertyOffset defaultCursorShadow;
	PropertyOffset defaultHotX;
	PropertyOffset defaultHotY;
	// firstChild and lastChild hold the ends of a doubly linked list joined by prevSibling and
	// nextSibling, and winParent points back up. Inserting or removing a window must update both
	// neighbours, and the parent's end pointer when the window is first or last. For an only child
	// both ends become null.
	PropertyOffset firstChild;
	PropertyOffset firstTimer;
	PropertyOffset focusSound;
	PropertyOffset freeTimer;
	PropertyOffset gGc;
	PropertyOffset hMargin0;
	PropertyOffset hMargin1;
	PropertyOffset hardcodedHeight;
	PropertyOffset hardcodedWidth;
	PropertyOffset holdHeight;
	PropertyOffset holdWidth;
	PropertyOffset holdX;
	PropertyOffset holdY;
	PropertyOffset invisibleSound;
	PropertyOffset lastChild;
	PropertyOffset lastQueryHeight;
	PropertyOffset lastQueryWidth;
	PropertyOffset lastSpecifiedHeight;
	PropertyOffset lastSpecifiedWidth;
	// A count rather than a flag, so nested locks need the same number of releases before it is
	// back at zero.
	PropertyOffset lockCount;
	PropertyOffset maxClicks;
	PropertyOffset nextSibling;
	PropertyOffset normalFont;
	PropertyOffset parentOwner;
	PropertyOffset prevSibling;
	PropertyOffset rowMajorIndex;
	PropertyOffset textPlane;
	PropertyOffset textVSpacing;
	PropertyOffset tileColor;
	PropertyOffset tilePlane;
	PropertyOffset unfocusSound;
	PropertyOffset vMargin0;
	PropertyOffset vMargin1;
	PropertyOffset visibleSound;
	PropertyOffset wGc;
	PropertyOffset winClipRect;
	PropertyOffset winHAlign;
	PropertyOffset winParent;
	PropertyOffset winVAlign;
	PropertyOffset windowType;
};
inline PropertyOffsets_Window PropOffsets_Window;

// ConSys.ConAudioList
struct PropertyOffsets_ConAudioList
{
	// Named like the script class it belongs to. The PropertyOffsets_ prefix on the C++ struct
	// keeps the member from having the same name as its own type.
	PropertyOffset ConAudioList;
	PropertyOffset audioCount;
};
inline PropertyOffsets_ConAudioList PropOffsets_ConAudioList;

// ConSys.ConCamera
struct PropertyOffsets_ConCamera
{
	PropertyOffset Rotation;
	PropertyOffset bCameraLocationSaved;
	PropertyOffset bDebug;
	PropertyOffset bInteractiveCamera;
	PropertyOffset bUsingFallback;
	// Eight names are shared with the ConEventMoveCamera table: Rotation, cameraActor,
	// cameraOffset, cameraPosition, cameraType, centerModifier, distanceMultiplier and
	// heightModifier. Applying such an event means reading through that table and writing through
	// this one, member by member.
	PropertyOffset cameraActor;
	PropertyOffset cameraFallbackPositions;
	PropertyOffset cameraHeightPositions;
	PropertyOffset cameraMode;
	PropertyOffset cameraOffset;
	PropertyOffset cameraPosition;
	PropertyOffset cameraType;
	PropertyOffset centerModifier;
	PropertyOffset conLightSpeaker;
	PropertyOffset conLightSpeakingTo;
	PropertyOffset cosAngle;
	// Refers into cameraFallbackPositions, so it must be checked against the end of that list
	// before each further attempt and reset when a new shot begins.
	PropertyOffset currentFallback;
	PropertyOffset distanceMultiplier;
	PropertyOffset firstActor;
	PropertyOffset firstActorRotation;
	PropertyOffset heightFallbackTrigger;
	PropertyOffset heightModifier;
	PropertyOffset ignoreSetActors;
	// lastFirstActor and lastSecondActor remember earlier actors beside firstActor and
	// secondActor. Save the old pair before writing the new one, or the comparison always finds
	// them equal.
	PropertyOffset lastFirstActor;
	PropertyOffset lastLocation;
	PropertyOffset lastRotation;
	PropertyOffset lastSecondActor;
	PropertyOffset secondActor;
	PropertyOffset setActorCount;
};
inline PropertyOffsets_ConCamera PropOffsets_ConCamera;

// ConSys.ConChoice
struct PropertyOffsets_ConChoice
{
	PropertyOffset bDisplayAsSpeech;
	PropertyOffset choiceLabel;
	PropertyOffset choiceText;
	PropertyOffset flagRef;
	// Links the choices that start at ConEventChoice.ChoiceList and ends with null.
	PropertyOffset nextChoice;
	PropertyOffset skillLevelNeeded;
	// Names the skill, and skillLevelNeeded gives the level. The level has meaning only when a
	// skill is set, so test this reference for null first.
	PropertyOffset skillNeeded;
	PropertyOffset soundID;
};
inline PropertyOffsets_ConChoice PropOffsets_ConChoice;

// ConSys.ConEventAddCredits
struct PropertyOffsets_ConEventAddCredits
{
	PropertyOffset creditsToAdd;
};
inline PropertyOffsets_ConEventAddCredits PropOffsets_ConEventAddCredits;

// ConSys.ConEventAddGoal
struct PropertyOffsets_ConEventAddGoal
{
	// Distinguishes an event that completes a goal from one that adds it. In both cases goalName
	// identifies the goal, so it must match the name used when the goal was added.
	PropertyOffset bGoalCompleted;
	PropertyOffset bPrimaryGoal;
	PropertyOffset goalName;
	PropertyOffset goalText;
};
inline PropertyOffsets_ConEventAddGoal PropOffsets_ConEventAddGoal;

// ConSys.ConEventAddNote
struct PropertyOffsets_ConEventAddNote
{
	// Play state stored in the event itself. It lets a conversation that is played again skip a
	// note the player already has.
	PropertyOffset bNoteAdded;
	PropertyOffset noteText;
};
inline PropertyOffsets_ConEventAddNote PropOffsets_ConEventAddNote;

// ConSys.ConEventAddSkillPoints
struct PropertyOffsets_ConEventAddSkillPoints
{
	PropertyOffset awardMessage;
	PropertyOffset pointsToAdd;
};
inline PropertyOffsets_ConEventAddSkillPoints PropOffsets_ConEventAddSkillPoints;

// ConSys.ConEventAnimation
struct PropertyOffsets_ConEventAnimation
{
	PropertyOffset Sequence;
	PropertyOffset bFinishAnim;
	PropertyOffset bLoopAnim;
	// The actor reference, with eventOwnerName as the name it is looked up by. The name is fixed
	// data, while the actor exists only in a loaded level, so this can be null and must be tested.
	// ConEventTrade has the same pair.
	PropertyOffset eventOwner;
	PropertyOffset eventOwnerName;
};
inline PropertyOffsets_ConEventAnimation PropOffsets_ConEventAnimation;

// ConSys.ConEventCheckFlag
struct PropertyOffsets_ConEventCheckFlag
{
	PropertyOffset flagRef;
	// The label to go to when the flags match. Without a match the conversation goes on with the
	// event's nextEvent.
	PropertyOffset setLabel;
};
inline PropertyOffsets_ConEventCheckFlag PropOffsets_ConEventCheckFlag;

// ConSys.ConEventCheckObject
struct PropertyOffsets_ConEventCheckObject
{
	PropertyOffset ObjectName;
	PropertyOffset checkObject;
	// Works the other way round from setLabel in ConEventCheckFlag: this label is used when the
	// test fails, and success continues with the next event.
	PropertyOffset failLabel;
};
inline PropertyOffsets_ConEventCheckObject PropOffsets_ConEventCheckObject;

// ConSys.ConEventCheckPersona
struct PropertyOffsets_ConEventCheckPersona
{
	PropertyOffset Value;
	PropertyOffset condition;
	PropertyOffset jumpLabel;
	PropertyOffset personaType;
};
inline PropertyOffsets_ConEventCheckPersona PropOffsets_ConEventCheckPersona;

// ConSys.ConEventChoice
struct PropertyOffsets_ConEventChoice
{
	// Head of the list of choices, whose entries are read through PropOffsets_ConChoice.
	PropertyOffset ChoiceList;
	PropertyOffset bClearScreen;
};
inline PropertyOffsets_ConEventChoice PropOffsets_ConEventChoice;

// ConSys.ConEventComment
struct PropertyOffsets_ConEventComment
{
	PropertyOffset commentText;
};
inline PropertyOffsets_ConEventComment PropOffsets_ConEventComment;

// ConSys.ConEventJump
struct PropertyOffsets_ConEventJump
{
	PropertyOffset conID;
	// The target conversation, with jumpLabel as the place inside it. When this is null the label
	// is sought in the current conversation.
	PropertyOffset jumpCon;
	PropertyOffset jumpLabel;
};
inline PropertyOffsets_ConEventJump PropOffsets_ConEventJump;

// ConSys.ConEventMoveCamera
struct PropertyOffsets_ConEventMoveCamera
{
	PropertyOffset Rotation;
	PropertyOffset cameraActor;
	PropertyOffset cameraActorName;
	PropertyOffset cameraOffset;
	PropertyOffset cameraPosition;
	PropertyOffset cameraTransition;
	PropertyOffset cameraType;
	PropertyOffset centerModifier;
	PropertyOffset distanceMultiplier;
	PropertyOffset heightModifier;
};
inline PropertyOffsets_ConEventMoveCamera PropOffsets_ConEventMoveCamera;

// ConSys.ConEventSetFlag
struct PropertyOffsets_ConEventSetFlag
{
	// Has the same name and the same kind of list as in ConEventCheckFlag, but the values are
	// written to the flag store here, where that event compares them with it.
	PropertyOffset flagRef;
};
inline PropertyOffsets_ConEventSetFlag PropOffsets_ConEventSetFlag;

// ConSys.ConEventSpeech
struct PropertyOffsets_ConEventSpeech
{
	// Refers to a separate object that holds the text and the sound number, which are read through
	// PropOffsets_ConSpeech. Reading a spoken line therefore takes two lookups.
	PropertyOffset ConSpeech;
	PropertyOffset bBold;
	PropertyOffset bContinued;
	// speaker and speakingTo are actor references, each with a name beside it. An actor that has
	// left the level leaves a usable name but no usable reference.
	PropertyOffset speaker;
	PropertyOffset speakerName;
	PropertyOffset speakingTo;
	PropertyOffset speakingToName;
	PropertyOffset speechFont;
};
inline PropertyOffsets_ConEventSpeech PropOffsets_ConEventSpeech;

// ConSys.ConEventTrade
struct PropertyOffsets_ConEventTrade
{
	PropertyOffset eventOwner;
	PropertyOffset eventOwnerName;
};
inline PropertyOffsets_ConEventTrade PropOffsets_ConEventTrade;

// ConSys.ConEventTransferObject
struct PropertyOffsets_ConEventTransferObject
{
	PropertyOffset ObjectName;
	PropertyOffset failLabel;
	// Source and destination each have an actor and a name: fromActor with fromName, toActor with
	// toName. Swapping the from and to members compiles and reverses the transfer.
	PropertyOffset fromActor;
	PropertyOffset fromName;
	PropertyOffset giveObject;
	PropertyOffset toActor;
	PropertyOffset toName;
	PropertyOffset transferCount;
};
inline PropertyOffsets_ConEventTransferObject PropOffsets_ConEventTransferObject;

// ConSys.ConEventTrigger
struct PropertyOffsets_ConEventTrigger
{
	PropertyOffset triggerTag;
};
inline PropertyOffsets_ConEventTrigger PropOffsets_ConEventTrigger;

// ConSys.ConFlagRef
struct PropertyOffsets_ConFlagRef
{
	PropertyOffset FlagName;
	PropertyOffset Value;
	PropertyOffset expiration;
	// Links several flag conditions or assignments into one list, so a reader has to visit every
	// entry up to null rather than just the first.
	PropertyOffset nextFlagRef;
};
inline PropertyOffsets_ConFlagRef PropOffsets_ConFlagRef;

// ConSys.ConHistory
struct PropertyOffsets_ConHistory
{
	PropertyOffset Next;
	PropertyOffset bInfoLink;
	PropertyOffset conOwnerName;
	// Head of the recorded lines, with lastEvent as the tail. Adding a line links it after the old
	// tail and then moves the tail; for an empty record both ends have to be set.
	PropertyOffset firstEvent;
	PropertyOffset lastEvent;
	PropertyOffset strDescription;
	PropertyOffset strLocation;
};
inline PropertyOffsets_ConHistory PropOffsets_ConHistory;

// ConSys.ConHistoryEvent
struct PropertyOffsets_ConHistoryEvent
{
	// Seven tables have a link named Next: ConHistory, ConHistoryEvent, ConItem, ConListItem,
	// Augmentation, DeusExLog and Skill. The classes differ, so the offsets may too, and a generic
	// list walk must be given the one for its node class.
	PropertyOffset Next;
	PropertyOffset Speech;
	PropertyOffset conSpeaker;
	PropertyOffset soundID;
};
inline PropertyOffsets_ConHistoryEvent PropOffsets_ConHistoryEvent;

// ConSys.ConItem
struct PropertyOffsets_ConItem
{
	// The listed object, held by a separate node so that one object can be in several lists. The
	// node does not say which class it holds, so the reader must know or check that before
	// applying another table.
	PropertyOffset ConObject;
	PropertyOffset Next;
};
inline PropertyOffsets_ConItem PropOffsets_ConItem;

// ConSys.ConListItem
struct PropertyOffsets_ConListItem
{
	PropertyOffset Next;
	// Refers to a conversation, while Next refers to another list node. PropOffsets_Conversation
	// applies to the first and this table to the second.
	PropertyOffset con;
};
inline PropertyOffsets_ConListItem PropOffsets_ConListItem;

// ConSys.ConSpeech
struct PropertyOffsets_ConSpeech
{
	PropertyOffset Speech;
	PropertyOffset soundID;
};
inline PropertyOffsets_ConSpeech PropOffsets_ConSpeech;

// ConSys.ConversationList
struct PropertyOffsets_ConversationList
{
	PropertyOffset conversations;
	PropertyOffset missionDescription;
	// The DeusExLevelInfo table has a missionNumber as well. Comparing the two picks the
	// conversations for a level, and each side is read through its own table.
	PropertyOffset missionNumber;
};
inline PropertyOffsets_ConversationList PropOffsets_ConversationList;

// ConSys.ConversationMissionList
struct PropertyOffsets_ConversationMissionList
{
	PropertyOffset missions;
};
inline PropertyOffsets_ConversationMissionList PropOffsets_ConversationMissionList;

// DeusEx.Augmentation
struct PropertyOffsets_Augmentation
{
	PropertyOffset ActivateSound;
	PropertyOffset AlwaysActiveLabel;
	PropertyOffset AugActivated;
	PropertyOffset AugAlreadyHave;
	PropertyOffset AugDeactivated;
	PropertyOffset AugLocsText;
	PropertyOffset AugNowHave;
	PropertyOffset AugNowHaveAtLevel;
	PropertyOffset AugmentationLocation;
	PropertyOffset AugmentationName;
	PropertyOffset CanUpgradeLabel;
	// Index into LevelValues, starting at zero, with MaxLevel as the highest value allowed. A
	// MaxLevel of 3 therefore goes with 4 values, and an upgrade must be refused once the two are
	// equal.
	PropertyOffset CurrentLevel;
	PropertyOffset CurrentLevelLabel;
	// Written with a capital A in the middle, unlike AugDeactivated above. C++ code has to use
	// this spelling.
	PropertyOffset DeActivateSound;
	PropertyOffset Description;
	PropertyOffset EnergyRate;
	PropertyOffset EnergyRateLabel;
	PropertyOffset HotKeyNum;
	PropertyOffset Icon;
	PropertyOffset IconHeight;
	PropertyOffset IconWidth;
	PropertyOffset LevelValues;
	PropertyOffset LoopSound;
	PropertyOffset MPConflictSlot;
	PropertyOffset MPInfo;
	PropertyOffset MaxLevel;
	PropertyOffset MaximumLabel;
	PropertyOffset Next;
	PropertyOffset OccupiesSlotLabel;
	PropertyOffset Player;
	PropertyOffset bAlwaysActive;
	PropertyOffset bAutomatic;
	PropertyOffset bBoosted;
	// An augmentation object can exist without the player owning it, so a walk over the list must
	// test this flag. bIsActive is a separate question that matters once this one is set.
	PropertyOffset bHasIt;
	PropertyOffset bIsActive;
	PropertyOffset bUsingMedbot;
	PropertyOffset smallIcon;
};
inline PropertyOffsets_Augmentation PropOffsets_Augmentation;

// DeusEx.AugmentationManager
struct PropertyOffsets_AugmentationManager
{
	PropertyOffset AugLocationFull;
	PropertyOffset AugLocs;
	// Head of the list linked by PropOffsets_Augmentation.Next. augClasses holds classes rather
	// than these objects, so changing an entry there does not change an augmentation that already
	// exists.
	PropertyOffset FirstAug;
	PropertyOffset NoAugInSlot;
	PropertyOffset Player;
	PropertyOffset augClasses;
	PropertyOffset defaultAugs;
};
inline PropertyOffsets_AugmentationManager PropOffsets_AugmentationManager;

// DeusEx.DataVaultImageNote
struct PropertyOffsets_DataVaultImageNote
{
	PropertyOffset bExpanded;
	PropertyOffset nextNote;
	PropertyOffset noteText;
	PropertyOffset posX;
	PropertyOffset posY;
};
inline PropertyOffsets_DataVaultImageNote PropOffsets_DataVaultImageNote;

// DeusEx.DeusExLevelInfo
struct PropertyOffsets_DeusExLevelInfo
{
	PropertyOffset ConversationPackage;
	PropertyOffset MapAuthor;
	// MapName and MissionLocation also occur in the DeusExSaveInfo table. A save record has its
	// own copies, so it can be listed without the level being loaded.
	PropertyOffset MapName;
	PropertyOffset MissionLocation;
	PropertyOffset Script;
	PropertyOffset TrueNorth;
	PropertyOffset bMultiPlayerMap;
	PropertyOffset missionNumber;
	PropertyOffset startupMessage;
};
inline PropertyOffsets_DeusExLevelInfo PropOffsets_DeusExLevelInfo;

// DeusEx.DeusExLog
struct PropertyOffsets_DeusExLog
{
	PropertyOffset Next;
	PropertyOffset Text;
};
inline PropertyOffsets_DeusExLog PropOffsets_DeusExLog;

// DeusEx.LaserIterator
struct PropertyOffsets_LaserIterator
{
	PropertyOffset Beams;
	PropertyOffset NextItem;
	PropertyOffset SavedRot;
	PropertyOffset bRandomBeam;
	PropertyOffset prevRand;
	// Spelled with a small l, while savedLoc below has a capital L and SavedRot starts with a
	// capital S.
	PropertyOffset prevloc;
	PropertyOffset proxy;
	PropertyOffset savedLoc;
};
inline PropertyOffsets_LaserIterator PropOffsets_LaserIterator;

// DeusEx.Skill
struct PropertyOffsets_Skill
{
	// CurrentLevel and LevelValues have the same names in the Augmentation table, but there is no
	// MaxLevel here, so the upper limit of the index cannot be taken from a property of this
	// table.
	PropertyOffset CurrentLevel;
	PropertyOffset Description;
	PropertyOffset LevelValues;
	PropertyOffset Next;
	PropertyOffset Player;
	PropertyOffset SkillAtMaximum;
	PropertyOffset SkillIcon;
	PropertyOffset SkillName;
	PropertyOffset bAutomatic;
	PropertyOffset bConversationBased;
	PropertyOffset cost;
	PropertyOffset itemNeeded;
	PropertyOffset skillLevelStrings;
};
inline PropertyOffsets_Skill PropOffsets_Skill;

// DeusEx.SkillManager
struct PropertyOffsets_SkillManager
{
	// Head of the list linked by PropOffsets_Skill.Next. NoSkillMessage and the other messages
	// belong to the manager, not to a single skill.
	PropertyOffset FirstSkill;
	PropertyOffset NoSkillMessage;
	PropertyOffset NoToolMessage;
	PropertyOffset Player;
	PropertyOffset SuccessMessage;
	PropertyOffset YourSkillLevelAt;
	PropertyOffset skillClasses;
};
inline PropertyOffsets_SkillManager PropOffsets_SkillManager;

// Extension.Flag
struct PropertyOffsets_Flag
{
	PropertyOffset FlagBase;
	PropertyOffset FlagName;
	PropertyOffset expiration;
	PropertyOffset flagHash;
	// Tells which of the seven value classes below the flag is. It must be read through this table
	// first, and then the value through the matching one, such as PropOffsets_FlagInt. Using
	// another value table reads the bytes as the wrong type.
	PropertyOffset flagType;
	PropertyOffset nextFlag;
};
inline PropertyOffsets_Flag PropOffsets_Flag;

// Extension.FlagBool
struct PropertyOffsets_FlagBool
{
	// A script bool is one bit of a 32-bit word, so the stored word can be nonzero while this flag
	// is clear. Test the bit rather than the word.
	PropertyOffset bValue;
};
inline PropertyOffsets_FlagBool PropOffsets_FlagBool;

// Extension.FlagByte
struct PropertyOffsets_FlagByte
{
	// Occupies a single byte. Reading or writing four bytes here would take in whatever lies next
	// to it.
	PropertyOffset byteValue;
};
inline PropertyOffsets_FlagByte PropOffsets_FlagByte;

// Extension.FlagFloat
struct PropertyOffsets_FlagFloat
{
	// Has the same width as an int, so a mix-up with intValue goes unnoticed: a stored 1.0 read as
	// an integer gives 1065353216.
	PropertyOffset floatValue;
};
inline PropertyOffsets_FlagFloat PropOffsets_FlagFloat;

// Extension.FlagInt
struct PropertyOffsets_FlagInt
{
	PropertyOffset intValue;
};
inline PropertyOffsets_FlagInt PropOffsets_FlagInt;

// Extension.FlagName
struct PropertyOffsets_FlagName
{
	// An Unreal name is an index into the global name table, not a string. Names are compared as
	// such, and their text has to be looked up.
	PropertyOffset nameValue;
};
inline PropertyOffsets_FlagName PropOffsets_FlagName;

// Extension.FlagRotator
struct PropertyOffsets_FlagRotator
{
	// Three 32-bit integers in which 65536 is a full turn, so 90 degrees is 16384. Values are not
	// in degrees or radians and may lie outside a single turn.
	PropertyOffset rotatorValue;
};
inline PropertyOffsets_FlagRotator PropOffsets_FlagRotator;

// Extension.FlagVector
struct PropertyOffsets_FlagVector
{
	// Three floats, 12 bytes in all, the same size as a rotator. A copy through the wrong one of
	// the two tables therefore fits and gives meaningless numbers instead of an error.
	PropertyOffset vectorValue;
};
inline PropertyOffsets_FlagVector PropOffsets_FlagVector;

// Extension.TabGroupWindow
struct PropertyOffsets_TabGroupWindow
{
	// Opposite in direction to bSizeParentToChildren, yet a separate flag. With both set, parent
	// and children would each take their size from the other, so code that sets one should look at
	// the other.
	PropertyOffset bSizeChildrenToParent;
	PropertyOffset bSizeParentToChildren;
	// Holds the windows of the group in column order, and rowMajorWindowList holds them in row
	// order. Adding or removing a window affects both lists, along with the colMajorIndex and
	// rowMajorIndex of the windows concerned.
	PropertyOffset colMajorWindowList;
	PropertyOffset firstAbsX;
	PropertyOffset firstAbsY;
	PropertyOffset rowMajorWindowList;
	PropertyOffset tabGroupIndex;
};
inline PropertyOffsets_TabGroupWindow PropOffsets_TabGroupWindow;
