/*
 * Checks the table of native classes that the engine registers with a PackageManager: which rows a
 * given game gets, in what order, and what each row's factory makes. Rows() is the expected table,
 * and the tests compare manager.nativeClasses with it, mostly through FindRow. Each test writes a
 * scratch game folder, describes a game with LaunchRecord and then constructs a manager. The
 * registrar is a process-wide hook that must be installed before that construction, so the
 * NativeRegistry fixture installs it in SetUp and clears it in TearDown.
 */
#include "native/nativeclasses.h"

#include "app/engineclasses.h"
#include "app/engineinstall.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "audio/rmusicplayer.h"
#include "package/coreclasses.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/extension.h"
#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "level/actors.h"
#include "level/classes227.h"
#include "level/emitters.h"
#include "level/level.h"
#include "natives/internetlinks.h"
#include "natives/pathnodeiterators.h"
#include "natives/statlog.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "level/model.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "render/renderclasses.h"

#include "errorcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
	// The native classes as the engine registers them: number, group of
	// registration, script class, package, super class ("" for none, "*" for the
	// version-dependent super of Font) and native type.
	struct Row
	{
		// Numbers run from 1 without gaps in table order, so the row with number n sits at index n
		// - 1. RegistryOrderProblems and the factory test index by it, so a row added in the
		// middle means renumbering all rows after it.
		int Number;
		// Rows with the same group are registered together or not at all; CountCase::Groups
		// selects rows by this value.
		int Group;
		const char* Script;
		const char* Package;
		// A super may be listed later in the table than the class that names it: Viewport is row
		// 67 and its super Player is row 70. Lookups therefore go by name over the whole table.
		const char* Super;
		// A type_info object lives until the program ends, so keeping its address in a static
		// table is sound. Comparisons must dereference it, because equal types need not share one
		// address.
		const std::type_info* Type;
		// True when the object is of this row's native type or derives from it, whereas Type is
		// used for an exact match.
		bool (*IsA)(UObject* object);
	};

// The lambda captures nothing, so it converts to the plain function pointer in IsA. That is how a
// type known only at compile time becomes a check that can be called by looping over the rows.
#define ROW(number, group, script, package, super, T) \
	Row{ number, group, script, package, super, &typeid(T), [](UObject* object) { return dynamic_cast<T*>(object) != nullptr; } }

	// The table is built on the first call and then shared, so the pointers FindRow returns into
	// it stay valid for the rest of the run. It holds plain C strings and no NameString, which
	// lets RegistryOrderProblems read it without interning any class name.
	const std::vector<Row>& Rows()
	{
		static const std::vector<Row> rows = {
		ROW(1, 1, "Object", "Core", "", UObject),
		ROW(2, 1, "Package", "Core", "", UPackage),
		ROW(3, 1, "Field", "Core", "Object", UField),
		ROW(4, 1, "Const", "Core", "Field", UConst),
		ROW(5, 1, "Enum", "Core", "Field", UEnum),
		ROW(6, 1, "Struct", "Core", "Field", UStruct),
		ROW(7, 1, "Function", "Core", "Struct", UFunction),
		ROW(8, 1, "State", "Core", "Struct", UState),
		ROW(9, 1, "Class", "Core", "State", UClass),
		ROW(10, 1, "Property", "Core", "Field", UPropertyT<int>),
		ROW(11, 1, "PointerProperty", "Core", "Property", UPointerProperty),
		ROW(12, 1, "ByteProperty", "Core", "Property", UByteProperty),
		ROW(13, 1, "ObjectProperty", "Core", "Property", UObjectProperty),
		ROW(14, 1, "ClassProperty", "Core", "ObjectProperty", UClassProperty),
		ROW(15, 1, "FixedArrayProperty", "Core", "Property", UFixedArrayProperty),
		ROW(16, 1, "ArrayProperty", "Core", "Property", UArrayProperty),
		ROW(17, 1, "MapProperty", "Core", "Property", UMapProperty),
		ROW(18, 1, "StructProperty", "Core", "Property", UStructProperty),
		ROW(19, 1, "IntProperty", "Core", "Property", UIntProperty),
		ROW(20, 1, "BoolProperty", "Core", "Property", UBoolProperty),
		ROW(21, 1, "FloatProperty", "Core", "Property", UFloatProperty),
		ROW(22, 1, "NameProperty", "Core", "Property", UNameProperty),
		ROW(23, 1, "StrProperty", "Core", "Property", UStrProperty),
		ROW(24, 1, "StringProperty", "Core", "Property", UStringProperty),
		ROW(25, 1, "TextBuffer", "Core", "Object", UTextBuffer),
		ROW(26, 2, "AnyProperty", "Core", "Property", UAnyProperty),
		ROW(27, 3, "Commandlet", "Core", "Object", UCommandlet),
		ROW(28, 3, "SimpleCommandlet", "Core", "Commandlet", USimpleCommandlet),
		ROW(29, 3, "RenderIterator", "Engine", "Object", URenderIterator),
		ROW(30, 4, "Subsystem", "Core", "Object", USubsystem),
		ROW(31, 4, "Language", "Core", "Object", ULanguage),
		ROW(32, 4, "Engine", "Engine", "Subsystem", UEngine),
		ROW(33, 4, "GameEngine", "Engine", "Engine", UGameEngine),
		ROW(34, 4, "EditorEngine", "Engine", "Engine", UEditorEngine),
		ROW(35, 4, "RenderBase", "Engine", "Subsystem", URenderBase),
		ROW(36, 4, "RenderDevice", "Engine", "Subsystem", URenderDevice),
		ROW(37, 4, "AudioSubsystem", "Engine", "Subsystem", UAudioSubsystem),
		ROW(38, 4, "NetDriver", "Engine", "Subsystem", UNetDriver),
		ROW(39, 4, "Palette", "Engine", "Object", UPalette),
		ROW(40, 4, "Sound", "Engine", "Object", USound),
		ROW(41, 4, "Music", "Engine", "Object", UMusic),
		ROW(42, 4, "Primitive", "Engine", "Object", UPrimitive),
		ROW(43, 4, "Mesh", "Engine", "Primitive", UMesh),
		ROW(44, 4, "LodMesh", "Engine", "Mesh", ULodMesh),
		ROW(45, 4, "SkeletalMesh", "Engine", "LodMesh", USkeletalMesh),
		ROW(46, 4, "Animation", "Engine", "Object", UAnimation),
		ROW(47, 4, "Model", "Engine", "Primitive", UModel),
		ROW(48, 4, "LevelBase", "Engine", "Object", ULevelBase),
		ROW(49, 4, "Level", "Engine", "LevelBase", ULevel),
		ROW(50, 4, "LevelSummary", "Engine", "Object", ULevelSummary),
		ROW(51, 4, "Polys", "Engine", "Object", UPolys),
		ROW(52, 4, "BspNodes", "Engine", "Object", UBspNodes),
		ROW(53, 4, "BspSurfs", "Engine", "Object", UBspSurfs),
		ROW(54, 4, "Vectors", "Engine", "Object", UVectors),
		ROW(55, 4, "Verts", "Engine", "Object", UVerts),
		ROW(56, 4, "Bitmap", "Engine", "Object", UBitmap),
		ROW(57, 4, "Texture", "Engine", "Bitmap", UTexture),
		ROW(58, 4, "FractalTexture", "Engine", "Texture", UFractalTexture),
		ROW(59, 4, "FireTexture", "Engine", "FractalTexture", UFireTexture),
		ROW(60, 4, "IceTexture", "Engine", "FractalTexture", UIceTexture),
		ROW(61, 4, "WaterTexture", "Engine", "FractalTexture", UWaterTexture),
		ROW(62, 4, "WaveTexture", "Engine", "WaterTexture", UWaveTexture),
		ROW(63, 4, "WetTexture", "Engine", "WaterTexture", UWetTexture),
		ROW(64, 4, "ScriptedTexture", "Engine", "Texture", UScriptedTexture),
		ROW(65, 4, "Font", "Engine", "*", UFont),
		ROW(66, 4, "Client", "Engine", "Object", UClient),
		ROW(67, 4, "Viewport", "Engine", "Player", UViewport),
		ROW(68, 4, "Canvas", "Engine", "Object", UCanvas),
		ROW(69, 4, "Console", "Engine", "Object", UConsole),
		ROW(70, 4, "Player", "Engine", "Object", UPlayer),
		ROW(71, 4, "NetConnection", "Engine", "Player", UNetConnection),
		ROW(72, 4, "DemoRecConnection", "Engine", "NetConnection", UDemoRecConnection),
		ROW(73, 4, "PendingLevel", "Engine", "Object", UPendingLevel),
		ROW(74, 4, "NetPendingLevel", "Engine", "PendingLevel", UNetPendingLevel),
		ROW(75, 4, "DemoPlayPendingLevel", "Engine", "PendingLevel", UDemoPlayPendingLevel),
		ROW(76, 4, "Channel", "Engine", "Object", UChannel),
		ROW(77, 4, "ControlChannel", "Engine", "Channel", UControlChannel),
		ROW(78, 4, "ActorChannel", "Engine", "Channel", UActorChannel),
		ROW(79, 4, "FileChannel", "Engine", "Channel", UFileChannel),
		ROW(80, 4, "QuorvelRenderDevice", "Engine", "RenderDevice", UQuorvelRenderDevice),
		ROW(81, 4, "QuorvelAudioDevice", "Engine", "AudioSubsystem", UQuorvelAudioDevice),
		ROW(82, 4, "QuorvelNetworkDevice", "Engine", "NetDriver", UQuorvelNetworkDevice),
		ROW(83, 4, "QuorvelClient", "Engine", "Client", UQuorvelClient),
		ROW(84, 4, "Actor", "Engine", "Object", UActor),
		ROW(85, 4, "Light", "Engine", "Actor", ULight),
		ROW(86, 4, "Inventory", "Engine", "Actor", UInventory),
		ROW(87, 4, "Weapon", "Engine", "Inventory", UWeapon),
		ROW(88, 4, "NavigationPoint", "Engine", "Actor", UNavigationPoint),
		ROW(89, 4, "LiftExit", "Engine", "NavigationPoint", ULiftExit),
		ROW(90, 4, "LiftCenter", "Engine", "NavigationPoint", ULiftCenter),
		ROW(91, 4, "WarpZoneMarker", "Engine", "NavigationPoint", UWarpZoneMarker),
		ROW(92, 4, "InventorySpot", "Engine", "NavigationPoint", UInventorySpot),
		ROW(93, 4, "TriggerMarker", "Engine", "NavigationPoint", UTriggerMarker),
		ROW(94, 4, "ButtonMarker", "Engine", "NavigationPoint", UButtonMarker),
		ROW(95, 4, "PlayerStart", "Engine", "NavigationPoint", UPlayerStart),
		ROW(96, 4, "Teleporter", "Engine", "NavigationPoint", UTeleporter),
		ROW(97, 4, "PathNode", "Engine", "NavigationPoint", UPathNode),
		ROW(98, 4, "Decoration", "Engine", "Actor", UDecoration),
		ROW(99, 4, "Carcass", "Engine", "Decoration", UCarcass),
		ROW(100, 4, "Projectile", "Engine", "Actor", UProjectile),
		ROW(101, 4, "Keypoint", "Engine", "Actor", UKeypoint),
		ROW(102, 4, "locationid", "Engine", "Keypoint", Ulocationid),
		ROW(103, 4, "InterpolationPoint", "Engine", "Keypoint", UInterpolationPoint),
		ROW(104, 4, "Triggers", "Engine", "Actor", UTriggers),
		ROW(105, 4, "Trigger", "Engine", "Triggers", UTrigger),
		ROW(106, 4, "HUD", "Engine", "Actor", UHUD),
		ROW(107, 4, "Menu", "Engine", "Actor", UMenu),
		ROW(108, 4, "Info", "Engine", "Actor", UInfo),
		ROW(109, 4, "Mutator", "Engine", "Info", UMutator),
		ROW(110, 4, "GameInfo", "Engine", "Info", UGameInfo),
		ROW(111, 4, "ZoneInfo", "Engine", "Info", UZoneInfo),
		ROW(112, 4, "LevelInfo", "Engine", "ZoneInfo", ULevelInfo),
		ROW(113, 4, "WarpZoneInfo", "Engine", "ZoneInfo", UWarpZoneInfo),
		ROW(114, 4, "SkyZoneInfo", "Engine", "ZoneInfo", USkyZoneInfo),
		ROW(115, 4, "SavedMove", "Engine", "Info", USavedMove),
		ROW(116, 4, "ReplicationInfo", "Engine", "Info", UReplicationInfo),
		ROW(117, 4, "PlayerReplicationInfo", "Engine", "ReplicationInfo", UPlayerReplicationInfo),
		ROW(118, 4, "GameReplicationInfo", "Engine", "ReplicationInfo", UGameReplicationInfo),
		ROW(119, 4, "InternetInfo", "Engine", "Info", UInternetInfo),
		ROW(120, 4, "StatLog", "Engine", "Info", UStatLog),
		ROW(121, 4, "StatLogFile", "Engine", "StatLog", UStatLogFile),
		ROW(122, 4, "Decal", "Engine", "Actor", UDecal),
		ROW(123, 4, "SpawnNotify", "Engine", "Actor", USpawnNotify),
		ROW(124, 4, "Brush", "Engine", "Actor", UBrush),
		ROW(125, 4, "Mover", "Engine", "Brush", UMover),
		ROW(126, 4, "Pawn", "Engine", "Actor", UPawn),
		ROW(127, 4, "Scout", "Engine", "Pawn", UScout),
		ROW(128, 4, "PlayerPawn", "Engine", "Pawn", UPlayerPawn),
		ROW(129, 4, "Camera", "Engine", "PlayerPawn", UCamera),
		ROW(130, 4, "InternetLink", "IpDrv", "InternetInfo", UInternetLink),
		ROW(131, 4, "TcpLink", "IpDrv", "InternetLink", UTcpLink),
		ROW(132, 4, "UdpLink", "IpDrv", "InternetLink", UUdpLink),
		ROW(133, 5, "PathNodeIterator", "UPak", "Actor", UPakPathNodeIterator),
		ROW(134, 5, "PawnPathNodeIterator", "UPak", "PathNodeIterator", UPakPawnPathNodeIterator),
		ROW(135, 6, "SkeletalMeshInstance", "Engine", "Object", U227SkeletalMeshInstance),
		ROW(136, 6, "AnimationNotify", "Engine", "Object", U227AnimationNotify),
		ROW(137, 6, "StaticLightData", "Engine", "Object", UStaticLightData),
		ROW(138, 6, "StaticMeshActor", "Engine", "Actor", UStaticMeshActor),
		ROW(139, 6, "InventoryAttachment", "Engine", "Actor", UInventoryAttachment),
		ROW(140, 6, "WeaponAttachment", "Engine", "InventoryAttachment", UWeaponAttachment),
		ROW(141, 6, "WeaponMuzzleFlash", "Engine", "InventoryAttachment", UWeaponMuzzleFlash),
		ROW(142, 6, "Projector", "Engine", "Actor", U227Projector),
		ROW(143, 6, "DynamicZoneInfo", "Engine", "ZoneInfo", UDynamicZoneInfo),
		ROW(144, 6, "DistantLightActor", "Emitter", "Light", UDistantLightActor),
		ROW(145, 6, "StaticMesh", "Engine", "Mesh", UStaticMesh),
		ROW(146, 6, "EmitterRC", "Emitter", "Actor", UEmitterRC),
		ROW(147, 6, "XParticleEmitter", "Emitter", "Actor", UXParticleEmitter),
		ROW(148, 6, "XParticleForces", "Emitter", "Actor", UXParticleForces),
		ROW(149, 6, "VelocityForce", "Emitter", "XParticleForces", UVelocityForce),
		ROW(150, 6, "KillParticleForce", "Emitter", "XParticleForces", UKillParticleForce),
		ROW(151, 6, "ParticleConcentrateForce", "Emitter", "XParticleForces", UParticleConcentrateForce),
		ROW(152, 6, "XEmitter", "Emitter", "XParticleEmitter", UXEmitter),
		ROW(153, 6, "EmitterGarbageCollector", "Emitter", "Info", UEmitterGarbageCollector),
		ROW(154, 6, "XTrailParticle", "Emitter", "Actor", UXTrailParticle),
		ROW(155, 6, "XBeamEmitter", "Emitter", "XEmitter", UXBeamEmitter),
		ROW(156, 6, "XMeshEmitter", "Emitter", "XEmitter", UXMeshEmitter),
		ROW(157, 6, "XSpriteEmitter", "Emitter", "XEmitter", UXSpriteEmitter),
		ROW(158, 6, "XWeatherEmitter", "Emitter", "XParticleEmitter", UXWeatherEmitter),
		ROW(159, 6, "XTrailEmitter", "Emitter", "XEmitter", UXTrailEmitter),
		ROW(160, 6, "XRainRestrictionVolume", "Emitter", "Actor", UXRainRestrictionVolume),
		ROW(161, 7, "PlayerPawnExt", "Extension", "PlayerPawn", UPlayerPawnExt),
		ROW(162, 7, "ExtensionObject", "Extension", "Object", UExtensionObject),
		ROW(163, 7, "FlagBase", "Extension", "ExtensionObject", UFlagBase),
		ROW(164, 7, "Flag", "Extension", "ExtensionObject", UFlag),
		ROW(165, 7, "FlagBool", "Extension", "Flag", UFlagBool),
		ROW(166, 7, "FlagByte", "Extension", "Flag", UFlagByte),
		ROW(167, 7, "FlagFloat", "Extension", "Flag", UFlagFloat),
		ROW(168, 7, "FlagInt", "Extension", "Flag", UFlagInt),
		ROW(169, 7, "FlagName", "Extension", "Flag", UFlagName),
		ROW(170, 7, "FlagRotator", "Extension", "Flag", UFlagRotator),
		ROW(171, 7, "FlagVector", "Extension", "Flag", UFlagVector),
		ROW(172, 7, "ExtString", "Extension", "Object", UDXExtString),
		ROW(173, 7, "GameDirectory", "DeusEx", "Object", UDXGameDirectory),
		ROW(174, 7, "DeusExLevelInfo", "DeusEx", "Info", UDeusExLevelInfo),
		ROW(175, 7, "DeusExTextParser", "DeusExText", "Object", UDXTextParser),
		ROW(176, 7, "DeusExSaveInfo", "DeusEx", "Object", UDXSaveInfo),
		ROW(177, 7, "GC", "Extension", "ExtensionObject", UGC),
		ROW(178, 7, "Window", "Extension", "ExtensionObject", UWindow),
		ROW(179, 7, "ViewportWindow", "Extension", "Window", UViewportWindow),
		ROW(180, 7, "ToggleWindow", "Extension", "ButtonWindow", UToggleWindow),
		ROW(181, 7, "CheckboxWindow", "Extension", "ToggleWindow", UCheckboxWindow),
		ROW(182, 7, "TileWindow", "Extension", "Window", UTileWindow),
		ROW(183, 7, "TextWindow", "Extension", "Window", UTextWindow),
		ROW(184, 7, "ButtonWindow", "Extension", "TextWindow", UButtonWindow),
		ROW(185, 7, "TextLogWindow", "Extension", "TextWindow", UTextLogWindow),
		ROW(186, 7, "LargeTextWindow", "Extension", "TextWindow", ULargeTextWindow),
		ROW(187, 7, "EditWindow", "Extension", "LargeTextWindow", UEditWindow),
		ROW(188, 7, "TabGroupWindow", "Extension", "Window", UTabGroupWindow),
		ROW(189, 7, "ModalWindow", "Extension", "TabGroupWindow", UModalWindow),
		ROW(190, 7, "RootWindow", "Extension", "ModalWindow", URootWindow),
		ROW(191, 7, "RadioBoxWindow", "Extension", "TabGroupWindow", URadioBoxWindow),
		ROW(192, 7, "ClipWindow", "Extension", "TabGroupWindow", UClipWindow),
		ROW(193, 7, "ScrollAreaWindow", "Extension", "Window", UScrollAreaWindow),
		ROW(194, 7, "ScaleWindow", "Extension", "Window", UScaleWindow),
		ROW(195, 7, "ScaleManagerWindow", "Extension", "Window", UScaleManagerWindow),
		ROW(196, 7, "ListWindow", "Extension", "Window", UListWindow),
		ROW(197, 7, "ComputerWindow", "Extension", "Window", UComputerWindow),
		ROW(198, 7, "BorderWindow", "Extension", "Window", UBorderWindow),
		ROW(199, 7, "DeusExPlayer", "DeusEx", "PlayerPawnExt", UDeusExPlayer),
		ROW(200, 7, "ScriptedPawn", "DeusEx", "Pawn", UScriptedPawn),
		ROW(201, 7, "DeusExDecoration", "DeusEx", "Decoration", UDeusExDecoration),
		ROW(202, 7, "ConLight", "ConSys", "Light", UConLight),
		ROW(203, 7, "ConObject", "ConSys", "Object", UConObject),
		ROW(204, 7, "ConAudioList", "ConSys", "ConObject", UConAudioList),
		ROW(205, 7, "ConCamera", "ConSys", "ConObject", UConCamera),
		ROW(206, 7, "ConChoice", "ConSys", "ConObject", UConChoice),
		ROW(207, 7, "ConEvent", "ConSys", "ConObject", UConEvent),
		ROW(208, 7, "ConEventAddCredits", "ConSys", "ConEvent", UConEventAddCredits),
		ROW(209, 7, "ConEventAddGoal", "ConSys", "ConEvent", UConEventAddGoal),
		ROW(210, 7, "ConEventAddNote", "ConSys", "ConEvent", UConEventAddNote),
		ROW(211, 7, "ConEventAddSkillPoints", "ConSys", "ConEvent", UConEventAddSkillPoints),
		ROW(212, 7, "ConEventAnimation", "ConSys", "ConEvent", UConEventAnimation),
		ROW(213, 7, "ConEventCheckFlag", "ConSys", "ConEvent", UConEventCheckFlag),
		ROW(214, 7, "ConEventCheckObject", "ConSys", "ConEvent", UConEventCheckObject),
		ROW(215, 7, "ConEventCheckPersona", "ConSys", "ConEvent", UConEventCheckPersona),
		ROW(216, 7, "ConEventChoice", "ConSys", "ConEvent", UConEventChoice),
		ROW(217, 7, "ConEventComment", "ConSys", "ConEvent", UConEventComment),
		ROW(218, 7, "ConEventEnd", "ConSys", "ConEvent", UConEventEnd),
		ROW(219, 7, "ConEventJump", "ConSys", "ConEvent", UConEventJump),
		ROW(220, 7, "ConEventMoveCamera", "ConSys", "ConEvent", UConEventMoveCamera),
		ROW(221, 7, "ConEventRandomLabel", "ConSys", "ConEvent", UConEventRandomLabel),
		ROW(222, 7, "ConEventSetFlag", "ConSys", "ConEvent", UConEventSetFlag),
		ROW(223, 7, "ConEventSpeech", "ConSys", "ConEvent", UConEventSpeech),
		ROW(224, 7, "ConEventTrade", "ConSys", "ConEvent", UConEventTrade),
		ROW(225, 7, "ConEventTransferObject", "ConSys", "ConEvent", UConEventTransferObject),
		ROW(226, 7, "ConEventTrigger", "ConSys", "ConEvent", UConEventTrigger),
		ROW(227, 7, "ConFlagRef", "ConSys", "ConObject", UConFlagRef),
		ROW(228, 7, "ConHistory", "ConSys", "ConObject", UConHistory),
		ROW(229, 7, "ConHistoryEvent", "ConSys", "ConObject", UConHistoryEvent),
		ROW(230, 7, "ConItem", "ConSys", "ConObject", UConItem),
		ROW(231, 7, "ConListItem", "ConSys", "ConObject", UConListItem),
		ROW(232, 7, "ConSpeech", "ConSys", "ConObject", UConSpeech),
		ROW(233, 7, "Conversation", "ConSys", "ConObject", UConversation),
		ROW(234, 7, "ConversationList", "ConSys", "ConObject", UConversationList),
		ROW(235, 7, "ConversationMissionList", "ConSys", "ConObject", UConversationMissionList),
		ROW(236, 8, "RMusic_Component", "RMusicPlayer", "Actor", URMusic_Component),
		ROW(237, 8, "RMusic_Player", "RMusicPlayer", "RMusic_Component", URMusic_Player),
		};
		return rows;
	}
#undef ROW

	// Searches linearly and returns the first match, so it depends on script names being unique,
	// which TheTableHasItsStatedSize checks. Returns null for a name outside the table. It builds
	// a NameString for each row it passes, so it must not run before RegistryOrderProblems has
	// recorded which names are new.
	const Row* FindRow(const NameString& script)
	{
		for (const Row& row : Rows())
		{
			if (NameString(row.Script) == script)
				return &row;
		}
		return nullptr;
	}

	// The order matters: RegistryOrderProblems expects those package names that are new to the
	// process to get rising indices in exactly this sequence. "Engine" is also the script name of
	// a class, row 32, which that check has to allow for.
	const char* const PackageNames[] = { "Core", "Emitter", "Engine", "IpDrv", "UPak", "Extension", "ConSys", "DeusEx", "DeusExText", "RMusicPlayer" };

	// A game folder of its own, optionally with a file "RMusicPlayer.u" (in the
	// letter case and folder given).
	struct GameFolder
	{
		// Declared as a member so that the folder lives as long as the GameFolder. Tests declare
		// the GameFolder before the PackageManager, so the manager is destroyed first.
		qetest::ScratchFolder Folder{ "qe-native" };

		// musicFile is a path relative to the game folder. An empty one creates no music file, as
		// for the games without group 8.
		explicit GameFolder(const std::string& musicFile = "")
		{
			std::filesystem::create_directories(Folder.Path() / "System");
			// The ini files that the manager's construction reads.
			std::ofstream(Folder.Path() / "System" / "Default.ini") << "[Core.System]\nPaths=../System/*.u\n";
			// Opening the stream is what creates the file; writing the empty text adds nothing to
			// it.
			std::ofstream(Folder.Path() / "System" / "DefUser.ini") << "";
			if (!musicFile.empty())
			{
				// "System/RMusicPlayer.u" lands in the existing System folder,
				// "Music/RMusicPlayer.u" needs a new folder, and "RMusicPlayer.u" has the game
				// folder itself as parent. create_directories accepts a parent that already
				// exists, so the three need no separate handling.
				std::filesystem::path file = Folder.Path() / musicFile;
				std::filesystem::create_directories(file.parent_path());
				// The content is no valid package. The tests rely on the file's name and place
				// alone deciding whether group 8 is registered.
				std::ofstream(file) << "not read";
			}
		}
	};

	// Builds the launch description by hand instead of detecting a game. The executable name also
	// serves as the game name, and the version text is just the major number, so 469 with minor 4
	// gives "469".
	GameLaunchInfo LaunchRecord(const std::string& exe, int32_t engineVersion, int32_t major, int32_t minor, const std::filesystem::path& folder)
	{
		GameLaunchInfo info;
		info.EngineVersion = engineVersion;
		info.MajorPatch = major;
		info.MinorPatch = minor;
		info.GameExecutableName = exe;
		info.GameName = exe;
		info.VersionText = std::to_string(major);
		info.GameFolder = folder.string();
		return info;
	}

	class NativeRegistry : public ::testing::Test
	{
	protected:
		// Runs before each test body, so every manager a test constructs finds the registrar in
		// place. A manager made earlier would not be filled afterwards by this.
		void SetUp() override
		{
			InstallEngineSubsystems();
			InstallNativeClasses();
		}
		// The hook is static and would outlast the test. Clearing it keeps later tests in the same
		// process from getting native classes they did not ask for.
		void TearDown() override { PackageManager::InstallNativeClassRegistrar(nullptr); }
	};

	// One game setup and the registry it must produce. Groups, Total and PerPackage state the same
	// expectation in three ways, so a mistake in a case or in the table shows up as a disagreement
	// between them.
	struct CountCase
	{
		const char* Label;
		// Compared with its letter case: "Unreal" and "unreal" are different games to the
		// registration, as two of the cases show.
		const char* Exe;
		int32_t EngineVersion;
		int32_t Major;
		int32_t Minor;
		// Path of the music player file relative to the game folder, or empty for no such file.
		const char* MusicFile;
		std::set<int> Groups;
		// Must equal the sum of the sizes of Groups. For { 1, 3, 4, 5 } that is 25 + 3 + 103 + 2 =
		// 133.
		size_t Total;
		std::map<std::string, int> PerPackage;
		// Replaces the "*" in the Font row, the one super class that depends on the engine
		// version.
		const char* FontSuper;
	};

	// The registry of a Deus Ex game with the music player, made while the
	// class names are still new to the process: the names known before it is
	// filled keep their indices; the ten package names are made first, so every
	// name new to this registration comes after all of them, and new package
	// names come in their listed order. Answers what does not hold, one line
	// each; empty when all does.
	std::string RegistryOrderProblems()
	{
		// Problems are collected as text instead of reported with EXPECT macros because this runs
		// in the child process of a death test, where only the exit code and stderr reach the
		// parent.
		std::ostringstream problems;
		// A snapshot of the names interned so far. It has to be taken before any NameString is
		// made here and before the manager exists, or names that this registration introduces
		// would count as old and escape the checks.
		std::set<std::string> known;
		for (const auto& [text, index] : NameString::FoldedMap)
			known.insert(text);
		// Looks the text up without making a NameString, since making one could intern the very
		// name being asked about. The text is folded first because the map's keys are folded. The
		// cast to unsigned char keeps a character above 127 from becoming a negative table index.
		auto isNew = [&](const char* text) {
			std::string folded = text;
			for (char& ch : folded)
				ch = char(NameCaseFold[(unsigned char)ch]);
			return !known.count(folded);
		};
		// Both lists of flags are filled before the manager is constructed, while the answers
		// still describe the state before registration. They run parallel to PackageNames and
		// Rows().
		std::vector<bool> packageWasNew;
		for (const char* package : PackageNames)
			packageWasNew.push_back(isNew(package));
		std::vector<bool> rowWasNew;
		for (const Row& row : Rows())
			rowWasNew.push_back(isNew(row.Script));

		// With the music player file and engine version 200, this game gets groups 1, 3, 4, 7 and
		// 8, which is 208 classes. It registers nothing from UPak or Emitter, yet the names of
		// those packages are still expected to precede the new class names.
		GameFolder game("System/RMusicPlayer.u");
		PackageManager manager(LaunchRecord("DeusEx", 200, 200, 0, game.Folder.Path()));
		const auto& registry = manager.nativeClasses;

		// Starts below zero so that a first index of 0 passes the strict comparison.
		int32_t lastPackage = -1;
		int32_t highestPackage = 0;
		for (size_t i = 0; i < std::size(PackageNames); i++)
		{
			int32_t index = NameString(PackageNames[i]).FoldedIndex;
			// Taken over all ten names, old and new. If the package names had the indices 5, 40
			// and 41, a new class name would have to be at 42 or above.
			highestPackage = std::max(highestPackage, index);
			// A name interned before this call keeps its old index, which says nothing about the
			// order of this registration, so it is left out of the sequence.
			if (packageWasNew[i])
			{
				if (index <= lastPackage)
					problems << "package " << PackageNames[i] << " has index " << index << ", not above " << lastPackage << "\n";
				lastPackage = index;
			}
		}

		int newNames = 0;
		// The smallest possible value lets the first key through whatever ordinary index it has.
		// From then on each index must be strictly greater than the one before.
		int32_t previous = std::numeric_limits<int32_t>::min();
		std::vector<std::string> order;
		for (const auto& [key, entry] : registry)
		{
			if (key.FoldedIndex <= previous)
				problems << key.ToString() << " is out of order\n";
			previous = key.FoldedIndex;
			// The name is stored twice, as the map key and inside the entry. Code that reads only
			// the entry relies on the two agreeing.
			if (!(key == entry.Name))
				problems << key.ToString() << " holds the entry of " << entry.Name.ToString() << "\n";
			order.push_back(key.ToString());
			const Row* row = FindRow(key);
			if (!row)
			{
				problems << key.ToString() << " is no registered class\n";
				// Without a row there is no number to look up in rowWasNew, so the remaining
				// checks are skipped for this key.
				continue;
			}
			// The class Engine shares its name with a package. That name is interned along with
			// the package names, so its index cannot lie above all of them, and the check below
			// would wrongly report it.
			bool isPackageName = std::find_if(std::begin(PackageNames), std::end(PackageNames), [&](const char* package) { return key == package; }) != std::end(PackageNames);
			if (rowWasNew[size_t(row->Number - 1)] && !isPackageName)
			{
				// Counts the names that were really tested, so the check after the loop can tell a
				// pass from a run in which nothing was new.
				newNames++;
				if (key.FoldedIndex <= highestPackage)
					problems << row->Script << " has index " << key.FoldedIndex << ", not above the package names (" << highestPackage << ")\n";
			}
		}
		// If all class names had been known beforehand, the index checks above would have been
		// skipped and the function would succeed without testing anything. That case is reported
		// as a problem of its own.
		if (newNames == 0)
			problems << "every class name was interned before the registry was made\n";
		// Not alphabetical either way.
		std::vector<std::string> sorted = order;
		std::sort(sorted.begin(), sorted.end());
		if (order == sorted)
			problems << "the registry iterates alphabetically\n";
		return problems.str();
	}

	// Which names are new depends on what ran before in the same process, so the
	// check runs in a fresh run of this program (GoogleTest's "threadsafe"
	// death-test style starts one), whatever the order of the tests.
	TEST_F(NativeRegistry, IteratesInTheOrderNamesWereFirstInterned)
	{
		// In this style the child starts the program anew and runs only this test up to the
		// statement below. The default style may fork instead, and the child would then inherit
		// all names interned by earlier tests.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The child's exit code carries the result: 0 when the problem text is empty, otherwise 1.
		// The empty pattern matches whatever is on stderr, so the text serves only to explain a
		// failure. RegistryOrderProblems has returned by the time std::exit runs, which matters
		// because std::exit does not destroy local objects.
		EXPECT_EXIT(
			{
				std::string problems = RegistryOrderProblems();
				std::fputs(problems.c_str(), stderr);
				std::exit(problems.empty() ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
	}

	// Neighbouring cases pin the limits of each rule. Group 3 is present at engine version 399 and
	// absent at 400; Font's super is Texture at 220 and Object at 221. Writing "unreal" for
	// "Unreal" at 227 loses groups 2, 5 and 6: 160 - 1 - 2 - 26 = 131. The music player counts
	// only directly under System, in either letter case tried.
	TEST_F(NativeRegistry, RegistersTheGroupsOfTheRunningGame)
	{
		// Group sizes: 1 = 25, 2 = 1, 3 = 3, 4 = 103, 5 = 2, 6 = 26, 7 = 75, 8 = 2.
		const CountCase cases[] = {
			{ "Unreal Tournament 469d", "UnrealTournament", 469, 469, 4, "", { 1, 4 }, 128, { { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 } }, "Object" },
			{ "Unreal 226", "Unreal", 226, 226, 2, "", { 1, 3, 4, 5 }, 133, { { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 }, { "UPak", 2 } }, "Object" },
			{ "Unreal 227k", "Unreal", 227, 227, 11, "", { 1, 2, 3, 4, 5, 6 }, 160,
				{ { "Core", 30 }, { "Engine", 109 }, { "Emitter", 16 }, { "IpDrv", 3 }, { "UPak", 2 } }, "Object" },
			{ "Deus Ex", "DeusEx", 1112, 1112, 0, "", { 1, 4, 7 }, 203,
				{ { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 }, { "Extension", 34 }, { "DeusEx", 6 }, { "DeusExText", 1 }, { "ConSys", 34 } }, "Object" },
			{ "Deus Ex, old engine, music player", "DeusEx", 200, 200, 0, "System/RMusicPlayer.u", { 1, 3, 4, 7, 8 }, 208,
				{ { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 }, { "Extension", 34 }, { "DeusEx", 6 }, { "DeusExText", 1 }, { "ConSys", 34 }, { "RMusicPlayer", 2 } },
				"Texture" },
			{ "game id in another letter case", "unreal", 227, 227, 11, "", { 1, 3, 4 }, 131, { { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 } }, "Object" },
			{ "engine version 400", "SomeGame", 400, 0, 0, "", { 1, 4 }, 128, { { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 } }, "Object" },
			{ "engine version 399", "SomeGame", 399, 0, 0, "", { 1, 3, 4 }, 131, { { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 } }, "Object" },
			{ "engine version 221", "SomeGame", 221, 0, 0, "", { 1, 3, 4 }, 131, { { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 } }, "Object" },
			{ "engine version 220", "SomeGame", 220, 0, 0, "", { 1, 3, 4 }, 131, { { "Core", 29 }, { "Engine", 99 }, { "IpDrv", 3 } }, "Texture" },
			{ "music player in System", "UnrealTournament", 469, 469, 4, "System/RMusicPlayer.u", { 1, 4, 8 }, 130,
				{ { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 }, { "RMusicPlayer", 2 } }, "Object" },
			{ "music player in System, other letter case", "UnrealTournament", 469, 469, 4, "System/rmusicplayer.U", { 1, 4, 8 }, 130,
				{ { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 }, { "RMusicPlayer", 2 } }, "Object" },
			{ "music player outside System", "UnrealTournament", 469, 469, 4, "Music/RMusicPlayer.u", { 1, 4 }, 128,
				{ { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 } }, "Object" },
			{ "music player beside System", "UnrealTournament", 469, 469, 4, "RMusicPlayer.u", { 1, 4 }, 128,
				{ { "Core", 27 }, { "Engine", 98 }, { "IpDrv", 3 } }, "Object" },
		};

		for (const CountCase& c : cases)
		{
			SCOPED_TRACE(c.Label);
			// Each case gets a new folder, so a music player file from one case cannot affect the
			// next.
			GameFolder game(c.MusicFile);
			PackageManager manager(LaunchRecord(c.Exe, c.EngineVersion, c.Major, c.Minor, game.Folder.Path()));
			const auto& registry = manager.nativeClasses;
			// Together with the search for every expected row below, this rules out extra entries:
			// if all the expected names are found and the sizes agree, there is no room for
			// another one.
			EXPECT_EQ(registry.size(), c.Total);

			// Exactly the rows of the expected groups, each with its package and super.
			size_t expectedRows = 0;
			for (const Row& row : Rows())
			{
				if (!c.Groups.count(row.Group))
					continue;
				expectedRows++;
				auto it = registry.find(NameString(row.Script));
				if (it == registry.end())
				{
					// Records the failure and moves on, since the iterator is at the end and must
					// not be dereferenced. The other missing rows of the case are then listed in
					// the same run.
					ADD_FAILURE() << row.Script << " is not registered";
					continue;
				}
				EXPECT_TRUE(it->second.Name == NameString(row.Script)) << row.Script;
				EXPECT_TRUE(it->second.Package == NameString(row.Package)) << row.Script;
				// The conversion to std::string makes this a comparison of text. Comparing the two
				// C strings directly would compare their addresses.
				const char* super = std::string(row.Super) == "*" ? c.FontSuper : row.Super;
				EXPECT_EQ(it->second.Super.ToString(), NameString(super).ToString()) << row.Script;
				// Asks only whether there is a factory to call; EveryFactoryMakesItsOwnNativeClass
				// calls them.
				EXPECT_TRUE(it->second.Factory) << row.Script;
			}
			// Checks the expectation against itself: the rows picked by Groups must add up to the
			// stated Total, independently of what the engine registered.
			EXPECT_EQ(expectedRows, c.Total);

			std::map<std::string, int> perPackage;
			for (const auto& [key, entry] : registry)
			{
				// An entry unknown to the table ends the whole test here, including the cases
				// still to come.
				ASSERT_NE(FindRow(key), nullptr) << key.ToString() << " is not a native class of the engine";
				perPackage[entry.Package.ToString()]++;
			}
			std::map<std::string, int> expected;
			// The package names from the case go through NameString as those from the registry
			// did, so both maps are keyed by the text a NameString gives back and not by the
			// spelling in the literal.
			for (const auto& [package, count] : c.PerPackage)
				expected[NameString(package).ToString()] = count;
			EXPECT_EQ(perPackage, expected);
		}
	}

	// Tests the table and not the engine, so it needs no manager. It guards the assumptions the
	// other tests make about Rows().
	TEST_F(NativeRegistry, TheTableHasItsStatedSize)
	{
		// 237 rows; per package Core 30, Engine 109, Emitter 16, IpDrv 3, UPak 2,
		// Extension 34, DeusEx 6, DeusExText 1, ConSys 34, RMusicPlayer 2; groups
		// 1 and 4 hold 128 rows.
		std::map<std::string, int> perPackage;
		std::set<std::string> names;
		int always = 0;
		for (const Row& row : Rows())
		{
			perPackage[row.Package]++;
			// A set keeps each name once, so a repeated script name would leave it smaller than
			// the table. FindRow would never reach the second of two such rows.
			names.insert(NameString(row.Script).ToString());
			// These two groups appear in every case of RegistersTheGroupsOfTheRunningGame: 25 +
			// 103 = 128 classes, the smallest total there.
			if (row.Group == 1 || row.Group == 4)
				always++;
		}
		EXPECT_EQ(Rows().size(), 237u);
		EXPECT_EQ(names.size(), 237u);
		EXPECT_EQ(always, 128);
		const std::map<std::string, int> expected = { { "Core", 30 }, { "Engine", 109 }, { "Emitter", 16 }, { "IpDrv", 3 }, { "UPak", 2 },
			{ "Extension", 34 }, { "DeusEx", 6 }, { "DeusExText", 1 }, { "ConSys", 34 }, { "RMusicPlayer", 2 } };
		EXPECT_EQ(perPackage, expected);
	}

	TEST_F(NativeRegistry, EveryFactoryMakesItsOwnNativeClass)
	{
		// Two games between them register every row: Unreal 227 (groups 1 to 6)
		// and Deus Ex (7), both with the music player (8).
		GameFolder game("System/RMusicPlayer.u");
		// Gathers row numbers across both games. Unreal gives 160 + 2 = 162 and Deus Ex 203 + 2 =
		// 205; the 130 rows of groups 1, 4 and 8 occur in both, so the union is 162 + 205 - 130 =
		// 237, the whole table.
		std::set<int> seen;
		const std::pair<const char*, int32_t> games[] = { { "Unreal", 227 }, { "DeusEx", 1112 } };
		for (const auto& [exe, version] : games)
		{
			SCOPED_TRACE(exe);
			PackageManager manager(LaunchRecord(exe, version, version, 11, game.Folder.Path()));
			// Made anew for each game and keyed by row number, which lets the second loop find the
			// row again from the object alone.
			std::map<int, UObject*> made;
			for (const auto& [key, entry] : manager.nativeClasses)
			{
				const Row* row = FindRow(key);
				ASSERT_NE(row, nullptr) << key.ToString();
				SCOPED_TRACE(row->Script);
				seen.insert(row->Number);

				// A script subclass of the registered class, as a game would have.
				UClass* scriptClass = AllocNativeObject<UClass>(NameString(std::string("QeGame") + row->Script), nullptr, 0);
				// The name, class and flags passed here are read back from the object below, to
				// show that the factory hands its arguments on unchanged.
				UObject* object = entry.Factory(NameString("QeMade"), scriptClass, 0x4001);
				ASSERT_NE(object, nullptr);
				// typeid on the dereferenced pointer gives the object's actual type, so a factory
				// that made a subclass or a base class would fail here, where a dynamic_cast would
				// accept a subclass.
				EXPECT_TRUE(typeid(*object) == *row->Type) << "made a different native class";
				// A class object's constructor takes its super class in place of a
				// class; the loader fills in its class.
				if (*row->Type != typeid(UClass))
				{
					EXPECT_EQ(object->Class, scriptClass);
				}
				EXPECT_EQ(object->Name.ToString(), "QeMade");
				EXPECT_EQ(object->Flags, 0x4001u);
				EXPECT_EQ(object->Package, nullptr);
				// Making the object does not yet give it storage for script properties.
				EXPECT_EQ(object->PropertyData.Data, nullptr);
				// Reached only with a non-null object, because the assertion above leaves the test
				// otherwise. The loop below can dereference without checking.
				made[row->Number] = object;
			}

			// Each native class derives from the native class of its registered
			// super class, except GC (a plain object) and the property types,
			// which sit under the abstract property class, IntProperty alone under
			// the native class of Property.
			for (const auto& [number, object] : made)
			{
				const Row& row = Rows()[size_t(number - 1)];
				std::string super = row.Super;
				// Only Object and Package have no super class, so there is no super row to look up
				// for them.
				if (super.empty())
				{
					EXPECT_TRUE(dynamic_cast<UObject*>(object) != nullptr);
					continue;
				}
				// Both games here are newer than version 220, so the super of Font resolves to
				// Object in this test.
				if (super == "*")
					super = version <= 220 ? "Texture" : "Object";
				// Searches the whole table and not just the current game's registry, so the
				// super's native type is found whichever groups are active.
				const Row* superRow = FindRow(NameString(super));
				ASSERT_NE(superRow, nullptr) << super;
				// StrProperty names Property as its super but must not derive from
				// UPropertyT<int>, the native type of that row, so it is an exception.
				// ClassProperty names ObjectProperty and is none: it must derive from
				// UObjectProperty.
				bool exception = std::string(row.Script) == "GC" || (super == "Property" && std::string(row.Script) != "IntProperty");
				// The comparison works in both directions. An ordinary class must derive from its
				// super's native type, and an exception must not, so a change in the C++ hierarchy
				// of GC or of a property type fails here too.
				EXPECT_EQ(superRow->IsA(object), !exception) << row.Script << " and " << super;
				if (super == "Property")
				{
					// Holds for IntProperty as well: whatever the relation to the native type of
					// the Property row, they all share UProperty as a base.
					EXPECT_NE(dynamic_cast<UProperty*>(object), nullptr) << row.Script;
				}
			}
		}
		EXPECT_EQ(seen.size(), 237u);

		// Whatever Font's super class, the native font is a texture.
		UObject* font = AllocNativeObject<UFont>(NameString("QeFont"), nullptr, 0);
		EXPECT_NE(UObject::TryCast<UTexture>(font), nullptr);
		// Confirms the GC exception directly: the script class names ExtensionObject as its super,
		// but the native object cannot be cast to it.
		EXPECT_EQ(UObject::TryCast<UExtensionObject>(AllocNativeObject<UGC>(NameString("QeGC"), nullptr, 0)), nullptr);
	}

	// Property objects can be made before there is a script class for them. The factory must then
	// leave Class null and still make the exact native type; a default NameString is accepted as
	// the name as well.
	TEST_F(NativeRegistry, AFactoryTakesANullClass)
	{
		GameFolder game;
		PackageManager manager(LaunchRecord("UnrealTournament", 469, 469, 4, game.Folder.Path()));
		for (const char* name : { "FloatProperty", "ObjectProperty", "StructProperty", "StringProperty" })
		{
			SCOPED_TRACE(name);
			UObject* object = manager.nativeClasses.at(NameString(name)).Factory(NameString(), nullptr, 0);
			ASSERT_NE(object, nullptr);
			EXPECT_EQ(object->Class, nullptr);
			EXPECT_TRUE(typeid(*object) == *FindRow(NameString(name))->Type);
		}
	}

	// A class chain made by hand: each class's super is the one before it.
	UClass* Chain(std::initializer_list<const char*> names)
	{
		// Chain({ "Object", "Actor" }) makes Object without a super, then Actor with Object as its
		// super, and returns Actor. The argument list thus runs from the root to the most derived
		// class, and an empty list returns null.
		UClass* cls = nullptr;
		for (const char* name : names)
			cls = AllocNativeObject<UClass>(NameString(name), cls, 0);
		return cls;
	}

	TEST_F(NativeRegistry, NewObjectUsesTheNearestRegisteredClass)
	{
		GameFolder game;
		PackageManager manager(LaunchRecord("UnrealTournament", 469, 469, 4, game.Folder.Path()));
		// The manager already has this package after construction, so objects can be made in it
		// without any package file on disk.
		Package* transient = dynamic_cast<Package*>(manager.packages.at(NameString("Transient"))->Object);
		ASSERT_NE(transient, nullptr);

		// Expected is the native type of the nearest registered ancestor, counting the class
		// itself.
		struct Case
		{
			UClass* Class;
			const std::type_info* Expected;
		};
		const Case cases[] = {
			{ Chain({ "Object", "Actor", "Pawn", "PlayerPawn" }), &typeid(UPlayerPawn) },
			{ Chain({ "Object", "Actor", "Pawn", "PlayerPawn", "QeTournamentPlayer", "QeTournamentMale" }), &typeid(UPlayerPawn) },
			{ Chain({ "Object", "Actor", "QeDirectActor" }), &typeid(UActor) },
			{ Chain({ "Object", "Actor", "Info", "ZoneInfo", "LevelInfo", "QeLevelInfo" }), &typeid(ULevelInfo) },
			// The name decides, not the package or the letter case.
			{ Chain({ "QeElsewhere", "PLAYERPAWN" }), &typeid(UPlayerPawn) },
			{ Chain({ "Object", "QeThing" }), &typeid(UObject) },
			{ Chain({ "Object", "Subsystem", "RenderDevice", "QuorvelRenderDevice" }), &typeid(UQuorvelRenderDevice) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Class->Name.ToString());
			// For QeTournamentMale the search passes QeTournamentPlayer, finds PlayerPawn
			// registered and makes a UPlayerPawn.
			UObject* object = transient->NewObject(NameString("QeNew"), c.Class, 0, false);
			ASSERT_NE(object, nullptr);
			EXPECT_TRUE(typeid(*object) == *c.Expected);
			// The search picks only the native type. The object keeps the class that was asked
			// for, not the registered ancestor that supplied the factory.
			EXPECT_EQ(object->Class, c.Class);
			EXPECT_EQ(object->Package, transient);
		}

		// A chain that never reaches a registered class names the object.
		UClass* rootless = Chain({ "QeRootless", "QeAlsoRootless" });
		// The message names the object, QeOrphan, and not its class.
		EXPECT_EQ(qetest::ErrorMessage([&] { transient->NewObject(NameString("QeOrphan"), rootless, 0, false); }),
			"Could not find the native class for QeOrphan");
		// A null class is told apart from a chain without a registered class by a message of its
		// own.
		EXPECT_EQ(qetest::ErrorMessage([&] { transient->NewObject(NameString("QeOrphan"), nullptr, 0, false); }),
			"Package.NewObject called with a null objclass!");
	}

	// A plain TEST without the fixture, so nothing installs the registrar beforehand.
	TEST(NativeRegistryHook, NothingIsRegisteredWithoutTheRegistrar)
	{
		// Cleared here explicitly so that the result does not depend on which tests ran before in
		// this process.
		PackageManager::InstallNativeClassRegistrar(nullptr);
		GameFolder game;
		PackageManager manager(LaunchRecord("UnrealTournament", 469, 469, 4, game.Folder.Path()));
		// The same launch record gives 128 classes with the registrar installed, so the empty
		// registry comes from the missing hook and not from the game described.
		EXPECT_TRUE(manager.nativeClasses.empty());
	}
}
