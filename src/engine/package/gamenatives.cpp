/*
 * Picks which native registrars run for the current game, and in which order. An installed table
 * supplies the function pointers, while the constant lists below hold only names and member
 * pointers into such a table. PackageManager::RegisterGameNatives clears the old natives, then
 * passes the common list and each list that fits the game to Run, which looks up each function and
 * calls it. A table therefore has to be installed and filled before that call.
 */
#include "package/gamenatives.h"

#include "core/directory.h"
#include "package/packagemanager.h"

#include <filesystem>
#include <initializer_list>

namespace
{
	// Borrowed, not owned: the table must outlive every RegisterGameNatives call made while it is
	// installed.
	const GameNativeRegistrars* InstalledRegistrars = nullptr;
	GameNativesObserver Observer = nullptr;

	// Pairs the name told to the observer with a pointer to member, so the lists can stay constant
	// and work with whichever table is installed when they run.
	struct RegistrarEntry
	{
		const char* name;
		GameNativeRegistrars::Registrar GameNativeRegistrars::*member;
	};

// The member's identifier doubles as the observed name: QE_REGISTRAR(RegisterPawnNatives) gives
// "RegisterPawnNatives". Names containing "::" are no identifiers, so those entries are written
// out by hand.
#define QE_REGISTRAR(member) RegistrarEntry{ #member, &GameNativeRegistrars::member }

	// Array order is run order, here and in the lists below.
	const RegistrarEntry EveryGame[] = {
		QE_REGISTRAR(RegisterActorNatives),
		RegistrarEntry{ "CanvasNatives::RegisterFunctions", &GameNativeRegistrars::CanvasNativesRegisterFunctions },
		QE_REGISTRAR(RegisterCommandletNatives),
		QE_REGISTRAR(RegisterConsoleNatives),
		QE_REGISTRAR(RegisterDecalNatives),
		QE_REGISTRAR(RegisterGameInfoNatives),
		QE_REGISTRAR(RegisterLevelInfoNatives),
		QE_REGISTRAR(RegisterNavigationPointNatives),
		QE_REGISTRAR(RegisterObjectNatives),
		QE_REGISTRAR(RegisterPawnNatives),
		QE_REGISTRAR(RegisterPlayerPawnNatives),
		QE_REGISTRAR(RegisterScriptedTextureNatives),
		QE_REGISTRAR(RegisterStatLogNatives),
		QE_REGISTRAR(RegisterStatLogFileNatives),
		QE_REGISTRAR(RegisterWarpZoneInfoNatives),
		QE_REGISTRAR(RegisterZoneInfoNatives),
		QE_REGISTRAR(RegisterInternetLinkNatives),
		QE_REGISTRAR(RegisterTcpLinkNatives),
		QE_REGISTRAR(RegisterUdpLinkNatives),
	};

	const RegistrarEntry Unreal[] = {
		QE_REGISTRAR(RegisterPathNodeIteratorNatives),
		QE_REGISTRAR(RegisterPawnPathNodeIteratorNatives),
	};

	// Runs in addition to the Unreal list, not in its place.
	const RegistrarEntry Unreal227[] = {
		QE_REGISTRAR(RegisterXParticleEmitterNatives),
		QE_REGISTRAR(RegisterXEmitterNatives),
		QE_REGISTRAR(RegisterProjectorNatives),
	};

	const RegistrarEntry DeusEx[] = {
		QE_REGISTRAR(RegisterDebugInfoNatives),
		QE_REGISTRAR(RegisterDeusExDecorationNatives),
		QE_REGISTRAR(RegisterDeusExPlayerNatives),
		QE_REGISTRAR(RegisterDeusExSaveInfoNatives),
		QE_REGISTRAR(RegisterDumpLocationNatives),
		QE_REGISTRAR(RegisterGameDirectoryNatives),
		QE_REGISTRAR(RegisterParticleIteratorNatives),
		QE_REGISTRAR(RegisterScriptedPawnNatives),
		QE_REGISTRAR(RegisterPlayerPawnExtNatives),
		QE_REGISTRAR(RegisterBorderWindowNatives),
		QE_REGISTRAR(RegisterButtonWindowNatives),
		QE_REGISTRAR(RegisterCheckboxWindowNatives),
		QE_REGISTRAR(RegisterClipWindowNatives),
		QE_REGISTRAR(RegisterComputerWindowNatives),
		QE_REGISTRAR(RegisterConEventNatives),
		QE_REGISTRAR(RegisterConEventRandomLabelNatives),
		QE_REGISTRAR(RegisterConversationNatives),
		QE_REGISTRAR(RegisterDeusExTextParserNatives),
		QE_REGISTRAR(RegisterEditWindowNatives),
		QE_REGISTRAR(RegisterExtensionObjectNatives),
		QE_REGISTRAR(RegisterExtStringNatives),
		QE_REGISTRAR(RegisterFlagBaseNatives),
		QE_REGISTRAR(RegisterGCNatives),
		QE_REGISTRAR(RegisterLargeTextWindowNatives),
		QE_REGISTRAR(RegisterListWindowNatives),
		QE_REGISTRAR(RegisterModalWindowNatives),
		QE_REGISTRAR(RegisterRadioBoxWindowNatives),
		QE_REGISTRAR(RegisterRootWindowNatives),
		QE_REGISTRAR(RegisterScaleManagerWindowNatives),
		QE_REGISTRAR(RegisterScaleWindowNatives),
		QE_REGISTRAR(RegisterScrollAreaWindowNatives),
		QE_REGISTRAR(RegisterTextLogWindowNatives),
		QE_REGISTRAR(RegisterTextWindowNatives),
		QE_REGISTRAR(RegisterTileWindowNatives),
		QE_REGISTRAR(RegisterTimeDemoNatives),
		QE_REGISTRAR(RegisterToggleWindowNatives),
		QE_REGISTRAR(RegisterViewportWindowNatives),
		QE_REGISTRAR(RegisterWebRequestNatives),
		QE_REGISTRAR(RegisterWebResponseNatives),
		QE_REGISTRAR(RegisterWindowNatives),
	};

	const RegistrarEntry MusicPlayer[] = {
		QE_REGISTRAR(RegisterRMusicPlayerNatives),
	};

	const RegistrarEntry HarryPotter[] = {
		RegistrarEntry{ "NativeFunctions::RegisterOverrides", &GameNativeRegistrars::NativeFunctionsRegisterOverrides },
	};

#undef QE_REGISTRAR

	// N is deduced from the array, so a list can grow without a count to update.
	template<size_t N>
	void Run(const GameNativeRegistrars& registrars, const RegistrarEntry (&entries)[N])
	{
		for (const RegistrarEntry& entry : entries)
		{
			GameNativeRegistrars::Registrar registrar = registrars.*entry.member;
			// Tested before the observer is told, so a skipped entry is never reported as run.
			if (!registrar)
				continue;
			if (Observer)
				Observer(entry.name);
			registrar();
		}
	}
}

void InstallGameNativeRegistrars(const GameNativeRegistrars* registrars)
{
	InstalledRegistrars = registrars;
}

void SetGameNativesObserver(GameNativesObserver observer)
{
	Observer = observer;
}

void PackageManager::RegisterGameNatives()
{
	// Leaves before ClearNatives too: without a table, nothing registered earlier is emptied.
	if (!InstalledRegistrars)
		return;
	const GameNativeRegistrars& registrars = *InstalledRegistrars;
	// The comparisons below are exact, letter case included.
	const std::string& gameId = launchInfo.GameExecutableName;
	// Has to precede the first Run, or it would wipe what that Run had just registered.
	if (registrars.ClearNatives)
		registrars.ClearNatives();

	Run(registrars, EveryGame);
	if (gameId == "Unreal")
		Run(registrars, Unreal);
	// Both conditions count: patch 227 of another game gets nothing from this list.
	if (gameId == "Unreal" && launchInfo.MajorPatch == 227)
		Run(registrars, Unreal227);
	if (gameId == "DeusEx")
		Run(registrars, DeusEx);

	// The package may be spelled in any letter case on disk. Errors other than
	// its absence pass on (std::filesystem::exists raises them).
	if (std::filesystem::exists(Directory::ResolvePathCase(systemFolder / "RMusicPlayer.u")))
		Run(registrars, MusicPlayer);

	// Kept last because these overrides replace natives that the earlier lists register.
	if (gameId == "HP" || gameId == "Game")
		Run(registrars, HarryPotter);
}

GameNativeRegistrars& SubsystemGameNativeRegistrars()
{
	// Created at the first call with every member null, so subsystems can enter registrars in
	// whatever order they are installed.
	static GameNativeRegistrars registrars;
	return registrars;
}

void InstallGameNatives()
{
	// Only the address is handed over, so registrars entered after this call still count if they
	// arrive before RegisterGameNatives runs.
	InstallGameNativeRegistrars(&SubsystemGameNativeRegistrars());
}
