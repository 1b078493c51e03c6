#include "deusexpackages.h"

#include "core/errors.h"
#include "package/packageformat.h"

#include "textfixtures.h"

#include <algorithm>
#include <sstream>

namespace enginetest
{
	namespace
	{
		// One class as a row of string literals, which live as long as the program, so plain
		// pointers are enough. An empty property string stands for a class that declares nothing
		// itself.
		struct ClassLine
		{
			const char* Name;
			// A base in the same package is written as a bare name, one in another package as
			// "Package.Class". Code that compares bases cuts off everything up to the dot, so
			// class names have to be unique across the packages.
			const char* Base;
			// The declared properties, each name:type with the type b (bool),
			// f (float), y (byte), n (name), s (string), o (object), v (a
			// vector's floats), rect (a clip rectangle's four floats), rot
			// (a rotator's ints), r32 (32 actor records of 16 bytes), o64
			// (64 object references), n4 (four names), alliances (sixteen
			// structs of an alliance's name, level, agitation and a bool), ao
			// (a dynamic array of object references), or an int without a
			// type.
			const char* Properties;
		};

		struct PackageLines
		{
			const char* Name;
			std::vector<ClassLine> Classes;
		};

		// The table is built once, on the first call, and handed out as a const reference. Callers
		// that want to change or move records work on the copies DeusExStandInPackages makes.
		const std::vector<PackageLines>& Lines()
		{
			// Both levels of order count. Extension precedes DeusEx because DeusExPlayer derives
			// from Extension.PlayerPawnExt, and within a package Window precedes TextWindow, which
			// precedes ButtonWindow. A class placed before its base would be laid out in memory
			// under the plain Object class, and would survive when its base is left out on disk.
			static const std::vector<PackageLines> lines = {
		{ "Extension",
			{
				{ "ExtensionObject", "Core.Object", "" },
				{ "Window", "ExtensionObject", "Background:o Height:f SoundVolume:f TextColor Width:f X:f Y:f acceleratorKey att bBeingDestroyed:b bConfigured:b bDrawRawBackground:b bIsInitialized:b bIsSelectable:b bIsSensitive:b bIsVisible:b bLastHeightSpecified:b bLastWidthSpecified:b bNeedsQuery:b bNeedsReconfigure:b bSmoothBackground:b bSpecialText:b bStretchBackground:b bTextTranslucent:b bTickEnabled:b backgroundStyle:y boldFont:o clientObject:o colMajorIndex defaultCursor:o defaultCursorColor defaultCursorShadow:o defaultHotX:f defaultHotY:f firstChild:o firstTimer focusSound:o freeTimer gGc hMargin0:f hMargin1:f hardcodedHeight:f hardcodedWidth:f holdHeight holdWidth holdX holdY invisibleSound:o lastChild:o lastQueryHeight:f lastQueryWidth:f lastSpecifiedHeight lastSpecifiedWidth lockCount maxClicks nextSibling:o normalFont:o parentOwner:o prevSibling:o rowMajorIndex textPlane textVSpacing tileColor tilePlane unfocusSound:o vMargin0:f vMargin1:f visibleSound:o wGc winClipRect winHAlign:y winParent winVAlign:y windowType" },
				{ "BorderWindow", "Window", "BottomMargin DragX DragY MoveCursor:o TopMargin bDownDrag:b bLeftDrag:b bMarginsFromBorder:b bResizeable:b bRightDrag:b bSmoothBorder:b bStretchBorder:b bUpDrag:b borderBottom:o borderBottomLeft:o borderBottomRight:o borderLeft:o borderRight:o borderStyle borderTop:o borderTopLeft:o borderTopRight:o center:o childBottomMargin:f childLeftMargin:f childRightMargin:f childTopMargin:f dragHeight dragWidth hMoveCursor:o lastMouseX lastMouseY leftMargin rightMargin tlMoveCursor:o trMoveCursor:o vMoveCursor:o" },
				{ "TextWindow", "Window", "HAlign:y MaxLines MinWidth:f Text:s VAlign:y bTextIsAccelerator:b bWordWrap:b hMargin:f minLines vMargin:f" },
				{ "ButtonWindow", "TextWindow", "Info activateDelay:f activateTimer bAutoRepeat:b bButtonPressed:b bEnableRightMouseClick:b bMousePressed:b clickSound:o curTextColor curTexture curTileColor initialDelay:f lastInputKey pressSound:o repeatRate:f repeatTime:f" },
				{ "ToggleWindow", "ButtonWindow", "disableSound:o enableSound:o" },
				{ "CheckboxWindow", "ToggleWindow", "bRightSide:b checkboxColor checkboxSpacing:f checkboxStyle:y textureHeight:f textureWidth:f toggleOff:o toggleOn:o" },
				{ "TabGroupWindow", "Window", "bSizeChildrenToParent:b bSizeParentToChildren:b colMajorWindowList firstAbsX firstAbsY rowMajorWindowList tabGroupIndex" },
				{ "ClipWindow", "TabGroupWindow", "areaHSize areaVSize bFillWindow:b bForceChildHeight:b bForceChildWidth:b bSnapToUnits:b childH childHSize childV childVSize hMult prefHUnits prefVUnits vMult" },
				{ "ComputerWindow", "Window", "FontColor Player TextWindow TextX TextY bComputerStartInvoked:b bCursorVisible:b bEchoKey:b bFirstTick:b bGamePaused:b bIgnoreGamePaused:b bIgnoreTick:b bInvokeComputerStart:b bLastLineWrapped:b bPauseProcessing:b bShowCursor:b bWaitingForKey:b bWordWrap:b backgroundTextures colGraphicTile computerSoundVolume cursorBlinkSpeed:f cursorColor cursorHeight cursorNextEvent cursorTexture cursorWidth displayBuffer eventTimeInterval:f fadeOutStart fadeOutTimer fadeSpeed:f fontHeight fontWidth inputKey inputMask inputWindow queuedBuffer queuedBufferStart textCols textFont:o textRows textSound throttle timeCurrent timeLastEvent timeNextEvent typingSound" },
				{ "LargeTextWindow", "TextWindow", "lineHeight queryRowData queryTextParams rowData tempRowData textParams vSpace" },
				{ "EditWindow", "LargeTextWindow", "bCursorShowing:b bDragging:b bEditable:b bSelectWords:b bSingleLine:b bUppercaseOnly:b blinkDelay:f blinkPeriod:f blinkStart:f bufferList currentUndo deleteSound:o dragDelay editCursor:o editCursorColor editCursorShadow:o enterSound:o insertColor insertHeight insertHookPos insertPos insertPrefHeight:f insertPrefWidth:f insertPreferredCol insertTexture:o insertType:y insertWidth insertX insertY inverseColor lastConfigHeight lastConfigWidth maxSize maxUndos moveSound:o selectColor selectEnd selectEndRow selectEndX selectStart selectStartRow selectStartX selectTexture:o showAreaHeight showAreaWidth showAreaX showAreaY typeSound:o unchangedUndo" },
				{ "ExtString", "Core.Object", "Text:s speechPage" },
				{ "FlagBase", "ExtensionObject", "defaultFlagExpiration hashTable:o64" },
				{ "GC", "ExtensionObject", "Canvas:o HAlign:y PolyFlags Style:y TextColor VAlign:y bDrawEnabled:b bFree:b bMasked:b bModulated:b bParseMetachars:b bSmoothed:b bTextTranslucent:b bTranslucent:b bWordWrap:b baselineOffset:f boldFont:o gcClipRect:rect gcCount gcFree:o gcOwner:o gcStack:o hMultiplier:f normalFont:o textPlane textPolyFlags textVSpacing:f tileColor tilePlane underlineHeight:f underlineTexture:o vMultiplier:f" },
				{ "ListWindow", "Window", "ActivateSound:o Delimiter:s anchorLine bAutoExpandColumns:b bAutoSort:b bDragging:b bHotKeys:b bMultiSelect:b colMargin:f cols focusColor focusLine focusTexture:o focusThickness:f highlightColor highlightTexture:o hotKeyCol hotKeyString hotKeyTimer inverseColor lastIndex lineSize:f moveSound:o numSelected remainingDelay rowMargin:f rows" },
				{ "ModalWindow", "TabGroupWindow", "acceleratorTable bDirtyAccelerators:b focusMode:y preferredFocus:o tabGroupWindowList" },
				{ "PlayerPawnExt", "Engine.PlayerPawn", "FlagBase:o RootWindow:o actorCount actorList:r32 BlendAnimLast BlendAnimMinRate OldBlendAnimRate SimBlendAnim BindName:s BarkBindName:s FamiliarName:s UnfamiliarName:s ConListItems:o LastConEndTime ConStartInterval VisUpdateTime CurrentVisibility LastVisibility SmellClass LastSmellNode bOwned:b bVisionImportant:b bCanGlide:b HealthHead HealthTorso HealthLegLeft HealthLegRight HealthArmLeft HealthArmRight bIsSpeaking:b bWasSpeaking:b lastPhoneme nextPhoneme animTimer bOnFire:b burnTimer AIHorizontalFov AspectRatio AngularResolution MinAngularSize VisibilityThreshold SmellThreshold Alliance:n AIAddViewRotation" },
				{ "RadioBoxWindow", "TabGroupWindow", "bOneCheck:b currentSelection toggleButtons" },
				{ "RootWindow", "ModalWindow", "DefaultMoveCursor:o FocusWindow:o MouseX:f MouseY:f TickCycles bClipRender:b bCursorVisible:b bMouseButtonLocked:b bMouseMoveLocked:b bMouseMoved:b bPositionalSound:b bRender:b bShowFrames:b bShowStats:b bStretchRawBackground:b clickCount debugTexture defaultEditCursor:o defaultHorizontalMoveCursor:o defaultTopLeftMoveCursor:o defaultTopRightMoveCursor:o defaultVerticalMoveCursor:o firstButtonMouseX firstButtonMouseY frameTimer grabbedWindow:o hMultiplier handleKeyboardRef handleMouseRef initCount keyDownMap lastButtonPress lastButtonType lastButtonWindow:o lastMouseWindow:o maxMouseDist multiClickTimeout nextRootWindow paintCycles parentPawn:o prevMouseX:f prevMouseY:f rawBackground:o rawBackgroundHeight:f rawBackgroundWidth:f rawColor renderHeight:f renderWidth:f renderX:f renderY:f rootFrame snapshotHeight snapshotWidth vMultiplier" },
				{ "ScaleManagerWindow", "Window", "Scale:o Spacing:f bStretchScaleField:b bStretchValueField:b childHAlign:y childVAlign:y decButton:o incButton:o marginHeight:f marginWidth:f orientation:y valueField:o" },
				{ "ScaleWindow", "Window", "RemainingTime ThumbHeight:f ThumbWidth:f absEndScale absStartScale bDraggingThumb:b bDrawEndTicks:b bRepeatScaleTexture:b bRepeatThumbTexture:b bSpanThumb:b bStretchScale:b borderPattern:o clickSound:o currentPos dragSound:o endOffset:f enumStrings fromValue:f initialDelay initialPos marginHeight:f marginWidth:f mousePos numPositions orientation:y postCapH postCapHeight:f postCapTexture:o postCapW postCapWidth:f postCapXOff postCapYOff preCapH preCapHeight:f preCapTexture:o preCapW preCapWidth:f preCapXOff preCapYOff repeatDir repeatRate scaleBorderColor scaleBorderSize:f scaleColor scaleH scaleHeight:f scaleStyle:y scaleTexture:o scaleW scaleWidth:f scaleX scaleY setSound:o spanRange startOffset:f thumbBorderColor thumbBorderSize:f thumbColor thumbH thumbStep thumbStyle:y thumbTexture:o thumbW thumbX thumbY tickColor tickH tickHeight:f tickStyle:y tickTexture:o tickW tickWidth:f tickX tickY toValue:f valueFmt:s" },
				{ "ScrollAreaWindow", "Window", "ClipWindow:o DownButton:o LeftButton:o RightButton:o UpButton:o bHLastShow:b bHideScrollbars:b bVLastShow:b hScale:o hScaleMgr:o marginHeight:f marginWidth:f scrollbarDistance:f vScale:o vScaleMgr:o" },
				{ "TextLogWindow", "TextWindow", "Lines bPaused:b bTooTall:b textTimeout:f" },
				{ "TileWindow", "Window", "bEqualHeight:b bEqualWidth:b bFillParent:b bWrap:b hChildAlign:y hDirection:y hMargin:f majorSpacing:f minorSpacing:f orientation:y rowArray vChildAlign:y vDirection:y vMargin:f" },
				{ "ViewportWindow", "Window", "DefaultColor DefaultTexture:o FOV:f Location:v Rotation:rot bClearZ:b bEnableViewport:b bOriginActorDestroyed:b bShowActor:b bShowWeapons:b bUseEyeHeight:b bUseViewRotation:b bWatchEyeHeight:b lastLocation:v lastRotation:rot originActor:o relLocation:v relRotation:rot viewportFrame watchActor:o" },
				{ "Flag", "ExtensionObject", "FlagBase:o FlagName:n expiration flagHash flagType:y nextFlag:o" },
				{ "FlagBool", "Flag", "bValue:b" },
				{ "FlagByte", "Flag", "byteValue:y" },
				{ "FlagFloat", "Flag", "floatValue:f" },
				{ "FlagInt", "Flag", "intValue" },
				{ "FlagName", "Flag", "nameValue:n" },
				{ "FlagRotator", "Flag", "rotatorValue:rot" },
				{ "FlagVector", "Flag", "vectorValue:v" },
			} },
		{ "DeusEx",
			{
				{ "DeusExDecoration", "Engine.Decoration", "Flammability FragType HitPoints ItemArticle ItemName NextLabel NextState bCanBeBase:b bExplosive:b bFlammable:b bFloating:b bGenerateFlies:b bHighlight:b bInvincible:b explosionDamage explosionRadius flyGen gradualHurtCounter gradualHurtSteps minDamageThreshold moverTag origRot pushSoundId BlendAnimLast BlendAnimMinRate OldBlendAnimRate SimBlendAnim BindName:s BarkBindName:s FamiliarName:s UnfamiliarName:s ConListItems:o LastConEndTime ConStartInterval VisUpdateTime CurrentVisibility LastVisibility SmellClass LastSmellNode bOwned:b bVisionImportant:b" },
				{ "DeusExPlayer", "Extension.PlayerPawnExt", "ActiveComputer AddedNanoKey AugPrefs AugmentationSystem BarkManager BleedRate BurnString CanCarryOnlyOne CannotDropHere CannotLift ClientinHandPending ClotPeriod CombatDifficulty ConHistory:o ConPlay ConversationActor Credits DXGame DamageShield DataLinkPlay DropCounter Energy EnergyDepleted EnergyDrain EnergyDrainTotal EnergyMax FirstGoal FirstImage:o FirstLog:o FirstNote FlashTimer FloorMaterial FrobTarget FrobTime GlobalDebugObj GoalAdded HUDThemeName HandsFull HeadString HealedPointLabel HealedPointsLabel InventoryFull JoltMagnitude KeyList KeyRing LastGoal LastLog LastNote LastRefreshTime LastinHand LegsString MPDamageMult MaxFrobDistance MaxRegenPoint MenuThemeName NextMap NintendoImmunityTime NintendoImmunityTimeLeft NoRoomToLift NoneString NoteAdded PlayerSkin PoisonString PrimaryGoalCompleted QuickSaveGameTitle RegenRate RunSilentValue SecondaryGoalCompleted ServerTimeDiff ServerTimeLastRefresh ShieldStatus ShieldTimer SkillPointsAvail SkillPointsAward SkillPointsTotal SkillSystem TakenOverString ThemeManager TooHeavyToLift TooMuchAmmo TorsoString TruePlayerName UIBackground ViewModelActor WallMaterial WallNormal WarrenSlot WarrenTimer WeaponUnCloak WithString WithTheString aDrone bAlwaysRun:b bAmmoDisplayVisible:b bAskedToTrain:b bAugDisplayVisible:b bAutoReload:b bBeltIsMPInventory:b bBuySkills:b bCanLean:b bCompassVisible:b bConfirmNoteDeletes:b bConfirmSaveDeletes:b bCrosshairVisible:b bCrouchOn:b bDisplayAllGoals:b bDisplayAmmoByClip:b bDisplayCompletedGoals:b bFirstOptionsSynced:b bForceDuck:b bHUDBackgroundTranslucent:b bHUDBordersTranslucent:b bHUDBordersVisible:b bHUDShowAllAugs:b bHelpMessages:b bHitDisplayVisible:b bIgnoreNextShowMenu:b bInHandTransition:b bKillerProfile:b bMenusTranslucent:b bNPCHighlighting:b bNintendoImmunity:b bObjectBeltVisible:b bObjectNames:b bQuotesEnabled:b bSavingSkillsAugs:b bSecondOptionsSynced:b bShowAmmoDescriptions:b bSpyDroneActive:b bStartNewGameAfterIntro:b bStartingNewGame:b bSubtitles:b bToggleCrouch:b bToggleWalk:b bWarrenEMPField:b bWasCrouchOn:b curLeanDist drugEffectTimer inHand inHandPending invSlots invulnSph killProfile lastFirstPersonConvoActor lastFirstPersonConvoTime lastThirdPersonConvoActor lastThirdPersonConvoTime lastbDuck logTimeout maxInvCols maxInvRows maxLogLines mpMsgCode mpMsgFlags mpMsgOptionalParam mpMsgOptionalString mpMsgServerFlags mpMsgTime musicChangeTimer musicCheckTimer musicMode myBurner myKiller myPoisoner myProjKiller myTurretKiller poisonCounter poisonDamage poisonTimer prevLeanDist saveCount saveTime savedSection spyDroneLevel spyDroneLevelValue strStartMap swimBubbleTimer swimDuration swimTimer translucencyLevel" },
				{ "DeusExSaveInfo", "Core.Object", "Day Description:s DirectoryIndex Hour MapName:s Minute MissionLocation:s Month Second Snapshot:o Year bCheatsEnabled:b saveCount saveTime" },
				{ "DumpLocation", "Core.Object", "Player currentDumpFileIndex currentDumpFileLocation currentDumpLocation currentDumpLocationIndex currentUser dumpFile dumpFileDirectory dumpLocationCount" },
				{ "GameDirectory", "Core.Object", "currentFilter:s directoryList gameDirectoryType:y loadedSaveInfoPointers:ao tempSaveInfo:o" },
				{ "ParticleIterator", "Engine.RenderIterator", "OwnerDrawScale OwnerLifeSpan OwnerRiseRate OwnerZoneGravity Particles bOwnerFades:b bOwnerScales:b bOwnerUsesGravity:b nextFreeParticle proxy" },
				{ "ScriptedPawn", "Engine.Pawn", "ActorAvoiding AgitationCheckTimer AgitationDecayRate AgitationSustainTime AgitationTimer AlarmActor AlarmTimer AlliancesEx:alliances AvoidAccuracy AvoidBumpTimer AvoidWallTimer BackpedalTimer BaseAccuracy BaseAssHeight BeamCheckTimer BleedRate BodyIndex BurnPeriod CarcassCheckTimer CarcassHateTimer CarcassTimer CarcassType Carcasses:n4 CheckPeriod CloakEMPTimer CloakThreshold CloseCombatMult ClotPeriod ConvOrderTag ConvOrders ConversationActor Cowardice CrouchRate CrouchTimer CycleCandidate CycleCumulative CycleDistance CyclePeriod CycleTimer DeathTimer DesiredPrePivot DestAttempts DistressTimer DropCounter EnemyLastSeen EnemyReadiness EnemyTimeout EnemyTimer FearDecayRate FearLevel FearSustainTime FearTimer FireAngle FireElevation FireTimer FutzTimer HarmAccuracy HomeActor HomeExtent HomeLoc HomeRot HomeTag InitialAlliances InitialInventory LastDestLoc LastDestPoint LastPainAnim LastPainTime MaxProvocations MinHealth MinRange NextAnim NextDirection NumCarcasses ObstacleTimer OrderActor OrderTag Orders PlayerAgitationTimer PotentialEnemyAlliance PotentialEnemyTimer PrePivotOffset PrePivotTime ProjectileSpeed RaiseAlarm RandomWandering ReactionLevel ReloadTimer Restlessness SeatActor SeatHack SeatLocation SeatSlot SeekLevel SeekPawn SeekType ShadowScale SightPercentage SpecialTimer SprintRate StandRate SurprisePeriod TakeHitTimer TurnDirection WalkSound WalkingSpeed Wanderlust WeaponTimer WorldPosition bAcceptBump:b bAimForHead:b bAlliancesChanged:b bAlwaysPatrol:b bAttacking:b bAvoidAim:b bAvoidHarm:b bBurnedToDeath:b bCanBleed:b bCanConverse:b bCanCrouch:b bCanFire:b bCanSit:b bCanTurnHead:b bClearedObstacle:b bCloakOn:b bConvEndState:b bConversationEndedNormally:b bCower:b bCrouching:b bDancing:b bDefendHome:b bDisappear:b bDistressed:b bEmitDistress:b bEnableCheckDest:b bFacingTarget:b bFearAlarm:b bFearCarcass:b bFearDistress:b bFearHacking:b bFearIndirectInjury:b bFearInjury:b bFearProjectiles:b bFearShot:b bFearWeapon:b bHasCloak:b bHasShadow:b bHateCarcass:b bHateDistress:b bHateHacking:b bHateIndirectInjury:b bHateInjury:b bHateShot:b bHateWeapon:b bHighlight:b bHokeyPokey:b bImportant:b bInConversation:b bInTransientState:b bInWorld:b bInitialized:b bInterruptSeek:b bInterruptState:b bInvincible:b bKeepWeaponDrawn:b bLeaveAfterFleeing:b bLikesNeutral:b bLookingForAlarm:b bLookingForCarcass:b bLookingForDistress:b bLookingForEnemy:b bLookingForFutz:b bLookingForHacking:b bLookingForIndirectInjury:b bLookingForInjury:b bLookingForLoudNoise:b bLookingForProjectiles:b bLookingForShot:b bLookingForWeapon:b bMustFaceTarget:b bNoNegativeAlliances:b bPausing:b bPlayIdle:b bReactAlarm:b bReactCarcass:b bReactDistress:b bReactFutz:b bReactLoudNoise:b bReactPresence:b bReactProjectiles:b bReactShot:b bReadyToReload:b bReverseAlliances:b bRunningStealthy:b bSeatHackUsed:b bSeatLocationValid:b bSeekCover:b bSeekLocation:b bSeekPostCombat:b bShowPain:b bSitAnywhere:b bSitInterpolation:b bSitting:b bSpawnBubbles:b bSprint:b bStandInterpolation:b bStaring:b bStunned:b bTickVisibleOnly:b bUseFallbackWeapons:b bUseFirstSeatOnly:b bUseHome:b bUseSecondaryAttack:b bWalkAround:b bWorldBlockActors:b bWorldBlockPlayers:b bWorldCollideActors:b cycleIndex destLoc destPoint lastPoints maxRange poisonCounter poisonDamage poisonTimer poisoner remainingSitTime remainingStandTime runAnimMult seekDistance sleepTime swimBubbleTimer useLoc useRot walkAnimMult BlendAnimLast BlendAnimMinRate OldBlendAnimRate SimBlendAnim BindName:s BarkBindName:s FamiliarName:s UnfamiliarName:s ConListItems:o LastConEndTime ConStartInterval VisUpdateTime CurrentVisibility LastVisibility SmellClass LastSmellNode bOwned:b bVisionImportant:b bCanGlide:b HealthHead HealthTorso HealthLegLeft HealthLegRight HealthArmLeft HealthArmRight bIsSpeaking:b bWasSpeaking:b lastPhoneme nextPhoneme animTimer bOnFire:b burnTimer AIHorizontalFov AspectRatio AngularResolution MinAngularSize VisibilityThreshold SmellThreshold Alliance:n AIAddViewRotation KillCount bBlockSight:b bDeleteMe:b" },
				{ "Augmentation", "Engine.Actor", "ActivateSound AlwaysActiveLabel AugActivated AugAlreadyHave AugDeactivated AugLocsText AugNowHave AugNowHaveAtLevel AugmentationLocation AugmentationName CanUpgradeLabel CurrentLevel CurrentLevelLabel DeActivateSound Description EnergyRate EnergyRateLabel HotKeyNum Icon IconHeight IconWidth LevelValues LoopSound MPConflictSlot MPInfo MaxLevel MaximumLabel Next OccupiesSlotLabel Player bAlwaysActive:b bAutomatic:b bBoosted:b bHasIt:b bIsActive:b bUsingMedbot:b smallIcon" },
				{ "AugmentationManager", "Engine.Actor", "AugLocationFull AugLocs FirstAug NoAugInSlot Player augClasses defaultAugs" },
				{ "DataVaultImageNote", "Core.Object", "bExpanded:b nextNote noteText posX posY" },
				{ "DeusExLevelInfo", "Engine.Info", "ConversationPackage MapAuthor MapName MissionLocation Script TrueNorth bMultiPlayerMap:b missionNumber startupMessage" },
				{ "DeusExLog", "Core.Object", "Next:o Text:s" },
				{ "LaserIterator", "Engine.RenderIterator", "Beams NextItem SavedRot bRandomBeam:b prevRand prevloc proxy savedLoc" },
				{ "Skill", "Engine.Actor", "CurrentLevel Description LevelValues Next Player SkillAtMaximum SkillIcon SkillName bAutomatic:b bConversationBased:b cost itemNeeded skillLevelStrings" },
				{ "SkillManager", "Engine.Actor", "FirstSkill NoSkillMessage NoToolMessage Player SuccessMessage YourSkillLevelAt skillClasses" },
			} },
		{ "DeusExText",
			{
				{ "DeusExTextParser", "Core.Object", "DefaultColor PlayerName:s Text bParagraphStarted:b lastColor lastEmailCC:s lastEmailFrom:s lastEmailName:s lastEmailSubject:s lastEmailTo:s lastFileDescription:s lastFileName:s lastName:n lastTag:y lastText:s playerFirstName:s tagEndPos textPos" },
			} },
		{ "ConSys",
			{
				{ "ConObject", "Core.Object", "" },
				{ "ConEvent", "ConObject", "Conversation:o Label:s eventType:y nextEvent:o" },
				{ "ConEventRandomLabel", "ConEvent", "bCycleEvents:b bCycleOnce:b bCycleRandom:b bLabelsCycled:b cycleIndex labels" },
				{ "Conversation", "ConObject", "CreatedBy Description audioPackageName:s bCanBeInterrupted:b bCannotBeInterrupted:b bDataLinkCon:b bDisplayOnce:b bFirstPerson:b bGenerateAudioNames:b bInvokeBump:b bInvokeFrob:b bInvokeRadius:b bInvokeSight:b bNonInteractive:b bRandomCamera:b conName:s conOwnerName:s conversationID eventList:o flagRefList lastPlayedTime ownerRefCount radiusDistance" },
				{ "ConAudioList", "ConObject", "ConAudioList audioCount" },
				{ "ConCamera", "ConObject", "Rotation bCameraLocationSaved:b bDebug:b bInteractiveCamera:b bUsingFallback:b cameraActor cameraFallbackPositions cameraHeightPositions cameraMode cameraOffset cameraPosition cameraType centerModifier conLightSpeaker conLightSpeakingTo cosAngle currentFallback distanceMultiplier firstActor firstActorRotation heightFallbackTrigger heightModifier ignoreSetActors lastFirstActor lastLocation lastRotation lastSecondActor secondActor setActorCount" },
				{ "ConChoice", "ConObject", "bDisplayAsSpeech:b choiceLabel choiceText flagRef nextChoice skillLevelNeeded skillNeeded soundID" },
				{ "ConEventAddCredits", "ConEvent", "creditsToAdd" },
				{ "ConEventAddGoal", "ConEvent", "bGoalCompleted:b bPrimaryGoal:b goalName goalText" },
				{ "ConEventAddNote", "ConEvent", "bNoteAdded:b noteText" },
				{ "ConEventAddSkillPoints", "ConEvent", "awardMessage pointsToAdd" },
				{ "ConEventAnimation", "ConEvent", "Sequence bFinishAnim:b bLoopAnim:b eventOwner:o eventOwnerName:s" },
				{ "ConEventCheckFlag", "ConEvent", "flagRef setLabel" },
				{ "ConEventCheckObject", "ConEvent", "ObjectName checkObject failLabel" },
				{ "ConEventCheckPersona", "ConEvent", "Value condition jumpLabel personaType" },
				{ "ConEventChoice", "ConEvent", "ChoiceList bClearScreen:b" },
				{ "ConEventComment", "ConEvent", "commentText" },
				{ "ConEventJump", "ConEvent", "conID jumpCon jumpLabel" },
				{ "ConEventMoveCamera", "ConEvent", "Rotation cameraActor:o cameraActorName:s cameraOffset cameraPosition cameraTransition cameraType centerModifier distanceMultiplier heightModifier" },
				{ "ConEventSetFlag", "ConEvent", "flagRef" },
				{ "ConEventSpeech", "ConEvent", "ConSpeech bBold:b bContinued:b speaker:o speakerName:s speakingTo:o speakingToName:s speechFont" },
				{ "ConEventTrade", "ConEvent", "eventOwner:o eventOwnerName:s" },
				{ "ConEventTransferObject", "ConEvent", "ObjectName failLabel fromActor:o fromName:s giveObject toActor:o toName:s transferCount" },
				{ "ConEventTrigger", "ConEvent", "triggerTag" },
				{ "ConFlagRef", "ConObject", "FlagName:n Value:b expiration nextFlagRef:o" },
				{ "ConHistory", "ConObject", "Next:o bInfoLink:b conOwnerName:s firstEvent:o lastEvent:o strDescription:s strLocation:s" },
				{ "ConHistoryEvent", "ConObject", "Next:o Speech:s conSpeaker:s soundID" },
				{ "ConItem", "ConObject", "ConObject:o Next:o" },
				{ "ConListItem", "ConObject", "Next:o con:o" },
				{ "ConSpeech", "ConObject", "Speech soundID" },
				{ "ConversationList", "ConObject", "conversations:o missionDescription missionNumber" },
				{ "ConversationMissionList", "ConObject", "missions:o" },
				{ "ConLight", "Engine.Light", "" },
				{ "ConEventEnd", "ConEvent", "" },
			} },
			};
			return lines;
		}

		// Splits a word at its colon and maps the short type to a property type and, for the
		// composite ones, an array dimension. "Height:f" becomes a FloatProperty named Height, and
		// "TextColor" becomes an IntProperty. A type that matches no branch also stays an
		// IntProperty, so a new short type needs its own branch.
		StandInProperty Parse(const std::string& word)
		{
			size_t colon = word.find(':');
			// Without a colon the position is npos, and substr(0, npos) takes the whole word, so
			// the name is right in both cases.
			StandInProperty property{ word.substr(0, colon), "IntProperty" };
			if (colon == std::string::npos)
				return property;
			std::string type = word.substr(colon + 1);
			if (type == "b")
				property.Type = "BoolProperty";
			else if (type == "f")
				property.Type = "FloatProperty";
			else if (type == "y")
				property.Type = "ByteProperty";
			else if (type == "n")
				property.Type = "NameProperty";
			else if (type == "s")
				property.Type = "StrProperty";
			else if (type == "o")
				property.Type = "ObjectProperty";
			else if (type == "v")
			{
				// A vector's three floats.
				property.Type = "FloatProperty";
				// The vector is one property with three elements and not three properties, so the
				// name "Location" leads to the start of 12 contiguous bytes.
				property.ArrayDimension = 3;
			}
			else if (type == "rect")
			{
				// A clip rectangle's four floats.
				property.Type = "FloatProperty";
				property.ArrayDimension = 4;
			}
			else if (type == "rot")
			{
				// A rotator's three ints.
				property.Type = "IntProperty";
				property.ArrayDimension = 3;
			}
			else if (type == "o64")
			{
				// 64 object references (the flag store's bucket heads).
				property.Type = "ObjectProperty";
				// The references form one array under one name, so the elements are reached by
				// index from a single offset.
				property.ArrayDimension = 64;
			}
			else if (type == "n4")
			{
				property.Type = "NameProperty";
				property.ArrayDimension = 4;
			}
			else if (type == "alliances")
			{
				// The type says only that it is a struct. Its members are not described here; the
				// in-memory layout makes them itself when it meets this type.
				property.Type = "StructProperty";
				property.ArrayDimension = 16;
			}
			else if (type == "ao")
				property.Type = "ArrayProperty";
			else if (type == "r32")
			{
				// 32 records of an actor and its count, 16 bytes each.
				property.Type = "ByteProperty";
				// The records are flattened to 32 * 16 = 512 plain bytes, which reserves the right
				// space without describing the fields. Bytes alone would need no alignment, so the
				// in-memory layout has to start arrays on 8 bytes itself.
				property.ArrayDimension = 32 * 16;
			}
			return property;
		}
	}

	// Every call builds new records from the tables, so a caller may move parts out of the result
	// without affecting the next caller.
	std::vector<StandInPackage> DeusExStandInPackages()
	{
		std::vector<StandInPackage> packages;
		for (const PackageLines& lines : Lines())
		{
			StandInPackage package{ lines.Name, {} };
			for (const ClassLine& line : lines.Classes)
			{
				StandInClass cls{ line.Name, line.Base, {} };
				// The words are split at white space, so the number of blanks between them does
				// not matter and an empty string gives no property at all. Their order is kept,
				// and the in-memory layout depends on it: neighbouring bools share a word, and an
				// int between them would end the run.
				std::istringstream words(line.Properties);
				std::string word;
				while (words >> word)
					cls.Properties.push_back(Parse(word));
				package.Classes.push_back(std::move(cls));
			}
			packages.push_back(std::move(package));
		}
		// This package has no row in the tables because it declares no class, only an object, and
		// the rows have no place for objects. It comes last, after ConSys, which declares the
		// object's class.
		packages.push_back(StandInPackage{ "DeusExConText", {}, { { "ConMissionList", "ConSys.ConversationMissionList" } } });
		return packages;
	}

	// Leaving out a class also leaves out what derives from it, directly or through other classes,
	// and the objects of those classes. Leaving out "Flag" drops FlagBool, FlagByte and the other
	// classes based on Flag, while FlagBase stays because its base is ExtensionObject.
	void WriteDeusExStandIns(const std::filesystem::path& gameFolder, const std::set<std::string>& leftOut)
	{
		// The set grows during the walk and is kept from package to package. With "PlayerPawnExt"
		// left out, its removal in Extension makes DeusExPlayer go when the DeusEx package is
		// reached.
		std::set<std::string> gone = leftOut;
		for (StandInPackage& package : DeusExStandInPackages())
		{
			std::vector<StandInClass> kept;
			for (StandInClass& cls : package.Classes)
			{
				// The set holds bare class names, so the package prefix is cut off before the
				// lookup. A base without a dot is kept whole, since npos + 1 wraps to 0.
				std::string base = cls.Base.substr(cls.Base.find('.') + 1);
				if (gone.count(cls.Name) || gone.count(base))
				{
					// Adding the dropped class itself is what carries the removal down: with
					// "TextWindow" left out, ButtonWindow is added here, then ToggleWindow because
					// of ButtonWindow, then CheckboxWindow. One pass is enough because bases are
					// listed first.
					gone.insert(cls.Name);
					continue;
				}
				// The class is moved out of the temporary package list, so package.Classes must
				// not be used for its contents after this loop.
				kept.push_back(std::move(cls));
			}
			std::vector<StandInObject> objects;
			for (const StandInObject& object : package.Objects)
			{
				// The check runs after the package's classes are filtered, so it sees their
				// removals too. Leaving out ConversationMissionList, or ConObject above it, also
				// drops the ConMissionList object, which would otherwise name a class that is not
				// written.
				if (!gone.count(object.Class.substr(object.Class.find('.') + 1)))
					objects.push_back(object);
			}
			// The package is written even when nothing in it was kept, so leaving out classes
			// never removes a package file from the set.
			WriteStandInPackage(gameFolder, package.Name, kept, objects);
		}
	}

	namespace
	{
		// Reads a package file's tables, bounded by its size.
		class TableReader
		{
		public:
			// The reader keeps a reference to the bytes but a copy of the path. The string must
			// outlive the reader, and offsets taken from it hold only as long as the string is not
			// changed.
			TableReader(const std::string& bytes, const std::string& path) : bytes(bytes), path(path) {}

			void Seek(int64_t at)
			{
				// A position equal to the size is accepted, as an empty table may start at the end
				// of the file. Reading from there still fails, because Byte() requires a position
				// below the size. The sign is tested first, since a negative value turned unsigned
				// would be huge.
				if (at < 0 || uint64_t(at) > bytes.size())
					Fail();
				position = size_t(at);
			}
			size_t Position() const { return position; }
			uint8_t Byte()
			{
				// All the reads go through this check, those of U32() and Index() included, so a
				// truncated file ends in the error and not in a read past the string.
				if (position >= bytes.size())
					Fail();
				return uint8_t(bytes[position++]);
			}
			uint32_t U32()
			{
				uint32_t value = 0;
				// The lowest byte comes first whatever the byte order of the machine: the bytes 01
				// 02 00 00 give 1 + 2 * 256 = 513. The cast to unsigned before the shift keeps the
				// top byte from shifting into a sign bit.
				for (int i = 0; i < 4; i++)
					value |= uint32_t(Byte()) << (8 * i);
				return value;
			}
			int32_t Index()
			{
				// A compact index takes one to five bytes, and its length is known only while
				// decoding. The decoder therefore pulls its bytes one at a time, and the position
				// ends just behind the last one it used.
				return DecodeCompactIndex([this] { return Byte(); });
			}
			void Skip(int64_t count)
			{
				if (count < 0)
					Fail();
				Seek(int64_t(position) + count);
			}
			[[noreturn]] void Fail() const { ThrowError(path + " is no package this test support can read"); }

		private:
			const std::string& bytes;
			std::string path;
			size_t position = 0;
		};
	}

	// Changes the class of Object.ObjectInternal in System/Core.u from PointerProperty to
	// IntProperty and writes the file back in place. It first collects the names, finds both
	// classes among the imports, and locates the property among the exports. The changes are made
	// in memory after the checks, so a file that fails one stays as it was. A second run on the
	// same file throws, because the property is no longer of the pointer class.
	void WriteDeusExCore(const std::filesystem::path& gameFolder)
	{
		std::filesystem::path path = gameFolder / "System" / "Core.u";
		std::string bytes = qetest::ReadFileBytes(path);
		TableReader in(bytes, path.string());
		if (in.U32() != PackageFormat::Signature)
			in.Fail();
		// The low 16 bits are the file version. The high half is the licensee version and would
		// spoil the comparison with 64 below.
		uint32_t version = in.U32() & 0xFFFF;
		in.U32(); // package flags
		// These six values follow the signature, version and flags, three fields of 4 bytes, so
		// they start at byte 12. The export offset is the fourth of them and lies at 12 + 3 * 4 =
		// 24, the position patched at the end.
		int32_t header[6];
		for (int32_t& value : header)
			value = int32_t(in.U32());
		const int32_t nameCount = header[0], nameOffset = header[1], exportCount = header[2], exportOffset = header[3], importCount = header[4],
					  importOffset = header[5];
		// Only the counts are tested here. A bad offset is caught by Seek(), and a count too large
		// for the file runs into the check in Byte().
		if (nameCount < 0 || exportCount < 0 || importCount < 0)
			in.Fail();

		std::vector<std::string> names;
		in.Seek(nameOffset);
		for (int32_t i = 0; i < nameCount; i++)
		{
			std::string name;
			// From version 64 on a name is stored with its length in front, the closing zero
			// included in that length. Older files store just the characters up to a zero, so the
			// two forms need different loops.
			if (version >= 64)
			{
				int32_t length = in.Index();
				for (int32_t c = 0; c < length; c++)
					name.push_back(char(in.Byte()));
				// The closing zero is removed, or the comparisons with "Core" and "Class" below
				// would fail: a std::string of five characters ending in a zero is not equal to
				// "Core".
				if (!name.empty() && name.back() == '\0')
					name.pop_back();
			}
			else
			{
				for (char c = char(in.Byte()); c != '\0'; c = char(in.Byte()))
					name.push_back(c);
			}
			// The flags are not used, but they must be read to bring the position to the next
			// name. The same holds for the other values read and dropped in the tables below.
			in.U32(); // name flags
			names.push_back(name);
		}
		// Turns a name index from the file into its text and stops on one outside the table. The
		// reference it returns points into names, which must not grow any more once this is in
		// use.
		auto nameOf = [&](int32_t index) -> const std::string& {
			if (index < 0 || index >= nameCount)
				in.Fail();
			return names[size_t(index)];
		};

		// The imports Core.IntProperty and Core.PointerProperty, as references.
		int32_t intProperty = 0;
		// Zero serves as "not found" for both references. It cannot be mistaken for an import,
		// since import references are negative.
		int32_t pointerProperty = 0;
		in.Seek(importOffset);
		for (int32_t i = 0; i < importCount; i++)
		{
			const std::string& classPackage = nameOf(in.Index());
			const std::string& className = nameOf(in.Index());
			in.U32(); // outer
			const std::string& objectName = nameOf(in.Index());
			// An import i is referred to as -i - 1, so the first is -1 and the third -3. Testing
			// the import's own class as well makes sure the name belongs to a class and not to
			// some other object called IntProperty.
			if (classPackage == "Core" && className == "Class" && objectName == "IntProperty")
				intProperty = -i - 1;
			if (classPackage == "Core" && className == "Class" && objectName == "PointerProperty")
				pointerProperty = -i - 1;
		}
		// Both references are needed: the pointer one to recognise the present class of the
		// property, the int one to replace it. An import is not added when it is absent, as that
		// would mean rewriting the name and import tables too.
		if (!intProperty || !pointerProperty)
			ThrowError(path.string() + " imports no Core.IntProperty or no Core.PointerProperty");

		// The export table, with the class of Object.ObjectInternal swapped.
		struct Entry
		{
			// The bytes from start up to classEnd are exactly the encoded class reference, the
			// first field of an export entry. These two positions are all the rewrite needs to cut
			// it out.
			size_t start;
			size_t classEnd;
			int32_t classRef;
			int32_t outer;
			std::string name;
		};
		std::vector<Entry> entries;
		in.Seek(exportOffset);
		for (int32_t i = 0; i < exportCount; i++)
		{
			Entry entry;
			entry.start = in.Position();
			entry.classRef = in.Index();
			entry.classEnd = in.Position();
			in.Index(); // super
			// The outer is a fixed 4-byte value here, while its neighbours are compact indices.
			// Reading it with Index() would shift everything behind it.
			entry.outer = int32_t(in.U32());
			entry.name = nameOf(in.Index());
			in.U32(); // object flags
			// The serial offset is stored only for an object with data. For a size of 0 the next
			// byte already belongs to the next entry, so reading an offset regardless would put
			// the rest of the table out of step.
			if (in.Index() > 0)
				in.Index(); // serial offset
			entries.push_back(std::move(entry));
		}
		// Entries vary in length and the header gives no size for the table, so its end is known
		// only here, directly after the last entry has been read.
		size_t tableEnd = in.Position();
		auto isObjectInternal = [&](const Entry& entry) {
			// A positive reference n means export n - 1, so an outer of 3 is entries[2]. The range
			// is tested before the access. Comparing the outer's name keeps a property of the same
			// name in another class from matching.
			return entry.name == "ObjectInternal" && entry.outer > 0 && entry.outer <= exportCount && entries[size_t(entry.outer - 1)].name == "Object";
		};
		auto found = std::find_if(entries.begin(), entries.end(), isObjectInternal);
		// The class must still be the pointer import. The test for the end of the list has to come
		// first, because found cannot be dereferenced there.
		if (found == entries.end() || found->classRef != pointerProperty)
			ThrowError(path.string() + " declares no Object.ObjectInternal of Core.PointerProperty");

		// Five bytes are the longest form a 32-bit compact index can take.
		uint8_t encoded[5];
		int length = EncodeCompactIndex(intProperty, encoded);
		// The new table is the old one in three parts: all bytes before the class reference, the
		// new reference, and all bytes behind it to the end of the table. The other entries are
		// copied unchanged.
		std::string table = bytes.substr(size_t(exportOffset), found->start - size_t(exportOffset));
		table.append(reinterpret_cast<const char*>(encoded), size_t(length));
		table += bytes.substr(found->classEnd, tableEnd - found->classEnd);
		// A compact index has room for values up to 63 in its first byte. Replacing -5 by -3 keeps
		// one byte and the table fits its old place, while replacing -70 by -40 goes from two
		// bytes to one. Shifting the bytes behind the table is no option, as the file refers to
		// its data by absolute offsets.
		if (table.size() == tableEnd - size_t(exportOffset))
		{
			bytes.replace(size_t(exportOffset), table.size(), table);
		}
		else
		{
			// A table of another length goes to the end of the file.
			uint32_t moved = uint32_t(bytes.size());
			// The old table stays where it was as unused bytes, so nothing else moves. The new
			// position was taken before the append, when the size was still the offset of the
			// first added byte.
			bytes += table;
			// Only the export offset in the header has to follow the table. It lies at byte 24,
			// behind six fields of 4 bytes, and is written lowest byte first, as U32() reads it.
			// The export count is unchanged.
			for (int i = 0; i < 4; i++)
				bytes[24 + i] = char((moved >> (8 * i)) & 0xFF);
		}
		qetest::WriteFileBytes(path, bytes);
	}
}
