#include "audio/audioinstall.h"

#include "audio/audioclasses.h"
#include "audio/rmusicplayer.h"
#include "core/directory.h"
#include "native/nativeclasses.h"
#include "package/gamenatives.h"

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

	void RegisterNativeClasses(PackageManager& m)
	{
		const GameLaunchInfo& launchInfo = m.GetLaunchInfo();

		NameString engine("Engine");
		NameString rMusicPlayer("RMusicPlayer");

		m.RegisterNativeClass<UAudioSubsystem>(engine, "AudioSubsystem", "Subsystem");
		// The engine's own devices: no game's Engine package has them, so opening
		// it adds them as subclasses of the game's own classes.
		m.RegisterNativeClass<UQuorvelAudioDevice>(engine, "QuorvelAudioDevice", "AudioSubsystem");

		// The music player add-on, for any game whose System folder has it.
		if (HasMusicPlayerPackage(launchInfo))
		{
			m.RegisterNativeClass<URMusic_Component>(rMusicPlayer, "RMusic_Component", "Actor");
			m.RegisterNativeClass<URMusic_Player>(rMusicPlayer, "RMusic_Player", "RMusic_Component");
		}
	}
}

void InstallAudioSubsystem()
{
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddAudioBoundTables();
	InstallActorAudio();
	// The music player's natives; the package manager runs them only when
	// the System folder has the add-on's package.
	SubsystemGameNativeRegistrars().RegisterRMusicPlayerNatives = ::RegisterRMusicPlayerNatives;
}
