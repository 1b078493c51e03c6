#pragma once

// The registrars of the engine's script natives: one function per script
// class that enters that class's natives into the native-function table. They
// live in the subsystems above this library (script natives, the script
// machine, the Deus Ex classes, the audio library's music player), each of
// which enters its own into the subsystems' table;
// PackageManager::RegisterGameNatives chooses which of them run, and in which
// order, by the running game. A member left null is skipped.
struct GameNativeRegistrars
{
	using Registrar = void (*)();

	// Runs first, not observed: empties what an earlier manager of the process
	// registered, so that a new manager starts from empty native tables.
	Registrar ClearNatives = nullptr;

	// Every game.
	Registrar RegisterActorNatives = nullptr;
	Registrar CanvasNativesRegisterFunctions = nullptr;
	Registrar RegisterCommandletNatives = nullptr;
	Registrar RegisterConsoleNatives = nullptr;
	Registrar RegisterDecalNatives = nullptr;
	Registrar RegisterGameInfoNatives = nullptr;
	Registrar RegisterLevelInfoNatives = nullptr;
	Registrar RegisterNavigationPointNatives = nullptr;
	Registrar RegisterObjectNatives = nullptr;
	Registrar RegisterPawnNatives = nullptr;
	Registrar RegisterPlayerPawnNatives = nullptr;
	Registrar RegisterScriptedTextureNatives = nullptr;
	Registrar RegisterStatLogNatives = nullptr;
	Registrar RegisterStatLogFileNatives = nullptr;
	Registrar RegisterWarpZoneInfoNatives = nullptr;
	Registrar RegisterZoneInfoNatives = nullptr;
	Registrar RegisterInternetLinkNatives = nullptr;
	Registrar RegisterTcpLinkNatives = nullptr;
	Registrar RegisterUdpLinkNatives = nullptr;

	// Unreal.
	Registrar RegisterPathNodeIteratorNatives = nullptr;
	Registrar RegisterPawnPathNodeIteratorNatives = nullptr;

	// Unreal 227.
	Registrar RegisterXParticleEmitterNatives = nullptr;
	Registrar RegisterXEmitterNatives = nullptr;
	Registrar RegisterProjectorNatives = nullptr;

	// Deus Ex: its game classes and its window system.
	Registrar RegisterDebugInfoNatives = nullptr;
	Registrar RegisterDeusExDecorationNatives = nullptr;
	Registrar RegisterDeusExPlayerNatives = nullptr;
	Registrar RegisterDeusExSaveInfoNatives = nullptr;
	Registrar RegisterDumpLocationNatives = nullptr;
	Registrar RegisterGameDirectoryNatives = nullptr;
	Registrar RegisterParticleIteratorNatives = nullptr;
	Registrar RegisterScriptedPawnNatives = nullptr;
	Registrar RegisterPlayerPawnExtNatives = nullptr;
	Registrar RegisterBorderWindowNatives = nullptr;
	Registrar RegisterButtonWindowNatives = nullptr;
	Registrar RegisterCheckboxWindowNatives = nullptr;
	Registrar RegisterClipWindowNatives = nullptr;
	Registrar RegisterComputerWindowNatives = nullptr;
	Registrar RegisterConEventNatives = nullptr;
	Registrar RegisterConEventRandomLabelNatives = nullptr;
	Registrar RegisterConversationNatives = nullptr;
	Registrar RegisterDeusExTextParserNatives = nullptr;
	Registrar RegisterEditWindowNatives = nullptr;
	Registrar RegisterExtensionObjectNatives = nullptr;
	Registrar RegisterExtStringNatives = nullptr;
	Registrar RegisterFlagBaseNatives = nullptr;
	Registrar RegisterGCNatives = nullptr;
	Registrar RegisterLargeTextWindowNatives = nullptr;
	Registrar RegisterListWindowNatives = nullptr;
	Registrar RegisterModalWindowNatives = nullptr;
	Registrar RegisterRadioBoxWindowNatives = nullptr;
	Registrar RegisterRootWindowNatives = nullptr;
	Registrar RegisterScaleManagerWindowNatives = nullptr;
	Registrar RegisterScaleWindowNatives = nullptr;
	Registrar RegisterScrollAreaWindowNatives = nullptr;
	Registrar RegisterTextLogWindowNatives = nullptr;
	Registrar RegisterTextWindowNatives = nullptr;
	Registrar RegisterTileWindowNatives = nullptr;
	Registrar RegisterTimeDemoNatives = nullptr;
	Registrar RegisterToggleWindowNatives = nullptr;
	Registrar RegisterViewportWindowNatives = nullptr;
	Registrar RegisterWebRequestNatives = nullptr;
	Registrar RegisterWebResponseNatives = nullptr;
	Registrar RegisterWindowNatives = nullptr;

	// Any game whose System folder holds the music player package.
	Registrar RegisterRMusicPlayerNatives = nullptr;

	// The two Harry Potter titles: their own natives replace some of the above.
	Registrar NativeFunctionsRegisterOverrides = nullptr;
};

// Installs the registrars for every PackageManager made afterwards; the table
// is kept by pointer (null removes it, and then no registrar runs).
void InstallGameNativeRegistrars(const GameNativeRegistrars* registrars);

// The process-wide table into which each subsystem enters its registrars from
// its install function.
GameNativeRegistrars& SubsystemGameNativeRegistrars();

// Installs the subsystems' table for every PackageManager made afterwards.
void InstallGameNatives();

// Called with the name of each registrar just before it runs ("RegisterActorNatives",
// "CanvasNatives::RegisterFunctions", "NativeFunctions::RegisterOverrides", ...),
// so that tests can see which ran and in which order. Null removes it.
using GameNativesObserver = void (*)(const char* registrarName);
void SetGameNativesObserver(GameNativesObserver observer);
