#include "native/nativeclasses.h"

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "audio/rmusicplayer.h"
#include "core/coreclasses.h"
#include "core/directory.h"
#include "core/objectproperties.h"
#include "core/properties.h"
#include "core/ufield.h"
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
#include "package/packagemanager.h"
#include "package/primitives.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "render/renderclasses.h"

#include <filesystem>

namespace
{
	// "RMusicPlayer.u" in the game's System folder (letter case as on disk). An
	// error other than the file's absence passes on.
	bool HasMusicPlayerPackage(const GameLaunchInfo& launchInfo)
	{
		std::filesystem::path file = std::filesystem::path(launchInfo.GameFolder) / "System" / "RMusicPlayer.u";
		return std::filesystem::exists(Directory::ResolvePathCase(file));
	}

	void RegisterEngineNativeClasses(PackageManager& m)
	{
		const GameLaunchInfo& launchInfo = m.GetLaunchInfo();

		// The package names come first, so that they hold the lowest indices of
		// the names registered here: the registry iterates in that order.
		NameString core("Core");
		NameString emitter("Emitter");
		NameString engine("Engine");
		NameString ipDrv("IpDrv");
		NameString uPak("UPak");
		NameString extension("Extension");
		NameString conSys("ConSys");
		NameString deusEx("DeusEx");
		NameString deusExText("DeusExText");
		NameString rMusicPlayer("RMusicPlayer");
		NameString none;

		// The object model and the property types.
		m.RegisterNativeClass<UObject>(core, "Object", none);
		m.RegisterNativeClass<UPackage>(core, "Package", none);
		m.RegisterNativeClass<UField>(core, "Field", "Object");
		m.RegisterNativeClass<UConst>(core, "Const", "Field");
		m.RegisterNativeClass<UEnum>(core, "Enum", "Field");
		m.RegisterNativeClass<UStruct>(core, "Struct", "Field");
		m.RegisterNativeClass<UFunction>(core, "Function", "Struct");
		m.RegisterNativeClass<UState>(core, "State", "Struct");
		m.RegisterNativeClass<UClass>(core, "Class", "State");
		m.RegisterNativeClass<UPropertyT<int>>(core, "Property", "Field");
		m.RegisterNativeClass<UPointerProperty>(core, "PointerProperty", "Property");
		m.RegisterNativeClass<UByteProperty>(core, "ByteProperty", "Property");
		m.RegisterNativeClass<UObjectProperty>(core, "ObjectProperty", "Property");
		m.RegisterNativeClass<UClassProperty>(core, "ClassProperty", "ObjectProperty");
		m.RegisterNativeClass<UFixedArrayProperty>(core, "FixedArrayProperty", "Property");
		m.RegisterNativeClass<UArrayProperty>(core, "ArrayProperty", "Property");
		m.RegisterNativeClass<UMapProperty>(core, "MapProperty", "Property");
		m.RegisterNativeClass<UStructProperty>(core, "StructProperty", "Property");
		m.RegisterNativeClass<UIntProperty>(core, "IntProperty", "Property");
		m.RegisterNativeClass<UBoolProperty>(core, "BoolProperty", "Property");
		m.RegisterNativeClass<UFloatProperty>(core, "FloatProperty", "Property");
		m.RegisterNativeClass<UNameProperty>(core, "NameProperty", "Property");
		m.RegisterNativeClass<UStrProperty>(core, "StrProperty", "Property");
		m.RegisterNativeClass<UStringProperty>(core, "StringProperty", "Property");
		m.RegisterNativeClass<UTextBuffer>(core, "TextBuffer", "Object");

		if (launchInfo.IsUnreal227())
			m.RegisterNativeClass<UAnyProperty>(core, "AnyProperty", "Property");

		if (launchInfo.EngineVersion < 400)
		{
			m.RegisterNativeClass<UCommandlet>(core, "Commandlet", "Object");
			m.RegisterNativeClass<USimpleCommandlet>(core, "SimpleCommandlet", "Commandlet");
			m.RegisterNativeClass<URenderIterator>(engine, "RenderIterator", "Object");
		}

		// Core subsystems, the Engine classes and the IpDrv links: every game.
		m.RegisterNativeClass<USubsystem>(core, "Subsystem", "Object");
		m.RegisterNativeClass<ULanguage>(core, "Language", "Object");
		m.RegisterNativeClass<UEngine>(engine, "Engine", "Subsystem");
		m.RegisterNativeClass<UGameEngine>(engine, "GameEngine", "Engine");
		m.RegisterNativeClass<UEditorEngine>(engine, "EditorEngine", "Engine");
		m.RegisterNativeClass<URenderBase>(engine, "RenderBase", "Subsystem");
		m.RegisterNativeClass<URenderDevice>(engine, "RenderDevice", "Subsystem");
		m.RegisterNativeClass<UAudioSubsystem>(engine, "AudioSubsystem", "Subsystem");
		m.RegisterNativeClass<UNetDriver>(engine, "NetDriver", "Subsystem");
		m.RegisterNativeClass<UPalette>(engine, "Palette", "Object");
		m.RegisterNativeClass<USound>(engine, "Sound", "Object");
		m.RegisterNativeClass<UMusic>(engine, "Music", "Object");
		m.RegisterNativeClass<UPrimitive>(engine, "Primitive", "Object");
		m.RegisterNativeClass<UMesh>(engine, "Mesh", "Primitive");
		m.RegisterNativeClass<ULodMesh>(engine, "LodMesh", "Mesh");
		m.RegisterNativeClass<USkeletalMesh>(engine, "SkeletalMesh", "LodMesh");
		m.RegisterNativeClass<UAnimation>(engine, "Animation", "Object");
		m.RegisterNativeClass<UModel>(engine, "Model", "Primitive");
		m.RegisterNativeClass<ULevelBase>(engine, "LevelBase", "Object");
		m.RegisterNativeClass<ULevel>(engine, "Level", "LevelBase");
		m.RegisterNativeClass<ULevelSummary>(engine, "LevelSummary", "Object");
		m.RegisterNativeClass<UPolys>(engine, "Polys", "Object");
		m.RegisterNativeClass<UBspNodes>(engine, "BspNodes", "Object");
		m.RegisterNativeClass<UBspSurfs>(engine, "BspSurfs", "Object");
		m.RegisterNativeClass<UVectors>(engine, "Vectors", "Object");
		m.RegisterNativeClass<UVerts>(engine, "Verts", "Object");
		m.RegisterNativeClass<UBitmap>(engine, "Bitmap", "Object");
		m.RegisterNativeClass<UTexture>(engine, "Texture", "Bitmap");
		m.RegisterNativeClass<UFractalTexture>(engine, "FractalTexture", "Texture");
		m.RegisterNativeClass<UFireTexture>(engine, "FireTexture", "FractalTexture");
		m.RegisterNativeClass<UIceTexture>(engine, "IceTexture", "FractalTexture");
		m.RegisterNativeClass<UWaterTexture>(engine, "WaterTexture", "FractalTexture");
		m.RegisterNativeClass<UWaveTexture>(engine, "WaveTexture", "WaterTexture");
		m.RegisterNativeClass<UWetTexture>(engine, "WetTexture", "WaterTexture");
		m.RegisterNativeClass<UScriptedTexture>(engine, "ScriptedTexture", "Texture");
		// Old engines make Font a subclass of Texture; the native font is a
		// texture either way.
		m.RegisterNativeClass<UFont>(engine, "Font", launchInfo.EngineVersion <= 220 ? "Texture" : "Object");
		m.RegisterNativeClass<UClient>(engine, "Client", "Object");
		m.RegisterNativeClass<UViewport>(engine, "Viewport", "Player");
		m.RegisterNativeClass<UCanvas>(engine, "Canvas", "Object");
		m.RegisterNativeClass<UConsole>(engine, "Console", "Object");
		m.RegisterNativeClass<UPlayer>(engine, "Player", "Object");
		m.RegisterNativeClass<UNetConnection>(engine, "NetConnection", "Player");
		m.RegisterNativeClass<UDemoRecConnection>(engine, "DemoRecConnection", "NetConnection");
		m.RegisterNativeClass<UPendingLevel>(engine, "PendingLevel", "Object");
		m.RegisterNativeClass<UNetPendingLevel>(engine, "NetPendingLevel", "PendingLevel");
		m.RegisterNativeClass<UDemoPlayPendingLevel>(engine, "DemoPlayPendingLevel", "PendingLevel");
		m.RegisterNativeClass<UChannel>(engine, "Channel", "Object");
		m.RegisterNativeClass<UControlChannel>(engine, "ControlChannel", "Channel");
		m.RegisterNativeClass<UActorChannel>(engine, "ActorChannel", "Channel");
		m.RegisterNativeClass<UFileChannel>(engine, "FileChannel", "Channel");
		// The engine's own devices: no game's Engine package has them, so opening
		// it adds them as subclasses of the game's own classes.
		m.RegisterNativeClass<UQuorvelRenderDevice>(engine, "QuorvelRenderDevice", "RenderDevice");
		m.RegisterNativeClass<UQuorvelAudioDevice>(engine, "QuorvelAudioDevice", "AudioSubsystem");
		m.RegisterNativeClass<UQuorvelNetworkDevice>(engine, "QuorvelNetworkDevice", "NetDriver");
		m.RegisterNativeClass<UQuorvelClient>(engine, "QuorvelClient", "Client");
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
		m.RegisterNativeClass<ULevelInfo>(engine, "LevelInfo", "ZoneInfo");
		m.RegisterNativeClass<UWarpZoneInfo>(engine, "WarpZoneInfo", "ZoneInfo");
		m.RegisterNativeClass<USkyZoneInfo>(engine, "SkyZoneInfo", "ZoneInfo");
		m.RegisterNativeClass<USavedMove>(engine, "SavedMove", "Info");
		m.RegisterNativeClass<UReplicationInfo>(engine, "ReplicationInfo", "Info");
		m.RegisterNativeClass<UPlayerReplicationInfo>(engine, "PlayerReplicationInfo", "ReplicationInfo");
		m.RegisterNativeClass<UGameReplicationInfo>(engine, "GameReplicationInfo", "ReplicationInfo");
		m.RegisterNativeClass<UInternetInfo>(engine, "InternetInfo", "Info");
		m.RegisterNativeClass<UStatLog>(engine, "StatLog", "Info");
		m.RegisterNativeClass<UStatLogFile>(engine, "StatLogFile", "StatLog");
		m.RegisterNativeClass<UDecal>(engine, "Decal", "Actor");
		m.RegisterNativeClass<USpawnNotify>(engine, "SpawnNotify", "Actor");
		m.RegisterNativeClass<UBrush>(engine, "Brush", "Actor");
		m.RegisterNativeClass<UMover>(engine, "Mover", "Brush");
		m.RegisterNativeClass<UPawn>(engine, "Pawn", "Actor");
		m.RegisterNativeClass<UScout>(engine, "Scout", "Pawn");
		m.RegisterNativeClass<UPlayerPawn>(engine, "PlayerPawn", "Pawn");
		m.RegisterNativeClass<UCamera>(engine, "Camera", "PlayerPawn");
		m.RegisterNativeClass<UInternetLink>(ipDrv, "InternetLink", "InternetInfo");
		m.RegisterNativeClass<UTcpLink>(ipDrv, "TcpLink", "InternetLink");
		m.RegisterNativeClass<UUdpLink>(ipDrv, "UdpLink", "InternetLink");

		// Any version of Unreal.
		if (m.IsUnreal())
		{
			m.RegisterNativeClass<UPakPathNodeIterator>(uPak, "PathNodeIterator", "Actor");
			m.RegisterNativeClass<UPakPawnPathNodeIterator>(uPak, "PawnPathNodeIterator", "PathNodeIterator");
		}

		if (m.IsUnreal227())
		{
			m.RegisterNativeClass<U227SkeletalMeshInstance>(engine, "SkeletalMeshInstance", "Object");
			m.RegisterNativeClass<U227AnimationNotify>(engine, "AnimationNotify", "Object");
			m.RegisterNativeClass<UStaticLightData>(engine, "StaticLightData", "Object");
			m.RegisterNativeClass<UStaticMeshActor>(engine, "StaticMeshActor", "Actor");
			m.RegisterNativeClass<UInventoryAttachment>(engine, "InventoryAttachment", "Actor");
			m.RegisterNativeClass<UWeaponAttachment>(engine, "WeaponAttachment", "InventoryAttachment");
			m.RegisterNativeClass<UWeaponMuzzleFlash>(engine, "WeaponMuzzleFlash", "InventoryAttachment");
			m.RegisterNativeClass<U227Projector>(engine, "Projector", "Actor");
			m.RegisterNativeClass<UDynamicZoneInfo>(engine, "DynamicZoneInfo", "ZoneInfo");
			m.RegisterNativeClass<UDistantLightActor>(emitter, "DistantLightActor", "Light");
			m.RegisterNativeClass<UStaticMesh>(engine, "StaticMesh", "Mesh");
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

		if (m.IsDeusEx())
		{
			m.RegisterNativeClass<UPlayerPawnExt>(extension, "PlayerPawnExt", "PlayerPawn");
			m.RegisterNativeClass<UExtensionObject>(extension, "ExtensionObject", "Object");
			m.RegisterNativeClass<UFlagBase>(extension, "FlagBase", "ExtensionObject");
			m.RegisterNativeClass<UFlag>(extension, "Flag", "ExtensionObject");
			m.RegisterNativeClass<UFlagBool>(extension, "FlagBool", "Flag");
			m.RegisterNativeClass<UFlagByte>(extension, "FlagByte", "Flag");
			m.RegisterNativeClass<UFlagFloat>(extension, "FlagFloat", "Flag");
			m.RegisterNativeClass<UFlagInt>(extension, "FlagInt", "Flag");
			m.RegisterNativeClass<UFlagName>(extension, "FlagName", "Flag");
			m.RegisterNativeClass<UFlagRotator>(extension, "FlagRotator", "Flag");
			m.RegisterNativeClass<UFlagVector>(extension, "FlagVector", "Flag");
			m.RegisterNativeClass<UDXExtString>(extension, "ExtString", "Object");
			m.RegisterNativeClass<UDXGameDirectory>(deusEx, "GameDirectory", "Object");
			m.RegisterNativeClass<UDeusExLevelInfo>(deusEx, "DeusExLevelInfo", "Info");
			m.RegisterNativeClass<UDXTextParser>(deusExText, "DeusExTextParser", "Object");
			m.RegisterNativeClass<UDXSaveInfo>(deusEx, "DeusExSaveInfo", "Object");
			// GC is an ExtensionObject to scripts but a plain object natively.
			m.RegisterNativeClass<UGC>(extension, "GC", "ExtensionObject");
			m.RegisterNativeClass<UWindow>(extension, "Window", "ExtensionObject");
			m.RegisterNativeClass<UViewportWindow>(extension, "ViewportWindow", "Window");
			m.RegisterNativeClass<UToggleWindow>(extension, "ToggleWindow", "ButtonWindow");
			m.RegisterNativeClass<UCheckboxWindow>(extension, "CheckboxWindow", "ToggleWindow");
			m.RegisterNativeClass<UTileWindow>(extension, "TileWindow", "Window");
			m.RegisterNativeClass<UTextWindow>(extension, "TextWindow", "Window");
			m.RegisterNativeClass<UButtonWindow>(extension, "ButtonWindow", "TextWindow");
			m.RegisterNativeClass<UTextLogWindow>(extension, "TextLogWindow", "TextWindow");
			m.RegisterNativeClass<ULargeTextWindow>(extension, "LargeTextWindow", "TextWindow");
			m.RegisterNativeClass<UEditWindow>(extension, "EditWindow", "LargeTextWindow");
			m.RegisterNativeClass<UTabGroupWindow>(extension, "TabGroupWindow", "Window");
			m.RegisterNativeClass<UModalWindow>(extension, "ModalWindow", "TabGroupWindow");
			m.RegisterNativeClass<URootWindow>(extension, "RootWindow", "ModalWindow");
			m.RegisterNativeClass<URadioBoxWindow>(extension, "RadioBoxWindow", "TabGroupWindow");
			m.RegisterNativeClass<UClipWindow>(extension, "ClipWindow", "TabGroupWindow");
			m.RegisterNativeClass<UScrollAreaWindow>(extension, "ScrollAreaWindow", "Window");
			m.RegisterNativeClass<UScaleWindow>(extension, "ScaleWindow", "Window");
			m.RegisterNativeClass<UScaleManagerWindow>(extension, "ScaleManagerWindow", "Window");
			m.RegisterNativeClass<UListWindow>(extension, "ListWindow", "Window");
			m.RegisterNativeClass<UComputerWindow>(extension, "ComputerWindow", "Window");
			m.RegisterNativeClass<UBorderWindow>(extension, "BorderWindow", "Window");
			m.RegisterNativeClass<UDeusExPlayer>(deusEx, "DeusExPlayer", "PlayerPawnExt");
			m.RegisterNativeClass<UScriptedPawn>(deusEx, "ScriptedPawn", "Pawn");
			m.RegisterNativeClass<UDeusExDecoration>(deusEx, "DeusExDecoration", "Decoration");
			m.RegisterNativeClass<UConLight>(conSys, "ConLight", "Light");
			m.RegisterNativeClass<UConObject>(conSys, "ConObject", "Object");
			m.RegisterNativeClass<UConAudioList>(conSys, "ConAudioList", "ConObject");
			m.RegisterNativeClass<UConCamera>(conSys, "ConCamera", "ConObject");
			m.RegisterNativeClass<UConChoice>(conSys, "ConChoice", "ConObject");
			m.RegisterNativeClass<UConEvent>(conSys, "ConEvent", "ConObject");
			m.RegisterNativeClass<UConEventAddCredits>(conSys, "ConEventAddCredits", "ConEvent");
			m.RegisterNativeClass<UConEventAddGoal>(conSys, "ConEventAddGoal", "ConEvent");
			m.RegisterNativeClass<UConEventAddNote>(conSys, "ConEventAddNote", "ConEvent");
			m.RegisterNativeClass<UConEventAddSkillPoints>(conSys, "ConEventAddSkillPoints", "ConEvent");
			m.RegisterNativeClass<UConEventAnimation>(conSys, "ConEventAnimation", "ConEvent");
			m.RegisterNativeClass<UConEventCheckFlag>(conSys, "ConEventCheckFlag", "ConEvent");
			m.RegisterNativeClass<UConEventCheckObject>(conSys, "ConEventCheckObject", "ConEvent");
			m.RegisterNativeClass<UConEventCheckPersona>(conSys, "ConEventCheckPersona", "ConEvent");
			m.RegisterNativeClass<UConEventChoice>(conSys, "ConEventChoice", "ConEvent");
			m.RegisterNativeClass<UConEventComment>(conSys, "ConEventComment", "ConEvent");
			m.RegisterNativeClass<UConEventEnd>(conSys, "ConEventEnd", "ConEvent");
			m.RegisterNativeClass<UConEventJump>(conSys, "ConEventJump", "ConEvent");
			m.RegisterNativeClass<UConEventMoveCamera>(conSys, "ConEventMoveCamera", "ConEvent");
			m.RegisterNativeClass<UConEventRandomLabel>(conSys, "ConEventRandomLabel", "ConEvent");
			m.RegisterNativeClass<UConEventSetFlag>(conSys, "ConEventSetFlag", "ConEvent");
			m.RegisterNativeClass<UConEventSpeech>(conSys, "ConEventSpeech", "ConEvent");
			m.RegisterNativeClass<UConEventTrade>(conSys, "ConEventTrade", "ConEvent");
			m.RegisterNativeClass<UConEventTransferObject>(conSys, "ConEventTransferObject", "ConEvent");
			m.RegisterNativeClass<UConEventTrigger>(conSys, "ConEventTrigger", "ConEvent");
			m.RegisterNativeClass<UConFlagRef>(conSys, "ConFlagRef", "ConObject");
			m.RegisterNativeClass<UConHistory>(conSys, "ConHistory", "ConObject");
			m.RegisterNativeClass<UConHistoryEvent>(conSys, "ConHistoryEvent", "ConObject");
			m.RegisterNativeClass<UConItem>(conSys, "ConItem", "ConObject");
			m.RegisterNativeClass<UConListItem>(conSys, "ConListItem", "ConObject");
			m.RegisterNativeClass<UConSpeech>(conSys, "ConSpeech", "ConObject");
			m.RegisterNativeClass<UConversation>(conSys, "Conversation", "ConObject");
			m.RegisterNativeClass<UConversationList>(conSys, "ConversationList", "ConObject");
			m.RegisterNativeClass<UConversationMissionList>(conSys, "ConversationMissionList", "ConObject");
		}

		// The music player add-on, for any game whose System folder has it.
		if (HasMusicPlayerPackage(launchInfo))
		{
			m.RegisterNativeClass<URMusic_Component>(rMusicPlayer, "RMusic_Component", "Actor");
			m.RegisterNativeClass<URMusic_Player>(rMusicPlayer, "RMusic_Player", "RMusic_Component");
		}
	}
}

void InstallNativeClasses()
{
	PackageManager::InstallNativeClassRegistrar(RegisterEngineNativeClasses);
}
