// Which registrars of script natives a PackageManager runs while it is
// constructed, and in which order, by game id, patch and the music player
// package in the System folder.
#include "package/gamenatives.h"
#include "audio/audioinstall.h"
#include "deusex/deusexinstall.h"
#include "natives/nativesinstall.h"
#include "render/renderinstall.h"
#include "vm/vminstall.h"
#include "package/packagemanager.h"

#include "package/gamenatives.h"

#include "gamefolderfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pkgtest::GameFolderFixture;

namespace
{
	// Filled by Record, which gets nothing but the name and so needs a log at file scope. It keeps
	// growing until a test clears it.
	std::vector<std::string> Ran;

	void Record(const char* registrarName)
	{
		// Copied into a std::string, so the log compares by text and does not depend on how long
		// the caller's pointer lives.
		Ran.push_back(registrarName);
	}

	// The order is part of the expectation, as the vectors are compared element by element. Every
	// row of the table begins with this list.
	const std::vector<std::string> EveryGame = {
		"RegisterActorNatives",
		"CanvasNatives::RegisterFunctions",
		"RegisterCommandletNatives",
		"RegisterConsoleNatives",
		"RegisterDecalNatives",
		"RegisterGameInfoNatives",
		"RegisterLevelInfoNatives",
		"RegisterNavigationPointNatives",
		"RegisterObjectNatives",
		"RegisterPawnNatives",
		"RegisterPlayerPawnNatives",
		"RegisterScriptedTextureNatives",
		"RegisterStatLogNatives",
		"RegisterStatLogFileNatives",
		"RegisterWarpZoneInfoNatives",
		"RegisterZoneInfoNatives",
		"RegisterInternetLinkNatives",
		"RegisterTcpLinkNatives",
		"RegisterUdpLinkNatives",
	};
	// Expected for "Unreal" at both 226 and 227, directly after the common list.
	const std::vector<std::string> PathNodeIterators = { "RegisterPathNodeIteratorNatives", "RegisterPawnPathNodeIteratorNatives" };
	// Expected only for "Unreal" at 227; neither "Unreal" at 226 nor "UnrealTournament" at 227
	// gets them.
	const std::vector<std::string> Emitters = { "RegisterXParticleEmitterNatives", "RegisterXEmitterNatives", "RegisterProjectorNatives" };
	const std::vector<std::string> DeusEx = {
		"RegisterDebugInfoNatives",
		"RegisterDeusExDecorationNatives",
		"RegisterDeusExPlayerNatives",
		"RegisterDeusExSaveInfoNatives",
		"RegisterDumpLocationNatives",
		"RegisterGameDirectoryNatives",
		"RegisterParticleIteratorNatives",
		"RegisterScriptedPawnNatives",
		"RegisterPlayerPawnExtNatives",
		"RegisterBorderWindowNatives",
		"RegisterButtonWindowNatives",
		"RegisterCheckboxWindowNatives",
		"RegisterClipWindowNatives",
		"RegisterComputerWindowNatives",
		"RegisterConEventNatives",
		"RegisterConEventRandomLabelNatives",
		"RegisterConversationNatives",
		"RegisterDeusExTextParserNatives",
		"RegisterEditWindowNatives",
		"RegisterExtensionObjectNatives",
		"RegisterExtStringNatives",
		"RegisterFlagBaseNatives",
		"RegisterGCNatives",
		"RegisterLargeTextWindowNatives",
		"RegisterListWindowNatives",
		"RegisterModalWindowNatives",
		"RegisterRadioBoxWindowNatives",
		"RegisterRootWindowNatives",
		"RegisterScaleManagerWindowNatives",
		"RegisterScaleWindowNatives",
		"RegisterScrollAreaWindowNatives",
		"RegisterTextLogWindowNatives",
		"RegisterTextWindowNatives",
		"RegisterTileWindowNatives",
		"RegisterTimeDemoNatives",
		"RegisterToggleWindowNatives",
		"RegisterViewportWindowNatives",
		"RegisterWebRequestNatives",
		"RegisterWebResponseNatives",
		"RegisterWindowNatives",
	};
	// Depends on a file in the System folder rather than on the game id, and comes after the
	// game's own groups.
	const std::vector<std::string> MusicPlayer = { "RegisterRMusicPlayerNatives" };
	// Expected for "HP" and "Game", and last of all, even behind the music player.
	const std::vector<std::string> Overrides = { "NativeFunctions::RegisterOverrides" };

	// Appends the lists in argument order, which makes the order of the arguments the expected
	// order of the calls. Pointers avoid copying each list into the initializer list.
	std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> parts)
	{
		std::vector<std::string> all;
		for (const std::vector<std::string>* part : parts)
			all.insert(all.end(), part->begin(), part->end());
		return all;
	}

	class GameNatives : public ::testing::Test
	{
	protected:
		// These calls set state for the whole process, not for one manager, so they must come
		// before a test constructs its PackageManager. The observer only listens; without the
		// installed registrars it would have nothing to report.
		void SetUp() override
		{
			InstallVmSubsystem();
			InstallNativesSubsystem();
			InstallDeusExSubsystem();
			InstallRenderSubsystem();
			InstallAudioSubsystem();
			InstallGameNatives();
			SetGameNativesObserver(Record);
		}
		void TearDown() override
		{
			// Both settings would otherwise outlive the test, and managers built by later tests in
			// the same process would still run the registrars and report to Record.
			SetGameNativesObserver(nullptr);
			InstallGameNativeRegistrars(nullptr);
		}
	};

	// Game ids must match in letter case: "unreal", "deusex" and "hp" get just the common list.
	// The music player file is found in any letter case, but only with the extension .u, so
	// RMusicPlayer.uax adds nothing. For "Unreal" 227 with RMUSICPLAYER.U the expected names are
	// 19 common ones, 2 iterators, 3 emitters and 1 music player, 25 in all.
	TEST_F(GameNatives, RegistrarsRunByGameInTheirOrder)
	{
		struct Case
		{
			const char* id;
			// Both numbers are equal in every row, so the table does not show which of the two
			// decides.
			int32_t engineVersion, majorPatch;
			const char* musicPlayerFile; // in the System folder, or null
			std::vector<std::string> expected;
		};
		const std::vector<Case> cases = {
			{ "UnrealTournament", 469, 469, nullptr, EveryGame },
			{ "UnrealTournament", 469, 469, "RMusicPlayer.u", Join({ &EveryGame, &MusicPlayer }) },
			{ "UnrealTournament", 436, 436, "rmusicplayer.U", Join({ &EveryGame, &MusicPlayer }) },
			{ "UnrealTournament", 469, 469, "RMusicPlayer.uax", EveryGame },
			{ "Unreal", 226, 226, nullptr, Join({ &EveryGame, &PathNodeIterators }) },
			{ "Unreal", 227, 227, nullptr, Join({ &EveryGame, &PathNodeIterators, &Emitters }) },
			{ "Unreal", 227, 227, "RMUSICPLAYER.U", Join({ &EveryGame, &PathNodeIterators, &Emitters, &MusicPlayer }) },
			{ "unreal", 227, 227, nullptr, EveryGame },
			{ "UnrealTournament", 227, 227, nullptr, EveryGame },
			{ "DeusEx", 1112, 1112, nullptr, Join({ &EveryGame, &DeusEx }) },
			{ "DeusEx", 1112, 1112, "RMusicPlayer.u", Join({ &EveryGame, &DeusEx, &MusicPlayer }) },
			{ "deusex", 1112, 1112, nullptr, EveryGame },
			{ "HP", 433, 433, nullptr, Join({ &EveryGame, &Overrides }) },
			{ "HP", 433, 433, "RMusicPlayer.u", Join({ &EveryGame, &MusicPlayer, &Overrides }) },
			{ "Game", 613, 613, nullptr, Join({ &EveryGame, &Overrides }) },
			{ "Game", 613, 613, "rmusicplayer.u", Join({ &EveryGame, &MusicPlayer, &Overrides }) },
			{ "hp", 433, 433, nullptr, EveryGame },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.majorPatch) + " " + (c.musicPlayerFile ? c.musicPlayerFile : "-"));
			GameFolderFixture game;
			game.WriteDefaults();
			// Must be on disk before the manager is constructed, since the registrars run in the
			// constructor. An empty file will do, as the rows vary only its name.
			if (c.musicPlayerFile)
				game.Write(std::string("System/") + c.musicPlayerFile, "");
			// Cleared right before the construction, so that the comparison covers this one
			// manager and no earlier row.
			Ran.clear();
			PackageManager manager(game.Launch(c.id, c.engineVersion, c.majorPatch));
			EXPECT_EQ(Ran, c.expected);
		}
	}

	TEST_F(GameNatives, NothingRunsWithoutInstalledRegistrars)
	{
		// Undoes the installation from SetUp but leaves the observer in place, so an empty log
		// means that nothing ran and not that nobody was listening.
		InstallGameNativeRegistrars(nullptr);
		GameFolderFixture game;
		game.WriteDefaults();
		Ran.clear();
		// A game that would otherwise run the common list and two further groups. Launch gets no
		// patch here and uses the engine version, 227, for it.
		PackageManager manager(game.Launch("Unreal", 227));
		EXPECT_TRUE(Ran.empty());
	}
}
